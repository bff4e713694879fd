// The work area: a pane group below the menu bar that lives for the whole run and owns the
// station-module view, whose camera and scene the orbit view draws through.
#pragma once

#include "framework/pane_group.h"

namespace station {

class RenderView;

class MainScreen : public framework::ResourcePaneGroup {
public:
    MainScreen() = default;
    MainScreen(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x, int32_t y,
               int32_t width, int32_t height)
        : ResourcePaneGroup(id, window, listener, x, y, width, height) {}
    static framework::Pane* Create(framework::HGLOBAL argumentBlock);

    void Notify(int32_t code, framework::Pane* sender) override;
    bool Layout() override;
    bool PrepareShow() override;
    void KeyDown(int32_t virtualKey, int32_t modifiers) override;
    bool CreatePanes() override;
    bool CreateResources() override;

    // The station-module view (child 0), or null.
    RenderView* View();
};

}  // namespace station
