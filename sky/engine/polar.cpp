// The polar view.
#include "sky/engine/polar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sky/engine/coord_grid.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/map_zones.h"
#include "sky/engine/projection.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"

namespace sky {

// Draws the sky as a disk about the celestial pole nearer the view centre, on the raster or the
// printer. DrawPolarView first sets PolePixelOffset, from which Place, the grid and
// PolarScreenToSky measure the pole's row. It then masks the area outside the disk, marks the
// visible zones and runs the layers, with queued labels painted near the end. PolarScreenToSky
// goes the opposite way to Place, from pixels to sky. The mask region and its key survive between
// frames, so the region is rebuilt only when the view changes, no mask exists or a page is
// printed.
HRGN PolarMask = nullptr;
ViewKey PolarMaskKey{};
// Pixels from the view centre down to the pole: zero or negative in the northern view, where the
// pole lies above the centre, and zero or positive in the southern one.
int32_t PolePixelOffset = 0;

namespace {

constexpr double kDegrees = 57.29577951308238;
constexpr uint8_t kDegreeSign = 0xB0;

struct Outline {
    int32_t x, y;
};
// Two half circles of 46 points each; the last point falls on the first, which closes the outline.
Outline MaskOutline[92];
bool MaskFailureBeeped = false;

// Clamps first because ScaleToScreen takes a 16-bit value, which 32768 would not fit.
int32_t Scale(int32_t q) {
    return ScaleToScreen(0, static_cast<int16_t>(std::clamp(q, -32768, 32767)), Sky->ScreenScale,
                         static_cast<uint8_t>(Sky->ScreenScaleShift));
}
// The 64-bit product lets radii beyond 32767 be scaled without overflow.
int32_t ScaleWide(int64_t q) {
    return static_cast<int32_t>((q * Sky->ScreenScale) >> Sky->ScreenScaleShift);
}

bool Printing() {
    return PrintingActive != 0;
}
// Stays false outside printing, so screen frames run through every stage.
bool Cancelled() {
    return Printing() && Layers.PrintCancelled && Layers.PrintCancelled();
}
void Progress(uint16_t key) {
    if (Printing() && Layers.SetPrintProgress) Layers.SetPrintProgress(key);
}

// The stars' polar mapping of a direction in the map frame; false in the other hemisphere.
bool Place(FixAngle lambda0, bool north, FixAngle lambda, FixAngle phi, int32_t* x, int32_t* y) {
    // At delta 0 the point lies straight below the pole in the northern view and straight above it
    // in the southern one, which is towards the view centre in both.
    const FixAngle delta = lambda - lambda0;
    int32_t rho;
    if (north) {
        if (phi < 0) return false;
        // Distance from the pole grows evenly with angle: 0 at the pole, 16384 at 45 degrees and
        // 32768 at the equator.
        rho = (kFix90 - phi) / 90;
        *x = RasterContext.CentreX - ScaleWide((static_cast<int32_t>(FixSin(delta)) * rho) >> 15);
    } else {
        if (phi >= 0) return false;
        // The radius is negative here, which turns the disk over vertically; at -45 degrees it is
        // -16384.
        rho = -((phi + kFix90) / 90);
        *x = RasterContext.CentreX + ScaleWide((static_cast<int32_t>(FixSin(delta)) * rho) >> 15);
    }
    *y = RasterContext.CentreY + ScaleWide((static_cast<int32_t>(FixCos(delta)) * rho) >> 15) +
         PolePixelOffset;
    return true;
}

// When printing, the brush argument is ignored and Rectangle uses what is selected in the DC, so
// the caller must select the brush and a null pen first. Empty strips are skipped.
void Grey(HDC dc, HBRUSH brush, int32_t l, int32_t t, int32_t r, int32_t b) {
    if (r <= l || b <= t) return;
    if (Printing()) {
        Rectangle(dc, l, t, r, b);
    } else {
        const RECT rect{l, t, r, b};
        FillRect(dc, &rect, brush);
    }
}

}  // namespace

void ForgetPolarMaskFailure() { MaskFailureBeeped = false; }

// Clearing part of the key is enough, since a null PolarMask by itself makes the next masked frame
// rebuild the region.
void ResetPolarMask() {
    if (PolarMask) DeleteObject(PolarMask);
    PolarMask = nullptr;
    PolarMaskKey.RA = PolarMaskKey.Dec = 0;
}

// Inverts Place using the PolePixelOffset of the latest polar frame. Both modes return degrees;
// mode 0 also turns the direction through the precession and nutation matrix.
void PolarScreenToSky(int32_t x, int32_t y, int32_t mode, double* ra, double* dec) {
    const double dc = Sky->CentreDec, ac = Sky->CentreRA;
    const int32_t dx = static_cast<int16_t>(x) - RasterContext.CentreX;
    const int32_t dy = static_cast<int16_t>(y) - PolePixelOffset - RasterContext.CentreY;
    double a;
    // On the pole's own row the quotient dx / dy does not exist. Left of the pole is a quarter
    // turn ahead of the centre's right ascension, right is a quarter turn behind, and the pole
    // itself takes the centre's value.
    if (dy == 0) {
        a = dx < 0 ? ac + M_PI / 2 : dx == 0 ? ac : ac - M_PI / 2;
    } else {
        const double t = std::atan(static_cast<double>(dx) / dy);
        a = dc < 0 ? ac + t : ac - t;
        // The arctangent covers only half a turn, so points on the far side of the pole from the
        // view centre need another half turn.
        if ((dy < 0 && dc >= 0) || (dy >= 0 && dc < 0)) a -= M_PI;
    }
    if (a < 0)
        a += 2 * M_PI;
    else if (a > 2 * M_PI)
        a -= 2 * M_PI;
    // ZoomRadius pixels span 90 degrees, so a point half that far from the pole has declination
    // 45.
    double d = 90 - std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) * 90 /
                        Sky->ZoomRadius;
    // Points outside the disk are pulled back to the equator.
    if (d < 0) d = 0;
    if (dc < 0) d = -d;
    d /= kDegrees;
    const double v[3] = {std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)};
    if (mode == 0) {
        Matrix3 m;
        std::memcpy(m.m, Sky->PrecessionNutationMatrix, sizeof m.m);
        const Vector3 w = MatVec(m, {v[0], v[1], v[2]});
        const Q15Vector q{static_cast<Q15>(w.x * 32767), static_cast<Q15>(w.y * 32767),
                          static_cast<Q15>(w.z * 32767)};
        FixAngle l, b;
        VectorToAnglesQ15(q, &l, &b);
        *ra = l / 32767.0;
        *dec = b / 32767.0;
    } else {
        double l, b;
        VectorToAngles(v[0], v[1], v[2], &l, &b);
        *ra = l * kDegrees;
        *dec = b * kDegrees;
    }
}

// Marks in map the zones the view may show, clearing old marks first. ra and dec are in the frame
// that Place uses, and PolePixelOffset must already be set.
int BuildZoneMap(int32_t left, int32_t top, int32_t right, int32_t bottom, FixAngle ra,
                 FixAngle dec, uint8_t map[kZoneCount]) {
    std::memset(map, 0, kZoneCount);
    const bool north = dec >= 0;
    const int32_t width = static_cast<int32_t>(RasterContext.Width),
                  height = static_cast<int32_t>(RasterContext.Height);
    // Tells whether a lattice direction is on screen: it becomes a Q15 vector, is rotated into the
    // map frame and placed. Points exactly on the raster's border do not count.
    auto counts = [&](double raDegrees, double decDegrees) {
        const FixAngle a = static_cast<FixAngle>(raDegrees * 32768),
                       d = static_cast<FixAngle>(decDegrees * 32768);
        const int32_t cd = FixCos(d);
        const int16_t p[3] = {static_cast<int16_t>((cd * FixCos(a)) >> 15),
                              static_cast<int16_t>((cd * FixSin(a)) >> 15), FixSin(d)};
        int16_t r[3];
        Q15RotateVector(p, Sky->ProjectionMatrixQ15, r);
        FixAngle l, b;
        VectorToAnglesQ15({r[0], r[1], r[2]}, &l, &b);
        int32_t x, y;
        return Place(ra, north, l, b, &x, &y) && 0 < x && x < width && 0 < y && y < height;
    };
    MarkLatticeZones(map, counts);
    // The corners and the centre are looked up as well, so a view too narrow to contain a lattice
    // point still marks the zones beneath them.
    const int32_t probes[5][2] = {{left, top},
                                  {right, top},
                                  {left, bottom},
                                  {right, bottom},
                                  {RasterContext.CentreX, RasterContext.CentreY}};
    for (auto& p : probes) {
        double a, d;
        PolarScreenToSky(p[0], p[1], 0, &a, &d);
        if (!(a > -1000)) continue;
        if (d < -75)
            map[kSouthCapZone] = 1;
        else if (d > 75)
            map[kNorthCapZone] = 1;
        else {
            const int sector = static_cast<int>(a / 15) % 24;
            // Truncation toward zero would merge the bands on either side of the equator, so
            // positive declinations get one more: 10 degrees gives band 5, -10 gives 4, and 20
            // gives 6.
            const int band = static_cast<int>(d / 15) + 4 + (d > 0 ? 1 : 0);
            // A probe can land across the equator after clamping and rotation; bands of the hidden
            // hemisphere are left unmarked.
            if ((north && band >= 5) || (!north && band <= 4)) map[MapZone(sector, band)] = 1;
        }
    }
    return 1;
}

void DrawCoordGridPolar(FixAngle ra, FixAngle dec) {
    const SkyViewPart& v = Sky->View;
    if (!GridDensityValid(v.SkyGridDensity)) return;
    // Meridians are picked from a table with 5-degree spacing, so a step of 15 degrees takes every
    // third entry.
    const int meridianStep = v.SkyGridStepB / 5;
    const FixAngle parallelStep = v.SkyGridStepA * 32768;
    if (meridianStep <= 0 || parallelStep <= 0) return;
    const bool printing = Printing(), north = dec >= 0;
    HDC dc = printing ? RasterContext.PrinterDC : nullptr;
    if (printing && !dc) return;
    const uint8_t colour = printing ? PrintGrey : RasterContext.ColourMap[249];
    const uint16_t mode = printing ? 0 : 2;
    const int32_t width = static_cast<int32_t>(RasterContext.Width),
                  height = static_cast<int32_t>(RasterContext.Height);
    // Sines and cosines are computed once for the 72 directions and shared by the meridians and
    // the parallels.
    int32_t sine[72], cosine[72];
    for (int k = 0; k < 72; ++k) {
        const FixAngle a = -ra + k * 163840;
        sine[k] = FixSin(a);
        cosine[k] = FixCos(a);
    }
    const int32_t poleY = RasterContext.CentreY + PolePixelOffset;
    auto at = [&](int k, int32_t rho, int32_t* x, int32_t* y) {
        const int32_t sx = ScaleWide((sine[k] * rho) >> 15);
        *x = north ? RasterContext.CentreX - sx : RasterContext.CentreX + sx;
        *y = poleY + ScaleWide((cosine[k] * rho) >> 15);
    };
    // The radius of the parallel nearest the pole: a step of 10 degrees gives 327680 / 90 = 3640.
    const int32_t innerRho = v.SkyGridStepA * 32768 / 90;
    bool toPole = true;
    // Alternate meridians stop at the innermost parallel instead of running to the pole, which
    // keeps the lines from crowding there.
    for (int k = 0; k < 72; k += meridianStep, toPole = !toPole) {
        int32_t x0, y0, x1, y1;
        at(k, 32767, &x1, &y1);
        at(k, toPole ? 0 : innerRho, &x0, &y0);
        DrawLine(dc, x0, y0, x1, y1, colour, mode);
    }
    for (FixAngle phi = parallelStep - kFix90; phi <= kFix90 - parallelStep; phi += parallelStep) {
        // Skips the hidden hemisphere and the equator itself.
        if (north ? phi <= 0 : phi >= 0) continue;
        const int32_t rho = north ? (kFix90 - phi) / 90 : -((phi + kFix90) / 90);
        int32_t px = 0, py = 0;
        // Runs one step past the last direction, back to the first, so that the 72 chords close
        // the circle.
        for (int i = 0; i <= 72; ++i) {
            const int k = i % 72;
            int32_t x, y;
            at(k, rho, &x, &y);
            if (i > 0) DrawLine(dc, px, py, x, y, colour, mode);
            px = x, py = y;
            // Labels sit every 30 degrees, which is every two hours: k = 6 reads 2h. The i < 72
            // test keeps the closing point from repeating the first label.
            if (v.SkyGridLabels && i < 72 && k % 6 == 0 && 7 < y && y < height && 0 < x &&
                x < width - 3) {
                char text[52] = {};
                uint16_t n = static_cast<uint16_t>(std::snprintf(text, sizeof text, "%dh", k / 3));
                AppendLabelControl(text, 4, 0, 0, &n);
                const int degrees = phi >> 15;
                n = static_cast<uint16_t>(
                    n + std::snprintf(text + n, sizeof text - n, "%d", std::abs(degrees)));
                text[n++] = static_cast<char>(kDegreeSign);
                // The letter is the last character; the zeroed array supplies the terminator.
                text[n] = degrees < 0 ? 'S' : 'N';
                QueueLabel(1, 0, 1, 248, x + 2, y - 6, true, text);
            }
        }
    }
}

// The order matters: the pole offset precedes everything placed by it, the grid and label passes
// precede the painting of queued labels, and the bodies go on top.
void DrawPolarView(FixAngle ra, FixAngle dec) {
    const SkyViewPart& v = Sky->View;
    const bool printing = Printing();
    HDC lineDc = printing ? RasterContext.PrinterDC : nullptr;
    const uint8_t lineColour = printing ? PrintGrey : 1;
    const int32_t width = static_cast<int32_t>(RasterContext.Width),
                  height = static_cast<int32_t>(RasterContext.Height);
    const double d = Sky->CentreDec;
    // At declination +60 degrees the pole is 30 degrees above the centre, so the offset is about
    // -0.5236 * PixelsPerRadian.
    PolePixelOffset =
        static_cast<int32_t>((d >= 0 ? d - M_PI / 2 : d + M_PI / 2) * PixelsPerRadian);
    const int32_t cx = RasterContext.CentreX, poleY = RasterContext.CentreY + PolePixelOffset;
    PoleScreenY = poleY;
    // r0 is the equator's radius. r1 adds about 1.5 percent, so that the square around the disk
    // clears its edge.
    const int32_t r0 = ScaleWide(32768), r1 = r0 + ScaleWide(500);
    const int32_t half = static_cast<int32_t>(r0 * 0.7071);
    // half is half the side of the square inscribed in the disk. With the centre inside the
    // raster, the mask is left out only if that square covers the whole raster.
    const bool needed = poleY + half < height || poleY - half > 0 || half < width;
    HDC dc = printing ? RasterContext.PrinterDC : RasterContext.MemoryDC;
    if (needed && dc) {
        const int32_t left = std::max(cx - r1, 0), top = std::max(poleY - r1, 0);
        const int32_t right = std::min(cx + r1, width), bottom = std::min(poleY + r1, height);
        if (ViewChanged(&PolarMaskKey) || !PolarMask || printing) {
            for (int i = 0; i < 46; ++i) {
                // Steps of 4 degrees from -90 to +90 give 46 points; the southern view starts with
                // the opposite half.
                FixAngle a = (-90 + 4 * i) * 32768;
                if (PolePixelOffset > 0) a += kFix180;
                MaskOutline[i] = {cx + Scale(FixSin(a)), poleY + Scale(FixCos(a))};
            }
            // Mirrors the first half in the pole's row, walking backwards so that the outline
            // carries on from where it ended.
            for (int i = 0; i < 46; ++i)
                MaskOutline[46 + i] = {MaskOutline[45 - i].x, 2 * poleY - MaskOutline[45 - i].y};
            POINT p[91];
            for (int i = 0; i < 91; ++i) p[i] = {MaskOutline[i].x, MaskOutline[i].y};
            const POINT square[5] = {
                {left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
            HRGN a = CreatePolygonRgn(p, 91, WINDING), b = CreatePolygonRgn(square, 5, ALTERNATE);
            if (a && b) {
                if (PolarMask) DeleteObject(PolarMask);
                // PolarMask takes over the square region, which then becomes the square minus the
                // disk. Clearing b keeps the cleanup below from deleting it.
                PolarMask = b;
                CombineRgn(PolarMask, b, a, RGN_DIFF);
                b = nullptr;
            }
            if (a) DeleteObject(a);
            if (b) DeleteObject(b);
        }
        // The raster is cleared every frame, so the cached mask is painted again each time.
        if (!PolarMask) {
            if (!MaskFailureBeeped) MessageBeep(0);
            MaskFailureBeeped = true;
        } else {
            HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            HBRUSH grey = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
            if (!printing && white) FillRgn(dc, PolarMask, white);
            HGDIOBJ oldBrush = nullptr, oldPen = nullptr;
            // Grey draws with Rectangle on a printer, so the brush and an empty pen are selected
            // for it and the old objects put back afterwards.
            if (printing) {
                oldBrush = SelectObject(dc, grey);
                oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            }
            // Four strips cover what lies outside the square; the side strips stop at its top and
            // bottom so that they do not overlap the others.
            Grey(dc, grey, 1, 1, width - 1, top);
            Grey(dc, grey, 1, bottom, width - 1, height - 1);
            Grey(dc, grey, 1, std::max(top, 1), left, std::min(bottom, height - 1));
            Grey(dc, grey, right, std::max(top, 1), width - 1, std::min(bottom, height - 1));
            if (printing) {
                SelectObject(dc, oldBrush);
                SelectObject(dc, oldPen);
            }
        }
        for (int i = 0; i < 91; ++i)
            DrawLine(lineDc, MaskOutline[i].x, MaskOutline[i].y, MaskOutline[i + 1].x,
                     MaskOutline[i + 1].y, lineColour, 0);
    }
    // Stored even when no mask was needed, so returning to an earlier masked view counts as a
    // change and rebuilds the region.
    PolarMaskKey = {Sky->CentreRA, Sky->CentreDec, Sky->ZoomRadius, RasterContext.CentreX,
                    RasterContext.CentreY};
    // If the block cannot be locked, the zone map keeps its previous contents.
    if (LockBlock(&ZoneMap, 1) && ZoneMap.Data)
        BuildZoneMap(1, 1, width - 1, height - 1, ra, dec, static_cast<uint8_t*>(ZoneMap.Data));
    Progress(7209);
    if (v.ShowReferenceMarks && Layers.DrawReferenceMarks) Layers.DrawReferenceMarks(ra, dec);
    if (!Cancelled() && v.ShowDeepSky && Layers.DrawDeepSky) {
        Progress(7203);
        Layers.DrawDeepSky(ra, dec, 0);
    }
    if (!Cancelled() && v.ShowStars) {
        Progress(7202);
        DrawStars(ra, dec, 0);
    }
    if (!Cancelled() && v.ShowConstellations) {
        Progress(7204);
        if (Layers.DrawConstellationBoundaries) Layers.DrawConstellationBoundaries(ra, dec);
        if (Layers.DrawConstellationFigures) Layers.DrawConstellationFigures(ra, dec);
        if (Layers.DrawConstellationNames) Layers.DrawConstellationNames(ra, dec);
    }
    if (!Cancelled()) {
        Progress(7207);
        // The final argument 1 selects the label pass, made after the symbols and constellations
        // are drawn.
        if (v.ShowStars && v.StarLabelMode != 0) DrawStars(ra, dec, 1);
        if (v.ShowDeepSky && v.DeepSkyLabelMode != 0 && Layers.DrawDeepSky)
            Layers.DrawDeepSky(ra, dec, 1);
    }
    if (!Cancelled() && v.ShowSkyGrid) DrawCoordGridPolar(ra, dec);
    if (!Cancelled() && v.ShowAsteroids && Layers.DrawMinorBodies) {
        Progress(7205);
        Layers.DrawMinorBodies(0, ra, dec);
    }
    if (!Cancelled() && v.ShowComets && Layers.DrawMinorBodies) {
        Progress(7206);
        Layers.DrawMinorBodies(1, ra, dec);
    }
    // Painting waits until the grid and minor bodies have had their turn, because labels queued
    // after this point would miss the frame.
    if (!Cancelled()) {
        Progress(7207);
        if (!printing) {
            if (RasterContext.MemoryDC)
                LabelsDrawAll(RasterContext.MemoryDC, PaletteQuads, 0, -1, -1);
        } else if (RasterContext.PrinterDC) {
            LabelsDrawMono(RasterContext.PrinterDC, PrintGrey, 0, -1, -1);
        }
    }
    if (!Cancelled()) {
        Progress(7201);
        if (Layers.DrawBodies) Layers.DrawBodies(ra, dec);
    }
}

}  // namespace sky
