/*
 * Turns an alert number into a modal screen by reading a script whose rows each start with a
 * keyword. Create finds and checks the script, and the object keeps it so that CreatePanes,
 * CreateResources and PrepareShow can walk the same rows again. Panes and pictures meet by number:
 * pane 0 takes picture 0, button panes 1 and 2 take picture 1, so both creation steps must have
 * run before PrepareShow. A button press arrives in Command, which ends the modal run with 1 or 2,
 * or swaps the picture while the about pages are showing.
 */
#include "station/alert_screen.h"

#include <cstdio>
#include <cstring>

#include "framework/buttons.h"
#include "framework/pictures.h"
#include "framework/report.h"
#include "framework/utility.h"
#include "framework/window.h"

namespace station {

using framework::Pane;

namespace {

constexpr char kAlertTable[] = ":MEDIA:SCREENS:ALERTS:ALERTS.SCR";
constexpr int32_t kOkCommand = 32000;
constexpr int32_t kCancelCommand = 32001;
constexpr uint32_t kButtonFrames = framework::kFramesStacked | framework::kHasDisabledFrame;
constexpr int32_t kFirstAboutPage = 7, kLastAboutPage = 11, kAboutBox = 6;

// Indexed by alert number minus 7, so the number of entries has to match the range from
// kFirstAboutPage to kLastAboutPage.
const char* const kAboutPictures[] = {
    ":MEDIA:SCREENS:ALERTS:PICTS:ABOUT_2.PIC", ":MEDIA:SCREENS:ALERTS:PICTS:ABOUT_3.PIC",
    ":MEDIA:SCREENS:ALERTS:PICTS:ABOUT_4.PIC", ":MEDIA:SCREENS:ALERTS:PICTS:ABOUT_5.PIC",
    ":MEDIA:SCREENS:ALERTS:PICTS:ABOUT_6.PIC",
};

// Compares the first field with the whole keyword, case included; the callers pass over rows that
// do not match.
bool IsKeyword(framework::ListFile& list, int32_t line, const char* keyword) {
    char word[16];
    list.GetField(line, 0, word, sizeof word);
    return std::strcmp(word, keyword) == 0;
}

struct Placement {
    int32_t x, y, width, height, sourceX, sourceY;
};

// Fields 1 to 6 hold position, size and the offset into the picture. BACK and PANEL rows keep a
// path in field 1 and must not be read this way.
Placement ReadPlacement(framework::ListFile& list, int32_t line) {
    return {list.GetInt(line, 1), list.GetInt(line, 2), list.GetInt(line, 3),
            list.GetInt(line, 4), list.GetInt(line, 5), list.GetInt(line, 6)};
}

bool HasRow(framework::ListFile& list, const char* keyword) {
    for (int32_t line = 0; line < list.LineCount(); ++line)
        if (IsKeyword(list, line, keyword)) return true;
    return false;
}

}  // namespace

Pane* AlertScreen::Create(framework::HGLOBAL block) {
    auto* screen = new AlertScreen;
    // Without a block the number stays 0, and the table is searched for that.
    if (block) screen->RestoreState(block);
    bool found = false;
    {
        framework::ListFile table(0);
        table.SetName(kAlertTable);
        if (table.Load()) {
            for (int32_t line = 0; line < table.LineCount(); ++line) {
                // The first row with the number decides: if its script fails to load, later rows
                // with the same number are not tried.
                if (table.GetInt(line, 0) != screen->alertNumber) continue;
                char path[256];
                table.GetField(line, 1, path, sizeof path);
                screen->script.SetName(path);
                found = screen->script.Load();
                break;
            }
        }
    }
    if (!found) {
        delete screen;
        return nullptr;
    }
    int32_t pict = -1;
    for (int32_t line = 0; line < screen->script.LineCount() && pict < 0; ++line)
        if (IsKeyword(screen->script, line, "PICT")) pict = line;
    if (pict < 0) {
        delete screen;
        return nullptr;
    }
    // An alert without a button would stay on the screen with nothing to close it.
    if (!HasRow(screen->script, "OKAY") && !HasRow(screen->script, "CANSEL")) {
        framework::ShowErrorArg(1009, screen->script.name);
        delete screen;
        return nullptr;
    }
    Placement p = ReadPlacement(screen->script, pict);
    // SetRect takes edges, not sizes: x 100 with width 300 gives a right edge of 400.
    screen->SetRect(p.x, p.y, p.x + p.width, p.y + p.height);
    return screen;
}

void AlertScreen::RestoreState(framework::HGLOBAL block) {
    auto* value = static_cast<int32_t*>(framework::LockHandle(block));
    if (!value) return;
    alertNumber = *value;
    framework::UnlockHandle(block);
}

bool AlertScreen::CreatePanes() {
    // Pane 0 takes the size that Create read from the PICT row. A pane that AddChild refuses still
    // belongs to this function, hence the delete.
    auto* background = new Pane(0, window, this, 0, 0, Width(), Height(), -1);
    if (!AddChild(background)) {
        delete background;
        return false;
    }
    bool added = false;
    for (int32_t line = 0; line < script.LineCount(); ++line) {
        // PrepareShow finds the pane by this id and derives the button's command from it. A script
        // must spell the keywords exactly as here.
        int32_t id = IsKeyword(script, line, "OKAY") ? 1 : IsKeyword(script, line, "CANSEL") ? 2 : 0;
        if (!id) continue;
        Placement p = ReadPlacement(script, line);
        auto* button = new framework::PushButton(id, window, this, p.x, p.y, p.width, p.height, 1, kButtonFrames);
        if (!AddChild(button)) {
            delete button;
            return false;
        }
        added = true;
    }
    return added;
}

bool AlertScreen::CreateResources() {
    bool added = false;
    for (int32_t line = 0; line < script.LineCount(); ++line) {
        framework::Resource* resource = nullptr;
        if (IsKeyword(script, line, "BACK")) resource = new framework::PictFileMedia(0);
        else if (IsKeyword(script, line, "PANEL")) resource = new framework::MaskedPicture(1);
        if (!resource) continue;
        char path[256];
        script.GetField(line, 1, path, sizeof path);
        resource->SetName(path);
        if (!AddResource(resource)) {
            delete resource;
            return false;
        }
        added = true;
    }
    return added;
}

bool AlertScreen::PrepareShow() {
    bool matched = false;
    for (int32_t line = 0; line < script.LineCount(); ++line) {
        bool pict = IsKeyword(script, line, "PICT");
        int32_t buttonId = IsKeyword(script, line, "OKAY") ? 1 : IsKeyword(script, line, "CANSEL") ? 2 : 0;
        if (!pict && !buttonId) continue;
        matched = true;
        Placement p = ReadPlacement(script, line);
        Pane* pane = FindChild(pict ? 0 : buttonId);
        auto* media = static_cast<framework::TimedMedia*>(FindResource(pict ? 0 : 1));
        // A script with a PICT row but no BACK row stops here, because picture 0 was not made; a
        // missing PANEL row does the same for the buttons.
        if (!pane || !media) return false;
        pane->SetMedia(media, p.sourceX, p.sourceY);
        pane->SetVisible(true, 0);
        if (pict) continue;
        auto* button = static_cast<framework::PushButton*>(pane);
        button->SetEnabled(true, 0);
        button->SetCommand(0, buttonId == 1 ? kOkCommand : kCancelCommand, 0);
    }
    if (window) window->SetTransition(13, 1000);
    return matched;
}

bool AlertScreen::Activate() { return true; }

void AlertScreen::Notify(int32_t, Pane*) {}

void AlertScreen::Command(int32_t cmd, int32_t arg) {
    if (cmd == kOkCommand) {
        EndModal(1);
        return;
    }
    if (cmd != kCancelCommand) {
        if (listener) listener->Command(cmd, arg);
        return;
    }
    // Numbers 6 to 11 turn the cancel button into a page turner, so there only the OK command
    // closes the screen.
    if (alertNumber < kAboutBox || alertNumber > kLastAboutPage) {
        EndModal(2);
        return;
    }
    // The about box pages on: 7 to 11, then round to 7 (its own first picture is not shown again).
    if (++alertNumber > kLastAboutPage) alertNumber = kFirstAboutPage;
    auto* picture = static_cast<framework::TimedMedia*>(FindResource(0));
    Pane* page = FindChild(0);
    if (!picture || !page) return;
    // The new name must be set before Load reads the file. From alert 9 the number becomes 10,
    // index 3, which is ABOUT_5.PIC.
    picture->SetName(kAboutPictures[alertNumber - kFirstAboutPage]);
    picture->Unload();
    picture->Load();
    page->ClearMedia();
    page->SetMedia(picture, 0, 0);
    page->SetRect(401, 123, 641, 463);
    page->SetVisible(true, 0);
    Redraw(nullptr);
}

}  // namespace station
