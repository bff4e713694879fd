/*
 * Runs a screen that lists items and shows the media and text of the selected one. The main script
 * names each item's own script and holds the areas for the media, while the item script lists the
 * rows to show. LoadResources reads the main script; after that SetMode and ShowSelection both end
 * in ShowAgain, which clears the old item before it shows the current one. Panes and resources are
 * looked up by number, so the ids handed out at creation must match those used in PrepareShow.
 */
#include "station/info_screen.h"

#include <cstring>

#include "framework/application.h"
#include "framework/movie_media.h"
#include "framework/pictures.h"
#include "framework/window.h"
#include "platform/win32/kernel.h"
#include "station/item_scripts.h"

namespace station {

using framework::Pane;
using framework::Rect;
using framework::TimedMedia;

namespace {
constexpr int32_t kButtonWidth = 213, kButtonHeight = 19;
constexpr uint32_t kButtonFrames = framework::kFramesStacked | framework::kHasDisabledFrame;
// These ids follow the five fixed resources, 0 to 4. They must not overlap, because clearing an
// item deletes whatever holds them.
constexpr int32_t kShownMedia = 5, kSecondPicture = 6;

template <class T>
T* Adopt(framework::PaneGroup& group, T* pane) {
    // A pane the group refuses is deleted here and null comes back, so no member is left pointing
    // at it.
    if (group.AddChild(pane)) return pane;
    delete pane;
    return nullptr;
}
}  // namespace

bool InfoScreen::CreatePanes() {
    const InfoScreenLayout& l = layout_;
    bool made = Adopt(*this, new Pane(0, window, this, 0, 0, 640, 480, 1)) != nullptr;

    list = new framework::ScrollingListPane(1, window, this, l.listX, l.listY, l.listWidth, l.listHeight, 20, 15);
    // The list is set up before it is adopted, while the pointer is sure to be valid. Afterwards
    // it may be null, which is why the other methods test it.
    list->CreatePanes();
    framework::ListSource* source = NewSource();
    source->Open();
    list->SetSource(source);
    StyleList(list);
    list->SetCommand(1, l.selectionCommand, 0);
    list->SetCommand(2, l.chosenCommand, 0);
    list = Adopt(*this, list);

    // Adopt stands to the left of && so that the pane is still created after an earlier failure.
    made = Adopt(*this, new framework::PushButton(2, window, this, l.movieButtonX, l.movieButtonY, kButtonWidth,
                                                  kButtonHeight, 1, kButtonFrames)) && made;
    made = Adopt(*this, new framework::PushButton(3, window, this, l.pictureButtonX, l.pictureButtonY, kButtonWidth,
                                                  kButtonHeight, 1, kButtonFrames)) && made;
    int32_t next = 4;
    if (l.siteButton)
        made = Adopt(*this, new framework::PushButton(next++, window, this, l.siteButtonX, l.siteButtonY, kButtonWidth,
                                                      kButtonHeight, 1, kButtonFrames)) && made;
    // The media pane gets id 5 behind a site button and 4 without one, so it is reached through
    // its member and not by number. Its size of 1 by 1 holds only until ShowMedia sets the
    // script's area.
    mediaPane = Adopt(*this, new Pane(next++, window, this, 0, 0, 1, 1, -1));
    controlBar = Adopt(*this, new framework::MediaControlBar(next++, window, nullptr, l.barX, l.barY, l.barWidth, -1));
    if (l.secondPicture) secondPane = Adopt(*this, new Pane(next++, window, this, 0, 0, 1, 1, -1));

    textPane = new framework::ScrollingTextPane(7, window, this, 0, 0, 1, 1, 15, 15);
    textPane->CreatePanes();
    StyleText(textPane);
    textPane = Adopt(*this, textPane);
    // Only the background and the buttons count towards the result; a missing list, text, media
    // pane or bar is checked for where it is used.
    return made;
}

bool InfoScreen::CreateResources() {
    const char* paths[5] = {layout_.background, layout_.panel, ":MEDIA:V_SCROL.PIC", ":MEDIA:MOV_CNTR.PIC",
                            ":MEDIA:TXTSCROL.PIC"};
    bool made = true;
    for (int32_t id = 0; id < 5; ++id) {
        // The id is also the index into the paths. Only the background, id 0, is loaded without a
        // mask.
        TimedMedia* resource = id == 0 ? static_cast<TimedMedia*>(new framework::PictFileMedia(id))
                                       : new framework::MaskedPicture(id);
        resource->SetName(paths[id]);
        if (!AddResource(resource)) {
            delete resource;
            // The background, the button panel and the list's picture are required. The screen can
            // do without the pictures for the control bar and the text pane.
            if (id <= 2) made = false;
        }
    }
    return made;
}

bool InfoScreen::LoadResources() {
    if (!ResourcePaneGroup::LoadResources()) return false;
    mainScript.Unload();
    mainScript.SetNameFromString(win32::GetModuleHandle(nullptr), layout_.scriptString);
    if (mainScript.name[0]) mainScript.Load();
    itemCount = CountRows(mainScript, "ITEM");
    // The index may come from a restored state that no longer fits the script: item 7 of 5 falls
    // back to 0.
    if (currentItem < 0 || currentItem >= itemCount) currentItem = 0;
    ShowAgain();
    return true;
}

bool InfoScreen::PrepareShow() {
    Pane* background = FindChild(0);
    auto* picture = static_cast<TimedMedia*>(FindResource(0));
    auto* panel = static_cast<TimedMedia*>(FindResource(1));
    if (!background || !picture || !panel) return false;
    background->SetMedia(picture, 0, 0);
    background->SetVisible(true, 0);

    struct Face {
        int32_t id, x, y, command;
        bool enabled;
    };
    // Each row gives a button's id, its face's position in the panel picture, its command and its
    // first state. The movie button starts disabled, matching the initial movie mode.
    const Face faces[3] = {{2, 0, 0, kMovieMode, false}, {3, 221, 0, kPictureMode, true}, {4, 0, 60, 32002, true}};
    // Without a site button id 4 belongs to the media pane, which is not a PushButton, so looking
    // it up here would make the whole method fail.
    for (int32_t i = 0; i < (layout_.siteButton ? 3 : 2); ++i) {
        auto* button = dynamic_cast<framework::PushButton*>(FindChild(faces[i].id));
        if (!button) return false;
        button->SetMedia(panel, faces[i].x, faces[i].y);
        button->SetVisible(true, 0);
        button->SetEnabled(faces[i].enabled, 2);
        button->SetCommand(0, faces[i].command, 0);
    }
    if (list) {
        list->SetMedia(static_cast<TimedMedia*>(FindResource(2)), 0, 0);
        list->SetVisible(true, 0);
        list->SetEnabled(true, 0);
    }
    if (controlBar) controlBar->SetMedia(static_cast<TimedMedia*>(FindResource(3)), 0, 0);
    if (textPane) {
        textPane->PrepareShow();
        textPane->SetMedia(static_cast<TimedMedia*>(FindResource(4)), 0, 0);
    }
    if (window) window->SetTransition(13, 1000);
    return true;
}

bool InfoScreen::Layout() {
    ResourcePaneGroup::Layout();
    if (!list || !list->Layout()) return false;
    list->PrepareShow();
    // Keeps the list's selection in step with the shown item, since ShowSelection later takes the
    // current item from the list.
    list->SetSelection(currentItem);
    return true;
}

void InfoScreen::SaveState(win32::HGLOBAL block) { WriteStartBlock(block, currentItem); }

// The value is not checked here; LoadResources brings it into range.
void InfoScreen::RestoreState(win32::HGLOBAL block) { currentItem = ReadStartBlock(block, currentItem); }

void InfoScreen::EnableButton(int32_t id, bool flag, framework::RedrawMode redraw) {
    if (Pane* button = FindChild(id)) button->SetEnabled(flag, redraw);
}

// The two mode commands are used up here, and everything else goes on to the listener.
void InfoScreen::Command(int32_t code, int32_t argument) {
    switch (code) {
        case kMovieMode: SetMode(1); break;
        case kPictureMode: SetMode(0); break;
        default:
            if (listener) listener->Command(code, argument);
            break;
    }
}

void InfoScreen::SetMode(int32_t movieMode) {
    // The button of the active mode is disabled: SetMode(1) turns off button 2 and turns on button
    // 3.
    EnableButton(2, !movieMode, 2);
    EnableButton(3, movieMode != 0, 2);
    mode = movieMode;
    ShowAgain();
}

void InfoScreen::ShowSelection() {
    if (list) currentItem = list->GetSelection();
    ShowAgain();
}

void InfoScreen::ShowAgain() {
    framework::ShowWaitCursor();
    // Clearing has to come first because the next item's media reuse the same resource ids.
    ClearCurrentItem();
    ShowCurrentItem();
    AfterShowing();
}

void InfoScreen::OpenWithBlock(int32_t screen, int32_t value) {
    if (!listener) return;
    // The block goes out before the command that opens the screen. If none could be made, the
    // screen is still opened, only without a block.
    if (int32_t block = MakeStartBlock(value)) listener->Command(5, block);
    listener->Command(4, screen);
}

void InfoScreen::ClearCurrentItem() {
    if (controlBar) {
        HideInvalidating(controlBar);
        controlBar->SetEnabled(false, 0);
        // The bar lets go of its target, and the panes below of their media, before the resources
        // are deleted at the end; otherwise they would point at freed objects.
        controlBar->SetTarget(nullptr);
    }
    if (secondPane) {
        secondPane->ClearMedia();
        HideInvalidating(secondPane);
    }
    if (textPane) {
        HideInvalidating(textPane);
        textPane->SetText(nullptr, 0);
    }
    if (mediaPane) {
        mediaPane->Stop();
        mediaPane->ClearMedia();
    }
    DeleteResourceById(kShownMedia);
    DeleteResourceById(kSecondPicture);
}

void InfoScreen::ShowCurrentItem() {
    itemScript.Unload();
    itemScript.SetName("");
    // Finds the ITEM row numbered by currentItem; its field 1 is the path of the item's script.
    // The same buffer then takes field 1 of each row in that script.
    int32_t row = FindRow(mainScript, "ITEM", currentItem);
    if (row < 0) return;
    char path[256];
    mainScript.GetField(row, 1, path, sizeof path);
    if (!ReadScript(itemScript, path)) return;
    for (int32_t line = 0; line < itemScript.LineCount(); ++line) {
        itemScript.GetField(line, 1, path, sizeof path);
        // A row that is passed over counts as shown, so the loop goes on. In movie mode an item
        // with PICT, TEXT and MOOV rows skips the picture, then shows the text and the movie.
        bool shown = true;
        if (IsRow(itemScript, line, "MOOV")) {
            if (mode == 1) shown = ShowMedia(path, true);
        } else if (IsRow(itemScript, line, "PICT")) {
            if (mode == 0) shown = ShowMedia(path, false);
        } else if (IsRow(itemScript, line, "TEXT")) {
            shown = textPane && ShowTextFile(textPane, mainScript, path);
        } else if (IsRow(itemScript, line, "PTEXT") && secondPane) {
            shown = ShowSecondPicture(path);
        }
        // The first row that fails ends the item; what was shown before it stays on screen.
        if (!shown) return;
    }
}

bool InfoScreen::ShowMedia(const char* path, bool movie) {
    // An earlier row of the kind in this item goes first, with its controller.
    if (controlBar) controlBar->SetTarget(nullptr);
    DeleteShownResource(*this, kShownMedia, mediaPane);
    TimedMedia* shown = nullptr;
    if (movie) shown = LoadResource<framework::MovieMedia>(*this, kShownMedia, path);
    else shown = LoadResource<framework::PictPicture>(*this, kShownMedia, path);
    Rect area;
    // When only the area is missing, the loaded resource stays under its id until the next
    // clearing or the next row of its kind.
    if (!shown || !mediaPane || !MediaArea(mainScript, movie ? "MOOV" : "PICT", area)) return false;
    mediaPane->SetRect(area.left, area.top, area.right, area.bottom);
    mediaPane->SetMedia(shown, 0, 0);
    mediaPane->SetVisible(true, 0);
    mediaPane->Redraw(nullptr);
    if (!movie) return true;
    if (controlBar) {
        // The bar sits 4 pixels below the movie and takes its width. For an area from x = 40 to
        // 360 with its bottom at 300, a bar 16 high gets 40, 304, 360, 320.
        int32_t top = area.bottom + 4;
        controlBar->SetTarget(mediaPane);
        controlBar->SetRect(area.left, top, area.right, top + controlBar->Height());
        controlBar->SetVisible(true, 0);
        controlBar->SetEnabled(true, 0);
        controlBar->Redraw(nullptr);
    }
    // The cast holds because a movie row always loads a MovieMedia. It is activated last, once the
    // pane and the bar are in place.
    static_cast<framework::MovieMedia*>(shown)->Activate();
    return true;
}

// The caller must have checked secondPane, which is used here without a test.
bool InfoScreen::ShowSecondPicture(const char* path) {
    DeleteShownResource(*this, kSecondPicture, secondPane);
    auto* picture = LoadResource<framework::PictPicture>(*this, kSecondPicture, path);
    Rect area;
    if (!picture || !MediaArea(mainScript, "PTEXT", area)) return false;
    secondPane->SetRect(area.left, area.top, area.right, area.bottom);
    secondPane->SetMedia(picture, 0, 0);
    secondPane->SetVisible(true, 0);
    secondPane->Redraw(nullptr);
    return true;
}

}  // namespace station
