// PICT pictures, versions 1 and 2: the bytes of a picture (without the 512-byte header of
// a picture file) in, a 32-bit surface of its frame out. Only pixel images are drawn (the
// bitmap opcodes and JPEG-compressed images); every other opcode is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtim {

struct PictImage {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top-down, width a row; white where nothing drew
};

// The size of the picture's frame; false when the header is cut short or the frame is empty,
// negative or larger than a picture may be.
bool ReadPictFrame(const uint8_t* data, size_t size, int32_t& width, int32_t& height);
// False, with `out` emptied, when any part of the picture is damaged.
bool DecodePict(const uint8_t* data, size_t size, PictImage& out);

}  // namespace qtim
