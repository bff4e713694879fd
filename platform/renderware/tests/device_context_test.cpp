// The camera image shown in a device context, and a device context on the camera raster.
#include "platform/renderware/tests/render_fixture.h"
#include "platform/win32/gdi.h"

using namespace render_test;
using namespace win32;

namespace {

// A memory context on a 32-bit top-down DIB section, filled white.
struct Target {
    explicit Target(int w, int h) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~Target() {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ previous;
};

const Look kRed{.r = 1, .g = 0, .b = 0, .ambient = 1, .diffuse = 0};

}  // namespace

TEST_F(RenderFixture, ShowsTheViewportInADeviceContext) {
    AddBlock(4, 0, 0, 0, kRed);
    ASSERT_TRUE(RwSetCameraViewport(camera, 20, 30, 100, 50));
    Render();
    Target target(200, 200);
    ASSERT_TRUE(RwShowCameraImage(camera, target.dc));
    COLORREF inside = GetPixel(target.dc, 70, 55);
    EXPECT_GE(GetRValue(inside), 0xF0);
    EXPECT_EQ(GetGValue(inside), 0);
    EXPECT_EQ(GetPixel(target.dc, 19, 55), RGB(255, 255, 255));  // left of the viewport
    EXPECT_EQ(GetPixel(target.dc, 70, 80), RGB(255, 255, 255));  // below it
    EXPECT_EQ(RwShowCameraImage(camera, nullptr), nullptr);
}

TEST_F(RenderFixture, DrawingThroughTheRasterContextLandsInThePixels) {
    void* dc = RwGetCameraDeviceContext(camera);
    ASSERT_NE(dc, nullptr);
    RwSetCameraBackColor(camera, 0, 0, 0);
    Render();
    ASSERT_TRUE(PatBlt(static_cast<HDC>(dc), 0, 0, 10, 10, WHITENESS));
    EXPECT_EQ(Raw(5, 5), 0xFFFF);
    EXPECT_EQ(Raw(10, 5), 0);
    // What the renderer draws is seen through the context in turn.
    AddBlock(1, 0, 0, 0, kRed);
    Render();
    EXPECT_GE(GetRValue(GetPixel(static_cast<HDC>(dc), 100, 100)), 0xF0);
}

using EightBitShow = EightBitRender;

TEST_F(EightBitShow, ShowsPaletteIndicesInTheDevicePaletteColours) {
    RwPaletteEntry red{255, 0, 0, 0};
    RwSetDevicePalette(100, 1, &red);
    AddBlock(1, 0, 0, 0, kRed);
    Render();
    Target target(40, 40);
    ASSERT_TRUE(RwShowCameraImage(camera, target.dc));
    EXPECT_EQ(GetPixel(target.dc, 20, 20), RGB(255, 0, 0));
    // The program sets its palette after rendering: the next show uses it.
    RwPaletteEntry green{0, 255, 0, 0};
    RwSetDevicePalette(100, 1, &green);
    ASSERT_TRUE(RwShowCameraImage(camera, target.dc));
    EXPECT_EQ(GetPixel(target.dc, 20, 20), RGB(0, 255, 0));
}
