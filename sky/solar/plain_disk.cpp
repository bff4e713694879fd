// Plain disks of the bodies with the unlit part of their phase. Positions and radii are 32-bit
// and their products 64-bit: a body may be placed far outside the raster.
#include <cmath>
#include <cstring>

#include "sky/engine/raster_primitives.h"
#include "sky/solar/solar_system.h"

namespace sky {

namespace {

// Paints a body in layers and supplies the plain form of its disk: a filled ellipse with a polygon
// over the unlit part. DrawPlanetWithRings limits the radius, then draws far rings, disk and near
// rings in that order, leaving the disk to DrawPlanetDisk, which can come back here to
// DrawPlainDisk. The phase polygon is clipped to the raster before GDI sees it. Both the brush and
// the outline depend on state held elsewhere, the palette and the raster size, which must be set
// first.
constexpr int32_t kMaxDiskRadius = 3000;
// The starting point, 72 points along the terminator and 72 back along the limb.
constexpr int kPhasePoints = 145;

// One bit for each side: 1 left, 2 right, 4 top, 8 bottom. Two ends whose codes share a bit lie
// beyond the same side, so their edge cannot cross the raster.
int ClipOutcode(int64_t x, int64_t y) {
    const int64_t w = RasterContext.Width, h = RasterContext.Height;
    return (x < 0 ? 1 : x > w ? 2 : 0) | (y < 0 ? 4 : y > h ? 8 : 0);
}

// One edge, Cohen-Sutherland against [0, width] x [0, height]; ends on the border are pushed a
// pixel outside so that the filled region reaches the raster's edge pixels.
void ClipPolygonEdge(POINT* first, POINT* second) {
    const int64_t w = RasterContext.Width, h = RasterContext.Height;
    int64_t x0 = first->x, y0 = first->y, x1 = second->x, y1 = second->y;
    for (;;) {
        const int c0 = ClipOutcode(x0, y0), c1 = ClipOutcode(x1, y1);
        if (c0 == 0 && c1 == 0) break;
        // An edge wholly beyond one side slides its first end to just past the border instead of
        // dropping it, which keeps the point count fixed. The second end stays, as the next edge
        // starts from it.
        if (c0 & c1) {
            if (c0 & 1) x0 = -1;
            if (c0 & 2) x0 = w + 1;
            if (c0 & 4) y0 = -1;
            if (c0 & 8) y0 = h + 1;
            first->x = static_cast<LONG>(x0);
            first->y = static_cast<LONG>(y0);
            return;
        }
        const int code = c0 ? c0 : c1;
        int64_t x, y;
        if (code & 1) {
            // The intersection with x = 0. From (-10, 0) to (30, 40) it gives (30 * 0 + 40 * 10) /
            // 40 = 10. The divisor is not zero, because the ends lie on different sides of this
            // border.
            y = (x1 * y0 - y1 * x0) / (x1 - x0);
            x = 0;
        } else if (code & 2) {
            y = ((x1 - w) * y0 + (w - x0) * y1) / (x1 - x0);
            x = w;
        } else if (code & 4) {
            x = (y1 * x0 - x1 * y0) / (y1 - y0);
            y = 0;
        } else {
            x = ((y1 - h) * x0 + (h - y0) * x1) / (y1 - y0);
            y = h;
        }
        if (c0) x0 = x, y0 = y;
        else x1 = x, y1 = y;
    }
    auto push = [](int64_t& v, int64_t limit) {
        if (v == 0) v = -1;
        else if (v == limit) v = limit + 1;
    };
    push(x0, w);
    push(y0, h);
    push(x1, w);
    push(y1, h);
    first->x = static_cast<LONG>(x0);
    first->y = static_cast<LONG>(y0);
    second->x = static_cast<LONG>(x1);
    second->y = static_cast<LONG>(y1);
}

}  // namespace

COLORREF PaletteColour(uint8_t index) {
    // Without a palette table the index itself serves as a grey level.
    if (!PaletteQuads) return RGB(index, index, index);
    const RGBQUAD& q = PaletteQuads[index];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// Sorts the centre into one of nine zones around the rectangle and compares the distance to the
// nearest side or corner with the radius. Touching is not enough: a centre at (-3, -4) needs a
// radius above 5.
bool CircleInRect(int32_t x, int32_t y, int32_t r, int32_t width, int32_t height) {
    const int64_t X = x, Y = y, R = r, W = width, H = height;
    const int code = (X < 0 ? 1 : X >= W ? 2 : 0) | (Y < 0 ? 4 : Y >= H ? 8 : 0);
    switch (code) {
        case 0: return true;
        case 1: return -X < R;
        case 2: return X - W < R;
        case 4: return -Y < R;
        case 8: return Y - H < R;
        case 5: return X * X + Y * Y < R * R;
        case 6: return (W - X) * (W - X) + Y * Y < R * R;
        case 9: return X * X + (H - Y) * (H - Y) < R * R;
        case 10: return (W - X) * (W - X) + (H - Y) * (H - Y) < R * R;
        default: return false;
    }
}

// Works in place, so each edge starts from the point as the previous edge left it; the closing
// edge comes last.
void ClipPolygonToRaster(POINT* points, int count) {
    if (count < 2) return;
    for (int i = 0; i + 1 < count; ++i) ClipPolygonEdge(&points[i], &points[i + 1]);
    ClipPolygonEdge(&points[count - 1], &points[0]);
}

void DrawPhasePolygon(HDC dc, const PlanetDiskParams* p) {
    // One pixel more than the disk, so that the dark part covers its rim.
    const int64_t R = static_cast<int64_t>(p->radius) + 1;
    if (R < 2) return;
    const double* m = p->orientation;
    const double* s = p->sunDirection;
    const double lx = m[0] * s[0] + m[3] * s[1] + m[6] * s[2];
    const double ly = m[1] * s[0] + m[4] * s[1] + m[7] * s[2];
    const double lz = m[2] * s[0] + m[5] * s[1] + m[8] * s[2];
    const double h = std::sqrt(lx * lx + ly * ly);
    // With the light almost along the line of sight there is no direction in which to split the
    // disk, and nothing is drawn.
    if (h < 0.001) return;
    // These carry 8 fractional bits. (a, b) points toward the light on the raster, and (b, -a) is
    // the chord that joins the two ends of the terminator.
    const auto a = static_cast<int64_t>(256.0 * R * lx / h), b = static_cast<int64_t>(-256.0 * R * ly / h);
    const auto a2 = static_cast<int64_t>(256.0 * (R + 1) * lx / h);
    const auto b2 = static_cast<int64_t>(-256.0 * (R + 1) * ly / h);
    double e = std::sqrt(h * h * lz * lz + (1 - lz * lz) * (1 - lz * lz));
    if (e < 0.001) e = 0.001;
    // The bulge of the terminator grows with lz. At lz = 0 both values are zero and the boundary
    // is a straight line across the disk.
    const auto c = static_cast<int64_t>(-256.0 * R * lz * lx / e), d = static_cast<int64_t>(-256.0 * R * lz * ly / e);
    // The table stays locked until the points are computed, so the failure exit below has to
    // unlock it too.
    const int16_t* table = LockHalfCircleTable();
    if (!table) return;
    HGLOBAL block = SkyGlobalAlloc(GMEM_FIXED, kPhasePoints * sizeof(POINT));
    if (!block) {
        UnlockHalfCircleTable();
        return;
    }
    auto* points = static_cast<POINT*>(GlobalLock(block));
    const int64_t x = p->x, y = p->y;
    auto put = [&](int k, int64_t px, int64_t py) {
        points[k].x = static_cast<LONG>(px);
        points[k].y = static_cast<LONG>(py);
    };
    put(0, x + (b >> 8), y - (a >> 8));
    // Follows the terminator from one end of the chord to the other. The shift by 16 removes 8
    // fractional bits of the table and 8 of the axes.
    for (int k = 1; k <= 72; ++k) {
        const int64_t S = table[k - 1], C = table[72 + k - 1];
        put(k, x + ((S * c + C * b) >> 16), y - ((S * d + C * a) >> 16));
    }
    // Walks the table backwards to return along the limb facing away from the light, one pixel
    // further out, which closes the outline.
    for (int k = 1; k <= 72; ++k) {
        const int64_t S = table[73 - k - 1], C = table[72 + 73 - k - 1];
        put(72 + k, x + ((C * b - S * a2) >> 16), y - ((C * a + S * b2) >> 16));
    }
    UnlockHalfCircleTable();
    ClipPolygonToRaster(points, kPhasePoints);
    if (HRGN region = CreatePolygonRgn(points, kPhasePoints, WINDING)) {
        if (HBRUSH brush = CreateSolidBrush(PaletteColour(static_cast<uint8_t>(p->nightIndex)))) {
            FillRgn(dc, region, brush);
            DeleteObject(brush);
        }
        DeleteObject(region);
    }
    GlobalUnlock(block);
    GlobalFree(block);
}

void DrawPlainDisk(HDC dc, int bodyIndex, const PlanetDiskParams* p) {
    HBRUSH brush = CreateSolidBrush(PaletteColour(static_cast<uint8_t>(PlanetPlainColour(bodyIndex))));
    if (brush) {
        SelectObject(dc, brush);
        SelectObject(dc, GetStockObject(NULL_PEN));
        const int64_t x = p->x, y = p->y, r = p->radius;
        Ellipse(dc, static_cast<int>(x - r), static_cast<int>(y - r), static_cast<int>(x + r), static_cast<int>(y + r));
        // A brush still selected into a device context cannot be deleted properly, so a stock
        // brush replaces it first.
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        DeleteObject(brush);
    }
    if (p->phaseMode != 0) DrawPhasePolygon(dc, p);
}

void DrawPlanetWithRings(HDC dc, int bodyIndex, PlanetDiskParams* p, EclipseShadow* shadow) {
    // Position and radius shrink by one ratio: radius 6000 at x = 4000 becomes 3000 at 2000. The
    // radius is changed last because it divides the other two, and the caller's record keeps the
    // new values.
    if (p->radius > kMaxDiskRadius) {
        p->x = static_cast<int32_t>(static_cast<int64_t>(p->x) * kMaxDiskRadius / p->radius);
        p->y = static_cast<int32_t>(static_cast<int64_t>(p->y) * kMaxDiskRadius / p->radius);
        p->radius = kMaxDiskRadius;
    }
    if (bodyIndex < 0 || bodyIndex >= 46 || !dc) return;
    int lineRings = 0, texturedRings = 0;
    // Ring kind 0 is textured and other kinds are drawn as lines, so at most one of the two counts
    // is above zero.
    if (p->ringsShown) (PlanetRingKind(bodyIndex) == 0 ? texturedRings : lineRings) = PlanetRingCount(bodyIndex);
    auto rings = [&](int farHalf) {
        for (int i = 0; i < lineRings; ++i) DrawRingEllipse(dc, bodyIndex, i, farHalf, p);
        for (int i = 0; i < texturedRings; ++i) DrawTexturedRing(bodyIndex, i, farHalf, p);
    };
    // The far halves go first so that the disk paints over them; the near halves follow at the end
    // and cover the disk.
    rings(1);
    if (p->gridMode != 0) DrawPlanetAxis(1, p);
    // Only the disk is skipped when its circle misses the raster, since rings may still reach into
    // it.
    if (CircleInRect(p->x, p->y, p->radius, static_cast<int32_t>(RasterContext.Width),
                     static_cast<int32_t>(RasterContext.Height)))
        DrawPlanetDisk(dc, bodyIndex, p, shadow);
    if (p->gridMode != 0) {
        DrawPlanetGrid(p);
        DrawPlanetAxis(0, p);
    }
    rings(0);
}

}  // namespace sky
