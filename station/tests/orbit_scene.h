// What the orbit-view tests and benchmark share without a test framework: a fake of the
// application's services, media served from a scratch folder before the sample media, the
// program's error procedure of the sky, and a small Earth scene.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/report.h"
#include "framework/settings.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"
#include "sky/VESTRA32.h"
#include "sky/tests/sky_host.h"
#include "station/catalogue.h"
#include "station/sky_sync.h"
#include "station/station_services.h"
#include "testing/temp_folder.h"
#include "tools/scenewriter/scene_writer.h"

namespace orbit_test {

struct FakeServices : station::StationServices {
    station::StationModel model;
    station::RenderView* view = nullptr;
    int32_t depth = 16;
    station::StationModel& Model() override { return model; }
    int32_t ShowAlert(int32_t) override { return 1; }
    station::RenderView* WorkAreaView() override { return view; }
    int32_t DisplayDepth() override { return depth; }
};

inline testing_support::TempFolder*& Media() {
    static testing_support::TempFolder* folder = nullptr;
    return folder;
}

// ":MEDIA:A:B" is MEDIA/A/B of the scratch folder, else (with `sample`) of the sample media in
// the build tree.
inline bool ResolveMediaIn(const char* mediaPath, char* out, bool sample) {
    std::string relative = mediaPath[0] == ':' ? mediaPath + 1 : mediaPath;
    for (char& c : relative)
        if (c == ':') c = '/';
    std::vector<std::string> folders = {Media()->path()};
    if (sample) folders.push_back(KV3_APP_DIR);
    for (const std::string& folder : folders) {
        std::string full = sky_host::Resolve(folder, relative);
        if (!full.empty()) {
            std::snprintf(out, framework::kPathSize, "%s", win32::WindowsPath(full).c_str());
            return true;
        }
    }
    return false;
}

inline bool ResolveMedia(const char* mediaPath, char* out) { return ResolveMediaIn(mediaPath, out, true); }
inline bool ResolveScratchMedia(const char* mediaPath, char* out) { return ResolveMediaIn(mediaPath, out, false); }

// The program's error procedure: the sky goes, its message shows.
inline void SkyError(int16_t code, uint32_t) {
    DisposeVestra();
    station::SkyLibraryDisposed();
    framework::ShowError(code);
}
inline void EphemerisError(int16_t code, int32_t detail) { SkyError(code, static_cast<uint32_t>(detail)); }

// A textured globe of radius 100, z to the north pole, x to longitude 0: the southern
// hemisphere blue, the northern green, the quarter around longitude 0 red.
inline std::string EarthScene() {
    namespace sw = scenewriter;
    sw::Model m;
    const int rings = 8, segments = 16;
    for (int i = 0; i <= rings; ++i) {
        const double lat = M_PI / 2 - M_PI * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double lon = 2 * M_PI * j / segments;
            m.vertices.push_back({100 * std::cos(lat) * std::cos(lon), 100 * std::cos(lat) * std::sin(lon),
                                  100 * std::sin(lat)});
        }
    }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = i * segments + j, b = i * segments + (j + 1) % segments;
            sw::Polygon p;
            const bool north = i < rings / 2, zero = j == 0 || j == segments - 1;
            p.textureId = 1;
            // Counter-clockwise seen from outside.
            p.vertices = {a, a + segments, b + segments, b};
            const int u = zero ? 40 : (north ? 8 : 24);
            p.ref[0] = {0, u, 2};
            p.ref[1] = {1, u, 6};
            p.ref[2] = {3, u + 4, 2};
            m.polygons.push_back(p);
        }
    m.textures.push_back({1, 48, 8, sw::EncodeJpeg(48, 8, sw::BlockPicture(48, 8, 16, 8, {0x20C020, 0x2040E0, 0xE02020}))});
    sw::Scene s;
    s.views = {{1, 0, 0, 1}};
    s.models = {m};
    return sw::SceneBytes(s);
}

// The sky on the build tree's data over the orbit screen's area, with the program's error
// procedure; true when it started.
inline bool StartSkyOver(win32::HWND window, bool sixteenBits) {
    auto& host = sky_host::TheHost();
    host = {};
    host.folders = {KV3_APP_DIR};
    SetCheckOnHDProc(sky_host::Open);
    SetCheckOnHDOpenDrawProc(sky_host::Open);
    SetCheckOnHDDrawProc(sky_host::Find);
    SetErrorHandlerProc(EphemerisError);
    SetErrorHandlerDrawProc(SkyError);
    const win32::RECT area{0, 47, 602, 480};
    win32::HDC dc = win32::GetDC(window);
    const uint16_t result = InitVestra(window, dc, &area, sixteenBits ? 1 : 0);
    win32::ReleaseDC(window, dc);
    if (result != 0) return false;
    station::SkyLibraryStarted();
    return true;
}

}  // namespace orbit_test
