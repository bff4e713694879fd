// fmod's remainder without its bit-by-bit long division, for the theories' angle reductions:
// the same bits as std::fmod for every x and every positive finite m.
#pragma once

#include <cmath>

namespace ephemeris {

// fmod(x, m) is x − k·m for the whole k that leaves it in [0, m) (or (−m, 0] for a negative x),
// and that value is always a double: once k is right one fused multiply-add returns it exactly.
// The quotient's estimate, a product with the rounded 1 / m, is off by at most one while |x / m|
// stays far below 2^52, and the sign of each trial remainder says which way (rounding keeps the
// sign and the order against m).
inline double Remainder(double x, double m) {
    if (!(std::fabs(x) < 0x1p40 * m)) return std::fmod(x, m);  // also NaN and the infinities
    const double k = std::trunc(x * (1 / m));
    double r = std::fma(-k, m, x);
    if (x >= 0) {
        if (r < 0) r = std::fma(-(k - 1), m, x);
        else if (r >= m) r = std::fma(-(k + 1), m, x);
    } else {
        if (r > 0) r = std::fma(-(k + 1), m, x);
        else if (r <= -m) r = std::fma(-(k - 1), m, x);
    }
    return r == 0 ? std::copysign(0.0, x) : r;
}

}  // namespace ephemeris
