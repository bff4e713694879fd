// The region map of a 640 x 433 work area with 20 irregular regions: the lookup run on every
// mouse move against a plain read of the bitmap's byte, the mask of the largest region
// against clearing as many bytes, and one highlight toggle against a plain copy of its box.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "framework/image_map_pane.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/window.h"
#include "platform/win32/display.h"
#include "platform/win32/kernel.h"

namespace {

using namespace framework;

// Makes one synthetic region map, writes it to a temporary bitmap file and times operations on it.
// TheMap builds it on first use and keeps it until the program exits; LoadedMap points media
// lookup at that file and loads it into a RegionMap. The lookup and mask benchmarks need no more
// than that, while the highlight and box copy also set up a Screen: a headless display, two
// windows and a Picture to copy from. Setup stays outside the timed loops, since a benchmark
// function may be entered several times with different iteration counts.
constexpr int W = 640, H = 433, kRegions = 20;

// Twenty cells around scattered seeds, their borders made wavy, with background gaps.
struct Map {
    std::vector<uint8_t> pixels;  // top row first
    int largest = 0;
    std::string path;

    // The fixed generator seed gives the same cells and the same largest region from run to run.
    // Slot 0 of area counts background pixels and slots 1 to 20 the regions, matching the byte
    // values in pixels.
    Map() : pixels(static_cast<size_t>(W) * H) {
        std::mt19937 random(7);
        std::vector<std::pair<double, double>> seeds;
        for (int i = 0; i < kRegions; ++i) seeds.push_back({random() % W, random() % H});
        std::vector<long> area(kRegions + 1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int best = 0;
                double bestD = 1e30;
                for (int i = 0; i < kRegions; ++i) {
                    double dx = x - seeds[i].first, dy = y - seeds[i].second;
                    // The wave shifts the squared distance by at most 900 either way, with a phase
                    // that depends on i, so the border between two cells bends. d may go below
                    // zero close to a seed; only the comparison matters.
                    double d = dx * dx + dy * dy + 900 * std::sin(x / 13.0 + i) * std::cos(y / 17.0 - i);
                    if (d < bestD) bestD = d, best = i + 1;
                }
                // About 2 pixels in 41 become background, along slanting lines: at y = 0, x = 0
                // gives 0 and x = 6 gives 42 % 41 = 1, both gaps, while x = 1 gives 7 and keeps
                // its region.
                uint8_t v = (x * 7 + y * 3) % 41 < 2 ? 0 : static_cast<uint8_t>(best);
                pixels[static_cast<size_t>(y) * W + x] = v;
                ++area[v];
            }
        for (int i = 1; i <= kRegions; ++i)
            if (area[i] > area[largest]) largest = i;
        // An 8-bit bottom-up bitmap file; 640 is a multiple of 4, so rows need no padding.
        path = (std::filesystem::temp_directory_path() / ("kv3-bench-map-" + std::to_string(getpid()) + ".bmp")).string();
        std::ofstream out(path, std::ios::binary);
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("BM", 2);
        // The comma operators keep the writes in header order. Pixels start at byte 14 + 40 + 1024
        // = 1078, and the file takes 1078 + 277120 = 278198 bytes.
        u32(14 + 40 + 1024 + W * H), u32(0), u32(14 + 40 + 1024);
        u32(40), u32(W), u32(H), u16(1), u16(8), u32(0), u32(W * H), u32(0), u32(0), u32(256), u32(0);
        for (int i = 0; i < 256; ++i) u32(static_cast<uint32_t>(i * 0x010101));
        // The positive height in the header means bottom-up rows, so the rows held top first go
        // out in reverse.
        for (int y = H - 1; y >= 0; --y) out.write(reinterpret_cast<const char*>(&pixels[static_cast<size_t>(y) * W]), W);
    }
    ~Map() { std::remove(path.c_str()); }
};

Map& TheMap() {
    static Map map;
    return map;
}

// Answers with the map's file whatever name is asked for. out must hold kPathSize bytes; a longer
// path is cut to fit.
bool ResolveToMap(const char*, char* out) {
    std::snprintf(out, kPathSize, "%s", win32::WindowsPath(TheMap().path).c_str());
    return true;
}

// The resolver is set before Load so that the made-up name leads to the temporary file. A failed
// load is only reported on stderr, and the new map is returned all the same.
RegionMap* LoadedMap() {
    SetMediaPathResolver(ResolveToMap);
    auto* map = new RegionMap(1);
    map->SetName(":MAP.BMP");
    if (!map->Load()) std::fprintf(stderr, "the map did not load\n");
    return map;
}

// The count is a power of two, so the callers' & 4095 wraps the index from 4095 to 0 without a
// division. The fixed seed gives the lookup and its anchor the same points in the same order.
std::vector<std::pair<int, int>> Points() {
    std::mt19937 random(11);
    std::vector<std::pair<int, int>> points(4096);
    for (auto& p : points) p = {static_cast<int>(random() % W), static_cast<int>(random() % H)};
    return points;
}

void RegionAtOnAMouseMove(benchmark::State& state) {
    RegionMap* map = LoadedMap();
    auto points = Points();
    size_t i = 0;
    for (auto _ : state) {
        auto [x, y] = points[i++ & 4095];
        benchmark::DoNotOptimize(map->RegionAt(x, y));
    }
    delete map;
}
BENCHMARK(RegionAtOnAMouseMove);

void BitmapByteAnchor(benchmark::State& state) {
    const auto& pixels = TheMap().pixels;
    auto points = Points();
    size_t i = 0;
    for (auto _ : state) {
        auto [x, y] = points[i++ & 4095];
        benchmark::DoNotOptimize(pixels[static_cast<size_t>(y) * W + x]);
    }
}
BENCHMARK(BitmapByteAnchor);

void MaskOfTheLargestRegion(benchmark::State& state) {
    RegionMap* map = LoadedMap();
    Rect box;
    for (auto _ : state) {
        // Each mask is freed inside the loop, so the time includes its allocation and release, and
        // memory does not grow with the iteration count.
        HGLOBAL mask = map->BuildRegionMask(TheMap().largest, box);
        benchmark::DoNotOptimize(mask);
        FreeHandle(mask);
    }
    delete map;
}
BENCHMARK(MaskOfTheLargestRegion)->Unit(benchmark::kMicrosecond);

void ClearMaskBytesAnchor(benchmark::State& state) {
    // 640 / 8 + 2 = 82 bytes a row, 35506 bytes in all. ClobberMemory keeps the compiler from
    // dropping the repeated clears.
    std::vector<uint8_t> bytes(static_cast<size_t>(W / 8 + 2) * H);
    for (auto _ : state) {
        std::memset(bytes.data(), 0, bytes.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ClearMaskBytesAnchor)->Unit(benchmark::kMicrosecond);

// The work area's picture: the normal image above the highlighted one.
struct Picture : TimedMedia {
    OffscreenPort image;
    // Drawing opened here stays open until the destructor, so the copies in between do not pay for
    // it. The highlighted twin of a source row sy is row sy + H.
    Picture() {
        image.Create(W, 2 * H);
        image.BeginDraw();
        image.FillRect({0, 0, W, H}, {0x2000, 0x8000, 0xC000});
        image.FillRect({0, H, W, 2 * H}, {0xFFFF, 0xE000, 0x4000});
    }
    ~Picture() override { image.EndDraw(); }
    bool Draw(Port& port, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, HGLOBAL mask) override {
        if (mask) image.CopyMasked(port, mask, x, y, w, h, sx, sy);
        else image.CopyTo(port, x, y, w, h, sx, sy);
        return true;
    }
};

struct Screen {
    Window window;
    // Members are built before the constructor's body and destroyed after the destructor's, so the
    // picture is painted before StartDisplay and closed after StopDisplay.
    Picture picture;
    Screen() {
        setenv("KV3_BACKEND", "headless", 1);
        win32::StartDisplay();
        win32::SetScreenMode(640, 480, 16);
        RegisterWindowClasses(nullptr);
        desktopWindow = win32::CreateWindow(kDesktopClass, "", win32::WS_POPUP | win32::WS_VISIBLE, 0, 0, 640, 480,
                                            nullptr, nullptr, nullptr, nullptr);
        window.Create(kFrameClass, "Main", win32::WS_CHILD | win32::WS_VISIBLE, 0, 0, 640, 480, desktopWindow, 1,
                      nullptr, nullptr);
        window.Update();
    }
    // Undoes the setup in reverse: the child window before its parent, the classes once no window
    // uses them, the display last. Clearing desktopWindow leaves no stale handle for the next
    // Screen.
    ~Screen() {
        win32::DestroyWindow(window.hwnd);
        win32::DestroyWindow(desktopWindow);
        desktopWindow = nullptr;
        UnregisterWindowClasses(nullptr);
        win32::StopDisplay();
    }
};

// Turning the highlight on (the masked copy of the region's box) and off (a plain copy).
void HighlightToggle(benchmark::State& state) {
    const bool on = state.range(0) != 0;
    Screen screen;
    // The pane starts at row 47, and 47 + 433 = 480 brings it exactly to the window's bottom edge.
    ImageMapPane pane(1, &screen.window, nullptr, 0, 47, W, H, -1, false);
    pane.SetMedia(&screen.picture, 0, 0);
    pane.SetRegionMap(LoadedMap());
    pane.SelectRegion(TheMap().largest);
    const Rect& box = pane.regionBox;
    state.SetLabel(std::string(on ? "on, " : "off, ") + std::to_string(box.right - box.left) + " x " +
                   std::to_string(box.bottom - box.top));
    // Each iteration asks for the same state instead of alternating, so the two registered
    // arguments time on and off separately.
    for (auto _ : state) pane.ShowHighlight(on);
    pane.SelectRegion(0);
    pane.ClearMedia();
}
BENCHMARK(HighlightToggle)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BoxCopyAnchor(benchmark::State& state) {
    Screen screen;
    RegionMap* map = LoadedMap();
    Rect box;
    // Only the box is wanted here, so the mask is released at once. The loop then copies from the
    // normal half, adding the pane's offset of 47 to the target row: a box top of 100 lands on
    // window row 147.
    FreeHandle(map->BuildRegionMask(TheMap().largest, box));
    screen.window.BeginDraw();
    for (auto _ : state)
        screen.picture.Draw(screen.window, box.left, box.top + 47, box.right - box.left, box.bottom - box.top, box.left,
                            box.top, nullptr);
    screen.window.EndDraw();
    delete map;
}
BENCHMARK(BoxCopyAnchor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
