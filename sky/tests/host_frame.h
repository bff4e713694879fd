// Whole frames as the host program asks for them: its pixels a 5-6-5 section selected into a
// memory device context, the library started on that context, and one frame through the
// host's export into those pixels. The benchmarks and the tests of whole frames share it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"

namespace sky_host {

struct HostFrame {
    int width = 0, height = 0;
    win32::HDC dc = nullptr;
    win32::HBITMAP section = nullptr;
    void* bits = nullptr;
    win32::RECT view{};
    RasterDesc desc{};
};

// Makes the host's pixels and starts the library on them; false when either fails.
inline bool StartHostFrame(int width, int height, HostFrame* f) {
    f->width = width;
    f->height = height;
    f->dc = win32::CreateCompatibleDC(nullptr);
    struct {
        win32::BITMAPINFOHEADER header;
        uint32_t masks[3];
    } info{};
    info.header.biSize = 40;
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = win32::BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    f->section = win32::CreateDIBSection(f->dc, reinterpret_cast<win32::BITMAPINFO*>(&info), 0, &f->bits, nullptr, 0);
    win32::SelectObject(f->dc, f->section);
    f->view = {0, 0, width, height};
    // Rows bottom-up, the pointer at the top row.
    auto* top = static_cast<uint8_t*>(f->bits) + static_cast<size_t>(height - 1) * width * 2;
    f->desc = {width, height, -width * 2, 16, 0, top, f->dc};
    return f->bits && InitVestra(nullptr, f->dc, &f->view, 1) == 0;
}

// 2025 January 15, 21:00 UT, Paris, looking at Orion in the equatorial view, stars labelled.
inline void LookAtOrion(SkyState* sky) {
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
}

// One whole frame, recomputed and redrawn.
inline void DrawHostFrame(HostFrame& f) {
    SkyState* sky = GetSkyDataPtr();
    sky->Flags.RedrawNeeded = sky->Flags.RecomputeNeeded = 1;
    VestraCreateRaster(nullptr, f.dc, &f.view, &f.desc);
}

inline void EndHostFrame(HostFrame& f) {
    DisposeVestra();
    win32::DeleteObject(f.section);
    win32::DeleteDC(f.dc);
}

}  // namespace sky_host
