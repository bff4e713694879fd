/*
 * Draws buttons from a picture that holds one frame per state and turns mouse events into commands
 * for the listener. OnMouseDown starts tracking and sends the press command, OnMouseMove repeats
 * it while the pointer stays inside, and OnMouseUp ends the press and may send the release
 * command. The pressed flag says that a press is under way, while shownPressed says which look is
 * on screen; they differ when the pointer is dragged off the button.
 */
#include "framework/buttons.h"

#include "framework/media.h"
#include "framework/registry.h"
#include "framework/window.h"

namespace framework {

ButtonBase::ButtonBase(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y,
                       int32_t width, int32_t height, int32_t cursorId, uint32_t frameLayout)
    : Pane(id, window, listener, x, y, width, height, cursorId), frameLayout(frameLayout) {}

void ButtonBase::Command(int32_t, int32_t) {}

void ButtonBase::Draw(Port& port, const Rect& r) {
    if (!media) {
        port.Erase(r);
        return;
    }
    // One pixel lies between frames.
    int32_t dx = 0, dy = 0;
    // In state 2, a button 40 wide with frames side by side starts at 2 * 41 = 82.
    if (frameLayout & kFramesStacked) dy = state * (Height() + 1);
    else dx = state * (Width() + 1);
    media->Draw(port, 0, 0, Width(), Height(), sourceX + dx, sourceY + dy, hitMask);
}

void PushButton::SetCommand(int32_t which, int32_t command, int32_t argument) {
    if (which == 0) {
        releaseCommand = command;
        releaseArgument = argument;
    } else if (which == 1) {
        pressCommand = command;
        pressArgument = argument;
    }
}

void PushButton::ShowFrame(int32_t frame) {
    SetState(frame);
    Redraw(nullptr);
    // Updates the window now, so the new look is visible before a command or wait that follows.
    if (window) window->Update();
}

void PushButton::SendPress() {
    // Command 0 means that nothing is sent on a press.
    if (listener && pressCommand != 0) listener->Command(pressCommand, pressArgument);
}

void PushButton::Command(int32_t cmd, int32_t arg) {
    if (cmd != 0) {
        Pane::Command(cmd, arg);
        return;
    }
    // Command 0 acts out a click, with the pressed look and the sound, but sends nothing to the
    // listener.
    ShowFrame(1);
    WaitTicks(200);
    ShowFrame(0);
    if (clickSound) PlayClickSound();
}

void PushButton::OnMouseDown(MouseEvent&) {
    shownPressed = true;
    ShowFrame(1);
    if (!BeginPaneTracking(this)) return;
    // The first repeat waits longer than later ones, which use repeatInterval.
    delay = 500;
    SendPress();
    pressed = true;
    // Read after the command has run, so its running time doesn't count towards the delay.
    lastTick = Ticks();
}

void PushButton::OnMouseMove(MouseEvent& event) {
    if (!pressed) return;
    if (InLocalBounds(event)) {
        if (!shownPressed) {
            shownPressed = true;
            ShowFrame(1);
            // Coming back onto the button restarts the long delay and sends no press at once.
            delay = 500;
            lastTick = Ticks();
        } else if (Ticks() - lastTick > delay) {
            SendPress();
            delay = static_cast<uint32_t>(repeatInterval);
            lastTick = Ticks();
        }
    } else if (shownPressed) {
        shownPressed = false;
        ShowFrame(0);
    }
}

void PushButton::OnMouseUp(MouseEvent& event) {
    if (!pressed) return;
    EndPaneTracking();
    // The press is ended before the listener is called, so its command finds the button at rest.
    pressed = false;
    if (shownPressed) {
        shownPressed = false;
        ShowFrame(0);
    }
    if ((InLocalBounds(event) && listener) || releaseCommand != 0) {
        if (clickSound) PlayClickSound();
        if (listener) listener->Command(releaseCommand, releaseArgument);
    }
}

void PushButton::SetEnabled(bool flag, RedrawMode mode) {
    Pane::SetEnabled(flag, 0);
    if (pressed) {
        pressed = false;
        if (shownPressed) {
            shownPressed = false;
            ShowFrame(0);
        }
    }
    // State 2 needs both a disabled button and a picture with that frame. It is set before the
    // call that carries the caller's redraw mode, so a redraw shows the new frame.
    SetState(!flag && (frameLayout & kHasDisabledFrame) ? 2 : 0);
    Pane::SetEnabled(flag, mode);
}

}  // namespace framework
