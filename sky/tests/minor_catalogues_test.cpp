// The shipped asteroid and comet catalogues, read through the library's loaders, against the
// JPL Small-Body Database elements of a few known bodies (written here from the
// kstars-data export the catalogues were made from) and the cited group ranges.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <erfa.h>

#include "ephemeris/EPHEM32.h"
#include "platform/win32/gdi.h"
#include "sky/engine/star_layer.h"
#include "sky/solar/solar_system.h"
#include "sky/solar/user_object.h"
#include "sky/tests/minor_sources.h"
#include "sky/tests/sky_fixture.h"
#include "testing/temp_folder.h"

namespace {

using namespace sky_test;
using sky::Sky;

constexpr double kDeg = M_PI / 180.0;
constexpr double kFixed = 1.0 / 65536.0, kFract = 1.0 / 1073741824.0;
constexpr double kGauss = 0.01720209895;

const ScreenElements& SphereRecord(const sky::MinorBodyCatalogue& c, int index) {
    return static_cast<const ScreenElements*>(c.sphereBlock.Data)[index];
}

std::string Text(const void* bytes, size_t size) {
    const char* p = static_cast<const char*>(bytes);
    return std::string(p, strnlen(p, size));
}

void ExpectSphere(const ScreenElements& r, const Source& s, double axis, double motion, double diameter) {
    EXPECT_EQ(r.id, s.index);
    EXPECT_NEAR(r.axis * kFixed, axis, kFixed) << s.name;
    EXPECT_NEAR(r.e * kFract, s.e, kFract) << s.name;
    double P[3], Q[3];
    OrbitVectors(s, P, Q);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(r.P[c] * kFract, P[c], kFract) << s.name << c;
        EXPECT_NEAR(r.Q[c] * kFract, Q[c], kFract) << s.name << c;
    }
    // Revolutions per 10000 Julian years from the source's own period: the Gaussian mean
    // motion and JPL's period agree to about 1e-6.
    EXPECT_NEAR(r.motion * kFixed, motion, motion * 2e-6 + kFixed) << s.name;
    EXPECT_NEAR(r.anomaly * kFixed, s.M0 * kDeg, kFixed) << s.name;
    EXPECT_NEAR(r.unused * kFixed, diameter, kFixed) << s.name;
    EXPECT_EQ(r.epochDay, static_cast<int32_t>(std::floor(s.epoch))) << s.name;
    EXPECT_NEAR(r.epochFraction, s.epoch - std::floor(s.epoch), 1e-9) << s.name;
}

TEST_F(SkyLibrary, TheShippedMinorBodyCataloguesLoad) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(sky::LoadMinorBodySphereFile(0, &sky::AsteroidCatalogue), 1);
    ASSERT_EQ(sky::LoadMinorBodySphereFile(1, &sky::CometCatalogue), 1);
    // 7099 asteroids less one without a mean anomaly; every comet.
    EXPECT_EQ(sky::AsteroidCatalogue.candidateCount, 7098);
    EXPECT_EQ(sky::CometCatalogue.candidateCount, 3768);
    EXPECT_EQ(+sky::AsteroidCount, 7098);  // counted at start-up
    EXPECT_EQ(+sky::CometCount, 3768);
    ASSERT_EQ(sky::LockBlock(&sky::AsteroidCatalogue.sphereBlock, 1), 1);
    ASSERT_EQ(sky::LockBlock(&sky::CometCatalogue.sphereBlock, 1), 1);
    for (int i = 0; i < sky::AsteroidCatalogue.candidateCount; ++i)
        ASSERT_EQ(SphereRecord(sky::AsteroidCatalogue, i).id, i);
    for (int i = 0; i < sky::CometCatalogue.candidateCount; ++i) ASSERT_EQ(SphereRecord(sky::CometCatalogue, i).id, i);

    ASSERT_EQ(sky::LoadMinorBodyIndexFile(0, &sky::AsteroidCatalogue), 1);
    EXPECT_EQ(sky::AsteroidCatalogue.nameBlock.Size, 16u * 7098);
    const struct {
        uint16_t mode;
        uint32_t width;
        const char* halley;
    } modes[] = {{1, 30, "Halley"}, {2, 50, "1P/Halley"}, {3, 16, "1P"}};
    for (const auto& m : modes) {
        GetSkyDataPtr()->View.CometLabels = m.mode;
        ASSERT_EQ(sky::LoadMinorBodyIndexFile(1, &sky::CometCatalogue), 1) << m.mode;
        EXPECT_EQ(sky::CometCatalogue.nameBlock.Size, m.width * 3768) << m.mode;
        ASSERT_EQ(sky::LockBlock(&sky::CometCatalogue.nameBlock, 1), 1);
        EXPECT_EQ(Text(sky::CometCatalogue.nameBlock.Data, m.width), m.halley);
        sky::LockBlock(&sky::CometCatalogue.nameBlock, 0);
    }
    ASSERT_EQ(sky::LockBlock(&sky::AsteroidCatalogue.nameBlock, 1), 1);
    const char* names = static_cast<const char*>(sky::AsteroidCatalogue.nameBlock.Data);

    for (const Source& s : kAsteroids) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Text(names + 16 * s.index, 16), s.name);
        EXPECT_EQ(SphereRecord(sky::AsteroidCatalogue, s.index).skyUse & 0xFF, 0xFF);  // main belt: no group
        ExpectSphere(SphereRecord(sky::AsteroidCatalogue, s.index), s, s.axis, 10000.0 / s.period, s.diameter);
        uint8_t record[164];
        ASSERT_EQ(sky::ReadDescriptionRecord(2, s.index, record), 1);
        float f[7];
        std::memcpy(f, record, sizeof f);
        EXPECT_FLOAT_EQ(f[0], s.M0 * kDeg);
        EXPECT_FLOAT_EQ(f[1], s.axis);
        EXPECT_FLOAT_EQ(f[2], s.i * kDeg);
        EXPECT_FLOAT_EQ(f[3], s.e);
        EXPECT_FLOAT_EQ(f[4], s.peri * kDeg);
        EXPECT_FLOAT_EQ(f[5], s.node * kDeg);
        EXPECT_FLOAT_EQ(f[6], kGauss / std::pow(s.axis, 1.5));
        int16_t number;
        std::memcpy(&number, record + 40, 2);
        EXPECT_EQ(number, s.index + 1);
        float diameter;
        std::memcpy(&diameter, record + 50, 4);
        EXPECT_FLOAT_EQ(diameter, s.diameter);
        EXPECT_EQ(Text(record + 86, 16), s.name);
        ASSERT_EQ(sky::LoadObjectElements(2, static_cast<int16_t>(s.index + 1)), 1);
        EXPECT_FLOAT_EQ(static_cast<float>(sky::CentreElements.values[0]), s.axis);
        EXPECT_FLOAT_EQ(static_cast<float>(sky::CentreElements.values[1]), s.e);
        EXPECT_EQ(+(sky::CentreElements.epochDay), 2459800);
        EXPECT_EQ(+(sky::CentreElements.epochFraction), 0.5);
    }

    for (const Source& s : kComets) {
        SCOPED_TRACE(s.name);
        const ScreenElements& r = SphereRecord(sky::CometCatalogue, s.index);
        EXPECT_EQ(r.skyUse & 0xFF, 0);  // numbered periodic
        double a = s.axis / (1 - s.e);
        ExpectSphere(r, s, a, 10000.0 / s.period, 0);
        uint8_t record[222];
        ASSERT_EQ(sky::ReadDescriptionRecord(3, s.index, record), 1);
        float f[7];
        std::memcpy(f, record, sizeof f);
        EXPECT_EQ(f[0], 0.0f);
        EXPECT_FLOAT_EQ(f[1], a);
        EXPECT_FLOAT_EQ(f[3], s.e);
        EXPECT_EQ(Text(record + 40, 30), s.name);
        EXPECT_EQ(Text(record + 197, 16), std::to_string(s.index + 1) + "P");
    }

    // One apparition per comet: each name index record names its own record.
    sky::MemBlock index{};
    ASSERT_EQ(sky::LoadWholeFile("INDEX\\FCOMNAM.IDX", &index, 0, 0), 34u * 3768);
    const auto* bytes = static_cast<const uint8_t*>(index.Data);
    EXPECT_EQ(Text(bytes, 30), "Halley");
    for (int i = 0; i < 3768; ++i) {
        const uint8_t* p = bytes + 34 * i + 30;
        ASSERT_EQ(p[0] << 8 | p[1], i + 1);
        ASSERT_EQ(p[2] << 8 | p[3], i + 1);
    }
    sky::FreeBlock(&index);
}

// ---- The layers on the raster ------------------------------------------------------------

// Heliocentric position at TT from the source's elements, ecliptic and equinox J2000 (au):
// Kepler's equation solved by bisection, which holds however close e comes to 1.
void TwoBody(const Source& s, bool comet, double tt, double out[3]) {
    const double a = comet ? s.axis / (1 - s.e) : s.axis, e = s.e;
    double M = kGauss / std::pow(a, 1.5) * (tt - s.epoch) + s.M0 * kDeg;
    M = std::remainder(M, 2 * M_PI);
    double lo = -M_PI, hi = M_PI;
    for (int n = 0; n < 200 && hi - lo > 1e-15; ++n) {
        const double mid = 0.5 * (lo + hi);
        (mid - e * std::sin(mid) < M ? lo : hi) = mid;
    }
    const double E = 0.5 * (lo + hi), x = a * (std::cos(E) - e), y = a * std::sqrt(1 - e * e) * std::sin(E);
    double P[3], Q[3];
    OrbitVectors(s, P, Q);
    for (int c = 0; c < 3; ++c) out[c] = x * P[c] + y * Q[c];
}

// Geometric direction from the Earth's centre, true equator and equinox of date.
void Oracle(const Source& s, bool comet, double tt, double out[3]) {
    double r[3], q[3], pvh[2][3], pvb[2][3], rnpb[3][3], d[3];
    TwoBody(s, comet, tt, r);
    const double eps = eraObl80(2451545.0, 0.0);
    q[0] = r[0];
    q[1] = std::cos(eps) * r[1] - std::sin(eps) * r[2];
    q[2] = std::sin(eps) * r[1] + std::cos(eps) * r[2];
    eraEpv00(tt, 0.0, pvh, pvb);
    for (int c = 0; c < 3; ++c) d[c] = q[c] - pvh[0][c];
    eraPnm80(tt, 0.0, rnpb);
    eraRxp(rnpb, d, out);
}

constexpr int32_t kRadius = 3438;  // pixels per radian: a pixel is a minute of arc

class MinorBodiesOnTheRaster : public SkyLibrary {
protected:
    void SetUp() override {
        depth_ = 16;
        SkyLibrary::SetUp();
        if (!HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        ASSERT_EQ(Start(0, frame_), 0);
        SkyViewPart& v = Sky->View;
        v.ShowStars = 0;
        v.ShowSatellites = 0;
        v.PlanetLabelMode = 0;
        v.ReferenceFrame = 0;
        v.Projection = v.PreviousProjection = 2;
        v.ShowAsteroids = v.ShowComets = 1;
        v.AsteroidLabels = v.CometLabels = 0;
        Sky->EpochOfDate = 1;
        Sky->Server.TimeIsET = 0;
        Sky->Server.CentreType = 0;
        Sky->Server.CentreObject = 3;
        Sky->Server.SurfaceFlag = 0;
        Sky->ZoomRadius = kRadius;
    }
    // The drawn pixel of object `index` of a layer in one frame; false when it was not drawn.
    bool Frame(int16_t kind, int index, int* x, int* y) {
        Sky->Flags.RedrawNeeded = Sky->Flags.RecomputeNeeded = 1;
        Vestra(nullptr, dc_, &frame_);
        sky::MinorBodyCatalogue& c = kind == 0 ? sky::AsteroidCatalogue : sky::CometCatalogue;
        if (!c.positionBlock.Handle || sky::LockBlock(&c.positionBlock, 1) != 1) return false;
        const auto* p = static_cast<const int16_t*>(c.positionBlock.Data);
        bool found = false;
        for (int n = 0; n < c.drawnCount && !found; ++n)
            if (p[4 * n] == index) *x = p[4 * n + 1], *y = p[4 * n + 2], found = true;
        sky::LockBlock(&c.positionBlock, 0);
        return found;
    }
    win32::RECT frame_{0, 0, 400, 300};
};

// Each asteroid and comet of the oracle at three dates: the server set to the date, then
// `visit` with the kind, the source and the oracle's geometric direction (J2000).
void ForEachOracleCase(const std::function<void(int kind, const Source& s, int32_t day,
                                                const double u[3], double tt)>& visit) {
    const struct {
        int32_t day;
        double fraction;
    } dates[] = {{2459800, 0.5}, {2460500, 0.25}, {2457900, 0.75}};
    for (int kind = 0; kind < 2; ++kind)
        for (const Source& s :
             kind == 0 ? std::vector<Source>(std::begin(kAsteroids), std::end(kAsteroids))
                       : std::vector<Source>(std::begin(kComets), std::end(kComets)))
            for (const auto& date : dates) {
                ServerSettings& server = Sky->Server;
                server.JDDay = date.day;
                server.JDFraction = date.fraction;
                const double tt =
                    date.day + date.fraction + ET_UT(date.day, date.fraction) / 86400.0;
                double u[3];
                Oracle(s, kind == 1, tt, u);
                visit(kind, s, date.day, u, tt);
            }
}

TEST_F(MinorBodiesOnTheRaster, WithinAPixelOfTheirTwoBodyPlaces) {
    int checked = 0;
    double worst = 0;
    ForEachOracleCase([&](int kind, const Source& s, int32_t day, const double u[3], double) {
        double ra, dec;
        eraC2s(const_cast<double*>(u), &ra, &dec);
        const double a0 = ra + 0.005, d0 = dec - 0.004;
        Sky->CentreRA = a0;
        Sky->CentreDec = d0;
        const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        const double east = (-std::sin(a0) * u[0] + std::cos(a0) * u[1]) / length;
        const double north = (-std::sin(d0) * std::cos(a0) * u[0] -
                              std::sin(d0) * std::sin(a0) * u[1] + std::cos(d0) * u[2]) /
                             length;
        const double x = 200 - kRadius * east, y = 150 - kRadius * north;
        int px = 0, py = 0;
        ASSERT_TRUE(Frame(static_cast<int16_t>(kind), s.index, &px, &py)) << s.name << " " << day;
        EXPECT_NEAR(px, std::trunc(x), 1.0) << s.name << " " << day;
        EXPECT_NEAR(py, std::trunc(y), 1.0) << s.name << " " << day;
        worst = std::fmax(worst,
                          std::fmax(std::fabs(px - std::trunc(x)), std::fabs(py - std::trunc(y))));
        ++checked;
    });
    EXPECT_EQ(checked, 18);
    std::printf("worst %.3f pixels over %d places\n", worst, checked);
}

// The same places, turned to the equator and equinox of the date, through the Mercator map
// (90 degrees to the zoom radius, right ascension to the left) and the polar map (centred near the
// pole of the object's hemisphere, the pole the centre's polar distance above the centre in the
// north and below it in the south).
TEST_F(MinorBodiesOnTheRaster, OnTheMercatorAndPolarMapsWhereTheirFormulasPutThem) {
    int mercator = 0, polar = 0;
    ForEachOracleCase([&](int kind, const Source& s, int32_t day, const double u[3], double tt) {
        SCOPED_TRACE(::testing::Message() << s.name << " " << day);
        // The maps are drawn in the equator and equinox of the date.
        double pn[3][3], v[3];
        eraPnm06a(2400000.5, tt - 2400000.5, pn);
        eraRxp(pn, const_cast<double*>(u), v);
        double ra, dec;
        eraC2s(v, &ra, &dec);
        // Mercator, a little off the object.
        Sky->View.Projection = Sky->View.PreviousProjection = 3;
        Sky->ZoomRadius = kRadius;
        const double a0 = ra + 0.01, d0 = std::clamp(dec - 0.008, -0.9, 0.9);
        Sky->CentreRA = a0;
        Sky->CentreDec = d0;
        const double k = kRadius / (M_PI / 2);
        const double x = 200 + k * std::remainder(a0 - ra, 2 * M_PI), y = 150 + k * (d0 - dec);
        int px = 0, py = 0;
        if (x > 2 && x < 398 && y > 2 && y < 298) {
            ASSERT_TRUE(Frame(static_cast<int16_t>(kind), s.index, &px, &py));
            EXPECT_NEAR(px, x, 1.5);
            EXPECT_NEAR(py, y, 1.5);
            ++mercator;
        }
        // Polar, at a zoom that shows the whole hemisphere.
        constexpr int32_t kPolar = 130;
        const bool north = dec >= 0;
        Sky->View.Projection = Sky->View.PreviousProjection = 4;
        Sky->ZoomRadius = kPolar;
        const double p0 = (north ? 1 : -1) * 89 * M_PI / 180;
        Sky->CentreRA = 1.0;
        Sky->CentreDec = p0;
        const double kp = kPolar / (M_PI / 2), rho = kp * (M_PI / 2 - std::fabs(dec)),
                     rho0 = kp * (M_PI / 2 - std::fabs(p0)), h = 1.0 - ra;
        const double qx = 200 + rho * std::sin(h);
        const double qy = north ? 150 - rho0 + rho * std::cos(h) : 150 + rho0 - rho * std::cos(h);
        if (qx > 2 && qx < 398 && qy > 2 && qy < 298) {
            ASSERT_TRUE(Frame(static_cast<int16_t>(kind), s.index, &px, &py));
            EXPECT_NEAR(px, qx, 1.5);
            EXPECT_NEAR(py, qy, 1.5);
            ++polar;
        }
    });
    EXPECT_EQ(mercator, 18);
    EXPECT_EQ(polar, 18);
    std::printf("%d places on the Mercator map, %d on the polar map\n", mercator, polar);
}

// Blocks a frame does not need become discardable, and come back in use when needed again:
// the name file while labels are off; the sphere file, with the candidates and positions
// freed, when the layer is called while switched off.
TEST_F(MinorBodiesOnTheRaster, BlocksNotNeededBecomeDiscardable) {
    Sky->Server.JDDay = 2460691;
    Sky->CentreRA = 2.0;
    Sky->CentreDec = 0.3;
    Sky->ZoomRadius = 300;
    sky::MinorBodyCatalogue& c = sky::AsteroidCatalogue;
    auto discardable = [](const sky::MemBlock& b) {
        return b.Handle && (win32::GlobalFlags(b.Handle) & win32::GMEM_DISCARDABLE) != 0;
    };
    Sky->View.AsteroidLabels = 1;
    int x, y;
    Frame(0, 0, &x, &y);
    ASSERT_NE(c.nameBlock.Handle, nullptr);
    EXPECT_FALSE(discardable(c.nameBlock));
    Sky->View.AsteroidLabels = 0;
    Frame(0, 0, &x, &y);
    EXPECT_TRUE(discardable(c.nameBlock));
    EXPECT_FALSE(discardable(c.sphereBlock));
    Sky->View.AsteroidLabels = 1;
    Frame(0, 0, &x, &y);
    EXPECT_FALSE(discardable(c.nameBlock));
    const int drawn = c.drawnCount;
    EXPECT_GT(drawn, 10);
    Sky->View.ShowAsteroids = 0;
    sky::DrawMinorBodies(0, 0, 0);
    EXPECT_TRUE(discardable(c.sphereBlock));
    EXPECT_EQ(c.candidateBlock.Handle, nullptr);
    EXPECT_EQ(c.positionBlock.Handle, nullptr);
    Sky->View.ShowAsteroids = 1;
    Frame(0, 0, &x, &y);
    EXPECT_FALSE(discardable(c.sphereBlock));
    EXPECT_NE(c.candidateBlock.Handle, nullptr);
    EXPECT_EQ(c.drawnCount, drawn);
}

// When the candidates are rebuilt: asteroids when the recompute flag is 1 or has its bit of 2,
// comets whenever it is not 0. The test moves every candidate onto the first one's place; a
// rebuild brings the real places back.
TEST_F(MinorBodiesOnTheRaster, WhichRecomputeFlagsRebuildTheCandidates) {
    Sky->Server.JDDay = 2460691;
    Sky->CentreRA = 2.0;
    Sky->CentreDec = 0.3;
    Sky->ZoomRadius = 300;
    int x, y;
    Frame(0, 0, &x, &y);
    struct Row {
        int16_t kind;
        uint16_t flag;
        bool rebuilds;
    };
    const Row rows[] = {{0, 0, false}, {0, 1, true}, {0, 2, true},  {0, 3, true}, {0, 4, false},
                        {0, 6, true},  {1, 0, false}, {1, 1, true}, {1, 2, true}, {1, 4, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "kind " << row.kind << ", flag " << row.flag);
        sky::MinorBodyCatalogue& c = row.kind == 0 ? sky::AsteroidCatalogue : sky::CometCatalogue;
        Sky->Flags.RecomputeNeeded = 1;
        sky::DrawMinorBodies(row.kind, sky::CentreRAFix, sky::CentreDecFix);
        ASSERT_GT(c.drawnCount, 2);
        ASSERT_EQ(sky::LockBlock(&c.candidateBlock, 1), 1);
        auto* candidates = static_cast<uint8_t*>(c.candidateBlock.Data);
        for (int n = 1; n < c.candidateCount; ++n) std::memcpy(candidates + 14 * n + 6, candidates + 6, 8);
        sky::LockBlock(&c.candidateBlock, 0);
        Sky->Flags.RecomputeNeeded = row.flag;
        sky::DrawMinorBodies(row.kind, sky::CentreRAFix, sky::CentreDecFix);
        std::set<std::pair<int, int>> places;
        ASSERT_EQ(sky::LockBlock(&c.positionBlock, 1), 1);
        const auto* p = static_cast<const int16_t*>(c.positionBlock.Data);
        for (int n = 0; n < c.drawnCount; ++n) places.insert({p[4 * n + 1], p[4 * n + 2]});
        sky::LockBlock(&c.positionBlock, 0);
        if (row.rebuilds) EXPECT_GT(places.size(), 2u);
        else EXPECT_LE(places.size(), 1u);
    }
}

// An insertion that fails reports its error with flag 0, returns 0 and leaves the slot free:
// no memory for the track block (1005), a description file that cannot be opened, or a record
// it does not have (1006).
TEST_F(MinorBodiesOnTheRaster, FailedInsertionsReportAndLeaveTheSlotFree) {
    SkyViewPart& v = Sky->View;
    v.SpecialObjectsPresent = 1;
    const struct {
        const char* what;
        int16_t kind;
        int32_t number;
        bool noMemory;
        const char* refused;
        int error;
    } rows[] = {
        {"asteroid, no memory", sky::kAsteroidKind, 3, true, nullptr, 1005},
        {"comet, no memory", sky::kCometKind, 1, true, nullptr, 1005},
        {"asteroid description refused", sky::kAsteroidKind, 3, false, "CATALOGS/AST_DESC.DAT", 1006},
        {"comet description refused", sky::kCometKind, 1, false, "CATALOGS/COM_DESC.DAT", 1006},
        {"asteroid beyond the file", sky::kAsteroidKind, 99999, false, nullptr, 1006},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto& host = sky_host::TheHost();
        host.errors.clear();
        if (row.refused) host.refused = {row.refused};
        if (row.noMemory) sky::AllocationsUntilFailure = 0;
        EXPECT_EQ(sky::LoadSpecialObjectTrack(row.kind, row.number), 0);
        sky::AllocationsUntilFailure = -1;
        host.refused.clear();
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0].first, row.error);
        EXPECT_EQ(host.errors[0].second, 0u);
        const sky::SpecialObjectSlot* slots = sky::SpecialObjectSlots();
        for (int s = 0; s < sky::kSpecialSlots; ++s) {
            EXPECT_EQ(slots[s].Order, 0) << s;
            EXPECT_EQ(slots[s].Track.Handle, nullptr) << s;
        }
        EXPECT_EQ(sky::HasSpecialObject(row.kind, row.number), 0);
    }
    // With nothing in the way the same insertion takes the first slot.
    EXPECT_EQ(sky::LoadSpecialObjectTrack(sky::kAsteroidKind, 3), 1);
    EXPECT_EQ(sky::SpecialObjectSlots()[0].Order, 1);
}

// ---- Filters, on sphere files of the test's own ------------------------------------------

std::string ShippedRecord(const char* file, int index) {
    std::ifstream in(std::string(KV3_APP_DIR) + "/CATALOGS/" + file, std::ios::binary);
    std::string r(60, '\0');
    in.seekg(60 * index);
    in.read(r.data(), 60);
    return r;
}

void PutBig(std::string& r, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) r[at + i] = static_cast<char>(value >> (8 * (bytes - 1 - i)) & 0xFF);
}

struct Damage {
    int16_t index;
    uint8_t group;
    int64_t axis = -1, e = -1, size = -1;  // raw Fixed and Fract; -1 keeps the record's
    int32_t epochDay = 0;
};

std::string SphereFile(const char* file, int source, const std::vector<Damage>& rows) {
    std::string out;
    for (const Damage& d : rows) {
        std::string r = ShippedRecord(file, source);
        PutBig(r, 0, static_cast<uint16_t>(d.index), 2);
        r[2] = static_cast<char>(d.group);
        if (d.axis >= 0) PutBig(r, 4, static_cast<uint64_t>(d.axis), 4);
        if (d.e >= 0) PutBig(r, 8, static_cast<uint64_t>(d.e), 4);
        if (d.size >= 0) PutBig(r, 44, static_cast<uint64_t>(d.size), 4);
        if (d.epochDay) PutBig(r, 48, static_cast<uint32_t>(d.epochDay), 4);
        out += r;
    }
    return out;
}

std::set<int> Candidates(int16_t kind) {
    sky::MinorBodyCatalogue& c = kind == 0 ? sky::AsteroidCatalogue : sky::CometCatalogue;
    std::set<int> out;
    if (!c.candidateBlock.Handle || sky::LockBlock(&c.candidateBlock, 1) != 1) return out;
    const auto* b = static_cast<const uint8_t*>(c.candidateBlock.Data);
    for (int n = 0; n < c.candidateCount; ++n) {
        int16_t index;
        std::memcpy(&index, b + 14 * n, 2);
        out.insert(index);
    }
    sky::LockBlock(&c.candidateBlock, 0);
    return out;
}

TEST_F(MinorBodiesOnTheRaster, FiltersOfTheAsteroidAndCometLists) {
    int x, y;
    Frame(0, 0, &x, &y);  // the frame's matrices
    testing_support::TempFolder folder;
    // The near-Earth bound 0x11998 as q = a (1 - e) in the library's fixed point.
    int64_t below = 0, at = 0;
    for (int64_t a = 0x23300; a < 0x23400 && !(below && at); ++a) {
        const Fixed q = FractMul(static_cast<Fixed>(a), 0x3FFFFFFF - 0x20000000);
        if (q == 0x11997 && !below) below = a;
        if (q == 0x11998 && !at) at = a;
    }
    ASSERT_TRUE(below && at);
    folder.Write("CATALOGS/AST_SPH.DAT", SphereFile("AST_SPH.DAT", 0, {
        {0, 0xFF},                                       // no group
        {1, 3},                                          // Mars crossers
        {2, 12},                                         // no such group
        {3, 0xFE},
        {4, 3, below, 0x20000000},                       // q just inside the near-Earth bound
        {5, 3, at, 0x20000000},                          // q at it: the group decides
        {6, 0xFF, -1, -1, 0x7FFFFFFF},                   // beyond the size range
        {7, 0xFF, -1, 0x3D000000},                       // e 0.95, beyond the eccentricity range
        {-1, 0xFF},                                      // a negative index
    }));
    const int32_t tie = 2459800;
    folder.Write("CATALOGS/COM_SPH.DAT", SphereFile("COM_SPH.DAT", 1, {
        {0, 0},                                          // numbered periodic, Encke
        {1, 1},                                          // other periodic
        {2, 2},                                          // near-parabolic
        {3, 3},                                          // no such kind
        {4, 0, 0x250000},                                // q 5.6 au, beyond 5
        {5, 0, -1, -1, -1, tie - 10},                    // two apparitions of one comet
        {6, 0, -1, -1, -1, tie + 10},
    }));
    std::string index;
    auto name = [&index](const char* text, uint16_t first, uint16_t last) {
        std::string n(text);
        n.resize(30, '\0');
        index += n;
        PutBig(index, index.size(), 0, 0);
        index.push_back(static_cast<char>(first >> 8)), index.push_back(static_cast<char>(first));
        index.push_back(static_cast<char>(last >> 8)), index.push_back(static_cast<char>(last));
    };
    name("Twice", 6, 7);
    name("Reversed", 2, 1);   // ignored
    name("Beyond", 1, 900);   // ignored
    folder.Write("INDEX/FCOMNAM.IDX", index);
    sky_host::TheHost().folders = {folder.path(), KV3_APP_DIR};
    sky::FreeCatalogueRecord(&sky::AsteroidCatalogue);
    sky::FreeCatalogueRecord(&sky::CometCatalogue);
    sky::FreeBlock(&sky::CometNameIndexBlock);

    SkyViewPart& v = Sky->View;
    auto rebuild = [](uint16_t recompute) {
        Sky->Flags.RecomputeNeeded = recompute;
        sky::DrawMinorBodies(0, 0, 0);
        sky::DrawMinorBodies(1, 0, 0);
    };
    v.AsteroidGroupShown[3] = 0;
    v.AsteroidNearAlwaysShown = 1;
    Sky->Server.JDDay = tie;
    Sky->Server.JDFraction = kComets[1].epoch - std::floor(kComets[1].epoch);  // the records' own fraction
    rebuild(1);
    EXPECT_EQ(Candidates(0), (std::set<int>{0, 4}));
    EXPECT_EQ(Candidates(1), (std::set<int>{0, 5}));  // equally far: the earlier apparition
    v.AsteroidGroupShown[3] = 1;
    v.AsteroidGroupShown[10] = 0;
    rebuild(2);
    EXPECT_EQ(Candidates(0), (std::set<int>{1, 4, 5}));
    v.CometKindShown[1] = v.CometKindShown[2] = 1;
    v.AsteroidGroupShown[10] = 1;
    Sky->Server.JDFraction = 0.9;  // nearer the later apparition
    rebuild(4);                    // comets only
    EXPECT_EQ(Candidates(0), (std::set<int>{1, 4, 5}));
    EXPECT_EQ(Candidates(1), (std::set<int>{0, 1, 2, 6}));
    v.CometRangeHigh = 0x60000;
    v.CometInverseLow = 0x0B0000;   // periods below about 909 years
    v.CometInverseHigh = 0x0C0000;  // and above 833: Encke's 3.3 years fail
    rebuild(4);
    EXPECT_EQ(Candidates(1), (std::set<int>{1, 2}));
    v.CometInverseLow = 0xA0000;        // exactly 10.0: no lower limit
    v.CometInverseHigh = 0x27100000;    // exactly 10000.0: no upper limit
    rebuild(4);
    EXPECT_EQ(Candidates(1), (std::set<int>{0, 1, 2, 4, 6}));
}

// ---- Asteroids and comets in the special-object list ----------------------------------------

TEST_F(MinorBodiesOnTheRaster, ListedAsteroidsAndCometsTakeTheirPlacesFromTheServer) {
    int x, y;
    SkyViewPart& v = Sky->View;
    v.KeepAsteroidTracks = v.KeepCometTracks = 1;
    v.SpecialObjectsPresent = 1;
    Sky->Server.JDDay = 2460500;
    Sky->Server.JDFraction = 0.25;
    ASSERT_EQ(sky::LoadSpecialObjectTrack(sky::kAsteroidKind, kAsteroids[3].index), 1);  // Vesta
    ASSERT_EQ(sky::LoadSpecialObjectTrack(sky::kCometKind, kComets[1].index), 1);        // Encke
    EXPECT_EQ(sky::LoadSpecialObjectTrack(sky::kAsteroidKind, 99999), 0);              // beyond the file
    EXPECT_EQ(sky::LoadSpecialObjectTrack(sky::kAsteroidKind, -1), 0);
    EXPECT_EQ(sky::HasSpecialObject(sky::kAsteroidKind, 3), 1);
    EXPECT_EQ(v.SpecialSlotLabel[0], 1);
    EXPECT_EQ(v.SpecialSlotOrbit[1], 1);
    // Kept in the list, they are left out of their layers.
    Frame(0, 0, &x, &y);
    EXPECT_EQ(Candidates(0).count(kAsteroids[3].index), 0u);
    EXPECT_EQ(Candidates(0).count(kAsteroids[0].index), 1u);
    EXPECT_EQ(Candidates(1).count(kComets[1].index), 0u);
    EXPECT_EQ(Candidates(1).count(kComets[0].index), 1u);
    const double tt = 2460500.25 + ET_UT(2460500, 0.25) / 86400.0;
    const Source* listed[2] = {&kAsteroids[3], &kComets[1]};
    for (int s = 0; s < 2; ++s) {
        double u[3], ra, dec;
        Oracle(*listed[s], s == 1, tt, u);
        eraC2s(u, &ra, &dec);
        const ServerResult& r = sky::PlanetsCoords[46 + s];
        // The description's single-precision elements and the library's Earth: a few seconds of arc.
        EXPECT_NEAR(std::remainder(r.rightAscension - ra, 2 * M_PI), 0.0, 1e-4) << listed[s]->name;
        EXPECT_NEAR(r.declination, dec, 1e-4) << listed[s]->name;
    }
    // Without its keep switch an asteroid leaves the list at the next recompute.
    v.KeepAsteroidTracks = 0;
    Frame(0, 0, &x, &y);
    EXPECT_EQ(sky::HasSpecialObject(sky::kAsteroidKind, 3), 0);
    EXPECT_EQ(sky::HasSpecialObject(sky::kCometKind, 1), 1);
    EXPECT_EQ(Candidates(0).count(kAsteroids[3].index), 1u);
    EXPECT_EQ(Candidates(1).count(kComets[1].index), 0u);
}

// ---- Damaged files -------------------------------------------------------------------------

TEST_F(MinorBodiesOnTheRaster, AMissingOrCutCatalogueFileReports1005AndSwitchesTheLayerOff) {
    int x, y;
    Frame(0, 0, &x, &y);
    const struct {
        const char* what;
        int16_t kind;
        std::string bytes;  // empty: the file is refused
        const char* file = nullptr;  // the sphere file of the kind unless given
    } cases[] = {
        {"asteroids missing", 0, ""},
        {"asteroids cut", 0, ShippedRecord("AST_SPH.DAT", 0) + "abc"},
        {"comets missing", 1, ""},
        {"comets cut", 1, std::string(59, '\0')},
        {"comet name index missing", 1, "", "INDEX/FCOMNAM.IDX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempFolder folder;
        const char* file = c.file ? c.file : c.kind == 0 ? "CATALOGS/AST_SPH.DAT" : "CATALOGS/COM_SPH.DAT";
        if (c.bytes.empty()) sky_host::TheHost().refused = {file};
        else folder.Write(file, c.bytes);
        sky::FreeBlock(&sky::CometNameIndexBlock);
        sky_host::TheHost().folders = {folder.path(), KV3_APP_DIR};
        sky_host::TheHost().errors.clear();
        sky::FreeCatalogueRecord(c.kind == 0 ? &sky::AsteroidCatalogue : &sky::CometCatalogue);
        Sky->View.ShowAsteroids = Sky->View.ShowComets = 1;
        Sky->Flags.RecomputeNeeded = 1;
        sky::DrawMinorBodies(c.kind, 0, 0);
        ASSERT_EQ(sky_host::TheHost().errors.size(), 1u);
        EXPECT_EQ(sky_host::TheHost().errors[0].first, 1005);
        EXPECT_EQ(sky_host::TheHost().errors[0].second, 2u);
        const int asteroids = Sky->View.ShowAsteroids, comets = Sky->View.ShowComets;
        EXPECT_EQ(c.kind == 0 ? asteroids : comets, 0);
        EXPECT_EQ(c.kind == 0 ? comets : asteroids, 1);
        sky_host::TheHost().refused.clear();
        sky_host::TheHost().folders = {KV3_APP_DIR};
    }
}

// ---- Labels -----------------------------------------------------------------------------------

std::vector<std::string> placedLabels;

TEST_F(MinorBodiesOnTheRaster, CometLabelModesReadTheirOwnNameFiles) {
    static sky::LabelObserver observer{
        [](const sky::LabelRecord& r, int, int, int, int) { placedLabels.push_back(Text(r.Text, sizeof r.Text)); },
        nullptr};
    const Source& encke = kComets[1];  // not the first record: a wrong width reads another name
    Sky->Server.JDDay = 2459800;
    Sky->Server.JDFraction = 0.5;
    double u[3], ra, dec;
    Oracle(encke, true, 2459800.5, u);
    eraC2s(u, &ra, &dec);
    Sky->CentreRA = ra;
    Sky->CentreDec = dec;
    const struct {
        uint16_t mode;
        std::string file;  // a name file of the test's own, or none
        const char* expected;
    } cases[] = {
        {1, "", "Encke"},
        {2, "", "2P/Encke"},
        {3, "", "2P"},
        {1, std::string("Halley", 6) + std::string(24, '\0') + "Encke" + std::string(24, '\0'), nullptr},  // a byte short
    };
    int x, y;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        testing_support::TempFolder folder;
        if (!c.file.empty()) folder.Write("CATALOGS/COM_NIDX.DAT", c.file);
        sky_host::TheHost().folders = {folder.path(), KV3_APP_DIR};
        Sky->View.CometLabels = c.mode;
        placedLabels.clear();
        sky::LabelPlacements = &observer;
        ASSERT_TRUE(Frame(1, encke.index, &x, &y));
        sky::LabelPlacements = nullptr;
        const bool found = std::find(placedLabels.begin(), placedLabels.end(), c.expected ? c.expected : "Encke") !=
                           placedLabels.end();
        EXPECT_EQ(found, c.expected != nullptr);
    }
}

TEST_F(MinorBodiesOnTheRaster, AViewLockedOnAnAsteroidOrACometKeepsItAtTheCentre) {
    const struct {
        uint16_t type;
        const Source& s;
    } cases[] = {{2, kAsteroids[0]}, {3, kComets[1]}};
    for (const auto& c : cases)
        for (int32_t day : {2460500, 2460530}) {
            SCOPED_TRACE(c.s.name);
            Sky->Server.JDDay = day;
            Sky->Server.JDFraction = 0.25;
            Sky->LockedObjectType = c.type;
            Sky->LockedObjectNumber = static_cast<uint16_t>(c.s.index);
            int x = 0, y = 0;
            ASSERT_TRUE(Frame(static_cast<int16_t>(c.type - 2), c.s.index, &x, &y)) << day;
            EXPECT_NEAR(x, sky::RasterContext.CentreX, 1) << day;
            EXPECT_NEAR(y, sky::RasterContext.CentreY, 1) << day;
        }
    Sky->LockedObjectType = 0;
    Sky->LockedObjectNumber = 0xFFFF;
}

// Every asteroid's group byte against the cited ranges, from its own elements (the
// description record's, in single precision) and the source's orbit class (its text there).
TEST_F(SkyLibrary, AsteroidGroupsFollowTheCitedRanges) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(sky::LoadMinorBodySphereFile(0, &sky::AsteroidCatalogue), 1);
    ASSERT_EQ(sky::LockBlock(&sky::AsteroidCatalogue.sphereBlock, 1), 1);
    int counts[256] = {};
    for (int n = 0; n < sky::AsteroidCatalogue.candidateCount; ++n) {
        uint8_t record[164];
        ASSERT_EQ(sky::ReadDescriptionRecord(2, n, record), 1);
        float f[4];
        std::memcpy(f, record, sizeof f);
        const double a = f[1], e = f[3], i = f[2] / kDeg, q = a * (1 - e), Q = a * (1 + e);
        const std::string source = Text(record + 146, 18);
        const std::string cls = source.substr(0, 3);
        int expected = 0xFF;
        if (cls == "AMO") expected = 2;
        else if (cls == "MCA") expected = 3;
        else if (cls == "TJN") expected = 9;
        else if (a < 1.0 && Q > 0.983) expected = 0;
        else if (a > 1.0 && q < 1.017) expected = 1;
        else if (a > 1.78 && a < 2.0 && e < 0.18 && i > 16 && i < 34) expected = 4;
        else if (a > 2.25 && a < 2.5 && e > 0.1 && i > 18 && i < 32) expected = 5;
        else if (a > 3.1 && a < 3.27 && e > 0.35) expected = 6;
        else if (a > 3.27 && a < 3.7 && e < 0.3 && i < 25) expected = 7;
        else if (a > 3.7 && a < 4.2 && e < 0.3 && i < 20) expected = 8;
        const int group = SphereRecord(sky::AsteroidCatalogue, n).skyUse & 0xFF;
        ASSERT_EQ(group, expected) << n << " " << source << " a " << a << " e " << e << " i " << i;
        ++counts[group];
    }
    // The source's classes as it gives them, and some of every range group it holds.
    EXPECT_EQ(counts[9], 497);
    EXPECT_EQ(counts[2], 2);
    EXPECT_EQ(counts[3], 6);
    for (int g : {4, 5, 6, 7, 8}) EXPECT_GT(counts[g], 0) << g;
}

// The screen server's comet places are in 1/32767 degree; the list keeps 1/32768 degree, which
// near 24 hours makes 40 seconds of arc.
TEST_F(MinorBodiesOnTheRaster, CometPlacesNear24HoursAreInTheLayersUnit) {
    const Source& encke = kComets[1];
    double day = 2459000.25, ra = 0, dec = 0, u[3];
    for (; day < 2462000; day += 1) {
        Oracle(encke, true, day, u);
        eraC2s(u, &ra, &dec);
        ra = eraAnp(ra);
        if (ra > 23.6 / 12 * M_PI) break;
    }
    ASSERT_LT(day, 2462000);
    Sky->Server.JDDay = static_cast<int32_t>(std::floor(day));
    Sky->Server.JDFraction = day - std::floor(day);
    int x, y;
    Frame(1, encke.index, &x, &y);
    sky::MinorBodyCatalogue& c = sky::CometCatalogue;
    ASSERT_EQ(sky::LockBlock(&c.candidateBlock, 1), 1);
    const auto* b = static_cast<const uint8_t*>(c.candidateBlock.Data);
    bool found = false;
    for (int n = 0; n < c.candidateCount && !found; ++n) {
        int16_t index;
        std::memcpy(&index, b + 14 * n, 2);
        if (index != encke.index) continue;
        int32_t fixRa, fixDec;
        std::memcpy(&fixRa, b + 14 * n + 6, 4);
        std::memcpy(&fixDec, b + 14 * n + 10, 4);
        const double tt = day + ET_UT(Sky->Server.JDDay, Sky->Server.JDFraction) / 86400.0;
        Oracle(encke, true, tt, u);
        eraC2s(u, &ra, &dec);
        ra = eraAnp(ra);
        const double arcsec = 3600.0 / 32768.0;
        EXPECT_NEAR(fixRa * arcsec, ra / kDeg * 3600.0, 15.0);
        EXPECT_NEAR(fixDec * arcsec, dec / kDeg * 3600.0, 15.0);
        found = true;
    }
    sky::LockBlock(&c.candidateBlock, 0);
    EXPECT_TRUE(found);
}

// A listed comet moves to its apparition nearest the date at the next recompute.
TEST_F(MinorBodiesOnTheRaster, AListedCometMovesToItsNearestApparition) {
    const int32_t tie = 2459800;
    testing_support::TempFolder folder;
    folder.Write("CATALOGS/COM_SPH.DAT", SphereFile("COM_SPH.DAT", 1, {
        {0, 0, -1, -1, -1, tie - 1000}, {1, 0, -1, -1, -1, tie}, {2, 0, -1, -1, -1, tie + 1000}}));
    std::ifstream in(std::string(KV3_APP_DIR) + "/CATALOGS/COM_DESC.DAT", std::ios::binary);
    std::string desc(222, '\0');
    in.seekg(222);
    in.read(desc.data(), 222);
    folder.Write("CATALOGS/COM_DESC.DAT", desc + desc + desc);
    std::string index;
    for (auto range : {std::pair<int, int>{1, 3}, {3, 1}, {1, 9}}) {  // the second and third are ignored
        index += std::string("Encke") + std::string(25, '\0');
        index.push_back(0), index.push_back(static_cast<char>(range.first));
        index.push_back(0), index.push_back(static_cast<char>(range.second));
    }
    folder.Write("INDEX/FCOMNAM.IDX", index);
    sky_host::TheHost().folders = {folder.path(), KV3_APP_DIR};
    sky::FreeCatalogueRecord(&sky::CometCatalogue);
    sky::FreeBlock(&sky::CometNameIndexBlock);
    SkyViewPart& v = Sky->View;
    v.KeepCometTracks = v.SpecialObjectsPresent = 1;
    Sky->Server.JDDay = tie + 10;
    Sky->Server.JDFraction = 0.0;
    ASSERT_EQ(sky::LoadSpecialObjectTrack(sky::kCometKind, 0), 1);
    int x, y;
    Frame(1, 1, &x, &y);
    EXPECT_EQ(sky::HasSpecialObject(sky::kCometKind, 0), 0);
    EXPECT_EQ(sky::HasSpecialObject(sky::kCometKind, 1), 1);
    uint16_t slot;
    ASSERT_EQ(sky::FindSpecialObject(sky::kCometKind, 1, &slot), 1);
    EXPECT_EQ(v.SpecialSlotOrbit[slot], 1);
    Sky->Server.JDDay = tie + 990;
    Frame(1, 1, &x, &y);
    EXPECT_EQ(sky::HasSpecialObject(sky::kCometKind, 2), 1);
    EXPECT_EQ(sky::HasSpecialObject(sky::kCometKind, 1), 0);
}

// The labels of a drawing pass over candidates of the test's own: one within 5 pixels of the
// last queued label is not labelled, the first object of a pass always is.
TEST_F(MinorBodiesOnTheRaster, LabelsKeepFivePixelsApart) {
    static sky::LabelObserver observer{
        [](const sky::LabelRecord& r, int, int, int, int) { placedLabels.push_back(Text(r.Text, sizeof r.Text)); },
        nullptr};
    int x, y;
    Frame(0, 0, &x, &y);
    sky::MinorBodyCatalogue& c = sky::AsteroidCatalogue;
    // Three candidates near the view centre, one minute of arc (a pixel) a step in declination.
    const double ra = Sky->CentreRA, dec = Sky->CentreDec;
    const double offsets[3] = {0, 3, 9};  // pixels: the second is too near the first, the third is not
    ASSERT_EQ(sky::AllocBlock(&c.candidateBlock, 2, 3 * 14, 1), 1);
    ASSERT_EQ(sky::AllocBlock(&c.positionBlock, 2, 3 * 8, 0), 1);
    auto* b = static_cast<uint8_t*>(c.candidateBlock.Data);
    for (int n = 0; n < 3; ++n) {
        const int16_t index = static_cast<int16_t>(n);
        const int32_t size = 0, fixRa = static_cast<int32_t>(ra / kDeg * 32768),
                      fixDec = static_cast<int32_t>((dec + offsets[n] / 3438.0) / kDeg * 32768);
        std::memcpy(b + 14 * n, &index, 2);
        std::memcpy(b + 14 * n + 2, &size, 4);
        std::memcpy(b + 14 * n + 6, &fixRa, 4);
        std::memcpy(b + 14 * n + 10, &fixDec, 4);
    }
    c.candidateCount = 3;
    sky::LockBlock(&c.candidateBlock, 0);
    Sky->View.AsteroidLabels = 1;
    Sky->Flags.RecomputeNeeded = 0;
    sky::LabelsReset(static_cast<uint16_t>(sky::RasterContext.Width), static_cast<uint16_t>(sky::RasterContext.Height));
    sky::DrawMinorBodies(0, sky::CentreRAFix, sky::CentreDecFix);
    ASSERT_EQ(c.drawnCount, 3);
    placedLabels.clear();
    sky::LabelPlacements = &observer;
    sky::SetupRasterContext(1);
    sky::LabelsDrawAll(sky::RasterContext.MemoryDC, sky::PaletteQuads, 1, -1, -1);
    sky::LabelPlacements = nullptr;
    EXPECT_EQ(placedLabels, (std::vector<std::string>{"Ceres", "Juno"}));
}

// Candidates of the test's own, by index, at right ascension and declination offsets from the
// view centre in pixels (a pixel is a minute of arc); the drawn places after one pass.
std::vector<std::pair<int, int>> DrawCandidates(const std::vector<std::pair<double, double>>& offsets) {
    sky::MinorBodyCatalogue& c = sky::AsteroidCatalogue;
    sky::FreeBlock(&c.candidateBlock);
    sky::FreeBlock(&c.positionBlock);
    const uint32_t n = static_cast<uint32_t>(offsets.size());
    EXPECT_EQ(sky::AllocBlock(&c.candidateBlock, 2, n * 14, 1), 1);
    EXPECT_EQ(sky::AllocBlock(&c.positionBlock, 2, n * 8, 0), 1);
    auto* b = static_cast<uint8_t*>(c.candidateBlock.Data);
    const double ra = Sky->CentreRA, dec = Sky->CentreDec;
    for (uint32_t k = 0; k < n; ++k) {
        const int16_t index = static_cast<int16_t>(k);
        const double d = dec + offsets[k].second / 3438.0;
        const int32_t size = 0, fixRa = static_cast<int32_t>((ra + offsets[k].first / 3438.0 / std::cos(d)) / kDeg * 32768),
                      fixDec = static_cast<int32_t>(d / kDeg * 32768);
        std::memcpy(b + 14 * k, &index, 2);
        std::memcpy(b + 14 * k + 2, &size, 4);
        std::memcpy(b + 14 * k + 6, &fixRa, 4);
        std::memcpy(b + 14 * k + 10, &fixDec, 4);
    }
    c.candidateCount = static_cast<int32_t>(n);
    sky::LockBlock(&c.candidateBlock, 0);
    Sky->Flags.RecomputeNeeded = 0;
    sky::LabelsReset(static_cast<uint16_t>(sky::RasterContext.Width), static_cast<uint16_t>(sky::RasterContext.Height));
    sky::DrawMinorBodies(0, sky::CentreRAFix, sky::CentreDecFix);
    std::vector<std::pair<int, int>> places(n, {-1, -1});
    sky::LockBlock(&c.positionBlock, 1);
    const auto* p = static_cast<const int16_t*>(c.positionBlock.Data);
    for (int k = 0; k < c.drawnCount; ++k) places[p[4 * k]] = {p[4 * k + 1], p[4 * k + 2]};
    sky::LockBlock(&c.positionBlock, 0);
    return places;
}

// While the print job draws, each object is its kind's symbol in the job's ink on the
// printer's context, near its place, and the raster is left alone.
TEST_F(MinorBodiesOnTheRaster, WhilePrintingEachObjectIsASymbolOnThePaper) {
    int x, y;
    Frame(0, 0, &x, &y);
    const int width = static_cast<int>(sky::RasterContext.Width), height = static_cast<int>(sky::RasterContext.Height);
    win32::HDC paper = win32::CreateCompatibleDC(nullptr);
    struct {
        win32::BITMAPINFOHEADER header;
        uint32_t masks[3];
    } info{};
    info.header = {40, width, height, 1, 32, 0, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    win32::HBITMAP bitmap = win32::CreateDIBSection(paper, reinterpret_cast<win32::BITMAPINFO*>(&info), 0, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    win32::SelectObject(paper, bitmap);
    const std::vector<uint8_t> raster(sky::RasterContext.Bits,
                                      sky::RasterContext.Bits + static_cast<size_t>(width) * height * 2);
    sky::RasterContext.PrinterDC = paper;
    sky::PrintingActive = 1;
    sky::PrintGrey = 0x80;
    const auto places = DrawCandidates({{-60, -30}, {40, 20}, {90, -50}});
    sky::PrintingActive = 0;
    sky::RasterContext.PrinterDC = nullptr;
    sky::PrintGrey = 0;
    EXPECT_TRUE(std::equal(raster.begin(), raster.end(), sky::RasterContext.Bits));
    std::vector<int> ink(places.size());
    int stray = 0;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            if ((win32::GetPixel(paper, px, py) & 0xFFFFFF) != win32::RGB(0x80, 0x80, 0x80)) continue;
            bool near = false;
            for (size_t k = 0; k < places.size(); ++k)
                if (std::abs(px - places[k].first) <= 8 && std::abs(py - places[k].second) <= 8) ++ink[k], near = true;
            stray += !near;
        }
    for (size_t k = 0; k < places.size(); ++k) {
        ASSERT_NE(places[k].first, -1) << k;
        EXPECT_GE(ink[k], 3) << k;
    }
    EXPECT_EQ(stray, 0);
    win32::DeleteDC(paper);
    win32::DeleteObject(bitmap);
}

// When the label buffer fills, the pass queues no more labels but still draws every object.
TEST_F(MinorBodiesOnTheRaster, AFullLabelBufferEndsTheLabelsButNotThePass) {
    int x, y;
    Frame(0, 0, &x, &y);
    Sky->View.AsteroidLabels = 1;
    std::vector<std::pair<double, double>> offsets;
    for (int k = 0; k < 8; ++k) offsets.push_back({-60.0 + 15 * k, -40.0 + 10 * k});
    DrawCandidates(offsets);
    ASSERT_EQ(sky::LabelsQueued(5), 8);
    // The same pass with room for three more labels only: a group of the test's own fills the
    // rest of the buffer.
    sky::FreeBlock(&sky::AsteroidCatalogue.positionBlock);
    sky::LabelsReset(static_cast<uint16_t>(sky::RasterContext.Width), static_cast<uint16_t>(sky::RasterContext.Height));
    sky::CurrentLabel = {};
    sky::CurrentLabel.Group = 9;
    int filled = 0;
    while (sky::LabelsAdd()) ++filled;
    ASSERT_GT(filled, 3);
    sky::LabelsReset(static_cast<uint16_t>(sky::RasterContext.Width), static_cast<uint16_t>(sky::RasterContext.Height));
    sky::CurrentLabel = {};
    sky::CurrentLabel.Group = 9;
    for (int k = 0; k < filled - 3; ++k) ASSERT_EQ(sky::LabelsAdd(), 1);
    sky::MinorBodyCatalogue& c = sky::AsteroidCatalogue;
    ASSERT_EQ(sky::AllocBlock(&c.positionBlock, 2, 8 * 8, 0), 1);
    Sky->Flags.RecomputeNeeded = 0;
    sky::DrawMinorBodies(0, sky::CentreRAFix, sky::CentreDecFix);
    EXPECT_EQ(sky::LabelsQueued(5), 3);
    EXPECT_EQ(c.drawnCount, 8);
    EXPECT_EQ(c.nameBlock.Locked, 0);
}

// The anchor is two pixels right of the object: at the raster's width it is still queued, a
// pixel further not.
TEST_F(MinorBodiesOnTheRaster, ALabelAnchoredAtTheWidthIsQueuedAndOnePixelFurtherNot) {
    int x, y;
    Frame(0, 0, &x, &y);
    Sky->View.AsteroidLabels = 1;
    const int width = static_cast<int>(sky::RasterContext.Width);
    // The offset (in pixels, growing to the left) that draws an object at column `column`:
    // the columns fall as the offset grows, so it is the largest offset reaching the column.
    auto offsetFor = [&](int column) {
        double lo = -(width / 2.0) - 10, hi = -(width / 2.0) + 20;
        for (int step = 0; step < 40; ++step) {
            const double mid = (lo + hi) / 2;
            const int drawn = DrawCandidates({{mid, 0}})[0].first;
            if (drawn == -1 || drawn >= column) lo = mid;
            else hi = mid;
        }
        return lo;
    };
    const double atEdge = offsetFor(width - 2), beyond = offsetFor(width - 1);
    // The layer's labels go into group 5.
    auto places = DrawCandidates({{atEdge, 0}});
    ASSERT_EQ(places[0].first, width - 2);
    EXPECT_EQ(sky::LabelsQueued(5), 1);
    places = DrawCandidates({{beyond, 0}});
    ASSERT_EQ(places[0].first, width - 1);
    EXPECT_EQ(sky::LabelsQueued(5), 0);
}

}  // namespace
