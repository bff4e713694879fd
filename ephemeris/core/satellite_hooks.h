// Where the body dispatchers reach the satellite theories (bodies 12 to 46). Each hook gives
// the satellite relative to its planet in the mean ecliptic and equinox of the date and
// returns true when a theory served it; false means no satellite theory is wired in, and the
// dispatcher then gives the body up as it does an unknown body number.
#pragma once

#include <cstdint>

namespace ephemeris {

// Bodies 12, 13 and 18 to 46; `fresh` as the dispatchers pass it to the theories of Jupiter,
// Saturn and Uranus (0 rebuilds their per-date quantities), `order` as passed to the theory.
bool SatelliteTheory(bool screen, int16_t body, int16_t fresh, int16_t order, int32_t day, double fraction,
                     double position[3], double velocity[3]);
// The four Galilean satellites 14 to 17 at once (three doubles each).
bool GalileanTheory(bool screen, int32_t day, double fraction, double positions[12], double velocities[12]);

}  // namespace ephemeris
