// The mission room (screen 32002): the hub panorama; its hotspots' screen changes pass on to
// the application.
#pragma once

#include "station/hosting_screen.h"
#include "station/mission_room_view.h"
#include "platform/win32/types.h"

namespace station {

class MissionRoomScreen : public HostingScreen<MissionRoomView> {
public:
    static framework::Pane* Create(win32::HGLOBAL argumentBlock);
};

}  // namespace station
