// One frame of the orbit view, 640 x 433 on a 16-bit display, at a fixed date: the sky's clock
// step, the sky's view of the camera and its frame into the camera raster, the close-orbit
// answer, the Earth at focal length 800, the station, the show. A station of one module of
// about 250 faces (the default station's size) and one of 20; the sky, the Earth and the
// station each on their own for their shares. The anchor: one copy of a 640 x 433 16-bit frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/pane_group.h"
#include "framework/window.h"
#include "platform/win32/display.h"
#include "station/orbit_view.h"
#include "station/render_library.h"
#include "bench/module_shape.h"
#include "station/tests/orbit_scene.h"

namespace {

using bench_station::kModule;

// The orbit screen's view over a station of `modules`, the sky started at a fixed date.
struct OrbitFrame {
    testing_support::TempFolder windows, media, shapes;
    orbit_test::FakeServices services;
    win32::HWND desktop = nullptr;
    framework::Window* window = nullptr;
    station::RenderView* work = nullptr;
    station::OrbitView* view = nullptr;
    station::ModuleInstance type;
    bool ok = false;

    explicit OrbitFrame(int modules) {
        setenv("KV3_BACKEND", "headless", 1);
        setenv("KV3_WINDIR", windows.path().c_str(), 1);
        setenv("KV3_HEADLESS_CLOCK", "2025-03-20 21:30", 1);
        if (!win32::StartDisplay() || !framework::RegisterWindowClasses(nullptr)) return;
        desktop = win32::CreateWindow(framework::kDesktopClass, "", win32::WS_POPUP | win32::WS_VISIBLE, 0, 0, 640,
                                      480, nullptr, nullptr, nullptr, nullptr);
        window = new framework::Window;
        if (!window->Create(framework::kFrameClass, "Main", win32::WS_CHILD | win32::WS_VISIBLE, 0, 0, 640, 480,
                            desktop, 1, nullptr, nullptr))
            return;
        window->CreateBackBuffer();
        if (!station::OpenRenderWare() || !framework::SetupPalettes(nullptr)) return;
        orbit_test::Media() = &media;
        framework::SetMediaPathResolver(orbit_test::ResolveMedia);
        media.Write("MEDIA/EARTH.PVX", orbit_test::EarthScene());
        shapes.Write("MODULE.SHP", kModule);
        const std::string root = win32::WindowsPath(shapes.path()) + "\\";
        descriptor = station::CreateModuleDescriptor("M", "MODULE.SHP", "", "NONE", "", root.c_str());
        if (!type.Load(descriptor)) return;
        services.model.tree = station::StationTree::CreateHolder();
        station::StationNode* parent = station::AddModuleNode(services.model.tree, nullptr);
        type.CopyTo(station::NodeModule(parent));
        for (int i = 1; i < modules; ++i) {
            station::StationNode* node = station::AddModuleNode(services.model.tree, parent);
            type.CopyTo(station::NodeModule(node));
            station::NodeModule(node)->AlignPorts(station::NodeModule(parent), 1, 0);
            parent = node;
        }
        work = new station::RenderView(7, window, nullptr, 0, 47, 640, 433, -1);
        if (!work->Layout()) return;
        services.view = work;
        station::SetServices(&services);
        if (!orbit_test::StartSkyOver(window->hwnd, true)) return;
        station::skySyncRegistered = 0;  // a new start of the library: the station's orbit again
        view = new station::OrbitView(1, window, nullptr, 0, 47, 640, 433, 1);
        view->SetVisible(true, 0);
        view->SetEnabled(true, 0);
        ok = view->Layout();
        view->DrawToWindow(nullptr);  // the station's orbit registered, the first frame's blocks made
    }
    ~OrbitFrame() {
        delete view;
        DisposeVestra();
        station::SkyLibraryDisposed();
        station::OrbitView::ReleaseSavedPose();
        station::SetServices(nullptr);
        delete work;
        delete window;
        if (services.model.tree) services.model.FreeStationModules(services.model.tree->first, 0);
        type.Free();
        if (descriptor) framework::FreePtr(descriptor);
        if (desktop) win32::DestroyWindow(desktop);
        framework::UnregisterWindowClasses(nullptr);
        station::CloseRenderWare();
        framework::SetMediaPathResolver(nullptr);
        win32::StopDisplay();
    }
    station::ModuleDescriptor* descriptor = nullptr;
};

// The whole frame as a poll step draws it.
void BM_OrbitFrame(benchmark::State& state) {
    OrbitFrame f(static_cast<int>(state.range(0)));
    if (!f.ok) {
        state.SkipWithError("no orbit view: the sky's data or the engine is missing");
        return;
    }
    // Every poll finds 100 ms gone: it steps the sky's clock and draws the frame into the window.
    win32::SetSteppingClock(0, 100);
    f.view->Poll();
    for (auto _ : state) f.view->Poll();
    win32::SetRealClock();
    CloseOrbitParams params{};
    VestraGetCloseOrbitParams(&params);
    state.counters["modules"] = static_cast<double>(state.range(0));
    state.counters["earth_radius_px"] = params.radius;
}

// The parts of a frame on their own.
enum Part { kSky, kEarth, kStation };

void BM_OrbitFramePart(benchmark::State& state) {
    OrbitFrame f(static_cast<int>(state.range(1)));
    if (!f.ok) {
        state.SkipWithError("no orbit view: the sky's data or the engine is missing");
        return;
    }
    framework::Port& port = *f.window;  // the window's back buffer
    RwCamera* camera = f.work->camera;
    const Part part = static_cast<Part>(state.range(0));
    CloseOrbitParams params{};
    for (auto _ : state) {
        RwBeginCameraUpdate(camera, f.window->hwnd);
        switch (part) {
        case kSky:
            VestraSetJD(1, VestraGetJD(1) + 1.1574074074074074e-06);
            station::SkyDraw(f.window, port, f.work);
            break;
        case kEarth: {
            VestraGetCloseOrbitParams(&params);
            RwRaster* r = RwGetCameraRaster(camera);
            SurfaceDesc surface{RwGetRasterWidth(r), RwGetRasterHeight(r), RwGetRasterStride(r), RwGetRasterDepth(r),
                                0, framework::mainColorTable.Entries(), RwGetRasterPixels(r)};
            f.view->earth->MarkAllDirty();
            framework::Rect changed{};
            f.view->earth->DrawModel(surface, station::kEarthFocalLength, &changed);
            break;
        }
        case kStation:
            RwRenderScene(f.work->scene);
            break;
        }
        RwEndCameraUpdate(camera);
        if (part == kStation) RwShowCameraImage(camera, port.dc);
    }
    state.counters["earth_radius_px"] = params.radius;
}

void BM_FrameMemcpy(benchmark::State& state) {
    std::vector<uint16_t> from(640 * 433, 0x1234), to(640 * 433);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrbitFrame)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbitFramePart)
    ->ArgNames({"part", "modules"})
    ->Args({kSky, 1})
    ->Args({kEarth, 1})
    ->Args({kStation, 1})
    ->Args({kStation, 20})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
