// The lines in space over the bodies in a 602 x 433 16-bit frame: the ecliptic grid, its axes
// and the orbits of the nine planets and the Moon. WarmOverlays: the overlays alone over a
// cleared raster, the bodies placed once, every cache warm. MovingObserver: whole frames with
// time tracking and the observer on the Earth, so that the grid is recomputed and the orbits
// reprojected every frame (stars and deep sky off).
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"
#include "sky/engine/ephemeris_startup.h"
#include "sky/solar/ecliptic_overlays.h"
#include "sky/solar/orbit_curves.h"
#include "sky/solar/solar_system.h"
#include "sky/tests/sky_host.h"

namespace {

win32::HDC dc = nullptr;
win32::RECT view{0, 0, 602, 433};

bool Start() {
    win32::SetScreenMode(640, 480, 16);
    auto& host = sky_host::TheHost();
    host = {};
    host.folders = {KV3_APP_DIR};
    sky_host::Install();
    if (!std::filesystem::exists(std::string(KV3_APP_DIR) + "/PLANDATA/BINCOEF.DAT")) return false;
    if (!dc) dc = win32::CreateCompatibleDC(nullptr);
    if (InitVestra(nullptr, dc, &view, 0) != 0) return false;
    using namespace sky;
    SkyViewPart& v = Sky->View;
    v.ShowStars = v.ShowDeepSky = v.ShowConstellations = 0;
    v.ShowSatellites = 0;
    v.SpecialObjectsPresent = 0;
    v.PlanetLabelMode = 0;
    v.ShowHorizon = 0;
    v.Projection = 2;
    v.ReferenceFrame = 0;
    v.ShowPlanets = v.ShowPlanetOrbits = 1;
    v.ShowReferenceMarks = v.ShowEclipticGrid = v.ShowEclipticAxes = 1;
    for (int b = 0; b < 46; ++b) v.BodyOrbitShown[b] = b < 10;
    ServerSettings& s = Sky->Server;
    s.JDDay = 2460691;
    s.JDFraction = 0.375;
    return true;
}

void Frame() {
    sky::Sky->Flags.RedrawNeeded = sky::Sky->Flags.RecomputeNeeded = 1;
    Vestra(nullptr, dc, &view);
}

void WarmOverlays(benchmark::State& state) {
    if (!Start()) {
        state.SkipWithError("the sky library or its planetary theories are missing");
        return;
    }
    using namespace sky;
    // A free observer 5 au above the ecliptic's north pole, looking at the Sun.
    Sky->Server.CentreType = 5;
    Sky->Server.CentreObject = 0;
    Sky->Server.Latitude = M_PI / 2;
    Sky->Server.Longitude = 0;
    Sky->Server.Height = 5.0;
    Sky->CentreRA = M_PI / 2;
    Sky->CentreDec = -(90 - 23.44) * M_PI / 180;
    Sky->ZoomRadius = 700;
    Frame();
    const double step = EclipticGridStep(5.0);
    for (auto _ : state) {
        ClearRaster();
        DrawEclipticGrid(0, 0, 5, step);
        DrawEclipticAxes(0, 0, 20, step);
        DrawOrbits(0, 0);
        benchmark::DoNotOptimize(RasterContext.Bits);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    DisposeVestra();
}
BENCHMARK(WarmOverlays)->Unit(benchmark::kMicrosecond);

void MovingObserver(benchmark::State& state) {
    if (!Start()) {
        state.SkipWithError("the sky library or its planetary theories are missing");
        return;
    }
    using namespace sky;
    Sky->Server.CentreType = 0;
    Sky->Server.CentreObject = 3;
    Sky->Server.SurfaceFlag = 0;
    Sky->View.TimeTracking = 1;
    Sky->View.TrackingStep = 1.0 / 24;
    Sky->CentreRA = 0;
    Sky->CentreDec = 0;
    Sky->ZoomRadius = 300;
    Frame();
    for (auto _ : state) {
        Frame();
        benchmark::DoNotOptimize(RasterContext.Bits);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    DisposeVestra();
}
BENCHMARK(MovingObserver)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
