#include <algorithm>
#include <map>

#include "tools/media/image.h"

namespace media {
namespace {

class Bytes {
public:
    void U8(uint32_t v) { data.push_back(static_cast<char>(v)); }
    void U16(uint32_t v) { U8(v >> 8), U8(v); }
    void U32(uint32_t v) { U16(v >> 16), U16(v); }
    void Rect(int top, int left, int bottom, int right) { U16(top), U16(left), U16(bottom), U16(right); }
    void Raw(const std::vector<uint8_t>& b) { data.append(b.begin(), b.end()); }
    std::string data;
};

// PackBits of one row: runs of 3 to 128 equal bytes as (1 - n, byte), literals of up to 128
// (pairs stay in literals, so that a row grows by at most one byte in 128).
std::vector<uint8_t> PackBits(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < in.size()) {
        size_t run = 1;
        while (i + run < in.size() && run < 128 && in[i + run] == in[i]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        size_t start = i, n = 0;
        while (i < in.size() && n < 128 &&
               !(i + 2 < in.size() && in[i + 1] == in[i] && in[i + 2] == in[i]))
            ++i, ++n;
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), in.begin() + static_cast<long>(start), in.begin() + static_cast<long>(start + n));
    }
    return out;
}

void Row(Bytes& b, const std::vector<uint8_t>& row, int rowBytes) {
    if (rowBytes < 8) {  // rows this short are stored unpacked
        b.Raw(row);
        return;
    }
    auto packed = PackBits(row);
    if (rowBytes > 250) b.U16(static_cast<uint32_t>(packed.size()));
    else b.U8(static_cast<uint32_t>(packed.size()));
    b.Raw(packed);
}

void PixMapFields(Bytes& b, int packType, int pixelType, int pixelSize, int cmpCount, int cmpSize) {
    b.U16(0), b.U16(packType), b.U32(0), b.U32(0x00480000), b.U32(0x00480000);
    b.U16(pixelType), b.U16(pixelSize), b.U16(cmpCount), b.U16(cmpSize), b.U32(0), b.U32(0), b.U32(0);
}

}  // namespace

std::string WritePict(const Image& image) {
    const int w = image.width, h = image.height;
    Bytes b;
    b.U16(0);
    b.Rect(0, 0, h, w);
    b.U16(0x0011), b.U16(0x02FF), b.U16(0x0C00);
    b.U32(0xFFFF0000), b.U32(0), b.U32(0), b.U32(uint32_t(w) << 16), b.U32(uint32_t(h) << 16), b.U32(0);
    b.U16(0x001E);  // default highlight

    std::map<uint32_t, int> palette;
    for (uint32_t p : image.pixels) {
        palette.emplace(p, 0);
        if (palette.size() > 256) break;
    }
    if (palette.size() <= 256) {
        int index = 0;
        for (auto& entry : palette) entry.second = index++;
        // Readers disagree on the byte count of rows of 201 to 250 bytes (QuickDraw counts with
        // one byte up to 250, ImageMagick up to 200): such rows are padded to 252 bytes.
        int rowBytes = (w + 1) & ~1;
        if (rowBytes > 200 && rowBytes <= 250) rowBytes = 252;
        b.U16(0x0098);
        b.U16(0x8000 | rowBytes);
        b.Rect(0, 0, h, w);
        PixMapFields(b, 0, 0, 8, 1, 8);
        b.U32(0), b.U16(0), b.U16(static_cast<uint32_t>(palette.size() - 1));
        for (auto& [colour, i] : palette) {
            b.U16(i);
            for (int shift : {16, 8, 0}) b.U16(((colour >> shift) & 0xFF) * 0x101);
        }
        b.Rect(0, 0, h, w);
        b.Rect(0, 0, h, w);
        b.U16(0);
        std::vector<uint8_t> row(rowBytes);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(palette[image.pixels[size_t(y) * w + x]]);
            Row(b, row, rowBytes);
        }
    } else {
        // Pictures too narrow for packed component rows (under 8 bytes) are stored unpacked,
        // as pixels of 0RGB (pack type 1), which readers agree on.
        const int rowBytes = w * 4;
        const bool narrow = w * 3 < 8;
        b.U16(0x009A);
        b.U32(0x000000FF);
        b.U16(0x8000 | rowBytes);
        b.Rect(0, 0, h, w);
        PixMapFields(b, narrow ? 1 : 4, 16, 32, 3, 8);
        b.Rect(0, 0, h, w);
        b.Rect(0, 0, h, w);
        b.U16(0);
        std::vector<uint8_t> row(size_t(w) * 3);
        for (size_t i = 0; narrow && i < image.pixels.size(); ++i) b.U32(image.pixels[i]);
        for (int y = 0; y < h && !narrow; ++y) {
            for (int x = 0; x < w; ++x) {
                uint32_t p = image.pixels[size_t(y) * w + x];
                row[x] = static_cast<uint8_t>(p >> 16);
                row[w + x] = static_cast<uint8_t>(p >> 8);
                row[2 * w + x] = static_cast<uint8_t>(p);
            }
            Row(b, row, rowBytes);
        }
    }
    if (b.data.size() % 2) b.U8(0);
    b.U16(0x00FF);
    std::string picture = std::move(b.data);
    picture[0] = static_cast<char>(picture.size() >> 8);
    picture[1] = static_cast<char>(picture.size());
    return std::string(512, '\0') + picture;
}

}  // namespace media
