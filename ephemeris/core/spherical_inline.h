// psf as inline code, for the passes that turn every body's vector into angles.
#pragma once

#include <cmath>

namespace ephemeris {

// s = (r, longitude in [0, 2π), latitude) of v; r is read only to tell a null vector (at most
// 1e-13), and the axes within 1e-13 take their exact angles.
inline void SphericalOf(const double v[3], double r, double s[3]) {
    constexpr double kTwoPi = 6.28318530717958, kPi = 3.14159265358979, kHalfPi = 1.570796326794895;
    const double x = v[0], y = v[1], z = v[2];
    double lon, lat;
    if (r <= 1e-13) {
        lon = 0;
        lat = 0;
    } else if (std::fabs(x) < 1e-13 && std::fabs(y) < 1e-13) {
        lon = 0;
        lat = z > 0 ? kHalfPi : -kHalfPi;
    } else if (std::fabs(y) < 1e-13 && std::fabs(z) < 1e-13) {
        lat = 0;
        lon = x > 0 ? 0 : kPi;
    } else if (std::fabs(x) < 1e-13 && std::fabs(z) < 1e-13) {
        lat = 0;
        lon = y > 0 ? kHalfPi : -kHalfPi;
    } else {
        lon = std::atan2(y, x);
        if (lon < 0) lon += kTwoPi;
        lat = std::atan(z / std::sqrt(x * x + y * y));
    }
    s[0] = r;
    s[1] = lon;
    s[2] = lat;
}

}  // namespace ephemeris
