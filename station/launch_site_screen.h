// The launch-site screen (32008): a list of launch sites; for the selected one a text and a
// map whose hot regions open a pop-up movie (with its control bar) or picture in place of the
// map, until a click on the pop-up brings the map back.
#pragma once

#include <cstdint>

#include "framework/image_map_pane.h"
#include "framework/list_controls.h"
#include "framework/list_files.h"
#include "framework/media_control_bar.h"
#include "framework/pane_group.h"

namespace station {

class LaunchSiteScreen : public framework::ResourcePaneGroup {
public:
    enum : int32_t { kSiteChanged = 32000, kRegionClicked = 32001, kHotLimit = 20 };

    LaunchSiteScreen() = default;
    // The current site from the block's first 32-bit value, when there is a block.
    static framework::Pane* Create(win32::HGLOBAL argumentBlock);

    void Command(int32_t code, int32_t argument) override;
    void Notify(int32_t code, framework::Pane* sender) override;
    bool Layout() override;
    bool PrepareShow() override;
    bool Activate() override { return true; }
    bool LoadResources() override;
    void SaveState(win32::HGLOBAL block) override;
    void RestoreState(win32::HGLOBAL block) override;
    bool CreatePanes() override;
    bool CreateResources() override;

    framework::ScrollingListPane* list = nullptr;
    framework::ImageMapPane* map = nullptr;
    framework::ScrollingTextPane* textPane = nullptr;
    framework::ListFile screenScript{0};
    framework::ListFile siteScript{0};
    int32_t siteCount = 0;
    int32_t currentSite = 0;
    int32_t hotCount = 0;  // "HOT" rows of the site with an id below 20
    int32_t currentPopup = 0;  // region id - 1
    int32_t hotTable[kHotLimit] = {};  // by region id: the id when a "HOT" row declared it

    framework::Pane* popupPane = nullptr;
    framework::MediaControlBar* controlBar = nullptr;

private:
    void ShowSiteAgain();
    void ClearSite();
    void ShowSite();
    void OpenPopup(int32_t region);
    void ClosePopup();
    // The first usable "HOT" row of `region`; -1 when none.
    int32_t HotRow(int32_t region);
    bool IsHotRow(int32_t line);
};

}  // namespace station
