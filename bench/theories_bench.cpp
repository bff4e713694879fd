// All eleven bodies (the nine planets, the Moon and the Sun) at one instant: EPHEM32's
// dispatcher in double precision and in drawing precision, from the theories and from the
// polynomial ephemeris, beside ERFA's eraPlan94 for the eight planets plus eraMoon98.
// Run from the build tree: bench/theories_bench (the data files come from data/).
#include <benchmark/benchmark.h>
#include <erfa.h>

#include "bench/shipped_data.h"
#include "ephemeris/EPHEM32.h"

namespace {

// Loads the library with or without the polynomial ephemeris; false when a file is missing.
bool Load(bool polynomials) {
    PlanetShuts();
    SetCheckOnHDProc(OpenData);
    if (!load_coefficients() || !load_planet_globals() || !load_ET_UT()) return false;
    if (polynomials) {
        load_polynomials_header(0);
        load_polynomials_header(1);
        int16_t status = -1;
        double p[3], v[3], lon, lat, rad, pc[3];
        planets(0, 0, 11, 2460676, 0.5, &status, p, v, &lon, &lat, &rad, pc);
        if (status != 0) return false;
    }
    return true;
}

// A new date every iteration, through a year from 2025, so that no cache is reused.
template <class F>
void OverDates(benchmark::State& state, F f) {
    int64_t i = 0;
    for (auto _ : state) {
        double jd = 2460676.5 + static_cast<double>(i++ % 365) + 0.137;
        int32_t day = static_cast<int32_t>(jd);
        f(day, jd - day, jd);
    }
}

void ElevenBodies(benchmark::State& state, bool polynomials) {
    if (!Load(polynomials)) {
        state.SkipWithError("data/PLANDATA is missing a file");
        return;
    }
    OverDates(state, [](int32_t day, double fraction, double) {
        SaveAndSetTimeArguments(day, fraction, 0.0);
        int16_t status;
        double p[3], v[3], lon, lat, rad, pc[3];
        for (int16_t body = 1; body <= 11; ++body) {
            planets(0, 0, body, day, fraction, &status, p, v, &lon, &lat, &rad, pc);
            benchmark::DoNotOptimize(p);
        }
    });
}

void ElevenBodiesScreen(benchmark::State& state, bool polynomials) {
    if (!Load(polynomials)) {
        state.SkipWithError("data/PLANDATA is missing a file");
        return;
    }
    OverDates(state, [](int32_t day, double fraction, double) {
        SaveAndSetTimeArgumentsFract(day, fraction, 0.0);
        int16_t status;
        double p[3], v[3], pc[3];
        Fixed lon, lat, rad;
        for (int16_t body = 1; body <= 11; ++body) {
            planets_screen(0, 0, body, day, fraction, &status, p, v, &lon, &lat, &rad, pc);
            benchmark::DoNotOptimize(p);
        }
    });
}

void BM_ElevenBodiesTheories(benchmark::State& state) { ElevenBodies(state, false); }
void BM_ElevenBodiesTheoriesScreen(benchmark::State& state) { ElevenBodiesScreen(state, false); }
void BM_ElevenBodiesPolynomials(benchmark::State& state) { ElevenBodies(state, true); }
void BM_ElevenBodiesPolynomialsScreen(benchmark::State& state) { ElevenBodiesScreen(state, true); }

// The Moon alone, in double precision and in drawing precision.
void BM_Moon(benchmark::State& state) {
    if (!Load(false)) {
        state.SkipWithError("data/PLANDATA is missing a file");
        return;
    }
    OverDates(state, [](int32_t day, double fraction, double) {
        SaveAndSetTimeArguments(day, fraction, 0.0);
        double p[3], lon, lat, rad;
        moon(p, &lon, &lat, &rad);
        benchmark::DoNotOptimize(p);
    });
}

void BM_MoonScreen(benchmark::State& state) {
    if (!Load(false)) {
        state.SkipWithError("data/PLANDATA is missing a file");
        return;
    }
    OverDates(state, [](int32_t day, double fraction, double) {
        SaveAndSetTimeArgumentsFract(day, fraction, 0.0);
        double p[3];
        Fixed lon, lat;
        Fract rad;
        moon_screen(p, &lon, &lat, &rad);
        benchmark::DoNotOptimize(p);
    });
}

void BM_ErfaPlan94AndMoon98(benchmark::State& state) {
    OverDates(state, [](int32_t, double, double jd) {
        double pv[2][3];
        for (int np = 1; np <= 8; ++np) {
            eraPlan94(jd, 0.0, np, pv);
            benchmark::DoNotOptimize(pv);
        }
        eraMoon98(jd, 0.0, pv);
        benchmark::DoNotOptimize(pv);
    });
}

BENCHMARK(BM_ErfaPlan94AndMoon98);
BENCHMARK(BM_ElevenBodiesTheories);
BENCHMARK(BM_ElevenBodiesTheoriesScreen);
BENCHMARK(BM_ElevenBodiesPolynomials);
BENCHMARK(BM_ElevenBodiesPolynomialsScreen);
BENCHMARK(BM_Moon);
BENCHMARK(BM_MoonScreen);

}  // namespace

BENCHMARK_MAIN();
