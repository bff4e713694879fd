// Every layer of this library on, in each of the four projections, against committed images:
// stars, deep sky, constellations, the grid, the reference marks and, in the horizon view, the
// ground. The body layers, drawn by other parts of the system, are left out.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "sky/engine/horizon_equatorial.h"
#include "sky/tests/golden_image.h"
#include "sky/tests/sky_fixture.h"

namespace {

// Renders one fixed sky for a fixed place and time in four projections and compares the rasters
// with stored images. SetUp starts the library and fills the shared sky state; a test then sets
// its own centre and zoom radius, and Check selects the projection, draws and compares. The centre
// and radius have to be written before Check, since that is where the drawing happens.
constexpr double kDegree = M_PI / 180;

class GoldenProjections : public sky_test::SkyLibrary {
  protected:
    void SetUp() override {
        // Set ahead of the base SetUp, so that whatever is prepared there from the depth already
        // sees 16 bits.
        depth_ = 16;
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(0, frame_), 0);
        // The hooks are global, so they are copied before two of them are cleared, and TearDown
        // puts the copy back for other tests.
        saved_ = sky::Layers;
        sky::Layers.DrawBodies = nullptr;
        sky::Layers.DrawMinorBodies = nullptr;
        SkyState* sky = GetSkyDataPtr();
        // 2025 January 15, 21:00 UT, from Paris, on the ground.
        sky->Server.JDDay = 2460691;
        // Julian days begin at noon, so 21:00 is nine hours in: 9 / 24 = 0.375.
        sky->Server.JDFraction = 0.375;
        sky->Server.CentreType = 0;
        sky->Server.CentreObject = 3;
        sky->Server.SurfaceFlag = 1;
        sky->Server.Latitude = 48.857 * kDegree;
        sky->Server.Longitude = 2.352 * kDegree;
        sky->Server.Height = 0;
        SkyViewPart& v = sky->View;
        v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowSkyGrid = v.ShowReferenceMarks =
            1;
        v.ShowHorizon = 1;
        v.HorizonMode = 1;
        v.SkyGridDensity = 2;
        v.SkyGridLabels = 1;
        v.StarLabelMode = 1;
        v.DeepSkyLabelMode = 1;
        v.ConstellationNameStyle = 2;
        v.ShowHorizonLine = v.ShowCelestialEquator = v.ShowEcliptic = v.ShowZenith = 1;
        v.ShowVernalEquinox = v.ShowCelestialPole = v.ShowEclipticPole = 1;
        sky->Options.HorizonOption = 0;
    }
    void TearDown() override {
        sky::Layers = saved_;
        SkyLibrary::TearDown();
    }
    void Check(uint8_t projection, const std::string& name) {
        SkyState* sky = GetSkyDataPtr();
        // Current and previous projection are set alike, so the drawing sees no change of
        // projection to react to.
        sky->View.Projection = sky->View.PreviousProjection = projection;
        Vestra(nullptr, dc_, &frame_);
        // Guards against a drawing call that switches projection itself, which would compare the
        // wrong picture with the stored one.
        ASSERT_EQ(sky->View.Projection, projection);
        sky_test::CompareWithGolden(sky_test::RasterImage(), name);
    }

    win32::RECT frame_{0, 0, 600, 432};
    sky::LayerHooks saved_{};
};

TEST_F(GoldenProjections, HorizonViewWithTheGround) {
    SkyState* sky = GetSkyDataPtr();
    sky->CentreAzimuth = 200 * kDegree;
    sky->CentreAltitude = 12 * kDegree;
    sky->ZoomRadius = 420;
    Check(1, "layers_horizon.png");
}

TEST_F(GoldenProjections, EquatorialView) {
    SkyState* sky = GetSkyDataPtr();
    sky->View.ReferenceFrame = 0;
    // Right ascension in hours times 15 gives degrees: 5.5 hours are 82.5 degrees.
    sky->CentreRA = 5.5 * 15 * kDegree;
    sky->CentreDec = 5 * kDegree;
    sky->ZoomRadius = 500;
    Check(2, "layers_equatorial.png");
}

TEST_F(GoldenProjections, MercatorMap) {
    SkyState* sky = GetSkyDataPtr();
    sky->View.ReferenceFrame = 0;
    sky->CentreRA = 6 * 15 * kDegree;
    sky->CentreDec = 10 * kDegree;
    sky->ZoomRadius = 200;
    Check(3, "layers_mercator.png");
}

TEST_F(GoldenProjections, PolarView) {
    SkyState* sky = GetSkyDataPtr();
    sky->View.ReferenceFrame = 0;
    sky->CentreRA = 3 * 15 * kDegree;
    // The positive declination makes this the northern map.
    sky->CentreDec = 75 * kDegree;
    sky->ZoomRadius = 260;
    Check(4, "layers_polar.png");
}

}  // namespace
