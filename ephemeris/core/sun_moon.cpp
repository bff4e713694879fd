// The geocentric Sun and Moon in the mean ecliptic and equinox of the date, in double
// precision and as drawing twins. Both read the time arguments set by their caller.
#include <cmath>

#include "ephemeris/core/series_data.h"
#include "ephemeris/core/series_vector.h"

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

void FractSphericalToDouble(Fract radius, Fixed longitude, Fixed latitude, double position[3]) {
    const Fixed angles[2] = {longitude, latitude};
    Fract s[2], c[2];
    vector_series::SinesCosines(angles, 2, s, c);
    Fract rc = fixed::Mul(radius, c[1]);
    position[0] = fixed::ToDouble(fixed::Mul(rc, c[0]));
    position[1] = fixed::ToDouble(fixed::Mul(rc, s[0]));
    position[2] = fixed::ToDouble(fixed::Mul(radius, s[1]));
}

namespace {

// cos k·a and sin k·a for |k| up to kLargest.
class Multiples {
public:
    static constexpr int kLargest = 8;
    explicit Multiples(double a) {
        c_[0] = 1;
        s_[0] = 0;
        c_[1] = std::cos(a);
        s_[1] = std::sin(a);
        for (int k = 2; k <= kLargest; ++k) {
            c_[k] = c_[k - 1] * c_[1] - s_[k - 1] * s_[1];
            s_[k] = s_[k - 1] * c_[1] + c_[k - 1] * s_[1];
        }
    }
    double Cos(int k) const { return c_[k < 0 ? -k : k]; }
    double Sin(int k) const { return k < 0 ? -s_[-k] : s_[k]; }

private:
    double c_[kLargest + 1], s_[kLargest + 1];
};

double Poly3(const double a[4], double T) { return ((a[3] * T + a[2]) * T + a[1]) * T + a[0]; }

// Fundamental arguments of the Moon, arc seconds in T: L', perigee, node, Sun's mean
// longitude, Sun's mean anomaly, Venus's mean longitude.
constexpr double kMoonArguments[6][4] = {
    {785939.157, 1732564372.598, -5.802, 0.019},  {300072.424, 14648449.965, -37.112, -0.045},
    {450160.28, -6962890.539, 7.455, 0.008},      {1009677.85, 129602771.27, 1.089, 0},
    {1287099.804, 129596581.224, -0.577, -0.012}, {655127.283, 210669166.909, 1.1182, 0.0001},
};

// The same in U for the drawing twin: constant (rad), rate per U, Fract U² and U³ terms. The
// constants and rates were formed with the rounded arc second 4.848136995861e-06; they are
// carried to the exact one, as in the double theory.
constexpr double kToExactArcSecond = kArcSecond / 4.848136995861e-06;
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

// The Sun of the last date asked, for the Earth and the Sun at one instant: the theories are
// functions of the time arguments and the coefficients alone.
template <class Angle, class Radius>
struct SunMemo {
    bool valid = false;
    double U = 0;
    Fract Uf = 0;
    uint32_t generation = 0;
    double position[3];
    Angle longitude, latitude;
    Radius radius;
    bool Holds(double u, Fract uf) const {
        return valid && u == U && uf == Uf && generation == gCoefficientGeneration;
    }
    void Keep(double u, Fract uf, const double p[3], Angle lon, Angle lat, Radius r) {
        valid = true;
        U = u;
        Uf = uf;
        generation = gCoefficientGeneration;
        for (int k = 0; k < 3; ++k) position[k] = p[k];
        longitude = lon;
        latitude = lat;
        radius = r;
    }
    void Give(double p[3], Angle* lon, Angle* lat, Radius* r) const {
        for (int k = 0; k < 3; ++k) p[k] = position[k];
        *lon = longitude;
        *lat = latitude;
        *r = radius;
    }
};
// The periodic sums of the drawing Moon in longitude, latitude and parallax. Each series is
// summed as a Fract and rounded to Fixed once by the caller: the parallax is only about a
// thousand Fixed units, so rounding every term would cost a per-mille of the distance.
void MoonScreenSums(Fixed l, Fixed M, Fixed F, Fixed D, Fract sums[3]) {
    SeriesArray latM = Series(kMoonScreen), parM = Series(kMoonScreen + 1), lonM = Series(kMoonScreen + 2);
    SeriesArray latA = Series(kMoonScreen + 3), parA = Series(kMoonScreen + 4), lonA = Series(kMoonScreen + 5);
    if (vector_series::Available()) {
        const Fixed fundamental[4] = {l, M, F, D};
        sums[0] = vector_series::CombinationSum(lonM.base, lonA.base, 70, fundamental, false);
        sums[1] = vector_series::CombinationSum(latM.base, latA.base, 60, fundamental, false);
        sums[2] = vector_series::CombinationSum(parM.base, parA.base, 70, fundamental, true);
        return;
    }
    auto argument = [&](const SeriesArray& m, int i) {
        return WrapAdd(WrapAdd(WrapMul(l, m.Int16(4 * i)), WrapMul(M, m.Int16(4 * i + 1))),
                       WrapAdd(WrapMul(F, m.Int16(4 * i + 2)), WrapMul(D, m.Int16(4 * i + 3))));
    };
    Fract lonSum = 0, latSum = 0, parSum = 0;
    for (int i = 0; i < 70; ++i) lonSum = WrapAdd(lonSum, fixed::Mul(lonA.Int32(i), fixed::Sin(argument(lonM, i))));
    for (int i = 0; i < 60; ++i) latSum = WrapAdd(latSum, fixed::Mul(latA.Int32(i), fixed::Sin(argument(latM, i))));
    for (int i = 0; i < 70; ++i) parSum = WrapAdd(parSum, fixed::Mul(parA.Int32(i), fixed::Cos(argument(parM, i))));
    sums[0] = lonSum;
    sums[1] = latSum;
    sums[2] = parSum;
}

// The drawing Sun's periodic sums in longitude and radius, Fract.
void SunScreenSums(Fract U, Fract* longitude, Fract* radius) {
    SeriesArray l = Series(kSunScreen), r = Series(kSunScreen + 1), phi = Series(kSunScreen + 2),
                nu = Series(kSunScreen + 3);
    if (vector_series::Available()) {
        vector_series::SineCosineSums(l.base, r.base, phi.base, nu.base, 50, 4, U, longitude, radius);
        return;
    }
    Fract lonSum = 0, R = 0;
    for (int i = 0; i < 50; ++i) {
        Fixed theta = SeriesTermAngle(nu.Int32(i), phi.Int32(i), 4, U);
        Fract sine, cosine;
        fixed::SinCos(theta, &sine, &cosine);
        lonSum = WrapAdd(lonSum, fixed::Mul(l.Int32(i), sine));
        R = WrapAdd(R, fixed::Mul(r.Int32(i), cosine));
    }
    *longitude = lonSum;
    *radius = R;
}

SunMemo<double, double> gSunMemo;
SunMemo<Fixed, Fract> gSunScreenMemo;

}  // namespace

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Geocentric Sun.
//   position    au, mean ecliptic and equinox of the date; z = 0
//   longitude   radians in [0, 2π]; latitude 0; radius au
// Reads U of the time arguments.
void sun(double position[3], double* longitude, double* latitude, double* radius) {
    if (gSunMemo.Holds(gTime.U, 0)) {
        gSunMemo.Give(position, longitude, latitude, radius);
        return;
    }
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
    gSunMemo.Keep(gTime.U, 0, position, L, 0.0, R);
}

// Drawing twin of sun: Fixed longitude (not reduced), latitude 0, Fract radius; position in
// doubles. Reads the Fract and the double U.
void sun_screen(double position[3], Fixed* longitude, Fixed* latitude, Fract* radius) {
    if (gSunScreenMemo.Holds(gTime.U, gTime.Uf)) {
        gSunScreenMemo.Give(position, longitude, latitude, radius);
        return;
    }
    // The longitude terms are summed as a Fract and rounded to Fixed once.
    Fract lonSum, R;
    SunScreenSums(gTime.Uf, &lonSum, &R);
    Fixed L = WrapAdd(fixed::ToFixed(lonSum),
                      fixed::FixedOfDouble(std::fmod(4.9353929 + 62833.196168 * gTime.U, kTwoPiSeries)));
    R = WrapAdd(R, 1073851990);
    *longitude = L;
    *latitude = 0;
    *radius = R;
    position[0] = fixed::ToDouble(fixed::Mul(R, fixed::Cos(L)));
    position[1] = fixed::ToDouble(fixed::Mul(R, fixed::Sin(L)));
    position[2] = 0.0;
    gSunScreenMemo.Keep(gTime.U, gTime.Uf, position, L, 0, R);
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
    // Every argument is an integer combination of l, M, F and D: its sine and cosine come
    // from those of the small multiples of the four, by the addition theorems.
    const Multiples multiples[4] = {Multiples(l), Multiples(M), Multiples(F), Multiples(D)};
    const double fundamental[4] = {l, M, F, D};
    auto term = [&](const SeriesArray& m, int i, double* sine, double* cosine) {
        double c = 1, s = 0;
        for (int j = 0; j < 4; ++j) {
            int k = m.Int16(4 * i + j);
            if (k == 0) continue;
            if (k > Multiples::kLargest || k < -Multiples::kLargest) {
                double a = 0;
                for (int q = 0; q < 4; ++q) a += m.Int16(4 * i + q) * fundamental[q];
                *sine = std::sin(a);
                *cosine = std::cos(a);
                return;
            }
            double mc = multiples[j].Cos(k), ms = multiples[j].Sin(k);
            double nc = c * mc - s * ms;
            s = s * mc + c * ms;
            c = nc;
        }
        *sine = s;
        *cosine = c;
    };
    double lambda = 0, beta = 0, parallax = 0, sine, cosine;
    for (int i = 0; i < 70; ++i) {
        term(lonM, i, &sine, &cosine);
        lambda += lonA.Double(i) * sine;
    }
    for (int i = 0; i < 60; ++i) {
        term(latM, i, &sine, &cosine);
        beta += latA.Double(i) * sine;
    }
    for (int i = 0; i < 70; ++i) {
        term(parM, i, &sine, &cosine);
        parallax += parA.Double(i) * cosine;
    }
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
        Fract higher = WrapAdd(fixed::Mul(a.c2, gTime.Ufp[2]), fixed::Mul(a.c3, gTime.Ufp[3]));
        double linear = (a.constant + a.rate * gTime.U) * kToExactArcSecond;
        arg[k] = WrapAdd(fixed::FixedOfDouble(std::fmod(linear, kTwoPiSeries)), fixed::ToFixed(higher));
    }
    Fixed Lp = arg[0], G = arg[1], Om = arg[2], Ls = arg[3], M = arg[4], Lv = arg[5];
    Fixed l0 = Lp - G;
    Fract tpFract = fixed::FractOfDouble((gTime.T - 17.5) / kDegreesPerRadian);
    Fixed tp = fixed::ToFixed(tpFract);
    Fixed a20 = WrapAdd(fixed::Mul(1323827, tpFract), 47010);
    Fixed aNode = WrapAdd(WrapAdd(Om, -fixed::Mul(150732, tpFract)), 315922);
    Fixed aVenus = WrapAdd(WrapAdd(WrapMul(Ls, 13), -WrapMul(Lv, 8)), 359044);
    Fixed a16 = WrapAdd(WrapAdd(WrapAdd(WrapAdd(WrapMul(Ls, 16), l0), -WrapMul(Lv, 18)), -tp), 172831);
    Fract s20 = fixed::FractOfDouble(std::sin(FixedToDouble(a20)));
    Fract s16 = fixed::FractOfDouble(std::sin(FixedToDouble(a16)));
    Fixed a09 = WrapAdd(WrapAdd(Om, -fixed::Mul(58982, tpFract)), 331821);
    const Fixed angles[4] = {aNode, aVenus, Om, a09};
    Fract sines[4], cosines[4];
    vector_series::SinesCosines(angles, 4, sines, cosines);
    Fract sNode = sines[0], sVenus = sines[1], sOm = sines[2];
    Fract dLp = WrapAdd(WrapAdd(fixed::Mul(74284, s16), fixed::Mul(4372, s20)), fixed::Mul(37798, sOm));
    Fract dG = -fixed::Mul(10809, sOm) - fixed::Mul(10931, s20) - fixed::Mul(4372, sNode) - fixed::Mul(3086, sVenus);
    Fract dOm = WrapAdd(WrapAdd(fixed::Mul(81103, sNode), fixed::Mul(9682, sines[3])), fixed::Mul(499533, sOm));
    Fract dS = -fixed::Mul(9838, sVenus) - fixed::Mul(33316, s20);
    Lp = WrapAdd(Lp, fixed::ToFixed(dLp));
    G = WrapAdd(G, fixed::ToFixed(dG));
    Om = WrapAdd(Om, fixed::ToFixed(dOm));
    Ls = WrapAdd(Ls, fixed::ToFixed(dS));
    M = WrapAdd(M, fixed::ToFixed(dS));
    Fixed l = Lp - G, F = Lp - Om, D = Lp - Ls;

    Fract sums[3];
    MoonScreenSums(l, M, F, D, sums);
    Fract lonSum = sums[0], latSum = sums[1], parSum = sums[2];
    Fixed lambda = WrapAdd(Lp, fixed::ToFixed(lonSum)), beta = fixed::ToFixed(latSum);

    double distance = kEarthRadiusKm / std::sin(fixed::ToDouble(parSum));
    Fract R = fixed::FractOfDouble(distance / kAstronomicalUnitKm);
    *radius = R;
    *longitude = lambda;
    *latitude = beta;
    FractSphericalToDouble(R, lambda, beta, position);
}

}  // extern "C"
