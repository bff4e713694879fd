// The launch sites, as list rows.
#pragma once

#include "station/launch_info_source.h"

namespace station {

class LaunchSiteList : public ItemRowSource {
public:
    LaunchSiteList() : ItemRowSource(2010) {}
};

}  // namespace station
