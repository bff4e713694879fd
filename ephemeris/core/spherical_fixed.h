// psf's longitude and latitude rounded to Fixed, for the drawing twins that give their angles
// only as Fixed: through the polynomial arc tangent where the rounded value is certain, through
// psf (libm's atan2 and atan) elsewhere.
#pragma once

#include <cmath>
#include <cstdint>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/kepler_screen.h"

namespace ephemeris {

// FixedOfDouble(a) for any a within 3.6e-11 of the approximation given, or false where a value
// that near could round otherwise: 3.6e-11 rad is 2.4e-6 units of 2^-16 rad, so outside a guard
// of 2^-16 units either side of a rounding boundary (half a unit, the same either side of 0)
// both round alike.
inline bool RoundsClear(double approximation, Fixed* out) {
    constexpr double kGuard = 0x1p-16;
    const double scaled = approximation * 65536.0;
    if (!(std::fabs(scaled) < 1e9)) return false;
    const double r = std::fabs(scaled) + 0.5;
    const int64_t n = static_cast<int64_t>(r);
    const double above = r - static_cast<double>(n);
    if (above < kGuard || above > 1 - kGuard) return false;
    *out = static_cast<Fixed>(scaled < 0 ? -n : n);
    return true;
}

// DoubleToFixed of psf(v, r)'s longitude and latitude. Away from the axes (every component
// between 1e-13, where psf takes no axis case, and 1e100, where no square below overflows) the
// longitude is atan(y/x), turned by ±π for a negative x and by 2π when negative, and the latitude
// atan(z/√(x² + y²)) with psf's own quotient. AtanApproximation is within 3.5e-11 of atan for any
// finite argument; the rounded quotient y/x, where libm's atan2 reads x and y, moves atan by at
// most 2^-54; the turns here and there and libm's own errors (an ulp) add below 2e-15. Both angles
// thus lie within 3.6e-11 of libm's, and on the same side of 0, as y's sign decides both.
inline void FixedSphericalAngles(const double v[3], double r, Fixed* longitude, Fixed* latitude) {
    constexpr double kTwoPi = 6.28318530717958, kPi = 3.141592653589793;
    const double x = v[0], y = v[1], z = v[2];
    const auto between = [](double c) { return std::fabs(c) >= 1e-13 && std::fabs(c) <= 1e100; };
    if (r > 1e-13 && between(x) && between(y) && between(z)) {
        double lon = AtanApproximation(y / x);
        if (x < 0) lon += y < 0 ? -kPi : kPi;
        if (lon < 0) lon += kTwoPi;
        const double lat = AtanApproximation(z / std::sqrt(x * x + y * y));
        if (RoundsClear(lon, longitude) && RoundsClear(lat, latitude)) return;
    }
    double s[3];
    psf(v, r, s);
    *longitude = DoubleToFixed(s[1]);
    *latitude = DoubleToFixed(s[2]);
}

}  // namespace ephemeris
