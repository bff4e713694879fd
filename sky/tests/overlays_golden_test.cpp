// Whole frames with the lines in space, in 8 and 16 bits, against committed images: the inner
// solar system from 5 au above the ecliptic's north pole with the grid, the axes and the
// orbits of Mercury to Mars, and the equatorial view from the Earth with the planets' orbits.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sky/engine/frame_bodies.h"
#include "sky/tests/golden_image.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

class OverlayImages : public sky_test::SkyLibrary, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        depth_ = GetParam();
        SkyLibrary::SetUp();
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        ASSERT_EQ(Start(0, frame_), 0);
        SkyViewPart& v = Sky->View;
        v.ShowStars = v.ShowDeepSky = v.ShowConstellations = 0;
        v.ShowSatellites = 0;
        v.SpecialObjectsPresent = 0;
        v.PlanetLabelMode = 0;
        v.ShowHorizon = 0;
        v.ReferenceFrame = 0;
        v.Projection = 2;
        v.ShowPlanets = v.ShowPlanetOrbits = 1;
        std::memset(v.BodyOrbitShown, 0, sizeof v.BodyOrbitShown);
        Sky->EpochOfDate = 1;
        ServerSettings& s = Sky->Server;
        s.TimeIsET = 0;
        s.JDDay = 2460691;
        s.JDFraction = 0.375;
    }
    void Frame() {
        Sky->Flags.RedrawNeeded = Sky->Flags.RecomputeNeeded = 1;
        Vestra(nullptr, dc_, &frame_);
    }
    win32::RECT frame_{0, 0, 301, 203};
};

TEST_P(OverlayImages, InnerSolarSystemFromAbove) {
    SkyViewPart& v = Sky->View;
    v.ShowReferenceMarks = v.ShowEclipticGrid = v.ShowEclipticAxes = 1;
    for (int b = 0; b < 4; ++b) v.BodyOrbitShown[b] = 1;
    ServerSettings& s = Sky->Server;
    s.CentreType = 5;
    s.CentreObject = 0;
    s.Latitude = M_PI / 2;
    s.Longitude = 0;
    s.Height = 5.0;
    Sky->CentreRA = M_PI / 2;
    Sky->CentreDec = -(90 - 84381.406 / 3600) * M_PI / 180;
    Sky->ZoomRadius = 330;
    Frame();
    sky_test::CompareWithGolden(sky_test::RasterImage(), "overlays_above_" + std::to_string(GetParam()) + ".png");
}

TEST_P(OverlayImages, EquatorialViewFromTheEarth) {
    for (int b = 0; b < 10; ++b) Sky->View.BodyOrbitShown[b] = 1;
    sky_test::ObserveFromTheEarthsCentre();
    Sky->View.ShowStars = 0;
    Sky->CentreRA = 0;
    Sky->CentreDec = 0;
    Sky->ZoomRadius = 128;
    Frame();
    sky_test::CompareWithGolden(sky_test::RasterImage(), "overlays_equatorial_" + std::to_string(GetParam()) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Depths, OverlayImages, ::testing::Values(8, 16));

}  // namespace
