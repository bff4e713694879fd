// The satellite theories of Saturn against an independent theory, and the orbit planes of the
// satellites of Jupiter, Saturn, Uranus, Neptune and Pluto against published poles, carried to
// the ecliptic of the date with ERFA's IAU 1976 precession and IAU 1980 obliquity.
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ephemeris/tests/satellite_fixture.h"

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180;
constexpr double kB1950 = 2433282.42345905;

double Length(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
double Separation(const double a[3], const double b[3]) {
    double p[3] = {a[0], a[1], a[2]}, q[3] = {b[0], b[1], b[2]};
    return eraSepp(p, q);
}

// From the mean equator of B1950 (fromB1950) or J2000 to the mean ecliptic of the date.
void EquatorToEclipticOfDate(double jd, bool fromB1950, const double in[3], double out[3]) {
    double P[3][3], P0[3][3], v[3] = {in[0], in[1], in[2]}, w[3];
    if (fromB1950) {
        eraPmat76(kB1950, 0.0, P0);
        eraTrxp(P0, v, w);  // B1950 to J2000
        eraCp(w, v);
    }
    eraPmat76(jd, 0.0, P);
    eraRxp(P, v, w);
    double R[3][3];
    eraIr(R);
    eraRx(eraObl80(jd, 0.0), R);
    eraRxp(R, w, out);
}

void Pole(double raDegrees, double decDegrees, double out[3]) {
    eraS2c(raDegrees * kDegree, decDegrees * kDegree, out);
}

void Satellite(bool screen, int16_t body, double jd, double p[3], double v[3]) {
    fixtures::SatelliteAt(screen, body, jd, p, v);
}

// The direction of the orbit's angular momentum.
void Normal(int16_t body, double jd, double n[3]) {
    double p[3], v[3];
    Satellite(false, body, jd, p, v);
    eraPxp(p, v, n);
}

using OuterSatellitesOracle = fixtures::SatelliteTheories;

TEST_F(OuterSatellitesOracle, SaturnsSatellitesAgreeWithHarperAndTaylor) {
    // ephemeris/tests/data/saturn_moons.txt: saturnicentric B1950 ecliptic vectors of Mimas to
    // Iapetus in Saturn radii from astronomia's saturnmoons (Meeus, Astronomical Algorithms,
    // 2nd ed., ch. 46, after Harper and Taylor 1993), made by tools/saturn_moons_table.mjs.
    // The theory here is an older one; the bounds are its angular distance, seen from Saturn,
    // from that theory over 1950-2050 (Mimas' libration, 43.4° in the one and 43.6° in the
    // other with different periods and phases, puts Mimas up to 4.4° off), and the distance
    // ratio after the change of unit.
    struct Bound {
        int16_t body;
        double degrees, ratio;
    };
    const Bound bounds[] = {{30, 5.0, 0.01}, {31, 0.5, 0.01}, {32, 0.5, 0.01}, {33, 0.5, 0.01},
                            {34, 0.5, 0.01}, {35, 0.5, 0.01}, {36, 1.5, 0.01}, {37, 0.5, 0.01}};
    std::ifstream in(KV3_SOURCE_DIR "/ephemeris/tests/data/saturn_moons.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    // Saturn radii per au: Harper and Taylor's unit, 60330 km.
    const double unit = 60330.0 / 149597870.7;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        double jd, ecl[3];
        int body;
        row >> jd >> body >> ecl[0] >> ecl[1] >> ecl[2];
        const Bound& b = bounds[body - 30];
        const double eps = eraObl80(kB1950, 0.0);
        double equ[3] = {ecl[0], ecl[1] * std::cos(eps) - ecl[2] * std::sin(eps),
                         ecl[1] * std::sin(eps) + ecl[2] * std::cos(eps)};
        double expected[3];
        EquatorToEclipticOfDate(jd, true, equ, expected);
        for (bool screen : {false, true}) {
            double p[3], v[3];
            Satellite(screen, static_cast<int16_t>(body), jd, p, v);
            EXPECT_LT(Separation(p, expected) / kDegree, b.degrees)
                << body << " " << std::fixed << jd << " " << screen;
            EXPECT_NEAR(Length(p) / (Length(expected) * unit), 1.0, b.ratio)
                << body << " " << std::fixed << jd;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 96);
}

// A precessing ellipse from mean elements referred to a Laplace plane, in the mean equator of
// J2000 (km): angles in degrees, the node counted from the plane's ascending node on the
// equator, n the rate of the mean longitude (the sidereal period's), the periapsis and node
// turning once in their periods (years).
struct MeanOrbit {
    double a, e, w, M, i, node, n, apsisYears, nodeYears, poleRa, poleDec;
};

void MeanOrbitAt(const MeanOrbit& o, double days, double out[3]) {
    const double wRate = 360 / (o.apsisYears * 365.25), nodeRate = -360 / (o.nodeYears * 365.25);
    const double w = (o.w + wRate * days) * kDegree, node = (o.node + nodeRate * days) * kDegree;
    const double M = (o.M + (o.n - wRate - nodeRate) * days) * kDegree, i = o.i * kDegree;
    double E = M;
    for (int k = 0; k < 30; ++k) E = M + o.e * std::sin(E);
    const double x = o.a * (std::cos(E) - o.e), y = o.a * std::sqrt(1 - o.e * o.e) * std::sin(E);
    const double cw = std::cos(w), sw = std::sin(w), cn = std::cos(node), sn = std::sin(node),
                 ci = std::cos(i), si = std::sin(i);
    const double inPlane[3] = {x * (cw * cn - sw * sn * ci) + y * (-sw * cn - cw * sn * ci),
                               x * (cw * sn + sw * cn * ci) + y * (-sw * sn + cw * cn * ci),
                               x * sw * si + y * cw * si};
    const double A = o.poleRa * kDegree;
    double X[3] = {-std::sin(A), std::cos(A), 0}, Z[3], Y[3];
    Pole(o.poleRa, o.poleDec, Z);
    eraPxp(Z, X, Y);
    for (int k = 0; k < 3; ++k) out[k] = inPlane[0] * X[k] + inPlane[1] * Y[k] + inPlane[2] * Z[k];
}

TEST_F(OuterSatellitesOracle, AmaltheaAndThebeFollowTheirMeanOrbits) {
    // JPL Solar System Dynamics, "Planetary Satellite Mean Orbital Parameters", mean elements
    // referred to the local Laplace planes at 1997 Jan 16.0 TT. Over ten years either side the
    // theory stays within 2.9° and 0.7% of Amalthea's mean orbit; Thebe's theory, with a fixed
    // periapsis where the real one turns in 0.4 years and an eccentricity of 0.015 for 0.0176,
    // within 12.1° and 3.3%. A frame turned by half a turn, or a node or longitude of the wrong
    // sign, is off by tens of degrees within days.
    struct Case {
        int16_t body;
        MeanOrbit orbit;
        double degrees, distance;
    };
    const Case cases[] = {
        {18,
         {181400, 0.0032, 155.873, 185.194, 0.380, 108.946, 722.6317143, 0.196, 0.393, 268.057,
          64.495},
         3.5,
         0.015},
        {27,
         {221900, 0.0176, 234.269, 135.956, 1.080, 235.694, 533.7002568, 0.398, 0.797, 268.057,
          64.495},
         14.0,
         0.04},
    };
    const double epoch = 2450464.5;
    for (const Case& c : cases) {
        for (double days = -3650; days <= 3650; days += 36.53) {
            double mean[3], expected[3], p[3], v[3];
            MeanOrbitAt(c.orbit, days, mean);
            EquatorToEclipticOfDate(epoch + days, false, mean, expected);
            Satellite(false, c.body, epoch + days, p, v);
            EXPECT_LT(Separation(p, expected) / kDegree, c.degrees) << c.body << " " << days;
            EXPECT_NEAR(Length(p) * 149597870.7 / Length(expected), 1.0, c.distance)
                << c.body << " " << days;
        }
    }
}

TEST_F(OuterSatellitesOracle, OrbitPlanesLieOnThePublishedPoles) {
    // Poles of the IAU Working Group on Cartographic Coordinates and Rotational Elements
    // (Archinal et al. 2018), J2000; the satellites' planes from their inclinations to them.
    struct Case {
        int16_t body;
        double ra, dec;       // degrees, J2000
        double angle, bound;  // expected angle between orbit normal and pole, degrees
        const char* what;
    };
    const Case cases[] = {
        {27, 268.056595, 64.495303, 0.0, 0.02, "Thebe in Jupiter's equator"},
        {18, 268.056595, 64.495303, 0.4, 0.05, "Amalthea, 0.40° from Jupiter's equator"},
        {31, 40.589, 83.537, 0.0, 0.06, "Enceladus in Saturn's equator"},
        {33, 40.589, 83.537, 0.0, 0.06, "Dione in Saturn's equator"},
        {35, 40.589, 83.537, 0.0, 1.0, "Titan near Saturn's equator (Laplace plane 0.6°)"},
        // Ariel to Oberon are inclined below 0.15° to Uranus' equator; the older pole 77.43°,
        // 15.10° taken as of B1950 would put them 0.7° to 0.9° off.
        {39, 77.311, 15.175, 0.0, 0.25, "Ariel in Uranus' equator (opposite the IAU north pole)"},
        {40, 77.311, 15.175, 0.0, 0.25, "Umbriel"},
        {41, 77.311, 15.175, 0.0, 0.25, "Titania"},
        {42, 77.311, 15.175, 0.0, 0.25, "Oberon"},
        {43, 77.311, 15.175, 4.34, 0.15, "Miranda, inclined 4.34°"},
        {46, 132.993, -6.163, 0.0, 2.5, "Charon in Pluto's equator (1980s elements)"},
        {44, 299.36, 43.46, 157.0, 3.0, "Triton retrograde, 157° to Neptune's equator"},
    };
    for (double jd : {2433282.5, 2451545.0, 2469807.5}) {
        for (const Case& c : cases) {
            double pole[3], expected[3], n[3];
            Pole(c.ra, c.dec, pole);
            EquatorToEclipticOfDate(jd, false, pole, expected);
            Normal(c.body, jd, n);
            EXPECT_NEAR(Separation(n, expected) / kDegree, c.angle, c.bound)
                << c.what << " " << std::fixed << jd;
        }
    }
}

TEST_F(OuterSatellitesOracle, RetrogradeSatellitesGoBackwards) {
    // Inclinations to the ecliptic above 90° for Pasiphae, Sinope, Carme, Ananke, Phoebe and
    // Triton, which go round their planets backwards, and for the satellites of Uranus and
    // Charon, whose planets are tipped over (98° and 120°); below for the others (JPL Solar
    // System Dynamics mean elements).
    const double eclipticPole[3] = {0, 0, 1};
    for (int16_t body = 18; body <= 46; ++body) {
        const bool retrograde = body == 21 || body == 22 || body == 24 || body == 25 ||
                                body == 38 || body == 44 || (body >= 39 && body <= 43) ||
                                body == 46;
        double n[3];
        Normal(body, 2451545.0, n);
        EXPECT_EQ(Separation(n, eclipticPole) > 90 * kDegree, retrograde) << body;
    }
}

}  // namespace

namespace {

// Positions at a date from the theories' published elements, summed here term by term: a
// Keplerian orbit (Kepler's equation solved exactly) in the theory's own frame, then the
// frame's constant rotation and ERFA's precession and obliquity. Only the library's
// equator-to-ecliptic matrix is taken from the test: ERFA's mean obliquity of the date.

constexpr double kTwoPiStored = 6.28318530717958;

void Orbit(double a, double e, double i, double node, double peri, double L, double out[3]) {
    const double M = L - peri;
    double E = M;
    for (int k = 0; k < 50; ++k) E -= (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
    const double nu =
        2 * std::atan2(std::sqrt(1 + e) * std::sin(E / 2), std::sqrt(1 - e) * std::cos(E / 2));
    const double r = a * (1 - e * std::cos(E)), u = peri + nu - node;
    out[0] = r * (std::cos(u) * std::cos(node) - std::sin(u) * std::sin(node) * std::cos(i));
    out[1] = r * (std::cos(u) * std::sin(node) + std::sin(u) * std::cos(node) * std::cos(i));
    out[2] = r * std::sin(u) * std::sin(i);
}

void Apply(const double M[9], const double in[3], double out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = M[3 * r] * in[0] + M[3 * r + 1] * in[1] + M[3 * r + 2] * in[2];
}

void EclipticOfDateFromErfa(double jd) {
    double R[3][3];
    eraIr(R);
    eraRx(eraObl80(jd, 0.0), R);
    const double E[9] = {R[0][0], R[0][1], R[0][2], R[1][0], R[1][1],
                         R[1][2], R[2][0], R[2][1], R[2][2]};
    ephemeris::SetEquatorToEclipticOfDate(E);
}

double Km(const double a[3], const double b[3]) {
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return Length(d) * 149597870.66;
}

TEST_F(OuterSatellitesOracle, TritonsNodeAndLongitudeAtADate) {
    // Circular, i = 0.36658895608888864 rad, node 151.401° + 0.57806° a year and longitude
    // 200.913° + 61.2588532° a day from JD 2433282.5, x and z of the orbit's frame reversed.
    const double frame[9] = {0.876978480647,
                             -0.325444133692,
                             0.353546121925,
                             0.480529649952,
                             0.59394358273,
                             -0.645230405399,
                             0,
                             0.735742574804,
                             0.677261296414};
    for (double jd : {2433282.5, 2451545.0, 2460000.5, 2488069.5}) {
        const double d = jd - 2433282.5, T = d / 365.25;
        const double node = std::fmod(0.57806 * T + 151.401, 360) / 57.29577951308238;
        const double L = std::fmod(61.2588532 * d + 200.913, 360) / 57.29577951308238;
        double p[3], q[3], expected[3];
        Orbit(0.0023714241281300335, 0, 0.36658895608888864, node, 0, L, p);
        p[0] = -p[0];
        p[2] = -p[2];
        Apply(frame, p, q);
        EquatorToEclipticOfDate(jd, false, q, expected);
        EclipticOfDateFromErfa(jd);
        double got[3], none[3];
        const int32_t day = static_cast<int32_t>(std::floor(jd));
        NeptuneSatellites(0, 44, day, jd - day, got, none);
        EXPECT_LT(Km(got, expected), 0.01) << std::fixed << jd;
    }
}

TEST_F(OuterSatellitesOracle, UmbrielsEccentricityAndPeriapsisFromItsFiveTerms) {
    // Terms (A; φ + ω t) of the Uranian theory, t in days from JD 2444239.5, each phase reduced
    // by the stored 2π: the z sum gives k + i h, so e = |z| and ϖ = arg z; the ζ sum q + i p
    // gives i = 2 asin |ζ| and Ω = arg ζ.
    struct Term {
        double A, phi, omega;
    };
    const Term z[5] = {{-0.00022795, 2.41, 4.727824e-5},
                       {0.00390469, 2.07, 2.179132e-5},  // not Ariel's 2.179316e-5
                       {0.00030917, 0.74, 1.580524e-5},
                       {0.00022192, 0.43, 2.9363068e-6},
                       {0.00054923, 5.71, -0.01157}};
    const Term zeta[2] = {{0.00111336, 0.59, -2.156628e-5}, {0.00035014, 1.75, -1.401373e-5}};
    // Uranus' equator to the mean equator of B1950, built from the pole the series is referred
    // to, α = 76.6067°, δ = 15.0320° of B1950 (Laskar and Jacobson 1987): its columns are the
    // node on the equator at α - 90°, the pole's cross product with it, and the pole.
    double frame[9];
    {
        const double alpha = 76.6067 * kDegree, delta = 15.0320 * kDegree;
        double x[3] = {std::sin(alpha), -std::cos(alpha), 0};
        double zAxis[3] = {std::cos(delta) * std::cos(alpha), std::cos(delta) * std::sin(alpha),
                           std::sin(delta)};
        double y[3];
        eraPxp(zAxis, x, y);
        for (int r = 0; r < 3; ++r) {
            frame[3 * r] = x[r];
            frame[3 * r + 1] = y[r];
            frame[3 * r + 2] = zAxis[r];
        }
    }
    for (double jd : {2444239.5, 2451545.0, 2488069.5, 2415020.5}) {
        const double t = jd - 2444239.5;
        double k = 0, h = 0, q = 0, pz = 0;
        for (const Term& c : z) {
            const double X = std::fmod(c.phi + c.omega * t, kTwoPiStored);
            k += c.A * std::cos(X);
            h += c.A * std::sin(X);
        }
        for (const Term& c : zeta) {
            const double X = std::fmod(c.phi + c.omega * t, kTwoPiStored);
            q += c.A * std::cos(X);
            pz += c.A * std::sin(X);
        }
        const double e = std::hypot(h, k), peri = std::atan2(h, k);
        const double inc = 2 * std::asin(std::hypot(pz, q)), node = std::atan2(pz, q);
        const double L =
            std::fmod(2.28540169 + 1.51614811 * t + 0.00066057 * std::sin(1.32 - 0.000218167 * t),
                      kTwoPiStored);
        double r[3], b[3], expected[3];
        Orbit(0.0017780868058245932, e, inc, node, peri, L, r);
        Apply(frame, r, b);
        EquatorToEclipticOfDate(jd, true, b, expected);
        EclipticOfDateFromErfa(jd);
        double got[3], none[3];
        const int32_t day = static_cast<int32_t>(std::floor(jd));
        UranusSatellites(0, 0, 40, day, jd - day, got, none);
        // e is about 0.004: a term's amplitude or rate wrong by a part in a thousand moves
        // Umbriel by tens of metres; the two reductions agree within 0.3 m.
        EXPECT_LT(Km(got, expected), 0.002) << std::fixed << jd;
    }
}

TEST_F(OuterSatellitesOracle, CharonAtItsEpochIs78Point6DegreesPastItsNode) {
    // At JD 2445000.5 the argument of latitude is 78.6°, on a circle of 19640 km inclined 94.3°
    // to the mean equator of B1950 with its node at 223.7°; then 56.3625° a day.
    const double node = 223.7 * kDegree, inc = 94.3 * kDegree, a = 19640.0 / 149597870.66;
    for (double jd : {2445000.5, 2445001.75, 2451545.0}) {
        const double u = std::fmod(78.6 + 56.3625 * (jd - 2445000.5), 360) * kDegree;
        const double inB1950[3] = {
            a * (std::cos(u) * std::cos(node) - std::sin(u) * std::sin(node) * std::cos(inc)),
            a * (std::cos(u) * std::sin(node) + std::sin(u) * std::cos(node) * std::cos(inc)),
            a * std::sin(u) * std::sin(inc)};
        double expected[3];
        EquatorToEclipticOfDate(jd, true, inB1950, expected);
        EclipticOfDateFromErfa(jd);
        double got[3], none[3];
        const int32_t day = static_cast<int32_t>(std::floor(jd));
        PlutoSatellites(0, 46, day, jd - day, got, none);
        EXPECT_LT(Km(got, expected), 0.01) << std::fixed << jd;
    }
}

}  // namespace
