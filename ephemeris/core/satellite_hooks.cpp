// The satellite theories are not part of this library build yet: every hook declines, so a
// satellite request computes nothing.
#include "ephemeris/core/satellite_hooks.h"

namespace ephemeris {

bool SatelliteTheory(bool, int16_t, int16_t, int16_t, int32_t, double, double*, double*) { return false; }

bool GalileanTheory(bool, int32_t, double, double*, double*) { return false; }

}  // namespace ephemeris
