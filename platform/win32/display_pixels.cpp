/*
 * Converts 32-bit pictures to the pixel form of a device context's surface and blits the result.
 * ConvertToDisplay fills a DisplayPixels with the rows and, for an indexed surface, a copy of the
 * colours that the indices refer to. Before drawing again, a caller can ask DisplayPixelsFit
 * whether surface and colours still match, and convert anew if not. DrawDisplayPixels wraps the
 * rows in a DIB header and leaves scaling and clipping to StretchDIBits.
 */
#include "platform/win32/display_pixels.h"

#include <cstring>

#include "platform/win32/gdi_internal.h"

namespace win32 {

namespace {

// Needs a context with a bitmap, which the callers establish first. The colours belong to that
// bitmap, and the count is at least 1.
const RGBQUAD* SurfaceColours(HDC dc, int& count) {
    const gdi::BitmapData* b = dc->bitmap;
    count = b->colourCount ? b->colourCount : 1;
    return b->Colours();
}

// Nearest indices of the 5-5-5 colours, filled as they are met; kept for one colour table.
class IndexTable {
public:
    // Call before Index. Results are forgotten only when the colours really differ, so frames that
    // share a palette go on using the searches already made.
    void Use(const RGBQUAD* colours, int count) {
        if (count != count_ || std::memcmp(colours, colours_, sizeof(RGBQUAD) * count) != 0) {
            std::memcpy(colours_, colours, sizeof(RGBQUAD) * count);
            count_ = count;
            std::memset(known_, 0, sizeof known_);
        }
    }
    // Takes a value below 32768. A separate flag marks what is known because index 0 is itself a
    // valid result.
    uint8_t Index(uint32_t c555) {
        if (!known_[c555]) {
            // Repeats the top bits in the low ones so that the full range is reached: 31 becomes
            // 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
            auto widen = [](uint32_t v) { return (v << 3) | (v >> 2); };
            uint32_t rgb = widen(c555 >> 10 & 31) << 16 | widen(c555 >> 5 & 31) << 8 | widen(c555 & 31);
            index_[c555] = static_cast<uint8_t>(gdi::NearestIndex(colours_, count_, rgb));
            known_[c555] = 1;
        }
        return index_[c555];
    }

private:
    RGBQUAD colours_[256] = {};
    int count_ = 0;
    uint8_t known_[32768] = {};
    uint8_t index_[32768] = {};
};

}  // namespace

int DisplayFormatOf(HDC dc) {
    if (!gdi::LiveDc(dc) || !dc->bitmap) return kDisplay565;
    switch (dc->bitmap->format) {
        case gdi::Format::Mono:
        case gdi::Format::Indexed4:
        case gdi::Format::Indexed8: return kDisplayIndexed;
        case gdi::Format::Rgb555: return kDisplay555;
        default: return kDisplay565;
    }
}

BOOL DisplayPixelsFit(HDC dc, const DisplayPixels& pixels) {
    if (pixels.format == 0 || pixels.format != DisplayFormatOf(dc)) return FALSE;
    if (pixels.format != kDisplayIndexed) return TRUE;
    int count;
    const RGBQUAD* colours = SurfaceColours(dc, count);
    // Compares just the entries that the surface has; a changed palette means the stored indices
    // may now show other colours.
    return std::memcmp(colours, pixels.colours, sizeof(RGBQUAD) * count) == 0;
}

void ConvertToDisplay(HDC dc, const uint32_t* rgb, int width, int height, int stride, DisplayPixels& out) {
    // The rows' memory is kept: a movie converts a frame of the same size again and again.
    std::vector<uint8_t> rows = std::move(out.bits);
    rows.clear();
    // Everything is reset before the size check, so a refused size leaves format 0, which both
    // DisplayPixelsFit and DrawDisplayPixels turn down.
    out = {};
    out.bits = std::move(rows);
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return;
    out.format = DisplayFormatOf(dc);
    out.width = width;
    out.height = height;
    int bits = out.format == kDisplayIndexed ? 8 : 16;
    // Rounds each row up to whole 32-bit units: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 = 2
    // units, 8 bytes.
    out.rowBytes = ((width * bits + 31) / 32) * 4;
    out.bits.assign(static_cast<size_t>(out.rowBytes) * height, 0);
    // Static, so the nearest-colour results outlive the call and serve the next frame.
    static IndexTable table;
    if (out.format == kDisplayIndexed) {
        int count = 1;
        const RGBQUAD* colours = gdi::LiveDc(dc) && dc->bitmap ? SurfaceColours(dc, count) : out.colours;
        std::memset(out.colours, 0, sizeof out.colours);
        std::memcpy(out.colours, colours, sizeof(RGBQUAD) * count);
        table.Use(out.colours, count);
    }
    for (int y = 0; y < height; ++y) {
        // Rows in and out never overlap: the loops may take several pixels at once.
        const uint32_t* __restrict from = rgb + static_cast<ptrdiff_t>(y) * stride;
        uint8_t* __restrict row = out.bits.data() + static_cast<size_t>(y) * out.rowBytes;
        auto* __restrict words = reinterpret_cast<uint16_t*>(row);
        switch (out.format) {
            case kDisplayIndexed:
                for (int x = 0; x < width; ++x) {
                    uint32_t p = from[x];
                    // Keeps the top five bits of each channel: 0x00FF8040 gives 31, 16 and 8,
                    // packed as 0x7E08.
                    row[x] = table.Index((p >> 9 & 0x7C00) | (p >> 6 & 0x03E0) | (p >> 3 & 0x001F));
                }
                break;
            case kDisplay555:
                for (int x = 0; x < width; ++x) {
                    uint32_t p = from[x];
                    words[x] = static_cast<uint16_t>((p >> 9 & 0x7C00) | (p >> 6 & 0x03E0) | (p >> 3 & 0x001F));
                }
                break;
            default:
                for (int x = 0; x < width; ++x) {
                    uint32_t p = from[x];
                    // Green keeps six bits here, so 0x00FF8040 becomes 0xFC08.
                    words[x] = static_cast<uint16_t>((p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x001F));
                }
        }
    }
}

BOOL DrawDisplayPixels(HDC dc, const RECT& destination, const DisplayPixels& pixels) {
    if (pixels.format == 0 || pixels.width <= 0 || pixels.height <= 0) return FALSE;
    int bits = pixels.format == kDisplayIndexed ? 8 : 16;
    // The caller can fill the struct itself, so the row size must be exactly the padded one and
    // the buffer must hold all rows before StretchDIBits reads it. The 64-bit arithmetic keeps a
    // huge width from overflowing.
    if (pixels.rowBytes != ((int64_t{pixels.width} * bits + 31) / 32) * 4 ||
        pixels.bits.size() < static_cast<size_t>(pixels.rowBytes) * pixels.height)
        return FALSE;
    // A BITMAPINFO with room for 256 colours. The masks share the first colour slots, where
    // BI_BITFIELDS expects them.
    struct {
        BITMAPINFOHEADER header;
        union {
            DWORD masks[3];
            RGBQUAD colours[256];
        };
    } info{};
    bool indexed = pixels.format == kDisplayIndexed;
    // The negative height marks the rows as top-down. A zero biClrUsed means a full table of 256
    // colours at 8 bits.
    info.header = {sizeof(BITMAPINFOHEADER), pixels.width, -pixels.height, 1, static_cast<WORD>(indexed ? 8 : 16),
                   indexed ? BI_RGB : BI_BITFIELDS, 0, 0, 0, 0, 0};
    if (indexed) {
        std::memcpy(info.colours, pixels.colours, sizeof info.colours);
    } else if (pixels.format == kDisplay555) {
        info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
    } else {
        info.masks[0] = 0xF800, info.masks[1] = 0x07E0, info.masks[2] = 0x001F;
    }
    // Measured in 64 bits, as right minus left can exceed an int: from -2000000000 to 2000000000
    // is 4000000000, which is refused. Empty and reversed rectangles are refused too.
    int64_t w = int64_t{destination.right} - destination.left, h = int64_t{destination.bottom} - destination.top;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return FALSE;
    return StretchDIBits(dc, destination.left, destination.top, static_cast<int>(w), static_cast<int>(h), 0, 0,
                         pixels.width, pixels.height, pixels.bits.data(), reinterpret_cast<const BITMAPINFO*>(&info),
                         DIB_RGB_COLORS, SRCCOPY) != 0;
}

}  // namespace win32
