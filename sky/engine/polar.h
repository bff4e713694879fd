// The polar view: the hemisphere of the view centre as a disk about its celestial pole.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"
#include "sky/engine/sky_maths.h"

namespace sky {

extern HRGN PolarMask;
extern ViewKey PolarMaskKey;
extern int32_t PolePixelOffset;

void DrawPolarView(FixAngle ra, FixAngle dec);
void ResetPolarMask();
// A mask that cannot be made beeps once a library run; disposal starts the count again.
void ForgetPolarMaskFailure();
int BuildZoneMap(int32_t left, int32_t top, int32_t right, int32_t bottom, FixAngle ra,
                 FixAngle dec, uint8_t map[kZoneCount]);
void PolarScreenToSky(int32_t x, int32_t y, int32_t mode, double* ra, double* dec);
void DrawCoordGridPolar(FixAngle ra, FixAngle dec);

}  // namespace sky
