// Golden images: a test compares what it drew with a committed picture. KV3_UPDATE_GOLDEN=1,
// and no other value, rewrites the picture in place of comparing; a missing one fails.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace testing_png
