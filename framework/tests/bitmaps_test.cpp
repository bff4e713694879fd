/*
 * Checks how BMP files become region maps, hit masks and drawable blocks, and how unusable files
 * are turned down. Tests describe a picture as a Bmp, change some of its fields, write its bytes
 * to the media folder and load them through the framework. The small pictures have their expected
 * tables, bits and colours written out by hand, while a parameterised test compares drawing with
 * ImageMagick's own decoding at two display depths. The message list matters as well: a missing
 * file is reported to the user, but a refused one fails silently.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/bitmaps.h"
#include "framework/ports.h"
#include "framework/tests/media_fixture.h"
#include "platform/win32/gdi.h"
#include "testing/run_program.h"

using namespace framework;
using media_fixture::Bmp;

namespace {

class Bitmaps : public media_fixture::MediaTest {
protected:
    // The screen mode is shared by the whole process, so an 8-bit run must not leak into the next
    // test. It is restored before the base class takes its own set-up down.
    void TearDown() override {
        win32::SetScreenMode(640, 480, 16);
        MediaTest::TearDown();
    }
    // Loads `bmp` as the region map ":MAP.BMP".
    bool LoadMap(RegionMap& map, const Bmp& bmp) {
        media.Write("MAP.BMP", bmp.Bytes());
        map.SetName(":MAP.BMP");
        return map.Load();
    }
    // LoadDib is called with a full Windows path, whereas SetName takes the short form with a
    // leading colon.
    std::string Path(const std::string& name) { return win32::WindowsPath(media / name); }
};

// The 4 x 2 map with rows (top) 0 3 3 0 and (bottom) 3 3 0 5.
Bmp SmallMap() {
    // Region 3 is staggered across both rows and region 5 is a single pixel at the right edge, so
    // runs that start, end and touch at different columns are covered. Rows are four bytes wide
    // and need no padding.
    Bmp b;
    b.width = 4;
    b.height = 2;
    b.colours = media_fixture::Greys(256);
    b.rows = {{0, 3, 3, 0}, {3, 3, 0, 5}};
    return b;
}

// Copies the entire block, judged by its size, so a table with spare words at its end would fail
// the comparison too. The words are copied before the unlock because the pointer is not to be used
// after it.
std::vector<int32_t> Table(const RegionMap& map) {
    const auto* words = static_cast<const int32_t*>(win32::GlobalLock(map.runTable));
    std::vector<int32_t> out(words, words + win32::GlobalSize(map.runTable) / 4);
    win32::GlobalUnlock(map.runTable);
    return out;
}

}  // namespace

TEST_F(Bitmaps, RegionMapRunsPointsAndMask) {
    // A file that starts directly with the info header, without the 14-byte file header, must give
    // the same map.
    for (bool fileHeader : {true, false}) {
        Bmp bmp = SmallMap();
        bmp.fileHeader = fileHeader;
        RegionMap map(1);
        ASSERT_TRUE(LoadMap(map, bmp)) << fileHeader;
        EXPECT_EQ(map.mapWidth, 4);
        EXPECT_EQ(map.mapHeight, 2);
        // Row starts 0, 1, 3; then (first, last, id) a run.
        EXPECT_EQ(Table(map), (std::vector<int32_t>{0, 1, 3, 1, 2, 3, 0, 1, 3, 3, 3, 5}));
        // The last four points lie one step beyond the top, bottom, right and left edges, where
        // the answer must be 0 instead of a read outside the table.
        struct Point { int x, y, id; } points[] = {{3, 1, 5}, {0, 0, 0}, {2, 1, 0}, {1, 0, 3}, {0, 1, 3},
                                                   {0, -1, 0}, {1, 2, 0}, {4, 1, 0}, {-1, 1, 0}};
        for (const Point& p : points) EXPECT_EQ(map.RegionAt(p.x, p.y), p.id) << p.x << "," << p.y;

        // The odd starting values show up a side that is left unset. Region 3 covers columns 0 to
        // 2 and rows 0 to 1, so right and bottom are one past the last pixel.
        Rect box{-7, -7, -7, -7};
        HGLOBAL mask = map.BuildRegionMask(3, box);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(box.left, 0);
        EXPECT_EQ(box.top, 0);
        EXPECT_EQ(box.right, 3);
        EXPECT_EQ(box.bottom, 2);
        // A width of 3 takes (3 + 7) / 8 + 1 = 2 bytes a row, so each row ends in a spare zero
        // byte and the two rows take four.
        ASSERT_EQ(win32::GlobalSize(mask), sizeof(HitMaskHeader) + 2 * 2);
        const auto* header = static_cast<const HitMaskHeader*>(win32::GlobalLock(mask));
        EXPECT_EQ(header->width, 3);
        EXPECT_EQ(header->height, 2);
        EXPECT_EQ(header->bytesPerRow, 2);
        EXPECT_EQ(header->bottomUp, 0);
        const auto* bits = reinterpret_cast<const uint8_t*>(header + 1);
        // The leftmost pixel is the highest bit: columns 1 and 2 give 0x40 + 0x20 here, and
        // columns 0 and 1 give 0x80 + 0x40 in the next row.
        EXPECT_EQ(bits[0], 0x60);  // 011
        EXPECT_EQ(bits[1], 0x00);
        EXPECT_EQ(bits[2], 0xC0);  // 110
        win32::GlobalUnlock(mask);
        win32::GlobalFree(mask);
        // No region 0 and no run of region 9: no mask, the box untouched.
        Rect untouched{1, 2, 3, 4};
        EXPECT_EQ(map.BuildRegionMask(0, untouched), nullptr);
        EXPECT_EQ(map.BuildRegionMask(9, untouched), nullptr);
        EXPECT_EQ(untouched.right, 3);
    }
    EXPECT_TRUE(messages().empty());
}

// A wide run with whole bytes between its end bytes, beside a narrow one in a middle byte.
TEST_F(Bitmaps, MaskBitsAcrossBytes) {
    Bmp bmp;
    bmp.width = 24;
    bmp.height = 2;
    bmp.colours = media_fixture::Greys(256);
    std::vector<uint8_t> top(24, 0), bottom(24, 0);
    for (int x = 3; x <= 20; ++x) top[x] = 7;  // bits 3 .. 20 of the box counted from x = 2
    // This pixel pulls the left side of the box to 2, so the wide run above starts one bit into
    // its first byte and not on a byte boundary.
    bottom[2] = 7;
    // Column 11 is pixel 9 of the box, which is the second bit of the second byte, 0x40.
    bottom[11] = 7;
    bmp.rows = {top, bottom};
    RegionMap map;
    ASSERT_TRUE(LoadMap(map, bmp));
    Rect box;
    HGLOBAL mask = map.BuildRegionMask(7, box);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 21);
    const auto* header = static_cast<const HitMaskHeader*>(win32::GlobalLock(mask));
    ASSERT_EQ(header->width, 19);
    ASSERT_EQ(header->bytesPerRow, 4);  // (19 + 7) / 8 + 1 = 4
    const auto* bits = reinterpret_cast<const uint8_t*>(header + 1);
    // Row 0: box pixels 1 .. 18 set; row 1: pixels 0 and 9.
    const uint8_t expected[8] = {0x7F, 0xFF, 0xE0, 0x00, 0x80, 0x40, 0x00, 0x00};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bits[i], expected[i]) << i;
    win32::GlobalUnlock(mask);
    win32::GlobalFree(mask);
}

TEST_F(Bitmaps, CoreHeaderColoursAreWidened) {
    Bmp bmp = SmallMap();
    // A core file has a 12-byte header and three bytes a colour. The loaded block must instead
    // have the 40-byte header and four bytes a colour, so later code meets one layout.
    bmp.core = true;
    bmp.colours = {0x102030, 0x405060, 0x708090};
    bmp.colours.resize(256, 0xA0B0C0);
    media.Write("CORE.BMP", bmp.Bytes());
    HGLOBAL block = LoadDib(Path("CORE.BMP").c_str());
    ASSERT_NE(block, nullptr);
    BITMAPINFOHEADER h;
    ASSERT_TRUE(GetDibHeader(block, h));
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 4);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(h.biClrImportant, 256u);
    EXPECT_EQ(h.biSizeImage, 8u);
    // The 1024 bytes are 256 colours of four bytes, and the 8 are two rows of four pixels.
    ASSERT_EQ(win32::GlobalSize(block), 40u + 1024 + 8);
    const auto* bytes = static_cast<const uint8_t*>(win32::GlobalLock(block));
    // Colours are stored blue first with a zero fourth byte, so 0x102030 becomes 30 20 10 00.
    const uint8_t colours[] = {0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0, 0x90, 0x80, 0x70, 0};
    EXPECT_EQ(std::memcmp(bytes + 40, colours, sizeof colours), 0);
    EXPECT_EQ(bytes[40 + 4 * 255 + 2], 0xA0);
    EXPECT_EQ(bytes[40 + 1024 + 3], 5);  // the bottom row comes first
    win32::GlobalUnlock(block);
    win32::GlobalFree(block);
    RegionMap map;
    ASSERT_TRUE(LoadMap(map, bmp));
    EXPECT_EQ(map.RegionAt(3, 1), 5);
}

TEST_F(Bitmaps, MapsThatFailWithoutAMessage) {
    Bmp four = SmallMap();
    four.bitCount = 4;
    four.colours = media_fixture::Greys(16);
    // The same picture as SmallMap at two pixels a byte, bottom row first, each row padded to four
    // bytes. It is refused for its depth, not its content. The explicit length keeps the zero
    // bytes in the string.
    four.pixels = std::string("\x33\x05\0\0\x03\x30\0\0", 8);
    Bmp truecolour = SmallMap();
    truecolour.bitCount = 24;
    truecolour.colours.clear();
    // Two rows of four 3-byte pixels need 24 bytes, so 32 leave no shortage of data to blame for
    // the refusal.
    truecolour.pixels = std::string(32, '\x03');
    Bmp zeros = SmallMap();
    // A map with no region in it yields no runs, and Load counts that as a failure.
    zeros.rows = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    Bmp topDown = SmallMap();
    topDown.height = -2;
    for (const Bmp* bmp : {&four, &truecolour, &zeros, &topDown}) {
        RegionMap map;
        EXPECT_FALSE(LoadMap(map, *bmp)) << bmp->bitCount << " " << bmp->height;
        EXPECT_EQ(map.runTable, nullptr);
        EXPECT_EQ(map.RegionAt(1, 0), 0);
    }
    EXPECT_TRUE(messages().empty());

    // Having no name is not an error: Load succeeds and simply leaves the map without a table.
    RegionMap unnamed;
    EXPECT_TRUE(unnamed.Load());
    EXPECT_EQ(unnamed.runTable, nullptr);
    RegionMap missing;
    missing.SetName(":NOWHERE.BMP");
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(messages(), (std::vector<std::string>{"Cannot find file: :NOWHERE.BMP"}));
    // A second load lets go of the first table.
    RegionMap twice;
    ASSERT_TRUE(LoadMap(twice, SmallMap()));
    // The failing load must not leave the first picture's regions behind, or clicks would still be
    // answered from the old map.
    EXPECT_FALSE(LoadMap(twice, zeros));
    EXPECT_EQ(twice.runTable, nullptr);
}

// Damaged headers: none is read past its block.
TEST_F(Bitmaps, DamagedHeadersAreRefused) {
    // Each case spoils one aspect of a good picture. Some sit just past a limit: 257 colours
    // exceed what 8 bits can index, and 8192 x 8193 bytes is one row more than 64 MB.
    struct Case {
        const char* what;
        void (*damage)(Bmp&);
    } cases[] = {
        {"RLE8", [](Bmp& b) { b.compression = 1; }},
        {"RLE4", [](Bmp& b) { b.bitCount = 4, b.compression = 2, b.colours.resize(16); }},
        {"bit fields", [](Bmp& b) { b.bitCount = 16, b.compression = 3, b.colours = {0xF800, 0x07E0, 0x001F}; }},
        {"257 colours of 8 bits", [](Bmp& b) { b.coloursUsed = 257, b.colours.resize(257); }},
        {"17 colours of 4 bits", [](Bmp& b) { b.bitCount = 4, b.coloursUsed = 17, b.colours.resize(17); }},
        {"65537 colours", [](Bmp& b) { b.bitCount = 24, b.coloursUsed = 65537, b.colours.clear(); }},
        {"rows over 32 bits", [](Bmp& b) { b.width = 0x7FFFFFFF, b.bitCount = 32, b.height = 1; }},
        {"rows over 64 MB", [](Bmp& b) { b.width = 8192, b.height = 8193; }},
        {"negative width", [](Bmp& b) { b.width = -4; }},
        {"header of 20 bytes", [](Bmp& b) { b.pixels = "x"; }},
    };
    for (const Case& c : cases) {
        Bmp bmp = SmallMap();
        bmp.pixels = std::string(8, '\x03');
        c.damage(bmp);
        std::string bytes = bmp.Bytes();
        // Byte 14 is the low byte of the header size, directly behind the 14-byte file header. It
        // is patched in the finished bytes, after Bytes has laid the file out.
        if (std::string(c.what) == "header of 20 bytes") bytes[14] = 20;
        media.Write("BAD.BMP", bytes);
        // Created after the file is built, so the builder's own memory is not counted. The limit
        // of 1 MB shows that a header claiming a huge picture is refused before that much is
        // allocated.
        media_fixture::LargestAllocation watch;
        EXPECT_EQ(LoadDib(Path("BAD.BMP").c_str()), nullptr) << c.what;
        EXPECT_LT(watch.bytes(), size_t{1} << 20) << c.what;
    }
    // Cut short inside the header or the colour table.
    std::string whole = SmallMap().Bytes();
    // The cuts fall in the file header, in the info header, and after 25 of the 256 colours.
    for (size_t keep : {size_t{10}, size_t{30}, size_t{14 + 40 + 100}}) {
        media.Write("SHORT.BMP", whole.substr(0, keep));
        EXPECT_EQ(LoadDib(Path("SHORT.BMP").c_str()), nullptr) << keep;
    }
    EXPECT_EQ(LoadDib(""), nullptr);
    EXPECT_EQ(LoadDib(Path("NONE.BMP").c_str()), nullptr);
}

// A small image size, and a file shorter than its rows: the block holds every row, the
// missing ones zero, and drawing it reads inside the block.
TEST_F(Bitmaps, BlocksHoldEveryRowTheHeaderNeeds) {
    win32::SetScreenMode(640, 480, 16);
    Bmp bmp;
    bmp.width = 5;
    bmp.height = 3;
    // Black and full-strength primaries come back from a 16-bit display unchanged, so the pixels
    // can be compared exactly.
    bmp.colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    bmp.coloursUsed = 4;
    bmp.rows = {{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {3, 3, 3, 3, 3}};
    // The header claims 4 bytes of pixels, but three rows of five pixels, each padded to eight
    // bytes, need 24. The block must be sized from the width and height.
    bmp.imageSize = 4;
    media.Write("SMALL.BMP", bmp.Bytes());
    bmp.imageSize = -1;
    std::string whole = bmp.Bytes();
    media.Write("CUT.BMP", whole.substr(0, whole.size() - 12));  // the top row and pixels 4 .. 7 of the middle one
    struct Case {
        const char* file;
        uint32_t top, middle, bottom;  // colours of pixel 0 of each row
        uint32_t middleEnd;            // pixel 4 of the middle row
    } cases[] = {{"SMALL.BMP", 0xFF0000, 0x00FF00, 0x0000FF, 0x00FF00}, {"CUT.BMP", 0, 0x00FF00, 0x0000FF, 0}};
    for (const Case& c : cases) {
        HGLOBAL block = LoadDib(Path(c.file).c_str());
        ASSERT_NE(block, nullptr) << c.file;
        EXPECT_EQ(win32::GlobalSize(block), 40u + 16 + 3 * 8) << c.file;
        OffscreenPort port;
        ASSERT_TRUE(port.Create(5, 3));
        ASSERT_TRUE(port.BeginDraw());
        EXPECT_EQ(DrawDib(port.dc, 0, 0, 5, 3, block, 0, 0, 5, 3, win32::SRCCOPY), 3);
        // A COLORREF holds red in its lowest byte, so the parts are put back in the order used by
        // the case table.
        auto rgb = [&](int x, int y) {
            win32::COLORREF c = win32::GetPixel(port.dc, x, y);
            return (uint32_t{win32::GetRValue(c)} << 16) | (uint32_t{win32::GetGValue(c)} << 8) | win32::GetBValue(c);
        };
        EXPECT_EQ(rgb(0, 0), c.top) << c.file;
        EXPECT_EQ(rgb(0, 1), c.middle) << c.file;
        EXPECT_EQ(rgb(4, 1), c.middleEnd) << c.file;
        EXPECT_EQ(rgb(0, 2), c.bottom) << c.file;
        port.EndDraw();
        win32::GlobalFree(block);
    }
}

// With no count given, depths up to 8 bits imply two to the power of the depth, and deeper ones
// imply none. A given count is used as it stands: 20 colours take 80 bytes. Core headers use three
// bytes a colour, so 256 take 768.
TEST(DibHeader, ColourCountsAndPaletteBytes) {
    struct Case {
        uint32_t size;
        uint16_t bits;
        uint32_t used;
        uint16_t count, paletteBytes;
    } cases[] = {
        {40, 1, 0, 2, 8},    {40, 4, 0, 16, 64},  {40, 8, 0, 256, 1024}, {40, 8, 20, 20, 80},
        {40, 24, 0, 0, 0},   {40, 24, 6, 6, 24},  {40, 16, 0, 0, 0},     {40, 32, 0, 0, 0},
        {12, 8, 0, 256, 768}, {12, 4, 0, 16, 48}, {12, 1, 0, 2, 6},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER h{};
        h.biSize = c.size;
        if (c.size == 12) {
            // The core header's bit count lies where the 40-byte header's planes are.
            uint16_t core[4] = {4, 2, 1, c.bits};
            std::memcpy(reinterpret_cast<uint8_t*>(&h) + 4, core, sizeof core);
        } else {
            h.biBitCount = c.bits;
            h.biClrUsed = c.used;
        }
        EXPECT_EQ(DibColourCount(h), c.count) << c.size << " " << c.bits;
        EXPECT_EQ(DibPaletteBytes(h), c.paletteBytes) << c.size << " " << c.bits;
    }
    BITMAPINFOHEADER out;
    EXPECT_FALSE(GetDibHeader(nullptr, out));
}

// ---- Pictures that ImageMagick writes and reads back -------------------------------------

namespace {

struct Rgb {
    std::string bytes;
    int width = 0, height = 0;
    // Rows are packed top first without padding, so in a picture 13 wide the pixel (2, 1) starts
    // at byte 3 * (13 + 2) = 45. There is no range check; callers stay inside the picture.
    uint32_t At(int x, int y) const {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + 3 * (static_cast<size_t>(y) * width + x);
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

// Returns what the program printed and does not look at its exit status, so callers check the size
// of the output or of the file it wrote.
std::string Magick(std::vector<std::string> args) {
    args.insert(args.begin(), "convert-im6.q16");
    return testing_support::RunProgram(args, {}).output;
}

// A picture of many colours as a binary PPM.
std::string Ppm(int w, int h) {
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            out += static_cast<char>((x * 37 + y * 11) & 0xFF);
            out += static_cast<char>((y * 53 + x * x) & 0xFF);
            out += static_cast<char>((x * y * 29 + 90) & 0xFF);
        }
    return out;
}

// The parameter is the display depth in bits.
class MagickPictures : public Bitmaps, public ::testing::WithParamInterface<int> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Displays, MagickPictures, ::testing::Values(16, 8));

TEST_P(MagickPictures, DrawsWhatImageMagickReadsBack) {
    ASSERT_TRUE(win32::SetScreenMode(640, 480, GetParam()));
    ASSERT_TRUE(SetupPalettes(nullptr));
    // At a width of 13, rows need padding in each format below: 7 bytes grow to 8 at 4 bits, 13 to
    // 16 at 8 bits and 39 to 40 at 24 bits.
    constexpr int W = 13, H = 9;
    media.Write("SOURCE.PPM", Ppm(W, H));
    struct Case {
        const char* file;
        std::vector<std::string> options;
        const char* format;
        uint32_t headerSize;
        uint16_t bits;
    } cases[] = {
        {"P4.BMP", {"-colors", "16"}, "BMP3:", 40, 4},
        {"P8.BMP", {"-colors", "200"}, "BMP3:", 40, 8},
        {"P24.BMP", {"-type", "TrueColor"}, "BMP3:", 40, 24},
        {"CORE.BMP", {"-colors", "200"}, "BMP2:", 12, 8},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {media / "SOURCE.PPM"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-compress", "none", std::string(c.format) + (media / c.file)});
        Magick(args);
        std::string file = media.Read(c.file);
        ASSERT_GT(file.size(), 54u) << c.file;
        uint32_t headerSize;
        uint16_t bits;
        std::memcpy(&headerSize, file.data() + 14, 4);
        // The bit count lies at offset 10 of a core header and 14 of the longer one, each behind
        // the 14-byte file header. Checking it proves that ImageMagick wrote the format this case
        // is meant to cover.
        std::memcpy(&bits, file.data() + (headerSize == 12 ? 24 : 28), 2);
        ASSERT_EQ(headerSize, c.headerSize) << c.file;
        ASSERT_EQ(bits, c.bits) << c.file;
        // Read back from the BMP and not from the PPM, because reducing the colours has already
        // changed the pixels.
        Rgb expected{Magick({media / c.file, "-depth", "8", "rgb:-"}), W, H};
        ASSERT_EQ(expected.bytes.size(), size_t{3} * W * H) << c.file;

        DibPicture picture(1);
        picture.SetName((std::string(":") + c.file).c_str());
        ASSERT_TRUE(picture.Load()) << c.file;
        OffscreenPort drawn, reference;
        ASSERT_TRUE(drawn.Create(W, H));
        ASSERT_TRUE(reference.Create(W, H));
        ASSERT_TRUE(drawn.BeginDraw());
        ASSERT_TRUE(reference.BeginDraw());
        drawn.FillAll({0, 0, 0});
        // The whole picture at (0, 0); then 5 x 3 of it from the source point (6, 2), which
        // counts from the bottom row: picture rows 4 .. 6, columns 6 .. 10, placed at (1, 1).
        ASSERT_TRUE(picture.Draw(drawn, 0, 0, W, H, 0, 0, nullptr)) << c.file;
        OffscreenPort part;
        ASSERT_TRUE(part.Create(W, H));
        ASSERT_TRUE(part.BeginDraw());
        part.FillAll({0, 0, 0});
        ASSERT_TRUE(picture.Draw(part, 1, 1, 5, 3, 6, 2, nullptr));
        // The display's own rounding of ImageMagick's colours.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint32_t v = expected.At(x, y);
                // Reference pixels pass through the same kind of port as the drawn ones, so both
                // sides lose the same precision at 16 or 8 bits and can be compared for equality.
                win32::SetPixel(reference.dc, x, y, win32::RGB(static_cast<win32::BYTE>(v >> 16), static_cast<win32::BYTE>(v >> 8), static_cast<win32::BYTE>(v)));
            }
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The counter rises on each mismatch, but just the first three are printed; the
                // total is checked after the loops.
                if (win32::GetPixel(drawn.dc, x, y) != win32::GetPixel(reference.dc, x, y) && wrong++ < 3)
                    ADD_FAILURE() << c.file << " at " << x << "," << y;
                bool inside = x >= 1 && x < 6 && y >= 1 && y < 4;
                // Target (1, 1) shows picture pixel (6, 4), hence the shift of 5 and 3. Outside
                // the 5 x 3 area the port must still have its fill colour, sampled at (0, 0).
                win32::COLORREF want = inside ? win32::GetPixel(reference.dc, x + 5, y + 3) : win32::GetPixel(part.dc, 0, 0);
                if (win32::GetPixel(part.dc, x, y) != want && wrong++ < 3)
                    ADD_FAILURE() << c.file << " part at " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0) << c.file;
        part.EndDraw();
        reference.EndDraw();
        drawn.EndDraw();
    }
    // ImageMagick's own choice for an 8-bit palette file is RLE8, which is refused.
    Magick({media / "SOURCE.PPM", "-colors", "200", "BMP3:" + (media / "RLE.BMP")});
    std::string rle = media.Read("RLE.BMP");
    ASSERT_GT(rle.size(), 34u);
    ASSERT_EQ(rle[30], 1);  // BI_RLE8
    DibPicture refused;
    refused.SetName(":RLE.BMP");
    EXPECT_FALSE(refused.Load());
    EXPECT_TRUE(messages().empty());
}

TEST_F(Bitmaps, PictureWithoutABitmap) {
    // Loading without a name succeeds, as it does for a region map, but Draw then reports false
    // because there is nothing to draw.
    DibPicture picture;
    EXPECT_TRUE(picture.Load());
    OffscreenPort port;
    ASSERT_TRUE(port.Create(2, 2));
    ASSERT_TRUE(port.BeginDraw());
    EXPECT_FALSE(picture.Draw(port, 0, 0, 2, 2, 0, 0, nullptr));
    port.EndDraw();
    picture.SetName(":MISSING.BMP");
    EXPECT_FALSE(picture.Load());
    EXPECT_EQ(messages(), (std::vector<std::string>{"Cannot find file: :MISSING.BMP"}));
}
