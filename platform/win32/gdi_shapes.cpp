// Lines, polygons, rectangles, ellipses and region painting.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/win32/gdi_internal.h"

namespace win32 {

using namespace gdi;

namespace {

// Turns drawing calls in logical coordinates into region and span fills on the bitmap behind a
// device context. The public functions check the context first, then bring their geometry into
// bitmap coordinates by adding the viewport origin and the context's own origin, and paint with
// the selected pen and brush or with a brush passed in. Points and rectangles go through the
// mapping scale, while regions given by handle are only shifted. Filled shapes paint their
// interior before their outline. MoveToEx and LineTo share the current position kept in the
// context, in logical units.
POINT Offset(HDC dc) { return {dc->state.viewport.x + dc->originX, dc->state.viewport.y + dc->originY}; }

// Cuts a segment down to the part near the bitmap, so that stepping along it stays short.
// Segments that lie near the bitmap already are left exactly as they are.
bool ClipSegment(const BitmapData& b, POINT& a, POINT& e) {
    const double left = -2, top = -2, right = b.width + 2, bottom = b.height + 2;
    auto inside = [&](POINT p) { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; };
    if (inside(a) && inside(e)) return true;
    double t0 = 0, t1 = 1, dx = e.x - a.x, dy = e.y - a.y;
    // Narrows the visible parameter range t0..t1 against one edge: negative p means the segment
    // enters there, positive p that it leaves, and zero that it runs parallel and is judged by q
    // alone. With a width of 100 and x running from -50 to 150, the left edge gives t0 = 48/200
    // and the right edge t1 = 152/200, so x is cut to -2..102.
    auto edge = [&](double p, double q) {
        if (p == 0) return q >= 0;
        double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!edge(-dx, a.x - left) || !edge(dx, right - a.x) || !edge(-dy, a.y - top) || !edge(dy, bottom - a.y)) return false;
    POINT from{static_cast<LONG>(std::lround(a.x + t0 * dx)), static_cast<LONG>(std::lround(a.y + t0 * dy))};
    POINT to{static_cast<LONG>(std::lround(a.x + t1 * dx)), static_cast<LONG>(std::lround(a.y + t1 * dy))};
    // Segment leaves its end point out, so a cut end is pushed one pixel further, or the last
    // pixel of the cut part would be lost.
    if (t1 < 1) {
        // The end point left out is off the bitmap anyway; keep the last one near it.
        to.x += dx > 0 ? 1 : dx < 0 ? -1 : 0;
        to.y += dy > 0 ? 1 : dy < 0 ? -1 : 0;
    }
    a = from;
    e = to;
    return true;
}

// A logical point in bitmap coordinates; far-away points stay far away without overflowing.
POINT Move(HDC dc, POINT logical, POINT o) {
    POINT p = ScaleLogical(dc, logical.x, logical.y);
    auto clamp = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30)); };
    return {clamp(int64_t{p.x} + o.x), clamp(int64_t{p.y} + o.y)};
}

Region RectRegion(HDC dc, int l, int t, int r, int b) {
    POINT o = Offset(dc);
    POINT a = Move(dc, {l, t}, o), e = Move(dc, {r, b}, o);
    return Region::FromRect(a.x, a.y, e.x, e.y);
}

// Works on a copy, so the caller's region keeps its logical position. There is no scaling here,
// only a shift.
Region InBitmap(HDC dc, const Region& logical) {
    POINT o = Offset(dc);
    Region r = logical;
    r.Offset(o.x, o.y);
    return r;
}

bool HasPen(HDC dc) { return dc->state.pen->style != PS_NULL; }
bool HasBrush(HDC dc) { return dc->state.brush->style != BS_NULL; }

// A segment in bitmap coordinates, its end point left out.
void Segment(HDC dc, POINT a, POINT b) {
    PenData* pen = dc->state.pen;
    if (pen->style == PS_NULL) return;
    uint32_t pixel = ColourToPixel(dc, pen->colour);
    int rop = dc->state.rop2;
    if (pen->width > 1) {
        // A wide pen covers the band of its width around the segment.
        double dx = b.x - a.x, dy = b.y - a.y;
        double length = std::hypot(dx, dy);
        double half = pen->width / 2.0;
        // The n vector is half the width across the segment and the e vector half the width along
        // it, so the band also reaches past both ends. A zero length would divide by zero, so
        // fixed axes are used and the pen leaves a square dot. With width 3 from (10,10) to
        // (20,10), the corners span x 9 to 22 and y 9 to 12.
        double nx = length > 0 ? -dy / length * half : half, ny = length > 0 ? dx / length * half : 0;
        double ex = length > 0 ? dx / length * half : 0, ey = length > 0 ? dy / length * half : half;
        auto at = [](double x, double y) { return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))}; };
        double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
        POINT quad[4] = {at(ax - ex + nx, ay - ey + ny), at(bx + ex + nx, by + ey + ny),
                         at(bx + ex - nx, by + ey - ny), at(ax - ex - nx, ay - ey - ny)};
        FillRegion(dc, Region::Polygon(quad, 4, WINDING), pixel, rop);
        return;
    }
    if (!dc->bitmap || !ClipSegment(*dc->bitmap, a, b)) return;
    int x = a.x, y = a.y;
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    // Integer error stepping with dy held negative, so one error term serves all eight directions.
    // From (0,0) to (3,1) the error starts at 2 and the pixels are (0,0), (1,0) and (2,1).
    int error = dx + dy;
    // The test comes before the pixel is drawn, which is what leaves the end point out; a segment
    // of zero length draws nothing with a thin pen.
    while (x != b.x || y != b.y) {
        FillSpan(dc, y, x, x + 1, pixel, rop);
        int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
}

// The ring is what outer has and inner lacks, so an empty inner region makes the pen cover the
// whole shape.
void Outline(HDC dc, const Region& outer, const Region& inner) {
    if (!HasPen(dc)) return;
    FillRegion(dc, Region::Combine(outer, inner, RGN_DIFF), ColourToPixel(dc, dc->state.pen->colour), dc->state.rop2);
}

void Interior(HDC dc, const Region& inner) {
    if (!HasBrush(dc)) return;
    FillRegion(dc, inner, ColourToPixel(dc, dc->state.brush->colour), dc->state.rop2);
}

Region Erode(const Region& region, int width, int height) {
    Region out = region;
    for (int k = 1; k <= width; ++k)
        for (int sign : {-1, 1}) {
            Region moved = region;
            moved.Offset(sign * k, 0);
            out = Region::Combine(out, moved, RGN_AND);
        }
    for (int k = 1; k <= height; ++k)
        for (int sign : {-1, 1}) {
            Region moved = region;
            moved.Offset(0, sign * k);
            out = Region::Combine(out, moved, RGN_AND);
        }
    return out;
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    if (!LiveDc(dc)) return FALSE;
    // The old position is handed out before it is overwritten.
    if (previous) *previous = dc->state.position;
    dc->state.position = {x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, POINT* out) {
    if (!LiveDc(dc) || !out) return FALSE;
    *out = dc->state.position;
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    if (!LiveDc(dc)) return FALSE;
    POINT o = Offset(dc);
    POINT from = dc->state.position;
    // Since a thin segment omits its end, a following LineTo paints the joint once; painting it
    // twice would undo it under an inverting raster operation.
    Segment(dc, Move(dc, from, o), Move(dc, {x, y}, o));
    dc->state.position = {x, y};
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    if (!LiveDc(dc) || !points || count < 2) return FALSE;
    POINT o = Offset(dc);
    // The current position is neither read nor moved, and a thin pen leaves the very last point
    // unpainted.
    for (int i = 0; i + 1 < count; ++i)
        Segment(dc, Move(dc, points[i], o), Move(dc, points[i + 1], o));
    return TRUE;
}

int SetPolyFillMode(HDC dc, int mode) {
    if (!LiveDc(dc) || (mode != ALTERNATE && mode != WINDING)) return 0;
    return std::exchange(dc->state.polyFillMode, mode);
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
    if (!LiveDc(dc) || !points || count < 2) return FALSE;
    POINT o = Offset(dc);
    std::vector<POINT> moved(points, points + count);
    for (POINT& p : moved) p = Move(dc, p, o);
    Interior(dc, Region::Polygon(moved.data(), count, dc->state.polyFillMode));
    // The modulo closes the figure from the last point to the first. The lines come after the
    // interior so that they lie on top of it.
    for (int i = 0; i < count; ++i) Segment(dc, moved[i], moved[(i + 1) % count]);
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    if (!LiveDc(dc)) return FALSE;
    // The corners are sorted first because the shrinking below compares right with left and bottom
    // with top.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (!HasPen(dc)) {
        // Without an outline the filled part is one pixel smaller, as on Windows.
        Interior(dc, RectRegion(dc, left, top, right > left ? right - 1 : right, bottom > top ? bottom - 1 : bottom));
        return TRUE;
    }
    int w = dc->state.pen->width;
    Region outer = RectRegion(dc, left, top, right, bottom);
    RECT box = outer.Box();
    // The pen width is taken in bitmap pixels from the box already mapped. A box 10 wide leaves 2
    // columns inside a pen of 4; with a pen of 5, 10 > 10 fails, inner is empty and the outline
    // takes everything.
    Region inner = box.right - box.left > 2 * w && box.bottom - box.top > 2 * w
                       ? Region::FromRect(box.left + w, box.top + w, box.right - w, box.bottom - w)
                       : Region();
    Interior(dc, inner);
    Outline(dc, outer, inner);
    return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    if (!LiveDc(dc)) return FALSE;
    POINT o = Offset(dc);
    POINT a = Move(dc, {left, top}, o), e = Move(dc, {right, bottom}, o);
    Region outer = Region::Ellipse(a.x, a.y, e.x, e.y);
    if (!HasPen(dc)) {
        Interior(dc, outer);
        return TRUE;
    }
    int w = dc->state.pen->width;
    Region inner = Region::Ellipse(a.x + w, a.y + w, e.x - w, e.y - w);
    // Interior and ring do not overlap, so a raster operation that depends on the destination acts
    // once on each pixel.
    Interior(dc, inner);
    Outline(dc, outer, inner);
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    BrushData* b = AsBrush(brush);
    if (!LiveDc(dc) || !rect || !b) return 0;
    // A null brush paints nothing but still counts as success. The copy operation is fixed here,
    // whatever rop2 the context has.
    if (b->style != BS_NULL)
        FillRegion(dc, RectRegion(dc, rect->left, rect->top, rect->right, rect->bottom), ColourToPixel(dc, b->colour),
                   R2_COPYPEN);
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    BrushData* b = AsBrush(brush);
    if (!LiveDc(dc) || !rect || !b) return 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    Region outer = RectRegion(dc, rect->left, rect->top, rect->right, rect->bottom);
    Region inner = RectRegion(dc, rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1);
    if (b->style != BS_NULL)
        FillRegion(dc, Region::Combine(outer, inner, RGN_DIFF), ColourToPixel(dc, b->colour), R2_COPYPEN);
    return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
    if (!LiveDc(dc) || !rect) return FALSE;
    // R2_NOT inverts what is there and ignores the colour, hence the 0. A second identical call
    // restores the pixels.
    FillRegion(dc, RectRegion(dc, rect->left, rect->top, rect->right, rect->bottom), 0, R2_NOT);
    return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    if (!LiveDc(dc) || !rect) return FALSE;
    const int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    if (r <= l || b <= t) return TRUE;
    // The dots keep one phase, (x + y) even, so that the corners and both edges agree.
    auto dots = [](int from, int to, int y) {
        std::vector<Span> spans;
        // The start moves by one where from + y is odd: from 3 on row 4 the first dot is at x = 4.
        for (int x = from + ((from + y) & 1); x < to; x += 2) spans.push_back({x, x + 1});
        return spans;
    };
    Region frame;
    for (int y = t; y < b; ++y) {
        if (y == t || y == b - 1) {
            frame.AppendRow(y, dots(l, r, y));
            continue;
        }
        std::vector<Span> spans;
        if (((l + y) & 1) == 0) spans.push_back({l, l + 1});
        // The check against l keeps a rectangle one pixel wide from listing the same column twice.
        if (r - 1 > l && ((r - 1 + y) & 1) == 0) spans.push_back({r - 1, r});
        frame.AppendRow(y, std::move(spans));
    }
    // The frame is built in logical coordinates and then shifted, so the dots move with the
    // origin. Drawing the same rectangle again erases it.
    FillRegion(dc, InBitmap(dc, frame), 0, R2_NOT);
    return TRUE;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    RegionData* r = AsRegion(region);
    BrushData* b = AsBrush(brush);
    if (!LiveDc(dc) || !r || !b) return FALSE;
    if (b->style != BS_NULL) FillRegion(dc, InBitmap(dc, r->region), ColourToPixel(dc, b->colour), R2_COPYPEN);
    return TRUE;
}

BOOL PaintRgn(HDC dc, HRGN region) {
    RegionData* r = AsRegion(region);
    if (!LiveDc(dc) || !r) return FALSE;
    // Goes through the selected brush and the context's rop2, unlike FillRgn, which takes a brush
    // and always copies.
    Interior(dc, InBitmap(dc, r->region));
    return TRUE;
}

BOOL InvertRgn(HDC dc, HRGN region) {
    RegionData* r = AsRegion(region);
    if (!LiveDc(dc) || !r) return FALSE;
    FillRegion(dc, InBitmap(dc, r->region), 0, R2_NOT);
    return TRUE;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
    RegionData* r = AsRegion(region);
    BrushData* b = AsBrush(brush);
    if (!LiveDc(dc) || !r || !b || width < 1 || height < 1) return FALSE;
    if (b->style == BS_NULL) return TRUE;
    // The frame lies inside the region's edge: it is what the erosion takes away, so a part too
    // thin to survive it is filled whole.
    Region frame = Region::Combine(r->region, Erode(r->region, width, height), RGN_DIFF);
    FillRegion(dc, InBitmap(dc, frame), ColourToPixel(dc, b->colour), dc->state.rop2);
    return TRUE;
}

}  // namespace win32
