/*
 * Mouse positions become region numbers through the region map, and the region under the pointer
 * is painted from the normal or the highlighted part of the picture. A move into another region
 * goes through ChangeRegion, which drops the old mask and builds the new one, and is then reported
 * with Send. While a region is current, Poll flips the highlight each time the blink period has
 * passed. The mask and box belong to currentRegion, where 0 means no region.
 */
#include "framework/image_map_pane.h"

#include "framework/application.h"
#include "framework/media.h"
#include "framework/window.h"

namespace framework {

ImageMapPane::ImageMapPane(int32_t id, Window* window, CommandTarget* listener, int32_t x, int32_t y, int32_t width,
                           int32_t height, int32_t cursorId, bool noHighlight)
    : Pane(id, window, listener, x, y, width, height, cursorId), noHighlight(noHighlight) {}

ImageMapPane::~ImageMapPane() {
    FreeMask();
    delete regionMap;
}

void ImageMapPane::FreeMask() {
    if (regionMask) FreeHandle(regionMask);
    regionMask = nullptr;
}

void ImageMapPane::Send(int32_t index, int32_t arg) {
    if (listener && regionCommands[index] != 0) listener->Command(regionCommands[index], arg);
}

// Commands are not passed on to the listener.
void ImageMapPane::Command(int32_t, int32_t) {}

void ImageMapPane::SetRegionMap(RegionMap* map) {
    // Handing back the map the pane holds must not delete it.
    if (map == regionMap) return;
    delete regionMap;
    regionMap = map;
}

void ImageMapPane::SetRegionCommand(int32_t index, int32_t code) {
    if (index == 0 || index == 1) regionCommands[index] = code;
}

// The old region is drawn normal first, while its mask is still held, because ShowHighlight does
// nothing without one. The listener is not told here, so SelectRegion stays silent and OnMouseMove
// reports for itself.
void ImageMapPane::ChangeRegion(int32_t id) {
    if (window) window->Update();
    if (currentRegion != 0) {
        if (highlighted) ShowHighlight(false);
        FreeMask();
        Stop();
    }
    currentRegion = id;
    if (id != 0) {
        regionMask = regionMap ? regionMap->BuildRegionMask(id, regionBox) : nullptr;
        ShowHighlight(true);
        Start();
    }
}

void ImageMapPane::SelectRegion(int32_t id) { ChangeRegion(id); }

void ImageMapPane::OnMouseDown(MouseEvent& event) {
    Pane::OnMouseDown(event);
    if (!regionMap || !media) return;
    int32_t id = regionMap->RegionAt(event.x, event.y);
    if (id != 0) Send(1, id);
}

void ImageMapPane::OnMouseMove(MouseEvent& event) {
    Pane::OnMouseMove(event);
    if (!regionMap || !media) return;
    int32_t id = regionMap->RegionAt(event.x, event.y);
    // Moves inside the same region stop here, so they neither restart the blink nor repeat the
    // command.
    if (id == currentRegion) return;
    ChangeRegion(id);
    Send(0, currentRegion);
}

void ImageMapPane::OnMouseLeave() {
    Pane::OnMouseLeave();
    if (currentRegion == 0) return;
    // Must come before currentRegion is cleared, since ShowHighlight returns at once for region 0.
    if (highlighted) ShowHighlight(false);
    currentRegion = 0;
    FreeMask();
    Send(0, 0);
}

void ImageMapPane::SetCursor(MouseEvent& event) {
    SetCursorById(regionMap && regionMap->RegionAt(event.x, event.y) != 0 ? 1 : cursorId);
}

bool ImageMapPane::IsPlaying() { return media && regionMap && currentRegion != 0 && regionMask; }

bool ImageMapPane::Poll() {
    if (IsPlaying() && Ticks() - lastToggleTick > blinkPeriod) ShowHighlight(!highlighted);
    return false;
}

void ImageMapPane::ShowHighlight(bool flag) {
    if (currentRegion == 0 || !regionMask || noHighlight) return;
    if (window && media && window->BeginDraw()) {
        window->SetOrigin(rect);
        const int32_t width = regionBox.right - regionBox.left, height = regionBox.bottom - regionBox.top;
        if (flag) {
            // The mask's top-left pixel lies on the box's top-left corner of the highlighted image.
            const int32_t below = regionBox.top + Height();
            // The mask's source offset has to match the place drawn from. With a box top of 40 and
            // a pane height of 200, the highlighted pixels start at row 240.
            if (auto* header = static_cast<HitMaskHeader*>(LockHandle(regionMask))) {
                header->sourceX = regionBox.left;
                header->sourceY = below;
                UnlockHandle(regionMask);
            }
            media->Draw(*window, regionBox.left, regionBox.top, width, height, regionBox.left, below, regionMask);
        } else {
            // Going back to normal copies the whole box without a mask.
            media->Draw(*window, regionBox.left, regionBox.top, width, height, regionBox.left, regionBox.top, nullptr);
        }
        window->ResetOrigin();
        window->EndDraw();
    }
    // The state and time change even when the window could not draw, so the next flip waits a full
    // period.
    highlighted = flag;
    lastToggleTick = Ticks();
}

}  // namespace framework
