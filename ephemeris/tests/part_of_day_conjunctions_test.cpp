// The part of the day against the Sun's altitude and azimuth from ERFA (eraEpv00, eraPnm80,
// eraGst94, eraHd2ae), and the body vectors for conjunctions against geometric ERFA
// directions (eraPlan94, eraMoon98, eraEpv00) in the ecliptic of date (eraPmat76, eraObl80).
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"
#include "ephemeris/tests/shipped_data.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

class Services : public fixtures::ShippedData {
  protected:
    void SetUp() override { Load(false); }
};

ServerSettings Observer(double jd, int16_t centre, double latitude, double longitude) {
    ServerSettings s{};
    s.JDDay = static_cast<int32_t>(std::floor(jd));
    s.JDFraction = jd - s.JDDay;
    s.EpochDay = 2451545;
    s.CentreType = 0;
    s.CentreObject = centre;
    s.SurfaceFlag = 1;
    s.Latitude = latitude;
    s.Longitude = longitude;
    equator(centre, latitude, longitude, 0.0, s.ObserverVector);
    double S[9];
    InitTransformationMatrix(0.0, 0.0, S, &s);
    return s;
}

// The Sun's altitude and azimuth (from the north through the east) at UT jd for a geocentric
// latitude and an east longitude, from the Earth's centre (the 9" parallax is left out).
void ErfaSun(double jd, double latitude, double longitude, double* azimuth, double* altitude) {
    double tt = jd + ET_UT(static_cast<int32_t>(std::floor(jd)), jd - std::floor(jd)) / 86400.0;
    double pvh[2][3], pvb[2][3], N[3][3], s[3], ra, dec;
    eraEpv00(tt, 0.0, pvh, pvb);
    for (int c = 0; c < 3; ++c) s[c] = -pvh[0][c];
    eraPnm80(tt, 0.0, N);
    eraRxp(N, s, s);
    eraC2s(s, &ra, &dec);
    const double f = 1 / 298.257;
    const double geodetic = std::atan(std::tan(latitude) / ((1 - f) * (1 - f)));
    eraHd2ae(eraGst94(jd, 0.0) + longitude - ra, dec, geodetic, azimuth, altitude);
}

// Codes away from the thresholds (0.3 degree: the geodetic and geocentric verticals differ by
// up to 0.19 degree) at four places over a solstice's and an equinox's days.
TEST_F(Services, PartOfDayAgainstTheSunsAltitude) {
    const double places[][2] = {{0.0, 0.0}, {51.5, -0.1}, {60.0, 10.7}, {-34.0, 151.2}};
    int seen[4] = {0, 0, 0, 0};
    for (double start : {2459386.5, 2459293.5}) {
        for (const auto& place : places) {
            for (double jd = start; jd < start + 2; jd += 0.0137) {
                double az, alt;
                ErfaSun(jd, place[0] * kDeg, place[1] * kDeg, &az, &alt);
                const double margin = 0.3 * kDeg;
                if (std::fabs(alt + 50.0 / 60 * kDeg) < margin || std::fabs(alt + 18 * kDeg) < margin ||
                    std::fabs(std::remainder(az, M_PI)) < 0.01)
                    continue;
                int expected = alt >= -50.0 / 60 * kDeg ? 2 : alt < -18 * kDeg ? 1 : az > 0 && az <= M_PI ? 3 : 0;
                ASSERT_EQ(WhichPartOfDay(Observer(jd, 3, place[0] * kDeg, place[1] * kDeg)), expected)
                    << jd << " " << place[0];
                ++seen[expected];
            }
        }
    }
    for (int code = 0; code < 4; ++code) EXPECT_GT(seen[code], 10) << code;
    // Off a body, or on the Sun: always day.
    ServerSettings s = Observer(2459386.5, 3, 0.0, 0.0);
    ASSERT_EQ(WhichPartOfDay(s), 1);
    s.CentreType = 5;
    EXPECT_EQ(WhichPartOfDay(s), 2);
    EXPECT_EQ(WhichPartOfDay(Observer(2459386.5, 11, 0.0, 0.0)), 2);
}

// Dawn leads from night into day and evening twilight from day into night, wherever the body
// turns: on Venus and Pluto, which turn backwards, the Sun rises in the west.
TEST_F(Services, TwilightsFollowTheTurningBody) {
    struct Body {
        int16_t centre;
        double days, step;
    } bodies[] = {{3, 2.0, 0.002}, {2, 240.0, 0.05}, {9, 13.0, 0.004}};
    for (const Body& b : bodies) {
        std::vector<int> codes;
        for (double t = 0; t < b.days; t += b.step)
            codes.push_back(WhichPartOfDay(Observer(2459386.5 + t, b.centre, 0.5, 1.0)));
        int dawns = 0, evenings = 0;
        for (size_t k = 1; k + 1 < codes.size(); ++k) {
            if (codes[k] != 0 && codes[k] != 3) continue;
            size_t a = k, z = k;
            while (a > 0 && codes[a - 1] == codes[k]) --a;
            while (z + 1 < codes.size() && codes[z + 1] == codes[k]) ++z;
            if (a == 0 || z + 1 == codes.size()) continue;
            EXPECT_EQ(codes[a - 1], codes[k] == 3 ? 1 : 2) << b.centre << " at " << k;
            EXPECT_EQ(codes[z + 1], codes[k] == 3 ? 2 : 1) << b.centre << " at " << k;
            (codes[k] == 3 ? dawns : evenings) += 1;
            k = z;
        }
        EXPECT_GT(dawns, 0) << b.centre;
        EXPECT_GT(evenings, 0) << b.centre;
    }
}

// ---- Conjunctions --------------------------------------------------------------------------

// The shipped polynomial ephemeris, which the drawing dispatcher uses for the planets (the
// mean-element theory of the outer planets alone misses by up to a degree).
class Conjunctions : public Services {
  protected:
    void SetUp() override {
        Services::SetUp();
        load_polynomials_header(0);
        load_polynomials_header(1);
    }
};

// Geometric heliocentric position of body b (the Sun 0) at TT, ecliptic of date, au.
void ErfaBody(int b, double tt, double out[3]) {
    double pvh[2][3], pvb[2][3], p[3] = {0, 0, 0};
    eraEpv00(tt, 0.0, pvh, pvb);
    if (b == 3) {
        eraCp(pvh[0], p);
    } else if (b == 10) {
        double pv[2][3];
        eraMoon98(tt, 0.0, pv);
        for (int c = 0; c < 3; ++c) p[c] = pv[0][c] + pvh[0][c];
    } else if (b != 11) {
        double pv[2][3];
        eraPlan94(tt, 0.0, b, pv);
        eraCp(pv[0], p);
    }
    double P[3][3], e[3];
    eraPmat76(tt, 0.0, P);
    eraRxp(P, p, e);
    double eps = eraObl80(tt, 0.0);
    out[0] = e[0];
    out[1] = std::cos(eps) * e[1] + std::sin(eps) * e[2];
    out[2] = -std::sin(eps) * e[1] + std::cos(eps) * e[2];
}

double Length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void Direction(const ConjunctionCoords& r, double u[3]) {
    Fract d[3];
    std::memcpy(d, r.direction, sizeof d);
    for (int c = 0; c < 3; ++c) u[c] = FractToDouble(d[c]);
}

void Rate(const ConjunctionCoords& r, double v[3]) {
    Fract d[3];
    std::memcpy(d, r.relativeRate, sizeof d);
    for (int c = 0; c < 3; ++c) v[c] = FractToDouble(d[c]);
}

// eraPlan94's published accuracy in heliocentric longitude over 1800-2050, arc seconds.
constexpr double kPlan94Accuracy[9] = {0, 4, 5, 6, 17, 71, 81, 86, 11};
constexpr double kArcsec = kDeg / 3600;

// From the Earth's centre: directions within the drawing bounds of the position-server tests
// (Sun 2e-5, Moon 1e-4, planets 5e-5 rad or eraPlan94's error with the Earth's 6", plus 5e-5
// rad for fixed point), heliocentric positions within eraPlan94's error, rates within 1e-4
// au/day (the polynomials' rates; the Moon's a difference of drawing positions) of a central
// difference of the ERFA positions.
TEST_F(Conjunctions, ConjunctionVectorsAgainstErfa) {
    const int16_t flags[11] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1};
    double worstAngle[12] = {}, worstRate = 0;
    for (double jd = 2447892.5; jd < 2466154.5; jd += 377.3) {
        ConjunctionCoords records[11];
        std::memset(static_cast<void*>(records), 0x55, sizeof records);
        double observer[3], none[3] = {0, 0, 0};
        GetConjunctionPlanetCoords(3, 0, 0, flags, none, jd, observer, records);
        double tt = jd + ET_UT(static_cast<int32_t>(jd), jd - static_cast<int32_t>(jd)) / 86400.0;
        double earth[3], earthAhead[3], earthBehind[3];
        ErfaBody(3, tt, earth);
        ErfaBody(3, tt + 0.01, earthAhead);
        ErfaBody(3, tt - 0.01, earthBehind);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(observer[c], earth[c], 2e-5);
        // The observer's own body: no direction.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(+records[2].direction[c], 0);
        for (int b : {1, 2, 4, 5, 6, 7, 8, 10, 11}) {
            double p[3], ahead[3], behind[3], d[3], u[3], v[3];
            ErfaBody(b, tt, p);
            ErfaBody(b, tt + 0.01, ahead);
            ErfaBody(b, tt - 0.01, behind);
            for (int c = 0; c < 3; ++c) d[c] = p[c] - earth[c];
            Direction(records[b - 1], u);
            const double angle = eraSepp(u, d);
            worstAngle[b] = std::fmax(worstAngle[b], angle);
            const double plan94 = b <= 8 ? kPlan94Accuracy[b] * kArcsec * Length3(p) : 0.0;
            double bound = b == 11 ? 2e-5 : b == 10 ? 1e-4 : std::fmax(5e-5, (plan94 + 6 * kArcsec) / eraPm(d));
            EXPECT_LT(angle, bound + 5e-5) << b << " " << jd;
            EXPECT_NEAR(eraPm(u), 1.0, 1e-8) << b;
            Rate(records[b - 1], v);
            for (int c = 0; c < 3; ++c) {
                double rate = ((ahead[c] - earthAhead[c]) - (behind[c] - earthBehind[c])) / 0.02;
                worstRate = std::fmax(worstRate, std::fabs(v[c] - rate));
                EXPECT_NEAR(v[c], rate, 1e-4) << b << " " << c;
            }
            double position[3];
            std::memcpy(position, records[b - 1].position, sizeof position);
            if (b != 11) {
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(position[c], p[c], plan94 + 1e-5) << b;
            }
        }
        // Unflagged: Pluto's entry keeps its bytes.
        unsigned char fill[sizeof(ConjunctionCoords)];
        std::memset(fill, 0x55, sizeof fill);
        EXPECT_EQ(std::memcmp(&records[8], fill, sizeof fill), 0);
    }
    std::printf("worst angles (rad): Sun %.2g Moon %.2g Mars %.2g Jupiter %.2g; worst rate %.2g au/day\n",
                worstAngle[11], worstAngle[10], worstAngle[4], worstAngle[5], worstRate);
}

// The Moon of the drawing series (the polynomials do not hold it) for the ET instant: time
// arguments of the UT instant would put it some 40" off.
TEST_F(Services, ConjunctionMoonOfTheSeries) {
    const int16_t flags[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    double none[3] = {0, 0, 0}, observer[3], worst = 0;
    for (double jd = 2447892.5; jd < 2466154.5; jd += 97.3) {
        ConjunctionCoords records[11];
        GetConjunctionPlanetCoords(3, 0, 0, flags, none, jd, observer, records);
        double tt = jd + ET_UT(static_cast<int32_t>(jd), jd - static_cast<int32_t>(jd)) / 86400.0;
        double moon[3], earth[3], d[3], u[3];
        ErfaBody(10, tt, moon);
        ErfaBody(3, tt, earth);
        for (int c = 0; c < 3; ++c) d[c] = moon[c] - earth[c];
        Direction(records[9], u);
        worst = std::fmax(worst, eraSepp(u, d));
    }
    EXPECT_LT(worst, 1e-4);
}

// Jupiter and Saturn came closest on 2020 December 21, 6.1' apart.
TEST_F(Conjunctions, GreatConjunctionOf2020) {
    const int16_t flags[11] = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    double best = 10, bestJd = 0, none[3] = {0, 0, 0}, observer[3];
    for (double jd = 2459194.5; jd < 2459214.5; jd += 0.05) {
        ConjunctionCoords records[11];
        GetConjunctionPlanetCoords(3, 0, 0, flags, none, jd, observer, records);
        double j[3], s[3];
        Direction(records[4], j);
        Direction(records[5], s);
        double separation = eraSepp(j, s);
        if (separation < best) {
            best = separation;
            bestJd = jd;
        }
    }
    EXPECT_GE(bestJd, 2459204.5);  // 2020 December 21, 0h UT
    EXPECT_LT(bestJd, 2459205.5);
    EXPECT_NEAR(best / kDeg * 60, 6.1, 0.5);
    std::printf("closest: %.2f' at JD %.2f\n", best / kDeg * 60, bestJd);
}

// Observers at the Sun's centre and at a free point.
TEST_F(Conjunctions, ConjunctionObservers) {
    const int16_t flags[11] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    const double jd = 2459000.5;
    double none[3] = {0, 0, 0}, observer[3];
    ConjunctionCoords atSun[11], free[11], fromEarth[11];
    GetConjunctionPlanetCoords(11, 0, 0, flags, none, jd, observer, atSun);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(observer[c], 0.0);
        EXPECT_EQ(+atSun[10].position[c], 0.0);
        EXPECT_EQ(+atSun[10].direction[c], 0);
    }
    // The observer at the Sun moves as planets_screen moves the geocentric Sun: the Sun's own
    // relative rate is minus that, the Earth-centred Sun's plus it.
    GetConjunctionPlanetCoords(3, 0, 0, flags, none, jd, observer, fromEarth);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(atSun[10].relativeRate[c], -fromEarth[10].relativeRate[c]);
    // A free point: no rate of its own.
    double point[3] = {3.0, -1.0, 0.5};
    GetConjunctionPlanetCoords(0, 5, 0, flags, point, jd, observer, free);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(observer[c], point[c]);
    double jupiterRate[3], freeRate[3], earthRate[3];
    Rate(free[4], freeRate);
    Rate(fromEarth[4], jupiterRate);
    Rate(fromEarth[10], earthRate);
    // On no body (centre object 0): the observer vector, at rest.
    ConjunctionCoords noBody[11];
    GetConjunctionPlanetCoords(0, 0, 0, flags, point, jd, observer, noBody);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(observer[c], point[c]);
        EXPECT_EQ(+noBody[4].relativeRate[c], +free[4].relativeRate[c]);
    }
    // Jupiter's own rate is its rate from the Earth less the geocentric Sun's.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(freeRate[c], jupiterRate[c] - earthRate[c], 4e-9);
    // The surface point moves the observer off the Earth's centre by the body's radius.
    double ground[3];
    equator(3, 0.5, 0.3, 0.0, ground);
    GetConjunctionPlanetCoords(3, 0, 1, flags, ground, jd, observer, free);
    double centre[3];
    GetConjunctionPlanetCoords(3, 0, 0, flags, none, jd, centre, fromEarth);
    double offset[3] = {observer[0] - centre[0], observer[1] - centre[1], observer[2] - centre[2]};
    EXPECT_NEAR(eraPm(offset), eraPm(ground), 1e-12);
}

}  // namespace
