// The drawing two-body solver of the satellites, split so that what depends on a satellite's
// fixed elements alone is formed once, where its elements are kept.
#pragma once

#include <cmath>
#include <cstdint>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/fixed_inline.h"

namespace ephemeris {

struct SatScreenConstants {
    double gm;                // the planet's gm these were formed for
    Fract P[3], Q[3];         // towards the pericentre, and 90° on in the orbit
    Fract sn, cn, si, ci;     // sine and cosine of the node and of the inclination
    Fract minorAxis;          // a √(1 − e²)
    Fract speed;              // √(gm / p)
    double halfAngleFactor;   // √((1 + e) / (1 − e)), of the true anomaly from the eccentric one
};

// atan(t) for any finite t within 3.5e-11 of the exact value: atan(x) = x + x·z·P(z), z = x², for
// |x| ≤ 1, and ±π/2 − atan(1/t) beyond. P is the degree-11 Chebyshev fit of (atan(x)/x − 1)/z
// over z in [0, 1]; its error in atan peaks at x = 1 at 3.348e-11 (checked at 40,001 points in
// 40-digit arithmetic), and the rounding of the few double operations adds below 1e-15.
inline double AtanApproximation(double t) {
    const double a = std::fabs(t);
    const bool inverted = a > 1;
    const double x = inverted ? 1 / a : a;
    const double z = x * x, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    // Estrin's scheme: the pairs and quadruples run side by side.
    const double p01 = -0x1.555555543c557p-2 + 0x1.9999971f594e7p-3 * z;
    const double p23 = -0x1.2491d128f2977p-3 + 0x1.c70a6be6d4163p-4 * z;
    const double p45 = -0x1.73a719b0b93d9p-4 + 0x1.36bfd2210f14ap-4 * z;
    const double p67 = -0x1.ffb2b9595f5b2p-5 + 0x1.837061ab40426p-5 * z;
    const double p89 = -0x1.ea18af61c3e87p-6 + 0x1.cd243cc325c05p-7 * z;
    const double pab = -0x1.14abab0185470p-8 + 0x1.36ecfc48d188bp-11 * z;
    const double p = ((p01 + p23 * z2) + (p45 + p67 * z2) * z4) + (p89 + pab * z2) * z8;
    const double r = x + x * (z * p);
    const double angle = inverted ? 1.5707963267948966 - r : r;
    return t < 0 ? -angle : angle;
}

// FixedOfDouble(2·atan(t)) for any t, as the true anomaly from factor·tan(E/2). The approximation
// and libm's atan (within an ulp) are less than 2 · 3.5e-11 · 65536 = 4.6e-6 apart in Fixed units
// after the doubling; where the approximation's scaled value lies farther than 2^-16 from a
// rounding boundary (half a unit, the same either side of 0) both round alike, and only nearer
// than that (about one t in 30,000) is libm asked.
inline Fixed TwiceAtanToFixed(double t) {
    constexpr double kGuard = 0x1p-16;
    if (!std::isfinite(t)) return fixed::FixedOfDouble(2 * std::atan(t));
    const double scaled = 2 * AtanApproximation(t) * 65536.0;
    const double r = std::fabs(scaled) + 0.5;
    const int64_t n = static_cast<int64_t>(r);
    const double above = r - static_cast<double>(n);
    if (above < kGuard || above > 1 - kGuard) return fixed::FixedOfDouble(2 * std::atan(t));
    return static_cast<Fixed>(scaled < 0 ? -n : n);
}

void PrepareSatScreen(double gm, const SatScreenElements& block, SatScreenConstants* c);

// kepler_screen_sat with the constants of PrepareSatScreen for the same gm and block.
int16_t KeplerScreenSat(int16_t withVelocity, int32_t day, double fraction, const SatScreenElements& block,
                        const SatScreenConstants& c, Fract position[3], Fract velocity[3]);

}  // namespace ephemeris
