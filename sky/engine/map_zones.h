// The zone maps of the map projections: which catalogue zones (24 sectors of 15° by 10 bands,
// and the two caps) a view shows, found from the points of the 15° lattice it shows.
#pragma once

#include <cstdint>

namespace sky {

constexpr int kSouthCapZone = 240, kNorthCapZone = 241;

inline int MapZone(int sector, int band) { return ((sector + 24) % 24) * 10 + band; }

// Marks the zones about every lattice corner and every cell centre that `shows` (longitude,
// latitude in degrees) puts on the raster.
template <typename Shows>
void MarkLatticeZones(uint8_t* map, Shows shows) {
    for (int k = 0; k < 24; ++k)
        for (int j = -5; j <= 5; ++j) {
            if (!shows(k * 15.0, j * 15.0)) continue;
            if (j == -5)
                map[kSouthCapZone] = map[MapZone(k, 0)] = map[MapZone(k - 1, 0)] = 1;
            else if (j == 5)
                map[kNorthCapZone] = map[MapZone(k, 9)] = map[MapZone(k - 1, 9)] = 1;
            else
                map[MapZone(k, j + 4)] = map[MapZone(k, j + 5)] = map[MapZone(k - 1, j + 4)] =
                    map[MapZone(k - 1, j + 5)] = 1;
        }
    for (int k = 0; k < 24; ++k)
        for (int j = -5; j <= 4; ++j)
            if (shows(k * 15.0 + 7.5, j * 15.0 + 7.5)) map[MapZone(k, j + 5)] = 1;
}

}  // namespace sky
