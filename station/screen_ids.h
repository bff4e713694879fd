// The station program's screen ids and the commands its application takes.
#pragma once

#include <cstdint>

namespace station {

enum ScreenId : int32_t {
    kLogoScreenId = 32000,
    kStartupScreenId = 32001,
    kMissionRoomScreenId = 32002,
    kModuleInfoScreenId = 32003,
    kInteriorScreenId = 32004,
    kBuildScreenId = 32005,
    kOutsideScreenId = 32006,
    kLaunchInfoScreenId = 32007,
    kLaunchSiteScreenId = 32008,
    kCameraPanelId = 32009,
    kAlertScreenId = 32010,
    kMenuBarId = 32100,
    kWorkAreaId = 32101,
};

enum StationCommand : int32_t {
    kGoToStartScreen = 3,
    kGoToScreen = 4,            // argument: the screen id
    kSetArgumentBlock = 5,      // argument: a global memory handle (see ArgumentBlockCommand)
    kBack = 9,
    kHelp = 10,                 // argument: the help context
    kEndHelp = 11,
    kOpenStationFile = 3600,
    kSaveStationFile = 3601,
};

}  // namespace station
