// The screens of information items (modules, launch topics): a list of the items and, for the
// selected one, a movie with its control bar or a picture, a scrolling text and, on the module
// screen, a second picture, placed where the screen's script says. Two buttons switch between
// movie and picture mode.
#pragma once

#include <cstdint>

#include "framework/buttons.h"
#include "framework/list_controls.h"
#include "framework/list_files.h"
#include "framework/media_control_bar.h"
#include "framework/pane_group.h"

namespace station {

// Where one screen puts its panes and what it reads; areas are x, y, width, height.
struct InfoScreenLayout {
    int32_t scriptString;
    const char* background;
    const char* panel;
    int32_t listX, listY, listWidth, listHeight;
    int32_t movieButtonX, movieButtonY;
    int32_t pictureButtonX, pictureButtonY;
    bool siteButton;  // at siteButtonX, siteButtonY, face (0, 60)
    int32_t siteButtonX, siteButtonY;
    int32_t barX, barY, barWidth;
    bool secondPicture;
    int32_t selectionCommand, chosenCommand;
};

class InfoScreen : public framework::ResourcePaneGroup {
public:
    enum : int32_t { kMovieMode = 32000, kPictureMode = 32001 };

    void Command(int32_t code, int32_t argument) override;
    void Notify(int32_t, framework::Pane*) override {}
    bool Layout() override;
    bool PrepareShow() override;
    bool Activate() override { return true; }
    bool LoadResources() override;
    void SaveState(win32::HGLOBAL block) override;
    void RestoreState(win32::HGLOBAL block) override;
    bool CreatePanes() override;
    bool CreateResources() override;

    void EnableButton(int32_t id, bool flag, framework::RedrawMode mode);

    framework::ScrollingListPane* list = nullptr;
    int32_t mode = 1;  // 1 movie mode, 0 picture mode
    framework::ListFile mainScript{0};
    framework::ListFile itemScript{0};
    int32_t itemCount = 0;
    int32_t currentItem = 0;
    framework::ScrollingTextPane* textPane = nullptr;

    framework::Pane* mediaPane = nullptr;
    framework::MediaControlBar* controlBar = nullptr;
    framework::Pane* secondPane = nullptr;

protected:
    explicit InfoScreen(const InfoScreenLayout& layout) : layout_(layout) {}
    virtual framework::ListSource* NewSource() = 0;
    // The cursor (or the pointer's next check) after a showing.
    virtual void AfterShowing() = 0;

    // Switches to movie (1) or picture (0) mode and shows the current item again.
    void SetMode(int32_t movieMode);
    // The list's selection becomes the current item, shown.
    void ShowSelection();
    // Sends Command(5, a block of `value`) to the listener, then Command(4, screen).
    void OpenWithBlock(int32_t screen, int32_t value);

private:
    void ShowAgain();
    void ClearCurrentItem();
    void ShowCurrentItem();
    // Shows a movie or picture row in the movie/picture pane; false ends the item's showing.
    bool ShowMedia(const char* path, bool movie);
    bool ShowSecondPicture(const char* path);

    InfoScreenLayout layout_;
};

}  // namespace station
