/*
 * Builds a row of buttons from one table and turns their commands into screen changes, a file
 * menu, help or an alert. PrepareShow gives each button its command, which comes back to Command;
 * codes without a case there go on to the listener unchanged. All the buttons draw from one shared
 * picture. The parent has to be set before PrepareShow, because its id decides which button is
 * disabled.
 */
#include "station/menu_bar.h"

#include "framework/application.h"
#include "framework/buttons.h"
#include "framework/list_controls.h"
#include "framework/pictures.h"
#include "platform/win32/kernel.h"
#include "station/screen_ids.h"
#include "station/station_services.h"

namespace station {

using framework::Pane;

namespace {

// x is both the button's left edge in the bar and the left edge of its part of the shared picture,
// so moving a button means moving its artwork too. Button 1, for instance, covers 32 to 77 in
// both, and button 2 starts at 79.
struct MenuButton {
    int32_t id, x, width, command;
};

// In the order they are made and set up (button 5 lies left of button 4).
constexpr MenuButton kButtons[] = {
    {0, 0, 30, 32000},  {1, 32, 46, 32001},  {2, 79, 140, 32002}, {3, 220, 120, 32003},
    {5, 341, 92, 32004}, {4, 434, 105, 32005}, {6, 540, 46, kBack}, {7, 587, 53, 32007},
};
constexpr int32_t kButtonHeight = 20;
constexpr uint32_t kButtonFrames = framework::kFramesStacked | framework::kHasDisabledFrame;

constexpr int32_t kAboutBox = 6;

// The button that leads to the screen shown; -1 for none.
int32_t ButtonOfScreen(int32_t screenId) {
    switch (screenId) {
        case kMissionRoomScreenId: return 2;
        case kInteriorScreenId: return 5;
        case kBuildScreenId: return 3;
        case kOutsideScreenId: return 4;
        default: return -1;
    }
}

}  // namespace

// A screen without a case, or id 0 from a bar that has no parent, gets context 3.
int32_t HelpContextOf(int32_t screenId) {
    switch (screenId) {
        case kMissionRoomScreenId: return 3000;
        case kModuleInfoScreenId: return 5000;
        case kInteriorScreenId: return 2000;
        case kBuildScreenId: return 1000;
        case kOutsideScreenId: return 4000;
        case kLaunchInfoScreenId: return 6000;
        case kLaunchSiteScreenId: return 7000;
        default: return 3;
    }
}

Pane* MenuBar::Create(framework::HGLOBAL) { return new MenuBar; }

bool MenuBar::CreatePanes() {
    for (const MenuButton& b : kButtons) {
        auto* button = new framework::PushButton(b.id, window, this, b.x, 0, b.width, kButtonHeight, 1, kButtonFrames);
        // A refused button is deleted here; the ones added earlier stay with the group.
        if (!AddChild(button)) {
            delete button;
            return false;
        }
    }
    return true;
}

bool MenuBar::CreateResources() {
    const char* const paths[] = {":MEDIA:SCREENS:MENU:MENU.PIC", ":MEDIA:SCREENS:MENU:POPUP.PIC"};
    // The array index becomes the resource id: 0 is the picture for the button faces, 1 the one
    // for the file menu.
    for (int32_t id = 0; id < 2; ++id) {
        auto* picture = new framework::MaskedPicture(id);
        picture->SetName(paths[id]);
        if (!AddResource(picture)) {
            delete picture;
            return false;
        }
    }
    return true;
}

bool MenuBar::PrepareShow() {
    auto* faces = static_cast<framework::TimedMedia*>(FindResource(0));
    if (!faces) return false;
    // All the buttons are checked before the first is changed, so the second loop can use them
    // without a null test.
    for (const MenuButton& b : kButtons)
        if (!FindChild(b.id)) return false;
    for (const MenuButton& b : kButtons) {
        auto* button = static_cast<framework::PushButton*>(FindChild(b.id));
        button->SetMedia(faces, b.x, 0);
        // Every button is enabled again, since the bar moves between screens and the button
        // disabled for the last one must work on the next.
        button->SetEnabled(true, 0);
        button->SetVisible(true, 0);
        button->SetCommand(0, b.command, 0);
    }
    // The button for the screen already shown is disabled; on the build screen that is button 3.
    if (parent) EnableButton(ButtonOfScreen(parent->id), false, 2);
    return true;
}

bool MenuBar::Activate() { return true; }

void MenuBar::Notify(int32_t, Pane*) {}

void MenuBar::EnableButton(int32_t buttonId, bool flag, framework::RedrawMode mode) {
    // ButtonOfScreen gives -1 for a screen without a button, and then nothing changes.
    if (buttonId < 0) return;
    if (Pane* button = FindChild(buttonId)) button->SetEnabled(flag, mode);
}

void MenuBar::Command(int32_t cmd, int32_t arg) {
    switch (cmd) {
        case 32000:
            if (StationServices* services = Services()) services->ShowAlert(kAboutBox);
            break;
        case 32001: {
            framework::ShowWaitCursor();
            if (!framework::theApplication || !window) break;
            auto* menu = new framework::RowPane(0, nullptr, nullptr, 0, 0, 90, 17, 5, -1);
            menu->SetMedia(static_cast<framework::TimedMedia*>(FindResource(1)), 0, 0);
            // The choice comes back as the return value of the modal run, not as a command, and is
            // used as a row number.
            RunFileMenuChoice(framework::theApplication->RunPaneModal(window, nullptr, menu, 40, 20));
            break;
        }
        case 32002:
            win32::MessageBeep(static_cast<win32::UINT>(-1));
            if (listener) listener->Command(kGoToScreen, kMissionRoomScreenId);
            break;
        case 32003:
            if (listener) listener->Command(kGoToScreen, kBuildScreenId);
            break;
        case 32004:
            if (listener) listener->Command(kGoToScreen, kInteriorScreenId);
            break;
        case 32005:
            if (listener) listener->Command(kGoToScreen, kOutsideScreenId);
            break;
        case 32006: win32::MessageBeep(static_cast<win32::UINT>(-1)); break;
        case 32007: ShowHelp(); break;
        default:
            // Lets commands that are not the bar's own reach the screen that holds it.
            if (listener) listener->Command(cmd, arg);
            break;
    }
}

// The row is an index into the command table, so row 2 sends kPrint. A value outside 0 to 4 does
// nothing, without even a beep.
void MenuBar::RunFileMenuChoice(int32_t row) {
    static const int32_t kRowCommands[] = {kOpenStationFile, kSaveStationFile, framework::kPrint,
                                           framework::kOpenStartPage, framework::kQuit};
    if (row < 0 || row > 4) return;
    win32::MessageBeep(static_cast<win32::UINT>(-1));
    if (listener) listener->Command(kRowCommands[row], 0);
}

void MenuBar::ShowHelp() {
    if (listener) listener->Command(kHelp, HelpContextOf(parent ? parent->id : 0));
}

}  // namespace station
