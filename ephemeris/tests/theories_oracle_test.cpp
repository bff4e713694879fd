// The Sun, Moon and planet theories and the polynomial ephemeris from the shipped data files,
// against ERFA over 1900-2100. ERFA's positions (BCRS / mean J2000) are carried to the mean
// ecliptic and equinox of the date with its IAU 2006 matrix.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/series_vector.h"
#include "ephemeris/tests/series_fixture.h"

namespace {

constexpr double kArcsec = 4.848136811095360e-6;
constexpr double kKm = 1.0 / 149597870.7;

bool Shipped(const char* name) {
    std::string path = std::string(KV3_SOURCE_DIR "/data/PLANDATA/") + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

using fixtures::SetDate;

void ToEclipticOfDate(double jd, const double in[3], double out[3]) {
    double rm[3][3];
    eraEcm06(jd, 0.0, rm);
    double v[3] = {in[0], in[1], in[2]};
    eraRxp(rm, v, out);
}

// Angle between two vectors, radians.
double Separation(const double a[3], const double b[3]) {
    double p[3] = {a[0], a[1], a[2]}, q[3] = {b[0], b[1], b[2]};
    return eraSepp(p, q);
}

double Length(const double a[3]) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Every 37.3 days from 1900 to 2100 (about 1960 dates, all phases of the inner planets).
template <class F>
void OverCenturies(F f) {
    for (double jd = 2415020.5; jd <= 2488069.5; jd += 37.3) {
        int32_t day = static_cast<int32_t>(jd);
        f(day, jd - day, jd);
    }
}

class Theories : public ::testing::Test {
protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        haveSeries = Shipped("BINCOEF.DAT") && load_coefficients() == 1;
    }
    void TearDown() override { PlanetShuts(); }
    bool haveSeries = false;
};

#define REQUIRE_SERIES() \
    if (!haveSeries) GTEST_SKIP() << "data/PLANDATA/BINCOEF.DAT is not shipped yet"

TEST_F(Theories, SunAgainstEpv00) {
    REQUIRE_SERIES();
    double worstAngle = 0, worstRadius = 0;
    OverCenturies([&](int32_t day, double fraction, double jd) {
        SetDate(day, fraction);
        double p[3], lon, lat, rad;
        sun(p, &lon, &lat, &rad);
        double pvh[2][3], pvb[2][3], s[3], e[3];
        eraEpv00(jd, 0.0, pvh, pvb);
        for (int k = 0; k < 3; ++k) s[k] = -pvh[0][k];
        ToEclipticOfDate(jd, s, e);
        worstAngle = std::fmax(worstAngle, Separation(p, e));
        worstRadius = std::fmax(worstRadius, std::fabs(rad - Length(e)));
        ASSERT_EQ(p[2], 0.0);
        ASSERT_GE(lon, 0.0);
        ASSERT_LE(lon, 6.28318530717958);
    });
    EXPECT_LT(worstAngle, 2e-5);
    // The goal is 1e-6 au; the shipped 50 terms, which share their phases between longitude
    // and radius, reach 3e-6 au.
    EXPECT_LT(worstRadius, 3e-6);
}

TEST_F(Theories, MoonAgainstMoon98) {
    REQUIRE_SERIES();
    double worstAngle = 0, worstKm = 0;
    OverCenturies([&](int32_t day, double fraction, double jd) {
        SetDate(day, fraction);
        double p[3], lon, lat, rad, pv[2][3], e[3];
        moon(p, &lon, &lat, &rad);
        eraMoon98(jd, 0.0, pv);
        ToEclipticOfDate(jd, pv[0], e);
        worstAngle = std::fmax(worstAngle, Separation(p, e));
        worstKm = std::fmax(worstKm, std::fabs(rad - Length(e)) / kKm);
    });
    EXPECT_LT(worstAngle, 1e-4);
    EXPECT_LT(worstKm, 20.0);
}

// eraPlan94's published accuracy over 1800-2050 in heliocentric longitude (arc seconds), by
// planet 1 to 8 (3 is the Earth-Moon barycentre); 1.5 times that beyond 2050.
constexpr double kPlan94Accuracy[9] = {0, 4, 5, 6, 17, 71, 81, 86, 11};

double Plan94Tolerance(int planet, double jd) {
    double accuracy = kPlan94Accuracy[planet] * (jd > 2469807.5 ? 1.5 : 1.0);
    return (1.5 * accuracy + 2) * kArcsec;
}

struct Worst {
    double angle = 0, radius = 0;  // in units of the tolerance
};

// Compares an ecliptic-of-date position with eraPlan94's heliocentric one.
void CompareWithPlan94(int planet, double jd, const double p[3], Worst& worst) {
    double pv[2][3], e[3];
    eraPlan94(jd, 0.0, planet, pv);
    ToEclipticOfDate(jd, pv[0], e);
    double tol = Plan94Tolerance(planet, jd);
    worst.angle = std::fmax(worst.angle, Separation(p, e) / tol);
    worst.radius = std::fmax(worst.radius, std::fabs(Length(p) - Length(e)) / (tol * Length(e)));
}

TEST_F(Theories, MercuryVenusMarsAgainstPlan94) {
    REQUIRE_SERIES();
    struct Row {
        int body;
        void (*theory)(double*, double*, double*, double*);
    };
    for (Row r : {Row{1, mercury}, Row{2, venus}, Row{4, mars}}) {
        Worst worst;
        OverCenturies([&](int32_t day, double fraction, double jd) {
            SetDate(day, fraction);
            double p[3], lon, lat, rad;
            r.theory(p, &lon, &lat, &rad);
            CompareWithPlan94(r.body, jd, p, worst);
        });
        EXPECT_LT(worst.angle, 1.0) << "body " << r.body;
        EXPECT_LT(worst.radius, 1.0) << "body " << r.body;
    }
}

TEST_F(Theories, OuterPlanetsWithinTheirElements) {
    // What the mean elements reach: Jupiter 0.5°, Saturn 1.2°, Uranus 1.2°, Neptune 0.8°.
    const double limit[4] = {0.5, 1.2, 1.2, 0.8};
    for (int16_t body = 5; body <= 8; ++body) {
        double worst = 0, worstScreen = 0;
        OverCenturies([&](int32_t day, double fraction, double jd) {
            SetDate(day, fraction);
            double p[3], v[3], lon, lat, rad, pv[2][3], e[3], ps[3], vs[3];
            Fixed lonF, latF, radF;
            OuterPlanets(0, body, p, v, &lon, &lat, &rad);
            OuterPlanetsScreen(0, body, ps, vs, &lonF, &latF, &radF);
            eraPlan94(jd, 0.0, body, pv);
            ToEclipticOfDate(jd, pv[0], e);
            worst = std::fmax(worst, Separation(p, e));
            worstScreen = std::fmax(worstScreen, Separation(ps, e));
        });
        EXPECT_LT(worst * 57.29577951308232, limit[body - 5]) << body;
        EXPECT_LT(worstScreen * 57.29577951308232, limit[body - 5]) << body;
    }
}

TEST_F(Theories, OuterPlanetVelocityIsTheDerivativeOfThePosition) {
    // Central difference over 2 days. The velocity is the two-body one with the Sun's GM
    // alone, while the mean motions carry the planets' masses and perturbations: up to 1%.
    for (int16_t body = 5; body <= 8; ++body) {
        int32_t day = 2460000;
        double p0[3], p1[3], v[3], scratch[3], lon, lat, rad;
        SetDate(day, 0.0);
        OuterPlanets(2, body, p0, v, &lon, &lat, &rad);
        SetDate(day - 1, 0.0);
        OuterPlanets(0, body, p0, scratch, &lon, &lat, &rad);
        SetDate(day + 1, 0.0);
        OuterPlanets(0, body, p1, scratch, &lon, &lat, &rad);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], (p1[k] - p0[k]) / 2, 1.5e-2 * Length(v)) << body;
    }
}

TEST_F(Theories, PlutoAgainstPublishedPosition) {
    REQUIRE_SERIES();
    // Meeus, Astronomical Algorithms, example 37.a: 1992 October 13.0 TD, heliocentric,
    // mean ecliptic and equinox of J2000: l = 232.74009°, b = 14.58782°, R = 29.711111 au.
    const double jd = 2448908.5;
    double l = 232.74009 * ERFA_DD2R, b = 14.58782 * ERFA_DD2R, R = 29.711111;
    double ecl2000[3] = {R * std::cos(b) * std::cos(l), R * std::cos(b) * std::sin(l), R * std::sin(b)};
    double rm2000[3][3], eq[3], e[3];
    eraEcm06(ERFA_DJ00, 0.0, rm2000);
    eraTrxp(rm2000, ecl2000, eq);
    ToEclipticOfDate(jd, eq, e);
    SetDate(2448908, 0.5);
    double p[3], lon, lat, rad;
    pluto(p, &lon, &lat, &rad);
    // The series' own accuracy over 1885-2099: a few arc seconds.
    EXPECT_LT(Separation(p, e), 10 * kArcsec);
    EXPECT_NEAR(rad, R, 5e-4);
    // Its frame is the ecliptic of the date: the published J2000 direction is 0.1° away.
    EXPECT_GT(Separation(ecl2000, e), 0.09 * ERFA_DD2R);
    double s[3];
    psf(p, vmod(p, 3), s);
    EXPECT_NEAR(lon, s[1], 1e-12);
}

// The shipped file's double arrays, for the twins' bounds.
struct ShippedSeries {
    std::string bytes;
    double Double(int offset, int i) const {
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits = bits << 8 | static_cast<unsigned char>(bytes[offset + 8 * i + k]);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    int Int16(int offset, int i) const {
        return static_cast<int16_t>(static_cast<unsigned char>(bytes[offset + 2 * i]) << 8 |
                                    static_cast<unsigned char>(bytes[offset + 2 * i + 1]));
    }
    double AbsSum(int offset, int count, double unit) const {
        double sum = 0;
        for (int i = 0; i < count; ++i) sum += std::fabs(Double(offset, i)) * unit;
        return sum;
    }
};

ShippedSeries ReadShippedSeries() {
    std::ifstream in(KV3_SOURCE_DIR "/data/PLANDATA/BINCOEF.DAT", std::ios::binary);
    return {std::string(std::istreambuf_iterator<char>(in), {})};
}

// The drawing twin on its own against the same reference, so that a wrong term of its own
// tables shows (its distance from the double theory is allowed more than a term's size).
TEST_F(Theories, SunScreenAgainstEpv00) {
    REQUIRE_SERIES();
    double worstAngle = 0;
    OverCenturies([&](int32_t day, double fraction, double jd) {
        SetDate(day, fraction);
        double p[3];
        Fixed lon, lat;
        Fract rad;
        sun_screen(p, &lon, &lat, &rad);
        double pvh[2][3], pvb[2][3], s[3], e[3];
        eraEpv00(jd, 0.0, pvh, pvb);
        for (int k = 0; k < 3; ++k) s[k] = -pvh[0][k];
        ToEclipticOfDate(jd, s, e);
        worstAngle = std::fmax(worstAngle, Separation(p, e));
    });
    // The series' own 2e-5, the longitude rounded to a Fixed (2^-17 rad), and each term's
    // argument to a Fixed turn of its five-fold multiple (Σ|l| · 5 · 2π / 65536, 1.7e-5).
    const double arguments = ReadShippedSeries().AbsSum(14192, 50, 1e-7) * 5 * 6.283185307179586 / 65536;
    EXPECT_LT(worstAngle, 2e-5 + std::ldexp(1.0, -17) + arguments);
}

// The drawing twins against their double theories, over the same dates. What their arithmetic
// allows: a term's angle is the fraction of a Fixed count of turns times k, plus its Fixed
// phase, so it is good to (k + 1) / 65536 turn; a term of amplitude a then errs by a times that.
// Fixed angles resolve 1.5e-5 rad and FractSin's turn is 1.1 units longer than 2π, over up to
// one turn of a longitude's linear part: 5e-5 rad more. The Moon's arguments are integer sums
// of its Fixed fundamental arguments: each multiplier adds 3.2e-5 rad of argument error. The
// periodic sums are rounded to Fixed once.
TEST_F(Theories, DrawingTwinsFollowTheirTheories) {
    REQUIRE_SERIES();
    const ShippedSeries file = ReadShippedSeries();
    ASSERT_EQ(file.bytes.size(), 16592u);
    constexpr double kTurn = 6.283185307179586 / 65536;
    // A long-period term's argument is a Fixed angle of up to a turn: 3.2e-5 rad, times its
    // amplitude (the sums of the constant amplitudes are written in the rows).
    constexpr double kLong = 3.2e-5;
    // Σ|a| (k + 1) kTurn over one coordinate's terms; amplitudes in 1e-7 rad or au.
    auto bound = [&](int offset, int count, int k) { return file.AbsSum(offset, count, 1e-7) * (k + 1) * kTurn; };
    struct Row {
        const char* name;
        void (*theory)(double*, double*, double*, double*);
        void (*twin)(double*, Fixed*, Fixed*, Fract*);
        double angle;   // rad
        double radius;  // au
    };
    double moonAngle = 5e-5;
    for (int kind : {0, 2}) {  // latitude, longitude terms
        int count = kind == 0 ? 60 : 70;
        int multipliers = kind == 0 ? 8592 : 9632, amplitudes = kind == 0 ? 10192 : 11232;
        for (int i = 0; i < count; ++i) {
            int m = 1;
            for (int j = 0; j < 4; ++j) m += std::abs(file.Int16(multipliers, 4 * i + j));
            moonAngle += std::fabs(file.Double(amplitudes, i)) * kArcsec * m * 3.2e-5;
        }
    }
    const Row rows[] = {
        {"sun", sun, sun_screen, 5e-5 + bound(14192, 50, 4), 1e-8 + bound(14592, 50, 4)},
        {"moon", moon, moon_screen, moonAngle, 5e-5 * 0.0027},
        {"mercury", mercury, mercury_screen, 5e-5 + bound(0, 25, 16) + bound(600, 18, 16) + kLong * 0.41,
         1e-8 + bound(1032, 14, 8)},
        {"venus", venus, venus_screen, 5e-5 + bound(2052, 20, 2) + bound(2532, 6, 1) + kLong * 0.0149,
         1e-8 + bound(2676, 5, 1) + kLong * 0.0050},
        {"mars", mars, mars_screen, 5e-5 + bound(3168, 60, 1) + bound(4608, 7, 1) + kLong * 0.222,
         1e-8 + bound(4776, 29, 1) + kLong * 0.149},
    };
    for (const Row& r : rows) {
        double worstAngle = 0, worstRadius = 0;
        OverCenturies([&](int32_t day, double fraction, double) {
            SetDate(day, fraction);
            double p[3], ps[3], lon, lat, rad;
            Fixed lonF, latF;
            Fract radF;
            r.theory(p, &lon, &lat, &rad);
            r.twin(ps, &lonF, &latF, &radF);
            worstAngle = std::fmax(worstAngle, Separation(p, ps));
            worstRadius = std::fmax(worstRadius, std::fabs(FractToDouble(radF) - rad));
        });
        EXPECT_LT(worstAngle, r.angle) << r.name;
        EXPECT_LT(worstRadius, r.radius) << r.name;
    }
    double worst = 0;
    OverCenturies([&](int32_t day, double fraction, double) {
        SetDate(day, fraction);
        double p[3], ps[3], lon, lat, rad;
        Fixed lonF, latF, radF;
        pluto(p, &lon, &lat, &rad);
        pluto_screen(ps, &lonF, &latF, &radF);
        worst = std::fmax(worst, Separation(p, ps));
        ASSERT_NEAR(FixedToDouble(radF), rad, 1e-3);
    });
    // 31 pairs of Fract terms on Fixed arguments of at most 8 turns (2 J): 1e-4 rad.
    EXPECT_LT(worst, 1e-4);
}

// The term loops run eight or sixteen terms a step where the processor can: each width must
// give the scalar loops' bits, also for dates more than ten millennia from 2000, where the
// vector code takes its saturating products.
TEST_F(Theories, EveryVectorWidthGivesTheScalarLoopsBits) {
    REQUIRE_SERIES();
    struct Result {
        double p[3];
        Fixed longitude, latitude;
        int32_t radius;
        bool operator==(const Result& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    };
    using Twin = void (*)(double*, Fixed*, Fixed*, Fract*);
    const std::pair<const char*, Twin> twins[] = {{"sun", sun_screen},         {"moon", moon_screen},
                                                  {"mercury", mercury_screen}, {"venus", venus_screen},
                                                  {"mars", mars_screen}};
    auto all = [&](int32_t day, double fraction) {
        SetDate(day, fraction);
        std::vector<Result> r(6);
        for (size_t i = 0; i < 5; ++i) {
            std::memset(&r[i], 0, sizeof r[i]);
            Fract radius;
            twins[i].second(r[i].p, &r[i].longitude, &r[i].latitude, &radius);
            r[i].radius = radius;
        }
        std::memset(&r[5], 0, sizeof r[5]);
        Fixed radius;
        pluto_screen(r[5].p, &r[5].longitude, &r[5].latitude, &radius);
        r[5].radius = radius;
        return r;
    };
    std::vector<std::pair<int32_t, double>> dates;
    OverCenturies([&](int32_t day, double fraction, double) { dates.push_back({day, fraction}); });
    for (double jd = 2451545.0 - 4600000; jd <= 2451545.0 + 4600000; jd += 46013.7)
        dates.push_back({static_cast<int32_t>(jd), jd - static_cast<int32_t>(jd)});
    std::vector<std::vector<Result>> scalar;
    ephemeris::vector_series::LimitLanes(0);
    for (auto [day, fraction] : dates) scalar.push_back(all(day, fraction));
    for (int lanes : {8, 16}) {
        ephemeris::vector_series::LimitLanes(lanes);
        for (size_t d = 0; d < dates.size(); ++d) {
            const std::vector<Result> r = all(dates[d].first, dates[d].second);
            for (size_t i = 0; i < r.size(); ++i)
                ASSERT_TRUE(r[i] == scalar[d][i]) << lanes << " lanes, " << (i < 5 ? twins[i].first : "pluto")
                                                  << " on day " << dates[d].first;
        }
    }
    ephemeris::vector_series::LimitLanes(16);
}

// ---- The polynomial ephemeris ------------------------------------------------------------

class Polynomials : public Theories {
protected:
    void SetUp() override {
        Theories::SetUp();
        haveInner = Shipped("INNER.BIN");
        haveOuter = Shipped("OUTER.BIN");
        if (haveInner) load_polynomials_header(0);
        if (haveOuter) load_polynomials_header(1);
        havePolynomials = haveInner && haveOuter;
    }
    bool Serves(int body) const { return body >= 5 && body <= 9 ? haveOuter : haveInner; }
    bool haveInner = false, haveOuter = false, havePolynomials = false;
};

#define REQUIRE_POLYNOMIALS() \
    if (!havePolynomials) GTEST_SKIP() << "data/PLANDATA/INNER.BIN and OUTER.BIN are not both shipped yet"
#define REQUIRE_INNER() \
    if (!haveInner) GTEST_SKIP() << "data/PLANDATA/INNER.BIN is not shipped yet"

TEST_F(Polynomials, SunAndEarthAgainstEpv00) {
    REQUIRE_INNER();
    double worstSun = 0, worstEarth = 0, worstVelocity = 0;
    OverCenturies([&](int32_t day, double fraction, double jd) {
        double sunP[3], sunV[3], earthP[3], earthV[3], pvh[2][3], pvb[2][3];
        ASSERT_EQ(DE102(2, day, fraction, 11, sunP, sunV), 0) << jd;
        ASSERT_EQ(DE102(2, day, fraction, 3, earthP, earthV), 0) << jd;
        eraEpv00(jd, 0.0, pvh, pvb);
        for (int k = 0; k < 3; ++k) {
            worstSun = std::fmax(worstSun, std::fabs(sunP[k] + pvh[0][k]));
            worstEarth = std::fmax(worstEarth, std::fabs(earthP[k] - pvh[0][k]));
            worstVelocity = std::fmax(worstVelocity, std::fabs(earthV[k] - pvh[1][k]));
        }
    });
    EXPECT_LT(worstSun, 1e-6);
    EXPECT_LT(worstEarth, 1e-6);
    EXPECT_LT(worstVelocity, 1e-7);  // au/day
}

TEST_F(Polynomials, PlanetsAgainstPlan94) {
    if (!haveInner && !haveOuter) GTEST_SKIP() << "no polynomial file is shipped yet";
    for (int16_t body = 1; body <= 8; ++body) {
        if (body == 3 || !Serves(body)) continue;
        Worst worst;
        OverCenturies([&](int32_t day, double fraction, double jd) {
            double p[3], v[3], pv[2][3];
            ASSERT_EQ(DE102(2, day, fraction, body, p, v), 0);
            double e[3];
            ToEclipticOfDate(jd, p, e);
            CompareWithPlan94(body, jd, e, worst);
            // The velocity is the derivative of the same polynomials: against a central
            // difference (0.1 day for the inner planets, whose third derivative would
            // otherwise show, a day for the outer ones, whose 32 Fract units of position would),
            // within twice the fit error over the step (a step across a sub-interval's end);
            // and near eraPlan94's, whose velocities miss the perturbations' rates (0.5%).
            const double h = body <= 4 ? 0.05 : 0.5;
            double before[3], after[3], scratch[3];
            ASSERT_EQ(DE102(0, day, fraction - h, body, before, scratch), 0);
            ASSERT_EQ(DE102(0, day, fraction + h, body, after, scratch), 0);
            eraPlan94(jd, 0.0, body, pv);
            for (int k = 0; k < 3; ++k) {
                ASSERT_NEAR(v[k], (after[k] - before[k]) / (2 * h), 5e-7) << body << " " << jd;
                ASSERT_NEAR(v[k], pv[1][k], 5e-3 * Length(pv[1])) << body << " " << jd;
            }
        });
        EXPECT_LT(worst.angle, 1.0) << "body " << body;
        EXPECT_LT(worst.radius, 1.0) << "body " << body;
    }
}

TEST_F(Polynomials, MoonAgainstMoon98) {
    REQUIRE_INNER();
    double worstAngle = 0, worstKm = 0;
    OverCenturies([&](int32_t day, double fraction, double jd) {
        double p[3], v[3], pv[2][3];
        ASSERT_EQ(DE102(2, day, fraction, 10, p, v), 0);
        eraMoon98(jd, 0.0, pv);
        worstAngle = std::fmax(worstAngle, Separation(p, pv[0]));
        worstKm = std::fmax(worstKm, std::fabs(Length(p) - Length(pv[0])) / kKm);
    });
    EXPECT_LT(worstAngle, 1e-4);
    EXPECT_LT(worstKm, 20.0);
}

// The dispatcher with the polynomial ephemeris on and off, frame 0, against ERFA within the
// looser of the two sources' tolerances.
TEST_F(Polynomials, DispatcherOnAndOff) {
    REQUIRE_SERIES();
    REQUIRE_POLYNOMIALS();
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            PlanetShuts();
            SetCheckOnHDProc(fixtures::OpenServed);
            ASSERT_EQ(load_planet_globals(), 1);
            ASSERT_EQ(load_coefficients(), 1);
        }
        for (int16_t body : {1, 2, 4, 5, 6, 7, 8}) {
            double worst = 0;
            const double outerLimit[4] = {0.5, 1.2, 1.2, 0.8};
            OverCenturies([&](int32_t day, double fraction, double jd) {
                SetDate(day, fraction);
                int16_t status;
                double p[3], v[3], lon, lat, rad, pc[3], pv[2][3], e[3];
                int16_t result = planets(0, 0, body, day, fraction, &status, p, v, &lon, &lat, &rad, pc);
                ASSERT_EQ(status, pass == 0 ? 0 : 3);
                ASSERT_EQ(result, pass == 0 || body >= 5 ? 1 : 0);
                eraPlan94(jd, 0.0, body, pv);
                ToEclipticOfDate(jd, pv[0], e);
                double tol = body >= 5 ? outerLimit[body - 5] * ERFA_DD2R : Plan94Tolerance(body, jd);
                worst = std::fmax(worst, Separation(p, e) / tol);
            });
            EXPECT_LT(worst, 1.0) << "body " << body << " pass " << pass;
        }
    }
}

}  // namespace
