#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "framework/transitions.h"
#include "platform/win32/kernel.h"

using namespace framework;
using namespace win32;

namespace {

// A top-down 8-bit DIB in a memory context, its pixels read from memory.
struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    uint8_t* bits = nullptr;
    int width, height, stride;
    Canvas(int w, int h) : width(w), height(h), stride((w + 3) & ~3) {
        std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
        info->bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
        for (int i = 0; i < 256; ++i) info->bmiColors[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), 0, 0};
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        previous = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    uint8_t At(int x, int y) const { return bits[y * stride + x]; }
    void Fill(uint8_t v) { std::memset(bits, v, static_cast<size_t>(stride) * height); }
};

class Transitions : public ::testing::Test {
protected:
    void SetUp() override { SetSteppingClock(1000, 7); }
    void TearDown() override { SetRealClock(); }
};

}  // namespace

TEST_F(Transitions, EveryEffectEndsWithTheWholeNewPicture) {
    const int margin = 9;
    std::vector<std::pair<int, int>> sizes;
    const int heights[] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 21, 22, 23, 31};
    const int widths[] = {1, 3, 7, 13, 22, 31};
    for (int h : heights)
        for (int w : widths) sizes.push_back({w, h});
    sizes.push_back({640, 480});
    sizes.push_back({640, 7});
    sizes.push_back({5, 480});
    for (auto [w, h] : sizes) {
        Canvas source(w + 2 * margin, h + 2 * margin), destination(w + 2 * margin, h + 2 * margin);
        for (int effect : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 42}) {
            for (int y = 0; y < source.height; ++y)
                for (int x = 0; x < source.width; ++x) source.bits[y * source.stride + x] = static_cast<uint8_t>(1 + (x * 7 + y * 3) % 250);
            destination.Fill(0);
            RunTransition(source.dc, destination.dc, margin, margin, w, h, effect, 60);
            // The dissolve copies whole blocks past the right and bottom edges.
            int reachX = effect == 13 ? margin + (w + 7) / 8 * 8 : margin + w;
            int reachY = effect == 13 ? margin + (h + 7) / 8 * 8 : margin + h;
            for (int y = 0; y < destination.height; ++y)
                for (int x = 0; x < destination.width; ++x) {
                    bool inside = x >= margin && x < margin + w && y >= margin && y < margin + h;
                    bool reach = x >= margin && x < reachX && y >= margin && y < reachY;
                    if (inside) {
                        ASSERT_EQ(destination.At(x, y), source.At(x, y))
                            << "effect " << effect << " size " << w << "x" << h << " at " << x << "," << y;
                    } else if (!reach) {
                        ASSERT_EQ(destination.At(x, y), 0) << "effect " << effect << " size " << w << "x" << h << " outside at " << x << "," << y;
                    }
                }
        }
    }
}

TEST_F(Transitions, AnExistingClipStaysAndLimitsTheReveal) {
    Canvas source(20, 20), destination(20, 20);
    source.Fill(9);
    destination.Fill(0);
    HRGN clip = CreateRectRgn(0, 0, 10, 20);
    SelectClipRgn(destination.dc, clip);
    RunTransition(source.dc, destination.dc, 0, 0, 20, 20, 8, 50);
    EXPECT_EQ(destination.At(5, 5), 9);
    EXPECT_EQ(destination.At(15, 5), 0);
    HRGN after = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetClipRgn(destination.dc, after), 1);
    EXPECT_TRUE(EqualRgn(after, clip));
    DeleteObject(after);
    DeleteObject(clip);
}

TEST(TransitionShapes, EdgeCasesOfTheShapes) {
    struct Case {
        int effect, t, d;
        RECT inside;  // a rectangle that must be covered, or empty
        bool nothing;
    } cases[] = {
        {4, 0, 100, {0, 0, 0, 0}, true},        // opening from the centre starts with nothing
        {4, 100, 100, {0, 0, 9, 7}, false},     // and ends with everything
        {3, 0, 100, {0, 0, 0, 0}, true},        // the frame closing in starts with nothing
        {3, 100, 100, {0, 0, 9, 7}, false},     // and closes completely for odd sizes
        {5, 50, 100, {0, 4, 9, 7}, false},      // wipe up: h t / d = 3 rows at the bottom
        {8, 50, 100, {0, 0, 4, 7}, false},      // wipe right: w t / d = 4 columns
        {1, 100, 100, {0, 0, 9, 7}, false},     // bands of height 7 / 8 = 0: the last band covers
        {2, 100, 100, {0, 0, 9, 7}, false},
        {11, 100, 100, {0, 0, 9, 7}, false},
    };
    for (const Case& c : cases) {
        HRGN r = TransitionRegion(c.effect, 0, 0, 9, 7, c.t, c.d);
        RECT box;
        int kind = GetRgnBox(r, &box);
        if (c.nothing) {
            EXPECT_EQ(kind, NULLREGION) << c.effect;
        } else {
            for (int y = c.inside.top; y < c.inside.bottom; ++y)
                for (int x = c.inside.left; x < c.inside.right; ++x)
                    EXPECT_TRUE(PtInRegion(r, x, y)) << "effect " << c.effect << " at " << x << "," << y;
        }
        DeleteObject(r);
    }
    // Effect 1 at the half: odd bands from the left, even bands from the right.
    HRGN half = TransitionRegion(1, 0, 0, 100, 80, 50, 100);
    EXPECT_TRUE(PtInRegion(half, 0, 0));
    EXPECT_FALSE(PtInRegion(half, 99, 0));
    EXPECT_TRUE(PtInRegion(half, 99, 10));
    EXPECT_FALSE(PtInRegion(half, 0, 10));
    EXPECT_FALSE(PtInRegion(half, 50, 5));
    DeleteObject(half);
    // Any unknown effect behaves as effect 1.
    for (int t : {0, 13, 50, 99, 100}) {
        HRGN a = TransitionRegion(42, 3, 4, 50, 30, t, 100), b = TransitionRegion(1, 3, 4, 50, 30, t, 100);
        EXPECT_TRUE(EqualRgn(a, b)) << t;
        DeleteObject(a);
        DeleteObject(b);
    }
}

// The wipes and corners part-way, each against its rectangle worked out by hand: for
// (L, T, w, h) = (3, 4, 50, 30) at t = 30 of 100, w t / d = 15 and h t / d = 9; exactly that
// rectangle is revealed and nothing more.
TEST(TransitionShapes, WipesAndCornersPartWay) {
    const int L = 3, T = 4, R = 53, B = 34, a = 15, b = 9;
    struct Case {
        int effect, t;
        RECT revealed;
    } cases[] = {
        {5, 1, {0, 0, 0, 0}},               // the first step of a wipe up shows nothing yet
        {5, 30, {L, B - b, R, B}},          // up from the bottom
        {6, 30, {L, B - b, L + a, B}},      // from the bottom-left corner
        {7, 30, {R - a, B - b, R, B}},      // from the bottom-right corner
        {8, 30, {L, T, L + a, B}},          // from the left
        {9, 30, {R - a, T, R, B}},          // from the right
        {10, 30, {L, T, R, T + b}},         // down from the top
        {11, 30, {L, T, L + a, T + b}},     // from the top-left corner
        {12, 30, {R - a, T, R, T + b}},     // from the top-right corner
    };
    for (const Case& c : cases) {
        HRGN r = TransitionRegion(c.effect, L, T, R - L, B - T, c.t, 100);
        int wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                const RECT& e = c.revealed;
                const bool expected = x >= e.left && x < e.right && y >= e.top && y < e.bottom;
                wrong += (PtInRegion(r, x, y) != 0) != expected;
            }
        EXPECT_EQ(wrong, 0) << "effect " << c.effect << " at t = " << c.t;
        DeleteObject(r);
    }
}

TEST(TransitionShapes, ZeroDurationCopiesAtOnce) {
    Canvas source(8, 8), destination(8, 8);
    source.Fill(5);
    destination.Fill(0);
    SetSteppingClock(0, 0);  // a clock that never moves: a timed reveal would never end
    RunTransition(source.dc, destination.dc, 0, 0, 8, 8, 5, 0);
    SetRealClock();
    EXPECT_EQ(destination.At(0, 0), 5);
    EXPECT_EQ(destination.At(7, 7), 5);
}

TEST(Dissolve, FullScreenVisitsEachBlockOnce) {
    // 640 x 480: 80 columns (7 bits), 60 rows (6 bits), the mask for 13 bits.
    EXPECT_EQ(DissolveMask(13), 0x1B00u);
    std::vector<int> seen(80 * 60, 0);
    int visits = 0;
    ForEachDissolveBlock(80, 60, [&](int column, int row) {
        ASSERT_LT(column, 80);
        ASSERT_LT(row, 60);
        ++seen[row * 80 + column];
        ++visits;
    });
    EXPECT_EQ(visits, 4800);
    for (int i = 0; i < 4800; ++i) ASSERT_EQ(seen[i], 1) << i;
}

TEST(Dissolve, EveryMaskGivesAMaximalSequence) {
    // A maximal-length sequence over n bits returns to 1 after exactly 2^n - 1 steps.
    for (int n = 2; n <= 22; ++n) {
        uint32_t mask = DissolveMask(n), v = 1;
        uint64_t steps = 0;
        do {
            v = (v & 1) ? (v >> 1) ^ mask : v >> 1;
            ++steps;
        } while (v != 1 && steps <= (uint64_t{1} << n));
        EXPECT_EQ(steps, (uint64_t{1} << n) - 1) << "n = " << n;
    }
}
