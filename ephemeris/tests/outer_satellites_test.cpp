// The satellite theories of Jupiter (18 to 29), Saturn, Uranus, Neptune and Pluto: drawing twins
// against their double versions, velocities against the motion of the positions, the frame
// reuse, the outputs left alone, and published orbit sizes and periods.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "ephemeris/core/series_vector.h"
#include "ephemeris/tests/satellite_fixture.h"

namespace {

constexpr double kAuKm = 149597870.7;
constexpr double kTwoPi = 6.283185307179586;

double Length(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
double Distance(const double a[3], const double b[3]) {
    double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return Length(d);
}
double Angle(const double a[3], const double b[3]) {
    double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(Length(c), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

using fixtures::Satellite;
using fixtures::SetEclipticOfDate;
void At(bool screen, int16_t body, double jd, double p[3], double v[3]) {
    fixtures::SatelliteAt(screen, body, jd, p, v);
}

using OuterSatellites = fixtures::SatelliteTheories;

constexpr double kDates[] = {2415020.5,  2433282.5, 2444239.5,  2451545.0,
                             2455197.25, 2460676.5, 2469807.75, 2488069.5};

TEST_F(OuterSatellites, DrawingTwinsStayWithinOnePercentOfTheOrbit) {
    for (int16_t body = 18; body <= 46; ++body) {
        for (double jd : kDates) {
            double p[3], v[3], ps[3], vs[3];
            At(false, body, jd, p, v);
            At(true, body, jd, ps, vs);
            const double r = Length(p);
            EXPECT_LT(Distance(p, ps), 0.01 * r) << "body " << body << " jd " << std::fixed << jd;
            EXPECT_LT(Distance(v, vs), 0.02 * Length(v))
                << "body " << body << " jd " << std::fixed << jd;
        }
    }
}

TEST_F(OuterSatellites, HyperionsTwinTakesThePeriapsisTermWithTheSameArgument) {
    // The 0.1507° term of ϖ with sin L instead of sin θ moves the twin by up to 0.1% of the
    // orbit; with the same argument only the fixed-point rounding remains.
    double worst = 0;
    for (double jd = 2451545.0; jd < 2451545.0 + 700; jd += 7.3) {
        double p[3], v[3], ps[3], vs[3];
        At(false, 36, jd, p, v);
        At(true, 36, jd, ps, vs);
        worst = std::fmax(worst, Distance(p, ps) / Length(p));
    }
    EXPECT_LT(worst, 2e-4);
}

TEST_F(OuterSatellites, VelocitiesFollowThePositions) {
    // Central differences over ±0.0005 day (±0.001 for the fast inner satellites' twins).
    // The theories give two-body velocities for moving elements and for the planet's GM
    // alone (Charon's orbit needs the system's GM, 12% more), so the bound is loose, but a
    // sign change left off the velocity is off by twice a component.
    for (int16_t body = 18; body <= 46; ++body) {
        for (double jd : {2447890.5, 2451545.0, 2458849.5}) {
            const double h = 0.0005;
            double p0[3], p1[3], v[3], scratch[3];
            At(false, body, jd - h, p0, scratch);
            At(false, body, jd + h, p1, scratch);
            At(false, body, jd, scratch, v);
            double fd[3] = {(p1[0] - p0[0]) / (2 * h), (p1[1] - p0[1]) / (2 * h),
                            (p1[2] - p0[2]) / (2 * h)};
            const double tolerance = body == 46 ? 0.08 : 0.02;
            EXPECT_LT(Distance(v, fd), tolerance * Length(fd))
                << "body " << body << " jd " << std::fixed << jd;
            double vs[3];
            At(true, body, jd, scratch, vs);
            EXPECT_LT(Distance(vs, fd), (tolerance + 0.02) * Length(fd)) << "twin, body " << body;
        }
    }
}

TEST_F(OuterSatellites, ReusedFramesGiveWhatRebuiltFramesGive) {
    const int32_t day = 2455555;
    const double fraction = 0.375;
    for (bool screen : {false, true}) {
        for (int16_t first : {18, 30, 39}) {
            for (int16_t second = first; second <= (first == 18   ? 29
                                                    : first == 30 ? 38
                                                                  : 43);
                 ++second) {
                double p0[3], v0[3], p1[3], v1[3], scratch[3];
                SetEclipticOfDate(2440000, 0.5);
                Satellite(screen, 0, 2, first, 2440000, 0.5, scratch,
                          scratch);  // frames of another instant
                SetEclipticOfDate(day, fraction);
                Satellite(screen, 0, 2, second, day, fraction, p0, v0);
                Satellite(screen, 0, 2, first, day, fraction, scratch, scratch);
                Satellite(screen, 1, 2, second, day, fraction, p1, v1);
                EXPECT_EQ(0, std::memcmp(p0, p1, sizeof p0)) << screen << " " << second;
                EXPECT_EQ(0, std::memcmp(v0, v1, sizeof v0)) << screen << " " << second;
            }
        }
    }
}

// One instant's satellites share their time arguments and common terms; a call at another
// instant (another day with the same fraction, another fraction of the same day), or after a
// reload, must give what the same call gives in a library that shares nothing.
TEST_F(OuterSatellites, SharedInstantsGiveWhatUnsharedCallsGive) {
    struct Call {
        int16_t body;
        int32_t day;
        double fraction;
    };
    const double later = 0.625;
    const Call calls[] = {
        {39, 2455555, 0.375}, {40, 2455555, 0.375},  {41, 2455555, later}, {42, 2455556, 0.375},
        {43, 2455556, 0.375}, {39, 2444239, 0.5},    {40, 2455555, 0.375}, {43, 2455555, later},
        {30, 2455555, 0.375}, {31, 2455555, 0.375},  {32, 2455555, later}, {36, 2455556, later},
        {33, 2455556, later}, {34, 2433282, 0.4234}, {35, 2455555, 0.375}, {38, 2455555, 0.375},
        {37, 2469807, 0.75},  {41, 2469807, 0.75},   {36, 2469807, 0.75},  {42, 2100000, 0.125},
        {31, 2100000, 0.125}, {40, 2100000, 0.125},  {30, 2455556, 0.375}, {39, 2455556, 0.375},
    };
    const auto reload = [] {
        PlanetShuts();
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
    };
    for (bool screen : {false, true}) {
        double expected[std::size(calls)][6];
        ephemeris::moons::ShareInstants(false);
        reload();
        for (size_t k = 0; k < std::size(calls); ++k) {
            SetEclipticOfDate(calls[k].day, calls[k].fraction);
            Satellite(screen, 0, 2, calls[k].body, calls[k].day, calls[k].fraction, expected[k],
                      expected[k] + 3);
        }
        ephemeris::moons::ShareInstants(true);
        for (int round = 0; round < 2; ++round) {
            reload();
            for (size_t k = 0; k < std::size(calls); ++k) {
                // Halfway through the second round the data are loaded again.
                if (round == 1 && k == std::size(calls) / 2) reload();
                double got[6];
                SetEclipticOfDate(calls[k].day, calls[k].fraction);
                Satellite(screen, 0, 2, calls[k].body, calls[k].day, calls[k].fraction, got,
                          got + 3);
                EXPECT_EQ(0, std::memcmp(got, expected[k], sizeof got))
                    << screen << " call " << k << " body " << calls[k].body;
            }
        }
    }
}

// Dates every `step` days over 1900-2100 and 200 more up to 12,600 years away, where the
// arguments run through many turns.
std::vector<double> CenturiesAndFarDates(double step) {
    std::vector<double> dates;
    for (double jd = 2415020.5; jd < 2488070; jd += step) dates.push_back(jd);
    for (double jd = 2451545.0 - 4600000; jd <= 2451545.0 + 4600000; jd += 46013.7) dates.push_back(jd);
    return dates;
}

// Where the processor has vectors, Saturn's satellites reduce their angles in degrees four lanes
// at a time, Rhea's and Hyperion's drawing twins take their arguments' sines and cosines in
// lanes, Mimas to Dione share theirs once an instant, and Uranus' forms every argument's, and with
// them every satellite's sums, at once for a shared instant; each satellite must keep the scalar
// steps' bits, also far from the epoch, where the arguments run through many turns.
TEST_F(OuterSatellites, ArgumentLanesGiveTheScalarStepsBits) {
    const int16_t bodies[] = {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43};
    const std::vector<double> dates = CenturiesAndFarDates(37.31);
    const auto all = [&](std::vector<double>& out) {
        for (double jd : dates)
            for (int16_t body : bodies) {
                double p[3], v[3];
                At(true, body, jd, p, v);
                out.insert(out.end(), {p[0], p[1], p[2], v[0], v[1], v[2]});
            }
    };
    ephemeris::moons::ShareInstants(true);
    std::vector<double> scalar, lanes;
    ephemeris::vector_series::LimitLanes(0);
    all(scalar);
    ephemeris::vector_series::LimitLanes(16);
    all(lanes);
    ASSERT_EQ(scalar.size(), lanes.size());
    const size_t perDate = 6 * std::size(bodies);
    for (size_t k = 0; k < scalar.size(); ++k)
        ASSERT_EQ(0, std::memcmp(&scalar[k], &lanes[k], sizeof(double)))
            << "body " << bodies[k / 6 % std::size(bodies)] << " on JD " << dates[k / perDate]
            << " component " << k % 6;
}

// The frame products (matrix by matrix and matrix by vector) skip fixed::Mul's saturation where
// no product can reach it; on both sides of that limit, and wherever a product saturates, they
// must give fixed::Mul's bits.
TEST(SatelliteFrames, ProductsGiveTheSaturatingProductsBits) {
    using ephemeris::moons::kMatrixLimit;
    const int32_t m = static_cast<int32_t>(kMatrixLimit);
    const int32_t edges[] = {INT32_MIN,  INT32_MIN + 1, -m - 1, -m,    -0x40000000, -1,        0, 1,
                             0x3FFFFFFF, 0x40000000,    m,      m + 1, 0x7FFFFFFE,  0x7FFFFFFF};
    uint64_t seed = 0x9E3779B97F4A7C15u;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int32_t>(seed >> 32);
    };
    const auto edge = [&] { return edges[static_cast<uint32_t>(next()) % std::size(edges)]; };
    int fast = 0, saturated = 0;
    for (int round = 0; round < 40000; ++round) {
        Fract A[9], B[9];
        // Mostly within the limit, as rotations are; edges and whole-range values now and then.
        const int32_t scale = round % 3 == 0 ? 1 : 2;
        for (Fract* M : {A, B})
            for (int k = 0; k < 9; ++k) M[k] = next() % 9 == 0 ? edge() : next() / scale;
        // Every fourth A a turn about the first axis, or one entry short of it.
        if (round % 4 == 1) {
            A[0] = 0x40000000;
            A[1] = A[2] = A[3] = A[6] = 0;
            if (round % 40 == 1) A[1 + static_cast<uint32_t>(next()) % 3] = next() % 2 ? 1 : -1;
            if (round % 40 == 21) A[0] = 0x3FFFFFFF;
        }
        Fract want[9], got[9];
        ephemeris::fixed::MatMat3(A, B, want);
        ephemeris::moons::MatMat3(A, B, got);
        EXPECT_EQ(0, std::memcmp(want, got, sizeof want)) << round;
        const Fract v[3] = {B[0], B[3], B[6]};
        Fract wantV[3], gotV[3];
        ephemeris::fixed::MatVec3(A, v, wantV);
        ephemeris::moons::MatVec3(A, v, gotV);
        EXPECT_EQ(0, std::memcmp(wantV, gotV, sizeof wantV)) << round;
        fast += ephemeris::moons::Within(A, 9, kMatrixLimit) &&
                ephemeris::moons::Within(B, 9, kMatrixLimit);
        bool saturates = false;
        for (int k = 0; k < 9; ++k) {
            const int64_t exact = static_cast<int64_t>(A[k]) * B[(k % 3) * 3];
            saturates |= exact >= (int64_t{1} << 61) || exact < -(int64_t{1} << 61);
        }
        saturated += saturates;
    }
    EXPECT_GT(fast, 1000);
    EXPECT_GT(saturated, 100);
    // The limit itself is in, one past it out.
    for (int32_t x : {m, -m}) EXPECT_TRUE(ephemeris::moons::Within(&x, 1, kMatrixLimit)) << x;
    for (int32_t x : {m + 1, -m - 1, INT32_MIN})
        EXPECT_FALSE(ephemeris::moons::Within(&x, 1, kMatrixLimit)) << x;
    // −1 × −2 saturates, 1 × −2 does not.
    const Fract A[9] = {-0x40000000, 0, 0, 0, 0x40000000, 0, 0, 0, 0x40000000};
    const Fract B[9] = {INT32_MIN, 0, 0, 0, INT32_MIN, 0, 0, 0, 0x7FFFFFFF};
    Fract C[9];
    ephemeris::moons::MatMat3(A, B, C);
    EXPECT_EQ(C[0], 0x7FFFFFFF);
    EXPECT_EQ(C[4], INT32_MIN);
    EXPECT_EQ(C[8], 0x7FFFFFFF);
    const Fract v[3] = {INT32_MIN, INT32_MIN, 0x7FFFFFFF};
    Fract w[3];
    ephemeris::moons::MatVec3(A, v, w);
    EXPECT_EQ(w[0], 0x7FFFFFFF);
    EXPECT_EQ(w[1], INT32_MIN);
    EXPECT_EQ(w[2], 0x7FFFFFFF);
    // The products' conversion to double: x / 2^30 exactly, whichever way it is formed.
    for (int round = 0; round < 100000; ++round) {
        const Fract x = round < static_cast<int>(std::size(edges)) ? edges[round] : next();
        EXPECT_EQ(ephemeris::moons::ToDoubleInRegister(x), std::ldexp(static_cast<double>(x), -30))
            << x;
    }
}

// The arguments' reductions in lanes must give Remainder's (fmod's) bits, divided by d (degrees
// to radians) and rounded to Fixed: on both sides of every step the quotient's estimate may be
// off by, at zeros of either sign, up to 2^40·m, beyond which (and at NaN and the infinities)
// they decline and write nothing.
TEST(SatelliteArguments, RemainderLanesGiveTheScalarBits) {
#ifdef EPHEMERIS_X86_INTRINSICS
    if (!ephemeris::moons::HasFusedLanes()) GTEST_SKIP() << "no AVX2 and FMA here";
    uint64_t seed = 0x2545F4914F6CDD1Du;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return seed >> 11;
    };
    const std::pair<double, double> divisors[] = {
        {6.28318530717958, 1}, {360.0, 57.29577951308238}, {360.0, 1}, {1.0, 1}, {0.1, 1},
        {32766.5, 1}};
    for (const auto& [m, d] : divisors) {
        std::vector<double> xs = {0.0, -0.0,     m,         -m,     0x1p40 * m, -0x1p40 * m,
                                  NAN, INFINITY, -INFINITY, 1e-300, -1e-300};
        const double multiples[] = {1,   2,   3,      7,      1000,       12345,
                                    1e6, 3e9, 0x1p30, 0x1p39, 0x1p40 - 1, 0x1p40};
        for (double k : multiples)
            for (double sign : {1.0, -1.0}) {
                double x = sign * k * m;
                for (int u = 0; u < 4; ++u) x = std::nextafter(x, 0.0);
                for (int u = 0; u < 8; ++u) {
                    xs.push_back(x);
                    x = std::nextafter(x, sign * INFINITY);
                }
            }
        // Near whole multiples the estimate is off by one now and then.
        for (int j = 0; j < 4000; ++j) {
            double x = std::trunc(std::ldexp(static_cast<double>(next()) / 0x1p53,
                                             static_cast<int>(next() % 41))) *
                       m;
            for (int u = static_cast<int>(next() % 4); u > 0; --u)
                x = std::nextafter(x, j % 2 ? INFINITY : -INFINITY);
            xs.push_back(j % 3 ? x : -x);
        }
        for (int j = 0; j < 40000; ++j) {
            const double unit = static_cast<double>(next()) / 0x1p53 * 2 - 1;
            xs.push_back(unit * std::ldexp(m, static_cast<int>(next() % 42)));
        }
        while (xs.size() % 4) xs.push_back(0.5);
        int corrected = 0;
        for (size_t g = 0; g < xs.size(); g += 4) {
            bool inRange = true;
            for (size_t k = g; k < g + 4; ++k) {
                inRange = inRange && std::fabs(xs[k]) < 0x1p40 * m;
                // Whether the quotient's first estimate needs a step.
                const double q = std::trunc(xs[k] * (1 / m)), r = std::fma(-q, m, xs[k]);
                corrected += std::isfinite(r) && (xs[k] >= 0 ? r < 0 || r >= m : r > 0 || r <= -m);
            }
            Fixed got[4] = {7, 7, 7, 7};
            ASSERT_EQ(ephemeris::moons::FixedRemaindersLanes(&xs[g], m, d, got), inRange) << xs[g];
            // The remainders themselves, to the bit and the sign of a zero.
            double r[4] = {7, 7, 7, 7};
            ASSERT_EQ(ephemeris::moons::RemaindersLanes(&xs[g], m, r), inRange);
            for (size_t k = g; k < g + 4; ++k) {
                const double want = inRange ? ephemeris::Remainder(xs[k], m) : 7;
                EXPECT_EQ(0, std::memcmp(&r[k - g], &want, sizeof want))
                    << "m " << m << " x " << xs[k];
            }
            for (size_t k = g; k < g + 4; ++k) {
                const Fixed want =
                    inRange ? ephemeris::fixed::FixedOfDouble(ephemeris::Remainder(xs[k], m) / d)
                            : 7;
                EXPECT_EQ(got[k - g], want) << "m " << m << " x " << xs[k];
            }
        }
        if (m != 1.0) {  // 1/1 is exact: never off
            EXPECT_GT(corrected, 10) << m;
        }
    }
#else
    GTEST_SKIP() << "no lanes in this build";
#endif
}

// Phobos' and Deimos' drawing twin reduces its angles in lanes; it must keep the scalar steps'
// bits over a century of dates and far ones, where the angles run through many turns.
TEST_F(OuterSatellites, MartianAngleLanesGiveTheScalarStepsBits) {
    const std::vector<double> dates = CenturiesAndFarDates(97.31);
    const auto all = [&](std::vector<double>& out) {
        for (double jd : dates)
            for (int16_t body : {12, 13}) {
                const int32_t day = static_cast<int32_t>(std::floor(jd));
                double p[3], v[3];
                SetEclipticOfDate(day, jd - day);
                MartianSatellitesScreen(2, body, day, jd - day, p, v);
                out.insert(out.end(), {p[0], p[1], p[2], v[0], v[1], v[2]});
            }
    };
    std::vector<double> scalar, lanes;
    ephemeris::vector_series::LimitLanes(0);
    all(scalar);
    ephemeris::vector_series::LimitLanes(16);
    all(lanes);
    ASSERT_EQ(scalar.size(), lanes.size());
    for (size_t k = 0; k < scalar.size(); ++k)
        ASSERT_EQ(0, std::memcmp(&scalar[k], &lanes[k], sizeof(double)))
            << "body " << 12 + k / 6 % 2 << " on JD " << dates[k / 12] << " component " << k % 6;
}

TEST_F(OuterSatellites, AReuseBeforeAnyBuildBuildsTheFrames) {
    for (bool screen : {false, true}) {
        for (int16_t body : {20, 33, 41}) {
            PlanetShuts();
            SetCheckOnHDProc(fixtures::OpenServed);
            ASSERT_EQ(load_planet_globals(), 1);
            double p0[3], v0[3], p1[3], v1[3];
            SetEclipticOfDate(2451545, 0.0);
            Satellite(screen, 1, 2, body, 2451545, 0.0, p1, v1);
            Satellite(screen, 0, 2, body, 2451545, 0.0, p0, v0);
            EXPECT_GT(Length(p1), 0.0) << body;
            EXPECT_EQ(0, std::memcmp(p0, p1, sizeof p0)) << screen << " " << body;
        }
    }
}

TEST_F(OuterSatellites, VelocityFlagZeroLeavesTheVelocityAlone) {
    SetEclipticOfDate(2451545, 0.0);
    for (bool screen : {false, true}) {
        for (int16_t body = 18; body <= 46; ++body) {
            double p[3] = {0, 0, 0}, v[3] = {7, 8, 9};
            Satellite(screen, 0, 0, body, 2451545, 0.0, p, v);
            EXPECT_GT(Length(p), 0.0) << body;
            EXPECT_EQ(v[0], 7);
            EXPECT_EQ(v[1], 8);
            EXPECT_EQ(v[2], 9);
        }
    }
}

TEST_F(OuterSatellites, OtherBodiesAreNotWritten) {
    SetEclipticOfDate(2451545, 0.0);
    struct Case {
        int16_t planetFirst;  // a body of the theory
        int16_t other;
    };
    const Case cases[] = {{18, 17}, {18, 30}, {30, 29}, {30, 39}, {39, 38}, {39, 44},
                          {44, 43}, {44, 46}, {46, 45}, {46, 9},  {18, -1}, {30, 1000}};
    for (bool screen : {false, true}) {
        for (const Case& c : cases) {
            double p[3] = {1, 2, 3}, v[3] = {4, 5, 6};
            int16_t theoryOf = c.planetFirst;
            if (theoryOf <= 29)
                (screen ? JupiterSatellitesScreen : JupiterSatellites)(0, 2, c.other, 2451545, 0.0,
                                                                       p, v);
            else if (theoryOf <= 38)
                (screen ? SaturnSatellitesScreen : SaturnSatellites)(0, 2, c.other, 2451545, 0.0, p,
                                                                     v);
            else if (theoryOf <= 43)
                (screen ? UranusSatellitesScreen : UranusSatellites)(0, 2, c.other, 2451545, 0.0, p,
                                                                     v);
            else if (theoryOf <= 45)
                (screen ? NeptuneSatellitesScreen : NeptuneSatellites)(2, c.other, 2451545, 0.0, p,
                                                                       v);
            else
                (screen ? PlutoSatellitesScreen : PlutoSatellites)(2, c.other, 2451545, 0.0, p, v);
            EXPECT_TRUE(p[0] == 1 && p[1] == 2 && p[2] == 3 && v[0] == 4 && v[1] == 5 && v[2] == 6)
                << "theory of " << c.planetFirst << ", body " << c.other;
        }
    }
}

TEST_F(OuterSatellites, BeforeInitialisationNothingIsWritten) {
    PlanetShuts();
    for (bool screen : {false, true}) {
        for (int16_t body : {18, 25, 30, 38, 39, 43}) {
            double p[3] = {1, 2, 3}, v[3] = {4, 5, 6};
            Satellite(screen, 0, 2, body, 2451545, 0.0, p, v);
            EXPECT_TRUE(p[0] == 1 && p[1] == 2 && p[2] == 3 && v[0] == 4) << body;
        }
    }
}

// Published mean orbits: semi-major axis (km), eccentricity and sidereal period (days) from
// the JPL Solar System Dynamics "Planetary Satellite Mean Elements" tables (Metis' and
// Adrastea's axes and eccentricities from the PDS Rings Node table of Jupiter's inner
// satellites, after Burns et al. 2004). The time-averaged distance on a Kepler orbit is
// a(1 + e²/2). The outer Jovian satellites' elements in the theory are osculating elements of
// 1990, which differ from the mean ones by several per cent under the Sun's pull (Sinope's
// osculating period is 800 days, its mean 759).
struct PublishedOrbit {
    int16_t body;
    double a, e, period, distanceTolerance, periodTolerance;
};
constexpr PublishedOrbit kPublished[] = {
    {18, 181366, 0.0032, 0.498179, 0.01, 0.005},  {19, 11461000, 0.1586, 250.56, 0.08, 0.08},
    {20, 11741000, 0.2110, 259.64, 0.08, 0.08},   {21, 23624000, 0.4090, 743.63, 0.08, 0.08},
    {22, 23939000, 0.2495, 758.90, 0.08, 0.08},   {23, 11717000, 0.1322, 259.20, 0.08, 0.08},
    {24, 23404000, 0.2533, 734.17, 0.08, 0.08},   {25, 21276000, 0.2435, 629.77, 0.08, 0.08},
    {26, 11165000, 0.1673, 240.92, 0.08, 0.08},   {27, 221889, 0.0175, 0.6745, 0.01, 0.005},
    {28, 128980, 0.0015, 0.29826, 0.01, 0.005},   {29, 127979, 0.0002, 0.294780, 0.01, 0.005},
    {30, 185539, 0.0196, 0.942422, 0.01, 0.005},  {31, 238042, 0.0047, 1.370218, 0.01, 0.005},
    {32, 294672, 0.0001, 1.887802, 0.01, 0.005},  {33, 377415, 0.0022, 2.736915, 0.01, 0.005},
    {34, 527068, 0.0002, 4.518212, 0.01, 0.005},  {35, 1221865, 0.0288, 15.945421, 0.01, 0.005},
    {36, 1500933, 0.1230, 21.276609, 0.02, 0.01}, {37, 3560854, 0.0286, 79.330183, 0.01, 0.005},
    {38, 12947918, 0.1635, 550.31, 0.02, 0.02},   {39, 190900, 0.0012, 2.520379, 0.01, 0.005},
    {40, 266000, 0.0039, 4.144177, 0.01, 0.005},  {41, 436300, 0.0011, 8.705872, 0.01, 0.005},
    {42, 583500, 0.0014, 13.463239, 0.01, 0.005}, {43, 129900, 0.0013, 1.413479, 0.01, 0.005},
    {44, 354759, 0.0000, 5.876854, 0.01, 0.005},  {45, 5513818, 0.7507, 360.13619, 0.02, 0.01},
    {46, 19591, 0.0002, 6.387230, 0.01, 0.005},
};

TEST_F(OuterSatellites, OrbitsHaveThePublishedSizesAndPeriods) {
    for (bool screen : {false, true}) {
        for (const PublishedOrbit& o : kPublished) {
            // Uniform samples over several revolutions: the mean distance, and the period from
            // the angle swept between successive positions.
            const int revolutions = o.period > 100 ? 2 : 12,
                      perRevolution = o.body == 45 ? 400 : 60;
            const double step = o.period / perRevolution, start = 2451545.0;
            double previous[3], p[3], v[3], swept = 0, distance = 0;
            const int n = revolutions * perRevolution;
            At(screen, o.body, start, previous, v);
            for (int k = 1; k <= n; ++k) {
                At(screen, o.body, start + k * step, p, v);
                swept += Angle(previous, p);
                distance += Length(p);
                std::memcpy(previous, p, sizeof p);
            }
            const double meanKm = distance / n * kAuKm, expectedKm = o.a * (1 + o.e * o.e / 2);
            const double period = n * step * kTwoPi / swept;
            EXPECT_NEAR(meanKm / expectedKm, 1.0, o.distanceTolerance)
                << "body " << o.body << " twin " << screen;
            EXPECT_NEAR(period / o.period, 1.0, o.periodTolerance)
                << "body " << o.body << " twin " << screen;
        }
    }
}

TEST_F(OuterSatellites, CharonStaysOnItsCircle) {
    // Circular orbit of 19640 km: the distance is a before and after the frame rotation, and
    // 6.3872 days later Charon is back where it was (the frames move with precession only).
    for (double jd : {2445000.5, 2451545.0, 2460000.25}) {
        double p[3], v[3], q[3];
        At(false, 46, jd, p, v);
        EXPECT_NEAR(Length(p) * kAuKm, 19640.0, 0.01);
        At(false, 46, jd + 360.0 / 56.3625, q, v);
        EXPECT_LT(Distance(p, q) * kAuKm, 1.0);
    }
}

}  // namespace

namespace {

TEST_F(OuterSatellites, TheDispatchersAddThePlanet) {
    ASSERT_EQ(load_coefficients(), 1);
    const int32_t day = 2458000;
    const double fraction = 0.25;
    struct Case {
        int16_t body, planet;
    };
    for (const Case c : {Case{20, 5}, Case{28, 5}, Case{33, 6}, Case{36, 6}, Case{41, 7},
                         Case{45, 8}, Case{46, 9}}) {
        for (bool screen : {false, true}) {
            SaveAndSetTimeArguments(day, fraction, 0.0);
            SaveAndSetTimeArgumentsFract(day, fraction, 0.0);
            SetEclipticOfDate(day, fraction);
            int16_t status;
            double p[3], v[3] = {9, 9, 9}, pc[3], planet[3], pv[3], direct[3], dv[3], lon, lat, rad,
                         ppc[3];
            if (screen) {
                Fixed flon, flat, frad;
                EXPECT_EQ(planets_screen(0, 0, c.body, day, fraction, &status, p, v, &flon, &flat,
                                         &frad, pc),
                          1);
                planets_screen(0, 0, c.planet, day, fraction, &status, planet, pv, &flon, &flat,
                               &frad, ppc);
            } else {
                EXPECT_EQ(planets(0, 0, c.body, day, fraction, &status, p, v, &lon, &lat, &rad, pc),
                          1);
                planets(0, 0, c.planet, day, fraction, &status, planet, pv, &lon, &lat, &rad, ppc);
            }
            Satellite(screen, 0, 2, c.body, day, fraction, direct, dv);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(pc[k], direct[k]) << c.body;
                EXPECT_NEAR(p[k], planet[k] + pc[k], 1e-12) << c.body;
                EXPECT_EQ(v[k], dv[k])
                    << "the satellite's own velocity, whatever the order: " << c.body;
            }
        }
    }
}

// A planet asked for a higher derivative from the polynomial ephemeris comes without its
// position: its satellites of the same instant must still stand at the planet.
TEST_F(OuterSatellites, APlanetsHigherDerivativeDoesNotMoveItsSatellites) {
    ASSERT_EQ(load_coefficients(), 1);
    load_polynomials_header(0);
    load_polynomials_header(1);
    const int32_t day = 2458001;
    const double fraction = 0.625;
    for (bool screen : {false, true}) {
        SaveAndSetTimeArguments(day, fraction, 0.0);
        SaveAndSetTimeArgumentsFract(day, fraction, 0.0);
        SetEclipticOfDate(day, fraction);
        int16_t status;
        double p[3], v[3], pc[3], planet[3], pv[3], ppc[3], lon, lat, rad;
        Fixed flon, flat, frad;
        // Jupiter's second derivative first, then a Jovian satellite, then Jupiter itself.
        if (screen) {
            ASSERT_EQ(planets_screen(0, 3, 5, day, fraction, &status, planet, pv, &flon, &flat, &frad, ppc), 1);
            ASSERT_EQ(status, 0) << "Jupiter from the polynomial ephemeris";
            ASSERT_EQ(planets_screen(0, 0, 20, day, fraction, &status, p, v, &flon, &flat, &frad, pc), 1);
            planets_screen(0, 0, 5, day, fraction, &status, planet, pv, &flon, &flat, &frad, ppc);
        } else {
            ASSERT_EQ(planets(0, 3, 5, day + 1, fraction, &status, planet, pv, &lon, &lat, &rad, ppc), 1);
            SaveAndSetTimeArguments(day + 1, fraction, 0.0);
            SetEclipticOfDate(day + 1, fraction);
            ASSERT_EQ(planets(0, 0, 20, day + 1, fraction, &status, p, v, &lon, &lat, &rad, pc), 1);
            planets(0, 0, 5, day + 1, fraction, &status, planet, pv, &lon, &lat, &rad, ppc);
        }
        ASSERT_GT(Length(planet), 4.9) << "Jupiter is about 5 au from the Sun";
        for (int k = 0; k < 3; ++k) EXPECT_EQ(p[k], planet[k] + pc[k]) << screen;
    }
}

}  // namespace
