// The layer pipeline of the horizon and equatorial views: its order, its conditions, the
// printing job's checks, and the daylight colour of the sky.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

// The log is at file level because the recording lambdas capture nothing. SetUp empties it, and a
// test that draws more than once clears it between draws.
std::vector<std::string> calls;
// The number of cancel checks still to pass before one reports a cancel. With 2, the first two
// checks return 0 and count down to 0, and the third returns 1 and leaves -1. A negative value
// never cancels, so a cancel is reported once.
int checksUntilCancel = -1;

// The star pass has no recorder of its own. Its place in the order shows only through the
// asterisk, which marks a layer that ran after at least one star was drawn.
void Record(const std::string& what) {
    // Each layer also says how many stars the drawing pass had drawn when it ran.
    calls.push_back(what + (FrameCounters[kStarsDrawn] ? "*" : ""));
}

// Swaps the layer hooks for recorders and draws the view with them, so a test compares a list of
// names instead of pixels. The stars are really drawn, which the asterisk depends on.
class Pipeline : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        calls.clear();
        checksUntilCancel = -1;
        savedLayers_ = Layers;
        Layers.DrawHorizonRegion = [] { Record("horizon"); };
        Layers.FillHorizonRegion = [](HDC) { Record("fill"); };
        Layers.DrawReferenceMarks = [](FixAngle, FixAngle) { Record("marks"); };
        Layers.DrawDeepSky = [](FixAngle, FixAngle, int16_t pass) { Record(pass ? "deep-sky labels" : "deep sky"); };
        Layers.DrawConstellationBoundaries = [](FixAngle, FixAngle) { Record("boundaries"); };
        Layers.DrawConstellationFigures = [](FixAngle, FixAngle) { Record("figures"); };
        Layers.DrawConstellationNames = [](FixAngle, FixAngle) { Record("names"); };
        Layers.DrawCoordGrid = [] { Record("grid"); };
        Layers.DrawMinorBodies = [](int16_t layer, FixAngle, FixAngle) { Record(layer ? "comets" : "asteroids"); };
        Layers.DrawBodies = [](FixAngle, FixAngle) { Record("bodies"); };
        // The key goes straight into the log, without Record, so it never carries an asterisk.
        Layers.SetPrintProgress = [](uint16_t key) { calls.push_back(std::to_string(key)); };
        Layers.PrintCancelled = [] { return checksUntilCancel >= 0 && checksUntilCancel-- == 0 ? 1 : 0; };
        // The starting point has every layer on and an observer on body 3, a combination that lets
        // the ground be drawn. Each test then changes only what it is about.
        SkyViewPart& v = Sky->View;
        v.Projection = v.PreviousProjection = 1;
        v.ShowHorizon = 1;
        v.HorizonMode = 0;
        v.ShowReferenceMarks = v.ShowDeepSky = v.ShowStars = v.ShowConstellations = v.ShowSkyGrid = 1;
        v.ShowAsteroids = v.ShowComets = 1;
        v.StarLabelMode = 3;
        v.DeepSkyLabelMode = 1;
        Sky->Server.CentreType = 0;
        Sky->Server.CentreObject = 3;
        Sky->Server.SurfaceFlag = 1;
        Sky->Options.HorizonOption = 0;
    }
    void TearDown() override {
        // Layers and PrintingActive are globals and would otherwise carry over into the next test.
        Layers = savedLayers_;
        PrintingActive = 0;
        SkyLibrary::TearDown();
    }
    LayerHooks savedLayers_{};
    void Draw() {
        SetupRasterContext(1);
        // Without this reset, the stars of an earlier draw would put an asterisk on the layers
        // that run before the star pass.
        ResetFrameCounters();
        DrawHorizonEquatorialView(CentreRAFix, CentreDecFix);
    }
};

// The asterisk first appears on the boundaries, which places the star pass between the deep-sky
// objects and them. The deep-sky hook runs twice, its label pass only after the constellation
// names.
TEST_F(Pipeline, LayersInTheirOrderWithTheGroundFirst) {
    Draw();
    const std::vector<std::string> expected = {"horizon", "fill", "marks", "deep sky", "boundaries*", "figures*",
                                               "names*", "deep-sky labels*", "grid*", "asteroids*", "comets*",
                                               "bodies*"};
    EXPECT_EQ(calls, expected);
}

TEST_F(Pipeline, GroundModeTwoComesLastAndOnlyForAnObserverOnABody) {
    Sky->View.HorizonMode = 2;
    Draw();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "horizon*");
    EXPECT_EQ(calls.back(), "fill*");
    EXPECT_EQ(calls[0], "marks");
    struct Case {
        uint8_t projection;
        uint16_t showHorizon;
        int16_t type, object;
    } none[] = {{2, 1, 0, 3}, {1, 0, 0, 3}, {1, 1, 2, 3}, {1, 1, 0, 0}};
    // Each row differs from the working setup {1, 1, 0, 3} in one field, so each condition is
    // shown to suppress the ground by itself. Ground mode 2 stays set throughout.
    for (const Case& c : none) {
        calls.clear();
        Sky->View.Projection = c.projection;
        Sky->View.ShowHorizon = c.showHorizon;
        Sky->Server.CentreType = c.type;
        Sky->Server.CentreObject = c.object;
        Draw();
        for (const std::string& call : calls) EXPECT_EQ(call.find("horizon"), std::string::npos) << +c.projection;
    }
}

// Stars stay on, hence the asterisk on the bodies. One constellation switch removes boundaries,
// figures and names together, and label mode 0 removes only the second deep-sky pass.
TEST_F(Pipeline, SwitchedOffLayersAreSkipped) {
    SkyViewPart& v = Sky->View;
    v.ShowReferenceMarks = v.ShowDeepSky = v.ShowConstellations = v.ShowSkyGrid = v.ShowAsteroids = v.ShowComets = 0;
    v.ShowHorizon = 0;
    Draw();
    // The body layer tests its own switches and is always called.
    EXPECT_EQ(calls, std::vector<std::string>{"bodies*"});
    calls.clear();
    v.ShowDeepSky = 1;
    v.DeepSkyLabelMode = 0;
    Draw();
    EXPECT_EQ(calls, (std::vector<std::string>{"deep sky", "bodies*"}));
}

TEST_F(Pipeline, APrintedPageShowsItsProgressAndStopsWhenCancelled) {
    PrintingActive = 1;
    Sky->View.ShowHorizon = 0;
    checksUntilCancel = 2;  // the third check cancels: after the deep sky, before the stars
    Draw();
    EXPECT_EQ(calls, (std::vector<std::string>{"7209", "marks", "7203", "deep sky"}));
    calls.clear();
    checksUntilCancel = 0;  // cancelled before the pipeline starts
    Draw();
    EXPECT_TRUE(calls.empty());
    calls.clear();
    checksUntilCancel = -1;
    // Switching the deep sky off removes its progress key 7203 as well as both its passes.
    Sky->View.ShowDeepSky = 0;
    Draw();
    const std::vector<std::string> expected = {"7209", "marks",     "7202", "7204",  "boundaries*",
                                               "figures*", "names*", "7207", "7208", "grid*",
                                               "7205",  "asteroids*", "7206", "comets*", "7201",
                                               "bodies*", "7207"};
    EXPECT_EQ(calls, expected);
}

// The steps do not rise with altitude throughout: 16 stands for night, at -6 degrees and below,
// while 0 to 15 climb from just above -6 to 6 degrees, where they stop.
TEST(Daylight, StepsOfTheSunsAltitude) {
    struct {
        double altitude;
        int step;
    } cases[] = {{-90, 16}, {-6, 16}, {-5.99, 0}, {-3, 4}, {-0.5, 7}, {0, 8}, {0.5, 9},
                 {1, 10},   {5.99, 14}, {6, 15}, {45, 15}};
    for (const auto& c : cases) EXPECT_EQ(DaylightStep(c.altitude), c.step) << c.altitude;
}

// Inherits the observer on body 3 and the daylight option switched off, so each test has to switch
// the option on.
class DaylightSky : public Pipeline {
protected:
    // Puts the Sun's record at an altitude above the observer's horizon.
    void SunAt(double altitudeDegrees) {
        // Turns the altitude into right ascension and declination through the observer's own
        // matrices, so Start must have run. The identity matrix r adds no further rotation.
        double h[9], b[9], r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, ra = 0, dec = 0;
        std::memcpy(h, Sky->Server.HorizonToPlanetographic, sizeof h);
        std::memcpy(b, Sky->Server.PlanetographicToEquator, sizeof b);
        FromAzmToRA(0, h, b, r, 1.0, altitudeDegrees * M_PI / 180, &ra, &dec);
        PlanetsCoords[kSunIndex].rightAscension = ra;
        PlanetsCoords[kSunIndex].declination = dec;
    }
    // Reads one byte as a palette index, so it needs an 8-bit raster and a point inside it.
    uint8_t Pixel(int x, int y) { return *RasterPixel(x, y); }
    void Daylight() {
        SetupRasterContext(1);
        // Clearing first means that a pixel the daylight leaves alone reads as BackgroundIndex.
        ClearRaster();
        DrawDaylightSky();
    }
};

TEST_F(DaylightSky, TheWholeRasterWhenTheSphereCoversIt) {
    Sky->Options.HorizonOption = 1;
    Sky->ZoomRadius = 640;
    Sky->ScreenScale = 640;
    SunAt(3.5);  // step 12
    Daylight();
    EXPECT_EQ(Pixel(0, 0), 192);
    EXPECT_EQ(Pixel(150, 100), 192);
    Sky->Server.CentreObject = 4;  // the Martian sky
    Daylight();
    EXPECT_EQ(Pixel(10, 10), 22);
    // Above 50 km, below -11 km, without the option or at night: the background stays.
    Sky->Server.CentreObject = 3;
    for (double km : {50.5, -11.5}) {
        // Height is in astronomical units, so the kilometres are divided by the length of one.
        // Both heights lie half a kilometre outside the limits.
        Sky->Server.Height = km / 149597870.66;
        Daylight();
        EXPECT_EQ(Pixel(10, 10), BackgroundIndex) << km;
    }
    // Back within the height limits, so only the Sun at -7 degrees, which is night, can keep the
    // background. The last case raises the Sun again and leaves only the option to do so.
    Sky->Server.Height = 49.0 / 149597870.66;
    SunAt(-7);
    Daylight();
    EXPECT_EQ(Pixel(10, 10), BackgroundIndex);
    SunAt(3.5);
    Sky->Options.HorizonOption = 0;
    Daylight();
    EXPECT_EQ(Pixel(10, 10), BackgroundIndex);
}

TEST_F(DaylightSky, ADiskWhenTheSphereIsSmallerThanTheRaster) {
    Sky->Options.HorizonOption = 1;
    Sky->ZoomRadius = 128;
    Sky->ScreenScale = 128;
    SunAt(-0.5);  // step 7
    Daylight();
    // The sphere's radius is 128 pixels, so the points 120 and 135 to the right of the centre lie
    // on either side of its edge.
    const int cx = RasterContext.CentreX, cy = RasterContext.CentreY;
    EXPECT_EQ(Pixel(cx, cy), 237);
    EXPECT_EQ(Pixel(cx + 120, cy), 237);
    EXPECT_EQ(Pixel(1, 1), BackgroundIndex);  // a corner off the sphere
    EXPECT_EQ(Pixel(cx + 135, cy), BackgroundIndex);
}

}  // namespace
