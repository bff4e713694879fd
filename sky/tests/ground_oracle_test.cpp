// The ground of the horizon view against the horizon computed here: every pixel's direction by
// the inverse of the orthographic view of a horizontal frame, the dip from ERFA's Earth radius.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "sky/engine/ground.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/raster_primitives.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

constexpr double kDegree = M_PI / 180;
constexpr double kKmPerAu = 149597870.66;

struct Observer {
    const char* name;
    double latitude;  // degrees
    double heightKm;
    double azimuth;   // of the view centre, degrees from the north through the east
    double altitude;  // degrees
    int32_t zoom;
};

class Ground : public sky_test::SkyLibrary {
  protected:
    void SetUp() override {
        depth_ = 16;
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(0, frame_), 0);
        saved_ = Layers;
        Layers.DrawBodies = nullptr;
        Layers.DrawMinorBodies = nullptr;
        SkyState* sky = GetSkyDataPtr();
        sky->Server.JDDay = 2460691;
        sky->Server.JDFraction = 0.375;
        sky->Server.CentreType = 0;
        sky->Server.CentreObject = 3;
        sky->Server.SurfaceFlag = 1;
        sky->Server.Longitude = 2.352 * kDegree;
        SkyViewPart& v = sky->View;
        v.Projection = v.PreviousProjection = 1;
        v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowSkyGrid = v.ShowReferenceMarks =
            0;
        v.ShowAsteroids = v.ShowComets = 0;
        v.StarLabelMode = v.DeepSkyLabelMode = 0;
        sky->Options.HorizonOption = 0;
        v.ShowHorizon = 1;
        v.HorizonMode = 1;
    }
    void TearDown() override {
        Layers = saved_;
        SkyLibrary::TearDown();
    }

    void Look(const Observer& o) {
        SkyState* sky = GetSkyDataPtr();
        sky->Server.Latitude = o.latitude * kDegree;
        sky->Server.Height = o.heightKm / kKmPerAu;
        sky->CentreAzimuth = o.azimuth * kDegree;
        sky->CentreAltitude = o.altitude * kDegree;
        sky->ZoomRadius = o.zoom;
        a0_ = o.azimuth * kDegree;
        h0_ = o.altitude * kDegree;
        zoom_ = o.zoom;
        double a, f;
        eraEform(1, &a, &f);  // WGS84 equatorial radius, metres
        const double r = a / 1000;
        dip_ = o.heightKm > 0 ? std::acos(r / (r + o.heightKm)) : 1024 / 1877410.807305;
        Vestra(nullptr, dc_, &frame_);
    }

    // The altitude of the direction seen at screen point (x, y); NaN off the sphere.
    double Altitude(double x, double y) const {
        const double u = (x - RasterContext.CentreX) / zoom_,
                     v = (RasterContext.CentreY - y) / zoom_;
        const double s = 1 - u * u - v * v;
        if (s < 0) return NAN;
        const double w = std::sqrt(s);
        // Forward, right (azimuth grows to the right) and up, in (north, east, zenith).
        const double up = std::sin(h0_) * w + std::cos(h0_) * v;
        return std::asin(std::fmax(-1.0, std::fmin(1.0, up)));
    }
    // -1 every point within `margin` pixels lies below the dipped horizon, +1 above it, 0 either.
    int Side(int x, int y, double margin = 1.5) const {
        int below = 0, above = 0;
        for (double dx : {-margin, 0.0, margin})
            for (double dy : {-margin, 0.0, margin}) {
                const double h = Altitude(x + dx, y + dy);
                if (std::isnan(h)) return 2;
                (h < -dip_ ? below : above)++;
            }
        return above == 0 ? -1 : below == 0 ? 1 : 0;
    }
    bool IsGround(int x, int y) const {
        const uint8_t* p = RasterPixel(x, y);
        uint16_t value = 0;
        std::memcpy(&value, p, 2);
        return value == PaletteRgb565[GroundColour(0, 3)];
    }

    win32::RECT frame_{0, 0, 600, 432};
    LayerHooks saved_{};
    double a0_ = 0, h0_ = 0, dip_ = 0;
    int32_t zoom_ = 1;
};

// (x, y) strictly inside the clip rectangle of the ground, away from its edge.
template <class F>
void ForInnerPixels(F f) {
    for (int y = 2; y < static_cast<int>(RasterContext.Height) - 2; ++y)
        for (int x = 2; x < static_cast<int>(RasterContext.Width) - 2; ++x) f(x, y);
}

const Observer kObservers[] = {
    {"Paris, south and low", 48.857, 0, 180, 10, 320},
    {"Sydney, south and low", -33.87, 0, 180, 5, 320},
    {"Paris, 10 km up, looking down to the east", 48.857, 10, 90, -20, 320},
    {"Sydney, 10 km up, looking down to the north", -33.87, 10, 0, -45, 320},
    // The ground is a polygon of chords 4 degrees apart, which stay within a pixel of the
    // horizon up to a zoom radius of about 1000 pixels.
    {"Paris, 10 km up, zoomed in on the horizon", 48.857, 10, 250, -3.2, 900},
};

TEST_F(Ground, EveryPixelBelowTheDippedHorizonIsGroundAndNoneAbove) {
    for (const Observer& o : kObservers) {
        Look(o);
        int below = 0, above = 0, wrong = 0;
        ForInnerPixels([&](int x, int y) {
            const int side = Side(x, y);
            if (side == -1) {
                ++below;
                wrong += !IsGround(x, y);
            } else if (side == 1) {
                ++above;
                wrong += IsGround(x, y);
            }
        });
        EXPECT_GT(below, 5000) << o.name;
        EXPECT_GT(above, 5000) << o.name;
        EXPECT_EQ(wrong, 0) << o.name;
    }
}

TEST_F(Ground, LineModeDrawsTheTracedHorizonOnly) {
    GetSkyDataPtr()->View.HorizonMode = 0;
    for (const Observer& o : kObservers) {
        Look(o);
        int onLine = 0, away = 0;
        ForInnerPixels([&](int x, int y) {
            if (!IsGround(x, y)) return;
            // The raster's lines step in 1/512 pixel and round down: half a pixel more.
            (Side(x, y, 2.0) == 0 ? onLine : away)++;
        });
        EXPECT_GT(onLine, 350) << o.name;
        EXPECT_EQ(away, 0) << o.name;
        EXPECT_EQ(GroundRegion, nullptr) << o.name;
    }
}

TEST_F(Ground, StraightDownWithTheHorizonOffScreenCoversTheClipRectangle) {
    Look({"straight down", 48.857, 10, 0, -90, 3000});
    int ground = 0, inside = 0;
    for (int y = 0; y < 432; ++y)
        for (int x = 0; x < 600; ++x) {
            const bool in = x >= 1 && x <= 598 && y >= 1 && y <= 430;
            inside += in;
            ground += IsGround(x, y);
            if (IsGround(x, y) != in) ADD_FAILURE() << x << ", " << y;
            if (::testing::Test::HasFailure()) return;
        }
    EXPECT_EQ(ground, inside);
}

TEST_F(Ground, LookingUpWithTheHorizonOffScreenShowsNoGround) {
    Look({"up, zoomed in", 48.857, 0, 180, 80, 3000});
    int ground = 0;
    for (int y = 0; y < 432; ++y)
        for (int x = 0; x < 600; ++x) ground += IsGround(x, y);
    EXPECT_EQ(ground, 0);
}

// From 10 000 km the whole dipped horizon, 23 degrees about the nadir, is a loop on the screen;
// the ground is that loop alone, not the rest of the sphere's disk nor the raster beyond it.
TEST_F(Ground, AClosedLoopSeenFromAHeightIsTheGroundAlone) {
    Look({"10 000 km up, straight down", 48.857, 10000, 0, -90, 150});
    int inLoop = 0, wrong = 0;
    ForInnerPixels([&](int x, int y) {
        const int side = Side(x, y);
        if (side == -1) {
            ++inLoop;
            wrong += !IsGround(x, y);
        } else if (side != 0) {
            wrong += IsGround(x, y);
        }
    });
    EXPECT_GT(inLoop, 8000);
    EXPECT_EQ(wrong, 0);
}

TEST_F(Ground, ACentreWithinTheDipOfTheZenithLeavesThePreviousGroundAlone) {
    Look({"near the zenith", 48.857, 0, 180, 90 - 0.5 / 32, 320});
    int ground = 0;
    ForInnerPixels([&](int x, int y) { ground += IsGround(x, y); });
    EXPECT_EQ(ground, 0);
    HRGN before = CreateRectRgn(0, 0, 4, 4);
    GroundRegion = before;
    GroundPresent = 7;
    DrawHorizonRegion();
    EXPECT_EQ(GroundRegion, before);
    EXPECT_EQ(GroundPresent, 7);
    // A centre just outside the dip is drawn: here the region is made again.
    GetSkyDataPtr()->CentreAltitude = (90 - 2.0 / 32) * kDegree;
    DrawHorizonRegion();
    EXPECT_NE(GroundRegion, nullptr);
    EXPECT_EQ(GroundPresent, 1);
    DeleteHorizonRegion();
    EXPECT_EQ(GroundRegion, nullptr);
}

TEST(GroundColours, OfTheBodyUnderfootOrElseTheMoons) {
    struct {
        int16_t type, object;
        uint8_t colour;
    } table[] = {{0, 1, 94}, {1, 2, 207}, {0, 3, 230},  {0, 4, 64},  {0, 5, 52},
                 {0, 6, 46}, {0, 7, 165}, {0, 8, 193},  {0, 9, 169}, {0, 10, 129},
                 {0, 11, 5}, {0, 0, 129}, {0, 12, 129}, {2, 3, 129}};
    for (const auto& row : table)
        EXPECT_EQ(GroundColour(row.type, row.object), row.colour) << row.object;
}

// Leaving the horizon view because the observer left the surface releases the ground region.
TEST_F(Ground, LeavingTheHorizonViewReleasesTheRegion) {
    GroundRegion = CreateRectRgn(0, 0, 4, 4);
    GetSkyDataPtr()->Server.SurfaceFlag = 0;
    Vestra(nullptr, dc_, &frame_);
    EXPECT_EQ(GetSkyDataPtr()->View.Projection, 2);
    EXPECT_EQ(GroundRegion, nullptr);
}

int gBeeps = 0;
void CountBeep(UINT) { ++gBeeps; }

// Without memory for regions the ground is left out with one beep, not one a frame; the
// frames go on and the next library run may beep again.
TEST_F(Ground, ARegionThatCannotBeMadeBeepsOnce) {
    gBeeps = 0;
    win32::SetBeepHandler(CountBeep);
    win32::SetRegionsFailForTest(true);
    for (double azimuth : {180.0, 190.0, 200.0})
        Look({"Paris", 48.857, 0, azimuth, 10, 300});
    win32::SetRegionsFailForTest(false);
    win32::SetBeepHandler(nullptr);
    EXPECT_EQ(gBeeps, 1);
    EXPECT_EQ(GroundRegion, nullptr);
    int ground = 0;
    ForInnerPixels([&](int x, int y) { ground += IsGround(x, y); });
    EXPECT_EQ(ground, 0);
    // With regions back, the ground returns.
    Look({"Paris", 48.857, 0, 180, 10, 300});
    ForInnerPixels([&](int x, int y) { ground += IsGround(x, y); });
    EXPECT_GT(ground, 5000);
}

}  // namespace
