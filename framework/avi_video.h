// Video files played by the media control interface's "avivideo" device straight into the
// window of the pane that shows them.
#pragma once

#include <cstdint>

#include "framework/media.h"

namespace framework {

class AviVideo : public TimedMedia {
public:
    AviVideo() = default;
    explicit AviVideo(int32_t id) : TimedMedia(id) {}
    ~AviVideo() override;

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

    uint32_t deviceId = 0;
    bool deviceOpen = false;
    Window* window = nullptr;
    Rect rect{0, 0, 0, 0};

private:
    bool SetupWindow();
    int32_t Status(uint32_t item, bool milliseconds);
};

}  // namespace framework
