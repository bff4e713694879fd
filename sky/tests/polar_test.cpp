// The polar view: its mask about the hemisphere's disk, the cached mask and its key, and the
// inverse mapping against the stars' polar mapping.
#include "sky/engine/polar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/projection.h"
#include "sky/engine/raster_primitives.h"
#include "sky/tests/layer_view.h"

namespace {

using namespace sky;

constexpr double kDegree = M_PI / 180;
constexpr int kHeight = 432;  // the raster of the view

class Polar : public sky_test::LayerView {
  protected:
    void SetUp() override {
        LayerView::SetUp();
        if (HasFatalFailure()) return;
        SkyState* sky = GetSkyDataPtr();
        sky->Server.JDDay = 2451545;
        sky->Server.JDFraction = 0;
        sky_test::ObserveFromTheEarthsCentre();
        SkyViewPart& v = sky->View;
        v.Projection = v.PreviousProjection = 4;
        v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowReferenceMarks = v.ShowSkyGrid =
            0;
        v.ShowAsteroids = v.ShowComets = 0;
        v.StarLabelMode = v.DeepSkyLabelMode = 0;
    }
    void Look(double ra, double dec, int32_t zoom) {
        SkyState* sky = GetSkyDataPtr();
        sky->CentreRA = ra * kDegree;
        sky->CentreDec = dec * kDegree;
        sky->ZoomRadius = zoom;
        Vestra(nullptr, dc_, &frame_);
    }
    static uint16_t Pixel(int x, int y) {
        uint16_t value = 0;
        std::memcpy(&value, RasterPixel(x, y), 2);
        return value;
    }
    static constexpr uint16_t kWhite = 0xFFFF;
    static uint16_t Grey() { return (128 >> 3) << 11 | (128 >> 2) << 5 | (128 >> 3); }

};

// The pole lies (90 - dec) / 90 zoom radii above the centre; the disk has the zoom radius.
TEST_F(Polar, WhiteOutsideTheDiskGreyOutsideItsSquareTheDiskUntouched) {
    for (double dec : {70.0, -70.0}) {
        constexpr int r = 150;
        Look(30, dec, r);
        EXPECT_EQ(GetSkyDataPtr()->View.Projection, 4);
        const int cx = RasterContext.CentreX;
        const int poleY =
            RasterContext.CentreY + static_cast<int>((dec >= 0 ? dec - 90 : dec + 90) / 90 * r);
        EXPECT_NEAR(PoleScreenY, poleY, 1);
        for (double angle = 0; angle < 360; angle += 15) {
            const double c = std::cos(angle * kDegree), s = std::sin(angle * kDegree);
            const int ix = cx + static_cast<int>(std::lround((r - 3) * c)),
                      iy = poleY + static_cast<int>(std::lround((r - 3) * s));
            if (iy > 0 && iy < kHeight - 1) {
                EXPECT_NE(Pixel(ix, iy), kWhite) << angle;
                EXPECT_NE(Pixel(ix, iy), Grey()) << angle;
            }
        }
        // The corners of the square about the disk, outside the disk.
        const int corner = r - 4;
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                const int x = cx + sx * corner, y = poleY + sy * corner;
                if (y > 0 && y < kHeight - 1) {
                    EXPECT_EQ(Pixel(x, y), kWhite) << sx << " " << sy;
                }
            }
        EXPECT_EQ(Pixel(cx - r - 20, RasterContext.CentreY), Grey());
        EXPECT_EQ(Pixel(cx + r + 20, RasterContext.CentreY), Grey());
        EXPECT_NE(Pixel(cx, poleY), Grey());
        EXPECT_NE(Pixel(cx, poleY), kWhite);
    }
}

TEST_F(Polar, TheMaskIsRebuiltOnlyWhenTheViewChanges) {
    Look(30, 70, 150);
    HRGN first = PolarMask;
    ASSERT_NE(first, nullptr);
    Look(30, 70, 150);
    EXPECT_EQ(PolarMask, first);
    // The cached mask is painted on the cleared raster of the next frame too.
    EXPECT_EQ(Pixel(RasterContext.CentreX + 146,
                    PoleScreenY + 146 < kHeight - 1 ? PoleScreenY + 146 : PoleScreenY - 146),
              kWhite);
    Look(30, 70, 160);
    EXPECT_NE(PolarMask, first);
    first = PolarMask;
    Look(31, 70, 160);
    EXPECT_NE(PolarMask, first);
    // Leaving the polar view releases the mask.
    Look(31, 20, 160);
    EXPECT_EQ(GetSkyDataPtr()->View.Projection, 3);
    EXPECT_EQ(PolarMask, nullptr);
}

TEST_F(Polar, ScreenPointsBackToTheSkyOfTheStarsMapping) {
    for (double centre : {70.0, -65.0}) {
        Look(120, centre, 400);
        const double pixel = 90.0 / 400;
        int checked = 0;
        for (double ra = 0; ra < 360; ra += 20)
            for (double dec = centre > 0 ? 45 : -85; dec <= (centre > 0 ? 85 : -45); dec += 8) {
                const Q15Vector v{
                    RoundToQ15(32767 * std::cos(dec * kDegree) * std::cos(ra * kDegree)),
                    RoundToQ15(32767 * std::cos(dec * kDegree) * std::sin(ra * kDegree)),
                    RoundToQ15(32767 * std::sin(dec * kDegree))};
                int32_t x, y;
                if (!ProjectPolar(CentreRAFix, CentreDecFix, v, &x, &y, 1, 0)) continue;
                double a, d;
                PolarScreenToSky(x, y, 1, &a, &d);
                // Near the pole a pixel spans more right ascension.
                const double across = 1.5 * pixel / std::cos(dec * kDegree);
                double da = a - ra;
                da -= 360 * std::round(da / 360);
                EXPECT_LE(std::fabs(da), across) << ra << " " << dec;
                EXPECT_LE(std::fabs(d - dec), 1.5 * pixel) << ra << " " << dec;
                ++checked;
            }
        EXPECT_GT(checked, 30) << centre;
    }
}

TEST_F(Polar, ACentreAtDeclinationZeroDrawsTheNorth) {
    Look(30, 70, 150);
    DrawPolarView(30 * 32768, 0);
    GetSkyDataPtr()->CentreDec = 0;
    DrawPolarView(30 * 32768, 0);
    EXPECT_EQ(PolePixelOffset, static_cast<int32_t>(-M_PI / 2 * PixelsPerRadian));
    double a, d;
    PolarScreenToSky(RasterContext.CentreX, PoleScreenY, 1, &a, &d);
    EXPECT_NEAR(d, 90, 1e-9);
}

std::vector<std::string> gridTexts;

// Density 3: labels every 30 degrees along the parallels every 10 degrees, the hour over the
// latitude with the degree sign 0xB0; a density outside 1 to 3 draws no grid.
TEST_F(Polar, DensityThreeLabelsTheParallels) {
    SkyViewPart& v = GetSkyDataPtr()->View;
    v.ShowSkyGrid = 1;
    v.SkyGridDensity = 3;
    v.SkyGridLabels = 1;
    static LabelObserver observer{[](const LabelRecord& r, int, int, int, int) {
                                      gridTexts.emplace_back(r.Text, strnlen(r.Text, 52));
                                  },
                                  [](const LabelRecord&, int, int) {}};
    LabelPlacements = &observer;
    Look(30, 70, 500);
    bool sawSixty = false;
    EXPECT_GT(gridTexts.size(), 5u);
    for (const std::string& t : gridTexts) {
        int hour = -1, latitude = -1;
        char letter = 0;
        ASSERT_EQ(std::sscanf(t.c_str(), "%dh\x04%d\xB0%c", &hour, &latitude, &letter), 3) << t;
        EXPECT_EQ(letter, 'N') << t;
        EXPECT_EQ(hour % 2, 0) << t;
        EXPECT_EQ(latitude % 10, 0) << t;
        EXPECT_TRUE(latitude > 0 && latitude < 90) << t;
        sawSixty |= latitude == 60;
    }
    EXPECT_TRUE(sawSixty);
    for (uint8_t density : {0, 4, 255}) {
        v.SkyGridDensity = density;
        gridTexts.clear();
        Look(30, 70, 500);
        EXPECT_TRUE(gridTexts.empty()) << int(density);
    }
    LabelPlacements = nullptr;
}

int gBeeps = 0;
void CountBeep(UINT) { ++gBeeps; }

// Without memory for regions the mask is left out with one beep, not one a frame.
TEST_F(Polar, AMaskThatCannotBeMadeBeepsOnce) {
    gBeeps = 0;
    win32::SetBeepHandler(CountBeep);
    win32::SetRegionsFailForTest(true);
    for (double ra : {30.0, 60.0, 90.0}) Look(ra, 70, 150);
    win32::SetRegionsFailForTest(false);
    win32::SetBeepHandler(nullptr);
    EXPECT_EQ(gBeeps, 1);
    EXPECT_EQ(PolarMask, nullptr);
    // A corner of the square about the disk, outside the disk: white only with the mask.
    const int x = RasterContext.CentreX + 146, y = PoleScreenY + 146;
    EXPECT_NE(Pixel(x, y), kWhite);
    Look(120, 70, 150);
    EXPECT_NE(PolarMask, nullptr);
    EXPECT_EQ(Pixel(x, y), kWhite);
}

}  // namespace
