// One equatorial frame of the sky at 602 x 433 in 16 bits: clear, visible zones, all stars to
// the default magnitude limit. (Labels are not part of the measure yet.)
#include <cmath>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"
#include "sky/engine/ephemeris_startup.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/star_layer.h"
#include "sky/engine/view_matrices.h"
#include "sky/tests/sky_host.h"

namespace {

int PretendCoefficients() { return 1; }

bool StartLibrary() {
    win32::SetScreenMode(640, 480, 16);
    auto& host = sky_host::TheHost();
    host = {};
    host.folders = {KV3_APP_DIR};
    sky_host::Install();
    sky::EphemerisSteps[sky::kLoadCoefficients].run = PretendCoefficients;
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

}  // namespace

BENCHMARK_MAIN();
