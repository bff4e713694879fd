// The first two screens of a run: the maker's logo movie, then the full-window start-up movie
// after which the catalogue loads and the mission room follows.
#pragma once

#include "framework/pane_group.h"

namespace station {

class LogoScreen : public framework::ResourcePaneGroup {
public:
    LogoScreen() = default;
    LogoScreen(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x, int32_t y,
               int32_t width, int32_t height)
        : ResourcePaneGroup(id, window, listener, x, y, width, height) {}
    static framework::Pane* Create(framework::HGLOBAL argumentBlock);

    void Notify(int32_t code, framework::Pane* sender) override;
    bool PrepareShow() override;
    bool Activate() override;
    bool CreatePanes() override;
    bool CreateResources() override;
};

class StartupScreen : public framework::ResourcePaneGroup {
public:
    StartupScreen() = default;
    StartupScreen(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x,
                  int32_t y, int32_t width, int32_t height)
        : ResourcePaneGroup(id, window, listener, x, y, width, height) {}
    static framework::Pane* Create(framework::HGLOBAL argumentBlock);

    void Notify(int32_t code, framework::Pane* sender) override;
    bool PrepareShow() override;
    bool Activate() override;
    bool CreatePanes() override;
    bool CreateResources() override;
};

}  // namespace station
