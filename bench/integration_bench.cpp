// The space station's orbit integrated as the sky library integrates it: one frame's time step
// (0.1 s of simulated time) from the last expansion point, and one simulated day from the start.
// Run from the build tree: bench/integration_bench (the data files come from data/).
#include <cmath>

#include <benchmark/benchmark.h>

#include "bench/shipped_data.h"
#include "ephemeris/EPHEM32.h"

namespace {

constexpr int32_t kEpochDay = 2460676;

// A 400 km orbit inclined 51.6 degrees, type 6 about the Earth with no force: the station.
IntegrationData* Station() {
    SetCheckOnHDProc(OpenData);
    if (!load_planet_globals()) return nullptr;
    IntegrationData* d = InitIntegration();
    if (!d) return nullptr;
    InitDefaultIntegrationData(d);
    double gm = GetPlanetGravity(2);
    KeplerElements k{};
    k.axis = (GetPlanetRadius(2) + 400.0) / 149597870.66;
    k.e = 0.0005;
    k.i = 0.9006;
    k.node = 0.7;
    k.peri = 1.9;
    k.n = std::sqrt(gm / (k.axis * k.axis * k.axis));
    k.epochDay = kEpochDay;
    d->objectType = 6;
    d->centralBody = 3;
    d->epochDay = kEpochDay;
    d->targetDay = kEpochDay;
    kepler(2, gm, kEpochDay, 0.0, k, d->initialPosition, d->initialVelocity);
    return d;
}

void Restart(IntegrationData* d) {
    double gm = GetPlanetGravity(2);
    auto norm = [](const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    double r = norm(d->initialPosition), v = norm(d->initialVelocity);
    d->step = 0.25 * v * r * r / gm;
    d->startPending = 1;
    d->targetDay = kEpochDay;
    d->targetFraction = 0.0;
    FillIntegrationData(d);
}

void BM_StationOrbitOneFrame(benchmark::State& state) {
    IntegrationData* d = Station();
    if (!d) {
        state.SkipWithError("data files not found");
        return;
    }
    Restart(d);
    Integr(d);
    const double frame = 0.1 / 86400.0;
    double t = 0.0;
    for (auto _ : state) {
        t += frame;
        d->targetFraction = t;
        benchmark::DoNotOptimize(Integr(d));
    }
    state.counters["simulated_days"] = t;
    IntegrationShuts(d);
    PlanetShuts();
}
BENCHMARK(BM_StationOrbitOneFrame);

void BM_StationDay(benchmark::State& state) {
    IntegrationData* d = Station();
    if (!d) {
        state.SkipWithError("data files not found");
        return;
    }
    for (auto _ : state) {
        Restart(d);
        d->targetDay = kEpochDay + 1;
        benchmark::DoNotOptimize(Integr(d));
    }
    IntegrationShuts(d);
    PlanetShuts();
}
BENCHMARK(BM_StationDay)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
