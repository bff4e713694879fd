// EPHEM32 beside ERFA for the same quantities: sidereal time, the precession-nutation
// matrix and the reduction of one position to the equator of date.
// Run from the build tree: bench/ephemeris_bench (the ET - UT table comes from data/).
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>
#include <erfa.h>

#include "ephemeris/EPHEM32.h"

namespace {

int OpenData(const char* path, int mode) {
    if (mode != 0) return -1;
    std::string p = std::string(KV3_SOURCE_DIR "/data/") + path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
}

struct Library {
    Library() {
        SetCheckOnHDProc(OpenData);
        load_ET_UT();
    }
    ~Library() { PlanetShuts(); }
};
Library gLibrary;

// Dates through a year around 2025, so that no call repeats the previous one's date.
double DateAt(int64_t i) { return 2460676.5 + static_cast<double>(i % 365) + 0.137; }

void BM_SiderealTimeMean(benchmark::State& state) {
    int64_t i = 0;
    for (auto _ : state) {
        double jd = DateAt(i++);
        int32_t day = static_cast<int32_t>(jd);
        benchmark::DoNotOptimize(siderial_time(0, day, jd - day));
    }
}
BENCHMARK(BM_SiderealTimeMean);

void BM_ErfaGmst82(benchmark::State& state) {
    int64_t i = 0;
    for (auto _ : state) {
        double jd = DateAt(i++);
        benchmark::DoNotOptimize(eraGmst82(jd, 0.0));
    }
}
BENCHMARK(BM_ErfaGmst82);

void BM_SiderealTimeApparent(benchmark::State& state) {
    int64_t i = 0;
    for (auto _ : state) {
        double jd = DateAt(i++);
        int32_t day = static_cast<int32_t>(jd);
        benchmark::DoNotOptimize(siderial_time(1, day, jd - day));
    }
}
BENCHMARK(BM_SiderealTimeApparent);

void BM_ErfaGst94(benchmark::State& state) {
    int64_t i = 0;
    for (auto _ : state) {
        double jd = DateAt(i++);
        benchmark::DoNotOptimize(eraGst94(jd, 0.0));
    }
}
BENCHMARK(BM_ErfaGst94);

void BM_PrecessionNutationMatrix(benchmark::State& state) {
    int64_t i = 0;
    double N[9], P[9], NP[9], e0, de, dp;
    Fract NPF[9];
    for (auto _ : state) {
        double jd = DateAt(i++);
        int32_t day = static_cast<int32_t>(jd);
        reduction_matrix(0, 3, 2451545, 0.0, day, jd - day, N, P, NP, NPF, &e0, &de, &dp);
        benchmark::DoNotOptimize(NP);
    }
}
BENCHMARK(BM_PrecessionNutationMatrix);

void BM_ErfaPnm80(benchmark::State& state) {
    int64_t i = 0;
    double r[3][3];
    for (auto _ : state) {
        double jd = DateAt(i++);
        eraPnm80(jd, 0.0, r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ErfaPnm80);

// A J2000 direction to right ascension and declination of the true equator of date.
void BM_ReducePosition(benchmark::State& state) {
    int64_t i = 0;
    const double v[3] = {0.3, -0.8, 0.52};
    double N[9], P[9], NP[9], e0, de, dp, w[3], s[3];
    Fract NPF[9];
    for (auto _ : state) {
        double jd = DateAt(i++);
        int32_t day = static_cast<int32_t>(jd);
        reduction_matrix(0, 3, 2451545, 0.0, day, jd - day, N, P, NP, NPF, &e0, &de, &dp);
        mprod(NP, v, w, 3, 3, 1);
        psf(w, vmod(w, 3), s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_ReducePosition);

void BM_ErfaReducePosition(benchmark::State& state) {
    int64_t i = 0;
    double v[3] = {0.3, -0.8, 0.52}, r[3][3], w[3], ra, dec;
    for (auto _ : state) {
        double jd = DateAt(i++);
        eraPnm80(jd, 0.0, r);
        eraRxp(r, v, w);
        eraC2s(w, &ra, &dec);
        benchmark::DoNotOptimize(eraAnp(ra));
        benchmark::DoNotOptimize(dec);
    }
}
BENCHMARK(BM_ErfaReducePosition);

}  // namespace

BENCHMARK_MAIN();
