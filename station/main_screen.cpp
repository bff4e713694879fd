/*
 * Fills the work area with one module view and turns arrow and keypad keys into camera commands
 * for it. The view is looked up by its child id at each use, not kept in a field, so the methods
 * that need it test for null first.
 */
#include "station/main_screen.h"

#include "platform/win32/user.h"
#include "station/catalogue.h"
#include "station/module_view.h"
#include "station/station_services.h"

namespace station {

namespace {
constexpr int32_t kViewId = 0;
constexpr int32_t kVkAdd = 0x6B;       // keypad +
constexpr int32_t kVkSubtract = 0x6D;  // keypad -
}  // namespace

framework::Pane* MainScreen::Create(framework::HGLOBAL) { return new MainScreen; }

RenderView* MainScreen::View() { return dynamic_cast<RenderView*>(FindChild(kViewId)); }

bool MainScreen::CreatePanes() {
    auto* view = new ModuleView(kViewId, window, this, 0, 47, 640, 433, 1);
    // Without the services the view is still made, but watches no station model.
    if (StationServices* services = Services()) view->WatchStation(&services->Model());
    if (AddChild(view)) return true;
    delete view;
    return false;
}

bool MainScreen::CreateResources() { return true; }

void MainScreen::Notify(int32_t, framework::Pane*) {}

bool MainScreen::Layout() {
    ResourcePaneGroup::Layout();
    RenderView* view = View();
    // Layout succeeds only when the view exists and already has a scene to draw.
    return view && view->scene;
}

bool MainScreen::PrepareShow() {
    ResourcePaneGroup::PrepareShow();
    RenderView* view = View();
    if (!view) return false;
    view->SetVisible(true, 0);
    return true;
}

// Left and down send 1, right and up send -1. Ctrl turns all four arrows into kCameraRevolve, so
// Ctrl+Left sends (kCameraRevolve, 1) where Left alone sends (kCameraPan, 1). The zoom keys do
// nothing while Ctrl is held.
void MainScreen::KeyDown(int32_t virtualKey, int32_t modifiers) {
    RenderView* view = View();
    if (!view) return;
    bool ctrl = (modifiers & framework::kCtrl) != 0;
    switch (virtualKey) {
        case win32::VK_LEFT: view->Command(ctrl ? kCameraRevolve : kCameraPan, 1); break;
        case win32::VK_UP: view->Command(ctrl ? kCameraRevolve : kCameraTilt, -1); break;
        case win32::VK_RIGHT: view->Command(ctrl ? kCameraRevolve : kCameraPan, -1); break;
        case win32::VK_DOWN: view->Command(ctrl ? kCameraRevolve : kCameraTilt, 1); break;
        case kVkAdd:
            if (!ctrl) view->Command(kCameraZoom, 1);
            break;
        case kVkSubtract:
            if (!ctrl) view->Command(kCameraZoom, -1);
            break;
        default: break;
    }
}

}  // namespace station
