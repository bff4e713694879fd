/*
 * Runs text views, scroll bars, text panes and hint balloons in a test window, with mouse events
 * and clock ticks supplied by the tests. Controls report by sending commands to a listener, whose
 * log holds them as "command argument" strings; the scroll bar's commands, such as 204, are ones
 * the view accepts. Text sizes are measured on the window instead of being fixed pixel counts, so
 * measuring and drawing must use the same font settings.
 */
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "framework/list_files.h"
#include "framework/tests/controls_fixture.h"
#include "framework/text_controls.h"

using namespace controls_test;

namespace {

class TextControls : public ControlWindow {
protected:
    // Font 2 at size 12 measured on the window, as every view here uses it.
    FontMetrics Metrics() {
        FontMetrics m{};
        if (window->BeginDraw()) {
            window->SetFont(2, 0, 12);
            window->GetFontMetrics(m);
            window->EndDraw();
        }
        return m;
    }
    int32_t LineHeight() { return Metrics().ascent + Metrics().descent; }
    int32_t Width(const std::string& text) {
        int32_t w = 0;
        if (window->BeginDraw()) {
            window->SetFont(2, 0, 12);
            w = window->TextWidthN(text.data(), static_cast<int32_t>(text.size()));
            window->EndDraw();
        }
        return w;
    }
    TextView* View(int32_t width, int32_t height, const std::string& text) {
        auto* view = Add(new TextView(3, window, &listener, 20, 20, width, height, -1));
        view->SetFont(2, 0, 12);
        // Set before the text, so that the change made by SetText is logged as 10000 0.
        view->SetCommand(0, 10000, 0);
        view->SetText(TextBlock(text), static_cast<int32_t>(text.size()));
        return view;
    }
    static std::vector<std::string> Lines(TextView& view, const std::string& text) {
        std::vector<std::string> out;
        LineRecord line;
        // Lines are numbered from 1 and Get fails past the last one. The record holds offsets, so
        // text must be the string the view was given.
        for (int32_t i = 1; view.lines.Get(i, &line); ++i) out.push_back(text.substr(line.start, line.length));
        return out;
    }
    static std::string Numbered(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "Line " + std::to_string(i) + (i + 1 < count ? "\r" : "");
        return text;
    }
    // A bar 200 high with 16-pixel buttons at (300, 0), sending the view commands.
    ScrollBar* Bar() {
        auto* bar = Add(new ScrollBar(4, window, &listener, 300, 0, 16, 200, 16, -1));
        SetViewBarCommands(*bar);
        // 77 is logged when a dragged thumb is let go on the track, after the 204 commands sent
        // while it moves.
        bar->SetZoneCommand(4, 77, 0);
        return bar;
    }
    // Steps the clock by one millisecond, stopping before the end tick, moves the mouse to the
    // same point at each step and returns the ticks at which the log grew. Two commands in one
    // tick count once.
    std::vector<uint32_t> Hold(int32_t x, int32_t y, uint32_t from, uint32_t to) {
        std::vector<uint32_t> ticks;
        for (uint32_t t = from; t < to; ++t) {
            Clock(t);
            size_t before = listener.log.size();
            Move(x, y);
            if (listener.log.size() > before) ticks.push_back(t);
        }
        return ticks;
    }

    Commands listener;
};

}  // namespace

TEST_F(TextControls, ScrollBarTrackThumbAndZones) {
    ScrollBar* bar = Bar();
    EXPECT_EQ(bar->TrackLength(), 152);  // 200 - 3 x 16
    bar->SetState(500);
    // The value runs from 0 to 1000 over 152 pixels: 500 x 152 / 1000 = 76.
    EXPECT_EQ(bar->thumbTop, 76);
    EXPECT_EQ(bar->state, 500);
    struct Case {
        int32_t y, zone;
    };
    // The track starts below the 16-pixel up arrow, so a thumb at 76 covers 92 to 107. The down
    // arrow takes 184 to 199, and 200 is the first row outside the bar.
    const Case cases[] = {{10, kZoneUpArrow},  {30, kZonePageUp},     {100, kZoneThumb}, {91, kZonePageUp},
                          {92, kZoneThumb},    {108, kZonePageDown},  {183, kZonePageDown}, {184, kZoneDownArrow},
                          {190, kZoneDownArrow}, {200, kZoneNone}};
    for (const Case& k : cases) EXPECT_EQ(bar->HitZone(8, k.y), k.zone) << k.y;
    EXPECT_EQ(bar->HitZone(16, 10), kZoneNone);
    bar->SetState(1500);
    EXPECT_EQ(bar->state, 1000);
    EXPECT_EQ(bar->thumbTop, 152);
    bar->Command(300, 250);
    EXPECT_EQ(bar->thumbTop, 38);
    EXPECT_TRUE(listener.log.empty());  // setting the value sends nothing
}

TEST_F(TextControls, AHeldArrowRepeatsAfter500MsThenEvery55) {
    ScrollBar* bar = Bar();
    bar->SetState(0);
    Clock(10000);
    Press(308, 190);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"201 0"}));
    // The comparisons are strict: the first repeat needs more than 500 ms and comes at 10501, and
    // later ones need more than 55, so they are 56 apart.
    EXPECT_EQ(Hold(308, 190, 10000, 11000),
              (std::vector<uint32_t>{10501, 10557, 10613, 10669, 10725, 10781, 10837, 10893, 10949}));
    EXPECT_EQ(Hold(308, 120, 11000, 11500), std::vector<uint32_t>{});  // off the arrow: paused
    // Coming back to the arrow at 11500 starts the long wait again: 11500 + 501 = 12001, then 56
    // more.
    EXPECT_EQ(Hold(308, 190, 11500, 12100), (std::vector<uint32_t>{12001, 12057}));
    Release(308, 190);
    EXPECT_FALSE(bar->tracking);
    EXPECT_EQ(bar->pressedZone, kZoneNone);
}

TEST_F(TextControls, AThumbDraggedFarBeyondTheTrackSnapsBack) {
    ScrollBar* bar = Bar();
    bar->SetState(500);
    Press(308, 100);  // 8 pixels into the thumb
    Move(308, 150);
    // The thumb keeps its 8-pixel grip: 150 - 16 - 8 = 126, and 126 x 1000 / 152 is cut down to
    // 828.
    EXPECT_EQ(bar->drawnThumb, 126);
    Move(308, 216);  // 40 pixels beyond the track
    // 216 - 16 - 8 = 192 is 40 past the limit of 152, so the thumb returns to where the drag
    // began. A second 204 takes the old value back to the listener, and the release then sends no
    // 77.
    EXPECT_EQ(bar->drawnThumb, 76);
    Release(308, 216);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"204 828", "204 500"}));
    EXPECT_EQ(bar->state, 500);
    EXPECT_EQ(bar->thumbTop, 76);

    // Released within the track, the value follows.
    listener.log.clear();
    Press(308, 100);
    Move(308, 150);
    Release(308, 150);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"204 828", "77 828"}));
    EXPECT_EQ(bar->state, 828);
    EXPECT_EQ(bar->thumbTop, 126);
}

TEST_F(TextControls, ViewCommandsKeepTheFirstLineInRange) {
    int32_t h = LineHeight();
    ASSERT_GT(h, 0);
    struct Case {
        int count, visible, first, cmd, arg, expected;
    };
    // The last allowed first line is count less visible, at least 0: 14 - 10 = 4. Command 204
    // takes thousandths of that range, so 500 gives 2, and arguments outside 0 to 1000 are held to
    // the ends. A page moves by at least one line, even when one line or none is visible. With
    // none visible the range is the full 14, so 500 gives 7.
    const Case cases[] = {
        {14, 10, 0, 203, 0, 4},  {14, 10, 4, 202, 0, 0},     {14, 10, 0, 204, 500, 2}, {14, 10, 0, 204, 1000, 4},
        {14, 10, 0, 204, 2000, 4}, {14, 10, 3, 204, -500, 0}, {14, 10, 0, 201, 0, 1},  {14, 10, 4, 201, 0, 4},
        {14, 10, 0, 200, 0, 0},  {3, 10, 0, 204, 500, 0},     {3, 10, 0, 203, 0, 0},
        {14, 1, 0, 203, 0, 1},   {14, 1, 5, 202, 0, 4},       {14, 0, 0, 203, 0, 1},   {14, 0, 0, 204, 500, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.count << " lines, " << k.visible << " visible, " << k.cmd << " "
                                        << k.arg << " from " << k.first);
        // The extra half line is not counted as visible, so visibleLines comes to k.visible
        // without depending on an exact fit.
        TextView* view = View(300, k.visible * h + h / 2, Numbered(k.count));
        ASSERT_EQ(view->lineCount, k.count);
        ASSERT_EQ(view->visibleLines, k.visible);
        view->firstLine = k.first;
        listener.log.clear();
        view->Command(k.cmd, k.arg);
        EXPECT_EQ(view->firstLine, k.expected);
        bool moved = k.expected != k.first;
        // A change of the first line is reported once, except after 204, which the bar itself
        // sends while dragged; a command that moves nothing stays silent.
        EXPECT_EQ(listener.log.size(), moved && k.cmd != 204 ? 1u : 0u);
        root->DeleteChild(view);
    }
}

TEST_F(TextControls, WrapsAtBlanksAndCutsWordsWiderThanTheView) {
    const std::string prose =
        "The station grows module by module, each one docked port to port, and every docking is "
        "checked for collisions before it is kept.";
    const std::string word = "Pneumonoultramicroscopicsilicovolcanoconiosis";
    struct Case {
        int32_t width;
        std::string text;
    };
    // Text gets the view's width less 20 pixels. At 21 that leaves a single pixel, too narrow for
    // a letter, so a line has to take one letter anyway or the wrapping would never advance.
    for (const Case& k : {Case{200, prose}, Case{60, word}, Case{21, word}}) {
        SCOPED_TRACE(k.width);
        TextView* view = View(k.width, 300, k.text);
        std::vector<std::string> lines = Lines(*view, k.text);
        ASSERT_GT(lines.size(), 1u);
        // The lines and the blanks dropped between them give back the text.
        std::string joined;
        LineRecord line, next;
        for (int32_t i = 1; view->lines.Get(i, &line); ++i) {
            joined += k.text.substr(line.start, line.length);
            EXPECT_GT(line.length, 0);
            if (!view->lines.Get(i + 1, &next)) break;
            std::string gap = k.text.substr(line.start + line.length, next.start - line.start - line.length);
            EXPECT_TRUE(gap.empty() || gap == " ") << "[" << gap << "]";
            EXPECT_NE(k.text[next.start], ' ');  // single blanks here: none starts a line
            joined += gap;
            // Each line is as long as fits: the next word or letter would not.
            std::string more = gap.empty() ? k.text.substr(next.start, 1)
                                           : gap + k.text.substr(next.start, k.text.find(' ', next.start) - next.start);
            EXPECT_GT(Width(k.text.substr(line.start, line.length) + more), k.width - 20);
            // A line of one letter may be wider than the room it has, as in the 21-pixel case.
            if (line.length > 1) {
                EXPECT_LE(Width(k.text.substr(line.start, line.length)), k.width - 20);
            }
        }
        EXPECT_EQ(joined, k.text);
        root->DeleteChild(view);
    }
}

TEST_F(TextControls, CarriageReturnsAndPairsBreakLines) {
    const std::string text = "one\rtwo\r\nthree\r\rfour";
    TextView* view = View(300, 200, text);
    // A carriage return with a line feed counts as one break, while two carriage returns leave an
    // empty line between them.
    EXPECT_EQ(Lines(*view, text), (std::vector<std::string>{"one", "two", "three", "", "four"}));
    EXPECT_EQ(listener.log, (std::vector<std::string>{"10000 0"}));  // the text changed
}

TEST_F(TextControls, EnablingFollowsTheLinesAndTheirFit) {
    int32_t h = LineHeight();
    struct Case {
        std::string text;
        bool view, bar;
    };
    // An empty text disables both panes; 3 lines fit the 10-line height and need no bar; 40 do not
    // fit.
    const Case cases[] = {{"", false, false}, {Numbered(3), true, false}, {Numbered(40), true, true}};
    for (const Case& k : cases) {
        auto* group = Add(new ScrollingTextPane(6, window, &listener, 10, 10, 300, 10 * h, 16, 16));
        ASSERT_TRUE(group->CreatePanes());
        group->SetFont(2, 0, 12);
        group->SetText(k.text.empty() ? nullptr : TextBlock(k.text), static_cast<int32_t>(k.text.size()));
        group->PrepareShow();
        EXPECT_EQ(group->textView->enabled, k.view) << k.text.size();
        EXPECT_EQ(group->scrollBar->enabled, k.bar) << k.text.size();
        root->DeleteChild(group);
    }
}

TEST_F(TextControls, BadSizesDrawNothingOutsideAndAskNoNegativeLine) {
    // A view shorter than one line and a bar shorter than its three buttons.
    TextView* view = View(100, LineHeight() / 2, Numbered(5));
    EXPECT_EQ(view->visibleLines, 0);
    view->Command(204, 500);
    view->Command(203, 0);
    EXPECT_GE(view->firstLine, 0);
    BitmapPicture strip(16, 11 * 17);
    auto* bar = Add(new ScrollBar(4, window, &listener, 300, 0, 16, 40, 16, -1));
    bar->SetMedia(&strip, 0, 0);
    // 40 - 3 x 16 is negative, and the length is held at 0. The drag below therefore runs with no
    // distance to divide by.
    EXPECT_EQ(bar->TrackLength(), 0);
    bar->SetState(700);
    Press(308, 20);
    Move(308, 35);
    Release(308, 39);
    bar->Redraw(nullptr);
    for (auto& d : strip.drawn) {
        EXPECT_GE(d.y, 0);
        EXPECT_LE(d.y + d.height, 40);
    }
    // strip is a local variable and the bar stays in the window, so the bar must let go of the
    // picture first.
    bar->ClearMedia();
}

namespace {

// A caption with a hint at (200, 200) and another at the top of the window.
class Hints : public TextControls {
protected:
    void SetUp() override {
        TextControls::SetUp();
        folder.Write("HINTS.LST", "# id\ttext\r5\tOpen a station file\r7\tThe construction screen\r");
        HintList().SetName(":HINTS.LST");
        ASSERT_TRUE(HintList().Load());
        // One caption has room for a balloon above it; the other touches the top of the window and
        // forces the balloon below.
        for (auto [id, y, hint] : {std::tuple{1, 200, 5}, std::tuple{2, 0, 7}}) {
            auto* caption = Add(new TextPane(id, window, nullptr, 200, y, 160, 30, 2, -1));
            caption->SetText(hint == 5 ? "Stations" : "Construction");
            caption->SetFont(2, 0, 12);
            caption->SetColors({0, 65535, 0}, {0, 0, 0});
            caption->SetHintId(hint);
        }
    }
    void TearDown() override {
        // A failed assertion can leave a balloon open, and it has to go before the base TearDown
        // runs. Deleting null does nothing.
        delete hintWindow;
        HintList().Unload();
        HintList().SetName("");
        TextControls::TearDown();
    }
    void PointAt(int32_t x, int32_t y, bool down = false) {
        win32::InjectMouse(x, y, down, false);
        Pump();
    }
    Rect HintRect() {
        win32::RECT r{};
        win32::GetWindowRect(hintWindow->hwnd, &r);
        return {r.left, r.top, r.right, r.bottom};
    }
};

}  // namespace

TEST_F(Hints, TheBalloonOpensAboveOrBelowAfterTheDelayAndClosesOnAClick) {
    char text[64];
    HintText(7, text, sizeof text);
    EXPECT_STREQ(text, "The construction screen");
    struct Case {
        int32_t x, y, hint;
        const char* text;
    };
    for (const Case& k : {Case{250, 215, 5, " Open a station file "}, Case{230, 10, 7, " The construction screen "}}) {
        SCOPED_TRACE(k.hint);
        Clock(10000);
        PointAt(k.x, k.y);
        // 500 ms after the pointer arrived is still too early; the balloon needs more than 500 and
        // opens at 10501.
        Clock(10500);
        UpdateHoverHint();
        EXPECT_EQ(hintWindow, nullptr);
        Clock(10501);
        UpdateHoverHint();
        ASSERT_NE(hintWindow, nullptr);
        // The case text includes the blank added on either side, and the balloon is 2 pixels
        // larger than the text in both directions.
        int32_t width = Width(k.text) + 2, height = LineHeight() + 2;
        Rect r = HintRect();
        EXPECT_EQ(r.left, k.x);
        EXPECT_EQ(r.right - r.left, width);
        EXPECT_EQ(r.bottom - r.top, height);
        // Above the pane when there is room, else below it.
        EXPECT_EQ(r.top, k.hint == 5 ? 200 - height : 30);
        if (k.hint == 5) ExpectScreenMatches("hint_balloon.png");
        PointAt(k.x, k.y, true);
        PointAt(k.x, k.y, false);
        UpdateHoverHint();
        EXPECT_EQ(hintWindow, nullptr);
        // Lies outside both captions, so the next case begins with a fresh hover.
        PointAt(600, 450);
    }
}

TEST_F(Hints, AnyKeyEndsTheBalloonsModalRun) {
    BevelTextPane pane(0, window);
    pane.modalDone = false;
    pane.KeyDown('A', 0);
    EXPECT_TRUE(pane.modalDone);
    EXPECT_EQ(pane.modalResult, -1);
    win32::SIZE none = pane.FitToText(*window);
    EXPECT_EQ(none.cx, 0);  // no text: nothing to fit
}

TEST_F(TextControls, ACaptionWiderThanItsPaneStartsAtTheLeftWhateverItsAlignment) {
    // Left, right and centred captions in panes one above the other; a short one too.
    struct Case {
        const char* text;
        int32_t alignment;
    };
    const Case cases[] = {{"A caption much wider than its pane", 0}, {"A caption much wider than its pane", 1},
                          {"A caption much wider than its pane", 2}, {"Short", 2}};
    for (int32_t i = 0; i < 4; ++i) {
        auto* caption = Add(new TextPane(i, window, nullptr, 10, 10 + 30 * i, 60, 30, cases[i].alignment, -1));
        caption->SetFont(2, 0, 12);
        caption->SetColors({0, 65535, 0}, {0, 0, 0});
        caption->SetText(cases[i].text);
        caption->Redraw(nullptr);
    }
    auto greens = [&](int32_t pane) {
        std::vector<uint16_t> out;
        for (const RGB16& p : Pixels({10, 10 + 30 * pane, 70, 40 + 30 * pane})) out.push_back(p.green);
        return out;
    };
    std::vector<uint16_t> left = greens(0);
    // Aligned right or centred, a text wider than the pane would start left of it and lose its
    // beginning; equal pixels show that both start at the left edge instead.
    EXPECT_EQ(greens(1), left);
    EXPECT_EQ(greens(2), left);
    // The short one is centred: as much room on either side, within a pixel.
    std::vector<uint16_t> shortOne = greens(3);
    int32_t first = 60, last = -1;
    for (size_t i = 0; i < shortOne.size(); ++i) {
        if (shortOne[i] <= 30000) continue;
        int32_t x = static_cast<int32_t>(i % 60);
        first = std::min(first, x);
        last = std::max(last, x);
    }
    // An odd pixel goes to the right: a width of 31 leaves 14 on the left and 15 on the right. The
    // tolerances leave room for blank columns at the ends of the letters.
    int32_t w = Width("Short");
    EXPECT_NEAR(first, (60 - w) / 2, 2);
    EXPECT_NEAR(59 - last, 60 - w - (60 - w) / 2, 3);
}
