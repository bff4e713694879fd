// The module information screen over the sample media and small scripts laid over it: the
// list of the catalogue's names, the items in movie and picture mode, the control bar, the
// scrolling text, the hand-over to the construction screen and what bad scripts do.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "framework/movie_media.h"
#include "framework/pictures.h"
#include "framework/text_controls.h"
#include "screen_fixture.h"
#include "station/module_info_screen.h"

using namespace screen_test;
using station::ModuleInfoScreen;

namespace {

// Folder of the item scripts; a test appends a file name to it to replace one item's rows.
const char* const kItems = ":MEDIA:SCREENS:MOD_INF:ITEMS:";

// Hosts the module information screen with the catalogue loaded, and reads back its list,
// resources and text. The helpers look at the screen's own data, so most checks need no comparison
// of pixels.
class ModuleInfo : public ScreenTest {
protected:
    // The catalogue has to be loaded before the screen is created, because the list takes its rows
    // from it. A block passed in stays the caller's to free.
    ModuleInfoScreen* Open(win32::HGLOBAL block = nullptr) {
        LoadCatalogue();
        return screen = Host<ModuleInfoScreen>(ModuleInfoScreen::Create(block));
    }
    // Asks the list's source for the row, the same place the list gets its text from, so the row
    // need not be scrolled into view.
    std::string Row(int32_t row) {
        char text[64];
        screen->list->listView->source->ItemText(row, text, sizeof text);
        return text;
    }
    // Id 5 is the main movie or picture, whichever the mode shows, and id 6 is the name plate. An
    // empty string means that nothing is loaded under the id.
    std::string Shown(int32_t id) {
        framework::Resource* r = screen->FindResource(id);
        return r ? r->name : "";
    }
    // FindResource returns a single match and so can't reveal a duplicate. This walks the whole
    // list, whose positions start at 1, and counts the entries with the id.
    int Count(int32_t id) {
        int n = 0;
        for (int32_t i = 1; i <= screen->resources.Count(); ++i) {
            framework::Resource* r = nullptr;
            screen->resources.Get(i, &r);
            if (r && r->id == id) ++n;
        }
        return n;
    }
    // The text's length is kept apart from its handle, so the string is built from pointer and
    // length and not up to a terminator. It is copied before the handle is unlocked; a missing or
    // empty text gives "".
    std::string Text() {
        framework::TextView* view = screen->textPane->textView;
        if (!view->text || view->textLength == 0) return "";
        std::string text(static_cast<const char*>(LockHandle(view->text)), static_cast<size_t>(view->textLength));
        UnlockHandle(view->text);
        return text;
    }
    ModuleInfoScreen* screen = nullptr;
};

// The names of the sample display-name file, in the catalogue's order.
TEST_F(ModuleInfo, TheListShowsTheCataloguesNamesAndRowKShowsItemK) {
    Open();
    ASSERT_NE(screen, nullptr);
    const char* names[] = {"Core module",   "Connecting node",   "Laboratory",        "Habitation module",
                           "Airlock",       "Logistics module",  "Observation cupola", "Docking adapter",
                           "Truss segment", "Solar array",       "Radiator panel",    "Robotic arm base"};
    EXPECT_EQ(screen->list->listView->rowCount, 12);
    for (int32_t k = 0; k < 12; ++k) EXPECT_EQ(Row(k), names[k]) << k;
    EXPECT_EQ(screen->itemCount, 12);
    EXPECT_EQ(screen->list->GetSelection(), 0);
    // Nothing has been clicked yet: the screen opens on item 0 in movie mode.
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:MOD_INF:MOVIES:CORE.MOV");

    // Row 2 of the list, clicked: rows of the list are as high as the font's lines.
    int32_t rowHeight = screen->list->listView->rowHeight;
    // The middle of the third row, with the list's top at y 50. If rows were 16 pixels high, this
    // would be 50 + 32 + 8 = 90.
    Click(430, 50 + 2 * rowHeight + rowHeight / 2);
    EXPECT_EQ(screen->currentItem, 2);
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:MOD_INF:MOVIES:LAB.MOV");
    EXPECT_EQ(Shown(6), ":MEDIA:SCREENS:MOD_INF:PICTS:LAB_P.PIC");
    EXPECT_EQ(Text().substr(0, 40), SampleFile("MEDIA/SCREENS/MOD_INF/TEXTS/LAB.TXT").substr(0, 40));
}

TEST_F(ModuleInfo, AModuleWithoutADisplayNameShowsItsCode) {
    std::string names = SampleFile("MEDIA/SCRIPTS/NMS_EN.TXT");
    size_t lab = names.find("LAB\tLaboratory");
    // Erasing at npos would throw, so the test stops here if the sample no longer has this entry.
    ASSERT_NE(lab, std::string::npos);
    // Cuts the entry but leaves its line end, so the file keeps an empty line that the reader has
    // to pass over.
    names.erase(lab, std::string("LAB\tLaboratory").size());
    Media(":MEDIA:SCRIPTS:NMS_EN.TXT", names);
    Open();
    // The neighbouring row keeps its name: a missing entry must not shift the names that belong to
    // other codes.
    EXPECT_EQ(Row(1), "Connecting node");
    EXPECT_EQ(Row(2), "LAB");
}

// The areas of the sample script: the movie at 7, 50, 400 x 300; the text at 7, 374, 400 x 100;
// the name plate at 420, 360, 213 x 110.
TEST_F(ModuleInfo, MovieModeShowsTheMovieWithItsBarFourPixelsUnderIt) {
    Open();
    EXPECT_EQ(screen->mode, 1);
    ASSERT_NE(dynamic_cast<framework::MovieMedia*>(screen->mediaPane->media), nullptr);
    EXPECT_EQ(Area(screen->mediaPane->rect), "7,50 400x300");
    EXPECT_TRUE(screen->controlBar->visible);
    EXPECT_TRUE(screen->controlBar->enabled);
    // The bar's top is 50 + 300 + 4 = 354. At 16 high it ends at 370, which leaves four pixels
    // before the text at 374.
    EXPECT_EQ(Area(screen->controlBar->rect), "7,354 400x16");
    EXPECT_EQ(screen->controlBar->target, screen->mediaPane);
    EXPECT_TRUE(screen->textPane->visible);
    EXPECT_EQ(Area(screen->textPane->rect), "7,374 400x100");
    EXPECT_TRUE(screen->secondPane->visible);
    EXPECT_EQ(Area(screen->secondPane->rect), "420,360 213x110");
    // The button of the mode being shown is disabled: child 2 in movie mode, child 3 in picture
    // mode.
    EXPECT_FALSE(screen->FindChild(2)->enabled);
    EXPECT_TRUE(screen->FindChild(3)->enabled);
    ExpectScreenMatches("module_info_movie.png");
}

TEST_F(ModuleInfo, TheControlBarPlaysPausesAndStepsTheMovie) {
    Open();
    auto* movie = dynamic_cast<framework::MovieMedia*>(screen->mediaPane->media);
    ASSERT_NE(movie, nullptr);
    // The movie has to be longer than the stretch played below, or it could end by itself before
    // the pause is tested.
    ASSERT_GT(movie->GetDuration(), 1000);
    EXPECT_FALSE(movie->IsPlaying());
    Click(7 + 5, 354 + 8);  // play
    EXPECT_TRUE(movie->IsPlaying());
    // The test sets the clock itself and then polls, so the position moves without any real
    // waiting.
    Clock(10500);
    movie->Poll();
    int32_t played = movie->GetPosition();
    EXPECT_GT(played, 0);
    // The same button pauses a playing movie, hence the same point as for play.
    Click(7 + 5, 354 + 8);  // pause
    EXPECT_FALSE(movie->IsPlaying());
    int32_t paused = movie->GetPosition();
    // The step button is at the bar's right end, 5 pixels in from x 407. A step moves the position
    // but must leave the movie paused.
    Click(7 + 400 - 5, 354 + 8);  // one step on
    EXPECT_GT(movie->GetPosition(), paused);
    EXPECT_FALSE(movie->IsPlaying());
}

TEST_F(ModuleInfo, PictureModeShowsThePictureWithoutTheBar) {
    Open();
    Click(430, 340);  // the picture-mode button
    EXPECT_EQ(screen->mode, 0);
    EXPECT_NE(dynamic_cast<framework::PictPicture*>(screen->mediaPane->media), nullptr);
    // Movie and picture share id 5, so changing the mode replaces one with the other and they are
    // not loaded side by side.
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:MOD_INF:PICTS:CORE.PIC");
    EXPECT_EQ(Area(screen->mediaPane->rect), "7,50 400x300");
    EXPECT_FALSE(screen->controlBar->visible);
    EXPECT_FALSE(screen->controlBar->enabled);
    EXPECT_TRUE(screen->textPane->visible);
    EXPECT_TRUE(screen->secondPane->visible);
    EXPECT_TRUE(screen->FindChild(2)->enabled);
    EXPECT_FALSE(screen->FindChild(3)->enabled);
    ExpectScreenMatches("module_info_picture.png");
    Click(430, 313);  // and back to movie mode
    EXPECT_EQ(screen->mode, 1);
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:MOD_INF:MOVIES:CORE.MOV");
    EXPECT_TRUE(screen->controlBar->visible);
}

// A picture-mode showing of an item with only a movie shows the text and no picture.
TEST_F(ModuleInfo, PictureModeOnAnItemWithOnlyAMovieShowsTheTextAlone) {
    // The item has no PICT row and no name plate, so picture mode finds just the text to show.
    Media(std::string(kItems) + "CORE.LST",
          "MOOV\t:MEDIA:SCREENS:MOD_INF:MOVIES:CORE.MOV\rTEXT\t:MEDIA:SCREENS:MOD_INF:TEXTS:CORE.TXT\r");
    Open();
    screen->Command(ModuleInfoScreen::kPictureMode, 0);
    // Opening had loaded the movie under this id. Picture mode has to remove it even though there
    // is no picture to take its place.
    EXPECT_EQ(screen->FindResource(5), nullptr);
    EXPECT_EQ(screen->mediaPane->media, nullptr);
    EXPECT_TRUE(screen->textPane->visible);
    EXPECT_EQ(Text().substr(0, 20), SampleFile("MEDIA/SCREENS/MOD_INF/TEXTS/CORE.TXT").substr(0, 20));
}

TEST_F(ModuleInfo, ALongTextScrollsInBothModes) {
    std::string text;
    // Forty lines cannot fit in a pane 100 pixels high, so the scroll bar must become enabled.
    for (int i = 1; i <= 40; ++i) text += "Line " + std::to_string(i) + " of a long text.\r";
    Media(":MEDIA:SCREENS:MOD_INF:TEXTS:CORE.TXT", text);
    Open();
    for (int32_t mode : {ModuleInfoScreen::kMovieMode, ModuleInfoScreen::kPictureMode}) {
        screen->Command(mode, 0);
        framework::ScrollBar* bar = screen->textPane->scrollBar;
        ASSERT_TRUE(bar->enabled) << mode;
        // On the second pass this also checks that showing the item again starts at the top, since
        // the first pass left the text scrolled by one line.
        EXPECT_EQ(screen->textPane->textView->firstLine, 0);
        // Seven pixels in from the bar's bottom right corner side, measured from its left and
        // bottom edges, lands on the arrow.
        Click(bar->rect.left + 7, bar->rect.bottom - 7);  // the down arrow
        EXPECT_EQ(screen->textPane->textView->firstLine, 1) << mode;
    }
}

TEST_F(ModuleInfo, AnItemRestoredBeyondTheCountShowsItemZero) {
    // With twelve items, 12 is the first index past the end; 99 and -1 are further out on either
    // side. Item 5 is valid and shows that a good index is kept.
    for (int32_t item : {99, -1, 12, 5}) {
        win32::HGLOBAL block = AllocHandle(4);
        std::memcpy(LockHandle(block), &item, 4);
        UnlockHandle(block);
        Open(block);
        FreeHandle(block);
        int32_t expected = item == 5 ? 5 : 0;
        EXPECT_EQ(screen->currentItem, expected) << item;
        EXPECT_EQ(screen->list->GetSelection(), expected) << item;
        // The screen is removed before the next pass hosts another one in the same window.
        window->DeleteRootPane();
    }
}

TEST_F(ModuleInfo, GoingOnToConstructionHandsItTheItem) {
    Open();
    screen->list->SetSelection(3);
    EXPECT_EQ(screen->currentItem, 3);
    win32::HGLOBAL state = AllocHandle(4);
    screen->SaveState(state);
    int32_t saved = -1;
    std::memcpy(&saved, LockHandle(state), 4);
    UnlockHandle(state);
    FreeHandle(state);
    EXPECT_EQ(saved, 3);
    // Drops what opening and selecting have logged, so the comparison sees just the messages of
    // this one command.
    listener.log.clear();
    screen->Command(4, 32005);
    // The order matters: item 3 is handed over first and the change of screen follows, so the item
    // is there when the next screen is made.
    EXPECT_EQ(listener.log, (std::vector<std::string>{"5 3", "4 32005"}));
    listener.log.clear();
    screen->Command(4, 32007);  // another screen: passed on without a block
    EXPECT_EQ(listener.log, (std::vector<std::string>{"4 32007"}));
}

// A second movie (or name plate) row of an item replaces the first: one of each stays loaded
// however often the item is shown.
TEST_F(ModuleInfo, ASecondRowOfAKindReplacesTheFirst) {
    Media(std::string(kItems) + "CORE.LST",
          "MOOV\t:MEDIA:SCREENS:MOD_INF:MOVIES:CORE.MOV\rMOOV\t:MEDIA:SCREENS:MOD_INF:MOVIES:LAB.MOV\r"
          "PTEXT\t:MEDIA:SCREENS:MOD_INF:PICTS:CORE_P.PIC\rPTEXT\t:MEDIA:SCREENS:MOD_INF:PICTS:LAB_P.PIC\r");
    Open();
    // Showing the item repeatedly would make leftovers pile up if a replaced resource, or that of
    // an earlier showing, stayed in the list.
    for (int i = 0; i < 12; ++i) screen->Command(ModuleInfoScreen::kMovieMode, 0);
    EXPECT_EQ(Count(5), 1);
    EXPECT_EQ(Count(6), 1);
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:MOD_INF:MOVIES:LAB.MOV");
    EXPECT_EQ(Shown(6), ":MEDIA:SCREENS:MOD_INF:PICTS:LAB_P.PIC");
    // The pane must point at the resource that is still listed, not at the first row's one that
    // was replaced.
    EXPECT_EQ(screen->mediaPane->media, screen->FindResource(5));
    EXPECT_EQ(screen->secondPane->media, screen->FindResource(6));
}

// Each case ends the showing of item 0 where it goes wrong: nothing after it is shown, and
// no movie is left playing or loaded.
struct BadCase {
    const char* what;
    const char* path;  // a file laid over the sample one, or hidden when `text` is null
    const char* text;
    bool list;  // the list still shows the catalogue
    // Whether the movie with its bar, and the text, are expected. The name plate has no flag since
    // it is hidden in every case.
    bool movie, words;
};

// Has areas for picture, text and name plate but none for MOOV, so in movie mode the item's movie
// has no place to go.
const char* const kMainWithoutMovieArea =
    "ITEM\t:MEDIA:SCREENS:MOD_INF:ITEMS:CORE.LST\t0\tCore\r"
    "MEDIA\tPICT\t7\t50\t400\t300\rMEDIA\tTEXT\t7\t374\t400\t100\rMEDIA\tPTEXT\t420\t360\t213\t110\r";

// The list survives even without the main script, because its rows come from the catalogue. In the
// last case the movie stays, as its row is read before the text that fails.
const BadCase kBadCases[] = {
    {"no main script", ":MEDIA:SCREENS:MOD_INF:MOD_INF.LST", nullptr, true, false, false},
    {"no item script", ":MEDIA:SCREENS:MOD_INF:ITEMS:CORE.LST", nullptr, true, false, false},
    {"no movie", ":MEDIA:SCREENS:MOD_INF:MOVIES:CORE.MOV", nullptr, true, false, false},
    {"a damaged movie", ":MEDIA:SCREENS:MOD_INF:MOVIES:CORE.MOV", "not a movie at all", true, false, false},
    {"no movie area", ":MEDIA:SCREENS:MOD_INF:MOD_INF.LST", kMainWithoutMovieArea, true, false, false},
    {"no text file", ":MEDIA:SCREENS:MOD_INF:TEXTS:CORE.TXT", nullptr, true, true, false},
};

class ModuleInfoBad : public ModuleInfo, public ::testing::WithParamInterface<BadCase> {};

TEST_P(ModuleInfoBad, EndsTheShowingAtTheRowThatFails) {
    const BadCase& c = GetParam();
    // Must happen before Open(), which already shows item 0.
    if (c.text) Media(c.path, c.text);
    else Hidden().insert(c.path);
    Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->list->listView->rowCount, c.list ? 12 : 0);
    EXPECT_EQ(screen->mediaPane->media != nullptr, c.movie);
    EXPECT_EQ(screen->controlBar->visible, c.movie);
    EXPECT_EQ(screen->textPane->visible, c.words);
    EXPECT_FALSE(screen->secondPane->visible);
    // Showing item 0 a second time must end at the same point, with nothing left over from item 1
    // or from the first attempt.
    screen->list->SetSelection(1);  // another item, and back
    screen->list->SetSelection(0);
    EXPECT_EQ(screen->mediaPane->media != nullptr, c.movie);
    // The cast gives null where no movie was expected, so this check applies just to the case that
    // keeps one.
    if (auto* movie = dynamic_cast<framework::MovieMedia*>(screen->mediaPane->media)) {
        EXPECT_FALSE(movie->IsPlaying());
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ModuleInfoBad, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                             std::string name;
                             // Keeps letters and digits, as test names allow no spaces: "no movie
                             // area" becomes "nomoviearea". The cast to unsigned char is needed
                             // because isalnum is undefined for negative values.
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
