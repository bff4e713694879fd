// Buttons: panes whose picture holds one frame per state, and push buttons with a pressed
// look, auto-repeat, press and release commands and the click sound.
#pragma once

#include <cstdint>

#include "framework/pane.h"

namespace framework {

constexpr uint32_t kFramesStacked = 1;         // frames one below the other, else side by side
constexpr uint32_t kHasDisabledFrame = 4;

class ButtonBase : public Pane {
public:
    ButtonBase(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
               int32_t height, int32_t cursorId, uint32_t frameLayout);

    void Command(int32_t cmd, int32_t arg) override;
    void Draw(Port& port, const Rect& rect) override;

    uint32_t frameLayout;
};

class PushButton : public ButtonBase {
public:
    using ButtonBase::ButtonBase;

    void Command(int32_t cmd, int32_t arg) override;
    void OnMouseDown(MouseEvent& event) override;
    void OnMouseUp(MouseEvent& event) override;
    void OnMouseMove(MouseEvent& event) override;
    void SetEnabled(bool flag, RedrawMode mode) override;

    void SetRepeatInterval(int32_t ms) { repeatInterval = ms < 0 ? 0 : ms; }
    // which 0: the release pair; 1: the press pair.
    void SetCommand(int32_t which, int32_t command, int32_t argument);
    void EnableClickSound(bool flag) { clickSound = flag; }

    uint32_t lastTick = 0;
    uint32_t delay = 0;
    int32_t repeatInterval = 100;
    bool pressed = false;
    bool shownPressed = false;
    bool clickSound = true;
    int32_t releaseCommand = 0, releaseArgument = 0;
    int32_t pressCommand = 0, pressArgument = 0;

private:
    // Draws the frame of `frame` through the back buffer and shows it at once.
    void ShowFrame(int32_t frame);
    void SendPress();
};

}  // namespace framework
