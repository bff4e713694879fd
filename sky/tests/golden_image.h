// The sky raster as an RGB image, and its comparison with a committed golden image. A missing
// golden image fails (testing/golden.h).
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sky/engine/engine.h"
#include "sky/engine/raster_primitives.h"
#include "testing/golden.h"

namespace sky_test {

// Turns the current raster, 16-bit or palettized, into packed RGB bytes and compares such an image
// pixel by pixel with a stored one. RasterImage reads the global raster state, so it must run
// after the frame is drawn and before the raster changes. Pixels without an address, or without a
// palette in 8-bit mode, come out black.
inline testing_png::Rgb RasterImage() {
    testing_png::Rgb image;
    image.width = static_cast<int>(sky::RasterContext.Width);
    image.height = static_cast<int>(sky::RasterContext.Height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* q = sky::RasterPixel(x, y);
            if (sky::Raster16()) {
                uint16_t p = 0;
                if (q) std::memcpy(&p, q, 2);
                // Widens 5-6-5 fields to 0..255 with truncation, so full scale stays 255 and a
                // green of 32 becomes 32 * 255 / 63 = 129.
                image.bytes.push_back(static_cast<uint8_t>((p >> 11) * 255 / 31));
                image.bytes.push_back(static_cast<uint8_t>((p >> 5 & 63) * 255 / 63));
                image.bytes.push_back(static_cast<uint8_t>((p & 31) * 255 / 31));
            } else {
                const win32::RGBQUAD c = q && sky::PaletteQuads ? sky::PaletteQuads[*q] : win32::RGBQUAD{};
                image.bytes.push_back(c.rgbRed);
                image.bytes.push_back(c.rgbGreen);
                image.bytes.push_back(c.rgbBlue);
            }
        }
    return image;
}

// The fatal assertion returns from this function only, so a caller goes on after a failed load.
// The image is written before that assertion, or it would be lost.
inline void CompareWithGolden(const testing_png::Rgb& actual, const std::string& name) {
    const std::string golden = std::string(GOLDEN_DIR) + "/" + name;
    testing_png::Rgb expected;
    const ::testing::AssertionResult loaded = testing_png::LoadGolden(golden, actual, expected);
    if (!loaded) testing_png::WritePng("actual-" + name, actual);
    ASSERT_TRUE(loaded) << "; the frame is in the test folder as actual-" << name;
    size_t differing = 0;
    // Steps by whole pixels, so a pixel wrong in all three channels counts once; both images must
    // have the same dimensions.
    for (size_t i = 0; i < actual.bytes.size(); i += 3)
        differing += actual.bytes[i] != expected.bytes[i] || actual.bytes[i + 1] != expected.bytes[i + 1] ||
                     actual.bytes[i + 2] != expected.bytes[i + 2];
    if (differing) testing_png::WritePng("actual-" + name, actual);
    EXPECT_EQ(differing, 0u) << "pixels differ; the frame is in the test folder as actual-" << name;
}

}  // namespace sky_test
