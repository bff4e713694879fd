// Frames of the sky at 602 x 433 in 16 bits. SkyFrame: the star pass alone (clear, view
// matrices, visible zones, all stars to the default magnitude limit). FullFrame: one whole
// frame through the host's export into the host's pixels, with the star labels, as the host
// program asks for it. BodiesFrame: the same with time tracking, all 46 bodies computed every
// frame, their trails and labels. OrbitFrame: the host's orbit view, the observer at the
// station integrated 0.1 s a frame, in the camera frame about the Earth, with bodies and stars.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"
#include "sky/engine/ephemeris_startup.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"
#include "sky/engine/view_matrices.h"
#include "sky/tests/sky_host.h"
#include "sky/tests/station_record.h"

namespace {

int PretendCoefficients() { return 1; }

// A 16-bit display and the host's procedures over the data beside the program; without the
// planetary theories' coefficients there, their loader is replaced by one that succeeds.
void InstallHost() {
    win32::SetScreenMode(640, 480, 16);
    auto& host = sky_host::TheHost();
    host = {};
    host.folders = {KV3_APP_DIR};
    sky_host::Install();
    if (!std::filesystem::exists(std::string(KV3_APP_DIR) + "/PLANDATA/BINCOEF.DAT"))
        sky::EphemerisSteps[sky::kLoadCoefficients].run = PretendCoefficients;
}

bool StartLibrary() {
    InstallHost();
    static win32::HDC dc = win32::CreateCompatibleDC(nullptr);
    win32::RECT view{0, 0, 602, 433};
    return InitVestra(nullptr, dc, &view, 0) == 0;
}

void SkyFrame(benchmark::State& state) {
    if (!StartLibrary()) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    using namespace sky;
    SetupRasterContext(1);
    Sky->View.Projection = 2;
    Sky->View.ReferenceFrame = 0;
    Sky->CentreRA = 5.5 * M_PI / 12;  // Orion
    Sky->CentreDec = 0.0;
    Sky->ZoomRadius = 640;
    Sky->ScreenScale = 640;
    Sky->ScreenScaleShift = 15;
    ZoomFactor = 1;
    LockBlock(&ZoneMap, 1);
    uint64_t stars = 0;
    for (auto _ : state) {
        ClearRaster();
        ComputeViewMatrices();
        BuildZoneMapOrthographic(1, 1, static_cast<int32_t>(RasterContext.Width) - 1,
                                 static_cast<int32_t>(RasterContext.Height) - 1, static_cast<uint8_t*>(ZoneMap.Data));
        StarsDrawn = 0;
        DrawStars(static_cast<FixAngle>(Sky->CentreRA * 1877410.807305), 0, 0);
        stars = StarsDrawn;
        benchmark::DoNotOptimize(RasterContext.Bits);
    }
    state.counters["stars"] = static_cast<double>(stars);
    state.counters["depth"] = RasterContext.Header ? RasterContext.Header->bmiHeader.biBitCount : 0;
    DisposeVestra();
}
BENCHMARK(SkyFrame)->Unit(benchmark::kMicrosecond);

enum class Scene { Stars, Bodies, Orbit };

void HostFrame(benchmark::State& state, Scene scene) {
    const bool bodies = scene != Scene::Stars;
    InstallHost();
    const int w = 602, h = 433;
    // The host's pixels: a 5-6-5 section selected into its memory device context, so that the
    // labels drawn through that context land in the same pixels as the stars.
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
    win32::HBITMAP section = win32::CreateDIBSection(dc, reinterpret_cast<win32::BITMAPINFO*>(&info), 0, &bits, nullptr, 0);
    win32::SelectObject(dc, section);
    win32::RECT view{0, 0, w, h};
    if (!bits || InitVestra(nullptr, dc, &view, 1) != 0) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    SkyState* sky = GetSkyDataPtr();
    // 2025 January 15, 21:00 UT, Paris, looking at Orion in the equatorial view.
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
    if (bodies) {
        SkyViewPart& v = sky->View;
        v.ShowPlanets = v.ShowSatellites = 1;
        std::memset(v.BodyImageLevel, 3, sizeof v.BodyImageLevel);
        v.PlanetLabelMode = v.SatelliteLabelMode = 1;
        for (int i = 0; i < 46; ++i) v.BodyLabel[i] = 1;
        v.ShowBodyTrails = 1;
        VestraSetTimeTrackingStep(1.0 / 1440);
        VestraStartTimeTracking(1);
    }
    if (scene == Scene::Orbit) {
        sky::UserObjectRecord r = sky_test::StationRecord(2460691, 0.375);
        VestraStartIntegration(&r);
        VestraSetCenterType(4);
        sky->View.ReferenceFrame = 4;
        sky->View.CloseOrbitPlanet = 3;
        sky->View.ShowBodyTrails = 0;
        const double down[3] = {0, 0, -1};
        VestraSetCameraDirectionVector(down);
        VestraSetTimeTrackingStep(0.1 / 86400);
    }
    // Rows bottom-up, the pointer at the top row.
    auto* top = static_cast<uint8_t*>(bits) + static_cast<size_t>(h - 1) * w * 2;
    RasterDesc desc{w, h, -w * 2, 16, 0, top, dc};
    uint64_t stars = 0;
    for (auto _ : state) {
        sky->Flags.RedrawNeeded = sky->Flags.RecomputeNeeded = 1;
        VestraCreateRaster(nullptr, dc, &view, &desc);
        stars = sky::FrameCounters[sky::kStarsDrawn];
        benchmark::DoNotOptimize(bits);
    }
    state.counters["stars"] = static_cast<double>(stars);
    state.counters["labelled"] = static_cast<double>(sky::FrameCounters[sky::kStarsLabelEligible]);
    int computed = 0;
    for (int i = 0; i < 46; ++i) computed += sky->Server.ComputeFlags[i] != 0;
    state.counters["bodies"] = computed;
    if (scene == Scene::Orbit) {
        state.counters["centre_type"] = sky->Server.CentreType;
        state.counters["integrating"] = sky->View.IntegrationRunning;
        state.counters["earth_km"] = sky::PlanetsCoords[2].distance * 149597870.66;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    DisposeVestra();
    win32::DeleteObject(section);
    win32::DeleteDC(dc);
}
void FullFrame(benchmark::State& state) { HostFrame(state, Scene::Stars); }
void BodiesFrame(benchmark::State& state) { HostFrame(state, Scene::Bodies); }
void OrbitFrame(benchmark::State& state) { HostFrame(state, Scene::Orbit); }
BENCHMARK(FullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BodiesFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(OrbitFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
