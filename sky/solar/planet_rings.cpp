// A body's rings in two halves around its disk: line rings as half-ellipses through GDI,
// textured rings as elliptical annuli painted straight into the raster with the planet's
// shadow cut out of them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sky/engine/raster_primitives.h"
#include "sky/solar/solar_system.h"

namespace sky {

namespace {

// Draws one half of one ring per call, so that the disk can be painted between the far and the
// near halves. Both ring kinds derive the ellipse from the body's orientation: its major axis is
// perpendicular to the pole's projection on the screen, and the depth of the minor axis tells far
// from near. Line rings become a GDI polyline. Textured rings are solved row by row for their
// outer and inner edges, and RingSpanPainter maps each pixel back into the ring plane for its
// texel and shadow test. The ring list stays locked while its image is in use.
constexpr uint8_t kRingLineColour = 254;
// Compared with a squared distance from the shadow's axis in texels, so the shadow's radius is
// about 56.6 texels.
constexpr int64_t kShadowTexels2 = 3209;
constexpr int64_t kFar = 1 << 20;  // GDI coordinates stay well inside 32 bits

int GdiCoordinate(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kFar, kFar)); }

// m8 enters divisions: the ring plane seen exactly edge-on is taken as barely open.
double OpenDepth(double m8) { return std::fabs(m8) < 1e-6 ? (m8 < 0 ? -1e-6 : 1e-6) : m8; }

// The ring image of a body's first entry holding the face asked for, locked; null when there
// is none. The block is discardable: a discarded block is allocated and loaded anew.
uint8_t* LockRingImage(RingEntry* first, int litFace) {
    auto load = [&]() -> uint8_t* {
        first->Image = SkyGlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 65536);
        if (!first->Image) return nullptr;
        auto* data = static_cast<uint8_t*>(GlobalLock(first->Image));
        if (data && LoadRingTexture(data, litFace)) {
            first->ImageFace = static_cast<uint32_t>(litFace);
            return data;
        }
        if (data) GlobalUnlock(first->Image);
        GlobalFree(first->Image);
        first->Image = nullptr;
        return nullptr;
    };
    if (!first->Image) return load();
    auto* data = static_cast<uint8_t*>(GlobalLock(first->Image));
    // A discarded block keeps its handle but cannot be locked, so the handle is freed before a new
    // block is loaded.
    if (!data) {
        GlobalFree(first->Image);
        first->Image = nullptr;
        return load();
    }
    // One block serves both faces: when the view passes to the other side of the ring plane, the
    // other face is read over the old one.
    if (first->ImageFace != static_cast<uint32_t>(litFace)) {
        if (!LoadRingTexture(data, litFace)) {
            GlobalUnlock(first->Image);
            GlobalFree(first->Image);
            first->Image = nullptr;
            return nullptr;
        }
        first->ImageFace = static_cast<uint32_t>(litFace);
    }
    return data;
}

struct RingSpanPainter {
    uint8_t* base;
    ptrdiff_t rowStep;
    bool sixteen;
    int64_t q[4];       // 17.15 steps of u and v per pixel column and row
    int64_t Lx, Ly;     // the Sun's direction in the ring plane, 16.16
    const uint8_t* image;
    uint8_t flat, night;

    // Columns [from, to] of screen row `row`; x and y relative to the disk's centre, y up.
    void Span(int64_t row, int64_t from, int64_t to, int64_t x0, int64_t y) const {
        uint8_t* line = base + row * rowStep;
        // The start is computed from the clipped column, so clipping at the raster's left edge
        // does not shift the texture.
        int64_t u = (from - x0) * q[0] + y * q[1], v = (from - x0) * q[2] + y * q[3];
        for (int64_t column = from; column <= to; ++column) {
            u += q[0];
            v += q[2];
            int64_t tu = u >> 15, tv = v >> 15;
            // Coordinates outside the texture fall on its first row or column, which keeps the
            // index below 65536.
            if (tu < -128 || tu > 127) tu = -128;
            if (tv < -128 || tv > 127) tv = -128;
            // t is the distance along the Sun's direction. A ring point has no height above the
            // plane, so the Sun's third component drops out, and the squared length less t squared
            // is the squared distance from the shadow's axis.
            const int64_t t = (tv * Ly + tu * Lx) >> 16;
            uint8_t index;
            // Only points behind the body are darkened. With the Sun along u, texel (-80, 10) has
            // t = -80 and 100 left, so it is night; (-80, 60) leaves 3600 and stays lit.
            if (tu * tu + tv * tv - t * t < kShadowTexels2 && t < 1) index = night;
            else index = image ? image[(tu + 128) * 256 + (tv + 128)] : flat;
            if (sixteen) std::memcpy(line + 2 * column, &PaletteRgb565[index], 2);
            else line[column] = index;
        }
    }
};

}  // namespace

void DrawRingEllipse(HDC dc, int bodyIndex, int ringIndex, int farHalf, const PlanetDiskParams* p) {
    if (!dc || bodyIndex < 0 || bodyIndex >= 46 || ringIndex < 0 || ringIndex >= PlanetRingCount(bodyIndex)) return;
    auto* radii = static_cast<const double*>(LockPlanetRingList(bodyIndex));
    if (!radii) return;
    const double rho = std::trunc(radii[ringIndex] * p->radius);
    UnlockPlanetRingList(bodyIndex);
    const int16_t* table = LockHalfCircleTable();
    if (!table) return;
    const double* m = p->orientation;
    const double h = std::sqrt(m[6] * m[6] + m[7] * m[7]);
    double ax = rho, ay = 0;
    // Seen exactly pole-on the projected pole has no length and the ring is a circle, so the x
    // axis serves as major axis.
    if (h != 0) ax = rho * m[7] / h, ay = -rho * m[6] / h;
    // A and B are the major axis in body coordinates. A quarter turn in the ring plane gives the
    // other semi-axis (-B, A), whose depth on the screen is D.
    const double A = m[0] * ax + m[1] * ay, B = m[3] * ax + m[4] * ay, D = m[5] * A - m[2] * B;
    // Turns the second semi-axis away from the viewer for the far half and towards the viewer for
    // the near half.
    const double sign = (D < 0) != (farHalf != 0) ? 1 : -1;
    const auto bx = static_cast<int64_t>(sign * 256 * (m[0] * B - m[3] * A));
    const auto by = static_cast<int64_t>(sign * 256 * (m[1] * B - m[4] * A));
    const auto iax = static_cast<int64_t>(256 * ax), iay = static_cast<int64_t>(256 * ay);
    const int64_t x0 = p->x, y0 = p->y;
    HPEN pen = CreatePen(PS_SOLID, 1, PaletteColour(kRingLineColour));
    if (pen) {
        SelectObject(dc, pen);
        MoveToEx(dc, GdiCoordinate(x0 + (iax >> 8)), GdiCoordinate(y0 - (iay >> 8)), nullptr);
        int64_t px = iax >> 8, py = iay >> 8;
        for (int k = 1; k <= 72; ++k) {
            const int64_t C = table[72 + k - 1], S = table[k - 1];
            // The shift by 16 removes the factor 256 of iax and bx and as much again from the
            // table values: an entry of 256 with iax = 25600 gives 100 pixels.
            px = (C * iax + S * bx + 0x7fff) >> 16;
            py = (C * iay + S * by + 0x7fff) >> 16;
            LineTo(dc, GdiCoordinate(x0 + px), GdiCoordinate(y0 - py));
        }
        // LineTo leaves out its end pixel, so one more pixel to the right is needed to paint the
        // last point.
        LineTo(dc, GdiCoordinate(x0 + px + 1), GdiCoordinate(y0 - py));
        // A pen cannot be deleted while it is selected in the device context.
        SelectObject(dc, GetStockObject(WHITE_PEN));
        DeleteObject(pen);
    }
    UnlockHalfCircleTable();
}

void DrawTexturedRing(int bodyIndex, int ringIndex, int farHalf, PlanetDiskParams* p) {
    if (bodyIndex < 0 || bodyIndex >= 46 || ringIndex < 0 || ringIndex >= PlanetRingCount(bodyIndex)) return;
    auto* list = static_cast<RingEntry*>(LockPlanetRingList(bodyIndex));
    if (!list) return;
    const RasterContextRecord& rc = RasterContext;
    if (!rc.FirstRow || rc.Width == 0 || rc.Height == 0) {
        UnlockPlanetRingList(bodyIndex);
        return;
    }
    double* m = p->orientation;
    const double* S = p->sunDirection;
    // 1 when the Sun and the viewer are on the same side of the ring plane.
    const int litFace = S[2] * m[8] > 0 ? 1 : 0;
    RingEntry ring;
    std::memcpy(&ring, &list[ringIndex], sizeof ring);
    // The image hangs on the body's first entry whichever ring is drawn. Without an image the ring
    // is still painted, in its flat colour.
    uint8_t* image = LockRingImage(&list[0], litFace);
    // Batched GDI drawing has to reach the raster before its memory is written directly.
    GdiFlush();

    // Ay is proportional to this element and divides further down, where the major axis is
    // followed from row to row. The nudge is written to the caller's record.
    if (std::fabs(m[6]) < 0.01) m[6] = m[6] > 0 ? 0.01 : -0.01;
    const double m8 = OpenDepth(m[8]);
    const double Ro = ring.Outer * p->radius + 0.5;
    const double h = std::sqrt(m[6] * m[6] + m[7] * m[7]);
    // For a rotation matrix this has the magnitude of m[8], the ratio of the minor to the major
    // axis.
    const double k = m[3] * m[1] - m[4] * m[0];
    const double Ax = m[7] * Ro / h, Ay = -m[6] * Ro / h;
    const double Bvx = k * Ay, Bvy = -k * Ax;
    // The outer and inner boundaries: circles of the equatorial plane, seen as ellipses.
    const double Ac = m[6] * m[6] + m[7] * m[7] * k * k, Bc = (1 - k * k) * m[7] * m[6];
    const double Cc = m[7] * m[7] + m[6] * m[6] * k * k, Fc = (m[6] * m[6] + m[7] * m[7]) * Ro * Ro * k * k;
    const double slope = -Bc / Ac, curvature = (Bc * Bc - Cc * Ac) / (Ac * Ac);
    const double b2 = ring.Inner * ring.Inner;

    const double BvDepth = -(m[6] * Bvx + m[7] * Bvy) / m8;
    // Side 1 keeps the columns left of the major axis, side 0 those right of it.
    int side = BvDepth > 0 || Bvx >= 0 ? 1 : 0;
    if (farHalf) side ^= 1;
    const double ye = std::sqrt(Bvy * Bvy + Ay * Ay);
    const double xtop = ye > 0 ? (Bvy * Bvx + Ay * Ax) / ye : 0;
    const int64_t top = RoundHalfAway(ye), axisRow = std::abs(RoundHalfAway(Ay));
    int64_t rowHigh, rowLow;
    // The topmost point lies across the major axis from where its x suggests: with xtop above 0 it
    // belongs to the left half. That half runs from the top down to the lower axis end, the other
    // from the upper axis end to the bottom.
    if ((xtop < 0) != (side != 0)) rowHigh = top, rowLow = -axisRow;
    else rowHigh = axisRow, rowLow = -top;
    const double innerScale = ring.Inner;
    const int64_t innerHigh = RoundHalfAway(rowHigh * innerScale), innerLow = RoundHalfAway(rowLow * innerScale);

    RingSpanPainter painter{};
    painter.base = rc.FirstRow;
    painter.sixteen = Raster16();
    painter.rowStep = (rc.RowDirection == 2 ? -1 : 1) * static_cast<ptrdiff_t>(rc.Width) * (painter.sixteen ? 2 : 1);
    // The depth on the ring plane is -(m6 x + m7 y) / m8. Put into the first two rows of the
    // matrix, it leaves the body coordinates as linear functions of the screen's x and y alone.
    const double e[4] = {m[0] - m[6] * m[2] / m8, m[1] - m[7] * m[2] / m8, m[3] - m[5] * m[6] / m8,
                         m[4] - m[7] * m[5] / m8};
    for (int i = 0; i < 4; ++i) {
        // 4194304 is 128 texels in 15 fractional bits: with Scale 1, e 1 and Ro 128 the step is
        // 32768, one texel per pixel. Close to edge-on e grows enormous, and the clamp keeps the
        // conversion to 64 bits defined.
        const double step = ring.Scale * e[i] * 4194304.0 / Ro;
        painter.q[i] = static_cast<int64_t>(std::clamp(step, -1e14, 1e14));
    }
    painter.Lx = static_cast<int64_t>(65536 * S[0]);
    painter.Ly = static_cast<int64_t>(65536 * S[1]);
    painter.image = image;
    painter.flat = litFace ? ring.Lit : ring.Unlit;
    painter.night = static_cast<uint8_t>(p->nightIndex);

    const int64_t x0 = p->x, y0 = p->y, W = rc.Width, H = rc.Height;
    // Screen rows 0 to H - 1 are rows y0 down to y0 - H + 1 above the centre.
    const int64_t yFrom = std::min(rowHigh, y0), yTo = std::max(rowLow, y0 - H + 1);
    for (int64_t y = yFrom; y >= yTo; --y) {
        const double xc = slope * y;
        const double wo2 = curvature * y * y + Fc / Ac;
        // Rounding the top row can place it just beyond the ellipse's tip, where no column exists.
        if (wo2 < 0) continue;
        const double wo = std::sqrt(wo2);
        int64_t from = RoundHalfAway(xc - wo), to = RoundHalfAway(xc + wo);
        // Both halves include this column of the major axis, so no gap opens between them.
        const int64_t xd = static_cast<int64_t>(std::trunc(y * Ax / Ay));
        if (side == 0) from = std::max(from, xd);
        else to = std::min(to, xd);
        // The start values describe an empty hole, so rows beyond the inner ellipse are painted in
        // one piece. With xc = 0, an inner half-width of 10 and an outer one of 20, the hole is -9
        // to 9 and the painted columns are -20 to -10 and 10 to 20.
        int64_t holeFrom = 1, holeTo = 0;  // the columns strictly inside the inner ellipse
        const double wi2 = curvature * y * y + b2 * Fc / Ac;
        if (y <= innerHigh && y >= innerLow && wi2 > 0) {
            const double wi = std::sqrt(wi2);
            holeFrom = RoundHalfAway(xc - wi) + 1;
            holeTo = RoundHalfAway(xc + wi) - 1;
        }
        const int64_t row = y0 - y;
        auto paint = [&](int64_t a, int64_t b) {
            a = std::max<int64_t>(a + x0, 0) - x0;
            b = std::min<int64_t>(b + x0, W - 1) - x0;
            if (a <= b) painter.Span(row, a + x0, b + x0, x0, y);
        };
        if (holeFrom > holeTo) {
            paint(from, to);
        } else {
            paint(from, std::min(to, holeFrom - 1));
            paint(std::max(from, holeTo + 1), to);
        }
    }
    if (image) GlobalUnlock(list[0].Image);
    UnlockPlanetRingList(bodyIndex);
}

}  // namespace sky
