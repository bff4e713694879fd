// The hub of the program: a fixed panorama whose six hotspots lead to six screens.
#pragma once

#include <cstdint>

#include "framework/anim3d_media.h"
#include "station/vr_view.h"

namespace station {

class MissionRoomView : public VRView {
public:
    using VRView::VRView;
    ~MissionRoomView() override;

    bool Layout() override;
    void HotspotClicked(int32_t hotspotId) override;

    framework::Anim3DMedia* scene = nullptr;
};

}  // namespace station
