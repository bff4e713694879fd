/*
 * Checks how a pane over a picture lights the region under the pointer, makes it blink and sends
 * commands for moves and clicks. MakePane gives the pane a picture, a region map loaded from a
 * bitmap and its command codes; the tests then call its mouse methods and Poll directly. The clock
 * is set by hand, so blinking can be followed to the millisecond. Results are read from the
 * commands the listener recorded, from the pane's fields, and from the screen, which Differences
 * compares with the picture pixel by pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/image_map_pane.h"
#include "framework/registry.h"
#include "framework/tests/media_fixture.h"
#include "framework/window.h"
#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/resources.h"

using namespace framework;

namespace {

constexpr int kLeft = 30, kTop = 50, kWidth = 40, kHeight = 20;
// The map is smaller than the pane: its last columns and rows are no region.
constexpr int kMapWidth = 36, kMapHeight = 18;
constexpr int kRegionCommand = 900, kClickCommand = 901;

// Region 2 a broken diagonal band, region 5 a box with a hole, 0 the rest.
int MapValue(int x, int y) {
    // Points the tests rely on: (1, 1) gives 3 and (5, 4) gives 13 % 13 = 0, both under 4 and so
    // region 2; (25, 4) is in the box, (27, 6) is its hole, and (22, 2) lies between the two
    // shapes.
    if (x < 20 && (x + 2 * y) % 13 < 4) return 2;
    if (x >= 24 && x < 32 && y >= 3 && y < 10 && !(x == 27 && y == 6)) return 5;
    return 0;
}

win32::COLORREF Normal(int x, int y) { return win32::RGB(static_cast<uint8_t>(8 * x), static_cast<uint8_t>(12 * y), 40); }
win32::COLORREF Highlight(int x, int y) {
    return win32::RGB(static_cast<uint8_t>(255 - 6 * x), 30, static_cast<uint8_t>(10 * y));
}

// The normal image above the highlighted one, drawn through the masked copy.
struct Picture : TimedMedia {
    OffscreenPort image;
    Picture() {
        image.Create(kWidth, 2 * kHeight);
        image.BeginDraw();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                win32::SetPixel(image.dc, x, y, Normal(x, y));
                win32::SetPixel(image.dc, x, y + kHeight, Highlight(x, y));
            }
        image.EndDraw();
    }
    bool Draw(Port& port, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, HGLOBAL mask) override {
        ++draws;
        if (mask) {
            image.CopyMasked(port, mask, x, y, w, h, sx, sy);
        } else if (image.BeginDraw()) {
            image.CopyTo(port, x, y, w, h, sx, sy);
            image.EndDraw();
        }
        return true;
    }
    // The picture's pixel as the display holds it.
    uint32_t At(int x, int y) {
        // Reading back through the port gives the colour as it was stored and not as it was
        // computed, so the comparison with the screen can be exact.
        image.BeginDraw();
        win32::COLORREF c = win32::GetPixel(image.dc, x, y);
        image.EndDraw();
        return (uint32_t{win32::GetRValue(c)} << 16) | (uint32_t{win32::GetGValue(c)} << 8) | win32::GetBValue(c);
    }
    int draws = 0;
};

struct Listener : CommandTarget {
    std::vector<std::pair<int32_t, int32_t>> commands;
    void Command(int32_t cmd, int32_t arg) override { commands.push_back({cmd, arg}); }
    void Notify(int32_t, Pane*) override {}
};

// The event holds the point twice, first with the pane's corner added and then relative to the
// pane: At(1, 1) is {31, 51, 1, 1, 0, 0}.
MouseEvent At(int x, int y) { return {x + kLeft, y + kTop, x, y, 0, 0}; }

class ImageMap : public media_fixture::MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        setenv("KV3_BACKEND", "headless", 1);
        ASSERT_TRUE(win32::StartDisplay());
        ASSERT_TRUE(win32::SetScreenMode(640, 480, 16));
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        // The frame window is a child of this one, so this one is made before it and destroyed
        // after it.
        desktopWindow = win32::CreateWindow(kDesktopClass, "", win32::WS_POPUP | win32::WS_VISIBLE, 0, 0, 640, 480,
                                            nullptr, nullptr, nullptr, nullptr);
        window = new Window;
        ASSERT_TRUE(window->Create(kFrameClass, "Main", win32::WS_CHILD | win32::WS_VISIBLE, 0, 0, 640, 480,
                                   desktopWindow, 1, nullptr, nullptr));
        win32::SetSteppingClock(10000, 0);
        picture = new Picture;
    }
    void TearDown() override {
        // The tests delete their pane themselves before this runs, so no pane is left that points
        // at the picture or the window.
        delete picture;
        delete window;
        win32::DestroyWindow(desktopWindow);
        desktopWindow = nullptr;
        UnregisterWindowClasses(nullptr);
        win32::SetRealClock();
        win32::StopDisplay();
        MediaTest::TearDown();
    }

    // A pane over the picture with its map, drawn normal once.
    ImageMapPane* MakePane(bool noHighlight) {
        auto* pane = new ImageMapPane(4, window, &listener, kLeft, kTop, kWidth, kHeight, -1, noHighlight);
        pane->SetVisible(true, 0);
        pane->SetEnabled(true, 0);
        pane->SetMedia(picture, 0, 0);
        media_fixture::Bmp bmp;
        bmp.width = kMapWidth;
        bmp.height = kMapHeight;
        bmp.colours = media_fixture::Greys(256);
        for (int y = 0; y < kMapHeight; ++y) {
            std::vector<uint8_t> row;
            // The palette index of a map pixel is its region number, so MapValue is written as the
            // raw byte.
            for (int x = 0; x < kMapWidth; ++x) row.push_back(static_cast<uint8_t>(MapValue(x, y)));
            bmp.rows.push_back(row);
        }
        media.Write("SITES.BMP", bmp.Bytes());
        auto* map = new RegionMap(1);
        map->SetName(":SITES.BMP");
        EXPECT_TRUE(map->Load());
        // The pane takes the map over and deletes it; a test frees only the pane.
        pane->SetRegionMap(map);
        // Slot 0 is sent when the region under the pointer changes, slot 1 on a click; both carry
        // the region number.
        pane->SetRegionCommand(0, kRegionCommand);
        pane->SetRegionCommand(1, kClickCommand);
        window->Update();  // the first paint erases the window
        pane->DrawToWindow(nullptr);
        return pane;
    }

    // Every pixel of the pane on the screen: the highlighted picture where region `lit`
    // lies, the normal one elsewhere. Returns how many differ.
    int Differences(int lit) {
        std::vector<uint32_t> screen(640 * 480);
        win32::ReadScreenRgb(screen.data());
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // With lit = 0 the normal picture is expected throughout. The bounds are needed
                // because MapValue knows nothing of the map's size: at (3, 18), a row below the
                // map, it still gives 39 % 13 = 0 and so region 2.
                bool on = lit && x < kMapWidth && y < kMapHeight && MapValue(x, y) == lit;
                uint32_t want = on ? picture->At(x, y + kHeight) : picture->At(x, y);
                // The increment stands behind the comparison, so wrong counts all mismatches while
                // only the first three are printed. The mask drops the top byte, which At leaves
                // at 0.
                if ((screen[static_cast<size_t>(y + kTop) * 640 + x + kLeft] & 0xFFFFFF) != want && wrong++ < 3)
                    ADD_FAILURE() << "region " << lit << " pixel " << x << "," << y << std::hex << " screen "
                                  << screen[static_cast<size_t>(y + kTop) * 640 + x + kLeft] << " want " << want
                                  << " normal " << picture->At(x, y) << " lit " << picture->At(x, y + kHeight);
            }
        return wrong;
    }

    bool Active(Pane* pane) {
        for (Pane* p : activePanes)
            if (p == pane) return true;
        return false;
    }

    Listener listener;
    Window* window = nullptr;
    Picture* picture = nullptr;
};

using Commands = std::vector<std::pair<int32_t, int32_t>>;

}  // namespace

TEST_F(ImageMap, HoverBlinksTheRegionAndReportsChanges) {
    ImageMapPane* pane = MakePane(false);
    EXPECT_EQ(Differences(0), 0);
    MouseEvent onTwo = At(1, 1), alsoTwo = At(5, 4), onFive = At(25, 4), hole = At(27, 6);
    pane->OnMouseMove(onTwo);
    pane->OnMouseMove(alsoTwo);
    // The second point lies in the same region, so two moves send one command.
    EXPECT_EQ(listener.commands, (Commands{{kRegionCommand, 2}}));
    EXPECT_EQ(pane->regionBox.left, 0);
    EXPECT_EQ(pane->regionBox.top, 0);
    EXPECT_TRUE(pane->highlighted);
    EXPECT_TRUE(pane->IsPlaying());
    EXPECT_TRUE(Active(pane));
    EXPECT_EQ(Differences(2), 0);

    // On for just over 500 ms, then off as long, and so on.
    struct Tick {
        uint32_t now;
        bool lit;
    } ticks[] = {{10400, true}, {10500, true}, {10501, false}, {11001, false}, {11002, true}, {11503, false}};
    // At 10500 exactly 500 ms have passed since the move and the region stays lit; at 10501 it
    // goes dark. The count restarts at each switch, so the next ones come at 11002 and 11503.
    for (const Tick& t : ticks) {
        win32::SetSteppingClock(t.now, 0);
        EXPECT_FALSE(pane->Poll());
        EXPECT_EQ(pane->highlighted, t.lit) << t.now;
        EXPECT_EQ(Differences(t.lit ? 2 : 0), 0) << t.now;
    }
    // This is 597 ms after the last switch, so the region is lit again and the move to region 5
    // has a highlighted region 2 to put back.
    win32::SetSteppingClock(12100, 0);
    pane->Poll();
    ASSERT_TRUE(pane->highlighted);

    // To region 5 (its hole is background), then to background.
    pane->OnMouseMove(onFive);
    EXPECT_EQ(Differences(5), 0);
    EXPECT_EQ(pane->regionBox.left, 24);
    // The box covers rows 3 to 9; bottom is one past the last of them.
    EXPECT_EQ(pane->regionBox.bottom, 10);
    pane->OnMouseMove(hole);
    EXPECT_EQ(Differences(0), 0);
    // Moving onto background drops the mask and takes the pane off the active list; leaving the
    // pane, tested further down, keeps it listed.
    EXPECT_FALSE(pane->IsPlaying());
    EXPECT_FALSE(Active(pane));
    EXPECT_EQ(pane->regionMask, nullptr);
    // Outside the map's columns and rows there is no region.
    MouseEvent pastColumns = At(38, 1), pastRows = At(25, 19);
    pane->OnMouseMove(pastColumns);
    pane->OnMouseMove(pastRows);
    // The hole has already reported 0, so the two points past the map add no command.
    EXPECT_EQ(listener.commands, (Commands{{kRegionCommand, 2}, {kRegionCommand, 5}, {kRegionCommand, 0}}));

    // Leaving the pane from a region draws it normal and reports 0; the pane stays active.
    pane->OnMouseMove(onTwo);
    pane->OnMouseLeave();
    EXPECT_EQ(Differences(0), 0);
    EXPECT_EQ(pane->currentRegion, 0);
    EXPECT_EQ(listener.commands.back(), (std::pair<int32_t, int32_t>{kRegionCommand, 0}));
    EXPECT_TRUE(Active(pane));
    pane->Poll();  // a no-op now
    EXPECT_EQ(Differences(0), 0);
    delete pane;
    // activePanes holds bare pointers, so a deleted pane that stayed in it would be left dangling.
    EXPECT_FALSE(Active(pane));
}

TEST_F(ImageMap, ClicksSendTheRegionId) {
    ImageMapPane* pane = MakePane(false);
    MouseEvent five = At(30, 9), background = At(22, 2), two = At(0, 0);
    pane->OnMouseDown(five);
    pane->OnMouseDown(background);
    pane->OnMouseDown(two);
    // The press on background sends nothing, so there are two commands for three presses.
    EXPECT_EQ(listener.commands, (Commands{{kClickCommand, 5}, {kClickCommand, 2}}));
    // Commands given to the pane go no further; index 2 is no command slot.
    pane->Command(kClickCommand, 7);
    pane->SetRegionCommand(2, 55);
    pane->SetRegionCommand(-1, 55);
    EXPECT_EQ(pane->regionCommands[0], kRegionCommand);
    EXPECT_EQ(pane->regionCommands[1], kClickCommand);
    EXPECT_EQ(listener.commands.size(), 2u);
    // A code of 0 is not sent.
    pane->SetRegionCommand(1, 0);
    pane->OnMouseDown(five);
    EXPECT_EQ(listener.commands.size(), 2u);
    delete pane;
}

TEST_F(ImageMap, NoHighlightSendsCommandsAndLeavesTheScreen) {
    ImageMapPane* pane = MakePane(true);
    int drawn = picture->draws;
    MouseEvent two = At(1, 1), five = At(25, 4);
    pane->OnMouseMove(two);
    // This is 1000 ms after the move, long enough for a blink if one were running.
    win32::SetSteppingClock(11000, 0);
    pane->Poll();
    pane->OnMouseMove(five);
    pane->OnMouseDown(five);
    EXPECT_EQ(listener.commands, (Commands{{kRegionCommand, 2}, {kRegionCommand, 5}, {kClickCommand, 5}}));
    EXPECT_EQ(picture->draws, drawn);
    EXPECT_EQ(Differences(0), 0);
    delete pane;
}

TEST_F(ImageMap, SelectRegionAndTheMapItHolds) {
    ImageMapPane* pane = MakePane(false);
    // Selecting from code lights the region and makes the pane active, as hovering does, but sends
    // no command.
    pane->SelectRegion(5);
    EXPECT_EQ(Differences(5), 0);
    EXPECT_TRUE(Active(pane));
    pane->SelectRegion(0);
    EXPECT_EQ(Differences(0), 0);
    EXPECT_FALSE(Active(pane));
    EXPECT_TRUE(listener.commands.empty());
    // Handing back the map it holds keeps it; the pane deletes it once, at the end.
    RegionMap* map = pane->regionMap;
    pane->SetRegionMap(map);
    ASSERT_EQ(pane->regionMap, map);
    // If the pane deleted its old map without seeing that the new one is the same, this would read
    // freed memory.
    EXPECT_EQ(map->RegionAt(1, 1), 2);
    // Without a map: a selected region has no mask and nothing blinks.
    pane->SetRegionMap(nullptr);
    pane->SelectRegion(2);
    EXPECT_EQ(pane->currentRegion, 2);
    EXPECT_FALSE(pane->IsPlaying());
    MouseEvent five = At(25, 4);
    pane->OnMouseMove(five);
    pane->OnMouseDown(five);
    // Without a map, moving and clicking find no region, so neither code is sent.
    EXPECT_TRUE(listener.commands.empty());
    pane->SelectRegion(0);
    EXPECT_EQ(Differences(0), 0);
    delete pane;
}

TEST_F(ImageMap, PointerOverARegionShowsCursorOne) {
    // cursorTable is shared beyond this test, so ten entries are kept here and put back at the
    // end.
    win32::HCURSOR saved[10];
    std::copy(cursorTable, cursorTable + 10, saved);
    cursorTable[1] = win32::LoadCursor(nullptr, win32::IDC_WAIT);
    cursorTable[3] = win32::LoadCursor(nullptr, win32::IDC_ARROW);
    ASSERT_NE(cursorTable[1], cursorTable[3]);
    ImageMapPane* pane = MakePane(false);
    // The pane's own cursor, expected over background and also when the pane has no map.
    pane->cursorId = 3;
    MouseEvent two = At(1, 1), background = At(22, 2);
    pane->SetCursor(two);
    EXPECT_EQ(win32::GetCursor(), cursorTable[1]);
    pane->SetCursor(background);
    EXPECT_EQ(win32::GetCursor(), cursorTable[3]);
    pane->SetCursor(two);
    pane->SetRegionMap(nullptr);
    pane->SetCursor(two);
    EXPECT_EQ(win32::GetCursor(), cursorTable[3]);
    delete pane;
    std::copy(saved, saved + 10, cursorTable);
}
