/*
 * Draws into off-screen and DIB ports on 16-bit and palette displays and checks the pixels,
 * metrics and regions that result. A port has to be created before BeginDraw succeeds, and drawing
 * goes between BeginDraw and EndDraw, where the port holds its context. At reads finished pixels
 * straight from a DIB port's memory, and MakeMask builds the blocks that CopyMasked takes. The
 * display mode is shared by the whole program, so the Ports fixture sets 16 bits before each test
 * and again after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/ports.h"
#include "platform/win32/kernel.h"

using namespace framework;

namespace {

class Ports : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(win32::SetScreenMode(640, 480, 16)); }
    void TearDown() override { win32::SetScreenMode(640, 480, 16); }
};

// A 16-bit pixel of a bottom-up DibPort at picture point (x, y).
uint16_t At(DibPort& port, int x, int y) {
    SurfaceDesc d{};
    port.GetSurfaceDesc(d);
    // Row 0 in memory is the bottom of the picture, so in a port 10 high, y = 0 is stored in row
    // 9. rowBytes includes the padding at the end of a row. Reads two bytes a pixel, so it fits
    // 15-bit and 16-bit ports only.
    auto* row = static_cast<uint8_t*>(d.bits) + static_cast<size_t>(d.height - 1 - y) * d.rowBytes;
    return reinterpret_cast<uint16_t*>(row)[x];
}

constexpr RGB16 kRed{65535, 0, 0}, kBlue{0, 0, 65535}, kWhite{65535, 65535, 65535}, kBlack{0, 0, 0};
constexpr uint16_t kRed565 = 0xF800, kBlue565 = 0x001F, kWhite565 = 0xFFFF;

// A HitMask block: header and rows of `bytesPerRow`, from strings of '#' (set) and '.'.
win32::HGLOBAL MakeMask(const std::vector<const char*>& rows, int sourceX, int sourceY, int bytesPerRow = 0) {
    int w = static_cast<int>(std::strlen(rows[0])), h = static_cast<int>(rows.size());
    // Rounded up to an even number of bytes: 4 pixels give (1 + 1) & ~1 = 2, 12 pixels give (2 +
    // 1) & ~1 = 2.
    if (!bytesPerRow) bytesPerRow = (((w + 7) / 8) + 1) & ~1;
    // GHND fills the block with zeros, which the loop below needs because it only ever sets bits.
    win32::HGLOBAL block = win32::GlobalAlloc(win32::GHND, sizeof(HitMaskHeader) + static_cast<size_t>(bytesPerRow) * h);
    auto* header = static_cast<HitMaskHeader*>(win32::GlobalLock(block));
    *header = {w, h, bytesPerRow, 0, sourceX, sourceY};
    auto* bits = reinterpret_cast<uint8_t*>(header + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y][x] == '#') bits[y * bytesPerRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    win32::GlobalUnlock(block);
    return block;
}

}  // namespace

TEST_F(Ports, DibPortDepthAndSurfaceDescription) {
    // A request of 0 takes the depth of the display; 15 and 24 are both described as 16. Rows are
    // padded to 4 bytes: 33 pixels of 2 bytes are 66, stored as 68, and 33 of 1 byte are stored as
    // 36.
    struct Case {
        int screenBits, requested, width, depth, rowBytes;
    } cases[] = {
        {16, 0, 33, 16, 68}, {8, 0, 33, 8, 36}, {16, 8, 33, 8, 36}, {16, 24, 10, 16, 20}, {16, 15, 3, 16, 8},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(win32::SetScreenMode(640, 480, c.screenBits));
        DibPort port(c.requested);
        port.SetPalette(&mainColorTable);
        ASSERT_TRUE(port.Create(c.width, 5));
        SurfaceDesc d{};
        ASSERT_TRUE(port.GetSurfaceDesc(d));
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, 5);
        EXPECT_EQ(d.bitsPerPixel, c.depth) << c.requested;
        EXPECT_EQ(d.rowBytes, c.rowBytes) << c.requested;
        EXPECT_EQ(d.bottomUp, 1);
        // The description points at the caller's table and does not copy it, so the table has to
        // outlive its use.
        EXPECT_EQ(d.colorTable, mainColorTable.entries);
        EXPECT_EQ(d.bits, port.bits);
    }
    // A port that was not created has no surface, so both calls fail instead of handing out null
    // bits.
    DibPort none;
    SurfaceDesc d{};
    EXPECT_FALSE(none.GetSurfaceDesc(d));
    EXPECT_FALSE(none.BeginDraw());
}

TEST_F(Ports, FifteenBitDibPortWritesFiveFiveFive) {
    DibPort port(15);
    ASSERT_TRUE(port.Create(2, 2));
    ASSERT_TRUE(port.BeginDraw());
    port.FillRect({0, 0, 2, 2}, {0, 65535, 0});
    port.EndDraw();
    // Green fills bits 5 to 9, which is 0x03E0; with six green bits it would be 0x07E0.
    EXPECT_EQ(static_cast<uint16_t*>(port.bits)[0], 0x03E0);
}

TEST_F(Ports, EightBitDibPortColoursAndClear) {
    ColorTable table;
    RGB16 grey{0x8080, 0x8080, 0x8080};
    // The count comes first and then the first index, so this sets entry 7 alone.
    table.SetEntries(1, 7, &grey);
    DibPort port(8);
    port.SetPalette(&table);
    ASSERT_TRUE(port.Create(4, 2));
    // GetDIBColorTable reads from a context with the section selected into it, so the port has to
    // be drawing.
    ASSERT_TRUE(port.BeginDraw());
    win32::RGBQUAD q{};
    ASSERT_EQ(win32::GetDIBColorTable(port.dc, 7, 1, &q), 1u);
    // Palette entries hold 8 bits a component, the top byte of 0x8080.
    EXPECT_EQ(q.rgbRed, 0x80);
    port.EndDraw();
    // 4 x 2 pixels of one byte need no padding, so 8 bytes cover the whole surface.
    std::memset(port.bits, 7, 8);
    // Entry 0 of the table is still black here, so clearing writes index 0.
    port.Clear();
    EXPECT_EQ(static_cast<uint8_t*>(port.bits)[3], 0);
    // With a colour entry 0 that is not black, clearing writes 255.
    RGB16 notBlack{0x1000, 0, 0};
    table.SetEntries(1, 0, &notBlack);
    port.SetPalette(&table);
    port.Clear();
    EXPECT_EQ(static_cast<uint8_t*>(port.bits)[0], 255);
    EXPECT_EQ(static_cast<uint8_t*>(port.bits)[7], 255);
    // Without a table the section turns all black.
    port.SetPalette(nullptr);
    ASSERT_TRUE(port.BeginDraw());
    win32::GetDIBColorTable(port.dc, 7, 1, &q);
    EXPECT_EQ(q.rgbRed, 0);
    port.EndDraw();
}

TEST_F(Ports, NestingSharesOneContextAndGivesObjectsBack) {
    OffscreenPort port;
    // A width of zero is refused, and the port then stays without a surface, so BeginDraw fails as
    // well.
    EXPECT_FALSE(port.Create(0, 5));
    EXPECT_FALSE(port.BeginDraw());
    ASSERT_TRUE(port.Create(8, 6));
    EXPECT_EQ(port.GetRect().right, 8);
    EXPECT_EQ(port.GetRect().bottom, 6);
    ASSERT_TRUE(port.BeginDraw());
    win32::HDC first = port.dc;
    // The inner pair reuses the context already open; a second one would lose the pen, brush and
    // origin set so far.
    ASSERT_TRUE(port.BeginDraw());
    EXPECT_EQ(port.dc, first);
    port.SetPen(3, kRed);
    port.SetBrush(kBlue);
    EXPECT_NE(port.pen, nullptr);
    port.EndDraw();
    EXPECT_NE(port.pen, nullptr);  // still inside the outer pair
    // Only the outermost EndDraw gives up the pen, the brush and the context.
    port.EndDraw();
    EXPECT_EQ(port.pen, nullptr);
    EXPECT_EQ(port.brush, nullptr);
    EXPECT_EQ(port.dc, nullptr);
    // The count must not fall below zero, or the next BeginDraw would take itself for a nested
    // one.
    port.EndDraw();  // unbalanced: nothing happens
    EXPECT_EQ(port.nesting, 0);
}

TEST_F(Ports, OriginClipsAndShapesInColour) {
    DibPort port(16);
    ASSERT_TRUE(port.Create(10, 10));
    ASSERT_TRUE(port.BeginDraw());
    port.FillRect({0, 0, 10, 10}, kBlack);
    // Moves (0, 0) to (2, 3) and limits drawing to the 4 x 4 pixels up to (5, 6), so the 10 x 10
    // fill below is cut on the right and at the bottom.
    port.SetOrigin({2, 3, 6, 7});
    port.FillRect({0, 0, 10, 10}, kWhite);  // lands at (2, 3) and stays inside the rectangle
    port.ResetOrigin();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(At(port, x, y) == kWhite565, x >= 2 && x < 6 && y >= 3 && y < 7) << x << "," << y;
    port.Erase({0, 0, 10, 10});
    port.FrameRect({1, 1, 5, 5}, kRed);
    EXPECT_EQ(At(port, 1, 1), kRed565);
    // Right and bottom are exclusive, so the frame of {1, 1, 5, 5} has its last corner at (4, 4).
    EXPECT_EQ(At(port, 4, 4), kRed565);
    EXPECT_EQ(At(port, 2, 2), 0);
    port.FillEllipse({0, 0, 10, 10}, kBlue);
    EXPECT_EQ(At(port, 5, 5), kBlue565);
    EXPECT_EQ(At(port, 0, 0), 0);  // no outline in a corner
    // A one-pixel line in colour under an XOR drawing mode still copies.
    port.SetDrawMode(win32::R2_XORPEN);
    win32::POINT line[2] = {{0, 9}, {5, 9}};
    port.PolylineInColour(line, 2, kWhite);
    // Under XOR a second pass would undo the first, so white after both shows that the colour was
    // copied.
    port.PolylineInColour(line, 2, kWhite);
    EXPECT_EQ(At(port, 2, 9), kWhite565);
    // The drawing mode in force before the call has to be back afterwards.
    EXPECT_EQ(win32::GetROP2(port.dc), win32::R2_XORPEN);
    // Three pixels each way, 6 to 8, so a frame one pixel wide leaves only (7, 7) with the blue of
    // the ellipse.
    HRGN region = RgnFromRect({6, 6, 9, 9});
    port.FrameRegion(region, kRed);
    EXPECT_EQ(At(port, 6, 6), kRed565);
    EXPECT_EQ(At(port, 7, 7), kBlue565);
    // Framing does not take the region over; the caller still frees it.
    RgnFree(region);
    port.EndDraw();
}

class MaskedCopy : public Ports, public ::testing::WithParamInterface<int> {};

// On a 16-bit display and on a palette display, where the scratch surfaces hold indices.
INSTANTIATE_TEST_SUITE_P(Depths, MaskedCopy, ::testing::Values(16, 8));

TEST_P(MaskedCopy, KeepsTheDestinationWhereTheMaskIsClear) {
    ASSERT_TRUE(win32::SetScreenMode(640, 480, GetParam()));
    // The palette display needs its palettes set up before red and blue can be matched to indices.
    ASSERT_TRUE(SetupPalettes(nullptr));
    OffscreenPort source;
    ASSERT_TRUE(source.Create(16, 4));
    ASSERT_TRUE(source.BeginDraw());
    // The source is red all over, so the result shows which pixels were let through, not which
    // source pixel they came from.
    source.FillAll(kRed);
    // Stays at 16 bits on both displays, because At reads 16-bit pixels.
    DibPort destination(16);
    ASSERT_TRUE(destination.Create(8, 4));
    ASSERT_TRUE(destination.BeginDraw());
    // The mask is read from its pixel (sourceX - maskSourceX, sourceY - maskSourceY). In the third
    // case that is 4 - 2 = 2, so "..#.##" gives "#.##" and columns 1, 3 and 4 turn red. In the
    // last case it is 7, in the middle of a byte, and only mask pixel 10 is set in range, which
    // lands on column 1 + 3 = 4.
    struct Case {
        std::vector<const char*> mask;
        int maskSourceX, maskSourceY;
        int sourceX, sourceY;
        const char* expected;  // row 1 of the destination after the copy at (1, 1), 4 x 2
    } cases[] = {
        {{"#..#", "####"}, 0, 0, 0, 0, ".R..R..."},
        {{"#..#", "####"}, 2, 0, 2, 0, ".R..R..."},          // mask built for the source point 2
        {{"..#.##", "######"}, 2, 0, 4, 0, ".R.RR..."},      // mask pixel (4 - 2 + i, 0)
        {{"..........#.", "############"}, 0, 0, 7, 0, "....R..."},
    };
    // A bottom-up mask holds its rows the other way round in memory.
    {
        destination.FillRect({0, 0, 8, 4}, kBlue);
        win32::HGLOBAL mask = MakeMask({"####", "#..#"}, 0, 0);
        // Only the flag changes and the bits stay, so the row stored last, "#..#", becomes the top
        // one.
        static_cast<HitMaskHeader*>(win32::GlobalLock(mask))->bottomUp = 1;
        win32::GlobalUnlock(mask);
        source.CopyMasked(destination, mask, 1, 1, 4, 2, 0, 0);
        win32::GlobalFree(mask);
        const char* row1 = ".R..R...";
        for (int x = 0; x < 8; ++x) EXPECT_EQ(At(destination, x, 1), row1[x] == 'R' ? kRed565 : kBlue565) << "bottom-up x " << x;
        // The row stored first, "####", is now the lower one and fills destination row 2.
        EXPECT_EQ(At(destination, 2, 2), kRed565);
    }
    for (const Case& c : cases) {
        destination.FillRect({0, 0, 8, 4}, kBlue);
        win32::HGLOBAL mask = MakeMask(c.mask, c.maskSourceX, c.maskSourceY);
        source.CopyMasked(destination, mask, 1, 1, 4, 2, c.sourceX, c.sourceY);
        // CopyMasked only reads the mask; the caller keeps it and frees it.
        win32::GlobalFree(mask);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(At(destination, x, 1), c.expected[x] == 'R' ? kRed565 : kBlue565) << c.expected << " x " << x;
        // The row above the target rectangle has to stay untouched.
        EXPECT_EQ(At(destination, 1, 0), kBlue565);
    }
    // No mask, or a damaged one: a plain copy.
    destination.FillRect({0, 0, 8, 4}, kBlue);
    source.CopyMasked(destination, nullptr, 0, 0, 8, 4, 0, 0);
    EXPECT_EQ(At(destination, 3, 3), kRed565);
    destination.FillRect({0, 0, 8, 4}, kBlue);
    win32::HGLOBAL damaged = MakeMask({"#...", "...."}, 0, 0);
    // The header now claims far more rows than the block holds. Such a mask is ignored as a whole
    // and not read past its end.
    static_cast<HitMaskHeader*>(win32::GlobalLock(damaged))->height = 1000;
    win32::GlobalUnlock(damaged);
    source.CopyMasked(destination, damaged, 0, 0, 4, 2, 0, 0);
    win32::GlobalFree(damaged);
    // Row 1 of the mask is clear, so red here can only come from the plain copy.
    EXPECT_EQ(At(destination, 3, 1), kRed565);
    destination.EndDraw();
    source.EndDraw();
}

TEST_F(Ports, FontsBySizeAndStyle) {
    OffscreenPort port;
    ASSERT_TRUE(port.Create(20, 20));
    ASSERT_TRUE(port.BeginDraw());
    char face[64];
    struct Case {
        // Ids 7 and 0 fall back to the System face instead of failing.
        FontId id;
        const char* face;
    } cases[] = {{1, "System"}, {2, "Arial"}, {5, "Arial"}, {6, "Symbol"}, {7, "System"}, {0, "System"}};
    for (const Case& c : cases) {
        port.SetFont(c.id, 0, 12);
        win32::GetTextFace(port.dc, sizeof face, face);
        EXPECT_STREQ(face, c.face) << c.id;
    }
    // Bold "r" is 389 per 1000 em against 333 (Helvetica metrics): 8 and 7 pixels at 20.
    port.SetFont(2, 0, 20);
    // 333 per 1000 at 20 pixels is 6.66, rounded to 7 for each letter, so five take 35; bold gives
    // 7.78, rounded to 8, and 40.
    EXPECT_EQ(port.TextWidth("rrrrr"), 35);
    port.SetFont(2, kFontBold, 20);
    EXPECT_EQ(port.TextWidth("rrrrr"), 40);
    win32::TEXTMETRIC tm{};
    win32::GetTextMetrics(port.dc, &tm);
    EXPECT_EQ(tm.tmWeight, 700);
    port.SetFont(2, kFontItalic | kFontUnderline, 20);
    win32::GetTextMetrics(port.dc, &tm);
    EXPECT_TRUE(tm.tmItalic);
    EXPECT_TRUE(tm.tmUnderlined);
    port.EndDraw();
}

TEST_F(Ports, ArialTwelveMetricsAreTheFontsOwn) {
    OffscreenPort port;
    ASSERT_TRUE(port.Create(200, 40));
    ASSERT_TRUE(port.BeginDraw());
    port.SetFont(2, 0, 12);
    FontMetrics m{};
    port.GetFontMetrics(m);
    // Arial's vertical metrics are 1854 above and 434 below the baseline in 2048 units:
    // 10.9 and 2.5 pixels at 12 pixels to the em.
    EXPECT_EQ(m.ascent, 11);
    EXPECT_EQ(m.descent, 3);
    // Ascent and descent add up to 14, and what exceeds the 12 pixels of the em is the internal
    // leading.
    EXPECT_EQ(m.internalLeading, 2);
    // Advance widths from the published Helvetica metrics (per 1000 em, as Arial's):
    // space 278, A 667, a 556, i 222, m 833, W 944; at 12 pixels rounded to whole pixels.
    int32_t widths[256] = {};
    // Both ends of the range are included, so the array needs 256 entries.
    port.GetCharWidths(0, 255, widths);
    // The index is cast because a plain char may be signed, and a byte above 127 would then index
    // before the array.
    EXPECT_EQ(widths[static_cast<unsigned char>(' ')], 3);
    EXPECT_EQ(widths[static_cast<unsigned char>('A')], 8);
    EXPECT_EQ(widths[static_cast<unsigned char>('a')], 7);
    EXPECT_EQ(widths[static_cast<unsigned char>('i')], 3);
    EXPECT_EQ(widths[static_cast<unsigned char>('m')], 10);
    EXPECT_EQ(widths[static_cast<unsigned char>('W')], 11);
    // Text is as wide as the sum of the rounded advances, not the rounded sum of the exact ones.
    EXPECT_EQ(port.TextWidth("Aim"), 8 + 3 + 10);
    // The count limits the text to "Ai", 8 + 3 pixels.
    EXPECT_EQ(port.TextWidthN("Aim", 2), 11);
    int32_t w = 0, h = 0;
    port.TextExtent("WAi", w, h);
    EXPECT_EQ(w, 22);
    // The height is ascent plus descent, 11 + 3, whatever letters the text holds.
    EXPECT_EQ(h, 14);
    port.EndDraw();
}

TEST_F(Ports, SymbolFontMapsBytesToItsOwnCharacters) {
    OffscreenPort port;
    ASSERT_TRUE(port.Create(20, 20));
    ASSERT_TRUE(port.BeginDraw());
    port.SetFont(6, 0, 20);
    // Published Symbol metrics per 1000 em: space 250, Alpha 722, alpha 631 (at byte 'a'),
    // infinity 713 (at byte 0xA5); at 20 pixels 5, 14, 13 and 14.
    int32_t widths[256] = {};
    port.GetCharWidths(0, 255, widths);
    EXPECT_EQ(widths[static_cast<unsigned char>(' ')], 5);
    EXPECT_EQ(widths[static_cast<unsigned char>('A')], 14);
    EXPECT_EQ(widths[static_cast<unsigned char>('a')], 13);
    EXPECT_EQ(widths[0xA5], 14);
    win32::TEXTMETRIC tm{};
    win32::GetTextMetrics(port.dc, &tm);
    // With the symbol character set the bytes pick the font's own glyphs and do not pass through a
    // Latin code page.
    EXPECT_EQ(tm.tmCharSet, win32::SYMBOL_CHARSET);
    port.EndDraw();
}

TEST_F(Ports, TextSitsOnItsBaselineInItsColourOverATransparentBackground) {
    DibPort port(16);
    ASSERT_TRUE(port.Create(60, 30));
    ASSERT_TRUE(port.BeginDraw());
    port.FillRect({0, 0, 60, 30}, kBlue);
    port.SetFont(2, 0, 12);
    // A colour of its own, so that the check after DrawString can tell whether the context got its
    // old text colour back.
    win32::SetTextColor(port.dc, win32::RGB(1, 2, 3));
    port.DrawString(5, 20, "Hxg", kWhite);
    EXPECT_EQ(win32::GetTextColor(port.dc), win32::RGB(1, 2, 3));
    // Each starts beyond the opposite edge, so the first white pixel replaces it and text that was
    // not drawn fails the checks.
    int top = 30, bottom = -1, left = 60;
    int gBottom = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            uint16_t p = At(port, x, y);
            // Only two colours may occur: a third would mean smoothed edges or a background box
            // behind the text.
            ASSERT_TRUE(p == kWhite565 || p == kBlue565) << x << "," << y;
            if (p != kWhite565) continue;
            top = std::min(top, y);
            left = std::min(left, x);
            // The text starts at x = 5 and "H" advances about 9 pixels at this size, so the later
            // letters begin at 14.
            if (x < 14) bottom = std::max(bottom, y);  // the "H"
            else gBottom = std::max(gBottom, y);
        }
    // "H" stands on the baseline: its lowest row is the row above y = 20; its cap height
    // (1466 of 2048 units, 8.6 pixels) puts its top 8 or 9 rows higher.
    EXPECT_EQ(bottom, 19);
    EXPECT_GE(top, 11);
    EXPECT_LE(top, 12);
    EXPECT_GE(left, 5);
    EXPECT_LE(left, 7);
    // The descender of "g" goes below the baseline, within the descent.
    EXPECT_GE(gBottom, 20);
    // A descent of 3 pixels allows rows 20, 21 and 22.
    EXPECT_LE(gBottom, 22);
    port.EndDraw();
}

TEST(Regions, UtilityRegionHelpers) {
    HRGN a = RgnFromRect({0, 0, 10, 10});
    HRGN oval = RgnFromOval({0, 0, 10, 10});
    win32::POINT tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    HRGN t = RgnFromPolygon(tri, 3);
    HRGN out = RgnNew();
    // A new region is not empty: it holds the single pixel (0, 0). That does no harm as a target
    // of RgnCombine, which replaces what was there.
    EXPECT_TRUE(RgnContains(out, 0, 0));
    EXPECT_FALSE(RgnContains(out, 1, 0));
    EXPECT_TRUE(RgnContains(oval, 5, 5));
    EXPECT_FALSE(RgnContains(oval, 0, 0));
    EXPECT_TRUE(RgnContains(t, 1, 1));
    // The slanted edge runs where x + y is 10, so (8, 8) lies beyond it.
    EXPECT_FALSE(RgnContains(t, 8, 8));
    // The square without the oval leaves four separate corners, which is a complex region.
    EXPECT_EQ(RgnCombine(out, a, oval, win32::RGN_DIFF), win32::COMPLEXREGION);
    EXPECT_TRUE(RgnContains(out, 0, 0));
    EXPECT_FALSE(RgnContains(out, 5, 5));
    RgnCombine(out, t, oval, win32::RGN_OR);
    EXPECT_TRUE(RgnContains(out, 0, 0));
    // (8, 5) is outside the triangle, since 8 + 5 exceeds 10, so it must come from the oval.
    EXPECT_TRUE(RgnContains(out, 8, 5));
    for (HRGN r : {a, oval, t, out}) RgnFree(r);
    // Freeing null has to be accepted and do nothing.
    RgnFree(nullptr);
}

TEST_F(Ports, CopyWithTransitionTakesTheSourcePoint) {
    // The clock moves on by itself here, so a timed effect can run to its end without real
    // waiting.
    win32::SetSteppingClock(0, 10);
    OffscreenPort source;
    ASSERT_TRUE(source.Create(20, 20));
    ASSERT_TRUE(source.BeginDraw());
    source.FillAll(kBlue);
    // The red block is exactly the 4 x 3 area copied from (10, 10), so a source point that is off
    // by one brings blue into the result.
    source.FillRect({10, 10, 14, 13}, kRed);
    DibPort destination(16);
    ASSERT_TRUE(destination.Create(10, 10));
    ASSERT_TRUE(destination.BeginDraw());
    destination.FillRect({0, 0, 10, 10}, kWhite);
    for (int effect : {8, 13}) {
        destination.FillRect({0, 0, 10, 10}, kWhite);
        source.CopyWithTransition(destination, 2, 3, 4, 3, 10, 10, effect, 100);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                bool inside = x >= 2 && x < 6 && y >= 3 && y < 6;
                // Effect 8 has to leave the surroundings white as well; for 13 only the pixels
                // inside the rectangle are checked.
                if (effect == 8 || inside) {
                    ASSERT_EQ(At(destination, x, y), inside ? kRed565 : kWhite565) << effect << ": " << x << "," << y;
                }
            }
    }
    win32::POINT origin{};
    // The transition must leave the source's origin where it was, or later drawing into it would
    // be shifted.
    win32::GetViewportOrgEx(source.dc, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    destination.EndDraw();
    source.EndDraw();
    win32::SetRealClock();
}

TEST_F(Ports, PaletteDisplayDrawsWithTheMainPaletteIndices) {
    ASSERT_TRUE(win32::SetScreenMode(640, 480, 8));
    ASSERT_TRUE(SetupPalettes(nullptr));
    OffscreenPort port;
    ASSERT_TRUE(port.Create(4, 1));
    ASSERT_TRUE(port.BeginDraw());  // realises the main palette
    int indices[4] = {10, 100, 245, 255};
    // Each fill uses the colour of a known palette entry, so the pixel has to come back as that
    // same index.
    for (int i = 0; i < 4; ++i) port.FillRect({i, 0, i + 1, 1}, mainColorTable.entries[indices[i]]);
    // BITMAPINFO declares room for one colour only, while an 8-bit read returns a table of up to
    // 256.
    struct {
        win32::BITMAPINFOHEADER h;
        win32::RGBQUAD colours[256];
    } info{{sizeof(win32::BITMAPINFOHEADER), 4, 1, 1, 8, win32::BI_RGB, 0, 0, 0, 0, 0}, {}};
    uint8_t row[4] = {};
    // Four 8-bit pixels make one row of 4 bytes with no padding. The result is the number of rows
    // read.
    ASSERT_EQ(win32::GetDIBits(port.dc, port.bitmap, 0, 1, row, reinterpret_cast<win32::BITMAPINFO*>(&info), win32::DIB_RGB_COLORS), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row[i], indices[i]) << i;
    // The colour table that came back is the realised palette.
    EXPECT_EQ(info.colours[100].rgbRed, mainColorTable.entries[100].red >> 8);
    port.EndDraw();
}
