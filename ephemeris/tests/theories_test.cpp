// The theories and the dispatchers on a BINCOEF.DAT made in the test: the file's arrays are
// read where the theories expect them and in their scales, the drawing twins follow the
// double theories, and the dispatchers' frames, velocities and body 3.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/series_vector.h"
#include "ephemeris/tests/series_fixture.h"
#include "ephemeris/tests/shipped_data.h"

namespace {

using fixtures::FractRaw;
using fixtures::TurnsRaw;
constexpr double kTwoPi = 6.28318530717958;

// Array indices in file order.
enum { kMercury = 0, kMercuryScreen = 9, kMars = 36, kMarsScreen = 45, kPluto = 54, kPlutoScreen = 60,
       kMoon = 66, kMoonScreen = 72, kSun = 78, kSunScreen = 82 };

// A periodic term of a planet's coordinate c (0 longitude, 1 latitude, 2 radius) in both
// groups: amplitude in 1e-7 rad or au, phase rad, frequency rad per U; k the twin's factor.
void PlanetTerm(fixtures::SeriesFile& f, int doubles, int fracts, int c, int i, double amplitude, double phase,
                double frequency, int k) {
    f.Set(doubles + 3 * c, i, amplitude);
    f.Set(doubles + 3 * c + 1, i, phase);
    f.Set(doubles + 3 * c + 2, i, frequency);
    f.Set(fracts + 3 * c, i, FractRaw(amplitude * 1e-7));
    f.Set(fracts + 3 * c + 1, i, TurnsRaw(phase));
    f.Set(fracts + 3 * c + 2, i, std::round(frequency / fixtures::kTwoPi * 65536.0 / k));
}

// A lunar term: multipliers of (l, M, F, D) and an amplitude in arc seconds; kind 0 latitude,
// 1 parallax, 2 longitude.
void MoonTerm(fixtures::SeriesFile& f, int kind, int i, int l, int M, int F, int D, double arcsec) {
    const int m[4] = {l, M, F, D};
    for (int group : {kMoon, kMoonScreen}) {
        for (int j = 0; j < 4; ++j) f.Set(group + kind, 4 * i + j, m[j]);
    }
    f.Set(kMoon + 3 + kind, i, arcsec);
    f.Set(kMoonScreen + 3 + kind, i, FractRaw(arcsec * 4.848136811095360e-6));
}

fixtures::SeriesFile Series() {
    fixtures::SeriesFile f;
    // Sun: the equation of the centre and the radius's first term.
    f.Set(kSun, 0, 334166.0);
    f.Set(kSun + 1, 0, 167073.0);  // radius amplitude (the phase below makes it a cosine term)
    f.Set(kSun + 2, 0, 4.669257);
    f.Set(kSun + 3, 0, 62830.76);
    f.Set(kSunScreen, 0, FractRaw(334166e-7));
    f.Set(kSunScreen + 1, 0, FractRaw(167073e-7));
    f.Set(kSunScreen + 2, 0, TurnsRaw(4.669257));
    f.Set(kSunScreen + 3, 0, std::round(62830.76 / fixtures::kTwoPi * 16384.0));
    // Moon: the principal terms in longitude, latitude and parallax.
    MoonTerm(f, 2, 0, 1, 0, 0, 0, 22639.55);
    MoonTerm(f, 2, 1, -1, 0, 0, 2, 4586.43);
    MoonTerm(f, 2, 2, 0, 0, 0, 2, 2369.91);
    MoonTerm(f, 0, 0, 0, 0, 1, 0, 18461.4);
    MoonTerm(f, 1, 0, 0, 0, 0, 0, 3422.7);
    MoonTerm(f, 1, 1, 1, 0, 0, 0, 186.54);
    // Mercury and Mars: one term per coordinate.
    PlanetTerm(f, kMercury, kMercuryScreen, 0, 3, 12000, 0.4, 521757.0, 16);
    PlanetTerm(f, kMercury, kMercuryScreen, 1, 0, 70000, 1.2, 260881.0, 16);
    PlanetTerm(f, kMercury, kMercuryScreen, 2, 0, 5000, 2.2, 521760.0, 8);
    PlanetTerm(f, kMars, kMarsScreen, 0, 10, 9000, 2.0, 66817.0, 1);
    PlanetTerm(f, kMars, kMarsScreen, 2, 5, 7000, 3.0, 66811.0, 1);
    // Pluto: a longitude term and the radius's built-in first term.
    f.Set(kPluto, 0, 5e5);  // 0.5 degree, sin P
    f.Set(kPlutoScreen, 0, FractRaw(0.5 / 57.29577951308238));
    f.Set(kPluto + 4, 0, 6.623870849609375e6);
    f.Set(kPluto + 5, 0, 6.9559783935546875e6);
    return f;
}

using fixtures::SetDate;

double Separation(const double a[3], const double b[3]) {
    double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]), dot);
}

class MadeSeries : public ::testing::Test {
protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = folder_.path();
        SetCheckOnHDProc(fixtures::OpenServed);
        folder_.Write("PLANDATA/BINCOEF.DAT", Series().Bytes());
        folder_.Write("PLANDATA/PHYSDATA.DAT", fixtures::PhysicalFile(Physical()));
        folder_.Write("PLANDATA/KEPLTABL.DAT", fixtures::KeplerFile());
        ASSERT_EQ(load_coefficients(), 1);
        ASSERT_EQ(load_planet_globals(), 1);
    }
    void TearDown() override { PlanetShuts(); }
    static fixtures::Physical Physical() {
        fixtures::Physical p = fixtures::NumberedPhysical();
        const double periods[11] = {87.97, 224.7, 365.256, 686.98, 4332.6, 10759, 30685, 60190, 90560, 27.32, 365.256};
        for (int i = 0; i < 11; ++i) p.periods[i] = periods[i];
        p.gravity[10] = 0.01720209895 * 0.01720209895;
        return p;
    }
    testing_support::TempFolder folder_;
};

TEST_F(MadeSeries, SunAtJ2000ByHand) {
    SetDate(2451545, 0.0);
    double p[3], lon, lat, rad;
    sun(p, &lon, &lat, &rad);
    // U = 0: L = 4.9353929 + 1e-7 Σ l sin α, R = 1.0001026 + 1e-7 Σ r cos α.
    EXPECT_NEAR(lon, 4.9353929 + 334166e-7 * std::sin(4.669257), 1e-15);
    EXPECT_NEAR(rad, 1.0001026 + 167073e-7 * std::cos(4.669257), 1e-15);
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(p[2], 0.0);
    EXPECT_NEAR(p[0], rad * std::cos(lon), 1e-15);
}

TEST_F(MadeSeries, SunLongitudeIsBroughtIntoOneTurn) {
    // 300 days before J2000 the unreduced longitude is negative; it comes back as L + 2π.
    for (double jd : {2451245.0, 2451545.0 + 180, 2488070.0, 2415020.0}) {
        int32_t day = static_cast<int32_t>(jd);
        SetDate(day, jd - day);
        double p[3], lon, lat, rad;
        sun(p, &lon, &lat, &rad);
        EXPECT_GE(lon, 0.0) << jd;
        EXPECT_LE(lon, kTwoPi) << jd;
    }
}

TEST_F(MadeSeries, MercuryAtJ2000ByHand) {
    SetDate(2451545, 0.0);
    double p[3], lon, lat, rad;
    mercury(p, &lon, &lat, &rad);
    double L = 4.4429839 + 12000e-7 * std::sin(0.4) + 0.4098942 * std::sin(3.053817);
    EXPECT_NEAR(lon, L, 1e-15);
    EXPECT_NEAR(lat, 70000e-7 * std::sin(1.2), 1e-15);
    EXPECT_NEAR(rad, 0.395202 + 5000e-7 * std::cos(2.2), 1e-15);
    EXPECT_NEAR(p[2], rad * std::sin(lat), 1e-15);
}

TEST_F(MadeSeries, TheMiniatureMoonFollowsTheRealOne) {
    // Five principal terms put the Moon within about a degree of its place: the arguments,
    // their units and the parallax's scale are read as the theory means them. ERFA's
    // eraMoon98 for 2000 January 1.5 TT, ecliptic of date: longitude 223.324°, distance
    // 402448 km (a hand check of the main terms gives the same within these bounds).
    SetDate(2451545, 0.0);
    double p[3], lon, lat, rad;
    moon(p, &lon, &lat, &rad);
    EXPECT_NEAR(lon * 57.29577951308238, 223.32, 1.5);
    EXPECT_NEAR(rad * 149597870.66, 402448, 4000);
    double v[3] = {rad * std::cos(lat) * std::cos(lon), rad * std::cos(lat) * std::sin(lon), rad * std::sin(lat)};
    EXPECT_LT(Separation(p, v), 1e-12);
}

// The drawing twins against their double theories on the same coefficients. Bounds: Fixed
// angles resolve 1.5e-5 rad and FractSin's turn is 1.1 units longer than 2π, over up to a turn
// of the longitudes' linear part: 5e-5 rad, three times that for the Moon's multiplied
// arguments. A term's phase is the fraction of a Fixed count of turns times k, so its angle is
// good to k/65536 turn (4e-4 rad for the Sun's k = 4): the Sun's 0.0167 au radius term is good
// to 6e-6 au. The Moon's distance comes from a Fract parallax (5e-5 relative).
TEST_F(MadeSeries, DrawingTwinsFollowTheirTheories) {
    struct Row {
        const char* name;
        void (*theory)(double*, double*, double*, double*);
        void (*twin)(double*, Fixed*, Fixed*, Fract*);
        double angle, radius;
    };
    const Row rows[] = {
        {"sun", sun, sun_screen, 5e-5, 6e-6},
        {"moon", moon, moon_screen, 1.5e-4, 5e-5},
        {"mercury", mercury, mercury_screen, 5e-5, 2e-6},
        {"venus", venus, venus_screen, 5e-5, 2e-6},
        {"mars", mars, mars_screen, 5e-5, 2e-6},
    };
    for (const Row& r : rows) {
        for (double jd = 2415020.5; jd < 2488070; jd += 1234.5) {
            int32_t day = static_cast<int32_t>(jd);
            SetDate(day, jd - day);
            double p[3], ps[3], lon, lat, rad;
            Fixed lonF, latF;
            Fract radF;
            r.theory(p, &lon, &lat, &rad);
            r.twin(ps, &lonF, &latF, &radF);
            EXPECT_LT(Separation(p, ps), r.angle) << r.name << " " << jd;
            EXPECT_NEAR(FractToDouble(radF), rad, r.radius * rad) << r.name << " " << jd;
            EXPECT_NEAR(std::remainder(FixedToDouble(lonF) - lon, kTwoPi), 0.0, r.angle) << r.name << " " << jd;
        }
    }
}

TEST_F(MadeSeries, PlutoIsGivenInTheEclipticOfTheDate) {
    // T1900 = 0: the series' own longitude is 1.6283480527 + 0.5° sin P and its latitude
    // −0.0682325 in the B1950 frame; in the ecliptic of 1900 the longitude is smaller by
    // 50 years of general precession (50.27″ a year), the latitude nearly the same.
    SetDate(2415020, 0.0);
    double p[3], lon, lat, rad;
    pluto(p, &lon, &lat, &rad);
    double P = 1.6315337847666433;
    double L1950 = 1.6283480527362661 + 0.5 / 57.29577951308238 * std::sin(P);
    EXPECT_NEAR(lon, L1950 - 50 * 50.27 * 4.8481368e-6, 3e-5);
    EXPECT_NEAR(lat, -0.06823249518951004, 2e-4);
    EXPECT_NEAR(rad, 40.724725 + 6.623870849609375 * std::sin(P) + 6.9559783935546875 * std::cos(P), 1e-12);
    double ps[3];
    Fixed lonF, latF, radF;
    pluto_screen(ps, &lonF, &latF, &radF);
    EXPECT_LT(Separation(p, ps), 1e-4);
    EXPECT_NEAR(FixedToDouble(radF), rad, 1e-4);  // a Fixed radius: 1.5e-5 au per unit
}

TEST_F(MadeSeries, OuterPlanetElementsAtJ2000) {
    // U = 0: Jupiter's e = h / sin(atan2(h, k)) = √(h² + k²), and the radius the equation of
    // the centre gives for that e.
    SetDate(2451545, 0.0);
    double p[3], v[3] = {9, 9, 9}, lon, lat, rad;
    OuterPlanets(0, 5, p, v, &lon, &lat, &rad);
    EXPECT_EQ(v[0], 9.0);  // order 0 leaves the velocity alone
    double e = std::hypot(0.01200385748, 0.04698572124);
    double peri = std::atan2(0.01200385748, 0.04698572124);
    double M = 0.59954649739 - peri;
    double nu = M + (2 * e - e * e * e / 4) * std::sin(M) + 1.25 * e * e * std::sin(2 * M) +
                13.0 / 12 * e * e * e * std::sin(3 * M);
    EXPECT_NEAR(rad, 5.2026031913 * (1 - e * e) / (1 + e * std::cos(nu)), 1e-12);
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), rad, 1e-12);
}

TEST_F(MadeSeries, OuterPlanetElementsFarFromJ2000) {
    // At U = ±0.9 (9000 years from J2000) the higher powers weigh: U^7 = ±0.4782969, and
    // Jupiter's and Saturn's k and h have U^7 terms. The elements summed here from their
    // coefficients; the radius from the equation of the centre to e^3.
    struct Planet {
        int16_t body;
        double a[2], L[2], k[8], h[8];
    } planets[] = {
        {5,
         {5.2026031913, 1.9132e-05},
         {0.59954649739, 5299.348075394},
         {0.04698572124, -0.01796969488, -0.20421373, -0.0402623, 0.168535, 0.058, -0.0608, -0.022},
         {0.01200385748, 0.136286045, 0.00426023, -0.2108274, -0.061282, 0.11026, 0.0412, -0.027}},
        {6,
         {9.5549095957, -0.000213892},
         {0.8740167565, 2135.429562981},
         {-0.00296003595, -0.188131383, 0.12832847, 0.3848105, -0.21446, -0.25225, 0.1112, 0.076},
         {0.05542964254, -0.044777706, -0.32611427, 0.2000724, 0.346612, -0.17338, -0.1542, 0.055}},
    };
    // λ's higher terms: Jupiter 0.0390499 U^2 + 0.0004374 U^3; Saturn 0.09067343 U^2
    // - 5.57e-05 U^3 + 1.7e-05 U^4.
    const double Lhigh[2][3] = {{0.0390499, 0.0004374, 0}, {0.09067343, -5.57e-05, 1.7e-05}};
    for (const double U : {0.9, -0.9}) {
        const double jd = 2451545.0 + U * 3652500.0;
        const int32_t day = static_cast<int32_t>(std::floor(jd));
        SetDate(day, jd - day);
        for (int n = 0; n < 2; ++n) {
            const Planet& pl = planets[n];
            double k = 0, h = 0, power = 1;
            for (int j = 0; j < 8; ++j, power *= U) {
                k += pl.k[j] * power;
                h += pl.h[j] * power;
            }
            const double a = pl.a[0] + pl.a[1] * U;
            const double L = pl.L[0] + pl.L[1] * U + Lhigh[n][0] * U * U + Lhigh[n][1] * U * U * U +
                             Lhigh[n][2] * U * U * U * U;
            const double e = std::hypot(h, k), peri = std::atan2(h, k), M = L - peri;
            const double nu = M + (2 * e - e * e * e / 4) * std::sin(M) +
                              1.25 * e * e * std::sin(2 * M) +
                              13.0 / 12 * e * e * e * std::sin(3 * M);
            const double expected = a * (1 - e * e) / (1 + e * std::cos(nu));
            double p[3], v[3], lon, lat, rad;
            OuterPlanets(0, pl.body, p, v, &lon, &lat, &rad);
            EXPECT_NEAR(rad, expected, 1e-9) << pl.body << " at U = " << U;
            double ps[3], vs[3];
            Fixed lonF, latF, radF;
            OuterPlanetsScreen(0, pl.body, ps, vs, &lonF, &latF, &radF);
            EXPECT_NEAR(FixedToDouble(radF), expected, 1e-3) << pl.body << " at U = " << U;
        }
    }
}

// ---- Dispatchers -------------------------------------------------------------------------

TEST_F(MadeSeries, TheEarthIsTheNegatedSun) {
    SetDate(2455000, 0.25);
    int16_t status;
    double sp[3], sv[3], ep[3], ev[3], slon, slat, srad, elon, elat, erad, pc[3];
    EXPECT_EQ(planets(0, 2, 11, 2455000, 0.25, &status, sp, sv, &slon, &slat, &srad, pc), 0);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(planets(0, 2, 3, 2455000, 0.25, &status, ep, ev, &elon, &elat, &erad, pc), 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(ep[c], -sp[c]);
        EXPECT_EQ(ev[c], -sv[c]);
    }
    EXPECT_EQ(elon, slon + 3.14159265358979);
    EXPECT_EQ(elat, -slat);
    EXPECT_EQ(erad, srad);
    Fixed flon, flat, frad, glon, glat, grad;
    planets_screen(0, 0, 11, 2455000, 0.25, &status, sp, sv, &flon, &flat, &frad, pc);
    planets_screen(0, 0, 3, 2455000, 0.25, &status, ep, ev, &glon, &glat, &grad, pc);
    EXPECT_EQ(glon, flon + 205887);
    EXPECT_EQ(glat, -flat);
    EXPECT_EQ(grad, frad);
}

TEST_F(MadeSeries, VelocityIsTheForwardDifferenceOverAPeriodStep) {
    const int32_t day = 2455000;
    const double fraction = 0.25, h = 686.98 / 10000.0;  // Mars's period / 10000
    SetDate(day, fraction);
    int16_t status;
    double p1[3], v1[3], p2[3], v2[3], lon, lat, rad, pc[3];
    planets(0, 1, 4, day, fraction, &status, p1, v1, &lon, &lat, &rad, pc);
    planets(0, 2, 4, day, fraction, &status, p2, v2, &lon, &lat, &rad, pc);
    double later[3], l2, b2, r2, now[3], l0, b0, r0;
    SetDate(day, fraction + h);
    mars(later, &l2, &b2, &r2);
    SetDate(day, fraction);
    mars(now, &l0, &b0, &r0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(v1[c], v2[c]);
        EXPECT_NEAR(v1[c], (later[c] - now[c]) / h, 1e-12);
        EXPECT_EQ(p1[c], now[c]);
    }
    EXPECT_EQ(lon, l0);  // the outputs keep the requested date
}

TEST_F(MadeSeries, FrameOneIsTheMeanEquatorOfJ2000) {
    SetDate(2460000, 0.5);
    int16_t status;
    double e[3], q[3], v[3], lon0, lat0, rad0, lon1, lat1, rad1, pc[3];
    planets(0, 0, 1, 2460000, 0.5, &status, e, v, &lon0, &lat0, &rad0, pc);
    planets(1, 0, 1, 2460000, 0.5, &status, q, v, &lon1, &lat1, &rad1, pc);
    // Back to the ecliptic of the date by the library's own precession and obliquity.
    double M[9], back[3];
    fixtures::EclipticOfDate(2460000, 0.5, M);
    mprod(M, q, back, 3, 3, 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], e[c], 1e-14);
    EXPECT_EQ(lon1, lon0);
    EXPECT_EQ(lat1, lat0);
    // The J2000 ecliptic latitude differs from that of 2023 by the ecliptic's motion only;
    // the equatorial z is far from the ecliptic one.
    EXPECT_GT(std::fabs(q[2] - e[2]), 0.01);
}

TEST_F(MadeSeries, SatellitesAndUnknownBodiesComputeNothingYet) {
    SetDate(2455000, 0.0);
    // 14: no GALSBIN.DAT is loaded here.
    for (int16_t body : {0, 14, 47, -3}) {
        int16_t status = -1;
        double p[3] = {}, v[3] = {}, lon = 7, lat = 7, rad = 7, pc[3] = {};
        EXPECT_EQ(planets(0, 0, body, 2455000, 0.0, &status, p, v, &lon, &lat, &rad, pc), 0) << body;
        EXPECT_EQ(status, 3);
        EXPECT_EQ(lon, 7.0);
        EXPECT_EQ(p[0], 0.0);
    }
}

TEST_F(MadeSeries, PlanetEphemerisSetsItsOwnTimeArguments) {
    // Whatever the time arguments held, PlanetEphemeris gives the J2000-equatorial position of
    // its date; for the Earth, the negated Sun.
    SetDate(2400000, 0.0);
    double p[3], v[3], sunP[3], sunV[3];
    EXPECT_EQ(PlanetEphemeris(2455000, 0.5, 3, 2, p, v), 3);
    SetDate(2300000, 0.0);
    EXPECT_EQ(PlanetEphemeris(2455000, 0.5, 11, 2, sunP, sunV), 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(p[c], -sunP[c]);
        EXPECT_EQ(v[c], -sunV[c]);
    }
    // About a degree a day of solar motion.
    double speed = std::sqrt(sunV[0] * sunV[0] + sunV[1] * sunV[1] + sunV[2] * sunV[2]);
    EXPECT_NEAR(speed, 0.0172, 0.0006);
}

// The drawing theories take their sines and cosines in lanes where the processor has them; with
// the lanes limited to eight or to none they must give the same bits, over the shipped series,
// from 1500 to 2500 and far enough out that the powers of U saturate.
class SeriesLanes : public fixtures::ShippedData {
protected:
    void TearDown() override {
        ephemeris::vector_series::LimitLanes(16);
        ShippedData::TearDown();
    }
    struct Twins {
        double p[11][6];
        int32_t angles[11][3];
        bool operator==(const Twins& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    };
    static Twins At(double jd) {
        Twins t;
        std::memset(&t, 0, sizeof t);
        int32_t day = static_cast<int32_t>(std::floor(jd));
        SaveAndSetTimeArgumentsFract(day, jd - day, 0.0);
        void (*const inner[])(double*, Fixed*, Fixed*, Fract*) = {sun_screen, moon_screen, mercury_screen,
                                                                    venus_screen, mars_screen};
        for (int b = 0; b < 5; ++b) inner[b](t.p[b], &t.angles[b][0], &t.angles[b][1], &t.angles[b][2]);
        pluto_screen(t.p[5], &t.angles[5][0], &t.angles[5][1], &t.angles[5][2]);
        for (int16_t body = 5; body <= 8; ++body)
            OuterPlanetsScreen(1, body, t.p[1 + body], t.p[1 + body] + 3, &t.angles[1 + body][0],
                               &t.angles[1 + body][1], &t.angles[1 + body][2]);
        return t;
    }
};

TEST_F(SeriesLanes, DrawingTwinsGiveTheSameBitsInLanesAndOneAtATime) {
    std::vector<double> dates;
    for (double jd = 2268923.5; jd < 2634166.5; jd += 97.37) dates.push_back(jd);
    for (double jd = 2451545.0 - 7.3e6; jd <= 2451545.0 + 7.3e6; jd += 73013.7) dates.push_back(jd);
    for (double jd : dates) {
        ephemeris::vector_series::LimitLanes(0);
        const Twins scalar = At(jd);
        for (int lanes : {8, 16}) {
            ephemeris::vector_series::LimitLanes(lanes);
            ASSERT_TRUE(At(jd) == scalar) << lanes << " lanes on JD " << jd;
        }
    }
}

}  // namespace
