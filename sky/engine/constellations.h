// The constellations: stick figures, official boundaries and names.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

#pragma pack(push, 1)
struct FigureEnd {
    int16_t Direction[3], Motion[3], Parallax;
};
struct FigureSegment {
    FigureEnd A, B;
};
#pragma pack(pop)
static_assert(sizeof(FigureSegment) == 28);

// Told of every line the constellation layers draw, before it is clipped; null in the
// library's own use.
extern void (*ConstellationLines)(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

void DrawConstellationFigures(FixAngle viewLongitude, FixAngle viewLatitude);
void DrawConstellationBoundaries(FixAngle viewLongitude, FixAngle viewLatitude);
void DrawConstellationNames(FixAngle viewLongitude, FixAngle viewLatitude);
// The ends of a figure segment on the screen, corrected as stars are; false when the segment is
// not drawn (an end behind the viewer or in the hidden hemisphere, or across the map's seam).
bool PlaceFigureSegment(const FigureSegment& s, FixAngle viewLongitude, FixAngle viewLatitude, int32_t* x1,
                        int32_t* y1, int32_t* x2, int32_t* y2);
// Part 0 is the whole path; 1 and 2 the two parts of the constellation stored in two.
void DrawBoundariesPlain(int constellation, int part);
void DrawBoundariesMercator(int constellation, int part, FixAngle viewLongitude, FixAngle viewLatitude);
void DrawBoundariesPolar(int constellation, int part, FixAngle viewLongitude, FixAngle viewLatitude);

}  // namespace sky
