// The orthographic projections: visible zones and the inverse mapping.
#include "sky/engine/horizon_equatorial.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sky/engine/constellations.h"
#include "sky/engine/coord_grid.h"
#include "sky/engine/deep_sky.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/ground.h"
#include "sky/engine/guarded_maths.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/reference_marks.h"
#include "sky/engine/star_layer.h"

namespace sky {

// Draws a frame of the orthographic views and maps screen points back to the sky.
// DrawHorizonEquatorialView first has BuildZoneMapOrthographic mark the sky zones that can show,
// then runs the layers from back to front, so that later ones cover earlier ones. Most layers are
// reached through this table, where a null hook simply leaves its step out. The matrices, scale
// and centre are read from Sky and RasterContext and must be set for the frame beforehand. During
// printing the cancel hook is asked between layers, and a cancelled frame stops where it is.
LayerHooks Layers = {DrawHorizonRegion,
                     FillHorizonRegion,
                     DrawReferenceMarks,
                     DrawDeepSky,
                     DrawConstellationBoundaries,
                     DrawConstellationFigures,
                     DrawConstellationNames,
                     DrawCoordGrid,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr};

namespace {

constexpr double kDegrees = 57.29577951308238;
// The caps beyond 75 degrees of declination follow the 24 * 10 ordinary zones, numbered 0 to 239.
constexpr int kSouthCap = 240, kNorthCap = 241;

// Adding 24 lets callers pass sector -1 for the neighbour of sector 0: Zone(-1, 3) is 233.
int Zone(int sector, int band) { return ((sector + 24) % 24) * 10 + band; }

// The directions of the zone grid's points, the same in every frame: its corners every 15
// degrees and the zones' middles, made once by the same fixed-point steps (the sine table is
// the same in every start-up).
struct ZoneGrid {
    Q15Vector corner[24][11], middle[24][10];
};

const ZoneGrid& TheZoneGrid() {
    // Built on the first call and kept from then on, so the sine table has to be ready by that
    // time.
    static const ZoneGrid grid = [] {
        ZoneGrid g{};
        auto direction = [](double raDegrees, double decDegrees) {
            int16_t d[3];
            AnglesToQ15(d, static_cast<FixAngle>(raDegrees * 32768), static_cast<FixAngle>(decDegrees * 32768));
            return Q15Vector{d[0], d[1], d[2]};
        };
        for (int k = 0; k < 24; ++k) {
            // The second index is shifted by 5 to start at 0: corner[2][8] lies at right ascension
            // 30 and declination 45 degrees.
            for (int j = -5; j <= 5; ++j) g.corner[k][j + 5] = direction(k * 15.0, j * 15.0);
            for (int j = -5; j <= 4; ++j) g.middle[k][j + 5] = direction(k * 15.0 + 7.5, j * 15.0 + 7.5);
        }
        return g;
    }();
    return grid;
}

struct Visibility {
    int16_t matrix[9];
    int32_t left, top, right, bottom;
    bool operator()(Q15Vector d) const {
        // The third row gives the depth; a negative value is on the far side of the sphere, where
        // the screen position would look valid but be wrong.
        if (Q15MatRow(matrix + 6, d) < 0) return false;
        int32_t y = ScaleToScreen(RasterContext.CentreY, static_cast<int16_t>(-Q15MatRow(matrix + 3, d)),
                                  Sky->ScreenScale, static_cast<uint8_t>(Sky->ScreenScaleShift));
        if (y <= top || y >= bottom) return false;
        int32_t x = ScaleToScreen(RasterContext.CentreX, static_cast<int16_t>(-Q15MatRow(matrix, d)), Sky->ScreenScale,
                                  static_cast<uint8_t>(Sky->ScreenScaleShift));
        return x > left && x < right;
    }
};

int64_t RoundedDistance(int32_t dx, int32_t dy) {
    // The squares are formed in 64 bits, since a large offset would overflow 32.
    return std::llround(std::sqrt(static_cast<double>(static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy)));
}

}  // namespace

// Rebuilds the unit vector under a pixel from its offset and the sphere equation, then rotates it
// to the sky. Mode 0 multiplies by AuxMatrix, any other mode by the transpose of EquatorialMatrix.
// On or outside the sphere's edge the longitude becomes -1000 and the latitude is not written, so
// callers must test the longitude first.
void ScreenToSkyOrthographic(int16_t x, int16_t y, int16_t mode, double* longitude, double* latitude) {
    const int32_t dx = RasterContext.CentreX - x, dy = RasterContext.CentreY - y, r = Sky->ZoomRadius;
    if (r <= 0 || RoundedDistance(dx, dy) >= r) {
        *longitude = -1000.0;
        return;
    }
    const double u = static_cast<double>(dx) / r, v = static_cast<double>(dy) / r;
    const double s = 1 - u * u - v * v;
    const double w = GuardedSqrt(s);
    double m[9];
    std::memcpy(m, mode == 0 ? Sky->AuxMatrix : Sky->EquatorialMatrix, sizeof m);
    double X, Y, Z;
    if (mode == 0) {
        X = m[0] * u + m[1] * v + m[2] * w;
        Y = m[3] * u + m[4] * v + m[5] * w;
        Z = m[6] * u + m[7] * v + m[8] * w;
    } else {
        X = m[0] * u + m[3] * v + m[6] * w;
        Y = m[1] * u + m[4] * v + m[7] * w;
        Z = m[2] * u + m[5] * v + m[8] * w;
    }
    // Rounding can carry Z slightly past 1, where the arc sine gives no number.
    Z = std::fmax(-1.0, std::fmin(1.0, Z));
    const double lat = std::asin(Z);
    const double c = std::cos(lat);
    const double q = c == 0 ? 0 : std::fmax(-1.0, std::fmin(1.0, Y / c));
    // The arc sine covers only -90 to 90 degrees, and the sign of X picks the half. An arc sine of
    // -30 becomes 210 when X is negative and 330 otherwise.
    double lon = std::asin(q) * kDegrees;
    if (X < 0) lon = 180 - lon;
    if (lon < 0) lon += 360;
    *longitude = lon;
    *latitude = lat * kDegrees;
}

// Marks a zone when one of its corners or its middle falls inside the given rectangle, whose edges
// themselves do not count. At high zoom, points of the raster are also traced back to their zones.
// The return value is 1 in every case.
int BuildZoneMapOrthographic(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t map[kZoneCount]) {
    std::memset(map, 0, kZoneCount);
    Visibility visible{{}, left, top, right, bottom};
    std::memcpy(visible.matrix, Sky->AuxMatrixQ15, sizeof visible.matrix);
    const ZoneGrid& grid = TheZoneGrid();
    for (int k = 0; k < 24; ++k)
        for (int j = -5; j <= 5; ++j) {
            if (!visible(grid.corner[k][j + 5])) continue;
            // A corner at 75 degrees south touches the cap and the two lowest zones beside it; the
            // case j == 5 mirrors this in the north.
            if (j == -5) {
                map[kSouthCap] = map[Zone(k, 0)] = map[Zone(k - 1, 0)] = 1;
            } else if (j == 5) {
                map[kNorthCap] = map[Zone(k, 9)] = map[Zone(k - 1, 9)] = 1;
            } else {
                // Any other corner is shared by four zones. For k = 0 and j = 0 these are 4, 5,
                // 234 and 235.
                map[Zone(k, j + 4)] = map[Zone(k, j + 5)] = map[Zone(k - 1, j + 4)] = map[Zone(k - 1, j + 5)] = 1;
            }
        }
    // Catches a zone whose middle is in view while its corners all lie outside.
    for (int k = 0; k < 24; ++k)
        for (int j = -5; j <= 4; ++j)
            if (visible(grid.middle[k][j + 5])) map[Zone(k, j + 5)] = 1;
    const double halfDiagonal = std::sqrt(static_cast<double>(RasterContext.CentreX) * RasterContext.CentreX +
                                          static_cast<double>(RasterContext.CentreY) * RasterContext.CentreY);
    // Once the sphere is larger than the raster, the view can fit between the grid points and none
    // of them would show. The four raster corners and the centre then find their own zones.
    if (Sky->ScreenScale > halfDiagonal) {
        const int32_t points[5][2] = {{left, top}, {left, bottom}, {right, top}, {right, bottom},
                                      {RasterContext.CentreX, RasterContext.CentreY}};
        for (auto& p : points) {
            double lon, lat;
            ScreenToSkyOrthographic(static_cast<int16_t>(p[0]), static_cast<int16_t>(p[1]), 0, &lon, &lat);
            if (!(lon > -1000)) continue;
            int sector = static_cast<int>(lon / 15) % 24;
            // Division truncates towards zero, so positive latitudes are moved up by one to keep
            // the two sides of the equator apart. Latitude 20 gives 2 and zone index 6, -20 gives
            // -1 and index 3, and 80 gives 6, the north cap.
            int band = static_cast<int>(lat / 15) + (lat > 0 ? 1 : 0);
            if (band <= -5) map[kSouthCap] = 1;
            else if (band >= 6) map[kNorthCap] = 1;
            else map[Zone(sector, band + 4)] = 1;
        }
    }
    // 730500 days are 2000 Julian years, counted to either side of J2000.
    if (ZoomFactor >= 15 && std::llabs(static_cast<long long>(Sky->Server.JDDay) - 2451545) > 730500) {
        for (int k = 0; k < 24; ++k)
            for (int b = 0; b < 10; ++b) {
                if (map[k * 10 + b] != 1) continue;
                for (int dk = -1; dk <= 1; ++dk)
                    for (int db = -1; db <= 1; ++db) {
                        int nk = k + dk, nb = b + db;
                        if ((dk == 0 && db == 0) || nk < 0 || nk > 23 || nb < 0 || nb > 9) continue;
                        map[nk * 10 + nb] = 2;
                    }
            }
    }
    return 1;
}

namespace {

constexpr uint8_t kEarthDaylight[16] = {244, 243, 242, 241, 240, 239, 238, 237, 236, 199, 198, 193, 192, 187, 186, 186};
constexpr uint8_t kMarsDaylight[16] = {224, 224, 223, 223, 222, 222, 221, 221, 143, 100, 100, 58, 22, 15, 15, 15};

bool Printing() { return PrintingActive != 0; }
// Without printing this is false, so a screen frame always runs to its end.
bool Cancelled() { return Printing() && Layers.PrintCancelled && Layers.PrintCancelled(); }
void Progress(uint16_t key) {
    if (Printing() && Layers.SetPrintProgress) Layers.SetPrintProgress(key);
}

// Called once before the layers and once after them, and acts in one of the two calls. HorizonMode
// 2 waits for the second, so the ground hides what lies below the horizon; other modes draw it
// underneath. The fill follows the draw at once because it uses up the region.
void Ground(bool after) {
    const SkyViewPart& v = Sky->View;
    const ServerSettings& s = Sky->Server;
    if (v.Projection != 1 || !v.ShowHorizon || !(s.CentreType == 0 || s.CentreType == 1) || s.CentreObject == 0)
        return;
    if ((v.HorizonMode == 2) != after || !Layers.DrawHorizonRegion) return;
    Layers.DrawHorizonRegion();
    if (RasterContext.MemoryDC && Layers.FillHorizonRegion) Layers.FillHorizonRegion(RasterContext.MemoryDC);
}

}  // namespace

// Turns the Sun's altitude in degrees into a colour step. Steps 0 to 8 cover twilight up to
// altitude 0, 9 to 14 the first six degrees above it, and 15 everything higher; 16 stands for
// night. An altitude of -3 gives 4.4 and so step 4, and 2.7 gives 11.
int DaylightStep(double altitude) {
    if (altitude <= -6) return 16;
    if (altitude >= 6) return 15;
    if (altitude > 0) return static_cast<int>(altitude) + 9;
    return static_cast<int>((altitude + 6) * 1.3 + 0.5);
}

// Paints only for centre objects 3 and 4 and heights from -11 to 50 km. It relies on the Sun's
// entry in PlanetsCoords, which PrepareFrameBodies requests on each recomputation.
void DrawDaylightSky() {
    const ServerSettings& s = Sky->Server;
    const double km = s.Height * 149597870.66;
    if (!Sky->Options.HorizonOption || !(s.CentreType == 0 || s.CentreType == 1) ||
        !(s.CentreObject == 3 || s.CentreObject == 4) || !(km <= 50 && km >= -11))
        return;
    if (Sky->Flags.PrintColours) {
        FillRasterIndex(BackgroundIndex);
        return;
    }
    // The identity r takes the place of the screen matrix that TrackLockedObject passes to the
    // same function.
    double h[9], b[9], r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, azimuth = 0, altitude = 0;
    std::memcpy(h, s.HorizonToPlanetographic, sizeof h);
    std::memcpy(b, s.PlanetographicToEquator, sizeof b);
    const ServerResult& sun = PlanetsCoords[kSunIndex];
    FromRAToAzm(0, h, b, r, sun.rightAscension, sun.declination, &azimuth, &altitude);
    const int step = DaylightStep(altitude * kDegrees);
    // Step 16 must be sorted out first, because the tables end at entry 15.
    const uint8_t colour = step == 16 ? BackgroundIndex : s.CentreObject == 3 ? kEarthDaylight[step] : kMarsDaylight[step];
    if (RoundedDistance(RasterContext.CentreX, RasterContext.CentreY) < Sky->ZoomRadius) {
        // The sphere covers the raster: the whole sky takes the daylight colour.
        FillRasterIndex(colour);
        return;
    }
    if (colour == BackgroundIndex || !RasterContext.MemoryDC) return;
    BrushRecord brush{};
    CreatePaletteBrush(RasterContext.MemoryDC, colour, &brush);
    if (!brush.Brush) return;
    HDC dc = RasterContext.MemoryDC;
    HGDIOBJ oldBrush = SelectObject(dc, brush.Brush);
    const int cx = RasterContext.CentreX, cy = RasterContext.CentreY, radius = Sky->ScreenScale;
    Ellipse(dc, cx - radius, cy - radius, cx + radius, cy + radius);
    // The brush has to leave the device context before it is deleted, as GDI does not free a
    // selected object.
    SelectObject(dc, oldBrush);
    DeleteObject(brush.Brush);
}

void DrawHorizonEquatorialView(FixAngle ra, FixAngle dec) {
    if (Cancelled()) return;
    const SkyViewPart& v = Sky->View;
    const int32_t right = static_cast<int32_t>(RasterContext.Width) - 1;
    const int32_t bottom = static_cast<int32_t>(RasterContext.Height) - 1;
    // Comes before the layers so that they find the zones of this view; if the block cannot be
    // locked, the map is not rebuilt.
    if (LockBlock(&ZoneMap, 1) && ZoneMap.Data)
        BuildZoneMapOrthographic(1, 1, right, bottom, static_cast<uint8_t*>(ZoneMap.Data));
    if (v.Projection == 1) DrawDaylightSky();
    Progress(7209);
    Ground(false);
    if (v.ShowReferenceMarks && Layers.DrawReferenceMarks) Layers.DrawReferenceMarks(ra, dec);
    if (Cancelled()) return;
    if (v.ShowDeepSky && Layers.DrawDeepSky) {
        Progress(7203);
        Layers.DrawDeepSky(ra, dec, 0);
    }
    if (Cancelled()) return;
    if (v.ShowStars) {
        Progress(7202);
        DrawStars(ra, dec, 0);
    }
    if (Cancelled()) return;
    if (v.ShowConstellations) {
        Progress(7204);
        if (Layers.DrawConstellationBoundaries) Layers.DrawConstellationBoundaries(ra, dec);
        if (Layers.DrawConstellationFigures) Layers.DrawConstellationFigures(ra, dec);
        if (Layers.DrawConstellationNames) Layers.DrawConstellationNames(ra, dec);
    }
    if (Cancelled()) return;
    Progress(7207);
    // Labels of stars and deep-sky objects get a second pass after the constellations, so figures
    // do not run over them. A layer that is switched off gets no labels either.
    if (v.ShowStars && v.StarLabelMode != 0) DrawStars(ra, dec, 1);
    if (v.ShowDeepSky && v.DeepSkyLabelMode != 0 && Layers.DrawDeepSky) Layers.DrawDeepSky(ra, dec, 1);
    if (v.ShowSkyGrid && Layers.DrawCoordGrid) {
        Progress(7208);
        Layers.DrawCoordGrid();
    }
    if (Cancelled()) return;
    if (v.ShowAsteroids && Layers.DrawMinorBodies) {
        Progress(7205);
        // The first argument tells the shared hook which kind to draw: 0 for asteroids, 1 for
        // comets.
        Layers.DrawMinorBodies(0, ra, dec);
    }
    if (Cancelled()) return;
    if (v.ShowComets && Layers.DrawMinorBodies) {
        Progress(7206);
        Layers.DrawMinorBodies(1, ra, dec);
    }
    Progress(7201);
    if (Layers.DrawBodies) Layers.DrawBodies(ra, dec);
    Progress(7207);
    // Collected labels go out after the bodies, in colour to the memory context or in grey to the
    // printer; with neither context they are not drawn.
    if (!Printing()) {
        if (RasterContext.MemoryDC) LabelsDrawAll(RasterContext.MemoryDC, PaletteQuads, 0, -1, -1);
    } else if (RasterContext.PrinterDC) {
        LabelsDrawMono(RasterContext.PrinterDC, PrintGrey, 0, -1, -1);
    }
    if (Cancelled()) return;
    // Has to stay last, since in HorizonMode 2 the ground also covers bodies and labels.
    Ground(true);
}

}  // namespace sky
