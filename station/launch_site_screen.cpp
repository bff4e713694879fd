/*
 * Shows one launch site at a time, with its text, a clickable map and pop-up pictures or movies.
 * The screen script lists the sites and the pane areas; the chosen site's own script, read by
 * ShowSite, names its media and hot regions. A click on a region goes through Command to
 * OpenPopup, and a click on the pop-up comes back through Notify. Opening a pop-up takes the
 * region map off the map pane, so closing one by a click also rebuilds the site.
 */
#include "station/launch_site_screen.h"

#include <cstring>

#include "framework/application.h"
#include "framework/bitmaps.h"
#include "framework/movie_media.h"
#include "framework/pictures.h"
#include "framework/window.h"
#include "platform/win32/kernel.h"
#include "station/item_scripts.h"
#include "station/launch_site_list.h"

namespace station {

using framework::Pane;
using framework::Rect;
using framework::TimedMedia;

namespace {
// These two ids are reused for each site and pop-up, apart from ids 0 to 3, which CreateResources
// makes once.
constexpr int32_t kMapPicture = 4, kPopupMedia = 5;
}  // namespace

framework::Pane* LaunchSiteScreen::Create(win32::HGLOBAL argumentBlock) {
    auto* screen = new LaunchSiteScreen;
    if (argumentBlock) screen->RestoreState(argumentBlock);
    return screen;
}

// Only a missing background makes this fail. Another pane that cannot be added is deleted and its
// pointer set to null, which is why the other methods test the pointers before use.
bool LaunchSiteScreen::CreatePanes() {
    auto* background = new Pane(0, window, this, 0, 0, 640, 480, 1);
    if (!AddChild(background)) {
        delete background;
        return false;
    }
    list = new framework::ScrollingListPane(1, window, this, 373, 52, 263, 80, 20, 15);
    list->CreatePanes();
    auto* source = new LaunchSiteList;
    source->Open();
    list->SetSource(source);
    StyleList(list);
    list->SetCommand(1, kSiteChanged, 0);
    if (!AddChild(list)) {
        delete list;
        list = nullptr;
    }
    // The 1 by 1 size is a placeholder; ShowSite sets the real area from the screen script.
    map = new framework::ImageMapPane(2, window, this, 0, 0, 1, 1, -1, false);
    map->SetRegionCommand(1, kRegionClicked);
    if (!AddChild(map)) {
        delete map;
        map = nullptr;
    }
    textPane = new framework::ScrollingTextPane(3, window, this, 0, 0, 1, 1, 15, 15);
    textPane->CreatePanes();
    StyleText(textPane);
    if (!AddChild(textPane)) {
        delete textPane;
        textPane = nullptr;
    }
    popupPane = new Pane(4, window, this, 0, 0, 1, 1, 1);
    if (!AddChild(popupPane)) {
        delete popupPane;
        popupPane = nullptr;
    }
    controlBar = new framework::MediaControlBar(5, window, nullptr, 50, 354, 400, -1);
    if (!AddChild(controlBar)) {
        delete controlBar;
        controlBar = nullptr;
    }
    return true;
}

bool LaunchSiteScreen::CreateResources() {
    struct Made {
        int32_t id;
        const char* path;
    };
    const Made made[4] = {{0, ":MEDIA:SCREENS:LAUN_SIT:LAUN_SIT.PIC"}, {1, ":MEDIA:V_SCROL.PIC"},
                          {3, ":MEDIA:TXTSCROL.PIC"}, {2, ":MEDIA:MOV_CNTR.PIC"}};
    for (const Made& m : made) {
        TimedMedia* resource = m.id == 0 ? static_cast<TimedMedia*>(new framework::PictFileMedia(m.id))
                                         : new framework::MaskedPicture(m.id);
        resource->SetName(m.path);
        if (!AddResource(resource)) {
            delete resource;
            // The background and the list's picture (ids 0 and 1) are required; the screen does
            // without the other two.
            if (m.id <= 1) return false;
        }
    }
    return true;
}

bool LaunchSiteScreen::LoadResources() {
    if (!ResourcePaneGroup::LoadResources()) return false;
    screenScript.Unload();
    screenScript.SetNameFromString(win32::GetModuleHandle(nullptr), 2010);
    if (screenScript.name[0]) screenScript.Load();
    siteCount = CountRows(screenScript, "ITEM");
    // The number may come from a saved block, so it is checked against the sites just counted.
    // With no sites it becomes 0, and ShowSite finds no row and stops.
    if (currentSite < 0 || currentSite >= siteCount) currentSite = 0;
    ShowSite();
    return true;
}

bool LaunchSiteScreen::PrepareShow() {
    Pane* background = FindChild(0);
    auto* picture = static_cast<TimedMedia*>(FindResource(0));
    if (!background || !picture) return false;
    background->SetMedia(picture, 0, 0);
    background->SetVisible(true, 0);
    if (list) {
        list->SetMedia(static_cast<TimedMedia*>(FindResource(1)), 0, 0);
        list->SetVisible(true, 0);
        list->SetEnabled(true, 0);
    }
    if (textPane) {
        textPane->PrepareShow();
        textPane->SetMedia(static_cast<TimedMedia*>(FindResource(3)), 0, 0);
    }
    if (controlBar) controlBar->SetMedia(static_cast<TimedMedia*>(FindResource(2)), 0, 0);
    if (window) window->SetTransition(13, 1000);
    return true;
}

bool LaunchSiteScreen::Layout() {
    ResourcePaneGroup::Layout();
    if (!list || !list->Layout()) return false;
    list->PrepareShow();
    // The selection is set after the list has been laid out and prepared, and marks the site that
    // LoadResources already showed.
    list->SetSelection(currentSite);
    return true;
}

void LaunchSiteScreen::SaveState(win32::HGLOBAL block) { WriteStartBlock(block, currentSite); }

// The current site is its own fallback, so an unreadable block changes nothing.
void LaunchSiteScreen::RestoreState(win32::HGLOBAL block) { currentSite = ReadStartBlock(block, currentSite); }

void LaunchSiteScreen::Command(int32_t code, int32_t argument) {
    if (code == kSiteChanged) {
        if (list) currentSite = list->GetSelection();
        framework::ShowWaitCursor();
        // The pop-up belongs to the old site, so it is closed before that site's panes are
        // cleared.
        ClosePopup();
        ShowSiteAgain();
        framework::SetMouseMovedFlag(true);
    } else if (code == kRegionClicked) {
        OpenPopup(argument);
    } else if (listener) {
        listener->Command(code, argument);
    }
}

void LaunchSiteScreen::Notify(int32_t code, framework::Pane* sender) {
    // Only a mouse press on the pop-up itself closes it.
    if (code != framework::kMouseDown || !sender || sender != popupPane) return;
    framework::ShowWaitCursor();
    currentPopup = 0;
    ClosePopup();
    // OpenPopup removed and disabled the region map; showing the site again loads it back.
    ShowSiteAgain();
    if (map) map->SelectRegion(0);
    framework::SetMouseMovedFlag(true);
}

void LaunchSiteScreen::ShowSiteAgain() {
    ClearSite();
    ShowSite();
}

void LaunchSiteScreen::ClearSite() {
    if (map) {
        // The map lets go of its picture before the resource is deleted below.
        map->ClearMedia();
        map->SetRegionMap(nullptr);
        HideInvalidating(map);
        map->SetEnabled(false, 0);
    }
    DeleteResourceById(kMapPicture);
    if (textPane) {
        HideInvalidating(textPane);
        textPane->SetText(nullptr, 0);
    }
    // Zero means that no region is active, so OpenPopup refuses all regions until ShowSite fills
    // the table.
    std::memset(hotTable, 0, sizeof hotTable);
}

// A hot row needs a number, a kind, a path and a full area. The path is only tested for being
// non-empty, so eight bytes are enough here; OpenPopup reads it again in full.
bool LaunchSiteScreen::IsHotRow(int32_t line) {
    char kind[8], path[8];
    siteScript.GetField(line, 2, kind, sizeof kind);
    siteScript.GetField(line, 3, path, sizeof path);
    int32_t id;
    Rect area;
    return IsRow(siteScript, line, "HOT") && ReadNumber(siteScript, line, 1, id) && kind[0] && path[0] &&
           ReadArea(siteScript, line, 4, area);
}

int32_t LaunchSiteScreen::HotRow(int32_t region) {
    for (int32_t line = 0; line < siteScript.LineCount(); ++line) {
        int32_t id;
        if (IsHotRow(line) && ReadNumber(siteScript, line, 1, id) && id == region) return line;
    }
    return -1;
}

// Works through the site's rows in file order and stops at the first that fails, keeping what
// earlier rows showed. The site script is emptied first, so a site without a row leaves no old hot
// rows behind for HotRow to find.
void LaunchSiteScreen::ShowSite() {
    siteScript.Unload();
    siteScript.SetName("");
    int32_t row = FindRow(screenScript, "ITEM", currentSite);
    if (row < 0) return;
    char path[256];
    screenScript.GetField(row, 1, path, sizeof path);
    if (!ReadScript(siteScript, path)) return;
    hotCount = 0;
    for (int32_t line = 0; line < siteScript.LineCount(); ++line) {
        siteScript.GetField(line, 1, path, sizeof path);
        if (IsRow(siteScript, line, "TEXT")) {
            if (!textPane || !ShowTextFile(textPane, screenScript, path)) return;
        } else if (IsRow(siteScript, line, "PICT")) {
            if (!map) return;
            // A second map row replaces the first rather than leaving it loaded.
            DeleteShownResource(*this, kMapPicture, map);
            auto* picture = LoadResource<framework::MaskedPicture>(*this, kMapPicture, path);
            Rect area;
            if (!picture) return;
            if (!MediaArea(screenScript, "PICT", area)) return;
            map->SetRect(area.left, area.top, area.right, area.bottom);
            map->SetMedia(picture, 0, 0);
            map->SetVisible(true, 0);
            map->Redraw(nullptr);
        } else if (IsRow(siteScript, line, "MASK")) {
            auto* regions = new framework::RegionMap(0);
            regions->SetName(path);
            if (!map || !regions->Load()) {
                // The map has not taken the regions yet, so they are deleted here.
                delete regions;
                return;
            }
            map->SetRegionMap(regions);
            map->SetEnabled(true, 0);
        } else if (IsHotRow(line)) {
            int32_t id;
            ReadNumber(siteScript, line, 1, id);
            if (id >= 0 && id < kHotLimit) {
                // Each entry holds its own index, so a non-zero entry marks a region with a hot
                // row.
                hotTable[id] = id;
                ++hotCount;
            }
        }
    }
}

void LaunchSiteScreen::OpenPopup(int32_t region) {
    // Besides having a row, a region's number must not exceed the count of hot rows. With ids 1, 2
    // and 3 region 3 opens, but with 1, 2 and 4 the count is 3 and region 4 is refused, so ids
    // should run from 1 without gaps.
    if (region < 1 || region >= kHotLimit || hotTable[region] <= 0 || hotCount < hotTable[region]) return;
    // Kept from 0, so region 3 is stored as 2 and the row lookup below adds the 1 back.
    currentPopup = region - 1;
    framework::ShowWaitCursor();
    if (map) {
        map->SelectRegion(0);
        map->SetRegionMap(nullptr);
        map->SetEnabled(false, 0);
    }
    // Removes the previous pop-up's media, so that the resource id is free for the new one.
    ClosePopup();
    int32_t line = HotRow(currentPopup + 1);
    if (line >= 0 && popupPane) {
        char kind[8], path[256];
        siteScript.GetField(line, 2, kind, sizeof kind);
        siteScript.GetField(line, 3, path, sizeof path);
        Rect area;
        ReadArea(siteScript, line, 4, area);
        bool movie = std::strcmp(kind, "MOOV") == 0;
        TimedMedia* shown = nullptr;
        if (movie) shown = LoadResource<framework::MovieMedia>(*this, kPopupMedia, path);
        else if (std::strcmp(kind, "PICT") == 0) shown = LoadResource<framework::PictPicture>(*this, kPopupMedia, path);
        if (shown) {
            popupPane->SetRect(area.left, area.top, area.right, area.bottom);
            popupPane->SetMedia(shown, 0, 0);
            popupPane->SetVisible(true, 0);
            popupPane->Redraw(nullptr);
            if (movie && controlBar) {
                controlBar->SetTarget(popupPane);
                // The bar goes directly under the movie, across its width: its top is the movie's
                // bottom edge.
                controlBar->SetRect(area.left, area.bottom, area.right, area.bottom + controlBar->Height());
                controlBar->SetVisible(true, 0);
                controlBar->SetEnabled(true, 0);
                controlBar->Redraw(nullptr);
            }
            if (movie) static_cast<framework::MovieMedia*>(shown)->Activate();
            popupPane->SetEnabled(true, 0);
            // Asks for mouse presses on the pop-up, which Notify uses to close it.
            popupPane->eventMask = 1 << framework::kMouseDown;
        }
    }
    framework::SetMouseMovedFlag(true);
}

// Works with no pop-up open too. The pane and the bar are hidden before the redraw, so the screen
// is drawn without them; the media is deleted last, after the pane has stopped and released it.
void LaunchSiteScreen::ClosePopup() {
    if (popupPane) popupPane->SetVisible(false, 0);
    if (controlBar) {
        controlBar->SetVisible(false, 0);
        controlBar->SetEnabled(false, 0);
        controlBar->SetTarget(nullptr);
    }
    Redraw(nullptr);
    if (popupPane) {
        popupPane->Stop();
        popupPane->ClearMedia();
        popupPane->SetEnabled(false, 0);
    }
    DeleteResourceById(kPopupMedia);
}

}  // namespace station
