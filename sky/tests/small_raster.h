// A small raster of the test's own, laid out as the library lays out its raster.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "sky/engine/engine.h"

namespace sky_test {

using namespace sky;

// A bottom-up raster of its own, as the library lays it out, in 8 or 16 bits.
class SmallRaster {
public:
    SmallRaster(int width, int height, int bits, bool bottomUp = true) : saved_(RasterContext), bits_(bits) {
        pixels_.assign(static_cast<size_t>(width) * height * (bits / 8), 0);
        header_ = {};
        header_.bmiHeader.biSize = 40;
        header_.bmiHeader.biWidth = width;
        header_.bmiHeader.biHeight = height;
        header_.bmiHeader.biBitCount = static_cast<WORD>(bits);
        RasterContextRecord& c = RasterContext;
        c.Header = &header_;
        c.Width = static_cast<uint32_t>(width);
        c.Height = static_cast<uint32_t>(height);
        c.Bits = pixels_.data();
        c.RowDirection = bottomUp ? 2 : 0;
        c.FirstRow = bottomUp ? pixels_.data() + static_cast<size_t>(height - 1) * width * (bits / 8) : pixels_.data();
        bottomUp_ = bottomUp;
    }
    ~SmallRaster() { RasterContext = saved_; }
    // The palette index at (x, y), read from memory without the library's addressing.
    int At(int x, int y) const {
        const int w = static_cast<int>(RasterContext.Width), h = static_cast<int>(RasterContext.Height);
        size_t i = static_cast<size_t>(bottomUp_ ? h - 1 - y : y) * w + x;
        if (bits_ == 8) return pixels_[i];
        uint16_t v;
        std::memcpy(&v, &pixels_[2 * i], 2);
        if (v == 0) return 0;
        for (int k = 0; k < 256; ++k)
            if (PaletteRgb565[k] == v) return k;
        return -1;
    }
    // Rows top first, '.' for an untouched pixel, else a letter per palette index seen.
    std::string Picture() const {
        return Picture([](int v) { return v == 0 ? '.' : v == 200 ? '#' : v == 210 ? 'a' : v == 220 ? 'b' : v == 230 ? 'c' : '?'; });
    }
    template <typename Map>
    std::string Picture(Map map) const {
        std::string out;
        for (uint32_t y = 0; y < RasterContext.Height; ++y) {
            for (uint32_t x = 0; x < RasterContext.Width; ++x) {
                int v = At(static_cast<int>(x), static_cast<int>(y));
                out += map(v);
            }
            out += '\n';
        }
        return out;
    }

private:
    RasterContextRecord saved_;
    int bits_;
    bool bottomUp_ = true;
    BITMAPINFO header_{};
    std::vector<uint8_t> pixels_;
};

}  // namespace sky_test
