// The pane in which the interior view plays its pop-up movies.
#pragma once

#include <cstdint>

#include "framework/pane.h"

namespace station {

class MediaFrame : public framework::Pane {
public:
    using Pane::Pane;
    void Command(int32_t, int32_t) override {}
    // Shows the pop-up before its movie starts playing into it.
    bool Activate() override;
};

}  // namespace station
