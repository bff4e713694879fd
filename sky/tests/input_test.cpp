// Keys and the mouse of a host window through the platform's message queue into the library's
// five input exports: pans, zoom limits, the rubber-band box and the double click.
#include <cmath>
#include <cstring>
#include <vector>

#include <erfa.h>
#include <gtest/gtest.h>

#include "platform/win32/display.h"
#include "platform/win32/user.h"
#include "sky/engine/selection.h"
#include "sky/tests/erfa_places.h"
#include "sky/tests/layer_view.h"

namespace {

using namespace sky;

// Drives the library as a host window would: injected keys and mouse moves are queued, Pump
// dispatches them, and this procedure hands them to the input exports. The tests set up the view
// in the shared SkyState, send input and read the same fields back. Draw has to come before input
// that turns screen points into sky positions, because those mappings belong to the last frame
// drawn. Beeps, counted by the headless platform, show which input was refused.
LRESULT Host(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
        case WM_KEYDOWN: VestraKeyDown(w, static_cast<uint16_t>(wParam)); return 0;
        case WM_LBUTTONDOWN: VestraDoMouseDown(w, &p); return 0;
        case WM_MOUSEMOVE: VestraDoMouseMove(w, &p); return 0;
        case WM_LBUTTONUP: VestraDoMouseUp(w); return 0;
        case WM_LBUTTONDBLCLK: VestraDoDoubleClick(&p); return 0;
        default: return DefWindowProc(w, message, wParam, lParam);
    }
}

class Input : public sky_test::HeadlessLayerView {
protected:
    void SetUp() override {
        HeadlessLayerView::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested here. window_ and sky_ then stay null.
        if (HasFatalFailure()) return;
        WNDCLASS wc{};
        wc.lpfnWndProc = Host;
        wc.lpszClassName = "Test:Sky";
        RegisterClass(&wc);
        SetScreenSize(640, 480);
        // A popup has no border or caption, so the client area is the full 600 by 432 that the
        // tests use for the diagonal and for the centre (300, 216).
        window_ = CreateWindow("Test:Sky", "sky", WS_POPUP | WS_VISIBLE, 0, 0, 600, 432, nullptr, nullptr, nullptr,
                               nullptr);
        SetActiveWindow(window_);
        SetFocus(window_);
        Pump();
        sky_ = GetSkyDataPtr();
        sky_->View.Projection = sky_->View.PreviousProjection = 2;
        sky_->View.TimeTracking = 0;
        sky_->PanStep = 0.1;
        sky_->ZoomRadius = 640;
        // 0xFFFF means that no object is locked; it is also what the field holds after a lock is
        // released.
        sky_->LockedObjectNumber = 0xFFFF;
        sky_->LockState = 0;
        Draw();
        HeadlessClearShown();
    }
    void TearDown() override {
        // A test that stopped at a failed ASSERT may have left the button down. It is let go and
        // the queue emptied while the window still exists.
        InjectMouse(700, 470, false, false);
        Pump();
        ReleaseCapture();
        // The window goes before its class, because a class with a window left cannot be
        // unregistered.
        if (window_) DestroyWindow(window_);
        UnregisterClass("Test:Sky", nullptr);
        HeadlessLayerView::TearDown();
    }
    // Empties the queue without waiting. PM_REMOVE does not take WM_PAINT out while part of the
    // window is invalid, so the window is validated here; otherwise the loop would get the same
    // message for ever. Host never sees a paint.
    void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_PAINT) {
                ValidateRect(msg.hwnd, nullptr);
                continue;
            }
            DispatchMessage(&msg);
        }
    }
    void Key(int vk) {
        InjectKey(vk, true, 0);
        Pump();
        InjectKey(vk, false, 0);
        Pump();
    }
    // Drags from the first corner to the second by way of the middle. The export for the release
    // takes no point, so the last corner has to arrive as a move with the button still down before
    // the button goes up.
    void Box(int x1, int y1, int x2, int y2) {
        InjectMouse(x1, y1, true, false);
        Pump();
        InjectMouse((x1 + x2) / 2, (y1 + y2) / 2, true, false);
        Pump();
        InjectMouse(x2, y2, true, false);
        Pump();
        InjectMouse(x2, y2, false, false);
        Pump();
    }
    // One frame of the library's own raster, so that the mappings of the view are current.
    void Draw() {
        sky_->Flags.RedrawNeeded = sky_->Flags.RecomputeNeeded = 1;
        Vestra(nullptr, dc_, &frame_);
    }
    // Reads every third pixel both ways, 200 by 144 of them. Rows 60 and 210, where the drag in
    // TheBoxLeavesTheWindowAsItWas starts and ends, are among them; columns 50 and 290 are not.
    std::vector<COLORREF> WindowPixels() {
        HDC dc = GetDC(window_);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 432; y += 3)
            for (int x = 0; x < 600; x += 3) pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(window_, dc);
        return pixels;
    }

    HWND window_ = nullptr;
    SkyState* sky_ = nullptr;
};

// One key press: the view before it, the view wanted after it and the beeps it gives. Angles are
// in radians.
struct KeyCase {
    const char* what;
    uint8_t projection;
    int key;
    double ra, dec;
    int32_t zoom;
    double wantRa, wantDec;
    int32_t wantZoom;
    int beeps;
};

constexpr double kHalfPi = 1.5707963267948966;

// PanStep is 0.1, so left from 6.2 gives 6.3, which passes 2π and wraps to 0.0168, and up from
// 1.55 would give 1.65 and is held at π/2. Plus adds a tenth, 1000 to 1100; from 6399000 that
// would pass the ceiling of 9999 screen widths. In projection 4 a step across the equator is made,
// but beeps.
TEST_F(Input, KeysPanAndZoomWithinTheirLimits) {
    // The display is 640 wide: the zoom radius stays within 128 and 6399360.
    const KeyCase cases[] = {
        {"minus at the floor", 2, 109, 1.0, 0.2, 130, 1.0, 0.2, 128, 0},
        {"plus at the ceiling", 2, 107, 1.0, 0.2, 6399000, 1.0, 0.2, 6399360, 0},
        {"plus", 2, 107, 1.0, 0.2, 1000, 1.0, 0.2, 1100, 0},
        {"left wraps", 2, VK_LEFT, 6.2, 0.2, 640, 6.3 - 2 * M_PI, 0.2, 640, 0},
        {"numeric left", 2, 100, 1.0, 0.2, 640, 1.1, 0.2, 640, 0},
        {"right wraps", 2, VK_RIGHT, 0.05, 0.2, 640, 0.05 - 0.1 + 2 * M_PI, 0.2, 640, 0},
        {"up stops at the pole", 2, VK_UP, 1.0, 1.55, 640, 1.0, kHalfPi, 640, 0},
        {"down stops at the pole", 2, VK_DOWN, 1.0, -1.55, 640, 1.0, -kHalfPi, 640, 0},
        {"polar up across the equator", 4, VK_UP, 1.0, -0.05, 640, 1.0, 0.05, 640, 1},
        {"polar down across the equator", 4, VK_DOWN, 1.0, 0.05, 640, 1.0, -0.05, 640, 1},
        {"polar up far from the equator", 4, VK_UP, 1.0, -1.2, 640, 1.0, -1.1, 640, 0},
        {"another key", 2, 'A', 1.0, 0.2, 640, 1.0, 0.2, 640, 0},
    };
    for (const KeyCase& c : cases) {
        sky_->View.Projection = c.projection;
        sky_->CentreRA = c.ra;
        sky_->CentreDec = c.dec;
        sky_->ZoomRadius = c.zoom;
        // Clears what the case before left, so that the last key, which does nothing, can be seen
        // to leave the flag at 0.
        sky_->Flags.RedrawNeeded = 0;
        HeadlessClearShown();
        Key(c.key);
        EXPECT_NEAR(+sky_->CentreRA, c.wantRa, 1e-12) << c.what;
        EXPECT_NEAR(+sky_->CentreDec, c.wantDec, 1e-12) << c.what;
        // EXPECT_EQ takes its arguments by reference; the unary plus gives it a copy of the value
        // instead of the field itself.
        EXPECT_EQ(+sky_->ZoomRadius, c.wantZoom) << c.what;
        EXPECT_EQ(HeadlessBeepCount(), c.beeps) << c.what;
        EXPECT_EQ(+sky_->Flags.RedrawNeeded, c.key == 'A' ? 0 : 1) << c.what;
    }
    EXPECT_NEAR(6.3 - 2 * M_PI, 0.0168, 1e-4);
}

// Left lowers the azimuth, whereas it raises the right ascension: 0.05 - 0.1 is -0.05, which wraps
// to about 6.233.
TEST_F(Input, TheHorizonViewPansInAzimuthAndAltitude) {
    sky_->View.Projection = 1;
    sky_->CentreAzimuth = 0.05;
    sky_->CentreAltitude = 1.52;
    Key(VK_LEFT);
    EXPECT_NEAR(+sky_->CentreAzimuth, 0.05 - 0.1 + 2 * M_PI, 1e-12);
    Key(VK_UP);
    EXPECT_DOUBLE_EQ(+sky_->CentreAltitude, kHalfPi);
}

TEST_F(Input, AKeyWithAMouseButtonHeldBeepsAndMovesNothing) {
    sky_->CentreRA = 1.0;
    // The press is pumped before the key is sent, so the library already has its mouse down when
    // the key arrives.
    InjectMouse(100, 100, true, false);
    Pump();
    Key(VK_LEFT);
    EXPECT_EQ(HeadlessBeepCount(), 1);
    EXPECT_DOUBLE_EQ(+sky_->CentreRA, 1.0);
    InjectMouse(100, 100, false, false);
    Pump();
}

// With LockState 1 the key drops the lock and pans; with 0 the lock stays and the key only beeps.
// Nothing is reset between the halves, so the right ascension stays at the 1.1 of the first.
TEST_F(Input, ALockedViewReleasesOrRefusesByItsLockState) {
    sky_->CentreRA = 1.0;
    sky_->LockedObjectNumber = 4;
    sky_->LockState = 1;
    Key(VK_LEFT);
    EXPECT_NEAR(+sky_->CentreRA, 1.1, 1e-12);
    EXPECT_EQ(+sky_->LockedObjectNumber, 0xFFFF);
    EXPECT_EQ(+sky_->LockState, 0);
    EXPECT_EQ(HeadlessBeepCount(), 0);

    sky_->LockedObjectNumber = 4;
    sky_->LockState = 0;
    Key(VK_LEFT);
    EXPECT_NEAR(+sky_->CentreRA, 1.1, 1e-12);
    EXPECT_EQ(+sky_->LockedObjectNumber, 4);
    EXPECT_EQ(HeadlessBeepCount(), 1);

    // A box is refused the same way, without a beep.
    Box(100, 100, 200, 180);
    // Object 4 is still locked, and a box of 100 by 80 would otherwise be large enough to zoom.
    EXPECT_NEAR(+sky_->CentreRA, 1.1, 1e-12);
    EXPECT_EQ(+sky_->ZoomRadius, 640);
}

TEST_F(Input, ABoxOfFiveByFiveZoomsByTheRatioOfTheDiagonalsAndANarrowOneDoesNothing) {
    sky_->CentreRA = 1.0;
    sky_->CentreDec = 0.2;
    Box(100, 100, 104, 140);  // 4 x 40
    EXPECT_EQ(+sky_->ZoomRadius, 640);
    EXPECT_DOUBLE_EQ(+sky_->CentreRA, 1.0);

    Box(300, 216, 305, 221);  // 5 x 5
    // The window's diagonal is about 739.3 and the box's 7.07, so f is about 104.56 and 640 grows
    // to some 66900.
    const double f = std::sqrt(600.0 * 600 + 432.0 * 432) / std::sqrt(50.0);
    EXPECT_EQ(+sky_->ZoomRadius, static_cast<int32_t>(640 * f));
    EXPECT_EQ(+sky_->Flags.RedrawNeeded, 1);

    // With Control the box divides the radius. Starting from 64000 leaves 612, well above the
    // floor of 128 that 640 / f would fall under.
    sky_->ZoomRadius = 64000;
    Draw();
    InjectKey(VK_CONTROL, true, 0);
    Pump();
    Box(300, 216, 305, 221);
    InjectKey(VK_CONTROL, false, 0);
    Pump();
    EXPECT_EQ(+sky_->ZoomRadius, static_cast<int32_t>(64000 / f));
}

TEST_F(Input, TheBoxLeavesTheWindowAsItWas) {
    const std::vector<COLORREF> before = WindowPixels();
    InjectMouse(50, 60, true, false);
    Pump();
    // Six moves end at (290, 210). Each has to take away the box before it, or its remains would
    // show in the last comparison.
    for (int k = 1; k <= 6; ++k) {
        InjectMouse(50 + 40 * k, 60 + 25 * k, true, false);
        Pump();
    }
    EXPECT_NE(WindowPixels(), before);  // the box shows while it is dragged
    InjectMouse(290, 210, false, false);
    Pump();
    EXPECT_EQ(WindowPixels(), before);
}

TEST_F(Input, ADoubleClickCountsOnlyAfterARelease) {
    sky_->CentreRA = 1.0;
    sky_->CentreDec = 0.2;
    Draw();
    InjectMouse(100, 100, true, false);
    Pump();
    InjectMouse(100, 100, false, false);
    Pump();
    // Two presses without a release between them: the second finds no release.
    const POINT at{100, 100};
    // Calling the export directly gives two presses in a row, which a real button cannot do.
    VestraDoMouseDown(window_, &at);
    VestraDoMouseDown(window_, &at);
    // The message is posted because the window class lacks CS_DBLCLKS, so clicks alone would never
    // produce it.
    PostMessage(window_, WM_LBUTTONDBLCLK, 0, MAKELPARAM_POINT(100, 100));
    Pump();
    EXPECT_DOUBLE_EQ(+sky_->CentreRA, 1.0);
    VestraDoMouseUp(window_);
    PostMessage(window_, WM_LBUTTONDBLCLK, 0, MAKELPARAM_POINT(100, 100));
    Pump();
    // East is to the left: a point left of the centre lies at a greater right ascension.
    EXPECT_GT(+sky_->CentreRA, 1.0);
    EXPECT_EQ(+sky_->ZoomRadius, 640);
}

TEST_F(Input, ABoxAroundAStarPutsItAtTheCentreOfTheNextFrame) {
    if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
    sky_test::ObserveFromTheEarthsCentre();
    sky_->Server.JDDay = 2460691;
    sky_->Server.JDFraction = 0.375;
    sky_->ZoomRadius = 1500;
    // Betelgeuse (Hipparcos, J2000), where ERFA puts it at the date.
    double place[3], p[3], ra, dec;
    eraS2c(88.79293899 * M_PI / 180, 7.40706399 * M_PI / 180, place);
    sky_test::ErfaApparentOfDate(place, sky_->Server.JDDay, sky_->Server.JDFraction, p);
    eraC2s(p, &ra, &dec);
    // A view in which the star falls on a whole pixel, 60 and 40 pixels from the centre.
    sky_->CentreRA = ra + 0.04;
    sky_->CentreDec = dec + 0.027;
    double x = 0, y = 0;
    const auto pixel = [&]() {
        sky_test::OrthographicPixel(p, sky_->CentreRA, sky_->CentreDec, sky_->ZoomRadius, 300, 216, &x, &y);
    };
    // Moving the centre by a small angle shifts the star by that angle times the radius, and times
    // cos(dec) for right ascension. Each coordinate also affects the other a little, hence the
    // repeated rounds.
    for (int k = 0; k < 4; ++k) {
        pixel();
        sky_->CentreRA += (std::round(x) - x) / (sky_->ZoomRadius * std::cos(sky_->CentreDec));
        sky_->CentreDec += (std::round(y) - y) / sky_->ZoomRadius;
    }
    pixel();
    ASSERT_NEAR(x, std::round(x), 0.02);
    ASSERT_NEAR(y, std::round(y), 0.02);
    Draw();
    const int cx = static_cast<int>(std::round(x)), cy = static_cast<int>(std::round(y));
    // The box is 200 by 144, a third of the window each way, so the radius triples to about 4500.
    // An error of one pixel in its middle would become three in the next frame.
    Box(cx - 100, cy - 72, cx + 100, cy + 72);
    EXPECT_EQ(+sky_->ZoomRadius, static_cast<int32_t>(1500 * std::hypot(600.0, 432.0) / std::hypot(200.0, 144.0)));
    Draw();
    pixel();
    EXPECT_NEAR(x, 300, 1.0);
    EXPECT_NEAR(y, 216, 1.0);
}

}  // namespace
