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
