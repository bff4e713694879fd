// The panoramic view in a window of the headless display: picking against the test's own
// camera model and hotspot cells, dragging and zooming on a stepping clock, scripted actions
// against an independent spherical interpolation, partial repaints, tooltips and damaged maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "station/tests/panorama_fixture.h"
#include "station/vr_view.h"

using namespace panorama_test;
using station::VRView;
using station::ViewRecord;

namespace {

constexpr int kMapWidth = 360, kMapHeight = 180;

// A view that records its clicks and gives hotspots 5 and 7 a tooltip.
struct RecordingView : VRView {
    using VRView::VRView;
    void HotspotClicked(int32_t id) override { clicked.push_back(id); }
    int32_t GetHotspotText(int32_t id, char* buffer, int32_t size) override {
        auto it = texts.find(id);
        std::snprintf(buffer, static_cast<size_t>(size), "%s", it == texts.end() ? "" : it->second.c_str());
        return 6;
    }
    std::vector<int32_t> clicked;
    std::map<int32_t, std::string> texts{{5, "Hatch to the laboratory"}, {7, "Window"}};
};

// Rows 80 to 100: hotspot 5 over columns 100-119, 6 over 130 alone, then ids 0 and 255.
// Rows 20 to 160 elsewhere: hotspot 7 over columns 300-339 (the actions' own hotspot).
scenewriter::Hotspots TestMap(std::vector<scenewriter::HotspotAction> actions = {}) {
    scenewriter::Hotspots h;
    h.width = kMapWidth;
    h.height = kMapHeight;
    h.spansPerRow = 4;
    h.firstRow = 20;
    h.lastRow = 160;
    h.actions = std::move(actions);
    for (int row = 20; row <= 160; ++row) {
        std::vector<scenewriter::HotspotSpan> spans;
        if (row >= 80 && row <= 100) spans = {{100, 119, 5}, {130, 130, 6}, {200, 210, 0}, {220, 229, 255}};
        if (row >= 20 && row <= 160) spans.insert(spans.begin(), {300, 339, 7});
        if (spans.size() > 4) spans.resize(4);
        h.rows.push_back(spans);
    }
    return h;
}

scenewriter::Scene TestScene(std::vector<scenewriter::HotspotAction> actions = {}, bool hotspots = true) {
    scenewriter::Scene s;
    s.models = {Room({0xC04040, 0x40C040, 0x4040C0, 0xC0C040, 0x40C0C0, 0xC040C0}),
                Room({0xFFFFFF, 0x808080})};
    s.models[0].hasHotspots = hotspots;
    s.models[0].hotspots = TestMap(std::move(actions));
    // View 1 at the start, view 2 in the second model, view 3 of a node the file does not hold.
    s.views = {{1, 0.0, 0.0, 0.625}, {2, 1.0, -0.5, 1.5}, {5, 2.0, 0.2, 1.0}};
    return s;
}

class Panorama : public PanoramaWindow {
protected:
    void SetUp() override {
        PanoramaWindow::SetUp();
        Clock(10000);
    }
    void TearDown() override {
        delete view;  // before its media
        view = nullptr;
        PanoramaWindow::TearDown();
    }
    // The view over the pane's place under the menu strip, laid out with the scene.
    void Open(const scenewriter::Scene& scene) {
        WriteScene("TEST.PVX", scene);
        Anim3DMedia* media = LoadScene("TEST.PVX");
        view = new RecordingView(0, window, nullptr, 0, 20, 640, 460, -1);
        Add(view);
        view->SetModel(media);
        ASSERT_TRUE(view->Layout());
        window->Redraw(nullptr);
    }
    // The pointer to the window point of a direction for the view's current aim.
    std::pair<int32_t, int32_t> Aim(const Direction& d) {
        auto [x, y] = PixelOf(d, view->yaw, view->pitch, view->focal, 640, 460);
        return {x, y + 20};
    }
    void Click(int32_t x, int32_t y) {
        Move(x, y);
        Move(x, y);
        Press(x, y);
        Release(x, y);
    }
    // Polls every `step` ms until the actions end or `limit` ms pass; the end's time.
    uint32_t RunUntilIdle(uint32_t from, uint32_t step, uint32_t limit) {
        for (uint32_t t = from; t <= from + limit; t += step) {
            Clock(t);
            view->Poll();
            if (!view->actionRunning) return t;
        }
        return 0;
    }

    RecordingView* view = nullptr;
};

TEST_F(Panorama, APickLandsInTheSpanOfTheCellUnderThePointer) {
    ASSERT_NO_FATAL_FAILURE(Open(TestScene()));
    struct Case {
        double column, row;
        int32_t expected;  // -1 none
    } cases[] = {
        {100, 90, 5},  {119, 90, 5}, {120, 90, -1}, {99, 90, -1},   // both edges and one beyond
        {130, 90, 6},  {131, 90, -1}, {129, 90, -1},                 // a span of one column
        {110, 80, 5},  {110, 100, 5}, {110, 79, -1}, {110, 101, -1},  // first and last row, beyond
        {205, 90, -1}, {225, 90, -1},                                // ids 0 and 255 are never hotspots
        {320, 19, -1}, {320, 20, 7},  {320, 160, 7}, {320, 161, -1},  // outside firstRow..lastRow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "column " << c.column << " row " << c.row);
        const Direction d = CellCentre(c.column, c.row, kMapWidth, kMapHeight);
        // Aim a little off the cell, so that the pointer is not at the pane's centre.
        view->yaw = M_PI - (c.column + 0.5) / kMapWidth * 2 * M_PI + 0.07;
        view->pitch = std::asin(d.y) - 0.03;
        view->focal = 520;
        auto [x, y] = PixelOf(d, view->yaw, view->pitch, view->focal, 640, 460);
        ASSERT_TRUE(x >= 0 && x < 640 && y >= 0 && y < 460) << x << ", " << y;
        view->PickHotspot(x, y);
        EXPECT_EQ(view->hoverHotspot, c.expected);
    }
    EXPECT_FALSE(view->IsHotspotEnabled(0));
    EXPECT_FALSE(view->IsHotspotEnabled(255));
    EXPECT_TRUE(view->IsHotspotEnabled(254));
    // A disabled hotspot counts as none.
    view->EnableHotspot(5, false);
    view->yaw = M_PI - 110.5 / kMapWidth * 2 * M_PI;
    view->pitch = 0;
    auto [x, y] = PixelOf(CellCentre(110, 90, kMapWidth, kMapHeight), view->yaw, 0, view->focal, 640, 460);
    view->PickHotspot(x, y);
    EXPECT_EQ(view->hoverHotspot, -1);
    view->EnableAllHotspots();
    view->PickHotspot(x, y);
    EXPECT_EQ(view->hoverHotspot, 5);
}

TEST_F(Panorama, DraggingTurnsFromThePressPointAndZoomsWithCtrlAndAlt) {
    ASSERT_NO_FATAL_FAILURE(Open(TestScene()));
    view->yaw = 1.0;
    view->pitch = 0.0;
    view->focal = 400.0;
    MouseAt(320, 250, 0, false, 1);
    MouseAt(320, 250, 0, true, 0);
    ASSERT_TRUE(view->dragging);
    struct Step {
        int32_t x, y, modifiers;
        double yaw, pitch, focal;
        int32_t cursor;
    } steps[] = {
        // dx / focal x 0.3 per move, from the press point each time.
        {340, 250, 0, 1.0 - 20 / 400.0 * 0.3, 0.0, 400, 3},
        {340, 250, 0, 1.0 - 40 / 400.0 * 0.3, 0.0, 400, 3},
        {300, 250, 0, 1.0 - 40 / 400.0 * 0.3 + 20 / 400.0 * 0.3, 0.0, 400, 2},
        {320, 290, 0, 1.0 - 20 / 400.0 * 0.3, -40 / 400.0 * 0.3, 400, 5},
        {321, 240, 0, 1.0 - 21 / 400.0 * 0.3, -30 / 400.0 * 0.3, 400, 4},
        // Ctrl zooms in by 3% a move (and still turns), Alt out by the inverse.
        {320, 250, 2, 1.0 - 21 / 400.0 * 0.3, -30 / 400.0 * 0.3, 412, 3},
        {320, 250, 4, 1.0 - 21 / 400.0 * 0.3, -30 / 400.0 * 0.3, 400, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.x << ", " << s.y << " modifiers " << s.modifiers);
        MouseAt(s.x, s.y, s.modifiers, true, 1);
        EXPECT_NEAR(view->yaw, s.yaw, 1e-12);
        EXPECT_NEAR(view->pitch, s.pitch, 1e-12);
        EXPECT_NEAR(view->focal, s.focal, 1e-9);
        EXPECT_EQ(view->cursorId, s.cursor);
    }
    // Dragging up without end: the pitch stops at a right angle up; down, at one down.
    for (int i = 0; i < 40; ++i) MouseAt(320, 50, 0, true, 1);
    EXPECT_EQ(view->pitch, M_PI / 2);
    for (int i = 0; i < 80; ++i) MouseAt(320, 450, 0, true, 1);
    EXPECT_EQ(view->pitch, -M_PI / 2);
    // Dragging left turns the yaw on past a whole turn, which wraps into 0 .. 2 pi.
    for (int i = 0; i < 200; ++i) {
        MouseAt(100, 250, 0, true, 1);
        ASSERT_GE(view->yaw, 0.0);
        ASSERT_LE(view->yaw, 6.283185307178);
    }
    for (int i = 0; i < 100; ++i) MouseAt(320, 250, 2, true, 1);
    EXPECT_EQ(view->focal, 2000.0);
    for (int i = 0; i < 100; ++i) MouseAt(320, 250, 4, true, 1);
    EXPECT_EQ(view->focal, 265.0);
    MouseAt(320, 250, 0, false, 2);
    EXPECT_FALSE(view->dragging);
}

TEST_F(Panorama, AClickIsAPressAndReleaseInPlaceHoweverLongHeld) {
    ASSERT_NO_FATAL_FAILURE(Open(TestScene()));
    view->yaw = M_PI - 110.5 / kMapWidth * 2 * M_PI;
    const double startYaw = view->yaw;
    auto [x, y] = Aim(CellCentre(110, 90, kMapWidth, kMapHeight));
    struct Case {
        const char* what;
        int32_t dx, dy;
        uint32_t moveAfter, releaseAfter;
        bool click;
    } cases[] = {
        {"held five seconds without moving", 0, 0, 0, 5000, true},
        {"a move of five pixels at once", 5, 0, 10, 20, true},
        {"a move of five pixels at 200 ms", 0, -5, 200, 210, true},
        {"a move of six pixels", 6, 0, 10, 20, false},
        {"a move of six pixels up", 0, -6, 10, 20, false},
        {"a move of one pixel at 201 ms", 1, 0, 201, 210, false},
    };
    uint32_t t = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->clicked.clear();
        view->yaw = startYaw;
        view->pitch = 0;
        view->focal = 400;
        Clock(t);
        Move(x, y);
        Move(x, y);
        ASSERT_EQ(view->hoverHotspot, 5);
        Press(x, y);
        if (c.dx || c.dy) {
            Clock(t + c.moveAfter);
            Move(x + c.dx, y + c.dy);
            Clock(t + c.moveAfter + 1);
            Move(x, y);  // back over the press point
        }
        Clock(t + c.releaseAfter);
        Release(x, y);
        EXPECT_EQ(view->clicked, c.click ? std::vector<int32_t>{5} : std::vector<int32_t>{});
        t += 10000;
    }
}

// Three unit vectors along the great circle from a to b: the spherical interpolation.
Direction Slerp(const Direction& a, const Direction& b, double s) {
    const double dot = a.x * b.x + a.y * b.y + a.z * b.z;
    const double omega = std::acos(std::max(-1.0, std::min(1.0, dot)));
    if (omega < 1e-12) return a;
    const double wa = std::sin((1 - s) * omega) / std::sin(omega), wb = std::sin(s * omega) / std::sin(omega);
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

// The view's aim as the turn reckons it: (cos yaw cos pitch, sin yaw cos pitch, sin pitch).
Direction AimOf(double yaw, double pitch) {
    return {std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
}

TEST_F(Panorama, ATurnFollowsTheGreatCircleForItsTimeAndEndsAtTheTarget) {
    const double k = 3.141592653589 / 180;
    const double fieldFocal = 640 / (2 * std::tan(60 * k / 2));
    // Every turn starts looking at yaw -140 degrees, where hotspot 7 is.
    struct Case {
        const char* what;
        int32_t yawDegrees, pitchDegrees, p4;
        uint32_t duration;  // 0: from the angle
    } cases[] = {
        {"a quarter turn with 2000 ms a half turn", -50, 0, 2000, 1000},
        {"up and round", -80, 45, 1000, 0},
        {"to where it looks already", -140, 0, 2000, 500},
        {"with a negative time", -50, 0, -2000, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete view;
        view = nullptr;
        DeleteMedia();
        ASSERT_NO_FATAL_FAILURE(Open(TestScene({{7, 1, c.yawDegrees, c.pitchDegrees, 60, c.p4}})));
        view->texts.clear();
        view->yaw = -140 * k;
        view->pitch = 0;
        view->focal = 400;
        const Direction begin = AimOf(view->yaw, 0);
        const Direction target = AimOf(c.yawDegrees * k, c.pitchDegrees * k);
        const double angle = std::acos(std::min(1.0, begin.x * target.x + begin.y * target.y + begin.z * target.z));
        const uint32_t length = c.duration ? c.duration : static_cast<uint32_t>(angle / M_PI * c.p4);
        auto [x, y] = Aim(CellCentre(320, 90, kMapWidth, kMapHeight));
        Clock(50000);
        Click(x, y);
        ASSERT_TRUE(view->actionRunning);
        for (uint32_t t = 0; t < length; t += 25) {
            Clock(50000 + t);
            view->Poll();
            ASSERT_TRUE(view->actionRunning) << t;
            const double s = static_cast<double>(t) / length;
            const Direction want = Slerp(begin, target, s);
            const Direction got = AimOf(view->yaw, view->pitch);
            EXPECT_NEAR(got.x, want.x, 1e-9) << t;
            EXPECT_NEAR(got.y, want.y, 1e-9) << t;
            EXPECT_NEAR(got.z, want.z, 1e-9) << t;
            EXPECT_NEAR(view->focal, s * fieldFocal + (1 - s) * 400, 1e-9) << t;
            EXPECT_TRUE(view->clicked.empty());
        }
        Clock(50000 + length);
        view->Poll();
        EXPECT_FALSE(view->actionRunning);
        const Direction end = AimOf(view->yaw, view->pitch);
        EXPECT_NEAR(end.x, target.x, 1e-9);
        EXPECT_NEAR(end.y, target.y, 1e-9);
        EXPECT_NEAR(end.z, target.z, 1e-9);
        EXPECT_NEAR(view->focal, fieldFocal, 1e-9);
        EXPECT_EQ(view->clicked, std::vector<int32_t>{7});
    }
}

TEST_F(Panorama, AHotspotRunsAtMostThreeOfItsActionsThenItsClick) {
    // Turns of ten degrees each, 100 ms apiece; the fourth never runs. Hotspot 5's action
    // between them is not hotspot 7's.
    ASSERT_NO_FATAL_FAILURE(Open(TestScene({{5, 1, 0, 0, 60, 1800},
                                            {7, 1, 10, 0, 60, 1800},
                                            {7, 1, 20, 0, 60, 1800},
                                            {7, 1, 30, 0, 60, 1800},
                                            {7, 1, 40, 0, 60, 1800}})));
    const Direction spot = CellCentre(320, 90, kMapWidth, kMapHeight);
    view->yaw = std::atan2(spot.z, spot.x);
    view->pitch = 0;
    auto [x, y] = Aim(spot);
    Clock(60000);
    Click(x, y);
    ASSERT_EQ(view->actionCount, 3);
    const uint32_t end = RunUntilIdle(60000, 20, 10000);
    ASSERT_NE(end, 0u);
    EXPECT_NEAR(view->yaw, 30 * 3.141592653589 / 180, 1e-9);
    EXPECT_EQ(view->clicked, std::vector<int32_t>{7});
}

TEST_F(Panorama, ARunningTurnKeepsItsActionsAndEndsWithTheHotspotClicked) {
    // Hotspot 7 turns the view by 160 degrees towards hotspot 5, which has a jump of its own.
    ASSERT_NO_FATAL_FAILURE(Open(TestScene({{5, 2, 2, 0, 0, 0}, {7, 1, 60, 0, 60, 2000}})));
    view->texts.clear();
    const double k = 3.141592653589 / 180;
    view->yaw = -140 * k;
    auto [x, y] = Aim(CellCentre(320, 90, kMapWidth, kMapHeight));
    Clock(65000);
    Click(x, y);
    ASSERT_TRUE(view->actionRunning);
    // Near the end the pointer comes over hotspot 5 and clicks it: the turn goes on unchanged.
    Clock(66600);
    view->Poll();
    auto [x5, y5] = Aim(CellCentre(110, 90, kMapWidth, kMapHeight));
    ASSERT_TRUE(x5 >= 0 && x5 < 640 && y5 >= 20 && y5 < 480) << x5 << ", " << y5;
    Click(x5, y5);
    EXPECT_EQ(view->hoverHotspot, 5);
    EXPECT_TRUE(view->actionRunning);
    ASSERT_NE(RunUntilIdle(66600, 10, 1000), 0u);
    EXPECT_EQ(scenes[0]->GetModelIndex(), 0);  // 5's jump did not run
    EXPECT_NEAR(view->yaw, 60 * k, 1e-9);
    EXPECT_EQ(view->clicked, std::vector<int32_t>{7});
}

TEST_F(Panorama, LimitsKeepTheFieldInsideTheirRange) {
    ASSERT_NO_FATAL_FAILURE(Open(TestScene()));
    // At focal 400 the half fields are atan(460 / 800) vertically and atan(640 / 800) across.
    const double hv = std::atan(460.0 / 800), hh = std::atan(640.0 / 800);
    struct Case {
        double yawLimit, pitchLimit, minFocal, maxFocal;
        double yaw, pitch, focal;
        double wantYaw, wantPitch, wantFocal;
    } cases[] = {
        {0, 1.2, 0, 0, 0.5, 1.0, 400, 0.5, 1.2 - hv, 400},           // looking up past the limit
        {0, 1.2, 0, 0, 0.5, -1.0, 400, 0.5, hv - 1.2, 400},          // and down
        {0, 1.2, 0, 0, 0.5, 0.3, 400, 0.5, 0.3, 400},                // inside
        {0, 0.5, 0, 0, 0.5, 0.3, 400, 0.5, 0.0, 400},                // a range narrower than the field
        {1.0, 0, 0, 0, 5.5, 0, 400, 2 * M_PI - (1.0 - hh), 0, 400},  // yaw -0.78 held at -(1 - h)
        {1.0, 0, 0, 0, 0.9, 0, 400, 1.0 - hh, 0, 400},
        {0, 0, 300, 1000, 0, 0, 2500, 0, 0, 1000},
        {0, 0, 300, 1000, 0, 0, 100, 0, 0, 300},
    };
    for (const Case& c : cases) {
        view->SetLimits(c.yawLimit, c.pitchLimit, c.minFocal, c.maxFocal);
        view->yaw = c.yaw;
        view->pitch = c.pitch;
        view->focal = c.focal;
        view->ApplyLimits();
        EXPECT_NEAR(view->yaw, c.wantYaw, 1e-9) << c.yaw;
        EXPECT_NEAR(view->pitch, c.wantPitch, 1e-9) << c.pitch;
        EXPECT_NEAR(view->focal, c.wantFocal, 1e-9) << c.focal;
    }
}

TEST_F(Panorama, AnAnimationActionWaitsUntilTheAnimationStops) {
    scenewriter::Scene scene = TestScene({{7, 0, 8, 0, 0, 0}});
    // One polygon of the front face plays four frames of 100 ms once, hidden until shown.
    scenewriter::Polygon& p = scene.models[0].polygons[5];
    p.flags = scenewriter::kAnimated;
    p.animId = 7;
    p.frameCount = 4;
    p.frameDuration = 100;
    p.frameHeight = 4;
    ASSERT_NO_FATAL_FAILURE(Open(scene));
    const Direction spot = CellCentre(320, 90, kMapWidth, kMapHeight);
    view->yaw = std::atan2(spot.z, spot.x);
    auto [x, y] = Aim(spot);
    Clock(70000);
    EXPECT_FALSE(view->IsAnimationPlaying(7));
    Click(x, y);
    ASSERT_TRUE(view->actionRunning);
    EXPECT_TRUE(view->IsAnimationPlaying(7));
    bool sawPlaying = false;
    for (uint32_t t = 70000; t < 72000; t += 10) {
        Clock(t);
        const bool playing = view->IsAnimationPlaying(7);
        sawPlaying |= playing;
        view->Poll();
        if (playing) {
            ASSERT_TRUE(view->actionRunning) << t;
            ASSERT_TRUE(view->clicked.empty()) << t;
        }
        if (!view->actionRunning) break;
    }
    EXPECT_TRUE(sawPlaying);
    EXPECT_FALSE(view->actionRunning);
    EXPECT_FALSE(view->IsAnimationPlaying(7));
    EXPECT_EQ(view->clicked, std::vector<int32_t>{7});
}

TEST_F(Panorama, AJumpSelectsTheStoredViewsModelAndShowsItThroughATransition) {
    ASSERT_NO_FATAL_FAILURE(Open(TestScene({{7, 2, 2, 0, 0, 0}})));
    const Direction spot = CellCentre(320, 90, kMapWidth, kMapHeight);
    view->yaw = std::atan2(spot.z, spot.x);
    auto [x, y] = Aim(spot);
    Clock(80000);
    Move(x, y);
    Move(x, y);
    Press(x, y);
    // The transition runs on the clock: one millisecond a reading.
    win32::SetSteppingClock(80000, 1);
    Release(x, y);
    const uint32_t after = win32::GetTickCount();
    Clock(after);
    EXPECT_GE(after - 80000, 1000u);  // a transition of 1000 ms ran
    EXPECT_FALSE(view->actionRunning);
    EXPECT_TRUE(view->clicked.empty());
    EXPECT_EQ(scenes[0]->GetModelIndex(), 1);
    EXPECT_DOUBLE_EQ(view->yaw, 1.0);
    EXPECT_DOUBLE_EQ(view->pitch, -0.5);
    EXPECT_DOUBLE_EQ(view->focal, 640 * 1.5);
    ViewRecord record;
    view->GetViewRecord(record);
    EXPECT_EQ(record.node, 2);
    EXPECT_DOUBLE_EQ(record.zoom, 1.5);
    // The second model is white and greys, the first in colours: the screen shows the second.
    const std::vector<uint32_t> screen = Screen();
    int grey = 0;
    for (int i = 640 * 20; i < 640 * 480; ++i) {
        const uint32_t p = screen[static_cast<size_t>(i)];
        const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
        grey += std::abs(r - g) <= 12 && std::abs(g - b) <= 12;
    }
    EXPECT_GT(grey, 640 * 460 * 95 / 100);
    // A stored view of a node the file does not hold is ignored; one beyond the records too.
    view->GoToView(2);
    EXPECT_EQ(scenes[0]->GetModelIndex(), 1);
    EXPECT_DOUBLE_EQ(view->yaw, 1.0);
    view->GoToView(3);
    EXPECT_DOUBLE_EQ(view->yaw, 1.0);
    view->GoToView(0);
    EXPECT_EQ(scenes[0]->GetModelIndex(), 0);
    EXPECT_DOUBLE_EQ(view->yaw, 0.0);
    EXPECT_DOUBLE_EQ(view->focal, 400.0);
}

TEST_F(Panorama, APollRepaintsOnlyWhatTheAnimationChanged) {
    scenewriter::Scene scene = TestScene();
    // The polygon straight ahead at yaw 0 (the face at x = 100, cells of 50): it plays.
    scenewriter::Model& room = scene.models[0];
    size_t ahead = 0;
    for (size_t i = 0; i < room.polygons.size(); ++i) {
        const auto& v = room.vertices[static_cast<size_t>(room.polygons[i].vertices[0])];
        if (v.x == 100 && v.y == -50 && v.z == -50) ahead = i;
    }
    scenewriter::Polygon& p = room.polygons[ahead];
    p.flags = scenewriter::kVisible | scenewriter::kAnimated | scenewriter::kLooping | scenewriter::kPlaying;
    p.animId = 3;
    p.frameCount = 4;
    p.frameDuration = 100;
    p.frameHeight = 4;
    ASSERT_NO_FATAL_FAILURE(Open(scene));
    view->yaw = 0;
    view->pitch = 0;
    view->focal = 400;
    Clock(90000);
    view->Render();
    view->DrawToWindow(nullptr);
    // Paint the pane's place over on the screen: a repaint of the whole pane would erase it.
    win32::HDC dc = win32::GetDC(window->hwnd);
    win32::HBRUSH magenta = win32::CreateSolidBrush(win32::RGB(255, 0, 255));
    win32::RECT all{0, 20, 640, 480};
    win32::FillRect(dc, &all, magenta);
    win32::DeleteObject(magenta);
    win32::ReleaseDC(window->hwnd, dc);
    Clock(90150);
    view->Poll();
    const std::vector<uint32_t> screen = Screen();
    // The polygon spans (0..50, -50..0) of the face at distance 100: its corners are
    // y 0..0.5 and z -0.5..0 of the focal length from the centre. Screen right is -z... so
    // the test reckons its box with its own camera model.
    int minX = 640, maxX = -1, minY = 480, maxY = -1;
    for (double py : {-50.0, 0.0})
        for (double pz : {-50.0, 0.0}) {
            auto [sx, sy] = PixelOf({100, py, pz}, 0, 0, 400, 640, 460);
            minX = std::min(minX, sx), maxX = std::max(maxX, sx);
            minY = std::min(minY, sy + 20), maxY = std::max(maxY, sy + 20);
        }
    int repainted = 0, strayInside = 0, strayOutside = 0;
    for (int y = 20; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool isMagenta = screen[static_cast<size_t>(y) * 640 + x] == 0xFF00FF;
            const bool inside = x > minX + 2 && x < maxX - 2 && y > minY + 2 && y < maxY - 2;
            const bool near = x >= minX - 2 && x <= maxX + 2 && y >= minY - 2 && y <= maxY + 2;
            if (inside) strayInside += isMagenta;
            if (!near) strayOutside += !isMagenta;
            repainted += !isMagenta;
        }
    EXPECT_EQ(strayInside, 0);
    EXPECT_EQ(strayOutside, 0);
    EXPECT_GT(repainted, (maxX - minX) * (maxY - minY) / 2);
}

TEST_F(Panorama, ATooltipShowsAfterASecondStillOverAHotspotInsideThePane) {
    ASSERT_NO_FATAL_FAILURE(Open(TestScene()));
    // The paper colour as the 16-bit screen keeps it.
    const uint32_t paper = 0xF8FCD8;
    auto paperBox = [&](Rect& box) {
        window->Update();
        Pump();
        const std::vector<uint32_t> screen = Screen();
        box = {640, 480, -1, -1};
        int n = 0;
        for (int32_t y = 20; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x) {
                if ((screen[static_cast<size_t>(y) * 640 + x] & 0xF8FCF8) != paper) continue;
                ++n;
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
            }
        return n;
    };
    struct Case {
        const char* what;
        double column;  // of hotspot 7's columns 300-339, at the pane's edge
        bool right, bottom;
    } cases[] = {
        {"in the middle", 320, false, false},
        {"at the right edge", 320, true, false},
        {"at the bottom right corner", 320, true, true},
    };
    uint32_t t = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Direction spot = CellCentre(c.column, 90, kMapWidth, kMapHeight);
        // Aim so that the spot lands at the pane's edge where asked.
        view->yaw = std::atan2(spot.z, spot.x) + (c.right ? 0.6 : 0.0);
        view->pitch = c.bottom ? 0.5 : 0.0;
        view->focal = 400;
        view->Render();
        auto [x, y] = Aim(spot);
        ASSERT_TRUE(x >= 0 && x < 640 && y >= 20 && y < 480);
        Clock(t);
        Move(1, 25);
        Move(x, y);
        Move(x, y);
        ASSERT_EQ(view->hoverHotspot, 7);
        EXPECT_FALSE(view->tooltipShown);
        Clock(t + 1000);
        view->Poll();
        EXPECT_FALSE(view->tooltipShown);
        Clock(t + 1001);
        view->Poll();
        ASSERT_TRUE(view->tooltipShown);
        EXPECT_STREQ(view->tooltip, "Window");
        Rect box;
        ASSERT_GT(paperBox(box), 50);
        EXPECT_GE(box.left, 0);
        EXPECT_LE(box.right, 640);
        EXPECT_GE(box.top, 20);
        EXPECT_LE(box.bottom, 480);
        if (!c.right) {
            EXPECT_GE(box.left, x + 16);  // beside the pointer
        } else {
            EXPECT_LE(box.right, x - 16);  // turned to the pointer's left
        }
        if (!c.bottom) {
            EXPECT_LE(box.top, y + 1);
        } else {
            EXPECT_EQ(box.bottom, 479);  // moved up to end at the pane's bottom, its dark edge last
        }
        // The next move hides it.
        Move(x + 1, y);
        EXPECT_FALSE(view->tooltipShown);
        EXPECT_EQ(paperBox(box), 0);
        t += 10000;
    }
}

TEST_F(Panorama, AModelWithoutHotspotMapShowsNoHotspotAndNoTooltip) {
    ASSERT_NO_FATAL_FAILURE(Open(TestScene({}, false)));
    const Direction spot = CellCentre(320, 90, kMapWidth, kMapHeight);
    view->yaw = std::atan2(spot.z, spot.x);
    auto [x, y] = Aim(spot);
    Clock(110000);
    Move(x, y);
    Move(x, y);
    EXPECT_EQ(view->hoverHotspot, -1);
    Clock(113000);
    view->Poll();
    EXPECT_FALSE(view->tooltipShown);
    Click(x, y);
    EXPECT_TRUE(view->clicked.empty());
}

TEST_F(Panorama, OnAnEightBitDisplayTheViewDrawsThroughThePalette) {
    ASSERT_NO_FATAL_FAILURE(Open(TestScene()));
    view->yaw = 0.4;
    view->pitch = 0.2;
    auto shot = [&] {
        view->Render();
        root->Redraw(nullptr);
        window->Update();
        Pump();
        return Screen();
    };
    SurfaceDesc surface{};
    ASSERT_TRUE(view->dib->GetSurfaceDesc(surface));
    EXPECT_EQ(surface.bitsPerPixel, 16);
    const std::vector<uint32_t> deep = shot();
    ASSERT_TRUE(win32::SetScreenMode(640, 480, 8));
    ASSERT_TRUE(view->Layout());
    ASSERT_TRUE(view->dib->GetSurfaceDesc(surface));
    EXPECT_EQ(surface.bitsPerPixel, 8);
    const std::vector<uint32_t> shallow = shot();
    // The same room, each pixel the palette's approximation of its colour.
    int64_t difference = 0;
    for (size_t i = 640 * 20; i < deep.size(); ++i)
        for (int shift : {0, 8, 16})
            difference += std::abs(static_cast<int>((deep[i] >> shift) & 0xFF) - static_cast<int>((shallow[i] >> shift) & 0xFF));
    EXPECT_LT(difference / (640 * 460 * 3), 24);
    int black = 0;
    for (size_t i = 640 * 20; i < shallow.size(); ++i) black += shallow[i] == 0;
    EXPECT_LT(black, 640 * 460 / 100);
    win32::SetScreenMode(640, 480, 16);
}

// The map's header fields: offsets from the chunk's start.
enum Field { kWidth = 6, kHeight = 8, kSpansPerRow = 10, kFirstRow = 12, kLastRow = 14, kActionCount = 16 };

TEST_F(Panorama, AHotspotMapThatDoesNotFitItsChunkGivesNoHotspots) {
    struct Case {
        const char* what;
        int field;
        int16_t value;
        bool hotspots;
    } cases[] = {
        {"as written", kWidth, kMapWidth, true},
        {"more actions than the chunk holds", kActionCount, 2000, false},
        {"a negative action count", kActionCount, -1, false},
        {"more span slots a row than the chunk holds", kSpansPerRow, 400, false},
        {"rows past the chunk", kLastRow, 1000, false},
        {"no width", kWidth, 0, false},
        {"no height", kHeight, 0, false},
        {"a negative width", kWidth, -360, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete view;
        view = nullptr;
        DeleteMedia();
        std::vector<scenewriter::ModelPlace> places;
        std::string bytes = scenewriter::SceneBytes(TestScene({{7, 2, 1, 0, 0, 0}}), &places);
        std::memcpy(bytes.data() + places[0].hotsData + c.field, &c.value, 2);
        folder.Write("MEDIA/VRMODELS/TEST.PVX", bytes);
        Anim3DMedia* media = LoadScene("TEST.PVX");
        view = new RecordingView(0, window, nullptr, 0, 20, 640, 460, -1);
        Add(view);
        view->SetModel(media);
        ASSERT_TRUE(view->Layout());
        const Direction spot = CellCentre(320, 90, kMapWidth, kMapHeight);
        view->yaw = std::atan2(spot.z, spot.x);
        auto [x, y] = PixelOf(spot, view->yaw, 0, 400, 640, 460);
        view->PickHotspot(x, y);
        EXPECT_EQ(view->hoverHotspot, c.hotspots ? 7 : -1);
    }
}

// A short chunk: fewer than the header's bytes.
TEST_F(Panorama, AHotspotMapShorterThanItsHeaderGivesNoHotspots) {
    scenewriter::Scene scene = TestScene();
    scene.models[0].hotspots = {};
    scene.models[0].hotspots.width = kMapWidth;
    std::vector<scenewriter::ModelPlace> places;
    std::string bytes = scenewriter::SceneBytes(scene, &places);
    // The map of a header alone is 18 bytes; cut it to 10 by making its chunk claim so.
    uint32_t size;
    std::memcpy(&size, bytes.data() + places[0].hotsData - 4, 4);
    ASSERT_EQ(size, 18u);
    const uint32_t shorter = 10;
    std::memcpy(bytes.data() + places[0].hotsData - 4, &shorter, 4);
    folder.Write("MEDIA/VRMODELS/TEST.PVX", bytes);
    Anim3DMedia* media = LoadScene("TEST.PVX");
    view = new RecordingView(0, window, nullptr, 0, 20, 640, 460, -1);
    Add(view);
    view->SetModel(media);
    ASSERT_TRUE(view->Layout());
    view->PickHotspot(320, 230);
    EXPECT_EQ(view->hoverHotspot, -1);
}

}  // namespace
