// Lines, glyphs and palette helpers on small rasters, pixel by pixel.
#include <string>

#include <gtest/gtest.h>

#include "sky/engine/raster_primitives.h"
#include "sky/tests/small_raster.h"

namespace sky_test {

using namespace sky;

std::string Rows(std::initializer_list<const char*> rows) {
    std::string s;
    for (const char* r : rows) (s += r) += '\n';
    return s;
}

// The parameter is the raster's bit depth. The same pictures must come out at 8 and 16 bits, so
// the tests of this suite run once for each.
class RasterPrimitives : public ::testing::TestWithParam<int> {};

TEST_P(RasterPrimitives, LinesStepWithoutTheirEndPoint) {
    // At 16 bits a colour whose entry is 0 could not be told from the empty background, and the
    // pictures below would prove nothing.
    ASSERT_NE(PaletteRgb565[200], 0);
    SmallRaster raster(10, 7, GetParam());
    EXPECT_EQ(DrawLine(nullptr, 5, 5, 5, 5, 200, 0), 0);
    // Columns 5, 6 and 7 are drawn; the end at 8 is left for a following line to begin with, and a
    // line from a point to itself therefore draws nothing and returns 0.
    EXPECT_EQ(DrawLine(nullptr, 5, 5, 8, 5, 200, 0), 1);
    // The dotted style draws every other step, here columns 1, 3 and 5.
    EXPECT_EQ(DrawLine(nullptr, 1, 4, 6, 4, 200, 1), 1);
    // (2,1) to (6,3): steps of 512 and 256 in 9-bit fractions.
    EXPECT_EQ(DrawLine(nullptr, 2, 1, 6, 3, 200, 0), 1);
    // Off the raster on the left and below: clipped to (1, 1, width - 1, height - 1).
    EXPECT_EQ(DrawLine(nullptr, -10, 2, 3, 2, 200, 0), 1);
    // The lower end is clipped to y = 6 and then left out as the end point, so rows 3 to 5 are
    // drawn and the bottom row stays empty.
    EXPECT_EQ(DrawLine(nullptr, 8, 3, 8, 40, 200, 0), 1);
    EXPECT_EQ(DrawLine(nullptr, -5, -5, -1, 20, 200, 0), 0);
    EXPECT_EQ(raster.Picture(), Rows({"..........",
                                      "..##......",
                                      ".##.##....",
                                      "........#.",
                                      ".#.#.#..#.",
                                      ".....####.",
                                      "..........",}));
}

TEST_P(RasterPrimitives, LinesStepLeftAndUpward) {
    SmallRaster raster(12, 9, GetParam());
    // (9,2) to (3,5): steps of -512 and 256, so two pixels a row, leftward.
    EXPECT_EQ(DrawLine(nullptr, 9, 2, 3, 5, 200, 0), 1);
    // (6,7) to (4,1): steps of -1024 / 6, truncated to -170, and -512; floored by the shift,
    // the columns are 6, 5, 5, 5, 4, 4.
    EXPECT_EQ(DrawLine(nullptr, 6, 7, 4, 1, 200, 0), 1);
    // Dotted leftward: every other step of (10,6) to (2,6).
    EXPECT_EQ(DrawLine(nullptr, 10, 6, 2, 6, 200, 1), 1);
    EXPECT_EQ(raster.Picture(), Rows({"............",
                                      "............",
                                      "....#...##..",
                                      "....#.##....",
                                      "....##......",
                                      ".....#......",
                                      "....###.#.#.",
                                      "......#.....",
                                      "............",}));
}

TEST_P(RasterPrimitives, GlyphsAreClippedAtEveryEdge) {
    SmallRaster raster(8, 6, GetParam());
    // The first pair is the offset of the glyph's origin and the second the last column and row,
    // so this is 3 by 3 about its middle. The highest bit is the left column: 0x40 is .#. and 0xE0
    // is ###. Drawn at (3, 2) it covers columns 2 to 4 and rows 1 to 3.
    const Glyph plus{1, 1, 2, 2, {0x40, 0xE0, 0x40, 0, 0, 0, 0, 0}};
    BlitGlyph(0, 0, 8, 6, 3, 2, plus, 200);   // whole
    BlitGlyph(0, 0, 8, 6, 0, 4, plus, 210);   // columns X = -1 and X = 0 (the clip edge) lost
    BlitGlyph(0, 0, 8, 6, 7, 4, plus, 220);   // column X = 8 lost
    BlitGlyph(0, 0, 8, 6, 6, 0, plus, 230);   // rows Y = -1 and Y = 0 lost
    BlitGlyph(0, 0, 8, 6, 3, 6, plus, 200);   // only row Y = 5 remains
    BlitGlyph(0, 0, 8, 6, 20, 2, plus, 200);  // nowhere
    EXPECT_EQ(raster.Picture(), Rows({"........",
                                      "...#..c.",
                                      "..###...",
                                      "...#...b",
                                      ".a....bb",
                                      "...#...b"}));
}

TEST_P(RasterPrimitives, ClipInsideTheRaster) {
    SmallRaster raster(8, 5, GetParam());
    // Eight full rows of eight pixels, larger than the clip rectangle, so the picture shows the
    // clip itself. Both limits are exclusive, which leaves columns 3 to 5 and rows 2 and 3.
    const Glyph block{0, 0, 7, 7, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    BlitGlyph(2, 1, 6, 4, 0, 0, block, 200);  // pixels with 2 < X < 6 and 1 < Y < 4
    EXPECT_EQ(raster.Picture(), Rows({"........", "........", "...###..", "...###..", "........"}));
}

TEST_P(RasterPrimitives, FourColourGlyphs) {
    SmallRaster raster(5, 4, GetParam());
    const uint8_t table[4] = {200, 210, 220, 230};
    // The first array marks which pixels are drawn and the second holds two bits of colour code
    // for each. The mask is needed because code 00 is a real colour: the third pixel of row 0 has
    // code 00 and is drawn in table[0], while the same code in row 1 has no mask bit and leaves
    // the background.
    ColorGlyph g{0, 0, 2, 1, {0xE0, 0x80, 0, 0, 0, 0, 0, 0}, {0x6000 | 0x0000, 0xC000, 0, 0, 0, 0, 0, 0}};
    // Row 0 codes 01, 10, 00; row 1 code 11 in the first column only.
    BlitColorGlyph(0, 0, 5, 4, 1, 1, g, table);
    EXPECT_EQ(raster.Picture(), Rows({".....", ".ab#.", ".c...", "....."}));
}

INSTANTIATE_TEST_SUITE_P(Depths, RasterPrimitives, ::testing::Values(8, 16));

TEST(LineClipping, EdgesAndCorners) {
    // A result of 1 means that at least one end was moved, 0 that the line was inside already, and
    // -1 that nothing of it is left.
    const struct {
        int32_t rect[4], in[4];
        int result;
        int32_t out[4];
    } cases[] = {
        {{1, 1, 99, 99}, {-10, 20, 10, 20}, 1, {1, 20, 10, 20}},  // the left edge of a raster 100 wide
        {{0, 0, 10, 10}, {-5, 5, 15, 5}, 1, {0, 5, 10, 5}},       // across, both ends moved
        {{0, 0, 10, 10}, {5, 5, 5, 20}, 1, {5, 5, 5, 10}},        // out through the bottom
        {{0, 0, 10, 10}, {8, -5, 15, 2}, -1, {}},                 // outside the top-right corner
        {{0, 0, 10, 10}, {2, 2, 7, 8}, 0, {2, 2, 7, 8}},          // inside
        {{0, 0, 10, 10}, {-3, -3, -1, 40}, -1, {}},               // wholly left
        {{0, 0, 10, 10}, {5, -10, 5, 20}, 1, {5, 0, 5, 10}},      // through top and bottom
        {{0, 0, 10, 10}, {12, 4, 4, -4}, 1, {10, 2, 8, 0}},       // slope 1 through right and top
    };
    for (auto& c : cases) {
        // ClipLine moves the ends in place, so it gets a copy and the table keeps the input for
        // the failure message.
        int32_t v[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        EXPECT_EQ(ClipLine(c.rect[0], c.rect[1], c.rect[2], c.rect[3], &v[0], &v[1], &v[2], &v[3]), c.result)
            << c.in[0] << "," << c.in[1];
        // After -1 the coordinates carry no meaning and are not compared.
        if (c.result >= 0) {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.out[i]) << c.in[0] << "," << c.in[1] << " #" << i;
        }
    }
}

TEST(PaletteHelpers, NearestIndexWeighsHueAndBrightness) {
    RGBQUAD palette[256] = {};
    // RGBQUAD stores blue, green, red in that order, so the filler is pure red, far from the greys
    // asked for below.
    for (auto& q : palette) q = {0, 0, 255, 0};
    palette[3] = {112, 100, 100, 0};  // nearer in plain RGB distance, but bluish
    palette[7] = {108, 108, 108, 0};  // the same grey, a little brighter
    palette[9] = {108, 108, 108, 0};
    // The squared distance in plain RGB is 144 for entry 3 and 192 for entry 7, so a plain
    // comparison would pick 3. Entries 7 and 9 are equal, and the lower index wins.
    EXPECT_EQ(NearestPaletteIndex(palette, 100, 100, 100), 7);
    EXPECT_EQ(NearestPaletteIndex(palette, 100, 100, 112), 3);
    EXPECT_EQ(NearestPaletteIndex(palette, 108, 108, 108), 7);
    // Without a palette the answer is index 0.
    EXPECT_EQ(NearestPaletteIndex(nullptr, 1, 2, 3), 0);
}

TEST(PaletteHelpers, HsvRoundTrips) {
    // Hue runs over the full 16-bit range, so a third of the circle is 65535 / 3 = 21845. Greys
    // have no hue or saturation and get 0 for both; 51 / 255 * 65535 is 13107.
    const struct {
        uint16_t rgb[3], hsv[3];
    } cases[] = {{{255, 0, 0}, {0, 65535, 65535}},
                 {{0, 255, 0}, {21845, 65535, 65535}},
                 {{0, 0, 128}, {43690, 65535, 32896}},  // 128/255 * 65535 = 32896
                 {{51, 51, 51}, {0, 0, 13107}},
                 {{0, 0, 0}, {0, 0, 0}}};
    for (auto& c : cases) {
        uint16_t hsv[3], rgb[3];
        Rgb8ToHsv16(c.rgb, hsv);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(hsv[i], c.hsv[i]) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
        // The conversion back starts from the computed values, so any rounding loss in the first
        // step would show in the 8-bit result.
        Hsv16ToRgb8(hsv, rgb);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[i], c.rgb[i]) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
    }
}

TEST(PaletteHelpers, BrushesAndRectangles) {
    // Reserved starts at 7 so that the check for 0 proves the function writes the field.
    BrushRecord brush{nullptr, 7};
    ASSERT_EQ(CreatePaletteBrush(nullptr, 42, &brush), 1);
    ASSERT_NE(brush.Brush, nullptr);
    EXPECT_EQ(brush.Reserved, 0u);
    LOGBRUSH lb{};
    ASSERT_NE(GetObject(brush.Brush, sizeof lb, &lb), 0);
    EXPECT_EQ(lb.lbColor, PALETTEINDEX(42));
    DeleteObject(brush.Brush);
    // Shared edges count as inside: touching ends at x = 10 just as outer does. One unit past the
    // left edge is enough to fail.
    RECT outer{0, 0, 10, 10}, touching{0, 2, 10, 5}, out{-1, 2, 5, 5};
    EXPECT_EQ(RectInsideRect(&outer, &touching), 1);
    EXPECT_EQ(RectInsideRect(&outer, &out), 0);
}

}  // namespace sky_test

namespace sky_test {

// A 32-bit window stand-in whose pixels the test reads back.
class Target {
public:
    Target(int width, int height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, which lets At find a pixel at y *
        // width + x. Rows of 32-bit pixels need no padding.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        // bits_ points into memory that belongs to the bitmap and is valid until the bitmap is
        // deleted.
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        SelectObject(dc_, bitmap_);
        width_ = width;
    }
    ~Target() {
        // A bitmap cannot be deleted while it is selected into a context, so the context goes
        // first.
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    // The mask drops the unused high byte, leaving 0xRRGGBB.
    uint32_t At(int x, int y) const { return static_cast<const uint32_t*>(bits_)[y * width_ + x] & 0xFFFFFF; }
    HDC dc_ = nullptr;

private:
    HBITMAP bitmap_ = nullptr;
    void* bits_ = nullptr;
    int width_ = 0;
};

TEST(RasterCopy, ARectangleClippedToTheRaster) {
    SmallRaster raster(8, 6, 8);
    RGBQUAD palette[256] = {};
    palette[200] = {0xFF, 0x00, 0xFF, 0};  // exact in any device format
    RGBQUAD* savedQuads = PaletteQuads;
    // The palette lives on this test's stack, so the old pointer has to be back before the
    // function returns.
    PaletteQuads = palette;
    // In a checkerboard a copy shifted by a single row or column changes every pixel and cannot go
    // unnoticed.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2 == 0) PutPixel(x, y, 200);
    Target window(8, 6);
    RasterContext.DeviceContext = window.dc_;
    // Sticks out on the left and below. The call trims the rectangle in place to left 0 and bottom
    // 6, which the checks after it read.
    RECT r{-4, 1, 5, 40};
    EXPECT_EQ(BlitRasterRect(&r), 1);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t expected = (y >= 1 && x < 5 && (x + y) % 2 == 0) ? 0xFF00FFu : 0u;
            EXPECT_EQ(window.At(x, y), expected) << x << "," << y;
        }
    // Left equals right, so there is no width to copy and the result is 0.
    RECT empty{6, 2, 6, 4};
    EXPECT_EQ(BlitRasterRect(&empty), 0);
    PaletteQuads = savedQuads;
}

TEST(RasterCopy, LinesOnADeviceContext) {
    SmallRaster raster(10, 6, 8);
    Target window(10, 6);
    EXPECT_EQ(DrawLineDC(nullptr, 1, 1, 5, 1, 255, 0), 0);
    // With a device context given, the line goes to the window. The end point is left out here
    // too, so columns 2 to 5 are white.
    EXPECT_EQ(DrawLine(window.dc_, 2, 2, 6, 2, 255, 0), 1);  // the stock white pen
    for (int x = 0; x < 10; ++x) EXPECT_EQ(window.At(x, 2), x >= 2 && x < 6 ? 0xFFFFFFu : 0u) << x;
}

}  // namespace sky_test

#include "platform/win32/user.h"
#include "sky/engine/star_layer.h"

namespace sky_test {

namespace {

// Opaque pixels only at the two far corners and the centre, each in its own colour.
HICON CornerIcon() {
    // Static storage keeps the pixels, image, entries and table alive after the return, as
    // registration is handed an address. Pixels left at 0 have zero alpha and stay transparent.
    static uint32_t pixels[32 * 32] = {};
    pixels[0] = 0xFFFF0000u;
    pixels[16 * 32 + 16] = 0xFFFFFFFFu;
    pixels[31 * 32 + 31] = 0xFF00FF00u;
    static const ImageTemplate image{32, 32, 0, 0, pixels};
    static const ResourceEntry entries[] = {{RT_ICON, 1, &image, 1}};
    static const ResourceTable table = {"MARKICON", false, entries, 1};
    // The flag keeps a second call from registering the same table again.
    static bool registered = false;
    if (!registered) RegisterResourceTable(&table), registered = true;
    return LoadIcon(GetModuleHandle("MARKICON"), MAKEINTRESOURCE(1));
}

// A grey window stand-in, pictured as '.' for grey, '#' for the colour drawn, '?' else.
struct GreyTarget : Target {
    GreyTarget(int width, int height) : Target(width, height), w(width), h(height) {
        // On grey both black and white strokes stand out, so one picture format serves both mark
        // colours.
        HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
        RECT all{0, 0, width, height};
        FillRect(dc_, &all, grey);
        DeleteObject(grey);
    }
    std::string Picture(uint32_t drawn) const {
        std::string out;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) out += At(x, y) == 0x808080u ? '.' : At(x, y) == drawn ? '#' : '?';
            out += '\n';
        }
        return out;
    }
    int w, h;
};

}  // namespace

TEST(HostHelpers, IconsAreCentredOnThePoint) {
    GreyTarget window(40, 40);
    HICON icon = CornerIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(DrawIconCentred(nullptr, 20, 20, icon), 0);
    EXPECT_EQ(DrawIconCentred(window.dc_, 20, 20, icon), 1);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // A 32-pixel icon centred on 20 begins at 20 - 16 = 4 and ends at 35. Its own middle
            // pixel (16, 16) falls on the point, and grey shows through elsewhere.
            uint32_t want = x == 4 && y == 4     ? 0xFF0000u
                            : x == 20 && y == 20 ? 0xFFFFFFu
                            : x == 35 && y == 35 ? 0x00FF00u
                                                 : 0x808080u;
            ASSERT_EQ(window.At(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(GetBkMode(window.dc_), OPAQUE);  // the context's mode comes back
    DestroyIcon(icon);
}

TEST(HostHelpers, ObjectMarksInBothStylesAndGreyLevels) {
    const uint8_t saved = PrintGrey;
    const std::string tailed = Rows({"............",
                                     "............",
                                     "........#.#.",
                                     ".......#.#..",
                                     "......#.#.#.",
                                     "...###.#.#..",
                                     "..#####.#...",
                                     ".#######....",
                                     ".#######....",
                                     ".#######....",
                                     "..#####.....",
                                     "...###......",
                                     "............"});
    const std::string crossed = Rows({"...............",
                                      "......###......",
                                      ".....#...#.....",
                                      ".....#...#.....",
                                      "....#######....",
                                      "..###.....###..",
                                      ".#..#.....#..#.",
                                      ".#..#.....#..#.",
                                      ".#..#.....#..#.",
                                      "..###.....###..",
                                      "....#######....",
                                      ".....#...#.....",
                                      ".....#...#.....",
                                      "......###......",
                                      "..............."});
    for (uint8_t grey : {uint8_t{0}, uint8_t{90}}) {
        PrintGrey = grey;
        // Black is the mark colour at grey level 0 and white at the other level tried, 90.
        const uint32_t colour = grey ? 0xFFFFFFu : 0x000000u;
        GreyTarget a(12, 13), b(15, 15);
        // The last argument picks the style: 1 gives the disc with the tail, centred at (4, 8),
        // and 0 the symmetrical mark centred at (7, 7).
        DrawObjectMarkDC(a.dc_, 4, 8, 1);
        DrawObjectMarkDC(b.dc_, 7, 7, 0);
        EXPECT_EQ(a.Picture(colour), tailed) << int{grey};
        EXPECT_EQ(b.Picture(colour), crossed) << int{grey};
        // The context keeps its own pen and brush.
        EXPECT_EQ(GetCurrentObject(a.dc_, OBJ_PEN), GetStockObject(BLACK_PEN));
        // A new memory context starts with the stock black pen and white brush. Finding them again
        // shows that the drawing tools were selected out, without which they could not be deleted.
        EXPECT_EQ(GetCurrentObject(b.dc_, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    }
    DrawObjectMarkDC(nullptr, 4, 4, 1);  // nothing to draw on
    PrintGrey = saved;
}

TEST(HostHelpers, WindowsArePlacedBesideThePointWhereTheyFit) {
    SetScreenSize(640, 480);  // the display inset by 5 pixels: 5 < x, y and x < 635, y < 475
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Test:Place";
    RegisterClass(&wc);
    // The host's client area starts at (20, 10); points are given in it.
    HWND host = CreateWindow("Test:Place", "host", WS_POPUP, 20, 10, 600, 450, nullptr, nullptr, nullptr, nullptr);
    HWND box = CreateWindow("Test:Place", "box", WS_POPUP, 1, 1, 100, 60, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(box, nullptr);
    const HWND savedHost = RasterContext.Window;
    RasterContext.Window = host;
    // The window keeps 15 pixels from the point. At x = 520 its right edge is 520 + 15 + 100 =
    // 635, still allowed; at 521 it would be 636, so it moves left to 521 - 15 - 100 = 406.
    // Vertically, 410 + 15 + 60 = 485 passes 475, so it goes up to 410 - 15 - 60 = 335. A window
    // 500 wide fits on neither side and is centred: 320 - 250 = 70.
    const struct {
        int w, h, x, y;  // the window's size; the point on the screen
        int result, left, top;
    } cases[] = {
        {100, 60, 300, 200, 1, 315, 215},  // below right
        {100, 60, 520, 200, 1, 535, 215},  // below right, touching the inset edge
        {100, 60, 521, 200, 1, 406, 215},  // below left
        {100, 60, 300, 400, 1, 315, 415},  // below right, touching the bottom
        {100, 60, 300, 410, 1, 315, 335},  // above right
        {100, 60, 560, 410, 1, 445, 335},  // above left
        {500, 60, 320, 200, 1, 70, 215},   // centred below
        {500, 60, 320, 440, 1, 70, 365},   // centred above
        {500, 300, 320, 240, 0, 1, 1},     // nowhere: the window stays
    };
    for (const auto& c : cases) {
        // Back to (1, 1) before each case, so that the last one can show that a refused window was
        // not moved.
        SetWindowPos(box, nullptr, 1, 1, c.w, c.h, SWP_NOZORDER | SWP_NOACTIVATE);
        // The table holds screen points, while the call takes points in the host's client area; a
        // popup without a border has that area at its own corner, (20, 10).
        EXPECT_EQ(PlaceWindowNear(box, c.x - 20, c.y - 10), c.result) << c.x << "," << c.y;
        RECT r;
        GetWindowRect(box, &r);
        EXPECT_EQ(r.left, c.left) << c.x << "," << c.y;
        EXPECT_EQ(r.top, c.top) << c.x << "," << c.y;
        EXPECT_EQ(r.right - r.left, c.w);
    }
    // A child of the host lands at the same place on the screen.
    HWND child = CreateWindow("Test:Place", "child", WS_CHILD, 1, 1, 100, 60, host, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // (280, 190) in the host is (300, 200) on the screen, the first case of the table. A child is
    // positioned relative to its parent, so it has to be moved to (295, 205) there to appear at
    // (315, 215).
    EXPECT_EQ(PlaceWindowNear(child, 280, 190), 1);
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 315);
    EXPECT_EQ(r.top, 215);
    EXPECT_EQ(PlaceWindowNear(nullptr, 10, 10), 0);
    RasterContext.Window = nullptr;  // no host window to place against
    EXPECT_EQ(PlaceWindowNear(box, 10, 10), 0);
    RasterContext.Window = savedHost;
    DestroyWindow(box);
    // Destroying the host destroys its child as well. A class cannot be unregistered while windows
    // of it exist, so this comes before the last call.
    DestroyWindow(host);
    UnregisterClass("Test:Place", nullptr);
}

}  // namespace sky_test
