// The ground of the horizon view: the horizon lowered by the observer's dip, as a line or as a
// device region painted in the colour of the body underfoot.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

constexpr int kHorizonPoints = 200;
struct HorizonPoint {
    int32_t x, y;
};

extern HRGN GroundRegion;
extern int32_t GroundPresent;
extern HorizonPoint HorizonPointList[kHorizonPoints];

// The palette index of the ground under an observer at `centreType`, `centreObject`.
uint8_t GroundColour(int16_t centreType, int16_t centreObject);
// The dip of the horizon for the current observer, in FixAngle units.
FixAngle HorizonDip();
void DrawHorizonRegion();
void FillHorizonRegion(HDC dc);
void DeleteHorizonRegion();
// A region that cannot be made beeps once a library run; disposal starts the count again.
void ForgetGroundRegionFailure();

}  // namespace sky
