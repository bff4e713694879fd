// The order of the Mercator and polar pipelines: the queued labels are drawn before the bodies,
// unlike the orthographic views; and the switch between the two at 1 radian of declination
// draws the other pipeline in the same frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/mercator.h"
#include "sky/engine/polar.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

// The log that the DrawBodies hook and the label observer write to as a frame is drawn. Frame
// empties it first, so it holds the stages of one frame in drawing order.
std::vector<std::string> order;

class MapPipelines : public sky_test::SkyLibrary {
  protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(0, frame_), 0);
        // The hooks are global, so the old set is kept before it is replaced and TearDown puts it
        // back for later tests.
        saved_ = Layers;
        Layers.DrawMinorBodies = nullptr;
        Layers.DrawBodies = [](FixAngle, FixAngle) { order.push_back("bodies"); };
        SkyState* sky = GetSkyDataPtr();
        sky_test::ObserveFromTheEarthsCentre();
        SkyViewPart& v = sky->View;
        v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowReferenceMarks = 0;
        v.StarLabelMode = v.DeepSkyLabelMode = 0;
        // Star and deep-sky labels are off, so the grid's labels are what gives the observer
        // something to report.
        v.ShowSkyGrid = v.SkyGridLabels = 1;
        v.SkyGridDensity = 2;
        observer_ = {[](const LabelRecord&, int, int, int, int) {
                         // A run of labels counts as one entry. A label placed after the bodies
                         // would still add a third entry and fail the comparison.
                         if (order.empty() || order.back() != "label") order.push_back("label");
                     },
                     [](const LabelRecord&, int, int) {}};
        LabelPlacements = &observer_;
    }
    void TearDown() override {
        // The pointer refers to a member of this fixture and would dangle once the fixture is
        // destroyed.
        LabelPlacements = nullptr;
        Layers = saved_;
        SkyLibrary::TearDown();
    }
    void Frame(uint8_t projection, double decDegrees) {
        SkyState* sky = GetSkyDataPtr();
        sky->View.Projection = sky->View.PreviousProjection = projection;
        sky->CentreRA = 1.0;
        sky->CentreDec = decDegrees * M_PI / 180;
        sky->ZoomRadius = 500;
        order.clear();
        Vestra(nullptr, dc_, &frame_);
    }

    win32::RECT frame_{0, 0, 600, 432};
    LayerHooks saved_{};
    LabelObserver observer_{};
};

TEST_F(MapPipelines, LabelsComeBeforeTheBodiesInTheMapViewsOnly) {
    const struct {
        uint8_t projection;
        double dec;
        // 20 degrees is 0.35 radian and 70 degrees is 1.22, so rows 3 and 4 lie on their own sides
        // of the switch at 1 radian.
        std::vector<std::string> expected;
    } table[] = {
        {2, 20, {"bodies", "label"}}, {3, 20, {"label", "bodies"}}, {4, 70, {"label", "bodies"}}};
    for (const auto& row : table) {
        Frame(row.projection, row.dec);
        EXPECT_EQ(GetSkyDataPtr()->View.Projection, row.projection);
        EXPECT_EQ(order, row.expected) << int(row.projection);
    }
}

TEST_F(MapPipelines, TheSwitchAtOneRadianDrawsTheOtherPipelineInTheSameFrame) {
    // 57.9 degrees, which Frame turns back into 1.01 radians, just past the switch. The second
    // call uses 0.99, just short of it.
    Frame(3, 1.01 / M_PI * 180);
    EXPECT_EQ(GetSkyDataPtr()->View.Projection, 4);
    EXPECT_NE(PolarMask, nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"label", "bodies"}));
    Frame(4, 0.99 / M_PI * 180);
    EXPECT_EQ(GetSkyDataPtr()->View.Projection, 3);
    // The mask exists after a polar frame and must be gone after a Mercator one.
    EXPECT_EQ(PolarMask, nullptr);
}

}  // namespace
