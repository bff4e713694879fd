// The reference marks of every projection.
#include "sky/engine/reference_marks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "sky/engine/ground.h"
#include "sky/engine/projection.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/sky_maths.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"

namespace sky {

namespace {

// Draws the reference marks over the sky picture: the horizon line, celestial equator, ecliptic,
// zenith and nadir, compass points, vernal equinox and the two pairs of poles. DrawReferenceMarks
// takes its switches from Sky->View and computes each mark as directions, which the orthographic
// views (1 and 2) rotate into view and the maps (3 and 4) place through MarkMapPoint. Curves go
// point by point through Line into DrawMarkSegment, single points through PlacePoint, which also
// queues a label. Printing sends the same marks to the printer's context in grey.
constexpr uint8_t kEquatorColour = 108, kEclipticColour = 216, kPointColour = 23,
                  kEquinoxColour = 17;
constexpr uint8_t kLabelGroup = 1, kLabelFont = 6, kLabelStyle = 6, kLabelColour = 34;
constexpr double kFixPerRadian = 1877410.807305;
constexpr double kKmPerAu = 149597870.66;

int32_t Scaled(int64_t value) {
    // The product is formed in 64 bits before the shift, which rounds down: 5 * 3 >> 1 is 7, but
    // -5 * 3 >> 1 is -8.
    return static_cast<int32_t>((value * Sky->ScreenScale) >> Sky->ScreenScaleShift);
}

// Brings an angle to the range from -180 to 180 degrees, both ends allowed, so that 190 degrees
// becomes -170.
FixAngle WrapHalfTurn(FixAngle a) {
    while (a > kFix180) a -= kFix360;
    while (a < -kFix180) a += kFix360;
    return a;
}

bool Printing() {
    return PrintingActive != 0;
}

// A pen that joins each new point to the one before. Only the new point's draw flag is tested, and
// the position is kept even when nothing is drawn, so a curve coming back into view starts from
// its last hidden point.
struct Line {
    uint8_t colour;
    uint16_t printMode;
    bool have = false;
    int32_t x = 0, y = 0;
    void To(int32_t nx, int32_t ny, bool draw) {
        // On the raster the mode is 0, a solid line in the mark's own colour. On paper printMode
        // picks a GDI pen style, which tells the curves apart when all are grey.
        if (have && draw)
            DrawMarkSegment(Printing() ? RasterContext.PrinterDC : nullptr, x, y, nx, ny, colour,
                            Printing() ? printMode : 0);
        x = nx, y = ny, have = true;
    }
};

void OrthographicPoint(const int16_t d[3], int32_t* x, int32_t* y) {
    const uint8_t shift = static_cast<uint8_t>(Sky->ScreenScaleShift);
    *x = ScaleToScreen(RasterContext.CentreX, static_cast<int16_t>(-d[0]), Sky->ScreenScale, shift);
    *y = ScaleToScreen(RasterContext.CentreY, static_cast<int16_t>(-d[1]), Sky->ScreenScale, shift);
}

// The state's matrices are packed; they are copied out before use.
void ToFract(const void* packed, Fract out[9]) {
    double m[9];
    std::memcpy(m, packed, sizeof m);
    for (int i = 0; i < 9; ++i) out[i] = DoubleToFract(m[i]);
}

// A Q15 direction given in the ecliptic frame, in the equatorial frame of the map
// (nutation) or of the orthographic views (precession).
void EclipticToEquator(const Fract direction[3], bool map, Fract out[3]) {
    Fract e[9], m[9], w[3];
    ToFract(Sky->Server.EquatorToEcliptic, e);
    // The direction is multiplied as a row from the left, which applies the transpose of the
    // matrix. For a rotation that is the inverse, so this goes from the ecliptic back to the
    // equator.
    mprodFract(direction, e, w, 1, 3, 3);
    if (map) {
        ToFract(Sky->Server.NutationMatrix, m);
        mprodFract(w, m, out, 1, 3, 3);
    } else {
        ToFract(Sky->Server.PrecessionMatrix, m);
        // Here the vector stands to the right of the matrix, as a column, unlike in the two row
        // products above. Swapping the operands would turn the other way.
        mprodFract(m, w, out, 3, 3, 1);
    }
}

bool InsideFromOne(int32_t x, int32_t y) {
    return x >= 1 && x < static_cast<int32_t>(RasterContext.Width) && y >= 1 &&
           y < static_cast<int32_t>(RasterContext.Height);
}

void PlacePoint(int32_t x, int32_t y, int glyphNumber, uint8_t colour, const char* label) {
    Glyph g;
    // If the glyph is missing the label is still queued.
    if (GlyphSetEntry(glyphNumber, &g)) {
        const RECT c{0, 0, static_cast<LONG>(RasterContext.Width),
                     static_cast<LONG>(RasterContext.Height) - 1};
        if (Printing()) {
            if (RasterContext.PrinterDC)
                DrawVectorSymbol(RasterContext.PrinterDC, &c, x, y, g, PrintGrey, 1.0, 0);
        } else {
            BlitGlyph(c.left, c.top, c.right, c.bottom, x, y, g, colour);
        }
    }
    // The buffer starts zeroed and at most 51 characters are copied, so the text always ends in a
    // null.
    char text[52] = {};
    std::strncpy(text, label, sizeof text - 1);
    QueueLabel(kLabelGroup, kLabelFont, kLabelStyle, kLabelColour, x + 4, y, false, text);
}

// How far the visible horizon sinks below the level one for an observer at a height: the cosine of
// the dip is r / (height + r). At 10 km above a body of radius 6378 km that is acos(6378 / 6388),
// about 3.2 degrees. At height 0 or below there is no dip.
FixAngle Dip() {
    const ServerSettings& s = Sky->Server;
    if (!(s.Height > 0)) return 0;
    const double r = GetPlanetRadius(static_cast<int16_t>(s.CentreObject - 1));
    return static_cast<FixAngle>(std::acos(r / (s.Height * kKmPerAu + r)) * kFixPerRadian);
}

// Turns azimuth and altitude into equatorial angles through the server's matrices from horizon to
// planetographic, on to the equator, and the reduction.
void Horizontal(int16_t mode, FixAngle azimuth, FixAngle altitude, FixAngle* ra, FixAngle* dec) {
    const ServerSettings& s = Sky->Server;
    TransformAnglesFix(mode, s.HorizonToPlanetographicFract, s.PlanetographicToEquatorFract,
                       s.ReductionMatrixFract, azimuth, altitude, ra, dec);
}

}  // namespace

// ra and dec are the map's reference direction, longitude and latitude the point to place. False
// means the point is in the hemisphere that the polar map does not show, and x and y are then not
// set. The raster's limits are not checked here.
bool MarkMapPoint(FixAngle ra, FixAngle dec, FixAngle longitude, FixAngle latitude, int32_t* x,
                  int32_t* y) {
    // Angles have 32768 units a degree, so dividing by 90 makes a right angle 32768. Longitude
    // grows to the left and latitude upwards. With ra at 10 and the point at 350 degrees the
    // difference of -340 wraps to 20, which puts the point 7281 units to the right before scaling.
    if (Sky->View.Projection == 3) {
        *x = RasterContext.CentreX + Scaled(WrapHalfTurn(ra - longitude) / 90);
        *y = RasterContext.CentreY + Scaled((dec - latitude) / 90);
        return true;
    }
    // The stars' polar mapping: x from the sine of the hour difference, y from its cosine.
    const FixAngle e = longitude - ra;
    int32_t r;
    // The sign of dec chooses the hemisphere. The radius r runs from 0 at the pole to 32768 at the
    // equator.
    if (dec >= 0) {
        if (latitude < 0) return false;
        r = (kFix90 - latitude) / 90;
        *x = RasterContext.CentreX - Scaled((static_cast<int32_t>(FixSin(e)) * r) >> 15);
    } else {
        // Latitude 0 belongs to the northern map only. In the south r is negative; the changed
        // sign in x cancels that, so only y is reversed.
        if (latitude >= 0) return false;
        r = -((latitude + kFix90) / 90);
        *x = RasterContext.CentreX + Scaled((static_cast<int32_t>(FixSin(e)) * r) >> 15);
    }
    *y = PoleScreenY + Scaled((static_cast<int32_t>(FixCos(e)) * r) >> 15);
    return true;
}

void DrawMarkSegment(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour,
                     uint16_t mode) {
    const uint8_t projection = Sky->View.Projection;
    // The differences are taken in 64 bits, since far-off points could overflow 32.
    const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0),
                  dy = std::llabs(static_cast<int64_t>(y1) - y0);
    // A curve that leaves one side of the map and returns at the other would draw a stroke right
    // across it. Such long steps are dropped here, by width in projection 3 and by width plus
    // height in projection 4.
    if (projection == 3 && dx >= Sky->ZoomRadius) return;
    if (projection == 4 && dx + dy >= Sky->ZoomRadius) return;
    if (projection < 1 || projection > 4) return;
    DrawLine(dc, x0, y0, x1, y1, Printing() ? PrintGrey : colour, mode);
}

// ra and dec are used by the maps only; the orthographic views take their direction from
// HorizonMatrixQ15 and ProjectOrthographic.
void DrawReferenceMarks(FixAngle ra, FixAngle dec) {
    const SkyViewPart& v = Sky->View;
    const ServerSettings& s = Sky->Server;
    const uint8_t projection = v.Projection;
    const bool orthographic = projection == 1 || projection == 2;
    const bool map = projection == 3 || projection == 4;
    if (!orthographic && !map) return;
    if (Printing() && !RasterContext.PrinterDC) return;
    // The horizon line, the zenith and nadir and the compass points need an observer standing on a
    // body. Dip also relies on CentreObject not being 0, as it subtracts 1 from it.
    const bool onSurface =
        (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0 && s.SurfaceFlag != 0;
    const int32_t width = static_cast<int32_t>(RasterContext.Width),
                  height = static_cast<int32_t>(RasterContext.Height);
    int16_t d[3];

    if (orthographic && (projection != 1 || !v.ShowHorizon) && onSurface && v.ShowHorizonLine) {
        const FixAngle dip = Dip();
        Line line{GroundColour(s.CentreType, s.CentreObject), 1};
        // Steps of 5 degrees: 73 points make 72 segments, the last point falling on the first to
        // close the circle.
        for (int a = 0; a <= 72; ++a) {
            FixAngle r, b;
            Horizontal(0, a * 5 * 32768, -dip, &r, &b);
            AnglesToViewQ15(d, r, b, Sky->HorizonMatrixQ15);
            int32_t x, y;
            OrthographicPoint(d, &x, &y);
            // A negative third component lies behind the viewer, so no stroke is drawn to such a
            // point.
            line.To(x, y, d[2] >= 0);
        }
    }

    if (v.ShowCelestialEquator) {
        Line line{kEquatorColour, 3};
        for (int a = 0; a <= 72; ++a) {
            const FixAngle angle = a * 5 * 32768;
            int32_t x, y;
            if (orthographic) {
                const int16_t e[3] = {FixCos(angle), FixSin(angle), 0};
                Q15RotateVector(e, Sky->HorizonMatrixQ15, d);
                OrthographicPoint(d, &x, &y);
                line.To(x, y, d[2] >= 0);
            } else if (projection == 3) {
                MarkMapPoint(ra, dec, angle, 0, &x, &y);
                line.To(x, y, true);
            } else {
                // The equator is placed by hand on the polar map because MarkMapPoint refuses
                // latitude 0 in the south. The radius is the full Q15 value, with the same signs
                // as there.
                const int32_t r = dec >= 0 ? 32767 : -32767;
                const FixAngle e = angle - ra;
                x = RasterContext.CentreX +
                    (dec >= 0 ? -1 : 1) * Scaled((static_cast<int32_t>(FixSin(e)) * r) >> 15);
                y = PoleScreenY + Scaled((static_cast<int32_t>(FixCos(e)) * r) >> 15);
                line.To(x, y, true);
            }
        }
    }

    if (v.ShowEcliptic) {
        Line line{kEclipticColour, 4};
        for (int a = 0; a <= 73; ++a) {
            const FixAngle angle = a * 5 * 32768;
            const Fract p[3] = {FixCos(angle), FixSin(angle), 0};
            Fract q[3];
            EclipticToEquator(p, map, q);
            int32_t x, y;
            if (orthographic) {
                const int16_t e[3] = {static_cast<int16_t>(q[0]), static_cast<int16_t>(q[1]),
                                      static_cast<int16_t>(q[2])};
                Q15RotateVector(e, Sky->HorizonMatrixQ15, d);
                OrthographicPoint(d, &x, &y);
                line.To(x, y, d[2] >= 0);
            } else {
                FixAngle l, b;
                VectorToAnglesQ15(
                    {static_cast<Q15>(q[0]), static_cast<Q15>(q[1]), static_cast<Q15>(q[2])}, &l,
                    &b);
                // Points of the other hemisphere are passed over without moving the pen. The next
                // shown point is then joined to the last shown one, and only the length test in
                // DrawMarkSegment can drop that stroke.
                if (MarkMapPoint(ra, dec, l, b, &x, &y)) line.To(x, y, true);
            }
        }
    }

    if (v.ShowZenith && onSurface) {
        const char* names[2] = {"Zenith", "Nadir"};
        for (int k = 0; k < 2; ++k) {
            // Altitude 90 is the zenith and -90 the nadir; the azimuth has no effect there and is
            // given as 0. The glyphs are 45 and 46.
            const FixAngle altitude = k == 0 ? kFix90 : -kFix90;
            FixAngle r, b;
            int32_t x, y;
            bool placed;
            if (orthographic) {
                Horizontal(0, 0, altitude, &r, &b);
                AnglesToQ15(d, r, b);
                placed = ProjectOrthographic({d[0], d[1], d[2]}, &x, &y, 1, 1, 0) != 0;
            } else {
                Horizontal(1, 0, altitude, &r, &b);
                // MarkMapPoint may return a place off the raster, so the map branch tests the
                // limits itself.
                placed = MarkMapPoint(ra, dec, r, b, &x, &y) && InsideFromOne(x, y);
            }
            if (placed) PlacePoint(x, y, 45 + k, kPointColour, names[k]);
        }
        const char* compass[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
        // Eight points 45 degrees apart on the level horizon, starting at N and going through E.
        // The dip is not applied to them, and all share glyph 52.
        for (int k = 0; k < 8; ++k) {
            FixAngle r, b;
            Horizontal(1, k * 45 * 32768, 0, &r, &b);
            int32_t x, y;
            bool placed;
            if (orthographic) {
                AnglesToQ15(d, r, b);
                const Q15Vector t =
                    Q15MatVec(Q15Matrix{{Sky->HorizonMatrixQ15[0], Sky->HorizonMatrixQ15[1],
                                         Sky->HorizonMatrixQ15[2], Sky->HorizonMatrixQ15[3],
                                         Sky->HorizonMatrixQ15[4], Sky->HorizonMatrixQ15[5],
                                         Sky->HorizonMatrixQ15[6], Sky->HorizonMatrixQ15[7],
                                         Sky->HorizonMatrixQ15[8]}},
                              {d[0], d[1], d[2]});
                // As for the curves, only points in front of the viewer are kept. The components
                // are subtracted from the centre because they grow left and up while raster
                // coordinates grow right and down.
                placed = t.z >= 0;
                y = RasterContext.CentreY -
                    static_cast<int32_t>((static_cast<int64_t>(t.y) * Sky->ScreenScale) >>
                                         Sky->ScreenScaleShift);
                x = RasterContext.CentreX -
                    static_cast<int32_t>((static_cast<int64_t>(t.x) * Sky->ScreenScale) >>
                                         Sky->ScreenScaleShift);
            } else {
                placed = MarkMapPoint(ra, dec, r, b, &x, &y);
            }
            // placed has to be tested first, since x and y are not set when MarkMapPoint refuses a
            // point.
            if (placed && x >= 0 && x <= width && y >= 0 && y <= height)
                PlacePoint(x, y, 52, kPointColour, compass[k]);
        }
    }

    if (v.ShowVernalEquinox) {
        int32_t x, y;
        // The equinox is the first axis of the equatorial frame, longitude and latitude 0. A
        // southern polar map does not show it, as latitude 0 is refused there.
        const bool placed = orthographic
                                ? ProjectOrthographic({32767, 0, 0}, &x, &y, 1, 1, 0) != 0
                                : MarkMapPoint(ra, dec, 0, 0, &x, &y) && InsideFromOne(x, y);
        if (placed) PlacePoint(x, y, 47, kEquinoxColour, "Vernal equinox");
    }

    if (v.ShowCelestialPole) {
        const char* names[2] = {"HNP", "HSP"};
        for (int k = 0; k < 2; ++k) {
            const FixAngle b = k == 0 ? kFix90 : -kFix90;
            int32_t x, y;
            // On the polar map only the pole of the shown hemisphere is accepted, and with radius
            // 0 it falls on CentreX, PoleScreenY.
            const bool placed = orthographic
                                    ? ProjectOrthographic({0, 0, FixSin(b)}, &x, &y, 1, 1, 0) != 0
                                    : MarkMapPoint(ra, dec, 0, b, &x, &y) && InsideFromOne(x, y);
            if (placed) PlacePoint(x, y, 48 + k, kEquatorColour, names[k]);
        }
    }

    if (v.ShowEclipticPole) {
        const char* names[2] = {"ENP", "ESP"};
        for (int k = 0; k < 2; ++k) {
            // The poles are the third axis of the ecliptic frame, pointing either way, and go
            // through the same change of frame as the ecliptic itself, so the marks agree with the
            // curve.
            const Fract p[3] = {0, 0, FixSin(k == 0 ? kFix90 : -kFix90)};
            Fract q[3];
            EclipticToEquator(p, map, q);
            const Q15Vector u{static_cast<Q15>(q[0]), static_cast<Q15>(q[1]),
                              static_cast<Q15>(q[2])};
            int32_t x, y;
            bool placed;
            if (orthographic) {
                placed = ProjectOrthographic(u, &x, &y, 1, 1, 0) != 0;
            } else {
                FixAngle l, b;
                VectorToAnglesQ15(u, &l, &b);
                placed = MarkMapPoint(ra, dec, l, b, &x, &y) && InsideFromOne(x, y);
            }
            if (placed) PlacePoint(x, y, 50 + k, kEclipticColour, names[k]);
        }
    }
}

}  // namespace sky
