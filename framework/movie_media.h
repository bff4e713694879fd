// Movies of the movie library played by a controller inside a pane's rectangle, the table
// of registered controllers (the window procedures' message filters) and the movies' volume.
#pragma once

#include <cstdint>

#include "framework/media.h"
#include "framework/quicktime.h"

namespace framework {

// One slot per controller, ten at most.
bool RegisterMovieController(ControllerRef controller);
void UnregisterMovieController(ControllerRef controller);
// 0-65535, to every registered controller as 0-255.
void SetMovieVolume(uint16_t volume);

class MovieMedia : public TimedMedia {
public:
    MovieMedia() = default;
    explicit MovieMedia(int32_t id) : TimedMedia(id) {}
    ~MovieMedia() override;

    bool Load() override;
    void Unload() override;
    bool Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
              HGLOBAL mask) override;
    void SetRect(Window* window, const Rect& rect) override;
    bool Start() override;
    void Stop() override;
    void SetPosition(int32_t ms) override;
    int32_t GetPosition() override;
    int32_t GetDuration() override;
    bool IsPlaying() override;
    bool Poll() override;
    void StepForward() override;
    void StepBackward() override;
    void SetLoop(bool flag) override;

    void Activate();
    void Deactivate();

    MovieRef movie = nullptr;
    ControllerRef controller = nullptr;
    bool active = false;
    int32_t naturalWidth = 0, naturalHeight = 0;
    Window* window = nullptr;
    Rect rect{0, 0, 0, 0};

private:
    bool CreateController();
    int32_t ToMs(int32_t movieTime);
};

}  // namespace framework
