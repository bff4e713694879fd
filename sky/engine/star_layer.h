// The star layer: the catalogue stars of the visible zones, drawn into the raster.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

extern uint32_t StarsDrawn;
// Set by the printing job while it draws a page: stars become discs on the printer's device
// context, in its grey level.
extern uint16_t PrintingActive;
extern uint8_t PrintGrey;

void DrawStars(FixAngle viewLongitude, FixAngle viewLatitude, int16_t pass);
int StarPassesFilters(const StarRecord* star, const RECT* rect, FixAngle viewLongitude, FixAngle viewLatitude,
                      int32_t* x, int32_t* y);
int PrintStarDisc(const StarRecord* star, const RECT* rect, int32_t x, int32_t y);

}  // namespace sky
