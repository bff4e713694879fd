// The polar axis stubs and the grid of meridians and parallels over a disk, in Q14 integers.
#include <algorithm>

#include "sky/engine/raster_primitives.h"
#include "sky/solar/solar_system.h"

namespace sky {

namespace {

// Projects a body's coordinate lines onto its disk. Meridians and parallels are walked in
// five-degree steps by repeated rotation in Q14 integers, and each point passes through Plot to
// PlotGridPoint, which joins consecutive visible points with strokes. The orientation's third
// column gives the depth that hides the far side. The end of the last stroke lives in static
// variables shared by all lines, so each line starts with the pen up. The axis stubs are drawn
// apart, one per pass, around the drawing of the disk.
constexpr uint8_t kNorthColour = 210, kReferenceColour = 35, kGridColour = 250;

struct GridStep {
    int32_t meridianDegrees, parallelDegrees;
    int32_t meridianCos, meridianSin, parallelCos, parallelSin;
};
// Indexed by gridMode - 2. The cosines and sines belong to the degrees in the same row and must
// change with them: 30 degrees gives 0.866 * 16384 = 14189 and 0.5 * 16384 = 8192.
constexpr GridStep kGridSteps[3] = {
    {30, 15, 14189, 8192, 15826, 4240},
    {20, 15, 15396, 5604, 15826, 4240},
    {15, 10, 15826, 4240, 16135, 2845},
};
constexpr int32_t kFiveCos = 16322, kFiveSin = 1428;

void Rotate(int32_t& c, int32_t& s, int32_t cosA, int32_t sinA) {
    // The new cosine waits in nc because the sine still needs the old one. Each product stays
    // within 2^28 for Q14 factors up to 1, so the sum fits 32 bits.
    const int32_t nc = (c * cosA - s * sinA) >> 14;
    s = (s * cosA + c * sinA) >> 14;
    c = nc;
}

int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

struct GridLine {
    const PlanetDiskParams* params;
    uint8_t colour;
    bool penDown = false;
    int32_t px = 0, py = 0;  // the screen vector's x and y, kept while the point is hidden
};

void Plot(GridLine& line, int32_t x, int32_t y, int32_t z) {
    if (z >= 0) line.px = x, line.py = y;
    const int32_t point[2] = {line.px, line.py};
    line.penDown = PlotGridPoint(line.colour, point, z, line.penDown, line.params);
}

}  // namespace

bool PlotGridPoint(uint8_t colour, const int32_t point[2], int32_t depth, bool penDown, const PlanetDiskParams* p) {
    static int32_t lastX, lastY;
    const int64_t r = p->radius;
    // The product is formed in 64 bits, since the radius is unbounded. With radius 100 a
    // coordinate of 8192 gives 50 pixels, and y is negated because raster rows grow downwards.
    const int32_t x = Saturate(p->x + ((r * point[0]) >> 14)), y = Saturate(p->y + ((-(r * point[1])) >> 14));
    if (depth < 0) return false;
    if (penDown) DrawLine(nullptr, lastX, lastY, x, y, colour, 0);
    lastX = x, lastY = y;
    return true;
}

void DrawPlanetAxis(int farPass, const PlanetDiskParams* p) {
    const double* m = p->orientation;
    const bool poleAway = m[8] < 0;
    // The far pass takes the pole with negative depth and the near pass the other one, so two
    // calls draw both stubs and the disk can go between them.
    const bool north = (farPass != 0) == poleAway;
    const double r = p->radius, sign = north ? 1 : -1;
    const int64_t dx = RoundHalfAway(sign * r * m[6]), dy = RoundHalfAway(sign * r * m[7]);
    const int64_t x = p->x, y = p->y;
    DrawLine(nullptr, Saturate(x + dx), Saturate(y - dy), Saturate(x + dx * 13 / 10), Saturate(y - dy * 13 / 10),
             north ? kNorthColour : kReferenceColour, 0);
}

void DrawPlanetGrid(const PlanetDiskParams* p) {
    if (p->gridMode < 2 || p->gridMode > 4) return;
    const GridStep& g = kGridSteps[p->gridMode - 2];
    int32_t q[9];
    // The matrix leads from screen to body, so elements 0, 3 and 6 are the screen x of the three
    // body axes, 1, 4 and 7 their y, and 2, 5 and 8 their depth.
    for (int k = 0; k < 9; ++k) q[k] = static_cast<int32_t>(16384 * p->orientation[k]);
    // Meridians, every other one short of the poles.
    int32_t C = 16384, S = 0;
    for (int32_t longitude = 0, n = 0; longitude < 360; longitude += g.meridianDegrees, ++n) {
        GridLine line{p, longitude == 0 ? kReferenceColour : kGridColour};
        const bool full = n % 2 == 0;
        // A short meridian starts one parallel step from the south pole, where the cosine of
        // latitude is the sine of that step: with 15 degrees it runs from -75 to 75.
        int32_t c = full ? 0 : g.parallelSin, s = full ? -16384 : -g.parallelCos;
        const int32_t first = full ? -90 : g.parallelDegrees - 90, last = -first;
        const int32_t zx = (q[2] * C + q[5] * S) >> 14, xx = (q[0] * C + q[3] * S) >> 14,
                      yx = (q[1] * C + q[4] * S) >> 14;
        for (int32_t latitude = first; latitude <= last; latitude += 5) {
            Plot(line, (xx * c + q[6] * s) >> 14, (yx * c + q[7] * s) >> 14, (zx * c + q[8] * s) >> 14);
            Rotate(c, s, kFiveCos, kFiveSin);
        }
        Rotate(C, S, g.meridianCos, g.meridianSin);
    }
    // Parallels, each a closed circle of 73 points.
    int32_t c = g.parallelSin, s = -g.parallelCos;
    for (int32_t latitude = g.parallelDegrees - 90; latitude < 90; latitude += g.parallelDegrees) {
        GridLine line{p, latitude == 0 ? kReferenceColour : kGridColour};
        // The circle's two equatorial axes are shrunk by the cosine of latitude, and qz shifts its
        // centre along the pole by the sine.
        const int32_t qc[3] = {(q[0] * c) >> 14, (q[1] * c) >> 14, (q[2] * c) >> 14};
        const int32_t qs[3] = {(q[3] * c) >> 14, (q[4] * c) >> 14, (q[5] * c) >> 14};
        const int32_t qz[3] = {(q[6] * s) >> 14, (q[7] * s) >> 14, (q[8] * s) >> 14};
        int32_t Cl = 16384, Sl = 0;
        // Point 72 falls on point 0 again, which closes the circle.
        for (int k = 0; k <= 72; ++k) {
            Plot(line, ((qc[0] * Cl + qs[0] * Sl) >> 14) + qz[0], ((qc[1] * Cl + qs[1] * Sl) >> 14) + qz[1],
                 ((qc[2] * Cl + qs[2] * Sl) >> 14) + qz[2]);
            Rotate(Cl, Sl, kFiveCos, kFiveSin);
        }
        Rotate(c, s, g.parallelCos, g.parallelSin);
    }
}

}  // namespace sky
