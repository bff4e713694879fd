/*
 * Checks the GDI functions declared in platform/win32/gdi.h by drawing into small bitmaps and
 * comparing raw pixel values, return codes and region membership with expected results. Most
 * drawing tests go through Dib, which pairs a memory context with a DIB section, so that a test
 * can fill memory directly, draw through the context and read the memory again without going
 * through GetPixel. The palette test changes the screen mode, which the whole process shares, and
 * ends by setting 640 x 480 at 16 bits. Text is compared with glyphs rendered by FreeType, and PNG
 * output is read back with libpng.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <png.h>


#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

#include "platform/win32/gdi.h"

using namespace win32;

namespace {

// A memory context holding a top-down DIB section; pixels are read straight from memory.
struct Dib {
    // The members start out null because the constructor fills them in its body, where each one
    // depends on the one before: the section needs the context, and the selection needs both.
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The bitmap the context held before the section was selected; the destructor needs it to
    // release the section.
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
    // The stride is in bytes and includes the padding at the end of each row, so it can be larger
    // than width * bpp / 8.
    int width, height, bpp, stride;

    // Builds the header, creates the section and selects it for the life of the object. The
    // colours are copied only when the pointer is not null, so a caller may pass a count of 2 with
    // a null table. They land where the 16-bit masks go, so a table belongs with 8-bit depth only.
    Dib(int w, int h, int depth, bool topDown = true, const RGBQUAD* colours = nullptr, int colourCount = 0)
        : width(w), height(h), bpp(depth) {
        // BITMAPINFO declares room for one colour, so a byte buffer gives space for a full
        // 256-entry table. The vector zero-fills it, which makes entries the caller does not
        // supply black.
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
        // The sign of the height chooses the layout: negative puts the top picture row first in
        // memory, positive the bottom one.
        bi->bmiHeader = {sizeof(BITMAPINFOHEADER), w, topDown ? -h : h, 1, static_cast<WORD>(depth), BI_RGB, 0, 0, 0, 0, 0};
        // Plain BI_RGB at 16 bits means 5-5-5 pixels. The explicit masks give 5-6-5, which is what
        // Rgb565 and the hexadecimal values in the tests assume.
        if (depth == 16) {
            bi->bmiHeader.biCompression = BI_BITFIELDS;
            DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
            std::memcpy(bi->bmiColors, masks, sizeof masks);
        }
        if (colours) std::memcpy(bi->bmiColors, colours, sizeof(RGBQUAD) * colourCount);
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = SelectObject(dc, bitmap);
        // DIB rows are padded to a multiple of 4 bytes. For 33 pixels at 8 bits, (264 + 31) / 32
        // is 9, times 4 gives 36 bytes; for 3 pixels at 16 bits it gives 8.
        stride = ((w * depth + 31) / 32) * 4;
    }
    // The old bitmap goes back first, because a bitmap still selected in a context is not deleted.
    // The context goes last since the first step needs it.
    ~Dib() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Counts rows in memory order, not picture order: in a bottom-up section Row(0) is the bottom
    // of the picture. At and Set inherit this, while GetPixel and SetPixel use picture rows.
    uint8_t* Row(int y) const { return static_cast<uint8_t*>(bits) + y * stride; }
    // Returns the stored value, not a colour: a 5-6-5 word at 16 bits, a table index at 8 bits,
    // otherwise a single bit. Bits run from the high end of the byte, so x = 10 reads byte 1 and
    // shifts it right by 5.
    uint32_t At(int x, int y) const {
        if (bpp == 16) return reinterpret_cast<uint16_t*>(Row(y))[x];
        if (bpp == 8) return Row(y)[x];
        return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
    }
    // Writes the raw value straight to memory, so neither the clip region, the origin nor the
    // drawing mode of the context affects it.
    void Set(int x, int y, uint32_t v) {
        if (bpp == 16) reinterpret_cast<uint16_t*>(Row(y))[x] = static_cast<uint16_t>(v);
        else Row(y)[x] = static_cast<uint8_t>(v);
    }
    void Fill(uint32_t v) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Set(x, y, v);
    }
};

// Drops the low bits of each channel and packs 5, 6 and 5 bits. (255, 0, 255) becomes 31 << 11 | 0
// | 31, which is 0xF81F.
constexpr uint16_t Rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

}  // namespace

TEST(Raster, ThreeOperandOperationsOnPixelValues) {
    // Source 0xF0F0, destination 0x3C3C, brush pure red (0xF800); results by hand.
    struct Case {
        // The patterns 0xF0F0 and 0x3C3C contain every pairing of source and destination bit, so a
        // wrong operation shows up in the result. For example SRCERASE is source AND NOT
        // destination: 0xF0F0 & 0xC3C3 = 0xC0C0.
        DWORD rop;
        uint16_t expected;
    } cases[] = {
        {SRCCOPY, 0xF0F0},   {SRCAND, 0x3030},    {SRCPAINT, 0xFCFC},  {NOTSRCCOPY, 0x0F0F},
        {DSTINVERT, 0xC3C3}, {SRCINVERT, 0xCCCC}, {PATCOPY, 0xF800},   {PATINVERT, 0xC43C},
        {BLACKNESS, 0x0000}, {WHITENESS, 0xFFFF}, {SRCERASE, 0xC0C0},  {MERGEPAINT, 0x3F3F},
    };
    Dib src(4, 2, 16), dst(4, 2, 16);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dst.dc, red);
    for (const Case& c : cases) {
        // Both bitmaps are refilled for each operation, because the previous one left its result
        // in the destination.
        src.Fill(0xF0F0);
        dst.Fill(0x3C3C);
        // Only columns 1 and 2 are written. Columns 0 and 3 act as guards that must keep the old
        // destination value on both sides of the copy.
        ASSERT_TRUE(BitBlt(dst.dc, 1, 0, 2, 2, src.dc, 0, 0, c.rop));
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(dst.At(0, y), 0x3C3Cu) << std::hex << c.rop;
            EXPECT_EQ(dst.At(1, y), c.expected) << std::hex << c.rop;
            EXPECT_EQ(dst.At(2, y), c.expected) << std::hex << c.rop;
            EXPECT_EQ(dst.At(3, y), 0x3C3Cu) << std::hex << c.rop;
        }
    }
    SelectObject(dst.dc, oldBrush);
    DeleteObject(red);
}

TEST(Raster, PatBltAndBinaryModes) {
    Dib d(3, 1, 16);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(d.dc, brush);
    d.Fill(0x1234);
    EXPECT_TRUE(PatBlt(d.dc, 0, 0, 2, 1, PATCOPY));
    EXPECT_EQ(d.At(0, 0), 0x001Fu);
    EXPECT_EQ(d.At(2, 0), 0x1234u);
    // Inverts the result of the previous step, so both starting values matter: 0x001F turns into
    // 0xFFE0 and the untouched 0x1234 into 0xEDCB.
    EXPECT_TRUE(PatBlt(d.dc, 0, 0, 3, 1, DSTINVERT));
    EXPECT_EQ(d.At(0, 0), 0xFFE0u);
    EXPECT_EQ(d.At(2, 0), 0xEDCBu);
    EXPECT_FALSE(PatBlt(d.dc, 0, 0, 3, 1, SRCCOPY));  // needs a source
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);

    // Binary modes on a line: pen 0x07E0 (green) over 0x0FF0.
    struct Case {
        // The green pen's bits all lie within 0x0FF0, so AND gives the pen value back and OR gives
        // the destination back. XOR leaves the bits that differ: 0x07E0 ^ 0x0FF0 = 0x0810.
        int mode;
        uint16_t expected;
    } cases[] = {{R2_COPYPEN, 0x07E0}, {R2_XORPEN, 0x0810}, {R2_MASKPEN, 0x07E0 & 0x0FF0}, {R2_MERGEPEN, 0x0FF0},
                 {R2_NOT, 0xF00F},     {R2_BLACK, 0x0000},  {R2_WHITE, 0xFFFF},             {R2_NOP, 0x0FF0},
                 {R2_NOTCOPYPEN, 0xF81F}};
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    HGDIOBJ oldPen = SelectObject(d.dc, pen);
    for (const Case& c : cases) {
        d.Fill(0x0FF0);
        SetROP2(d.dc, c.mode);
        // LineTo moves the current position to its end point, so the start has to be set again for
        // each mode.
        MoveToEx(d.dc, 0, 0, nullptr);
        LineTo(d.dc, 2, 0);
        EXPECT_EQ(d.At(0, 0), c.expected) << c.mode;
        EXPECT_EQ(d.At(1, 0), c.expected) << c.mode;
        EXPECT_EQ(d.At(2, 0), 0x0FF0u) << "the end point is not drawn, mode " << c.mode;
    }
    SelectObject(d.dc, oldPen);
    DeleteObject(pen);
}

TEST(Raster, ColourToMonoMakesTheKeyColourWhite) {
    Dib colour(4, 1, 16);
    // Held as a 5-6-5 value because it is written to memory directly; the same colour is given to
    // the context as an RGB value below.
    const uint16_t key = Rgb565(255, 0, 255);
    uint16_t row[4] = {key, Rgb565(0, 0, 0), key, Rgb565(255, 255, 255)};
    for (int x = 0; x < 4; ++x) colour.Set(x, 0, row[x]);
    // The key is the background colour of the source context: in a copy from colour to mono,
    // pixels equal to it become 1 and the rest 0. The white pixel at x = 3 therefore becomes 0,
    // which shows that brightness plays no part.
    SetBkColor(colour.dc, RGB(255, 0, 255));

    HDC monoDc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(monoDc, mono);
    ASSERT_TRUE(BitBlt(monoDc, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY));
    int expected[4] = {1, 0, 1, 0};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(GetPixel(monoDc, x, 0), expected[x] ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x;

    // Back to colour: 0 bits take the text colour, 1 bits the background colour.
    Dib out(4, 1, 16);
    // Going from mono to colour, the two colours come from the destination context instead. They
    // differ from black, white and the key, so a result can only come from these settings.
    SetTextColor(out.dc, RGB(255, 0, 0));
    SetBkColor(out.dc, RGB(0, 0, 255));
    ASSERT_TRUE(BitBlt(out.dc, 0, 0, 4, 1, monoDc, 0, 0, SRCCOPY));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out.At(x, 0), expected[x] ? 0x001Fu : 0xF800u) << x;
    SelectObject(monoDc, old);
    DeleteObject(mono);
    DeleteDC(monoDc);
}

TEST(Raster, MaskedCopyThroughAndAndOr) {
    // The classic transparent copy: source AND mask-of-inside, destination AND inverse, OR.
    Dib src(4, 1, 16), dst(4, 1, 16);
    // Yellow is 0xFFE0 and blue 0x001F; they share no bits, so any pixel mixed by mistake in the
    // final OR would come out as 0xFFFF.
    src.Fill(Rgb565(255, 255, 0));
    dst.Fill(Rgb565(0, 0, 255));
    // 0xA0 is 1010 in its upper four bits, read from the left. The second byte is padding, as rows
    // given to CreateBitmap are aligned to 16 bits.
    uint8_t bits[2] = {0xA0, 0};  // inside at x = 0 and 2
    HDC maskDc = CreateCompatibleDC(nullptr);
    HBITMAP mask = CreateBitmap(4, 1, 1, 1, bits);
    HGDIOBJ old = SelectObject(maskDc, mask);
    // Black text and white background expand mask bits to 0x0000 and 0xFFFF, so that AND either
    // clears a pixel or keeps it whole. Other colours would tint the result.
    SetTextColor(src.dc, RGB(0, 0, 0));
    SetBkColor(src.dc, RGB(255, 255, 255));
    // The source now holds yellow, 0, yellow, 0: it is black wherever the destination should show
    // through.
    ASSERT_TRUE(BitBlt(src.dc, 0, 0, 4, 1, maskDc, 0, 0, SRCAND));
    // The same mask bitmap is inverted in place, so this must come after the source has been
    // masked. Its 1 bits now mark the outside.
    PatBlt(maskDc, 0, 0, 4, 1, DSTINVERT);
    SetTextColor(dst.dc, RGB(0, 0, 0));
    SetBkColor(dst.dc, RGB(255, 255, 255));
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, maskDc, 0, 0, SRCAND));
    // The destination is 0, blue, 0, blue at this point. Each pixel is zero in one of the two
    // operands, so OR works as a merge.
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCPAINT));
    uint16_t expected[4] = {Rgb565(255, 255, 0), Rgb565(0, 0, 255), Rgb565(255, 255, 0), Rgb565(0, 0, 255)};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, 0), expected[x]) << x;
    SelectObject(maskDc, old);
    DeleteObject(mask);
    DeleteDC(maskDc);
}

TEST(Regions, PolygonAndEllipseMembership) {
    // Right triangle (0,0) (10,0) (0,10): pixel centres with x + y < 10 - 1 are inside.
    POINT triangle[3] = {{0, 0}, {10, 0}, {0, 10}};
    HRGN tri = CreatePolygonRgn(triangle, 3, ALTERNATE);
    // A 10 x 6 ellipse centred on (5, 3).
    HRGN oval = CreateEllipticRgn(0, 0, 10, 6);
    // Membership is decided at pixel centres. For the ellipse, pixel (2, 0) has its centre at
    // (2.5, 0.5): (2.5 / 5)² + (2.5 / 3)² is about 0.94, so it is inside. Pixel (1, 0) gives 0.49
    // + 0.69 = 1.18 and is outside.
    struct Case {
        HRGN region;
        int x, y;
        bool inside;
    } cases[] = {
        {tri, 0, 0, true},    {tri, 8, 0, true},   {tri, 9, 0, false},  // centre (9.5, 0.5): 10 > 10 - 0
        {tri, 4, 4, true},    {tri, 4, 5, false},  {tri, 0, 9, false},  {tri, 0, 8, true},
        {tri, -1, 0, false},  {tri, 0, 10, false}, {tri, 10, 0, false},
        {oval, 5, 3, true},   {oval, 0, 3, true},  {oval, 9, 2, true},  {oval, 0, 0, false},
        {oval, 9, 0, false},  {oval, 4, 0, true},  {oval, 5, 5, true},  {oval, 5, 6, false},
        {oval, 10, 3, false}, {oval, 1, 0, false}, {oval, 2, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PtInRegion(c.region, c.x, c.y) != 0, c.inside) << (c.region == tri ? "triangle " : "ellipse ") << c.x << "," << c.y;
    RECT box;
    // The box encloses the pixels covered, not the corner points given. The last covered column
    // and row are 8, and the right and bottom edges are exclusive, so both are 9 rather than 10.
    EXPECT_EQ(GetRgnBox(tri, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 9);
    EXPECT_EQ(box.bottom, 9);
    DeleteObject(tri);
    DeleteObject(oval);
}

TEST(Regions, AlternateFillLeavesTheInnerPartOfAStarOut) {
    // Pentagram: the centre is crossed twice, so alternate fill leaves it out, winding keeps it.
    POINT star[5] = {{50, 0}, {79, 90}, {2, 34}, {97, 34}, {20, 90}};
    HRGN alternate = CreatePolygonRgn(star, 5, ALTERNATE);
    HRGN winding = CreatePolygonRgn(star, 5, WINDING);
    // The outline winds round the centre twice: an even count is outside for alternate fill, a
    // non-zero count is inside for winding. Near the tip the count is one, so both modes agree
    // there.
    EXPECT_FALSE(PtInRegion(alternate, 50, 50));
    EXPECT_TRUE(PtInRegion(winding, 50, 50));
    EXPECT_TRUE(PtInRegion(alternate, 50, 10));  // a point of the star
    EXPECT_TRUE(PtInRegion(winding, 50, 10));
    DeleteObject(alternate);
    DeleteObject(winding);
}

TEST(Regions, CombineModes) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    // CombineRgn replaces the contents of an existing region and does not create one, so the
    // destination starts as an empty rectangle.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int mode;
        int result;
        // One point that must be inside the combined region and one that must be outside. This
        // member named out is a point and is separate from the region of the same name above.
        POINT in, out;
    } cases[] = {
        {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},  {RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},
        {RGN_DIFF, COMPLEXREGION, {2, 7}, {7, 7}},   {RGN_XOR, COMPLEXREGION, {12, 7}, {7, 7}},
        {RGN_COPY, SIMPLEREGION, {2, 2}, {12, 12}},
    };
    for (const Case& c : cases) {
        // The return value tells the shape of the result. The squares overlap in the 5 x 5 square
        // from (5, 5) to (10, 10), so AND is a single rectangle, while OR, DIFF and XOR leave
        // shapes that need several.
        EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.result) << c.mode;
        EXPECT_TRUE(PtInRegion(out, c.in.x, c.in.y)) << c.mode;
        EXPECT_FALSE(PtInRegion(out, c.out.x, c.out.y)) << c.mode;
    }
    EXPECT_EQ(CombineRgn(out, a, a, RGN_DIFF), NULLREGION);
    EXPECT_EQ(CombineRgn(nullptr, a, b, RGN_OR), ERROR);
    HRGN same = CreateRectRgn(0, 0, 10, 10);
    EXPECT_TRUE(EqualRgn(a, same));
    // Two halves OR-ed together make the same rectangle again.
    HRGN left = CreateRectRgn(0, 0, 5, 10), right = CreateRectRgn(5, 0, 10, 10);
    CombineRgn(out, left, right, RGN_OR);
    // Equality depends on the area covered and not on how the region was put together, so the two
    // touching halves have to be merged.
    EXPECT_TRUE(EqualRgn(out, a));
    for (HRGN r : {a, b, out, same, left, right}) DeleteObject(r);
}

TEST(Clipping, FillsStayInsideTheClipRegionAndFollowTheOrigin) {
    Dib d(12, 12, 16);
    d.Fill(0);
    HRGN clip = CreateEllipticRgn(2, 2, 10, 10);
    SelectClipRgn(d.dc, clip);
    DeleteObject(clip);  // the context keeps its own copy
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RECT all{0, 0, 12, 12};
    FillRect(d.dc, &all, white);
    // A second, identical ellipse serves as the reference, since the first handle is already
    // deleted. The fill must match it in both directions: no pixel outside and none missing
    // inside.
    HRGN reference = CreateEllipticRgn(2, 2, 10, 10);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(d.At(x, y) == 0xFFFF, PtInRegion(reference, x, y) != 0) << x << "," << y;
    DeleteObject(reference);

    // The clip stays in device coordinates when the origin moves; drawing moves with it.
    d.Fill(0);
    // A null region removes the elliptic clip, so that the band alone limits the next fill.
    SelectClipRgn(d.dc, nullptr);
    HRGN band = CreateRectRgn(0, 4, 12, 6);
    SelectClipRgn(d.dc, band);
    DeleteObject(band);
    // The origin shifts logical x by 3, so the rectangle below covers device columns 3 and 4. The
    // band keeps device rows 4 and 5, which leaves four white pixels.
    SetViewportOrgEx(d.dc, 3, 0, nullptr);
    RECT small{0, 0, 2, 12};
    FillRect(d.dc, &small, white);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(d.At(x, y) == 0xFFFF, x >= 3 && x < 5 && y >= 4 && y < 6) << x << "," << y;
    RECT box;
    GetClipBox(d.dc, &box);
    // The clip box is reported in logical coordinates: device column 0 minus the origin of 3 is
    // -3. The vertical origin is 0, so the top stays 4.
    EXPECT_EQ(box.left, -3);
    EXPECT_EQ(box.top, 4);
}

TEST(StretchDIBits, OneToOneAndTwoToOneFromABottomUpDib) {
    // A 2 x 2 8-bit bottom-up DIB: memory row 0 is the bottom picture row.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[4];
    } info{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 8, BI_RGB, 0, 0, 0, 4, 0},
           {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}}};
    // Pixels are table indices, and each 2-byte row is padded to 4 bytes. RGBQUAD stores blue
    // first, so index 0, {0, 0, 255, 0}, is red.
    uint8_t bits[8] = {2, 3, 0, 0, 0, 1, 0, 0};  // bottom: blue, white; top: red, green
    const uint16_t red = 0xF800, green = 0x07E0, blue = 0x001F, white = 0xFFFF;
    Dib d(6, 4, 16);
    d.Fill(0);
    auto* bi = reinterpret_cast<const BITMAPINFO*>(&info);
    EXPECT_EQ(StretchDIBits(d.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, bi, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(d.At(0, 0), red);
    EXPECT_EQ(d.At(1, 0), green);
    EXPECT_EQ(d.At(0, 1), blue);
    EXPECT_EQ(d.At(1, 1), white);
    // Doubling repeats each source pixel in a 2 x 2 block without blending. The expected return
    // value is 4, the destination height, although the source has only 2 rows.
    EXPECT_EQ(StretchDIBits(d.dc, 2, 0, 4, 4, 0, 0, 2, 2, bits, bi, DIB_RGB_COLORS, SRCCOPY), 4);
    uint16_t expected[4][4] = {{red, red, green, green}, {red, red, green, green},
                               {blue, blue, white, white}, {blue, blue, white, white}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(d.At(2 + x, y), expected[y][x]) << x << "," << y;
    // The source point counts from the bottom row: (0, 0, 2 x 1) is the bottom row.
    d.Fill(0);
    // With one row requested from source y = 0, the result is blue and white. Counting from the
    // top would have given red and green.
    StretchDIBits(d.dc, 0, 0, 2, 1, 0, 0, 2, 1, bits, bi, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(d.At(0, 0), blue);
    EXPECT_EQ(d.At(1, 0), white);
    // Bad input is refused.
    info.h.biBitCount = 7;
    // Zero is the failure result, both for a depth of 7 bits, which no DIB has, and for a null
    // pixel pointer.
    EXPECT_EQ(StretchDIBits(d.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, bi, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(d.dc, 0, 0, 2, 2, 0, 0, 2, 2, nullptr, bi, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(DibSections, LayoutColourTableAndGetObject) {
    RGBQUAD grey[256];
    // Makes index and brightness equal, so a grey level read from memory can be compared directly
    // with the colour drawn.
    for (int i = 0; i < 256; ++i) grey[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    // A width of 33 is chosen to need padding: 33 bytes round up to 36 here, and 66 bytes round up
    // to 68 for the 16-bit section below.
    Dib eight(33, 3, 8, false, grey, 256);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(eight.bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, 33);
    EXPECT_EQ(ds.dsBm.bmHeight, 3);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 36);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 8);
    EXPECT_EQ(ds.dsBm.bmBits, eight.bits);
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    // Bottom-up: picture row 0 is the last row in memory.
    SetPixel(eight.dc, 1, 0, RGB(200, 200, 200));
    // Picture row 0 of three rows is memory row 2. The stored byte is 200 because that table entry
    // matches the grey exactly.
    EXPECT_EQ(eight.Row(2)[1], 200);
    // A new colour table changes what the same index shows.
    RGBQUAD redish = {0, 0, 255, 0};
    // Returns the number of entries changed. The pixel in memory keeps index 200; only its meaning
    // changes, from grey to red.
    EXPECT_EQ(SetDIBColorTable(eight.dc, 200, 1, &redish), 1u);
    EXPECT_EQ(GetPixel(eight.dc, 1, 0), RGB(255, 0, 0));

    Dib sixteen(33, 2, 16);
    ASSERT_EQ(GetObject(sixteen.bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 68);
    // The section reports the masks it was created with, so code reading the description can tell
    // 5-6-5 from 5-5-5.
    EXPECT_EQ(ds.dsBmih.biCompression, BI_BITFIELDS);
    EXPECT_EQ(ds.dsBitfields[0], 0xF800u);
    EXPECT_EQ(ds.dsBitfields[1], 0x07E0u);

    // 5-5-5 bit fields give 5-5-5 pixels.
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } info555{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0x7C00, 0x03E0, 0x001F}};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP b = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info555), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(b, nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    // Picture row 1 of a two-row bottom-up section is the first row in memory, hence index 0
    // below. Full green in five bits is 31 << 5 = 0x03E0.
    SetPixel(dc, 0, 1, RGB(0, 255, 0));
    EXPECT_EQ(static_cast<uint16_t*>(bits)[0], 0x03E0);
    SelectObject(dc, old);
    DeleteObject(b);
    // Unknown masks are refused.
    info555.masks[0] = 0x00FF;
    EXPECT_EQ(CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info555), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // The pointer still held the address of the deleted section before this call; a refused
    // creation must reset it to null.
    EXPECT_EQ(bits, nullptr);
    DeleteDC(dc);
}

TEST(Objects, SelectionStockObjectsAndBadHandles) {
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(dc, pen);
    // A new context starts with the stock black pen, and SelectObject returns whatever it
    // replaces. That is what makes the usual save and restore pattern work.
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, old), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen));  // already gone
    // A deleted handle can no longer be selected, and the call reports this with null.
    EXPECT_EQ(SelectObject(dc, pen), nullptr);
    // A bitmap lives in one context at a time and is not deleted while selected.
    HBITMAP b = CreateCompatibleBitmap(dc, 4, 4);  // mono: the context holds its default bitmap
    BITMAP bm{};
    ASSERT_EQ(GetObject(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // The returned default bitmap is kept, since selecting it again is what frees b from this
    // context and lets the deletion below succeed.
    HGDIOBJ def = SelectObject(dc, b);
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, b), nullptr);
    EXPECT_FALSE(DeleteObject(b));
    SelectObject(dc, def);
    EXPECT_TRUE(DeleteObject(b));
    DeleteDC(other);
    EXPECT_TRUE(DeleteDC(dc));
    // After deletion the handle is dead, and each later call fails with its own error value: false
    // here and for BitBlt, CLR_INVALID for the text colour.
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
    EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, SRCCOPY));
}

TEST(Shapes, RectangleEllipseAndPolygonOutlines) {
    Dib d(10, 10, 16);
    d.Fill(0);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(d.dc, pen);
    SelectObject(d.dc, brush);
    // The right and bottom edges are exclusive: (1, 1, 5, 4) covers columns 1 to 4 and rows 1 to
    // 3. The pen takes the outermost pixels and the brush fills the two left inside.
    Rectangle(d.dc, 1, 1, 5, 4);
    const char* expected[4] = {"..........", ".RRRR.....", ".RBBR.....", ".RRRR....."};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) {
            uint32_t want = expected[y][x] == 'R' ? 0xF800u : expected[y][x] == 'B' ? 0x001Fu : 0u;
            EXPECT_EQ(d.At(x, y), want) << x << "," << y;
        }
    // An ellipse stays within its bounding rectangle and is filled inside its outline.
    d.Fill(0);
    Ellipse(d.dc, 0, 0, 10, 10);
    // The brush shows at the centre and the pen at three extremes, with column 9 as the last one
    // because the right edge 10 is exclusive. The corners lie outside the curve and stay 0.
    EXPECT_EQ(d.At(5, 5), 0x001Fu);
    EXPECT_EQ(d.At(0, 5), 0xF800u);
    EXPECT_EQ(d.At(9, 5), 0xF800u);
    EXPECT_EQ(d.At(5, 0), 0xF800u);
    EXPECT_EQ(d.At(0, 0), 0u);
    EXPECT_EQ(d.At(9, 9), 0u);
    // A triangle: filled inside, outlined along its edges (end points included once closed).
    d.Fill(0);
    POINT tri[3] = {{0, 0}, {8, 0}, {0, 8}};
    Polygon(d.dc, tri, 3);
    // All three corners are checked because LineTo leaves its end point out; in a closed outline
    // each end is drawn as the start of the next edge.
    EXPECT_EQ(d.At(0, 0), 0xF800u);
    EXPECT_EQ(d.At(8, 0), 0xF800u);
    EXPECT_EQ(d.At(0, 8), 0xF800u);
    EXPECT_EQ(d.At(2, 2), 0x001Fu);
    EXPECT_EQ(d.At(7, 7), 0u);
    // FrameRgn draws inside the region's edge.
    d.Fill(0);
    HRGN r = CreateRectRgn(2, 2, 6, 6);
    // The region covers 2 to 5 in both directions. A frame one pixel wide colours (2, 2) and (5,
    // 5), leaves the interior at (3, 3) alone and does not reach (6, 6).
    FrameRgn(d.dc, r, brush, 1, 1);
    EXPECT_EQ(d.At(2, 2), 0x001Fu);
    EXPECT_EQ(d.At(5, 5), 0x001Fu);
    EXPECT_EQ(d.At(3, 3), 0u);
    EXPECT_EQ(d.At(6, 6), 0u);
    DeleteObject(r);
    // Stock objects take the place of the pen and brush, so neither is in use when it is deleted.
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(Palettes, RealisationOnAnEightBitScreen) {
    // The mode belongs to the process and not to a context, so every screen context created from
    // here on sees 8 bits until the mode is set again at the end.
    ASSERT_TRUE(SetScreenMode(64, 48, 8));
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, BITSPIXEL), 8);
    EXPECT_TRUE(GetDeviceCaps(ic, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(GetDeviceCaps(ic, SIZEPALETTE), 256);
    PALETTEENTRY sys[256];
    ASSERT_EQ(GetSystemPaletteEntries(ic, 0, 256, sys), 256u);
    EXPECT_EQ(sys[249].peRed, 255);  // the static red
    EXPECT_EQ(sys[249].peGreen, 0);
    EXPECT_EQ(sys[7].peRed, 192);

    // LOGPALETTE declares a single entry, so the block is allocated by hand with room for 256
    // more.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
        // The first ten and last ten slots belong to the system's static colours. Copying them
        // unchanged lets these entries map onto the slots that already hold them.
        bool reserved = i < 10 || i >= 246;
        lp->palPalEntry[i] = reserved ? PALETTEENTRY{sys[i].peRed, sys[i].peGreen, sys[i].peBlue, 0}
                                      : PALETTEENTRY{static_cast<BYTE>(i), 10, 20, PC_NOCOLLAPSE};
    }
    HPALETTE pal = CreatePalette(lp);
    HDC screen = GetScreenDC();
    SelectPalette(screen, pal, FALSE);
    // The count is the number of entries that had to be placed: 256 less the 20 static ones is
    // 236.
    EXPECT_EQ(RealizePalette(screen), 236u);
    GetSystemPaletteEntries(ic, 0, 256, sys);
    EXPECT_EQ(sys[100].peRed, 100);
    EXPECT_EQ(sys[100].peBlue, 20);
    EXPECT_EQ(RealizePalette(screen), 0u);  // nothing new
    // A palette colour on the screen is the index of the realised entry.
    HBRUSH brush = CreateSolidBrush(PALETTERGB(100, 10, 20));
    RECT r{0, 0, 2, 2};
    FillRect(screen, &r, brush);
    EXPECT_EQ(static_cast<uint8_t*>(GetScreenSurface().pixels)[0], 100);
    EXPECT_EQ(GetPixel(screen, 1, 1), RGB(100, 10, 20));
    DeleteObject(brush);
    // The default palette is selected first, so the screen context no longer uses pal when it is
    // deleted.
    SelectPalette(screen, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
    DeleteObject(pal);
    DeleteDC(screen);
    DeleteDC(ic);
    // Returns to a 16-bit screen for the tests that run afterwards. The information context is
    // created anew to describe this mode, and a screen without a palette reports 0 entries.
    ASSERT_TRUE(SetScreenMode(640, 480, 16));
    ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, BITSPIXEL), 16);
    EXPECT_EQ(GetSystemPaletteEntries(ic, 0, 256, sys), 0u);
    DeleteDC(ic);
}

TEST(Robustness, FarAwayCoordinatesDrawTheVisiblePartPromptly) {
    Dib d(8, 8, 16);
    d.Fill(0);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(d.dc, pen);
    // The line is two billion pixels long and only eight are visible. Stepping through every pixel
    // would give the right picture but take far too long.
    MoveToEx(d.dc, -1000000000, 5, nullptr);
    LineTo(d.dc, 1000000000, 5);
    // The distance between the two ends is 2^32 - 1, which does not fit in a signed 32-bit
    // integer. The lowest value is written as -2147483647 - 1 because 2147483648 is not an int
    // literal.
    MoveToEx(d.dc, 2, 2147483647, nullptr);
    LineTo(d.dc, 2, -2147483647 - 1);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(d.At(x, 5), 0xFFFFu) << x;
    for (int y = 0; y < 8; ++y) EXPECT_EQ(d.At(2, y), 0xFFFFu) << y;
    EXPECT_EQ(d.At(3, 3), 0u);
    SelectObject(d.dc, oldPen);
    DeleteObject(pen);
    // Huge fills, shapes and regions.
    EXPECT_TRUE(PatBlt(d.dc, -1000000000, -1000000000, 2000000000, 2000000000, WHITENESS));
    EXPECT_EQ(d.At(7, 7), 0xFFFFu);
    // With the origin at the largest int, adding almost any positive coordinate goes past 32 bits.
    // Only success is checked for the two shapes, not their pixels.
    SetViewportOrgEx(d.dc, 2147483647, 0, nullptr);
    EXPECT_TRUE(Ellipse(d.dc, 0, 0, 2147483647, 2147483647));
    EXPECT_TRUE(Rectangle(d.dc, -2147483647 - 1, 0, 2147483647, 10));
    SetViewportOrgEx(d.dc, 0, 0, nullptr);
    POINT far[3] = {{-2147483647 - 1, -2147483647 - 1}, {2147483647, 0}, {0, 2147483647}};
    HRGN r = CreatePolygonRgn(far, 3, ALTERNATE);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(PtInRegion(r, 0, 0));
    DeleteObject(r);
    // The box is 2^32 - 1 wide and high, so squaring the radii needs far more than 32 bits. The
    // centre lies next to (0, 0), which must be inside.
    HRGN e = CreateEllipticRgn(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647);
    EXPECT_TRUE(PtInRegion(e, 0, 0));
    DeleteObject(e);
}

TEST(Robustness, OverlappingCopyWithinOneBitmap) {
    Dib d(6, 1, 16);
    // Distinct values 1 to 6 make it visible which source pixel ended up where.
    for (int x = 0; x < 6; ++x) d.Set(x, 0, static_cast<uint32_t>(x + 1));
    // Source and destination overlap by four pixels. A plain copy from left to right would read
    // pixels it had just overwritten and give 1 everywhere; the right result is 1, 1, 2, 3, 4, 5.
    ASSERT_TRUE(BitBlt(d.dc, 1, 0, 5, 1, d.dc, 0, 0, SRCCOPY));  // a scroll right by one
    uint32_t expected[6] = {1, 1, 2, 3, 4, 5};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(d.At(x, 0), expected[x]) << x;
}

TEST(Screen, DepthFollowsTheEnvironment) {
    // Run by ctest once without and once with KV3_DISPLAY_BPP=8, before anything sets a mode.
    const char* bpp = std::getenv("KV3_DISPLAY_BPP");
    // Only the exact text 8 selects 8 bits; an unset variable or any other value is expected to
    // give 16.
    int expected = bpp && std::string(bpp) == "8" ? 8 : 16;
    ScreenSurface s = GetScreenSurface();
    EXPECT_EQ(s.bitsPerPixel, expected);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    // The pitch is in bytes without padding: 1280 at 16 bits and 640 at 8 bits.
    EXPECT_EQ(s.pitch, 640 * expected / 8);
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, BITSPIXEL), expected);
    EXPECT_EQ(GetDeviceCaps(ic, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 640);
    DeleteDC(ic);
    EXPECT_EQ(CreateDC("PRINTER", nullptr, nullptr, nullptr), nullptr);
}

TEST(Png, BitmapsAndTheScreenBecomeRgbFiles) {
    testing_support::TempFolder folder;
    RGBQUAD table[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};  // red, blue
    // The memory of a new section is zero, so pixels that are not set below have index 0 and show
    // as red.
    Dib d(3, 2, 8, true, table, 2);
    d.Row(0)[0] = 1;
    d.Row(1)[2] = 1;
    std::string path = folder / "dib.png";
    ASSERT_TRUE(WriteDCPng(d.dc, path.c_str()));
    // libpng's simplified interface needs a zeroed structure with the version set before reading
    // begins. The format is set between the two calls, because it selects the conversion done by
    // the second.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    // The pixels are packed three bytes each, so pixel (x, y) starts at (y * 3 + x) * 3. Offset 15
    // is therefore (2, 1), the second blue pixel, and offset 3 is (1, 0), which is red.
    EXPECT_EQ(std::memcmp(&rgb[0], blue, 3), 0);
    EXPECT_EQ(std::memcmp(&rgb[3], red, 3), 0);
    EXPECT_EQ(std::memcmp(&rgb[15], blue, 3), 0);
    // Failure to open the file, or a null bitmap, must come back as false.
    EXPECT_FALSE(WriteDCPng(d.dc, (folder / "no/such/folder/x.png").c_str()));
    EXPECT_FALSE(WriteBitmapPng(nullptr, path.c_str()));
    EXPECT_TRUE(WriteScreenPng((folder / "screen.png").c_str()));
}

TEST(DeviceIndependentBits, ToDeviceFromAndBackToBits) {
    // A 2 x 3 24-bit bottom-up picture: rows (from the top) red, green, blue.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD unused;
    } info{{sizeof(BITMAPINFOHEADER), 2, 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, {}};
    auto* bi = reinterpret_cast<BITMAPINFO*>(&info);
    // Rows are 8 bytes (6 padded to 8), bottom row first, each pixel blue, green, red.
    uint8_t bits[24] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0};
    const uint16_t red = 0xF800, green = 0x07E0, blue = 0x001F;
    Dib d(2, 3, 16);
    d.Fill(0);
    EXPECT_EQ(SetDIBitsToDevice(d.dc, 0, 0, 2, 3, 0, 0, 0, 3, bits, bi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(d.At(0, 0), red);
    EXPECT_EQ(d.At(1, 1), green);
    EXPECT_EQ(d.At(0, 2), blue);
    // Only the middle row, passed as one scan line starting at scan 1.
    d.Fill(0);
    // The pointer skips the 8 bytes of the bottom row. The start scan of 1 tells the call which
    // row the data begins with; source y of 1 then picks that same row, counted from the bottom,
    // and destination y places it in the middle.
    EXPECT_EQ(SetDIBitsToDevice(d.dc, 0, 1, 2, 1, 0, 1, 1, 1, bits + 8, bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(d.At(0, 1), green);
    EXPECT_EQ(d.At(0, 0), 0u);
    EXPECT_EQ(d.At(0, 2), 0u);

    // A device bitmap made from the bits, copied out.
    HDC screen = GetScreenDC();
    // CBM_INIT makes the call fill the new bitmap from the bits; without the flag it would only be
    // created. The result has the screen's format rather than 24 bits.
    HBITMAP device = CreateDIBitmap(screen, &info.h, CBM_INIT, bits, bi, DIB_RGB_COLORS);
    ASSERT_NE(device, nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, device);
    d.Fill(0);
    BitBlt(d.dc, 0, 0, 2, 3, memory, 0, 0, SRCCOPY);
    EXPECT_EQ(d.At(1, 0), red);
    EXPECT_EQ(d.At(1, 2), blue);
    // GetDIBits requires that the bitmap is not selected in a context, so it is released before
    // the bits are read.
    SelectObject(memory, old);
    // And read back as 24-bit rows.
    uint8_t back[24] = {};
    EXPECT_EQ(GetDIBits(screen, device, 0, 3, back, bi, DIB_RGB_COLORS), 3);
    // Only the 6 pixel bytes of each 8-byte row are compared, leaving the padding out. Pure
    // colours survive the trip through fewer bits per channel exactly; in-between shades might
    // not.
    EXPECT_EQ(std::memcmp(back, bits, 6), 0);
    EXPECT_EQ(std::memcmp(back + 8, bits + 8, 6), 0);
    EXPECT_EQ(std::memcmp(back + 16, bits + 16, 6), 0);
    BITMAPINFO query{};
    query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // A null buffer with a bit count of 0 asks for the description only. The depth of 16 below is
    // that of the screen the bitmap was made for, so the check relies on a 16-bit screen.
    EXPECT_EQ(GetDIBits(screen, device, 0, 0, nullptr, &query, DIB_RGB_COLORS), 1);
    EXPECT_EQ(query.bmiHeader.biWidth, 2);
    EXPECT_EQ(query.bmiHeader.biBitCount, 16);
    // Bad input is refused.
    EXPECT_EQ(SetDIBitsToDevice(d.dc, 0, 0, 2, 3, 0, 0, 3, 1, bits, bi, DIB_RGB_COLORS), 0);  // no such scan
    EXPECT_EQ(SetDIBitsToDevice(d.dc, 0, 0, 2, 3, 0, 0, 0, 3, nullptr, bi, DIB_RGB_COLORS), 0);
    DeleteObject(device);
    DeleteDC(memory);
    DeleteDC(screen);
    // The pen width is a POINT of which only x counts.
    LOGPEN lp{PS_SOLID, {3, 0}, RGB(1, 2, 3)};
    HPEN pen = CreatePenIndirect(&lp);
    LOGPEN got{};
    ASSERT_EQ(GetObject(pen, sizeof got, &got), static_cast<int>(sizeof got));
    EXPECT_EQ(got.lopnWidth.x, 3);
    EXPECT_EQ(got.lopnColor, RGB(1, 2, 3));
    DeleteObject(pen);
}

TEST(Objects, DeletingASelectedObjectLeavesTheContextUsable) {
    Dib d(4, 1, 16);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    SelectObject(d.dc, brush);
    SelectObject(d.dc, pen);
    // The saved state refers to the same brush and pen, so the deletions must take care of it as
    // well as of the current state.
    SaveDC(d.dc);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(pen));
    // A deleted object is replaced by its stock counterpart, the white brush or the black pen, so
    // the context does not hold a dead handle.
    EXPECT_EQ(GetCurrentObject(d.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(PatBlt(d.dc, 0, 0, 4, 1, PATCOPY));
    EXPECT_EQ(d.At(0, 0), 0xFFFFu);
    EXPECT_TRUE(RestoreDC(d.dc, -1));
    EXPECT_EQ(GetCurrentObject(d.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    // A rectangle one pixel high is all outline, so the black pen turns the white pixel to 0. This
    // shows that the restored state has a working pen.
    Rectangle(d.dc, 0, 0, 4, 1);
    EXPECT_EQ(d.At(0, 0), 0u);
}

TEST(Raster, WholeRowCopiesKeepRowOrderInBothLayouts) {
    for (bool topDown : {true, false}) {
        Dib src(4, 6, 16, topDown), dst(4, 6, 16, topDown);
        // Picture row y holds red 8 y, whatever the memory layout (8 y reads back as 8 y + y / 4).
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 4; ++x) SetPixel(src.dc, x, y, RGB(8 * y, 0, 0));
        dst.Fill(0);
        // The clip excludes rows 0 and 5, so a fast path that copies whole rows has to skip rows
        // at the start and still keep source and destination in step.
        HRGN band = CreateRectRgn(0, 1, 4, 5);
        SelectClipRgn(dst.dc, band);
        DeleteObject(band);
        // Rows 2.. of the source to rows 0.. of the destination, clipped to rows 1-4.
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 6, src.dc, 0, 2, SRCCOPY));
        for (int y = 0; y < 6; ++y) {
            int k = y + 2;
            // Source rows end at 5, so destination row 4 would need row 6 and stays black despite
            // lying inside the clip. For y = 2, k is 4 and the expected red is 32 + 1 = 33, five
            // bits widened to eight.
            COLORREF want = y >= 1 && y < 4 ? RGB(static_cast<BYTE>(8 * k + k / 4), 0, 0) : RGB(0, 0, 0);
            // The clip is removed before reading, because GetPixel does not return pixels outside
            // the clip region.
            SelectClipRgn(dst.dc, nullptr);
            EXPECT_EQ(GetPixel(dst.dc, 3, y), want) << (topDown ? "top-down" : "bottom-up") << " row " << y;
        }
    }
}

// Every other pixel of the border inverted, the dots in one phase; a second drawing undoes it.
TEST(Raster, FocusRectangleIsADottedInversionThatUndoesItself) {
    Dib d(8, 6, 16);
    // Each pixel gets a different value, so the checks can tell an inversion from a fill and spot
    // a pixel taken from the wrong place.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) d.Set(x, y, static_cast<uint32_t>(y * 8 + x + 0x100));
    const RECT r{1, 1, 6, 5};  // columns 1 to 5, rows 1 to 4
    ASSERT_TRUE(DrawFocusRect(d.dc, &r));
    // The phase is the same on all four sides: a border pixel is inverted when x + y is even. That
    // is why row 2 has no dots at columns 1 and 5, while row 3 has both.
    const char* kInverted[6] = {
        "........",
        ".x.x.x..",
        "........",
        ".x...x..",
        "..x.x...",
        "........",
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t original = static_cast<uint32_t>(y * 8 + x + 0x100);
            // The complement is taken on 32 bits, so it is cut back to the 16 bits a pixel holds.
            const uint32_t expected = kInverted[y][x] == 'x' ? (~original & 0xFFFF) : original;
            EXPECT_EQ(d.At(x, y), expected) << x << "," << y;
        }
    // Inverting the same dots again restores the values, which works only if both calls choose
    // exactly the same pixels.
    ASSERT_TRUE(DrawFocusRect(d.dc, &r));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(d.At(x, y), static_cast<uint32_t>(y * 8 + x + 0x100)) << x << "," << y;
}

// Text ink is the font's own one-bit rendering: as many pixels as FreeType sets for the
// glyphs, at 16 and 8 bits. Under a clip of one rectangle or of two, the same text leaves
// exactly the unclipped ink inside the clip and nothing outside it.
TEST(Text, InkIsTheFontsOwnAndTheClipMasksIt) {
    const char* fontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    const char text[] = "Hg W@ j";
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, fontFile, 0, &face), 0) << fontFile;
    // 15 pixels is the em size, which corresponds to the height of -15 passed to CreateFont below;
    // a positive height there would mean the cell height and give smaller glyphs.
    FT_Set_Pixel_Sizes(face, 0, 15);
    int fontInk = 0;
    for (const char* c = text; *c; ++c) {
        // The mono target selects hinting meant for one-bit output. Both it and the mono render
        // mode affect which pixels are set, so the count depends on them.
        ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_TARGET_MONO), 0);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        // Rows are pitch bytes apart, with eight pixels to a byte starting at the high bit, the
        // same order as in Dib::At.
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x) fontInk += (bm.buffer[y * bm.pitch + (x >> 3)] >> (7 - (x & 7))) & 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // Guards against a comparison of almost empty renderings, which would prove little.
    ASSERT_GT(fontInk, 100);

    for (int depth : {16, 8}) {
        // The whole raster as the clip; then a rectangle through the glyphs' rows and columns;
        // then two rectangles, a region of two bands.
        auto draw = [&text](Dib& d, HRGN clip, int x = 6) {
            // Fill writes memory directly, so the raster is cleared in full even when the context
            // already has a clip.
            d.Fill(0);
            // A null clip leaves the context as it is; as each caller passes a new Dib, that means
            // unclipped.
            if (clip) SelectClipRgn(d.dc, clip);
            HFONT font = CreateFont(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
            HGDIOBJ old = SelectObject(d.dc, font);
            // Transparent mode leaves the background of the character cells alone, so every
            // non-zero pixel is ink.
            SetBkMode(d.dc, TRANSPARENT);
            SetTextColor(d.dc, RGB(255, 255, 255));
            TextOut(d.dc, x, 4, text, static_cast<int>(std::strlen(text)));
            SelectObject(d.dc, old);
            DeleteObject(font);
        };
        RGBQUAD colours[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        // At 8 bits, index 0 is black and index 1 white, so a non-zero byte marks ink just as a
        // non-zero word does at 16 bits.
        Dib whole(90, 30, depth, true, depth == 8 ? colours : nullptr, 2);
        draw(whole, nullptr);
        int ink = 0;
        for (int y = 0; y < whole.height; ++y)
            for (int x = 0; x < whole.width; ++x) ink += whole.At(x, y) != 0;
        // Equal totals also require that no glyph is cut off at the raster's edge and that no two
        // glyphs share a pixel.
        EXPECT_EQ(ink, fontInk) << depth << " bits";
        HRGN rectangle = CreateRectRgn(9, 8, 47, 17);
        HRGN two = CreateRectRgn(0, 0, 0, 0), upper = CreateRectRgn(20, 2, 70, 10), lower = CreateRectRgn(4, 12, 33, 24);
        CombineRgn(two, upper, lower, RGN_OR);
        for (HRGN clip : {rectangle, two}) {
            Dib cut(90, 30, depth, true, depth == 8 ? colours : nullptr, 2);
            draw(cut, clip);
            int kept = 0, wrong = 0;
            for (int y = 0; y < cut.height; ++y)
                for (int x = 0; x < cut.width; ++x) {
                    // The unclipped picture supplies the expected pixel inside the clip, and 0 is
                    // expected outside it.
                    const uint32_t want = PtInRegion(clip, x, y) ? whole.At(x, y) : 0;
                    kept += want != 0;
                    wrong += cut.At(x, y) != want;
                }
            EXPECT_EQ(wrong, 0) << depth << " bits, clip " << (clip == rectangle ? "of one rectangle" : "of two");
            // The two limits make sure the clip really cuts the text: it must keep some ink and
            // lose some, or the comparison would show nothing.
            EXPECT_GT(kept, 20);
            EXPECT_LT(kept, ink);
        }
        // Text over the raster's left and right edges, with the whole raster as the clip and
        // with a clip of two bands that leaves out one pixel of the bottom row only.
        HRGN most = CreateRectRgn(0, 0, 0, 0), body = CreateRectRgn(0, 0, 90, 29), row = CreateRectRgn(1, 29, 90, 30);
        CombineRgn(most, body, row, RGN_OR);
        for (int x : {-9, 47, 71}) {
            Dib plain(90, 30, depth, true, depth == 8 ? colours : nullptr, 2), banded(90, 30, depth, true, depth == 8 ? colours : nullptr, 2);
            draw(plain, nullptr, x);
            draw(banded, most, x);
            int differing = 0, inked = 0;
            for (int y = 0; y < 30; ++y)
                for (int px = 0; px < 90; ++px) {
                    differing += plain.At(px, y) != banded.At(px, y);
                    inked += plain.At(px, y) != 0;
                }
            EXPECT_EQ(differing, 0) << depth << " bits, text at " << x;
            EXPECT_GT(inked, 20) << x;
        }
        // Right and centre alignment move the text by its extent, or by half of it.
        {
            Dib left(90, 30, depth, true, depth == 8 ? colours : nullptr, 2);
            HFONT font = CreateFont(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
            HGDIOBJ old = SelectObject(left.dc, font);
            SIZE size{};
            ASSERT_TRUE(GetTextExtentPoint32(left.dc, text, static_cast<int>(std::strlen(text)), &size));
            SelectObject(left.dc, old);
            DeleteObject(font);
            // The shift must be large enough that ignored alignment could not pass unnoticed.
            ASSERT_GT(size.cx, 40);
            draw(left, nullptr, 10);
            for (UINT align : {TA_RIGHT, TA_CENTER}) {
                Dib moved(90, 30, depth, true, depth == 8 ? colours : nullptr, 2);
                SetTextAlign(moved.dc, align);
                // The reference point moves by as much as the alignment moves the text back. With
                // an extent of 50, right alignment draws at 60 and starts at 60 - 50 = 10, and
                // centring draws at 35 and starts at 35 - 25 = 10.
                draw(moved, nullptr, 10 + (align == TA_RIGHT ? size.cx : size.cx / 2));
                int differing = 0;
                for (int y = 0; y < 30; ++y)
                    for (int px = 0; px < 90; ++px) differing += left.At(px, y) != moved.At(px, y);
                EXPECT_EQ(differing, 0) << depth << " bits, alignment " << align;
            }
        }
        for (HRGN r : {rectangle, two, upper, lower, most, body, row}) DeleteObject(r);
    }
}
