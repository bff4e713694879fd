// Lines, glyphs and palette helpers drawn into the library's raster or a printer's context.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

#pragma pack(push, 1)
struct Glyph {
    int8_t XOffset, YOffset;
    uint8_t WidthLess1, HeightLess1;
    uint8_t Rows[8];  // bit 7 = leftmost column
};
struct ColorGlyph {
    int8_t XOffset, YOffset;
    uint8_t WidthLess1, HeightLess1;
    uint8_t MaskRows[8];
    uint16_t ColourRows[8];  // two bits a pixel, leftmost in bits 15-14
};
#pragma pack(pop)
static_assert(sizeof(Glyph) == 12);
static_assert(sizeof(ColorGlyph) == 28);

struct BrushRecord {
    HBRUSH Brush;
    uint32_t Reserved;
};

// The raster pixel (x, y); null when it lies outside the raster or there is none.
uint8_t* RasterPixel(int32_t x, int32_t y);
bool Raster16();
void PutPixel(int32_t x, int32_t y, uint8_t index);

int DrawLine(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour, uint16_t dotted);
int ClipLine(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t* x1, int32_t* y1, int32_t* x2,
             int32_t* y2);
int DrawLineDC(HDC dc, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour, uint16_t style);
void BlitGlyph(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, Glyph glyph,
               uint8_t colour);
void BlitColorGlyph(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y,
                    ColorGlyph glyph, const uint8_t table[4]);
void PlotGlyph(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, Glyph glyph,
               uint8_t colour);
int DrawVectorSymbol(HDC dc, const RECT* clip, int32_t x, int32_t y, Glyph glyph, uint8_t grey, double scale,
                     int32_t exact);
int BlitRasterRect(RECT* rect);
int CreatePaletteBrush(HDC dc, uint16_t index, BrushRecord* out);
void Rgb8ToHsv16(const uint16_t rgb[3], uint16_t hsv[3]);
int RectInsideRect(const RECT* outer, const RECT* inner);

// Helpers the library offers its hosts.
int DrawIconCentred(HDC dc, int32_t x, int32_t y, HICON icon);
void DrawObjectMarkDC(HDC dc, int32_t x, int32_t y, int16_t style);
int PlaceWindowNear(HWND window, int32_t x, int32_t y);

}  // namespace sky
