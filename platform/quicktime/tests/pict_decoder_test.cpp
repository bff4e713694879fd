// The PICT decoder against ImageMagick's reading of the pictures it writes, against pictures
// built byte by byte with the pixels stated here, and on damaged pictures.
#include "platform/quicktime/pict_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "platform/quicktime/pictures.h"
#include "testing/pict_files.h"
#include "testing/temp_folder.h"

namespace {

using testing_pict::Bytes;
using testing_pict::Rgb;

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Stream buffer iterators take the bytes as they are, without skipping white space. A file that
// does not open gives an empty vector, which the size check in Make catches.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An exact-size copy, so that a read past the end is a sanitizer error.
bool Decode(const std::string& picture, qtim::PictImage& out) {
    // These bytes start at the picture itself; the tests that go through DecodePictureFile have
    // the 512-byte file header in front.
    std::vector<uint8_t> bytes(picture.begin(), picture.end());
    return qtim::DecodePict(bytes.data(), bytes.size(), out);
}

// One picture for ImageMagick to write: `draw` makes the source pixels at the given size and
// `options` choose the form of the PICT. The opcode and count then prove that the form came out as
// meant, since another form would decode too and leave the intended path untested.
struct ImageMagickCase {
    const char* name;
    Rgb (*draw)(int, int);
    int width, height;
    std::vector<std::string> options;
    uint16_t opcode;     // the one that holds the pixels, first after the header
    uint16_t cmpCount;   // of a direct copy, else 0
};

const ImageMagickCase kImageMagickCases[] = {
    // Row bytes 8: the narrowest packed rows. 37 and 300: one- and two-byte counts.
    {"palette8", testing_pict::Palette, 8, 6, {"-type", "Palette"}, 0x0098, 0},
    {"palette37", testing_pict::Palette, 37, 9, {"-type", "Palette"}, 0x0098, 0},
    {"palette300", testing_pict::Palette, 300, 5, {"-type", "Palette"}, 0x0098, 0},
    {"direct3", testing_pict::Gradient, 70, 13, {"-type", "TrueColor"}, 0x009A, 3},
    {"direct4", testing_pict::Gradient, 70, 13, {"-alpha", "set", "-type", "TrueColorAlpha"}, 0x009A, 4},
    // Sizes whose pictures ImageMagick reads back: some of its JPEG pictures it cannot.
    {"jpeg", testing_pict::Gradient, 48, 32, {"-compress", "JPEG"}, 0x8200, 0},
    {"jpegWide", testing_pict::Gradient, 200, 100, {"-compress", "JPEG"}, 0x8200, 0},
    {"jpegOdd", testing_pict::Gradient, 37, 21, {"-compress", "JPEG"}, 0x8200, 0},
};

// Make uses ASSERT, which returns from Make alone, so each test wraps the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
class ImageMagickPictures : public testing::TestWithParam<ImageMagickCase> {
protected:
    // Writes the picture; its bytes in `file`, ImageMagick's reading in `reference`.
    void Make(std::vector<uint8_t>& file, Rgb& reference) {
        const ImageMagickCase& c = GetParam();
        std::string png = folder_ / "in.png", pict = folder_ / "out.pict";
        ASSERT_TRUE(testing_pict::WritePng(png, c.draw(c.width, c.height)));
        ASSERT_TRUE(testing_pict::ConvertToPict(png, pict, c.options));
        ASSERT_TRUE(testing_pict::ReadWithImageMagick(pict, c.width, c.height, reference));
        file = ReadAll(pict);
        // The form the case means to cover.
        ASSERT_GT(file.size(), 0x25Au);
        // Offset 0x234 is 52 bytes into the picture: 10 of size and frame, 4 of version, 26 of
        // header opcode and 12 of clip region come first. The size check above keeps these reads
        // inside the file.
        EXPECT_EQ(file[0x234] << 8 | file[0x235], c.opcode);
        if (c.cmpCount) {
            // The component count lies 34 bytes after the opcode word, behind the base address,
            // row bytes, bounds and the first pixel map fields.
            EXPECT_EQ(file[0x258] << 8 | file[0x259], c.cmpCount);
        }
    }
    testing_support::TempFolder folder_;
};

TEST_P(ImageMagickPictures, DecodeAsImageMagickReadsThem) {
    std::vector<uint8_t> file;
    Rgb reference;
    ASSERT_NO_FATAL_FAILURE(Make(file, reference));
    qtim::PictImage image;
    ASSERT_TRUE(qtim::DecodePictureFile(file.data(), file.size(), image));
    // Equal sizes come first: only then does one index mean the same pixel in both images.
    ASSERT_EQ(image.width, reference.width);
    ASSERT_EQ(image.height, reference.height);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        ASSERT_EQ(image.pixels[i], reference.pixels[i]) << "pixel " << i % image.width << ", " << i / image.width;
}

TEST_P(ImageMagickPictures, CutAtAnyByteFails) {
    std::vector<uint8_t> file;
    Rgb reference;
    ASSERT_NO_FATAL_FAILURE(Make(file, reference));
    // The lengths run from an empty file to one byte short of the whole, so cuts inside the file
    // header, the pixel data and the end opcode are all covered. Each cut is a fresh vector, so
    // the buffer ends where the data does.
    for (size_t size = 0; size < file.size(); ++size) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(size));
        qtim::PictImage image;
        ASSERT_FALSE(qtim::DecodePictureFile(cut.data(), cut.size(), image)) << "cut at " << size;
        EXPECT_TRUE(image.pixels.empty());
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Written, ImageMagickPictures, testing::ValuesIn(kImageMagickCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy's srcRect, dstRect and mode, each rectangle the given one.
void Rects(Bytes& b, int top, int left, int bottom, int right) {
    // With equal source and destination nothing is scaled; the scaling tests write their own
    // rectangles instead.
    b.Rect(top, left, bottom, right).Rect(top, left, bottom, right).U16(0);
}

void ExpectPixels(const qtim::PictImage& image, const std::vector<uint32_t>& expected) {
    // The size must match before the loop may index both vectors. The pixels use EXPECT, so one
    // run shows every wrong pixel.
    ASSERT_EQ(image.pixels.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(image.pixels[i], expected[i]) << "pixel " << i % image.width << ", " << i / image.width;
}

TEST(BuiltPictures, Version1BitsRectSetBitsAreBlack) {
    Bytes b = testing_pict::Version1(12, 2);
    b.U8(0x90).U16(2).Rect(0, 0, 2, 12);
    Rects(b, 0, 0, 2, 12);
    // Two bytes hold 16 bits for 12 pixels, so the last four bits of each row are padding. 0xF0
    // 0x30 reads 1111 0000 0011: four black, six white, two black. 0x81 0x00 sets pixels 0 and 7.
    b.U8(0xF0).U8(0x30).U8(0x81).U8(0x00).U8(0xFF);
    qtim::PictImage image;
    ASSERT_TRUE(Decode(b.data, image));
    const uint32_t K = kBlack, W = kWhite;
    ExpectPixels(image, {K, K, K, K, W, W, W, W, W, W, K, K,
                         K, W, W, W, W, W, W, K, W, W, W, W});
}

TEST(BuiltPictures, Version1PackBitsRectPackedAndUnpackedRows) {
    // 64 pixels: row bytes 8, packed. A run of 3 x 0xFF, a literal 0x0F 0xF0, 3 x 0x00.
    Bytes b = testing_pict::Version1(64, 3);
    b.U8(0x98).U16(8).Rect(0, 0, 1, 64);
    Rects(b, 0, 0, 1, 64);
    // The first byte counts the seven packed bytes that follow. 0xFE is -2, a run of 1 + 2 = 3
    // copies; 0x01 announces two literal bytes. They unpack to 3 + 2 + 3 = 8 bytes, exactly the
    // row bytes.
    b.U8(7).U8(0xFE).U8(0xFF).U8(0x01).U8(0x0F).U8(0xF0).U8(0xFE).U8(0x00);
    // 16 pixels: row bytes 2, so the rows are not packed even in a PackBitsRect.
    b.U8(0x98).U16(2).Rect(1, 0, 3, 16);
    Rects(b, 1, 0, 3, 16);
    // Row 1 sets its first and last pixel, row 2 its second byte.
    b.U8(0x80).U8(0x01).U8(0x00).U8(0xFF);
    b.U8(0xFF);
    qtim::PictImage image;
    ASSERT_TRUE(Decode(b.data, image));
    std::vector<uint32_t> expected(64 * 3, kWhite);
    for (int x = 0; x < 24; ++x) expected[x] = kBlack;
    // The literal 0x0F blackens pixels 28 to 31 and 0xF0 pixels 32 to 35, so the two halves join
    // into one bar.
    for (int x = 28; x < 36; ++x) expected[x] = kBlack;
    expected[64] = kBlack;
    expected[64 + 15] = kBlack;
    for (int x = 8; x < 16; ++x) expected[128 + x] = kBlack;
    ExpectPixels(image, expected);
}

// A version 2 pixel map of `pixelSize` bits with its colour table.
Bytes IndexedPicture(int width, int pixelSize, int rowBytes, uint16_t flags,
                     const std::vector<std::array<uint16_t, 4>>& table, const std::vector<uint8_t>& rows) {
    // The height follows from the rows, which must be given unpacked and whole. That holds only
    // for row bytes below 8, since wider rows of this opcode are packed.
    int height = static_cast<int>(rows.size()) / rowBytes;
    Bytes b = testing_pict::Version2(width, height);
    // The top bit of the row bytes marks a pixel map; without it the same opcode carries a one-bit
    // bitmap.
    b.U16(0x0098).U16(0x8000 | rowBytes).Rect(0, 0, height, width);
    testing_pict::PixMapFields(b, 0, 0, pixelSize, 1, pixelSize);
    // The table stores its count less one, so it must have at least one entry. Each entry is a
    // value, then red, green and blue of 16 bits.
    b.U32(0).U16(flags).U16(static_cast<uint32_t>(table.size() - 1));
    for (auto& e : table) b.U16(e[0]).U16(e[1]).U16(e[2]).U16(e[3]);
    Rects(b, 0, 0, height, width);
    // Opcodes of version 2 start at even offsets, so an odd length of pixel data needs a padding
    // byte before the end opcode.
    b.Raw(rows).Align().U16(0x00FF);
    return b;
}

TEST(BuiltPictures, TwoBitPixelsThroughTheValuesOfTheirTable) {
    // The entries say which index they are for.
    Bytes b = IndexedPicture(4, 2, 1, 0, {{3, 0xFFFF, 0, 0}, {0, 0, 0xFFFF, 0}, {2, 0, 0, 0xFFFF}, {1, 0xFFFF, 0xFFFF, 0xFFFF}},
                             {0b00011011, 0b11100100});
    qtim::PictImage image;
    ASSERT_TRUE(Decode(b.data, image));
    // Row 0 holds the indices 0, 1, 2, 3 and row 1 holds 3, 2, 1, 0. Taking the entries by
    // position would make the first pixel red instead of green.
    ExpectPixels(image, {kGreen, kWhite, kBlue, kRed, kRed, kBlue, kWhite, kGreen});
}

TEST(BuiltPictures, FourBitPixelsOfADeviceTableInTheirOrder) {
    // With the device flag the values mean nothing: the entries stand in index order.
    Bytes b = IndexedPicture(3, 4, 2, 0x8000, {{7, 0xFFFF, 0, 0}, {7, 0, 0xFFFF, 0}, {7, 0, 0, 0xFFFF}, {7, 0x8000, 0x4000, 0x2000}},
                             {0x01, 0x30, 0x23, 0x10});
    qtim::PictImage image;
    ASSERT_TRUE(Decode(b.data, image));
    // Row 0 is 0x01 0x30, the indices 0, 1, 3 and a padding nibble; row 1 gives 2, 3, 1. The
    // fourth entry keeps the high byte of each component: 0x8000, 0x4000, 0x2000 become 0x804020.
    ExpectPixels(image, {kRed, kGreen, 0x804020, kBlue, 0x804020, kGreen});
}

// 16-bit pixels: 20 a row (40 row bytes, packed in word runs).
Bytes DirectPicture16() {
    Bytes b = testing_pict::Version2(20, 2);
    // A direct copy has four bytes of base address before its row bytes, which the indexed opcodes
    // lack.
    b.U16(0x009A).U32(0xFF).U16(0x8000 | 40).Rect(0, 0, 2, 20);
    // Pack type 3 packs whole 16-bit words, so a run repeats two bytes at a time. The row counts
    // below are still in bytes: 3 + 5 + 3 = 11 for row 0, whose runs of 10, 2 and 8 words fill the
    // 20 pixels.
    testing_pict::PixMapFields(b, 3, 16, 16, 3, 5);
    Rects(b, 0, 0, 2, 20);
    // Row 0: 10 x red, literal green blue, 8 x (10, 20, 30).
    b.U8(11).U8(0xF7).U16(0x7C00).U8(0x01).U16(0x03E0).U16(0x001F).U8(0xF9).U16(10 << 10 | 20 << 5 | 30);
    // Row 1: 20 x white.
    b.U8(3).U8(0xED).U16(0x7FFF);
    b.Align().U16(0x00FF);
    return b;
}

TEST(BuiltPictures, SixteenBitPixelsInWordRuns) {
    qtim::PictImage image;
    ASSERT_TRUE(Decode(DirectPicture16().data, image));
    // Widens five bits to eight by repeating the top bits below: 10 becomes 82, 20 becomes 165,
    // and 31 becomes 255, so full components stay full.
    auto five = [](uint32_t v) { return (v << 3) | (v >> 2); };
    std::vector<uint32_t> expected;
    for (int x = 0; x < 10; ++x) expected.push_back(kRed);
    expected.push_back(kGreen);
    expected.push_back(kBlue);
    for (int x = 0; x < 8; ++x) expected.push_back(five(10) << 16 | five(20) << 8 | five(30));
    for (int x = 0; x < 20; ++x) expected.push_back(kWhite);
    ExpectPixels(image, expected);
}

TEST(BuiltPictures, SixteenBitPixelsAsImageMagickReadsThem) {
    testing_support::TempFolder folder;
    std::string path = folder.Write("p.pict", testing_pict::File(DirectPicture16().data));
    Rgb reference;
    ASSERT_TRUE(testing_pict::ReadWithImageMagick(path, 20, 2, reference));
    qtim::PictImage image;
    ASSERT_TRUE(Decode(DirectPicture16().data, image));
    // Only the top five bits of each component are in the file. The low three depend on how a
    // reader widens them, so they are masked out.
    for (size_t i = 0; i < reference.pixels.size(); ++i)
        EXPECT_EQ(image.pixels[i] & 0xF8F8F8, reference.pixels[i] & 0xF8F8F8) << i;
}

// Three 32-bit pixels, red, green, blue, in a direct copy of pack type 1 (x, r, g, b a
// pixel) or 2 (r, g, b), optionally through a mask region of columns [1, 3).
Bytes DirectPicture32(int packType, bool masked) {
    Bytes b = testing_pict::Version2(3, 1);
    // The row bytes say 12, four a pixel, for both pack types. Pack type 2 leaves out the unused
    // byte, so only nine bytes of data follow, and the padding byte after them is needed.
    b.U16(masked ? 0x009B : 0x009A).U32(0xFF).U16(0x8000 | 12).Rect(0, 0, 1, 3);
    testing_pict::PixMapFields(b, packType, 16, 32, 3, 8);
    Rects(b, 0, 0, 1, 3);
    // A region of size 10 is its size word and rectangle alone, with no list of spans.
    if (masked) b.U16(10).Rect(0, 1, 1, 3);
    if (packType == 1)
        b.Raw({0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF});
    else
        b.Raw({0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF});
    b.Align().U16(0x00FF);
    return b;
}

TEST(BuiltPictures, ThirtyTwoBitPixelsUnpacked) {
    const struct {
        int packType;
        bool masked;
        std::vector<uint32_t> expected;
    } cases[] = {
        {1, false, {kRed, kGreen, kBlue}},
        {2, false, {kRed, kGreen, kBlue}},
        {2, true, {kWhite, kGreen, kBlue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pack type " << c.packType << (c.masked ? ", masked" : ""));
        qtim::PictImage image;
        ASSERT_TRUE(Decode(DirectPicture32(c.packType, c.masked).data, image));
        ExpectPixels(image, c.expected);
    }
}

// The copy comes last, so it is found only if each length before it was taken correctly. A wrong
// length would start the next opcode in the middle of some data.
TEST(BuiltPictures, OpcodesThatDrawNothingAreReadPastByTheirLengths) {
    Bytes b = testing_pict::Version2(3, 1);
    b.U16(0x001A).U16(0xFFFF).U16(0).U16(0);                   // foreground colour
    b.U16(0x0020).Rect(0, 0, 1, 3);                            // line
    b.U16(0x00A1).U16(100).U16(3).U8('a').U8('b').U8('c').Align();  // long comment
    b.U16(0x0028).U16(1).U16(1).U8(3).U8('x').U8('y').U8('z').Align();  // text
    b.U16(0x0071).U16(10).Rect(0, 0, 1, 3);                    // polygon, its size word first
    // The high byte of such an opcode gives half its data length: 0x0C times 2 is 24 bytes, the
    // twelve words written below.
    b.U16(0x0C01);  // reserved, 24 bytes of data, none of them an opcode
    for (int i = 0; i < 12; ++i) b.U16(0x7F7F);
    Bytes copy = DirectPicture32(1, false);
    // Both pictures have the same frame and so the same opening bytes; cutting those off the
    // second leaves its copy and its end opcode.
    b.data += copy.data.substr(testing_pict::Version2(3, 1).data.size());
    qtim::PictImage image;
    ASSERT_TRUE(Decode(b.data, image));
    ExpectPixels(image, {kRed, kGreen, kBlue});
}

// A square [2, 8) x [2, 8) with a hole [4, 6) x [4, 6): rows list where the spans change.
void HoledRegion(Bytes& b) {
    // The size counts itself and the rectangle, 10 bytes, then four rows of 8 bytes (a y, two x
    // and an end mark) and the last end mark: 44 in all.
    b.U16(10 + 2 + 6 + 2 + 6 + 2 + 6 + 2 + 6 + 2).Rect(2, 2, 8, 8);
    // The x values of a row switch the coverage on or off from that row down. Row 2 opens [2, 8);
    // row 4 switches [4, 6) off, leaving [2, 4) and [6, 8); row 6 switches it on again; row 8
    // switches everything off. 0x7FFF ends each row, and once more the region.
    b.U16(2).U16(2).U16(8).U16(0x7FFF);
    b.U16(4).U16(4).U16(6).U16(0x7FFF);
    b.U16(6).U16(4).U16(6).U16(0x7FFF);
    b.U16(8).U16(2).U16(8).U16(0x7FFF);
    b.U16(0x7FFF);
}

std::vector<uint32_t> Holed(uint32_t inside) {
    // Worked out from the coordinates rather than from the region's rows, so it checks the reading
    // of the spans: 36 pixels less the 4 of the hole are coloured.
    std::vector<uint32_t> expected(100, kWhite);
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 8; ++x)
            if (!(x >= 4 && x < 6 && y >= 4 && y < 6)) expected[y * 10 + x] = inside;
    return expected;
}

// A red 10 x 10 copy of 8-bit pixels, packed: one run a row.
void RedRows(Bytes& b) {
    // Ten row bytes are enough to be packed: a count of 2, then 0xF7, which is -9 and repeats
    // index 0 ten times.
    for (int y = 0; y < 10; ++y) b.U8(2).U8(0xF7).U8(0);
}

void RedPixMap(Bytes& b, uint16_t opcode) {
    // Stops after the rectangles and mode, because a masked copy has its region there, before the
    // rows. The caller adds the region, if any, and then the rows.
    b.U16(opcode).U16(0x8000 | 10).Rect(0, 0, 10, 10);
    testing_pict::PixMapFields(b, 0, 0, 8, 1, 8);
    b.U32(0).U16(0).U16(0).U16(0).U16(0xFFFF).U16(0).U16(0);
    Rects(b, 0, 0, 10, 10);
}

TEST(BuiltPictures, CopiesDrawInsideTheirMaskOrTheClipOnly) {
    for (bool masked : {true, false}) {
        SCOPED_TRACE(masked ? "mask region of the copy" : "clip region before the copy");
        Bytes b = testing_pict::Version2(10, 10);
        if (!masked) {
            b.U16(0x0001);
            HoledRegion(b);
        }
        // Opcode 0x0099 carries its own region; 0x0098 has none and relies on the clip set before
        // it. Both must give the same pixels.
        RedPixMap(b, masked ? 0x0099 : 0x0098);
        if (masked) HoledRegion(b);
        RedRows(b);
        b.Align().U16(0x00FF);
        qtim::PictImage image;
        ASSERT_TRUE(Decode(b.data, image));
        ExpectPixels(image, Holed(kRed));
    }
}

TEST(BuiltPictures, CopyScaledToItsDestination) {
    // Two pixels, red and blue, onto a 4 x 2 destination.
    Bytes b = testing_pict::Version2(4, 2);
    b.U16(0x0098).U16(0x8000 | 2).Rect(0, 0, 1, 2);
    testing_pict::PixMapFields(b, 0, 0, 8, 1, 8);
    // Two entries in index order, red and blue. Row bytes of 2 leave the single row unpacked, so
    // its pixels are simply the bytes 0 and 1.
    b.U32(0).U16(0x8000).U16(1).U16(0).U16(0xFFFF).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0xFFFF);
    b.Rect(0, 0, 1, 2).Rect(0, 0, 2, 4).U16(0);
    b.U8(0).U8(1);
    b.Align().U16(0x00FF);
    qtim::PictImage image;
    ASSERT_TRUE(Decode(b.data, image));
    // Each source pixel covers two columns, and the one source row serves both rows of the
    // destination.
    ExpectPixels(image, {kRed, kRed, kBlue, kBlue, kRed, kRed, kBlue, kBlue});
}

TEST(BuiltPictures, CopyShrunkToItsDestination) {
    // Two rows of six pixels onto one row of two: the nearest of each, columns 0 and 3 of row 0.
    Bytes b = testing_pict::Version2(2, 1);
    b.U16(0x0098).U16(0x8000 | 6).Rect(0, 0, 2, 6);
    testing_pict::PixMapFields(b, 0, 0, 8, 1, 8);
    b.U32(0).U16(0x8000).U16(3);
    // Multiplying by 257 repeats the byte in both halves of the 16-bit component: 255 becomes
    // 0xFFFF.
    for (uint32_t c : {kRed, kGreen, kBlue, kWhite})
        b.U16(0).U16((c >> 16 & 255) * 257).U16((c >> 8 & 255) * 257).U16((c & 255) * 257);
    b.Rect(0, 0, 2, 6).Rect(0, 0, 1, 2).U16(0);
    // Column x of the destination takes column x * 6 / 2 of the source, so 0 and 3, red and blue.
    // The neighbours differ and row 1 is all white, so averaging or taking another row would
    // change the result.
    b.Raw({0, 1, 1, 2, 3, 3}).Raw({3, 3, 3, 3, 3, 3});
    b.Align().U16(0x00FF);
    qtim::PictImage image;
    ASSERT_TRUE(Decode(b.data, image));
    ExpectPixels(image, {kRed, kBlue});
}

TEST(BuiltPictures, CopyFarOutsideTheFrameDrawsNothing) {
    Bytes b = testing_pict::Version2(10, 10);
    b.U16(0x0098).U16(0x8000 | 10).Rect(30000, 30000, 30010, 30010);
    testing_pict::PixMapFields(b, 0, 0, 8, 1, 8);
    b.U32(0).U16(0).U16(0).U16(0).U16(0xFFFF).U16(0).U16(0);
    Rects(b, 30000, 30000, 30010, 30010);
    // The rows must be read although none of them shows: the end opcode comes after them, and
    // without it the picture would fail.
    RedRows(b);
    b.Align().U16(0x00FF);
    qtim::PictImage image;
    ASSERT_TRUE(Decode(b.data, image));
    ExpectPixels(image, std::vector<uint32_t>(100, kWhite));
}

struct Damaged {
    const char* what;
    std::string picture;
};

// Each picture departs from a readable one in one place, named by `what`, so a failure points to
// the check concerned.
std::vector<Damaged> DamagedPictures() {
    std::vector<Damaged> out;
    {
        Bytes b = testing_pict::Version2(0, 10);
        out.push_back({"frame of zero width", b.U16(0x00FF).data});
    }
    {
        Bytes b;
        // Bottom 0 less top 10 makes a height of -10. These frames are written by hand to set
        // their corners freely.
        b.U16(0).Rect(10, 0, 0, 10).U16(0x0011).U16(0x02FF).U16(0x00FF);
        out.push_back({"frame of negative height", b.data});
    }
    {
        Bytes b;
        // 32767 less -32768 is 65535, which no signed 16-bit width can hold.
        b.U16(0).Rect(0, -32768, 1, 32767).U16(0x0011).U16(0x02FF).U16(0x00FF);
        out.push_back({"frame wider than a 16-bit size", b.data});
    }
    {
        Bytes b = testing_pict::Version2(10, 10);
        b.U16(0x0098).U16(0x8000 | 0x3FFF).Rect(0, 0, 10, 10);
        testing_pict::PixMapFields(b, 0, 0, 8, 1, 8);
        b.U32(0).U16(0).U16(0).U16(0).U16(0xFFFF).U16(0).U16(0);
        Rects(b, 0, 0, 10, 10);
        // Row bytes above 250 take a two-byte count. It promises 16383 packed bytes, but one byte
        // and the end opcode are all that follow.
        b.U16(0x3FFF).U8(0xFF).U16(0x00FF);
        out.push_back({"row bytes beyond the data", b.data});
    }
    {
        Bytes b = testing_pict::Version2(10, 10);
        b.U16(0x0001).U16(0x7000).Rect(0, 0, 10, 10).U16(0x00FF);
        out.push_back({"region size beyond the data", b.data});
    }
    {
        Bytes b = testing_pict::Version2(10, 10);
        b.U16(0x0098).U16(0x8000 | 10).Rect(0, 0, 10, 10);
        testing_pict::PixMapFields(b, 0, 0, 8, 1, 8);
        // A stored count of 0x7FFF means 32768 entries of 8 bytes, and only one is there.
        b.U32(0).U16(0).U16(0x7FFF).U16(0).U16(0).U16(0).U16(0).U16(0x00FF);
        out.push_back({"colour table beyond the data", b.data});
    }
    {
        Bytes b = testing_pict::Version2(10, 10);
        // The length is close to the largest signed 32-bit number, so a sum of position and length
        // in that type would overflow; comparing with the bytes left does not.
        b.U16(0x8200).U32(0x7FFFFFF0).U32(0).U16(0x00FF);
        out.push_back({"compressed length beyond the data", b.data});
    }
    {
        // An image description whose data size runs past the opcode's own length.
        Bytes b = testing_pict::Version2(10, 10);
        Bytes body;
        body.U16(0);
        // A 3 x 3 matrix: the entries 0, 4 and 8 lie on the diagonal and are 1.0 in 16.16 fixed
        // point, so the image is not transformed.
        for (int i = 0; i < 9; ++i) body.U32(i % 4 == 0 ? 0x10000 : 0);
        body.U32(0).Rect(0, 0, 0, 0).U16(0).Rect(0, 0, 10, 10).U32(0).U32(0);
        body.U32(86).U32(0x6A706567);
        for (int i = 0; i < 36; ++i) body.U8(0);
        // The data size stands 44 bytes into the 86-byte description, after two 4-byte fields and
        // 36 zero bytes. It claims 5000 bytes, while two follow the description.
        body.U32(5000);
        for (int i = 0; i < 86 - 48; ++i) body.U8(0);
        body.U8(0xFF).U8(0xD8);
        // The opcode's own length is true, so only the inner size can make this picture fail.
        b.U16(0x8200).U32(static_cast<uint32_t>(body.data.size()));
        b.data += body.data;
        b.Align().U16(0x00FF);
        out.push_back({"JPEG data size beyond the opcode", b.data});
    }
    {
        // Bounds far outside the frame, their rows not there.
        Bytes b = testing_pict::Version2(10, 10);
        // The bounds are 64000 rows high and only ten rows follow. The height must come from the
        // bounds, not from the copied rectangle, or the ten rows would seem enough.
        b.U16(0x0098).U16(0x8000 | 10).Rect(-32000, -32000, 32000, -31990);
        testing_pict::PixMapFields(b, 0, 0, 8, 1, 8);
        b.U32(0).U16(0).U16(0).U16(0).U16(0xFFFF).U16(0).U16(0);
        Rects(b, 0, 0, 10, 10);
        RedRows(b);
        b.Align().U16(0x00FF);
        out.push_back({"bounds far outside the frame without their rows", b.data});
    }
    {
        Bytes b = testing_pict::Version2(10, 10);
        // Running out of data is not an end: the end opcode itself is required.
        out.push_back({"no end", b.data});
    }
    {
        Bytes b;
        b.U16(0).Rect(0, 0, 10, 10).U16(0x1234);
        out.push_back({"no version", b.data});
    }
    return out;
}

TEST(DamagedPictures, FailWithoutReadingPastTheirData) {
    for (const Damaged& d : DamagedPictures()) {
        qtim::PictImage image;
        EXPECT_FALSE(Decode(d.picture, image)) << d.what;
        // A failed decode must also leave no pixels, so a caller cannot draw a half-finished
        // image.
        EXPECT_TRUE(image.pixels.empty()) << d.what;
    }
}

}  // namespace
