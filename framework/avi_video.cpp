/*
 * Plays a video by sending commands to an MCI device, which draws into the owning pane's window
 * itself. Load opens the device and SetRect tells it where to draw; they may come in either order,
 * because each calls SetupWindow once both the device and the window are known. Start returns
 * while the video runs and registers the object as playing media, so the end is noticed only when
 * Poll or IsPlaying asks the device for its mode. The deviceOpen flag guards the commands, and
 * playing records what was last known of the playback.
 */
#include "framework/avi_video.h"

#include "framework/registry.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/window.h"
#include "platform/winmm/mci.h"

namespace framework {

using namespace win32;

namespace {

// Packs the parameter block's address into the integer MCI expects. Zero means success.
MCIERROR Send(uint32_t device, UINT message, DWORD flags, void* parameters) {
    return mciSendCommandA(device, message, flags, reinterpret_cast<DWORD_PTR>(parameters));
}

}  // namespace

AviVideo::~AviVideo() { Unload(); }

// An empty name succeeds with no device open, and the other methods then do nothing or return a
// neutral value.
bool AviVideo::Load() {
    Unload();
    if (!name[0]) return true;
    char path[kPathSize];
    if (!CallMediaPathResolver(name, path)) {
        ShowErrorArg(1015, name);
        return false;
    }
    MCI_OPEN_PARMS open{0, 0, "avivideo", path, nullptr};
    // The device argument is 0 because no id exists yet; the open call returns it in the parameter
    // block.
    if (Send(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open) != 0) return false;
    deviceId = open.wDeviceID;
    // Set before SetupWindow runs, since that method refuses to work without an open device.
    deviceOpen = true;
    return window ? SetupWindow() : true;
}

bool AviVideo::SetupWindow() {
    if (!deviceOpen || !window) return false;
    // The destination starts on a 4-pixel boundary: the left edge moves down to one,
    // negative edges too, keeping the width.
    int32_t left = rect.left - ((rect.left % 4) + 4) % 4;
    // With left 10 the remainder is 2 and the edge becomes 8; with -3 it is 1 after the
    // correction, giving -4. The last two values are width and height, not right and bottom, as
    // MCI expects here.
    MCI_DGV_RECT_PARMS put{0, {left, rect.top, rect.right - rect.left, rect.bottom - rect.top}};
    if (Send(deviceId, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT, &put) != 0) return false;
    MCI_DGV_WINDOW_PARMS place{0, window->hwnd, 0, nullptr};
    if (Send(deviceId, MCI_WINDOW, MCI_DGV_WINDOW_HWND, &place) != 0) return false;
    MCI_GENERIC_PARMS realize{0};
    // The result is ignored: a palette that can't be realized does not stop the video from being
    // shown.
    Send(deviceId, MCI_REALIZE, MCI_DGV_REALIZE_BKGD, &realize);
    return true;
}

// Stores the place even when no device is open, so that a later Load can apply it.
void AviVideo::SetRect(Window* w, const Rect& r) {
    window = w;
    rect = r;
    if (deviceOpen && window) SetupWindow();
}

void AviVideo::Unload() {
    if (!deviceOpen) return;
    Send(deviceId, MCI_CLOSE, 0, nullptr);
    deviceOpen = false;
}

bool AviVideo::Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t, int32_t, HGLOBAL) {
    if (!deviceOpen || !port.dc) return true;
    POINT origin{0, 0};
    // The device gets its rectangle with the viewport origin at zero, so the origin is added by
    // hand: x 5 with origin 10 becomes 15. The old origin is put back afterwards for whatever else
    // draws on this port.
    GetViewportOrgEx(port.dc, &origin);
    SetViewportOrgEx(port.dc, 0, 0, nullptr);
    MCI_DGV_UPDATE_PARMS update{0, {x + origin.x, y + origin.y, width, height}, port.dc};
    Send(deviceId, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT, &update);
    SetViewportOrgEx(port.dc, origin.x, origin.y, nullptr);
    return true;
}

// In the device's current time format; -1 when the query fails.
int32_t AviVideo::Status(uint32_t item, bool milliseconds) {
    if (milliseconds) {
        MCI_SET_PARMS set{0, MCI_FORMAT_MILLISECONDS, 0};
        if (Send(deviceId, MCI_SET, MCI_SET_TIME_FORMAT, &set) != 0) return -1;
    }
    MCI_STATUS_PARMS status{0, 0, item, 0};
    if (Send(deviceId, MCI_STATUS, MCI_STATUS_ITEM, &status) != 0) return -1;
    return static_cast<int32_t>(status.dwReturn);
}

bool AviVideo::Start() {
    if (!deviceOpen) return false;
    if (IsPlaying()) return true;
    // Playing from the end would show nothing, so a finished video is rewound. Both values are
    // read in the same time format, whichever is current, so they can be compared directly.
    if (Status(MCI_STATUS_POSITION, false) == Status(MCI_STATUS_LENGTH, false)) SetPosition(0);
    MCI_PLAY_PARMS play{0, 0, 0};
    if (Send(deviceId, MCI_PLAY, loop ? MCI_DGV_PLAY_REPEAT : 0, &play) != 0) return false;
    if (!RegisterPlayingMedia(this)) {
        Stop();
        return false;
    }
    playing = true;
    return true;
}

void AviVideo::Stop() {
    // Clearing the flag and the registration comes before the device check, so both happen even
    // when the device has already been closed.
    playing = false;
    UnregisterPlayingMedia(this);
    if (!deviceOpen) return;
    MCI_GENERIC_PARMS stop{0};
    Send(deviceId, MCI_STOP, MCI_WAIT, &stop);
    if (window) window->AddDirtyRect(&rect);
}

void AviVideo::SetPosition(int32_t ms) {
    if (!deviceOpen) return;
    MCI_SET_PARMS set{0, MCI_FORMAT_MILLISECONDS, 0};
    // MCI reads the seek target in the current time format, so milliseconds must be set first;
    // otherwise ms could be taken as a frame number.
    if (Send(deviceId, MCI_SET, MCI_SET_TIME_FORMAT, &set) != 0) return;
    MCI_SEEK_PARMS seek{0, static_cast<DWORD>(ms)};
    Send(deviceId, MCI_SEEK, MCI_TO | MCI_WAIT, &seek);
}

int32_t AviVideo::GetPosition() {
    if (!deviceOpen) return 0;
    int32_t v = Status(MCI_STATUS_POSITION, true);
    return v < 0 ? 0 : v;
}

int32_t AviVideo::GetDuration() {
    if (!deviceOpen) return 0;
    int32_t v = Status(MCI_STATUS_LENGTH, true);
    return v < 0 ? 0 : v;
}

void AviVideo::StepForward() {
    if (!deviceOpen) return;
    MCI_DGV_STEP_PARMS step{0, 1};
    Send(deviceId, MCI_STEP, MCI_WAIT | MCI_DGV_STEP_FRAMES, &step);
}

void AviVideo::StepBackward() {
    if (!deviceOpen) return;
    MCI_DGV_STEP_PARMS step{0, 1};
    Send(deviceId, MCI_STEP, MCI_WAIT | MCI_DGV_STEP_FRAMES | MCI_DGV_STEP_REVERSE, &step);
}

bool AviVideo::IsPlaying() {
    if (!deviceOpen || !playing) return false;
    MCI_STATUS_PARMS status{0, 0, MCI_STATUS_MODE, 0};
    // A failed query counts as stopped.
    if (Send(deviceId, MCI_STATUS, MCI_STATUS_ITEM, &status) != 0 || status.dwReturn == MCI_MODE_STOP ||
        status.dwReturn == MCI_MODE_PAUSE) {
        playing = false;
        return false;
    }
    return true;
}

// Returns true once, when a running video is found to have stopped or paused, or its status can't
// be read. While it plays, or when it was not playing, the result is false.
bool AviVideo::Poll() {
    if (!deviceOpen || !playing) {
        UnregisterPlayingMedia(this);
        return false;
    }
    MCI_STATUS_PARMS status{0, 0, MCI_STATUS_MODE, 0};
    if (Send(deviceId, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &status) == 0 && status.dwReturn != MCI_MODE_STOP &&
        status.dwReturn != MCI_MODE_PAUSE)
        return false;
    playing = false;
    UnregisterPlayingMedia(this);
    return true;
}

}  // namespace framework
