// The satellites of Mars and the Galilean satellites against published orbits and
// astronomy-engine's evaluation, their drawing twins against them, and the dispatchers'
// Galilean states.
#include <erfa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/services/satellite_theories.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

constexpr double kKmPerAu = 149597870.66;
constexpr double kDegree = M_PI / 180.0;

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double Distance(const double a[3], const double b[3]) {
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return Length(d);
}

void Split(double jd, int32_t* day, double* fraction) {
    *day = static_cast<int32_t>(std::floor(jd));
    *fraction = jd - *day;
}

// The mean ecliptic of the date as the library's matrix of the date, from ERFA's obliquity.
void SetFrameOfDate(double jd) {
    double E[9];
    EquatorToEcliptical(eraObl80(2400000.5, jd - 2400000.5), E);
    ephemeris::SetEquatorToEclipticOfDate(E);
}

// From the mean ecliptic of the date back to the mean equator of J2000 (ERFA, IAU 1976).
void ToJ2000(double jd, const double in[3], double out[3]) {
    double E[9], rp[3][3], eq[3] = {};
    EquatorToEcliptical(eraObl80(2400000.5, jd - 2400000.5), E);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) eq[i] += E[3 * k + i] * in[k];
    eraPmat76(2400000.5, jd - 2400000.5, rp);
    for (int i = 0; i < 3; ++i) {
        out[i] = 0;
        for (int k = 0; k < 3; ++k) out[i] += rp[k][i] * eq[k];
    }
}

class Satellites : public ::testing::Test {
protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        ASSERT_EQ(load_GalSatcoefficients(), 1);
        AllocGalSatCoefficients();
        ASSERT_EQ(load_MarSatcoefficients(), 1);
        AllocMarSatCoefficients();
    }
    void TearDown() override { PlanetShuts(); }
};

struct GalileanRow {
    double jd;
    double engine[4][6];  // astronomy-engine: position, velocity (au, au/day, J2000 equator)
};

std::vector<GalileanRow> GalileanTable() {
    std::ifstream in(KV3_SOURCE_DIR "/ephemeris/tests/data/galilean.txt");
    std::vector<GalileanRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        GalileanRow r;
        s >> r.jd;
        for (auto& state : r.engine)
            for (double& v : state) s >> v;
        if (s) rows.push_back(r);
    }
    return rows;
}

const char* const kGalilean[4] = {"Io", "Europa", "Ganymede", "Callisto"};

// Reference: tools/galilean_table.js, astronomy-engine 2.1.19 JupiterMoons (geometric), 40
// instants 1905-2095. GALSBIN.DAT holds the same published theory (L1.2) that astronomy-engine
// evaluates, re-expressed as radius, longitude and latitude series to second order in the
// eccentricities and inclinations by tools/plandata/galsat_terms.js: this checks the theory
// code, its frames and that conversion, not the theory against an independent ephemeris.
//  - Each position within the 200 km asked of it; and the largest miss of each satellite
//    within 10 km: the conversion and its truncation to the file's slots stay within 7 km of
//    the full evaluation over 1900-2100 (the script's own check), while a fault in a frame
//    matrix or the precession of 1e-5 rad already moves Callisto by 19 km.
//  - astronomy-engine's velocities are the two-body ones of its elements, not the rates of
//    its positions; they differ from those rates by up to 4e-4 (Callisto; 1e-4 Europa).
TEST_F(Satellites, GalileanAgainstAstronomyEngine) {
    const auto rows = GalileanTable();
    ASSERT_EQ(rows.size(), 40u);
    double worst[4] = {};
    for (const GalileanRow& row : rows) {
        int32_t day;
        double fraction;
        Split(row.jd, &day, &fraction);
        SetFrameOfDate(row.jd);
        double p[4][3], v[4][3];
        GalileanSatellites(2, day, fraction, p, v);
        for (int k = 0; k < 4; ++k) {
            double q[3], w[3];
            ToJ2000(row.jd, p[k], q);
            ToJ2000(row.jd, v[k], w);
            const double km = Distance(q, row.engine[k]) * kKmPerAu;
            worst[k] = std::max(worst[k], km);
            EXPECT_LT(km, 200.0) << kGalilean[k] << " at JD " << row.jd;
            EXPECT_LT(Distance(w, row.engine[k] + 3), 1e-3 * Length(row.engine[k] + 3)) << kGalilean[k];
        }
    }
    for (int k = 0; k < 4; ++k) EXPECT_LT(worst[k], 10.0) << kGalilean[k];
}

// Velocities are the rates of the positions (a central difference over 0.002 day); the frame's
// slow turning, which the velocities leave out, is below 1e-5 of the speed. The Martian
// velocities are two-body ones from Mars's GM, slower than the theory's mean motion by what
// Mars's oblateness adds to it (Phobos: sqrt(GM / a^3) = 19.687 against 19.702 rad/day, 8e-4)
// and blind to the turning of node and pericentre (4e-4): 1.5e-3 of the speed.
TEST_F(Satellites, VelocitiesAreTheRatesOfThePositions) {
    const double jd = 2458000.3, h = 0.001;
    SetFrameOfDate(jd);
    double p[4][3], v[4][3], before[4][3], after[4][3], scratch[4][3];
    int32_t day;
    double fraction;
    Split(jd, &day, &fraction);
    GalileanSatellites(2, day, fraction, p, v);
    GalileanSatellites(0, day, fraction - h, before, scratch);
    GalileanSatellites(0, day, fraction + h, after, scratch);
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(v[k][c], (after[k][c] - before[k][c]) / (2 * h), 1e-5 * Length(v[k])) << kGalilean[k];
    for (int16_t body : {12, 13}) {
        double q[3], u[3], q0[3], q1[3], none[3];
        MartianSatellites(1, body, day, fraction, q, u);
        MartianSatellites(0, body, day, fraction - h / 10, q0, none);
        MartianSatellites(0, body, day, fraction + h / 10, q1, none);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(u[c], (q1[c] - q0[c]) / (h / 5), 1.5e-3 * Length(u)) << body;
    }
}

// The drawing twins stay within 1% of the orbit radius of the double theories.
TEST_F(Satellites, DrawingTwinsFollowTheDoubleTheories) {
    for (const GalileanRow& row : GalileanTable()) {
        int32_t day;
        double fraction;
        Split(row.jd, &day, &fraction);
        SetFrameOfDate(row.jd);
        double p[4][3], v[4][3], ps[4][3], vs[4][3];
        GalileanSatellites(2, day, fraction, p, v);
        GalileanSatellitesScreen(2, day, fraction, ps, vs);
        for (int k = 0; k < 4; ++k) {
            EXPECT_LT(Distance(p[k], ps[k]), 0.01 * Length(p[k])) << kGalilean[k] << " at " << row.jd;
            EXPECT_LT(Distance(v[k], vs[k]), 0.01 * Length(v[k])) << kGalilean[k] << " at " << row.jd;
        }
        for (int16_t body : {12, 13}) {
            double q[3], u[3], qs[3], us[3];
            MartianSatellites(1, body, day, fraction, q, u);
            MartianSatellitesScreen(2, body, day, fraction, qs, us);
            EXPECT_LT(Distance(q, qs), 0.01 * Length(q)) << body << " at " << row.jd;
            EXPECT_LT(Distance(u, us), 0.01 * Length(u)) << body << " at " << row.jd;
        }
    }
}

// Published orbits (JPL Solar System Dynamics, planetary satellite mean elements): Phobos
// a = 9376 km, e = 0.0151, sidereal period 0.31891023 d; Deimos a = 23458 km, e = 0.0002,
// period 1.26244 d. The distance from Mars stays within a(1 ± e) ± 10 km (the theory's a is
// 2.5 km larger than the published one); after one published period the satellite is back
// within 0.01 rad of its direction (its orbit turns by 0.0024 rad per revolution, Phobos). The
// orbit's pole lies within 3° of Mars's pole (IAU 2015: 317.68143°, 52.88650°, J2000), the
// satellites' inclinations to Mars's equator being about 1° and 1.8°.
TEST_F(Satellites, MartianOrbitsAsPublished) {
    struct Row {
        int16_t body;
        double a, e, period;
    } rows[] = {{12, 9376.0, 0.0151, 0.31891023}, {13, 23458.0, 0.0002, 1.26244}};
    const double pole[3] = {std::cos(52.88650 * kDegree) * std::cos(317.68143 * kDegree),
                            std::cos(52.88650 * kDegree) * std::sin(317.68143 * kDegree),
                            std::sin(52.88650 * kDegree)};
    for (const double jd : {2433282.5, 2451545.0, 2460000.5}) {
        SetFrameOfDate(jd);
        for (const Row& row : rows) {
            double lowest = 1e9, highest = 0;
            for (int s = 0; s <= 200; ++s) {
                const double at = jd + row.period * s / 200.0;
                int32_t day;
                double fraction, p[3], v[3];
                Split(at, &day, &fraction);
                MartianSatellites(1, row.body, day, fraction, p, v);
                const double r = Length(p) * kKmPerAu;
                lowest = std::min(lowest, r);
                highest = std::max(highest, r);
            }
            EXPECT_GT(lowest, row.a * (1 - row.e) - 10) << row.body << " at " << jd;
            EXPECT_LT(highest, row.a * (1 + row.e) + 10) << row.body << " at " << jd;
            int32_t day;
            double fraction, p0[3], v0[3], p1[3], v1[3];
            Split(jd, &day, &fraction);
            MartianSatellites(1, row.body, day, fraction, p0, v0);
            Split(jd + row.period, &day, &fraction);
            MartianSatellites(1, row.body, day, fraction, p1, v1);
            EXPECT_LT(VectorsAngle(0, p0, p1), 0.01) << row.body << " at " << jd;
            double q[3], w[3], h[3];
            ToJ2000(jd, p0, q);
            ToJ2000(jd, v0, w);
            vprod(q, w, h);
            EXPECT_LT(VectorsAngle(0, h, pole), 3 * kDegree) << row.body << " at " << jd;
        }
    }
}

// Far from their epochs, with a MARSBIN.DAT of no periodic terms, Phobos and Deimos sit where
// their mean elements put them: epoch values, secular rates and the c t^2 of the mean
// longitude (Phobos, 1.596324196353e-10 rad/day^2: 0.0247 rad, 232 km, by JD 2460000.5;
// Deimos, 1.578132787992e-11: 102 km), the orbit solved here from Kepler's equation, turned
// by the frame whose third column is Mars's pole (317.69°, 52.89°) and precessed by ERFA.
TEST(MartianMeanElements, FarFromTheEpochTheMeanLongitudeAccelerates) {
    PlanetShuts();
    testing_support::TempFolder folder;
    std::string none;
    fixtures::PutInt16(none, 0);  // Phobos: no terms
    fixtures::PutInt16(none, 0);  // Deimos: no terms
    folder.Write("PLANDATA/MARSBIN.DAT", none);
    fixtures::ServedFolder() = folder.path();
    SetCheckOnHDProc(fixtures::OpenServed);
    ASSERT_EQ(load_MarSatcoefficients(), 1);
    AllocMarSatCoefficients();
    struct Mean {
        int16_t body;
        double epoch, a, e, i, node, peri, L, nodeRate, periRate, n, c;
    } rows[] = {
        {12, 2447558.5, 9378.542697668, 0.01499048296931, 0.01853785250327, 4.928353020441,
         4.648827380741, 4.384561722785, -0.007600918860531734, 0.007599830740782313,
         19.70205630562072, 1.596324196353e-10},
        {13, 2443421.5, 23458.96452871, 0.0003186996671647, 0.04612195848455, 0.4207712882576,
         4.631849732883, 2.816348183729, -0.0003156231146766213, 0.0003150730327010179,
         4.977014261661828, 1.578132787992e-11},
    };
    const double frame[9] = {-0.6250338186823258,  0.6405145313578643,  0.4461769386845184,
                             -0.779176777261702,   -0.4774621907130996, -0.4060953166515431,
                             -0.04707733283940967, -0.6014740156972019, 0.7975040646786471};
    for (const Mean& m : rows) {
        for (const double jd : {2460000.5, 2488069.5, 2415020.5}) {
            const double t = jd - m.epoch;
            const double node = m.node + m.nodeRate * t, peri = m.peri + m.periRate * t;
            const double L = m.L + m.n * t + m.c * t * t;
            double E = L - peri;
            for (int k = 0; k < 50; ++k)
                E -= (E - m.e * std::sin(E) - (L - peri)) / (1 - m.e * std::cos(E));
            const double nu = 2 * std::atan2(std::sqrt(1 + m.e) * std::sin(E / 2),
                                             std::sqrt(1 - m.e) * std::cos(E / 2));
            const double r = m.a * (1 - m.e * std::cos(E)), u = peri + nu - node;
            const double orbit[3] = {
                r * (std::cos(u) * std::cos(node) - std::sin(u) * std::sin(node) * std::cos(m.i)),
                r * (std::cos(u) * std::sin(node) + std::sin(u) * std::cos(node) * std::cos(m.i)),
                r * std::sin(u) * std::sin(m.i)};
            double j2000[3], ofDate[3], rp[3][3], expected[3];
            for (int row = 0; row < 3; ++row)
                j2000[row] = frame[3 * row] * orbit[0] + frame[3 * row + 1] * orbit[1] +
                             frame[3 * row + 2] * orbit[2];
            eraPmat76(2400000.5, jd - 2400000.5, rp);
            eraRxp(rp, j2000, ofDate);
            const double eps = eraObl80(2400000.5, jd - 2400000.5);
            expected[0] = ofDate[0];
            expected[1] = std::cos(eps) * ofDate[1] + std::sin(eps) * ofDate[2];
            expected[2] = -std::sin(eps) * ofDate[1] + std::cos(eps) * ofDate[2];
            SetFrameOfDate(jd);
            int32_t day;
            double fraction, p[3], none3[3];
            Split(jd, &day, &fraction);
            MartianSatellites(0, m.body, day, fraction, p, none3);
            for (double& x : p) x *= kKmPerAu;
            // The library's equation of the centre stops at e^3: below 1 m for Phobos.
            EXPECT_LT(Distance(p, expected), 0.01) << m.body << " at " << std::fixed << jd;
        }
    }
    PlanetShuts();
}

TEST_F(Satellites, VelocitiesAreWrittenOnlyWhenAskedFor) {
    SetFrameOfDate(2451545.0);
    for (int16_t flag : {0, 1}) {
        double p[4][3], v[4][3];
        for (auto& row : v)
            for (double& c : row) c = 7.0;
        GalileanSatellites(flag, 2451545, 0.0, p, v);
        GalileanSatellitesScreen(flag, 2451545, 0.0, p, v);
        for (auto& row : v)
            for (double c : row) EXPECT_EQ(c, 7.0) << flag;
        EXPECT_GT(Length(p[3]), 0.012);
    }
    double p[3], v[3] = {7, 7, 7};
    MartianSatellites(0, 12, 2451545, 0.0, p, v);
    MartianSatellitesScreen(0, 13, 2451545, 0.0, p, v);
    EXPECT_EQ(v[0], 7.0);
    EXPECT_EQ(v[2], 7.0);
    EXPECT_GT(Length(p), 1e-4);
    // Not a satellite of Mars: position zero, velocity untouched.
    MartianSatellites(1, 14, 2451545, 0.0, p, v);
    EXPECT_EQ(Length(p), 0.0);
    MartianSatellitesScreen(1, 11, 2451545, 0.0, p, v);
    EXPECT_EQ(Length(p), 0.0);
    EXPECT_EQ(v[1], 7.0);
}

// A made GALSBIN.DAT with plain frames: Io has one longitude term of zero frequency (a
// constant D = 0.01 sin 0.3) and one latitude term 0.002 sin(0.5 t' + 0.1), which must run on
// t' = t + D / n. At B1950 the precession is the identity; the ecliptic is set to it too.
TEST(MadeGalileanFile, LatitudeRunsOnTheSatellitesOwnTime) {
    testing_support::TempFolder folder;
    std::string f;
    fixtures::PutInt16(f, 425);
    for (int j = 0; j < 425; ++j) {
        const double A = j == 10 ? 0.01 : j == 51 ? 0.002 : 0.0;
        const double phase = j == 10 ? 0.3 : j == 51 ? 0.1 : 0.0;
        const double frequency = j == 51 ? 0.5 : 0.0;
        fixtures::PutDouble(f, A);
        fixtures::PutDouble(f, phase);
        fixtures::PutDouble(f, frequency);
    }
    double constants[46] = {0.003, 0.004, 0.005, 0.006};
    constants[11] = 0.5;
    for (int k = 15; k < 19; ++k) constants[k] = 0.2;
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 3; ++i) constants[19 + 9 * m + 4 * i] = 1.0;
    for (double c : constants) fixtures::PutDouble(f, c);
    for (int j = 0; j < 425; ++j)
        for (int w = 0; w < 4; ++w) fixtures::PutInt32(f, 0);
    for (int m = 0; m < 27; ++m) fixtures::PutInt32(f, m % 4 == 0 ? 0x40000000 : 0);
    folder.Write("PLANDATA/GALSBIN.DAT", f);
    PlanetShuts();
    fixtures::ServedFolder() = folder.path();
    SetCheckOnHDProc(fixtures::OpenServed);
    ASSERT_EQ(load_GalSatcoefficients(), 1);
    AllocGalSatCoefficients();
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ephemeris::SetEquatorToEclipticOfDate(identity);

    const int32_t day = 2433282;
    const double fraction = 0.42345904985;
    const double t = (day + fraction) - 2443000.5;
    const double D = 0.01 * std::sin(0.3);
    const double L = std::fmod(0.2 * t + 0.5, 2 * M_PI) + D;
    const double B = 0.002 * std::sin(0.5 * (t + D / 0.2) + 0.1);
    double p[4][3], v[4][3];
    GalileanSatellites(2, day, fraction, p, v);
    EXPECT_NEAR(p[0][0], 0.003 * std::cos(L), 1e-14);
    EXPECT_NEAR(p[0][1], 0.003 * std::sin(L), 1e-14);
    EXPECT_NEAR(p[0][2], 0.003 * B, 1e-15);
    // Europa: no perturbation at all, on its circle in the plane.
    EXPECT_NEAR(Length(p[1]), 0.004, 1e-15);
    EXPECT_EQ(p[1][2], 0.0);
    // Without the file there is nothing to read: zero positions, velocities untouched.
    PlanetShuts();
    v[2][1] = 7.0;
    GalileanSatellites(2, day, fraction, p, v);
    GalileanSatellitesScreen(2, day, fraction, p, v);
    EXPECT_EQ(Length(p[0]), 0.0);
    EXPECT_EQ(Length(p[3]), 0.0);
    EXPECT_EQ(v[2][1], 7.0);
}

// Each dispatcher keeps its own Galilean states: asking the drawing dispatcher for another
// instant must not change what the double dispatcher still holds for its own, and back.
TEST_F(Satellites, DispatchersKeepTheirOwnGalileanStates) {
    ASSERT_EQ(load_coefficients(), 1);
    const int32_t day1 = 2455000, day2 = 2455003;
    SetFrameOfDate(day1);
    double first[3], again[3], screenFirst[3], screenAgain[3], v[3], pc[3];
    double lon, lat, rad;
    Fixed flon, flat, frad;
    int16_t status;
    ASSERT_EQ(planets(0, 2, 15, day1, 0.0, &status, first, v, &lon, &lat, &rad, pc), 1);
    ASSERT_EQ(planets_screen(0, 2, 15, day2, 0.0, &status, screenFirst, v, &flon, &flat, &frad, pc), 1);
    ASSERT_EQ(planets(0, 2, 15, day1, 0.0, &status, again, v, &lon, &lat, &rad, pc), 1);
    ASSERT_EQ(planets_screen(0, 2, 15, day2, 0.0, &status, screenAgain, v, &flon, &flat, &frad, pc), 1);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(again[c], first[c]);
        EXPECT_EQ(screenAgain[c], screenFirst[c]);
    }
    // Europa moves about 0.015 au in three days, so the two instants differ.
    EXPECT_GT(Distance(first, screenFirst), 1e-3);
    // The jovicentric vector is Europa's own: about 671,000 km.
    EXPECT_NEAR(Length(pc) * kKmPerAu, 671000, 15000);
}

}  // namespace

namespace {

// Loading the polynomial ephemeris changes where Mars is: a satellite asked for again at the
// same instant must sit by the new Mars, not by the one cached from the series.
TEST_F(Satellites, PolynomialEphemerisLoadedMidRunMovesThePlanetOfASatellite) {
    ASSERT_EQ(load_coefficients(), 1);
    const int32_t day = 2455000;
    SetFrameOfDate(day);
    double before[3], after[3], fresh[3], v[3], pc[3], lon, lat, rad;
    int16_t status;
    ASSERT_EQ(planets(0, 2, 12, day, 0.0, &status, before, v, &lon, &lat, &rad, pc), 1);
    load_polynomials_header(0);
    ASSERT_EQ(planets(0, 2, 12, day, 0.0, &status, after, v, &lon, &lat, &rad, pc), 1);

    PlanetShuts();
    SetUp();
    ASSERT_EQ(load_coefficients(), 1);
    load_polynomials_header(0);
    SetFrameOfDate(day);
    ASSERT_EQ(planets(0, 2, 12, day, 0.0, &status, fresh, v, &lon, &lat, &rad, pc), 1);
    ASSERT_GT(Distance(before, fresh), 0.0) << "the series and the polynomial ephemeris agree exactly";
    for (int c = 0; c < 3; ++c) EXPECT_EQ(after[c], fresh[c]);
}

}  // namespace
