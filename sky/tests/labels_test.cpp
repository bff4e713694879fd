// The label engine's placement on its grid of 4 x 4-pixel cells.
#include <algorithm>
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

namespace {

// An 8-bit section of the library palette's first colours, white, with a DC on it.
struct Canvas {
    win32::HDC dc = win32::CreateCompatibleDC(nullptr);
    win32::HBITMAP bitmap = nullptr;
    uint8_t* bits = nullptr;
    int width, height;
    Canvas(int w, int h) : width(w), height(h) {
        struct {
            win32::BITMAPINFOHEADER header;
            win32::RGBQUAD colours[256];
        } info{};
        info.header = {40, w, -h, 1, 8, win32::BI_RGB, 0, 0, 0, 0, 0};
        for (int i = 0; i < 256; ++i) info.colours[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 0};
        void* pixels = nullptr;
        bitmap = win32::CreateDIBSection(dc, reinterpret_cast<win32::BITMAPINFO*>(&info), win32::DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<uint8_t*>(pixels);
        std::memset(bits, 0, static_cast<size_t>(w) * h);
        win32::SelectObject(dc, bitmap);
    }
    ~Canvas() {
        win32::DeleteDC(dc);
        win32::DeleteObject(bitmap);
    }
    uint8_t At(int x, int y) const { return bits[y * width + x]; }
};

TEST(Labels, LeaderLineOfTheWorkedExample) {
    // The first label of the worked example moved 12 pixels down: a line from (41, 44) to (43, 48),
    // 4 pixels short of each end along its major axis.
    Canvas canvas(80, 80);
    ASSERT_NE(canvas.bits, nullptr);
    ASSERT_EQ(DrawLeaderLine(canvas.dc, 40, 40, 44, 52, 200), 1);
    win32::GdiFlush();
    EXPECT_NE(canvas.At(41, 44), 0);
    EXPECT_EQ(canvas.At(40, 40), 0);
    EXPECT_EQ(canvas.At(44, 52), 0);
    EXPECT_EQ(DrawLeaderLine(canvas.dc, 40, 40, 45, 49, 200), 0);  // shorter than 10 pixels
}

TEST(Labels, RichTextOfTwoLinesInTwoFonts) {
    ASSERT_EQ(LabelsCreateFonts(), 1);
    Canvas canvas(64, 64);
    LabelRecord r{};
    r.Font = 1;
    r.Rich = 1;
    uint16_t at = 0;
    r.Text[at++] = 'A';
    AppendLabelControl(r.Text, 5, 4, 0, &at);
    r.Text[at++] = 'B';
    int width = 0, height = 0, first = 0;
    MeasureRichLabel(canvas.dc, r, &width, &height, &first);
    win32::SIZE a{}, b{};
    win32::SelectObject(canvas.dc, LabelFont(1));
    win32::GetTextExtentPoint32(canvas.dc, "A", 1, &a);
    win32::SelectObject(canvas.dc, LabelFont(4));
    win32::GetTextExtentPoint32(canvas.dc, "B", 1, &b);
    EXPECT_EQ(width, std::max(a.cx, b.cx) + 3);
    EXPECT_EQ(height, a.cy + b.cy);
    EXPECT_EQ(first, a.cy);
    LabelsDeleteFonts();
}

TEST(Labels, DrawnLabelsAndTheOnesLeftOut) {
    ASSERT_EQ(LabelsCreateFonts(), 1);
    Canvas canvas(200, 120);
    ASSERT_EQ(LabelsInit(200, 120), 1);
    CurrentLabel = {};
    CurrentLabel.Group = 0;
    CurrentLabel.Font = 1;
    CurrentLabel.Colour = 200;
    CurrentLabel.X = 20;
    CurrentLabel.Y = 40;
    std::strcpy(CurrentLabel.Text, "Vega");
    ASSERT_EQ(LabelsAdd(), 1);
    CurrentLabel.Y = 0;  // an anchor on the top edge is not drawn
    CurrentLabel.X = 120;
    ASSERT_EQ(LabelsAdd(), 1);
    ASSERT_EQ(LabelsDrawAll(canvas.dc, nullptr, 1, -1, -1), 1);
    win32::GdiFlush();
    int inkAbove = 0, inkRight = 0;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            if (!canvas.At(x, y)) continue;
            if (x >= 20 && x < 80 && y < 40 && y > 25) ++inkAbove;  // text sits on its anchor
            if (x >= 100) ++inkRight;
        }
    EXPECT_GT(inkAbove, 10);
    EXPECT_EQ(inkRight, 0);
    LabelsFree();
    LabelsDeleteFonts();
}

}  // namespace
