// The drawing two-body solver of the satellites, split so that what depends on a satellite's
// fixed elements alone is formed once, where its elements are kept.
#pragma once

#include <cstdint>

#include "ephemeris/EPHEM32.h"

namespace ephemeris {

struct SatScreenConstants {
    double gm;                // the planet's gm these were formed for
    Fract P[3], Q[3];         // towards the pericentre, and 90° on in the orbit
    Fract sn, cn, si, ci;     // sine and cosine of the node and of the inclination
    Fract minorAxis;          // a √(1 − e²)
    Fract speed;              // √(gm / p)
    double halfAngleFactor;   // √((1 + e) / (1 − e)), of the true anomaly from the eccentric one
};

void PrepareSatScreen(double gm, const SatScreenElements& block, SatScreenConstants* c);

// kepler_screen_sat with the constants of PrepareSatScreen for the same gm and block.
int16_t KeplerScreenSat(int16_t withVelocity, int32_t day, double fraction, const SatScreenElements& block,
                        const SatScreenConstants& c, Fract position[3], Fract velocity[3]);

}  // namespace ephemeris
