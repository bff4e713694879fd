// Stars placed by the star layer's filter and projection, against their apparent place by ERFA
// (proper motion and parallax, annual aberration, IAU 1976 precession and 1980 nutation;
// refraction off) and the orthographic formula; and the frame's star-correction terms against
// ERFA's Earth.
#include <cmath>
#include <cstring>
#include <vector>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/engine/frame_bodies.h"
#include "sky/engine/projection.h"
#include "sky/engine/star_layer.h"
#include "sky/engine/view_matrices.h"
#include "sky/tests/erfa_places.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

class StarPositions : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(LockBlock(&ZoneMap, 1), 1);
        ASSERT_NE(ZoneMap.Data, nullptr);
        std::memset(ZoneMap.Data, 1, kZoneCount);
        // Every star passes the filters.
        Sky->View.StarMagCodeMin = 0;
        Sky->View.StarMagCodeMax = 255;
        Sky->View.StarSpectralMin = 0;
        Sky->View.StarSpectralMax = 255;
        Sky->View.StarSpectralCode1Shown = Sky->View.StarSpectralNoneShown = 1;
        Sky->View.StarLuminosityMin = 0;
        Sky->View.StarLuminosityMax = 127;
        Sky->View.StarLuminosityNoneShown = 1;
    }
};

int Collect(const void* record, int, void* context) {
    auto& stars = *static_cast<std::vector<StarRecord>*>(context);
    StarRecord s;
    std::memcpy(&s, record, sizeof s);
    if (stars.size() < 400) stars.push_back(s);
    return 0;  // the brightest of each zone is enough
}

TEST_F(StarPositions, WithinAPixelOfTheApparentPlace) {
    std::vector<StarRecord> stars;
    VisitResidentZones(ZoneCatalogue::Stars, Collect, &stars);
    ASSERT_GE(stars.size(), 30u);
    const int32_t days[] = {2451545, 2461030, 2440000};
    const double latitude = 0.8, offsets[][2] = {{0.02, 0.01}, {-0.03, 0.02}};
    const int32_t radius = 3000;  // one pixel is about a minute of arc
    Sky->View.Projection = 2;
    Sky->View.ReferenceFrame = 0;
    Sky->Options.ProperMotionCorrection = 0;
    Sky->Options.AberrationCorrection = 0;
    Sky->ZoomRadius = radius;
    Sky->ScreenScale = radius;
    Sky->ScreenScaleShift = 15;
    ZoomFactor = 0;
    Sky->Server.CentreType = 0;
    Sky->Server.CentreObject = 3;
    Sky->Server.SurfaceFlag = 0;
    (void)latitude;
    int checked = 0;
    const RECT rect{0, 0, static_cast<LONG>(RasterContext.Width) - 1, static_cast<LONG>(RasterContext.Height) - 1};
    for (int32_t day : days) {
        double rp[3][3], rn[3][3], rnp[3][3], dpsi, deps;
        eraPmat76(day, 0.4, rp);
        eraNut80(day, 0.4, &dpsi, &deps);
        eraNumat(eraObl80(day, 0.4), dpsi, deps, rn);
        eraRxr(rn, rp, rnp);
        Sky->Server.JDDay = day;
        Sky->Server.JDFraction = 0.4;
        for (size_t i = 0; i < stars.size(); i += 7) {
            const StarRecord& s = stars[i];
            double c[3] = {s.Direction[0] / 32767.0, s.Direction[1] / 32767.0, s.Direction[2] / 32767.0}, p[3];
            eraRxp(rnp, c, p);
            double ra, dec;
            eraC2s(p, &ra, &dec);
            const auto& o = offsets[i % 2];
            const double a0 = ra + o[0], d0 = std::fmax(-1.5, std::fmin(1.5, dec + o[1]));
            Sky->CentreRA = a0;
            Sky->CentreDec = d0;
            ComputeViewMatrices();
            // Orthographic image: east to the left, north up, R pixels for a unit vector.
            const double east = -std::sin(a0) * p[0] + std::cos(a0) * p[1];
            const double north = -std::sin(d0) * std::cos(a0) * p[0] - std::sin(d0) * std::sin(a0) * p[1] +
                                 std::cos(d0) * p[2];
            const double x = RasterContext.CentreX - radius * east, y = RasterContext.CentreY - radius * north;
            int32_t gx = 0, gy = 0;
            ASSERT_EQ(StarPassesFilters(&s, &rect, 0, 0, &gx, &gy), 1) << i << " " << day;
            EXPECT_NEAR(gx, x, 1.0) << "star " << i << " day " << day;
            EXPECT_NEAR(gy, y, 1.0) << "star " << i << " day " << day;
            ++checked;
        }
    }
    EXPECT_GE(checked, 30);
}

// Nearby stars of large proper motion and parallax (Hipparcos, ESA 1997: position at J2000,
// proper motion in right ascension times cos(dec) and in declination, mas a year; parallax, mas).
struct NearStar {
    const char* name;
    double ra, dec, pmRa, pmDec, parallax;
} kNearStars[] = {
    {"Barnard's star", 269.45402305, 4.66828815, -797.84, 10326.93, 549.01},
    {"61 Cyg A", 316.72474802, 38.74941596, 4107.40, 3143.72, 287.18},
    {"Kapteyn's star", 77.91898911, -45.01841234, 6506.05, -5731.39, 255.26},
    {"Groombridge 1830", 178.24416445, 37.71867696, 4003.69, -5813.00, 109.21},
    {"alpha Cen A", 219.89960833, -60.83397222, -3678.19, 481.84, 742.12},
    {"epsilon Eri", 53.23268, -9.45826, -976.44, 17.97, 310.75},
    {"Sirius", 101.28715533, -16.71611586, -546.01, -1223.08, 379.21},
    {"Arcturus", 213.91530029, 19.18240916, -1093.45, -1999.40, 88.85},
};

constexpr double kMasToRadians = M_PI / 180 / 3600 / 1000;

// The catalogue record of a star: its Q15 direction, the yearly change of that direction
// scaled by 2^29, and the parallax scaled by 2^31 (radians).
StarRecord Record(const NearStar& n) {
    const double a = n.ra * M_PI / 180, d = n.dec * M_PI / 180;
    const double u[3] = {std::cos(d) * std::cos(a), std::cos(d) * std::sin(a), std::sin(d)};
    const double pa = n.pmRa * kMasToRadians, pd = n.pmDec * kMasToRadians;
    const double du[3] = {-pa * std::sin(a) - pd * std::sin(d) * std::cos(a),
                          pa * std::cos(a) - pd * std::sin(d) * std::sin(a), pd * std::cos(d)};
    StarRecord s{};
    for (int k = 0; k < 3; ++k) {
        s.Direction[k] = static_cast<int16_t>(std::lround(u[k] * 32767));
        s.Motion[k] = static_cast<int16_t>(std::lround(du[k] * 536870912.0));
    }
    s.Parallax = static_cast<int16_t>(std::lround(n.parallax * kMasToRadians * 2147483648.0));
    s.MagnitudeCode = 60;
    s.Spectral = 30;
    return s;
}

class ApparentPlaces : public StarPositions {
protected:
    void SetUp() override {
        StarPositions::SetUp();
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        sky_test::ObserveFromTheEarthsCentre();
    }
    // The frame's terms for a date (UT).
    void Date(int32_t day, double fraction) {
        Sky->Server.JDDay = day;
        Sky->Server.JDFraction = fraction;
        Sky->Flags.RecomputeNeeded = 1;
        PrepareFrameBodies();
    }
};

// ERFA's apparent direction of a star, in the true equator and equinox of the date.
void ErfaApparent(const NearStar* n, const StarRecord* shipped, int32_t day, double fraction, double out[3]) {
    double place[3];
    if (n) {
        double pvh[2][3], pvb[2][3];
        eraEpv00(day, fraction + 64.0 / 86400.0, pvh, pvb);
        const double years = (day + fraction - 2451545.0) / 365.25;
        eraPmpx(n->ra * M_PI / 180, n->dec * M_PI / 180, n->pmRa * kMasToRadians / std::cos(n->dec * M_PI / 180),
                n->pmDec * kMasToRadians, n->parallax / 1000.0, 0.0, years, pvb[0], place);
    } else {
        sky_test::ErfaMoved(shipped->Direction, shipped->Motion, shipped->Parallax, day, fraction, place);
    }
    sky_test::ErfaApparentOfDate(place, day, fraction, out);
}

// Centres the view near a place and compares the star layer's pixel with the orthographic image.
void ExpectWithinAPixel(const StarRecord& s, const double p[3], const double offset[2], const char* what) {
    const int32_t radius = 3000;
    Sky->ZoomRadius = radius;
    Sky->ScreenScale = radius;
    Sky->ScreenScaleShift = 15;
    ZoomFactor = 0;
    double ra, dec, q[3] = {p[0], p[1], p[2]};
    eraC2s(q, &ra, &dec);
    const double a0 = ra + offset[0], d0 = std::fmax(-1.5, std::fmin(1.5, dec + offset[1]));
    Sky->CentreRA = a0;
    Sky->CentreDec = d0;
    ComputeViewMatrices();
    const double east = -std::sin(a0) * p[0] + std::cos(a0) * p[1];
    const double north = -std::sin(d0) * std::cos(a0) * p[0] - std::sin(d0) * std::sin(a0) * p[1] + std::cos(d0) * p[2];
    const double x = RasterContext.CentreX - radius * east, y = RasterContext.CentreY - radius * north;
    const RECT rect{0, 0, static_cast<LONG>(RasterContext.Width) - 1, static_cast<LONG>(RasterContext.Height) - 1};
    int32_t gx = 0, gy = 0;
    StarRecord copy = s;
    ASSERT_EQ(StarPassesFilters(&copy, &rect, 0, 0, &gx, &gy), 1) << what;
    EXPECT_NEAR(gx, x, 1.0) << what;
    EXPECT_NEAR(gy, y, 1.0) << what;
}

// Dates a few days past whole eight-year periods from J2000, since the layer's fixed-point path
// carries proper motion in steps of eight years.
const double kDates[][2] = {{2460311 + 10, 0.4}, {2434013 - 10, 0.1}, {2486609 + 10, 0.7}, {2451545, 0.0}};

TEST_F(ApparentPlaces, NearStarsWithProperMotionParallaxAndAberration) {
    const double offsets[][2] = {{0.02, 0.01}, {-0.03, 0.02}};
    int checked = 0;
    for (const auto& date : kDates) {
        const auto day = static_cast<int32_t>(date[0]);
        Date(day, date[1]);
        for (size_t i = 0; i < std::size(kNearStars); ++i) {
            const NearStar& n = kNearStars[i];
            double p[3];
            ErfaApparent(&n, nullptr, day, date[1], p);
            ExpectWithinAPixel(Record(n), p, offsets[i % 2], n.name);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 32);
    // Barnard's star has moved far enough in 96 years to make a missing proper motion plain.
    Date(2486609 + 10, 0.7);
    double p[3];
    ErfaApparent(&kNearStars[0], nullptr, 2486609 + 10, 0.7, p);
    Sky->Options.ProperMotionCorrection = 0;
    const double offset[2] = {0, 0};
    const StarRecord barnard = Record(kNearStars[0]);
    Sky->ZoomRadius = Sky->ScreenScale = 3000;
    double ra, dec;
    eraC2s(p, &ra, &dec);
    Sky->CentreRA = ra;
    Sky->CentreDec = dec;
    ComputeViewMatrices();
    const RECT rect{0, 0, static_cast<LONG>(RasterContext.Width) - 1, static_cast<LONG>(RasterContext.Height) - 1};
    int32_t gx = 0, gy = 0;
    StarRecord copy = barnard;
    StarPassesFilters(&copy, &rect, 0, 0, &gx, &gy);
    EXPECT_GT(std::hypot(gx - RasterContext.CentreX, gy - RasterContext.CentreY), 10.0);
    (void)offset;
}

TEST_F(ApparentPlaces, ShippedStarsWithEveryCorrection) {
    std::vector<StarRecord> stars;
    VisitResidentZones(ZoneCatalogue::Stars, Collect, &stars);
    ASSERT_GE(stars.size(), 30u);
    const double offsets[][2] = {{0.02, 0.01}, {-0.03, 0.02}};
    int checked = 0;
    for (const auto& date : kDates) {
        const auto day = static_cast<int32_t>(date[0]);
        Date(day, date[1]);
        for (size_t i = 0; i < stars.size(); i += 9) {
            double p[3];
            ErfaApparent(nullptr, &stars[i], day, date[1], p);
            ExpectWithinAPixel(stars[i], p, offsets[i % 2], "shipped star");
            ++checked;
        }
    }
    EXPECT_GE(checked, 30);
}

// Shipped stars of large proper motion, by their Bright Star Catalogue numbers, a century from
// J2000 either way: ERFA moves the Hipparcos place by the Hipparcos motion; the layer moves the
// shipped record in steps of eight years (up to a minute of arc here, a pixel).
TEST_F(ApparentPlaces, ShippedStarsOfLargeMotionIn1900And2100) {
    struct {
        int hr;
        const NearStar* star;
    } cases[] = {{4550, &kNearStars[3]}, {8085, &kNearStars[1]}, {5340, &kNearStars[7]}};
    struct ByNumber {
        int hr;
        StarRecord found;
        int count;
        static int Visit(const void* record, int, void* context) {
            auto& b = *static_cast<ByNumber*>(context);
            StarRecord s;
            std::memcpy(&s, record, sizeof s);
            if (s.Yale == b.hr) b.found = s, ++b.count;
            return 1;
        }
    };
    const double dates[][2] = {{2415020, 0.5}, {2488069, 0.5}};  // 1900 and 2100 January 0.5 and 1.0
    const double offset[2] = {0.01, -0.02};
    for (const auto& c : cases) {
        ByNumber b{c.hr, {}, 0};
        VisitResidentZones(ZoneCatalogue::Stars, ByNumber::Visit, &b);
        ASSERT_EQ(b.count, 1) << c.star->name;
        for (const auto& date : dates) {
            const auto day = static_cast<int32_t>(date[0]);
            Date(day, date[1]);
            double p[3];
            ErfaApparent(c.star, nullptr, day, date[1], p);
            const int32_t radius = 3000;
            Sky->ZoomRadius = Sky->ScreenScale = radius;
            Sky->ScreenScaleShift = 15;
            ZoomFactor = 0;
            double ra, dec;
            eraC2s(p, &ra, &dec);
            const double a0 = ra + offset[0], d0 = dec + offset[1];
            Sky->CentreRA = a0;
            Sky->CentreDec = d0;
            ComputeViewMatrices();
            const double east = -std::sin(a0) * p[0] + std::cos(a0) * p[1];
            const double north =
                -std::sin(d0) * std::cos(a0) * p[0] - std::sin(d0) * std::sin(a0) * p[1] + std::cos(d0) * p[2];
            const RECT rect{0, 0, static_cast<LONG>(RasterContext.Width) - 1, static_cast<LONG>(RasterContext.Height) - 1};
            int32_t gx = 0, gy = 0;
            ASSERT_EQ(StarPassesFilters(&b.found, &rect, 0, 0, &gx, &gy), 1) << c.star->name << " " << day;
            EXPECT_NEAR(gx, RasterContext.CentreX - radius * east, 2.0) << c.star->name << " " << day;
            EXPECT_NEAR(gy, RasterContext.CentreY - radius * north, 2.0) << c.star->name << " " << day;
        }
    }
}

TEST_F(ApparentPlaces, FrameTermsFromTheEarthsMotion) {
    // day, fraction (UT); ERFA's heliocentric Earth gives the Sun vector, its barycentric
    // velocity the aberration term (the library's is heliocentric: they differ by about 0.05%).
    for (const auto& date : kDates) {
        const auto day = static_cast<int32_t>(date[0]);
        Date(day, date[1]);
        double pvh[2][3], pvb[2][3];
        eraEpv00(day, date[1] + 64.0 / 86400.0, pvh, pvb);
        double rp[3][3], rn[3][3], rnp[3][3], dpsi, deps, sun[3], velocity[3];
        eraPmat76(day, date[1], rp);
        eraNut80(day, date[1], &dpsi, &deps);
        eraNumat(eraObl80(day, date[1]), dpsi, deps, rn);
        eraRxr(rn, rp, rnp);
        double minusEarth[3] = {-pvh[0][0], -pvh[0][1], -pvh[0][2]};
        eraRxp(rnp, minusEarth, sun);
        eraRxp(rnp, pvb[1], velocity);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(SunVectorQ8[k], 256 * sun[k], 1.01) << day << " " << k;
            EXPECT_NEAR(ObserverVelocityQ15[k], velocity[k] / 173.1446326846693 * 32767, 1.5) << day << " " << k;
        }
        EXPECT_EQ(StarEpochEights, static_cast<int16_t>((day - 2451545.0) / 365.25 / 8.0));
    }
    // An observer not on a body keeps the aberration term of the last frame on a body.
    const int16_t kept = ObserverVelocityQ15[0];
    Sky->Server.CentreObject = 0;
    Date(2451545 + 200, 0.0);
    EXPECT_EQ(ObserverVelocityQ15[0], kept);
}

}  // namespace
