// Visible zones and the inverse mapping of the orthographic projections.
#include <cmath>
#include <cstring>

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

}  // namespace
