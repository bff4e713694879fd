// Golden images: a test compares what it drew with a committed picture. KV3_UPDATE_GOLDEN=1,
// and no other value, rewrites the picture in place of comparing; a missing one fails.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testing/rgb_png.h"

namespace testing_png {

inline bool UpdatingGolden() {
    const char* update = std::getenv("KV3_UPDATE_GOLDEN");
    return update && std::strcmp(update, "1") == 0;
}

// Reads the golden image at `path` into `expected`, of the size of `actual`. When updating, it
// writes `actual` there first, so the comparison that follows holds.
inline ::testing::AssertionResult LoadGolden(const std::string& path, const Rgb& actual,
                                             Rgb& expected) {
    if (UpdatingGolden()) {
        if (!WritePng(path, actual))
            return ::testing::AssertionFailure() << "cannot write " << path;
        std::printf("rewrote %s: look at it before committing it\n", path.c_str());
    }
    if (!ReadPng(path, expected))
        return ::testing::AssertionFailure()
               << "no golden image " << path
               << " (KV3_UPDATE_GOLDEN=1 writes it; look at it, then commit it)";
    if (expected.width != actual.width || expected.height != actual.height)
        return ::testing::AssertionFailure()
               << path << " is " << expected.width << " x " << expected.height << ", the drawing "
               << actual.width << " x " << actual.height;
    return ::testing::AssertionSuccess();
}

// Pixels of `a` and `b` (of one size) whose largest channel difference passes `tolerance`.
inline int DifferingPixels(const Rgb& a, const Rgb& b, int tolerance) {
    int differing = 0;
    for (size_t i = 0; i + 2 < a.bytes.size() && i + 2 < b.bytes.size(); i += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a.bytes[i + c] - b.bytes[i + c]));
        if (d > tolerance) ++differing;
    }
    return differing;
}

// The golden image at `path` against `actual`, allowing a channel difference of `tolerance` in
// at most one pixel in `per` (glyph rasterisation may differ a little between FreeType versions).
inline ::testing::AssertionResult MatchesGolden(const std::string& path, const Rgb& actual, int tolerance = 16,
                                                int per = 200) {
    Rgb expected;
    if (auto loaded = LoadGolden(path, actual, expected); !loaded) return loaded;
    const int differing = DifferingPixels(actual, expected, tolerance);
    if (differing > actual.width * actual.height / per)
        return ::testing::AssertionFailure() << differing << " pixels differ from " << path;
    return ::testing::AssertionSuccess();
}

}  // namespace testing_png
