#include "platform/win32/display_pixels.h"

#include "platform/win32/gdi_internal.h"

namespace win32 {

int DisplayFormatOf(HDC dc) {
    if (!gdi::LiveDc(dc) || !dc->bitmap) return kDisplay565;
    gdi::Format f = dc->bitmap->format;
    return f == gdi::Format::Indexed8 || f == gdi::Format::Indexed4 || f == gdi::Format::Rgb555 ? kDisplay555
                                                                                                  : kDisplay565;
}

void ConvertToDisplay(const uint32_t* rgb, int width, int height, int stride, int format, uint16_t* out) {
    int outStride = DisplayRowPixels(width);
    for (int y = 0; y < height; ++y) {
        const uint32_t* from = rgb + static_cast<ptrdiff_t>(y) * stride;
        uint16_t* to = out + static_cast<ptrdiff_t>(y) * outStride;
        if (format == kDisplay555) {
            for (int x = 0; x < width; ++x) {
                uint32_t p = from[x];
                to[x] = static_cast<uint16_t>((p >> 9 & 0x7C00) | (p >> 6 & 0x03E0) | (p >> 3 & 0x001F));
            }
        } else {
            for (int x = 0; x < width; ++x) {
                uint32_t p = from[x];
                to[x] = static_cast<uint16_t>((p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x001F));
            }
        }
        if (outStride > width) to[width] = 0;
    }
}

BOOL DrawDisplayPixels(HDC dc, const RECT& destination, const uint16_t* pixels, int width, int height, int format) {
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header = {sizeof(BITMAPINFOHEADER), width, -height, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    if (format == kDisplay555) {
        info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
    } else {
        info.masks[0] = 0xF800, info.masks[1] = 0x07E0, info.masks[2] = 0x001F;
    }
    int64_t w = int64_t{destination.right} - destination.left, h = int64_t{destination.bottom} - destination.top;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return FALSE;
    return StretchDIBits(dc, destination.left, destination.top, static_cast<int>(w), static_cast<int>(h), 0, 0, width,
                         height, pixels, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY) != 0;
}

}  // namespace win32
