// Visual magnitudes and illuminated fractions for drawing, and the mean instants of new and
// full moons.
#include <cmath>

#include "ephemeris/core/acos_fixed_inline.h"
#include "ephemeris/core/body_appearance.h"
#include "ephemeris/core/series_data.h"

namespace {

namespace fixed = ephemeris::fixed;

constexpr double kDegrees = 57.29577951308238;

// V0 of the satellites without a phase law, bodies 12 to 46 (Galilean entries unused).
constexpr double kSatelliteV0[35] = {
    11.8, 12.89,                                                   // 12, 13
    0, 0, 0, 0,                                                    // 14-17
    7.4, 8.14, 10.07, 10.33, 11.6, 11.7, 11.3, 12.2, 13.5, 9.0, 12.4, 10.8,  // 18-29
    3.3, 2.1, 0.6, 0.8, 0.1, -1.28, 4.63, 1.5, 6.89,               // 30-38
    1.45, 2.1, 1.02, 1.23, 3.6,                                    // 39-43
    -1.24, 4.0,                                                    // 44, 45
    0.9,                                                           // 46
};

// k · x with a Fract coefficient and a Fixed x (a Fixed result).
Fixed Term(Fract k, Fixed x) { return fixed::Mul(k, x); }
// k · x² and k · x³ as the drawing magnitudes build them.
Fixed Square(Fract k, Fixed x) { return fixed::Mul(fixed::ToFract(fixed::Mul(k, x)), x); }
Fixed Cube(Fract k, Fixed x) { return fixed::Mul(fixed::ToFract(Square(k, x)), x); }
// k · x⁴ for a phase angle x in degrees (Fixed, 0 to 180), with k given as k · 256⁴ (Fixed):
// x / 256 is a Fract below 1, whose fourth power keeps its precision.
Fixed Quartic(Fixed k256, Fixed x) {
    Fract y = static_cast<Fract>(static_cast<uint32_t>(x) << 6);
    Fract y2 = fixed::Mul(y, y);
    return fixed::Mul(fixed::Mul(y2, y2), k256);
}

// cos²(a) in Fract products for a half phase angle a (Fixed, 0 to π/2).
Fract LitFractionOf(Fixed a) {
    const Fract h = fixed::Cos(a);
    return fixed::Mul(h, h);
}

// The half phase angles below 0.125 rad, those of the outer planets and their satellites, take
// their fractions from a table of the same products: the fixed-point cosine is a long chain of
// dependent products, whose latency held back the server's pass over the bodies.
constexpr int kLitTableSize = 8192;
bool gUseLitTable = true;

struct LitTable {
    Fract lit[kLitTableSize];
    LitTable() {
        for (int a = 0; a < kLitTableSize; ++a) lit[a] = LitFractionOf(a);
    }
};

Fract LitFraction(Fixed a) {
    static const LitTable table;
    return static_cast<uint32_t>(a) < kLitTableSize && gUseLitTable ? table.lit[a] : LitFractionOf(a);
}

}  // namespace

namespace ephemeris {

double StarMagnitudeScreen(int16_t body, double radiusAu, const double A[3], double distance, const double B[3],
                           double sunDistance, double* fraction) {
    if (radiusAu > distance) return 0.0;
    if (body == 11) {
        *fraction = 100.0;
        return -26.7 + 2.17145 * std::log(distance);
    }
    double cosI = (A[0] * B[0] + A[1] * B[1] + A[2] * B[2]) / (sunDistance * distance);
    if (std::fabs(cosI) > 1) cosI = cosI > 0 ? 1 : -1;
    const Fixed i = AcosToFixed(cosI);
    *fraction = fixed::ToDouble(LitFraction(i >> 1));
    // The phase in degrees, for the laws with a phase term.
    const bool phaseLaw = body <= 4 || body == 10 || (body >= 14 && body <= 17);
    const Fixed deg = phaseLaw ? FixedMul(i, 0x394BB8) : 0;
    // Planets and satellites take the distance term in different forms; only one is formed.
    const bool planet = body <= 10;
    double planetary = planet ? 2.17145 * std::log(sunDistance * distance) : 0.0;
    double satellite = planet ? 0.0 : 5 * std::log10(sunDistance * distance);
    Fixed phase = 0;
    switch (body) {
        case 1: {
            Fixed d = deg - 0x320000;
            phase = 0x128F5 + Term(0x1D0FA58, d) + Square(0x1ABD1, d);
            return FixedToDouble(phase) + planetary;
        }
        case 2:
            phase = -0x40000 + Term(0xD898B2, deg) + Cube(0x1C8, deg);
            return FixedToDouble(phase) + planetary;
        case 3:
            phase = -0x3CCCD + Term(0xD4FDF3, deg) + Square(0x4FB1, deg) + Cube(0x203, deg);
            return FixedToDouble(phase) + planetary;
        case 4:
            phase = -0x14CCD + Term(0xF3775B, deg);
            return FixedToDouble(phase) + planetary;
        case 5: return -8.93 + planetary;
        case 6: {
            // The rings brighten the planet with their opening: B is the latitude of the
            // observer over the ring plane (pole of the ring plane at inclination 28.0752° to
            // the ecliptic, node 169.5085°, J2000 elements), A taken in ecliptic coordinates.
            constexpr double kRingInclination = 28.075216 / kDegrees, kRingNode = 169.508470 / kDegrees;
            double r = std::sqrt(A[0] * A[0] + A[1] * A[1] + A[2] * A[2]);
            double lambda = std::atan2(A[1], A[0]), beta = std::asin(A[2] / r);
            double sinB = std::sin(kRingInclination) * std::cos(beta) * std::sin(lambda - kRingNode) -
                          std::cos(kRingInclination) * std::sin(beta);
            Fract sb = DoubleToFract(sinB);
            double m = -8.88 + planetary;
            m -= std::fabs(FixedToDouble(FractMul(0x29999, sb)));
            m += FixedToDouble(FractMul(0x14000, FractMul(sb, sb)));
            return m;
        }
        case 7: return -6.85 + planetary;
        case 8: return -7.05 + planetary;
        case 9: return -1.0 + planetary;
        case 10:
            // The published lunar phase law 0.21 + 0.026 α + 4e-9 α⁴, α in degrees.
            phase = 0x35C3 + Term(0x1A9FBE7, deg) + Quartic(0x112D0C, deg);
            return FixedToDouble(phase) + planetary;
        case 14: return -1.68 + FixedToDouble(Term(0x2F1A9FB, deg) - Square(0x10624D, deg)) + satellite;
        case 15: return -1.41 + FixedToDouble(Term(0x1FF2E48, deg) - Square(0x147AE1, deg)) + satellite;
        case 16: return -2.09 + FixedToDouble(Term(0x2113404, deg) - Square(0xAD03D, deg)) + satellite;
        case 17: return -1.05 + FixedToDouble(Term(0x4FDF3B6, deg) - Square(0x2CE464, deg)) + satellite;
        default:
            if (body >= 12 && body <= 46) return kSatelliteV0[body - 12] + satellite;
            return 0.0;
    }
}

namespace lit_table {

void Use(bool on) { gUseLitTable = on; }

}  // namespace lit_table

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Visual magnitude and illuminated fraction of a body for drawing.
//   body         1 to 46
//   A, distance  observer-to-body vector and its length (au)
//   B, sunDistance  Sun-to-body vector and its length (au), the same frame
//   fraction     illuminated fraction 0 to 1 (100 for the Sun); not written when the
//                observer is inside the body
//   returns      the magnitude; 0 when the observer is inside the body
// Phase terms in Fixed and Fract arithmetic; reads the radii of the physical data.
double star_magnitude_screen(int16_t body, const double A[3], double distance, const double B[3], double sunDistance,
                             double* fraction) {
    return StarMagnitudeScreen(body, BodyRadius(body) / kAstronomicalUnitKm, A, distance, B, sunDistance, fraction);
}

// Mean instant of a new (phase 0) or full (phase 1) moon near a decimal year, with the Sun's
// and the Moon's mean anomalies and the Moon's argument of latitude (radians in [0, 2π]) and
// T (Julian centuries from 1900).
//   jde   Julian Ephemeris Day
void MoonPhase(int16_t phase, double year, double* jde, double* M, double* Mprime, double* F, double* T) {
    double k = round_double((year - 1900) * 12.3685);
    if (phase == 1) k += 0.5;
    double t = k / 1236.85, t2 = t * t, t3 = t2 * t;
    *T = t;
    *jde = 2415020.75933 + 29.53058868 * k + 0.0001178 * t2 - 0.000000155 * t3 +
           0.00033 * std::sin((166.56 + 132.87 * t - 0.009173 * t2) / kDegrees);
    double angles[3] = {(359.2242 + 29.10535608 * k - 0.0000333 * t2 - 0.00000347 * t3) / kDegrees,
                        (306.0253 + 385.81691806 * k + 0.0107306 * t2 + 0.00001236 * t3) / kDegrees,
                        (21.2964 + 390.67050646 * k - 0.0016528 * t2 - 0.00000239 * t3) / kDegrees};
    for (double& a : angles) {
        if (std::fabs(a) > kTwoPiSeries) a = std::fmod(a, kTwoPiSeries);
        if (a < 0) a += kTwoPiSeries;
    }
    *M = angles[0];
    *Mprime = angles[1];
    *F = angles[2];
}

}  // extern "C"
