// The star layer's filters and its projection in the equatorial view.
#include <cstring>

#include <gtest/gtest.h>

#include "sky/engine/star_layer.h"
#include "sky/engine/sky_maths.h"
#include "sky/tests/sky_globals.h"

namespace {

using namespace sky;

class StarFilters : public sky_test::SkyGlobals {
protected:
    void SetUp() override {
        SkyGlobals::SetUp();
        Raster(101, 81, 50, 40);
        state_.ScreenScale = 100;
        state_.ScreenScaleShift = 15;
        state_.ZoomRadius = 100;
        state_.View.Projection = 2;
        SkyViewPart& v = state_.View;
        v.StarMagCodeMin = 10;
        v.StarMagCodeMax = 80;
        v.StarSpectralMin = 2;
        v.StarSpectralMax = 40;
        v.StarLuminosityMin = 1;
        v.StarLuminosityMax = 5;
        // View: the identity in Q15 (forward along +z).
        const int16_t id[9] = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
        std::memcpy(state_.StarMatrixQ15, id, sizeof id);
    }
    static StarRecord Star(int16_t x, int16_t y, uint8_t code, int8_t spectral, int luminosity) {
        StarRecord s{};
        s.Direction[0] = x;
        s.Direction[1] = y;
        s.Direction[2] = 32000;
        s.MagnitudeCode = code;
        s.Spectral = spectral;
        s.Flags = static_cast<uint8_t>(luminosity << 2);
        return s;
    }
    int Passes(const StarRecord& s, int32_t* x = nullptr, int32_t* y = nullptr) {
        int32_t a, b;
        const RECT r{0, 0, 100, 80};
        return StarPassesFilters(&s, &r, 0, 0, x ? x : &a, y ? y : &b);
    }
};

TEST_F(StarFilters, MagnitudeSpectralAndLuminosity) {
    EXPECT_EQ(Passes(Star(0, 0, 10, 2, 1)), 1);
    EXPECT_EQ(Passes(Star(0, 0, 9, 2, 1)), 0);
    EXPECT_EQ(Passes(Star(0, 0, 30, 41, 1)), 0);
    EXPECT_EQ(Passes(Star(0, 0, 30, 40, 5)), 1);
    EXPECT_EQ(Passes(Star(0, 0, 30, 40, 6)), 0);
    EXPECT_EQ(Passes(Star(0, 0, 30, 1, 3)), 0);
    state_.View.StarSpectralCode1Shown = 1;
    EXPECT_EQ(Passes(Star(0, 0, 30, 1, 3)), 1);
    EXPECT_EQ(Passes(Star(0, 0, 30, 0, 3)), 0);
    state_.View.StarSpectralNoneShown = 1;
    EXPECT_EQ(Passes(Star(0, 0, 30, 0, 3)), 1);
    EXPECT_EQ(Passes(Star(0, 0, 30, 5, 0)), 0);
    state_.View.StarLuminosityNoneShown = 1;
    EXPECT_EQ(Passes(Star(0, 0, 30, 5, 0)), 1);
    EXPECT_EQ(Passes(Star(0, 0, 30, 5, -3)), 0);  // the flag byte's sign is kept
}

TEST_F(StarFilters, RasterEdgesAreNotDrawn) {
    int32_t x, y;
    // x = 50 + ((-X * 100) >> 15): X = 16384 gives 0, X = 16056 gives 1 (50 - 49).
    EXPECT_EQ(Passes(Star(16384, 0, 30, 5, 2)), 0);
    ASSERT_EQ(Passes(Star(16056, 0, 30, 5, 2), &x, &y), 1);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 40);
    // Rows 1 to height - 1 = 80 are kept: Y = -13108 rotates to -13108 and gives 40 + 40;
    // Y = -13435 rotates to -13436 and gives 40 + 41, beyond the raster.
    ASSERT_EQ(Passes(Star(0, -13108, 30, 5, 2), &x, &y), 1);
    EXPECT_EQ(y, 80);
    EXPECT_EQ(Passes(Star(0, -13435, 30, 5, 2)), 0);
    StarRecord behind = Star(0, 0, 30, 5, 2);
    behind.Direction[2] = -100;
    EXPECT_EQ(Passes(behind), 0);
}

}  // namespace
