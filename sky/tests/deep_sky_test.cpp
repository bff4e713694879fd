// The deep-sky layer over a catalogue of the test's own: the shaded symbols against their
// published table (hot spot, mask, shades, ramp colours), the one-colour glyphs, clipping at
// the raster's edges, and the magnitude, class and group filters.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/deep_sky.h"
#include "sky/engine/projection.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"
#include "sky/tests/sky_fixture.h"
#include "sky/tests/sky_globals.h"
#include "sky/tests/small_raster.h"

namespace {

using namespace sky;
using sky_test::SkyLibrary;

constexpr int kWidth = 12, kHeight = 9, kCentreX = 5, kCentreY = 4;

// The layer's blocks, held by the test and put back afterwards.
struct HeldBlocks {
    MemBlock* blocks[4] = {&ZoneMap, &ResidentDeepSkyIndex, &ResidentDeepSky, &DeepSkyRamp};
    MemBlock saved[4];
    HeldBlocks() {
        for (int i = 0; i < 4; ++i) saved[i] = *blocks[i], *blocks[i] = {};
    }
    ~HeldBlocks() {
        for (int i = 0; i < 4; ++i) FreeBlock(blocks[i]), *blocks[i] = saved[i];
    }
};

// A glyph set of the test's own, in place while it lives: glyph n is one row of the bits n + 1,
// so a picture tells which glyph was drawn.
struct TestGlyphSet {
    uint8_t set[67 * 12] = {};
    const uint8_t* saved = GlyphGroups[0];
    TestGlyphSet() {
        for (int n = 0; n < 67; ++n) {
            set[12 * n + 2] = 7;
            set[12 * n + 4] = static_cast<uint8_t>(n + 1);
        }
        GlyphGroups[0] = set;
    }
    ~TestGlyphSet() { GlyphGroups[0] = saved; }
};

class DeepSkyLayer : public sky_test::SkyGlobals, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SkyGlobals::SetUp();
        for (int i = 0; i < 256; ++i) RasterContext.ColourMap[i] = static_cast<uint8_t>(i);
        RasterContext.ColourMap[157] = 210;  // the one-colour glyphs
        Defaults();
        SetUpBlocks();
    }
    void SetUpBlocks() {
        // The exact projection with an identity view and one pixel per Q15 unit: an object
        // at (-dx, -dy, 32767) lands at the centre + (dx, dy).
        ZoomFactor = 50;
        state_.ScreenScale = 1;
        state_.ScreenScaleShift = 0;
        state_.ZoomRadius = 100;
        std::memcpy(savedMatrix_, StarMatrixCopy, sizeof savedMatrix_);
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(StarMatrixCopy, identity, sizeof identity);
        ASSERT_EQ(AllocBlock(&ZoneMap, 1, kZoneCount, 1), 1);
        std::memset(ZoneMap.Data, 0, kZoneCount);
        static_cast<uint8_t*>(ZoneMap.Data)[0] = 1;
        ASSERT_EQ(AllocBlock(&ResidentDeepSkyIndex, 1, 968, 1), 1);
        // Ramp: fill colours 200, the edge colours (entries 43 to 49) 210, and two marked fills.
        ASSERT_EQ(AllocBlock(&DeepSkyRamp, 1, 125, 1), 1);
        auto* ramp = static_cast<uint8_t*>(DeepSkyRamp.Data);
        std::memset(ramp, 200, 125);
        std::memset(ramp + 43, 210, 7);
        ramp[2 * 25 + 16] = 220;  // group 2, step 16
        ramp[4 * 25 + 0] = 230;   // group 4, step 0
    }
    void Defaults() {
        raster_.reset();
        raster_ = std::make_unique<sky_test::SmallRaster>(kWidth, kHeight, GetParam());
        RasterContext.CentreX = kCentreX;
        RasterContext.CentreY = kCentreY;
        state_.View = {};
        SkyViewPart& v = state_.View;
        v.Projection = 2;
        v.ShowDeepSky = 1;
        for (int i = 0; i < 20; ++i) v.DeepSkyClassShown[i] = 1;
        v.DeepSkyMagCodeMin = 0;
        v.DeepSkyMagCodeMax = 240;
        v.DeepSkySymbols = 0;
        ResetFrameCounters();
    }
    void TearDown() override {
        std::memcpy(StarMatrixCopy, savedMatrix_, sizeof savedMatrix_);
        PrintingActive = 0;
        raster_.reset();
        SkyGlobals::TearDown();
    }
    static DeepSkyRecord Object(int type, int code, int dx = 0, int dy = 0, uint8_t flags = 0) {
        DeepSkyRecord r{};
        r.Direction[0] = static_cast<int16_t>(-dx);
        r.Direction[1] = static_cast<int16_t>(-dy);
        r.Direction[2] = 32767;
        r.Type = static_cast<uint8_t>(type);
        r.MagnitudeCode = static_cast<uint8_t>(code);
        r.Suffix = flags;
        return r;
    }
    // Zone 0 holds the records, in this order.
    void Catalogue(const std::vector<DeepSkyRecord>& records) {
        auto* spans = static_cast<ZoneSpan16*>(ResidentDeepSkyIndex.Data);
        std::memset(spans, 0, 968);
        spans[0] = {0, static_cast<uint16_t>(records.size())};
        FreeBlock(&ResidentDeepSky);
        ASSERT_EQ(AllocBlock(&ResidentDeepSky, 1, static_cast<uint32_t>(records.size() * 14 + 14), 1), 1);
        std::memcpy(ResidentDeepSky.Data, records.data(), records.size() * 14);
    }
    std::string Draw(const std::vector<DeepSkyRecord>& records) {
        Catalogue(records);
        DrawDeepSky(0, 0, 0);
        return raster_->Picture();
    }

    HeldBlocks blocks_;
    std::unique_ptr<sky_test::SmallRaster> raster_;
    double savedMatrix_[9];
};

// Expected pictures drawn from the symbol table: '#' the fill, 'a' the edge colour, 'b' and 'c'
// the marked fills of group 2 step 16 and group 4 step 0; the raster's edge pixels stay empty.
TEST_P(DeepSkyLayer, ShadedSymbolsFromTheirTable) {
    struct Case {
        const char* what;
        DeepSkyRecord record;
        const char* picture;
    } cases[] = {
        {"elliptical galaxy, code 55: group 0 step 5", Object(1, 55),
         "............\n....aaa#aa..\n...a.#.a.a#.\n...#a.a.#.a.\n....aa#aaa..\n"
         "............\n............\n............\n............\n"},
        {"open cluster at code 30 takes step 16", Object(13, 30),
         "............\n....b.b.....\n...a.a.a....\n..b.b.b.b...\n...a...a....\n"
         "..b.b.b.b...\n...a.a.a....\n....b.b.....\n............\n"},
        {"X-ray source takes the group of radio galaxies", Object(18, 0),
         "............\n............\n...ca.ac....\n.....a......\n....aca.....\n"
         ".....a......\n...ca.ac....\n............\n............\n"},
        {"switched spiral galaxy", Object(2, 55, 0, 0, 0x20),
         "............\n............\n............\n...a#a#a....\n..a#...#a...\n"
         "...a#a#a....\n............\n............\n............\n"},
        {"clipped at the top left", Object(1, 55, 1 - kCentreX, 1 - kCentreY),
         "............\n.a#aaa......\n............\n............\n............\n"
         "............\n............\n............\n............\n"},
        {"clipped at the bottom right", Object(1, 55, kWidth - 2 - kCentreX, kHeight - 2 - kCentreY),
         "............\n............\n............\n............\n.........aa.\n"
         "........a.#.\n........#a..\n.........aa.\n............\n"},
    };
    for (const Case& c : cases) {
        Defaults();
        EXPECT_EQ(Draw({c.record}), c.picture) << c.what;
    }
}

// One-colour glyphs of the test's glyph set, in the colour of palette index 157.
TEST_P(DeepSkyLayer, OneColourGlyphsOfTheGlyphSet) {
    TestGlyphSet glyphs;
    state_.View.DeepSkySymbols = 1;
    auto rows = [](const char* second) {
        std::string out = "............\n" + std::string(second) + "\n";
        for (int r = 2; r < kHeight; ++r) out += "............\n";
        return out;
    };
    EXPECT_EQ(Draw({Object(5, 40, -4, -3)}), rows("......a.a..."));
    Defaults();
    state_.View.DeepSkySymbols = 1;
    EXPECT_EQ(Draw({Object(2, 40, -4, -3, 0x20)}), rows("....a.a.a..."));
}

// Which records the layer takes: magnitude codes, class switches, the switched galaxy group.
// `drawn` is the count of objects the pass drew; `mark` a colour the picture must show ('.' for
// an empty picture, 0 for no test).
TEST_P(DeepSkyLayer, Filters) {
    struct Case {
        const char* what;
        void (*settings)(SkyViewPart&);
        std::vector<DeepSkyRecord> records;
        uint32_t drawn;
        char mark;
    } cases[] = {
        {"unknown magnitude shown whatever the limit", [](SkyViewPart& v) { v.DeepSkyMagCodeMax = 0; },
         {Object(1, 241)}, 1, '#'},
        {"below the minimum: skipped, the zone goes on", [](SkyViewPart& v) { v.DeepSkyMagCodeMin = 10; },
         {Object(1, 5, -3), Object(1, 20, 3)}, 1, 0},
        {"above the maximum: the zone ends", [](SkyViewPart& v) { v.DeepSkyMagCodeMax = 40; },
         {Object(1, 50), Object(1, 241), Object(1, 30)}, 0, '.'},
        {"switched group, its switch off: counted, not drawn", [](SkyViewPart& v) { v.DeepSkyClassShown[19] = 0; },
         {Object(2, 50, 0, 0, 0x20)}, 1, '.'},
        {"switched group of type 7: never drawn", [](SkyViewPart&) {}, {Object(7, 50, 0, 0, 0x20)}, 1, '.'},
        {"type 0 passes with the master switch and has no symbol", [](SkyViewPart&) {}, {Object(0, 50)}, 1, '.'},
        {"type 0 in one-colour glyphs", [](SkyViewPart& v) { v.DeepSkySymbols = 1; }, {Object(0, 50)}, 1, '.'},
        {"type 20 and above are refused", [](SkyViewPart&) {}, {Object(20, 50), Object(200, 50)}, 0, '.'},
        {"a class switched off", [](SkyViewPart& v) { v.DeepSkyClassShown[4] = 0; }, {Object(5, 50)}, 0, '.'},
        {"dark nebula at code 200 takes step 16", [](SkyViewPart&) {}, {Object(12, 200)}, 1, 'b'},
        {"association at code 0 takes step 16", [](SkyViewPart&) {}, {Object(15, 0)}, 1, 'b'},
        {"bright diffuse nebula at code 30 keeps step 3", [](SkyViewPart&) {}, {Object(10, 30)}, 1, '#'},
        {"the setter turns every class off", [](SkyViewPart&) { VestraSetShowDeepSky(0); },
         {Object(3, 50), Object(0, 50), Object(19, 50)}, 0, '.'},
        {"and on again, the switched group with them",
         [](SkyViewPart& v) {
             for (int i = 0; i < 20; ++i) v.DeepSkyClassShown[i] = 0;
             VestraSetShowDeepSky(1);
         },
         {Object(2, 55, 0, 0, 0x20)}, 1, '#'},
    };
    TestGlyphSet glyphs;
    for (const Case& c : cases) {
        Defaults();
        c.settings(state_.View);
        const std::string picture = Draw(c.records);
        EXPECT_EQ(FrameCounters[kDeepSkyDrawn], c.drawn) << c.what;
        if (c.mark == '.') {
            EXPECT_EQ(picture.find_first_not_of(".\n"), std::string::npos) << c.what;
        } else if (c.mark) {
            EXPECT_NE(picture.find(c.mark), std::string::npos) << c.what << "\n" << picture;
        }
    }
}

// Printing draws the glyph-set symbol as vector strokes on the printer's context in the
// printing grey, and nothing into the raster.
TEST_P(DeepSkyLayer, PrintedSymbolsOnThePrintersContext) {
    HDC dc = CreateCompatibleDC(nullptr);
    struct {
        BITMAPINFOHEADER header;
        uint32_t masks[3];
    } info{};
    info.header = {40, kWidth, kHeight, 1, 32, 0, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), 0, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    SelectObject(dc, bitmap);
    TestGlyphSet glyphs;
    RasterContext.PrinterDC = dc;
    PrintingActive = 1;
    PrintGrey = 0x80;
    // Type 5 is glyph 4, one row of the bits 00000101: pixels at columns 5 and 7 from the object.
    EXPECT_EQ(Draw({Object(5, 40, -4, -3)}).find_first_not_of(".\n"), std::string::npos);
    EXPECT_EQ(GetPixel(dc, 6, 1) & 0xFFFFFF, RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(GetPixel(dc, 8, 1) & 0xFFFFFF, RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(GetPixel(dc, 7, 1) & 0xFFFFFF, 0u);
    RasterContext.PrinterDC = nullptr;
    PrintGrey = 0;
    DeleteDC(dc);
    DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(Depths, DeepSkyLayer, ::testing::Values(8, 16));

int gOnDemandOpens = 0;
int CountingOpen(const char* path, int mode) {
    if (strcasecmp(path, "CATALOGS\\ns_sph.dat") == 0) ++gOnDemandOpens;
    return sky_host::Open(path, mode);
}

// The on-demand catalogue is read only beyond a zoom radius of 1800 pixels and a faintest code
// of 140, whatever else the frame asks for.
TEST_F(SkyLibrary, TheOnDemandDeepSkyFileOnlyWhenZoomedIn) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(LockBlock(&ZoneMap, 1), 1);
    std::memset(ZoneMap.Data, 1, kZoneCount);
    SetCheckOnHDOpenDrawProc(CountingOpen);
    struct {
        int32_t radius;
        uint8_t faintest;
        int opens;
    } cases[] = {{1800, 240, 0}, {1801, 141, 1}, {20000, 140, 0}, {20000, 240, 1}, {600, 255, 0}};
    for (const auto& c : cases) {
        gOnDemandOpens = 0;
        Sky->ZoomRadius = c.radius;
        Sky->View.DeepSkyMagCodeMax = c.faintest;
        for (int16_t pass : {0, 1}) DrawDeepSky(0, 0, pass);
        EXPECT_EQ(gOnDemandOpens, 2 * c.opens) << c.radius << " " << +c.faintest;
    }
    sky_host::Install();
}

}  // namespace
