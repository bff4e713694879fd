/*
 * Loads one fixed model as the panorama and turns hotspot numbers into screen ids for the
 * listener. The view owns the loaded scene and replaces it at each Layout.
 */
#include "station/mission_room_view.h"

namespace station {

namespace {
constexpr int32_t kGoToScreen = 4;
// Hotspots 11 to 16, in order.
constexpr int32_t kScreens[] = {32003, 32007, 32004, 32008, 32006, 32005};
}  // namespace

MissionRoomView::~MissionRoomView() {
    model = nullptr;
    delete scene;
}

bool MissionRoomView::Layout() {
    // Cleared before the delete, so that model never points to a destroyed scene.
    model = nullptr;
    delete scene;
    scene = new framework::Anim3DMedia;
    scene->SetName(":MEDIA:VRMODELS:MISSROOM.PVX");
    if (!scene->Load()) return false;
    SetModel(scene);
    return VRView::Layout();
}

void MissionRoomView::HotspotClicked(int32_t hotspotId) {
    if (hotspotId < 11 || hotspotId > 16 || !listener) return;
    // Hotspot 11 takes entry 0, screen 32003, and hotspot 16 takes entry 5, screen 32005.
    listener->Command(kGoToScreen, kScreens[hotspotId - 11]);
}

}  // namespace station
