// One frame of the sky: the three frame exports, the frame's order and its start.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sky/engine/engine.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/ground.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/mercator.h"
#include "sky/engine/polar.h"
#include "sky/engine/selection.h"
#include "sky/solar/solar_system.h"
#include "sky/engine/star_labels.h"
#include "sky/solar/user_object.h"
#include "sky/engine/view_matrices.h"

namespace sky {

// Turns the view held in Sky into pixels and shows them. Vestra and VestraCreateRaster both enter
// Frame, which wraps the host's pixels or sizes the library's own raster, advances the tracked
// time and runs RenderSkyFrame. That fixes the scale and projection, places the bodies, builds the
// matrices and only then draws, since each stage uses what the earlier ones left in Sky.
// VestraUpdate repaints from the finished raster without drawing again. FrameBusy turns away a
// frame started inside another, and DisposalCount shows whether the host disposed the library
// meanwhile.
uint32_t FrameBusy = 0;
double PixelsPerRadian = 0;
int32_t CentreRAFix = 0, CentreDecFix = 0;

static bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The angle across is twice the arcsine of half the raster over the zoom radius: 800 pixels at
// radius 800 give 2 asin(0.5), or 60 degrees. Once the half-width reaches the radius the arcsine
// has no further range, so a full half-turn is given.
static void FieldOfView(double* across, double* down) {
    auto fov = [](double half, double radius) {
        return radius <= 0 || half >= radius ? 3.141592653589793 : 2.0 * std::asin(half / radius);
    };
    *across = fov(RasterContext.Width / 2.0, Sky->ZoomRadius);
    *down = fov(RasterContext.Height / 2.0, Sky->ZoomRadius);
}

void BeginFrame() {
    // The raster context comes first because the label grid and the field of view below read its
    // width and height.
    if (!(RasterInitFlags & 1)) SetupRasterContext(1);
    if (!(RasterInitFlags & 2) && !RasterContext.PrinterDC) ClearRaster();
    ResetFrameCounters();
    LabelsReset(static_cast<uint16_t>(RasterContext.Width), static_cast<uint16_t>(RasterContext.Height));
    // The radius stays between a fifth of the screen width and 9999 widths; a 1000-pixel screen
    // allows 200 to 9,999,000.
    int32_t min = ScreenWidth / 5;
    if (Sky->ZoomRadius < min) Sky->ZoomRadius = min;
    else if (Sky->ZoomRadius > ScreenWidth * 9999) Sky->ZoomRadius = ScreenWidth * 9999;
    ZoomFactor = ScreenWidth ? Sky->ZoomRadius / ScreenWidth : 0;
    PixelsPerRadian = Sky->ZoomRadius / 1.570796326794895;
    // The radius is halved until it fits 16 bits, and the shift drops by one each time, so that
    // value * scale >> shift still gives pixels for a Q15 value. Radius 100000 becomes 25000 with
    // shift 13, and a full-length 32767 then lands 99996 pixels out.
    int32_t r = Sky->ZoomRadius;
    uint16_t shift = 15;
    while (r >= 32767) {
        r >>= 1;
        --shift;
    }
    Sky->ScreenScale = static_cast<int16_t>(r);
    Sky->ScreenScaleShift = shift;
    switch (Sky->View.SkyGridDensity) {
        case 1: Sky->View.SkyGridStepA = Sky->View.SkyGridStepB = 30; break;
        case 2: Sky->View.SkyGridStepA = Sky->View.SkyGridStepB = 15; break;
        case 3:
            Sky->View.SkyGridStepA = 10;
            Sky->View.SkyGridStepB = 15;
            break;
        default: break;
    }
    double across, down;
    FieldOfView(&across, &down);
    Sky->FieldOfViewX = across;
    Sky->FieldOfViewY = down;
}

// Kind 1 needs an observer on a surface and falls back to 2 without one; it returns from 2 only if
// it was the previous kind. A result of 1 means the kind changed, and the caller has to begin the
// frame again.
int AdjustProjectionKind() {
    const ServerSettings& s = Sky->Server;
    SkyViewPart& v = Sky->View;
    bool onSurface = (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0 && s.SurfaceFlag != 0;
    uint8_t next = v.Projection;
    if (!onSurface && v.Projection == 1) {
        next = 2;
        DeleteHorizonRegion();
    }
    else if (v.PreviousProjection == 1 && v.Projection == 2 && onSurface) next = 1;
    // Kinds 3 and 4 trade places at a centre declination of 1 radian, about 57 degrees either side
    // of the equator; exactly 1.0 belongs to kind 3.
    if (v.Projection == 3 && (Sky->CentreDec > 1.0 || Sky->CentreDec < -1.0)) next = 4;
    else if (v.Projection == 4 && Sky->CentreDec >= -1.0 && Sky->CentreDec <= 1.0) next = 3;
    if (next == v.Projection) return 0;
    if (v.Projection == 4) ResetPolarMask();
    v.Projection = next;
    Sky->Flags.RecomputeNeeded = 1;
    Sky->Flags.RedrawNeeded = 1;
    return 1;
}

// A string missing from the table leaves the buffer as it was. Kind 4 joins two strings, so the
// buffer needs room for both.
void ProjectionName(char* buffer) {
    auto copy = [buffer](uint16_t key, bool append) {
        const char* text = StrTableGet(&SkyStrings, key);
        if (!text) return;
        if (append) std::strcat(buffer, text);
        else std::strcpy(buffer, text);
    };
    switch (Sky->View.Projection) {
        case 1: copy(101, false); break;
        case 2:
            switch (Sky->View.ReferenceFrame) {
                case -1: copy(110, false); break;
                case 1: copy(111, false); break;
                case 2: copy(112, false); break;
                default: copy(102, false); break;
            }
            break;
        case 3: copy(103, false); break;
        case 4:
            copy(104, false);
            copy(Sky->CentreDec >= 0 ? 105 : 106, true);
            break;
        default: break;
    }
}

void RenderSkyFrame(HWND, int16_t blit) {
    if (FrameBusy) return;
    FrameBusy = 1;
    const uint32_t disposals = DisposalCount;
    // The host disposes the library inside its error procedure; from then on the frame
    // touches nothing that the disposal released.
    auto disposed = [disposals]() { return DisposalCount != disposals || !VestraInitialised; };
    ServerSettings& s = Sky->Server;
    StepUserObjectIntegration();
    if (disposed()) {
        FrameBusy = 0;
        return;
    }
    if (Sky->Flags.RedrawNeeded && (s.CentreType == 2 || s.CentreType == 3)) ObserverAtMinorBody();
    if (Sky->Flags.RedrawNeeded && s.CentreType == 4 && Sky->View.IntegrationRunning) ObserverAtUserObject();
    // Away from a numbered centre of type 0 or 1 the height is kept at 1e-5 or more, so it cannot
    // be zero or negative there.
    if (!((s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0) && s.Height < 1e-5) s.Height = 1e-5;
    if (Sky->View.Projection <= 2 || Sky->EpochOfDate) {
        s.EpochDay = s.JDDay;
        s.EpochFraction = s.JDFraction;
    }
    ChooseBackgroundIndex();
    BeginFrame();
    // Taken before SetupMotionMode and put back at the end, so a height changed for motion mode
    // lasts for this frame only.
    const double height = s.Height;
    if (Sky->View.MotionMode) SetupMotionMode();
    // An object cannot stay locked once it is the centre itself. Locked numbers count from 0 and
    // centres from 1, so locked number 4 matches centre 5.
    if (Sky->LockedObjectType == static_cast<uint16_t>(s.CentreType) &&
        static_cast<int16_t>(Sky->LockedObjectNumber + 1) == s.CentreObject) {
        Sky->LockedObjectNumber = 0xFFFF;
        Sky->LockState = 0;
    }
    // The first start was made for the old kind, so the background and the frame's start are done
    // over before anything is drawn.
    if (AdjustProjectionKind()) {
        ChooseBackgroundIndex();
        BeginFrame();
    }
    double scratch[9];
    InitTransformationMatrix(Sky->CentreAzimuth, Sky->CentreAltitude, scratch, &s);
    PrepareFrameBodies();
    ComputeSpecialObjectPositions();
    TrackLockedObject();
    ComputeViewMatrices();
    // Radians become fixed-point angles at 32767 units per degree, the divisor SineTableEntry also
    // uses.
    CentreRAFix = static_cast<int32_t>(Sky->CentreRA * 1877410.807305);
    CentreDecFix = static_cast<int32_t>(Sky->CentreDec * 1877410.807305);
    switch (Sky->View.Projection) {
        case 1:
        case 2: DrawHorizonEquatorialView(CentreRAFix, CentreDecFix); break;
        case 3: DrawMercatorView(CentreRAFix, CentreDecFix); break;
        case 4: DrawPolarView(CentreRAFix, CentreDecFix); break;
        default: break;
    }
    SelectionState.MarkerStale = 1;
    if (blit && !disposed()) BlitSkyRaster(&FrameRect);
    // Checked again because drawing and blitting may both have reached the host; the selection and
    // flags below must not be touched after a disposal.
    if (disposed()) {
        FrameBusy = 0;
        return;
    }
    SelectionAfterFrame();
    Sky->Flags.RecomputeNeeded = 0;
    Sky->Flags.RedrawNeeded = 0;
    if (!(RasterInitFlags & 1) && RasterContext.MemoryDC) {
        DeleteDC(RasterContext.MemoryDC);
        RasterContext.MemoryDC = nullptr;
    }
    FrameBusy = 0;
    if (Sky->View.MotionMode) s.Height = height;
}

// Sizes the own raster for a frame rectangle; false when the host disposed the library
// while hearing of a failure.
static bool SizeRaster(const RECT& rect, HDC dc) {
    const uint32_t disposals = DisposalCount;
    // A rectangle that only moved keeps its pixels, as the sizes below still match, and just
    // FrameRect is updated.
    if (SameRect(rect, FrameRect) && (!dc || SectionBits)) return true;
    auto w = static_cast<int16_t>(rect.right - rect.left);
    auto h = static_cast<int16_t>(rect.bottom - rect.top);
    if (RasterHeight != h || RasterWidth != w) Sky->Flags.RedrawNeeded = static_cast<uint16_t>(CreateSkyRaster(1, w, h));
    else if (!SectionBits) Sky->Flags.RedrawNeeded = static_cast<uint16_t>(CreateSkyRaster(0, w, h));
    if (DisposalCount != disposals) return false;
    FrameRect = rect;
    return true;
}

static void Frame(HWND window, HDC dc, const RECT* rect, const RasterDesc* desc, int16_t blit) {
    if (!VestraInitialised || !rect || FrameBusy) return;
    const uint32_t disposals = DisposalCount;
    RasterContext.DeviceContext = dc;
    SavedDC = dc;
    SavedWindow = window;
    // The host's description counts only while bit 0 of RasterInitFlags is set; otherwise it is
    // ignored and the own raster is used.
    if (desc && (RasterInitFlags & 1)) {
        WrapHostPixels(desc);
        if (DisposalCount != disposals) return;
    } else if (!SizeRaster(*rect, dc)) {
        return;
    }
    AdvanceTrackingTime();
    // Without pixels (no header, or no section) there is nothing to draw into.
    if (!RasterContext.Header) return;
    if (!(RasterInitFlags & 1) && !SectionBits) return;
    RenderSkyFrame(window, blit);
    if (DisposalCount != disposals || !VestraInitialised) return;
    // RenderSkyFrame has just cleared both flags; with time running they are set again, so
    // VestraGetUpdateStatus keeps asking for frames.
    if (Sky->View.TimeTracking) {
        Sky->Flags.RedrawNeeded = 1;
        Sky->Flags.RecomputeNeeded = 1;
    }
}

}  // namespace sky

extern "C" {

VESTRA32_API void Vestra(win32::HWND window, win32::HDC dc, const win32::RECT* frame) {
    sky::Frame(window, dc, frame, nullptr, 1);
}

// Passes 0 for blit, so the sky is drawn into the raster but not copied to the device context.
VESTRA32_API void VestraCreateRaster(win32::HWND window, win32::HDC dc, const win32::RECT* frame,
                                     const RasterDesc* desc) {
    sky::Frame(window, dc, frame, desc, 0);
}

VESTRA32_API int16_t VestraUpdate(win32::HWND, win32::HDC dc, const win32::RECT* rect) {
    using namespace sky;
    if (!VestraInitialised || !rect) return 0;
    RasterContext.DeviceContext = nullptr;
    // Only the overlap with the last frame is copied: columns 0 to 100 against a frame from 50 to
    // 300 leave 50 to 100. Rectangles that merely touch give an empty overlap and a result of 0.
    RECT r{std::max(rect->left, sky::FrameRect.left), std::max(rect->top, sky::FrameRect.top),
           std::min(rect->right, sky::FrameRect.right), std::min(rect->bottom, sky::FrameRect.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return 0;
    RasterContext.DeviceContext = dc;
    SavedDC = dc;
    auto result = static_cast<int16_t>(BlitSkyRaster(&r));
    RasterContext.DeviceContext = nullptr;
    return result;
}

VESTRA32_API uint16_t VestraGetUpdateStatus(void) { return sky::Sky ? sky::Sky->Flags.RedrawNeeded : 0; }

}  // extern "C"
