// Star images pixel by pixel, in both depths and row orders, at every raster edge.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/star_images.h"
#include "sky/tests/small_raster.h"

namespace sky_test {

namespace {

// The published patterns, row 0 at the top, from pattern column 1; and the box anchors.
const std::vector<std::vector<std::string>> kPatterns = {
    {"....3....", "....2....", "...121...", "..10001..", "322000223", "..10001..", "...121...", "....2....",
     "....3...."},
    {"....3....", "....2....", "...313...", "..30003..", "321000123", "..30003..", "...313...", "....2....",
     "....3...."},
    {"...3...", "...2...", "..212..", "3210123", "..212..", "...2...", "...3..."},
    {"..3..", ".212.", "31013", ".212.", "..3.."},
    {"313", "111", "313"},
    {"11", "11"},
    {".3.", "303", ".3."},
};
// Column anchor, then row anchor. For class 0 the middle is character 4 of row 4, so it lands at X
// = x - 5 + 4 + 1 = x and Y = y - 5 + 4 = y - 1, one row above the given point.
const int kAnchor[7][2] = {{5, 5}, {5, 5}, {4, 4}, {3, 3}, {1, 1}, {1, 1}, {1, 1}};

constexpr int kColour = 17;

// Shade k of colour 17 is palette index 100 + k, laid out in bytes 0, 2, 4 and 6 of its row.
class StarImages : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    void SetUp() override {
        saved_ = SpectralColours;
        savedMap_.assign(RasterContext.ColourMap, RasterContext.ColourMap + 256);
        // The filler 1 and the 250 in the odd bytes are outside 100 to 103, so a read from a wrong
        // row or byte shows up as '?' in the picture.
        table_.assign(7 * kStarColourRows, 1);
        for (int k = 0; k < 7; ++k) table_[kColour * 7 + k] = static_cast<uint8_t>(k % 2 ? 250 : 100 + k / 2);
        SpectralColours = {};
        // The block only borrows the vector's memory. TearDown puts the old block back before the
        // fixture, and table_ with it, is destroyed.
        SpectralColours.Data = table_.data();
        SpectralColours.Size = static_cast<uint32_t>(table_.size());
    }
    void TearDown() override {
        SpectralColours = saved_;
        std::memcpy(RasterContext.ColourMap, savedMap_.data(), 256);
    }
    // Drawn shades pass through ColourMap; with the identity in place the raster shows the table's
    // bytes unchanged.
    static void IdentityMap() {
        for (int i = 0; i < 256; ++i) RasterContext.ColourMap[i] = static_cast<uint8_t>(i);
    }
    // Builds the picture without the library. The clip leaves out column left and row top but
    // includes right and bottom. It is also the sole guard on the indexing below, so left and top
    // must be at least -1, and right and bottom must lie inside the raster.
    static std::string Expected(int width, int height, int sizeClass, int x, int y, int left, int top, int right,
                                int bottom) {
        std::vector<std::string> rows(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
        const auto& p = kPatterns[static_cast<size_t>(sizeClass)];
        for (size_t r = 0; r < p.size(); ++r)
            for (size_t c = 0; c < p[r].size(); ++c) {
                // The pattern strings start at pattern column 1, hence the + 1; rows start at 0
                // and need none.
                int X = x - kAnchor[sizeClass][0] + static_cast<int>(c) + 1;
                int Y = y - kAnchor[sizeClass][1] + static_cast<int>(r);
                if (p[r][c] != '.' && left < X && X <= right && top < Y && Y <= bottom)
                    rows[static_cast<size_t>(Y)][static_cast<size_t>(X)] = p[r][c];
            }
        std::string s;
        for (auto& r : rows) (s += r) += '\n';
        return s;
    }
    // Turns palette indices 100 to 103 back into the pattern digits 0 to 3, so the result can be
    // compared with Expected directly.
    static std::string Shown(const SmallRaster& raster) {
        return raster.Picture([](int v) { return v == 0 ? '.' : v >= 100 && v <= 103 ? char('0' + v - 100) : '?'; });
    }

    MemBlock saved_{};
    std::vector<uint8_t> table_, savedMap_;
};

TEST_P(StarImages, EveryClassInsideAndAtEachEdge) {
    const auto [bits, bottomUp] = GetParam();
    IdentityMap();
    const int w = 16, h = 14;
    // The middle, then points on or near each edge. At {0, 7} the centre column of class 0 falls
    // on X = 0, which the clip leaves out, so only its right arm remains.
    const int places[][2] = {{7, 7}, {1, 1}, {0, 7}, {w - 1, 7}, {7, 0}, {7, h - 1}, {2, h - 2}, {w - 2, 3}};
    for (int sizeClass = 0; sizeClass < 7; ++sizeClass)
        for (auto& at : places) {
            // A fresh raster for each of the 56 drawings keeps pixels of the previous star out of
            // the comparison.
            SmallRaster raster(w, h, bits, bottomUp);
            DrawStarImage(0, 0, w - 1, h - 1, at[0], at[1], static_cast<int16_t>(sizeClass), kColour);
            ASSERT_EQ(Shown(raster), Expected(w, h, sizeClass, at[0], at[1], 0, 0, w - 1, h - 1))
                << "class " << sizeClass << " at " << at[0] << "," << at[1];
        }
}

TEST_P(StarImages, AnInnerClipRectangle) {
    const auto [bits, bottomUp] = GetParam();
    IdentityMap();
    SmallRaster raster(16, 14, bits, bottomUp);
    // The star covers columns 3 to 11 and rows 2 to 10; the clip keeps columns 6 to 9 and rows 5
    // to 8, cutting it on four sides.
    DrawStarImage(5, 4, 9, 8, 7, 7, 0, kColour);
    EXPECT_EQ(Shown(raster), Expected(16, 14, 0, 7, 7, 5, 4, 9, 8));
}

TEST_P(StarImages, SmallestClassAtTheCorner) {
    const auto [bits, bottomUp] = GetParam();
    IdentityMap();
    SmallRaster raster(5, 3, bits, bottomUp);
    DrawStarImage(0, 0, 4, 2, 1, 1, 5, kColour);
    // The 2 by 2 block covers columns 1 and 2 of rows 0 and 1, and row 0 is lost to the exclusive
    // top. The picture is spelled out so that this rule is also checked apart from Expected.
    EXPECT_EQ(Shown(raster), ".....\n.11..\n.....\n");
}

TEST_P(StarImages, NothingForUnknownClassesColoursOrMisses) {
    const auto [bits, bottomUp] = GetParam();
    IdentityMap();
    SmallRaster raster(10, 10, bits, bottomUp);
    // A star at (-50, -50) has no pixel inside the clip, so this yields a blank picture.
    const std::string empty = Expected(10, 10, 5, -50, -50, 0, 0, 9, 9);
    // Class 7 and row kStarColourRows are the first values past their ranges. The six calls share
    // one raster, so a stray pixel from any of them fails the single check.
    DrawStarImage(0, 0, 9, 9, 5, 5, 7, kColour);
    DrawStarImage(0, 0, 9, 9, 5, 5, -1, kColour);
    DrawStarImage(0, 0, 9, 9, 5, 5, 0, kStarColourRows);
    DrawStarImage(0, 0, 9, 9, 5, 5, 0, -3);
    DrawStarImage(0, 0, 9, 9, 40, 5, 0, kColour);
    DrawStarImage(0, 0, 9, 9, 5, -40, 0, kColour);
    EXPECT_EQ(Shown(raster), empty);
}

TEST_P(StarImages, AClipLargerThanTheRasterStaysInside) {
    const auto [bits, bottomUp] = GetParam();
    IdentityMap();
    SmallRaster raster(6, 6, bits, bottomUp);
    DrawStarImage(-100, -100, 100, 100, 3, 3, 0, kColour);
    // As left and top are exclusive, -1 admits column 0 and row 0. The star spans columns -1 to 7
    // and rows -2 to 6, so it overhangs the raster on four sides.
    EXPECT_EQ(Shown(raster), Expected(6, 6, 0, 3, 3, -1, -1, 5, 5));
}

// Two depths times two row orders: each TEST_P above runs four times.
INSTANTIATE_TEST_SUITE_P(DepthsAndRowOrders, StarImages,
                         ::testing::Combine(::testing::Values(8, 16), ::testing::Bool()));

TEST(StarImageShades, ThroughTheColourMapAndTheRgb565Table) {
    std::vector<uint8_t> table(7 * kStarColourRows, 0);
    // Shade k is read from byte 2k, so the shades here are 40, 42, 44 and 46. The odd bytes differ
    // from them, and a read of byte 1 for shade 1 would give 41.
    for (int k = 0; k < 7; ++k) table[3 * 7 + k] = static_cast<uint8_t>(40 + k);
    MemBlock saved = SpectralColours;
    SpectralColours = {};
    SpectralColours.Data = table.data();
    SpectralColours.Size = static_cast<uint32_t>(table.size());
    uint8_t map[256];
    std::memcpy(map, RasterContext.ColourMap, 256);
    for (int i = 0; i < 256; ++i) RasterContext.ColourMap[i] = static_cast<uint8_t>(i);
    RasterContext.ColourMap[40] = 0;    // the core maps to palette index 0
    RasterContext.ColourMap[46] = 150;  // the rim to 150
    {
        SmallRaster raster(5, 5, 16);
        DrawStarImage(0, 0, 4, 4, 2, 2, 4, 3);  // class 4: core ring "313/111/313"
        uint16_t core, rim;
        // Rows go down in memory in a bottom-up raster, so row 2 starts two rows of 5 pixels by 2
        // bytes before FirstRow, and column 3 adds 6 bytes.
        std::memcpy(&core, RasterContext.FirstRow - 2 * 5 * 2 + 3 * 2, 2);  // (3, 2): shade 1
        std::memcpy(&rim, RasterContext.FirstRow - 1 * 5 * 2 + 2 * 2, 2);   // (2, 1): shade 3
        EXPECT_EQ(core, PaletteRgb565[42]);
        EXPECT_EQ(rim, PaletteRgb565[150]);
        EXPECT_EQ(PaletteRgb565[0], 0xFFFF);
    }
    {
        SmallRaster raster(5, 5, 8);
        DrawStarImage(0, 0, 4, 4, 2, 2, 6, 3);  // class 6 uses shades 0 and 3
        EXPECT_EQ(raster.At(3, 2), 0);  // shade 0 -> mapped to index 0
        EXPECT_EQ(raster.At(2, 2), 150);
    }
    {
        // In 8 bits a pixel drawn with index 0 equals an untouched one. In 16 bits index 0 is
        // stored as 0xFFFF while the raster starts as zeros, so this pass proves the centre was
        // drawn.
        SmallRaster raster(5, 5, 16);
        DrawStarImage(0, 0, 4, 4, 2, 2, 6, 3);
        uint16_t centre;
        std::memcpy(&centre, RasterContext.FirstRow - 2 * 5 * 2 + 3 * 2, 2);
        EXPECT_EQ(centre, 0xFFFF);
    }
    // The checks above are EXPECT, not ASSERT, so this restore is reached after a failure too;
    // otherwise SpectralColours would keep pointing at the local table.
    std::memcpy(RasterContext.ColourMap, map, 256);
    SpectralColours = saved;
}

}  // namespace

}  // namespace sky_test
