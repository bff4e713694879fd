// The star layer: the catalogue stars of the visible zones, drawn into the raster.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/sky_maths.h"

namespace sky {

extern uint32_t StarsDrawn;
// Set by the printing job while it draws a page: stars become discs on the printer's device
// context, in its grey level.
extern uint16_t PrintingActive;
extern uint8_t PrintGrey;

// Glyph `number` (0 to 66) of the library's glyph set; false when the set is not loaded.
bool GlyphSetEntry(int number, Glyph* out);
void DrawStars(FixAngle viewLongitude, FixAngle viewLatitude, int16_t pass);
int StarPassesFilters(const StarRecord* star, const RECT* rect, FixAngle viewLongitude, FixAngle viewLatitude,
                      int32_t* x, int32_t* y);
// A corrected direction placed by the fixed-point formulas of the current projection; 0 behind
// the viewer or outside columns and rows 1 to size - 1.
int ProjectFixedPoint(Q15Vector d, FixAngle viewLongitude, FixAngle viewLatitude, int32_t* x, int32_t* y);
int PrintStarDisc(const StarRecord* star, const RECT* rect, int32_t x, int32_t y);

}  // namespace sky
