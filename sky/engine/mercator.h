// The Mercator projection: the sky as a rectangular map, greyed beyond its edges.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

struct MapFrame {
    int32_t left, top, right, bottom;
};
extern MapFrame MercatorFrame;

void DrawMercatorView(FixAngle ra, FixAngle dec);
int BuildZoneMapMercator(const MapFrame& frame, uint8_t map[kZoneCount]);
void MercatorScreenToSky(int16_t x, int16_t y, int16_t mode, double* longitude, double* latitude);
void DrawMercatorGrid(const MapFrame& frame, FixAngle ra, FixAngle dec);

}  // namespace sky
