// Star images: fixed pixel patterns of a size class in four shades of a star colour.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

constexpr int kStarColourRows = 72;

void DrawStarImage(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, int16_t sizeClass,
                   int16_t colour);
void DrawStarImage8(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y, int16_t sizeClass,
                    int16_t colour);
void DrawStarImage16(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y,
                     int16_t sizeClass, int16_t colour);
// The pattern pixels of columns first..last and rows first..last (inclusive) of the box at (x0, y0).
void DrawStarImageClipped8(int16_t sizeClass, int16_t colour, int32_t width, int32_t x0, int32_t y0,
                           int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow);
void DrawStarImageClipped16(int16_t sizeClass, int16_t colour, int32_t width, int32_t x0, int32_t y0,
                            int32_t firstColumn, int32_t lastColumn, int32_t firstRow, int32_t lastRow);

}  // namespace sky
