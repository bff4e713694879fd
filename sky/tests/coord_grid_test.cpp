// The coordinate grid of the orthographic views against the meridians and parallels projected
// here: the equatorial view of a centre, east to the left and north up.
#include "sky/engine/coord_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/raster_primitives.h"
#include "sky/tests/layer_view.h"

namespace {

using namespace sky;

constexpr double kDegree = M_PI / 180;
// The raster's size as the pixel scans, the near map and the border test for labels take it;
// Project instead centres on RasterContext, so the two must describe the same raster.
constexpr int kWidth = 600, kHeight = 432;

struct Placed {
    std::string text;
    int x, y;
};
// Lives outside the fixture because the observer's lambda in Look captures nothing and so cannot
// reach a member. Look empties it before each frame.
std::vector<Placed> placed;

// Look draws one frame and keeps its centre and zoom; Project then computes where a sky point
// should fall in that frame, and IsGrid and placed tell what was really drawn. Project is
// therefore meaningful only after a Look, and for the latest one.
class Grid : public sky_test::LayerView {
  protected:
    void SetUp() override {
        LayerView::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the setup would carry on after a failed start.
        if (HasFatalFailure()) return;
        SkyState* sky = GetSkyDataPtr();
        // At J2000.0 the frame of the date is the catalogue's to within nutation, 0.005 degrees.
        sky->Server.JDDay = 2451545;
        sky->Server.JDFraction = 0;
        sky_test::ObserveFromTheEarthsCentre();
        SkyViewPart& v = sky->View;
        v.Projection = v.PreviousProjection = 2;
        // The other layers are switched off because the tests know grid pixels by colour alone and
        // take the recorded labels to be the grid's.
        v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowReferenceMarks = 0;
        v.ShowAsteroids = v.ShowComets = 0;
        v.StarLabelMode = v.DeepSkyLabelMode = 0;
        v.ShowHorizon = 0;
        v.ShowSkyGrid = 1;
        v.SkyGridDensity = 2;
        v.SkyGridLabels = 0;
        placed.clear();
    }

    void Look(double raDegrees, double decDegrees, int32_t zoom) {
        SkyState* sky = GetSkyDataPtr();
        ra0_ = raDegrees * kDegree;
        dec0_ = decDegrees * kDegree;
        zoom_ = zoom;
        placed.clear();
        sky->CentreRA = ra0_;
        sky->CentreDec = dec0_;
        sky->ZoomRadius = zoom;
        // The observer is static and captures nothing, so one object serves every call. It is
        // hooked in only around the drawing call and unhooked afterwards, so labels placed outside
        // a Look are not recorded.
        static LabelObserver observer{
            [](const LabelRecord& r, int, int, int, int) {
                // The length is capped at 52, so a text that fills its array without a closing
                // zero is still read within bounds.
                placed.push_back({std::string(r.Text, strnlen(r.Text, 52)), r.X, r.Y});
            },
            [](const LabelRecord&, int, int) {}};
        LabelPlacements = &observer;
        Vestra(nullptr, dc_, &frame_);
        LabelPlacements = nullptr;
    }

    // The screen point of (ra, dec) in degrees; false on the far side.
    bool Project(double ra, double dec, double* x, double* y) const {
        const double p[3] = {std::cos(dec * kDegree) * std::cos(ra * kDegree),
                             std::cos(dec * kDegree) * std::sin(ra * kDegree),
                             std::sin(dec * kDegree)};
        const double f[3] = {std::cos(dec0_) * std::cos(ra0_), std::cos(dec0_) * std::sin(ra0_),
                             std::sin(dec0_)};
        // East and north are unit vectors in the plane of the screen, at right angles to the
        // viewing direction f. With the centre at declination 50 and zoom 400, the north pole has
        // east 0 and north cos 50 = 0.643, so it falls 257 pixels straight above the centre.
        const double east[3] = {-std::sin(ra0_), std::cos(ra0_), 0};
        const double north[3] = {-std::sin(dec0_) * std::cos(ra0_),
                                 -std::sin(dec0_) * std::sin(ra0_), std::cos(dec0_)};
        // A negative product with f means more than 90 degrees from the centre. The limb itself
        // counts as visible; on false, x and y are left unset.
        if (p[0] * f[0] + p[1] * f[1] + p[2] * f[2] < 0) return false;
        *x = RasterContext.CentreX - zoom_ * (p[0] * east[0] + p[1] * east[1]);
        *y = RasterContext.CentreY - zoom_ * (p[0] * north[0] + p[1] * north[1] + p[2] * north[2]);
        return true;
    }
    static bool IsGrid(int x, int y) {
        const uint8_t* p = RasterPixel(x, y);
        // Points off the raster count as not grid, which lets GridNear search across the edges.
        if (!p) return false;
        uint16_t value = 0;
        std::memcpy(&value, p, 2);
        return value == PaletteRgb565[RasterContext.ColourMap[249]];
    }
    // Searches a square of 2 * reach + 1 pixels a side, 5 by 5 for a reach of 2, so that a gap
    // between the dots of a line is not taken for a missing line.
    static bool GridNear(double x, double y, int reach) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (IsGrid(static_cast<int>(std::lround(x)) + dx,
                           static_cast<int>(std::lround(y)) + dy))
                    return true;
        return false;
    }
    int GridPixels() const {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) n += IsGrid(x, y);
        return n;
    }

    double ra0_ = 0, dec0_ = 0;
    // Pixels per unit of the sphere's radius: a point 90 degrees from the centre lies this far
    // from it.
    int32_t zoom_ = 1;
};

TEST_F(Grid, EveryGridPixelLiesWithinAPixelOfAMeridianOrParallel) {
    const struct {
        double ra, dec;
        int32_t zoom;
        uint8_t density;
    } views[] = {{82.5, 5, 640, 2}, {30, 50, 400, 2}, {200, -35, 500, 3}, {300, 20, 380, 1}};
    for (const auto& view : views) {
        GetSkyDataPtr()->View.SkyGridDensity = view.density;
        Look(view.ra, view.dec, view.zoom);
        const int parallels = view.density == 3 ? 10 : view.density == 2 ? 15 : 30;
        const int meridians = view.density == 1 ? 30 : 15;
        // Pixels whose square, [x, x + 1) by [y, y + 1) as the raster's scaling truncates, comes
        // within 1 pixel of the lines the test projects, sampled every 0.04 degrees; a quarter
        // pixel more for the truncations of the Q15 products at the sides of the raster.
        std::vector<uint8_t> near(kWidth * kHeight);
        // Marks the pixels around one projected point. For x = 100.3 the loop tries columns 98 to
        // 101 and the test keeps 99 to 101, since column 98 reaches only to 98 + 2.25 = 100.25.
        // The bounds are checked before near is indexed.
        auto mark = [&](double ra, double dec) {
            double x, y;
            if (!Project(ra, dec, &x, &y)) return;
            for (long py = std::lround(std::floor(y)) - 2; py <= std::lround(std::floor(y)) + 1;
                 ++py)
                for (long px = std::lround(std::floor(x)) - 2; px <= std::lround(std::floor(x)) + 1;
                     ++px)
                    if (x >= px - 1.25 && x <= px + 2.25 && y >= py - 1.25 && y <= py + 2.25 &&
                        px >= 0 && px < kWidth && py >= 0 && py < kHeight)
                        near[py * kWidth + px] = 1;
        };
        for (int k = 0; k * meridians < 360; ++k) {
            // Every second meridian stops one parallel short of the poles: at 60, 75 or 80 degrees
            // for densities 1, 2 and 3.
            const double reach = k % 2 == 0 ? 90 : 90 - parallels;
            // At the largest zoom here, 640, a step of 0.04 degrees is at most 0.45 pixel, so the
            // samples leave no holes in the marked band.
            for (double dec = -reach; dec <= reach; dec += 0.04) mark(k * meridians, dec);
        }
        for (int dec = -90 + parallels; dec <= 90 - parallels; dec += parallels)
            for (double ra = 0; ra < 360; ra += 0.04) mark(ra, dec);
        int grid = 0, stray = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (IsGrid(x, y)) {
                    ++grid;
                    stray += !near[y * kWidth + x];
                }
        // Without this an empty frame would pass, having no stray pixels either.
        EXPECT_GT(grid, 1000) << view.ra << " " << view.dec;
        EXPECT_EQ(stray, 0) << view.ra << " " << view.dec;
    }
}

// Density 2 about either pole: 24 meridians, every second one reaching the pole, and the
// parallels every 15 degrees up to 75. The lines are dotted: a drawn pixel lies within 2.
TEST_F(Grid, DensityTwoHasTwentyFourMeridiansOfWhichTwelveReachThePoles) {
    for (double pole : {89.5, -89.5}) {
        Look(0, pole, 300);
        const double sign = pole > 0 ? 1 : -1;
        int reaching = 0;
        for (int k = 0; k < 24; ++k) {
            double x, y;
            ASSERT_TRUE(Project(k * 15, sign * 60, &x, &y));
            EXPECT_TRUE(GridNear(x, y, 2)) << k;
            // 82.5 degrees lies between the last parallel, 75, and the pole, so only a meridian
            // that goes on to the pole passes here. Neighbouring meridians are about 10 pixels
            // apart at this distance, too far for the search to catch the wrong one.
            ASSERT_TRUE(Project(k * 15, sign * 82.5, &x, &y));
            reaching += GridNear(x, y, 2);
            EXPECT_EQ(GridNear(x, y, 2), k % 2 == 0) << k;
        }
        EXPECT_EQ(reaching, 12);
        for (int dec = 45; dec <= 75; dec += 15) {
            double x, y;
            // Right ascension 7.5 is midway between two meridians, so a pixel found here belongs
            // to the parallel.
            ASSERT_TRUE(Project(7.5, sign * dec, &x, &y));
            EXPECT_TRUE(GridNear(x, y, 2)) << dec;
        }
        // Between the meridians and above 75 degrees there must be nothing: a further parallel
        // would show here.
        double x, y;
        ASSERT_TRUE(Project(7.5, sign * 82.5, &x, &y));
        EXPECT_FALSE(GridNear(x, y, 2));
    }
}

TEST(GridLabels, TextsOfTheCrossings) {
    const struct {
        int hour, latitude;
        // The literals are split after \x04 because a hex escape takes in all hex digits that
        // follow; joined, the 6 and 0 of the latitude would become part of the escape.
        const char* text;
    } table[] = {{2, 60,
                  "2h\x04"
                  "60\xB0N"},
                 {0, 0,
                  "0h\x04"
                  "0\xB0"},
                 {23, -75,
                  "23h\x04"
                  "75\xB0S"},
                 {12, -5,
                  "12h\x04"
                  "5\xB0S"}};
    for (const auto& row : table) {
        char text[52];
        GridLabelText(row.hour, row.latitude, text);
        EXPECT_EQ(std::string(text, strnlen(text, 52)), row.text);
    }
}

// Labels at the crossings of every 15 degrees on a large sphere, every 30 on a small one;
// 3 right of and 5 above the crossing, none at the poles or on the border.
TEST_F(Grid, LabelsSitBesideTheirCrossings) {
    GetSkyDataPtr()->View.SkyGridLabels = 1;
    const struct {
        double ra, dec;
        int32_t zoom;
        uint8_t density;
        // Expected spacing in hours and degrees. At zoom 300 it is 2 hours and 30 degrees although
        // density 3 draws lines every 15 and 10.
        int hourStep, latitudeStep;
    } views[] = {{30, 50, 500, 2, 1, 15},
                 {82.5, 5, 640, 3, 1, 10},
                 {30, 50, 300, 3, 2, 30},
                 {0, 89.5, 500, 2, 1, 15}};
    // The first view, centred on 2h and 50 north, has the crossing of 2h and 60 north 500 * sin 10
    // = 87 pixels above its centre, so that label has to turn up.
    bool sawTwoHoursSixtyNorth = false;
    for (const auto& view : views) {
        GetSkyDataPtr()->View.SkyGridDensity = view.density;
        Look(view.ra, view.dec, view.zoom);
        EXPECT_GT(placed.size(), 5u) << view.zoom;
        for (const Placed& p : placed) {
            int hour = -1, latitude = -1;
            char letter = 0;
            // On the equator the text ends after the degree sign, so two fields are read and
            // letter stays 0; elsewhere N or S makes the third.
            const int fields =
                std::sscanf(p.text.c_str(), "%dh\x04%d\xB0%c", &hour, &latitude, &letter);
            ASSERT_GE(fields, 2) << p.text;
            const int signedLatitude = letter == 'S' ? -latitude : latitude;
            EXPECT_TRUE(fields == 3 ? (letter == 'N' || letter == 'S') && latitude != 0
                                    : latitude == 0)
                << p.text;
            EXPECT_EQ(hour % view.hourStep, 0) << p.text;
            EXPECT_EQ(latitude % view.latitudeStep, 0) << p.text;
            EXPECT_LT(latitude, 90) << p.text;
            double x, y;
            ASSERT_TRUE(Project(hour * 15, signedLatitude, &x, &y)) << p.text;
            // Against the pixel the raster's truncating scale gives the crossing.
            EXPECT_NEAR(p.x, std::floor(x) + 3, 1.0) << p.text;
            // A crossing projected at (100.7, 200.2) expects its label at (103, 195), give or take
            // a pixel.
            EXPECT_NEAR(p.y, std::floor(y) - 5, 1.0) << p.text;
            // Taking the offsets off again gives the crossing's own pixel, which must lie inside
            // the raster and not in column 0 or row 0.
            EXPECT_TRUE(p.x - 3 > 0 && p.x - 3 < kWidth && p.y + 5 > 0 && p.y + 5 < kHeight)
                << p.text;
            sawTwoHoursSixtyNorth |= p.text ==
                                     "2h\x04"
                                     "60\xB0N";
        }
    }
    EXPECT_TRUE(sawTwoHoursSixtyNorth);
}

// A density outside 1 to 3, with the steps it leaves at 0 or at those of an earlier density.
TEST_F(Grid, AnotherDensityDrawsNoGrid) {
    for (uint8_t density : {0, 4, 255}) {
        for (uint8_t step : {0, 15}) {
            SkyViewPart& v = GetSkyDataPtr()->View;
            v.SkyGridDensity = density;
            // Set anew before each frame, so that a step left by the previous pass cannot decide
            // the result.
            v.SkyGridStepA = v.SkyGridStepB = step;
            Look(82.5, 5, 640);
            EXPECT_EQ(GridPixels(), 0) << int(density);
        }
    }
    // The same view with a valid density does draw, which shows that the zeros above come from the
    // density and not from the view.
    GetSkyDataPtr()->View.SkyGridDensity = 1;
    Look(82.5, 5, 640);
    EXPECT_GT(GridPixels(), 500);
}

}  // namespace
