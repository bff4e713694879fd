// Kept apart from the drawing code: the JPEG library defines TRUE and FALSE as macros.
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "tools/media/canvas.h"

namespace media {

// Decodes one scanline at a time into a three-byte RGB buffer and packs it into `image`, replacing
// its earlier contents.
bool ReadJpeg(const std::string& path, Image& image) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // The error manager must be set before the decompressor is created, since creation can already
    // report errors.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    // The output format has to be chosen after the header is read, which sets defaults, and before
    // decompression starts.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.pixels.assign(size_t(image.width) * image.height, 0);
    std::vector<uint8_t> row(size_t(image.width) * 3);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        uint32_t* out = &image.pixels[size_t(info.output_scanline) * image.width];
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (int x = 0; x < image.width; ++x)
            out[x] = uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return true;
}

}  // namespace media
