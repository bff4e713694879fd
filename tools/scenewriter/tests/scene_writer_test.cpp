/*
 * Checks the scene writer from text to bytes: each test gives ParseScene a description and then
 * looks at the Scene, the error or the bytes that SceneBytes makes. The main test reads its file
 * in two ways, first through mmio as a RIFF reader would, then straight from the string at the
 * offsets reported in the ModelPlace list. The two can be compared because the file holds exactly
 * that string.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/kernel.h"
#include "platform/winmm/mmio.h"
#include "testing/temp_folder.h"
#include "tools/scenewriter/scene_writer.h"

using namespace scenewriter;
using namespace win32;

namespace {

// Copies the value because the offset may be unaligned, as behind the 18-byte hotspot header, and
// takes it in the host's byte order. The caller keeps at + 4 within the string.
uint32_t U32At(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// The second model has neither texture nor hotspots, which shows that "_img" is written even when
// empty while "hots" is left out.
const char* kScene = R"(
view 1 0.5 -0.25 1.5      # a stored view
view 2 0 0 1
model
vertex -1 1 -5
vertex 1 1 -5
vertex 1 -1 -5
texture 7 blocks 16 16 8 8 ff0000 00ff00 0000ff ffffff
polygon 7 verts 0,1,2 ref 0:0:0 1:16:0 2:16:16 anim 3 frames 2 height 8 duration 100 loop playing
hotspots 360 180 2 10 11
action 5 0 4 0 0 0
span 10 20 30 5
model
vertex 0 0 0
polygon 1 verts 0 ref 0:0:0 0:0:0 0:0:0 hidden
)";

}  // namespace

TEST(SceneWriter, TextDescriptionBecomesAVrFormReadableByMmio) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(ParseScene(kScene, ".", scene, error)) << error;
    ASSERT_EQ(scene.models.size(), 2u);
    std::vector<ModelPlace> places;
    std::string bytes = SceneBytes(scene, &places);

    testing_support::TempFolder dir;
    dir.Write("S.PVX", bytes);
    HMMIO f = mmioOpen(WindowsPath(dir / "S.PVX").c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(f, nullptr);
    MMCKINFO form{}, entr{}, list{}, midx{};
    form.fccType = mmioFOURCC('v', 'r', '_', '_');
    ASSERT_EQ(mmioDescend(f, &form, nullptr, MMIO_FINDRIFF), 0u);
    entr.ckid = mmioFOURCC('e', 'n', 't', 'r');
    ASSERT_EQ(mmioDescend(f, &entr, &form, MMIO_FINDCHUNK), 0u);
    // A stored view is 26 packed bytes: a 2-byte node and three doubles, 2 + 3 * 8.
    EXPECT_EQ(entr.cksize, 2u * 26u);
    // mmioDescend searches from the current position, so each chunk is left before the next is
    // sought, and the searches follow the file's order.
    mmioAscend(f, &entr, 0);
    list.fccType = mmioFOURCC('m', 'l', 's', 't');
    // For a LIST, dwDataOffset is the position of the list type itself, not of the first chunk
    // behind it.
    ASSERT_EQ(mmioDescend(f, &list, &form, MMIO_FINDLIST), 0u);
    mmioAscend(f, &list, 0);
    midx.ckid = mmioFOURCC('m', 'i', 'd', 'x');
    ASSERT_EQ(mmioDescend(f, &midx, &form, MMIO_FINDCHUNK), 0u);
    // modl poly hots _img, modl poly _img
    ASSERT_EQ(midx.cksize, 7u * 16u);
    std::string index(midx.cksize, '\0');
    ASSERT_EQ(mmioRead(f, index.data(), static_cast<LONG>(index.size())), static_cast<LONG>(index.size()));
    const char* ids[] = {"modl", "poly", "hots", "_img", "modl", "poly", "_img"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(index.substr(i * 16, 4), ids[i]);
        // Each entry names a chunk header of that id and size, counted from the list type.
        uint32_t at = list.dwDataOffset + U32At(index, i * 16 + 8);
        EXPECT_EQ(bytes.substr(at, 4), ids[i]);
        EXPECT_EQ(U32At(bytes, at + 4), U32At(index, i * 16 + 12));
    }
    mmioClose(f, 0);

    // The model block of model 0: 3 vertices, one record of 72 + 12 bytes.
    std::string poly = bytes.substr(places[0].polyData, 24 + 72 + 84);
    // The polygon records start at 96, behind a 24-byte header and 3 vertices of 24 bytes each.
    EXPECT_EQ(U32At(poly, 0), 96u);
    EXPECT_EQ(U32At(poly, 4), 3u);
    EXPECT_EQ(U32At(poly, 8), 1u);
    double z;
    std::memcpy(&z, poly.data() + 24 + 16, 8);
    EXPECT_EQ(z, -5.0);
    EXPECT_EQ(U32At(poly, 96), 84u);
    // The description has no word for the animated bit; its anim clause must bring it.
    EXPECT_EQ(U32At(poly, 100), 0x03050005u);  // id 3, looping, playing, animated, visible
    EXPECT_EQ(U32At(poly, 96 + 28), 7u);
    EXPECT_EQ(U32At(poly, 96 + 68), 3u);
    // The texture directory: magic, one entry, the stream right behind it.
    std::string img = bytes.substr(places[0].imageData, 32);
    EXPECT_EQ(U32At(img, 0), 0x00014E50u);
    EXPECT_EQ(U32At(img, 4), 7u);
    // The stream's offset counts from the start of the chunk's data, so the JPEG start marker FF
    // D8 is expected at bytes 32 and 33.
    EXPECT_EQ(U32At(img, 8), 32u);
    EXPECT_EQ(U32At(img, 12), 16u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[places[0].imageData + 32]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[places[0].imageData + 33]), 0xD8);
    // The hotspot map: header, one action, two rows of two slots.
    std::string hots = bytes.substr(places[0].hotsData, 18 + 24 + 24);
    // The header's fields are 16 bits wide, hence the mask. The action's six 4-byte values run
    // from 18 to 42, where the slots begin.
    EXPECT_EQ(U32At(hots, 6) & 0xFFFF, 360u);
    EXPECT_EQ(U32At(hots, 18), 5u);
    // A slot is three 16-bit values, so this read covers first (20) in the low half and last (30)
    // in the high half; the next slot is at 42 + 6.
    EXPECT_EQ(U32At(hots, 42), (30u << 16) | 20u);
    EXPECT_EQ(U32At(hots, 48) & 0xFFFF, 0xFFFFu);  // second slot ends the row
}

TEST(SceneWriter, BadDescriptionsAreRefusedWithTheLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"vertex 0 0 0", "line 1"},
        {"model\npolygon 1 ref 0:0:0 0:0:0 0:0:0", "needs verts"},
        {"model\npolygon 1 verts 0,x ref 0:0:0 0:0:0 0:0:0", "bad vertex index"},
        {"model\ntexture 1 blocks 8 8 8 8 zz", "bad colour"},
        {"model\ntexture 1 ppm missing.ppm", "cannot read"},
        {"model\nspan 1 2 3 4", "outside"},
    };
    // A fresh Scene for each case keeps models from carrying over. In the span case the default
    // Hotspots covers rows 0 to -1, an empty range, so row 1 is outside it.
    for (const Case& c : cases) {
        Scene scene;
        std::string error;
        EXPECT_FALSE(ParseScene(c.text, ".", scene, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(SceneWriter, PictureFilesBecomeJpegTextures) {
    testing_support::TempFolder dir;
    // A 2 x 2 binary PPM, and a JPEG file stored as it is.
    dir.Write("TEX.PPM", std::string("P6\n2 2\n255\n") + std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF", 12));
    const std::string jpeg = EncodeJpeg(24, 8, BlockPicture(24, 8, 8, 8, {0x102030}));
    dir.Write("PIC.JPG", jpeg);
    Scene scene;
    std::string error;
    ASSERT_TRUE(ParseScene("model\ntexture 3 ppm TEX.PPM\ntexture 9 jpeg PIC.JPG\n", dir.path(), scene, error)) << error;
    ASSERT_EQ(scene.models[0].textures.size(), 2u);
    const Texture& ppm = scene.models[0].textures[0];
    EXPECT_EQ(ppm.width, 2);
    EXPECT_EQ(ppm.height, 2);
    EXPECT_EQ(ppm.jpeg.substr(0, 2), "\xFF\xD8");
    const Texture& stored = scene.models[0].textures[1];
    EXPECT_EQ(stored.jpeg, jpeg);
    // The description gives no size for a jpeg texture, so 24 x 8 has to come from the stream.
    EXPECT_EQ(stored.width, 24);
    EXPECT_EQ(stored.height, 8);
    // P3 marks the ASCII kind of PPM, which is refused; the binary kind is P6.
    dir.Write("BAD.PPM", "P3\n2 2\n255\n");
    EXPECT_FALSE(ParseScene("model\ntexture 3 ppm BAD.PPM\n", dir.path(), scene, error));
}
