// Frames of the sky at 602 x 433 in 16 bits. SkyFrame: the star pass alone (clear, view
// matrices, visible zones, all stars to the default magnitude limit). FullFrame: one whole
// frame through the host's export into the host's pixels, with the star labels, as the host
// program asks for it. BodiesFrame: the same with time tracking, all 46 bodies computed every
// frame, their trails and labels. OrbitFrame: the host's orbit view, the observer at the
// station integrated 0.1 s a frame, in the camera frame about the Earth, with bodies and stars.
// PlanetsFrame and PlanetsFrameNearEarth: whole frames with the Sun, the Moon and the nine planets
// as lit textured disks of 40 to 120 pixels (from near the Earth as far as their size factors
// reach), Saturn ringed, stars on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/ephemeris_startup.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"
#include "sky/engine/view_matrices.h"
#include "sky/solar/solar_system.h"
#include "sky/tests/host_frame.h"
#include "sky/tests/sky_host.h"
#include "sky/tests/station_record.h"

namespace {

int PretendCoefficients() { return 1; }

// A 16-bit display and the host's procedures over the data beside the program; without the
// planetary theories' coefficients there, their loader is replaced by one that succeeds.
void InstallHost() {
    win32::SetScreenMode(640, 480, 16);
    auto& host = sky_host::TheHost();
    host = {};
    host.folders = {KV3_APP_DIR};
    sky_host::Install();
    if (!std::filesystem::exists(std::string(KV3_APP_DIR) + "/PLANDATA/BINCOEF.DAT"))
        sky::EphemerisSteps[sky::kLoadCoefficients].run = PretendCoefficients;
}

bool StartLibrary() {
    InstallHost();
    static win32::HDC dc = win32::CreateCompatibleDC(nullptr);
    win32::RECT view{0, 0, 602, 433};
    return InitVestra(nullptr, dc, &view, 0) == 0;
}

// The library started over a raster of its own, looking at Orion in the equatorial view.
bool OrionView() {
    if (!StartLibrary()) return false;
    using namespace sky;
    SetupRasterContext(1);
    Sky->View.Projection = 2;
    Sky->View.ReferenceFrame = 0;
    Sky->CentreRA = 5.5 * M_PI / 12;
    Sky->CentreDec = 0.0;
    Sky->ZoomRadius = 640;
    Sky->ScreenScale = 640;
    Sky->ScreenScaleShift = 15;
    ZoomFactor = 1;
    return true;
}

void SkyFrame(benchmark::State& state) {
    if (!OrionView()) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    using namespace sky;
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

// The same view through the layer pipeline with every layer of the deep sky and the
// constellations and all their labels: shaded deep-sky symbols to magnitude 12 with NGC and
// IC labels, the figures, boundaries and Latin names, and the stars' proper names.
void AllLayersFrame(benchmark::State& state) {
    if (!OrionView()) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    using namespace sky;
    Sky->View.StarLabelMode = 1;
    Sky->View.DeepSkySymbols = 0;
    Sky->View.DeepSkyMagCodeMax = 120;
    Sky->View.DeepSkyLabelMode = 3;
    Sky->View.ShowConstellations = 1;
    Sky->View.ConstellationNameStyle = 2;
    const auto w = static_cast<uint16_t>(RasterContext.Width), h = static_cast<uint16_t>(RasterContext.Height);
    for (auto _ : state) {
        ClearRaster();
        ComputeViewMatrices();
        ResetFrameCounters();
        LabelsReset(w, h);
        DrawHorizonEquatorialView(static_cast<FixAngle>(Sky->CentreRA * 1877410.807305), 0);
        benchmark::DoNotOptimize(RasterContext.Bits);
    }
    state.counters["stars"] = static_cast<double>(FrameCounters[kStarsDrawn]);
    state.counters["deep sky"] = static_cast<double>(FrameCounters[3]);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    DisposeVestra();
}
BENCHMARK(AllLayersFrame)->Unit(benchmark::kMicrosecond);


enum class Scene { Stars, Bodies, Orbit };

void HostFrame(benchmark::State& state, Scene scene) {
    const bool bodies = scene != Scene::Stars;
    InstallHost();
    sky_host::HostFrame frame;
    if (!sky_host::StartHostFrame(602, 433, &frame)) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    SkyState* sky = GetSkyDataPtr();
    sky_host::LookAtOrion(sky);
    if (bodies) {
        SkyViewPart& v = sky->View;
        v.ShowPlanets = v.ShowSatellites = 1;
        std::memset(v.BodyImageLevel, 3, sizeof v.BodyImageLevel);
        v.PlanetLabelMode = v.SatelliteLabelMode = 1;
        for (int i = 0; i < 46; ++i) v.BodyLabel[i] = 1;
        v.ShowBodyTrails = 1;
        VestraSetTimeTrackingStep(1.0 / 1440);
        VestraStartTimeTracking(1);
    }
    if (scene == Scene::Orbit) {
        sky::UserObjectRecord r = sky_test::StationRecord(2460691, 0.375);
        VestraStartIntegration(&r);
        VestraSetCenterType(4);
        sky->View.ReferenceFrame = 4;
        sky->View.CloseOrbitPlanet = 3;
        sky->View.ShowBodyTrails = 0;
        const double down[3] = {0, 0, -1};
        VestraSetCameraDirectionVector(down);
        VestraSetTimeTrackingStep(0.1 / 86400);
    }
    uint64_t stars = 0;
    for (auto _ : state) {
        sky_host::DrawHostFrame(frame);
        stars = sky::FrameCounters[sky::kStarsDrawn];
        benchmark::DoNotOptimize(frame.bits);
    }
    state.counters["stars"] = static_cast<double>(stars);
    state.counters["labelled"] = static_cast<double>(sky::FrameCounters[sky::kStarsLabelEligible]);
    int computed = 0;
    for (int i = 0; i < 46; ++i) computed += sky->Server.ComputeFlags[i] != 0;
    state.counters["bodies"] = computed;
    if (scene == Scene::Orbit) {
        state.counters["centre_type"] = sky->Server.CentreType;
        state.counters["integrating"] = sky->View.IntegrationRunning;
        state.counters["earth_km"] = sky::PlanetsCoords[2].distance * 149597870.66;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    sky_host::EndHostFrame(frame);
}
void FullFrame(benchmark::State& state) { HostFrame(state, Scene::Stars); }
void BodiesFrame(benchmark::State& state) { HostFrame(state, Scene::Bodies); }
void OrbitFrame(benchmark::State& state) { HostFrame(state, Scene::Orbit); }
BENCHMARK(FullFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BodiesFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(OrbitFrame)->Unit(benchmark::kMicrosecond);

// The Sun, the Moon and the nine planets as lit textured disks in one whole frame through the
// host's export, stars on, in the Mercator view (zoom Z: Z pixels per 90 degrees), Saturn ringed.
// Each body's size factor is raised to give it its radius in kDiskRadius (40 to 120 pixels)
// within the factor's u16 range.
//
// PlanetsFrame: 1899 June 1, 12:00 UT (Saturn's rings open by about 27 degrees), from the one
// kind of place where every body reaches 40 pixels. A disk's radius is R/D * f * Z (R the body's
// radius, D its distance, f its factor), so with f at most 65535 each body asks Z >= 40 D /
// (65535 R), while the view shows at most its diagonal, 741.5 px * (pi/2) / Z radians, between
// two of its points. A place serves when its widest angle between two bodies times its least Z
// stays below 1165: the Moon and Pluto, the smallest, must both be near it, yet Uranus, Neptune
// and Pluto must look close together from it. tools/planets_frame_views.js searches every year
// from 1700 to 2300 (bench/planets_frame_views.txt): no place serves from 1915 to 2096; in 1899
// one about 150 au out on the outer planets' side reaches about 460. The observer is found here
// by the same search on the library's own positions and stands there in space. From so far the
// inner bodies overlap on the screen, each still drawn whole, farthest first, and the bodies
// between the observer and the Sun turn their night side to it: about 62% of the disks is lit.
//
// PlanetsFrameNearEarth: 2017 October 16, 12:00 UT (rings open by 27 degrees), the whole sky at
// zoom 150 from 0.01 au off the Earth, 60 degrees from the sunward direction, so that the Earth
// and the Moon show mostly lit; Neptune's and Pluto's factors stay at the ceiling (about 53 and
// 2 pixels).
constexpr int kPlanetsShown = 11;
constexpr int32_t kDiskRadius[kPlanetsShown] = {40, 60, 80, 50, 120, 90, 70, 60, 40, 50, 100};  // Mercury to Pluto, Moon, Sun

struct Observer {
    double place[3];  // au, equator of date, from the Sun
    double zoom;      // the least zoom at which every body reaches 40 px
};

// The widest angle between two bodies seen from p times the least zoom there.
double ViewSpread(const double p[3], const double bodies[kPlanetsShown][3], const double radiusAu[kPlanetsShown],
                  double* zoom) {
    double u[kPlanetsShown][3], least = 0;
    for (int i = 0; i < kPlanetsShown; ++i) {
        const double d[3] = {bodies[i][0] - p[0], bodies[i][1] - p[1], bodies[i][2] - p[2]};
        const double n = std::hypot(d[0], d[1], d[2]);
        least = std::max(least, 40 * n / (65535 * radiusAu[i]));
        for (int k = 0; k < 3; ++k) u[i][k] = d[k] / n;
    }
    double widest = 1;
    for (int i = 0; i < kPlanetsShown; ++i)
        for (int j = i + 1; j < kPlanetsShown; ++j)
            widest = std::min(widest, u[i][0] * u[j][0] + u[i][1] * u[j][1] + u[i][2] * u[j][2]);
    *zoom = least;
    return std::acos(std::clamp(widest, -1.0, 1.0)) * least;
}

// Directions on a Fibonacci sphere at distances of 0.5 to 400 au from the Sun and from Pluto,
// then a shrinking random walk from the best.
Observer FindObserver(const double bodies[kPlanetsShown][3], const double radiusAu[kPlanetsShown]) {
    Observer best{{0, 0, 0}, 0};
    double bestSpread = INFINITY, zoom;
    auto consider = [&](const double p[3]) {
        const double spread = ViewSpread(p, bodies, radiusAu, &zoom);
        if (spread < bestSpread) bestSpread = spread, best = {{p[0], p[1], p[2]}, zoom};
    };
    constexpr int kDirections = 1500;
    for (const double* origin : {bodies[10], bodies[8]})
        for (int i = 0; i < kDirections; ++i) {
            const double z = 1 - 2 * (i + 0.5) / kDirections, r = std::sqrt(1 - z * z), a = i * M_PI * (3 - std::sqrt(5.0));
            for (double s = 0.5; s < 400; s *= 1.25) {
                const double p[3] = {origin[0] + s * r * std::cos(a), origin[1] + s * r * std::sin(a), origin[2] + s * z};
                consider(p);
            }
        }
    uint32_t seed = 12345;
    auto uniform = [&seed] { return (seed = seed * 1103515245u + 12345u) / 2147483648.0 - 1; };
    double step = 2;
    for (int i = 0; i < 4000; ++i) {
        const double p[3] = {best.place[0] + step * uniform(), best.place[1] + step * uniform(),
                             best.place[2] + step * uniform()};
        consider(p);
        if (i % 200 == 199) step *= 0.7;
    }
    return best;
}

// A free observer stands at an ecliptic place (Height, Longitude, Latitude).
void PlaceObserver(ServerSettings& s, const double place[3]) {
    const double* m = s.EquatorToEcliptic;
    double ecliptic[3];
    for (int k = 0; k < 3; ++k) ecliptic[k] = m[3 * k] * place[0] + m[3 * k + 1] * place[1] + m[3 * k + 2] * place[2];
    s.Height = std::hypot(ecliptic[0], ecliptic[1], ecliptic[2]);
    s.Longitude = std::atan2(ecliptic[1], ecliptic[0]);
    s.Latitude = std::asin(ecliptic[2] / s.Height);
    s.CentreType = 5;
    s.CentreObject = 0;
}

void PlanetsScene(benchmark::State& state, bool farObserver) {
    InstallHost();
    sky_host::HostFrame frame;
    if (!sky_host::StartHostFrame(602, 433, &frame)) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    SkyState* sky = GetSkyDataPtr();
    sky_host::LookAtOrion(sky);
    SkyViewPart& v = sky->View;
    ServerSettings& s = sky->Server;
    s.JDDay = farObserver ? 2414807 : 2458043;
    s.JDFraction = 0;
    v.ShowPlanets = 1;
    v.ShowSatellites = 0;
    v.StarLabelMode = 0;
    v.PlanetLabelMode = 0;
    v.PhaseMode = 2;
    std::memset(v.BodyImageLevel, 3, sizeof v.BodyImageLevel);
    v.Projection = v.PreviousProjection = 3;
    sky->CentreDec = 0;
    sky->ZoomRadius = 150;
    // From the Sun first, for the bodies' places (au, equator of date).
    s.CentreType = 0;
    s.CentreObject = 11;
    s.SurfaceFlag = 0;
    sky_host::DrawHostFrame(frame);
    if (farObserver) {
        double bodies[kPlanetsShown][3], radiusAu[kPlanetsShown];
        for (int i = 0; i < kPlanetsShown; ++i) {
            for (int k = 0; k < 3; ++k) bodies[i][k] = i == 10 ? 0 : sky::PlanetsCoords[i].apparentVector[k];
            radiusAu[i] = GetPlanetRadius(static_cast<int16_t>(i)) / sky::kKmPerAu;
        }
        const Observer o = FindObserver(bodies, radiusAu);
        PlaceObserver(s, o.place);
        // A tenth above the least zoom, so that rounded factors still reach 40 px.
        sky->ZoomRadius = static_cast<int32_t>(std::ceil(o.zoom * 1.1));
        state.counters["observer_au"] = std::hypot(o.place[0], o.place[1], o.place[2]);
        sky_host::DrawHostFrame(frame);
        // Centred on the middle of the bodies' right ascensions and declinations.
        const double ra0 = sky::PlanetsCoords[10].rightAscension;
        double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
        for (int i = 0; i < kPlanetsShown; ++i) {
            const double ra = ra0 + std::remainder(sky::PlanetsCoords[i].rightAscension - ra0, 2 * M_PI);
            const double dec = sky::PlanetsCoords[i].declination;
            low[0] = std::min(low[0], ra), high[0] = std::max(high[0], ra);
            low[1] = std::min(low[1], dec), high[1] = std::max(high[1], dec);
        }
        sky->CentreRA = (low[0] + high[0]) / 2;
        sky->CentreDec = (low[1] + high[1]) / 2;
    } else {
        const double* e = sky::PlanetsCoords[2].apparentVector;
        const double n = std::hypot(e[0], e[1], e[2]), c = std::cos(M_PI / 3), si = std::sin(M_PI / 3);
        // Sunward, turned 60 degrees about the pole, and a little north.
        const double u[3] = {-(c * e[0] - si * e[1]) / n, -(si * e[0] + c * e[1]) / n, 0.2};
        double observer[3];
        for (int k = 0; k < 3; ++k) observer[k] = e[k] + 0.01 * u[k];
        PlaceObserver(s, observer);
        sky_host::DrawHostFrame(frame);
        // The Sun at the left edge.
        sky->CentreRA = sky::PlanetsCoords[10].rightAscension - M_PI * 0.9;
    }
    for (int i = 0; i < kPlanetsShown; ++i) {
        const double perFactor = std::sin(sky::PlanetsCoords[i].angularDiameter / 2) * sky->ZoomRadius;
        v.BodySizeFactor[i] =
            static_cast<uint16_t>(std::clamp(std::lround(std::ceil(kDiskRadius[i] / perFactor)), 1L, 65535L));
    }
    sky_host::DrawHostFrame(frame);
    for (auto _ : state) {
        sky_host::DrawHostFrame(frame);
        benchmark::DoNotOptimize(frame.bits);
    }
    int32_t smallest = 1 << 30, largest = 0, onScreen = 0;
    for (int i = 0; i < kPlanetsShown; ++i) {
        const ScreenCoordRecord& r = sky::ScrPlnCrd[i];
        onScreen += r.x >= 0 && r.x < 602 && r.y >= 0 && r.y < 433;
        smallest = std::min(smallest, r.radius), largest = std::max(largest, r.radius);
    }
    state.counters["zoom"] = sky->ZoomRadius;
    state.counters["smallest_radius"] = smallest;
    state.counters["largest_radius"] = largest;
    state.counters["pluto_radius"] = sky::ScrPlnCrd[8].radius;
    state.counters["on_screen"] = onScreen;
    state.counters["stars"] = static_cast<double>(sky::FrameCounters[sky::kStarsDrawn]);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    sky_host::EndHostFrame(frame);
}
void PlanetsFrame(benchmark::State& state) { PlanetsScene(state, true); }
void PlanetsFrameNearEarth(benchmark::State& state) { PlanetsScene(state, false); }
BENCHMARK(PlanetsFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlanetsFrameNearEarth)->Unit(benchmark::kMicrosecond);

// Both minor-body layers over the shipped catalogues, every filter open, after one whole
// frame has set the view: the drawing pass alone (the candidates kept), and with the
// candidates rebuilt in every frame as time tracking asks.
void MinorBodies(benchmark::State& state, uint16_t recompute) {
    InstallHost();
    sky_host::HostFrame frame;
    if (!sky_host::StartHostFrame(602, 433, &frame)) {
        state.SkipWithError("the sky library did not start");
        return;
    }
    SkyState* sky = GetSkyDataPtr();
    sky_host::LookAtOrion(sky);
    SkyViewPart& v = sky->View;
    v.ShowAsteroids = v.ShowComets = 1;
    for (auto& g : v.AsteroidGroupShown) g = 1;
    for (auto& k : v.CometKindShown) k = 1;
    v.AsteroidRangeLow = 0, v.AsteroidRangeHigh = 0x7FFFFFFF;
    v.AsteroidEccLow = 0, v.AsteroidEccHigh = 0x7FFFFFFF;
    v.CometRangeLow = 0, v.CometRangeHigh = 0x7FFFFFFF;
    v.CometInverseLow = 0, v.CometInverseHigh = 0x7FFFFFFF;
    sky->ZoomRadius = 3438;  // about a minute of arc a pixel
    sky_host::DrawHostFrame(frame);
    sky::SetupRasterContext(1);
    const sky::FixAngle ra = static_cast<sky::FixAngle>(sky->CentreRA * 1877410.807305);
    const sky::FixAngle dec = static_cast<sky::FixAngle>(sky->CentreDec * 1877410.807305);
    for (auto _ : state) {
        sky->Flags.RecomputeNeeded = recompute;
        sky::DrawMinorBodies(0, ra, dec);
        sky::DrawMinorBodies(1, ra, dec);
        benchmark::DoNotOptimize(sky::RasterContext.Bits);
    }
    state.counters["candidates"] = sky::AsteroidCatalogue.candidateCount + sky::CometCatalogue.candidateCount;
    state.counters["drawn"] = sky::AsteroidCatalogue.drawnCount + sky::CometCatalogue.drawnCount;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    sky_host::EndHostFrame(frame);
}
void MinorBodiesDrawing(benchmark::State& state) { MinorBodies(state, 0); }
void MinorBodiesRecomputed(benchmark::State& state) { MinorBodies(state, 1); }
BENCHMARK(MinorBodiesDrawing)->Unit(benchmark::kMicrosecond);
BENCHMARK(MinorBodiesRecomputed)->Unit(benchmark::kMicrosecond);

// The anchor: one copy of a 640 x 433 16-bit frame.
void FrameMemcpy(benchmark::State& state) {
    std::vector<uint16_t> from(640 * 433, 0x1234), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FrameMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
