// The committed PLANDATA files: layout, drawing copies, and accuracy of the
// series and polynomials they hold, evaluated here from the theories' own
// formulas and compared with ERFA (an independent library, tests only) and
// with a published worked example.

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kArcsec = 4.848136995861e-06;  // the Moon theory's amplitude unit
// Its mean arguments take the exact arc second; with the rounded one the mean
// longitude runs away by 66" per century.
constexpr double kArcsecExact = ERFA_DAS2R;
constexpr double kAsToRad = ERFA_DAS2R;

// A file that cannot be opened gives an empty vector rather than an error here; the failure shows
// later, when a size check fails or a read through Be throws.
std::vector<uint8_t> load(const char *name) {
    std::ifstream f(std::string(KV3_PLANDATA_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Big-endian reader over a byte vector. It holds only a reference, so the vector must outlive it.
// Every read ends in at(), so an offset past the end throws std::out_of_range and fails the test
// instead of reading stray memory. Offsets are in bytes and need no alignment.
struct Be {
    const std::vector<uint8_t> &b;
    uint32_t u32(size_t o) const {
        return uint32_t(b.at(o)) << 24 | uint32_t(b.at(o + 1)) << 16 | uint32_t(b.at(o + 2)) << 8 | b.at(o + 3);
    }
    int32_t i32(size_t o) const { return int32_t(u32(o)); }
    uint16_t u16(size_t o) const { return uint16_t(b.at(o) << 8 | b.at(o + 1)); }
    int16_t i16(size_t o) const { return int16_t(u16(o)); }
    double f64(size_t o) const {
        // The eight bytes are joined as an integer first and the bits then copied into the double,
        // so the result does not depend on the host's byte order.
        uint64_t u = uint64_t(u32(o)) << 32 | u32(o + 4);
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
};

const std::vector<uint8_t> &bincoef() {
    // Read once, on the first call, and then shared by all the tests that use the file.
    static const std::vector<uint8_t> data = load("BINCOEF.DAT");
    return data;
}

// ------------------------------------------------------------ reference

// The ecliptic of date as ERFA's IAU 2006 precession gives it.
void to_ecliptic_of_date(double jd, const double icrs[3], double &lon, double &lat, double &r) {
    double m[3][3], v[3], p[3];
    // The matrix turns equatorial ICRS vectors into the ecliptic and equinox of the given date,
    // which is the frame the Sun, Moon and inner planet series are compared in.
    eraEcm06(jd, 0.0, m);
    std::memcpy(p, icrs, sizeof p);
    eraRxp(m, p, v);
    eraC2s(v, &lon, &lat);
    // eraC2s gives a longitude between -pi and pi; this brings it into 0 to 2 pi. The radius keeps
    // the unit of the input vector.
    lon = eraAnp(lon);
    r = eraPm(v);
}

double angle_diff(double a, double b) { return std::fabs(eraAnpm(a - b)); }

// Dates from 1900 to 2100, a little off whole days.
std::vector<double> test_dates() {
    std::vector<double> d;
    // The step is 1478.37 days, which gives 50 dates. The extra 17.37 days move each date on
    // through the year, so the samples do not all fall in one season.
    for (double jd = 2415020.5; jd <= 2488069.5; jd += 365.25 * 4 + 17.37) d.push_back(jd);
    return d;
}

// ------------------------------------------------------------------ Sun

struct SunValue { double lon, r; };

SunValue sun_series(double jd) {
    Be be{bincoef()};
    // U counts units of 10000 Julian years (3652500 days) from J2000, so 1900 to 2100 is about
    // -0.01 to 0.01. The rates in these series are radians per such unit.
    double U = (jd - 2451545.0) / 3652500.0, L = 0, R = 0;
    for (int i = 0; i < 50; ++i) {
        // Four arrays of 50 doubles lie end to end, 400 bytes apart: longitude amplitudes, radius
        // amplitudes, phases, frequencies. One angle serves both sums, as a sine for the longitude
        // and a cosine for the radius.
        double a = be.f64(15392 + 8 * i) * U + be.f64(14992 + 8 * i);
        L += std::sin(a) * be.f64(14192 + 8 * i);
        R += std::cos(a) * be.f64(14592 + 8 * i);
    }
    // The amplitudes are in units of 1e-7 radian and 1e-7 AU, so the sums are scaled before the
    // mean motion and the constants are added.
    L = L * 1e-7 + U * 62833.196168 + 4.9353929;
    return {eraAnp(L), R * 1e-7 + 1.0001026};
}

TEST(SolarSeries, FollowsErfaEarthWithinTheTheorysBounds) {
    for (double jd : test_dates()) {
        double pvh[2][3], pvb[2][3];
        eraEpv00(jd, 0.0, pvh, pvb);
        // The Sun seen from the Earth is the Earth's heliocentric vector reversed.
        double sun[3] = {-pvh[0][0], -pvh[0][1], -pvh[0][2]}, lon, lat, r;
        to_ecliptic_of_date(jd, sun, lon, lat, r);
        SunValue s = sun_series(jd);
        // 2e-5 radian is about 4.1 arc seconds.
        EXPECT_LT(angle_diff(s.lon, lon), 2e-5) << jd;
        // 1e-6 AU is the goal; 50 terms sharing their phases between the
        // longitude and the radius reach about 2.5e-6 AU.
        EXPECT_LT(std::fabs(s.r - r), 3e-6) << jd;
    }
}

// ----------------------------------------------------------------- Moon

struct MoonValue { double lon, lat, dist_km; };

MoonValue moon_series(double jd) {
    Be be{bincoef()};
    const double T = (jd - 2451545.0) / 36525.0;
    // A cubic in Julian centuries from J2000 with coefficients in arc seconds, returned in
    // radians. The results are not reduced to one turn, which the sines and cosines do not need.
    auto p = [&](double a0, double a1, double a2, double a3) { return (a0 + a1 * T + a2 * T * T + a3 * T * T * T) * kArcsecExact; };
    double Lp = p(785939.157, 1732564372.598, -5.802, 0.019), G = p(300072.424, 14648449.965, -37.112, -0.045),
           Om = p(450160.28, -6962890.539, 7.455, 0.008), Ls = p(1009677.85, 129602771.27, 1.089, 0),
           M = p(1287099.804, 129596581.224, -0.577, -0.012), Lv = p(655127.283, 210669166.909, 1.1182, 0.0001);
    // The division by 57.29577951308238 turns degrees into radians, so a factor such as 20.2 on tp
    // is a rate in degrees per century.
    const double l0 = Lp - G, tp = (T - 17.5) / 57.29577951308238;
    // The correction terms below take their angles from the uncorrected arguments. These copies
    // and l0 keep those values apart from the variables that the corrections change.
    const double Om0 = Om, Ls0 = Ls;
    Lp += (14.27 * std::sin(16 * Ls0 + l0 - 18 * Lv - tp + 2.637192499763429) +
           0.84 * std::sin(20.2 * tp + 0.7173303225696688) + 7.261 * std::sin(Om0)) * kArcsecExact;
    G += (-2.076 * std::sin(Om0) - 2.1 * std::sin(20.2 * tp + 0.7173303225696688) -
          0.84 * std::sin(Om0 - 2.3 * tp + 4.820599394008333) - 0.593 * std::sin(13 * Ls0 - 8 * Lv + 5.478588522010194)) *
         kArcsec;
    Om += (15.58 * std::sin(Om0 - 2.3 * tp + 4.820599394008333) + 1.86 * std::sin(Om0 - 0.9 * tp + 5.063200160035545) +
           95.96 * std::sin(Om0)) * kArcsecExact;
    // One shared correction goes into both Ls and M, so their difference stays as the polynomials
    // gave it.
    const double s = (-1.89 * std::sin(13 * Ls0 - 8 * Lv + 5.478588522010194) -
                      6.4 * std::sin(20.2 * tp + 0.7173303225696688)) * kArcsecExact;
    Ls += s;
    M += s;
    // Formed only after all the corrections above, so that these carry over into every periodic
    // term. Moving this line up would sum the series on uncorrected angles.
    const double l = Lp - G, F = Lp - Om, D = Lp - Ls;
    // Each term has an 8-byte record of four signed 16-bit multipliers, for l, M, F and D in that
    // order, and a separate double amplitude in arc seconds. Multipliers 2, 0, 0, -1 would make
    // the angle 2l - D. The sum comes back in radians.
    auto sum = [&](size_t mult, size_t amp, int n, bool cosine) {
        double v = 0;
        for (int i = 0; i < n; ++i) {
            double a = be.i16(mult + 8 * i) * l + be.i16(mult + 8 * i + 2) * M + be.i16(mult + 8 * i + 4) * F +
                       be.i16(mult + 8 * i + 6) * D;
            v += be.f64(amp + 8 * i) * (cosine ? std::cos(a) : std::sin(a)) * kArcsec;
        }
        return v;
    };
    // The tables lie in the order latitude, parallax, longitude, first the multipliers (from 8592)
    // and then the amplitudes (from 10192), with 60, 70 and 70 terms. Only the parallax is a
    // cosine series.
    double lon = Lp + sum(9632, 11232, 70, false), lat = sum(8592, 10192, 60, false), par = sum(9072, 10672, 70, true);
    // The distance is the Earth's equatorial radius in km over the sine of the parallax: a
    // parallax of 3422.6 arc seconds gives about 384400 km.
    return {eraAnp(lon), lat, 6378.140136719 / std::sin(par)};
}

TEST(LunarSeries, FollowsErfaMoonWithinTheTheorysBounds) {
    for (double jd : test_dates()) {
        double pv[2][3], lon, lat, r;
        eraMoon98(jd, 0.0, pv);
        to_ecliptic_of_date(jd, pv[0], lon, lat, r);
        MoonValue m = moon_series(jd);
        EXPECT_LT(angle_diff(m.lon, lon), 1e-4) << jd;
        EXPECT_LT(std::fabs(m.lat - lat), 1e-4) << jd;
        // ERFA's distance is in AU and ERFA_DAU in metres, hence the division by 1000 to compare
        // in km.
        EXPECT_LT(std::fabs(m.dist_km - r * ERFA_DAU / 1000.0), 20.0) << jd;
    }
}

TEST(LunarSeries, MatchesMeeusWorkedExample) {
    // Meeus, Astronomical Algorithms (2nd ed.), example 47.a: 1992 April 12,
    // 0h TD: geometric lambda 133.162655 deg, beta -3.229126 deg (mean
    // equinox of date), distance 368409.7 km. His series is itself good to
    // about 10", so the bound is his error plus ours.
    MoonValue m = moon_series(2448724.5);
    EXPECT_NEAR(m.lon * 180 / M_PI, 133.162655, 30.0 / 3600);
    EXPECT_NEAR(m.lat * 180 / M_PI, -3.229126, 20.0 / 3600);
    EXPECT_NEAR(m.dist_km, 368409.7, 25.0);
}

// ------------------------------------------------------ inner planets

struct LongPeriod {
    // One term is unit * amp(U) times the sine or cosine of arg(U), with both polynomials in U.
    // The unit turns the amplitude into radians for longitude and latitude and into AU for the
    // radius.
    double unit;
    std::vector<double> amp, arg;
    bool cosine;
};

// Coefficients run from the constant upwards: {2, 3, 1} at u = 2 gives 2 + 6 + 4 = 12. An empty
// list gives 0.
double poly(const std::vector<double> &c, double u) {
    double v = 0, p = 1;
    for (double x : c) { v += x * p; p *= u; }
    return v;
}

struct PlanetCase {
    const char *name;
    int erfa_body;
    // Each triple holds the byte offsets of the amplitudes, phases and frequencies, in that order,
    // as the series lambda in the test expects.
    size_t lon[3], lat[3], rad[3];
    int nlon, nlat, nrad;
    // Constant and rate of the mean longitude, in radians and radians per unit of U, and the
    // constant part of the radius in AU. The latitude has no such constant.
    double L0, n, R0;
    std::vector<LongPeriod> plon, plat, prad;
    double bound_arcsec;  // 1.5 times the published accuracy of ERFA's Plan94, plus 2"
};

const std::vector<PlanetCase> &planet_cases() {
    // The rows are filled by position, so their order must follow the struct's fields. An empty
    // list means that the coordinate has no long-period terms.
    static const std::vector<PlanetCase> cases = {
        {"Mercury", 1, {0, 200, 400}, {600, 744, 888}, {1032, 1144, 1256}, 25, 18, 14, 4.4429839, 260881.4701279, 0.395202,
         {{1e-6, {409894.2, 2435, -1408, 114, 233, -88}, {3.053817, 260878.756773, -0.001093, -0.00093, 0.00043, 0.00014}, false}},
         {}, {}, 1.5 * 4 + 2},
        {"Venus", 2, {2052, 2212, 2372}, {2532, 2580, 2628}, {2676, 2716, 2756}, 20, 6, 5, 3.2184413, 102135.2937764, 0.7235481,
         {{1e-6, {13539.7, -9570, 1987, 927, 230, -51, 10}, {0.88074, 102132.84648, 0.24082, 0.1004, 0.0355, -0.0017, -0.0151}, false},
          {1e-6, {898.9, 112.4, -170, 113, 34, -79, 56}, {0.5941, 204267.313, 0.014, 0.123, -0.146, 0.052}, false}},
         {{1e-7, {4011, -2713, 490, 290, 90}, {2.7182, 204266.568, 0.225, 0.102, 0.035}, false},
          {1e-7, {101, 26, -64}, {2.66, 306400.49, 0.45}, false}},
         {{1e-7, {48982, -34549, 7096, 3360, 890, -210}, {4.02152, 102132.84695, 0.242, 0.0994, 0.0351, -0.0013, -0.015}, true},
          {1e-7, {166, -234, 131}, {4.9, 204265.69, 0.48, 0.2}, true}},
         1.5 * 5 + 2},
        {"Mars", 4, {3168, 3648, 4128}, {4608, 4664, 4720}, {4776, 5008, 5240}, 60, 7, 29, 6.2458611, 33408.5620646, 1.529856,
         {{1e-6, {186563.7, 18135, -1332, -704, -65, -89}, {0.337967, 33405.348759, 0.031676, -0.007354, 0.001143, -0.00029, -0.0001}, false}},
         {{1e-7, {319714, -10277, 24272, -2420, -10850, 3880, 5310, -1050}, {5.339102, 33407.21879, 0.048, -0.04831, 0.01402, 0.029, -0.0073, -0.0112}, false},
          {1e-7, {29803, 1904, 1865, -60, -950, 220, 270}, {5.67694, 66812.5668, 0.0803, -0.0536, 0.0147, 0.028}, false},
          {1e-7, {3137, 472, 111, 70}, {6.0173, 100217.928, 0.093, -0.086, 0.037}, false}},
         {{1e-6, {141849.5, 13651.8, -1.23, -378, 187, -153, -73}, {3.479698, 33405.34956, 0.030669, -0.00909, 0.00223, 0.00083, -0.00048}, true},
          {1e-6, {6607.8, 1272.8, -53, -46, 14, -12, 99}, {3.81781, 66810.6991, 0.0613, -0.0182, 0.0044, 0.0012, 0.002}, true}},
         1.5 * 17 + 2},
    };
    return cases;
}

TEST(PlanetSeries, FollowErfaPlan94WithinItsAccuracy) {
    Be be{bincoef()};
    for (const PlanetCase &pc : planet_cases()) {
        for (double jd : test_dates()) {
            const double U = (jd - 2451545.0) / 3652500.0;
            // Sums n terms of one coordinate and scales by 1e-7, giving radians or AU. Sines are
            // used for the angles and cosines for the radius.
            auto series = [&](const size_t off[3], int n, bool cosine) {
                double v = 0;
                for (int i = 0; i < n; ++i) {
                    double a = be.f64(off[2] + 8 * i) * U + be.f64(off[1] + 8 * i);
                    v += (cosine ? std::cos(a) : std::sin(a)) * be.f64(off[0] + 8 * i);
                }
                return v * 1e-7;
            };
            auto longp = [&](const std::vector<LongPeriod> &ts) {
                double v = 0;
                for (auto &t : ts) {
                    double th = poly(t.arg, U);
                    v += t.unit * poly(t.amp, U) * (t.cosine ? std::cos(th) : std::sin(th));
                }
                return v;
            };
            // L grows to many turns and is left so, since angle_diff removes whole turns.
            double L = pc.L0 + pc.n * U + series(pc.lon, pc.nlon, false) + longp(pc.plon);
            double B = series(pc.lat, pc.nlat, false) + longp(pc.plat);
            double R = pc.R0 + series(pc.rad, pc.nrad, true) + longp(pc.prad);
            double pv[2][3], lon, lat, r;
            // A status other than 0 means a bad body number, a date outside the theory's span or a
            // solution that did not converge; the comparison would then mean nothing, so the test
            // stops.
            ASSERT_EQ(eraPlan94(jd, 0.0, pc.erfa_body, pv), 0);
            to_ecliptic_of_date(jd, pv[0], lon, lat, r);
            const double bound = pc.bound_arcsec * kAsToRad;
            EXPECT_LT(angle_diff(L, lon), bound) << pc.name << " " << jd;
            EXPECT_LT(std::fabs(B - lat), bound) << pc.name << " " << jd;
            // The angular bound times the radius is the length it spans there: for Mars, 27.5 arc
            // seconds at 1.5 AU is about 2.0e-4 AU.
            EXPECT_LT(std::fabs(R - r), bound * r) << pc.name << " " << jd;
        }
    }
}

// ---------------------------------------------------------------- Pluto

// The series, in the mean ecliptic and equinox of B1950.0 its constants
// belong to, turned to the J2000 ecliptic with ERFA's precession.
void pluto_j2000(double jd, double &lon, double &lat, double &r) {
    Be be{bincoef()};
    const double T = (jd - 2415020.0) / 36525.0;
    const double J = 4.166799056217249 + 52.969096952619374 * T, S = 4.6645669588867475 + 21.329909644090122 * T,
                 P = 1.6315337847666433 + 2.530029283694615 * T;
    // Maps the index of a coefficient to its angle, in the stored order. Indices 0 to 5 give P to
    // 6P, 6 to 10 give S - P to S + 3P, 14 and 15 give J - S and J - S + P, and 27 to 30 give 2J -
    // 3P to 2J.
    auto arg = [&](int i) {
        if (i <= 5) return (i + 1) * P;
        if (i <= 10) return S + (i - 7) * P;
        if (i <= 13) return 2 * S + (i - 13) * P;
        if (i <= 15) return J - S + (i - 14) * P;
        if (i <= 23) return J + (i - 19) * P;
        if (i <= 26) return J + S + (i - 27) * P;
        return 2 * J + (i - 30) * P;
    };
    double sl = 0, sb = 0, sr = 0;
    for (int i = 0; i <= 30; ++i) {
        double a = arg(i), si = std::sin(a), co = std::cos(a);
        // The three coordinates use different parts of the list: longitude stops at index 29,
        // latitude at 20, and the radius leaves out 24 to 26. The radius arrays still have slots
        // for those three, so the offset formula holds on both sides of the gap.
        if (i <= 29) sl += be.f64(6624 + 8 * i) * si + be.f64(6864 + 8 * i) * co;
        if (i <= 20) sb += be.f64(7104 + 8 * i) * si + be.f64(7272 + 8 * i) * co;
        if (i <= 23 || i >= 27) sr += be.f64(7440 + 8 * i) * si + be.f64(7688 + 8 * i) * co;
    }
    // The longitude and latitude sums are in millionths of a degree, the radius sum in millionths
    // of an AU.
    double L = 1.6283480527362661 + 2.530029283694615 * T + sl / 57.29577951308238 * 1e-6;
    double B = sb / 57.29577951308238 * 1e-6 - 0.06823249518951004, R = sr * 1e-6 + 40.724725;
    double v[3], w[3], e50[3][3], e00[3][3], m[3][3], t[3][3];
    eraS2p(L, B, R, v);
    eraEcm06(2433282.4235, 0.0, e50);
    eraEcm06(2451545.0, 0.0, e00);
    // The transpose of a rotation is its inverse, so m takes the vector from the 1950 ecliptic
    // back to ICRS and from there to the J2000 ecliptic. Swapping the factors in the product would
    // give a different rotation.
    eraTr(e50, t);
    eraRxr(e00, t, m);
    eraRxp(m, v, w);
    eraP2s(w, &lon, &lat, &r);
    lon = eraAnp(lon);
}

TEST(PlutoSeries, MatchesMeeusWorkedExample) {
    // Meeus, Astronomical Algorithms (2nd ed.), example 37.a: 1992 October
    // 13.0 TD, heliocentric, J2000 ecliptic: l 232.74071 deg, b 14.58782 deg,
    // r 29.711111 AU. The series' 27 radius terms reach about 6e-4 AU of
    // his 43.
    double lon, lat, r;
    pluto_j2000(2448908.5, lon, lat, r);
    EXPECT_NEAR(lon * 180 / M_PI, 232.74071, 2.0 / 3600);
    EXPECT_NEAR(lat * 180 / M_PI, 14.58782, 2.0 / 3600);
    EXPECT_NEAR(r, 29.711111, 6e-4);
}

// ------------------------------------------------------ drawing copies

struct Copy {
    const char *what;
    // Byte offsets of the 8-byte doubles and of their 4-byte integer copies.
    size_t dbl, fix;
    int count;
    double scale;  // double value times scale = the integer's value
    double step;   // one unit of the integer, in the integer's value
};

// The two extreme values are what clipping to 32 bits produces, so a number found at either is
// taken as clipped.
bool fits_unsaturated(int32_t v) { return v != INT32_MAX && v != INT32_MIN; }

TEST(DrawingCopies, FitTheirFormatsAndMatchTheDoublesWithinOneStep) {
    Be be{bincoef()};
    // The two integer formats: a Fract has 30 fraction bits and reaches just short of 2 in size; a
    // Fixed has 16 and reaches just short of 32768.
    const double fract = 1.0 / 1073741824.0, fixed = 1.0 / 65536.0;
    std::vector<Copy> copies;
    // Offsets of the amplitudes, phases and frequencies, as doubles and as integers, with the
    // number of terms and the divisor of the frequencies.
    struct Group { size_t d[3], i[3]; int n; double k; };
    const Group groups[] = {
        {{0, 200, 400}, {1368, 1468, 1568}, 25, 16},    {{600, 744, 888}, {1668, 1740, 1812}, 18, 16},
        {{1032, 1144, 1256}, {1884, 1940, 1996}, 14, 8}, {{2052, 2212, 2372}, {2796, 2876, 2956}, 20, 2},
        {{2532, 2580, 2628}, {3036, 3060, 3084}, 6, 1},   {{2676, 2716, 2756}, {3108, 3128, 3148}, 5, 1},
        {{3168, 3648, 4128}, {5472, 5712, 5952}, 60, 1},  {{4608, 4664, 4720}, {6192, 6220, 6248}, 7, 1},
        {{4776, 5008, 5240}, {6276, 6392, 6508}, 29, 1},
    };
    for (auto &g : groups) {
        copies.push_back({"planet amplitude", g.d[0], g.i[0], g.n, 1e-7, fract});
        copies.push_back({"planet phase", g.d[1], g.i[1], g.n, 1.0 / (2 * M_PI), fixed});
        // Frequencies are stored in turns, divided by k to suit the Fixed range. Mercury's mean
        // rate of 260881.47 radians is 41520.6 turns per unit of U, too large for a Fixed, but
        // about 2595 after division by 16.
        copies.push_back({"planet frequency", g.d[2], g.i[2], g.n, 1.0 / (2 * M_PI) / g.k, fixed});
    }
    copies.push_back({"sun longitude", 14192, 15792, 50, 1e-7, fract});
    copies.push_back({"sun radius", 14592, 15992, 50, 1e-7, fract});
    copies.push_back({"sun phase", 14992, 16192, 50, 1.0 / (2 * M_PI), fixed});
    copies.push_back({"sun frequency", 15392, 16392, 50, 1.0 / (2 * M_PI) / 4, fixed});
    copies.push_back({"moon latitude", 10192, 13392, 60, kArcsec, fract});
    copies.push_back({"moon parallax", 10672, 13632, 70, kArcsec, fract});
    copies.push_back({"moon longitude", 11232, 13912, 70, kArcsec, fract});
    const double deg = 1e-6 / 57.29577951308238;
    // The first two arrays are the longitude's sine and cosine coefficients, 30 each; the last two
    // are the latitude's, 21 each. That is why the strides change from 240 and 120 bytes to 168
    // and 84.
    for (size_t k = 0; k < 4; ++k)
        copies.push_back({"pluto angle", size_t(6624 + (k < 2 ? 240 * k : 480 + 168 * (k - 2))),
                          size_t(7936 + (k < 2 ? 120 * k : 240 + 84 * (k - 2))), k < 2 ? 30 : 21, deg, fract});
    for (auto &c : copies)
        for (int i = 0; i < c.count; ++i) {
            double d = be.f64(c.dbl + 8 * i);
            int32_t v = be.i32(c.fix + 4 * i);
            ASSERT_TRUE(std::isfinite(d)) << c.what << " " << i;
            EXPECT_TRUE(fits_unsaturated(v)) << c.what << " " << i;
            // A copy rounded to the nearest integer is off by at most half a step, and the factor
            // of 1 + 1e-9 leaves room for rounding in this comparison itself.
            EXPECT_LE(std::fabs(v * c.step - d * c.scale), 0.5 * c.step * (1 + 1e-9)) << c.what << " " << i;
        }
    // Pluto's radius copies: element 0 is built into the drawing theory.
    for (int i = 1; i < 31; ++i) {
        EXPECT_LE(std::fabs(be.i32(8344 + 4 * i) * fract - be.f64(7440 + 8 * i) * 1e-6), 0.5 * fract);
        EXPECT_LE(std::fabs(be.i32(8468 + 4 * i) * fract - be.f64(7688 + 8 * i) * 1e-6), 0.5 * fract);
    }
    // In AU these two are about 6.62 and 6.96, beyond what a Fract can hold, which is why the loop
    // above starts at 1. They are pinned here as doubles instead.
    EXPECT_DOUBLE_EQ(be.f64(7440), 6.623870849609375e6);
    EXPECT_DOUBLE_EQ(be.f64(7688), 6.9559783935546875e6);
    // The Moon's multiplier copies are the same records.
    for (size_t o = 0; o < 1600; ++o) EXPECT_EQ(bincoef()[8592 + o], bincoef()[11792 + o]) << o;
}

TEST(DrawingCopies, PhaseProductsStayInsideTheFixedRangeFrom1800To2200) {
    // FractMul(frequency, U) must not saturate for |U| up to 0.02.
    Be be{bincoef()};
    // The integer frequency arrays, each paired by position with its number of terms in the next
    // line; both must change together with the groups and the Sun's entry in the test above.
    const size_t freq[] = {1568, 1812, 1996, 2956, 3084, 3148, 5952, 6248, 6508, 16392};
    const int count[] = {25, 18, 14, 20, 6, 5, 60, 7, 29, 50};
    for (int g = 0; g < 10; ++g)
        for (int i = 0; i < count[g]; ++i) EXPECT_LT(std::fabs(double(be.i32(freq[g] + 4 * i)) * 0.02), 2147483647.0);
}

// The last array, the Sun's integer frequencies, starts at 16392 and has 50 entries of 4 bytes,
// which ends at 16592.
TEST(Bincoef, HasTheLayoutsSize) { EXPECT_EQ(bincoef().size(), 16592u); }

// ------------------------------------------------ polynomial ephemeris

struct PolyFile {
    std::vector<uint8_t> bytes;
    int32_t first, last, span, words;
    int n;
    std::vector<int> body, coef, sub;
    std::vector<uint32_t> offset;
    // The header has 18 fixed bytes, then one array after another for all n bodies: three of
    // 16-bit values and one of 32-bit offsets, 10 bytes per body. The word count at 14 is not
    // 4-byte aligned, which the bytewise reads allow.
    explicit PolyFile(const char *name) : bytes(load(name)) {
        Be be{bytes};
        first = be.i32(0);
        last = be.i32(4);
        span = be.i32(8);
        n = be.i16(12);
        words = be.i32(14);
        for (int k = 0; k < n; ++k) {
            body.push_back(be.u16(18 + 2 * k));
            coef.push_back(be.u16(18 + 2 * n + 2 * k));
            sub.push_back(be.u16(18 + 4 * n + 2 * k));
            offset.push_back(be.u32(18 + 6 * n + 4 * k));
        }
    }
    size_t header() const { return 18 + 10 * size_t(n); }
    // Whole records only; a remainder is dropped here and caught by the header test.
    size_t records() const { return (bytes.size() - header()) / (size_t(words) * 4); }
};

// Product of two numbers with 30 fraction bits, rounded to nearest with ties away from zero. The
// shift rounds down and bit 29 is the half; a negative product lying exactly on a half is left as
// shifted, since it has already moved away from zero. The result is narrowed without clamping, so
// it must be below 2 in size.
int32_t fract_mul(int32_t a, int32_t b) {
    int64_t p = int64_t(a) * b;
    int64_t r = p >> 30;
    if (((p >> 29) & 1) && !(p < 0 && (p & 0x1FFFFFFF) == 0)) ++r;
    return int32_t(r);
}

// Also rounds halves away from zero. The cast does not clamp, so x must lie within the range of a
// Fract.
int32_t to_fract(double x) { return int32_t(x >= 0 ? x * 1073741824.0 + 0.5 : x * 1073741824.0 - 0.5); }

// A record evaluated as the library's reader does: position and velocity.
bool evaluate(const PolyFile &f, int body, double jd, double unit, double pos[3], double vel[3]) {
    int k = 0;
    while (k < f.n && f.body[k] != body) ++k;
    // A body that the file does not hold, or a date outside its days, returns false and leaves pos
    // and vel as they were.
    if (k == f.n) return false;
    // The file counts days from midnight: day d begins at Julian date d + 0.5.
    double t = jd - 0.5;
    if (t < f.first || t > f.last) return false;
    // Finds the record, then the subinterval, then the place in it from -1 to 1. With a span of 32
    // days, 4 subintervals and t 45 days after the start, q is 1.40625, so the record is 1, s is
    // 1.625, i is 1 and X is 0.25.
    double q = (t - f.first) / f.span;
    size_t rec = size_t(q);
    double s = (q - double(rec)) * f.sub[k];
    int i = int(s);
    int32_t X = to_fract((s - i) * 2.0 - 1.0);
    // The factor from a derivative in X to one per day is 1 over half the subinterval's length:
    // 0.25 for 8 days. The integer division relies on the span being a multiple of the count. A
    // one-day subinterval would need 2, which a Fract cannot hold.
    int32_t scale = to_fract(1.0 / ((f.span / f.sub[k]) / 2.0));
    Be be{f.bytes};
    const int N = f.coef[k];
    // Offsets inside a record are in 4-byte words. A body's block holds its subintervals in turn,
    // each with N coefficients for x, then y, then z.
    size_t base = f.header() + rec * size_t(f.words) * 4 + (f.offset[k] + size_t(N) * i * 3) * 4;
    for (int c = 0; c < 3; ++c) {
        auto w = [&](int j) { return be.i32(base + (size_t(N) * c + j) * 4); };
        int32_t acc = 0;
        // Horner's rule from the highest power down, in integers, so that the rounding of Fract
        // arithmetic is part of what is tested. The partial sums must stay within 32 bits. The
        // constant term is added after the loop because it takes no factor of X.
        for (int j = N - 1; j >= 1; --j) acc = fract_mul(w(j) + acc, X);
        pos[c] = (acc + w(0)) / 1073741824.0 * unit;
        acc = 0;
        // The same scheme for the derivative, whose coefficients are j * w(j). The loop ends at 2,
        // since the linear coefficient becomes the constant term.
        for (int j = N - 1; j >= 2; --j) acc = fract_mul(fract_mul(w(j), scale) * j + acc, X);
        vel[c] = (acc + fract_mul(w(1), scale)) / 1073741824.0 * unit;
    }
    return true;
}

TEST(PolynomialFiles, HeadersDescribeTheirRecords) {
    for (const char *name : {"INNER.BIN", "OUTER.BIN"}) {
        PolyFile f(name);
        ASSERT_GT(f.bytes.size(), 18u) << name;
        ASSERT_GT(f.n, 0);
        uint32_t expect = 0;
        for (int k = 0; k < f.n; ++k) {
            // Blocks must follow one another without gaps. A body with 10 coefficients and 4
            // subintervals takes 3 * 10 * 4 = 120 words, and the next one starts there.
            EXPECT_EQ(f.offset[k], expect) << name;
            EXPECT_EQ(f.span % f.sub[k], 0) << name;
            expect += uint32_t(3 * f.coef[k] * f.sub[k]);
        }
        EXPECT_EQ(uint32_t(f.words), expect) << name;
        EXPECT_EQ((f.bytes.size() - f.header()) % (size_t(f.words) * 4), 0u) << name;
        // The last day ends the last record, and the files cover 1900-2100.
        EXPECT_EQ(f.last, f.first + f.span * int32_t(f.records())) << name;
        EXPECT_LE(f.first, 2415020) << name;
        EXPECT_GE(f.last, 2488434) << name;
    }
    EXPECT_EQ(PolyFile("INNER.BIN").body, (std::vector<int>{1, 2, 4, 10, 11}));
    EXPECT_EQ(PolyFile("OUTER.BIN").body, (std::vector<int>{5, 6, 7, 8, 9}));
}

TEST(PolynomialFiles, DecodedRecordsFollowErfa) {
    const PolyFile inner("INNER.BIN"), outer("OUTER.BIN");
    // Plan94's published accuracy (arc seconds, heliocentric longitude),
    // times 1.5 plus 2", as a bound on each J2000 equatorial component.
    const struct { int body; double arcsec; } planets[] = {{1, 8}, {2, 9.5}, {4, 27.5}, {5, 108.5}, {6, 123.5}, {7, 131}, {8, 18.5}};
    for (double jd : test_dates()) {
        double pos[3], vel[3];
        for (auto &p : planets) {
            // Bodies up to 4 are in the inner file, in AU; the outer file's values are in units of
            // 32 AU, so both position and velocity need that factor.
            const PolyFile &f = p.body <= 4 ? inner : outer;
            ASSERT_TRUE(evaluate(f, p.body, jd, p.body <= 4 ? 1.0 : 32.0, pos, vel)) << p.body;
            double pv[2][3];
            ASSERT_EQ(eraPlan94(jd, 0.0, p.body == 4 ? 4 : p.body, pv), 0);
            double r = eraPm(pv[0]);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(pos[c], pv[0][c], p.arcsec * kAsToRad * r) << p.body << " " << jd;
            // Plan94's velocities leave out the short-period terms, so the
            // velocity is held to the derivative of the decoded positions
            // (a fourth-order difference), within what Fract arithmetic
            // allows the reader: about 30 units of the file's scale.
            const bool in = p.body <= 4;
            const double h = in ? 0.5 : 2.0, unit = in ? 1.0 : 32.0;
            double pp[4][3], dummy[3];
            const double at[4] = {-2 * h, -h, h, 2 * h};
            // The samples reach 1 day either side for the inner file and 4 days for the outer one,
            // so the files must extend that far beyond the test dates or this stops the test.
            for (int s = 0; s < 4; ++s) ASSERT_TRUE(evaluate(f, p.body, jd + at[s], unit, pp[s], dummy));
            for (int c = 0; c < 3; ++c) {
                double d = (8 * (pp[2][c] - pp[1][c]) - (pp[3][c] - pp[0][c])) / (12 * h);
                EXPECT_NEAR(vel[c], d, 30 * unit / 1073741824.0) << p.body << " " << jd;
            }
        }
        // The geocentric Sun against ERFA's Earth, within 1e-6 AU.
        double pvh[2][3], pvb[2][3];
        eraEpv00(jd, 0.0, pvh, pvb);
        ASSERT_TRUE(evaluate(inner, 11, jd, 1.0, pos, vel));
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(pos[c], -pvh[0][c], 1e-6) << jd;
            EXPECT_NEAR(vel[c], -pvh[1][c], 1e-8) << jd;
        }
        // The Moon against ERFA's Moon98, within 20 km.
        double pm[2][3];
        eraMoon98(jd, 0.0, pm);
        ASSERT_TRUE(evaluate(inner, 10, jd, 1.0, pos, vel));
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(pos[c], pm[0][c], 20.0 / (ERFA_DAU / 1000.0)) << jd;
            EXPECT_NEAR(vel[c], pm[1][c], 1e-6) << jd;
        }
    }
}

TEST(PolynomialFiles, EveryCoefficientIsAnUnsaturatedFract) {
    for (const char *name : {"INNER.BIN", "OUTER.BIN"}) {
        PolyFile f(name);
        Be be{f.bytes};
        size_t saturated = 0;
        // Counted first and checked once per file, so a bad file gives one failure with a total,
        // not one for each word.
        for (size_t o = f.header(); o + 4 <= f.bytes.size(); o += 4) saturated += !fits_unsaturated(be.i32(o));
        EXPECT_EQ(saturated, 0u) << name;
    }
}

}  // namespace
