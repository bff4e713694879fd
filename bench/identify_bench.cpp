// Identification of the object under a point, beside the star pass of the same view as its
// anchor. Each press finds nothing, so that the whole search runs: in the equatorial view about
// Orion at zoom radius 640 (one zone of the resident catalogue), the same 2,100 years from J2000
// (the zone and its eight neighbours), and at zoom radius 4000, where the faint file part of
// the zone is read too.
#include <cmath>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"
#include "sky/engine/ephemeris_startup.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/selection.h"
#include "sky/engine/star_layer.h"
#include "sky/engine/view_matrices.h"
#include "sky/tests/sky_host.h"

namespace {

int PretendCoefficients() { return 1; }

bool OrionView(int32_t zoom, int32_t day) {
    win32::SetScreenMode(640, 480, 16);
    auto& host = sky_host::TheHost();
    host = {};
    host.folders = {KV3_APP_DIR};
    sky_host::Install();
    if (!std::filesystem::exists(std::string(KV3_APP_DIR) + "/PLANDATA/BINCOEF.DAT"))
        sky::EphemerisSteps[sky::kLoadCoefficients].run = PretendCoefficients;
    static win32::HDC dc = win32::CreateCompatibleDC(nullptr);
    win32::RECT view{0, 0, 602, 433};
    if (InitVestra(nullptr, dc, &view, 0) != 0) return false;
    using namespace sky;
    Sky->View.Projection = Sky->View.PreviousProjection = 2;
    Sky->View.ReferenceFrame = 0;
    Sky->View.StarMagCodeMax = 120;
    Sky->CentreRA = 5.5 * M_PI / 12;
    Sky->CentreDec = 0.0;
    Sky->ZoomRadius = zoom;
    Sky->Server.JDDay = day;
    Sky->Server.JDFraction = 0.375;
    Sky->Flags.RedrawNeeded = Sky->Flags.RecomputeNeeded = 1;
    Vestra(nullptr, dc, &view);
    return true;
}

void Identify(benchmark::State& state, int32_t zoom, int32_t day, int32_t x, int32_t y) {
    if (!OrionView(zoom, day)) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    using namespace sky;
    double ra = 0, dec = 0;
    ScreenToSky(x, y, 0, &ra, &dec);
    PressRA = ra;
    PressDec = dec;
    int32_t found = 0;
    for (auto _ : state) {
        found = FindNearestObject(x, y);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
    DisposeVestra();
}

void IdentifyNearJ2000(benchmark::State& state) { Identify(state, 640, 2460691, 260, 150); }
void IdentifyFarFromJ2000(benchmark::State& state) { Identify(state, 640, 2451545 + 767000, 260, 150); }
void IdentifyWithTheFilePart(benchmark::State& state) { Identify(state, 4000, 2460691, 300, 216); }
BENCHMARK(IdentifyNearJ2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(IdentifyFarFromJ2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(IdentifyWithTheFilePart)->Unit(benchmark::kMicrosecond);

// The anchor: the star pass of the same view (visible zones, every star to the limit).
void StarPass(benchmark::State& state) {
    if (!OrionView(640, 2460691)) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    using namespace sky;
    SetupRasterContext(1);
    LockBlock(&ZoneMap, 1);
    for (auto _ : state) {
        ClearRaster();
        BuildZoneMapOrthographic(1, 1, static_cast<int32_t>(RasterContext.Width) - 1,
                                 static_cast<int32_t>(RasterContext.Height) - 1, static_cast<uint8_t*>(ZoneMap.Data));
        DrawStars(CentreRAFix, CentreDecFix, 0);
        benchmark::DoNotOptimize(RasterContext.Bits);
    }
    DisposeVestra();
}
BENCHMARK(StarPass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
