// One pass of the position servers over the 46 bodies, as the sky library makes every frame:
// a geocentric observer with aberration, nutation, magnitudes and elongations, every body
// flagged, from the series theories and from the polynomial ephemeris.
// The anchor is ERFA's eraPlan94 for the eight planets plus eraMoon98 at the same instants.
// Run from the build tree: bench/servers_bench (the data files come from data/).
#include <benchmark/benchmark.h>
#include <erfa.h>

#include <cstring>

#include "bench/shipped_data.h"
#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/polynomial_ephemeris.h"

namespace {

bool Load(bool polynomials) {
    PlanetShuts();
    SetCheckOnHDProc(OpenData);
    if (!load_coefficients() || !load_planet_globals() || !load_ET_UT()) return false;
    if (polynomials) {
        load_polynomials_header(0);
        load_polynomials_header(1);
    }
    return true;
}

ServerSettings Frame(double jd) {
    ServerSettings s;
    std::memset(&s, 0, sizeof s);
    s.JDDay = static_cast<int32_t>(jd);
    s.JDFraction = jd - s.JDDay;
    s.EpochDay = 2451545;
    s.CentreType = 0;
    s.CentreObject = 3;
    for (int b = 0; b < 46; ++b) s.ComputeFlags[b] = 1;
    s.HorizonOption0 = s.HorizonOption2 = s.HorizonOption3 = s.HorizonOption6 = 1;
    double screen[9];
    InitTransformationMatrix(0.0, 0.0, screen, &s);
    return s;
}

// A frame a minute after the last, so that no per-date cache answers.
template <void (*Server)(ServerSettings, ServerResult*)>
void Pass(benchmark::State& state, bool polynomials) {
    if (!Load(polynomials)) {
        state.SkipWithError("data files missing");
        return;
    }
    static ServerResult table[66];
    ServerSettings s = Frame(2460676.5);
    int64_t i = 0;
    for (auto _ : state) {
        s.JDFraction = 0.25 + static_cast<double>(i++ % 1440) / 1440.0;
        Server(s, table);
        benchmark::DoNotOptimize(table[10].rightAscension);
    }
    PlanetShuts();
}

void BM_DrawingServerSeries(benchmark::State& state) {
    Pass<planets_server_screen>(state, false);
}
void BM_DrawingServerPolynomials(benchmark::State& state) {
    Pass<planets_server_screen>(state, true);
}
// The polynomial pass with the polynomial ephemeris's scalar chains, beside the row above.
void BM_DrawingServerPolynomialsScalarChains(benchmark::State& state) {
    ephemeris::polynomial_vector::LimitLanes(0);
    Pass<planets_server_screen>(state, true);
    ephemeris::polynomial_vector::LimitLanes(8);
}
void BM_FullServerSeries(benchmark::State& state) {
    Pass<planets_server>(state, false);
}
void BM_FullServerPolynomials(benchmark::State& state) {
    Pass<planets_server>(state, true);
}

void BM_ErfaPlan94AndMoon98(benchmark::State& state) {
    int64_t i = 0;
    for (auto _ : state) {
        double fraction = 0.25 + static_cast<double>(i++ % 1440) / 1440.0;
        double pv[2][3];
        for (int np = 1; np <= 8; ++np) {
            eraPlan94(2460676.5, fraction, np, pv);
            benchmark::DoNotOptimize(pv);
        }
        eraMoon98(2460676.5, fraction, pv);
        benchmark::DoNotOptimize(pv);
    }
}

BENCHMARK(BM_ErfaPlan94AndMoon98)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawingServerSeries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawingServerPolynomials)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawingServerPolynomialsScalarChains)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullServerSeries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullServerPolynomials)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
