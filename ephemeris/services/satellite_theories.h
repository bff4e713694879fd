// What the satellite theories share inside the library.
#pragma once

#include "ephemeris/EPHEM32.h"

namespace ephemeris {

// The drawing copy of the equator-to-ecliptic matrix of the date (library_state.h holds the
// double one). Sets both from E, as the position servers do before the dispatchers run; for
// the tests of the theories, which run without a server.
__attribute__((visibility("default"))) void SetEquatorToEclipticOfDate(const double E[9]);

}  // namespace ephemeris
