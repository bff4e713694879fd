// The interior screen (screen 32004): the walk-through, rebuilt when a station is opened
// while it shows.
#pragma once

#include <cstdint>

#include "station/hosting_screen.h"
#include "station/interior_view.h"
#include "platform/win32/types.h"

namespace station {

class InteriorScreen : public HostingScreen<InteriorView> {
public:
    void Command(int32_t cmd, int32_t arg) override;
    static framework::Pane* Create(win32::HGLOBAL argumentBlock);
};

}  // namespace station
