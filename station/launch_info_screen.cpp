/*
 * Supplies the launch topics' layout, list source and commands to the shared information screen.
 * Its own part is the jump to the launch-site screen, which turns the current topic into a site
 * number; commands it does not know go to the base class.
 */
#include "station/launch_info_screen.h"

#include "framework/utility.h"
#include "framework/window.h"
#include "station/launch_info_source.h"

namespace station {

namespace {
const InfoScreenLayout kLaunchLayout{
    2009, ":MEDIA:SCREENS:LAUN_INF:LAUN_INF.PIC", ":MEDIA:SCREENS:LAUN_INF:PANEL.PIC",
    332, 52, 312, 80,
    416, 147,
    416, 174,
    true, 416, 202,
    8, 455, 300,
    false,
    32003, 32004,
};
}  // namespace

LaunchInfoScreen::LaunchInfoScreen() : InfoScreen(kLaunchLayout) {}

framework::Pane* LaunchInfoScreen::Create(win32::HGLOBAL argumentBlock) {
    auto* screen = new LaunchInfoScreen;
    if (argumentBlock) screen->RestoreState(argumentBlock);
    return screen;
}

framework::ListSource* LaunchInfoScreen::NewSource() { return new LaunchInfoSource; }

void LaunchInfoScreen::AfterShowing() { framework::SetMouseMovedFlag(true); }

// Several topics share a site: items 1, 2, 4 and 5 give site 2, item 0 gives 3, and the rest,
// including a negative item, give 0.
int32_t LaunchInfoScreen::SiteOfItem(int32_t item) {
    switch (item) {
        case 0: return 3;
        case 1:
        case 2:
        case 4:
        case 5: return 2;
        default: return 0;
    }
}

void LaunchInfoScreen::Command(int32_t code, int32_t argument) {
    if (code == 32002) {
        // Calls itself so that this command and a direct request for screen 32008 take the same
        // branch, which adds the site.
        Command(4, 32008);
    } else if (code == 32003) {
        ShowSelection();
    } else if (code == 32004) {
        framework::Beep();
    } else if (code == 4 && argument == 32008) {
        OpenWithBlock(32008, SiteOfItem(currentItem));
    } else {
        InfoScreen::Command(code, argument);
    }
}

}  // namespace station
