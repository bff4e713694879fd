// What the mission-room and interior screens share: a screen group whose one child is its
// view, under the menu bar's strip, started when the screen is prepared and again when it is
// activated.
#pragma once

#include <cstdint>

#include "framework/pane_group.h"

namespace station {

template <class View>
class HostingScreen : public framework::ResourcePaneGroup {
public:
    void Command(int32_t cmd, int32_t arg) override {
        if (listener) listener->Command(cmd, arg);
    }
    void Notify(int32_t, framework::Pane*) override {}
    bool PrepareShow() override {
        if (view) view->Start();
        return true;
    }
    bool Activate() override {
        if (!ResourcePaneGroup::Activate()) return false;
        if (view) view->Start();
        return true;
    }
    bool IsPlaying() override { return true; }
    bool Poll() override { return false; }
    bool CreatePanes() override {
        view = new View(0, window, this, 0, 20, 640, 460, -1);
        AddChild(view);
        view->SetVisible(true, 0);
        view->SetEnabled(true, 0);
        return true;
    }
    bool CreateResources() override { return true; }
    void ForgetView() { view = nullptr; }

    View* view = nullptr;
};

}  // namespace station
