// The strip of eight picture buttons at the top of the mission-room, information, interior,
// construction, orbit and launch screens. It moves from screen to screen and sends its
// commands to the screen that holds it.
#pragma once

#include "framework/pane_group.h"

namespace station {

class MenuBar : public framework::ResourcePaneGroup {
public:
    MenuBar() = default;
    MenuBar(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x, int32_t y,
            int32_t width, int32_t height)
        : ResourcePaneGroup(id, window, listener, x, y, width, height) {}
    static framework::Pane* Create(framework::HGLOBAL argumentBlock);

    void Command(int32_t cmd, int32_t arg) override;
    void Notify(int32_t code, framework::Pane* sender) override;
    bool PrepareShow() override;
    bool Activate() override;
    bool CreatePanes() override;
    bool CreateResources() override;

    void RunFileMenuChoice(int32_t row);
    void ShowHelp();
    void EnableButton(int32_t buttonId, bool flag, framework::RedrawMode mode);
};

// The help context of a screen id.
int32_t HelpContextOf(int32_t screenId);

}  // namespace station
