// A full-screen 16-bit copy against memcpy of the same bytes, and the block dissolve.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "framework/ports.h"
#include "framework/transitions.h"

namespace {

using namespace win32;

// A 640 x 480 bitmap selected into its own memory DC, filled white. The bitmap takes its format
// from the screen DC, so SetScreenMode must run before a Surface is made; the benchmarks below set
// 16 bits first.
struct Surface {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previous;
    Surface() {
        HDC screen = GetScreenDC();
        bitmap = CreateCompatibleBitmap(screen, 640, 480);
        DeleteDC(screen);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, 640, 480, WHITENESS);
    }
    ~Surface() {
        // GDI does not delete a bitmap that is still selected into a DC, so the earlier object
        // goes back in before DeleteObject.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void CopyFullScreen(benchmark::State& state) {
    SetScreenMode(640, 480, 16);
    Surface source, destination;
    for (auto _ : state) {
        BitBlt(destination.dc, 0, 0, 640, 480, source.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    // Two bytes a pixel: 640 x 480 x 2 = 614,400 bytes an iteration, the same count as the memcpy
    // anchor, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * 640 * 480 * 2);
}
BENCHMARK(CopyFullScreen);

void MemcpyFullScreen(benchmark::State& state) {
    std::vector<uint8_t> a(640 * 480 * 2, 1), b(640 * 480 * 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480 * 2);
}
BENCHMARK(MemcpyFullScreen);

// One step of the dissolve: one 8 x 8 block.
void DissolveBlock(benchmark::State& state) {
    SetScreenMode(640, 480, 16);
    Surface source, destination;
    int i = 0;
    for (auto _ : state) {
        // Blocks go row by row, 80 to a row and 60 rows: i = 85 gives column 5, row 1, so the
        // block at (40, 8). After 4,800 steps the walk starts again at the top left.
        int column = i % 80, row = (i / 80) % 60;
        BitBlt(destination.dc, 8 * column, 8 * row, 8, 8, source.dc, 8 * column, 8 * row, SRCCOPY);
        ++i;
    }
}
BENCHMARK(DissolveBlock);

// The whole 640 x 480 dissolve: 4800 blocks.
void DissolveFullScreen(benchmark::State& state) {
    SetScreenMode(640, 480, 16);
    Surface source, destination;
    for (auto _ : state) framework::RunTransition(source.dc, destination.dc, 0, 0, 640, 480, 13, 1000);
}
BENCHMARK(DissolveFullScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
