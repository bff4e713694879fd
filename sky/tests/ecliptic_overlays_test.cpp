// The ecliptic grid and axes for an observer 5 au above the ecliptic's north pole: the places of
// the grid's nodes against the projection written again here, the caches' lifecycle, the
// colours' fading and the failures.
#include <cmath>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "sky/engine/engine.h"
#include "sky/engine/frame_bodies.h"
#include "sky/solar/ecliptic_overlays.h"
#include "sky/solar/solar_system.h"
#include "sky/tests/sky_fixture.h"
#include "sky/tests/small_raster.h"

namespace {

using namespace sky;

class EclipticOverlays : public sky_test::SkyLibrary {
protected:
    static constexpr int kW = 301, kH = 203;
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        raster_.emplace(kW, kH, 8);
        RasterContext.CentreX = 150;
        RasterContext.CentreY = 101;
        sky::FrameRect = {0, 0, kW, kH};
        SkyViewPart& v = Sky->View;
        v.Projection = 2;
        v.MotionMode = 0;
        v.ShowReferenceMarks = v.ShowEclipticGrid = v.ShowEclipticAxes = 1;
        std::memset(v.BodyImageLevel, 0, sizeof v.BodyImageLevel);
        std::memset(PlanetsCoords, 0, sizeof PlanetsCoords);
        for (auto& s : ScrPlnCrd) s = {0, 0, -2, 0};
        Sky->Server.CentreType = 5;
        Sky->Server.CentreObject = 0;
        Sky->Server.HorizonOption3 = 0;
        Observer(0, 0, 5);
        Sky->ScreenScale = 150;
        Sky->ScreenScaleShift = 15;
        // Looking down the ecliptic's south direction: screen x along ecliptic x, y along -y.
        double scratch[9];
        InitTransformationMatrix(Sky->CentreAzimuth, Sky->CentreAltitude, scratch, &Sky->Server);
        double toEcliptic[9], planet[9];
        std::memcpy(toEcliptic, Sky->Server.EquatorToEcliptic, sizeof toEcliptic);
        const double m[3] = {1, -1, -1};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) planet[3 * r + c] = m[r] * toEcliptic[3 * r + c];
        std::memcpy(Sky->PlanetMatrix, planet, sizeof planet);
    }
    void TearDown() override {
        raster_.reset();
        SkyLibrary::TearDown();
    }
    void Observer(double x, double y, double z) {
        const double o[3] = {x, y, z};
        std::memcpy(Sky->Server.ObserverVector, o, sizeof o);
    }
    // The screen place of a heliocentric ecliptic point, by the orthographic projection with
    // the screen frame (x, -y, -z) of the ecliptic: 150 x 32767 / 2^15 pixels per unit.
    void Place(const double p[3], double* x, double* y) const {
        const double o[3] = {Sky->Server.ObserverVector[0], Sky->Server.ObserverVector[1], Sky->Server.ObserverVector[2]};
        const double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
        const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double scale = 150.0 * 32767 / 32768;
        *x = RasterContext.CentreX - scale * d[0] / l;
        *y = RasterContext.CentreY + scale * d[1] / l;
    }
    bool LitWithin(double x, double y, int within) const {
        for (int dy = -within; dy <= within; ++dy)
            for (int dx = -within; dx <= within; ++dx) {
                const int px = static_cast<int>(std::lround(x)) + dx, py = static_cast<int>(std::lround(y)) + dy;
                if (px >= 0 && px < kW && py >= 0 && py < kH && raster_->At(px, py) != 0) return true;
            }
        return false;
    }
    int LitCount() const {
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) n += raster_->At(x, y) != 0;
        return n;
    }
    std::optional<sky_test::SmallRaster> raster_;
};

TEST_F(EclipticOverlays, EveryGridNodeIsDrawnAtItsPlace) {
    const double spacing = EclipticGridStep(5.0);
    ASSERT_DOUBLE_EQ(spacing, 0.5);
    Sky->View.ShowEclipticAxes = 0;
    // Off the pole too, where the grid is not symmetric on the screen.
    Observer(0.7, -0.4, 5);
    DrawEclipticGrid(0, 0, 5, spacing);
    for (int i = -5; i <= 5; ++i)
        for (int j = -5; j <= 5; ++j) {
            const double p[3] = {i * spacing, j * spacing, 0};
            double x, y;
            Place(p, &x, &y);
            EXPECT_TRUE(LitWithin(x, y, 1)) << i << " " << j;
        }
    raster_.emplace(kW, kH, 8);
    Observer(0, 0, 5);
    DrawEclipticGrid(0, 0, 5, spacing);
    for (int i = -5; i <= 5; ++i)
        for (int j = -5; j <= 5; ++j) {
            const double p[3] = {i * spacing, j * spacing, 0};
            double x, y;
            Place(p, &x, &y);
            EXPECT_TRUE(LitWithin(x, y, 1)) << i << " " << j;
        }
    // Between the nodes nothing but the lines: the cell centres stay dark.
    for (int i = -4; i < 5; ++i)
        for (int j = -4; j < 5; ++j) {
            const double p[3] = {(i + 0.5) * spacing, (j + 0.5) * spacing, 0};
            double x, y;
            Place(p, &x, &y);
            EXPECT_FALSE(LitWithin(x, y, 1)) << i << " " << j;
        }
    // The centre node is the Sun.
    const auto* points = static_cast<const DirectionPoint*>(EclipticGridCache.Block.Data);
    const DirectionPoint sun = points[5 * 12];
    EXPECT_EQ(sun.x, 0);
    EXPECT_EQ(sun.y, 0);
    EXPECT_EQ(sun.z, -32767);
    EXPECT_DOUBLE_EQ(sun.distance, 5.0);
}

TEST_F(EclipticOverlays, GridSpacingTable) {
    // step = f x 10^e of a fifth of the Sun's distance, f rounded up to 0.1, 0.2 or 0.5.
    const struct {
        double distance, spacing;
    } cases[] = {{1.0, 0.1}, {1.02, 0.2}, {5.2, 1.0}, {30.0, 5.0}, {0.0, 0.5}, {4e-5, 0.5}};
    for (const auto& c : cases) EXPECT_NEAR(EclipticGridStep(c.distance), c.spacing, 1e-12) << c.distance;
}

TEST_F(EclipticOverlays, GridLinesFadeFromAThirdOfFullAtTheSun) {
    // The last segment drawn runs from node (9, 10) to node (10, 10): (2, 2.5, 0) to (2.5, 2.5, 0).
    // Its level is 65535 / (1 + k t)^2, k = sqrt(1 / 0.375) - 1, t its mean distance over the
    // Sun's: 0.375 of full (24575) at the Sun's distance, more nearer.
    const double k = std::sqrt(1 / 0.375) - 1;
    EXPECT_EQ(static_cast<int>(65535 / ((1 + k) * (1 + k))), 24575);
    const double observers[][3] = {{0, 0, 5}, {2.2, 2.5, 0.5}};
    for (const auto& o : observers) {
        Observer(o[0], o[1], o[2]);
        DrawEclipticGrid(0, 0, 5, 0.5);
        auto dist = [&](double x, double y) { return std::sqrt((x - o[0]) * (x - o[0]) + (y - o[1]) * (y - o[1]) + o[2] * o[2]); };
        const double sun = dist(0, 0), mean = (dist(2, 2.5) + dist(2.5, 2.5)) / 2;
        const double level = std::trunc(65535 / ((1 + k * mean / sun) * (1 + k * mean / sun)));
        if (o[2] < 1) EXPECT_GT(level, 24575);
        else EXPECT_LT(level, 24575);
        const uint16_t hsv[3] = {8191, static_cast<uint16_t>(level), static_cast<uint16_t>(level)};
        uint16_t expected[3], got[3];
        Hsv16ToRgb8(hsv, expected);
        GetPenColour(got);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(got[c], expected[c]) << c;
    }
}

TEST_F(EclipticOverlays, CacheFollowsItsKey) {
    DrawEclipticGrid(0, 0, 5, 0.5);
    EclipticPointCache& c = EclipticGridCache;
    ASSERT_NE(c.Block.Handle, nullptr);
    EXPECT_EQ(c.Block.Size, 121 * sizeof(DirectionPoint));
    const HGLOBAL first = c.Block.Handle;
    const DirectionPoint corner = static_cast<const DirectionPoint*>(c.Block.Data)[0];
    // The spacing alone: the same block, new points.
    DrawEclipticGrid(0, 0, 5, 0.2);
    EXPECT_EQ(c.Block.Handle, first);
    EXPECT_NE(static_cast<const DirectionPoint*>(c.Block.Data)[0].x, corner.x);
    EXPECT_DOUBLE_EQ(c.Spacing, 0.2);
    // A new n: a new block of the new size.
    DrawEclipticGrid(0, 0, 3, 0.2);
    EXPECT_EQ(c.Block.Size, 49 * sizeof(DirectionPoint));
    EXPECT_EQ(c.N, 3);
    // The observer moves: recomputed.
    Observer(1, 0, 5);
    DrawEclipticGrid(0, 0, 3, 0.2);
    EXPECT_DOUBLE_EQ(c.Viewpoint[0], 1.0);
    // Marks off: freed, nothing drawn.
    raster_.emplace(kW, kH, 8);
    Sky->View.ShowReferenceMarks = 0;
    DrawEclipticGrid(0, 0, 3, 0.2);
    EXPECT_EQ(c.Block.Handle, nullptr);
    EXPECT_EQ(LitCount(), 0);
    Sky->View.ShowReferenceMarks = 1;
    Sky->View.ShowEclipticGrid = 0;
    DrawEclipticGrid(0, 0, 3, 0.2);
    EXPECT_EQ(c.Block.Handle, nullptr);
    EXPECT_EQ(LitCount(), 0);
}

TEST_F(EclipticOverlays, AxesHaveTheirPointsAndFade) {
    Sky->View.ShowEclipticGrid = 0;
    DrawEclipticAxes(0, 0, 20, 0.5);
    EclipticPointCache& c = EclipticAxesCache;
    ASSERT_NE(c.Block.Handle, nullptr);
    EXPECT_EQ(c.Block.Size, 123 * sizeof(DirectionPoint));
    const auto* points = static_cast<const DirectionPoint*>(c.Block.Data);
    // Axis a, point i stands for component a = (i - 20) x 0.5.
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i <= 40; i += 5) {
            double p[3] = {0, 0, 0};
            p[a] = (i - 20) * 0.5;
            const double d[3] = {p[0], p[1], p[2] - 5};
            EXPECT_NEAR(points[a * 41 + i].distance, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1e-12);
        }
    // The x and y axes on the screen (the far ends fade to black, the y axis leaves the frame).
    for (int a = 0; a < 2; ++a)
        for (int i : {14, 18, 22, 26}) {
            double p[3] = {0, 0, 0};
            p[a] = (i - 20) * 0.5;
            double x, y;
            Place(p, &x, &y);
            EXPECT_TRUE(LitWithin(x, y, 1)) << a << " " << i;
        }
}

TEST_F(EclipticOverlays, TheBodyLayerDrawsBothAtTheStepOfTheSunsDistance) {
    Sky->View.ShowPlanets = 1;
    Sky->View.ShowSatellites = 0;
    Sky->View.SpecialObjectsPresent = 0;
    Sky->View.ShowBodyTrails = 0;
    const double o[3] = {0, 3.12, 4.16};  // 5.2 au from the Sun
    std::memcpy(PlanetsCoords[kSunIndex].observerPosition, o, sizeof o);
    DrawBodies(0, 0);
    EXPECT_EQ(EclipticGridCache.N, 5);
    EXPECT_DOUBLE_EQ(EclipticGridCache.Spacing, 1.0);  // a fifth of 5.2 au, rounded up to 1
    EXPECT_EQ(EclipticAxesCache.N, 20);
    EXPECT_DOUBLE_EQ(EclipticAxesCache.Spacing, 1.0);
}

TEST_F(EclipticOverlays, APointBlockThatCannotBeHadIsReportedAndTriedAgain) {
    auto& host = sky_host::TheHost();
    host.errors.clear();
    AllocationsUntilFailure = 0;
    DrawEclipticGrid(0, 0, 5, 0.5);
    AllocationsUntilFailure = -1;
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].first, 1005);
    EXPECT_EQ(host.errors[0].second, 0u);
    EXPECT_EQ(EclipticGridCache.Block.Handle, nullptr);
    EXPECT_EQ(LitCount(), 0);
    DrawEclipticGrid(0, 0, 5, 0.5);
    EXPECT_NE(EclipticGridCache.Block.Handle, nullptr);
    EXPECT_GT(LitCount(), 0);
}

TEST_F(EclipticOverlays, TheTriadStartsFromANullBlockAndFreesWhenHidden) {
    AxesTriadCache triad{};
    triad.Dirty = 1;
    const double origin[3] = {1, 0, 0};
    const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const uint16_t colour[3] = {255, 0, 0};
    DrawAxesTriad(0, 0, 4, 0.25, origin, turn, colour, 1, &triad);
    ASSERT_NE(triad.Block.Handle, nullptr);
    const auto* points = static_cast<const DirectionPoint*>(triad.Block.Data);
    // Axis 0, point 8 is turn x (1, 0, 0) + origin = (1, 1, 0); the lines cross at the origin.
    const double d = std::sqrt(1 + 1 + 25);
    EXPECT_NEAR(points[8].distance, d, 1e-12);
    double x, y;
    Place(origin, &x, &y);
    EXPECT_TRUE(LitWithin(x, y, 1));
    const double along[3] = {1, 0.5, 0};
    Place(along, &x, &y);
    EXPECT_TRUE(LitWithin(x, y, 1));
    DrawAxesTriad(0, 0, 4, 0.25, origin, turn, colour, 0, &triad);
    EXPECT_EQ(triad.Block.Handle, nullptr);
}

}  // namespace
