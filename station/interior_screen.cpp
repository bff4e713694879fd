/*
 * Hands every command to the listener and, for one of them, also lays out and redraws its view and
 * beeps.
 */
#include "station/interior_screen.h"

#include "framework/utility.h"
#include "station/docking_tree.h"
#include "station/station_services.h"

namespace station {

namespace {
constexpr int32_t kOpenStation = 3600;
}

framework::Pane* InteriorScreen::Create(win32::HGLOBAL) { return new InteriorScreen; }

void InteriorScreen::Command(int32_t cmd, int32_t arg) {
    if (listener) listener->Command(cmd, arg);
    if (cmd != kOpenStation) return;
    StationTree* tree = Services() ? Services()->Model().tree : nullptr;
    // First accepts a null tree, so with no services or an empty station the redraw is skipped and
    // only the beep remains.
    if (view && StationTree::First(tree)) {
        view->Layout();
        view->DrawToWindow(nullptr);
    }
    framework::Beep();
}

}  // namespace station
