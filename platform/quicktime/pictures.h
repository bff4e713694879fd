// Pictures of the movie library: a decoded picture with its pixels converted for the display
// it was last drawn on, and a picture file, read and decoded when it is opened. Movie frames
// are pictures too.
#pragma once

#include <cstdint>

#include "platform/quicktime/pict_decoder.h"
#include "platform/win32/display_pixels.h"

namespace qtim {

struct Picture {
    PictImage image;
    win32::DisplayPixels display;  // as last drawn
};

struct PictureFile {
    Picture picture;
};

constexpr int16_t kFailed = -1;

// 0 on success.
int16_t DrawPictureInto(win32::HDC dc, Picture& picture, const win32::RECT& destination);
// The bytes of a picture file (the 512-byte header of a picture file first); false when
// the picture is damaged.
bool DecodePictureFile(const uint8_t* data, size_t size, PictImage& out);

}  // namespace qtim
