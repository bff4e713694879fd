// Heliocentric Pluto: 31 periodic terms in the mean longitudes of Jupiter, Saturn and Pluto.
// The series' arguments and constants belong to the fixed equinox of B1950.0; its result is
// carried to the mean ecliptic and equinox of the date, as the other theories give.
#include <cmath>

#include "ephemeris/core/series_data.h"
#include "ephemeris/core/series_vector.h"
#include "ephemeris/core/spherical_fixed.h"

namespace ephemeris {

namespace {

constexpr double kJ0 = 4.166799056217249, kJ1 = 52.969096952619374;
constexpr double kS0 = 4.6645669588867475, kS1 = 21.329909644090122;
constexpr double kP0 = 1.6315337847666433, kP1 = 2.530029283694615;

// Groups of terms: first index, last index, argument of the first term as multiples of
// (J, S, P); each later term of a group adds P.
struct Group {
    int first, last, j, s, p;
};
constexpr Group kGroups[] = {
    {0, 5, 0, 0, 1},  {6, 10, 0, 1, -1},  {11, 13, 0, 2, -2}, {14, 15, 1, -1, 0},
    {16, 23, 1, 0, -3}, {24, 26, 1, 1, -3}, {27, 30, 2, 0, -3},
};
constexpr bool FeedsLongitude(int i) { return i <= 29; }
constexpr bool FeedsLatitude(int i) { return i <= 20; }
constexpr bool FeedsRadius(int i) { return i <= 23 || i >= 27; }

// B1950.0 as the library's other B1950 users give it.
constexpr int32_t kB1950Day = 2433282;
constexpr double kB1950Fraction = 0.42345904985;

double gFrameT1900 = NAN;
double gFrame[9];

// From the mean ecliptic and equinox of B1950.0 to the mean equator of J2000: to the B1950
// equator, then precession to J2000.
const double* B1950EclipticToJ2000() {
    static bool made = false;
    static double C[9];
    if (!made) {
        double N[9], e1950, de, dp, zeta, z, theta, E1950[9], toEquator[9], P[9];
        nutation(kB1950Day, kB1950Fraction, N, &e1950, &de, &dp);
        EquatorToEcliptical(e1950, E1950);
        mtrans(E1950, toEquator, 3, 3);
        precession(kB1950Day, kB1950Fraction, 2451545, 0.0, P, &zeta, &z, &theta);
        mprod(P, toEquator, C, 3, 3, 3);
        made = true;
    }
    return C;
}

// The rotation from the B1950 ecliptic to the mean ecliptic and equinox of the date whose
// T1900 the time arguments hold. Kept for the last date.
const double* FrameToDate() {
    double T1900 = gTime.T1900;
    if (T1900 == gFrameT1900) return gFrame;
    double jd = T1900 * 36525.0 + 2415020.0;
    int32_t day = static_cast<int32_t>(std::floor(jd));
    double M[9];
    J2000ToEclipticOfDate(day, jd - day, M);
    mprod(M, B1950EclipticToJ2000(), gFrame, 3, 3, 3);
    gFrameT1900 = T1900;
    return gFrame;
}

void ToDate(double position[3]) {
    double v[3];
    mprod(FrameToDate(), position, v, 3, 3, 1);
    for (int k = 0; k < 3; ++k) position[k] = v[k];
}

// The bits of the terms i < 31 that feed a coordinate.
template <class Feeds>
constexpr uint32_t TermBits(Feeds feeds) {
    uint32_t bits = 0;
    for (int i = 0; i < 31; ++i)
        if (feeds(i)) bits |= uint32_t{1} << i;
    return bits;
}

// The drawing series' three sums through the vector sine and cosine.
void VectorSums(Fixed J, Fixed S, Fixed P, Fract* lon, Fract* lat, Fract* rad) {
    constexpr int kTerms = 31;
    Fixed angles[kTerms];
    for (const Group& g : kGroups) {
        Fixed argument = WrapAdd(WrapAdd(WrapMul(J, g.j), WrapMul(S, g.s)), WrapMul(P, g.p));
        for (int i = g.first; i <= g.last; ++i, argument = WrapAdd(argument, P)) angles[i] = argument;
    }
    static constexpr uint32_t kTermBits[3] = {TermBits(FeedsLongitude), TermBits(FeedsLatitude),
                                              TermBits([](int i) { return FeedsRadius(i) && i != 0; })};
    const unsigned char* const sines[3] = {Series(kPlutoScreen).base, Series(kPlutoScreen + 2).base,
                                           Series(kPlutoScreen + 4).base};
    const unsigned char* const cosines[3] = {Series(kPlutoScreen + 1).base, Series(kPlutoScreen + 3).base,
                                             Series(kPlutoScreen + 5).base};
    Fract sums[3];
    vector_series::AngleSums(angles, kTerms, sines, cosines, kTermBits, 3, sums);
    *lon = sums[0];
    *lat = sums[1];
    *rad = sums[2];
}

}  // namespace

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Heliocentric Pluto.
//   position    au, mean ecliptic and equinox of the date
//   longitude   radians in [0, 2π]; latitude radians; radius au
// Reads T1900 of the time arguments; calls precession, nutation and EquatorToEcliptical for
// the frame of the date.
void pluto(double position[3], double* longitude, double* latitude, double* radius) {
    double T = gTime.T1900;
    double J = kJ0 + kJ1 * T, S = kS0 + kS1 * T, P = kP0 + kP1 * T;
    SeriesArray lonS = Series(kPluto), lonC = Series(kPluto + 1), latS = Series(kPluto + 2),
                latC = Series(kPluto + 3), radS = Series(kPluto + 4), radC = Series(kPluto + 5);
    double lon = 0, lat = 0, rad = 0;
    for (const Group& g : kGroups) {
        double argument = g.j * J + g.s * S + g.p * P;
        for (int i = g.first; i <= g.last; ++i, argument += P) {
            double s = std::sin(argument), c = std::cos(argument);
            if (FeedsLongitude(i)) lon += lonS.Double(i) * s + lonC.Double(i) * c;
            if (FeedsLatitude(i)) lat += latS.Double(i) * s + latC.Double(i) * c;
            if (FeedsRadius(i)) rad += radS.Double(i) * s + radC.Double(i) * c;
        }
    }
    double L = 1.6283480527362661 + 2.530029283694615 * T + lon / kDegreesPerRadian * 1e-6;
    double B = lat / kDegreesPerRadian * 1e-6 - 0.06823249518951004;
    double R = rad * 1e-6 + 40.724725;
    double cb = std::cos(B);
    position[0] = cb * std::cos(L) * R;
    position[1] = cb * std::sin(L) * R;
    position[2] = std::sin(B) * R;
    ToDate(position);
    double s[3];
    psf(position, R, s);
    *longitude = ReduceLongitude(s[1]);
    *latitude = ReduceLatitude(s[2]);
    *radius = R;
}

// Drawing twin of pluto: Fixed longitude, latitude and radius (the distance is beyond the
// Fract range); position in doubles, in the frame of pluto.
void pluto_screen(double position[3], Fixed* longitude, Fixed* latitude, Fixed* radius) {
    double T = gTime.T1900;
    Fixed J = fixed::FixedOfDouble(std::fmod(kJ0 + kJ1 * T, kTwoPiSeries));
    Fixed S = fixed::FixedOfDouble(std::fmod(kS0 + kS1 * T, kTwoPiSeries));
    Fixed P = fixed::FixedOfDouble(std::fmod(kP0 + kP1 * T, kTwoPiSeries));
    SeriesArray lonS = Series(kPlutoScreen), lonC = Series(kPlutoScreen + 1), latS = Series(kPlutoScreen + 2),
                latC = Series(kPlutoScreen + 3), radS = Series(kPlutoScreen + 4), radC = Series(kPlutoScreen + 5);
    Fract lon = 0, lat = 0, rad = 0;
    if (vector_series::Available()) {
        VectorSums(J, S, P, &lon, &lat, &rad);
    } else {
        for (const Group& g : kGroups) {
            Fixed argument = WrapAdd(WrapAdd(WrapMul(J, g.j), WrapMul(S, g.s)), WrapMul(P, g.p));
            for (int i = g.first; i <= g.last; ++i, argument = WrapAdd(argument, P)) {
                Fract s, c;
                fixed::SinCos(argument, &s, &c);
                if (FeedsLongitude(i)) lon = WrapAdd(lon, WrapAdd(fixed::Mul(lonC.Int32(i), c), fixed::Mul(lonS.Int32(i), s)));
                if (FeedsLatitude(i)) lat = WrapAdd(lat, WrapAdd(fixed::Mul(latC.Int32(i), c), fixed::Mul(latS.Int32(i), s)));
                if (FeedsRadius(i) && i != 0)
                    rad = WrapAdd(rad, WrapAdd(fixed::Mul(radC.Int32(i), c), fixed::Mul(radS.Int32(i), s)));
            }
        }
    }
    Fixed L = WrapAdd(fixed::FixedOfDouble(std::fmod(1.6283480527362661 + 2.530029283694615 * T,
                                                     kTwoPiSeries)),
                      fixed::ToFixed(lon));
    Fixed B = fixed::ToFixed(WrapAdd(lat, -73264086));
    Fixed R = WrapAdd(WrapAdd(fixed::Mul(455867, fixed::Cos(P)), fixed::Mul(434102, fixed::Sin(P))),
                      WrapAdd(fixed::ToFixed(rad), 2668935));
    Fract cb = fixed::Cos(B);
    position[0] = FixedToDouble(fixed::Mul(fixed::Mul(R, cb), fixed::Cos(L)));
    position[1] = FixedToDouble(fixed::Mul(fixed::Mul(R, cb), fixed::Sin(L)));
    position[2] = FixedToDouble(fixed::Mul(R, fixed::Sin(B)));
    ToDate(position);
    FixedSphericalAngles(position, vmod(position, 3), longitude, latitude);
    *radius = R;
}

}  // extern "C"
