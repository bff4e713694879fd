// Keys and the mouse of a host window: panning and zooming by key, the rubber-band box that
// becomes the view, and the double click that recentres it. Only SkyState changes; the host
// draws the next frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/win32/user.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/mercator.h"
#include "sky/engine/polar.h"
#include "sky/engine/selection.h"

namespace sky {

// Turns keys and mouse events into changes of the view centre and zoom radius, then sets
// RedrawNeeded. Mouse down records the press in raster coordinates and starts tracking, moves
// redraw the box, and mouse up turns a box of at least 5 by 5 pixels into the view. MouseUpSeen
// links release and double click: the release sets it and the double click uses it up. ScreenToSky
// is the common way from a raster point to degrees on the sky, through the inverse of the current
// projection.
POINT RasterOrigin{0, 0};
int32_t PressX = 0, PressY = 0;
int32_t MouseUpSeen = 0;

namespace {

constexpr double kTwoPi = 6.283185307179586, kHalfPi = 1.5707963267948966;
// The view centre is kept in the frame of the view, not the catalogue's.
constexpr int16_t kViewFrame = 1;
// The numeric pad's arrows and its plus and minus.
constexpr uint16_t kPad2 = 98, kPad4 = 100, kPad6 = 102, kPad8 = 104, kPlus = 107, kMinus = 109;

RECT ZoomBox{0, 0, 0, 0};  // raster coordinates; drawn while its bottom is not 0
int32_t Tracking = 0;
DWORD PressTime = 0;

// A screen 800 wide allows radii from 160 to 7999200. The comparison is made in 64 bits, so an
// oversized radius is cut to the range before it is narrowed.
int32_t ClampZoom(int64_t radius) {
    const int64_t low = ScreenWidth / 5, high = static_cast<int64_t>(ScreenWidth) * 9999;
    return static_cast<int32_t>(radius < low ? low : radius > high ? high : radius);
}

// Not a plain query: a LockState of 1 is used up here, which drops the lock and lets the caller go
// on. Otherwise any LockedObjectNumber but 0xFFFF holds the view.
bool ViewLocked() {
    if (Sky->LockState == 1) {
        Sky->LockState = 0;
        Sky->LockedObjectNumber = 0xFFFF;
        return false;
    }
    return Sky->LockedObjectNumber != 0xFFFF;
}

void DrawBox(HDC dc) {
    RECT r{ZoomBox.left + RasterOrigin.x, ZoomBox.top + RasterOrigin.y, ZoomBox.right + RasterOrigin.x,
           ZoomBox.bottom + RasterOrigin.y};
    // DrawFocusRect works by XOR, so a second call with the same rectangle erases the first.
    // ZoomBox must not change between the two.
    DrawFocusRect(dc, &r);
}

// The view centre moves to a sky point (degrees); the horizon view takes its azimuth and altitude.
void SetCentre(double ra, double dec) {
    ra /= 57.29577951308238;
    dec /= 57.29577951308238;
    if (Sky->View.Projection != 1) {
        Sky->CentreRA = ra;
        Sky->CentreDec = dec;
        return;
    }
    double h[9], b[9], r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, azimuth = 0, altitude = 0;
    std::memcpy(h, Sky->Server.HorizonToPlanetographic, sizeof h);
    std::memcpy(b, Sky->Server.PlanetographicToEquator, sizeof b);
    FromRAToAzm(0, h, b, r, ra, dec, &azimuth, &altitude);
    Sky->CentreAzimuth = azimuth;
    Sky->CentreAltitude = altitude;
}

// The box becomes the view: its centre the view centre, the ratio of the diagonals the zoom
// (its inverse with Control); false when its centre is off the sky.
bool ViewFromBox(const RECT& box, bool zoomOut) {
    // Mouse up passes only boxes of at least 5 pixels each way, so the diagonal used as divisor is
    // not 0. On an 800 by 600 raster an 80 by 60 box gives 1000 / 100 = 10: radius 2000 becomes
    // 20000, or 200 with Control.
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    double ra = 0, dec = 0;
    // Resolved first, while the view still has the zoom the box was drawn at; on failure nothing
    // has been changed yet.
    if (!ScreenToSky(box.left + w / 2, box.top + h / 2, kViewFrame, &ra, &dec)) return false;
    double f = std::hypot(static_cast<double>(RasterContext.Width), static_cast<double>(RasterContext.Height)) /
               std::hypot(static_cast<double>(w), static_cast<double>(h));
    if (zoomOut) f = 1 / f;
    Sky->ZoomRadius = ClampZoom(static_cast<int64_t>(Sky->ZoomRadius * f));
    SetCentre(ra, dec);
    return true;
}

}  // namespace

// ra is preset to -1000 and that value alone decides the result, so dec must not be used when 0 is
// returned.
int32_t ScreenToSky(int32_t x, int32_t y, int16_t mode, double* ra, double* dec) {
    *ra = -1000.0;
    switch (Sky->View.Projection) {
        case 1:
        case 2: ScreenToSkyOrthographic(static_cast<int16_t>(x), static_cast<int16_t>(y), mode, ra, dec); break;
        case 3: MercatorScreenToSky(static_cast<int16_t>(x), static_cast<int16_t>(y), mode, ra, dec); break;
        case 4: PolarScreenToSky(x, y, mode, ra, dec); break;
        default: return 0;
    }
    return *ra != -1000.0;
}

}  // namespace sky

extern "C" {

VESTRA32_API void VestraKeyDown(win32::HWND, uint16_t key) {
    using namespace sky;
    if (!VestraInitialised || !Sky || key == VK_SHIFT || key == VK_CONTROL) return;
    (void)GetAsyncKeyState(VK_SHIFT);  // the same factor with or without Shift
    const bool keyDown = (GetKeyState(key) & 0x8000) != 0;
    // Panning or zooming during a drag would change the view under the box, so the key is refused
    // with a beep.
    if (keyDown && ((GetKeyState(VK_LBUTTON) & 0x8000) || (GetKeyState(VK_RBUTTON) & 0x8000))) {
        MessageBeep(0);
        return;
    }
    SkyState& sky = *Sky;
    const double s = sky.PanStep;
    const bool horizon = sky.View.Projection == 1, polar = sky.View.Projection == 4;
    switch (key) {
        case VK_LEFT:
        case kPad4:
            if (!ReleaseLockForPan(0)) return;
            // Right ascension grows to the left in the picture and azimuth to the right, hence the
            // opposite signs. One correction brings the sum back into a single turn: 6.2 + 0.2 =
            // 6.4 becomes about 0.117.
            if (!horizon) {
                sky.CentreRA += s;
                if (sky.CentreRA >= kTwoPi) sky.CentreRA -= kTwoPi;
            } else {
                sky.CentreAzimuth -= s;
                if (sky.CentreAzimuth < 0) sky.CentreAzimuth += kTwoPi;
            }
            break;
        case VK_RIGHT:
        case kPad6:
            if (!ReleaseLockForPan(0)) return;
            if (!horizon) {
                sky.CentreRA -= s;
                if (sky.CentreRA < 0) sky.CentreRA += kTwoPi;
            } else {
                sky.CentreAzimuth += s;
                if (sky.CentreAzimuth >= kTwoPi) sky.CentreAzimuth -= kTwoPi;
            }
            break;
        case VK_UP:
        case kPad8:
            if (!ReleaseLockForPan(0)) return;
            if (!horizon) {
                // About to cross to the other hemisphere of the polar view.
                if (polar && sky.CentreDec < 0 && sky.CentreDec > -0.1) MessageBeep(0);
                // Declination stops at the pole instead of wrapping past it.
                sky.CentreDec += s;
                if (sky.CentreDec > kHalfPi) sky.CentreDec = kHalfPi;
            } else {
                sky.CentreAltitude += s;
                if (sky.CentreAltitude > kHalfPi) sky.CentreAltitude = kHalfPi;
            }
            break;
        case VK_DOWN:
        case kPad2:
            if (!ReleaseLockForPan(0)) return;
            if (!horizon) {
                if (polar && sky.CentreDec >= 0 && sky.CentreDec < 0.1) MessageBeep(0);
                sky.CentreDec -= s;
                if (sky.CentreDec < -kHalfPi) sky.CentreDec = -kHalfPi;
            } else {
                sky.CentreAltitude -= s;
                if (sky.CentreAltitude < -kHalfPi) sky.CentreAltitude = -kHalfPi;
            }
            break;
        // Zooming leaves the centre where it is, so unlike panning it does not ask for the lock to
        // be released.
        case kPlus: sky.ZoomRadius = ClampZoom(static_cast<int64_t>(sky.ZoomRadius * 1.1)); break;
        case kMinus: sky.ZoomRadius = ClampZoom(static_cast<int64_t>(sky.ZoomRadius / 1.1)); break;
        default: return;
    }
    sky.Flags.RedrawNeeded = 1;
}

VESTRA32_API void VestraDoMouseDown(win32::HWND window, const win32::POINT* point) {
    using namespace sky;
    if (!VestraInitialised || !Sky || !point || Sky->View.TimeTracking) return;
    // With the mouse captured, moves and the release still reach this window when the pointer is
    // outside it.
    SetCapture(window);
    PressX = point->x - RasterOrigin.x;
    PressY = point->y - RasterOrigin.y;
    ZoomBox.bottom = 0;
    Tracking = 1;
    PressTime = GetTickCount();
    MouseUpSeen = 0;
}

VESTRA32_API void VestraDoMouseMove(win32::HWND window, const win32::POINT* point) {
    using namespace sky;
    if (!VestraInitialised || !Tracking || !point) return;
    HDC dc = GetDC(window);
    if (ZoomBox.bottom != 0) DrawBox(dc);
    const auto clamp = [](int32_t v, int32_t high) { return v < 0 ? 0 : v > high ? high : v; };
    const int32_t x = clamp(point->x - RasterOrigin.x, static_cast<int32_t>(RasterContext.Width));
    const int32_t y = clamp(point->y - RasterOrigin.y, static_cast<int32_t>(RasterContext.Height));
    // Sorted so that a drag in any direction gives a box of positive size: a press at 100, 80 with
    // the pointer at 60, 140 gives 60, 80, 100, 140.
    ZoomBox = {std::min(PressX, x), std::min(PressY, y), std::max(PressX, x), std::max(PressY, y)};
    DrawBox(dc);
    ReleaseDC(window, dc);
}

VESTRA32_API void VestraDoMouseUp(win32::HWND window) {
    using namespace sky;
    // Set before the tracking test, because a double click depends on it even when this release
    // ends no drag.
    MouseUpSeen = 1;
    if (!VestraInitialised || !Tracking) return;
    ReleaseCapture();
    const bool control = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
    Tracking = 0;
    HDC dc = GetDC(window);
    if (ZoomBox.bottom != 0) {
        DrawBox(dc);
        const RECT box = ZoomBox;
        ZoomBox.bottom = 0;
        if (box.right - box.left >= 5 && box.bottom - box.top >= 5) {
            PressTime = 0;
            // A used box is not a click, so a double click has to wait for another release; a
            // smaller box leaves the flag set.
            MouseUpSeen = 0;
            if (!ViewLocked() && ViewFromBox(box, control)) Sky->Flags.RedrawNeeded = 1;
        }
    }
    ReleaseDC(window, dc);
}

VESTRA32_API void VestraDoDoubleClick(const win32::POINT* point) {
    using namespace sky;
    if (!VestraInitialised || !point) return;
    const int32_t x = point->x - RasterOrigin.x, y = point->y - RasterOrigin.y;
    if (x < 0 || y < 0) return;
    PressTime = 0;
    if (Sky->View.TimeTracking || !MouseUpSeen) return;
    // Used up even if the view turns out to be locked or the point off the sky.
    MouseUpSeen = 0;
    if (ViewLocked()) return;
    double ra = 0, dec = 0;
    if (!ScreenToSky(x, y, kViewFrame, &ra, &dec)) return;
    SetCentre(ra, dec);
    Sky->Flags.RedrawNeeded = 1;
}

}  // extern "C"
