// 32-bit colours made ready for a device context's surface before they are drawn: 5-6-5 on a
// 16-bit surface, where the blit is then a copy; 5-5-5 on an 8-bit one, where the blit maps
// them to palette indices through its kept table instead of searching the palette a pixel.
// Pictures and movie frames are converted once and drawn from the converted rows.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "platform/win32/gdi.h"

namespace win32 {

constexpr int kDisplay565 = 16;
constexpr int kDisplay555 = 15;

// The 16-bit form that drawing into this context takes: kDisplay555 for 8-bit and 5-5-5
// surfaces, kDisplay565 otherwise.
KV_API int DisplayFormatOf(HDC dc);
// Pixels a converted row holds: rows are padded to 32 bits, as DIB rows are.
inline int DisplayRowPixels(int width) { return (width + 1) & ~1; }
// 0x00RRGGBB rows, `stride` pixels apart, to `out` (DisplayRowPixels(width) a row),
// truncated to 5 or 6 bits.
KV_API void ConvertToDisplay(const uint32_t* rgb, int width, int height, int stride, int format, uint16_t* out);
// Converted rows scaled by nearest pixels into `destination` (logical coordinates), through
// the context's clip; false when nothing could be drawn.
KV_API BOOL DrawDisplayPixels(HDC dc, const RECT& destination, const uint16_t* pixels, int width, int height,
                              int format);

}  // namespace win32
