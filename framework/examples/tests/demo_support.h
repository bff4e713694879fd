// Running the demonstration program from a test.
#pragma once
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/temp_folder.h"


namespace demo_test {

// Holds three bytes a pixel, rows without padding. At needs coordinates inside the picture: for x
// 2, y 1 and width 640 it reads from byte (640 + 2) * 3, or 1926.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    }
};

// An independent reader: libpng's simplified interface.
inline Picture ReadPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // An unreadable file gives a picture of width and height 0, so callers must check the size
    // before using At.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // The size is set only after decoding succeeds; a failure halfway also leaves it 0.
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        picture.width = static_cast<int>(image.width);
        picture.height = static_cast<int>(image.height);
    }
    return picture;
}

// Compares channel by channel: with tolerance 8, 0x008000 and 0x008800 are near, but 0x008900 is
// not.
inline bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > tolerance)
            return false;
    return true;
}

class Demo : public ::testing::Test {
protected:
    testing_support::ProgramRun Run(const std::string& script, std::vector<std::pair<std::string, std::string>> env = {}) {
        std::string file = dir.Write("script.txt", script);
        env.push_back({"KV3_BACKEND", "headless"});
        env.push_back({"KV3_HEADLESS_SCRIPT", file});
        env.push_back({"KV3_HEADLESS_ECHO", "1"});
        env.push_back({"KV3_WINDIR", dir / "windows"});
        env.push_back({"KV3_PICTURES_DIR", dir / "pictures"});
        return testing_support::RunProgram({KV3_DEMO}, env);
    }
    // The test framework builds a new fixture for each test, so scripts, settings and pictures are
    // not shared between tests.
    testing_support::TempFolder dir;
};

}  // namespace demo_test
