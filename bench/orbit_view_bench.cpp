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
#include "station/tests/orbit_scene.h"

namespace {

// 250 faces: a 36-sided hull (38), two end domes (2 x 72), a 48-sided ring (50), a block and
// two thin arms (6 + 12); ports 0.05 off the ends.
const char kModule[] =
    "clumpbegin\n"
    "  translate 0 -0.6 0\n  cylinder 1.2 0.3 0.3 36\n  sphere 0.3 3\n"
    "  translate 0 1.2 0\n  sphere 0.3 3\n"
    "  translate 0 -0.7 0\n  cylinder 0.2 0.4 0.4 48\n"
    "  block 1.6 0.05 0.4\n  cylinder 0.6 0.02 0.02 4\n  translate 0 -0.6 0\n  cylinder 0.6 0.02 0.02 4\n"
    "  clumpbegin\n    tag 1030\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 0.95 0 1\n  clumpend\n"
    "  clumpbegin\n    tag 1030\n    transform 1 0 0 0  0 -1 0 0  0 0 -1 0  0 -0.95 0 1\n  clumpend\n"
    "clumpend\n";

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
        auto& host = sky_host::TheHost();
        host = {};
        host.folders = {KV3_APP_DIR};
        SetCheckOnHDProc(sky_host::Open);
        SetCheckOnHDOpenDrawProc(sky_host::Open);
        SetCheckOnHDDrawProc(sky_host::Find);
        SetErrorHandlerProc(orbit_test::EphemerisError);
        SetErrorHandlerDrawProc(orbit_test::SkyError);
        const win32::RECT area{0, 47, 602, 480};
        win32::HDC dc = win32::GetDC(window->hwnd);
        const bool started = InitVestra(window->hwnd, dc, &area, 1) == 0;
        win32::ReleaseDC(window->hwnd, dc);
        if (!started) return;
        station::SkyLibraryStarted();
        view = new station::OrbitView(1, window, nullptr, 0, 47, 640, 433, 1);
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
    framework::Port& port = *f.window;
    port.BeginDraw();
    for (auto _ : state) {
        VestraSetJD(1, VestraGetJD(1) + 1.1574074074074074e-06);
        f.view->Draw(port, {0, 0, 640, 433});
    }
    port.EndDraw();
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
    framework::Port& port = *f.window;
    port.BeginDraw();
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
    port.EndDraw();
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
