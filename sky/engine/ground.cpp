// The ground of the horizon view.
#include "sky/engine/ground.h"

#include <cmath>

#include "ephemeris/EPHEM32.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/sky_maths.h"
#include "sky/engine/star_layer.h"

namespace sky {

// Traces the lowered horizon across the raster and turns it into either a drawn line or a device
// region for the ground. DrawHorizonRegion collects clipped points in HorizonPointList, closes
// them along the bottom edge, and intersects that polygon with one made from the edge of the
// sphere. The result is left in GroundRegion, with GroundPresent telling whether there is ground
// to paint. FillHorizonRegion then paints the region and deletes it, so each fill needs a fresh
// call of DrawHorizonRegion before it.
HRGN GroundRegion = nullptr;
int32_t GroundPresent = 0;
HorizonPoint HorizonPointList[kHorizonPoints];

namespace {

constexpr uint8_t kGroundColours[11] = {94, 207, 230, 64, 52, 46, 165, 193, 169, 129, 5};
constexpr FixAngle kDefaultDip = 1024;
constexpr double kFixPerRadian = 1877410.807305;
constexpr double kKmPerAu = 149597870.66;
constexpr HorizonPoint kSeparator{-1, -1};

bool RegionFailureBeeped = false;

void RegionFailed() {
    if (!RegionFailureBeeped) MessageBeep(0);
    RegionFailureBeeped = true;
}

bool IsSeparator(const HorizonPoint& p) {
    return p.x == -1 && p.y == -1;
}

// The traced points, from entry 1; entry 0 and the entry after the last stay free for the
// closing points, so the list is never written past its end.
struct Trace {
    HorizonPoint* list = HorizonPointList;
    int n = 0;
    // True while no visible run is open; the next visible segment must then add its start point as
    // well as its end.
    bool gap = true;
    void Append(HorizonPoint p) {
        // Entries stop at 198, which leaves 199 for the closing point; points beyond that are
        // dropped silently.
        if (n < kHorizonPoints - 2) list[++n] = p;
    }
    bool LastIsSeparator() const { return n > 0 && IsSeparator(list[n]); }
};

struct Clip {
    int32_t left, top, right, bottom;
    // The segment from `from` to `to` clipped; false when nothing of it remains.
    bool operator()(HorizonPoint* from, HorizonPoint* to) const {
        return ClipLine(left, top, right, bottom, &from->x, &from->y, &to->x, &to->y) != -1;
    }
};

HorizonPoint Orthographic(const int16_t d[3]) {
    const uint8_t shift = static_cast<uint8_t>(Sky->ScreenScaleShift);
    return {
        ScaleToScreen(RasterContext.CentreX, static_cast<int16_t>(-d[0]), Sky->ScreenScale, shift),
        ScaleToScreen(RasterContext.CentreY, static_cast<int16_t>(-d[1]), Sky->ScreenScale, shift)};
}

// The view direction of a horizontal direction given in FixAngle units.
void HorizontalToView(FixAngle azimuth, FixAngle altitude, int16_t d[3]) {
    const ServerSettings& s = Sky->Server;
    FixAngle ra = 0, dec = 0;
    TransformAnglesFix(0, s.HorizonToPlanetographicFract, s.PlanetographicToEquatorFract,
                       s.ReductionMatrixFract, azimuth, altitude, &ra, &dec);
    AnglesToViewQ15(d, ra, dec, Sky->HorizonMatrixQ15);
}

// Gives null for fewer than three points without counting it as a failure. The caller owns the
// region and must delete it or hand it to GroundRegion.
HRGN Polygon(const HorizonPoint* points, int count) {
    if (count < 3) return nullptr;
    POINT p[kHorizonPoints];
    for (int i = 0; i < count && i < kHorizonPoints; ++i) p[i] = {points[i].x, points[i].y};
    HRGN r = CreatePolygonRgn(p, count, ALTERNATE);
    if (!r) RegionFailed();
    return r;
}

bool Printing() {
    return PrintingActive != 0;
}

}  // namespace

uint8_t GroundColour(int16_t centreType, int16_t centreObject) {
    if ((centreType == 0 || centreType == 1) && centreObject >= 1 && centreObject <= 11)
        return kGroundColours[centreObject - 1];
    return kGroundColours[9];
}

// The cosine of the dip is r / (r + height), with the height converted from au to km. With r =
// 6378 km and a height of 1 km the dip is about 0.0177 radians, or some 33240 units. An observer
// at no height, or not on a body, gets the default instead.
FixAngle HorizonDip() {
    const ServerSettings& s = Sky->Server;
    if (!(s.Height > 0) || !(s.CentreType == 0 || s.CentreType == 1) || s.CentreObject == 0)
        return kDefaultDip;
    const double r = GetPlanetRadius(static_cast<int16_t>(s.CentreObject - 1));
    return static_cast<FixAngle>(std::acos(r / (s.Height * kKmPerAu + r)) * kFixPerRadian);
}

void ForgetGroundRegionFailure() { RegionFailureBeeped = false; }

void DeleteHorizonRegion() {
    if (GroundRegion) DeleteObject(GroundRegion);
    GroundRegion = nullptr;
}

void DrawHorizonRegion() {
    const int32_t width = static_cast<int32_t>(RasterContext.Width),
                  height = static_cast<int32_t>(RasterContext.Height);
    const Clip clip{1, 1, width - 1, height - 1};
    const FixAngle dip = HorizonDip();
    const FixAngle zenithDistance =
        static_cast<FixAngle>((1.570796326794895 - Sky->CentreAltitude) * kFixPerRadian);
    // The lowered horizon lies wholly behind the sphere.
    if (zenithDistance <= dip) return;
    // The trace starts a quarter turn before the centre azimuth, so the half of the horizon facing
    // the viewer comes first and in one piece. Its 91 samples, 4 degrees apart, end on the azimuth
    // where they began.
    FixAngle a0 = static_cast<FixAngle>(Sky->CentreAzimuth * kFixPerRadian) - kFix90;
    if (a0 < 0) a0 += kFix360;

    Trace t;
    HorizonPoint previous{};
    int16_t d[3];
    for (int i = 0; i <= 90; ++i) {
        FixAngle azimuth = a0 + i * 4 * 32768;
        if (azimuth >= kFix360) azimuth -= kFix360;
        HorizontalToView(azimuth, -dip, d);
        HorizonPoint p = Orthographic(d);
        if (i == 0) {
            previous = p;
            continue;
        }
        if (d[2] > 0) {
            HorizonPoint from = previous;
            if (clip(&from, &p)) {
                if (t.gap) t.Append(from);
                t.Append(p);
                t.gap = false;
            } else {
                t.gap = true;
            }
        } else {
            // The first sample behind the sphere still ends the open run, so that the line reaches
            // the limb instead of stopping a step short.
            if (!t.gap && !t.LastIsSeparator()) {
                HorizonPoint from = previous;
                if (clip(&from, &p)) t.Append(p);
            }
            t.gap = true;
        }
        // One separator closes a run, and the test on the last entry prevents a second. Clipped
        // points have coordinates of at least 1, so none can be mistaken for a separator.
        if (t.gap && t.n > 0 && !t.LastIsSeparator()) t.Append(kSeparator);
        previous = p;
    }

    DeleteHorizonRegion();

    HorizonPoint* list = HorizonPointList;
    int n = t.n;
    bool closed = false;
    if (n > 0) {
        // Entries 0 and n drop the first and last traced points to the bottom row. A trailing
        // separator is overwritten, otherwise n grows by one: five points alone, or five and a
        // separator, both give n = 6.
        list[0] = {list[1].x, height - 1};
        if (!IsSeparator(list[n])) ++n;
        list[n] = {list[n - 1].x, height - 1};
        // Equal first and last points mean the whole horizon circle is in view.
        closed = list[n - 1].x == list[1].x && list[n - 1].y == list[1].y && !IsSeparator(list[1]);
    } else if (dip > kDefaultDip) {
        int16_t nadir[3], left[3], right[3];
        HorizontalToView(0, -kFix90, nadir);
        HorizontalToView(a0, -dip, left);
        FixAngle a1 = a0 + kFix90;
        if (a1 >= kFix360) a1 -= kFix360;
        HorizontalToView(a1, -dip, right);
        const HorizonPoint pn = Orthographic(nadir), pl = Orthographic(left),
                           pr = Orthographic(right);
        // With no horizon point on the raster, a nadir below the bottom edge and sides at similar
        // heights mean no ground shows. The old region is already deleted, so FillHorizonRegion
        // has nothing to paint.
        if (pn.y > clip.bottom && std::abs(pl.y - pr.y) < height) return;
    }

    GroundPresent = 1;
    HRGN a = nullptr;
    if (n > 3) {
        if (PrintingActive || Sky->View.HorizonMode == 0) {
            const bool printing = Printing();
            const uint8_t colour =
                printing ? PrintGrey
                         : GroundColour(Sky->Server.CentreType, Sky->Server.CentreObject);
            HDC dc = printing ? RasterContext.PrinterDC : nullptr;
            if (!printing || dc)
                for (int i = 1; i <= n - 2; ++i)
                    if (!IsSeparator(list[i]) && !IsSeparator(list[i + 1]))
                        DrawLine(dc, list[i].x, list[i].y, list[i + 1].x, list[i + 1].y, colour,
                                 printing ? 1 : 0);
            GroundPresent = 0;
            return;
        }
        if (closed) {
            // The two closing legs share one vertical line and enclose nothing, so the region is
            // the inside of the loop.
            GroundRegion = Polygon(list, n + 1);
            return;
        }
        // Packs the runs into one outline in place; kept never passes i, so no entry is
        // overwritten before it is read.
        int kept = 0;
        for (int i = 0; i <= n; ++i)
            if (!IsSeparator(list[i])) list[kept++] = list[i];
        a = Polygon(list, kept);
    }

    // The edge of the sphere, closed along the top of the raster.
    Trace limb;
    // The limb trace reuses HorizonPointList from entry 1, so the horizon polygon has to be made
    // before this point.
    const uint8_t shift = static_cast<uint8_t>(Sky->ScreenScaleShift);
    for (int i = 0; i <= 180; ++i) {
        const FixAngle angle = i * 2 * 32768;
        HorizonPoint p{
            ScaleToScreen(RasterContext.CentreX, FixCos(angle), Sky->ScreenScale, shift),
            ScaleToScreen(RasterContext.CentreY, FixSin(angle), Sky->ScreenScale, shift)};
        if (i > 0) {
            HorizonPoint from = previous;
            if (clip(&from, &p)) {
                if (limb.gap) limb.Append(from);
                limb.Append(p);
                limb.gap = false;
            } else {
                limb.gap = true;
            }
        }
        previous = p;
    }
    HRGN b = nullptr;
    const int m = limb.n + 1;
    if (m > 1) {
        list[0] = {list[1].x, 0};
        list[m] = {list[m - 1].x, 0};
        if (m > 3) b = Polygon(list, m + 1);
    }

    // CombineRgn needs an existing region as its destination. The one made here is also the answer
    // when neither polygon exists: the whole clip rectangle if the view centre lies below the
    // lowered horizon, otherwise nothing.
    const bool centreBelow = Sky->CentreAltitude + dip / kFixPerRadian < 0;
    GroundRegion = centreBelow ? CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom)
                               : CreateRectRgn(0, 0, 0, 0);
    if (!GroundRegion) {
        RegionFailed();
    } else if (a && b) {
        CombineRgn(GroundRegion, a, b, RGN_AND);
    } else if (a || b) {
        CombineRgn(GroundRegion, a ? a : b, nullptr, RGN_COPY);
    }
    // CombineRgn stores its own result in GroundRegion, so both source polygons are still owned
    // here.
    if (a) DeleteObject(a);
    if (b) DeleteObject(b);
}

// In line mode nothing is painted, but any region left over is still deleted.
void FillHorizonRegion(HDC dc) {
    if (Printing()) return;
    if (Sky->View.HorizonMode != 0) {
        if (!GroundPresent || !GroundRegion) return;
        BrushRecord brush{};
        CreatePaletteBrush(dc, GroundColour(Sky->Server.CentreType, Sky->Server.CentreObject),
                           &brush);
        if (brush.Brush) {
            FillRgn(dc, GroundRegion, brush.Brush);
            DeleteObject(brush.Brush);
        } else {
            RegionFailed();
        }
    }
    DeleteHorizonRegion();
}

}  // namespace sky
