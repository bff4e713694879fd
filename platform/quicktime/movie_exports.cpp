// The movie exports of the movie library: movies over the shared movie decoder, their clock
// on the tick count of the program's thread, and controllers that draw the frames straight
// into their window when given idle time.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/export.h"
#include "platform/quicktime/movie_header.h"
#include "platform/quicktime/movie_types.h"
#include "platform/quicktime/pictures.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"
#include "platform/winmm/movie_decoder.h"

namespace {

constexpr int32_t kRateOne = 0x10000;  // 16.16 fixed point

enum Action : int16_t {
    kIdle = 1,
    kPlay = 8,
    kGoToTime = 12,
    kSetVolume = 14,
    kStep = 18,
    kSetLooping = 21,
    kGetPlayRate = 42,
};

}  // namespace

namespace qtim {

struct MovieFile {
    std::string path;  // Linux
};

struct Movie {
    win32::MovieDecoder decoder;
    qtim::MovieHeader header;
    win32::RECT box{};
    bool active = false;
    // The clock: positionMs while stopped; anchorMs plus the ticks since anchorTick at a
    // rate not 0.
    int32_t rate = 0;
    bool looping = false;
    uint32_t anchorTick = 0;
    int64_t anchorMs = 0;
    int64_t positionMs = 0;

    int64_t DurationMs() const {
        return static_cast<int64_t>(header.duration * 1000 / header.timeScale);
    }
    // The clock now, without moving it on.
    int64_t Now() const {
        if (rate == 0) return positionMs;
        int64_t ms = anchorMs + static_cast<uint32_t>(win32::GetTickCount() - anchorTick);
        int64_t duration = DurationMs();
        if (ms < duration) return ms;
        return looping && duration > 0 ? ms % duration : duration;
    }
    void Anchor(int64_t ms) {
        positionMs = anchorMs = ms;
        anchorTick = win32::GetTickCount();
    }
    int64_t ToUnits(int64_t ms) const { return ms * header.timeScale / 1000; }
};

struct MovieController {
    Movie* movie;
    win32::HWND window;
    win32::RECT rect;
    bool repaint = true;  // draw the frame at the next idle even when it did not change
};

}  // namespace qtim

using qtim::Movie;
using qtim::MovieController;
using qtim::MovieFile;
using qtim::TimeRecord;

namespace {

void Paint(MovieController& c) {
    if (!c.window || !win32::IsWindow(c.window)) return;
    win32::HDC dc = win32::GetDC(c.window);
    if (!dc) return;
    c.movie->decoder.DrawFrame(dc, c.rect);
    win32::ReleaseDC(c.window, dc);
}

// Moves the clock on to now: a play that reached the end of a movie that does not loop
// stops there; a looping one goes round, its sound from the start again. Late frames are
// dropped: only the frame of now is converted and drawn.
void Idle(MovieController& c) {
    Movie& m = *c.movie;
    if (m.rate != 0) {
        int64_t ms = m.anchorMs + static_cast<uint32_t>(win32::GetTickCount() - m.anchorTick);
        int64_t duration = m.DurationMs();
        if (ms >= duration) {
            if (m.looping && duration > 0) {
                m.Anchor(ms % duration);
                m.decoder.PlaySound(m.positionMs);
            } else {
                m.positionMs = duration;
                m.rate = 0;
                m.decoder.StopSound();
            }
        } else {
            m.positionMs = ms;
        }
    }
    int32_t frame = m.decoder.FrameAt(m.positionMs);
    bool changed = frame != m.decoder.CurrentFrame();
    m.decoder.ShowFrame(frame);
    if (changed || c.repaint) {
        c.repaint = false;
        Paint(c);
    }
}

void Halt(Movie& m) {
    m.positionMs = m.Now();
    m.rate = 0;
    m.decoder.StopSound();
}

}  // namespace

extern "C" {

KV_API int16_t OpenMovieFile(const char* path, MovieFile** out, int32_t) {
    if (!out) return qtim::kFailed;
    *out = nullptr;
    if (!path) return qtim::kFailed;
    std::string linux = win32::LinuxPath(path);
    if (linux.empty() || access(linux.c_str(), R_OK) != 0) return qtim::kFailed;
    *out = new MovieFile{linux};
    return 0;
}

KV_API void CloseMovieFile(MovieFile* file) { delete file; }

// A file without a movie header, with a time scale of 0, or whose video does not decode
// gives no movie.
KV_API int16_t NewMovieFromFile(Movie** out, MovieFile* file) {
    if (!out) return qtim::kFailed;
    *out = nullptr;
    if (!file) return qtim::kFailed;
    auto movie = std::make_unique<Movie>();
    if (!qtim::ReadMovieHeaderFile(file->path.c_str(), movie->header) || movie->header.timeScale == 0 ||
        movie->header.duration > UINT64_MAX / 1000 || !movie->decoder.Open(file->path.c_str()))
        return qtim::kFailed;
    movie->box = {0, 0, movie->decoder.Width(), movie->decoder.Height()};
    *out = movie.release();
    return 0;
}

KV_API void DisposeMovie(Movie* movie) { delete movie; }

KV_API void GetMovieBox(Movie* movie, win32::RECT* box) {
    if (movie && box) *box = movie->box;
}

KV_API void SetMovieActive(Movie* movie, int16_t active) {
    if (movie) movie->active = active != 0;
}

KV_API int32_t GetMoviePreferredRate(Movie* movie) { return movie ? kRateOne : 0; }
KV_API int32_t GetMovieTimeScale(Movie* movie) { return movie ? static_cast<int32_t>(movie->header.timeScale) : 0; }

KV_API int32_t GetMovieDuration(Movie* movie) {
    return movie ? static_cast<int32_t>(std::min<uint64_t>(movie->header.duration, INT32_MAX)) : 0;
}

KV_API int32_t GetMovieTime(Movie* movie, TimeRecord* now) {
    if (!movie) return 0;
    int32_t t = static_cast<int32_t>(movie->ToUnits(movie->Now()));
    if (now) *now = {t, static_cast<int32_t>(movie->header.timeScale), nullptr};
    return t;
}

// Truncated toward minus infinity, as time values are.
KV_API int32_t ConvertTimeScale(const TimeRecord* time, int32_t newScale) {
    if (!time || time->scale <= 0) return 0;
    int64_t product = time->value * newScale;
    int64_t q = product / time->scale;
    if (product % time->scale != 0 && (product < 0) != (time->scale < 0)) --q;
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// The frame at `time`; the frame already decoded when it is that one.
KV_API qtim::Picture* GetMoviePict(Movie* movie, int32_t time) {
    if (!movie) return nullptr;
    int64_t ms = std::max<int64_t>(time, 0) * 1000 / movie->header.timeScale;
    movie->decoder.ShowFrame(movie->decoder.FrameAt(ms));
    const uint32_t* pixels = movie->decoder.Pixels();
    auto* picture = new qtim::Picture;
    picture->image.width = movie->decoder.Width();
    picture->image.height = movie->decoder.Height();
    picture->image.pixels.assign(pixels, pixels + static_cast<size_t>(picture->image.width) * picture->image.height);
    return picture;
}

// Scaled to fit the rectangle, at its top left; the controller has no bar of its own.
KV_API MovieController* NewMovieController(Movie* movie, const win32::RECT* rect, int32_t, win32::HWND window) {
    if (!movie || !rect) return nullptr;
    return new MovieController{movie, window, *rect};
}

KV_API void DisposeMovieController(MovieController* controller) {
    if (!controller) return;
    Halt(*controller->movie);
    delete controller;
}

KV_API void MCPositionController(MovieController* controller, const win32::RECT* movieRect, const win32::RECT*,
                                 int32_t) {
    if (!controller || !movieRect) return;
    controller->rect = *movieRect;
    controller->repaint = true;
}

KV_API int32_t MCGetCurrentTime(MovieController* controller, int32_t* scale) {
    if (!controller) return 0;
    if (scale) *scale = static_cast<int32_t>(controller->movie->header.timeScale);
    return GetMovieTime(controller->movie, nullptr);
}

// A paint of the controller's window covers its frame: it draws it again at its next idle.
// No message is the controller's alone.
KV_API int16_t MCIsPlayerMessage(MovieController* controller, win32::HWND window, win32::UINT message,
                                 win32::WPARAM, win32::LPARAM) {
    if (controller && message == win32::WM_PAINT && window == controller->window) controller->repaint = true;
    return 0;
}

// 0 when done; -1 for an action the controller does not know.
KV_API int32_t MCDoAction(MovieController* controller, int16_t action, intptr_t parameter) {
    if (!controller) return qtim::kFailed;
    Movie& m = *controller->movie;
    switch (action) {
        case kIdle: Idle(*controller); return 0;
        case kPlay: {
            int32_t rate = static_cast<int32_t>(parameter);
            if (rate == 0) {
                Halt(m);
                return 0;
            }
            if (m.rate != 0) return 0;
            int64_t from = m.positionMs;
            if (from >= m.DurationMs()) from = 0;  // a play from the end starts again
            m.Anchor(from);
            m.rate = rate;
            m.decoder.PlaySound(from);
            return 0;
        }
        case kGoToTime: {
            auto* time = reinterpret_cast<const TimeRecord*>(parameter);
            if (!time) return qtim::kFailed;
            TimeRecord ms = *time;
            int64_t to = std::clamp<int64_t>(ConvertTimeScale(&ms, 1000), 0, m.DurationMs());
            m.Anchor(to);
            if (m.rate != 0) m.decoder.PlaySound(to);
            m.decoder.ShowFrame(m.decoder.FrameAt(to));
            controller->repaint = true;
            return 0;
        }
        case kSetVolume: {
            auto v = static_cast<win32::DWORD>(std::clamp<intptr_t>(parameter, 0, 255) * 257);
            m.decoder.SetSoundVolume(v | v << 16);
            return 0;
        }
        case kStep: {
            Halt(m);
            int32_t frame = m.decoder.FrameAt(m.positionMs) + (parameter < 0 ? -1 : 1);
            frame = std::clamp<int32_t>(frame, 0, m.decoder.FrameCount() - 1);
            m.positionMs = m.decoder.FrameStartMs(frame);
            m.decoder.ShowFrame(frame);
            controller->repaint = true;
            return 0;
        }
        case kSetLooping: m.looping = parameter != 0; return 0;
        case kGetPlayRate:
            if (!parameter) return qtim::kFailed;
            // A play that has run to its end reports its stop at the next idle.
            *reinterpret_cast<int32_t*>(parameter) = m.rate;
            return 0;
        default: return qtim::kFailed;
    }
}

}  // extern "C"
