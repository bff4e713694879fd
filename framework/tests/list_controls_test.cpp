/*
 * Drives lists, scroll bars and a modal row pane with pointer, key and clock calls, and checks
 * what they select, draw and report. View builds a plain list; ScrollingListPane joins such a list
 * to a bar and keeps the two in step. The evidence is the listener's log of commands, the rows a
 * list asked its source for, which show what it redrew, and pixels or draw calls. Clock sets the
 * time, so double presses and repeated scrolling can be tested to the millisecond.
 */
#include <string>
#include <vector>

#include "framework/list_controls.h"
#include "framework/tests/controls_fixture.h"

using namespace controls_test;

namespace {

// Rows "Row 0" ... that remember which rows they were asked for.
struct Rows : ListSource {
    // The record belongs to the fixture and not to the source, so a test can read and clear it
    // while the list holds the source.
    Rows(int32_t count, std::vector<int32_t>* asked) : count(count), asked(asked) {}
    bool Open() override { return true; }
    void Close() override {}
    int32_t Count() override { return count; }
    char* ItemText(int32_t index, char* buffer, int32_t size) override {
        asked->push_back(index);
        std::snprintf(buffer, static_cast<size_t>(size), "Row %d", index);
        return buffer;
    }
    int32_t count;
    std::vector<int32_t>* asked;
};

const RGB16 kGreen{0, 65535, 0}, kBlack{0, 0, 0}, kYellow{65535, 65535, 0};

// Font 2 at size 12 has an ascent of 11 and a descent of 3: rows are 14 pixels high.
class ListControls : public ControlWindow {
protected:
    ListView* View(int32_t rows, int32_t height) {
        auto* view = Add(new ListView(3, window, &listener, 20, 20, 200, height, -1));
        view->SetFont(2, 0, 12);
        view->SetSource(new Rows(rows, &asked));
        // Code 10 goes out when the list scrolls, 11 when the selection changes and 12 when a row
        // is chosen.
        for (int32_t i = 0; i < 3; ++i) view->SetCommand(i, 10 + i, 0);
        view->Layout();
        // Commands sent during the setup are dropped. The asked rows are not, so a test that
        // compares them clears them itself.
        listener.log.clear();
        return view;
    }
    // A point in row slot `slot` of a view at (20, 20).
    static int32_t RowY(int32_t slot) { return 20 + slot * 14 + 5; }

    Commands listener;
    std::vector<int32_t> asked;
};

}  // namespace

TEST_F(ListControls, AHundredPixelViewShowsSevenRowsAndIsCutTo98) {
    ListView* view = View(20, 100);
    EXPECT_EQ(view->rowHeight, 14);
    EXPECT_EQ(view->visibleRows, 7);
    // 100 / 14 is 7 with 2 pixels over; the view gives these up and shows whole rows only.
    EXPECT_EQ(view->Height(), 98);

    // In a scrolling list the group follows the view; the bar stands at its right.
    auto* list = Add(new ScrollingListPane(6, window, &listener, 300, 20, 216, 100, 16, 16));
    ASSERT_TRUE(list->CreatePanes());
    list->SetSource(new Rows(20, &asked));
    list->SetFont(2, 0, 12);
    list->PrepareShow();
    list->Layout();
    EXPECT_EQ(list->listView->Height(), 98);
    EXPECT_EQ(list->Height(), 98);
    EXPECT_EQ(list->rect.right, 516);
    // The bar takes the last 16 of the 216 pixels, from 500 to 516, which leaves 200 for the rows.
    EXPECT_EQ(list->scrollBar->rect.left, 500);
    EXPECT_TRUE(list->scrollBar->enabled);
}

TEST_F(ListControls, TwoPressesWithin500MsChooseOnce) {
    ListView* view = View(10, 70);
    const struct {
        uint32_t tick;
        int32_t slot;
    } presses[] = {{10000, 2}, {10300, 2}, {10400, 3}, {11000, 3}};
    for (auto& p : presses) {
        Clock(p.tick);
        Press(50, RowY(p.slot));
        Release(50, RowY(p.slot));
    }
    // Press by press: 10000 selects row 2; 10300 is on the same row 300 ms later and chooses it;
    // 10400 is on another row and only selects it; 11000 is 600 ms later on the row already
    // selected, so it sends nothing.
    EXPECT_EQ(listener.log, (std::vector<std::string>{"11 0", "12 0", "11 0"}));
    EXPECT_EQ(view->selection, 3);
    char text[16];
    view->GetSelectedText(text, sizeof text);
    EXPECT_STREQ(text, "Row 3");
}

TEST_F(ListControls, SetSelectionShowsTheRowAtTheTopWhenItCan) {
    ListView* view = View(10, 70);
    ASSERT_EQ(view->visibleRows, 5);
    asked.clear();
    view->SetSelection(7);
    // With 10 rows and 5 slots the first row can be 5 at most, so row 7 stands in the third slot
    // and not at the top.
    EXPECT_EQ(view->firstRow, 5);
    EXPECT_EQ(view->selection, 7);
    // The visible rows are asked for once each, so the new selection and the scroll share one
    // redraw.
    EXPECT_EQ(asked, (std::vector<int32_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(listener.log, (std::vector<std::string>{"11 0", "10 0"}));
    view->SetSelection(20);
    EXPECT_EQ(view->selection, 9);
    EXPECT_EQ(view->firstRow, 5);
    asked.clear();
    listener.log.clear();
    view->SetSelection(kNoSelection);
    EXPECT_EQ(view->selection, kNoSelection);
    EXPECT_TRUE(asked.empty());  // no redraw
    EXPECT_TRUE(listener.log.empty());
}

TEST_F(ListControls, ThreeRowsInFiveSlotsLeaveTwoEmptyAndTheBarDisabled) {
    auto* list = Add(new ScrollingListPane(6, window, &listener, 20, 20, 216, 70, 16, 16));
    // In the order of a screen switch.
    ASSERT_TRUE(list->CreatePanes());
    list->SetSource(new Rows(3, &asked));
    list->SetFont(2, 0, 12);
    list->SetColors(kGreen, {0, 0, 65535}, kYellow, kBlack);
    list->PrepareShow();
    list->Layout();
    EXPECT_TRUE(list->listView->enabled);
    EXPECT_FALSE(list->scrollBar->enabled);
    asked.clear();
    list->Redraw(nullptr);
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2}));
    // Slots without a row must still be painted in the background colour, here pure blue. The
    // bound of 60000 leaves room for rounding on the screen.
    for (int32_t slot : {3, 4}) {
        RGB16 p = Pixel(100, RowY(slot));
        EXPECT_EQ(p.red, 0) << slot;
        EXPECT_EQ(p.green, 0) << slot;
        EXPECT_GT(p.blue, 60000) << slot;
    }
    list->Command(204, 500);  // the thumb's command when nothing can scroll
    // Three rows less five slots is below zero, so there is no range to scale the thumb's position
    // to and the list stays at row 0.
    EXPECT_EQ(list->listView->firstRow, 0);
}

TEST_F(ListControls, HeldBelowTheRowsScrollsARowEvery55Ms) {
    ListView* view = View(20, 70);
    Clock(10000);
    Press(50, RowY(1));
    EXPECT_EQ(view->selection, 1);
    Move(50, 200);  // below the rows: the last visible row is selected
    EXPECT_EQ(view->selection, 4);
    std::vector<uint32_t> scrolled;
    // The pointer is reported once a millisecond at the same place, so the scrolling has to follow
    // the clock and not the number of moves.
    for (uint32_t t = 10000; t < 10300; ++t) {
        Clock(t);
        int32_t before = view->firstRow;
        Move(50, 200);
        if (view->firstRow != before) {
            scrolled.push_back(t);
            EXPECT_EQ(view->selection, view->firstRow + 4);
        }
    }
    // More than 55 ms must pass, so the steps are 56 apart: 10056, then 10112. The selection moves
    // along with the last visible row.
    EXPECT_EQ(scrolled, (std::vector<uint32_t>{10056, 10112, 10168, 10224, 10280}));
    Move(50, 0);  // above: the first row shown is selected
    // Five steps have brought firstRow to 5, and the clock stands at 10299, too soon after 10280
    // for another step.
    EXPECT_EQ(view->selection, 5);
    Release(50, 0);
    EXPECT_FALSE(view->tracking);
}

TEST_F(ListControls, EmptyAndTooSmallListsAskNoRowsAndDivideByNothing) {
    ListView* empty = View(0, 70);
    empty->Command(204, 500);
    empty->Command(203, 0);
    Press(50, RowY(0));
    Move(50, 200);
    Release(50, 200);
    empty->SetSelection(3);
    char text[16] = "x";
    empty->GetSelectedText(text, sizeof text);
    EXPECT_STREQ(text, "");

    ListView* thin = View(10, 8);  // shorter than one row
    EXPECT_EQ(thin->visibleRows, 0);
    thin->Command(203, 0);
    thin->Command(204, 1000);
    Press(50, 24);
    Release(50, 24);
    Port fontless;  // no device context: a font of no height
    thin->Draw(fontless, {0, 0, 200, 8});
    // Counting visible rows means dividing by the row height, so a height of 0 has to give 0 rows
    // without a division.
    EXPECT_EQ(thin->rowHeight, 0);
    EXPECT_EQ(thin->visibleRows, 0);
    thin->Redraw(nullptr);
    // The requests of both views are gathered here; none may lie outside rows 0 to 9.
    for (int32_t row : asked) {
        EXPECT_GE(row, 0);
        EXPECT_LT(row, 10);
    }
}

TEST_F(ListControls, RowPaneKeys) {
    struct Case {
        std::vector<int> keys;
        int32_t hot;
        int32_t result;  // -2: still running
    };
    const int up = win32::VK_UP, down = win32::VK_DOWN, enter = win32::VK_RETURN, escape = win32::VK_ESCAPE;
    const Case cases[] = {
        {{up}, 3, -2},          {{down}, 0, -2},           {{up, up}, 2, -2},   {{down, down, down, down, down}, 3, -2},
        {{up, up, up, up, up}, 0, -2}, {{enter}, -1, -1}, {{down, enter}, 0, 0}, {{up, escape}, 3, -1},
    };
    for (const Case& k : cases) {
        // A new pane for each case, so no hot row is carried over. Up from no hot row goes to the
        // last row and Down to the first, and both stop at the ends: five Downs over four rows
        // give 3.
        RowPane pane(7, window, nullptr, 200, 200, 50, 10, 4, -1);
        pane.modalDone = false;
        for (int key : k.keys) pane.KeyDown(key, 0);
        EXPECT_EQ(pane.hotRow, k.hot) << k.keys.size();
        // Return ends the pane with the hot row as its result, which is -1 if there is none;
        // Escape gives -1 and leaves the hot row as it was.
        EXPECT_EQ(pane.modalDone, k.result != -2) << k.keys.size();
        if (k.result != -2) {
            EXPECT_EQ(pane.modalResult, k.result);
        }
    }
}

TEST_F(ListControls, RowPanePointer) {
    // Two frames for each of the four rows, 10 pixels high with 1 between them: 8 * 11 = 88.
    BitmapPicture picture(50, 8 * 11);
    auto* pane = Add(new RowPane(7, window, nullptr, 200, 200, 50, 10, 4, -1));
    pane->SetMedia(&picture, 0, 0);
    ASSERT_TRUE(pane->Activate());
    pane->modalDone = false;
    Move(210, 215);
    EXPECT_EQ(pane->hotRow, 1);
    // Row i from frame 2i, the hot row from frame 2i + 1, one pixel between frames.
    std::vector<int32_t> sources;
    // Only the last four draws count, one per row, made after row 1 became hot. Its source is
    // frame 3, at 3 * 11 = 33.
    for (size_t i = picture.drawn.size() - 4; i < picture.drawn.size(); ++i) sources.push_back(picture.drawn[i].sourceY);
    EXPECT_EQ(sources, (std::vector<int32_t>{0, 33, 44, 66}));
    Move(400, 400);
    EXPECT_EQ(pane->hotRow, -1);
    EXPECT_FALSE(pane->modalDone);
    Press(400, 400);
    EXPECT_TRUE(pane->modalDone);
    EXPECT_EQ(pane->modalResult, -1);
    pane->modalDone = false;
    // A release over a row is enough to choose it, though the press was elsewhere: (225 - 200) /
    // 10 is row 2.
    Release(210, 225);
    EXPECT_EQ(pane->modalResult, 2);
    // The picture is a local of this test while the pane was added to the window, so the pane has
    // to let go of it before the test ends.
    pane->ClearMedia();
}

TEST_F(ListControls, StationLookGolden) {
    BitmapPicture strip(16, 11 * 17);
    PaintBarStrip(strip, 16);
    const std::string prose =
        "The station is built in orbit from modules launched one at a time. Each module docks port "
        "to port with one already in place, and a collision test is run on every docking.\r\r"
        "Pressurised modules hold the crew; trusses carry the solar arrays and radiators that power "
        "and cool the station.\r\rSelect a module in the list to read about it, or use the arrows "
        "to scroll this text.";
    auto* text = Add(new ScrollingTextPane(1, window, nullptr, 20, 20, 300, 126, 16, 16));
    ASSERT_TRUE(text->CreatePanes());
    text->SetMedia(&strip, 0, 0);
    text->SetFont(2, 0, 12);
    text->SetTextColor(kGreen);
    text->SetBackgroundColor(kBlack);
    text->SetText(TextBlock(prose), static_cast<int32_t>(prose.size()));
    text->PrepareShow();
    text->Layout();
    text->textView->Command(201, 0);

    auto* list = Add(new ScrollingListPane(2, window, nullptr, 360, 20, 200, 180, 16, 16));
    ASSERT_TRUE(list->CreatePanes());
    list->SetMedia(&strip, 0, 0);
    list->SetSource(new Rows(30, &asked));
    list->SetFont(2, 0, 12);
    list->SetColors(kGreen, kBlack, kYellow, kBlack);
    list->PrepareShow();
    list->Layout();
    // 180 / 14 gives 12 slots, so with 30 rows the first row can go as far as 18 and row 12 stands
    // at the top.
    list->SetSelection(12);

    // Bars: disabled, up arrow held, page down held, thumb dragged.
    for (int32_t i = 0; i < 4; ++i) {
        auto* bar = Add(new ScrollBar(10 + i, window, nullptr, 60 + i * 60, 240, 16, 200, 16, -1));
        bar->SetMedia(&strip, 0, 0);
        bar->SetState(i == 3 ? 300 : 600);
        if (i == 0) bar->SetEnabled(false, 0);
        // The held looks are set through the fields, as no pointer event is sent to these bars.
        if (i == 1) bar->pressedZone = bar->pointerZone = kZoneUpArrow;
        if (i == 2) bar->pressedZone = bar->pointerZone = kZonePageDown;
        if (i == 3) {
            bar->tracking = true;
            bar->pressedZone = kZoneThumb;
            bar->drawnThumb = 100;
        }
    }
    ExpectScreenMatches("station_controls.png");
    // tracking was set without a press, so it is also undone by hand once the picture has been
    // compared.
    for (int32_t i = 0; i < 4; ++i) static_cast<ScrollBar*>(root->FindChild(10 + i))->tracking = false;
    text->scrollBar->ClearMedia();
    list->scrollBar->ClearMedia();
    for (int32_t i = 0; i < 4; ++i) root->FindChild(10 + i)->ClearMedia();
}

TEST_F(ListControls, AScrollingListKeepsItsBarInStepAndEndsWithTheChosenRow) {
    auto* list = Add(new ScrollingListPane(6, window, &listener, 20, 20, 216, 70, 16, 16));
    ASSERT_TRUE(list->CreatePanes());
    list->SetSource(new Rows(20, &asked));
    list->SetFont(2, 0, 12);
    for (int32_t i = 0; i < 3; ++i) list->SetCommand(i, 20 + i, 0);
    list->PrepareShow();
    list->Layout();
    listener.log.clear();
    list->SetSelection(12);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"21 0", "20 0"}));
    EXPECT_EQ(list->scrollBar->state, 800);  // row 12 of the 15 the view can start at
    listener.log.clear();
    Press(228, 85);  // the bar's down arrow
    Release(228, 85);
    EXPECT_EQ(list->listView->firstRow, 13);
    // The state is in thousandths of the 15 possible steps: 12 * 1000 / 15 = 800, and 13 * 1000 /
    // 15 = 866.67, cut to 866.
    EXPECT_EQ(list->scrollBar->state, 866);
    EXPECT_EQ(list->GetSelection(), 12);  // scrolling leaves the selection
    listener.log.clear();
    list->modalDone = false;
    Clock(20000);
    Press(50, RowY(1));
    Release(50, RowY(1));
    Clock(20100);
    Press(50, RowY(1));
    Release(50, RowY(1));
    EXPECT_EQ(listener.log, (std::vector<std::string>{"21 0", "22 0"}));
    EXPECT_TRUE(list->modalDone);
    // Slot 1 with firstRow 13 is row 14. The second press, 100 ms after the first, chooses it and
    // ends the modal state with that row as the result.
    EXPECT_EQ(list->modalResult, 14);
}
