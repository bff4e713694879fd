// One screen of text and shapes drawn through the ports, compared with a picture that was
// looked at by eye once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/ports.h"
#include "testing/golden.h"
#include "testing/temp_folder.h"

using namespace framework;

namespace {

const std::string kGolden = std::string(KV3_SOURCE_DIR) + "/framework/tests/golden/text_and_shapes.png";

// Pen, brush and clip stay set on the port until they are changed, and later shapes lie over
// earlier ones, so the order of the calls is part of the picture.
void DrawScreen(Port& p) {
    p.FillRect({0, 0, 640, 480}, {0, 0, 0});
    // The main palette in sixteen rows of sixteen.
    for (int i = 0; i < 256; ++i)
        p.FillRect({8 + (i % 16) * 12, 8 + (i / 16) * 12, 18 + (i % 16) * 12, 18 + (i / 16) * 12}, mainColorTable.entries[i]);
    p.SetFont(2, 0, 12);
    // The palette squares end at x = 18 + 15 * 12 = 198, so the text starts clear of them at 210.
    p.DrawString(210, 24, "Arial 12: The quick brown fox jumps over the lazy dog.", {0, 65535, 0});
    p.SetFont(2, kFontBold, 16);
    p.DrawString(210, 48, "Arial bold 16: KOVA Application", {65535, 65535, 0});
    p.SetFont(3, kFontItalic | kFontUnderline, 20);
    p.DrawString(210, 78, "Italic, underlined 20", {65535, 32768, 0});
    p.SetFont(6, 0, 18);
    p.DrawString(210, 106, "abgdpqrsw ABGDPW", {32768, 49152, 65535});
    p.SetFont(1, 0, 12);
    p.DrawString(210, 134, "System font", {65535, 65535, 65535});
    p.SetFont(2, 0, 12);
    p.DrawString(210, 160, "\xC4\xD6\xDC \xE4\xF6\xFC \xDF \xE9\xE8 \x80 \x93quoted\x94 \x96 \xA9", {65535, 65535, 65535});

    p.SetPen(1, {65535, 0, 0});
    p.SetBrush({0, 0, 40000});
    p.FrameRectangle({20, 220, 140, 300});
    p.SetPen(4, {0, 65535, 65535});
    p.MoveTo(160, 220);
    p.LineTo(300, 300);
    p.LineTo(160, 300);
    p.SetPen(1, {65535, 65535, 65535});
    // The outline crosses itself, so the middle of the star shows which fill rule Polygon uses.
    win32::POINT star[5] = {{380, 210}, {410, 300}, {332, 244}, {428, 244}, {350, 300}};
    p.SetBrush({40000, 0, 40000});
    p.Polygon(star, 5);
    p.FillEllipse({450, 210, 610, 300}, {65535, 40000, 0});
    p.FrameRect({445, 205, 615, 305}, {65535, 65535, 65535});
    HRGN oval = RgnFromOval({20, 320, 200, 460});
    HRGN box = RgnFromRect({80, 360, 260, 440});
    HRGN both = RgnNew();
    // Oval and box overlap; joined with RGN_OR they are one region, so its frame has no edge
    // inside the overlap.
    RgnCombine(both, oval, box, win32::RGN_OR);
    p.SetClip(both);
    // Stripes of 3 pixels with 3 between them, cut to shape by the clip alone. The last starts at
    // 458 and would reach 461, just past the region.
    for (int y = 320; y < 460; y += 6) p.FillRect({20, y, 260, y + 3}, {0, 50000, 20000});
    // The clip goes before the zigzag and the ellipses are drawn, as they lie outside the region,
    // and before the regions are freed.
    p.SetClip(nullptr);
    p.FrameRegion(both, {65535, 65535, 0});
    win32::POINT zigzag[6] = {{300, 460}, {330, 330}, {360, 460}, {390, 330}, {420, 460}, {450, 330}};
    p.PolylineInColour(zigzag, 6, {65535, 20000, 20000});
    // The red part ends at 8000 * 7 = 56000, which still fits in 16 bits.
    for (int i = 0; i < 8; ++i) p.FillEllipse({470 + i * 18, 340 + i * 10, 490 + i * 18, 360 + i * 10}, {static_cast<uint16_t>(8000 * i), 65535, 65535});
    RgnFree(oval);
    RgnFree(box);
    RgnFree(both);
}

}  // namespace

TEST(GoldenScreen, TextAndShapes) {
    ASSERT_TRUE(win32::SetScreenMode(640, 480, 16));
    ASSERT_TRUE(SetupPalettes(nullptr));
    OffscreenPort back;
    ASSERT_TRUE(back.Create(640, 480));
    ASSERT_TRUE(back.BeginDraw());
    DrawScreen(back);
    win32::HDC screen = win32::GetScreenDC();
    // back.dc is used while the port is still between BeginDraw and EndDraw. The picture file is
    // written from the screen, so this copy is tested too.
    win32::BitBlt(screen, 0, 0, 640, 480, back.dc, 0, 0, win32::SRCCOPY);
    win32::DeleteDC(screen);
    back.EndDraw();

    testing_support::TempFolder folder;
    std::string drawn = folder / "screen.png";
    ASSERT_TRUE(win32::WriteScreenPng(drawn.c_str()));
    testing_png::Rgb shot, expected;
    ASSERT_TRUE(testing_png::ReadPng(drawn, shot));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    ASSERT_TRUE(testing_png::LoadGolden(kGolden, shot, expected));
    const std::vector<uint8_t>& actual = shot.bytes;
    const std::vector<uint8_t>& golden = expected.bytes;
    // Small differences of glyph rasterisation between FreeType versions are allowed.
    int differing = 0;
    // Three bytes make a pixel, judged by its worst component: {10, 20, 30} against {10, 40, 30}
    // gives 20, which is over 16 and counts once.
    for (size_t i = 0; i < actual.size(); i += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(actual[i + c] - golden[i + c]));
        if (d > 16) ++differing;
    }
    // The limit is 307200 / 200 = 1536 pixels, half a percent of the screen.
    EXPECT_LE(differing, 640 * 480 / 200) << differing << " pixels differ from " << kGolden;
}
