// Visual magnitudes of the bodies, full precision.
#include <cmath>

#include "ephemeris/EPHEM32.h"

namespace {

// Estimates how bright a numbered body looks from its distances to the observer and the Sun and
// its phase angle. The Sun and out-of-range bodies return early; the rest add a phase law or a
// tabulated constant to a common distance term, with Saturn also corrected for its ring tilt.
constexpr double kAuKm = 149597870.66;
constexpr double kDegrees = 57.29577951308238;

// V0 of the bodies without a phase law, 12 to 46 (the Galilean entries are unused).
constexpr double kSatelliteV0[35] = {
    11.8, 12.89,                                                              // 12, 13
    0, 0, 0, 0,                                                               // 14-17
    7.4, 8.14, 10.07, 10.33, 11.6, 11.7, 11.3, 12.2, 13.5, 9.0, 12.4, 10.8,  // 18-29
    3.3, 2.1, 0.6, 0.8, 0.1, -1.28, 4.63, 1.5, 6.89,                          // 30-38
    1.45, 2.1, 1.02, 1.23, 3.6,                                               // 39-43
    -1.24, 4.0,                                                               // 44, 45
    0.9,                                                                      // 46
};

// Sine of the latitude of the observer over Saturn's ring plane, from the observer-to-Saturn
// vector in the ecliptic (ring pole: inclination 28.0752 deg, node 169.5085 deg, J2000).
double SaturnRingTilt(const double A[3]) {
    constexpr double kInclination = 28.075216 / kDegrees, kNode = 169.508470 / kDegrees;
    const double r = vmod(A, 3);
    if (r <= 0) return 0;
    double s[3];
    psf(A, r, s);
    const double lambda = s[1], beta = s[2];
    // Zero means the rings are edge-on; with beta 0 and lambda 90 degrees past the node the result
    // is sin 28.08° = 0.471.
    return std::sin(kInclination) * std::cos(beta) * std::sin(lambda - kNode) -
           std::cos(kInclination) * std::sin(beta);
}

}  // namespace

// A runs from observer to body and B from Sun to body; distance and sunDistance must be their
// lengths in au. A return of 0.0 leaves both outputs unwritten.
extern "C" double star_magnitude(int16_t body, const double* A, double distance, const double* B,
                                 double sunDistance, double* phaseAngle, double* fraction) {
    if (body < 1 || body > 46) return 0.0;
    // The observer is inside the body; the radius lookup counts from 0, hence body - 1.
    if (GetPlanetRadius(static_cast<int16_t>(body - 1)) / kAuKm > distance) return 0.0;
    if (body == 11) {
        *phaseAngle = 0.0;
        *fraction = 100.0;
        return 5 * std::log10(distance) - 26.7;
    }
    double cosA = (svprod(B, A, 3)) / (sunDistance * distance);
    // Rounding can push the quotient just past 1, where acos would give NaN.
    if (std::fabs(cosA) > 1.0) cosA = sign(1.0, cosA);
    const double alpha = std::acos(cosA);
    *phaseAngle = alpha;
    const double a = alpha * kDegrees, i = a / 100;
    // Zero when both distances are 1 au; 5.2 and 4.2 au add about 6.70, putting body 5 near -2.70
    // at zero phase.
    const double base = 5 * std::log10(sunDistance * distance);

    double m;
    switch (body) {
        case 1: m = -0.36 + 3.8 * i - 2.73 * i * i + 2.0 * i * i * i; break;
        case 2: m = -4.4 + 0.09 * i + 2.39 * i * i - 0.65 * i * i * i; break;
        case 3: m = -3.8 + 0.013 * a + 1.9e-05 * a * a + 4.8e-07 * a * a * a; break;
        case 4: m = -1.52 + 0.016 * a; break;
        case 5: m = -9.4 + 0.005 * a; break;
        case 6: {
            // The rings brighten the planet with their opening toward the observer.
            const double sinB = SaturnRingTilt(A);
            // The absolute value makes both ring faces count alike; sinB = 0.471 changes m by
            // about -0.95.
            m = -8.88 + 0.044 * a - 2.6 * std::fabs(sinB) + 1.25 * sinB * sinB;
            break;
        }
        case 7: m = -7.19 + 0.0028 * a; break;
        case 8: m = -6.87; break;
        case 9: m = -1.01 + 0.041 * a; break;
        case 10: m = 0.21 + 0.026 * a + 4.0e-9 * a * a * a * a; break;  // the published lunar law
        case 14: m = -1.68 + 0.046 * a - 0.001 * a * a; break;
        case 15: m = -1.41 + 0.0312 * a - 0.00125 * a * a; break;
        case 16: m = -2.09 + 0.0323 * a - 0.00066 * a * a; break;
        case 17: m = -1.05 + 0.078 * a - 0.00274 * a * a; break;
        // Only 12, 13 and 18 to 46 arrive here, so the index stays within 0 to 34.
        default: m = kSatelliteV0[body - 12]; break;
    }

    // The lit fraction is cos²(alpha / 2), and the shift halves the angle: 90° gives 0.5.
    const Fract h = FractCos(DoubleToFixed(alpha) >> 1);
    *fraction = FractToDouble(FractMul(h, h));
    return m + base;
}
