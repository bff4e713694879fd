// libFuzzer target: the input as the picture of a picture file, decoded and, when it decodes,
// drawn scaled into a 16-bit and an 8-bit back buffer. Seeds: any PICT files, such as those
// ImageMagick writes (convert-im6.q16 x.png PICT:seed.pict).
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/quicktime/pictures.h"

namespace {

using namespace win32;

void DrawInto(int depth, qtim::Picture& picture) {
    SetScreenMode(96, 80, depth);
    HDC screen = GetScreenDC();
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 96, 80);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    qtim::DrawPictureInto(dc, picture, RECT{-5, 3, 90, 41});
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteDC(screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Large frames only make the run slow.
    int32_t width, height;
    if (qtim::ReadPictFrame(data, size, width, height) && int64_t{width} * height > (1 << 20)) return 0;
    std::vector<uint8_t> file(512 + size);
    std::memcpy(file.data() + 512, data, size);
    qtim::Picture picture;
    if (!qtim::DecodePictureFile(file.data(), file.size(), picture.image)) return 0;
    DrawInto(16, picture);
    DrawInto(8, picture);
    return 0;
}
