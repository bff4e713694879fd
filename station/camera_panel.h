// The floating panel of camera buttons over the orbit view: each button, and each arrow or
// keypad key, sends a camera command to the orbit screen.
#pragma once

#include <cstdint>

#include "framework/pane_group.h"
#include "station/screen_ids.h"

namespace station {

constexpr int32_t kCameraButtonCount = 13;

struct CameraButton {
    int32_t id;
    int32_t x, y, width, height;
    int32_t faceX, faceY;
    int32_t command;  // on press with auto-repeat; the reset on release only
};
// In the order the panel makes and prepares them.
extern const CameraButton kCameraButtons[kCameraButtonCount];

struct CameraKey {
    int32_t button;
    int32_t command;
};
// The button and command of an arrow or keypad key with modifiers; {-1, 0} for other keys.
CameraKey CameraPanelKey(int32_t virtualKey, int32_t modifiers);

class CameraPanel : public framework::ResourcePaneGroup {
public:
    CameraPanel();
    static framework::Pane* Create(framework::HGLOBAL argumentBlock);

    void Command(int32_t cmd, int32_t arg) override;
    bool PrepareShow() override;
    bool Activate() override { return true; }
    void KeyDown(int32_t virtualKey, int32_t modifiers) override;
    bool CreatePanes() override;
    bool CreateResources() override;
};

}  // namespace station
