// PNG files of the screen and of bitmaps, for tests and screenshots.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/win32/gdi_internal.h"

namespace win32 {

using namespace gdi;

// Pixels are 0x00RRGGBB words, and stride counts pixels, not bytes, so it may exceed width but not
// fall below it. Bad arguments are turned away before the file is opened, which leaves an existing
// file at that path untouched.
BOOL WriteRgbPng(const char* linuxPath, int width, int height, const uint32_t* pixels, int stride) {
    if (!linuxPath || !pixels || width <= 0 || height <= 0 || stride < width) return FALSE;
    FILE* file = std::fopen(linuxPath, "wb");
    if (!file) return FALSE;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, since info stays null when png could not be created.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return FALSE;
    }
    // The row is built before setjmp so that a jump back from libpng does not pass over its
    // construction and its destructor still frees it.
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    // libpng reports failures by jumping back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(linuxPath);
        return FALSE;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* source = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // The casts keep the low eight bits, so 0x00123456 is stored as 0x12, 0x34, 0x56 and
            // the top byte is dropped.
            row[3 * x] = static_cast<png_byte>(source[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(source[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // fclose flushes what stdio still buffers, so a full disk may first show here and has to count
    // as failure.
    return std::fclose(file) == 0 ? TRUE : FALSE;
}

BOOL WriteBitmapPng(HBITMAP bitmap, const char* linuxPath) {
    BitmapData* b = AsBitmap(bitmap);
    if (!b) return FALSE;
    // The copy has no padding between rows, which is why the width is passed as the stride below.
    std::vector<uint32_t> rgb(static_cast<size_t>(b->width) * b->height);
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) rgb[static_cast<size_t>(y) * b->width + x] = PixelToRgb(*b, ReadPixel(*b, x, y));
    return WriteRgbPng(linuxPath, b->width, b->height, rgb.data(), b->width);
}

BOOL WriteScreenPng(const char* linuxPath) { return WriteBitmapPng(&Screen(), linuxPath); }

BOOL WriteDCPng(HDC dc, const char* linuxPath) {
    if (!LiveDc(dc) || !dc->bitmap) return FALSE;
    return WriteBitmapPng(dc->bitmap, linuxPath);
}

}  // namespace win32
