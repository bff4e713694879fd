// Drawing pictures: converted once for the display, then scaled into the rectangle.
#include "platform/quicktime/pictures.h"

#include "platform/win32/display_pixels.h"

namespace qtim {

namespace {

constexpr size_t kFileHeader = 512;

}  // namespace

int16_t DrawPictureInto(win32::HDC dc, Picture& picture, const win32::RECT& destination) {
    const PictImage& image = picture.image;
    if (!win32::DisplayPixelsFit(dc, picture.display)) {
        // A movie frame may come converted already, without its 32-bit pixels.
        if (image.pixels.size() < static_cast<size_t>(image.width) * image.height) return kFailed;
        win32::ConvertToDisplay(dc, image.pixels.data(), image.width, image.height, image.width, picture.display);
    }
    return win32::DrawDisplayPixels(dc, destination, picture.display) ? 0 : kFailed;
}

bool DecodePictureFile(const uint8_t* data, size_t size, PictImage& out) {
    if (size < kFileHeader) return false;
    return DecodePict(data + kFileHeader, size - kFileHeader, out);
}

}  // namespace qtim

