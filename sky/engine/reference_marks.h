// The reference marks of every projection: the horizon, equator and ecliptic lines, and the
// zenith, nadir, compass points, vernal equinox and the celestial and ecliptic poles.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

// The screen point of (longitude, latitude) in the map projections 3 and 4 about the view
// centre (ra, dec); false for a point of the other hemisphere of the polar view.
bool MarkMapPoint(FixAngle ra, FixAngle dec, FixAngle longitude, FixAngle latitude, int32_t* x,
                  int32_t* y);
void DrawMarkSegment(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour,
                     uint16_t mode);
void DrawReferenceMarks(FixAngle ra, FixAngle dec);

}  // namespace sky
