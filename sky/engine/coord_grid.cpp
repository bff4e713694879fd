// The coordinate grid of the orthographic views.
#include "sky/engine/coord_grid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sky/engine/engine.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"

namespace sky {

namespace {

// Draws the sky's meridians and parallels as chains of 5° segments, turned by the horizon matrix
// and scaled to the screen. Each call builds sine tables first, and the two loops then take grid
// points by index from them instead of computing angles. Points with a negative third component
// lie on the hidden side, and the two loops treat them differently. Labels are queued from the
// meridian loop alone, where a labelled meridian meets a labelled parallel.
constexpr uint8_t kLineColourEntry = 249, kLabelColour = 248;
constexpr uint8_t kDegreeSign = 0xB0;

struct CosSin {
    int32_t c, s;
};

// Index m stands for longitude 5m° and index p for latitude 5p - 90°, so p = 0 and p = 36 are the
// poles. Entry 72 repeats entry 0 to let a parallel close on itself.
struct Tables {
    CosSin meridian[73];
    CosSin latitude[37];
    Tables() {
        for (int m = 0; m < 18; ++m) {
            const FixAngle a = m * 5 * 32768;
            meridian[m] = {FixCos(a), FixSin(a)};
        }
        meridian[0] = meridian[72] = {32767, 0};
        meridian[18] = {0, 32767};
        meridian[36] = {-32767, 0};
        meridian[54] = {0, -32767};
        for (int m = 1; m < 18; ++m) {
            const CosSin e = meridian[m];
            // Quarter turns of the first quadrant fill the rest, keeping the four quadrants
            // exactly symmetrical: cos(90° + a) = -sin a and sin(90° + a) = cos a.
            meridian[18 + m] = {-e.s, e.c};
            meridian[36 + m] = {-e.c, -e.s};
            meridian[54 + m] = {e.s, -e.c};
        }
        latitude[0] = {0, -32767};
        latitude[18] = {32767, 0};
        latitude[36] = {0, 32767};
        for (int p = 1; p < 18; ++p) {
            const FixAngle a = p * 5 * 32768;
            latitude[p] = {FixSin(a), -FixCos(a)};
            latitude[18 + p] = {FixCos(a), FixSin(a)};
        }
    }
};

struct Point {
    int32_t x, y;
};

}  // namespace

void GridLabelText(int hour, int latitude, char text[52]) {
    // The zero fill ends the string, because the degree sign written below overwrites the
    // terminator left by snprintf.
    std::memset(text, 0, 52);
    uint16_t length = static_cast<uint16_t>(std::snprintf(text, 52, "%dh", hour));
    AppendLabelControl(text, 4, 0, 0, &length);
    length = static_cast<uint16_t>(
        length + std::snprintf(text + length, 52 - length, "%d", std::abs(latitude)));
    text[length++] = static_cast<char>(kDegreeSign);
    if (latitude < 0)
        text[length] = 'S';
    else if (latitude > 0)
        text[length] = 'N';
}

void DrawCoordGrid() {
    const SkyViewPart& v = Sky->View;
    // The frame keeps the steps of the last valid density, or none.
    if (!GridDensityValid(v.SkyGridDensity)) return;
    const int ps = v.SkyGridStepA / 5, ms = v.SkyGridStepB / 5;
    // A step under 5° divides down to 0, and the loops below would never advance.
    if (ps <= 0 || ms <= 0) return;
    const int32_t width = static_cast<int32_t>(RasterContext.Width),
                  height = static_cast<int32_t>(RasterContext.Height);
    int meridianLabels = 6, parallelLabels = 6;
    // Label spacing counts 5° indices: 6 is 30°, or two hours. Once the sky's radius reaches four
    // fifths of the width, density 2 labels every 15° both ways and density 3 every 15° by 10°.
    if (!(width * 4 / 5 > Sky->ZoomRadius)) {
        if (v.SkyGridDensity == 2)
            meridianLabels = parallelLabels = 3;
        else if (v.SkyGridDensity == 3)
            meridianLabels = 3, parallelLabels = 2;
    }
    const Tables t;
    const bool printing = PrintingActive != 0;
    HDC dc = printing ? RasterContext.PrinterDC : nullptr;
    if (printing && !dc) return;
    const uint8_t colour = printing ? PrintGrey : RasterContext.ColourMap[kLineColourEntry];
    const uint16_t mode = printing ? 0 : 2;
    const uint8_t shift = static_cast<uint8_t>(Sky->ScreenScaleShift);
    auto point = [&](int m, int p, int16_t d[3]) {
        const int16_t g[3] = {static_cast<int16_t>((t.meridian[m].c * t.latitude[p].c) >> 15),
                              static_cast<int16_t>((t.meridian[m].s * t.latitude[p].c) >> 15),
                              static_cast<int16_t>(t.latitude[p].s)};
        Q15RotateVector(g, Sky->HorizonMatrixQ15, d);
    };
    auto screen = [&](const int16_t d[3]) {
        return Point{ScaleToScreen(RasterContext.CentreX, static_cast<int16_t>(-d[0]),
                                   Sky->ScreenScale, shift),
                     ScaleToScreen(RasterContext.CentreY, static_cast<int16_t>(-d[1]),
                                   Sky->ScreenScale, shift)};
    };

    bool trim = false;
    for (int m = 0; m < 72; m += ms, trim = !trim) {
        bool drawn = false, havePrevious = false;
        Point previous{};
        const bool labelled = m % meridianLabels == 0;
        // Every other meridian stops one parallel step short of both poles, which keeps the lines
        // from crowding there. With ps = 2 it runs from -80° to +80°.
        const int first = trim ? ps : 0, last = trim ? 36 - ps : 36;
        for (int p = first; p <= last; ++p) {
            int16_t d[3];
            point(m, p, d);
            // The visible part of a meridian is one unbroken arc, so the first hidden point after
            // a drawn segment ends it. A hidden point before that still becomes the start of the
            // next segment.
            if (d[2] < 0) {
                if (drawn) break;
                havePrevious = false;
            }
            const Point q = screen(d);
            if (havePrevious) {
                DrawLine(dc, previous.x, previous.y, q.x, q.y, colour, mode);
                drawn = true;
                if (v.SkyGridLabels && q.x > 0 && q.x < width && q.y > 0 && q.y < height &&
                    labelled && p % parallelLabels == 0 && p != 0 && p != 36) {
                    char text[52];
                    // An hour is 15°, or three indices: m = 6 and p = 30 give 2h and 60°N.
                    GridLabelText(m / 3, 5 * p - 90, text);
                    QueueLabel(0, 0, 1, kLabelColour, q.x + 3, q.y - 5, true, text);
                }
            }
            previous = q;
            havePrevious = true;
        }
    }
    for (int p = ps; p <= 36 - ps; p += ps) {
        bool havePrevious = false;
        Point previous{};
        // Parallels use all the 5° points whatever the meridian step, so they stay round. A
        // parallel can leave the visible side and return, hence the scan goes on past hidden
        // points.
        for (int m = 0; m <= 72; ++m) {
            int16_t d[3];
            point(m, p, d);
            if (d[2] < 0) {
                havePrevious = false;
                continue;
            }
            const Point q = screen(d);
            if (havePrevious) DrawLine(dc, previous.x, previous.y, q.x, q.y, colour, mode);
            previous = q;
            havePrevious = true;
        }
    }
}

}  // namespace sky
