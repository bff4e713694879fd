/*
 * Changes single fields of a valid two-square scene, or cuts it short, then initialises and draws
 * it to see which damage is refused and which only costs a texture. TwoSquares supplies the scene,
 * fixture::OpenScene turns it into file bytes and a block, and the table's functions overwrite
 * bytes before the file is reopened. Initialisation has to follow the damage, since its result is
 * what tells refusal from acceptance. Drawing is then tried even on refused blocks, and two
 * pixels, one in each square, show which textures arrived.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "modelrender/kx3dr.h"
#include "modelrender/tests/fixture.h"

using namespace scenewriter;

namespace {

// Two squares side by side at z = -20: the left one with texture 1 (red), the right one
// with texture 2 (green). Seen with W = H = 64 and f = 32, their middles lie near columns
// 19 and 44 of row 32.
Scene TwoSquares() {
    // The left square spans x = -14 .. -2, which projects to columns 10 to 29, and the right one x
    // = 2 .. 14, columns 35 to 54. Row 32 crosses both.
    Model m;
    for (double x0 : {-14.0, 2.0}) {
        // Both polygons index one shared vertex array, so the second square's corners are 4 .. 7.
        const int32_t base = static_cast<int32_t>(m.vertices.size());
        m.vertices.insert(m.vertices.end(), {{x0, 6, -20}, {x0, -6, -20}, {x0 + 12, -6, -20}, {x0 + 12, 6, -20}});
        Polygon p;
        p.textureId = x0 < 0 ? 1 : 2;
        p.vertices = {base, base + 1, base + 2, base + 3};
        // The first number is a slot in the polygon's own outline, not a vertex index: slots 0, 1
        // and 3 are top left, bottom left and top right. Running them the other way round would
        // make the square a back face, which paints nothing.
        p.ref[0] = {0, 0, 0};
        p.ref[1] = {1, 0, 16};
        p.ref[2] = {3, 16, 0};
        m.polygons.push_back(p);
    }
    // The ids must ascend in the image directory; the table below has a case where the second
    // entry's id becomes 0 and the scene is refused.
    m.textures.push_back(fixture::BlockTexture(1, 16, 16, 8, 8, {0xFF0000}));
    m.textures.push_back(fixture::BlockTexture(2, 16, 16, 8, 8, {0x00FF00}));
    Scene s;
    s.models.push_back(m);
    return s;
}

// memcpy keeps the access valid at offsets that are not multiples of 4. Four bytes must exist from
// `at` on.
void Put32(std::string& bytes, size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
uint32_t Get32(const std::string& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

// Offsets in the model block: 8 vertices, so the first record starts at 24 + 8 * 24.
constexpr size_t kRecord = 24 + 8 * 24;
// A record is 72 fixed bytes and 4 for each vertex index, here 88, so the second record starts at
// 216 + 88 = 304. Within a record the reference points start at 32, 12 bytes each, the vertex
// count is at 68 and the indices start at 72.
constexpr size_t kRecordSize = 72 + 4 * 4;

// Refused means initialisation returns 0. The other two return 1, and LeftBlank means that texture
// 1 is lost while texture 2 still paints.
enum class Outcome { Refused, BothPaint, LeftBlank };

struct Damage {
    const char* name;
    std::function<void(std::string& file, const ModelPlace& at)> apply;
    Outcome outcome;
};

}  // namespace

TEST(DamagedScenes, EveryFaultIsRefusedOrLeavesItsTextureBlank) {
    // The returned function outlives this call, so offset and value are captured by copy;
    // references would dangle.
    auto poly = [](size_t offset, uint32_t value) {
        return [=](std::string& f, const ModelPlace& at) { Put32(f, at.polyData + offset, value); };
    };
    // Offsets count from the image data: 4 bytes of header, then entries of 28 bytes. Within an
    // entry the id is at 0, the stream offset at 4, width at 8, height at 12 and stream size at
    // 20. So 4 + 28 is the id of the second entry.
    auto image = [](size_t offset, uint32_t value) {
        return [=](std::string& f, const ModelPlace& at) { Put32(f, at.imageData + offset, value); };
    };
    const Damage cases[] = {
        {"sound file", [](std::string&, const ModelPlace&) {}, Outcome::BothPaint},
        {"vertex count negative", poly(4, 0xFFFFFFFFu), Outcome::Refused},
        {"vertex count beyond the block", poly(4, 1000), Outcome::Refused},
        {"record count 0", poly(8, 0), Outcome::Refused},
        {"record count beyond the records", poly(8, 3), Outcome::Refused},
        {"first record inside the header", poly(0, 8), Outcome::Refused},
        {"first record beyond the block", poly(0, 0x7FFFFFF0u), Outcome::Refused},
        {"record size below its vertex list", poly(kRecord, 72), Outcome::Refused},
        {"record size 0", poly(kRecord, 0), Outcome::Refused},
        {"huge record size", poly(kRecord, 0xFFFFFFF0u), Outcome::Refused},
        {"polygon of 0 vertices", poly(kRecord + 68, 0), Outcome::Refused},
        {"polygon of 51 vertices", poly(kRecord + 68, 51), Outcome::Refused},
        {"vertex index beyond the array", poly(kRecord + 72 + 8, 8), Outcome::Refused},
        {"vertex index negative", poly(kRecord + 72, 0x80000000u), Outcome::Refused},
        {"reference slot beyond the outline", poly(kRecord + 32 + 12, 4), Outcome::Refused},
        {"reference slot negative", poly(kRecord + kRecordSize + 32, 0xFFFFFFFFu), Outcome::Refused},
        {"image magic wrong", [](std::string& f, const ModelPlace& at) { f[at.imageData] = 'X'; }, Outcome::Refused},
        {"more entries than the chunk holds", image(0, 0x7FFF4E50u), Outcome::Refused},
        {"entries out of order", image(4 + 28, 0), Outcome::Refused},
        {"stream beyond the chunk", image(4 + 20, 0x00100000u), Outcome::Refused},
        {"stream offset beyond the chunk", image(4 + 4, 0xFFFFFFF0u), Outcome::Refused},
        {"texture wider than 2048", image(4 + 8, 2049), Outcome::Refused},
        {"texture of height 0", image(4 + 12, 0), Outcome::Refused},
        {"texture offset not at an image chunk",
         [](std::string& f, const ModelPlace& at) { f[at.imageData - 8] = 'p'; }, Outcome::Refused},
        {"damaged stream", [](std::string& f, const ModelPlace& at) { f[at.imageData + Get32(f, at.imageData + 8) + 1] = 0; },
         Outcome::LeftBlank},
        {"stream larger than its entry", image(4 + 8, 8), Outcome::LeftBlank},
        {"stream of size 0", image(4 + 20, 0), Outcome::LeftBlank},
        {"stream without its end marker: decodes what is there",
         [](std::string& f, const ModelPlace& at) { Put32(f, at.imageData + 4 + 20, Get32(f, at.imageData + 4 + 20) - 2); },
         Outcome::BothPaint},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        Scene scene = TwoSquares();
        fixture::OpenScene s(scene);
        // The damage goes into a copy of a freshly built file, so no case inherits another's
        // changes.
        std::string file = s.bytes;
        d.apply(file, s.places[0]);
        s.Reopen(0, file);
        const uint16_t ok = s.Init();
        EXPECT_EQ(ok, d.outcome == Outcome::Refused ? 0 : 1);
        // Drawing goes on whatever the block holds.
        SurfaceDesc desc{};
        // The fill value is neither of the two texture colours, so an unpainted pixel can be told
        // from a painted one.
        std::vector<uint16_t> raster(64 * 64, 0x1234);
        desc = {64, 64, 128, 16, 0, nullptr, raster.data()};
        const double view[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        kx3dDrawModel(s.block, &desc, view, 32, nullptr);
        // For a refused block the draw above only has to return; its pixels are not checked.
        if (d.outcome == Outcome::Refused) continue;
        // Full green in 5-6-5 is 63 << 5 = 0x07E0, and full red is 31 << 11 = 0xF800.
        EXPECT_EQ(raster[32 * 64 + 44], 0x07E0);
        EXPECT_EQ(raster[32 * 64 + 19], d.outcome == Outcome::LeftBlank ? 0x1234 : 0xF800);
    }
}

TEST(DamagedScenes, ABlockTooShortOrAFileCutShortIsHandled) {
    Scene scene = TwoSquares();
    fixture::OpenScene s(scene);
    // A block cut inside its last record.
    std::string block = fixture::Contents(s.block);
    // The missing 4 bytes are the last vertex index of the second record, whose stated size then
    // runs past the end of the block.
    win32::HGLOBAL cut = fixture::Block(block.substr(0, block.size() - 4));
    EXPECT_EQ(kx3dInitData(cut, 0, s.file, static_cast<int32_t>(s.imageOffset())), 0);
    win32::GlobalFree(cut);
    // 20 bytes are fewer than the 24 that precede the first vertex, so not even the header is
    // complete.
    win32::HGLOBAL tiny = fixture::Block(block.substr(0, 20));
    EXPECT_EQ(kx3dInitData(tiny, 0, s.file, static_cast<int32_t>(s.imageOffset())), 0);
    // Shutting down must also be possible for a block whose initialisation was refused.
    kx3dShutData(tiny);
    win32::GlobalFree(tiny);
    EXPECT_EQ(kx3dInitData(nullptr, 0, s.file, 0), 0);
    EXPECT_EQ(kx3dInitData(s.block, 0, nullptr, static_cast<int32_t>(s.imageOffset())), 0);
    EXPECT_EQ(kx3dInitData(s.block, 0, s.file, -5), 0);

    // The file ends inside the directory (refused), or inside the first stream: the
    // directory reads but neither stream does, and both textures stay blank.
    const uint32_t streams = s.imageOffset() + 4 + 2 * 28;
    // The directory ends 4 + 2 * 28 = 60 bytes into the image data. The first cut, at 10, falls
    // within it; the second, at 90, leaves it whole, so initialisation succeeds without any usable
    // stream.
    for (uint32_t end : {s.imageOffset() + 10, streams + 30}) {
        SCOPED_TRACE(end);
        s.Reopen(0, s.bytes.substr(0, end));
        const uint16_t ok = s.Init();
        EXPECT_EQ(ok, end > streams ? 1 : 0);
        std::vector<uint16_t> raster(64 * 64, 0x1234);
        SurfaceDesc desc{64, 64, 128, 15, 0, nullptr, raster.data()};
        const double view[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        kx3dDrawModel(s.block, &desc, view, 32, nullptr);
        EXPECT_EQ(raster[32 * 64 + 19], 0x1234);
        EXPECT_EQ(raster[32 * 64 + 44], 0x1234);
    }
}

TEST(DamagedScenes, OddSurfacesAndViewsDrawNothingAndNeverCrash) {
    Scene scene = TwoSquares();
    fixture::OpenScene s(scene);
    ASSERT_EQ(s.Init(), 1);
    std::vector<uint8_t> raster(64 * 64, 0x55);
    const double identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const double nan = std::nan("");
    const double broken[12] = {nan, 0, 0, 0, 0, 1e308, 0, 0, 0, 0, -1e308, 1e308};
    // A draw that gets as far as its polygons overwrites the box, even when nothing is painted. A
    // -1 left in it shows that the call returned before that.
    framework::Rect box{-1, -1, -1, -1};
    // An 8-bit target without a palette cannot take textures: nothing is painted.
    SurfaceDesc noPalette{64, 64, 64, 8, 0, nullptr, raster.data()};
    kx3dDrawModel(s.block, &noPalette, identity, 32, &box);
    EXPECT_EQ(std::count(raster.begin(), raster.end(), 0x55), 64 * 64);
    EXPECT_EQ(box.right, 54);  // the polygons still count: 14 / 20 lands at 54.9
    // Surfaces of no size, of one column and views of no sense.
    for (SurfaceDesc d : {SurfaceDesc{0, 64, 64, 16, 0, nullptr, raster.data()},
                          SurfaceDesc{1, 64, 64, 16, 0, nullptr, raster.data()},
                          SurfaceDesc{64, -3, 64, 16, 0, nullptr, raster.data()},
                          SurfaceDesc{64, 64, 64, 16, 0, nullptr, nullptr}}) {
        box = {-1, -1, -1, -1};
        // An earlier draw clears the dirty flags, and without marking again there would be no
        // polygon left to draw, whatever the surface.
        kx3dMarkAllDirty(s.block);
        kx3dDrawModel(s.block, &d, identity, 32, &box);
        EXPECT_EQ(box.left, -1);
    }
    // 32 pixels of 2 bytes fill a 64-byte row, so this surface uses 2048 of the raster's 4096
    // bytes. In the broken view 1e308 times a y of 6 overflows to infinity, so projection meets
    // infinities as well as NaN.
    SurfaceDesc fine{32, 32, 64, 16, 0, nullptr, raster.data()};
    kx3dMarkAllDirty(s.block);
    kx3dDrawModel(s.block, &fine, broken, 32, &box);
    kx3dDrawModel(s.block, &fine, identity, nan, &box);
    kx3dDrawModel(s.block, nullptr, identity, 32, &box);
}
