// The host's sequence against the shared library itself: install the procedures, start,
// draw frames into the library's raster and into host pixels, dispose, start again.
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "sky/tests/sky_host.h"

namespace {

TEST(SharedLibrary, HostSequence) {
    if (!std::filesystem::exists(std::string(KV3_APP_DIR) + "/PLANDATA/BINCOEF.DAT"))
        GTEST_SKIP() << "PLANDATA\\BINCOEF.DAT is not in this build tree yet";
    win32::SetScreenMode(640, 480, 8);
    sky_host::TheHost().folders = {KV3_APP_DIR};
    sky_host::Install();
    win32::HDC dc = win32::CreateCompatibleDC(nullptr);
    win32::RECT view{0, 0, 320, 240};
    ASSERT_EQ(InitVestra(nullptr, dc, &view, 0), 0);
    Vestra(nullptr, dc, &view);
    VestraCreateRaster(nullptr, dc, &view, nullptr);
    EXPECT_NE(VestraGetDDBitmap(), nullptr);
    EXPECT_EQ(VestraUpdate(nullptr, dc, &view), 1);
    DisposeVestra();

    win32::SetScreenMode(640, 480, 16);
    sky_host::Install();
    ASSERT_EQ(InitVestra(nullptr, dc, &view, 1), 0);
    std::vector<uint16_t> pixels(320 * 240, 0x1234);
    RasterDesc desc{320, 240, -640, 16, 0, pixels.data() + 239 * 320, dc};
    // With the layers that draw at the clock's instant switched off, the frame is the cleared sky.
    VestraSetShowStars(0);
    VestraSetShowDeepSky(0);
    const uint16_t noBodies[11] = {};
    VestraSetShowPlanets(noBodies);
    VestraCreateRaster(nullptr, dc, &view, &desc);
    for (uint16_t p : pixels) ASSERT_EQ(p, 0);
    EXPECT_EQ(VestraGetUpdateStatus(), 0);
    DisposeVestra();
    win32::DeleteDC(dc);
}

}  // namespace
