/*
 * Puts the orbit view on a screen of its own and hands commands to it and to the listener. The
 * background, view and buttons are children found again by id, while Activate opens the camera
 * panel as a separate popup window. Camera commands reaching Command go to the view and still
 * travel on to the listener. The popup is not among the children, so the destructor closes it.
 */
#include "station/outside_screen.h"

#include "framework/application.h"
#include "framework/buttons.h"
#include "framework/pictures.h"
#include "framework/registry.h"
#include "framework/utility.h"
#include "framework/window.h"
#include "platform/win32/user.h"
#include "station/camera_panel.h"
#include "station/catalogue.h"
#include "station/orbit_view.h"
#include "station/station_services.h"

namespace station {

namespace {

bool StationHasModule() {
    StationServices* services = Services();
    StationTree* tree = services ? services->Model().tree : nullptr;
    return tree && tree->first;
}

}  // namespace

framework::Pane* OutsideScreen::Create(framework::HGLOBAL) { return new OutsideScreen; }

// Null when child 1 is absent or is not an OrbitView, so callers test the result.
OrbitView* OutsideScreen::View() { return dynamic_cast<OrbitView*>(FindChild(1)); }

bool OutsideScreen::CreatePanes() {
    auto* background = new framework::Pane(0, window, this, 0, 0, 640, 480, 1);
    // A pane that AddChild refuses is still owned here and is deleted before giving up.
    if (!AddChild(background)) {
        delete background;
        return false;
    }
    auto* view = new OrbitView(1, window, this, 0, 47, 640, 433, 1);
    if (!AddChild(view)) {
        delete view;
        return false;
    }
    view->SetVisible(true, 0);
    view->SetEnabled(true, 0);
    if (window) window->SetFocusPane(view);
    // The buttons run from y 30 to 46, just above the view at 47.
    for (int32_t id : {2, 3}) {
        auto* button = new framework::PushButton(id, window, this, id == 2 ? 240 : 270, 30, 21, 16, 1, 0);
        if (!AddChild(button)) {
            delete button;
            return false;
        }
    }
    return true;
}

bool OutsideScreen::CreateResources() {
    auto* picture = new framework::PictFileMedia(0);
    picture->SetName(":MEDIA:SCREENS:OUT:OUT.PIC");
    if (AddResource(picture)) return true;
    delete picture;
    return false;
}

bool OutsideScreen::PrepareShow() {
    framework::Pane* background = FindChild(0);
    auto* picture = static_cast<framework::TimedMedia*>(FindResource(0));
    if (!background || !picture) return false;
    background->SetMedia(picture, 0, 0);
    background->SetVisible(true, 0);
    if (window) window->SetTransition(13, 1000);
    return true;
}

bool OutsideScreen::Activate() {
    if (!framework::theApplication || !window) return true;
    framework::Window* popup = framework::theApplication->OpenPopupScreen(
        kCameraPanelId, kCameraPanelId, this, window->hwnd, 570, 50, win32::WS_POPUP | win32::WS_CAPTION);
    if (popup && popup->rootPane) popup->SetFocusPane(popup->rootPane);
    return true;
}

void OutsideScreen::Command(int32_t cmd, int32_t arg) {
    if (cmd >= kOrbitCameraFirst && cmd <= kOrbitCameraReset) {
        if (OrbitView* view = View()) view->Command(cmd, arg);
    }
    if (cmd != kOrbitStationChanged) {
        if (listener) listener->Command(cmd, arg);
        return;
    }
    if (listener) listener->Command(cmd, arg);
    // The tree is examined after the listener has had the command, so it reflects what the
    // listener changed.
    if (StationHasModule())
        if (OrbitView* view = View()) view->Command(cmd, arg);
    framework::Beep();
}

OutsideScreen::~OutsideScreen() {
    if (window) window->ClearFocusPane();
    if (framework::Window* popup = framework::FindWindowById(kCameraPanelId)) {
        // The parent frame is looked up first, because the popup cannot be asked once it is
        // deleted.
        win32::HWND frame = popup->hwnd ? win32::GetParent(popup->hwnd) : nullptr;
        framework::DeleteWindowById(kCameraPanelId);
        if (frame) win32::DestroyWindow(frame);
    }
}

}  // namespace station
