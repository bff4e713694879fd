/*
 * Checks the lazy texture store and the JPEG decoder beneath it, using pictures of flat colour
 * blocks. The store tests put a scene with textures through model initialisation, find the library
 * by the key kept in the model's block, then fetch, look at pixels and release. A fetch leaves the
 * raster locked and the release unlocks it, so the two are paired before a test discards or frees
 * a block. Decodes are counted for the whole process, so tests compare differences, not totals.
 * The decoder test needs no model: it feeds one decoder whole, cut and damaged streams in turn.
 */
#include <gtest/gtest.h>

#include <climits>

#include "modelrender/jpeg_decoder.h"
#include "modelrender/model_block.h"
#include "modelrender/tests/fixture.h"
#include "modelrender/texture_library.h"

// After the layer's headers: libjpeg defines TRUE and FALSE as macros.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

using namespace scenewriter;
using kx3d::TextureRequest;

namespace {

// One vertex and one polygon naming it are geometry enough, because these tests look only at the
// textures.
Scene TexturedScene(std::vector<Texture> textures) {
    Scene scene;
    Model m;
    m.vertices = {{0, 0, -1}};
    Polygon p;
    p.vertices = {0};
    m.polygons.push_back(p);
    m.textures = std::move(textures);
    scene.models.push_back(m);
    return scene;
}

// Passes the block's own handle along with the key read from it, so a copied block, whose handle
// is not the registered one, gives null. A block that does not lock as a model gives null too.
win32::HGLOBAL LibraryOf(win32::HGLOBAL block) {
    kx3d::ModelLock m(block);
    return m.ok() ? kx3d::LibraryForKey(m.librarySlot(), block) : nullptr;
}

// Sets just the fields a caller supplies; the zeroed width, height, rowBytes and pixels are for
// FetchTexture to fill. An 8-bit request without a table is refused there.
TextureRequest Request(int id, int bits, int is565, const framework::RGB16* table = nullptr) {
    TextureRequest r{};
    r.id = id;
    r.bitsPerPixel = bits;
    r.is565 = is565;
    r.colorTable = table;
    return r;
}

// Rows are rowBytes apart, not width * 2, because padding may follow the last pixel.
uint16_t Pixel16(const TextureRequest& r, int x, int y) {
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(r.pixels) + y * r.rowBytes + 2 * x, 2);
    return v;
}

}  // namespace

// The directories cover no entry, one, two, odd and even counts, and ids at both ends of the
// 32-bit range.
TEST(TextureLibrary, BinarySearchFindsEveryIdAndNothingElse) {
    using kx3d::TextureEntry;
    auto entries = [](std::vector<int32_t> ids) {
        std::vector<TextureEntry> out;
        for (int32_t id : ids) out.push_back(TextureEntry{id, 0, 1, 1, 0, 0, nullptr, 0, 0});
        return out;
    };
    const std::vector<std::vector<int32_t>> directories = {
        {}, {5}, {1, 3}, {1, 3, 5, 7, 9}, {-4, -2, 0, 2}, {INT_MIN, 0, INT_MAX}};
    for (const auto& ids : directories) {
        auto e = entries(ids);
        const int32_t count = static_cast<int32_t>(e.size());
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(kx3d::FindTextureEntry(e.data(), count, ids[i]), i);
        // None of these values is in a directory above; the presence check keeps the test right if
        // either list grows. The two extreme ones catch a comparison by 32-bit subtraction:
        // INT_MIN + 1 less 5 would wrap to a positive number and send the search the wrong way.
        for (int32_t absent : {-5, 4, 6, 10, INT_MIN + 1, INT_MAX - 1}) {
            bool present = false;
            for (int32_t id : ids) present |= id == absent;
            if (!present) {
                EXPECT_EQ(kx3d::FindTextureEntry(e.data(), count, absent), -1) << absent;
            }
        }
    }
}

// Pure colours show where each channel's bits lie: 565 gives green six bits (0x07E0) and puts red
// one bit higher, while 555 white leaves the top bit clear (0x7FFF). The second case asks for the
// same texture in the other format, so the first raster must not be reused although its size is
// equal.
TEST(TextureLibrary, PureColoursDecodeToTheTargetFormatsExactly) {
    // Red, green, blue and white blocks, 8 x 8 each.
    fixture::OpenScene s(TexturedScene({fixture::BlockTexture(4, 16, 16, 8, 8, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF})}));
    ASSERT_EQ(s.Init(), 1);
    win32::HGLOBAL library = LibraryOf(s.block);
    ASSERT_NE(library, nullptr);
    struct Case {
        int is565;
        uint16_t red, green, blue, white;
    } cases[] = {{0, 0x7C00, 0x03E0, 0x001F, 0x7FFF}, {1, 0xF800, 0x07E0, 0x001F, 0xFFFF}};
    for (const Case& c : cases) {
        TextureRequest r = Request(4, 16, c.is565);
        ASSERT_EQ(kx3d::FetchTexture(library, &r), 1);
        EXPECT_EQ(r.width, 16);
        EXPECT_EQ(r.height, 16);
        EXPECT_EQ(r.rowBytes, 32);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const uint16_t want = y < 8 ? (x < 8 ? c.red : c.green) : (x < 8 ? c.blue : c.white);
                ASSERT_EQ(Pixel16(r, x, y), want) << x << "," << y << " 565=" << c.is565;
            }
        }
        kx3d::ReleaseTexture(library, &r);
    }
}

// A width of 3 makes the padding visible: three 16-bit pixels take 6 bytes, rounded up to 8.
TEST(TextureLibrary, DecodesOnceAndRowsArePaddedToFourBytes) {
    fixture::OpenScene s(TexturedScene({fixture::BlockTexture(1, 3, 5, 8, 8, {0x808080})}));
    const uint32_t before = kx3d::DecodeCount();
    ASSERT_EQ(s.Init(), 1);
    EXPECT_EQ(kx3d::DecodeCount(), before);  // the directory only
    win32::HGLOBAL library = LibraryOf(s.block);
    TextureRequest r = Request(1, 16, 1);
    ASSERT_EQ(kx3d::FetchTexture(library, &r), 1);
    EXPECT_EQ(r.rowBytes, 8);
    kx3d::ReleaseTexture(library, &r);
    // After the release the pointer serves only to find the raster's handle. The release is what
    // made the block discardable.
    EXPECT_NE(win32::GlobalFlags(win32::GlobalHandle(r.pixels)) & win32::GMEM_DISCARDABLE, 0u);
    ASSERT_EQ(kx3d::FetchTexture(library, &r), 1);
    kx3d::ReleaseTexture(library, &r);
    EXPECT_EQ(kx3d::DecodeCount(), before + 1);
    // Discarded (the system empties a discardable block), it is decoded again.
    win32::GlobalReAlloc(win32::GlobalHandle(r.pixels), 0, win32::GMEM_MOVEABLE);
    // The emptied block is smaller than the raster needs, so the fetch frees it and decodes into a
    // new one, setting r.pixels afresh.
    ASSERT_EQ(kx3d::FetchTexture(library, &r), 1);
    EXPECT_EQ(kx3d::DecodeCount(), before + 2);
    EXPECT_EQ(Pixel16(r, 2, 4), 0x8410);  // grey 128: (16 << 11) | (32 << 5) | 16
    kx3d::ReleaseTexture(library, &r);
    // Another target format gets a raster of its own rows, not the 16-bit one.
    framework::RGB16 grey[256] = {};
    // The 16-bit raster has 8 * 5 = 40 bytes, more than the 20 needed here, so its size alone
    // would let it pass; the format recorded with it rules it out.
    TextureRequest r8 = Request(1, 8, 0, grey);
    ASSERT_EQ(kx3d::FetchTexture(library, &r8), 1);
    EXPECT_EQ(r8.rowBytes, 4);
    EXPECT_EQ(win32::GlobalSize(win32::GlobalHandle(r8.pixels)), 4u * 5u);
    kx3d::ReleaseTexture(library, &r8);
    // A missing id fails.
    TextureRequest missing = Request(2, 16, 1);
    EXPECT_EQ(kx3d::FetchTexture(library, &missing), 0);
    // Releasing after a failed fetch changes nothing, as no entry has this id.
    kx3d::ReleaseTexture(library, &missing);
}

TEST(TextureLibrary, ShutDataFreesTheLibraryItsRastersAndTheKey) {
    fixture::OpenScene s(TexturedScene({fixture::BlockTexture(1, 8, 8, 8, 8, {0x808080}),
                                        fixture::BlockTexture(2, 8, 8, 8, 8, {0x404040})}));
    ASSERT_EQ(s.Init(), 1);
    win32::HGLOBAL library = LibraryOf(s.block);
    TextureRequest r = Request(2, 16, 0);
    ASSERT_EQ(kx3d::FetchTexture(library, &r), 1);
    kx3d::ReleaseTexture(library, &r);
    // The handle is noted while the raster is alive, so that its flags can be asked for once the
    // library is gone.
    win32::HGLOBAL raster = win32::GlobalHandle(r.pixels);
    // Initialising again closes the library the block still holds.
    ASSERT_EQ(s.Init(), 1);
    EXPECT_EQ(win32::GlobalFlags(library), win32::GMEM_INVALID_HANDLE);
    EXPECT_EQ(win32::GlobalFlags(raster), win32::GMEM_INVALID_HANDLE);
    library = LibraryOf(s.block);
    ASSERT_EQ(kx3d::FetchTexture(library, &r), 1);
    kx3d::ReleaseTexture(library, &r);
    raster = win32::GlobalHandle(r.pixels);
    kx3dShutData(s.block);
    EXPECT_EQ(win32::GlobalFlags(library), win32::GMEM_INVALID_HANDLE);
    EXPECT_EQ(win32::GlobalFlags(raster), win32::GMEM_INVALID_HANDLE);
    EXPECT_EQ(LibraryOf(s.block), nullptr);
    kx3dShutData(s.block);  // twice is harmless
}

// Both models use id 1 with different colours, so a mix-up would show as red 0x7C00 instead of
// blue 0x001F.
TEST(TextureLibrary, TwoModelsKeepSeparateLibraries) {
    fixture::OpenScene a(TexturedScene({fixture::BlockTexture(1, 8, 8, 8, 8, {0xFF0000})}));
    fixture::OpenScene b(TexturedScene({fixture::BlockTexture(1, 8, 8, 8, 8, {0x0000FF})}));
    ASSERT_EQ(a.Init(), 1);
    ASSERT_EQ(b.Init(), 1);
    win32::HGLOBAL la = LibraryOf(a.block), lb = LibraryOf(b.block);
    ASSERT_NE(la, lb);
    // A copy of a block carries its key but does not reach, or close, that model's library.
    win32::HGLOBAL copy = fixture::Block(fixture::Contents(b.block));
    EXPECT_EQ(LibraryOf(copy), nullptr);
    kx3dShutData(copy);
    win32::GlobalFree(copy);
    EXPECT_EQ(LibraryOf(b.block), lb);
    a.Close();
    TextureRequest r = Request(1, 16, 0);
    ASSERT_EQ(kx3d::FetchTexture(lb, &r), 1);
    EXPECT_EQ(Pixel16(r, 3, 3), 0x001F);
    kx3d::ReleaseTexture(lb, &r);
}

TEST(JpegDecoder, ATruncatedStreamEndsWithAFakeEndMarkerAndAWarning) {
    // Small (one chunk) and large (several 4096-byte chunks) streams.
    std::vector<uint32_t> colours;
    // 1024 colours fill the 32 x 32 blocks of the 256-pixel picture, varied enough to take the
    // stream past the 4096 bytes asserted below.
    for (uint32_t i = 0; i < 1024; ++i) colours.push_back((i * 0x3F1B7u) & 0xFFFFFF);
    struct Case {
        int side;
        std::vector<uint32_t> colours;
    } cases[] = {{16, {0xFF0000, 0x00FF00}}, {256, colours}};
    kx3d::JpegDecoder* d = kx3d::CreateJpegDecoder();
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        std::string jpeg = EncodeJpeg(c.side, c.side, BlockPicture(c.side, c.side, 8, 8, c.colours));
        if (c.side == 256) {
            ASSERT_GT(jpeg.size(), 4096u);
        }
        const size_t sos = jpeg.find("\xFF\xDA");
        ASSERT_NE(sos, std::string::npos);
        std::vector<uint16_t> pixels(static_cast<size_t>(c.side) * c.side);
        // Exact-size heap copies: a read beyond one would be caught by the address sanitizer.
        for (size_t keep : {jpeg.size() - 2, sos + 20, (sos + jpeg.size()) / 2}) {
            // The three lengths drop the two-byte end marker, stop shortly after the scan starts,
            // and stop halfway between the scan's start and the end.
            std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(keep));
            EXPECT_TRUE(kx3d::DecodeTexture(d, cut.data(), static_cast<uint32_t>(cut.size()), pixels.data(),
                                            c.side, c.side, c.side, nullptr, true));
            EXPECT_GE(kx3d::LastWarningCount(d), 1);
            EXPECT_EQ(kx3d::FirstWarningCode(d), JWRN_JPEG_EOF);
        }
        // The whole stream follows the cut ones on the same decoder, so a count of 0 shows that
        // warnings do not carry over.
        EXPECT_TRUE(kx3d::DecodeTexture(d, reinterpret_cast<const uint8_t*>(jpeg.data()),
                                        static_cast<uint32_t>(jpeg.size()), pixels.data(), c.side, c.side,
                                        c.side, nullptr, true));
        EXPECT_EQ(kx3d::LastWarningCount(d), 0);
        // The first block is red in the small picture and black in the large one (i = 0 gives
        // colour 0), so only red bits may be set.
        EXPECT_EQ(pixels[0], 0xF800 & pixels[0]);
    }
    std::string jpeg = EncodeJpeg(16, 16, BlockPicture(16, 16, 8, 8, {0xFF0000, 0x00FF00}));
    uint16_t pixels[16 * 16];
    // Damaged and empty streams fail and leave the decoder usable.
    std::string damaged = jpeg;
    // Breaks the second byte of the FF D8 start marker.
    damaged[1] = 0;
    EXPECT_FALSE(kx3d::DecodeTexture(d, reinterpret_cast<const uint8_t*>(damaged.data()),
                                     static_cast<uint32_t>(damaged.size()), pixels, 16, 16, 16, nullptr, true));
    EXPECT_EQ(kx3d::LastErrorCode(d), JERR_NO_SOI);
    // A real address with length 0, so that the length alone makes the stream empty.
    uint8_t none = 0;
    EXPECT_FALSE(kx3d::DecodeTexture(d, &none, 0, pixels, 16, 16, 16, nullptr, true));
    EXPECT_EQ(kx3d::LastErrorCode(d), JERR_INPUT_EMPTY);
    // A picture larger than its entry says is refused.
    EXPECT_FALSE(kx3d::DecodeTexture(d, reinterpret_cast<const uint8_t*>(jpeg.data()),
                                     static_cast<uint32_t>(jpeg.size()), pixels, 8, 8, 8, nullptr, true));
    EXPECT_TRUE(kx3d::DecodeTexture(d, reinterpret_cast<const uint8_t*>(jpeg.data()),
                                    static_cast<uint32_t>(jpeg.size()), pixels, 16, 16, 16, nullptr, true));
    EXPECT_EQ(pixels[0], 0xF800);
    EXPECT_EQ(pixels[15], 0x07E0);
    // Comments are skipped.
    std::string commented = jpeg.substr(0, 2) + std::string("\xFF\xFE\x00\x07hello", 9) + jpeg.substr(2);
    // The segment inserted after the two-byte start marker has length 7: two length bytes and the
    // five of "hello". Its string is built with an explicit size of 9 because it contains a zero
    // byte.
    EXPECT_TRUE(kx3d::DecodeTexture(d, reinterpret_cast<const uint8_t*>(commented.data()),
                                    static_cast<uint32_t>(commented.size()), pixels, 16, 16, 16, nullptr, true));
    EXPECT_EQ(pixels[0], 0xF800);
    kx3d::DestroyJpegDecoder(d);
}
