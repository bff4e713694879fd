// Kepler's equation on every kind of conic, the round trip through elements and state
// vectors, the fixed-point solvers against the double one, the equation of the centre, the
// root finder, lunar phases and the drawing magnitudes.
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/kepler_screen.h"
#include "ephemeris/core/series_vector.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

constexpr double kGm = 0.01720209895 * 0.01720209895;  // the Sun, au³/day²
constexpr double kTwoPi = 6.28318530717958;

class Kepler : public ::testing::Test {
protected:
    void SetUp() override {
        PlanetShuts();
        // The shipped starting tables (KEPLTABL.DAT), which the solvers search.
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
    }
    void TearDown() override { PlanetShuts(); }
};

KeplerElements Elements(double axis, double e, double M0) {
    KeplerElements k{};
    k.axis = axis;
    k.e = e;
    k.i = 0.4;
    k.node = 1.3;
    k.peri = 2.1;
    double a = e < 1 ? axis : std::fabs(axis / (1 - e));
    k.n = std::fabs(e - 1) < 1e-9 ? std::sqrt(kGm / (2 * axis * axis * axis)) : std::sqrt(kGm / (a * a * a));
    k.M0 = M0;
    k.epochDay = 2451545;
    k.epochFraction = 0.0;
    return k;
}

// In-plane coordinates of a position: the components along P and Q.
void InPlane(const KeplerElements& k, const double p[3], double* x, double* y) {
    double co = std::cos(k.peri), so = std::sin(k.peri), cn = std::cos(k.node), sn = std::sin(k.node);
    double ci = std::cos(k.i), si = std::sin(k.i);
    double P[3] = {co * cn - so * sn * ci, co * sn + so * cn * ci, so * si};
    double Q[3] = {-so * cn - co * sn * ci, -so * sn + co * cn * ci, co * si};
    *x = p[0] * P[0] + p[1] * P[1] + p[2] * P[2];
    *y = p[0] * Q[0] + p[1] * Q[1] + p[2] * Q[2];
}

TEST_F(Kepler, EquationResidualAndRoundTripOnEveryConic) {
    // e, axis (a or q), mean anomalies at the date
    for (double e : {0.0, 0.5, 0.99, 1.0, 1.5}) {
        for (double M : {0.3, 2.0, 3.1, 4.0, 6.0, -1.7}) {
            KeplerElements k = Elements(e < 1 ? 2.5 : 1.2, e, M);
            double p[3], v[3];
            ASSERT_EQ(kepler(2, kGm, 2451545, 0.0, k, p, v), 1) << e << " " << M;
            double x, y, residual;
            if (std::fabs(e - 1) < 1e-9) {
                double s = y = 0;
                InPlane(k, p, &x, &y);
                s = y / (2 * k.axis);
                residual = s + s * s * s / 3 - M;
            } else if (e < 1) {
                InPlane(k, p, &x, &y);
                double E = std::atan2(y / (k.axis * std::sqrt(1 - e * e)), x / k.axis + e);
                residual = std::remainder(E - e * std::sin(E) - M, kTwoPi);
            } else {
                InPlane(k, p, &x, &y);
                double A = std::fabs(k.axis / (1 - e));
                double H = std::asinh(y / (A * std::sqrt(e * e - 1)));
                residual = e * std::sinh(H) - H - M;
            }
            EXPECT_LT(std::fabs(residual), 1e-9 * std::fmax(1.0, std::fabs(M))) << e << " " << M;

            KeplerElements back{};
            back.epochDay = 2451545;
            back.epochFraction = 0.0;
            VectorToElements(kGm, p, v, &back);
            EXPECT_NEAR(back.e, e, 1e-9) << M;
            EXPECT_NEAR(back.axis, k.axis, 1e-9 * k.axis) << e << " " << M;
            EXPECT_NEAR(back.i, k.i, 1e-9);
            EXPECT_NEAR(back.node, k.node, 1e-9);
            if (e > 0) {
                EXPECT_NEAR(std::remainder(back.peri - k.peri, kTwoPi), 0.0, 1e-9) << e << " " << M;
            }
            double q[3], w[3];
            ASSERT_EQ(kepler(2, kGm, 2451545, 0.0, back, q, w), 1);
            double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(q[c], p[c], 1e-9 * r) << e << " " << M;
                EXPECT_NEAR(w[c], v[c], 1e-9 * speed) << e << " " << M;
            }
        }
    }
}

TEST_F(Kepler, VelocityIsTheDerivativeOfThePosition) {
    for (double e : {0.0, 0.5, 0.99, 1.0, 1.5}) {
        KeplerElements k = Elements(e < 1 ? 2.5 : 1.2, e, 0.7);
        double p[3], v[3], before[3], after[3], scratch[3];
        kepler(2, kGm, 2451600, 0.0, k, p, v);
        kepler(0, kGm, 2451600, -0.01, k, before, scratch);
        kepler(0, kGm, 2451600, 0.01, k, after, scratch);
        double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(v[c], (after[c] - before[c]) / 0.02, 1e-6 * speed) << e;
    }
}

TEST_F(Kepler, EdgesOfTheBranches) {
    double p[3], v[3] = {5, 5, 5};
    // A circle: the radius is the axis, with no velocity asked for the velocity is untouched.
    KeplerElements circle = Elements(1.0, 0.0, 0.0);
    for (double M : {0.0, 1e-10, kTwoPi - 1e-10, 3.14159265358979, 1.0}) {
        circle.M0 = M;
        EXPECT_EQ(kepler(0, kGm, 2451545, 0.0, circle, p, v), 1);
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0, 1e-15);
        EXPECT_EQ(v[0], 5.0);
    }
    // A mean anomaly of −7 rad is the same point as 5.5664 rad.
    KeplerElements a = Elements(2.0, 0.3, -7.0), b = Elements(2.0, 0.3, -7.0 + 2 * kTwoPi);
    double pa[3], pb[3];
    kepler(0, kGm, 2451545, 0.0, a, pa, v);
    kepler(0, kGm, 2451545, 0.0, b, pb, v);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pa[c], pb[c], 1e-12);
    // e = 1 + 1e-9 is a parabola: perihelion at q, s = 0.
    KeplerElements parabola = Elements(0.8, 1 + 1e-9, 0.0);
    kepler(0, kGm, 2451545, 0.0, parabola, p, v);
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 0.8, 1e-15);
    // A parabola far from perihelion starts from the cube root and converges.
    EXPECT_EQ(kepler(0, kGm, 2451545, 0.0, Elements(0.8, 1.0, 3.6), p, v), 1);
    EXPECT_EQ(kepler(0, kGm, 2451545, 0.0, Elements(0.8, 1.0, -250.0), p, v), 1);
    EXPECT_EQ(kepler(0, kGm, 2451545, 0.0, Elements(0.8, 1.5, -400.0), p, v), 1);
}

TEST_F(Kepler, ScreenSolversFollowTheDoubleOne) {
    // kepler_screen and kepler_screen_sat stop at 10 or 15 Fixed units of eccentric anomaly
    // (1.5e-4 or 2.3e-4 rad) and carry Fract unit vectors: positions within 5e-4 of the axis.
    for (double e : {0.0, 0.1, 0.5, 0.85}) {
        for (double M : {0.5, 2.9, 4.4}) {
            KeplerElements k = Elements(1.5, e, M);
            double p[3], v[3];
            kepler(2, kGm, 2451545, 0.0, k, p, v);
            ScreenElements s{};
            s.axis = DoubleToFixed(k.axis);
            s.e = DoubleToFract(e);
            double co = std::cos(k.peri), so = std::sin(k.peri), cn = std::cos(k.node), sn = std::sin(k.node);
            double ci = std::cos(k.i), si = std::sin(k.i);
            double P[3] = {co * cn - so * sn * ci, co * sn + so * cn * ci, so * si};
            double Q[3] = {-so * cn - co * sn * ci, -so * sn + co * cn * ci, co * si};
            for (int c = 0; c < 3; ++c) {
                s.P[c] = DoubleToFract(P[c]);
                s.Q[c] = DoubleToFract(Q[c]);
            }
            s.motion = DoubleToFixed(k.n * 3652500 / 2 / 3.141592653589793);
            s.anomaly = DoubleToFixed(M);
            s.epochDay = 2451545;
            Fixed fp[3], fr;
            EXPECT_EQ(kepler_screen(2451545, 0.0, s, fp, &fr), 1);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(FixedToDouble(fp[c]), p[c], 5e-4 * k.axis) << e << " " << M;

            SatScreenElements sat{};
            sat.axis = DoubleToFract(k.axis / 2);  // a Fract axis: below 2 au
            sat.e = DoubleToFract(e);
            sat.i = DoubleToFixed(k.i);
            sat.node = DoubleToFixed(k.node);
            sat.peri = DoubleToFixed(k.peri);
            sat.n = 0.01;
            sat.M0 = M / kTwoPi;
            sat.epochDay = 2451545;
            KeplerElements half = k;
            half.axis = k.axis / 2;
            double hp[3], hv[3];
            kepler(2, kGm, 2451545, 0.0, half, hp, hv);
            Fract sp[3], sv[3];
            EXPECT_EQ(kepler_screen_sat(2, kGm, 2451545, 0.0, sat, sp, sv), 1);
            double speed = std::sqrt(hv[0] * hv[0] + hv[1] * hv[1] + hv[2] * hv[2]);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(FractToDouble(sp[c]), hp[c], 5e-4 * half.axis) << e << " " << M;
                EXPECT_NEAR(FractToDouble(sv[c]), hv[c], 2e-3 * speed) << e << " " << M;
            }
        }
    }
}

TEST_F(Kepler, ScreenSolverClassifiesTheEccentricityByItsRawValue) {
    ScreenElements s{};
    s.axis = DoubleToFixed(0.5);
    s.P[0] = 0x40000000;
    s.Q[1] = 0x40000000;
    float motion = 0.01f, anomaly = 0.0f;
    std::memcpy(&s.motion, &motion, 4);
    std::memcpy(&s.anomaly, &anomaly, 4);
    s.epochDay = 2451545;
    Fixed p[3], r;
    for (Fract e : {0x40000000, 0x3FFFFFFF - 10}) {  // both parabolas: the perihelion at q
        s.e = e;
        EXPECT_EQ(kepler_screen(2451545, 0.0, s, p, &r), 1);
        EXPECT_EQ(r, DoubleToFixed(0.5));
        EXPECT_EQ(p[0], DoubleToFixed(0.5));
    }
}

TEST_F(Kepler, EquationOfTheCentreAndItsTwins) {
    // e = 0: ν = M and the radius is a.
    double p[3], r, v[3];
    ElementsToVector(2, kGm, 3.0, 0.0, 0.2, 1.0, 2.0, 2.5, p, &r, v);
    EXPECT_DOUBLE_EQ(r, 3.0);
    // Against the exact solution for a small eccentricity: the series to e³ is good to e⁴.
    KeplerElements k = Elements(5.2, 0.048, 0.0);
    for (double M : {0.4, 1.9, 3.5, 5.5}) {
        k.M0 = M;
        double q[3], w[3];
        kepler(2, kGm, 2451545, 0.0, k, q, w);
        ElementsToVector(2, kGm, k.axis, k.e, k.i, k.node, k.node + k.peri, k.node + k.peri + M, p, &r, v);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], q[c], 5.2 * 3 * std::pow(0.048, 4)) << M;
            EXPECT_NEAR(v[c], w[c], 1e-5 * 0.0075) << M;
        }
        // The twins: Fixed and Fract scales of the same steps.
        Fixed fp[3], fr, fv[3];
        ElementsToVectorScreen(2, kGm, DoubleToFixed(k.axis), DoubleToFract(k.e), DoubleToFixed(k.i),
                               DoubleToFixed(k.node), DoubleToFixed(k.node + k.peri),
                               DoubleToFixed(std::fmod(k.node + k.peri + M, kTwoPi)), fp, &fr, fv);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(FixedToDouble(fp[c]), p[c], 5.2 * 2e-4) << M;
            EXPECT_NEAR(FixedToDouble(fv[c]), v[c], 2e-5) << M;  // a Fixed velocity: 1.5e-5 au/day
        }
        Fract gp[3], gr, gv[3];
        ElementsToVectorFract(2, kGm, DoubleToFract(0.52), DoubleToFract(k.e), DoubleToFixed(k.i),
                              DoubleToFixed(k.node), DoubleToFixed(k.node + k.peri),
                              DoubleToFixed(std::fmod(k.node + k.peri + M, kTwoPi)), gp, &gr, gv);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(FractToDouble(gp[c]), p[c] / 10, 0.52 * 2e-4) << M;
    }
}

TEST_F(Kepler, EquatorialAndCircularStates) {
    const double r = 1.0, s = std::sqrt(kGm);
    double p[3] = {r, 0, 0};
    KeplerElements k{};
    double prograde[3] = {0, s, 0}, retrograde[3] = {0, -s, 0};
    VectorToElements(kGm, p, prograde, &k);
    EXPECT_EQ(k.i, 0.0);
    EXPECT_EQ(k.node, 0.0);
    EXPECT_NEAR(k.e, 0.0, 1e-9);
    EXPECT_EQ(k.M0, 0.0);
    VectorToElements(kGm, p, retrograde, &k);
    EXPECT_NEAR(k.i, 3.14159265358979, 1e-12);
    EXPECT_NEAR(k.node, 3.14159265358979, 1e-12);
    // Equatorial ellipses and circles, both ways round, give back their state.
    for (double inclination : {0.0, 3.14159265358979323846}) {
        for (double e : {0.0, 0.3}) {
            KeplerElements orbit = Elements(1.7, e, 2.2);
            orbit.i = inclination;
            orbit.node = 0.0;
            double q[3], w[3], q2[3], w2[3];
            kepler(2, kGm, 2451545, 0.0, orbit, q, w);
            KeplerElements back{};
            back.epochDay = 2451545;
            VectorToElements(kGm, q, w, &back);
            kepler(2, kGm, 2451545, 0.0, back, q2, w2);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(q2[c], q[c], 1e-9) << inclination << " " << e;
                EXPECT_NEAR(w2[c], w[c], 1e-11) << inclination << " " << e;
            }
        }
    }
}

double Cubic(double x) { return x * x * x - 2; }
double Flat(double) { return 1.0; }
double Zero(double) { return 0.0; }

TEST_F(Kepler, Zeroin) {
    EXPECT_NEAR(Zeroin(0, 2, Cubic, 1e-12), std::cbrt(2.0), 1e-11);
    EXPECT_EQ(Zeroin(0, 3, Zero, 1e-12), 3.0);  // f(bx) = 0 returns at once
    // No root in the bracket: the step limit ends the search.
    double x = Zeroin(0, 1, Flat, 1e-300);
    EXPECT_TRUE(std::isfinite(x));
}

// The satellites' element and Kepler steps take their angles eight to a vector where the
// processor can, and with the lanes limited to none one angle at a time: both must give the same
// bits, also where an angle wraps or a product saturates.
class Lanes : public Kepler {
protected:
    static constexpr Fixed kTurn = 411775;  // 2π · 2^16, rounded up
    void TearDown() override {
        ephemeris::vector_series::LimitLanes(16);
        Kepler::TearDown();
    }
    struct State {
        int32_t p[3] = {}, r = 0, v[3] = {};
        bool operator==(const State& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    };
    // The result with the lanes and without them.
    template <typename Step>
    static std::pair<State, State> BothWays(Step step) {
        std::pair<State, State> both;
        ephemeris::vector_series::LimitLanes(16);
        step(&both.first);
        ephemeris::vector_series::LimitLanes(0);
        step(&both.second);
        return both;
    }
    uint64_t state_ = 0x2545F4914F6CDD1Du;
    uint32_t Next() {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state_ >> 32);
    }
    double Uniform(double low, double high) { return low + (high - low) * (Next() / 4294967296.0); }
};

TEST_F(Lanes, ElementsToVectorGivesTheOneAtATimeBits) {
    struct Elements {
        int32_t a;
        Fract e;
        Fixed i, node, peri, L;
        double gm;
    };
    std::vector<Elements> cases;
    // Every mean anomaly of a turn, and beyond it, where 3M and 2M wrap around 32 bits.
    for (Fixed M = -10; M <= kTurn + 10; ++M) cases.push_back({0x00184D4F, 0x00F5C28F, 0x1CB, 70000, 0, M, 2.8e-7});
    for (Fixed M : {INT32_MIN, INT32_MIN + 1, 0x7FFFFFFF, 0x7FFFFFFF / 2 + 1, -1431690080, 1431655765})
        cases.push_back({0x00184D4F, 0x2EB1C4, 0x1CB, -7, 99, M, 2.8e-7});
    // Products by a sine of −2^30 (M = −π/2 and 3π/2; 3M = 3π/2 wrapped) that saturate: the
    // third term's factor wraps to −2^31 at the first e, the first term's is −2^31 from e = −2 on;
    // at the last pair the saturated product moves ν by a Fixed unit.
    for (Fixed M : {-102944, 308832, 102944, 716229280})
        for (Fract e : {-1327217885, INT32_MIN, -2147480182}) cases.push_back({0x7FFFFFFF, e, 0, 0, 0, M, 1e-9});
    // A radius of −2^31 times sin i sin u = −1 (i and u ±π/2) saturates the third coordinate.
    for (Fixed i : {102944, -102944})
        for (Fixed L : {102944, -102944}) cases.push_back({INT32_MIN, 0, i, 0, 0, L, 1e-9});
    for (int n = 0; n < 100000; ++n) {
        Elements c;
        c.a = n % 3 == 0 ? static_cast<int32_t>(Next()) : static_cast<int32_t>(Next() % 0x4000000);
        const uint32_t kind = n % 4;
        c.e = kind == 0 ? static_cast<Fract>(Next() % 2000)
              : kind == 1 ? static_cast<Fract>(Next() % 1020054733u)  // below 0.95
              : kind == 2 ? static_cast<Fract>(1020054733u + Next() % 53687091u)
                          : static_cast<Fract>(Next());
        const bool turn = n % 2 == 0;  // angles of one turn, or any 32 bits
        auto angle = [&] { return turn ? static_cast<Fixed>(Next() % kTurn) : static_cast<Fixed>(Next()); };
        c.i = angle();
        c.node = angle();
        c.peri = angle();
        c.L = angle();
        c.gm = std::exp(Uniform(std::log(1e-14), std::log(1e-2)));
        cases.push_back(c);
    }
    for (const Elements& c : cases) {
        for (int16_t velocity : {0, 2}) {
            auto fract = BothWays([&](State* s) {
                ElementsToVectorFract(velocity, c.gm, c.a, c.e, c.i, c.node, c.peri, c.L, s->p, &s->r, s->v);
            });
            ASSERT_TRUE(fract.first == fract.second) << "Fract a " << c.a << " e " << c.e << " i " << c.i << " node "
                                                     << c.node << " peri " << c.peri << " L " << c.L;
            auto screen = BothWays([&](State* s) {
                ElementsToVectorScreen(velocity, c.gm, c.a, c.e, c.i, c.node, c.peri, c.L, s->p, &s->r, s->v);
            });
            ASSERT_TRUE(screen.first == screen.second) << "Fixed a " << c.a << " e " << c.e << " i " << c.i
                                                       << " node " << c.node << " peri " << c.peri << " L " << c.L;
        }
    }
}

TEST_F(Lanes, SatelliteKeplerStepGivesTheOneAtATimeBits) {
    auto check = [&](const SatScreenElements& block, double gm, int32_t day, double fraction) {
        auto both = BothWays([&](State* s) {
            s->r = kepler_screen_sat(2, gm, day, fraction, block, s->p, s->v);
        });
        ASSERT_TRUE(both.first == both.second) << "axis " << block.axis << " e " << block.e << " i " << block.i
                                               << " node " << block.node << " peri " << block.peri << " day " << day
                                               << " " << fraction;
    };
    // A revolution in 411,775 days: the dates step the mean anomaly a Fixed unit at a time round
    // a turn, at a small eccentricity and one past the solver's larger tolerance.
    for (Fract e : {0x00C49BA6, 0x3A5E353F}) {
        SatScreenElements block{0x0026DA79, e, 0x5DD8, 123456, 2000, 1.0 / kTurn, 0.0, 2451545, 0.0};
        for (int32_t d = 0; d <= kTurn; ++d) check(block, 1.5e-9, 2451545 + d, 0.0);
    }
    for (int n = 0; n < 100000; ++n) {
        SatScreenElements block{};
        block.axis = n % 3 == 0 ? static_cast<Fract>(Next()) : static_cast<Fract>(Next() % 0x2000000);
        block.e = n % 4 == 0 ? static_cast<Fract>(Next() % 2000) : static_cast<Fract>(Next() % 1063004405u);  // < 0.99
        const bool turn = n % 2 == 0;
        auto angle = [&] { return turn ? static_cast<Fixed>(Next() % kTurn) : static_cast<Fixed>(Next()); };
        block.i = angle();
        block.node = angle();
        block.peri = angle();
        block.n = Uniform(-3, 3);
        block.M0 = Uniform(-2, 2);
        block.epochDay = 2451545;
        block.epochFraction = Uniform(0, 1);
        const double gm = std::exp(Uniform(std::log(1e-14), std::log(1e-2)));
        check(block, gm, 2451545 + static_cast<int32_t>(Next() % 80000) - 40000, Uniform(0, 1));
    }
}

// ---- Lunar phases ------------------------------------------------------------------------

TEST(MoonPhase, WorkedExampleOf1900) {
    double jde, M, Mp, F, T;
    MoonPhase(0, 1900.0, &jde, &M, &Mp, &F, &T);
    EXPECT_NEAR(jde, 2415020.7594067, 1e-7);
    EXPECT_EQ(T, 0.0);
    EXPECT_NEAR(M, 359.2242 / 57.29577951308238, 1e-12);
    EXPECT_NEAR(Mp, 306.0253 / 57.29577951308238, 1e-12);
    EXPECT_NEAR(F, 21.2964 / 57.29577951308238, 1e-12);
    MoonPhase(1, 1900.0, &jde, &M, &Mp, &F, &T);
    EXPECT_NEAR(jde, 2415020.75933 + 14.76529434, 1e-3);
    // Before 1900: negative k, angles still in [0, 2π].
    MoonPhase(0, 1850.3, &jde, &M, &Mp, &F, &T);
    for (double a : {M, Mp, F}) {
        EXPECT_GE(a, 0.0);
        EXPECT_LE(a, kTwoPi);
    }
    EXPECT_LT(T, 0.0);
    // (year − 1900) × 12.3685 = ±2.5 rounds away from zero.
    MoonPhase(0, 1900 + 2.5 / 12.3685, &jde, &M, &Mp, &F, &T);
    EXPECT_NEAR(T * 1236.85, 3.0, 1e-9);
    MoonPhase(0, 1900 - 2.5 / 12.3685, &jde, &M, &Mp, &F, &T);
    EXPECT_NEAR(T * 1236.85, -3.0, 1e-9);
}

TEST(MoonPhase, MeanPhasesNearPublishedOnes) {
    struct Row {
        int16_t phase;
        double jd;  // the published instant (UT; ΔT is under two minutes here)
        const char* source;
    };
    const Row rows[] = {
        {0, 2443192.65118, "new moon 1977 Feb 18, Meeus example 49.a"},
        {0, 2451401.964, "new moon 1999 Aug 11 11:08 UT, total solar eclipse"},
        {1, 2451564.697, "full moon 2000 Jan 21 04:44 UT, total lunar eclipse"},
        {0, 2457987.271, "new moon 2017 Aug 21 18:30 UT, total solar eclipse"},
        {1, 2459891.960, "full moon 2022 Nov 08 11:02 UT, total lunar eclipse"},
        {0, 2460409.265, "new moon 2024 Apr 08 18:21 UT, total solar eclipse"},
    };
    for (const Row& r : rows) {
        // A full moon is asked for by the year of the new moon before it.
        double year = 2000.0 + (r.jd - (r.phase ? 14.77 : 0) - 2451544.5) / 365.25;
        double jde, M, Mp, F, T;
        MoonPhase(r.phase, year, &jde, &M, &Mp, &F, &T);
        EXPECT_NEAR(jde, r.jd, 0.75) << r.source;
    }
}

// ---- Drawing magnitudes ------------------------------------------------------------------

class Magnitudes : public Kepler {};

TEST_F(Magnitudes, PhaseLawsAndTheirEdges) {
    const double A[3] = {0.00257, 0, 0}, B[3] = {1, 0, 0};
    double fraction = -1;
    // Full Moon at a mean distance: about −12.7 (a published full-Moon magnitude).
    double full = star_magnitude_screen(10, A, 0.00257, B, 1.0, &fraction);
    EXPECT_NEAR(full, 0.21 + 2.17145 * std::log(0.00257), 1e-3);
    EXPECT_NEAR(full, -12.7, 0.05);
    EXPECT_NEAR(fraction, 1.0, 1e-8);
    // First quarter: phase angle 90°, 0.026 α + 4e-9 α⁴ fainter, about −10.1 (published
    // quarter Moon −10.0 to −10.5), half lit.
    const double side[3] = {0, 1, 0};
    double quarter = star_magnitude_screen(10, A, 0.00257, side, 1.0, &fraction);
    EXPECT_NEAR(quarter - full, 0.026 * 90 + 4e-9 * 90 * 90 * 90 * 90, 0.01);
    EXPECT_NEAR(fraction, 0.5, 1e-4);
    // New: nothing lit.
    const double behind[3] = {-1, 0, 0};
    star_magnitude_screen(10, A, 0.00257, behind, 1.0, &fraction);
    EXPECT_NEAR(fraction, 0.0, 1e-8);
    // Mercury at a phase angle of 50°: 1.16 + 2.17145 ln(rΔ).
    const double at50[3] = {0.4 * std::cos(50 / 57.29577951308238), 0.4 * std::sin(50 / 57.29577951308238), 0};
    const double toMercury[3] = {1, 0, 0};
    EXPECT_NEAR(star_magnitude_screen(1, toMercury, 1.0, at50, 0.4, &fraction), 1.16 + 2.17145 * std::log(0.4), 1e-3);
    // The Sun: fraction 100.
    EXPECT_NEAR(star_magnitude_screen(11, B, 1.0, B, 0.0, &fraction), -26.7, 1e-12);
    EXPECT_EQ(fraction, 100.0);
    // Rounding past |cos i| = 1 is held to ±1.
    const double longer[3] = {1 + 1e-15, 0, 0};
    EXPECT_TRUE(std::isfinite(star_magnitude_screen(4, B, 1.0, longer, 1.0, &fraction)));
    // An observer inside the body gets 0 and the fraction is left alone.
    fraction = -1;
    const double near[3] = {1e-6, 0, 0};
    EXPECT_EQ(star_magnitude_screen(5, near, 1e-6, B, 5.2, &fraction), 0.0);
    EXPECT_EQ(fraction, -1.0);
}

TEST_F(Magnitudes, SaturnWithItsRings) {
    // 2003 December 31 opposition, rings open 26°: published V = −0.5 (r = 9.03 au, Δ = 8.05
    // au, geocentric ecliptic λ ≈ 99.5°, β ≈ −0.6°).
    double l = 99.5 / 57.29577951308238, b = -0.6 / 57.29577951308238, delta = 8.05, r = 9.03;
    double A[3] = {delta * std::cos(b) * std::cos(l), delta * std::cos(b) * std::sin(l), delta * std::sin(b)};
    double B[3] = {A[0] * r / delta, A[1] * r / delta, A[2] * r / delta};
    double fraction;
    EXPECT_NEAR(star_magnitude_screen(6, A, delta, B, r, &fraction), -0.5, 0.15);
    // Seen in the ring plane the rings add nothing: −8.88 + 5 log10(rΔ).
    double n = 169.50847 / 57.29577951308238;
    double edge[3] = {delta * std::cos(n), delta * std::sin(n), 0};
    double edgeB[3] = {edge[0] * r / delta, edge[1] * r / delta, 0};
    EXPECT_NEAR(star_magnitude_screen(6, edge, delta, edgeB, r, &fraction), -8.88 + 5 * std::log10(r * delta), 1e-4);
}

TEST_F(Magnitudes, Satellites) {
    const double A[3] = {4.2, 0, 0}, B[3] = {5.2, 0, 0};
    double fraction;
    // Io at full phase: −1.68 + 5 log10(rΔ); Titan: −1.28 + 5 log10(rΔ).
    EXPECT_NEAR(star_magnitude_screen(14, A, 4.2, B, 5.2, &fraction), -1.68 + 5 * std::log10(4.2 * 5.2), 1e-4);
    EXPECT_NEAR(star_magnitude_screen(35, A, 4.2, B, 5.2, &fraction), -1.28 + 5 * std::log10(4.2 * 5.2), 1e-12);
    EXPECT_NEAR(star_magnitude_screen(46, A, 4.2, B, 5.2, &fraction), 0.9 + 5 * std::log10(4.2 * 5.2), 1e-12);
}

// ---- The satellites' true anomaly ------------------------------------------------------

Fixed LibmTwiceAtanFixed(double t) { return ephemeris::fixed::FixedOfDouble(2 * std::atan(t)); }

// Every Fixed eccentric anomaly of a turn and a half either side of 0, at eccentricities from a
// circle to 0.99: the rounded true anomaly is libm's.
TEST(SatelliteTrueAnomaly, IsLibmsAtEveryFixedEccentricAnomaly) {
    for (Fract e : {0, 1, 0x0010624D, 0x00C49BA6, 0x06666666, 0x30000000, 0x3A5E353F, 1063004405}) {
        const double ed = e / 1073741824.0;
        const double factor = std::sqrt((1 + ed) / (1 - ed));
        for (Fixed E = -3 * 205887; E <= 3 * 205887; ++E) {
            const double t = factor * std::tan(E / 65536.0 / 2);
            ASSERT_EQ(ephemeris::TwiceAtanToFixed(t), LibmTwiceAtanFixed(t)) << "e " << e << " E " << E;
        }
    }
}

// Every rounding boundary of the Fixed range −π to π: the arguments next to the boundary, where the
// rounding turns on the last bits of atan, and those at the guard band's edges either side.
TEST(SatelliteTrueAnomaly, IsLibmsAtEveryFixedBoundary) {
    constexpr double kGuardRadians = 0x1p-16 / 65536.0;
    const double offsets[] = {0.5, 0.9, 1.1, 2, 16};
    int64_t checked = 0;
    for (int k = 0; k + 0.5 < 3.141592653589793 * 65536.0; ++k) {
        const double boundary = (k + 0.5) / 65536.0;
        std::vector<double> ts = {std::tan(boundary / 2)};
        double up = ts[0], down = ts[0];
        for (int step = 0; step < 3; ++step) {
            ts.push_back(up = std::nextafter(up, INFINITY));
            ts.push_back(down = std::nextafter(down, -INFINITY));
        }
        for (double m : offsets) {
            ts.push_back(std::tan((boundary + m * kGuardRadians) / 2));
            ts.push_back(std::tan((boundary - m * kGuardRadians) / 2));
        }
        for (double t : ts)
            for (double signed_t : {t, -t}) {
                ASSERT_EQ(ephemeris::TwiceAtanToFixed(signed_t), LibmTwiceAtanFixed(signed_t))
                    << std::hexfloat << signed_t << " near boundary " << k;
                ++checked;
            }
    }
    EXPECT_GT(checked, 205887 * 30);
}

// A sweep of the arguments from 2^-60 to 2^60 either side of 0: the approximation stays inside
// the bound the guard band assumes, and what libm alone can answer is libm's.
TEST(SatelliteTrueAnomaly, ApproximationKeepsItsBound) {
    double worst = 0;
    for (int b = -60; b <= 60; ++b)
        for (int u = 0; u < 4096; ++u) {
            const double t = std::ldexp(1.0 + u / 4096.0, b);
            for (double signed_t : {t, -t}) {
                worst = std::max(worst, std::fabs(ephemeris::AtanApproximation(signed_t) - std::atan(signed_t)));
                ASSERT_EQ(ephemeris::TwiceAtanToFixed(signed_t), LibmTwiceAtanFixed(signed_t)) << signed_t;
            }
        }
    EXPECT_LT(worst, 3.5e-11);
    for (double t : {0.0, -0.0, static_cast<double>(INFINITY), -static_cast<double>(INFINITY),
                     static_cast<double>(NAN)})
        EXPECT_EQ(ephemeris::TwiceAtanToFixed(t), LibmTwiceAtanFixed(t)) << t;
}

// ---- The true anomaly from the Fixed eccentric anomaly -----------------------------------

// The rounded true anomaly through libm's tan and atan, as it was formed before.
Fixed LibmTrueAnomalyFixed(double factor, Fixed E) { return LibmTwiceAtanFixed(factor * std::tan(E / 65536.0 / 2)); }

// Every Fixed eccentric anomaly the quotient reaches (four turns either side of 0 and more), at
// eccentricities from a circle to 0.99, and angles and factors beyond its reach.
TEST(SatelliteTrueAnomaly, FromTheFixedAngleIsLibmsTanAndAtan) {
    constexpr Fixed kReach = 1 << 20;
    for (Fract e : {0, 1, 0x0010624D, 0x00C49BA6, 0x06666666, 0x30000000, 0x3A5E353F, 1063004405}) {
        const double ed = e / 1073741824.0;
        const double factor = std::sqrt((1 + ed) / (1 - ed));
        for (Fixed E = -kReach - 2; E <= kReach + 2; ++E)
            ASSERT_EQ(ephemeris::TrueAnomalyToFixed(factor, E), LibmTrueAnomalyFixed(factor, E))
                << "e " << e << " E " << E;
    }
    const double factors[] = {0.0, 1e-300, 1.0, 46341.0, 1e300, -1.0, INFINITY, NAN};
    for (double factor : factors)
        for (Fixed E : {0, 1, -1, 102944, 205887, 205888, -411775, kReach - 1, -kReach + 1, kReach, -kReach, INT32_MAX,
                        INT32_MIN, 123456789, -987654321})
            EXPECT_EQ(ephemeris::TrueAnomalyToFixed(factor, E), LibmTrueAnomalyFixed(factor, E))
                << "factor " << factor << " E " << E;
}

// At every rounding boundary of the Fixed true anomaly from −π to π, factors that put 2·atan on
// the boundary and next to it (where libm's last bits decide) and at the guard band's edges, each
// with an eccentric anomaly of its own across the quotient's reach (both parities of the
// multiple of π/2 it takes off).
TEST(SatelliteTrueAnomaly, FromTheFixedAngleIsLibmsAtEveryBoundary) {
    constexpr double kGuardRadians = 0x1p-16 / 65536.0;
    const double offsets[] = {0.5, 0.9, 1.1, 2, 16};
    int64_t checked = 0;
    for (int k = 0; k + 0.5 < 3.141592653589793 * 65536.0; ++k)
        for (int sign : {1, -1}) {
            const double boundary = sign * (k + 0.5) / 65536.0;
            // Eccentric anomalies up to 2^20 with the boundary's sign of tan(E/2).
            Fixed E = static_cast<Fixed>((static_cast<int64_t>(k) * 7919 + 1) % 1048000);
            const double tanE = std::tan(E / 65536.0 / 2);
            if ((tanE < 0) != (sign < 0)) E = -E;
            const double tanHalf = std::fabs(tanE);
            std::vector<double> factors = {std::tan(boundary / 2) / std::tan(E / 65536.0 / 2)};
            double up = factors[0], down = factors[0];
            for (int step = 0; step < 3; ++step) {
                factors.push_back(up = std::nextafter(up, INFINITY));
                factors.push_back(down = std::nextafter(down, -INFINITY));
            }
            for (double m : offsets)
                for (double side : {1.0, -1.0})
                    factors.push_back(std::fabs(std::tan((boundary + side * m * kGuardRadians) / 2)) / tanHalf);
            for (double factor : factors) {
                ASSERT_EQ(ephemeris::TrueAnomalyToFixed(factor, E), LibmTrueAnomalyFixed(factor, E))
                    << std::hexfloat << factor << " E " << E << " near boundary " << sign * k;
                ++checked;
            }
        }
    EXPECT_EQ(checked, 2 * 205887 * 17);
}

// The tangent's quotient against the long double tangent at every Fixed angle of its reach: within
// the relative error the guard band allows for it.
TEST(SatelliteTrueAnomaly, HalfAngleTangentKeepsItsBound) {
    long double worst = 0;
    for (Fixed E = -(1 << 20) + 1; E < (1 << 20); ++E) {
        double n, d;
        ephemeris::TanOfHalfFixedAngle(E, &n, &d);
        ASSERT_NE(d, 0.0) << E;
        const long double exact = std::tan(static_cast<long double>(E) / 131072.0L);
        const long double quotient = static_cast<long double>(n) / d;
        const long double error = E == 0 ? std::fabs(quotient) : std::fabs((quotient - exact) / exact);
        worst = std::max(worst, error);
    }
    EXPECT_LT(worst, 1e-13L);
}

}  // namespace
