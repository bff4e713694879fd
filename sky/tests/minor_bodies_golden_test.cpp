// The asteroid belt and the comets with their labels, over the stars, against a committed image:
// the equatorial view along the ecliptic opposite the Sun, where the belt is densest.
#include <cmath>

#include <gtest/gtest.h>

#include "sky/engine/horizon_equatorial.h"
#include "sky/tests/golden_image.h"
#include "sky/tests/sky_fixture.h"

namespace {

constexpr double kDegree = M_PI / 180;

class GoldenMinorBodies : public sky_test::SkyLibrary {
  protected:
    void SetUp() override {
        depth_ = 16;
        SkyLibrary::SetUp();
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        ASSERT_EQ(Start(0, frame_), 0);
        SkyState* sky = GetSkyDataPtr();
        // 2025 January 15, 21:00 UT, from the Earth's centre.
        sky->Server.JDDay = 2460691;
        sky->Server.JDFraction = 0.375;
        sky->Server.CentreType = 0;
        sky->Server.CentreObject = 3;
        sky->Server.SurfaceFlag = 0;
        SkyViewPart& v = sky->View;
        v.Projection = v.PreviousProjection = 2;
        v.ReferenceFrame = 0;
        v.ShowStars = 1;
        v.ShowDeepSky = v.ShowConstellations = v.ShowSkyGrid = v.ShowReferenceMarks = 0;
        v.StarLabelMode = v.DeepSkyLabelMode = 0;
        v.ShowSatellites = 0;
        v.PlanetLabelMode = 0;
        v.ShowAsteroids = v.ShowComets = 1;
        v.AsteroidLabels = 1;
        v.CometLabels = 1;
        sky->CentreRA = 7.8 * 15 * kDegree;
        sky->CentreDec = 21 * kDegree;
        sky->ZoomRadius = 700;
    }

    win32::RECT frame_{0, 0, 600, 432};
};

TEST_F(GoldenMinorBodies, TheBeltAndTheCometsWithLabels) {
    Vestra(nullptr, dc_, &frame_);
    sky_test::CompareWithGolden(sky_test::RasterImage(), "minor_bodies_labels.png");
}

}  // namespace
