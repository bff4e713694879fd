// The eclipse services: every solar and lunar eclipse search of 1950 to 2050, the frames of one
// eclipse map (a frame a minute from the first to the last contact, 64 outline points), and
// the local circumstances of one eclipse at 1,000 places; beside the anchor, one full-precision
// server pass for the Moon and the Sun as the Besselian elements make it.
// Run from the build tree: bench/eclipses_bench (the data files come from data/).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "bench/shipped_data.h"
#include "ephemeris/EPHEM32.h"

namespace {

bool Load() {
    PlanetShuts();
    SetCheckOnHDProc(OpenData);
    if (!load_coefficients() || !load_planet_globals() || !load_ET_UT()) return false;
    load_polynomials_header(0);
    load_polynomials_header(1);
    return true;
}

constexpr int kLunations = 1237;  // 1950 to 2050

void BM_AnchorSunMoonServer(benchmark::State& state) {
    if (!Load()) return state.SkipWithError("data files missing");
    static ServerResult table[46];
    ServerSettings s;
    std::memset(&s, 0, sizeof s);
    s.JDDay = s.EpochDay = 2460409;
    s.CentreObject = 3;
    s.ComputeFlags[9] = s.ComputeFlags[10] = 1;
    s.HorizonOption2 = s.HorizonOption3 = s.TimeIsET = 1;
    int64_t i = 0;
    for (auto _ : state) {
        s.JDFraction = s.EpochFraction = static_cast<double>(i++ % 1440) / 1440.0;
        double screen[9];
        InitTransformationMatrix(0.0, 0.0, screen, &s);
        planets_server(s, table);
        benchmark::DoNotOptimize(table[9].apparentVector[0]);
    }
}

void BM_EclipseSearch1950To2050(benchmark::State& state) {
    if (!Load()) return state.SkipWithError("data files missing");
    for (auto _ : state) {
        int found = 0;
        for (int k = 0; k < kLunations; ++k) {
            SolarEclipse solar;
            LunarEclipse lunar;
            found += EclipseCircumstances(0, 1950.0 + k / 12.3685, &solar, nullptr);
            found += EclipseCircumstances(1, 1950.0 + (k + 0.5) / 12.3685, nullptr, &lunar);
        }
        benchmark::DoNotOptimize(found);
    }
}

// The total eclipse of 2024 April 8.
bool Search(SolarEclipse* e) {
    std::memset(e, 0, sizeof *e);
    return EclipseCircumstances(0, 2024.27, e, nullptr) == 1;
}

void BM_EclipseMapFrames(benchmark::State& state) {
    SolarEclipse e;
    if (!Load() || !Search(&e)) return state.SkipWithError("no eclipse");
    const double first = e.firstContact.day + e.firstContact.fraction, last = e.lastContact.day + e.lastContact.fraction;
    double lat[2], lon[2], outLat[64], outLon[64];
    for (auto _ : state) {
        for (double t = first; t <= last; t += 1.0 / 1440) {
            const int32_t day = static_cast<int32_t>(t);
            EclipsePath(64, e, day, t - day, lat, lon, outLat, outLon);
        }
        benchmark::DoNotOptimize(outLat[63]);
    }
}

void BM_LocalCircumstances1000Places(benchmark::State& state) {
    SolarEclipse e;
    if (!Load() || !Search(&e)) return state.SkipWithError("no eclipse");
    for (auto _ : state) {
        int seen = 0;
        for (int i = 0; i < 1000; ++i) {
            // A grid over North America and the Atlantic, most places inside the penumbra.
            const double latitude = (-10.0 + (i % 25) * 2.6) * M_PI / 180, longitude = (-130.0 + (i / 25) * 2.5) * M_PI / 180;
            SolarEclipse local;
            seen += EclipseAtLocation(latitude, longitude, e, &local);
        }
        benchmark::DoNotOptimize(seen);
    }
}

BENCHMARK(BM_AnchorSunMoonServer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EclipseSearch1950To2050)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EclipseMapFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalCircumstances1000Places)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
