// Whole frames at 602 x 433 in 16 bits through the host's export with every layer of the sky
// library on (stars, deep sky, constellations, the grid, the reference marks, the ground in the
// horizon view, labels), in each of the four projections. The body layers are left off. The
// anchor: one copy of a 640 x 433 16-bit frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"
#include "sky/engine/ephemeris_startup.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/tests/host_frame.h"
#include "sky/tests/sky_host.h"

namespace {

int PretendCoefficients() {
    return 1;
}

// Runs at the start of each projection benchmark, and the benchmark library may call such a
// function several times while it settles the iteration count. The host is therefore reset to its
// default state first, and the folder list is filled before the install.
void InstallHost() {
    win32::SetScreenMode(640, 480, 16);
    auto& host = sky_host::TheHost();
    host = {};
    host.folders = {KV3_APP_DIR};
    sky_host::Install();
    // Without the coefficient file this startup step is replaced by one that reads nothing and
    // returns 1. The replacement stays in the global table for the rest of the process.
    if (!std::filesystem::exists(std::string(KV3_APP_DIR) + "/PLANDATA/BINCOEF.DAT"))
        sky::EphemerisSteps[sky::kLoadCoefficients].run = PretendCoefficients;
}

void Projection(benchmark::State& state, uint8_t projection) {
    InstallHost();
    sky_host::HostFrame frame;
    if (!sky_host::StartHostFrame(602, 433, &frame)) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    // The layer hooks are global, so they are copied here and put back after the loop. The early
    // return above comes before any change to them.
    const sky::LayerHooks saved = sky::Layers;
    sky::Layers.DrawBodies = nullptr;
    sky::Layers.DrawMinorBodies = nullptr;
    SkyState* sky = GetSkyDataPtr();
    sky_host::LookAtOrion(sky);
    sky->Server.CentreType = 0;
    sky->Server.CentreObject = 3;
    sky->Server.SurfaceFlag = 1;
    SkyViewPart& v = sky->View;
    v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowSkyGrid = v.ShowReferenceMarks = 1;
    v.ShowHorizon = 1;
    v.HorizonMode = 1;
    v.SkyGridDensity = 2;
    v.SkyGridLabels = 1;
    v.DeepSkyLabelMode = 1;
    v.ConstellationNameStyle = 2;
    v.ShowHorizonLine = v.ShowCelestialEquator = v.ShowEcliptic = v.ShowZenith = 1;
    v.ShowVernalEquinox = v.ShowCelestialPole = v.ShowEclipticPole = 1;
    // Current and previous projection get the same value, so the state holds no pending change of
    // projection when the first frame is drawn.
    v.Projection = v.PreviousProjection = projection;
    // Angles are kept in radians: 200 degrees becomes about 3.49 and 12 degrees about 0.21.
    sky->CentreAzimuth = 200 * M_PI / 180;
    sky->CentreAltitude = 12 * M_PI / 180;
    // Projections 1 and 2 keep the zoom radius that the setup above left; 3 and 4 set their own.
    if (projection == 3) sky->ZoomRadius = 200;
    if (projection == 4) {
        sky->CentreDec = 75 * M_PI / 180;
        sky->ZoomRadius = 260;
    }
    for (auto _ : state) {
        sky_host::DrawHostFrame(frame);
        benchmark::DoNotOptimize(frame.bits);
    }
    // Read back from the state after the last frame, so the counter shows the projection the state
    // really ended with.
    state.counters["projection"] = sky->View.Projection;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    sky::Layers = saved;
    sky_host::EndHostFrame(frame);
}
void HorizonLayers(benchmark::State& state) {
    Projection(state, 1);
}
void EquatorialLayers(benchmark::State& state) {
    Projection(state, 2);
}
void MercatorLayers(benchmark::State& state) {
    Projection(state, 3);
}
void PolarLayers(benchmark::State& state) {
    Projection(state, 4);
}
BENCHMARK(HorizonLayers)->Unit(benchmark::kMicrosecond);
BENCHMARK(EquatorialLayers)->Unit(benchmark::kMicrosecond);
BENCHMARK(MercatorLayers)->Unit(benchmark::kMicrosecond);
BENCHMARK(PolarLayers)->Unit(benchmark::kMicrosecond);

void FrameMemcpy(benchmark::State& state) {
    // 640 x 433 is 277,120 pixels, so each pass copies 554,240 bytes.
    std::vector<uint16_t> from(640 * 433, 0x1234), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FrameMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
