// A pane over a picture divided into numbered hot regions by a region map: it tells its
// listener which region the pointer is over and which was clicked, and makes the region
// under the pointer blink from a highlighted copy of the picture, which lies below the
// normal one in the same picture.
#pragma once

#include <cstdint>

#include "framework/bitmaps.h"
#include "framework/pane.h"

namespace framework {

class ImageMapPane : public Pane {
public:
    ImageMapPane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
                 int32_t height, int32_t cursorId, bool noHighlight);
    ~ImageMapPane() override;

    void Command(int32_t cmd, int32_t arg) override;
    void OnMouseDown(MouseEvent& event) override;
    void OnMouseMove(MouseEvent& event) override;
    void OnMouseLeave() override;
    void SetCursor(MouseEvent& event) override;
    bool IsPlaying() override;
    bool Poll() override;
    virtual void ShowHighlight(bool flag);

    // The pane owns the map, which the caller has loaded.
    void SetRegionMap(RegionMap* map);
    // Index 0: sent when the region under the pointer changes; 1: when a region is clicked.
    void SetRegionCommand(int32_t index, int32_t code);
    void SelectRegion(int32_t id);

    RegionMap* regionMap = nullptr;
    int32_t currentRegion = 0;
    HGLOBAL regionMask = nullptr;
    Rect regionBox{0, 0, 0, 0};
    uint32_t lastToggleTick = 0;
    uint32_t blinkPeriod = 500;
    bool highlighted = false;
    bool noHighlight = false;
    int32_t regionCommands[2] = {0, 0};

private:
    // Leaves the current region (drawn normal, no mask, the pane stopped) and takes `id`.
    void ChangeRegion(int32_t id);
    void Send(int32_t index, int32_t arg);
    void FreeMask();
};

}  // namespace framework
