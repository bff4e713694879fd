// The label engine's placement on its grid of 4 x 4-pixel cells.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/engine.h"

namespace {

using namespace sky;

TEST(Labels, WorkedExampleOfTwoLabelsAtOneAnchor) {
    // Two labels one cell wide and three cells high, both anchored at pixel (40, 40), cell (10, 10).
    const int gw = 50, gh = 50;
    std::vector<uint8_t> grid(gw * gh, 0);
    int cx, cy;
    ASSERT_EQ(FindFreePlace(gw, gh, 10, 10, 1, 3, grid.data(), &cx, &cy), 1);
    EXPECT_EQ(cx, 11);
    EXPECT_EQ(cy, 13);  // cells (11, 13) to (11, 15): drawn at pixel (44, 52)
    MarkOccupied(gw, gh, cx, cy, 1, 3, grid.data());
    ASSERT_EQ(FindFreePlace(gw, gh, 10, 10, 1, 3, grid.data(), &cx, &cy), 1);
    EXPECT_EQ(cx, 11);
    EXPECT_EQ(cy, 10);  // offsets 3, 2, 1, 4 and 5 blocked: cells (11, 10) to (11, 12)
}

TEST(Labels, AnchorInTheLastColumnLooksLeft) {
    const int gw = 20, gh = 20;
    std::vector<uint8_t> grid(gw * gh, 0);
    int cx, cy;
    ASSERT_EQ(FindFreePlace(gw, gh, gw - 1, 10, 2, 1, grid.data(), &cx, &cy), 1);
    EXPECT_EQ(cx, gw - 1 - 2 - 2);
}

TEST(Labels, PlacedLabelsNeverOverlap) {
    const int gw = 60, gh = 45;
    std::vector<uint8_t> grid(gw * gh, 0);
    std::mt19937 random(7);
    int placed = 0;
    for (int n = 0; n < 400; ++n) {
        int x = static_cast<int>(random() % gw), y = static_cast<int>(random() % gh);
        int w = 1 + static_cast<int>(random() % 6), h = 1 + static_cast<int>(random() % 3);
        int cx, cy;
        if (!FindFreePlace(gw, gh, x, y, w, h, grid.data(), &cx, &cy)) continue;
        for (int r = cy; r < cy + h; ++r)
            for (int c = cx; c < cx + w; ++c) {
                ASSERT_LT(c, gw);
                ASSERT_GT(r, 0);
                ASSERT_LT(r, gh);
                ASSERT_EQ(grid[r * gw + c], 0) << "label " << n << " overlaps at " << c << "," << r;
            }
        MarkOccupied(gw, gh, cx, cy, w, h, grid.data());
        ++placed;
    }
    EXPECT_GT(placed, 100);
}

TEST(Labels, TheStoreHoldsAThousandLabels) {
    ASSERT_EQ(LabelsInit(800, 800), 1);
    CurrentLabel.Group = 1;
    CurrentLabel.X = 10;
    CurrentLabel.Y = 10;
    std::strcpy(CurrentLabel.Text, "Vega");
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(LabelsAdd(), 1) << i;
    EXPECT_EQ(LabelsAdd(), 0);
    ASSERT_EQ(LabelsReset(800, 800), 1);
    EXPECT_EQ(LabelsAdd(), 1);
    EXPECT_EQ(LabelsReset(0, 800), 0);
    char text[8];
    uint16_t position = 0;
    AppendLabelControl(text, 3, 4, 9, &position);
    AppendLabelControl(text, 4, 4, 9, &position);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(text[1], 4);
    EXPECT_EQ(text[2], 9);
    LabelsFree();
}

}  // namespace
