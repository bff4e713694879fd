// Apparent places of the position servers, for a geocentric observer with aberration and
// nutation, against an ERFA chain: eraEpv00 (the Earth), eraPlan94 (the planets) and eraMoon98
// (the Moon) with light time, eraAb (aberration by the Earth's barycentric velocity) and
// eraPnm80 (IAU 1976 precession with IAU 1980 nutation, to the true equator of date). Both
// servers, with the polynomial ephemeris and with the series theories alone.
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/erfa_oracle.h"
#include "ephemeris/tests/series_fixture.h"

namespace {

using namespace oracle;

constexpr double kArcsec = 4.848136811095360e-6;

// Geocentric settings for a TT instant: bodies 1 to 11, aberration and nutation as given.
ServerSettings Geocentric(double jd, bool aberration, bool nutation) {
    ServerSettings s;
    std::memset(&s, 0, sizeof s);
    s.JDDay = static_cast<int32_t>(jd);
    s.JDFraction = jd - s.JDDay;
    s.EpochDay = s.JDDay;
    s.EpochFraction = s.JDFraction;
    s.CentreType = 0;
    s.CentreObject = 3;
    for (int b = 0; b < 11; ++b) s.ComputeFlags[b] = 1;
    s.HorizonOption2 = aberration;
    s.HorizonOption3 = nutation;
    s.HorizonOption6 = 1;
    s.TimeIsET = 1;
    double screen[9];
    InitTransformationMatrix(0.0, 0.0, screen, &s);
    return s;
}

using ServerFunction = void (*)(ServerSettings, ServerResult*);

struct Elongations {
    double sun[12], moon[12];
};

void Directions(ServerFunction server, const ServerSettings& s, double out[12][3],
                double distance[12], Elongations* elongations = nullptr) {
    static ServerResult table[46];
    std::memset(table, 0, sizeof table);
    server(s, table);
    for (int b = 1; b <= 11; ++b) {
        double v[3];
        std::memcpy(v, table[b - 1].apparentVector, sizeof v);
        Unit(v, out[b]);
        distance[b] = table[b - 1].distance;
        if (elongations) {
            elongations->sun[b] = table[b - 1].sunElongation;
            elongations->moon[b] = table[b - 1].moonElongation;
        }
    }
}

double Separation(const double a[3], const double b[3]) {
    double p[3] = {a[0], a[1], a[2]}, q[3] = {b[0], b[1], b[2]};
    return eraSepp(p, q);
}

// eraPlan94's published accuracy in heliocentric longitude over 1800-2050, arc seconds, by
// planet (3 unused); its error reaches the geocentric direction enlarged by r / Δ.
constexpr double kPlan94Accuracy[9] = {0, 4, 5, 6, 17, 71, 81, 86, 11};

// The bounds: the Sun 2e-5 rad, the Moon 1e-4 rad, a planet 5e-5 rad or, where larger,
// eraPlan94's own error with the Earth's (6") carried to the geocentric direction. The drawing
// theories add their fixed-point allowance of 5e-5 rad (Fixed angles resolve 1.5e-5 rad, the
// fixed-point sine's turn is 1.1 units longer than 2π; their own test against the double
// theories holds them to it).
double Tolerance(int body, double jd, double distance, bool drawing) {
    double bound;
    if (body == 11) {
        bound = 2e-5;
    } else if (body == 10) {
        bound = 1e-4;
    } else {
        double pv[2][3];
        eraPlan94(jd, 0.0, body, pv);
        double r = Length(pv[0]);
        double plan94 = (kPlan94Accuracy[body] * r + kPlan94Accuracy[3]) / distance * kArcsec;
        bound = std::fmax(5e-5, plan94);
    }
    return bound + (drawing ? 5e-5 : 0.0);
}

// Dates: every 97 days from 1960 to 2040, and the inferior conjunctions of Venus (2015 Aug 15,
// 2017 Mar 25, 2020 Jun 3, 2023 Aug 13) and of Mercury (2016 May 9, 2019 Nov 11), where the
// geocentric distance is smallest and a fault of the corrections shows most.
std::vector<double> Dates() {
    std::vector<double> dates;
    for (double jd = 2436934.5; jd < 2466154.5; jd += 97.0) dates.push_back(jd + 0.3);
    for (double jd : {2457249.8, 2457837.3, 2459004.4, 2460170.2, 2457517.6, 2458798.1})
        dates.push_back(jd);
    return dates;
}

class ServerOracle : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Shipped("BINCOEF.DAT")) GTEST_SKIP() << "data/PLANDATA/BINCOEF.DAT is not shipped yet";
        Load(false);
    }
    void TearDown() override { PlanetShuts(); }
    // Loads the library, with or without the polynomial ephemeris.
    void Load(bool polynomials) {
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        ASSERT_EQ(load_coefficients(), 1);
        ASSERT_EQ(load_ET_UT(), 1);
        if (polynomials) {
            load_polynomials_header(0);
            load_polynomials_header(1);
        }
    }
    bool HavePolynomials() const { return Shipped("INNER.BIN") && Shipped("OUTER.BIN"); }
};

struct Case {
    const char* name;
    ServerFunction server;
    bool polynomials;
    bool drawing() const { return server == planets_server_screen; }
};

const Case kCases[] = {
    {"drawing, series", planets_server_screen, false},
    {"full, series", planets_server, false},
    {"drawing, polynomials", planets_server_screen, true},
    {"full, polynomials", planets_server, true},
};

// The mean-element theory of the outer planets misses by up to a degree; with the series alone
// only the Sun, the Moon, Mercury, Venus and Mars are held to the bounds. eraPlan94 has no Pluto.
bool Checked(int body, bool polynomials) {
    return body != 9 && (polynomials || body <= 4 || body >= 10);
}

TEST_F(ServerOracle, ApparentPlacesAgainstErfa) {
    for (const Case& c : kCases) {
        if (c.polynomials && !HavePolynomials()) continue;
        Load(c.polynomials);
        double worst[12] = {}, worstAt[12] = {}, worstElongation = 0;
        for (double jd : Dates()) {
            double got[12][3], distance[12], expected[12][3];
            Elongations elongations;
            Directions(c.server, Geocentric(jd, true, true), got, distance, &elongations);
            for (int b : {10, 11}) ErfaDirection(b, jd, true, expected[b]);
            for (int b = 1; b <= 11; ++b) {
                if (b == 3 || !Checked(b, c.polynomials)) continue;
                if (b < 10) ErfaDirection(b, jd, true, expected[b]);
                double tolerance = Tolerance(b, jd, distance[b], c.drawing());
                double ratio = Separation(got[b], expected[b]) / tolerance;
                if (ratio > worst[b]) worst[b] = ratio, worstAt[b] = jd;
                // The angles from the Sun and the Moon, within the two places' bounds.
                double sunBound = tolerance + Tolerance(11, jd, distance[11], c.drawing());
                double moonBound = tolerance + Tolerance(10, jd, distance[10], c.drawing());
                if (b != 11)
                    worstElongation = std::fmax(
                        worstElongation,
                        std::fabs(elongations.sun[b] - Separation(expected[b], expected[11])) /
                            sunBound);
                if (b != 10)
                    worstElongation = std::fmax(
                        worstElongation,
                        std::fabs(elongations.moon[b] - Separation(expected[b], expected[10])) /
                            moonBound);
            }
            EXPECT_EQ(elongations.sun[11], 0.0);
            EXPECT_EQ(elongations.moon[10], 0.0);
        }
        for (int b = 1; b <= 11; ++b)
            EXPECT_LT(worst[b], 1.0) << c.name << ", body " << b << " at JD " << worstAt[b];
        EXPECT_LT(worstElongation, 1.0) << c.name;
    }
}

// Bound on the aberration shift, arc seconds. With the polynomial ephemeris the light time
// comes from the velocities: 0.1". The series corrections hold one to four periodic terms in
// longitude (Mercury one in latitude): they miss the latitude shift and the light time's peak
// near inferior conjunction, by 7" for Mercury, 4" for Venus, 6" for Mars and 3" for the others.
// The drawing series are Fixed corrections, in steps of 3.1": 2.5" more.
double ShiftBound(int body, const Case& c) {
    if (c.polynomials) return 0.1;
    double bound = body == 1 ? 7.0 : body == 2 ? 4.0 : body == 4 ? 6.0 : 3.0;
    return bound + (c.drawing() ? 2.5 : 0.0);
}

// The shift that aberration and light time give each body, taken from the server with the
// aberration option on and off, against ERFA's apparent minus geometric direction: the
// theories' own errors cancel, so the correction itself is tested, for the outer planets from
// the mean-element theory too. Applied to heliocentric longitudes, the series would miss by up
// to 47" for Mercury.
TEST_F(ServerOracle, AberrationShiftAgainstErfa) {
    for (const Case& c : kCases) {
        if (c.polynomials && !HavePolynomials()) continue;
        Load(c.polynomials);
        double worst[12] = {};
        double worstAt[12] = {};
        for (double jd : Dates()) {
            double on[12][3], off[12][3], distance[12];
            Directions(c.server, Geocentric(jd, true, false), on, distance);
            Directions(c.server, Geocentric(jd, false, false), off, distance);
            for (int b = 1; b <= 11; ++b) {
                if (b == 3 || b == 9 || b == 10) continue;
                double apparent[3], geometric[3], rnpb[3][3], nt[3][3];
                ErfaDirection(b, jd, true, apparent);
                ErfaDirection(b, jd, false, geometric);
                // Both ERFA directions to the mean equator of date, the server's frame here.
                eraPnm80(jd, 0.0, rnpb);
                double psi, eps;
                eraNut80(jd, 0.0, &psi, &eps);
                double n[3][3];
                eraNumat(eraObl80(jd, 0.0), psi, eps, n);
                eraTr(n, nt);
                double a[3], g[3];
                eraRxp(nt, apparent, a);
                eraRxp(nt, geometric, g);
                double miss = 0;
                for (int k = 0; k < 3; ++k) {
                    double d = (on[b][k] - off[b][k]) - (a[k] - g[k]);
                    miss += d * d;
                }
                miss = std::sqrt(miss) / kArcsec;
                if (miss > worst[b]) worst[b] = miss, worstAt[b] = jd;
            }
        }
        for (int b = 1; b <= 11; ++b)
            EXPECT_LT(worst[b], ShiftBound(b, c))
                << c.name << ", body " << b << " at JD " << worstAt[b] << " (arc seconds)";
    }
}

// The centre body's record and the view from the Sun, against eraEpv00: the Earth's
// heliocentric velocity in the ecliptic of date, and the Earth's distance seen from the Sun.
TEST_F(ServerOracle, CentreBodiesAgainstEpv00) {
    for (const Case& c : kCases) {
        if (c.polynomials && !HavePolynomials()) continue;
        Load(c.polynomials);
        double worstVelocity = 0, worstDistance = 0;
        for (double jd : Dates()) {
            double pvh[2][3], pvb[2][3], rm[3][3], v[3];
            eraEpv00(jd, 0.0, pvh, pvb);
            eraEcm06(jd, 0.0, rm);
            eraRxp(rm, pvh[1], v);
            static ServerResult table[46];
            ServerSettings s = Geocentric(jd, false, false);
            s.BodyFlags2[2] = 1;
            c.server(s, table);
            double got[3];
            std::memcpy(got, table[2].eclipticVelocity, sizeof got);
            for (int k = 0; k < 3; ++k)
                worstVelocity = std::fmax(worstVelocity, std::fabs(got[k] - v[k]));
            s.CentreObject = 11;
            c.server(s, table);
            worstDistance = std::fmax(worstDistance, std::fabs(table[2].distance - Length(pvh[0])));
        }
        // The series' velocity is a forward difference over a year / 10000 (the acceleration times
        // half the step: 6e-6 au/day), the drawing series' a difference of positions rebuilt from
        // Fixed longitudes (1.5e-5 rad over 0.0365 day: 1e-3 au/day). The radius of the series is
        // good to 3e-6 au, of the drawing series to 1e-5 au.
        double velocityBound = c.polynomials ? 1e-7 : c.drawing() ? 1.5e-3 : 1e-5;
        double distanceBound = c.polynomials ? 1e-6 : c.drawing() ? 1e-5 : 3e-6;
        EXPECT_LT(worstVelocity, velocityBound) << c.name;
        EXPECT_LT(worstDistance, distanceBound) << c.name;
    }
}

// Azimuth and altitude of the Sun for an observer on the Earth (full precision), against the
// ERFA chain's apparent place turned with eraGst94 and eraHd2ae, lowered by the Sun's
// horizontal parallax (8.794" at 1 au). The instant is universal time; ET - UT is the library's.
TEST_F(ServerOracle, SunAltitudeAndAzimuthAgainstErfa) {
    if (!HavePolynomials()) GTEST_SKIP() << "the polynomial ephemeris is not shipped";
    Load(true);
    const double latitude = 0.9, longitude = 0.2;
    double worst = 0;
    for (double ut : {2451545.1, 2455000.3, 2458000.6, 2460370.75, 2462000.9}) {
        ServerSettings s;
        std::memset(&s, 0, sizeof s);
        s.JDDay = static_cast<int32_t>(ut);
        s.JDFraction = ut - s.JDDay;
        s.EpochDay = s.JDDay;
        s.EpochFraction = s.JDFraction;
        s.CentreType = 0;
        s.CentreObject = 3;
        s.SurfaceFlag = 1;
        s.Latitude = latitude;
        s.Longitude = longitude;
        s.HorizonOption2 = s.HorizonOption3 = 1;
        equator(3, latitude, longitude, 0.0, s.ObserverVector);
        double screen[9];
        InitTransformationMatrix(0.0, 0.0, screen, &s);
        static ServerResult table[46];
        planets_server(s, table);
        auto angle = [](const int16_t* dms) {
            return (dms[0] + dms[1] / 60.0 + dms[2] / 3600.0) * ERFA_DD2R;
        };
        double azimuth = angle(table[10].azimuthDms), altitude = angle(table[10].altitudeDms);

        double tt = ut + ET_UT(s.JDDay, s.JDFraction) / 86400.0;
        double u[3], ra, dec, az, el;
        ErfaDirection(11, tt, true, u);
        eraC2s(u, &ra, &dec);
        eraHd2ae(eraGst94(ut, 0.0) + longitude - ra, dec, latitude, &az, &el);
        double pvh[2][3], pvb[2][3];
        eraEpv00(tt, 0.0, pvh, pvb);
        el -= 8.794 * kArcsec * std::cos(el) / Length(pvh[0]);
        double dAz = std::remainder(azimuth - az, 2 * ERFA_DPI) * std::cos(el);
        worst = std::fmax(worst, std::fmax(std::fabs(dAz), std::fabs(altitude - el)));
    }
    // Whole arc seconds, the two-term nutation in the sidereal time and the place: 3".
    EXPECT_LT(worst, 3 * kArcsec);
}

}  // namespace
