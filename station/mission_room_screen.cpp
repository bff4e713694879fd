/*
 * Makes an empty mission room and takes nothing from the block.
 */
#include "station/mission_room_screen.h"

namespace station {

framework::Pane* MissionRoomScreen::Create(win32::HGLOBAL) { return new MissionRoomScreen; }

}  // namespace station
