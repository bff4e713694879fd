/*
 * Lays out a group of picture buttons from one table and turns button presses and arrow or keypad
 * keys into the same command numbers, passed to a listener if one is set. CreatePanes makes the
 * buttons; PrepareShow finds each again by id to give it its face and command, so the panes and
 * the picture must exist by then. KeyDown looks up a button and command pair, and shows that
 * button pressed while the command runs.
 */
#include "station/camera_panel.h"

#include "framework/buttons.h"
#include "framework/media.h"
#include "framework/pictures.h"
#include "platform/win32/user.h"

namespace station {

// Place in the panel and place in the picture are independent: button 6 sits at y 70 but takes its
// face from y 26. CameraPanelKey repeats these ids and commands, so change both together.
const CameraButton kCameraButtons[kCameraButtonCount] = {
    {12, 0, 0, 16, 25, 0, 0, 38003},      {9, 17, 0, 31, 12, 51, 0, 38000},
    {10, 17, 13, 31, 12, 51, 13, 38001},  {11, 49, 0, 16, 25, 147, 0, 38002},
    {6, 0, 70, 21, 21, 0, 26, 38010},     {0, 22, 26, 21, 21, 66, 26, 38004},
    {7, 44, 70, 21, 21, 132, 26, 38011},  {3, 0, 48, 21, 21, 0, 48, 38007},
    {8, 22, 48, 21, 21, 66, 48, 38012},   {2, 44, 48, 21, 21, 132, 48, 38006},
    {4, 0, 26, 21, 21, 0, 70, 38008},     {1, 22, 70, 21, 21, 66, 70, 38005},
    {5, 44, 26, 21, 21, 132, 70, 38009},
};

namespace {

constexpr int32_t kResetButton = 8;

}  // namespace

CameraKey CameraPanelKey(int32_t virtualKey, int32_t modifiers) {
    // Ctrl wins over Shift: Ctrl+Shift+Left takes column 2 and gives {4, 38008}, the same pair as
    // Ctrl+Down.
    const int column = (modifiers & framework::kCtrl) ? 2 : (modifiers & framework::kShift) ? 1 : 0;
    static const CameraKey left[3] = {{3, 38007}, {12, 38003}, {4, 38008}};
    static const CameraKey up[3] = {{0, 38004}, {9, 38000}, {5, 38009}};
    static const CameraKey right[3] = {{2, 38006}, {11, 38002}, {5, 38009}};
    static const CameraKey down[3] = {{1, 38005}, {10, 38001}, {4, 38008}};
    switch (virtualKey) {
    case win32::VK_LEFT: return left[column];
    case win32::VK_UP: return up[column];
    case win32::VK_RIGHT: return right[column];
    case win32::VK_DOWN: return down[column];
    case win32::VK_ADD: return {6, 38010};
    case win32::VK_SUBTRACT: return {7, 38011};
    default: return {-1, 0};
    }
}

// The size follows from the table: 49 + 16 = 65 wide, 70 + 21 = 91 high.
CameraPanel::CameraPanel() { SetRect(570, 50, 635, 141); }

framework::Pane* CameraPanel::Create(framework::HGLOBAL) { return new CameraPanel; }

void CameraPanel::Command(int32_t cmd, int32_t arg) {
    if (listener) listener->Command(cmd, arg);
}

bool CameraPanel::CreateResources() {
    auto* picture = new framework::MaskedPicture(0);
    picture->SetName(":MEDIA:SCREENS:CAMERA:CAMERA.PIC");
    if (AddResource(picture)) return true;
    // A picture the group refused still belongs to this method.
    delete picture;
    return false;
}

bool CameraPanel::CreatePanes() {
    for (const CameraButton& b : kCameraButtons) {
        auto* button = new framework::PushButton(b.id, window, this, b.x, b.y, b.width, b.height, 1, 0);
        if (!AddChild(button)) {
            delete button;
            return false;
        }
    }
    return true;
}

bool CameraPanel::PrepareShow() {
    auto* picture = static_cast<framework::TimedMedia*>(FindResource(0));
    if (!picture) return false;
    for (const CameraButton& b : kCameraButtons) {
        auto* button = dynamic_cast<framework::PushButton*>(FindChild(b.id));
        if (!button) return false;
        button->SetMedia(picture, b.faceX, b.faceY);
        button->SetEnabled(true, 0);
        button->SetVisible(true, 0);
        if (b.id == kResetButton)
            button->SetCommand(0, b.command, 0);
        else
            button->SetCommand(1, b.command, 0);
        button->SetRepeatInterval(0);
    }
    return true;
}

void CameraPanel::KeyDown(int32_t virtualKey, int32_t modifiers) {
    const CameraKey key = CameraPanelKey(virtualKey, modifiers);
    if (key.button < 0) return;
    framework::Pane* button = FindChild(key.button);
    // A missing button costs only the visual feedback; the command is sent either way.
    if (button) {
        button->SetState(1);
        button->DrawToWindow(nullptr);
    }
    Command(key.command, 0);
    if (button) {
        button->SetState(0);
        button->DrawToWindow(nullptr);
    }
}

}  // namespace station
