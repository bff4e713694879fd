// The satellite theories that this build of the library offers, behind the dispatchers.
#include "ephemeris/core/satellite_hooks.h"

#include "ephemeris/EPHEM32.h"
#include "ephemeris/services/satellite_files.h"

namespace ephemeris {

bool SatelliteTheory(bool screen, int16_t body, int16_t, int16_t order, int32_t day, double fraction,
                     double* position, double* velocity) {
    switch (body) {
        case 12:
        case 13:
            (screen ? MartianSatellitesScreen : MartianSatellites)(order, body, day, fraction, position, velocity);
            return true;
        default:
            return false;
    }
}

bool GalileanTheory(bool screen, int32_t day, double fraction, double* positions, double* velocities) {
    const GalSatTables* tables = GalileanTables();
    if (!tables || tables->count < kGalSatMinimumTerms) return false;
    (screen ? GalileanSatellitesScreen : GalileanSatellites)(2, day, fraction, reinterpret_cast<double(*)[3]>(positions),
                                                           reinterpret_cast<double(*)[3]>(velocities));
    return true;
}

}  // namespace ephemeris
