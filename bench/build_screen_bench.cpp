// The construction screen's work on a station of 20 modules of about 250 faces each, on the
// headless display: a module view drawn into the window (640 x 433 as the work area's, 410 x
// 414 as the screen's station view), a drag step (a turn and a redraw) and an add (a copy
// docked on a side port and tested against the whole station, through the screen's own
// docking). Anchors in the same program: the engine's bare render of the same scene into its
// camera at both sizes, and 20 engine copies of the module clump.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/pane_group.h"
#include "framework/report.h"
#include "framework/window.h"
#include "platform/win32/display.h"
#include "platform/win32/kernel.h"
#include "station/build_screen.h"
#include "station/catalogue.h"
#include "station/module_view.h"
#include "station/render_library.h"
#include "station/station_services.h"
#include "testing/temp_folder.h"
#include "tools/shapes/shape_writer.h"

namespace {

// About 250 faces: two 36-sided hulls, a 48-sided ring, a 100-sided cap, a thin arm and a
// panel; ports 0.05 off the ends and off one side.
shapes::Module Module() {
    shapes::Module m;
    auto cylinder = [&](double y, double height, double radius, int sides) {
        shapes::Body b;
        b.kind = shapes::Body::kCylinder;
        b.at = {0, y, 0};
        b.size = {height, radius, static_cast<double>(sides)};
        m.bodies.push_back(b);
    };
    cylinder(-0.6, 1.2, 0.3, 36);
    cylinder(-0.1, 0.2, 0.4, 48);
    cylinder(-0.6, 1.2, 0.25, 36);
    cylinder(-0.6, 1.2, 0.02, 4);
    cylinder(0.5, 0.1, 0.2, 100);
    shapes::Body panel;
    panel.size = {0.4, 0.05, 1.6};
    panel.colour = {0.2, 0.3, 0.8};
    m.bodies.push_back(panel);
    m.ports = {{1030, {0, 0.65, 0}, {0, 1, 0}}, {1030, {0, -0.65, 0}, {0, -1, 0}}, {1030, {0.45, 0, 0}, {1, 0, 0}}};
    return m;
}

struct Services : station::StationServices {
    station::StationModel model;
    station::StationModel& Model() override { return model; }
    int32_t ShowAlert(int32_t) override { return 0; }
    station::RenderView* WorkAreaView() override { return nullptr; }
    int32_t DisplayDepth() override { return 16; }
};

// The display, a frame window with a root group, the engine, and a station of 20 modules: a
// spine of 11, each docked by its bottom port on the top port of the one before, and one
// module on the side port of each of the spine's first nine.
struct Bench {
    testing_support::TempFolder folder;
    Services services;
    framework::Window window;
    framework::PaneGroup* root = nullptr;
    int faces = 0;
    station::StationNode* spineEnd = nullptr;  // its side port is free

    Bench() {
        setenv("KV3_BACKEND", "headless", 1);
        win32::StartDisplay();
        win32::SetScreenMode(640, 480, 16);
        framework::SetupPalettes(nullptr);
        framework::RegisterWindowClasses(nullptr);
        framework::desktopWindow = win32::CreateWindow(framework::kDesktopClass, "", win32::WS_POPUP | win32::WS_VISIBLE,
                                                       0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        window.Create(framework::kFrameClass, "Main", win32::WS_CHILD | win32::WS_VISIBLE, 0, 0, 640, 480,
                      framework::desktopWindow, 1, nullptr, nullptr);
        window.CreateBackBuffer();
        root = new framework::PaneGroup(0, &window, nullptr, 0, 0, 640, 480);
        root->SetVisible(true, 0);
        window.SetRootPane(root);
        station::OpenRenderWare();
        std::string text, error;
        shapes::WriteModule(Module(), text, error);
        folder.Write("MODULE.SHP", text);
        station::StationModel& model = services.model;
        model.catalogue.reset(new station::ModuleInstance[1]);
        model.catalogue[0].descriptor = station::CreateModuleDescriptor(
            "M", "MODULE.SHP", "", "NONE", "", (win32::WindowsPath(folder.path()) + "\\").c_str());
        model.catalogue[0].Load(model.catalogue[0].descriptor);
        model.moduleCount = 1;
        model.tree = station::StationTree::CreateHolder();
        std::vector<station::StationNode*> spine{station::AddModuleNode(model.tree, nullptr)};
        model.catalogue[0].CopyTo(station::NodeModule(spine[0]));
        for (int i = 1; i < 20; ++i) {
            // The top port of the spine's last module, then the side ports of the spine's first nine.
            station::StationNode* parent = i < 11 ? spine.back() : spine[static_cast<size_t>(i - 11)];
            station::StationNode* node = station::AddModuleNode(model.tree, parent);
            model.catalogue[0].CopyTo(station::NodeModule(node));
            station::NodeModule(node)->AlignPorts(station::NodeModule(parent), 1, i < 11 ? 0 : 2);
            if (i < 11) spine.push_back(node);
        }
        spineEnd = spine.back();
        faces = 20 * RwGetClumpNumPolygons(model.catalogue[0].portSet.clump);
        station::SetServices(&services);
    }
    ~Bench() {
        station::SetServices(nullptr);
        window.DeleteRootPane();
        station::FreeStationModules(services.model.tree, services.model.tree->first, 0);
        framework::FreePtr(services.model.catalogue[0].descriptor);
        services.model.catalogue.reset();
        station::CloseRenderWare();
        win32::DestroyWindow(window.hwnd);
        win32::DestroyWindow(framework::desktopWindow);
        framework::desktopWindow = nullptr;
        framework::UnregisterWindowClasses(nullptr);
        win32::StopDisplay();
    }
    RwClump* Root() { return station::NodeModule(services.model.tree->first)->portSet.clump; }
    // A module view of the station in the window, as the screens lay it out.
    station::ModuleView* View(int width, int height) {
        auto* view = new station::ModuleView(1, &window, nullptr, 0, 480 - height, width, height, -1);
        view->SetVisible(true, 0);
        root->AddChild(view);
        view->Layout();
        view->SetModel(Root());
        // Turned as the view turns it, but with the middle of the station on the view's axis
        // at its radius, where a user brings it to work on it.
        RwV3d low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
        station::ForClumpHierarchy(Root(), [&](RwClump* c) {
            RwV3d l{}, h{};
            RwGetClumpWorldBBox(c, &l, &h);
            low = {std::min(low.x, l.x), std::min(low.y, l.y), std::min(low.z, l.z)};
            high = {std::max(high.x, h.x), std::max(high.y, h.y), std::max(high.z, h.z)};
        });
        RwMatrix4d* move = RwCreateMatrix();
        RwTranslateMatrix(move, -(low.x + high.x) / 2, -(low.y + high.y) / 2, 3 - view->modelRadius - (low.z + high.z) / 2,
                          rwREPLACE);
        RwTransformClump(Root(), move, rwPOSTCONCAT);
        RwDestroyMatrix(move);
        return view;
    }
    void Drop(station::ModuleView* view) {
        root->RemoveChild(view);
        delete view;
    }
};

Bench* bench = nullptr;  // made on first use, gone before the framework's own statics
Bench& TheBench() {
    if (!bench) bench = new Bench;
    return *bench;
}

void ModuleViewDraw(benchmark::State& state) {
    Bench& b = TheBench();
    station::ModuleView* view = b.View(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) view->DrawToWindow(nullptr);
    state.counters["faces"] = b.faces;
    // How much of the view the station covers, so that the figure means something.
    auto* pixels = static_cast<const uint16_t*>(RwGetRasterPixels(RwGetCameraRaster(view->camera)));
    int covered = 0;
    for (int i = 0, n = view->Width() * view->Height(); i < n; ++i) covered += pixels[i] != 0;
    state.counters["covered"] = covered / static_cast<double>(view->Width() * view->Height());
    b.Drop(view);
}
BENCHMARK(ModuleViewDraw)->Args({640, 433})->Args({410, 414})->Unit(benchmark::kMillisecond);

// The engine alone: the same scene rendered into the camera's raster, nothing shown.
void BareRenderAnchor(benchmark::State& state) {
    Bench& b = TheBench();
    station::ModuleView* view = b.View(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        RwBeginCameraUpdate(view->camera, nullptr);
        RwClearCameraViewport(view->camera);
        RwRenderScene(view->scene);
        RwEndCameraUpdate(view->camera);
        benchmark::DoNotOptimize(RwGetRasterPixels(RwGetCameraRaster(view->camera)));
    }
    b.Drop(view);
}
BENCHMARK(BareRenderAnchor)->Args({640, 433})->Args({410, 414})->Unit(benchmark::kMillisecond);

// One step of a drag on the station view: the station turns by a few degrees and is drawn.
void DragStep(benchmark::State& state) {
    Bench& b = TheBench();
    station::ModuleView* view = b.View(410, 414);
    view->dragging = 1;
    view->dragMode = station::kDragRotate;
    view->lastX = 200;
    view->lastY = 200;
    int step = 0;
    for (auto _ : state) {
        framework::MouseEvent move{0, 0, 200 + ((++step & 1) ? 5 : 0), 200, 0, 1};
        view->OnMouseMove(move);
    }
    view->dragging = 0;
    view->dragMode = station::kDragNone;
    b.Drop(view);
}
BENCHMARK(DragStep)->Unit(benchmark::kMillisecond);

// The screen's add: a copy of the module docked on the side port of the spine's last and tested
// against the station; the docking is taken back outside the timing.
void AddWithCollisionTest(benchmark::State& state) {
    Bench& b = TheBench();
    station::BuildScreen screen;
    station::ModuleInstance* prototype = &b.services.model.catalogue[0];
    station::ModuleInstance* target = station::NodeModule(b.spineEnd);
    auto marker = [](station::ModuleInstance* m, int slot) -> RwClump* {
        for (RwClump* c = RwGetFirstChildClump(m->portSet.clump); c; c = RwGetNextClump(c))
            if (RwGetClumpTag(c) == station::kPortMarkerTag && station::ModuleOfClump(c) == m->portSet.ports[slot])
                return c;
        return nullptr;
    };
    int docked = 0;
    for (auto _ : state) {
        screen.previewMarker = marker(prototype, 1);
        screen.stationMarker = marker(target, 2);
        if (!screen.Dock()) state.SkipWithError("the docking failed");
        state.PauseTiming();
        station::StationNode* added = b.spineEnd->firstChild;
        if (added && station::NodeModule(added)->state == 10) {
            ++docked;
            target->Undock(2);
            b.services.model.FreeStationModules(added, added->depth);
        }
        state.ResumeTiming();
    }
    screen.previewMarker = screen.stationMarker = nullptr;
    state.counters["docked"] = benchmark::Counter(docked, benchmark::Counter::kAvgIterations);
}
BENCHMARK(AddWithCollisionTest)->Unit(benchmark::kMillisecond);

void TwentyClumpCopiesAnchor(benchmark::State& state) {
    Bench& b = TheBench();
    RwClump* module = b.services.model.catalogue[0].portSet.clump;
    for (auto _ : state)
        for (int i = 0; i < 20; ++i) RwDestroyClump(RwDuplicateClump(module));
}
BENCHMARK(TwentyClumpCopiesAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete bench;
    return 0;
}
