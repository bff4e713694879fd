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

// The library and ERFA work in radians; tolerances and printed figures are in degrees or
// arcseconds and are converted with these.
constexpr double kDegree = M_PI / 180.0;
constexpr double kArcsec = kDegree / 3600.0;

// ---- Besselian elements ------------------------------------------------------------------

TEST_F(EclipseOracle, BesselianElementsAgainstErfa) {
    // Near the greatest eclipses of 1999 Aug 11, 2001 Jun 21, 2006 Mar 29, 2009 Jul 22,
    // 2010 Jan 15, 2012 May 20, 2015 Mar 20, 2016 Mar 9, 2017 Aug 21, 2020 Jun 21, 2024 Apr 8,
    // 2030 Jun 1 (TT), and a first quarter (2018 Jul 19), where the axis misses the Earth by
    // some sixty radii.
    const double dates[] = {2451401.962, 2452082.003, 2453824.0, 2455034.6, 2455211.8, 2456068.45,
                            2457101.9, 2457456.57, 2457987.27, 2459022.785, 2460409.26, 2462653.77,
                            2458319.33};
    // Largest error of each element over all dates, kept only for the summary line; the bounds are
    // checked date by date.
    double worst[6] = {};
    for (double jd : dates) {
        SCOPED_TRACE(jd);
        Elements want = ErfaElements(jd);
        double got[9];
        // The library takes the date as a whole day and a fraction, so 2451401.962 goes in as
        // 2451401 and 0.962.
        int32_t day = static_cast<int32_t>(jd);
        BesselianElements(day, jd - day, &got[0], &got[1], &got[2], &got[3], &got[4], &got[5], &got[6],
                          &got[7], &got[8]);
        // The declination comes back as its sine in got[2] and its cosine in got[3], so atan2
        // rebuilds the angle before it is compared with ERFA's.
        const double d = std::atan2(got[2], got[3]);
        // The remainder folds the difference into -pi to pi. Without it, a mu just above 0 against
        // one just below 2 pi would count as an error of a whole turn.
        double dmu = std::remainder(got[4] - want.mu, 2 * M_PI);
        const double errors[6] = {std::fabs(got[0] - want.x), std::fabs(got[1] - want.y),
                                  std::fabs(d - want.d) / kDegree, std::fabs(dmu) / kDegree,
                                  std::fabs(got[5] - want.l1), std::fabs(got[6] - want.l2)};
        // Earth radii for x, y (the series Moon's error at sixty radii), degrees for d and mu,
        // tighter than aberration's 20" so that a place without it fails.
        const double bounds[6] = {0.01, 0.01, 0.001, 0.001, 5e-5, 5e-5};
        for (int k = 0; k < 6; ++k) {
            EXPECT_LE(errors[k], bounds[k]) << "element " << k;
            worst[k] = std::fmax(worst[k], errors[k]);
        }
        // A declination lies within 90 degrees of the equator, so its cosine cannot be negative; a
        // negative one would put the atan2 above in the wrong half circle.
        EXPECT_GE(got[3], 0.0);
        EXPECT_GE(got[4], 0.0);
        EXPECT_LE(got[4], 2 * M_PI);
        EXPECT_NEAR(got[7], want.tanF1, 1e-6);
        EXPECT_NEAR(got[8], want.tanF2, 1e-6);
        // Confirms that the first-quarter date really exercises the distant case, with the shadow
        // axis more than 50 Earth radii from the centre.
        if (jd == 2458319.33) {
            EXPECT_GT(std::hypot(got[0], got[1]), 50.0);
        }
    }
    std::printf("worst x %.5f y %.5f d %.5f deg mu %.5f deg l1 %.6f l2 %.6f\n", worst[0], worst[1], worst[2],
                worst[3], worst[4], worst[5]);
}

// ---- Solar eclipse search ----------------------------------------------------------------

// The library's kinds for the table's.
int KindOf(const std::string& kind) {
    // Whatever is not annular, total or hybrid maps to 3, the library's number for a partial
    // eclipse.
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
        // Solar eclipses are at least a lunation apart, so a window of half a day can fit one row
        // at most. The assertion after the search is fatal because the row is indexed next.
        size_t i = 0;
        while (i < table.solar.size() && std::fabs(table.solar[i].ut - greatest) > 0.5) ++i;
        ASSERT_LT(i, table.solar.size()) << "an eclipse the table lacks at " << greatest;
        matched[i] = true;
        const SolarRow& row = table.solar[i];
        SCOPED_TRACE(row.ut);
        const double peak = std::fabs(greatest - row.ut) * 1440;
        EXPECT_LE(peak, 2.0);
        worstPeak = std::fmax(worstPeak, peak);
        // The table's gamma has no sign, so only the size of the library's signed value is
        // compared.
        EXPECT_NEAR(std::fabs(e.gamma), row.gamma, 0.01);
        worstGamma = std::fmax(worstGamma, std::fabs(std::fabs(e.gamma) - row.gamma));

        // The kind, away from the limits of the classes.
        const double g = std::fabs(e.gamma), u = e.umbralRadius;
        // Close to a class limit a tiny difference in gamma or shadow radius changes the kind, so
        // such eclipses skip the comparison. The fmin keeps the square root real for partial
        // eclipses: with gamma 1.2 it takes 1 - 1 = 0 instead of 1 - 1.44.
        const bool nearLimit = std::fabs(g - 0.9972) < 0.01 || std::fabs(g - (0.9972 + std::fabs(u))) < 0.01 ||
                               std::fabs(u) < 0.001 || std::fabs(u - 0.00464 * std::sqrt(1 - std::fmin(1.0, g * g))) < 0.001;
        const int want = KindOf(row.kind);
        if (!nearLimit) {
            // Hybrid is the one kind on which the two sources may differ: a hybrid row accepts
            // annular, total or hybrid, and a library hybrid accepts an annular or total row.
            // Partial must agree exactly.
            if (want == 2) EXPECT_TRUE(e.kind == 0 || e.kind == 1 || e.kind == 2) << e.kind;
            else if (e.kind == 2) EXPECT_TRUE(want == 0 || want == 1) << row.kind;
            else EXPECT_EQ(e.kind, want) << row.kind;
        }
        // A row is central only if it carries coordinates. Towards the limb the ground slants away
        // from the shadow, and a small error of the axis grows by about 1 / sqrt(1 - g²), already
        // 2.3 at g = 0.9, so places beyond that are not compared.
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
            // Magnitude is the covered part of the Sun's diameter. With both radii 16' and the
            // centres 16' apart it is (16 + 16 - 16) / 32 = 0.5. It is taken at the place and time
            // the library itself reports.
            const double magnitude = (t.sunRadius + t.moonRadius - t.separation) / (2 * t.sunRadius);
            EXPECT_NEAR(e.magnitude, magnitude, 0.02);
            worstMagnitude = std::fmax(worstMagnitude, std::fabs(e.magnitude - magnitude));
        }
        // Both contacts: the Sun on the horizon, the two disks touching.
        const double at[2][3] = {{Julian(e.firstContact), e.firstContactLatitude, e.firstContactLongitude},
                                 {Julian(e.lastContact), e.lastContactLatitude, e.lastContactLongitude}};
        // The table has no contact places, so ERFA judges the library's own: at the reported time
        // and place the Sun must stand within 0.3 degrees of the horizon and the disk edges within
        // 40" of touching.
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
    // The loop above proves that each found eclipse has a row; this proves the reverse. Equal
    // counts then rule out one eclipse being found twice, since duplicates would mark the same
    // row.
    for (size_t i = 0; i < table.solar.size(); ++i) EXPECT_TRUE(matched[i]) << "missed " << table.solar[i].ut;
    EXPECT_EQ(found.size(), table.solar.size());
    // Guards against the conditional checks above being skipped: too few central or partial
    // eclipses would mean that place or magnitude had hardly been tested.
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
    // Full moons fall half a lunation after the new moons, hence k + 0.5. At 12.3685 lunations a
    // year, 1250 steps cover about 101 years.
    for (int k = 0; k < 1250; ++k) {
        LunarEclipse e;
        // The byte pattern marks fields the search leaves alone; the memcmp checks further down
        // look for it.
        std::memset(&e, 0x5a, sizeof e);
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
        // For a penumbral row only its detection is checked, and very shallow ones, below
        // magnitude 0.02, may be missed. Times and phases are compared for umbral rows alone.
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
        // Within 0.02 of 0 or 1 the kind can tip either way, so an umbral row may even come back
        // as kind 0 and is then handled below.
        const bool nearLimit = std::fabs(umbra - 1.0) < 0.02 || std::fabs(umbra) < 0.02;
        if (!nearLimit) {
            EXPECT_EQ(e->kind, row.kind == "total" ? 1 : 3);
        }
        LunarEclipse untouched;
        std::memset(&untouched, 0x5a, sizeof untouched);
        if (e->kind != 1) {
            // Only the phases that happen are written.
            EXPECT_EQ(std::memcmp(&e->totalBegin, &untouched.totalBegin, 2 * sizeof(SplitJD)), 0);
        }
        if (e->kind == 0) {
            EXPECT_EQ(std::memcmp(&e->partialBegin, &untouched.partialBegin, sizeof(SplitJD)), 0);
            continue;
        }
        const double begin = Julian(e->partialBegin), end = Julian(e->partialEnd);
        // The table stores semi-durations in minutes, so half the span in days is multiplied by
        // 1440 before comparing.
        EXPECT_NEAR((end - begin) / 2 * 1440, row.sdPartial, 7.0);
        worstPartial = std::fmax(worstPartial, std::fabs((end - begin) / 2 * 1440 - row.sdPartial));
        // Begin and end lie symmetrically about the greatest eclipse; 1e-6 day is about 0.09 s,
        // room for rounding only.
        EXPECT_NEAR(greatest - begin, end - greatest, 1e-6);
        EXPECT_LT(begin, greatest);
        if (e->kind == 1) {
            const double tb = Julian(e->totalBegin), te = Julian(e->totalEnd);
            // The phases must nest: partial begin, total begin, greatest, total end, partial end.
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
    // The year 2018.55 falls about a week before July 27, so the search must reach the full moon
    // from an approximate date.
    ASSERT_EQ(EclipseCircumstances(1, 2018.55, nullptr, &e), 1);
    EXPECT_EQ(e.kind, 1);
    EXPECT_NEAR((Julian(e.totalEnd) - Julian(e.totalBegin)) * 1440, 103.0, 2.0);
    EXPECT_NEAR(e.magnitude, 1.61, 0.01);
}

// ---- Local circumstances -----------------------------------------------------------------

TEST_F(EclipseOracle, LocalCircumstancesAtTheTablesPlaces) {
    for (const PlaceRow& row : GetTable().places) {
        SCOPED_TRACE(row.name);
        // This must come before EclipseAtLocation in each round, because the local search accepts
        // only the eclipse that the last search made the reference.
        SolarEclipse e = SolarEclipseNear(row.peak);
        SolarEclipse local;
        std::memset(&local, 0, sizeof local);
        ASSERT_EQ(EclipseAtLocation(row.latitude * kDegree, row.longitude * kDegree, e, &local), 1);
        EXPECT_NEAR(Julian(local.greatest), row.peak, 1.0 / 1440);
        EXPECT_NEAR(Julian(local.firstContact), row.begin, 1.0 / 1440);
        EXPECT_NEAR(Julian(local.lastContact), row.end, 1.0 / 1440);
        // Locally the class is 3 where the place sees just a partial eclipse and 0 where the table
        // names a deeper one.
        EXPECT_EQ(local.shadowClass, row.kind == "partial" ? 3 : 0);
        std::printf("%s: maximum %+.1f s, contacts %+.1f s %+.1f s\n", row.name.c_str(),
                    (Julian(local.greatest) - row.peak) * 86400, (Julian(local.firstContact) - row.begin) * 86400,
                    (Julian(local.lastContact) - row.end) * 86400);
    }
}

// ---- Eclipse map -------------------------------------------------------------------------

// A frame each minute from the first to the last contact: the limb points have the Sun on the
// horizon; the limit and shadow-arc points lie on the edge of the shadow the frame draws (the
// penumbra where the topocentric disks touch, the umbra where one holds the other; the axis
// point where the centres meet), as ERFA's elements at the frame's instant choose it.
// 20 km: the elements advanced linearly from the first contact drift by a few kilometres; a
// cone taken the wrong way (the umbra shrinking toward the Moon) misses by up to 60 km.
constexpr double kEdgeKm = 20.0;

TEST_F(EclipseOracle, MapFramesLieOnTheShadowEdge) {
    // 2024 Apr 8 total, 2023 Oct 14 annular, 2022 Oct 25 partial.
    const double eclipses[] = {2460409.26, 2460232.25, 2459878.0};
    // The first half of the n points are limb points and the second half lie on the shadow's arc;
    // the loop below splits them at n / 2.
    constexpr int n = 64;
    for (double when : eclipses) {
        SCOPED_TRACE(when);
        const SolarEclipse e = SolarEclipseNear(when);
        const double first = Julian(e.firstContact), last = Julian(e.lastContact);
        double worstLimb = 0, worstEdge = 0;
        int frames = 0, umbraFrames = 0;
        for (double t = first; t <= last; t += 1.0 / 1440) {
            double lat[2], lon[2], outLat[n], outLon[n];
            const int32_t day = static_cast<int32_t>(t);
            ASSERT_EQ(EclipsePath(n, e, day, t - day, lat, lon, outLat, outLon), 1);
            // The frame is requested in UT, but ErfaElements wants TT, so delta T is added,
            // converted from seconds to days.
            const double tt = t + ET_UT(day, t - day) / 86400;
            const Elements el = ErfaElements(tt);
            // In Earth radii, m is the axis's distance from the centre and umbra the shadow's
            // radius. With umbra 0.01, m = 0.5 puts the whole umbra on the disk, m = 1.0 makes it
            // cross the edge, and m = 1.2 leaves the penumbra alone. The fabs is needed because l2
            // is negative for a total eclipse.
            const double m = std::hypot(el.x, el.y), umbra = std::fabs(el.l2);
            const bool whole = umbra + m <= 1, crossing = !whole && m - umbra <= 1;
            // Frames where the choice of shadow is not sharp are left out.
            if (std::fabs(umbra + m - 1) < 0.003 || std::fabs(m - umbra - 1) < 0.003) continue;
            ++frames;
            // Computed once per frame, since the Sun, Moon and sidereal time are the same for all
            // 66 points checked at this instant.
            const Sky sky = ErfaSky(t);
            // Turns an angular miss into kilometres by multiplying it by the Moon's distance: 10"
            // at 380000 km is about 18 km. The expected separation is 0 on the axis, the
            // difference of the radii on the umbra's edge and their sum on the penumbra's.
            auto edge = [&](double latitude, double longitude, bool axis, bool umbral) {
                const Topocentric p = ErfaTopocentric(sky, latitude, longitude);
                const double radius = axis ? 0.0 : umbral ? std::fabs(p.sunRadius - p.moonRadius)
                                                          : p.sunRadius + p.moonRadius;
                return std::fabs(p.separation - radius) * p.moonDistance;
            };
            const bool umbral = whole || crossing;
            umbraFrames += umbral;
            for (int i = 0; i < 2; ++i) {
                // When the whole umbra is on the Earth, the two limit points lie on the axis
                // instead of the edge, so the centres themselves must coincide.
                const double km = edge(lat[i], lon[i], whole, umbral);
                EXPECT_LE(km, kEdgeKm) << "limit " << i << " at " << t;
                worstEdge = std::fmax(worstEdge, km);
            }
            for (int k = 0; k < n; ++k) {
                if (k < n / 2) {
                    const double altitude = std::fabs(ErfaTopocentric(sky, outLat[k], outLon[k]).sunAltitude) / kDegree;
                    EXPECT_LE(altitude, 0.3) << "limb point " << k << " at " << t;
                    worstLimb = std::fmax(worstLimb, altitude);
                } else {
                    const double km = edge(outLat[k], outLon[k], false, umbral);
                    EXPECT_LE(km, kEdgeKm) << "edge point " << k << " at " << t;
                    worstEdge = std::fmax(worstEdge, km);
                }
            }
        }
        // Guards against the test passing emptily because the near-threshold frames were left out.
        EXPECT_GT(frames, 100);
        std::printf("%.2f: %d frames (%d umbral), worst limb altitude %.3f deg, edge %.1f km\n", when, frames,
                    umbraFrames, worstLimb, worstEdge);
    }
}

// The elements of a frame are those of the whole minute since the first contact nearest to it.
TEST_F(EclipseOracle, MapFramesTakeTheNearestMinute) {
    const SolarEclipse e = SolarEclipseNear(2460409.26);
    const double minute = 1.0 / 1440, second = minute / 60;
    // Packs the four outputs into one array so that a single memcmp covers the frame: limit
    // latitudes at 0, limit longitudes at 2, outline latitudes at 4 and outline longitudes at 12,
    // 20 doubles in all.
    auto frame = [&](double t, double out[2 * 8 + 4]) {
        const int32_t day = static_cast<int32_t>(t);
        ASSERT_EQ(EclipsePath(8, e, day, t - day, &out[0], &out[2], &out[4], &out[12]), 1);
    };
    // An exact hour after the first contact, so this time falls on a whole minute and the offsets
    // below straddle the half minute that follows.
    const double t0 = Julian(e.firstContact) + 60 * minute;
    double at[20], before[20], after[20], next[20];
    frame(t0, at);
    // 29.9 s rounds back to minute 60 and must repeat that frame bit for bit; 30.1 s rounds on to
    // minute 61.
    frame(t0 + 29.9 * second, before);
    frame(t0 + 30.1 * second, after);
    frame(t0 + minute, next);
    EXPECT_EQ(std::memcmp(at, before, sizeof at), 0);
    EXPECT_EQ(std::memcmp(after, next, sizeof at), 0);
    // Neighbouring minutes must differ, or the two equalities above would prove nothing.
    EXPECT_NE(std::memcmp(at, next, sizeof at), 0);
}

// Builds the library's fixed-point elements from doubles. The declination is stored as sine and
// cosine, and mu as a Fixed, because an angle of up to 2 pi exceeds the range of a Fract, which
// ends just below 2.
EclipseElements Elements(double x, double y, double d, double mu, double l1, double l2) {
    EclipseElements e;
    e.x = DoubleToFract(x);
    e.y = DoubleToFract(y);
    e.sinD = DoubleToFract(std::sin(d));
    e.cosD = DoubleToFract(std::cos(d));
    e.mu = DoubleToFixed(mu);
    e.l1 = DoubleToFract(l1);
    e.l2 = DoubleToFract(l2);
    e.tanF1 = DoubleToFract(0.0046683);
    e.tanF2 = DoubleToFract(0.0046450);
    return e;
}

TEST(EclipseOutline, AxisPointOnTheEquator) {
    // x = 0.5 on the equator: the hour angle is asin(0.5) = pi/6 (hand calculation).
    const struct { double mu, longitude; } cases[] = {
        {1.0, M_PI / 6 - 1.0}, {0.1, M_PI / 6 - 0.1}, {5.0, M_PI / 6 - 5.0 + 2 * M_PI}, {4.0, M_PI / 6 - 4.0 + 2 * M_PI}};
    // The longitude is the hour angle minus mu, brought back into -pi to pi: mu = 5 gives 0.524 -
    // 5 = -4.476, and adding 2 pi gives 1.807.
    for (const auto& c : cases) {
        Fixed latitude, longitude;
        TotalEclipseLimits(Elements(0.5, 0, 0, c.mu, 0.54, 0.01), &latitude, &longitude);
        // A Fixed resolves 1/65536, about 1.5e-5, so the latitude may be off by one step and the
        // longitude by two.
        EXPECT_NEAR(FixedToDouble(latitude), 0.0, 2e-5) << c.mu;
        EXPECT_NEAR(FixedToDouble(longitude), c.longitude, 4e-5) << c.mu;
    }
}

// A point's place in the fundamental plane of elements (d, mu): geodetic (WGS84, eraGd2gc)
// to the Earth-fixed vector, turned by the hour angle mu + longitude.
void FundamentalPlane(double d, double mu, double latitude, double longitude, double p[3]) {
    double xyz[3];
    eraGd2gc(1, longitude, latitude, 0.0, xyz);
    // eraGd2gc returns metres; dividing by the WGS84 equatorial radius gives Earth radii, the unit
    // of x, y and l1.
    const double rc = std::hypot(xyz[0], xyz[1]) / 6378137.0, rs = xyz[2] / 6378137.0, H = mu + longitude;
    // The third component points along the shadow axis toward the Sun and is 0 on the limb. With
    // latitude, H and d all 0 the result is (0, 0, 1), the point with the Sun overhead.
    p[0] = rc * std::sin(H);
    p[1] = rs * std::cos(d) - rc * std::cos(H) * std::sin(d);
    p[2] = rs * std::sin(d) + rc * std::cos(H) * std::cos(d);
}

TEST_F(EclipseOracle, WholeOutlineOfEightPoints) {
    // Sets eclipseRotation, which the outline adds to its longitudes.
    const SolarEclipse eclipse = SolarEclipseNear(2460409.26);
    double lat[2], lon[2], outLat[8], outLon[8];
    ASSERT_EQ(EclipsePath(8, eclipse, eclipse.greatest.day, eclipse.greatest.fraction, lat, lon, outLat, outLon), 1);
    // The same rotation worked out from delta T, so that it can be taken off the returned
    // longitudes before they are placed in the fundamental plane.
    const double rotation = ET_UT(eclipse.greatest.day, eclipse.greatest.fraction) / 86400 * 6.3176504213664;

    const double x = 0.3, y = 0.2, d = 0.35, mu = 1.0, l1 = 0.54;
    const EclipseElements e = Elements(x, y, d, mu, l1, 0.01);
    double latitudes[9], longitudes[9];
    // The ninth slot is a sentinel: eight points are requested, and a write past them would change
    // it.
    latitudes[8] = longitudes[8] = 12345.0;
    EclipsePhase(3, 1, 8, 0, 0.0, 0, 0.0, e, nullptr, nullptr, latitudes, longitudes);
    EXPECT_EQ(latitudes[8], 12345.0);
    EXPECT_EQ(longitudes[8], 12345.0);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        double p[3];
        FundamentalPlane(d, mu, latitudes[k], longitudes[k] - rotation, p);
        if (k < 4) {
            // On the limb (zeta 0) at quarter steps from angle 0.
            EXPECT_NEAR(p[2], 0.0, 0.004);
            // The remainder matters at k = 3, where atan2 gives -pi/2 and the target is 3 pi/2:
            // the difference of a full turn counts as zero.
            EXPECT_NEAR(std::remainder(std::atan2(p[1], p[0]) - k * M_PI / 2, 2 * M_PI), 0.0, 2e-3);
        } else {
            // On the penumbral cone at steps of 4 pi / 7 about the axis.
            const double q = std::atan2(p[1] - y, p[0] - x);
            EXPECT_NEAR(std::remainder(q - (k - 4) * 4 * M_PI / 7, 2 * M_PI), 0.0, 2e-3);
            // The cone narrows toward the Sun, so its radius at height p[2] is less than l1: at
            // 0.9 it is 0.54 - 0.0042 = 0.5358.
            EXPECT_NEAR(std::hypot(p[0] - x, p[1] - y), l1 - p[2] * 0.0046683, 0.004);
        }
    }
}

TEST(EclipseOutline, BadRequestsWriteNothing) {
    const EclipseElements e = Elements(0.3, 0.2, 0.35, 1.0, 0.54, 0.01);
    double latitudes[10], longitudes[10];
    // Ten slots filled with a known value show any write, including one past the number of points
    // requested.
    for (double& v : latitudes) v = 7.0;
    for (double& v : longitudes) v = 7.0;
    // A count of 7 is refused here, and in the next call a first argument of 1 is refused although
    // its count of 8 is acceptable.
    EclipsePhase(3, 1, 7, 0, 0.0, 0, 0.0, e, nullptr, nullptr, latitudes, longitudes);
    EclipsePhase(1, 1, 8, 0, 0.0, 0, 0.0, e, nullptr, nullptr, latitudes, longitudes);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(latitudes[k], 7.0);
        EXPECT_EQ(longitudes[k], 7.0);
    }
}

// ---- Bad input ---------------------------------------------------------------------------

TEST_F(EclipseOracle, RequestsWithoutAnEclipseWriteNothing) {
    SolarEclipse solar, untouched;
    LunarEclipse lunar, lunarUntouched;
    std::memset(&untouched, 0x5a, sizeof untouched);
    std::memset(&lunarUntouched, 0x5a, sizeof lunarUntouched);
    const struct { int16_t kind; double year; } bad[] = {
        {2, 2024.25}, {-1, 2024.25}, {0, NAN}, {1, INFINITY}, {0, 1e12}, {1, -1e12}};
    for (const auto& b : bad) {
        // Both structures are refilled each round and both are passed, so a bad kind is caught
        // whichever one it would write to.
        solar = untouched;
        lunar = lunarUntouched;
        EXPECT_EQ(EclipseCircumstances(b.kind, b.year, &solar, &lunar), 0) << b.kind << " " << b.year;
        EXPECT_EQ(std::memcmp(&solar, &untouched, sizeof solar), 0);
        EXPECT_EQ(std::memcmp(&lunar, &lunarUntouched, sizeof lunar), 0);
    }
    // The new moons of 2024 without an eclipse: untouched, or marked as none.
    int none = 0;
    for (int k = 0; k < 13; ++k) {
        solar = untouched;
        if (EclipseCircumstances(0, 2024.0 + k / 12.3685, &solar, nullptr)) continue;
        ++none;
        // A search that finds no eclipse may clear occurs, but any other changed byte fails the
        // comparison.
        SolarEclipse marked = untouched;
        marked.occurs = 0;
        EXPECT_TRUE(std::memcmp(&solar, &untouched, sizeof solar) == 0 ||
                    std::memcmp(&solar, &marked, sizeof solar) == 0) << k;
    }
    // Thirteen new moons less eleven leaves the two solar eclipses of 2024.
    EXPECT_EQ(none, 11);

    // The map and the local circumstances want the reference eclipse.
    const SolarEclipse eclipse = SolarEclipseNear(2460409.26);
    SolarEclipse other = eclipse;
    // A shift of 1e-9 day, under a tenth of a millisecond, is enough to stop this being the
    // reference eclipse, so callers must pass on the search's result unaltered.
    other.firstContact.fraction += 1e-9;
    double lat[2] = {7, 7}, lon[2] = {7, 7}, outLat[8] = {}, outLon[8] = {};
    const int32_t day = eclipse.greatest.day;
    EXPECT_EQ(EclipsePath(8, other, day, eclipse.greatest.fraction, lat, lon, outLat, outLon), 0);
    EXPECT_EQ(EclipsePath(7, eclipse, day, eclipse.greatest.fraction, lat, lon, outLat, outLon), 0);
    SolarEclipse strange = eclipse;
    strange.shadowClass = 2;
    EXPECT_EQ(EclipsePath(8, strange, day, eclipse.greatest.fraction, lat, lon, outLat, outLon), 0);
    // The refused map calls must leave the caller's limits at their starting 7.
    EXPECT_EQ(lat[0], 7.0);
    EXPECT_EQ(lon[1], 7.0);
    SolarEclipse local = untouched;
    EXPECT_EQ(EclipseAtLocation(0.6, 2.0, other, &local), 0);
    // Buenos Aires, in daylight, sees nothing of the eclipse of 2024 April 8: the disks stay
    // apart all afternoon (ERFA).
    const double place[2] = {-34.60 * kDegree, -58.38 * kDegree};
    // ERFA first shows, every 7.2 minutes, that the disks stay apart here, so the 0 expected below
    // is the true answer for this place.
    for (double t = 2460409.1; t < 2460409.45; t += 0.005) {
        const Topocentric p = ErfaTopocentric(t, place[0], place[1]);
        ASSERT_GT(p.separation, p.sunRadius + p.moonRadius) << t;
    }
    // This time the reference eclipse itself is passed, so the 0 means that the place sees no
    // eclipse, and local must still hold its byte pattern.
    EXPECT_EQ(EclipseAtLocation(place[0], place[1], eclipse, &local), 0);
    EXPECT_EQ(std::memcmp(&local, &untouched, sizeof local), 0);
}

}  // namespace
