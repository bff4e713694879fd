// Visible zones and the inverse mapping of the orthographic projections.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/projection.h"
#include "sky/tests/sky_globals.h"

namespace {

using namespace sky;

class Orthographic : public sky_test::SkyGlobals {
protected:
    void SetUp() override {
        SkyGlobals::SetUp();
        Raster(400, 300, 200, 150);
        Zoom(200);
        state_.Server.JDDay = 2451545;
    }
    void Zoom(int32_t radius) {
        state_.ZoomRadius = radius;
        int32_t r = radius;
        uint16_t shift = 15;
        while (r >= 32767) r >>= 1, --shift;
        state_.ScreenScale = static_cast<int16_t>(r);
        state_.ScreenScaleShift = shift;
    }
    // The equatorial view of (ra, dec) with the catalogue frame taken as the frame of the date.
    void View(double ra, double dec) {
        Matrix3 v = RotationFromAngles(ra, dec), t = Transpose(v);
        Q15Matrix q = MatrixToQ15(v);
        std::memcpy(state_.EquatorialMatrix, v.m, sizeof v.m);
        std::memcpy(state_.AuxMatrix, t.m, sizeof t.m);
        std::memcpy(state_.AuxMatrixQ15, q.m, sizeof q.m);
        std::memcpy(state_.HorizonMatrixQ15, q.m, sizeof q.m);
    }
};

TEST_F(Orthographic, ScreenPointsBackToTheSky) {
    double lon, lat;
    View(0, M_PI / 2 - 1e-3);
    std::memcpy(state_.AuxMatrix, Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}.m, sizeof state_.AuxMatrix);
    ScreenToSkyOrthographic(200, 150, 0, &lon, &lat);  // the centre is (0, 0, 1) before the rotation
    EXPECT_NEAR(lat, 90, 1e-9);
    View(1.0, 0.3);
    ScreenToSkyOrthographic(200, 150, 0, &lon, &lat);
    EXPECT_NEAR(lon, 1.0 * 57.29577951308238, 1e-9);
    EXPECT_NEAR(lat, 0.3 * 57.29577951308238, 1e-9);
    ScreenToSkyOrthographic(200, 150, 1, &lon, &lat);
    EXPECT_NEAR(lon, 1.0 * 57.29577951308238, 1e-9);
    // Half the radius to the left is 30 degrees east of the centre along the equator view's x axis.
    View(0.5, 0.0);
    ScreenToSkyOrthographic(100, 150, 0, &lon, &lat);
    EXPECT_NEAR(lon, 0.5 * 57.29577951308238 + 30, 1e-9);
    EXPECT_NEAR(lat, 0, 1e-9);
    ScreenToSkyOrthographic(200, 50, 0, &lon, &lat);  // up: north
    EXPECT_NEAR(lat, 30, 1e-9);
    // Off the sphere: a distance that rounds to the radius.
    lat = 7;
    ScreenToSkyOrthographic(0, 150, 0, &lon, &lat);
    EXPECT_EQ(lon, -1000.0);
    EXPECT_EQ(lat, 7);
    ScreenToSkyOrthographic(341, 8, 0, &lon, &lat);  // sqrt(141^2 + 142^2) = 200.1
    EXPECT_EQ(lon, -1000.0);
    // A forward projection and back again.
    for (double ra : {0.4, 0.6}) {
        int32_t x, y;
        const double dec = 0.1;
        Q15Vector d{RoundToQ15(32767 * std::cos(dec) * std::cos(ra)), RoundToQ15(32767 * std::cos(dec) * std::sin(ra)),
                    RoundToQ15(32767 * std::sin(dec))};
        ASSERT_EQ(ProjectOrthographic(d, &x, &y, 1, 1, 0), 1);
        ScreenToSkyOrthographic(static_cast<int16_t>(x), static_cast<int16_t>(y), 1, &lon, &lat);
        EXPECT_NEAR(lon, ra * 57.29577951308238, 0.6);
        EXPECT_NEAR(lat, dec * 57.29577951308238, 0.6);
    }
}

TEST_F(Orthographic, ZonesOfAnEquatorialView) {
    uint8_t map[kZoneCount];
    View(M_PI / 2, 0);  // RA 90: sectors 5 and 6 around the centre
    ASSERT_EQ(BuildZoneMapOrthographic(1, 1, 399, 299, map), 1);
    EXPECT_EQ(map[6 * 10 + 5], 1);
    EXPECT_EQ(map[5 * 10 + 4], 1);
    EXPECT_EQ(map[18 * 10 + 5], 0);  // the far side
    EXPECT_EQ(map[240], 0);
    EXPECT_EQ(map[241], 0);
    for (uint8_t b : map) EXPECT_LE(b, 1);
}

TEST_F(Orthographic, PoleAtHighZoomMarksOnlyTheCap) {
    uint8_t map[kZoneCount];
    Zoom(60000);
    View(0.3, M_PI / 2);
    ASSERT_EQ(BuildZoneMapOrthographic(1, 1, 399, 299, map), 1);
    int marked = 0;
    for (uint8_t b : map) marked += b != 0;
    EXPECT_EQ(map[241], 1);
    EXPECT_EQ(marked, 1);
}

TEST_F(Orthographic, WideningForDatesFarFromTheCatalogue) {
    uint8_t map[kZoneCount];
    View(0.0, 0.0);  // sectors 23 and 0 meet at the centre
    ZoomFactor = 15;
    state_.Server.JDDay = 2451545 + 730500;
    BuildZoneMapOrthographic(1, 1, 399, 299, map);
    for (uint8_t b : map) EXPECT_LE(b, 1);  // 730500 days is not beyond the limit
    state_.Server.JDDay = 2451545 - 730501;
    Zoom(2000);
    BuildZoneMapOrthographic(1, 1, 399, 299, map);
    int twos = 0;
    for (int z = 0; z < 240; ++z) twos += map[z] == 2;
    EXPECT_GT(twos, 0);
    EXPECT_NE(map[240], 2);
    EXPECT_NE(map[241], 2);
    // One zone in sector 0 seen: its neighbours get 2, but sector 23 is not its neighbour here.
    const double d = 7.5 * M_PI / 180;
    View(d, d);
    BuildZoneMapOrthographic(1, 1, 399, 299, map);
    for (int z = 0; z < kZoneCount; ++z) {
        const int expected = z == 5 ? 1 : (z == 4 || z == 6 || z == 14 || z == 15 || z == 16) ? 2 : 0;
        EXPECT_EQ(map[z], expected) << z;
    }
}

// Each zone is marked when a corner of it or its middle falls inside the window (the screen
// corners are not sampled at this zoom): checked against the projection of those points in
// doubles, for the points at least two pixels clear of the edges and of the limb. The whole
// raster, and a window of 30 pixels (4 degrees) in which a zone is seen by its middle alone.
TEST_F(Orthographic, ZonesAreThoseWhoseCornersOrMiddleAreSeen) {
    const double rad = M_PI / 180;
    struct Case {
        double ra, dec;  // degrees
        int32_t left, top, right, bottom;
        int marked;  // at least
    } cases[] = {
        {57.3, 22.9, 1, 1, 399, 299, 4},      {229.2, -51.6, 1, 1, 399, 299, 4}, {143.2, 74.5, 1, 1, 399, 299, 4},
        {338.0, -5.7, 1, 1, 399, 299, 4},     {52.5, 22.5, 185, 135, 215, 165, 1}, {187.5, -52.5, 185, 135, 215, 165, 1},
        {54.0, 20.0, 185, 135, 215, 165, 1}, {97.5, 67.5, 185, 135, 215, 165, 1},
    };
    for (const Case& c : cases) {
        View(c.ra * rad, c.dec * rad);
        const Matrix3 m = RotationFromAngles(c.ra * rad, c.dec * rad);
        // 1 seen, 0 not, -1 too close to tell.
        auto seen = [&](double raDegrees, double decDegrees) {
            const double ra = raDegrees * rad, dec = decDegrees * rad;
            const Vector3 r = MatVec(m, {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)});
            const double x = 200 - 200 * r.x, y = 150 - 200 * r.y;
            if (std::fabs(r.z) < 0.01) return -1;
            if (r.z < 0) return 0;
            const double clear = std::min({x - c.left, c.right - x, y - c.top, c.bottom - y});
            return std::fabs(clear) < 2 ? -1 : clear > 0 ? 1 : 0;
        };
        auto expected = [](std::initializer_list<int> points) {
            bool unsure = false;
            for (int p : points) {
                if (p == 1) return 1;
                unsure |= p < 0;
            }
            return unsure ? -1 : 0;
        };
        uint8_t map[kZoneCount];
        ASSERT_EQ(BuildZoneMapOrthographic(c.left, c.top, c.right, c.bottom, map), 1);
        int compared = 0, marked = 0;
        for (int sector = 0; sector < 24; ++sector)
            for (int band = 0; band < 10; ++band) {
                const double ra = sector * 15.0, dec = (band - 5) * 15.0;
                const int want = expected({seen(ra, dec), seen(ra + 15, dec), seen(ra, dec + 15), seen(ra + 15, dec + 15),
                                           seen(ra + 7.5, dec + 7.5)});
                if (want < 0) continue;
                ++compared;
                marked += want;
                EXPECT_EQ(map[sector * 10 + band], want) << "zone " << sector << "," << band << " of view " << c.ra;
            }
        for (int cap = 0; cap < 2; ++cap) {
            int want = 0;
            for (int sector = 0; sector < 24 && want == 0; ++sector) want = seen(sector * 15.0, cap ? 75 : -75) == 1;
            if (want) {
                EXPECT_EQ(map[240 + cap], 1) << "cap " << cap;
            }
        }
        EXPECT_GT(compared, 200) << c.ra;
        EXPECT_GE(marked, c.marked) << c.ra;
    }
}

}  // namespace
