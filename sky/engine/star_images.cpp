// Star images.
#include "sky/engine/star_images.h"

#include <cstring>

namespace sky {

namespace {

// Paints a star as one of seven small pixel patterns in four shades of its colour, on an 8-bit or
// 16-bit raster. The patterns are built at compile time from rows of digits. At run time Draw
// places the box around (x, y) and either writes the pixels straight out, when the box lies well
// inside the clip rectangle, or hands a range of columns and rows to DrawClipped. Both paths take
// the raster and its colour map from the shared RasterContext, which must be set up first; without
// a raster or a usable colour table nothing is painted.
struct StarPixel {
    int8_t column, row, shade;
};

struct StarPattern {
    // Columns count from 1 and rows from 0, so a pixel lands at x - ox + column and y - oy + row.
    // The 81 entries hold a full 9 by 9 box; only the first `count` are set.
    int32_t width, height, ox, oy;
    int count;
    StarPixel pixels[81];
};

// Row 0 at the top; a digit is the shade drawn there, '.' leaves the pixel alone.
constexpr const char* kPatternRows[7][9] = {
    {"....3....", "....2....", "...121...", "..10001..", "322000223", "..10001..", "...121...", "....2....",
     "....3...."},
    {"....3....", "....2....", "...313...", "..30003..", "321000123", "..30003..", "...313...", "....2....",
     "....3...."},
    {"...3...", "...2...", "..212..", "3210123", "..212..", "...2...", "...3..."},
    {"..3..", ".212.", "31013", ".212.", "..3.."},
    {"313", "111", "313"},
    {"11", "11"},
    {".3.", "303", ".3."},
};
// Width, height, ox and oy by size class. Width and height must match the strings above, since
// MakePattern reads exactly that many characters. For class 0 the middle column, 5, falls on x: x
// - 5 + 5.
constexpr int32_t kBox[7][4] = {{9, 9, 5, 5}, {9, 9, 5, 5}, {7, 7, 4, 4}, {5, 5, 3, 3},
                                {3, 3, 1, 1}, {2, 2, 1, 1}, {3, 3, 1, 1}};

constexpr StarPattern MakePattern(int k) {
    StarPattern p{kBox[k][0], kBox[k][1], kBox[k][2], kBox[k][3], 0, {}};
    for (int r = 0; r < p.height; ++r)
        for (int c = 0; c < p.width; ++c) {
            // Class 6 gives five pixels as (column, row): (2, 0) in shade 3, then (1, 1), (2, 1)
            // and (3, 1) in shades 3, 0 and 3, then (2, 2) in shade 3.
            char ch = kPatternRows[k][r][c];
            if (ch != '.') p.pixels[p.count++] = {static_cast<int8_t>(c + 1), static_cast<int8_t>(r),
                                                  static_cast<int8_t>(ch - '0')};
        }
    return p;
}

constexpr StarPattern kPatterns[7] = {MakePattern(0), MakePattern(1), MakePattern(2), MakePattern(3),
                                      MakePattern(4), MakePattern(5), MakePattern(6)};

bool Shades(int16_t colour, uint8_t out[4]) {
    const auto* table = static_cast<const uint8_t*>(SpectralColours.Data);
    // The size test covers the last byte read: row 71 ends at 71 * 7 + 6 = 503, and 504 bytes are
    // required.
    if (!table || colour < 0 || colour >= kStarColourRows || SpectralColours.Size < 7u * kStarColourRows)
        return false;
    // The four shades are entries 0, 2, 4 and 6 of the colour's seven-byte row.
    for (int k = 0; k < 4; ++k) out[k] = RasterContext.ColourMap[table[colour * 7 + 2 * k]];
    return true;
}

template <typename Pixel>
Pixel PixelOf(uint8_t index);
template <>
uint8_t PixelOf<uint8_t>(uint8_t index) {
    return index;
}
template <>
uint16_t PixelOf<uint16_t>(uint8_t index) {
    return PaletteRgb565[index];
}

// The signed distance in bytes from one raster row to the next one down the screen.
ptrdiff_t RowStep(ptrdiff_t bytes) {
    // The width is unsigned, so it is widened to a signed type before the step can be negated.
    ptrdiff_t step = static_cast<ptrdiff_t>(RasterContext.Width) * bytes;
    return RasterContext.RowDirection == 2 ? -step : step;
}

template <typename Pixel>
void DrawClipped(int16_t sizeClass, int16_t colour, int32_t x0, int32_t y0, int32_t c0, int32_t c1, int32_t r0,
                 int32_t r1) {
    uint8_t shades[4];
    if (sizeClass < 0 || sizeClass > 6 || !RasterContext.FirstRow || !Shades(colour, shades)) return;
    const StarPattern& p = kPatterns[sizeClass];
    const ptrdiff_t step = RowStep(sizeof(Pixel));
    Pixel value[4];
    for (int k = 0; k < 4; ++k) value[k] = PixelOf<Pixel>(shades[k]);
    for (int i = 0; i < p.count; ++i) {
        const StarPixel& s = p.pixels[i];
        if (s.column < c0 || s.column > c1 || s.row < r0 || s.row > r1) continue;
        const int32_t X = x0 + s.column, Y = y0 + s.row;
        // The column and row range comes from the caller and may reach past the raster, so each
        // pixel is tested before its address is formed.
        if (X < 0 || Y < 0 || static_cast<uint32_t>(X) >= RasterContext.Width ||
            static_cast<uint32_t>(Y) >= RasterContext.Height)
            continue;
        std::memcpy(RasterContext.FirstRow + Y * step + X * static_cast<ptrdiff_t>(sizeof(Pixel)), &value[s.shade],
                    sizeof(Pixel));
    }
}

template <typename Pixel>
void Draw(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, int16_t sizeClass,
          int16_t colour) {
    if (sizeClass < 0 || sizeClass > 6) return;
    const StarPattern& p = kPatterns[sizeClass];
    const int32_t x0 = x - p.ox, y0 = y - p.oy, w = p.width, h = p.height;
    // The occupied columns are x0 + 1 to x0 + w but the rows are y0 to y0 + h - 1, hence the
    // different tests on the two axes.
    if (x0 >= right || x0 + w < 1 || y0 >= bottom || y0 + h <= 0) {
        MessageBeep(0);
        return;
    }
    // A clip rectangle larger than the raster must not let the unclipped path write past it.
    const bool inside = left < x0 && x0 + w < right && top < y0 && y0 + h < bottom && left >= -1 && top >= -1 &&
                        right < static_cast<int32_t>(RasterContext.Width) &&
                        bottom < static_cast<int32_t>(RasterContext.Height);
    if (inside) {
        uint8_t shades[4];
        if (!RasterContext.FirstRow || !Shades(colour, shades)) return;
        Pixel value[4];
        for (int k = 0; k < 4; ++k) value[k] = PixelOf<Pixel>(shades[k]);
        const ptrdiff_t step = RowStep(sizeof(Pixel));
        // Once the box is known to lie on the raster, one origin serves all its pixels and none
        // needs a test of its own.
        uint8_t* origin = RasterContext.FirstRow + y0 * step + x0 * static_cast<ptrdiff_t>(sizeof(Pixel));
        for (int i = 0; i < p.count; ++i) {
            const StarPixel& s = p.pixels[i];
            std::memcpy(origin + s.row * step + s.column * static_cast<ptrdiff_t>(sizeof(Pixel)), &value[s.shade],
                        sizeof(Pixel));
        }
        return;
    }
    // Turns the clip rectangle into box coordinates; the first column kept is left + 1 and the
    // last is right. With left 0 and x0 -3, c0 is 4, which is x = 1; with right 639, x0 635 and w
    // 9, c1 is 4, which is x = 639.
    const int32_t c0 = left >= x0 ? left - x0 + 1 : 0, c1 = x0 + w >= right ? right - x0 : w + 1;
    const int32_t r0 = top >= y0 ? top - y0 + 1 : 0, r1 = y0 + h >= bottom ? bottom - y0 : h + 1;
    DrawClipped<Pixel>(sizeClass, colour, x0, y0, c0, c1, r0, r1);
}

}  // namespace

void DrawStarImage8(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, int16_t sizeClass,
                    int16_t colour) {
    Draw<uint8_t>(left, top, right, bottom, x, y, sizeClass, colour);
}

void DrawStarImage16(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y,
                     int16_t sizeClass, int16_t colour) {
    Draw<uint16_t>(left, top, right, bottom, x, y, sizeClass, colour);
}

// Bypasses the box tests of Draw. The unnamed width is ignored, because the pattern carries its
// own.
void DrawStarImageClipped8(int16_t sizeClass, int16_t colour, int32_t, int32_t x0, int32_t y0, int32_t firstColumn,
                           int32_t lastColumn, int32_t firstRow, int32_t lastRow) {
    DrawClipped<uint8_t>(sizeClass, colour, x0, y0, firstColumn, lastColumn, firstRow, lastRow);
}

void DrawStarImageClipped16(int16_t sizeClass, int16_t colour, int32_t, int32_t x0, int32_t y0, int32_t firstColumn,
                            int32_t lastColumn, int32_t firstRow, int32_t lastRow) {
    DrawClipped<uint16_t>(sizeClass, colour, x0, y0, firstColumn, lastColumn, firstRow, lastRow);
}

void DrawStarImage(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, int16_t sizeClass,
                   int16_t colour) {
    // A raster without a header is treated as 8-bit.
    if (RasterContext.Header && RasterContext.Header->bmiHeader.biBitCount > 8)
        DrawStarImage16(left, top, right, bottom, x, y, sizeClass, colour);
    else
        DrawStarImage8(left, top, right, bottom, x, y, sizeClass, colour);
}

}  // namespace sky
