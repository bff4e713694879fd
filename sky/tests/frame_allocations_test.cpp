// A frame of the sky with star labels, drawn into the host's pixels as the program asks for
// it, allocates nothing once the first frames have made what they keep. Every allocation of
// the process goes through the counting operators below.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"
#include "sky/engine/star_labels.h"
#include "sky/tests/sky_host.h"

namespace {

std::atomic<long> gAllocations{0};

void* Counted(std::size_t bytes) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t bytes) { return Counted(bytes); }
void* operator new[](std::size_t bytes) { return Counted(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(bytes ? bytes : 1);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(bytes ? bytes : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(FrameAllocations, ALabelledFrameAllocatesNothing) {
    win32::SetScreenMode(640, 480, 16);
    auto& host = sky_host::TheHost();
    host = {};
    host.folders = {KV3_APP_DIR};
    sky_host::Install();
    const int w = 602, h = 433;
    win32::HDC dc = win32::CreateCompatibleDC(nullptr);
    struct {
        win32::BITMAPINFOHEADER header;
        uint32_t masks[3];
    } info{};
    info.header.biSize = 40;
    info.header.biWidth = w;
    info.header.biHeight = h;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = win32::BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* bits = nullptr;
    win32::HBITMAP section =
        win32::CreateDIBSection(dc, reinterpret_cast<win32::BITMAPINFO*>(&info), 0, &bits, nullptr, 0);
    win32::SelectObject(dc, section);
    win32::RECT view{0, 0, w, h};
    ASSERT_TRUE(bits);
    ASSERT_EQ(InitVestra(nullptr, dc, &view, 1), 0);
    SkyState* sky = GetSkyDataPtr();
    // 2025 January 15, 21:00 UT, Paris, Orion in the equatorial view, stars labelled.
    sky->Server.JDDay = 2460691;
    sky->Server.JDFraction = 0.375;
    sky->Server.Latitude = 48.857 * M_PI / 180;
    sky->Server.Longitude = 2.352 * M_PI / 180;
    sky->View.Projection = sky->View.PreviousProjection = 2;
    sky->View.ReferenceFrame = 0;
    sky->CentreRA = 5.5 * M_PI / 12;
    sky->CentreDec = 5 * M_PI / 180;
    sky->ZoomRadius = 640;
    sky->View.StarLabelMode = 1;
    auto* top = static_cast<uint8_t*>(bits) + static_cast<size_t>(h - 1) * w * 2;
    RasterDesc desc{w, h, -w * 2, 16, 0, top, dc};
    auto frame = [&] {
        sky->Flags.RedrawNeeded = sky->Flags.RecomputeNeeded = 1;
        VestraCreateRaster(nullptr, dc, &view, &desc);
    };
    // The first frames load what the library keeps: glyphs, pens, scratch rows.
    frame();
    frame();
    ASSERT_GT(sky::FrameCounters[sky::kStarsLabelEligible], 0u) << "the frame labels stars";
    const long before = gAllocations.load();
    frame();
    EXPECT_EQ(gAllocations.load() - before, 0);
    DisposeVestra();
    win32::DeleteObject(section);
    win32::DeleteDC(dc);
}

}  // namespace
