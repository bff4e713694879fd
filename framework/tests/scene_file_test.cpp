/*
 * Builds small scenes in memory with the scene writer, writes them to the test media directory and
 * loads them back through RiffFile and Anim3DMedia. The RiffFile tests compare chunks and offsets
 * with what the writer placed, then damage single words of the bytes to see which faults fail the
 * load and which only make a chunk absent. The Matrix34 tests check each operation against plain 4
 * x 4 products. The Anim3DMedia tests compare drawings with the renderer run directly on the same
 * model, and step animations on a controlled clock. The message list and the clock outlive single
 * objects, so tests clear the one between cases and restore the other at teardown.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/anim3d_media.h"
#include "framework/scene_file.h"
#include "framework/tests/media_fixture.h"
#include "modelrender/tests/fixture.h"

using namespace framework;
using namespace scenewriter;

namespace {

constexpr FOURCC kPoly = win32::mmioFOURCC('p', 'o', 'l', 'y');
constexpr FOURCC kHots = win32::mmioFOURCC('h', 'o', 't', 's');

// Copies through memcpy because a word inside a string may be unaligned. There is no bounds check:
// at + 4 must not exceed the string's size.
uint32_t U32(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
void SetU32(std::string& s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }

// A square at z = -20 facing the eye, textured with four coloured quadrants.
Model Square(double h, uint32_t colour) {
    // The three refs tie corners to texels of the 16 x 16 texture: vertex 0 (top left) to (0, 0),
    // vertex 1 (bottom left) to (0, 16) and vertex 3 (top right) to (16, 0). The mapping thus
    // covers the texture exactly once, whatever h is.
    Model m;
    m.vertices = {{-h, h, -20}, {-h, -h, -20}, {h, -h, -20}, {h, h, -20}};
    Polygon p;
    p.textureId = 1;
    p.vertices = {0, 1, 2, 3};
    p.ref[0] = {0, 0, 0};
    p.ref[1] = {1, 0, 16};
    p.ref[2] = {3, 16, 0};
    m.polygons.push_back(p);
    m.textures.push_back(fixture::BlockTexture(1, 16, 16, 8, 8, {colour, 0x00FF00, 0x0000FF, 0xFFFFFF}));
    return m;
}

// The id appears both in the action and in the span, which ties the two together. Only row 1 of
// the four is stored, so rows has lastRow - firstRow + 1 = 1 element, holding spansPerRow = 1
// span.
Hotspots SomeHotspots(int16_t id) {
    Hotspots h;
    h.width = 8;
    h.height = 4;
    h.spansPerRow = 1;
    h.firstRow = 1;
    h.lastRow = 1;
    h.actions = {{id, 2, 3, 4, 5, 6}};
    h.rows = {{{1, 5, id}}};
    return h;
}

// Model 0 without hotspots, model 1 with them; two stored views.
Scene TwoModels() {
    // The two squares differ in size and first colour, so a loader that returned the wrong model
    // would fail the block and pixel comparisons.
    Scene s;
    s.views = {{1, 0.5, -0.25, 2}, {2, 1.5, 0.75, 1}};
    s.models = {Square(8, 0xFF0000), Square(5, 0xFFFF00)};
    s.models[1].hasHotspots = true;
    s.models[1].hotspots = SomeHotspots(3);
    return s;
}

// A null handle becomes the text "(none)", so a missing block shows up as an ordinary mismatch and
// can also be the expected value.
std::string Contents(HGLOBAL h) { return h ? fixture::Contents(h) : std::string("(none)"); }

// Shared by the RiffFile and Anim3DMedia tests. The base supplies the media directory and the list
// of messages shown.
class SceneFiles : public media_fixture::MediaTest {
protected:
    // Writes `bytes` as ":SCENE.PVX" and loads it into `file`.
    bool LoadBytes(RiffFile& file, const std::string& bytes) {
        // Each call overwrites the same file, and the object is not unloaded first, so a second
        // call on one object also tests loading over an open file.
        media.Write("SCENE.PVX", bytes);
        file.SetName(":SCENE.PVX");
        return file.Load();
    }
    // The state expected after Unload, after a failed load and after loading without a name: no
    // handle, no entry or index block, no models, and -1 as the model index.
    static void ExpectClosed(const RiffFile& file) {
        EXPECT_EQ(file.GetFileHandle(), nullptr);
        EXPECT_EQ(file.GetEntryBlock(), nullptr);
        EXPECT_EQ(file.indexBlock, nullptr);
        EXPECT_EQ(file.ModelCount(), 0);
        EXPECT_EQ(file.GetModelIndex(), -1);
    }
};

// The scene with its "midx" data replaced, the form's size put right.
std::string WithIndex(const std::string& bytes, const std::string& index) {
    // The last "midx" is the index chunk itself. Everything from there on is dropped and rebuilt.
    size_t at = bytes.rfind("midx");
    std::string out = bytes.substr(0, at) + "midx";
    media_fixture::PutU32(out, static_cast<uint32_t>(index.size()));
    out += index;
    // RIFF chunks start on even positions. The pad byte is not counted in the chunk's own size but
    // is counted in the form's: a 17-byte index stores 17 and takes up 18 bytes.
    if (index.size() & 1) out += '\0';
    // The word at 4 is the form size, which leaves out the 8 bytes of the "RIFF" id and of the
    // size word itself.
    SetU32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

// One 16-byte index entry: the id, a word left 0, the offset and the size. The id is taken as
// exactly four bytes, without its terminator.
std::string Entry(const char* id, uint32_t offset, uint32_t size) {
    std::string e(id, 4);
    media_fixture::PutU32(e, 0);
    media_fixture::PutU32(e, offset);
    media_fixture::PutU32(e, size);
    return e;
}

}  // namespace

TEST_F(SceneFiles, ModelsChunksAndOffsetsAsTheWriterPlacedThem) {
    Scene scene = TwoModels();
    std::vector<ModelPlace> places;
    std::string bytes = SceneBytes(scene, &places);
    RiffFile file(5);
    ASSERT_TRUE(LoadBytes(file, bytes));
    EXPECT_EQ(file.ModelCount(), 2);
    // Loading selects model 0 by itself; the loop below still selects it explicitly, which must
    // also succeed.
    EXPECT_EQ(file.GetModelIndex(), 0);
    EXPECT_NE(file.GetFileHandle(), nullptr);
    EXPECT_EQ(file.GetEntryBlockSize(), 52u);
    EXPECT_EQ(Contents(file.GetEntryBlock()), ViewBytes(scene.views));
    for (int model : {0, 1}) {
        ASSERT_TRUE(file.SelectModel(model));
        EXPECT_EQ(file.GetModelIndex(), model);
        EXPECT_EQ(file.ChunkDataOffset(kPoly), places[model].polyData) << model;
        EXPECT_EQ(file.ChunkDataOffset(kHots), places[model].hotsData) << model;
        EXPECT_EQ(file.GetTextureOffset(), places[model].imageData) << model;
        HGLOBAL poly = file.ReadModelBlock();
        EXPECT_EQ(Contents(poly), ModelBlockBytes(scene.models[model])) << model;
        // ReadModelBlock and ReadHotspotMap hand over a new block that the caller has to free.
        if (poly) win32::GlobalFree(poly);
        HGLOBAL hots = file.ReadHotspotMap();
        // Model 0 has none, and model 1's is never found from it.
        EXPECT_EQ(Contents(hots), model == 1 ? HotspotBytes(scene.models[1].hotspots) : "(none)") << model;
        if (hots) win32::GlobalFree(hots);
    }
    for (int beyond : {-1, 2}) {
        // An index out of range is refused and the earlier selection, model 1 from the loop above,
        // stays in force.
        EXPECT_FALSE(file.SelectModel(beyond));
        EXPECT_EQ(file.GetModelIndex(), 1);
    }
    // The index does have "modl" entries, but they mark where a model begins and cannot be read as
    // chunks.
    EXPECT_EQ(file.ReadChunk(win32::mmioFOURCC('m', 'o', 'd', 'l')), nullptr);
    file.Unload();
    ExpectClosed(file);
    // A second Unload finds nothing open and must not show a message.
    file.Unload();
    EXPECT_TRUE(messages().empty());
}

TEST_F(SceneFiles, EmptyNamesEntriesAndOddIndexSizes) {
    RiffFile unnamed;
    // For a plain RiffFile a missing name is not an error: Load succeeds, opens nothing, and the
    // readers answer null or 0. Anim3DMedia differs, since it needs a model.
    EXPECT_TRUE(unnamed.Load());
    ExpectClosed(unnamed);
    EXPECT_EQ(unnamed.ReadModelBlock(), nullptr);
    EXPECT_EQ(unnamed.ReadHotspotMap(), nullptr);
    EXPECT_EQ(unnamed.GetTextureOffset(), 0u);
    EXPECT_FALSE(unnamed.SelectModel(0));

    Scene noViews = TwoModels();
    noViews.views.clear();
    RiffFile file;
    ASSERT_TRUE(LoadBytes(file, SceneBytes(noViews)));
    // A scene without views still loads; it just has no entry block.
    EXPECT_EQ(file.GetEntryBlock(), nullptr);
    EXPECT_EQ(file.GetEntryBlockSize(), 0u);

    // 17 bytes of index: one "modl" entry, the 17th byte ignored; the model holds no chunk.
    ASSERT_TRUE(LoadBytes(file, WithIndex(SceneBytes(noViews), Entry("modl", 0, 0) + "p")));
    // 17 / 16 leaves one whole entry. That entry starts a model, so the model count is 1 although
    // there is no chunk to read from it.
    EXPECT_EQ(file.indexEntryCount, 1);
    EXPECT_EQ(file.ModelCount(), 1);
    EXPECT_EQ(file.ReadModelBlock(), nullptr);
    EXPECT_TRUE(messages().empty());
}

TEST_F(SceneFiles, FailuresShowTheirMessageAndLeaveNothingOpen) {
    const std::string good = SceneBytes(TwoModels());
    // Positions of the chunk ids. The size word of each chunk follows 4 bytes after its id.
    const size_t entr = good.find("entr"), list = good.find("LIST"), midx = good.rfind("midx");
    auto renamed = [&](size_t at, const char* id) {
        std::string b = good;
        std::memcpy(b.data() + at, id, 4);
        return b;
    };
    // Changes only the size word; the bytes that follow stay where they are, so the declared size
    // no longer matches the data.
    auto sized = [&](size_t at, uint32_t size) {
        std::string b = good;
        SetU32(b, at + 4, size);
        return b;
    };
    std::string noModel = good;
    // Starts at the index so that only its entries are renamed. Each replacement removes the match
    // at that position, so the next search moves on and the loop ends.
    for (size_t at = noModel.find("modl", midx); at != std::string::npos; at = noModel.find("modl", at))
        std::memcpy(noModel.data() + at, "mod_", 4);
    const std::string error = "Error reading file : :SCENE.PVX";
    // Each row breaks one thing in an otherwise valid scene. The cut inside entr, for instance,
    // keeps 20 bytes: the 8-byte header and 12 of the 52 data bytes. The correct form size is
    // good.size() - 8, so good.size() reaches 8 bytes past the end of the file. An index without a
    // modl entry is well formed but has no model, so that load fails without a message.
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;  // empty: none
    } cases[] = {
        {"another form type", renamed(8, "vrxx"), error},
        {"no entr", renamed(entr, "entx"), error},
        {"no mlst list", renamed(list + 8, "mlsx"), error},
        {"no midx", renamed(midx, "midy"), error},
        {"cut inside entr", good.substr(0, entr + 20), error},
        {"cut inside midx", good.substr(0, good.size() - 5), error},
        {"form beyond the file", sized(0, static_cast<uint32_t>(good.size())), error},
        {"entr of 4 GB", sized(entr, 0xFFFFFF00u), error},
        {"mlst beyond the form", sized(list, static_cast<uint32_t>(good.size())), error},
        {"midx beyond the form", sized(midx, 0x7FFFFFF0u), error},
        {"no modl entry", noModel, ""},
        {"not a RIFF file", std::string(64, 'x'), error},
    };
    for (const Case& c : cases) {
        // Messages accumulate in a list shared by the whole test, so it is emptied to compare this
        // case's output alone.
        messages().clear();
        RiffFile file;
        media_fixture::LargestAllocation watch;
        EXPECT_FALSE(LoadBytes(file, c.bytes)) << c.what;
        // The declared sizes of up to 4 GB have to be rejected before memory is requested for
        // them; staying under 1 MiB shows that they were.
        EXPECT_LT(watch.bytes(), size_t{1} << 20) << c.what;
        ExpectClosed(file);
        EXPECT_EQ(messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.what;
    }
    messages().clear();
    RiffFile missing;
    missing.SetName(":NOWHERE.PVX");
    // A file that is not there gets its own message, distinct from the ones for a file that cannot
    // be opened or read.
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(messages(), (std::vector<std::string>{"Cannot find file: :NOWHERE.PVX"}));
    // A file that exists and cannot be opened; root opens every file.
    if (geteuid() != 0) {
        messages().clear();
        RiffFile locked;
        media.Write("SCENE.PVX", good);
        std::filesystem::permissions(media / "SCENE.PVX", std::filesystem::perms::none);
        locked.SetName(":SCENE.PVX");
        EXPECT_FALSE(locked.Load());
        EXPECT_EQ(messages(), (std::vector<std::string>{"Cannot open file : :SCENE.PVX"}));
        // Access must be given back because the LoadBytes calls below write the same file again.
        std::filesystem::permissions(media / "SCENE.PVX", std::filesystem::perms::owner_all);
    }
    // A failed load after a good one closes the first file too.
    RiffFile again;
    ASSERT_TRUE(LoadBytes(again, good));
    EXPECT_FALSE(LoadBytes(again, noModel));
    ExpectClosed(again);
}

// Index entries that do not check out are absent; none reads outside "mlst".
TEST_F(SceneFiles, InconsistentChunksAreAbsent) {
    Scene scene = TwoModels();
    std::vector<ModelPlace> places;
    const std::string good = SceneBytes(scene, &places);
    // Skips the id and the size word, so this is the first byte of the index entries.
    const size_t midx = good.rfind("midx") + 8;
    // Index offsets count from the list type "mlst", not from the start of the file, so listData +
    // offset is the absolute position of a chunk header.
    const uint32_t listData = static_cast<uint32_t>(good.find("mlst"));
    // The list's size word lies just before its type, and the size includes the 4 bytes of the
    // type.
    const uint32_t listSize = U32(good, listData - 4);
    // The index entries of model 0: modl, poly, _img.
    const size_t poly = midx + 16;
    // Within an entry the offset is at byte 8 and the size at byte 12.
    const uint32_t polyOffset = U32(good, poly + 8), polySize = U32(good, poly + 12);
    // Each row changes one word so that index and chunk header disagree or the offset points to no
    // poly header. Offset 0 lands on "mlst" itself. 0xFFFFFFF8 plus the 8-byte header is 0 in 32
    // bits, so a bounds test that added in 32 bits would let it through.
    struct Case {
        const char* what;
        size_t at;  // absolute position of the word to change
        uint32_t value;
    } cases[] = {
        {"index size differs from the header's", poly + 12, polySize + 1},
        {"header id differs", listData + polyOffset, win32::mmioFOURCC('p', 'o', 'l', 'x')},
        {"header size differs", listData + polyOffset + 4, polySize - 1},
        {"offset on the list type", poly + 8, 0},
        {"offset beyond the list", poly + 8, listSize},
        {"offset near 4 GB", poly + 8, 0xFFFFFFF8u},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        SetU32(bytes, c.at, c.value);
        RiffFile file;
        // The load still succeeds: a bad chunk entry surfaces only when that chunk is asked for.
        ASSERT_TRUE(LoadBytes(file, bytes)) << c.what;
        EXPECT_EQ(file.ReadModelBlock(), nullptr) << c.what;
        EXPECT_EQ(file.ChunkDataOffset(kPoly), 0u) << c.what;
        // The damage stays confined to poly; the texture chunk of the same model is still found.
        EXPECT_EQ(file.GetTextureOffset(), places[0].imageData) << c.what;
    }
    // Chunks that agree with their entries but reach past the list: no block of their size.
    for (uint32_t size : {listSize - polyOffset, 0xFFFFFF00u}) {
        std::string bytes = good;
        // The entry and the header get the same size, so they agree and only the bounds test can
        // reject the chunk. With listSize - polyOffset, the data starts at polyOffset + 8 and
        // would end at listSize + 8, 8 bytes past the list.
        SetU32(bytes, poly + 12, size);
        SetU32(bytes, listData + polyOffset + 4, size);
        RiffFile file;
        ASSERT_TRUE(LoadBytes(file, bytes));
        media_fixture::LargestAllocation watch;
        EXPECT_EQ(file.ReadModelBlock(), nullptr) << size;
        EXPECT_EQ(file.ChunkDataOffset(kPoly), 0u) << size;
        EXPECT_LT(watch.bytes(), size_t{1} << 20) << size;
    }
    EXPECT_TRUE(messages().empty());
}

// ---- Matrix34 ----------------------------------------------------------------------------

namespace {

using Mat4 = std::array<std::array<double, 4>, 4>;

// Matrix34 holds three rows of four, row by row, with the translation in the last column: row 1,
// column 3 is m[7]. The fourth row, 0 0 0 1, is implied and added here so that full products can
// be formed.
Mat4 FromRows(const Matrix34& m) {
    Mat4 out{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) out[r][k] = m.m[4 * r + k];
    out[3] = {0, 0, 0, 1};
    return out;
}

// With column vectors the product applies b first and then a. The result starts at zero because
// the inner loop adds to it.
Mat4 Product(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 4; ++i) out[r][k] += a[r][i] * b[i][k];
    return out;
}

// Rotations about the axes in the right-handed sense, as textbooks write them.
Mat4 Rotation(char axis, double t) {
    const double c = std::cos(t), s = std::sin(t);
    switch (axis) {
        case 'x': return {{{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}, {0, 0, 0, 1}}};
        case 'y': return {{{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, 0, 0, 1}}};
        default: return {{{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    }
}

// Compares the three stored rows only. The tolerance absorbs rounding, such as the cosine of M_PI
// / 2, which is tiny but not exactly 0.
void ExpectRows(const Matrix34& m, const Mat4& expected, const char* what) {
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(m.m[4 * r + k], expected[r][k], 1e-12) << what << " " << r << "," << k;
}

}  // namespace

TEST(Matrix34, OperationsApplyAfterTheExistingTransform) {
    Matrix34 m;
    m.SetIdentity();
    m.RotateY(M_PI / 2);
    ExpectRows(m, {{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}}, "RotateY of the identity");

    // A start that is neither a rotation nor without translation.
    const double start[12] = {1, 2, 3, 4, -5, 6, 7, 8, 9, -10, 11, 12};
    const double t = 0.7;
    for (char axis : {'x', 'y', 'z'}) {
        Matrix34 r;
        std::memcpy(r.m, start, sizeof start);
        // The new rotation stands on the left, so it acts after the existing transform and turns
        // the translation column as well. From the identity both orders would give the same
        // result; this start tells them apart.
        Mat4 expected = Product(Rotation(axis, t), FromRows(r));
        if (axis == 'x') r.RotateX(t);
        if (axis == 'y') r.RotateY(t);
        if (axis == 'z') r.RotateZ(t);
        ExpectRows(r, expected, std::string(1, axis).c_str());
    }
    // A translation after a rotation only grows the last column.
    Matrix34 moved;
    moved.SetIdentity();
    moved.RotateX(0.3);
    Mat4 rotated = FromRows(moved);
    moved.Translate(1.5, -2, 4);
    rotated[0][3] += 1.5, rotated[1][3] += -2, rotated[2][3] += 4;
    ExpectRows(moved, rotated, "Translate");
    Matrix34 scaled;
    std::memcpy(scaled.m, start, sizeof start);
    // Scaling on the left multiplies whole rows, translation included: {1, 2, 3, 4} becomes {2, 4,
    // 6, 8} and {-5, 6, 7, 8} becomes {5, -6, -7, -8}.
    Mat4 expected = Product({{{2, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0.5, 0}, {0, 0, 0, 1}}}, FromRows(scaled));
    scaled.ScaleRows(2, -1, 0.5);
    ExpectRows(scaled, expected, "ScaleRows");
}

// ---- Anim3DMedia -------------------------------------------------------------------------

namespace {

// A 16-bit raster of 64 x 64 with the renderer's scaling 1 at focal length 32.
struct Raster {
    // The fill value marks pixels nobody has drawn, so the tests can count them. The pixels and
    // palette are declared before desc because desc takes pointers to them when it is initialised;
    // 128 is the row length in bytes, 64 pixels of 2 bytes. After copying a Raster, rely on its
    // pixels only, since the copied desc keeps the source's pointers.
    std::vector<uint16_t> pixels = std::vector<uint16_t>(64 * 64, 0xA5A5);
    framework::RGB16 palette[256] = {};
    SurfaceDesc desc{64, 64, 128, 16, 0, palette, pixels.data()};
};

// What the renderer draws of the writer's block for `model` of `scene`, on its own.
Raster ReferenceDrawing(const Scene& scene, size_t model, const double* view, Rect& changed) {
    // Bypasses Anim3DMedia and calls the renderer on the model's block with the same focal length
    // of 32. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    fixture::OpenScene open(scene, model);
    Raster r;
    EXPECT_EQ(open.Init(0, model), 1);
    kx3dDrawModel(open.block, &r.desc, view, 32, &changed);
    return r;
}

// The square of model 0 animated: four frames of 4 texel rows, 100 ms each, looping, and
// playing as stored.
Scene AnimatedScene() {
    // The texture has 16 rows, so four frames of 4 rows use it fully, and one loop lasts 4 x 100 =
    // 400 ms.
    Scene s = TwoModels();
    Polygon& p = s.models[0].polygons[0];
    p.flags = kVisible | kAnimated | kLooping | kPlaying;
    p.animId = 7;
    p.frameCount = 4;
    p.frameDuration = 100;
    p.frameHeight = 4;
    return s;
}

class Anim3D : public SceneFiles {
protected:
    // The replaced clock is not tied to the test object, so without this step later tests would
    // run on it too.
    void TearDown() override {
        win32::SetRealClock();
        SceneFiles::TearDown();
    }
};

}  // namespace

TEST_F(Anim3D, ModelsDrawAsTheRendererDrawsTheirBlocks) {
    Scene scene = TwoModels();
    media.Write("SCENE.PVX", SceneBytes(scene));
    Anim3DMedia anim(3);
    // Before its owner sets them, the view is the identity and the clock 0.
    EXPECT_EQ(anim.clock, 0u);
    const double identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(anim.view.m, identity, sizeof identity), 0);
    anim.SetName(":SCENE.PVX");
    ASSERT_TRUE(anim.Load());
    // Load has selected model 0, which has no hotspots.
    EXPECT_EQ(anim.GetHotspotMap(), nullptr);
    anim.RotateViewZ(0.2);
    anim.TranslateView(3, -2, 0);
    for (int model : {0, 1}) {
        if (model == 1) {
            ASSERT_TRUE(anim.SelectModel(1));
        }
        Raster drawn;
        // Both rectangles start with the same values, so the memcmp below also holds for fields
        // that the renderer leaves alone.
        Rect changed{-1, -1, -1, -1}, expectedChanged{-1, -1, -1, -1};
        EXPECT_EQ(anim.DrawModel(drawn.desc, 32, &changed), 0);
        Raster expected = ReferenceDrawing(scene, model, anim.view.m, expectedChanged);
        EXPECT_EQ(drawn.pixels, expected.pixels) << model;
        // Two blank rasters would compare equal as well; this makes sure that something was drawn.
        EXPECT_NE(std::count(drawn.pixels.begin(), drawn.pixels.end(), 0xA5A5), 64 * 64) << model;
        EXPECT_EQ(std::memcmp(&changed, &expectedChanged, sizeof changed), 0) << model;
    }
    // The map now belongs to model 1, the last one selected. It stays with the object, so it is
    // not freed here as the blocks from ReadHotspotMap are.
    EXPECT_EQ(Contents(anim.GetHotspotMap()), HotspotBytes(scene.models[1].hotspots));
    // The view as given, element by element.
    const double tilted[12] = {1, 0, 0, 0, 0, 0.8, -0.6, 0, 0, 0.6, 0.8, -4};
    anim.SetView(tilted);
    anim.MarkAllDirty();  // the renderer paints only what changed since the last drawing
    Raster drawn;
    Rect changed, expectedChanged;
    anim.DrawModel(drawn.desc, 32, &changed);
    EXPECT_EQ(drawn.pixels, ReferenceDrawing(scene, 1, tilted, expectedChanged).pixels);
    anim.ResetView();
    EXPECT_EQ(std::memcmp(anim.view.m, identity, sizeof identity), 0);
    anim.Unload();
    EXPECT_EQ(anim.GetFileHandle(), nullptr);
    EXPECT_EQ(anim.modelBlock, nullptr);
    EXPECT_EQ(anim.GetHotspotMap(), nullptr);
}

TEST_F(Anim3D, AnimationsStartStopAndStepOnTheClock) {
    // Fixes the tick count at 5000, which becomes the time base of the animation when the model is
    // loaded.
    win32::SetSteppingClock(5000, 0);
    media.Write("SCENE.PVX", SceneBytes(AnimatedScene()));
    Anim3DMedia anim;
    anim.SetName(":SCENE.PVX");
    ASSERT_TRUE(anim.Load());
    // Playing as stored, from the tick count of the load.
    EXPECT_TRUE(anim.IsAnimationPlaying(7));
    // Frames count from 1 and last 100 ms. At 5250, 250 ms have passed, so frame 3 shows. Stopping
    // holds the frame however far the clock moves. Starting at 5900 on frame 2 puts the base at
    // 5800, so that frame 2 begins at once: 6050 gives frame 3, 6150 frame 4, and 6250 is 450 ms,
    // which wraps at 400 to frame 1.
    struct Step {
        char op;  // U update, P stop, S start, F set frame
        uint32_t clock;
        int arg;
        bool changed;  // for U
        int frame;
        bool playing;
    } steps[] = {
        {'U', 5250, 0, true, 3, true},   {'U', 5260, 0, false, 3, true}, {'P', 5260, 0, false, 3, false},
        {'U', 5900, 0, false, 3, false}, {'F', 5900, 2, false, 2, false}, {'S', 5900, 0, false, 2, true},
        {'U', 6050, 0, true, 3, true},   {'U', 6150, 0, true, 4, true},  {'U', 6250, 0, true, 1, true},
    };
    for (const Step& s : steps) {
        // The clock is set before the operation, because starting an animation takes its new base
        // from it.
        anim.SetClock(s.clock);
        if (s.op == 'U') {
            // NeedsUpdate is also what moves the animation on, and it returns true only when the
            // shown frame changes.
            EXPECT_EQ(anim.NeedsUpdate(), s.changed) << s.clock;
        }
        if (s.op == 'P') anim.StopAnimation(7);
        if (s.op == 'S') anim.StartAnimation(7);
        if (s.op == 'F') anim.SetAnimationFrame(7, s.arg);
        EXPECT_EQ(anim.GetAnimationFrame(7), s.frame) << s.op << " " << s.clock;
        EXPECT_EQ(anim.IsAnimationPlaying(7), s.playing) << s.op << " " << s.clock;
    }
    // Selecting the current model reads it again, from the tick count of now: 250 ms later
    // it shows frame 3 (the old clock base, 5800, would give frame 4).
    win32::SetSteppingClock(9050, 0);
    ASSERT_TRUE(anim.SelectModel(0));
    EXPECT_EQ(anim.GetAnimationFrame(7), 1);
    // From the new base, 9300 - 9050 = 250 ms, hence frame 3. From the old one it would be 3500
    // ms, which is 300 ms into a loop and so frame 4.
    anim.SetClock(9300);
    EXPECT_TRUE(anim.NeedsUpdate());
    EXPECT_EQ(anim.GetAnimationFrame(7), 3);
    // Hidden, it draws nothing.
    Raster shown, hidden;
    Rect changed;
    anim.DrawModel(shown.desc, 32, &changed);
    EXPECT_LT(changed.left, changed.right);
    anim.SetAnimationVisible(7, 0);
    // Without this the raster could stay blank merely because nothing had changed since the last
    // drawing, which would prove nothing about visibility.
    anim.MarkAllDirty();
    anim.DrawModel(hidden.desc, 32, &changed);
    EXPECT_EQ(std::count(hidden.pixels.begin(), hidden.pixels.end(), 0xA5A5), 64 * 64);
}

TEST_F(Anim3D, UnloadedObjectsAnswerZeroAndDrawNothing) {
    Anim3DMedia anim;
    // The first pass uses an object that was never named or loaded, the second the same object
    // after a failed load. Both must answer alike.
    for (bool named : {false, true}) {
        if (named) {  // an empty name opens nothing and so has no model to load
            anim.SetName("");
            EXPECT_FALSE(anim.Load());
        }
        anim.SetClock(100);
        anim.StartAnimation(7);
        anim.StopAnimation(7);
        anim.SetAnimationFrame(7, 2);
        anim.SetAnimationVisible(7, 1);
        anim.MarkAllDirty();
        EXPECT_FALSE(anim.NeedsUpdate());
        EXPECT_FALSE(anim.IsAnimationPlaying(7));
        EXPECT_EQ(anim.GetAnimationFrame(7), 0);
        EXPECT_FALSE(anim.SelectModel(0));
        Raster r;
        // Distinct starting values show whether the rectangle was touched. DrawModel returns 0
        // here just as it does after a real drawing, so its result does not tell a caller that no
        // model is loaded.
        Rect changed{1, 2, 3, 4};
        EXPECT_EQ(anim.DrawModel(r.desc, 32, &changed), 0);
        EXPECT_EQ(std::count(r.pixels.begin(), r.pixels.end(), 0xA5A5), 64 * 64);
        EXPECT_EQ(changed.left, 1);
        EXPECT_EQ(anim.GetHotspotMap(), nullptr);
    }
}

// Without a model block or a texture directory the scene fails without a message of its own
// and leaves nothing open; a later model without one leaves the file open without a model.
TEST_F(Anim3D, ModelsWithoutTheirChunksFail) {
    const std::string good = SceneBytes(TwoModels());
    const size_t midx = good.rfind("midx") + 8;
    // Entries are 16 bytes and counted from 0 over the whole index. Model 0 takes entries 0 to 2,
    // so model 1's poly is entry 4 and its _img entry 6. The renamed entry keeps its offset and
    // size, but no lookup by the usual id finds it.
    auto renamedEntry = [&](int entry, const char* id) {
        std::string b = good;
        std::memcpy(b.data() + midx + 16 * entry, id, 4);
        return b;
    };
    // Model 0's entries are modl, poly, _img; model 1's modl, poly, hots, _img.
    for (const std::string& bytes : {renamedEntry(1, "polx"), renamedEntry(2, "_imx")}) {
        Anim3DMedia anim;
        // A plain RiffFile loads despite a missing poly; the failure comes from Anim3DMedia, which
        // also reads the first model while loading.
        EXPECT_FALSE(LoadBytes(anim, bytes));
        ExpectClosed(anim);
        EXPECT_EQ(anim.modelBlock, nullptr);
    }
    EXPECT_TRUE(messages().empty());
    for (const std::string& bytes : {renamedEntry(4, "polx"), renamedEntry(6, "_imx")}) {
        Anim3DMedia anim;
        // Loading reads model 0 only, so the missing chunk of model 1 goes unnoticed until that
        // model is selected.
        ASSERT_TRUE(LoadBytes(anim, bytes));
        EXPECT_FALSE(anim.SelectModel(1));
        // The block of model 0 is gone too: a failed selection does not fall back to the model
        // shown before.
        EXPECT_EQ(anim.modelBlock, nullptr);
        EXPECT_EQ(anim.GetHotspotMap(), nullptr);
        // No poly: the file stays open; a renderer failure unloads it.
        EXPECT_EQ(anim.GetFileHandle() != nullptr, bytes == renamedEntry(4, "polx"));
    }
}
