// The orthographic projections (horizon and equatorial views): visible zones and the inverse mapping.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

int BuildZoneMapOrthographic(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t map[kZoneCount]);
void ScreenToSkyOrthographic(int16_t x, int16_t y, int16_t mode, double* longitude, double* latitude);

}  // namespace sky
