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

// atan(x) for x in [0, 1] within 3.35e-11: x + x·z·P(z), z = x², where P is the degree-11
// Chebyshev fit of (atan(x)/x − 1)/z over z in [0, 1]; its error in atan peaks at x = 1 at
// 3.348e-11 (checked at 40,001 points in 40-digit arithmetic), and the rounding of the few double
// operations adds below 1e-15.
inline double AtanOfUnitInterval(double x) {
    const double z = x * x, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    // Estrin's scheme: the pairs and quadruples run side by side.
    const double p01 = -0x1.555555543c557p-2 + 0x1.9999971f594e7p-3 * z;
    const double p23 = -0x1.2491d128f2977p-3 + 0x1.c70a6be6d4163p-4 * z;
    const double p45 = -0x1.73a719b0b93d9p-4 + 0x1.36bfd2210f14ap-4 * z;
    const double p67 = -0x1.ffb2b9595f5b2p-5 + 0x1.837061ab40426p-5 * z;
    const double p89 = -0x1.ea18af61c3e87p-6 + 0x1.cd243cc325c05p-7 * z;
    const double pab = -0x1.14abab0185470p-8 + 0x1.36ecfc48d188bp-11 * z;
    const double p = ((p01 + p23 * z2) + (p45 + p67 * z2) * z4) + (p89 + pab * z2) * z8;
    return x + x * (z * p);
}

// atan(t) for any finite t within 3.5e-11 of the exact value: AtanOfUnitInterval for |t| ≤ 1,
// and ±π/2 − atan(1/t) beyond.
inline double AtanApproximation(double t) {
    const double a = std::fabs(t);
    const bool inverted = a > 1;
    const double r = AtanOfUnitInterval(inverted ? 1 / a : a);
    const double angle = inverted ? 1.5707963267948966 - r : r;
    return t < 0 ? -angle : angle;
}

// The scaled angle rounded to Fixed (halves away from zero) where it lies farther than 2^-16 from
// a rounding boundary (half a unit, the same either side of 0); false nearer than that.
inline bool RoundsClearOfABoundary(double scaled, Fixed* rounded) {
    constexpr double kGuard = 0x1p-16;
    const double r = std::fabs(scaled) + 0.5;
    const int64_t n = static_cast<int64_t>(r);
    const double above = r - static_cast<double>(n);
    if (above < kGuard || above > 1 - kGuard) return false;
    *rounded = static_cast<Fixed>(scaled < 0 ? -n : n);
    return true;
}

// FixedOfDouble(2·atan(t)) for any t, as the true anomaly from factor·tan(E/2). The approximation
// and libm's atan (within an ulp) are less than 2 · 3.5e-11 · 65536 = 4.6e-6 apart in Fixed units
// after the doubling; where the approximation's scaled value lies farther than 2^-16 from a
// rounding boundary both round alike, and only nearer than that (about one t in 30,000) is libm
// asked.
inline Fixed TwiceAtanToFixed(double t) {
    Fixed rounded;
    if (std::isfinite(t) && RoundsClearOfABoundary(2 * AtanApproximation(t) * 65536.0, &rounded)) return rounded;
    return fixed::FixedOfDouble(2 * std::atan(t));
}

// tan(E / 2^17) as the quotient *numerator / *denominator (the denominator not 0) within a
// relative 1e-13 of the exact value, for a Fixed E with |E| < 2^20 (|E / 2^17| < 8). The angle
// less the nearest multiple k of π/2 is r, |r| ≤ π/4 + 1e-15 < 0.8, exact to a relative 2^-52:
// π/2's first part has 33 bits, so k·C1 (|k| ≤ 5) and E / 2^17 − k·C1 (multiples of 2^-32
// below 1) are exact, and k·C2 errs by under 2^-84 against |r| ≥ 6.2e-7 where k ≠ 0 (E lies at
// least 0.08 from every k·π·2^16). sin r and cos r are their Taylor sums to r^13 and r^14: the
// terms left out, alternating and falling, are below r^15/15! and r^16/16!, i.e. relative
// 3.8e-14 of sin r ≥ 0.89 r and 1.9e-15 of cos r ≥ 0.69; the rounding of the sums adds a few
// units of 2^-53. tan x is sin r / cos r for an even k, −cos r / sin r for an odd one.
inline void TanOfHalfFixedAngle(Fixed E, double* numerator, double* denominator) {
    constexpr double kC1 = 0x1.921fb544p+0, kC2 = 0x1.0b4611a626331p-34, kTwoOverPi = 0x1.45f306dc9c883p-1;
    const double x = E * 0x1p-17;
    const double q = x * kTwoOverPi;
    const int k = static_cast<int>(q + (q < 0 ? -0.5 : 0.5));
    const double r = (x - k * kC1) - k * kC2;
    const double z = r * r, z2 = z * z, z4 = z2 * z2;
    // Estrin's scheme for both sums.
    const double s = ((-1.0 / 6 + z * (1.0 / 120)) + z2 * (-1.0 / 5040 + z * (1.0 / 362880))) +
                     z4 * ((-1.0 / 39916800 + z * (1.0 / 6227020800)));
    const double c = ((-0.5 + z * (1.0 / 24)) + z2 * (-1.0 / 720 + z * (1.0 / 40320))) +
                     z4 * ((-1.0 / 3628800 + z * (1.0 / 479001600)) + z2 * (-1.0 / 87178291200));
    const double sine = r + r * (z * s), cosine = 1 + z * c;
    const bool odd = (k & 1) != 0;
    *numerator = odd ? -cosine : sine;
    *denominator = odd ? sine : cosine;
}

// TwiceAtanToFixed(factor · tan(E / 2^17)) for a factor ≥ 0, libm's tan then asked only where
// TwiceAtanToFixed asks libm's atan, or E is out of TanOfHalfFixedAngle's reach. The quotient's
// relative error (1e-13 and the rounding of a product and a division) moves 2·atan by at most
// as much, 1.2e-13 rad, so the approximation stays within 2 · 3.5e-11 + 1.2e-13 rad (4.6e-6 Fixed
// units) of libm's path, inside the same guard. One division: atan(a / b) for a ≤ b, and
// π/2 − atan(b / a) for a > b.
inline Fixed TrueAnomalyToFixed(double factor, Fixed E) {
    constexpr Fixed kReach = 1 << 20;
    if (E > -kReach && E < kReach && std::isfinite(factor) && factor >= 0) {
        double n, d;
        TanOfHalfFixedAngle(E, &n, &d);
        const double a = factor * std::fabs(n), b = std::fabs(d);
        const bool inverted = a > b;
        const double r = AtanOfUnitInterval(inverted ? b / a : a / b);
        const double angle = inverted ? 1.5707963267948966 - r : r;
        Fixed rounded;
        if (RoundsClearOfABoundary(2 * ((n < 0) != (d < 0) ? -angle : angle) * 65536.0, &rounded)) return rounded;
    }
    return fixed::FixedOfDouble(2 * std::atan(factor * std::tan(E / 65536.0 / 2)));
}

void PrepareSatScreen(double gm, const SatScreenElements& block, SatScreenConstants* c);

// kepler_screen_sat with the constants of PrepareSatScreen for the same gm and block.
int16_t KeplerScreenSat(int16_t withVelocity, int32_t day, double fraction, const SatScreenElements& block,
                        const SatScreenConstants& c, Fract position[3], Fract velocity[3]);

}  // namespace ephemeris
