// fmod's remainder without its bit-by-bit long division, for the theories' angle reductions:
// the same bits as std::fmod for every x and every positive finite m.
#pragma once

#include <cmath>

namespace ephemeris {

// x − k·m rounded once: for a whole m below 2^13 (and k below 2^40) the product is exact and a
// plain subtraction does; m is a constant at every call, so the choice is made when compiling.
inline double Trial(double x, double k, double m) {
    return m == std::trunc(m) && m < 0x1p13 ? x - k * m : std::fma(-k, m, x);
}

// fmod(x, m) is x − k·m for the whole k that leaves it in [0, m) (or (−m, 0] for a negative x),
// and that value is always a double: once k is right, x − k·m rounded once is exact. The
// quotient's estimate, a product with the rounded 1 / m, is off by at most one while |x / m|
// stays far below 2^52, and the sign of each trial remainder says which way (rounding keeps the
// sign and the order against m).
inline double Remainder(double x, double m) {
    if (!(std::fabs(x) < 0x1p40 * m)) return std::fmod(x, m);  // also NaN and the infinities
    const double k = std::trunc(x * (1 / m));
    double r = Trial(x, k, m);
    if (x >= 0) {
        if (r < 0) r = Trial(x, k - 1, m);
        else if (r >= m) r = Trial(x, k + 1, m);
    } else {
        if (r > 0) r = Trial(x, k + 1, m);
        else if (r <= -m) r = Trial(x, k - 1, m);
    }
    return r == 0 ? std::copysign(0.0, x) : r;
}

}  // namespace ephemeris
