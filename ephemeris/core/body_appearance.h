// The drawing magnitude and the apparent size for a caller that has the body's radius at hand,
// as the server pass has for every body: star_magnitude_screen and visible_radius are these with
// the radius looked up.
#pragma once

#include <cmath>
#include <cstdint>

#include "ephemeris/EPHEM32.h"

namespace ephemeris {

// star_magnitude_screen with the body's radius in au (its radius in km / 149597870.66).
double StarMagnitudeScreen(int16_t body, double radiusAu, const double A[3], double distance, const double B[3],
                           double sunDistance, double* fraction);

namespace lit_table {
// Whether the drawing magnitudes take the illuminated fractions of small phase angles from
// their table (the default) or form each one; for the tests that hold the two alike.
__attribute__((visibility("default"))) void Use(bool on);
}  // namespace lit_table

// visible_radius with the body's radius in km.
inline double VisibleRadiusOf(int16_t body, double radiusKm, double distance) {
    if (radiusKm / 149597870.66 > distance) return -1.0;
    if (body == 10) {
        double x = 4.2635233e-05 / distance;
        return 2 * std::asin(0.272493 * x);
    }
    double x = 2 * radiusKm / (distance * 149597870.66);
    if (std::fabs(x) <= 0.18142) return x;
    x = x / 2;
    if (std::fabs(x) > 1) x = 1.0;
    return 2 * std::asin(x);
}

}  // namespace ephemeris
