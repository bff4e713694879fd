// The minor-body layer and the day's rising and setting, each beside its anchor in the same
// program: 10,000 asteroids placed for drawing beside 10,000 bare kepler_screen solutions, and
// a year of rising, transit and setting of the Sun (with twilight) and of the Moon beside one
// drawing-server call with its frame matrices, the unit a search is made of.
// Run from the build tree: bench/services_bench (the data files come from data/).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/shipped_data.h"
#include "ephemeris/EPHEM32.h"

namespace {

// Times two services against the smaller computation each is built around. Load reopens the
// ephemeris data, Frame prepares the settings for one instant, and Belt makes the asteroid orbits;
// these run before the timed loops, and PlanetShuts closes the data after them. The two asteroid
// benchmarks walk the same belt at the same instant, so their difference is what the layer adds to
// the bare orbit solution. Year and ServerCall take a body number, which lets the Sun and the Moon
// share one body of code.
constexpr int kAsteroids = 10000;

// PlanetShuts comes first so that a repeated call starts from closed data, and the open procedure
// is set before the loaders that need it. The first of the three tested loaders to fail ends the
// chain and gives false.
bool Load() {
    PlanetShuts();
    SetCheckOnHDProc(OpenData);
    if (!load_coefficients() || !load_planet_globals() || !load_ET_UT()) return false;
    load_polynomials_header(0);
    load_polynomials_header(1);
    return true;
}

// Splits the date into whole day and fraction: 2460676.5 becomes 2460676 and 0.5. The clearing
// matters, since fields not set here, Longitude among them, must read as zero.
// InitTransformationMatrix comes last because it works from the finished settings; its screen
// matrix is not used.
ServerSettings Frame(double jd) {
    ServerSettings s;
    std::memset(&s, 0, sizeof s);
    s.JDDay = static_cast<int32_t>(jd);
    s.JDFraction = jd - s.JDDay;
    s.EpochDay = 2451545;
    s.CentreType = 0;
    s.CentreObject = 3;
    s.SurfaceFlag = 1;
    s.Latitude = 0.9;
    equator(3, s.Latitude, s.Longitude, 0.0, s.ObserverVector);
    s.HorizonOption2 = s.HorizonOption3 = 1;
    double screen[9];
    InitTransformationMatrix(0.0, 0.0, screen, &s);
    return s;
}

// Main-belt orbits spread over axis, eccentricity and orientation.
std::vector<ScreenElements> Belt() {
    std::vector<ScreenElements> belt(kAsteroids);
    for (int k = 0; k < kAsteroids; ++k) {
        // Fractional parts of k times an irrational step fill the range evenly and repeatably
        // without a random generator. The axis stays in 2.1 to 3.3 and the eccentricity in 0.02 to
        // 0.27; k = 1 gives about 2.84 and 0.124.
        const double a = 2.1 + 1.2 * std::fmod(k * 0.618034, 1.0), e = 0.02 + 0.25 * std::fmod(k * 0.414214, 1.0);
        const double i = 0.3 * std::fmod(k * 0.732051, 1.0), node = 6.283 * std::fmod(k * 0.236068, 1.0);
        const double peri = 6.283 * std::fmod(k * 0.645751, 1.0);
        const double co = std::cos(peri), so = std::sin(peri), cn = std::cos(node), sn = std::sin(node);
        const double ci = std::cos(i), si = std::sin(i);
        // P and Q are perpendicular unit vectors in the orbit's plane, P towards perihelion and Q
        // a quarter turn ahead, so no component exceeds 1 in size.
        const double P[3] = {co * cn - so * sn * ci, co * sn + so * cn * ci, so * si};
        const double Q[3] = {-so * cn - co * sn * ci, -so * sn + co * cn * ci, co * si};
        ScreenElements& s = belt[k];
        // The id is 16 bits wide, so kAsteroids can't pass 32768 without ids repeating.
        s.id = static_cast<int16_t>(k);
        s.axis = DoubleToFixed(a);
        s.e = DoubleToFract(e);
        for (int c = 0; c < 3; ++c) {
            s.P[c] = DoubleToFract(P[c]);
            s.Q[c] = DoubleToFract(Q[c]);
        }
        // Kepler's third law gives the daily motion in radians; the factors turn it into
        // revolutions per 3652500 days. An axis of 2.1 gives about 3286 and 3.3 about 1668.
        s.motion = DoubleToFixed(0.01720209895 / std::pow(a, 1.5) * 3652500.0 / 6.283185307179586);
        s.anomaly = DoubleToFixed(6.283 * std::fmod(k * 0.321, 1.0));
        s.unused = DoubleToFixed(10.0 + k % 500);
        s.epochDay = 2460000;
        s.epochFraction = 0.5;
    }
    return belt;
}

void BM_AsteroidsLayer(benchmark::State& state) {
    if (!Load()) {
        state.SkipWithError("data files missing");
        return;
    }
    const std::vector<ScreenElements> belt = Belt();
    ServerSettings s = Frame(2460676.5);
    MinorBodyScreenPlace place;
    for (auto _ : state) {
        // Runs once per pass, ahead of the loop, to prepare what the asteroids of one instant
        // share; its cost is spread over all 10,000.
        calc_asteroids_global_data(2, s);
        for (const ScreenElements& e : belt) {
            asteroids_server_screen(s.JDDay, s.JDFraction, 2, e, &place);
            benchmark::DoNotOptimize(place.ra);
        }
    }
    PlanetShuts();
}

void BM_KeplerScreenAnchor(benchmark::State& state) {
    if (!Load()) {
        state.SkipWithError("data files missing");
        return;
    }
    const std::vector<ScreenElements> belt = Belt();
    Fixed position[3], radius;
    for (auto _ : state) {
        for (const ScreenElements& e : belt) {
            // Same day and fraction as the Frame date of the layer benchmark, so both solve the
            // same orbits at the same anomalies.
            kepler_screen(2460676, 0.5, e, position, &radius);
            benchmark::DoNotOptimize(position[0]);
        }
    }
    PlanetShuts();
}

void Year(benchmark::State& state, int16_t body) {
    if (!Load()) {
        state.SkipWithError("data files missing");
        return;
    }
    RisingRequest q;
    std::memset(&q, 0, sizeof q);
    q.centreObject = 3;
    q.bodyNumber = body;
    q.latitude = 0.9;
    q.longitude = 0.2;
    RisingResult r;
    for (auto _ : state) {
        for (int d = 0; d < 365; ++d) {
            int16_t year, month, dayOfMonth, hour, minute;
            double dayFraction, seconds;
            // Julian days begin at noon, so a fraction of 0.5 is midnight, the start of a calendar
            // day. The conversion is inside the timed loop and counts towards the year, as one
            // small step beside each search.
            jd(2460310 + d, 0.5, &year, &month, &dayOfMonth, &dayFraction, &hour, &minute, &seconds);
            q.localDate = {year, month, dayOfMonth, 0, 0};
            benchmark::DoNotOptimize(rising(q, nullptr, &r));
        }
    }
    PlanetShuts();
}

void BM_RisingSunYear(benchmark::State& state) { Year(state, 11); }
void BM_RisingMoonYear(benchmark::State& state) { Year(state, 10); }

// The unit of a search: the frame matrices for an instant and one body through the drawing server.
void ServerCall(benchmark::State& state, int16_t body) {
    if (!Load()) {
        state.SkipWithError("data files missing");
        return;
    }
    static ServerResult table[46];
    ServerSettings s = Frame(2460676.5);
    s.HorizonOption0 = 1;
    // Body numbers count from 1 and the arrays from 0: the Sun, 11, uses index 10 and the Moon,
    // 10, index 9. The other flags stay zero from Frame.
    s.ComputeFlags[body - 1] = 1;
    int64_t i = 0;
    for (auto _ : state) {
        // Moves one minute per call, from 0.25 to just under 1.25, then wraps, so consecutive
        // calls differ in time and the matrices must be made again.
        s.JDFraction = 0.25 + static_cast<double>(i++ % 1440) / 1440.0;
        double screen[9];
        InitTransformationMatrix(0.0, 0.0, screen, &s);
        planets_server_screen(s, table);
        benchmark::DoNotOptimize(table[body - 1].rightAscension);
    }
    PlanetShuts();
}

void BM_ServerCallSunAnchor(benchmark::State& state) { ServerCall(state, 11); }
void BM_ServerCallMoonAnchor(benchmark::State& state) { ServerCall(state, 10); }

BENCHMARK(BM_AsteroidsLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeplerScreenAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RisingSunYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RisingMoonYear)->Unit(benchmark::kMillisecond);
// One call is short enough for microseconds, while the year rows above are in milliseconds for 365
// searches: 73 ms there would mean 200 microseconds a day.
BENCHMARK(BM_ServerCallSunAnchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerCallMoonAnchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
