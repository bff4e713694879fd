// The satellite theories behind the body dispatchers, one branch per planet's system; a
// branch without a theory (or without its data) declines, and the dispatcher then computes
// nothing.
#include "ephemeris/core/satellite_hooks.h"

#include "ephemeris/EPHEM32.h"
#include "ephemeris/services/outer_satellites.h"
#include "ephemeris/services/satellite_files.h"

namespace ephemeris {

// The body number alone picks the theory, and the ranges do not overlap. The Martian branch
// reports success unconditionally; the others hand back the theory's own verdict. Only the Jovian,
// Saturnian and Uranian calls receive fresh.
bool SatelliteTheory(bool screen, int16_t body, int16_t fresh, int16_t order, int32_t day,
                     double fraction, double position[3], double velocity[3]) {
    if (body == 12 || body == 13) {
        (screen ? MartianSatellitesScreen : MartianSatellites)(order, body, day, fraction, position, velocity);
        return true;
    }
    if (body >= 18 && body <= 29)
        return OtherJovianSatellite(screen, fresh, order, body, day, fraction, position, velocity);
    if (body >= 30 && body <= 38)
        return SaturnianSatellite(screen, fresh, order, body, day, fraction, position, velocity);
    if (body >= 39 && body <= 43)
        return UranianSatellite(screen, fresh, order, body, day, fraction, position, velocity);
    if (body == 44 || body == 45)
        return NeptunianSatellite(screen, order, body, day, fraction, position, velocity);
    if (body == 46)
        return PlutonianSatellite(screen, order, body, day, fraction, position, velocity);
    // Reached by 14 to 17, which GalileanTheory computes together, and by numbers outside 12 to
    // 46. The output arrays are left as they were.
    return false;
}

bool GalileanTheory(bool screen, int32_t day, double fraction, double* positions, double* velocities) {
    const GalSatTables* tables = GalileanTables();
    // Tests for a missing table before reading its count, and refuses one with too few terms
    // before anything is written to the outputs.
    if (!tables || tables->count < kGalSatMinimumTerms) return false;
    (screen ? GalileanSatellitesScreen : GalileanSatellites)(2, day, fraction, reinterpret_cast<double(*)[3]>(positions),
                                                           reinterpret_cast<double(*)[3]>(velocities));
    return true;
}

}  // namespace ephemeris
