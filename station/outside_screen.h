// The orbit screen: a background picture and the orbit view under it, with the camera panel
// floating beside while the screen is shown.
#pragma once

#include <cstdint>

#include "framework/pane_group.h"
#include "station/screen_ids.h"

namespace station {

class OrbitView;

class OutsideScreen : public framework::ResourcePaneGroup {
public:
    OutsideScreen() = default;
    ~OutsideScreen() override;
    static framework::Pane* Create(framework::HGLOBAL argumentBlock);

    void Command(int32_t cmd, int32_t arg) override;
    void Notify(int32_t, framework::Pane*) override {}
    bool PrepareShow() override;
    bool Activate() override;
    bool CreatePanes() override;
    bool CreateResources() override;

    OrbitView* View();
};

}  // namespace station
