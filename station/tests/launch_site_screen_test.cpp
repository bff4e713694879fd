// The launch-site screen over the sample media and small site scripts and region maps laid
// over it: each site's text and map, the pop-ups its hot regions open and close, and what
// incomplete scripts do.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "framework/movie_media.h"
#include "framework/pictures.h"
#include "framework/tests/media_fixture.h"
#include "screen_fixture.h"
#include "station/launch_site_screen.h"

using namespace screen_test;
using station::LaunchSiteScreen;

namespace {

// Script of the first site. Tests lay their own rows over it with Media(), which must come before
// Open() because the screen shows a site as soon as it opens.
const char* const kSite0 = ":MEDIA:SCREENS:LAUN_SIT:SITES:SITE0.LST";
// The sample map's regions (media/regions.txt): a disc of region 1 around (160, 120) and a
// band of region 2 from (8, 204), 150 x 28, in a map placed at (20, 52).
constexpr int32_t kRegion1X = 20 + 160, kRegion1Y = 52 + 120;
// Map point (80, 218) lies inside the band, whose x runs from 8 to 158 and y from 204 to 232. With
// the map at (20, 52) that is window point (100, 270).
constexpr int32_t kRegion2X = 20 + 80, kRegion2Y = 52 + 218;

// Hosts one launch-site screen and reads its panes directly. A test that opens a second screen
// deletes the root pane first, and must not use the old `screen` pointer until Open() has set it
// again.
class LaunchSites : public ScreenTest {
protected:
    // Opens the screen, on `site` if it is not negative. The index travels in a four-byte block,
    // the same form SaveState writes. The block stays the caller's and is freed once the screen is
    // hosted, so the screen has to read it before then.
    LaunchSiteScreen* Open(int32_t site = -1) {
        win32::HGLOBAL block = nullptr;
        if (site >= 0) {
            block = AllocHandle(4);
            std::memcpy(LockHandle(block), &site, 4);
            UnlockHandle(block);
        }
        screen = Host<LaunchSiteScreen>(LaunchSiteScreen::Create(block));
        if (block) FreeHandle(block);
        return screen;
    }
    // Name of the resource held under an id, or an empty string if there is none. Here id 4 is the
    // site's map picture and id 5 the pop-up's picture or movie.
    std::string Shown(int32_t id) {
        framework::Resource* r = screen->FindResource(id);
        return r ? r->name : "";
    }
    // All three parts are needed: an open pop-up disables the map and takes its region map away,
    // so visibility by itself would not show that the map can be clicked.
    bool MapShown() { return screen->map->visible && screen->map->enabled && screen->map->regionMap; }
    bool PopupShown() { return screen->popupPane->visible && screen->popupPane->enabled && screen->popupPane->media; }
    // A region map of 320 x 240 in three upright bands: regions 1, 2 and 3 from the left.
    void ThreeBands(const std::string& mediaPath) {
        media_fixture::Bmp bmp;
        bmp.width = 320;
        bmp.height = 240;
        // Four palette entries, since the pixels use the values 1 to 3 as region numbers and 0 is
        // left for no region.
        bmp.colours = media_fixture::Greys(4);
        std::vector<uint8_t> row(320);
        // Integer division makes the bands: x 0 to 106 gives 1, x 107 to 213 gives 2 and x 214 to
        // 319 gives 3. For instance 106 * 3 / 320 is 0, while 107 * 3 / 320 is 1.
        for (int x = 0; x < 320; ++x) row[x] = static_cast<uint8_t>(1 + x * 3 / 320);
        bmp.rows.assign(240, row);
        Media(mediaPath, bmp.Bytes());
    }
    LaunchSiteScreen* screen = nullptr;
};

TEST_F(LaunchSites, EachSiteShowsItsTextAndMap) {
    Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->siteCount, 5);
    EXPECT_EQ(screen->list->listView->rowCount, 5);
    for (int32_t site = 0; site < 5; ++site) {
        // Selecting in code shows the site at once, so the checks can follow without any message
        // handling in between.
        screen->list->SetSelection(site);
        EXPECT_EQ(screen->currentSite, site);
        std::string n = std::to_string(site);
        EXPECT_EQ(Shown(4), ":MEDIA:SCREENS:LAUN_SIT:MAPS:SITE" + n + ".PIC");
        EXPECT_TRUE(MapShown()) << site;
        EXPECT_EQ(Area(screen->map->rect), "20,52 320x240");
        EXPECT_TRUE(screen->textPane->visible);
        EXPECT_EQ(Area(screen->textPane->rect), "373,150 263x320");
        EXPECT_EQ(screen->hotCount, 2);
        // The table is indexed by region number and holds that same number where a row exists, 0
        // where none does.
        EXPECT_EQ(screen->hotTable[1], 1);
        EXPECT_EQ(screen->hotTable[2], 2);
    }
    // The loop ends on site 4, while the reference image is of site 0.
    screen->list->SetSelection(0);
    ExpectScreenMatches("launch_site_map.png");
}

TEST_F(LaunchSites, AHotRegionOpensItsPopupAndAClickOnItBringsTheMapBack) {
    Open();
    Click(kRegion1X, kRegion1Y);
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:LAUN_SIT:PICTS:SITE0P.PIC");
    EXPECT_NE(dynamic_cast<framework::PictPicture*>(screen->popupPane->media), nullptr);
    EXPECT_EQ(Area(screen->popupPane->rect), "20,52 320x240");
    EXPECT_EQ(screen->currentPopup, 0);
    // With the map disabled and its regions gone, a second click at the same point reaches the
    // pop-up, which covers the same rectangle, and not region 1 again.
    EXPECT_FALSE(screen->map->enabled);
    EXPECT_EQ(screen->map->regionMap, nullptr);
    EXPECT_FALSE(screen->controlBar->visible);
    ExpectScreenMatches("launch_site_popup.png");

    Click(kRegion1X, kRegion1Y);  // on the pop-up
    EXPECT_FALSE(screen->popupPane->visible);
    EXPECT_EQ(screen->FindResource(5), nullptr);
    EXPECT_TRUE(MapShown());

    Click(kRegion2X, kRegion2Y);
    auto* movie = dynamic_cast<framework::MovieMedia*>(screen->popupPane->media);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:LAUN_SIT:MOVIES:SITE0.MOV");
    EXPECT_TRUE(screen->controlBar->visible);
    EXPECT_EQ(Area(screen->controlBar->rect), "20,292 320x16");  // directly under the pop-up
    EXPECT_EQ(screen->controlBar->target, screen->popupPane);
    // The play button is at the bar's left end: 5 pixels in, and 8 down, half the bar's height of
    // 16.
    Click(20 + 5, 292 + 8);  // play
    EXPECT_TRUE(movie->IsPlaying());
    Click(100, 100);  // the pop-up: the movie goes, the map comes back
    EXPECT_EQ(screen->FindResource(5), nullptr);
    EXPECT_FALSE(screen->controlBar->visible);
    EXPECT_FALSE(screen->controlBar->enabled);
    EXPECT_TRUE(MapShown());
    // Region 0 means none, so the map returns without the clicked region still being current.
    EXPECT_EQ(screen->map->currentRegion, 0);
}

TEST_F(LaunchSites, APopupMovieOf200By150At100HasItsBarAtY250) {
    // Fields are split by tabs and rows end in a carriage return. The last four fields of a HOT
    // row are left, top, width and height, so the bar belongs at y 100 + 150 = 250 and takes the
    // width of 200.
    Media(kSite0,
          "PICT\t:MEDIA:SCREENS:LAUN_SIT:MAPS:SITE0.PIC\rMASK\t:MEDIA:SCREENS:LAUN_SIT:MAPS:SITE0.BMP\r"
          "HOT\t1\tMOOV\t:MEDIA:SCREENS:LAUN_SIT:MOVIES:SITE0.MOV\t100\t100\t200\t150\r");
    Open();
    EXPECT_EQ(screen->hotCount, 1);
    Click(kRegion1X, kRegion1Y);
    EXPECT_EQ(Area(screen->popupPane->rect), "100,100 200x150");
    EXPECT_EQ(Area(screen->controlBar->rect), "100,250 200x16");
}

// Regions count only up to the number of "HOT" rows: with rows for 1 and 3, region 3 is past
// the count of 2. Rows for region 25 or with fields that are not numbers do not count.
TEST_F(LaunchSites, HotRegionsCountOnlyWithoutGaps) {
    // Replaces the sample's disc and band so that region 3 exists and can be clicked.
    ThreeBands(":MEDIA:SCREENS:LAUN_SIT:MAPS:SITE0.BMP");
    Media(kSite0,
          "PICT\t:MEDIA:SCREENS:LAUN_SIT:MAPS:SITE0.PIC\rMASK\t:MEDIA:SCREENS:LAUN_SIT:MAPS:SITE0.BMP\r"
          "HOT\t1\tPICT\t:MEDIA:SCREENS:LAUN_SIT:PICTS:SITE0P.PIC\t20\t52\t320\t240\r"
          "HOT\t3\tPICT\t:MEDIA:SCREENS:LAUN_SIT:PICTS:SITE1P.PIC\t20\t52\t320\t240\r"
          "HOT\t25\tPICT\t:MEDIA:SCREENS:LAUN_SIT:PICTS:SITE2P.PIC\t20\t52\t320\t240\r"
          "HOT\t2\tPICT\t:MEDIA:SCREENS:LAUN_SIT:PICTS:SITE3P.PIC\tleft\t52\t320\t240\r"
          "HOT\t2\tPICT\t:MEDIA:SCREENS:LAUN_SIT:PICTS:SITE3P.PIC\t20\t52\r"
          "HOT\ttwo\tPICT\t:MEDIA:SCREENS:LAUN_SIT:PICTS:SITE3P.PIC\t20\t52\t320\t240\r");
    Open();
    // The rows for 1 and 3 count. The other four fail on the region number 25, the word "left",
    // the missing width and height, and the word "two".
    EXPECT_EQ(screen->hotCount, 2);
    EXPECT_EQ(screen->hotTable[3], 3);
    EXPECT_EQ(screen->hotTable[2], 0);
    // Window x of a point in each band, indexed by region; entry 0 is a filler. Map x 50, 160 and
    // 270 fall in bands 1, 2 and 3.
    const int32_t bandX[] = {0, 20 + 50, 20 + 160, 20 + 270};
    // The two fail for different reasons: region 3 has a row but exceeds the count of 2, while
    // region 2 is within the count but has no valid row.
    for (int32_t region : {3, 2}) {
        Click(bandX[region], 150);
        EXPECT_FALSE(screen->popupPane->visible) << region;
        EXPECT_TRUE(MapShown()) << region;
    }
    // No pixel of the map has the value 25, so the command is sent directly.
    screen->Command(LaunchSiteScreen::kRegionClicked, 25);
    EXPECT_FALSE(screen->popupPane->visible);
    Click(bandX[1], 150);
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(Shown(5), ":MEDIA:SCREENS:LAUN_SIT:PICTS:SITE0P.PIC");
}

TEST_F(LaunchSites, AListSelectionClosesAnOpenPopup) {
    Open();
    Click(kRegion2X, kRegion2Y);
    ASSERT_TRUE(PopupShown());
    // The movie is started so that the new selection has to get rid of one that is playing, not
    // just one that is loaded.
    Click(kRegion2X, 292 + 8);  // play the pop-up movie
    screen->list->SetSelection(1);
    EXPECT_EQ(screen->currentSite, 1);
    EXPECT_FALSE(screen->popupPane->visible);
    EXPECT_FALSE(screen->controlBar->visible);
    EXPECT_EQ(screen->FindResource(5), nullptr);
    EXPECT_EQ(Shown(4), ":MEDIA:SCREENS:LAUN_SIT:MAPS:SITE1.PIC");
    EXPECT_TRUE(MapShown());
}

TEST_F(LaunchSites, OpeningOnASiteShowsAndSelectsIt) {
    Open(3);
    EXPECT_EQ(screen->currentSite, 3);
    EXPECT_EQ(screen->list->GetSelection(), 3);
    EXPECT_EQ(Shown(4), ":MEDIA:SCREENS:LAUN_SIT:MAPS:SITE3.PIC");
    win32::HGLOBAL state = AllocHandle(4);
    screen->SaveState(state);
    // Starts at a value that is no site, so a SaveState that wrote nothing would fail the check.
    int32_t saved = -1;
    std::memcpy(&saved, LockHandle(state), 4);
    UnlockHandle(state);
    FreeHandle(state);
    EXPECT_EQ(saved, 3);
    window->DeleteRootPane();
    // Valid indices run from 0 to 4, which makes 5 the first one out of range; the screen falls
    // back to site 0.
    Open(5);  // beyond the five sites
    EXPECT_EQ(screen->currentSite, 0);
    EXPECT_EQ(Shown(4), ":MEDIA:SCREENS:LAUN_SIT:MAPS:SITE0.PIC");
}

// A region map smaller than its picture: the part of the picture beyond it has no regions.
TEST_F(LaunchSites, ARegionMapSmallerThanItsPictureLeavesTheRestWithoutRegions) {
    media_fixture::Bmp bmp;
    bmp.width = 160;
    bmp.height = 120;
    bmp.colours = media_fixture::Greys(2);
    bmp.rows.assign(120, std::vector<uint8_t>(160, 1));
    Media(":MEDIA:SCREENS:LAUN_SIT:MAPS:SITE0.BMP", bmp.Bytes());
    Open();
    ASSERT_TRUE(MapShown());
    // Map point (200, 180) is within the 320 x 240 picture but outside the 160 x 120 region map.
    // Point (10, 10) below is inside both.
    Click(20 + 200, 52 + 180);
    EXPECT_FALSE(screen->popupPane->visible);
    Click(20 + 10, 52 + 10);
    EXPECT_TRUE(PopupShown());
}

// What a site shows when a row of its script fails: what was read before the failure.
struct BadSite {
    // Also gives the test its name, so two cases must not have the same letters and digits here.
    const char* what;
    const char* hidden;  // or, with `script`, the file laid over the sample one
    // Null means that the file is hidden instead of replaced.
    const char* script;
    bool text, map, regions;
};

// Gives an area for the text and none for the map picture, so the showing stops when it reaches
// the map.
const char* const kNoMapArea =
    "ITEM\t:MEDIA:SCREENS:LAUN_SIT:SITES:SITE0.LST\t0\tBaikonur\rMEDIA\tTEXT\t373\t150\t263\t320\r";

// The flags follow the order in which a site is read: text, map picture, region map. A failure
// clears its own flag and those after it. "BM" is a bitmap's signature with no header behind it.
const BadSite kBadSites[] = {
    {"no site script", ":MEDIA:SCREENS:LAUN_SIT:SITES:SITE0.LST", nullptr, false, false, false},
    {"no text", ":MEDIA:SCREENS:LAUN_SIT:TEXTS:SITE0.TXT", nullptr, false, false, false},
    {"no map", ":MEDIA:SCREENS:LAUN_SIT:MAPS:SITE0.PIC", nullptr, true, false, false},
    {"a damaged map", ":MEDIA:SCREENS:LAUN_SIT:MAPS:SITE0.PIC", "PICT but not a picture", true, false, false},
    {"no region map", ":MEDIA:SCREENS:LAUN_SIT:MAPS:SITE0.BMP", nullptr, true, true, false},
    {"a damaged region map", ":MEDIA:SCREENS:LAUN_SIT:MAPS:SITE0.BMP", "BM", true, true, false},
    {"no map area", ":MEDIA:SCREENS:LAUN_SIT:LAUN_SIT.LST", kNoMapArea, true, false, false},
    {"no screen script", ":MEDIA:SCREENS:LAUN_SIT:LAUN_SIT.LST", nullptr, false, false, false},
};

class LaunchSitesBad : public LaunchSites, public ::testing::WithParamInterface<BadSite> {};

TEST_P(LaunchSitesBad, ShowWhatWasReadBeforeTheFailure) {
    const BadSite& c = GetParam();
    if (c.script) Media(c.hidden, c.script);
    else Hidden().insert(c.hidden);
    Open();
    // Even without its main script the screen is created, with its panes hidden.
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->textPane->visible, c.text);
    EXPECT_EQ(screen->map->visible, c.map);
    EXPECT_EQ(screen->map->regionMap != nullptr, c.regions);
    // Without a region map the click finds no region, so the pop-up opens exactly in the cases
    // where the regions were loaded.
    Click(kRegion1X, kRegion1Y);
    EXPECT_EQ(screen->popupPane->visible, c.regions);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LaunchSitesBad, ::testing::ValuesIn(kBadSites),
                         [](const ::testing::TestParamInfo<BadSite>& info) {
                             // Test names may not contain spaces, so just letters and digits are
                             // kept: "no site script" becomes "nositescript".
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
