// The panoramic view in a frame window of the headless display, over a room like the mission
// room (a cube of six faces of 6 x 6 polygons, one 256 x 256 texture a face): a drag step
// (the view rendered whole at 640 x 460 and copied into the window), a poll that advances
// one animated polygon and repaints what it changed, and a hotspot pick. Anchors in the same
// program: a copy of one 640 x 460 16-bit frame, and the trigonometry of one view ray.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "framework/anim3d_media.h"
#include "framework/pane_group.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/window.h"
#include "platform/win32/display.h"
#include "platform/win32/kernel.h"
#include "station/vr_view.h"
#include "testing/panorama_room.h"
#include "testing/temp_folder.h"

namespace {

constexpr int W = 640, H = 460;

std::string g_folder;
bool Resolve(const char* mediaPath, char* out) {
    std::string file = g_folder + "/" + (mediaPath[0] == ':' ? mediaPath + 1 : mediaPath);
    if (!std::filesystem::exists(file)) return false;
    std::snprintf(out, framework::kPathSize, "%s", win32::WindowsPath(file).c_str());
    return true;
}

scenewriter::Scene MissionRoomLike() {
    std::mt19937 random(11);
    std::vector<scenewriter::Texture> textures;
    for (int f = 0; f < 6; ++f) {
        std::vector<uint8_t> rgb(256 * 256 * 3);
        for (auto& c : rgb) c = static_cast<uint8_t>(random());
        scenewriter::Texture t;
        t.width = t.height = 256;
        t.jpeg = scenewriter::EncodeJpeg(256, 256, rgb, 85);
        textures.push_back(t);
    }
    scenewriter::Scene s;
    s.models = {testing_support::CubeRoom(6, std::move(textures))};
    scenewriter::Model& m = s.models[0];
    // One polygon of the face ahead plays four frames of 64 texel rows, 10 ms each, looping.
    for (auto& p : m.polygons) {
        const auto& v = m.vertices[static_cast<size_t>(p.vertices[0])];
        if (v.x != 100 || std::abs(v.y) > 40 || std::abs(v.z) > 40) continue;
        p.flags = scenewriter::kVisible | scenewriter::kAnimated | scenewriter::kLooping | scenewriter::kPlaying;
        p.animId = 1;
        p.frameCount = 4;
        p.frameDuration = 10;
        p.frameHeight = 64;
        break;
    }
    // Six hotspots side by side over rows 60-120, as the mission room has them.
    auto& h = m.hotspots;
    m.hasHotspots = true;
    h.width = 1024;
    h.height = 512;
    h.spansPerRow = 8;
    h.firstRow = 170;
    h.lastRow = 340;
    for (int row = 170; row <= 340; ++row) {
        std::vector<scenewriter::HotspotSpan> spans;
        for (int16_t k = 0; k < 6; ++k)
            spans.push_back({static_cast<int16_t>(100 + 150 * k), static_cast<int16_t>(200 + 150 * k),
                             static_cast<int16_t>(11 + k)});
        h.rows.push_back(spans);
    }
    return s;
}

struct Fixture {
    testing_support::TempFolder folder;
    win32::HWND desktop = nullptr;
    framework::Window* window = nullptr;
    framework::PaneGroup* root = nullptr;
    framework::Anim3DMedia media;
    station::VRView* view = nullptr;
    bool ready = false;
    const char* failure = nullptr;

    Fixture() {
        setenv("KV3_BACKEND", "headless", 1);
        failure = "no display";
        if (!win32::StartDisplay() || !win32::SetScreenMode(640, 480, 16)) return;
        failure = "no colour tables";
        if (!framework::SetupPalettes(nullptr)) return;
        failure = "no window";
        if (!framework::RegisterWindowClasses(nullptr)) return;
        desktop = win32::CreateWindow(framework::kDesktopClass, "", win32::WS_POPUP | win32::WS_VISIBLE, 0, 0, 640,
                                      480, nullptr, nullptr, nullptr, nullptr);
        failure = "no frame window";
        window = new framework::Window;
        if (!window->Create(framework::kFrameClass, "Main", win32::WS_CHILD | win32::WS_VISIBLE, 0, 0, 640, 480,
                            desktop, 1, nullptr, nullptr) ||
            !window->CreateBackBuffer())
            return;
        failure = nullptr;
        root = new framework::PaneGroup(0, window, nullptr, 0, 0, 640, 480);
        root->SetVisible(true, 0);
        root->SetEnabled(true, 0);
        window->SetRootPane(root);
        g_folder = folder.path();
        framework::SetMediaPathResolver(Resolve);
        folder.Write("ROOM.PVX", scenewriter::SceneBytes(MissionRoomLike()));
        media.SetName(":ROOM.PVX");
        failure = "the scene does not load";
        if (!media.Load()) return;
        view = new station::VRView(0, window, nullptr, 0, 20, W, H, -1);
        view->SetVisible(true, 0);
        view->SetEnabled(true, 0);
        root->AddChild(view);
        view->SetModel(&media);
        failure = "the view does not lay out";
        ready = view->Layout();
    }
};

// One window and view for the whole run: the display layer is started once.
Fixture& Shared() {
    static Fixture* fixture = new Fixture;
    return *fixture;
}

void BM_DragStep(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ready) {
        state.SkipWithError(f.failure);
        return;
    }
    f.view->dragging = true;
    f.view->anchorX = 320;
    f.view->anchorY = 230;
    int i = 0;
    for (auto _ : state) {
        framework::MouseEvent e{0, 0, 320 + ((++i & 1) ? 7 : -5), 233, 0, 1};
        f.view->OnMouseMove(e);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

void BM_AnimatedPoll(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ready) {
        state.SkipWithError(f.failure);
        return;
    }
    f.view->yaw = 0;
    f.view->Render();
    // Every reading of the clock moves it on by one frame of the animation.
    win32::SetSteppingClock(100000, 10);
    int64_t advanced = 0;
    int32_t frame = f.view->GetAnimationFrame(1);
    for (auto _ : state) {
        f.view->Poll();
        const int32_t now = f.view->GetAnimationFrame(1);
        advanced += now != frame;
        frame = now;
    }
    state.counters["advanced"] = static_cast<double>(advanced) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnimatedPoll)->Unit(benchmark::kMicrosecond);

void BM_PickHotspot(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ready) {
        state.SkipWithError(f.failure);
        return;
    }
    f.view->yaw = 0;
    f.view->pitch = 0;
    f.view->focal = 400;
    int i = 0, found = 0;
    for (auto _ : state) {
        i = (i + 37) % 600;
        f.view->PickHotspot(20 + i, 100 + i / 3);
        found += f.view->hoverHotspot != -1;
    }
    state.counters["on a hotspot"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PickHotspot)->Unit(benchmark::kNanosecond);

void BM_FrameCopy(benchmark::State& state) {
    std::vector<uint16_t> from(static_cast<size_t>(W) * H, 0x1234), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond);

// The ray of one pixel and its two angles, as a pick computes them.
void BM_RayAngles(benchmark::State& state) {
    double yaw = 0.3, pitch = 0.1, sum = 0;
    int i = 0;
    for (auto _ : state) {
        i = (i + 37) % 600;
        const double px = i - 320.0, py = i / 3 - 230.0, f = 400;
        yaw += 1e-6;
        const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
        const double Y = f * sp - py * cp, X = f * cy * cp + py * cy * sp + px * sy, Z = f * sy * cp + py * sy * sp - px * cy;
        sum += std::atan2(Z, X) + std::atan2(Y, std::sqrt(X * X + Z * Z));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RayAngles)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
