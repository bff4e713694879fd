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

// Stars printed as discs on the printer's device context: 16 - 2 x size class across for the
// bright ones, 2 for the faint, white on black or black on white by the printing options.
TEST_F(StarFilters, PrintedDiscs) {
    HDC dc = CreateCompatibleDC(nullptr);
    struct {
        BITMAPINFOHEADER header;
        uint32_t masks[3];
    } info{};
    info.header = {40, 64, 64, 1, 32, 0, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), 0, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    SelectObject(dc, bitmap);
    const RECT whole{0, 0, 64, 64};
    RasterContext.PrinterDC = dc;
    const uint16_t savedOptions = PrintOptions;
    // The disc is filled with one stock brush and outlined with the other colour's stock pen.
    struct Case {
        uint8_t code, size;
        uint16_t options;
        int radius;  // half the disc's side
        COLORREF fill, page;
    } cases[] = {
        {60, 2, 0, 6, RGB(255, 255, 255), RGB(128, 128, 128)},  // 12 across, white with a black outline
        {60, 0, 1, 8, RGB(0, 0, 0), RGB(128, 128, 128)},        // 16 across, inverted
        {71, 0, 0, 1, RGB(255, 255, 255), RGB(128, 128, 128)},  // a faint star: 2 across
    };
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    for (const Case& c : cases) {
        FillRect(dc, &whole, grey);
        PrintOptions = c.options;
        StarRecord s = Star(0, 0, c.code, 10, 1);
        s.SizeAndMarks = c.size;
        EXPECT_EQ(PrintStarDisc(&s, &whole, 32, 32), 1);
        const COLORREF outline = c.fill ^ 0xFFFFFF;
        if (c.radius > 1) {
            EXPECT_EQ(GetPixel(dc, 32, 32) & 0xFFFFFF, c.fill) << +c.code;
        }
        EXPECT_EQ(GetPixel(dc, 32 - c.radius, 32) & 0xFFFFFF, outline) << +c.code;
        EXPECT_EQ(GetPixel(dc, 32 - c.radius - 1, 32) & 0xFFFFFF, c.page) << +c.code;
        EXPECT_EQ(GetPixel(dc, 32 + c.radius + 1, 32) & 0xFFFFFF, c.page) << +c.code;
    }
    DeleteObject(grey);
    PrintOptions = savedOptions;
    RasterContext.PrinterDC = nullptr;
    DeleteDC(dc);
    DeleteObject(bitmap);
}

}  // namespace
