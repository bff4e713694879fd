// PICT pictures for tests: written by ImageMagick from PNG files the test draws, read back by
// ImageMagick as the reference, and built byte by byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/rgb_png.h"
#include "testing/run_program.h"

namespace testing_pict {

// Debian's ImageMagick binary, so that no other `convert` on the path stands in.
inline const char* kConvert = "convert-im6.q16";

struct Rgb {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top-down
};

inline bool WritePng(const std::string& path, const Rgb& image) {
    testing_png::Rgb png;
    png.width = image.width;
    png.height = image.height;
    for (uint32_t p : image.pixels)
        png.bytes.insert(png.bytes.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                           static_cast<uint8_t>(p)});
    return testing_png::WritePng(path, png);
}

// `png` to `pict` with the options given before the output name; true when it ran.
inline bool ConvertToPict(const std::string& png, const std::string& pict, const std::vector<std::string>& options) {
    std::vector<std::string> argv{kConvert, png};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("PICT:" + pict);  // whatever the file's extension
    return testing_support::RunProgram(argv, {}).exitCode == 0;
}

// ImageMagick's own reading of a picture file, in 8-bit samples.
inline bool ReadWithImageMagick(const std::string& pict, int width, int height, Rgb& out) {
    auto run = testing_support::RunProgram({kConvert, "PICT:" + pict, "-depth", "8", "rgb:-"}, {});
    if (run.exitCode != 0 || run.output.size() != static_cast<size_t>(width) * height * 3) return false;
    out = {width, height, {}};
    for (size_t i = 0; i < run.output.size(); i += 3)
        out.pixels.push_back(uint32_t{static_cast<uint8_t>(run.output[i])} << 16 |
                             uint32_t{static_cast<uint8_t>(run.output[i + 1])} << 8 |
                             static_cast<uint8_t>(run.output[i + 2]));
    return true;
}

// A smooth field with a few sharp edges: many colours, as photographs have.
inline Rgb Gradient(int width, int height) {
    Rgb image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t r = static_cast<uint32_t>(x * 255 / std::max(1, width - 1));
            uint32_t g = static_cast<uint32_t>(y * 255 / std::max(1, height - 1));
            uint32_t b = static_cast<uint32_t>(((x / 7 + y / 5) % 2) ? 200 : 40);
            image.pixels.push_back(r << 16 | g << 8 | b);
        }
    return image;
}

// Runs of a few colours, as the media's drawn pictures have.
inline Rgb Palette(int width, int height) {
    static const uint32_t kColours[] = {0x000000, 0xC00000, 0x00A000, 0x0000C0, 0xC0C000,
                                        0x8000C0, 0x00A0A0, 0x404040, 0xFF8000, 0x6090F0};
    Rgb image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels.push_back(kColours[((x / 3) * 7 + y * 3 + (x * y) % 5) % 10]);
    return image;
}

// Big-endian bytes of a picture built by hand.
class Bytes {
public:
    Bytes& U8(uint32_t v) {
        data.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    Bytes& U32(uint32_t v) { return U16(v >> 16).U16(v); }
    Bytes& Rect(int top, int left, int bottom, int right) { return U16(top).U16(left).U16(bottom).U16(right); }
    Bytes& Raw(const std::vector<uint8_t>& bytes) {
        data.append(bytes.begin(), bytes.end());
        return *this;
    }
    Bytes& Align() { return data.size() % 2 ? U8(0) : *this; }
    std::string data;
};

// The start of a picture: size word, frame and version.
inline Bytes Version1(int width, int height) {
    Bytes b;
    b.U16(0).Rect(0, 0, height, width).U8(0x11).U8(0x01);
    return b;
}
inline Bytes Version2(int width, int height) {
    Bytes b;
    b.U16(0).Rect(0, 0, height, width).U16(0x0011).U16(0x02FF).U16(0x0C00);
    b.U32(0xFFFF0000).U32(0).U32(0).U32(uint32_t(width) << 16).U32(uint32_t(height) << 16).U32(0);
    return b;
}

// The fields of a pixel map after its row bytes and bounds.
inline void PixMapFields(Bytes& b, int packType, int pixelType, int pixelSize, int cmpCount, int cmpSize) {
    b.U16(0).U16(packType).U32(0).U32(0x00480000).U32(0x00480000).U16(pixelType).U16(pixelSize).U16(cmpCount)
        .U16(cmpSize).U32(0).U32(0).U32(0);
}

// A file as the picture files of the media are: 512 header bytes, then the picture.
inline std::string File(const std::string& picture) { return std::string(512, '\0') + picture; }

}  // namespace testing_pict
