// Eight-bit RGB images written to and read from PNG files, for tests that keep golden images.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testing_png {

// Rows run from the top with no padding, so pixel (x, y) starts at byte (y * width + x) * 3, and a
// 64 x 48 image holds 9,216 bytes. WritePng finds its rows from width and height alone, so `bytes`
// must match them.
struct Rgb {
    std::vector<uint8_t> bytes;  // three a pixel
    int width = 0, height = 0;
};

inline bool WritePng(const std::string& path, const Rgb& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error in the calls below by jumping back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.bytes.data() + static_cast<size_t>(y) * image.width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may show only now.
    return std::fclose(file) == 0;
}

inline bool ReadPng(const std::string& path, Rgb& image) {
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&reader, path.c_str())) return false;
    // Has libpng convert grey or palette files too; PNG_IMAGE_SIZE depends on it, so it comes
    // first.
    reader.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(reader.width);
    image.height = static_cast<int>(reader.height);
    image.bytes.resize(PNG_IMAGE_SIZE(reader));
    // Stride 0 means tightly packed rows.
    bool ok = png_image_finish_read(&reader, nullptr, image.bytes.data(), 0, nullptr);
    png_image_free(&reader);
    return ok;
}

}  // namespace testing_png
