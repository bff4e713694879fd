// Lit textured disks in a 602 x 433 16-bit raster. InsideDisk: a dithered level-3 Jupiter of
// radius 200 wholly inside, beside its anchor MemcpyDiskPixels (a memcpy of its pi r^2 two-byte
// pixels); compare the two times. ClippedDiskHalf and ClippedDiskFifth: the same disk centred on
// the left edge and across it by a fifth, through the clipped loops, per pixel drawn against
// InsideDisk. ElevenDisks: the Sun, the Moon and the
// nine planets as lit textured disks of radius 40 to 120, Saturn ringed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"
#include "sky/engine/ephemeris_startup.h"
#include "sky/engine/raster_primitives.h"
#include "sky/solar/solar_system.h"
#include "sky/solar/sphere_raster.h"
#include "sky/tests/sky_host.h"

namespace {

int PretendCoefficients() { return 1; }

bool StartLibrary() {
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
    sky::SetupRasterContext(1);
    return true;
}

sky::PlanetDiskParams Disk(int32_t x, int32_t y, int32_t r) {
    sky::PlanetDiskParams p{};
    const double c = std::cos(0.4), s = std::sin(0.4);
    const double m[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    std::memcpy(p.orientation, m, sizeof m);
    p.sunDirection[0] = 0.6, p.sunDirection[1] = 0.2, p.sunDirection[2] = std::sqrt(1 - 0.4);
    p.x = x, p.y = y, p.radius = r;
    p.phaseMode = 2;
    p.nightIndex = 255;
    return p;
}

constexpr int kJupiter = 4;
constexpr int32_t kRadius = 200;

void Draw(benchmark::State& state, int32_t x, bool clipped, double pixels) {
    if (!StartLibrary()) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    using namespace sky;
    const uint8_t* texture = LoadPlanetTexture(kJupiter, 3, 1);
    if (!texture || !Raster16()) {
        state.SkipWithError("no level-3 texture or no 16-bit raster");
        return;
    }
    TwilightThreshold = 10, DitherWidth = 15;
    const PlanetDiskParams p = Disk(x, 216, kRadius);
    for (auto _ : state) {
        SeedDiskNoise(1);
        RasterizeSphereAt(p, PlanetLoadedLevel(kJupiter), SphereShading::Lit, clipped, nullptr, texture);
        benchmark::DoNotOptimize(RasterContext.Bits);
    }
    state.counters["ns_per_pixel"] =
        benchmark::Counter(pixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
    UnlockPlanetTexture(kJupiter);
    DisposeVestra();
}

// The disk's pixels inside the 602 x 433 raster, by its circle's area row by row.
double PixelsInside(int32_t x) {
    double n = 0;
    for (int row = 0; row < 433; ++row) {
        const double dy = row - 216.5;
        if (std::fabs(dy) > kRadius) continue;
        const double half = std::sqrt(kRadius * kRadius - dy * dy);
        n += std::max(0.0, std::min(601.0, x - 0.5 + half) - std::max(0.0, x - 0.5 - half));
    }
    return n;
}

void InsideDisk(benchmark::State& state) { Draw(state, 301, false, PixelsInside(301)); }
// Centred on the left edge: half the disk, two quadrants of every column step.
void ClippedDiskHalf(benchmark::State& state) { Draw(state, 0, true, PixelsInside(0)); }
// Across the left edge by a fifth of its width.
void ClippedDiskFifth(benchmark::State& state) { Draw(state, 120, true, PixelsInside(120)); }

void MemcpyDiskPixels(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(M_PI * kRadius * kRadius) * 2;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void ElevenDisks(benchmark::State& state) {
    if (!StartLibrary()) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    using namespace sky;
    struct Place {
        int body;
        int32_t x, y, r;
    };
    // The Sun, Mercury to Pluto, the Moon.
    const Place places[11] = {{10, 80, 80, 60},   {0, 200, 60, 40},   {1, 300, 70, 50},  {2, 420, 90, 80},
                              {3, 540, 60, 40},   {4, 120, 260, 120}, {5, 330, 250, 70}, {6, 480, 250, 60},
                              {7, 560, 380, 45},  {8, 60, 400, 40},   {9, 250, 390, 70}};
    for (auto _ : state) {
        ClearRaster();
        SeedDiskNoise(1);
        for (const Place& place : places) {
            PlanetDiskParams p = Disk(place.x, place.y, place.r);
            p.phaseMode = place.body == 10 ? 0 : 2;
            p.ringsShown = place.body == 5;
            DrawPlanetWithRings(RasterContext.MemoryDC, place.body, &p, nullptr);
        }
        benchmark::DoNotOptimize(RasterContext.Bits);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    DisposeVestra();
}

BENCHMARK(MemcpyDiskPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(InsideDisk)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClippedDiskHalf)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClippedDiskFifth)->Unit(benchmark::kMicrosecond);
BENCHMARK(ElevenDisks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
