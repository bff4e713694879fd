// JPEG streams from memory into 16-bit or palette rasters.
#pragma once

#include <cstdint>

#include "framework/utility.h"

namespace kx3d {

struct JpegDecoder;

JpegDecoder* CreateJpegDecoder();
void DestroyJpegDecoder(JpegDecoder* decoder);

// Decodes a three-component stream of exactly width x height into pixels (pitch in pixels):
// 5-5-5 or 5-6-5 words without a colour table, palette indices (Floyd-Steinberg dithered)
// with one. A damaged stream gives false, never ends the process.
bool DecodeTexture(JpegDecoder* decoder, const uint8_t* stream, uint32_t length, void* pixels,
                   int32_t pitch, int32_t width, int32_t height,
                   const framework::RGB16* colorTable, bool is565);

// What the last decode met: its number of warnings (a premature end of data is one), the
// code of the last warning and of the error that stopped it (0 for none).
int32_t LastWarningCount(const JpegDecoder* decoder);
int32_t FirstWarningCode(const JpegDecoder* decoder);
int32_t LastErrorCode(const JpegDecoder* decoder);

}  // namespace kx3d
