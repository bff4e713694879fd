// The Mercator projection.
#include "sky/engine/mercator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sky/engine/coord_grid.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/map_zones.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/sky_maths.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"

namespace sky {

// Draws the sky as a flat map in which longitude and latitude are both linear in pixels, and turns
// screen points back into sky positions. DrawMercatorView sets the map's frame, greys what lies
// outside it, marks the catalogue zones in view, runs the layers and then places the labels they
// queued. MercatorFrame carries the frame from there to MercatorScreenToSky, so a view must be
// drawn before screen points can be converted. Angles are mostly held as FixAngle, with 32768 to
// the degree.
MapFrame MercatorFrame{};

namespace {

constexpr double kDegrees = 57.29577951308238;
constexpr double kFixPerRadian = 1877410.807305;
constexpr uint8_t kDegreeSign = 0xB0;

// Callers pass an angle divided by 90, so that 32768 stands for 90 degrees. The product is taken
// in 64 bits so that it does not overflow before the shift.
int32_t Scaled(int64_t value) {
    return static_cast<int32_t>((value * Sky->ScreenScale) >> Sky->ScreenScaleShift);
}

// Makes one correction, which is enough for the difference of two angles from 0 to 360 degrees:
// 350 - 10 = 340 becomes -20.
FixAngle WrapHalfTurn(FixAngle a) {
    if (a < -kFix180)
        a += kFix360;
    else if (a > kFix180)
        a -= kFix360;
    return a;
}

bool Printing() {
    return PrintingActive != 0;
}
bool Cancelled() {
    return Printing() && Layers.PrintCancelled && Layers.PrintCancelled();
}
void Progress(uint16_t key) {
    if (Printing() && Layers.SetPrintProgress) Layers.SetPrintProgress(key);
}

// On the printer Rectangle fills with the brush selected in dc, so the caller must select it
// first; the brush argument serves the screen.
void Grey(HDC dc, HBRUSH brush, int32_t l, int32_t t, int32_t r, int32_t b) {
    if (Printing()) {
        Rectangle(dc, l, t, r, b);
    } else {
        const RECT rect{l, t, r, b};
        FillRect(dc, &rect, brush);
    }
}

void QueueGridLabel(int32_t x, int32_t y, const char* text) {
    char buffer[52] = {};
    std::strncpy(buffer, text, sizeof buffer - 1);
    QueueLabel(0, 0, 1, 248, x, y, false, buffer);
}

}  // namespace

// Outside the frame only the longitude is set, to -1000, and callers must test it before using the
// latitude. ZoomRadius pixels make 90 degrees and longitude grows to the left: with a radius of
// 400, a point 100 pixels right of the centre lies 22.5 degrees lower. Mode 0 also turns the
// direction by PrecessionNutationMatrix.
void MercatorScreenToSky(int16_t x, int16_t y, int16_t mode, double* longitude, double* latitude) {
    const MapFrame& f = MercatorFrame;
    if (x < f.left || x > f.right || y < f.top || y > f.bottom || Sky->ZoomRadius <= 0) {
        *longitude = -1000.0;
        return;
    }
    const double lat = Sky->CentreDec * kDegrees -
                       static_cast<double>(y - RasterContext.CentreY) / Sky->ZoomRadius * 90;
    double lon = Sky->CentreRA * kDegrees -
                 static_cast<double>(x - RasterContext.CentreX) / Sky->ZoomRadius * 90;
    if (lon < 0) lon += 360;
    const double b = lat / kDegrees, l = lon / kDegrees;
    Vector3 d{std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
    if (mode == 0) {
        Matrix3 m;
        std::memcpy(m.m, Sky->PrecessionNutationMatrix, sizeof m.m);
        d = MatVec(m, d);
    }
    double rl, rb;
    VectorToAngles(d.x, d.y, d.z, &rl, &rb);
    *longitude = rl * kDegrees;
    *latitude = rb * kDegrees;
}

int BuildZoneMapMercator(const MapFrame& frame, uint8_t map[kZoneCount]) {
    std::memset(map, 0, kZoneCount);
    const FixAngle ra0 = static_cast<FixAngle>(Sky->CentreRA * kFixPerRadian);
    const FixAngle dec0 = static_cast<FixAngle>(Sky->CentreDec * kFixPerRadian);
    auto visible = [&](double raDegrees, double decDegrees) {
        const FixAngle l = static_cast<FixAngle>(raDegrees * 32768),
                       b = static_cast<FixAngle>(decDegrees * 32768);
        const int32_t cb = FixCos(b);
        // Products of two Q15 values are shifted back by 15 bits; 32767 * 32767 gives 32766, which
        // still fits 16 bits.
        const int16_t p[3] = {static_cast<int16_t>((cb * FixCos(l)) >> 15),
                              static_cast<int16_t>((cb * FixSin(l)) >> 15), FixSin(b)};
        int16_t d[3];
        Q15RotateVector(p, Sky->ProjectionMatrixQ15, d);
        FixAngle lon, lat;
        VectorToAnglesQ15({d[0], d[1], d[2]}, &lon, &lat);
        // The difference is wrapped before scaling, so that a point just across 0 degrees lands
        // beside the centre and not a full turn away.
        const int32_t x = RasterContext.CentreX + Scaled(WrapHalfTurn(ra0 - lon) / 90);
        if (!(frame.left < x && x < frame.right)) return false;
        const int32_t y = RasterContext.CentreY + Scaled((dec0 - lat) / 90);
        return frame.top < y && y < frame.bottom;
    };
    MarkLatticeZones(map, visible);
    // The lattice points are 15 degrees apart, so an enlarged view can fall between them and mark
    // nothing. The frame's corners and the centre then mark the zones they lie in.
    if (Sky->ScreenScale > RasterContext.CentreY) {
        const int32_t points[5][2] = {{frame.left, frame.top},
                                      {frame.right, frame.top},
                                      {frame.left, frame.bottom},
                                      {frame.right, frame.bottom},
                                      {RasterContext.CentreX, RasterContext.CentreY}};
        for (auto& p : points) {
            double lon, lat;
            // This reads MercatorFrame and not the frame argument, so the caller must have stored
            // the same frame there first.
            MercatorScreenToSky(static_cast<int16_t>(p[0]), static_cast<int16_t>(p[1]), 0, &lon,
                                &lat);
            if (!(lon > -1000)) continue;
            // The caps are split off first because the band formula holds between -75 and 75
            // degrees. Division cuts towards zero, hence the extra 1 for positive latitudes: 20
            // gives 1 + 4 + 1 = band 6, and -20 gives -1 + 4 = band 3.
            if (lat <= -75)
                map[kSouthCapZone] = 1;
            else if (lat >= 75)
                map[kNorthCapZone] = 1;
            else
                map[MapZone(static_cast<int>(lon / 15) % 24,
                         static_cast<int>(lat / 15) + 4 + (lat > 0 ? 1 : 0))] = 1;
        }
    }
    return 1;
}

void DrawMercatorGrid(const MapFrame& frame, FixAngle ra, FixAngle dec) {
    const SkyViewPart& v = Sky->View;
    if (!GridDensityValid(v.SkyGridDensity)) return;
    const FixAngle meridianStep = v.SkyGridStepB * 32768, parallelStep = v.SkyGridStepA * 32768;
    // A step of zero would keep the loops below from ending.
    if (meridianStep <= 0 || parallelStep <= 0) return;
    const bool printing = Printing();
    HDC dc = printing ? RasterContext.PrinterDC : nullptr;
    if (printing && !dc) return;
    const uint8_t colour = printing ? PrintGrey : RasterContext.ColourMap[249];
    const uint16_t mode = printing ? 0 : 2;
    const int32_t width = static_cast<int32_t>(RasterContext.Width),
                  height = static_cast<int32_t>(RasterContext.Height);
    char text[16];
    for (FixAngle l = 0; l < kFix360; l += meridianStep) {
        const int32_t o = Scaled(WrapHalfTurn(ra - l) / 90);
        if (std::abs(o) > (frame.right - frame.left) >> 1) continue;
        const int32_t x = RasterContext.CentreX + o;
        DrawLine(dc, x, frame.top, x, frame.bottom, colour, mode);
        if (v.SkyGridLabels && x >= 0 && x <= width) {
            // Fifteen degrees make an hour, so the meridian at 45 degrees is labelled 3h.
            std::snprintf(text, sizeof text, "%ldh", static_cast<long>(l / 32768 / 15));
            QueueGridLabel(x, frame.top + 15, text);
            QueueGridLabel(x, frame.bottom - 5, text);
        }
    }
    // Starts and ends one step short of the poles: a step of 30 degrees draws -60 to 60.
    for (FixAngle b = parallelStep - kFix90; b <= kFix90 - parallelStep; b += parallelStep) {
        const int32_t o = Scaled((dec - b) / 90), y = RasterContext.CentreY + o;
        if ((o < 0 && y < frame.top) || (o > 0 && y > frame.bottom)) continue;
        DrawLine(dc, frame.left, y, frame.right, y, colour, mode);
        if (v.SkyGridLabels && y >= 0 && y <= height) {
            const int degrees = b / 32768;
            const int n = std::snprintf(text, sizeof text, "%d", std::abs(degrees));
            // The degree sign overwrites the terminator snprintf wrote, so a new one is set behind
            // the letter. -30 becomes 30°S, and the equator gets no letter.
            text[n] = static_cast<char>(kDegreeSign);
            text[n + 1] = degrees < 0 ? 'S' : degrees > 0 ? 'N' : '\0';
            text[n + 2] = '\0';
            QueueGridLabel(frame.left + 5, y, text);
            QueueGridLabel(frame.right - 30, y, text);
        }
    }
}

void DrawMercatorView(FixAngle ra, FixAngle dec) {
    const SkyViewPart& v = Sky->View;
    const bool printing = Printing();
    HDC lineDc = printing ? RasterContext.PrinterDC : nullptr;
    const uint8_t lineColour = printing ? PrintGrey : 1;
    const int32_t width = static_cast<int32_t>(RasterContext.Width),
                  height = static_cast<int32_t>(RasterContext.Height);
    const MapFrame clip{1, 1, width - 1, height - 1};
    MapFrame f = clip;
    // A declination past the pole is folded back and the right ascension turned by half a circle:
    // 100 becomes 80 on the far side. Above 270 a full turn is taken off, so 350 becomes -10. The
    // layers below get the folded values.
    if (dec > kFix90 && dec < kFix270) {
        ra += kFix180;
        if (ra > kFix360) ra -= kFix360;
        dec = kFix180 - dec;
    } else if (dec > kFix270) {
        dec -= kFix360;
    }
    bool shown = false;
    // The distances in pixels from the centre up to the north pole and down to the south pole. A
    // pole nearer than CentreY is in view, and the frame ends there.
    const int32_t t = Scaled((kFix90 - dec) / 90), b = Scaled((dec + kFix90) / 90);
    if (t < RasterContext.CentreY) f.top = RasterContext.CentreY - t, shown = true;
    if (b < RasterContext.CentreY) f.bottom = RasterContext.CentreY + b, shown = true;
    // The frame reaches half a turn to the left of the centre, and the right edge mirrors the
    // left. A left edge below 0 means the map is wider than the raster; the limits below bring it
    // back.
    if (Scaled(32767) < clip.right) {
        f.left = RasterContext.CentreX - Scaled(65535);
        f.right = clip.right - f.left;
        shown = true;
    }
    if (shown) {
        // A side that was not narrowed moves from 1 to 0, or out to the raster's full size, so the
        // tests below paint no grey band there.
        f.left = std::max<int32_t>(f.left - 2, 0);
        f.top = std::max<int32_t>(f.top - 2, 0);
        f.right = std::min<int32_t>(f.right + 2, width);
        f.bottom = std::min<int32_t>(f.bottom + 2, height);
        HDC dc = printing ? RasterContext.PrinterDC : RasterContext.MemoryDC;
        HBRUSH grey = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        if (dc && grey) {
            HGDIOBJ oldBrush = nullptr, oldPen = nullptr;
            if (printing) {
                oldBrush = SelectObject(dc, grey);
                // Without a pen Rectangle draws no outline round the grey bands.
                oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            }
            if (f.top > 0) Grey(dc, grey, clip.left, clip.top, clip.right, f.top);
            if (f.bottom < clip.bottom)
                Grey(dc, grey, clip.left, f.bottom, clip.right, clip.bottom);
            // The side bands run only between the top and bottom ones, so the bands do not
            // overlap.
            const int32_t bandTop = std::max(f.top, clip.top),
                          bandBottom = std::min(f.bottom, clip.bottom);
            if (f.left > 0) Grey(dc, grey, clip.left, bandTop, f.left, bandBottom);
            if (f.right < clip.right) Grey(dc, grey, f.right, bandTop, clip.right, bandBottom);
            if (printing) {
                SelectObject(dc, oldBrush);
                SelectObject(dc, oldPen);
            }
        }
        DrawLine(lineDc, f.left, f.top, f.right, f.top, lineColour, 0);
        DrawLine(lineDc, f.right, f.top, f.right, f.bottom, lineColour, 0);
        DrawLine(lineDc, f.left, f.bottom, f.right, f.bottom, lineColour, 0);
        DrawLine(lineDc, f.left, f.top, f.left, f.bottom, lineColour, 0);
    }
    // Must be stored before the zone map is built, which converts screen points through it.
    MercatorFrame = f;
    if (LockBlock(&ZoneMap, 1) && ZoneMap.Data)
        BuildZoneMapMercator(f, static_cast<uint8_t*>(ZoneMap.Data));
    Progress(7209);
    if (v.ShowReferenceMarks && Layers.DrawReferenceMarks) Layers.DrawReferenceMarks(ra, dec);
    // A cancelled print stops between layers, and labels queued up to then are not drawn by this
    // call. On the screen Cancelled is false.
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
    Progress(7207);
    // The same layers run a second time with 1 as the last argument, if their label mode is on,
    // after the symbols and constellations are down.
    if (v.ShowStars && v.StarLabelMode != 0) DrawStars(ra, dec, 1);
    if (v.ShowDeepSky && v.DeepSkyLabelMode != 0 && Layers.DrawDeepSky)
        Layers.DrawDeepSky(ra, dec, 1);
    if (v.ShowSkyGrid) DrawMercatorGrid(f, ra, dec);
    if (Cancelled()) return;
    if (v.ShowAsteroids && Layers.DrawMinorBodies) {
        Progress(7205);
        Layers.DrawMinorBodies(0, ra, dec);
    }
    if (Cancelled()) return;
    if (v.ShowComets && Layers.DrawMinorBodies) {
        Progress(7206);
        Layers.DrawMinorBodies(1, ra, dec);
    }
    Progress(7207);
    // The queue is drawn once the layers above have added to it, with the grid left uncleared so
    // that cells already marked stay taken.
    if (!printing) {
        if (RasterContext.MemoryDC) LabelsDrawAll(RasterContext.MemoryDC, PaletteQuads, 0, -1, -1);
    } else if (RasterContext.PrinterDC) {
        LabelsDrawMono(RasterContext.PrinterDC, PrintGrey, 0, -1, -1);
    }
    if (Cancelled()) return;
    Progress(7201);
    // Bodies come last and so lie over the labels; a label queued from here on is too late for the
    // pass above.
    if (Layers.DrawBodies) Layers.DrawBodies(ra, dec);
}

}  // namespace sky
