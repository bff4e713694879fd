// Precession, nutation, obliquity and aberration against ERFA over 1800 to 2200, and the
// fixed-point twins against the double functions.
#include <cmath>
#include <cstdio>

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Dates (TT) from 1800 to 2200, every 397 days.
template <class F>
void ForEachOracleDate(F f) {
    for (double julian = 2378496.5; julian <= 2524959.5; julian += 397.25) {
        int32_t day = static_cast<int32_t>(julian);
        f(day, julian - day);
    }
}

TEST(Precession, AnglesAndMatrixAgreeWithErfa) {
    ForEachOracleDate([](int32_t day, double fraction) {
        double P[9], zeta, z, theta;
        precession(2451545, 0.0, day, fraction, P, &zeta, &z, &theta);
        double ez, ezz, eth, rp[3][3];
        eraPrec76(2451545.0, 0.0, day, fraction, &ez, &ezz, &eth);
        if (std::fabs(ez) > 1e-12) {
            ASSERT_NEAR(zeta / ez, 1.0, 1e-7);
            ASSERT_NEAR(z / ezz, 1.0, 1e-7);
            ASSERT_NEAR(theta / eth, 1.0, 1e-7);
        }
        eraPmat76(day, fraction, rp);
        for (int i = 0; i < 9; ++i) ASSERT_NEAR(P[i], rp[i / 3][i % 3], 1e-8) << day;
        // Between two dates that are not J2000.
        precession(day, fraction, 2415020, 0.313, P, &zeta, &z, &theta);
        eraPrec76(day, fraction, 2415020.0, 0.313, &ez, &ezz, &eth);
        ASSERT_NEAR(zeta / ez, 1.0, 1e-7);
        ASSERT_NEAR(theta / eth, 1.0, 1e-7);
    });
}

TEST(Precession, EdgeCases) {
    double P[9], zeta, z, theta;
    precession(2451545, 0.0, 2451545, 0.0, P, &zeta, &z, &theta);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(P[i], i % 4 == 0 ? 1.0 : 0.0);
    EXPECT_EQ(zeta, 0.0);
    precession(2451545, 0.0, 2469807, 0.5, P, &zeta, &z, &theta);
    EXPECT_NEAR(zeta, 0.00559, 5e-6);
    EXPECT_NEAR(theta, 0.00486, 5e-6);
    precession_matrix('J', 2000, 'J', 2000, P);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(P[i], i % 4 == 0 ? 1.0 : 0.0);
    // The pole of 1900 seen in the equator of 2000: ERFA's matrix applied to (0, 0, 1).
    double rp[3][3];
    eraPmat76(2415020.0, 0.0, rp);  // J2000 -> 1900
    precession_matrix('J', 2000, 'J', 1900, P);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(P[i], rp[i / 3][i % 3], 1e-8);
    double lon, lat;
    precession_to_spherical(0.0, 90.0, P, &lon, &lat);
    // Bound 1e-7 degree: the library's arcsecond is 3.8e-8 larger, relatively, than ERFA's.
    EXPECT_NEAR(lat, std::asin(rp[2][2]) * 180 / kPi, 1e-7);
}

TEST(Precession, DrawingTwinWithinFixedPointBounds) {
    ForEachOracleDate([](int32_t day, double fraction) {
        double P[9], zeta, z, theta;
        Fract PF[9];
        Fixed zf, zzf, thf;
        precession(2451545, 0.0, day, fraction, P, &zeta, &z, &theta);
        precession_screen(2451545, 0.0, day, fraction, PF, &zf, &zzf, &thf);
        // Angles: half a Fixed unit (7.6e-6 rad) of rounding, and a negative angle comes back
        // by adding 411774 raw, which is 1.27e-5 rad short of 2π.
        ASSERT_NEAR(eraAnpm(FixedToDouble(zf) - zeta), 0.0, 2.1e-5);
        ASSERT_NEAR(eraAnpm(FixedToDouble(zzf) - z), 0.0, 2.1e-5);
        ASSERT_NEAR(eraAnpm(FixedToDouble(thf) - theta), 0.0, 2.1e-5);
        // Matrix: per angle that error plus the Fract sine near 2π (eight octants of 2.2e-6
        // drift and 1e-5 of polynomial); the elements mixing two angles take both.
        for (int i = 0; i < 9; ++i) ASSERT_NEAR(FractToDouble(PF[i]), P[i], 1e-4) << i;
    });
    Fract PF[9];
    Fixed zf, zzf, thf;
    precession_screen(2451545, 0.0, 2451545, 0.0, PF, &zf, &zzf, &thf);
    EXPECT_EQ(zf, 0);
    EXPECT_EQ(zzf, 0);
    EXPECT_EQ(thf, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(PF[i], i % 4 == 0 ? 0x40000000 : 0);
}

TEST(Nutation, AnglesAndObliquityAgreeWithErfa) {
    ForEachOracleDate([](int32_t day, double fraction) {
        double N[9], e0, de, dp;
        nutation(day, fraction, N, &e0, &de, &dp);
        double edp, ede;
        eraNut80(day, fraction, &edp, &ede);
        ASSERT_NEAR(dp, edp, 5e-6);
        ASSERT_NEAR(de, ede, 2.5e-6);
        ASSERT_NEAR(e0, eraObl80(day, fraction), 2e-7);
        // The matrix is the first-order rotation by these angles.
        EXPECT_EQ(N[1], -dp * std::cos(e0));
        EXPECT_EQ(N[5], -de);
    });
    double N[9], e0, de, dp;
    nutation(2451545, 0.0, N, &e0, &de, &dp);
    EXPECT_EQ(e0, 0.4090928);
    EXPECT_LT(std::fabs(dp), 9e-5);
}

TEST(ReductionMatrix, NutationOnlyForTheEarthObserver) {
    double N[9], P[9], NP[9], e0, de, dp;
    Fract NPF[9];
    reduction_matrix(1, 3, 2451545, 0.0, 2460000, 0.25, N, P, NP, NPF, &e0, &de, &dp);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(N[i], i % 4 == 0 ? 1.0 : 0.0);
    EXPECT_EQ(de, 0.0);
    EXPECT_EQ(dp, 0.0);
    EXPECT_NEAR(e0, eraObl80(2460000.0, 0.25), 2e-7);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(NP[i], P[i]);
    reduction_matrix(0, 3, 2451545, 0.0, 2460000, 0.25, N, P, NP, NPF, &e0, &de, &dp);
    EXPECT_NE(dp, 0.0);
    double expected[9];
    mprod(N, P, expected, 3, 3, 3);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(NP[i], expected[i]);
        EXPECT_EQ(NPF[i], DoubleToFract(expected[i]));
    }
}

// Heliocentric J2000 equatorial position and velocity of a body (1-8) or the Earth (3).
void Heliocentric(int body, double tt, double pv[2][3]) {
    if (body == 3) {
        double h[2][3], b[2][3];
        eraEpv00(tt, 0.0, h, b);
        eraCpv(h, pv);
        return;
    }
    eraPlan94(tt, 0.0, body, pv);
}

double EclipticLongitude(const double v[3]) {
    double e = eraObl80(2451545.0, 0.0);
    double y = std::cos(e) * v[1] + std::sin(e) * v[2];
    return std::atan2(y, v[0]);
}

// Apparent minus geometric geocentric longitude: light time, then ERFA's aberration by the
// Earth's barycentric velocity.
double ErfaAberrationInLongitude(int body, double tt) {
    constexpr double kAuPerDayOfLight = ERFA_CMPS * ERFA_DAYSEC / ERFA_DAU;
    double eh[2][3], eb[2][3];
    eraEpv00(tt, 0.0, eh, eb);
    double geometric[3], pv[2][3];
    if (body == 11) {
        for (int i = 0; i < 3; ++i) geometric[i] = -eh[0][i];
    } else {
        Heliocentric(body, tt, pv);
        for (int i = 0; i < 3; ++i) geometric[i] = pv[0][i] - eh[0][i];
    }
    double retarded[3] = {geometric[0], geometric[1], geometric[2]};
    if (body != 11) {
        for (int k = 0; k < 3; ++k) {
            double tau = eraPm(retarded) / kAuPerDayOfLight;
            Heliocentric(body, tt - tau, pv);
            for (int i = 0; i < 3; ++i) retarded[i] = pv[0][i] - eh[0][i];
        }
    }
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = eb[1][i] / kAuPerDayOfLight;
    double bm1 = std::sqrt(1 - eraPm(v) * eraPm(v));
    double distance, unit[3], apparent[3];
    eraPn(retarded, &distance, unit);
    double sunDistance = body == 11 ? distance : eraPm(eh[0]);
    eraAb(unit, v, sunDistance, bm1, apparent);
    return eraAnpm(EclipticLongitude(apparent) - EclipticLongitude(geometric));
}

TEST(Aberration, SeriesAgreesWithErfa) {
    struct Row {
        int16_t body;
        double bound;  // rad
    };
    // The series keeps at most four mean terms of the synodic and annual arguments; the
    // bounds are what such a series can reach: for the Sun the neglected second harmonic of
    // the Earth's eccentricity (0.04"), for the planets the changing distance and the
    // eccentricities of both orbits, which no term follows (up to 7" for Mercury).
    const Row rows[] = {{11, 3e-7}, {1, 3.5e-5}, {2, 1.5e-5}, {4, 3e-5},
                        {5, 8e-6},  {6, 7e-6},   {7, 9e-6},   {8, 7e-6}};
    for (const Row& row : rows) {
        double worst = 0;
        for (double tt = 2378496.5; tt <= 2524959.5; tt += 97.3) {
            int32_t day = static_cast<int32_t>(tt);
            SaveAndSetTimeArguments(day, tt - day, 0.0);
            double lon = 0, lat = 0;
            aberration(row.body, &lon, &lat);
            RestoreTimeArguments();
            worst = std::fmax(worst, std::fabs(lon - ErfaAberrationInLongitude(row.body, tt)));
        }
        EXPECT_LT(worst, row.bound) << "body " << row.body;
        std::printf("aberration body %d: worst %.3g rad\n", row.body, worst);
    }
}

TEST(Aberration, EdgeCasesAndTheDrawingTwin) {
    SaveAndSetTimeArguments(2451545, 0.0, 0.0);
    for (int16_t body : {3, 9, 10, 0, 12, -1}) {
        double lon = 1.25, lat = -0.5;
        aberration(body, &lon, &lat);
        EXPECT_EQ(lon, 1.25);
        EXPECT_EQ(lat, -0.5);
    }
    double lon = 0, lat = 0;
    aberration(11, &lon, &lat);
    EXPECT_NEAR(lon, 1e-7 * (17 * std::cos(3.1) - 993), 1e-18);
    RestoreTimeArguments();

    for (double tt = 2378496.5; tt <= 2524959.5; tt += 1997.3) {
        int32_t day = static_cast<int32_t>(tt);
        SaveAndSetTimeArguments(day, tt - day, 0.0);
        SaveAndSetTimeArgumentsFract(day, tt - day, 0.0);
        for (int16_t body : {1, 2, 4, 5, 6, 7, 8, 11}) {
            double dl = 0, db = 0;
            aberration(body, &dl, &db);
            Fixed fl = 0x10000, fb = 0;
            aberration_screen(body, &fl, &fb);
            // Bound: the Fract U (1e-9 of 10000 years, 4 s) moves the fastest argument by
            // 4e-4 rad, the Fract cosine adds 2e-5 and the final Fixed rounding 7.6e-6 rad.
            EXPECT_NEAR(FixedToDouble(fl) - 1.0, dl, 2.3e-5) << body << " " << tt;
            EXPECT_NEAR(FixedToDouble(fb), db, 2.3e-5) << body;
        }
        RestoreTimeArgumentsFract();
        RestoreTimeArguments();
    }
}

}  // namespace
