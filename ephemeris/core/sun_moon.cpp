// The geocentric Sun and Moon in the mean ecliptic and equinox of the date, in double
// precision and as drawing twins. Both read the time arguments set by their caller.
#include <cmath>

#include "ephemeris/core/series_data.h"

namespace ephemeris {

double ReduceLongitude(double x) {
    if (std::fabs(x) > kTwoPiSeries) x = std::fmod(x, kTwoPiSeries);
    if (x < 0) x += kTwoPiSeries;
    return x;
}

double ReduceLatitude(double x) {
    if (std::fabs(x) > kTwoPiSeries) x = std::fmod(x, kTwoPiSeries);
    return x;
}

Fixed SeriesTermAngle(int32_t frequency, int32_t phase, int32_t k, Fract U) {
    Fixed a = FractMul(frequency, U);
    Fixed f = FractToFixed(FractOfFixed(a));
    Fixed b = WrapAdd(WrapMul(f, k), phase);
    return FractMul(FractOfFixed(b), kTwoPiFixed);
}

void FractSphericalToDouble(Fract radius, Fixed longitude, Fixed latitude, double position[3]) {
    Fract rc = FractMul(radius, FractCos(latitude));
    position[0] = FractToDouble(FractMul(rc, FractCos(longitude)));
    position[1] = FractToDouble(FractMul(rc, FractSin(longitude)));
    position[2] = FractToDouble(FractMul(radius, FractSin(latitude)));
}

namespace {

double Poly3(const double a[4], double T) { return ((a[3] * T + a[2]) * T + a[1]) * T + a[0]; }

// Fundamental arguments of the Moon, arc seconds in T: L', perigee, node, Sun's mean
// longitude, Sun's mean anomaly, Venus's mean longitude.
constexpr double kMoonArguments[6][4] = {
    {785939.157, 1732564372.598, -5.802, 0.019},  {300072.424, 14648449.965, -37.112, -0.045},
    {450160.28, -6962890.539, 7.455, 0.008},      {1009677.85, 129602771.27, 1.089, 0},
    {1287099.804, 129596581.224, -0.577, -0.012}, {655127.283, 210669166.909, 1.1182, 0.0001},
};

// The same in U for the drawing twin: constant (rad), rate per U, Fract U² and U³ terms.
struct ScreenArgument {
    double constant, rate;
    Fract c2, c3;
};
constexpr ScreenArgument kMoonScreenArguments[6] = {
    {3.810340703547, 839970.9432503, -302031665, 98907301},
    {1.45479222, 7101.7692207, -1931919881, -234247516},
    {2.182438707535, -3375.704722, 388081017, 41639707},
    {4.895056538486, 62833.199016, 56689500, 0},
    {6.240036177137, 62830.1979969, -30036585, -62459561},
    {3.17614681771, 102135.2981978, 58209549, 520563},
};

}  // namespace

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Geocentric Sun.
//   position    au, mean ecliptic and equinox of the date; z = 0
//   longitude   radians in [0, 2π]; latitude 0; radius au
// Reads U of the time arguments.
void sun(double position[3], double* longitude, double* latitude, double* radius) {
    SeriesArray l = Series(kSun), r = Series(kSun + 1), alpha = Series(kSun + 2), nu = Series(kSun + 3);
    double U = gTime.U, L = 0, R = 0;
    for (int i = 0; i < 50; ++i) {
        double a = nu.Double(i) * U + alpha.Double(i);
        L += std::sin(a) * l.Double(i);
        R += std::cos(a) * r.Double(i);
    }
    L = L * 1e-7 + U * 62833.196168 + 4.9353929;
    R = R * 1e-7 + 1.0001026;
    L = ReduceLongitude(L);
    *longitude = L;
    *latitude = 0;
    *radius = R;
    position[0] = std::cos(L) * R;
    position[1] = std::sin(L) * R;
    position[2] = 0.0;
}

// Drawing twin of sun: Fixed longitude (not reduced), latitude 0, Fract radius; position in
// doubles. Reads the Fract and the double U.
void sun_screen(double position[3], Fixed* longitude, Fixed* latitude, Fract* radius) {
    SeriesArray l = Series(kSunScreen), r = Series(kSunScreen + 1), phi = Series(kSunScreen + 2),
                nu = Series(kSunScreen + 3);
    Fract U = gTime.Uf;
    // The longitude terms are summed as a Fract and rounded to Fixed once.
    Fract lonSum = 0, R = 0;
    for (int i = 0; i < 50; ++i) {
        Fixed theta = SeriesTermAngle(nu.Int32(i), phi.Int32(i), 4, U);
        lonSum = WrapAdd(lonSum, FractMul(l.Int32(i), FractSin(theta)));
        R = WrapAdd(R, FractMul(r.Int32(i), FractCos(theta)));
    }
    Fixed L = WrapAdd(FractToFixed(lonSum), DoubleToFixed(std::fmod(4.9353929 + 62833.196168 * gTime.U, kTwoPiSeries)));
    R = WrapAdd(R, 1073851990);
    *longitude = L;
    *latitude = 0;
    *radius = R;
    position[0] = FractToDouble(FractMul(R, FractCos(L)));
    position[1] = FractToDouble(FractMul(R, FractSin(L)));
    position[2] = 0.0;
}

// Geocentric Moon.
//   position    au, mean ecliptic and equinox of the date
//   longitude   radians in [0, 2π]; latitude radians; radius au
// Reads T of the time arguments; calls sfp.
void moon(double position[3], double* longitude, double* latitude, double* radius) {
    double T = gTime.T;
    double arg[6];
    for (int k = 0; k < 6; ++k) arg[k] = Poly3(kMoonArguments[k], T) * kArcSecond;
    double Lp = arg[0], G = arg[1], Om = arg[2], Ls = arg[3], M = arg[4], Lv = arg[5];
    double l0 = Lp - G;
    double tp = (T - 17.5) / kDegreesPerRadian;
    double w20 = std::sin(20.2 * tp + 0.7173303225696688);
    double wNode = std::sin(Om - 2.3 * tp + 4.820599394008333);
    double wVenus = std::sin(13 * Ls - 8 * Lv + 5.478588522010194);
    double sOm = std::sin(Om);
    double dLp = 14.27 * std::sin(16 * Ls + l0 - 18 * Lv - tp + 2.637192499763429) + 0.84 * w20 + 7.261 * sOm;
    double dG = -2.076 * sOm - 2.1 * w20 - 0.84 * wNode - 0.593 * wVenus;
    double dOm = 15.58 * wNode + 1.86 * std::sin(Om - 0.9 * tp + 5.063200160035545) + 95.96 * sOm;
    double dS = -1.89 * wVenus - 6.4 * w20;
    Lp += dLp * kArcSecond;
    G += dG * kArcSecond;
    Om += dOm * kArcSecond;
    Ls += dS * kArcSecond;
    M += dS * kArcSecond;
    double l = Lp - G, F = Lp - Om, D = Lp - Ls;

    SeriesArray latM = Series(kMoon), parM = Series(kMoon + 1), lonM = Series(kMoon + 2);
    SeriesArray latA = Series(kMoon + 3), parA = Series(kMoon + 4), lonA = Series(kMoon + 5);
    auto argument = [&](const SeriesArray& m, int i) {
        return m.Int16(4 * i) * l + m.Int16(4 * i + 1) * M + m.Int16(4 * i + 2) * F + m.Int16(4 * i + 3) * D;
    };
    double lambda = 0, beta = 0, parallax = 0;
    for (int i = 0; i < 70; ++i) lambda += lonA.Double(i) * std::sin(argument(lonM, i));
    for (int i = 0; i < 60; ++i) beta += latA.Double(i) * std::sin(argument(latM, i));
    for (int i = 0; i < 70; ++i) parallax += parA.Double(i) * std::cos(argument(parM, i));
    lambda = Lp + lambda * kArcSecond;
    beta *= kArcSecond;
    parallax *= kArcSecond;

    double distance = kEarthRadiusKm / std::sin(parallax);
    double s[3] = {distance, lambda, beta}, v[3];
    sfp(s, v);
    for (int k = 0; k < 3; ++k) position[k] = v[k] / kAstronomicalUnitKm;
    *radius = distance / kAstronomicalUnitKm;
    *longitude = ReduceLongitude(lambda);
    *latitude = ReduceLatitude(beta);
}

// Drawing twin of moon: Fixed longitude and latitude (not reduced), Fract radius in au,
// position in doubles. Reads the double U and T and the Fract U² and U³.
void moon_screen(double position[3], Fixed* longitude, Fixed* latitude, Fract* radius) {
    Fixed arg[6];
    for (int k = 0; k < 6; ++k) {
        const ScreenArgument& a = kMoonScreenArguments[k];
        Fract higher = WrapAdd(FractMul(a.c2, gTime.Ufp[2]), FractMul(a.c3, gTime.Ufp[3]));
        arg[k] = WrapAdd(DoubleToFixed(std::fmod(a.constant + a.rate * gTime.U, kTwoPiSeries)), FractToFixed(higher));
    }
    Fixed Lp = arg[0], G = arg[1], Om = arg[2], Ls = arg[3], M = arg[4], Lv = arg[5];
    Fixed l0 = Lp - G;
    Fract tpFract = DoubleToFract((gTime.T - 17.5) / kDegreesPerRadian);
    Fixed tp = FractToFixed(tpFract);
    Fixed a20 = WrapAdd(FractMul(1323827, tpFract), 47010);
    Fixed aNode = WrapAdd(WrapAdd(Om, -FractMul(150732, tpFract)), 315922);
    Fixed aVenus = WrapAdd(WrapAdd(WrapMul(Ls, 13), -WrapMul(Lv, 8)), 359044);
    Fixed a16 = WrapAdd(WrapAdd(WrapAdd(WrapAdd(WrapMul(Ls, 16), l0), -WrapMul(Lv, 18)), -tp), 172831);
    Fract s20 = DoubleToFract(std::sin(FixedToDouble(a20)));
    Fract s16 = DoubleToFract(std::sin(FixedToDouble(a16)));
    Fract sNode = FractSin(aNode), sVenus = FractSin(aVenus), sOm = FractSin(Om);
    Fixed a09 = WrapAdd(WrapAdd(Om, -FractMul(58982, tpFract)), 331821);
    Fract dLp = WrapAdd(WrapAdd(FractMul(74284, s16), FractMul(4372, s20)), FractMul(37798, sOm));
    Fract dG = -FractMul(10809, sOm) - FractMul(10931, s20) - FractMul(4372, sNode) - FractMul(3086, sVenus);
    Fract dOm = WrapAdd(WrapAdd(FractMul(81103, sNode), FractMul(9682, FractSin(a09))), FractMul(499533, sOm));
    Fract dS = -FractMul(9838, sVenus) - FractMul(33316, s20);
    Lp = WrapAdd(Lp, FractToFixed(dLp));
    G = WrapAdd(G, FractToFixed(dG));
    Om = WrapAdd(Om, FractToFixed(dOm));
    Ls = WrapAdd(Ls, FractToFixed(dS));
    M = WrapAdd(M, FractToFixed(dS));
    Fixed l = Lp - G, F = Lp - Om, D = Lp - Ls;

    SeriesArray latM = Series(kMoonScreen), parM = Series(kMoonScreen + 1), lonM = Series(kMoonScreen + 2);
    SeriesArray latA = Series(kMoonScreen + 3), parA = Series(kMoonScreen + 4), lonA = Series(kMoonScreen + 5);
    auto argument = [&](const SeriesArray& m, int i) {
        return WrapAdd(WrapAdd(WrapMul(l, m.Int16(4 * i)), WrapMul(M, m.Int16(4 * i + 1))),
                       WrapAdd(WrapMul(F, m.Int16(4 * i + 2)), WrapMul(D, m.Int16(4 * i + 3))));
    };
    // Each series is summed as a Fract and rounded to Fixed once: the parallax is only about
    // a thousand Fixed units, so rounding every term would cost a per-mille of the distance.
    Fract lonSum = 0, latSum = 0, parSum = 0;
    for (int i = 0; i < 70; ++i) lonSum = WrapAdd(lonSum, FractMul(lonA.Int32(i), FractSin(argument(lonM, i))));
    for (int i = 0; i < 60; ++i) latSum = WrapAdd(latSum, FractMul(latA.Int32(i), FractSin(argument(latM, i))));
    for (int i = 0; i < 70; ++i) parSum = WrapAdd(parSum, FractMul(parA.Int32(i), FractCos(argument(parM, i))));
    Fixed lambda = WrapAdd(Lp, FractToFixed(lonSum)), beta = FractToFixed(latSum);

    double distance = kEarthRadiusKm / std::sin(FractToDouble(parSum));
    Fract R = DoubleToFract(distance / kAstronomicalUnitKm);
    *radius = R;
    *longitude = lambda;
    *latitude = beta;
    FractSphericalToDouble(R, lambda, beta, position);
}

}  // extern "C"
