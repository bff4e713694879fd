/*
 * Plays QuickTime movies through a movie controller and maps the timed-media calls to controller
 * actions. A controller needs both a movie and a window, so it is made by the load or by SetRect,
 * whichever finds the two together. Activating it registers a filter that offers it window
 * messages. Starting also registers the object as playing, and polling then gives the controller
 * idle time until its rate falls to 0. Callers work in ms, converted here to and from the movie's
 * own time scale.
 */
#include "framework/movie_media.h"

#include <algorithm>

#include "framework/pictures.h"
#include "framework/registry.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/utility.h"
#include "framework/wave_sound.h"
#include "framework/window.h"

namespace framework {

namespace {

bool Filter(void* controller, win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
    return MCIsPlayerMessage(static_cast<ControllerRef>(controller), window, message, wParam, lParam);
}

// Scales the 16-bit volume to the controller's range, so 65535 becomes 255.
uint8_t ControllerVolume(uint16_t volume) { return static_cast<uint8_t>(LerpClamped(volume, 0, 65535, 0, 255)); }

// Down to a multiple of 4, negative edges too.
int32_t AlignLeft(int32_t left) { return left - ((left % 4) + 4) % 4; }

}  // namespace

bool RegisterMovieController(ControllerRef controller) { return RegisterMessageFilter(controller, Filter); }

void UnregisterMovieController(ControllerRef controller) { UnregisterMessageFilter(controller); }

void SetMovieVolume(uint16_t volume) {
    const uint8_t v = ControllerVolume(volume);
    // Each registered filter is treated as a movie controller, so nothing else may be registered
    // there. A controller without a filter is not reached; CreateController sets the volume when
    // it makes one.
    ForEachMessageFilter([v](void* controller) { MCDoAction(static_cast<ControllerRef>(controller), mcActionSetVolume, v); });
}

MovieMedia::~MovieMedia() { Unload(); }

bool MovieMedia::Load() {
    Unload();
    // No name is a success with no movie.
    if (!name[0]) return true;
    char path[kPathSize];
    if (!CallMediaPathResolver(name, path)) {
        ShowErrorArg(1015, name);
        return false;
    }
    MovieFileRef file;
    if (OpenMovieFile(path, file) != 0) return false;
    int16_t made = NewMovieFromFile(movie, file);
    // The file is closed whether or not a movie was made, before the result is tested.
    CloseMovieFile(file);
    if (made != 0) {
        movie = nullptr;
        return false;
    }
    win32::RECT box = GetMovieBox(movie);
    naturalWidth = box.right - box.left;
    naturalHeight = box.bottom - box.top;
    // Without a window the load still succeeds, and SetRect makes the controller later.
    return window ? CreateController() : true;
}

bool MovieMedia::CreateController() {
    // The left edge moves down to a multiple of 4 and the width is kept: 10 to 110 becomes 8 to
    // 108, and a left edge of -3 becomes -4.
    win32::RECT at{AlignLeft(rect.left), rect.top, AlignLeft(rect.left) + (rect.right - rect.left), rect.bottom};
    // Making the controller paints nothing: the window's pending update stays as it was.
    win32::HRGN pending = win32::CreateRectRgn(0, 0, 0, 0);
    bool noted = pending && win32::GetUpdateRgn(window->hwnd, pending, win32::FALSE) != win32::ERROR;
    controller = NewMovieController(movie, at, window->hwnd);
    // This clears the window's whole update region, so the region saved above is put back next.
    win32::ValidateRect(window->hwnd, nullptr);
    if (noted) win32::InvalidateRgn(window->hwnd, pending, win32::FALSE);
    if (pending) win32::DeleteObject(pending);
    if (!controller) return false;
    // A new controller knows nothing of a loop flag set earlier, so it is passed on here.
    MCDoAction(controller, mcActionSetLooping, loop ? 1 : 0);
    MCDoAction(controller, mcActionSetVolume, ControllerVolume(GetWaveVolume()));
    return true;
}

void MovieMedia::Unload() {
    // Deactivate needs both controller and movie, so it comes first. The controller goes before
    // the movie it was made for.
    if (active) Deactivate();
    DisposeMovieController(controller);
    controller = nullptr;
    DisposeMovie(movie);
    movie = nullptr;
}

void MovieMedia::SetRect(Window* w, const Rect& r) {
    // A controller draws into the window it was made for: a pane moved into another window (a
    // modal pop-up's) takes its movie along.
    if (controller && w != window) {
        // Noted before Deactivate clears the flag, so that the new controller can be activated in
        // its turn.
        const bool wasActive = active;
        if (active) Deactivate();
        DisposeMovieController(controller);
        controller = nullptr;
        window = w;
        rect = r;
        if (movie && window && CreateController() && wasActive) Activate();
        return;
    }
    window = w;
    rect = r;
    if (!movie || !window) return;
    if (!controller) {
        CreateController();
        return;
    }
    MCPositionController(controller, win32::RECT{rect.left, rect.top, rect.right, rect.bottom});
}

void MovieMedia::Activate() {
    if (!controller) return;
    RegisterMovieController(controller);
    SetMovieActive(movie, true);
    active = true;
}

void MovieMedia::Deactivate() {
    if (!controller) return;
    UnregisterMovieController(controller);
    SetMovieActive(movie, false);
    active = false;
}

bool MovieMedia::Start() {
    if (!controller) return false;
    // The play action takes a rate: the movie's preferred one starts it, and 0 stops it in Stop.
    MCDoAction(controller, mcActionPlay, GetMoviePreferredRate(movie));
    Activate();
    if (!RegisterPlayingMedia(this)) {
        // Without registration no polling would follow, so the movie is halted again.
        Stop();
        return false;
    }
    return true;
}

void MovieMedia::Stop() {
    UnregisterPlayingMedia(this);
    if (!controller) return;
    // Stopping does not deactivate: the controller keeps its message filter.
    MCDoAction(controller, mcActionPlay, 0);
    if (window) window->Redraw(&rect);
}

// At a scale of 600 units a second, a movie time of 1200 gives 2000 ms.
int32_t MovieMedia::ToMs(int32_t movieTime) { return ConvertTimeScale({movieTime, GetMovieTimeScale(movie), nullptr}, 1000); }

void MovieMedia::SetPosition(int32_t ms) {
    if (!controller) return;
    // Clamped in ms, before the change of scale: with a scale of 600, 2000 ms becomes 1200.
    ms = std::clamp(ms, 0, GetDuration());
    int32_t scale = GetMovieTimeScale(movie);
    TimeRecord to{ConvertTimeScale({ms, 1000, nullptr}, scale), scale, nullptr};
    MCDoAction(controller, mcActionGoToTime, reinterpret_cast<intptr_t>(&to));
}

int32_t MovieMedia::GetPosition() { return controller ? ToMs(MCGetCurrentTime(controller)) : 0; }

int32_t MovieMedia::GetDuration() { return controller ? ToMs(GetMovieDuration(movie)) : 0; }

bool MovieMedia::IsPlaying() {
    if (!controller) return false;
    int32_t rate = 0;
    // The rate is asked of the controller instead of the playing flag, so a movie that ended or
    // was stopped by its controller counts as stopped.
    MCDoAction(controller, mcActionGetPlayRate, reinterpret_cast<intptr_t>(&rate));
    return rate != 0;
}

bool MovieMedia::Poll() {
    if (!controller) {
        UnregisterPlayingMedia(this);
        return false;
    }
    if (!IsPlaying()) {
        UnregisterPlayingMedia(this);
        // True reports the end. The object is no longer registered by then.
        return true;
    }
    MCDoAction(controller, mcActionIdle, 0);
    return false;
}

void MovieMedia::StepForward() {
    if (controller) MCDoAction(controller, mcActionStep, 1);
}

void MovieMedia::StepBackward() {
    if (controller) MCDoAction(controller, mcActionStep, -1);
}

void MovieMedia::SetLoop(bool flag) {
    // The base keeps the flag, so one set before there is a controller is applied when it is made.
    TimedMedia::SetLoop(flag);
    if (controller) MCDoAction(controller, mcActionSetLooping, flag ? 1 : 0);
}

bool MovieMedia::Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                      HGLOBAL) {
    if (!movie) return false;
    // Draws the current frame as a still picture, which needs the movie but no controller. The
    // picture is made anew for each call and has to be released here; the mask is ignored.
    PictureRef picture = GetMoviePict(movie, GetMovieTime(movie));
    bool drawn = DrawClipped(port.dc, picture, x, y, width, height, sourceX, sourceY);
    ReleasePicture(picture);
    return drawn;
}

}  // namespace framework
