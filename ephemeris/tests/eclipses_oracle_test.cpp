// Besselian elements, the eclipse search and the local circumstances against ERFA (elements and
// topocentric places built here from eraEpv00, eraMoon98, eraAb, eraPnm80, eraGst94 and
// eraGd2gc) and against the table of tools/eclipse_table.js (astronomy-engine).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/eclipse_fixture.h"

namespace {

using namespace oracle;
using namespace eclipses;

constexpr double kDegree = M_PI / 180.0;
constexpr double kArcsec = kDegree / 3600.0;

// ---- Besselian elements ------------------------------------------------------------------

TEST_F(EclipseOracle, BesselianElementsAgainstErfa) {
    // Near the greatest eclipses of 1999 Aug 11, 2001 Jun 21, 2006 Mar 29, 2009 Jul 22,
    // 2010 Jan 15, 2012 May 20, 2015 Mar 20, 2016 Mar 9, 2017 Aug 21, 2020 Jun 21, 2024 Apr 8,
    // 2030 Jun 1 (TT), and one full moon (2018 Jul 27), where the axis misses the Earth widely.
    const double dates[] = {2451401.962, 2452082.003, 2453824.0, 2455034.6, 2455211.8, 2456068.45,
                            2457101.9, 2457456.57, 2457987.27, 2459022.785, 2460409.26, 2462653.77,
                            2458327.35};
    double worst[6] = {};
    for (double jd : dates) {
        SCOPED_TRACE(jd);
        Elements want = ErfaElements(jd);
        double got[9];
        int32_t day = static_cast<int32_t>(jd);
        BesselianElements(day, jd - day, &got[0], &got[1], &got[2], &got[3], &got[4], &got[5], &got[6],
                          &got[7], &got[8]);
        const double d = std::atan2(got[2], got[3]);
        double dmu = std::remainder(got[4] - want.mu, 2 * M_PI);
        const double errors[6] = {std::fabs(got[0] - want.x), std::fabs(got[1] - want.y),
                                  std::fabs(d - want.d) / kDegree, std::fabs(dmu) / kDegree,
                                  std::fabs(got[5] - want.l1), std::fabs(got[6] - want.l2)};
        const double bounds[6] = {0.01, 0.01, 0.01, 0.01, 2e-4, 2e-4};
        for (int k = 0; k < 6; ++k) {
            EXPECT_LE(errors[k], bounds[k]) << "element " << k;
            worst[k] = std::fmax(worst[k], errors[k]);
        }
        EXPECT_GE(got[3], 0.0);
        EXPECT_GE(got[4], 0.0);
        EXPECT_LE(got[4], 2 * M_PI);
        EXPECT_NEAR(got[7], want.tanF1, 1e-6);
        EXPECT_NEAR(got[8], want.tanF2, 1e-6);
    }
    std::printf("worst x %.5f y %.5f d %.5f deg mu %.5f deg l1 %.6f l2 %.6f\n", worst[0], worst[1], worst[2],
                worst[3], worst[4], worst[5]);
}

// ---- Solar eclipse search ----------------------------------------------------------------

// The library's kinds for the table's.
int KindOf(const std::string& kind) {
    if (kind == "annular") return 0;
    if (kind == "total") return 1;
    if (kind == "hybrid") return 2;
    return 3;
}

TEST_F(EclipseOracle, SolarEclipsesOf1950To2050) {
    const Table& table = GetTable();
    std::vector<SolarEclipse> found = SolarEclipses();
    std::vector<bool> matched(table.solar.size(), false);
    double worstPeak = 0, worstGamma = 0, worstPlace = 0, worstMagnitude = 0, worstAltitude = 0,
           worstContact = 0;
    int central = 0, partial = 0;
    for (const SolarEclipse& e : found) {
        const double greatest = Julian(e.greatest);
        size_t i = 0;
        while (i < table.solar.size() && std::fabs(table.solar[i].ut - greatest) > 0.5) ++i;
        ASSERT_LT(i, table.solar.size()) << "an eclipse the table lacks at " << greatest;
        matched[i] = true;
        const SolarRow& row = table.solar[i];
        SCOPED_TRACE(row.ut);
        const double peak = std::fabs(greatest - row.ut) * 1440;
        EXPECT_LE(peak, 2.0);
        worstPeak = std::fmax(worstPeak, peak);
        EXPECT_NEAR(std::fabs(e.gamma), row.gamma, 0.01);
        worstGamma = std::fmax(worstGamma, std::fabs(std::fabs(e.gamma) - row.gamma));

        // The kind, away from the limits of the classes.
        const double g = std::fabs(e.gamma), u = e.umbralRadius;
        const bool nearLimit = std::fabs(g - 0.9972) < 0.01 || std::fabs(g - (0.9972 + std::fabs(u))) < 0.01 ||
                               std::fabs(u) < 0.001 || std::fabs(u - 0.00464 * std::sqrt(1 - std::fmin(1.0, g * g))) < 0.001;
        const int want = KindOf(row.kind);
        if (!nearLimit) {
            if (want == 2) EXPECT_TRUE(e.kind == 0 || e.kind == 1 || e.kind == 2) << e.kind;
            else if (e.kind == 2) EXPECT_TRUE(want == 0 || want == 1) << row.kind;
            else EXPECT_EQ(e.kind, want) << row.kind;
        }
        if (row.central && g < 0.9) {
            ++central;
            const double place = PlaceDistance(e.greatestLatitude, e.greatestLongitude, row.latitude * kDegree,
                                               row.longitude * kDegree) / kDegree;
            EXPECT_LE(place, 0.5);
            worstPlace = std::fmax(worstPlace, place);
        }
        if (e.kind == 3) {
            ++partial;
            Topocentric t = ErfaTopocentric(greatest, e.greatestLatitude, e.greatestLongitude);
            const double magnitude = (t.sunRadius + t.moonRadius - t.separation) / (2 * t.sunRadius);
            EXPECT_NEAR(e.magnitude, magnitude, 0.02);
            worstMagnitude = std::fmax(worstMagnitude, std::fabs(e.magnitude - magnitude));
        }
        // Both contacts: the Sun on the horizon, the two disks touching.
        const double at[2][3] = {{Julian(e.firstContact), e.firstContactLatitude, e.firstContactLongitude},
                                 {Julian(e.lastContact), e.lastContactLatitude, e.lastContactLongitude}};
        for (const auto& c : at) {
            Topocentric t = ErfaTopocentric(c[0], c[1], c[2]);
            EXPECT_LE(std::fabs(t.sunAltitude), 0.3 * kDegree) << "contact at " << c[0];
            const double touch = std::fabs(t.separation - t.sunRadius - t.moonRadius);
            EXPECT_LE(touch, 40 * kArcsec) << "contact at " << c[0];
            worstAltitude = std::fmax(worstAltitude, std::fabs(t.sunAltitude) / kDegree);
            worstContact = std::fmax(worstContact, touch / kArcsec);
        }
        EXPECT_LT(Julian(e.firstContact), greatest);
        EXPECT_LT(greatest, Julian(e.lastContact));
    }
    for (size_t i = 0; i < table.solar.size(); ++i) EXPECT_TRUE(matched[i]) << "missed " << table.solar[i].ut;
    EXPECT_EQ(found.size(), table.solar.size());
    EXPECT_GT(central, 100);
    EXPECT_GT(partial, 50);
    std::printf("%zu solar: worst peak %.2f min, gamma %.4f, place %.3f deg (%d central), magnitude %.4f "
                "(%d partial), contact altitude %.3f deg, contact separation %.1f\"\n",
                found.size(), worstPeak, worstGamma, worstPlace, central, worstMagnitude, partial, worstAltitude,
                worstContact);
}

// ---- Lunar eclipse search ----------------------------------------------------------------

TEST_F(EclipseOracle, LunarEclipsesOf1950To2050) {
    const Table& table = GetTable();
    std::vector<LunarEclipse> found;
    for (int k = 0; k < 1250; ++k) {
        LunarEclipse e;
        std::memset(&e, 0, sizeof e);
        if (EclipseCircumstances(1, 1950.0 + (k + 0.5) / 12.3685, nullptr, &e)) found.push_back(e);
    }
    double worstPeak = 0, worstPartial = 0, worstTotal = 0;
    int umbral = 0;
    for (const LunarRow& row : table.lunar) {
        if (row.ut > kTableEnd) continue;
        SCOPED_TRACE(row.ut);
        const LunarEclipse* e = nullptr;
        for (const LunarEclipse& f : found)
            if (std::fabs(Julian(f.greatest) - row.ut) < 0.5) e = &f;
        if (row.kind == "penumbral") {
            if (row.penumbralMagnitude >= 0.02) {
                EXPECT_NE(e, nullptr) << "missed a penumbral eclipse";
            }
            continue;
        }
        ++umbral;
        ASSERT_NE(e, nullptr) << "missed an umbral eclipse";
        const double greatest = Julian(e->greatest);
        worstPeak = std::fmax(worstPeak, std::fabs(greatest - row.ut) * 1440);
        EXPECT_NEAR(greatest, row.ut, 5.0 / 1440);
        // The umbral magnitude, also for a penumbral eclipse.
        const double umbra = (1.0129 - (0.7404 - e->umbraRadius) - std::fabs(e->gamma)) / 0.545;
        const bool nearLimit = std::fabs(umbra - 1.0) < 0.02 || std::fabs(umbra) < 0.02;
        if (!nearLimit) {
            EXPECT_EQ(e->kind, row.kind == "total" ? 1 : 3);
        }
        if (e->kind == 0) continue;
        const double begin = Julian(e->partialBegin), end = Julian(e->partialEnd);
        EXPECT_NEAR((end - begin) / 2 * 1440, row.sdPartial, 7.0);
        worstPartial = std::fmax(worstPartial, std::fabs((end - begin) / 2 * 1440 - row.sdPartial));
        EXPECT_NEAR(greatest - begin, end - greatest, 1e-6);
        EXPECT_LT(begin, greatest);
        if (e->kind == 1) {
            const double tb = Julian(e->totalBegin), te = Julian(e->totalEnd);
            EXPECT_LT(begin, tb);
            EXPECT_LT(tb, greatest);
            EXPECT_LT(greatest, te);
            EXPECT_LT(te, end);
            EXPECT_NEAR(greatest - tb, te - greatest, 1e-6);
            EXPECT_NEAR((te - tb) / 2 * 1440, row.sdTotal, 7.0);
            worstTotal = std::fmax(worstTotal, std::fabs((te - tb) / 2 * 1440 - row.sdTotal));
        }
    }
    EXPECT_GT(umbral, 100);
    std::printf("%d umbral: worst peak %.2f min, partial semi-duration %.2f min, total %.2f min\n", umbral,
                worstPeak, worstPartial, worstTotal);
}

TEST_F(EclipseOracle, TotalLunarEclipseOf2018July27) {
    // Published: totality 102.9 min (20:30 to 22:13 UT), umbral magnitude 1.609.
    LunarEclipse e;
    ASSERT_EQ(EclipseCircumstances(1, 2018.55, nullptr, &e), 1);
    EXPECT_EQ(e.kind, 1);
    EXPECT_NEAR((Julian(e.totalEnd) - Julian(e.totalBegin)) * 1440, 103.0, 2.0);
    EXPECT_NEAR(e.magnitude, 1.61, 0.01);
}

// ---- Local circumstances -----------------------------------------------------------------

TEST_F(EclipseOracle, LocalCircumstancesAtTheTablesPlaces) {
    for (const PlaceRow& row : GetTable().places) {
        SCOPED_TRACE(row.name);
        SolarEclipse e = SolarEclipseNear(row.peak);
        SolarEclipse local;
        std::memset(&local, 0, sizeof local);
        ASSERT_EQ(EclipseAtLocation(row.latitude * kDegree, row.longitude * kDegree, e, &local), 1);
        EXPECT_NEAR(Julian(local.greatest), row.peak, 1.0 / 1440);
        EXPECT_NEAR(Julian(local.firstContact), row.begin, 1.0 / 1440);
        EXPECT_NEAR(Julian(local.lastContact), row.end, 1.0 / 1440);
        EXPECT_EQ(local.shadowClass, row.kind == "partial" ? 3 : 0);
        std::printf("%s: maximum %+.1f s, contacts %+.1f s %+.1f s\n", row.name.c_str(),
                    (Julian(local.greatest) - row.peak) * 86400, (Julian(local.firstContact) - row.begin) * 86400,
                    (Julian(local.lastContact) - row.end) * 86400);
    }
}

}  // namespace
