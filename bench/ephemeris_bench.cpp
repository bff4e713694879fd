// EPHEM32 beside ERFA for the same quantities: sidereal time, the precession-nutation
// matrix and the reduction of one position to the equator of date; the polynomial ephemeris.
// Run from the build tree: bench/ephemeris_bench (the ET - UT table comes from data/).
#include <benchmark/benchmark.h>
#include <erfa.h>

#include "bench/shipped_data.h"
#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/polynomial_ephemeris.h"

namespace {

struct Library {
    Library() {
        SetCheckOnHDProc(OpenData);
        load_ET_UT();
    }
    ~Library() { PlanetShuts(); }
};
Library gLibrary;

// Runs f(day, fraction) on dates through a year from 2025, so that no call repeats the
// previous one's date.
template <class F>
void OverDates(benchmark::State& state, F f) {
    int64_t i = 0;
    for (auto _ : state) {
        double jd = 2460676.5 + static_cast<double>(i++ % 365) + 0.137;
        int32_t day = static_cast<int32_t>(jd);
        f(day, jd - day);
    }
}

const double kPosition[3] = {0.3, -0.8, 0.52};

void BM_SiderealTimeMean(benchmark::State& state) {
    OverDates(state, [](int32_t day, double fraction) { benchmark::DoNotOptimize(siderial_time(0, day, fraction)); });
}

void BM_ErfaGmst82(benchmark::State& state) {
    OverDates(state, [](int32_t day, double fraction) { benchmark::DoNotOptimize(eraGmst82(day, fraction)); });
}

void BM_SiderealTimeApparent(benchmark::State& state) {
    OverDates(state, [](int32_t day, double fraction) { benchmark::DoNotOptimize(siderial_time(1, day, fraction)); });
}

void BM_ErfaGst94(benchmark::State& state) {
    OverDates(state, [](int32_t day, double fraction) { benchmark::DoNotOptimize(eraGst94(day, fraction)); });
}

void BM_PrecessionNutationMatrix(benchmark::State& state) {
    OverDates(state, [](int32_t day, double fraction) {
        double N[9], P[9], NP[9], e0, de, dp;
        Fract NPF[9];
        reduction_matrix(0, 3, 2451545, 0.0, day, fraction, N, P, NP, NPF, &e0, &de, &dp);
        benchmark::DoNotOptimize(NP);
    });
}

void BM_ErfaPnm80(benchmark::State& state) {
    OverDates(state, [](int32_t day, double fraction) {
        double r[3][3];
        eraPnm80(day, fraction, r);
        benchmark::DoNotOptimize(r);
    });
}

// A J2000 direction to right ascension and declination of the true equator of date.
void BM_ReducePosition(benchmark::State& state) {
    OverDates(state, [](int32_t day, double fraction) {
        double N[9], P[9], NP[9], e0, de, dp, w[3], s[3];
        Fract NPF[9];
        reduction_matrix(0, 3, 2451545, 0.0, day, fraction, N, P, NP, NPF, &e0, &de, &dp);
        mprod(NP, kPosition, w, 3, 3, 1);
        psf(w, vmod(w, 3), s);
        benchmark::DoNotOptimize(s);
    });
}

void BM_ErfaReducePosition(benchmark::State& state) {
    OverDates(state, [](int32_t day, double fraction) {
        double r[3][3], v[3] = {kPosition[0], kPosition[1], kPosition[2]}, w[3], ra, dec;
        eraPnm80(day, fraction, r);
        eraRxp(r, v, w);
        eraC2s(w, &ra, &dec);
        benchmark::DoNotOptimize(eraAnp(ra));
        benchmark::DoNotOptimize(dec);
    });
}

// Position and velocity of the 11 bodies from the polynomial ephemeris at dates inside one
// record of each file, with at most state.range(0) lanes (0: the scalar loops).
void BM_PolynomialEphemeris11Bodies(benchmark::State& state) {
    load_polynomials_header(0);
    load_polynomials_header(1);
    ephemeris::polynomial_vector::LimitLanes(static_cast<int>(state.range(0)));
    int64_t i = 0;
    for (auto _ : state) {
        const double fraction = 0.1 + 0.01 * static_cast<double>(i++ % 64);
        for (int16_t body = 1; body <= 11; ++body) {
            double p[3], v[3];
            benchmark::DoNotOptimize(DE102(2, 2451560, fraction, body, p, v));
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(v);
        }
    }
    ephemeris::polynomial_vector::LimitLanes(8);
}

// One call to each file whose record is not the held one, so that each call reads (and the
// vector paths prepare) a record.
void BM_PolynomialEphemerisRecordReads(benchmark::State& state) {
    load_polynomials_header(0);
    load_polynomials_header(1);
    ephemeris::polynomial_vector::LimitLanes(static_cast<int>(state.range(0)));
    int32_t day = 2451560;
    for (auto _ : state) {
        day = day == 2451560 ? 2452560 : 2451560;
        double p[3], v[3];
        benchmark::DoNotOptimize(DE102(2, day, 0.5, 11, p, v));
        benchmark::DoNotOptimize(DE102(2, day, 0.5, 5, p, v));
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(v);
    }
    ephemeris::polynomial_vector::LimitLanes(8);
}

BENCHMARK(BM_SiderealTimeMean);
BENCHMARK(BM_ErfaGmst82);
BENCHMARK(BM_SiderealTimeApparent);
BENCHMARK(BM_ErfaGst94);
BENCHMARK(BM_PrecessionNutationMatrix);
BENCHMARK(BM_ErfaPnm80);
BENCHMARK(BM_ReducePosition);
BENCHMARK(BM_ErfaReducePosition);
BENCHMARK(BM_PolynomialEphemeris11Bodies)->Arg(0)->Arg(4)->Arg(8);
BENCHMARK(BM_PolynomialEphemerisRecordReads)->Arg(0)->Arg(4)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
