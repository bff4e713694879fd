// The label engine's placement on its grid of 4 x 4-pixel cells.
#include <algorithm>
#include <cmath>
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
    // Narrow labels, and wide ones whose rows are tested several cells at a time.
    for (int widest : {6, 24}) {
        const int gw = 60, gh = 45;
        std::vector<uint8_t> grid(gw * gh, 0);
        std::mt19937 random(7);
        int placed = 0;
        for (int n = 0; n < 400; ++n) {
            int x = static_cast<int>(random() % gw), y = static_cast<int>(random() % gh);
            int w = 1 + static_cast<int>(random() % widest), h = 1 + static_cast<int>(random() % 3);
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
        EXPECT_GT(placed, widest == 6 ? 100 : 30);
    }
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

struct Leader {
    int colour, x1, y1, x2, y2;
};
std::vector<Leader> gLeaders;

bool OnLeader(int colour, int x, int y) {
    for (const Leader& l : gLeaders) {
        if (l.colour != colour) continue;
        const double dx = l.x2 - l.x1, dy = l.y2 - l.y1, length = std::hypot(dx, dy);
        const double t = std::clamp(((x - l.x1) * dx + (y - l.y1) * dy) / (length * length), 0.0, 1.0);
        if (std::hypot(l.x1 + t * dx - x, l.y1 + t * dy - y) <= 1.5) return true;
    }
    return false;
}

// The ink of labels placed in a crowd, plain and rich, each in a colour of its own (leader lines
// left out): no two labels' boxes of ink overlap or touch.
TEST(Labels, CrowdedLabelsKeepApart) {
    ASSERT_EQ(LabelsCreateFonts(), 1);
    Canvas canvas(200, 120);
    ASSERT_EQ(LabelsInit(200, 120), 1);
    std::mt19937 random(11);
    const char* names[] = {"Azha", "Al Naymat", "Rana", "Zaurak", "Beid", "Keid", "Sceptrum", "Angetenar"};
    const int count = 40;
    for (int n = 0; n < count; ++n) {
        CurrentLabel = {};
        CurrentLabel.Group = 4;
        CurrentLabel.Class = 4;
        CurrentLabel.Font = 1;
        CurrentLabel.Colour = static_cast<uint8_t>(10 + n);
        CurrentLabel.X = static_cast<int16_t>(40 + random() % 100);
        CurrentLabel.Y = static_cast<int16_t>(30 + random() % 60);
        std::strcpy(CurrentLabel.Text, names[n % 8]);
        if (n % 3 == 0) {
            // A Bayer designation: a Greek letter in font 5, back to the label's font, then the
            // constellation.
            const char bayer[] = {3, 5, 60, 'a', 8, 'O', 'r', 'i', 0};
            std::memcpy(CurrentLabel.Text, bayer, sizeof bayer);
            CurrentLabel.Rich = 1;
        }
        ASSERT_EQ(LabelsAdd(), 1);
    }
    win32::RGBQUAD colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 0};
    gLeaders.clear();
    LabelObserver observer{nullptr, [](const LabelRecord& r, int toX, int toY) {
                               gLeaders.push_back({r.Colour, r.X, r.Y, toX, toY});
                           }};
    LabelPlacements = &observer;
    ASSERT_EQ(LabelsDrawAll(canvas.dc, colours, 1, -1, -1), 1);
    LabelPlacements = nullptr;
    win32::GdiFlush();
    struct Box {
        int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    } boxes[count];
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const int n = canvas.At(x, y) - 10;
            if (n < 0 || n >= count || OnLeader(n + 10, x, y)) continue;
            Box& b = boxes[n];
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        }
    int drawn = 0;
    for (int a = 0; a < count; ++a) {
        if (boxes[a].right < 0) continue;
        ++drawn;
        for (int b = a + 1; b < count; ++b) {
            if (boxes[b].right < 0) continue;
            // A gap of at least one pixel between the two boxes, across or down.
            const bool apart = boxes[a].right + 1 < boxes[b].left || boxes[b].right + 1 < boxes[a].left ||
                               boxes[a].bottom + 1 < boxes[b].top || boxes[b].bottom + 1 < boxes[a].top;
            EXPECT_TRUE(apart) << names[a % 8] << " " << a << " and " << names[b % 8] << " " << b;
        }
    }
    EXPECT_GT(drawn, 10);
    LabelsFree();
    LabelsDeleteFonts();
}

}  // namespace

namespace {

// What the engine placed during a draw, through its observer.
struct Placed {
    int16_t x, y;
    uint8_t group, cls;
    int cellX, cellY, w, h;
};
struct Led {
    int16_t x, y;
    int toX, toY;
};
std::vector<Placed> placed;
std::vector<Led> led;
LabelObserver recorder{[](const LabelRecord& r, int cx, int cy, int w, int h) {
                           placed.push_back({r.X, r.Y, r.Group, r.Class, cx, cy, w, h});
                       },
                       [](const LabelRecord& r, int toX, int toY) {
                           led.push_back({r.X, r.Y, toX, toY});
                       }};

class LabelDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(LabelsCreateFonts(), 1);
        placed.clear();
        led.clear();
        LabelPlacements = &recorder;
    }
    void TearDown() override {
        LabelPlacements = nullptr;
        LabelsFree();
        LabelsDeleteFonts();
    }
    static void Queue(uint8_t group, uint8_t cls, int16_t x, int16_t y, const char* text,
                      uint8_t font = 2, uint8_t colour = 200) {
        CurrentLabel = {};
        CurrentLabel.Group = group;
        CurrentLabel.Class = cls;
        CurrentLabel.X = x;
        CurrentLabel.Y = y;
        CurrentLabel.Font = font;
        CurrentLabel.Colour = colour;
        std::strcpy(CurrentLabel.Text, text);
        ASSERT_EQ(LabelsAdd(), 1);
    }
    // The text's size in cells of 4 x 4 pixels, rounded up.
    static void Cells(win32::HDC dc, uint8_t font, const char* text, int* w, int* h) {
        win32::SIZE s{};
        win32::SelectObject(dc, LabelFont(font));
        win32::GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &s);
        *w = (s.cx + 3) / 4;
        *h = (s.cy + 3) / 4;
    }
};

TEST_F(LabelDraw, ClassAndGroupFiltersChooseTheLabels) {
    Canvas canvas(400, 200);
    ASSERT_EQ(LabelsInit(400, 200), 1);
    // Anchors far apart, so that every label finds a place; x tells them apart.
    Queue(1, 5, 20, 60, "B");  // the group's first label is of another class than its later ones
    Queue(1, 2, 80, 60, "A");
    Queue(1, 2, 140, 60, "C");
    Queue(2, 5, 200, 60, "D");
    Queue(3, 2, 260, 60, "E");
    struct Row {
        int16_t classFilter, groupFilter;
        std::vector<int16_t> drawn;  // anchor x of the drawn labels, in drawing order
    } rows[] = {
        {-1, -1, {20, 80, 140, 200, 260}},
        {2, -1, {80, 140, 260}},
        {5, -1, {20, 200}},
        {-1, 2, {200}},
        {-1, 1, {20, 80, 140}},
        {2, 1, {80, 140}},
        {5, 3, {}},
        {7, -1, {}},
    };
    for (const Row& row : rows) {
        placed.clear();
        ASSERT_EQ(LabelsDrawAll(canvas.dc, nullptr, 1, row.classFilter, row.groupFilter), 1);
        std::vector<int16_t> drawn;
        for (const Placed& p : placed) drawn.push_back(p.x);
        EXPECT_EQ(drawn, row.drawn) << "class " << row.classFilter << ", group " << row.groupFilter;
    }
}

TEST_F(LabelDraw, GroupZeroStaysAtItsAnchorOverOccupiedCells) {
    Canvas canvas(200, 120);
    ASSERT_EQ(LabelsInit(200, 120), 1);
    win32::SIZE text{};
    win32::SelectObject(canvas.dc, LabelFont(2));
    win32::GetTextExtentPoint32(canvas.dc, "Vega", 4, &text);
    // Both drawn at pixel (40, 40): their cells are the text's, from column 40 / 4 and from the
    // row of its top, (40 - height) / 4.
    const int blockX = 40 / 4, blockY = (40 - text.cy) / 4;
    Queue(0, 0, 40, 40, "Vega");
    Queue(0, 0, 40, 40, "Vega");
    // A group-1 label that, on a free grid, takes exactly the group-0 block (found by the search
    // from its anchor cell (9, 7 - h)), which it must avoid.
    Queue(1, 0, 37, 28, "Vega");
    ASSERT_EQ(LabelsDrawAll(canvas.dc, nullptr, 1, -1, -1), 1);
    ASSERT_EQ(placed.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(placed[i].cellX, blockX) << i;
        EXPECT_EQ(placed[i].cellY, blockY) << i;
    }
    const Placed& block = placed[0];
    const Placed& moved = placed[2];
    EXPECT_EQ(moved.group, 1);
    const bool apart = moved.cellX + moved.w <= blockX || moved.cellX >= blockX + block.w ||
                       moved.cellY + moved.h <= blockY || moved.cellY >= blockY + block.h;
    EXPECT_TRUE(apart) << "group 1 at " << moved.cellX << "," << moved.cellY;
}

TEST_F(LabelDraw, MonochromeDrawsInTheGreyOnly) {
    // The canvas's palette entry i is (red 255 - i, green i, blue i): grey 128 is nearest to 128.
    Canvas canvas(200, 120);
    ASSERT_EQ(LabelsInit(200, 120), 1);
    Queue(0, 0, 20, 40, "Vega", 2, 200);
    CurrentLabel = {};
    CurrentLabel.Group = 0;
    CurrentLabel.X = 20;
    CurrentLabel.Y = 90;
    CurrentLabel.Font = 2;
    CurrentLabel.Colour = 200;
    CurrentLabel.Rich = 1;
    uint16_t at = 0;
    CurrentLabel.Text[at++] = 'A';
    AppendLabelControl(CurrentLabel.Text, 2, 0, 60,
                       &at);  // a colour change, not taken in monochrome
    CurrentLabel.Text[at++] = 'B';
    AppendLabelControl(CurrentLabel.Text, 8, 0, 0, &at);  // back to the label's own colour
    CurrentLabel.Text[at++] = 'C';
    ASSERT_EQ(LabelsAdd(), 1);
    ASSERT_EQ(LabelsDrawMono(canvas.dc, 128, 1, -1, -1), 1);
    win32::GdiFlush();
    int grey = 0, other = 0, plain = 0, rich = 0;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const uint8_t p = canvas.At(x, y);
            if (!p) continue;
            (p == 128 ? grey : other) += 1;
            (y < 60 ? plain : rich) += 1;
        }
    EXPECT_GT(plain, 10);
    EXPECT_GT(rich, 10);
    EXPECT_EQ(other, 0) << grey << " grey pixels";
    // Monochrome ends with the call: the colour table's entry 200, (55, 200, 200), is entry 200.
    Canvas coloured(200, 120);
    win32::RGBQUAD table[256]{};
    table[200] = {200, 200, 55, 0};
    table[60] = {60, 60, 195, 0};
    ASSERT_EQ(LabelsDrawAll(coloured.dc, table, 1, -1, 0), 1);
    win32::GdiFlush();
    int own = 0, changed = 0, wrong = 0;
    for (int y = 0; y < coloured.height; ++y)
        for (int x = 0; x < coloured.width; ++x) {
            const uint8_t p = coloured.At(x, y);
            if (!p) continue;
            if (p == 200)
                ++own;
            else if (p == 60)
                ++changed;
            else
                ++wrong;
        }
    EXPECT_GT(own, 20);
    EXPECT_GT(changed, 3);  // the B
    EXPECT_EQ(wrong, 0);
}

TEST_F(LabelDraw, EveryNewLineControlStartsALine) {
    // "A", a control with font byte 4 and colour byte 9 where it takes them, "B".
    Canvas canvas(64, 64);
    win32::SIZE a{}, b1{}, b4{};
    win32::SelectObject(canvas.dc, LabelFont(1));
    win32::GetTextExtentPoint32(canvas.dc, "A", 1, &a);
    win32::GetTextExtentPoint32(canvas.dc, "B", 1, &b1);
    win32::SelectObject(canvas.dc, LabelFont(4));
    win32::GetTextExtentPoint32(canvas.dc, "B", 1, &b4);
    ASSERT_NE(b1.cy, b4.cy);
    struct Row {
        uint8_t control;
        bool newLine, boldB;
    } rows[] = {
        {1, false, true}, {2, false, false}, {3, false, true}, {4, true, false},
        {5, true, true},  {6, true, false},  {7, true, true},  {8, false, false},
    };
    for (const Row& row : rows) {
        LabelRecord r{};
        r.Font = 1;
        r.Rich = 1;
        uint16_t at = 0;
        r.Text[at++] = 'A';
        AppendLabelControl(r.Text, row.control, 4, 9, &at);
        r.Text[at++] = 'B';
        const win32::SIZE& b = row.boldB ? b4 : b1;
        // One piece is its extent plus 3 pixels; lines stack, pieces of one line add up.
        const int width = row.newLine ? std::max(a.cx, b.cx) + 3 : a.cx + 3 + b.cx + 3;
        const int height = row.newLine ? a.cy + b.cy : std::max(a.cy, b.cy);
        int w = 0, h = 0, first = 0;
        MeasureRichLabel(canvas.dc, r, &w, &h, &first);
        EXPECT_EQ(w, width) << "control " << +row.control;
        EXPECT_EQ(h, height) << "control " << +row.control;
    }
}

TEST_F(LabelDraw, ControlSevenDrawsAsANewLineThenAColourChange) {
    // Control 7 with font byte 0 is the same as control 4 then control 2: the same pixels.
    const auto draw = [](bool seven, std::vector<uint8_t>* pixels) {
        Canvas canvas(100, 100);
        ASSERT_EQ(LabelsInit(100, 100), 1);
        CurrentLabel = {};
        CurrentLabel.Group = 0;
        CurrentLabel.X = 20;
        CurrentLabel.Y = 30;
        CurrentLabel.Font = 4;
        CurrentLabel.Colour = 200;
        CurrentLabel.Rich = 1;
        uint16_t at = 0;
        CurrentLabel.Text[at++] = 'A';
        if (seven) {
            AppendLabelControl(CurrentLabel.Text, 7, 0, 60, &at);
        } else {
            AppendLabelControl(CurrentLabel.Text, 4, 0, 0, &at);
            AppendLabelControl(CurrentLabel.Text, 2, 0, 60, &at);
        }
        CurrentLabel.Text[at++] = 'B';
        ASSERT_EQ(LabelsAdd(), 1);
        win32::RGBQUAD table[256]{};
        table[200] = {200, 200, 55, 0};
        table[60] = {60, 60, 195, 0};
        ASSERT_EQ(LabelsDrawAll(canvas.dc, table, 1, -1, -1), 1);
        win32::GdiFlush();
        pixels->assign(canvas.bits, canvas.bits + 100 * 100);
    };
    std::vector<uint8_t> seven, fourThenTwo;
    draw(true, &seven);
    draw(false, &fourThenTwo);
    EXPECT_GT(std::count(seven.begin(), seven.end(), 60), 3);
    EXPECT_TRUE(seven == fourThenTwo);
}

TEST_F(LabelDraw, LeaderLinesEndAtTheLabelsNearSide) {
    Canvas canvas(200, 120);
    ASSERT_EQ(LabelsInit(200, 120), 1);
    // In the middle the label goes right of its anchor and the line ends at its left edge; in
    // the last column (cell 49 of 50) it goes left and the line ends at its right edge.
    Queue(1, 0, 60, 60, "Vega");
    Queue(1, 0, 197, 60, "Vega");
    ASSERT_EQ(LabelsDrawAll(canvas.dc, nullptr, 1, -1, -1), 1);
    ASSERT_EQ(placed.size(), 2u);
    ASSERT_EQ(led.size(), 2u) << "cells high " << placed[0].h;
    EXPECT_GT(4 * placed[0].cellX, 60);
    EXPECT_LT(4 * placed[1].cellX, 197);
    for (int i = 0; i < 2; ++i) {
        const Placed& p = placed[i];
        // A plain label is drawn with its bottom on the row under its cells.
        const int drawnX = 4 * p.cellX, drawnY = 4 * (p.cellY + p.h);
        EXPECT_EQ(led[i].toX, i == 0 ? drawnX : drawnX + 4 * p.w) << i;
        EXPECT_EQ(led[i].toY, drawnY) << i;
    }
}

TEST(Labels, LeaderLineStopsFourPixelsShortOfItsEnd) {
    // From (40, 40) to (44, 52): n = 12, the line runs from (41, 44) to (43, 48) and no further.
    Canvas canvas(80, 80);
    ASSERT_EQ(DrawLeaderLine(canvas.dc, 40, 40, 44, 52, 200), 1);
    win32::GdiFlush();
    int inside = 0, outside = 0, lastRows = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            if (!canvas.At(x, y)) continue;
            (x >= 41 && x <= 43 && y >= 44 && y <= 48 ? inside : outside) += 1;
            if (y >= 47) ++lastRows;
        }
    EXPECT_GE(inside, 4);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(lastRows, 0);
}

}  // namespace
