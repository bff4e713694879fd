// A 640 x 480 picture (8-bit packed, 32-bit packed, JPEG), written by ImageMagick, decoded and
// drawn into a 16-bit and an 8-bit back buffer, beside libjpeg's decode of the same JPEG
// stream: the anchor.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/quicktime/pictures.h"
#include "testing/pict_files.h"
#include "testing/temp_folder.h"

// After the layer's headers: libjpeg defines TRUE and FALSE as macros.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace {

using namespace win32;

constexpr int kWidth = 640, kHeight = 480;

enum Kind { kPalette, kDirect, kJpeg };

// Makes each kind of picture once and keeps its bytes for the life of the process, so the
// conversion runs only on the first call. The returned reference stays valid when other kinds are
// added, because a std::map does not move its elements.
const std::vector<uint8_t>& PictureFile(Kind kind) {
    static std::map<Kind, std::vector<uint8_t>> files;
    auto& file = files[kind];
    if (!file.empty()) return file;
    testing_support::TempFolder folder;
    std::string png = folder / "in.png", pict = folder / "out.pict";
    testing_pict::WritePng(png, kind == kPalette ? testing_pict::Palette(kWidth, kHeight)
                                                 : testing_pict::Gradient(kWidth, kHeight));
    std::vector<std::string> options = kind == kPalette  ? std::vector<std::string>{"-type", "Palette"}
                                       : kind == kDirect ? std::vector<std::string>{"-type", "TrueColor"}
                                                         : std::vector<std::string>{"-compress", "JPEG"};
    // Without the picture there is nothing to measure, so a failed conversion ends the whole
    // program.
    if (!testing_pict::ConvertToPict(png, pict, options)) std::abort();
    std::ifstream in(pict, std::ios::binary);
    // The bytes are held in memory from here on; the scratch folder goes away on return.
    file.assign(std::istreambuf_iterator<char>(in), {});
    return file;
}

// The JPEG stream inside the picture: its image description ends right before it, the data
// size 42 bytes back.
std::vector<uint8_t> JpegStream() {
    const std::vector<uint8_t>& file = PictureFile(kJpeg);
    // Looks for FF D8 FF, a JPEG start marker and the first byte of the next marker. Starting at
    // 0x240 = 576 also keeps the look back of 42 bytes inside the file.
    for (size_t i = 0x240; i + 3 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xD8 && file[i + 2] == 0xFF) {
            // The size is big-endian: bytes 00 01 86 A0 give 100000. Widening to size_t before the
            // shift keeps a high top byte from overflowing an int.
            size_t size = size_t{file[i - 42]} << 24 | size_t{file[i - 41]} << 16 | size_t{file[i - 40]} << 8 | file[i - 39];
            return {file.begin() + static_cast<ptrdiff_t>(i), file.begin() + static_cast<ptrdiff_t>(i + size)};
        }
    std::abort();
}

// A memory DC with a screen-sized bitmap selected into it, at the colour depth asked for.
struct BackBuffer {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    explicit BackBuffer(int depth) {
        // The mode must be set first, since the bitmap takes its depth from the screen. It is made
        // from the screen DC because a new memory DC holds a monochrome bitmap, and one compatible
        // with that would be monochrome too.
        SetScreenMode(kWidth, kHeight, depth);
        HDC screen = GetScreenDC();
        bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        DeleteDC(screen);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
    }
    ~BackBuffer() {
        // The old bitmap goes back first: GDI does not delete a bitmap that is still selected into
        // a DC.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void DecodeAndDraw(benchmark::State& state) {
    // Fetched before the loop, so neither the conversion nor the file reading is timed.
    const std::vector<uint8_t>& file = PictureFile(static_cast<Kind>(state.range(0)));
    BackBuffer buffer(static_cast<int>(state.range(1)));
    const RECT all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        // A new picture on each pass, so the time includes allocating and releasing the decoded
        // image.
        qtim::Picture picture;
        if (!qtim::DecodePictureFile(file.data(), file.size(), picture.image)) std::abort();
        if (qtim::DrawPictureInto(buffer.dc, picture, all) != 0) std::abort();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DecodeAndDraw)
    ->ArgNames({"kind", "bits"})
    ->ArgsProduct({{kPalette, kDirect, kJpeg}, {16, 8}})
    ->Unit(benchmark::kMillisecond);

void LibjpegDecode(benchmark::State& state) {
    std::vector<uint8_t> stream = JpegStream();
    std::vector<uint8_t> row(kWidth * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        // The error handler has to be in place before the decompressor is created, because
        // creation itself reports through it.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        // libjpeg reads straight from this memory without copying it, so the stream must outlive
        // the decode.
        jpeg_mem_src(&info, stream.data(), stream.size());
        jpeg_read_header(&info, TRUE);
        // Set between the header, which fills in the default output format, and the start, which
        // fixes it. RGB takes 3 bytes a pixel, hence the row of 640 * 3 = 1920 bytes.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        // Each read advances output_scanline. All rows land in the same buffer, so only decoding
        // is measured, with no full image stored. Every row must be read before
        // jpeg_finish_decompress.
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(row.data());
    }
}
BENCHMARK(LibjpegDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
