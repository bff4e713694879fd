// The star layer's filters and its projection in the equatorial view.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/projection.h"
#include "sky/engine/sky_maths.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"
#include "sky/tests/sky_globals.h"
#include "sky/tests/sky_host.h"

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

// Classes 1 and 0 answer to their own switches even where the range holds them, and so does
// luminosity class 0.
TEST_F(StarFilters, ClassesOneAndNoneAnswerToTheirSwitchesAlone) {
    state_.View.StarSpectralMin = 0;
    state_.View.StarLuminosityMin = 0;
    const struct {
        int8_t spectral;
        int luminosity;
        uint16_t code1, none, luminosityNone;
        int passes;
    } cases[] = {
        {1, 3, 0, 1, 1, 0}, {1, 3, 1, 0, 0, 1}, {0, 3, 1, 0, 1, 0}, {0, 3, 0, 1, 0, 1},
        {5, 0, 1, 1, 0, 0}, {5, 0, 0, 0, 1, 1}, {5, 3, 0, 0, 0, 1}, {41, 3, 1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        state_.View.StarSpectralCode1Shown = c.code1;
        state_.View.StarSpectralNoneShown = c.none;
        state_.View.StarLuminosityNoneShown = c.luminosityNone;
        EXPECT_EQ(Passes(Star(0, 0, 30, c.spectral, c.luminosity)), c.passes)
            << int{c.spectral} << " " << c.luminosity << " " << c.code1 << c.none << c.luminosityNone;
    }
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

// StarPassesFilters in the four projection kinds, each position worked out by hand from the
// integer formulas: Q15 products keep their top bits (32767 x v gives v - 2 for an even v > 0
// and v for an even v < 0), a FixAngle is 32768 units a degree, shifts round down, and the
// scale 101 >> 15 keeps every result clear of a whole pixel.
TEST_F(StarFilters, ProjectionKinds) {
    Raster(301, 301, 150, 150);
    state_.ScreenScale = 101;
    const int32_t savedPole = PoleScreenY;
    PoleScreenY = 50;
    // The star view swaps x and y, the horizon one does not: kinds 1 and 2 use the star view.
    const int16_t swap[9] = {0, 32767, 0, 32767, 0, 0, 0, 0, 32767};
    const int16_t id[9] = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
    std::memcpy(state_.StarMatrixQ15, swap, sizeof swap);
    std::memcpy(state_.HorizonMatrixQ15, id, sizeof id);
    std::memcpy(state_.ProjectionMatrixQ15, id, sizeof id);
    constexpr FixAngle deg = 32768;
    struct Row {
        int16_t kind;
        int16_t x, y, z;             // the star's direction
        FixAngle longitude, latitude;  // the view's
        int passes;
        int32_t px, py;
        const char* how;
    } rows[] = {
        // Rotated (-6554, 3276, 31998): x = 150 + (6554 x 101 >> 15) = 150 + 20,
        // y = 150 + (-3276 x 101 >> 15) = 150 - 11.
        {1, 3278, -6554, 32000, 0, 0, 1, 170, 139, "horizon view"},
        {2, 3278, -6554, 32000, 0, 0, 1, 170, 139, "equatorial view"},
        {1, 0, 0, -100, 0, 0, 0, 0, 0, "behind the viewer"},
        {2, 0, 0, -100, 0, 0, 0, 0, 0, "behind the viewer"},
        // Kind 3, the star at longitude 0, latitude 0: x = 150 + ((view longitude / 90) x 101 >> 15).
        {3, 32767, 0, 0, 10 * deg, 0, 1, 161, 150, "327680 / 90 = 3640, x 101 >> 15 = 11"},
        {3, 32767, 0, 0, 350 * deg, 0, 1, 138, 150, "350 degrees wraps to -10: -3640 x 101 >> 15 = -12"},
        {3, 32767, 0, 0, 0, 20 * deg, 1, 150, 172, "655360 / 90 = 7281, x 101 >> 15 = 22"},
        {3, 32767, 0, 0, 170 * deg, 0, 0, 0, 0, "x = 150 + 190, beyond the raster"},
        {3, 0, 0, -32767, 0, 44 * deg, 1, 150, 300, "134 degrees: 48787 x 101 >> 15 = 150, the last row"},
        {3, 0, 0, -32767, 0, 45 * deg, 0, 0, 0, "135 degrees: 49152 x 101 >> 15 = 151, beyond"},
        // Kind 4 north, the star at longitude 0, latitude 0: r = 90 degrees / 90 = 32768, a = -(view longitude).
        {4, 32767, 0, 0, 0, 30 * deg, 1, 150, 150, "a = 0: y = 50 + (32766 x 101 >> 15) = 50 + 100"},
        {4, 32767, 0, 0, 90 * deg, 30 * deg, 1, 251, 50, "a = -90: x = 150 - (-32766 x 101 >> 15) = 150 + 101"},
        {4, 32767, 0, 0, 180 * deg, 30 * deg, 0, 0, 0, "a = -180: y = 50 - 101, above the raster"},
        {4, 0, 0, 32767, 0, 30 * deg, 1, 150, 50, "the pole: r = 0"},
        {4, 23170, 0, -23170, 0, 30 * deg, 0, 0, 0, "latitude -45 in the north view (r would put it at y = 201)"},
        // Kind 4 south: r = -((latitude + 90 degrees) / 90).
        {4, 32767, 0, 0, 180 * deg, -30 * deg, 0, 0, 0, "latitude 0 in the south view (r would put it at y = 150)"},
        {4, 23170, 0, 23170, 180 * deg, -30 * deg, 0, 0, 0, "latitude 45 in the south view (y = 201)"},
        {4, 0, 0, -32767, 0, -30 * deg, 1, 150, 50, "the pole: r = 0"},
        {4, 23170, 0, -23170, 180 * deg, -30 * deg, 1, 150, 100,
         "latitude -45: r = -16383, a = -180: y = 50 + (16382 x 101 >> 15) = 50 + 50"},
    };
    for (const Row& row : rows) {
        state_.View.Projection = row.kind;
        StarRecord s = Star(row.x, row.y, 30, 5, 2);
        s.Direction[2] = row.z;
        int32_t x = -1, y = -1;
        const RECT r{0, 0, 300, 300};
        ASSERT_EQ(StarPassesFilters(&s, &r, row.longitude, row.latitude, &x, &y), row.passes)
            << "kind " << row.kind << ": " << row.how;
        if (!row.passes) continue;
        EXPECT_EQ(x, row.px) << "kind " << row.kind << ": " << row.how;
        EXPECT_EQ(y, row.py) << "kind " << row.kind << ": " << row.how;
    }
    PoleScreenY = savedPole;
}

// DrawStars over a small catalogue of one zone made in the test, and an on-demand file that is
// only ever asked for.
class StarWalk : public StarFilters {
protected:
    void SetUp() override {
        StarFilters::SetUp();
        saved_[0] = ZoneMap;
        saved_[1] = ResidentStarIndex;
        saved_[2] = ResidentStars;
        saved_[3] = OnDemandStarIndex;
        ZoneMap = ResidentStarIndex = ResidentStars = OnDemandStarIndex = MemBlock{};
        ASSERT_EQ(AllocBlock(&ZoneMap, 1, kZoneCount, 1), 1);
        std::memset(ZoneMap.Data, 0, kZoneCount);
        static_cast<uint8_t*>(ZoneMap.Data)[7] = 1;
        ASSERT_EQ(AllocBlock(&ResidentStarIndex, 1, kZoneCount * sizeof(ZoneSpan16), 1), 1);
        std::memset(ResidentStarIndex.Data, 0, ResidentStarIndex.Size);
        ASSERT_EQ(AllocBlock(&OnDemandStarIndex, 1, kZoneCount * sizeof(ZoneSpan32), 1), 1);
        std::memset(OnDemandStarIndex.Data, 0, OnDemandStarIndex.Size);
        static_cast<ZoneSpan32*>(OnDemandStarIndex.Data)[7] = {0, 5};
        opens = 0;
        SetCheckOnHDOpenDrawProc([](const char*, int) {
            ++opens;
            return -1;
        });
        ResetMissingFileBeeps();
        state_.View.StarLabelMode = 0;
    }
    void TearDown() override {
        sky_host::Install();
        ResetMissingFileBeeps();
        for (MemBlock* b : {&ZoneMap, &ResidentStarIndex, &ResidentStars, &OnDemandStarIndex}) FreeBlock(b);
        ZoneMap = saved_[0];
        ResidentStarIndex = saved_[1];
        ResidentStars = saved_[2];
        OnDemandStarIndex = saved_[3];
        StarFilters::TearDown();
    }
    void Catalogue(const std::vector<StarRecord>& stars) {
        ASSERT_EQ(AllocBlock(&ResidentStars, 1, static_cast<uint32_t>(stars.size() * sizeof(StarRecord)), 1), 1);
        std::memcpy(ResidentStars.Data, stars.data(), ResidentStars.Size);
        static_cast<ZoneSpan16*>(ResidentStarIndex.Data)[7] = {0, static_cast<uint16_t>(stars.size())};
    }
    uint32_t Drawn() {
        ResetFrameCounters();
        DrawStars(0, 0, 0);
        return FrameCounters[kStarsDrawn];
    }
    static inline int opens = 0;

private:
    MemBlock saved_[4]{};
};

TEST_F(StarWalk, SubsetsAndTheFaintEnd) {
    // Brightest first, as the zones are sorted; bit 4 of the last byte is the FK5 flag.
    StarRecord fk5NoYale = Star(0, 0, 30, 5, 2), yale = Star(0, 0, 40, 5, 2), both = Star(0, 0, 50, 5, 2),
               neither = Star(0, 0, 60, 5, 2);
    fk5NoYale.SizeAndMarks = 0x10;
    yale.Yale = 1708;
    both.Yale = 7001;
    both.SizeAndMarks = 0x10;
    Catalogue({fk5NoYale, yale, both, neither});
    struct Row {
        uint8_t subset, faintest;
        uint32_t drawn;
    } rows[] = {
        {0, 80, 4}, {1, 80, 2}, {2, 80, 2}, {0, 50, 3}, {0, 49, 2}, {2, 40, 1}, {1, 40, 1},
    };
    for (const Row& row : rows) {
        state_.View.StarSubset = row.subset;
        state_.View.StarMagCodeMax = row.faintest;
        EXPECT_EQ(Drawn(), row.drawn) << "subset " << +row.subset << ", faintest code " << +row.faintest;
    }
}

TEST_F(StarWalk, WhenTheOnDemandFileIsAskedFor) {
    Catalogue({Star(0, 0, 30, 5, 2)});
    struct Row {
        uint8_t faintest;
        int32_t zoomRadius;
        uint16_t faintLimitByZoom;
        int opened;
    } rows[] = {
        {80, 5000, 0, 0}, {90, 5000, 0, 0}, {91, 5000, 0, 1}, {91, 100, 0, 1},
        {91, 1800, 1, 0}, {91, 1801, 1, 1}, {90, 5000, 1, 0}, {150, 1000, 1, 0},
    };
    for (const Row& row : rows) {
        state_.View.StarMagCodeMax = row.faintest;
        state_.ZoomRadius = row.zoomRadius;
        state_.View.StarFaintLimitByZoom = row.faintLimitByZoom;
        opens = 0;
        EXPECT_EQ(Drawn(), 1u);
        EXPECT_EQ(opens, row.opened) << "faintest code " << +row.faintest << ", zoom radius " << row.zoomRadius
                                     << ", limit by zoom " << row.faintLimitByZoom;
    }
}

}  // namespace
