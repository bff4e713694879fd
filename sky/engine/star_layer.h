// The star layer: the catalogue stars of the visible zones, drawn into the raster.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

extern uint32_t StarsDrawn;

void DrawStars(FixAngle viewLongitude, FixAngle viewLatitude, int16_t pass);
int StarPassesFilters(const StarRecord* star, const RECT* rect, FixAngle viewLongitude, FixAngle viewLatitude,
                      int32_t* x, int32_t* y);

}  // namespace sky
