// Lines, glyphs and palette helpers.
#include "sky/engine/raster_primitives.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/user.h"
#include "sky/engine/star_layer.h"

namespace sky {

// Draws lines and small bitmap glyphs either into the raster described by RasterContext or through
// a GDI device context, and adds helpers for palettes, rectangles, icons and window placement. The
// raster path ends in RasterPixel, which turns a coordinate into an address, and colours there are
// palette indices that the 16-bit raster looks up in PaletteRgb565. Lines are first cut by
// ClipLine, glyphs by VisiblePart, so the drawing loops handle only what shows. A null device
// context selects the raster in DrawLine and PlotGlyph, while DrawLineDC and DrawVectorSymbol need
// a real one. BlitRasterRect copies a part of the 8-bit raster to its window.
bool Raster16() { return RasterContext.Header && RasterContext.Header->bmiHeader.biBitCount > 8; }

// Rows follow each other without padding, Width times the pixel size apart. FirstRow is the
// address of row 0, the top one; with RowDirection 2 the later rows lie at lower addresses, so the
// row offset is subtracted.
uint8_t* RasterPixel(int32_t x, int32_t y) {
    const RasterContextRecord& c = RasterContext;
    if (!c.FirstRow || x < 0 || y < 0 || static_cast<uint32_t>(x) >= c.Width || static_cast<uint32_t>(y) >= c.Height)
        return nullptr;
    ptrdiff_t bytes = Raster16() ? 2 : 1;
    ptrdiff_t row = static_cast<ptrdiff_t>(y) * c.Width * bytes;
    return c.FirstRow + (c.RowDirection == 2 ? -row : row) + x * bytes;
}

// Pixels outside the raster are dropped silently, so callers may pass coordinates that have not
// been clipped.
void PutPixel(int32_t x, int32_t y, uint8_t index) {
    uint8_t* p = RasterPixel(x, y);
    if (!p) return;
    if (Raster16()) std::memcpy(p, &PaletteRgb565[index], 2);
    else *p = index;
}

// Returns -1 when nothing is to be drawn, 0 when both ends were already inside, and 1 when an end
// was moved. The ends are changed in place. An end lying on an edge counts as outside, but a moved
// end is put exactly on the edge. Example: with edges 1, 1, 99, 99 the line (10,-9)-(30,31) has
// inverse 0.5, so its first end becomes x = 10 + 10 * 0.5 = 15, y = 1.
int ClipLine(int32_t l, int32_t t, int32_t r, int32_t b, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
    if ((*x1 <= l && *x2 <= l) || (*x1 >= r && *x2 >= r) || (*y1 <= t && *y2 <= t) || (*y1 >= b && *y2 >= b))
        return -1;
    auto inside = [&](int32_t x, int32_t y) { return l < x && x < r && t < y && y < b; };
    bool in1 = inside(*x1, *y1), in2 = inside(*x2, *y2);
    if (in1 && in2) return 0;
    double dx = static_cast<double>(*x2) - *x1, dy = static_cast<double>(*y2) - *y1;
    // Both slopes stay 0 for a vertical or horizontal line. This avoids a division by zero and is
    // still right, since the crossing then keeps the end's own x or y.
    double m = 0, inverse = 0;
    if (dx != 0 && dy != 0) {
        m = dy / dx;
        inverse = dx / dy;
    }
    int replacements = 0;
    for (int edge = 0; edge < 4; ++edge) {
        bool beyond1, beyond2;
        int32_t cx, cy;
        bool onEdge;
        switch (edge) {
            case 0:  // top
                beyond1 = *y1 <= t, beyond2 = *y2 <= t;
                cx = *x1 + static_cast<int32_t>((t - *y1) * inverse), cy = t;
                // The line may meet the edge's extension outside the rectangle; such a crossing is
                // refused and a later edge gets its chance.
                onEdge = cx >= l && cx <= r;
                break;
            case 1:  // right
                beyond1 = *x1 >= r, beyond2 = *x2 >= r;
                cx = r, cy = *y1 + static_cast<int32_t>((r - *x1) * m);
                onEdge = cy >= t && cy <= b;
                break;
            case 2:  // bottom
                beyond1 = *y1 >= b, beyond2 = *y2 >= b;
                cx = *x1 + static_cast<int32_t>((b - *y1) * inverse), cy = b;
                onEdge = cx >= l && cx <= r;
                break;
            default:  // left
                beyond1 = *x1 <= l, beyond2 = *x2 <= l;
                cx = l, cy = *y1 + static_cast<int32_t>((l - *x1) * m);
                onEdge = cy >= t && cy <= b;
                break;
        }
        // An edge matters only when it separates the two ends.
        if (beyond1 == beyond2 || !onEdge) continue;
        // The end beyond this edge moves; moving the other one would throw the segment away
        // when it crosses two opposite edges.
        if (beyond2 && !in2) {
            *x2 = cx, *y2 = cy;
            in2 = true;
        } else if (beyond1 && !in1) {
            *x1 = cx, *y1 = cy;
            in1 = true;
        } else {
            continue;
        }
        ++replacements;
        if (in1 && in2) return 1;
    }
    if (replacements == 0) return -1;
    if (replacements == 1 && !(in1 && in2)) return -1;
    return 0;
}

// With a style, a one-pixel pen of that GDI style is made in the grey value colour. Without one,
// any non-zero colour gives the stock white pen and zero the black one. LineTo leaves out the end
// pixel.
int DrawLineDC(HDC dc, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint16_t style) {
    if (!dc) return 0;
    HPEN pen = nullptr;
    HGDIOBJ chosen;
    if (style) {
        pen = CreatePen(style, 1, PALETTERGB(colour, colour, colour));
        if (!pen) return 0;
        chosen = pen;
    } else {
        chosen = GetStockObject(colour ? WHITE_PEN : BLACK_PEN);
        if (!chosen) return 0;
    }
    HGDIOBJ previous = SelectObject(dc, chosen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    // A pen must be out of the context before it is deleted, so the old one goes back first. Stock
    // pens are not deleted.
    SelectObject(dc, previous);
    if (pen) DeleteObject(pen);
    return 1;
}

// With a device context, dotted is handed on as the GDI pen style; on the raster any non-zero
// value just skips every other pixel. Returns 0 when nothing was drawn.
int DrawLine(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour, uint16_t dotted) {
    const auto w = static_cast<int32_t>(RasterContext.Width), h = static_cast<int32_t>(RasterContext.Height);
    // The rectangle runs from 1 to w - 1 and h - 1, so an end moved onto an edge is still a valid
    // raster pixel.
    if (ClipLine(1, 1, w - 1, h - 1, &x1, &y1, &x2, &y2) == -1) return 0;
    if (dc)
        return DrawLineDC(dc, static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                          static_cast<int16_t>(y2), colour, dotted);
    int32_t n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    if (n == 0) return 0;
    // The clipped segment is convex, so its two ends bound every pixel it steps through.
    if (!RasterPixel(x1, y1) || !RasterPixel(x2, y2)) return 0;
    // The steps are 1/512 pixel: along the longer side a whole pixel, which needs no division;
    // the shorter side's step is the one fraction.
    const bool alongX = std::abs(x2 - x1) == n;
    // Example: (10,10)-(14,12) gives n = 4 and minor = 2 * 512 / 4 = 256. The fractions 0, 256,
    // 512, 768 shift down to 0, 0, 1, 1, so the pixels are (10,10), (11,10), (12,11), (13,11). The
    // end pixel (14,12) is left out, as LineTo does.
    const int32_t minor = ((alongX ? y2 - y1 : x2 - x1) * 512) / n;
    // Every step lies within the ends' box, so the pixels are addressed without a check each.
    const bool wide = Raster16();
    const ptrdiff_t bytes = wide ? 2 : 1;
    const ptrdiff_t row = static_cast<ptrdiff_t>(RasterContext.Width) * bytes *
                          (RasterContext.RowDirection == 2 ? -1 : 1);
    // The direction along the longer side is in the sign of majorStep. minorStep is always the
    // positive direction, because the sign of the shorter side is already in minor.
    const ptrdiff_t majorStep = alongX ? (x2 > x1 ? bytes : -bytes) : (y2 > y1 ? row : -row);
    const ptrdiff_t minorStep = alongX ? row : bytes;
    const uint16_t rgb = PaletteRgb565[colour];
    // A dotted line takes every other step.
    const int32_t stride = dotted ? 2 : 1;
    uint8_t* lead = RasterPixel(x1, y1);
    int32_t fraction = 0;
    for (int32_t i = 0; i < n; i += stride, lead += stride * majorStep, fraction += stride * minor) {
        uint8_t* p = lead + (fraction >> 9) * minorStep;
        if (wide) std::memcpy(p, &rgb, 2);
        else *p = colour;
    }
    return 1;
}

namespace {
// x0 and y0 are where the glyph's top left cell falls; c0 to c1 and r0 to r1 are the visible
// columns and rows, with c1 and r1 not included.
struct Visible {
    int32_t x0, y0, c0, c1, r0, r1;
};

// The part of a glyph box inside the clip rectangle, whose edges are excluded.
bool VisiblePart(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, int8_t xo,
                 int8_t yo, uint8_t wm1, uint8_t hm1, Visible* v) {
    // The glyph's offset names the cell that lands on the point (x, y), so it is subtracted to
    // find the box's corner.
    v->x0 = x - xo;
    v->y0 = y - yo;
    // The rows hold at most 8 x 8 pixels, whatever the stored size says.
    const int32_t w = std::min<int32_t>(wm1 + 1, 8), h = std::min<int32_t>(hm1 + 1, 8);
    if (right <= v->x0 || v->x0 + w - 1 < 1 || bottom <= v->y0 || v->y0 + h - 1 < 1) return false;
    // Example: left = 0 and x0 = -3 give c0 = 4, whose pixel is x = 1, the first one past the
    // edge. At the other side right = 100 and x0 = 95 with 8 columns give c1 = 5, so the last
    // pixel is x = 99.
    v->c0 = left >= v->x0 ? left - v->x0 + 1 : 0;
    v->c1 = v->x0 + w - 1 >= right ? right - v->x0 : w;
    v->r0 = top >= v->y0 ? top - v->y0 + 1 : 0;
    v->r1 = v->y0 + h - 1 >= bottom ? bottom - v->y0 : h;
    // An empty range is refused here, which also covers clip rectangles too narrow to hold a pixel
    // between their edges.
    return v->c0 < v->c1 && v->r0 < v->r1;
}
}  // namespace

// Only set bits are painted; the background shows through the clear ones.
void BlitGlyph(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, Glyph g,
               uint8_t colour) {
    Visible v;
    if (!VisiblePart(left, top, right, bottom, x, y, g.XOffset, g.YOffset, g.WidthLess1, g.HeightLess1, &v)) return;
    for (int32_t r = v.r0; r < v.r1; ++r)
        for (int32_t c = v.c0; c < v.c1; ++c)
            if (g.Rows[r] & (0x80 >> c)) PutPixel(v.x0 + c, v.y0 + r, colour);
}

// MaskRows decides whether a pixel is painted at all, and ColourRows which of the four table
// entries it gets, so colour 0 is a real colour and not transparency. Column 0 is shifted by 14
// bits, column 7 by 0.
void BlitColorGlyph(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, ColorGlyph g,
                    const uint8_t table[4]) {
    Visible v;
    if (!VisiblePart(left, top, right, bottom, x, y, g.XOffset, g.YOffset, g.WidthLess1, g.HeightLess1, &v)) return;
    for (int32_t r = v.r0; r < v.r1; ++r)
        for (int32_t c = v.c0; c < v.c1; ++c)
            if (g.MaskRows[r] & (0x80 >> c)) PutPixel(v.x0 + c, v.y0 + r, table[(g.ColourRows[r] >> ((7 - c) * 2)) & 3]);
}

void PlotGlyph(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, Glyph g,
               uint8_t colour) {
    if (!dc) {
        BlitGlyph(left, top, right, bottom, x, y, g, colour);
        return;
    }
    Visible v;
    if (!VisiblePart(left, top, right, bottom, x, y, g.XOffset, g.YOffset, g.WidthLess1, g.HeightLess1, &v)) return;
    // Without a palette the index itself serves as a grey level.
    RGBQUAD q = PaletteQuads ? PaletteQuads[colour] : RGBQUAD{colour, colour, colour, 0};
    COLORREF rgb = PALETTERGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    for (int32_t r = v.r0; r < v.r1; ++r)
        for (int32_t c = v.c0; c < v.c1; ++c)
            if (g.Rows[r] & (0x80 >> c)) SetPixel(dc, v.x0 + c, v.y0 + r, rgb);
}

// Draws the glyph as pen strokes between neighbouring set cells, so that it stays joined when
// scale spreads the cells apart. Clipping is judged on the unscaled box. A null clip takes the
// whole glyph.
int DrawVectorSymbol(HDC dc, const RECT* clip, int32_t x, int32_t y, Glyph g, uint8_t grey, double scale,
                     int32_t exact) {
    if (!dc) return 0;
    Visible v{x - g.XOffset, y - g.YOffset, 0, std::min<int32_t>(g.WidthLess1 + 1, 8), 0,
              std::min<int32_t>(g.HeightLess1 + 1, 8)};
    if (clip && !VisiblePart(clip->left, clip->top, clip->right, clip->bottom, x, y, g.XOffset, g.YOffset,
                             g.WidthLess1, g.HeightLess1, &v))
        return 0;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(grey, grey, grey));
    if (!pen) return 0;
    HGDIOBJ previous = SelectObject(dc, pen);
    uint16_t cells[8][8] = {};
    for (int32_t r = v.r0; r < v.r1; ++r)
        for (int32_t c = v.c0; c < v.c1; ++c)
            if (g.Rows[r] & (0x80 >> c)) cells[r][c] = 1;
    auto stroke = [&](int32_t px, int32_t py, int32_t dx, int32_t dy) {
        int32_t ex = px + dx, ey = py + dy;
        // LineTo omits its end pixel, so unless exact is set, a horizontal or vertical stroke is
        // made one pixel longer, and a stroke of no length becomes one pixel wide.
        if (!exact) {
            if (dx == 0 && dy == 0) ex += 1;
            else if (dy == 0) ex += dx > 0 ? 1 : -1;
            else if (dx == 0) ey += dy > 0 ? 1 : -1;
        }
        MoveToEx(dc, px, py, nullptr);
        LineTo(dc, ex, ey);
    };
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            if (!cells[r][c]) continue;
            auto px = static_cast<int32_t>(c * scale + v.x0), py = static_cast<int32_t>(r * scale + v.y0);
            auto step = [&](int dx, int dy) {
                stroke(px, py, static_cast<int32_t>(dx * scale), static_cast<int32_t>(dy * scale));
            };
            bool any = false;
            // Only the neighbours to the right and in the row below are looked at. As the cells
            // are visited row by row, each adjoining pair is joined once, from its earlier cell.
            if (c < 7 && cells[r][c + 1]) step(1, 0), any = true;
            if (r < 7 && cells[r + 1][c]) step(0, 1), any = true;
            if (r < 7 && c > 0 && cells[r + 1][c - 1]) step(-1, 1), any = true;
            if (r < 7 && c < 7 && cells[r + 1][c + 1]) step(1, 1), any = true;
            // A cell with no later neighbour gets a stroke of its own. This shows isolated cells,
            // and also fills the end pixel that a diagonal arriving here leaves out.
            if (!any) stroke(px, py, 0, 0);
            cells[r][c] = 0;
        }
    SelectObject(dc, previous);
    DeleteObject(pen);
    return 1;
}

// The caller's rectangle is cut to the raster in place. Returns 0 when nothing is left of it, when
// there is no raster or device context, or when the raster is 16-bit.
int BlitRasterRect(RECT* rect) {
    RasterContextRecord& c = RasterContext;
    if (rect->left < 0) rect->left = 0;
    if (rect->top < 0) rect->top = 0;
    if (rect->right > static_cast<LONG>(c.Width)) rect->right = static_cast<LONG>(c.Width);
    if (rect->bottom > static_cast<LONG>(c.Height)) rect->bottom = static_cast<LONG>(c.Height);
    const LONG w = rect->right - rect->left, h = rect->bottom - rect->top;
    // Only the 8-bit raster goes this way; the 16-bit one is shown by the frame's own blit.
    if (w <= 0 || h <= 0 || !c.FirstRow || Raster16()) return 0;
    HDC dc = c.DeviceContext;
    // Only a context obtained here with GetDC is released at the end; the one held in
    // RasterContext stays with its owner.
    bool taken = false;
    if (!dc) {
        dc = GetDC(c.Window);
        taken = dc != nullptr;
    }
    if (!dc) return 0;
    HDC memory = CreateCompatibleDC(dc);
    if (memory) {
        if (SkyPalette) {
            SelectPalette(memory, SkyPalette, FALSE);
            RealizePalette(memory);
        }
        SetViewportOrgEx(memory, 0, 0, nullptr);
        // With the origin at 0,0 the raster coordinates of the rectangle serve directly as the
        // target's coordinates.
        SetViewportOrgEx(dc, 0, 0, nullptr);
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        std::vector<uint8_t> bits;
        // DIB rows are padded to four bytes while the raster's are not, hence the copy row by row.
        // A width of 13 gives a stride of 16.
        const LONG stride = (w + 3) & ~3;
        bits.resize(static_cast<size_t>(stride) * h);
        auto* header = reinterpret_cast<BITMAPINFO*>(info.data());
        header->bmiHeader = {};
        header->bmiHeader.biSize = 40;
        header->bmiHeader.biWidth = w;
        const bool bottomUp = c.RowDirection == 2;
        // A positive height tells GDI that the rows run bottom up, a negative one top down. The
        // copy loop below must use the same order, or the picture appears upside down.
        header->bmiHeader.biHeight = bottomUp ? h : -h;
        header->bmiHeader.biPlanes = 1;
        header->bmiHeader.biBitCount = 8;
        header->bmiHeader.biCompression = BI_RGB;
        if (PaletteQuads)
            std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), PaletteQuads, 256 * sizeof(RGBQUAD));
        for (LONG row = 0; row < h; ++row) {
            const uint8_t* source = RasterPixel(rect->left, rect->top + row);
            LONG line = bottomUp ? h - 1 - row : row;
            if (source) std::memcpy(bits.data() + static_cast<size_t>(line) * stride, source, static_cast<size_t>(w));
        }
        HBITMAP bitmap = CreateDIBitmap(dc, &header->bmiHeader, CBM_INIT, bits.data(), header, DIB_RGB_COLORS);
        if (bitmap) {
            HGDIOBJ previous = SelectObject(memory, bitmap);
            BitBlt(dc, rect->left, rect->top, w, h, memory, 0, 0, SRCCOPY);
            // The bitmap has to be deselected before DeleteObject can free it.
            SelectObject(memory, previous);
            DeleteObject(bitmap);
        } else if (bottomUp) {
            SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                              static_cast<UINT>(h), bits.data(), header, DIB_RGB_COLORS);
        }
        DeleteDC(memory);
    }
    if (taken) ReleaseDC(c.Window, dc);
    return 1;
}

// On success the caller owns the brush and has to delete it. PALETTEINDEX refers to the logical
// palette of the context the brush is used in, not to a fixed colour.
int CreatePaletteBrush(HDC, uint16_t index, BrushRecord* out) {
    out->Brush = CreateSolidBrush(PALETTEINDEX(index));
    out->Reserved = 0;
    return out->Brush ? 1 : 0;
}

// Takes components from 0 to 255 and returns hue, saturation and value spread over 0 to 65535.
// Pure green (0,255,0) has hue 2 * 60 = 120 degrees, a third of the circle, and so gives 21845,
// 65535, 65535.
void Rgb8ToHsv16(const uint16_t rgb[3], uint16_t hsv[3]) {
    float r = rgb[0] / 255.0f, g = rgb[1] / 255.0f, b = rgb[2] / 255.0f;
    float max = std::max(r, std::max(g, b)), min = std::min(r, std::min(g, b));
    float value = max, saturation = max == 0 ? 0.0f : (max - min) / max, hue = 0;
    // Greys and black have no spread between their components; skipping them avoids dividing by
    // zero and leaves the hue at 0.
    if (saturation != 0) {
        float delta = max - min;
        if (r == max) hue = (g - b) / delta;
        else if (g == max) hue = 2 + (b - r) / delta;
        else hue = 4 + (r - g) / delta;
        hue *= 60;
        // Reds leaning to blue come out negative: (255,0,128) gives about -30 degrees, stored as
        // 330.
        if (hue < 0) hue += 360;
        hue /= 360;
    }
    auto store = [](float x) { return static_cast<uint16_t>(std::min(65535.0f, x * 65535 + 0.5f)); };
    hsv[0] = store(hue);
    hsv[1] = store(saturation);
    hsv[2] = store(value);
}

// Shared edges count as inside.
int RectInsideRect(const RECT* outer, const RECT* inner) {
    return inner->left >= outer->left && inner->top >= outer->top && inner->right <= outer->right &&
           inner->bottom <= outer->bottom;
}

int DrawIconCentred(HDC dc, int32_t x, int32_t y, HICON icon) {
    if (!dc) return 0;
    const int mode = SetBkMode(dc, TRANSPARENT);
    // The shift of 16 is half the side of a 32-pixel icon.
    DrawIcon(dc, x - 16, y - 16, icon);
    SetBkMode(dc, mode);
    return 1;
}

void DrawObjectMarkDC(HDC dc, int32_t x, int32_t y, int16_t style) {
    if (!dc) return;
    const bool white = PrintGrey != 0;
    // Stock pens and brushes need no deletion, only the earlier ones put back at the end.
    HGDIOBJ pen = SelectObject(dc, GetStockObject(white ? WHITE_PEN : BLACK_PEN));
    HGDIOBJ brush;
    if (style) {
        // A disc of radius 3 with its tail of three strokes up and to the right.
        brush = SelectObject(dc, GetStockObject(white ? WHITE_BRUSH : BLACK_BRUSH));
        // Ellipse leaves out the right and bottom edge of its box, so -3 to +4 makes seven pixels
        // centred on the point.
        Ellipse(dc, x - 3, y - 3, x + 4, y + 4);
        static const int kTail[3][4] = {{1, -3, 5, -7}, {2, -2, 7, -7}, {3, -1, 7, -5}};
        for (const auto& t : kTail) {
            MoveToEx(dc, x + t[0], y + t[1], nullptr);
            LineTo(dc, x + t[2], y + t[3]);
        }
    } else {
        // Two outlines crossing at the point, one lying and one standing.
        brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Ellipse(dc, x - 6, y - 3, x + 7, y + 4);
        Ellipse(dc, x - 3, y - 6, x + 4, y + 7);
    }
    SelectObject(dc, brush);
    SelectObject(dc, pen);
}

// Takes a point in client coordinates of the raster's window and tries six places around it, using
// the first that lies wholly on the display less a 5-pixel margin. If none fits, the window stays
// where it is and 0 is returned. Example: a 200 x 100 window at screen point (1000,700) on a 1024
// x 768 display fails below and to the right, and lands above left at (785,585).
int PlaceWindowNear(HWND window, int32_t x, int32_t y) {
    RECT own;
    if (!window || !GetWindowRect(window, &own)) return 0;
    POINT point{x, y};
    if (!ClientToScreen(RasterContext.Window, &point)) return 0;
    const int32_t w = own.right - own.left, h = own.bottom - own.top;
    const RECT display{5, 5, GetSystemMetrics(SM_CXSCREEN) - 5, GetSystemMetrics(SM_CYSCREEN) - 5};
    const POINT tries[6] = {
        {point.x + 15, point.y + 15},     {point.x - 15 - w, point.y + 15},     // below right, left
        {point.x + 15, point.y - 15 - h}, {point.x - 15 - w, point.y - 15 - h},  // above right, left
        {point.x - w / 2, point.y + 15},  {point.x - w / 2, point.y - 15 - h},  // centred below, above
    };
    for (const POINT& at : tries) {
        const RECT placed{at.x, at.y, at.x + w, at.y + h};
        if (!RectInsideRect(&display, &placed)) continue;
        POINT origin = at;
        // A child window is placed in its parent's client coordinates.
        if ((GetWindowLong(window, GWL_STYLE) & WS_CHILD) && !ScreenToClient(GetParent(window), &origin)) return 0;
        // Size, stacking order and activation are left alone; only the position changes.
        return SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
                   ? 1
                   : 0;
    }
    return 0;
}

}  // namespace sky
