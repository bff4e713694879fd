// The Mercator pipeline: the map's edges and grey bands where the map formula puts them, the
// turned centre beyond a pole, the inverse mapping against the stars' mapping, and the grid's
// labels.
#include "sky/engine/mercator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/projection.h"
#include "sky/engine/raster_primitives.h"
#include "sky/tests/layer_view.h"

namespace {

using namespace sky;

constexpr double kDegree = M_PI / 180;
constexpr int kWidth = 600, kHeight = 432;

// The label texts placed during Look, gathered by its observer. Being a set, it keeps one copy of
// a text that is placed several times. Look does not empty it.
std::set<std::string> texts;
// The centre that DrawMercatorView hands to the reference-mark hook, in units of 1/32768 degree.
FixAngle markRa, markDec;

class Mercator : public sky_test::LayerView {
  protected:
    void SetUp() override {
        LayerView::SetUp();
        // A failed ASSERT in the base SetUp leaves that function alone, so this one has to stop by
        // itself before it uses the sky state.
        if (HasFatalFailure()) return;
        SkyState* sky = GetSkyDataPtr();
        sky->Server.JDDay = 2451545;
        sky->Server.JDFraction = 0;
        sky_test::ObserveFromTheEarthsCentre();
        SkyViewPart& v = sky->View;
        v.Projection = v.PreviousProjection = 3;
        v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowReferenceMarks = v.ShowSkyGrid =
            0;
        v.ShowAsteroids = v.ShowComets = 0;
        v.StarLabelMode = v.DeepSkyLabelMode = 0;
        texts.clear();
    }
    // Draws one frame about a centre given in degrees, with the label observer attached for that
    // frame alone.
    void Look(double ra, double dec, int32_t zoom) {
        SkyState* sky = GetSkyDataPtr();
        sky->CentreRA = ra * kDegree;
        sky->CentreDec = dec * kDegree;
        sky->ZoomRadius = zoom;
        // Static, so the object behind the global pointer outlives the call.
        static LabelObserver observer{[](const LabelRecord& r, int, int, int, int) {
                                          // The length is bounded at 52 characters, so a text
                                          // without a terminator is not read past that point.
                                          texts.insert(std::string(r.Text, strnlen(r.Text, 52)));
                                      },
                                      [](const LabelRecord&, int, int) {}};
        LabelPlacements = &observer;
        Vestra(nullptr, dc_, &frame_);
        LabelPlacements = nullptr;
    }
    static uint16_t Pixel(int x, int y) {
        uint16_t value = 0;
        std::memcpy(&value, RasterPixel(x, y), 2);
        return value;
    }
    // Mid grey (128, 128, 128) packed as 5, 6 and 5 bits: 16, 32 and 16, which is 0x8410.
    static uint16_t Grey() { return (128 >> 3) << 11 | (128 >> 2) << 5 | (128 >> 3); }

};

// At a zoom radius of 130 pixels (the least the frame allows on a 640-pixel screen) the whole
// map is 520 by 260 pixels: 90 degrees to the radius.
TEST_F(Mercator, GreyBandsAndTheFrameWhereTheMapEnds) {
    for (double dec : {0.0, 30.0, -20.0}) {
        constexpr int r = 130;
        Look(40, dec, r);
        // The expected edges below are computed from r, so they hold only if the frame kept the
        // zoom it was given.
        ASSERT_EQ(int32_t{GetSkyDataPtr()->ZoomRadius}, r);
        const int cx = RasterContext.CentreX, cy = RasterContext.CentreY;
        // At declination 30 the north pole is 130 * 60 / 90 = 86 whole pixels above the centre and
        // the south pole 173 below. The frame lies 2 pixels further out, at 88 and 175.
        const int top = cy - static_cast<int>(std::floor(r * (90 - dec) / 90)) - 2;
        const int bottom = cy + static_cast<int>(std::floor(r * (90 + dec) / 90)) + 2;
        // Half a turn is taken one step short of 180 degrees: 130 * 65535 / 32768 = 259.996, which
        // gives 259 pixels, not 260.
        const int half = static_cast<int>(std::floor(r * 65535.0 / 32768));
        // The right side mirrors the left about the raster, not about cx. With cx at 300 the left
        // side is at 39 and the right at 560.
        const int left = cx - half - 2, right = (kWidth - 1) - (cx - half) + 2;
        // Top and bottom may differ by a pixel from the formula; the left and right sides must
        // match exactly.
        EXPECT_NEAR(MercatorFrame.top, top, 1) << dec;
        EXPECT_NEAR(MercatorFrame.bottom, bottom, 1) << dec;
        EXPECT_EQ(MercatorFrame.left, left) << dec;
        EXPECT_EQ(MercatorFrame.right, right) << dec;
        // Grey beyond every side, the sides in palette index 1, the map itself untouched.
        EXPECT_EQ(Pixel(cx, top - 3), Grey()) << dec;
        EXPECT_EQ(Pixel(cx, bottom + 3), Grey()) << dec;
        EXPECT_EQ(Pixel(left - 3, cy), Grey()) << dec;
        EXPECT_EQ(Pixel(right + 3, cy), Grey()) << dec;
        EXPECT_EQ(Pixel(cx + 7, MercatorFrame.top), PaletteRgb565[1]) << dec;
        EXPECT_EQ(Pixel(cx + 7, MercatorFrame.bottom), PaletteRgb565[1]) << dec;
        EXPECT_EQ(Pixel(MercatorFrame.left, cy + 3), PaletteRgb565[1]) << dec;
        EXPECT_EQ(Pixel(MercatorFrame.right, cy + 3), PaletteRgb565[1]) << dec;
        EXPECT_NE(Pixel(cx, cy), Grey()) << dec;
        // Three pixels below the formula's top edge is already map and must not be grey.
        EXPECT_NE(Pixel(cx + 5, top + 3), Grey()) << dec;
        // Nothing outside the raster's clip rectangle is painted.
        EXPECT_NE(Pixel(0, 0), Grey()) << dec;
        EXPECT_NE(Pixel(kWidth - 1, kHeight - 1), Grey()) << dec;
    }
}

TEST_F(Mercator, NoEdgeAtHighZoom) {
    // At this zoom 90 degrees are 2000 pixels, so even the nearer pole is 1555 pixels from the
    // centre and the map fills the raster. The frame then stops at the clip edges and no grey is
    // painted.
    Look(40, 20, 2000);
    EXPECT_EQ(MercatorFrame.left, 1);
    EXPECT_EQ(MercatorFrame.top, 1);
    EXPECT_EQ(MercatorFrame.right, kWidth - 1);
    EXPECT_EQ(MercatorFrame.bottom, kHeight - 1);
    int grey = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) grey += Pixel(x, y) == Grey();
    EXPECT_EQ(grey, 0);
}

TEST_F(Mercator, ACentreBeyondThePoleIsTurnedByHalfATurn) {
    Look(40, 20, 300);
    // Set after Look, so the values checked come from the direct calls to DrawMercatorView below.
    Layers.DrawReferenceMarks = [](FixAngle ra, FixAngle dec) { markRa = ra, markDec = dec; };
    GetSkyDataPtr()->View.ShowReferenceMarks = 1;
    // Declination 100 is 10 degrees past the pole: the same point is 80 degrees on the opposite
    // meridian, 30 + 180 = 210.
    DrawMercatorView(30 * 32768, 100 * 32768);
    EXPECT_EQ(markRa, 210 * 32768);
    EXPECT_EQ(markDec, 80 * 32768);
    // 350 degrees is simply -10 written as a full-circle angle, so the right ascension stays as it
    // is.
    DrawMercatorView(300 * 32768, 350 * 32768);
    EXPECT_EQ(markRa, 300 * 32768);
    EXPECT_EQ(markDec, -10 * 32768);
}

// A direction placed by the stars' mapping comes back from the screen within a pixel.
TEST_F(Mercator, ScreenPointsBackToTheSkyOfTheStarsMapping) {
    Look(80, 10, 600);
    // One pixel in degrees, 0.15 at this zoom; the tolerance of one and a half pixels is therefore
    // 0.225 degree.
    const double pixel = 90.0 / 600;
    int checked = 0;
    for (double ra = 50; ra <= 110; ra += 7)
        for (double dec = -15; dec <= 35; dec += 6) {
            // A unit vector scaled to 32767. One step of it is about 0.002 degree, far below a
            // pixel, so its rounding does not use up the tolerance.
            const Q15Vector v{RoundToQ15(32767 * std::cos(dec * kDegree) * std::cos(ra * kDegree)),
                              RoundToQ15(32767 * std::cos(dec * kDegree) * std::sin(ra * kDegree)),
                              RoundToQ15(32767 * std::sin(dec * kDegree))};
            int32_t x, y;
            if (!ProjectMercator(CentreRAFix, CentreDecFix, v, &x, &y, 1, 1)) continue;
            double lon, lat;
            MercatorScreenToSky(static_cast<int16_t>(x), static_cast<int16_t>(y), 0, &lon, &lat);
            double d = lon - ra;
            // The two longitudes may differ by a whole turn and still be the same place.
            d -= 360 * std::round(d / 360);
            EXPECT_LE(std::fabs(d), 1.5 * pixel) << ra << " " << dec;
            EXPECT_LE(std::fabs(lat - dec), 1.5 * pixel) << ra << " " << dec;
            ++checked;
        }
    // The loops make 9 by 9 = 81 directions. Skipped ones are not failures, so this keeps the test
    // from passing on just a few.
    EXPECT_GT(checked, 40);
    // A point outside the frame is reported by a longitude of -1000 alone; the 7 shows that the
    // latitude is left unwritten.
    double lon = 0, lat = 7;
    MercatorScreenToSky(static_cast<int16_t>(MercatorFrame.right + 1), 100, 0, &lon, &lat);
    EXPECT_EQ(lon, -1000.0);
    EXPECT_EQ(lat, 7);
    MercatorScreenToSky(static_cast<int16_t>(MercatorFrame.left - 1), 100, 0, &lon, &lat);
    EXPECT_EQ(lon, -1000.0);
}

TEST_F(Mercator, DensityTwoLabelsTheHoursAndTheParallels) {
    SkyViewPart& v = GetSkyDataPtr()->View;
    v.ShowSkyGrid = 1;
    v.SkyGridDensity = 2;
    v.SkyGridLabels = 1;
    Look(180, 0, 130);
    std::set<std::string> parallels, hours;
    // Eleven parallels, from 75 degrees south to 75 north; the equator's label has no letter.
    for (int b = -75; b <= 75; b += 15)
        parallels.insert(std::to_string(std::abs(b)) + "\xB0" + (b < 0 ? "S" : b > 0 ? "N" : ""));
    for (int h = 0; h < 24; ++h) hours.insert(std::to_string(h) + "h");
    for (const std::string& p : parallels) EXPECT_EQ(texts.count(p), 1u) << p;
    int seenHours = 0;
    for (const std::string& t : texts) {
        // No text of another kind may appear, whereas the hours need not be complete: half of the
        // 24 are enough.
        EXPECT_TRUE(parallels.count(t) || hours.count(t)) << t;
        seenHours += hours.count(t);
    }
    EXPECT_GE(seenHours, 12);
    // Values outside the densities 1 to 3 must give no labels even with the grid and its labels
    // switched on.
    for (uint8_t density : {0, 4, 255}) {
        v.SkyGridDensity = density;
        // Look adds to the set, so texts from the previous frame would otherwise be counted again.
        texts.clear();
        Look(180, 0, 130);
        EXPECT_TRUE(texts.empty()) << int(density);
    }
}

}  // namespace
