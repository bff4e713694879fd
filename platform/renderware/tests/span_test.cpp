// Smooth 16-bit spans against pixels and depths worked out by hand. Every value is a sum of
// eighths or sixteenths, so the single-precision steps are exact and the expected levels are
// plain arithmetic: a channel c becomes trunc(c * levels + 0.5) after clamping to [0, 1].
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/renderware/raster.h"

namespace {

constexpr uint16_t kUntouched = 0x1234;

uint16_t Rgb(int r, int g, int b) {
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

struct Row {
    std::vector<uint16_t> pixels;
    std::vector<float> depth;
};

// One row of `width` pixels holding kUntouched at depth 0 (farthest), except `held`, its
// viewport ending at `clip`. A rectangle from x = left to right, y = 0 to 1, covers row 0 only
// (its centre at y = 0.5); the left corners carry `l`, the right ones `r` (x and y set here).
Row FillRow(int width, int clip, float left, float right, rwl::ScreenVertex l, rwl::ScreenVertex r,
            std::vector<std::pair<int, float>> held = {}) {
    Row row{std::vector<uint16_t>(static_cast<size_t>(width), kUntouched),
            std::vector<float>(static_cast<size_t>(width), 0.0f)};
    for (auto [x, z] : held) row.depth[static_cast<size_t>(x)] = z;
    rwl::Target t{reinterpret_cast<uint8_t*>(row.pixels.data()),
                  width * 2,
                  16,
                  row.depth.data(),
                  width,
                  nullptr,
                  {0, 0, static_cast<float>(clip), 1}};
    rwl::ScreenVertex v[4] = {l, r, r, l};
    v[0].x = v[3].x = left;
    v[1].x = v[2].x = right;
    v[0].y = v[1].y = 0;
    v[2].y = v[3].y = 1;
    rwl::FillPolygon(t, v, 4, true, 0);
    return row;
}

// Eight pixels from x = 0 to 8: pixel x samples at x + 0.5, an eighth of the way further each
// pixel. red (x + 0.5) / 8, green 1 - (x + 0.5) / 8, blue -0.5 + (x + 0.5) / 4 (clamped),
// 1 / distance 0.25 + (x + 0.5) / 16. Pixel 2 is behind a nearer depth of 1; pixel 5's held
// depth equals its own 0.59375, and only a nearer one wins.
//   x      0       1       2       3       4       5       6       7
//   31 r   1.9375  5.8125  9.6875  13.5625 17.4375 21.3125 25.1875 29.0625
//   63 g   59.0625 51.1875 43.3125 35.4375 27.5625 19.6875 11.8125 3.9375
//   blue   -0.375  -0.125  0.125   0.375   0.625   0.875   1.125   1.375
//   31 b   0       0       3.875   11.625  19.375  27.125  31      31
TEST(SmoothSpan16, FourPixelGroupsGiveEachPixelItsOwnLevels) {
    const Row row = FillRow(8, 8, 0, 8, {0, 0, 0.25f, 0, 1, -0.5f}, {0, 0, 0.75f, 1, 0, 1.5f},
                            {{2, 1.0f}, {5, 0.59375f}});
    const std::vector<uint16_t> pixels = {Rgb(2, 59, 0),   Rgb(6, 51, 0),   kUntouched,
                                          Rgb(14, 35, 12), Rgb(17, 28, 19), kUntouched,
                                          Rgb(25, 12, 31), Rgb(29, 4, 31)};
    EXPECT_EQ(row.pixels, pixels);
    const std::vector<float> depth = {0.28125f, 0.34375f, 1.0f,     0.46875f,
                                      0.53125f, 0.59375f, 0.65625f, 0.71875f};
    EXPECT_EQ(row.depth, depth);
}

// From x = 1 to 9, cut at 7 by the viewport: pixels 1 to 6, red (x - 0.5) / 8, green 1, blue
// 1 - (x - 0.5) / 8. In a row of 16 the last two go through a group of four whose other lanes
// must stay as they were; in a row of 7 there is no room for that group and they go one at a time.
//   x      1       2       3       4       5       6
//   31 r   1.9375  5.8125  9.6875  13.5625 17.4375 21.3125
//   31 b   29.0625 25.1875 21.3125 17.4375 13.5625 9.6875
TEST(SmoothSpan16, ASpansLastPixelsLeaveTheirNeighboursAlone) {
    for (int width : {16, 7}) {
        SCOPED_TRACE(width);
        const Row row = FillRow(width, 7, 1, 9, {0, 0, 0.5f, 0, 1, 1}, {0, 0, 0.5f, 1, 1, 0});
        std::vector<uint16_t> pixels(static_cast<size_t>(width), kUntouched);
        const uint16_t drawn[] = {Rgb(2, 63, 29),  Rgb(6, 63, 25),  Rgb(10, 63, 21),
                                  Rgb(14, 63, 17), Rgb(17, 63, 14), Rgb(21, 63, 10)};
        std::copy(std::begin(drawn), std::end(drawn), pixels.begin() + 1);
        EXPECT_EQ(row.pixels, pixels);
        std::vector<float> depth(static_cast<size_t>(width), 0.0f);
        std::fill(depth.begin() + 1, depth.begin() + 7, 0.5f);
        EXPECT_EQ(row.depth, depth);
    }
}

}  // namespace
