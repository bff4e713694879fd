// "avivideo" devices: a movie decoder, a mode, a clock on the tick count and a place in a
// window. The clock is read when a command reaches the device and whenever the message queue
// is looked at, so a device that plays past its end is found stopped by the next status.
#include "platform/winmm/mci.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "platform/win32/kernel.h"
#include "platform/win32/user.h"
#include "platform/winmm/movie_decoder.h"

namespace win32 {

namespace {

// Plays movies against the tick count without a thread or timer of its own. Each open device sits
// in g_mci under its id, and mciSendCommandA finds it there, brings its clock up to date with
// Advance and hands the command to a handler. While playing, the position is worked out from an
// anchor, a tick paired with a movie time; in the other modes positionMs simply stands still.
// ShowClock turns the position into a frame and Paint draws it to the window. Code that changes
// the position of a playing device must set the anchor anew, or the next Advance overwrites the
// change.
struct Device {
    MovieDecoder movie;
    DWORD mode = MCI_MODE_STOP;
    DWORD timeFormat = MCI_FORMAT_FRAMES;
    bool repeat = false;
    DWORD anchorTick = 0;  // while playing: the tick at which the clock stood at anchorMs
    int64_t anchorMs = 0;
    int64_t positionMs = 0;  // the clock, from 0 to the duration (the end)
    HWND window = nullptr;
    RECT destination{};  // client coordinates of the window
    bool repaint = false;  // draw the frame at the next advance even when it did not change
};

// Owns the devices. Ids count up from 1, so a closed device's id is not handed out again until the
// counter wraps.
struct Devices {
    std::map<MCIDEVICEID, std::unique_ptr<Device>> open;
    MCIDEVICEID next = 1;
} g_mci;

Device* Find(MCIDEVICEID id) {
    auto it = g_mci.open.find(id);
    return it == g_mci.open.end() ? nullptr : it->second.get();
}

// The window is checked at each draw because it can be destroyed while the device stays open; the
// movie then plays on undrawn.
void Paint(Device& d) {
    if (!d.window || !IsWindow(d.window)) return;
    HDC dc = GetDC(d.window);
    if (!dc) return;
    d.movie.DrawFrame(dc, d.destination);
    ReleaseDC(d.window, dc);
}

// Shows the frame of the clock, drawing it when it changed.
void ShowClock(Device& d, bool draw) {
    int32_t frame = d.movie.FrameAt(d.positionMs);
    // Must be compared before ShowFrame, which moves the decoder on to the new frame.
    bool changed = frame != d.movie.CurrentFrame();
    d.movie.ShowFrame(frame);
    if (draw && (changed || d.repaint)) {
        // The request is used up even if Paint finds no window; MCI_WINDOW raises it again when
        // one is set.
        d.repaint = false;
        Paint(d);
    }
}

// A stopped or paused device returns here at once, so a repaint asked for by MCI_PUT or MCI_WINDOW
// waits until it is played, sought or stepped.
void Advance(Device& d) {
    if (d.mode != MCI_MODE_PLAY) return;
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    int64_t ms = d.anchorMs + static_cast<DWORD>(now - d.anchorTick);
    const int64_t duration = d.movie.DurationMs();
    if (ms >= duration) {
        if (d.repeat && duration > 0) {
            // A late call may have missed several rounds: 12300 ms into a 5000 ms movie becomes
            // 2300. The anchor moves to that point and the sound restarts there, so both run on
            // from the same place. The duration test above keeps the remainder from dividing by
            // zero.
            ms %= duration;
            d.anchorMs = ms;
            d.anchorTick = now;
            d.movie.PlaySound(ms);
        } else {
            // The clock rests exactly on the duration, which Position and Play take as the sign of
            // the end.
            ms = duration;
            d.mode = MCI_MODE_STOP;
            d.movie.StopSound();
        }
    }
    d.positionMs = ms;
    ShowClock(d, true);
}

// Advances first, while the mode is still play, so that the position freezes at this moment and
// not at the last look. The given mode then replaces the stop that Advance sets on reaching the
// end.
void Halt(Device& d, DWORD mode) {
    Advance(d);
    d.mode = mode;
    d.movie.StopSound();
}

DWORD Position(const Device& d) {
    if (d.timeFormat == MCI_FORMAT_MILLISECONDS) return static_cast<DWORD>(d.positionMs);
    // The end reports the frame count, one more than the last frame's index, so it equals Length:
    // a 100-frame movie shows 99 during its last frame and 100 once over.
    if (d.positionMs >= d.movie.DurationMs()) return static_cast<DWORD>(d.movie.FrameCount());
    return static_cast<DWORD>(d.movie.FrameAt(d.positionMs));
}

DWORD Length(const Device& d) {
    return d.timeFormat == MCI_FORMAT_MILLISECONDS ? static_cast<DWORD>(d.movie.DurationMs())
                                                   : static_cast<DWORD>(d.movie.FrameCount());
}

MCIERROR Open(DWORD_PTR flags, MCI_OPEN_PARMS* p) {
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_OPEN_TYPE) || !p->lpstrDeviceType || strcasecmp(p->lpstrDeviceType, "avivideo") != 0)
        return MCIERR_INVALID_DEVICE_NAME;
    if (!(flags & MCI_OPEN_ELEMENT) || !p->lpstrElementName) return MCIERR_MISSING_PARAMETER;
    std::string path = LinuxPath(p->lpstrElementName);
    // Tested apart from the decoder so that an unreadable path and a file that is no movie give
    // different errors.
    if (path.empty() || access(path.c_str(), R_OK) != 0) return MCIERR_FILE_NOT_FOUND;
    auto device = std::make_unique<Device>();
    if (!device->movie.Open(path.c_str())) return MCIERR_INVALID_FILE;
    device->destination = {0, 0, device->movie.Width(), device->movie.Height()};
    // Written only once the movie has opened; after an error the caller's id is unchanged.
    p->wDeviceID = g_mci.next++;
    g_mci.open[p->wDeviceID] = std::move(device);
    return 0;
}

// Reads the clock as it stands and relies on mciSendCommandA having advanced it.
MCIERROR Status(Device& d, DWORD_PTR flags, MCI_STATUS_PARMS* p) {
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
    switch (p->dwItem) {
        case MCI_STATUS_LENGTH: p->dwReturn = Length(d); return 0;
        case MCI_STATUS_POSITION: p->dwReturn = Position(d); return 0;
        case MCI_STATUS_MODE: p->dwReturn = d.mode; return 0;
        case MCI_STATUS_TIME_FORMAT: p->dwReturn = d.timeFormat; return 0;
        default: return MCIERR_UNSUPPORTED_FUNCTION;
    }
}

MCIERROR Seek(Device& d, DWORD_PTR flags, MCI_SEEK_PARMS* p) {
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_TO)) return MCIERR_MISSING_PARAMETER;
    // Checked before Halt, so a refused seek leaves the device playing. The length itself is
    // allowed and means the end.
    if (p->dwTo > Length(d)) return MCIERR_OUTOFRANGE;
    Halt(d, MCI_MODE_STOP);
    // The target is in the device's time format, while the clock is always in milliseconds. With
    // 100 frames, 99 goes to the start of the last frame and 100 to the duration.
    if (d.timeFormat == MCI_FORMAT_MILLISECONDS) d.positionMs = p->dwTo;
    else if (static_cast<int32_t>(p->dwTo) >= d.movie.FrameCount()) d.positionMs = d.movie.DurationMs();
    else d.positionMs = d.movie.FrameStartMs(static_cast<int32_t>(p->dwTo));
    d.repaint = true;
    ShowClock(d, true);
    return 0;
}

MCIERROR Step(Device& d, DWORD_PTR flags, MCI_DGV_STEP_PARMS* p) {
    // A missing block or flag means one frame. The count is widened to 64 bits so that the reverse
    // step below can negate it.
    int64_t frames = (flags & MCI_DGV_STEP_FRAMES) && p ? p->dwFrames : 1;
    if (flags & MCI_DGV_STEP_REVERSE) frames = -frames;
    Halt(d, MCI_MODE_PAUSE);
    // Steps stop at the first and last frame: 10 back from frame 3 gives -7, held at 0.
    int64_t frame = std::clamp<int64_t>(d.movie.FrameAt(d.positionMs) + frames, 0, d.movie.FrameCount() - 1);
    d.positionMs = d.movie.FrameStartMs(static_cast<int32_t>(frame));
    d.repaint = true;
    ShowClock(d, true);
    return 0;
}

MCIERROR Play(Device& d, DWORD_PTR flags) {
    Advance(d);
    d.repeat = (flags & MCI_DGV_PLAY_REPEAT) != 0;
    if (d.positionMs >= d.movie.DurationMs() && !d.repeat) {
        d.mode = MCI_MODE_STOP;  // at the end already: the play is over at once
        return 0;
    }
    // A repeating play asked for at the end begins again from the start.
    if (d.positionMs >= d.movie.DurationMs()) d.positionMs = 0;
    d.mode = MCI_MODE_PLAY;
    d.anchorMs = d.positionMs;
    d.anchorTick = GetTickCount();
    // The frame is not drawn here but by the next Advance, even if it is the one already shown.
    d.repaint = true;
    d.movie.PlaySound(d.positionMs);
    return 0;
}

MCIERROR Update(Device& d, DWORD_PTR flags, MCI_DGV_UPDATE_PARMS* p) {
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_DGV_UPDATE_HDC) || !p->hDC) return MCIERR_MISSING_PARAMETER;
    // The clip set below would otherwise stay in the caller's device context.
    int saved = SaveDC(p->hDC);
    if (flags & MCI_DGV_RECT)
        IntersectClipRect(p->hDC, p->rc.left, p->rc.top, p->rc.left + p->rc.right, p->rc.top + p->rc.bottom);
    d.movie.DrawFrame(p->hDC, d.destination);
    RestoreDC(p->hDC, saved);
    return 0;
}

}  // namespace

MCIERROR mciSendCommandA(MCIDEVICEID id, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
    // Handled before the lookup, since no device exists yet for the id to name.
    if (message == MCI_OPEN) return Open(flags, reinterpret_cast<MCI_OPEN_PARMS*>(parameters));
    Device* d = Find(id);
    if (!d) return MCIERR_INVALID_DEVICE_ID;
    Advance(*d);
    switch (message) {
        case MCI_CLOSE:
            d->movie.StopSound();
            // Destroys the device, so d must not be used after this.
            g_mci.open.erase(id);
            return 0;
        case MCI_PLAY: return Play(*d, flags);
        case MCI_STOP: Halt(*d, MCI_MODE_STOP); return 0;
        case MCI_PAUSE: Halt(*d, MCI_MODE_PAUSE); return 0;
        case MCI_SEEK: return Seek(*d, flags, reinterpret_cast<MCI_SEEK_PARMS*>(parameters));
        case MCI_STEP: return Step(*d, flags, reinterpret_cast<MCI_DGV_STEP_PARMS*>(parameters));
        case MCI_STATUS: return Status(*d, flags, reinterpret_cast<MCI_STATUS_PARMS*>(parameters));
        case MCI_SET: {
            auto* p = reinterpret_cast<MCI_SET_PARMS*>(parameters);
            // Other settings are accepted and ignored, even without a parameter block.
            if (!(flags & MCI_SET_TIME_FORMAT)) return 0;
            if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
            if (p->dwTimeFormat != MCI_FORMAT_MILLISECONDS && p->dwTimeFormat != MCI_FORMAT_FRAMES)
                return MCIERR_BAD_TIME_FORMAT;
            d->timeFormat = p->dwTimeFormat;
            return 0;
        }
        case MCI_PUT: {
            auto* p = reinterpret_cast<MCI_DGV_RECT_PARMS*>(parameters);
            if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
            if (!(flags & MCI_DGV_PUT_DESTINATION) || !(flags & MCI_DGV_RECT)) return MCIERR_UNSUPPORTED_FUNCTION;
            if (p->rc.right <= 0 || p->rc.bottom <= 0) return MCIERR_OUTOFRANGE;
            // Turns width and height into edges: 10, 20, 100, 50 becomes 10, 20, 110, 70.
            d->destination = {p->rc.left, p->rc.top, p->rc.left + p->rc.right, p->rc.top + p->rc.bottom};
            d->repaint = true;
            return 0;
        }
        case MCI_WINDOW: {
            auto* p = reinterpret_cast<MCI_DGV_WINDOW_PARMS*>(parameters);
            if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
            if (!(flags & MCI_DGV_WINDOW_HWND)) return MCIERR_UNSUPPORTED_FUNCTION;
            if (p->hWnd && !IsWindow(p->hWnd)) return MCIERR_OUTOFRANGE;
            // A null window is accepted and detaches the device from the screen.
            d->window = p->hWnd;
            d->repaint = true;
            return 0;
        }
        // Frames are mapped to the screen's colours as they are drawn: nothing to realise.
        case MCI_REALIZE: return 0;
        case MCI_UPDATE: return Update(*d, flags, reinterpret_cast<MCI_DGV_UPDATE_PARMS*>(parameters));
        default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

void AdvanceMciDevices() {
    for (auto& [id, device] : g_mci.open) Advance(*device);
}

}  // namespace win32
