// A raster of the test's own inside a guard band of sentinel bytes, for the disk drawers, and
// the one-colour and longitude-band textures they are served.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "sky/engine/engine.h"

namespace sky_test {

using namespace sky;

constexpr uint8_t kSentinel = 7;
constexpr uint16_t kSentinel16 = 0x0841;  // no palette colour of the tests' textures
constexpr size_t kGuardBytes = 4096;

class GuardedRaster {
public:
    GuardedRaster(int width, int height, int bits) : saved_(RasterContext), width_(width), height_(height), bits_(bits) {
        const size_t bytes = static_cast<size_t>(width) * height * (bits / 8);
        memory_.assign(bytes + 2 * kGuardBytes, 0xA5);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
            if (bits == 8) Pixels()[i] = kSentinel;
            else std::memcpy(Pixels() + 2 * i, &kSentinel16, 2);
        }
        header_ = {};
        header_.bmiHeader.biSize = 40;
        header_.bmiHeader.biWidth = width;
        header_.bmiHeader.biHeight = height;
        header_.bmiHeader.biBitCount = static_cast<WORD>(bits);
        RasterContextRecord& c = RasterContext;
        c.Header = &header_;
        c.Width = static_cast<uint32_t>(width);
        c.Height = static_cast<uint32_t>(height);
        c.Bits = Pixels();
        c.RowDirection = 2;
        c.FirstRow = Pixels() + static_cast<size_t>(height - 1) * width * (bits / 8);
    }
    ~GuardedRaster() { RasterContext = saved_; }
    GuardedRaster(const GuardedRaster&) = delete;
    GuardedRaster& operator=(const GuardedRaster&) = delete;

    // The pixel's palette index, -1 when untouched; (x, y) with y down, read without the
    // library's addressing.
    int At(int x, int y) const {
        const size_t i = static_cast<size_t>(height_ - 1 - y) * width_ + x;
        if (bits_ == 8) return Pixels()[i] == kSentinel ? -1 : Pixels()[i];
        uint16_t v;
        std::memcpy(&v, Pixels() + 2 * i, 2);
        if (v == kSentinel16) return -1;
        for (int k = 0; k < 256; ++k)
            if (PaletteRgb565[k] == v) return k;
        return -2;
    }
    bool Written(int x, int y) const {
        const size_t i = static_cast<size_t>(height_ - 1 - y) * width_ + x;
        if (bits_ == 8) return Pixels()[i] != kSentinel;
        uint16_t v;
        std::memcpy(&v, Pixels() + 2 * i, 2);
        return v != kSentinel16;
    }
    bool GuardIntact() const {
        const size_t bytes = memory_.size() - 2 * kGuardBytes;
        for (size_t i = 0; i < kGuardBytes; ++i)
            if (memory_[i] != 0xA5 || memory_[kGuardBytes + bytes + i] != 0xA5) return false;
        return true;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    uint8_t* Pixels() { return memory_.data() + kGuardBytes; }
    const uint8_t* Pixels() const { return memory_.data() + kGuardBytes; }
    RasterContextRecord saved_;
    int width_, height_, bits_;
    BITMAPINFO header_{};
    std::vector<uint8_t> memory_;
};

// Six faces of one colour.
inline std::vector<uint8_t> OneColourTexture(int level, uint8_t colour) {
    const int n = level == 1 ? 89 : level == 2 ? 181 : 361;
    return std::vector<uint8_t>(static_cast<size_t>(6) * n * n, colour);
}

// Each texel holds the 5-degree longitude band of its direction on the cube: index 20 + band
// (20 to 91) in the north, 110 + band (110 to 181) in the south, and within 10 degrees of a
// pole 200 (north) and 201 (south).
// The faces are laid out as the drawers read them: face 0 (+z) row x column y, 1 (-z) row x
// column y, 2 (+x) and 3 (-x) row z column y, 4 (+y) and 5 (-y) row z column x.
inline std::vector<uint8_t> LongitudeBandTexture(int level) {
    const int n = level == 1 ? 89 : level == 2 ? 181 : 361, half = n / 2;
    std::vector<uint8_t> t(static_cast<size_t>(6) * n * n);
    for (int face = 0; face < 6; ++face)
        for (int row = -half; row <= half; ++row)
            for (int column = -half; column <= half; ++column) {
                double x = 0, y = 0, z = 0;
                const double a = row, b = column, h = half;
                switch (face) {
                    case 0: x = a, y = b, z = h; break;
                    case 1: x = a, y = b, z = -h; break;
                    case 2: x = h, y = b, z = a; break;
                    case 3: x = -h, y = b, z = a; break;
                    case 4: x = b, y = h, z = a; break;
                    default: x = b, y = -h, z = a; break;
                }
                const double latitude = std::atan2(z, std::hypot(x, y)) * 180 / M_PI;
                double longitude = std::atan2(y, x) * 180 / M_PI;
                if (longitude < 0) longitude += 360;
                uint8_t value = static_cast<uint8_t>((latitude >= 0 ? 20 : 110) + static_cast<int>(longitude / 5) % 72);
                if (latitude > 80) value = 200;
                if (latitude < -80) value = 201;
                t[static_cast<size_t>(face) * n * n + static_cast<size_t>(half + row) * n + (half + column)] = value;
            }
    return t;
}

}  // namespace sky_test
