// The deep-sky layer: galaxies, nebulae and clusters of the visible zones as small symbols,
// and their labels.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"
#include "sky/engine/raster_primitives.h"

namespace sky {

void DrawDeepSky(FixAngle viewLongitude, FixAngle viewLatitude, int16_t pass);
int DeepSkyPassesFilters(const DeepSkyRecord* record, const RECT* rect, FixAngle viewLongitude,
                         FixAngle viewLatitude, int32_t* x, int32_t* y, int16_t pass);
// The shaded symbol of a type (1 to 19, or 1 to 6 of the switched galaxy group); null for any other.
const ColorGlyph* DeepSkyShadedSymbol(int type, bool switchedGalaxy);

// Labels: limits per mode 1 to 4, recomputed by the drawing pass and thinned by the label pass.
extern uint16_t DeepSkyLabelLimits[4];
enum : int { kDeepSkyDrawn = 3, kDeepSkyLabelEligible = 4 };
void ComputeDeepSkyLabelLimits();
void ThinDeepSkyLabelLimits();
int DeepSkyLabelEligible(const DeepSkyRecord* record);
void QueueDeepSkyLabel(const DeepSkyRecord* record, int32_t x, int32_t y);
int PrepareDeepSkyNameTables(int16_t request);
void FreeDeepSkyNameTables();

}  // namespace sky
