/*
 * Checks the colour data at two levels: the raw bytes of three resources, and the ColorTable
 * objects that SetupPalettes fills. The raw tests fetch a table with Resource and read its entries
 * with Colour, so they need no display. The SetupPalettes tests set the screen mode first, because
 * the result depends on whether the display has a system palette, and they look at the global
 * mainColorTable and secondColorTable. The last test works on a table of its own and pins down
 * range checks and rounding.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "framework/ports.h"
#include "platform/win32/resources.h"

using namespace framework;

namespace {

// The default system palette of a 256-colour display: entries 0-9, then 246-255.
constexpr int kStatic[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// When the id is not found, size keeps its old value, so callers must check the pointer before
// they rely on the size. The pointer leads into the loaded resource itself and is not to be freed.
const uint8_t* Resource(int id, win32::DWORD& size) {
    win32::HRSRC r = win32::FindResource(nullptr, win32::MAKEINTRESOURCE(id), win32::MAKEINTRESOURCE(win32::RT_RCDATA));
    if (!r) return nullptr;
    size = win32::SizeofResource(nullptr, r);
    return static_cast<const uint8_t*>(win32::LockResource(win32::LoadResource(nullptr, r)));
}

// An entry is six bytes, two for each channel, and the second byte of each pair is taken. Entry 2,
// for instance, starts at byte 12 and is read from bytes 13, 15 and 17.
std::tuple<int, int, int> Colour(const uint8_t* table, int i) {
    const uint8_t* p = table + 6 * i;
    return {p[1], p[3], p[5]};
}

}  // namespace

TEST(ColourTables, MainPaletteHoldsStaticsCubeAndGreys) {
    win32::DWORD size = 0;
    const uint8_t* p = Resource(300, size);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(size, 256u * 6);
    // Equal bytes make each 16-bit level 257 times its 8-bit value and the byte order irrelevant:
    // 255, 255 is 65535 either way.
    for (win32::DWORD i = 0; i < size; i += 2) ASSERT_EQ(p[i], p[i + 1]) << "low byte equals high byte at " << i;
    for (int i = 0; i < 20; ++i) {
        // The second ten statics sit at the top of the palette: static 10 goes to slot 246 and
        // static 19 to slot 255.
        int slot = i < 10 ? i : 236 + i;
        EXPECT_EQ(Colour(p, slot), std::make_tuple(kStatic[i][0], kStatic[i][1], kStatic[i][2])) << slot;
    }
    // Inserting into a set reports whether the colour was new, which turns the two sets into a
    // check for duplicates as well as a count.
    std::set<std::tuple<int, int, int>> cube, greys;
    for (int i = 10; i < 246; ++i) {
        auto [r, g, b] = Colour(p, i);
        // The cube levels are the multiples of 51 from 0 to 255. A grey such as (102, 102, 102) is
        // therefore counted with the cube, and greys receives only shades between the levels.
        if (r % 51 == 0 && g % 51 == 0 && b % 51 == 0) {
            EXPECT_TRUE(cube.insert({r, g, b}).second) << "cube colour twice at " << i;
        } else {
            EXPECT_TRUE(r == g && g == b) << "neither cube nor grey at " << i;
            EXPECT_TRUE(greys.insert({r, g, b}).second) << i;
        }
    }
    // A full cube has 6 * 6 * 6 = 216 colours; without four of them 212 remain, and with 24 greys
    // they fill the 236 slots from 10 to 245.
    EXPECT_EQ(cube.size(), 212u);
    EXPECT_EQ(greys.size(), 24u);
    // The four left out are static colours already.
    for (auto c : {std::make_tuple(0, 0, 0), std::make_tuple(255, 255, 255), std::make_tuple(255, 0, 0),
                   std::make_tuple(0, 255, 0)})
        EXPECT_EQ(cube.count(c), 0u);
}

// Resource 301 translates a cube position into a palette index. Red varies fastest, green counts 6
// and blue 36, so position 5 is full red and 215 is white.
TEST(ColourTables, CubeIndexesTheExactCubeColour) {
    win32::DWORD size300 = 0, size301 = 0;
    const uint8_t* palette = Resource(300, size300);
    const uint8_t* cube = Resource(301, size301);
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(size301, 216u);
    // Every cube colour exists in the palette (the missing four as statics), so the nearest
    // entry is always exact.
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r)
                EXPECT_EQ(Colour(palette, cube[36 * b + 6 * g + r]), std::make_tuple(51 * r, 51 * g, 51 * b))
                    << r << g << b;
    EXPECT_EQ(cube[0], 0);    // black, left out of the cube part: the static black
    EXPECT_EQ(cube[5], 249);  // red: the static red
    EXPECT_EQ(cube[215], 255);
}

TEST(ColourTables, SecondPaletteFollowsItsRule) {
    win32::DWORD size = 0;
    const uint8_t* p = Resource(302, size);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(size, 256u * 6);
    // i = 36a + 6b + c gives (L[a], L[b], L[c]), L = 255, 210, 165, 120, 75, 0.
    struct Case {
        int index, r, g, b;
    } cases[] = {
        {0, 255, 255, 255}, {1, 255, 255, 210}, {6, 255, 210, 255}, {36, 210, 255, 255}, {43, 210, 210, 210},
        {214, 0, 0, 75},    {215, 240, 0, 0},   {224, 45, 0, 0},    {225, 0, 240, 0},    {235, 0, 0, 240},
        {244, 0, 0, 45},    {245, 240, 240, 240}, {254, 45, 45, 45}, {255, 0, 0, 0},
    };
    // Index 43 is 36 + 6 + 1, hence L[1] = 210 in all three channels. The rule ends at 214; the
    // later cases test end points of red, green, blue and grey ramps running from 240 down to 45,
    // with black at 255.
    for (const Case& c : cases) EXPECT_EQ(Colour(p, c.index), std::make_tuple(c.r, c.g, c.b)) << c.index;
}

TEST(ColourTables, SetupPalettesLoadsTheTables) {
    ASSERT_TRUE(win32::SetScreenMode(640, 480, 16));
    ASSERT_TRUE(SetupPalettes(nullptr));
    EXPECT_NE(mainColorTable.palette, nullptr);
    EXPECT_EQ(mainColorTable.entries[249].red, 65535);
    EXPECT_EQ(mainColorTable.entries[249].green, 0);
    // The lookup passes through the cube: full red is position 5, which resource 301 maps to the
    // static red at 249.
    EXPECT_EQ(mainColorTable.NearestIndex({65535, 0, 0}), 249);
    EXPECT_EQ(secondColorTable.entries[215].red, 240 * 257);
    // The second table receives its entries but no GDI palette, unlike the main one.
    EXPECT_EQ(secondColorTable.palette, nullptr);
    // Entries 10-245 are not to be collapsed into system colours, the others are.
    win32::PALETTEENTRY e[256];
    ASSERT_EQ(win32::GetPaletteEntries(mainColorTable.palette, 0, 256, e), 256u);
    // Both edges of the flagged range are tested, since an error of one there would flag a static
    // colour or miss a cube colour.
    EXPECT_EQ(e[9].peFlags, 0);
    EXPECT_EQ(e[10].peFlags, win32::PC_NOCOLLAPSE);
    EXPECT_EQ(e[245].peFlags, win32::PC_NOCOLLAPSE);
    EXPECT_EQ(e[246].peFlags, 0);
}

TEST(ColourTables, SetupPalettesOnAPaletteDisplay) {
    ASSERT_TRUE(win32::SetScreenMode(640, 480, 8));
    ASSERT_TRUE(SetupPalettes(nullptr));
    // The statics come from the system palette; the flush left 10-245 black.
    EXPECT_EQ(mainColorTable.entries[7].red, 192 * 257);
    win32::HDC screen = win32::GetScreenDC();
    win32::PALETTEENTRY sys[256];
    ASSERT_EQ(win32::GetSystemPaletteEntries(screen, 0, 256, sys), 256u);
    EXPECT_EQ(sys[100].peRed, 0);
    EXPECT_EQ(sys[100].peGreen, 0);
    // Realising the main palette puts its entries into the same slots.
    win32::SelectPalette(screen, mainColorTable.palette, win32::FALSE);
    // RealizePalette returns how many entries it mapped, so zero would mean that the system
    // palette had not been touched.
    EXPECT_GT(win32::RealizePalette(screen), 0u);
    win32::GetSystemPaletteEntries(screen, 0, 256, sys);
    // Table entries have 16 bits a channel and the system palette 8, so the high byte is compared.
    EXPECT_EQ(sys[100].peRed, mainColorTable.entries[100].red >> 8);
    EXPECT_EQ(sys[100].peBlue, mainColorTable.entries[100].blue >> 8);
    // The stock palette goes back in before the device context is deleted, so that the main
    // palette does not stay selected in it.
    win32::SelectPalette(screen, static_cast<win32::HPALETTE>(win32::GetStockObject(win32::DEFAULT_PALETTE)), win32::FALSE);
    win32::DeleteDC(screen);
    // The other tests here expect a 16-bit screen or none, so the mode is put back.
    ASSERT_TRUE(win32::SetScreenMode(640, 480, 16));
}

TEST(ColorTable, NewTableEntriesAndNearestIndexLevels) {
    ColorTable table;
    RGB16 out[256];
    table.GetEntries(256, 0, out);
    EXPECT_EQ(out[0].red, 0);
    EXPECT_EQ(out[255].red, 65535);
    EXPECT_EQ(out[255].blue, 65535);
    EXPECT_EQ(out[128].green, 0);
    EXPECT_EQ(table.palette, nullptr);

    RGB16 colours[10];
    for (RGB16& c : colours) c = {1, 2, 3};
    table.SetEntries(10, 250, colours);  // 250 + 10 > 256: nothing
    // A request that does not fit is dropped whole; the six entries that would have fitted are not
    // written either.
    EXPECT_EQ(table.entries[250].red, 0);
    table.SetEntries(6, 250, colours);
    EXPECT_EQ(table.entries[255].red, 1);
    // A negative start or a negative count is ignored in the same way, which leaves entry 0 black.
    table.SetEntries(1, -1, colours);
    table.SetEntries(-1, 0, colours);
    EXPECT_EQ(table.entries[0].red, 0);

    uint8_t identity[216];
    // With an identity cube NearestIndex returns the cube position itself, so the levels can be
    // read straight from the result.
    for (int i = 0; i < 216; ++i) identity[i] = static_cast<uint8_t>(i);
    table.SetCube(identity);
    // High byte -> level: 0-25 0, 26-76 1, 77-127 2, 128-178 3, 179-229 4, 230-255 5.
    struct Case {
        int high, level;
    } levels[] = {{0, 0}, {25, 0}, {26, 1}, {76, 1}, {77, 2}, {127, 2}, {128, 3}, {178, 3}, {179, 4}, {229, 4}, {230, 5}, {255, 5}};
    for (const Case& c : levels) {
        // The low byte is set to its maximum to show that it plays no part in the rounding:
        // 0x19FF, high byte 25, still gives level 0.
        uint16_t v = static_cast<uint16_t>(c.high << 8 | 0xFF);
        EXPECT_EQ(table.NearestIndex({v, 0, 0}), c.level) << c.high;
        EXPECT_EQ(table.NearestIndex({0, v, 0}), 6 * c.level) << c.high;
        EXPECT_EQ(table.NearestIndex({0, 0, v}), 36 * c.level) << c.high;
    }
    EXPECT_EQ(table.NearestIndex({65535, 0, 0}), 5);
    EXPECT_EQ(table.NearestIndex({0, 0, 65535}), 180);
}
