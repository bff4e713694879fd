// The launch information screen over the sample media: its list from the script's list
// positions, its items in both modes, and the launch site each topic opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/movie_media.h"
#include "framework/pictures.h"
#include "screen_fixture.h"
#include "station/launch_info_screen.h"
#include "station/launch_info_source.h"
#include "station/launch_site_list.h"

using namespace screen_test;
using station::LaunchInfoScreen;

namespace {

// Call Open() before Row() or Shown(): both go through screen, which is null until then.
class LaunchInfo : public ScreenTest {
protected:
    // Tests that replace or hide a script do so before this call, so that the screen is built from
    // the changed media.
    LaunchInfoScreen* Open() { return screen = Host<LaunchInfoScreen>(LaunchInfoScreen::Create(nullptr)); }
    // Asks the list's source directly, not the drawn view, so a row past the end can be queried
    // too. The 64 bytes leave room to spare, so a cut at 19 characters comes from the source and
    // not from this buffer.
    std::string Row(int32_t row) {
        char text[64];
        screen->list->listView->source->ItemText(row, text, sizeof text);
        return text;
    }
    // A missing resource gives an empty string, so a failed lookup shows up as a failed comparison
    // instead of a null dereference.
    std::string Shown(int32_t id) {
        framework::Resource* r = screen->FindResource(id);
        return r ? r->name : "";
    }
    LaunchInfoScreen* screen = nullptr;
};

TEST_F(LaunchInfo, ShowsTheTopicsInMovieAndPictureMode) {
    Open();
    ASSERT_NE(screen, nullptr);
    const char* topics[] = {"Polar orbits", "Equatorial launches", "Transfer orbits", "Crewed flights",
                            "Earth's rotation", "Heavy cargo"};
    EXPECT_EQ(screen->list->listView->rowCount, 6);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Row(i), topics[i]);
    // Nothing has been selected yet: opening the screen already shows topic 0, in movie mode.
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:LAUN_INF:MOVIES:TOPIC0.MOV");
    // The sample script's areas: media at 8, 250, 300 x 201, the text at 330, 240, 300 x 230.
    EXPECT_EQ(Area(screen->mediaPane->rect), "8,250 300x201");
    // The bar follows from the media area: same left edge and width, and a top of 250 + 201 + 4 =
    // 455.
    EXPECT_EQ(Area(screen->controlBar->rect), "8,455 300x16");
    EXPECT_TRUE(screen->controlBar->visible);
    EXPECT_EQ(Area(screen->textPane->rect), "330,240 300x230");
    EXPECT_TRUE(screen->FindChild(4)->enabled);
    ExpectScreenMatches("launch_info_movie.png");

    Click(420, 180);  // picture mode
    EXPECT_EQ(screen->mode, 0);
    // The mode switch keeps the topic and changes only the folder and the file type.
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:LAUN_INF:PICTS:TOPIC0.PIC");
    EXPECT_FALSE(screen->controlBar->visible);
    EXPECT_TRUE(framework::MouseMovedFlag());
    ExpectScreenMatches("launch_info_picture.png");
}

// Row i shows the text of the "ITEM" row whose list position is i; selecting row i shows the
// i-th "ITEM" row of the file.
TEST_F(LaunchInfo, RowsComeFromListPositionsAndSelectionsFromFileOrder) {
    Media(":MEDIA:SCREENS:LAUN_INF:LAUN_INF.LST",
          "# out of order\r"
          "ITEM\t:MEDIA:SCREENS:LAUN_INF:ITEMS:TOPIC0.LST\t1\tFirst in the file\r"
          "ITEM\t:MEDIA:SCREENS:LAUN_INF:ITEMS:TOPIC1.LST\t0\tSecond in the file\r"
          "ITEM\t:MEDIA:SCREENS:LAUN_INF:ITEMS:TOPIC2.LST\tx\tNo position\r"
          "ITEM\t:MEDIA:SCREENS:LAUN_INF:ITEMS:TOPIC3.LST\t3\tA topic name longer than nineteen\r"
          "MEDIA\tMOOV\t8\t250\t300\t201\rMEDIA\tPICT\t8\t250\t300\t201\rMEDIA\tTEXT\t330\t240\t300\t230\r"
          "MEDIA\tTEXT\t0\t0\t10\t10\r");
    Open();
    EXPECT_EQ(screen->list->listView->rowCount, 4);
    EXPECT_EQ(Row(0), "Second in the file");
    EXPECT_EQ(Row(1), "First in the file");
    // The third topic's position "x" is not a number, so no topic claims row 2. It still counts
    // towards the four rows, which leaves this one blank.
    EXPECT_EQ(Row(2), "");
    EXPECT_EQ(Row(3), "A topic name longer");  // 19 characters
    EXPECT_EQ(Row(4), "");
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:LAUN_INF:MOVIES:TOPIC0.MOV");
    // Row 1 reads "First in the file", yet selecting it opens TOPIC1, the second "ITEM" row.
    screen->list->SetSelection(1);
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:LAUN_INF:MOVIES:TOPIC1.MOV");
    // Two text areas: the first places the text.
    EXPECT_EQ(Area(screen->textPane->rect), "330,240 300x230");
}

TEST_F(LaunchInfo, ASmallBufferGetsTheTextCut) {
    station::LaunchInfoSource source;
    ASSERT_TRUE(source.Open());
    EXPECT_EQ(source.Count(), 6);
    // The filler makes an untouched or unterminated buffer visible. Six bytes hold five characters
    // and the terminator, so "Equatorial launches" becomes "Equat".
    char text[6] = "xxxxx";
    source.ItemText(1, text, sizeof text);
    EXPECT_STREQ(text, "Equat");
    station::LaunchSiteList sites;
    ASSERT_TRUE(sites.Open());
    EXPECT_EQ(sites.Count(), 5);
    char site[32];
    EXPECT_STREQ(sites.ItemText(4, site, sizeof site), "Tanegashima");
    // Hidden only after the first list has opened, so one test covers both outcomes.
    Hidden().insert(":MEDIA:SCREENS:LAUN_SIT:LAUN_SIT.LST");
    station::LaunchSiteList none;
    EXPECT_FALSE(none.Open());
    EXPECT_EQ(none.Count(), 0);
    // The buffer was last passed in for "Tanegashima", so an empty result shows that no old text
    // comes back.
    EXPECT_STREQ(none.ItemText(0, site, sizeof site), "");
}

// Topic 0 is shown at site 3; topics 1, 2, 4 and 5 at site 2; topic 3 at site 0.
TEST_F(LaunchInfo, TheSiteButtonOpensTheSiteOfTheTopic) {
    Open();
    const int32_t sites[] = {3, 2, 2, 0, 2, 2};
    for (int32_t item = 0; item < 6; ++item) {
        screen->list->SetSelection(item);
        ASSERT_EQ(screen->currentItem, item);
        // Drops whatever opening and selecting logged, so the comparison sees the click alone. For
        // topic 0 that is "5 3" and then "4 32008", in that order.
        listener.log.clear();
        Click(420, 208);  // the launch-site button
        EXPECT_EQ(listener.log, (std::vector<std::string>{"5 " + std::to_string(sites[item]), "4 32008"})) << item;
    }
    // Items outside 0 to 5 fall back to site 0, the same answer as topic 3; 6 is the first one
    // past the end.
    EXPECT_EQ(LaunchInfoScreen::SiteOfItem(6), 0);
    EXPECT_EQ(LaunchInfoScreen::SiteOfItem(-1), 0);
}

TEST_F(LaunchInfo, WithoutItsScriptTheListIsEmptyAndNothingShows) {
    Hidden().insert(":MEDIA:SCREENS:LAUN_INF:LAUN_INF.LST");
    Open();
    // A missing script does not stop the screen from being created; it opens empty and leaves a
    // message.
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->list->listView->rowCount, 0);
    EXPECT_EQ(screen->itemCount, 0);
    EXPECT_EQ(screen->FindResource(5), nullptr);
    EXPECT_FALSE(screen->textPane->visible);
    EXPECT_FALSE(Messages().empty());
}

}  // namespace
