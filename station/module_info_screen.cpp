/*
 * Fits the general information screen to modules by giving it a layout, a list source and a few
 * commands of its own. Everything else goes to InfoScreen; only the jump to the construction
 * screen is caught on the way, so that it can carry the current item.
 */
#include "station/module_info_screen.h"

#include "framework/application.h"
#include "framework/utility.h"
#include "station/module_list_source.h"

namespace station {

namespace {
const InfoScreenLayout kModuleLayout{
    2008, ":MEDIA:SCREENS:MOD_INF:MOD_INF.PIC", ":MEDIA:SCREENS:MOD_INF:PANEL.PIC",
    417, 50, 224, 148,
    420, 305,
    420, 332,
    false, 0, 0,
    7, 354, 400,
    true,
    32002, 32003,
};
}  // namespace

ModuleInfoScreen::ModuleInfoScreen() : InfoScreen(kModuleLayout) {}

framework::Pane* ModuleInfoScreen::Create(win32::HGLOBAL argumentBlock) {
    auto* screen = new ModuleInfoScreen;
    if (argumentBlock) screen->RestoreState(argumentBlock);
    return screen;
}

framework::ListSource* ModuleInfoScreen::NewSource() { return new ModuleListSource; }

void ModuleInfoScreen::AfterShowing() { framework::SetCursorById(-1); }

void ModuleInfoScreen::Command(int32_t code, int32_t argument) {
    // 32002 and 32003 are also the last two entries of kModuleLayout, so a change of either code
    // has to be made in both places.
    if (code == 32002) {
        ShowSelection();
    } else if (code == 32003) {
        framework::Beep();
    } else if (code == 4 && argument == 32005) {
        // The construction screen opens on the module that was shown.
        OpenWithBlock(32005, currentItem);
    } else {
        InfoScreen::Command(code, argument);
    }
}

}  // namespace station
