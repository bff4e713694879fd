// 32-bit colours made ready for a device context's surface before they are drawn: 5-6-5 on a
// 16-bit surface and indices into its colours on an 8-bit one, so that the blit is a copy
// (or, scaled, a copy by nearest pixels) instead of a colour search a pixel. Pictures and
// movie frames are converted once and drawn from the converted rows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/export.h"
#include "platform/win32/gdi.h"

namespace win32 {

constexpr int kDisplay565 = 16;
constexpr int kDisplay555 = 15;
constexpr int kDisplayIndexed = 8;

struct DisplayPixels {
    int format = 0;  // kDisplay565, kDisplay555 or kDisplayIndexed; 0 when empty
    int width = 0, height = 0;
    int rowBytes = 0;            // rows padded to 32 bits, top-down
    std::vector<uint8_t> bits;
    RGBQUAD colours[256] = {};   // what the indices stand for
};

// The form that drawing into this context takes: indices on 8-bit and smaller surfaces,
// 5-5-5 on 5-5-5 ones, 5-6-5 otherwise.
KV_API int DisplayFormatOf(HDC dc);
// Whether pixels converted earlier still suit the context (its form, and for indices its
// colours).
KV_API BOOL DisplayPixelsFit(HDC dc, const DisplayPixels& pixels);
// 0x00RRGGBB rows, `stride` pixels apart, in the context's form (empty for a size outside
// 1 to 65535): 16-bit forms truncate to 5 or 6 bits; indices are of the nearest colour to the
// 5-5-5 truncation, as the layer's own blits choose them.
KV_API void ConvertToDisplay(HDC dc, const uint32_t* rgb, int width, int height, int stride, DisplayPixels& out);
// Converted rows scaled by nearest pixels into `destination` (logical coordinates), through
// the context's clip; false when nothing could be drawn.
KV_API BOOL DrawDisplayPixels(HDC dc, const RECT& destination, const DisplayPixels& pixels);

}  // namespace win32
