// The constellations: stick figures, official boundaries and names.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

void DrawConstellationFigures(FixAngle viewLongitude, FixAngle viewLatitude);
void DrawConstellationBoundaries(FixAngle viewLongitude, FixAngle viewLatitude);
void DrawConstellationNames(FixAngle viewLongitude, FixAngle viewLatitude);
// Part 0 is the whole path; 1 and 2 the two parts of the constellation stored in two.
void DrawBoundariesPlain(int constellation, int part);
void DrawBoundariesMercator(int constellation, int part, FixAngle viewLongitude, FixAngle viewLatitude);
void DrawBoundariesPolar(int constellation, int part, FixAngle viewLongitude, FixAngle viewLatitude);

}  // namespace sky
