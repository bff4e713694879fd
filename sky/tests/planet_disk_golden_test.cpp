// Disks of the shipped textures against committed images: the Moon's phases sharp and dithered,
// Jupiter with its grids and across a corner, Saturn open and edge-on, the Earth with clouds, and
// eclipse shadows.
#include <cmath>
#include <cstring>
#include <string>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/engine/frame_bodies.h"
#include "sky/engine/raster_primitives.h"
#include "sky/solar/solar_system.h"
#include "sky/solar/sphere_raster.h"
#include "sky/tests/golden_image.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

// The screen to body matrix of a body seen with its longitude `facing` toward the viewer and
// its pole tilted by `tilt` toward the viewer and turned by `turn` from screen up (radians).
void Orientation(double facing, double tilt, double turn, double m[9]) {
    // Columns of the body axes in screen coordinates, built from rotations.
    const double cf = std::cos(facing), sf = std::sin(facing), ct = std::cos(tilt), st = std::sin(tilt);
    const double cr = std::cos(turn), sr = std::sin(turn);
    // Before the turn: pole (0, ct, st); longitude `facing` toward +z.
    double X[3] = {-sf, -cf * st, cf * ct}, Y[3] = {cf, -sf * st, sf * ct}, Z[3] = {0, ct, st};
    auto turnIt = [&](double v[3]) {
        const double x = v[0] * cr - v[1] * sr, y = v[0] * sr + v[1] * cr;
        v[0] = x, v[1] = y;
    };
    turnIt(X), turnIt(Y), turnIt(Z);
    for (int i = 0; i < 3; ++i) m[i] = X[i], m[3 + i] = Y[i], m[6 + i] = Z[i];
}

class DiskImages : public sky_test::SkyLibrary, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        depth_ = GetParam();
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(0, {0, 0, 240, 160}), 0);
        SetupRasterContext(1);
        ClearRaster();
        SeedDiskNoise(1);
    }
    // A body at (x, y); the Sun at `phase` from the viewer, in the body's equator plane.
    static PlanetDiskParams Body(int32_t x, int32_t y, int32_t r, double phase, double tilt = 0, double turn = 0) {
        PlanetDiskParams p{};
        Orientation(0.3, tilt, turn, p.orientation);
        // The Sun's screen direction, to the right of the viewer by `phase`, into the body frame.
        const double sun[3] = {std::sin(phase), 0, std::cos(phase)};
        for (int i = 0; i < 3; ++i)
            p.sunDirection[i] = p.orientation[3 * i] * sun[0] + p.orientation[3 * i + 1] * sun[1] +
                                p.orientation[3 * i + 2] * sun[2];
        p.x = x, p.y = y, p.radius = r;
        p.phaseMode = 1;
        p.nightIndex = 255;
        return p;
    }
    void Check(const std::string& name) {
        sky_test::CompareWithGolden(sky_test::RasterImage(), name + "_" + std::to_string(GetParam()) + ".png");
    }
};

constexpr int kMoon = 9, kEarth = 2, kJupiter = 4, kSaturn = 5;

TEST_P(DiskImages, MoonPhasesSharpAndDithered) {
    const double phases[4] = {2.2, 1.5708, 0.9, -0.6};
    for (int mode = 1; mode <= 2; ++mode)
        for (int k = 0; k < 4; ++k) {
            PlanetDiskParams p = Body(32 + 58 * k, 40 + 78 * (mode - 1), 26, phases[k], 0.1, 0.2);
            p.phaseMode = static_cast<uint8_t>(mode);
            DrawPlanetWithRings(RasterContext.MemoryDC, kMoon, &p, nullptr);
        }
    Check("disks_moon");
}

TEST_P(DiskImages, JupiterWithItsGridsAndAcrossACorner) {
    for (uint32_t grid = 1; grid <= 4; ++grid) {
        PlanetDiskParams p = Body(30 + 60 * static_cast<int32_t>(grid - 1), 40, 24, 0.4, 0.35, 0.4);
        p.gridMode = grid;
        p.textureVariant = 1;
        DrawPlanetWithRings(RasterContext.MemoryDC, kJupiter, &p, nullptr);
    }
    PlanetDiskParams corner = Body(232, 150, 60, 0.5, -0.2, -0.3);
    corner.textureVariant = 1;
    corner.phaseMode = 2;
    DrawPlanetWithRings(RasterContext.MemoryDC, kJupiter, &corner, nullptr);
    Check("disks_jupiter");
}

TEST_P(DiskImages, SaturnOpenAndEdgeOnAndEclipses) {
    PlanetDiskParams open = Body(50, 45, 18, 0.3, 27 * M_PI / 180, 0.25);
    open.ringsShown = 1;
    DrawPlanetWithRings(RasterContext.MemoryDC, kSaturn, &open, nullptr);
    PlanetDiskParams edge = Body(160, 40, 18, -0.2, 1.0 * M_PI / 180, -0.1);
    edge.ringsShown = 1;
    DrawPlanetWithRings(RasterContext.MemoryDC, kSaturn, &edge, nullptr);
    // The Moon in the Earth's shadow, the axis 2.4 radii above its centre on the screen; the
    // shadow's point is the axis's nearest to the centre.
    PlanetDiskParams moon = Body(60, 118, 36, 0.05, 0.1, 0.2);
    moon.eclipseFlag = 255;
    const double* mm = moon.orientation;
    EclipseShadow earthShadow{{mm[2], mm[5], mm[8]}, {2.4 * mm[1], 2.4 * mm[4], 2.4 * mm[7]}, 4.6, 2.6};
    DrawPlanetWithRings(RasterContext.MemoryDC, kMoon, &moon, &earthShadow);
    // The Earth under the Moon's small shadow, its umbra raised to 0.04.
    PlanetDiskParams earth = Body(175, 118, 36, 0.1, 0.4, 0.1);
    earth.eclipseFlag = 255;
    const double* me = earth.orientation;
    EclipseShadow moonShadow{{me[2], me[5], me[8]}, {0.4 * me[0], 0.4 * me[3], 0.4 * me[6]}, 0.3, 0.0};
    DrawPlanetWithRings(RasterContext.MemoryDC, kEarth, &earth, &moonShadow);
    EXPECT_DOUBLE_EQ(moonShadow.umbraRadius, 0.04);
    Check("disks_saturn_eclipses");
}

// The Earth with its atmosphere (variant 1): the surface under the clouds, a dithered terminator.
TEST_P(DiskImages, TheEarthWithClouds) {
    PlanetDiskParams p = Body(120, 80, 70, 0.7, 0.41, -0.3);
    p.textureVariant = 1;
    p.phaseMode = 2;
    DrawPlanetWithRings(RasterContext.MemoryDC, kEarth, &p, nullptr);
    Check("disks_earth_clouds");
}

INSTANTIATE_TEST_SUITE_P(Depths, DiskImages, ::testing::Values(8, 16));

// Whole frames at the eclipses of 2022-11-08 (total lunar, totality 10:17 to 11:42 UT) and
// 2024-04-08 (total solar, greatest eclipse 18:17 UT), through the body layer and is_shadow.
class EclipseFrames : public sky_test::SkyLibrary, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        depth_ = GetParam();
        SkyLibrary::SetUp();
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        ASSERT_EQ(Start(0, frame_), 0);
        SkyViewPart& v = Sky->View;
        v.ShowStars = 0;
        v.ShowSatellites = 0;
        v.PlanetLabelMode = 0;
        v.ShowBodyTrails = 0;
        v.ReferenceFrame = 0;
        v.PhaseMode = 1;
        v.Projection = v.PreviousProjection = 2;
        std::memset(v.BodyImageLevel, 3, sizeof v.BodyImageLevel);
        Sky->EpochOfDate = 1;
        Sky->Server.TimeIsET = 0;
    }
    // Two frames: the first finds the body, the second is centred on it.
    void Frames(int body, int32_t day, double fraction, int centreObject, double zoom) {
        ServerSettings& s = Sky->Server;
        s.JDDay = day;
        s.JDFraction = fraction;
        s.CentreType = 0;
        s.CentreObject = static_cast<int16_t>(centreObject);
        s.SurfaceFlag = 0;
        Sky->ZoomRadius = zoom;
        for (int pass = 0; pass < 2; ++pass) {
            Sky->Flags.RedrawNeeded = Sky->Flags.RecomputeNeeded = 1;
            Vestra(nullptr, dc_, &frame_);
            Sky->CentreRA = PlanetsCoords[body - 1].rightAscension;
            Sky->CentreDec = PlanetsCoords[body - 1].declination;
        }
    }
    bool Is(int x, int y, uint8_t index) const {
        const uint8_t* q = RasterPixel(x, y);
        if (!q) return false;
        if (!Raster16()) return *q == index;
        uint16_t v;
        std::memcpy(&v, q, 2);
        return v == PaletteRgb565[index];
    }
    void Check(const std::string& name) {
        sky_test::CompareWithGolden(sky_test::RasterImage(), name + "_" + std::to_string(GetParam()) + ".png");
    }
    win32::RECT frame_{0, 0, 240, 160};
};

TEST_P(EclipseFrames, TheMoonInTheEarthsUmbra) {
    Frames(10, 2459891, 0.958333, 3, 15000);  // 11:00 UT, from the Earth's centre
    const ScreenCoordRecord m = ScrPlnCrd[9];
    ASSERT_GT(m.radius, 40);
    int disk = 0, umbra = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            if (std::hypot(x - (m.x - 0.5), y - (m.y + 0.5)) < m.radius - 1) ++disk, umbra += Is(x, y, 254);
    EXPECT_GT(umbra, 0.95 * disk) << "totality";
    Check("eclipse_moon");
}

TEST_P(EclipseFrames, TheMoonsShadowOnTheEarth) {
    const int32_t day = 2460409;
    const double fraction = 0.2625, zoom = 4000;  // 18:18 UT, from the Moon's centre
    Frames(3, day, fraction, 10, zoom);
    const ScreenCoordRecord e = ScrPlnCrd[2];
    ASSERT_GT(e.radius, 40);
    // Seen from the Moon's centre, which lies on its shadow's axis, the umbra lies toward the
    // anti-Sun point: its offset from the Earth's centre, east and north, from ERFA.
    const double tt = day + fraction + 69.2 / 86400;
    double pvh[2][3], pvb[2][3], moon[2][3];
    eraEpv00(tt, 0, pvh, pvb);
    eraMoon98(tt, 0, moon);
    double toEarth[3], antiSun[3], a, d, aa, ad;
    for (int k = 0; k < 3; ++k) {
        toEarth[k] = -moon[0][k];
        antiSun[k] = pvh[0][k] + moon[0][k];
    }
    eraC2s(toEarth, &a, &d);
    eraC2s(antiSun, &aa, &ad);
    const double expectedX = e.x - zoom * std::remainder(aa - a, 2 * M_PI) * std::cos(d) - 0.5;
    const double expectedY = e.y - zoom * (ad - d) + 0.5;
    // The umbra, raised to 0.04 radii, is a solid spot of index 254 (which the penumbra's dark
    // texels share, scattered): one within 3 pixels of the expected place.
    bool umbra = false;
    for (int cy = static_cast<int>(expectedY) - 3; cy <= static_cast<int>(expectedY) + 3; ++cy)
        for (int cx = static_cast<int>(expectedX) - 3; cx <= static_cast<int>(expectedX) + 3; ++cx) {
            bool solid = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) solid = solid && Is(cx + dx, cy + dy, 254);
            umbra = umbra || solid;
        }
    EXPECT_TRUE(umbra) << expectedX << ", " << expectedY;
    Check("eclipse_earth");
}

INSTANTIATE_TEST_SUITE_P(Depths, EclipseFrames, ::testing::Values(8, 16));

}  // namespace
