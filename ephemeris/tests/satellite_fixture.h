// The library with the shipped physical data, as the satellite theories need it, and their
// calls as the dispatchers make them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/services/outer_satellites.h"
#include "ephemeris/services/satellite_theories.h"
#include "ephemeris/tests/fixture_files.h"

namespace fixtures {

// The equator-to-ecliptic matrix of the date in both copies, as the position servers set them.
inline void SetEclipticOfDate(int32_t day, double fraction) {
    double p[3], v[3];
    PlanetEphemeris(day, fraction, 5, 0, p, v);  // writes the double matrix for its date
    double N[9], E[9], e0, de, dp;
    nutation(day, fraction, N, &e0, &de, &dp);
    EquatorToEcliptical(e0, E);
    ephemeris::SetEquatorToEclipticOfDate(E);
}

// The theory of a body 18 to 46.
inline void Satellite(bool screen, int16_t reuse, int16_t velocityFlag, int16_t body, int32_t day,
                      double fraction, double p[3], double v[3]) {
    if (body <= 29)
        (screen ? JupiterSatellitesScreen : JupiterSatellites)(reuse, velocityFlag, body, day,
                                                               fraction, p, v);
    else if (body <= 38)
        (screen ? SaturnSatellitesScreen : SaturnSatellites)(reuse, velocityFlag, body, day,
                                                             fraction, p, v);
    else if (body <= 43)
        (screen ? UranusSatellitesScreen : UranusSatellites)(reuse, velocityFlag, body, day,
                                                             fraction, p, v);
    else if (body <= 45)
        (screen ? NeptuneSatellitesScreen : NeptuneSatellites)(velocityFlag, body, day, fraction, p,
                                                               v);
    else
        (screen ? PlutoSatellitesScreen : PlutoSatellites)(velocityFlag, body, day, fraction, p, v);
}

// One call at a fresh instant (frames rebuilt), with velocity.
inline void SatelliteAt(bool screen, int16_t body, double jd, double p[3], double v[3]) {
    const int32_t day = static_cast<int32_t>(std::floor(jd));
    SetEclipticOfDate(day, jd - day);
    Satellite(screen, 0, 2, body, day, jd - day, p, v);
}

class SatelliteTheories : public ::testing::Test {
  protected:
    void SetUp() override {
        PlanetShuts();
        ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
    }
    void TearDown() override { PlanetShuts(); }
};

}  // namespace fixtures
