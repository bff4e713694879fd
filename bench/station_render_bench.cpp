// One frame of a station of 20 modules of about 250 faces each, 640 x 433, 16-bit, lit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/renderware/rwl20.h"

namespace {

// 250 faces: a 36-sided hull (38 faces), two end domes (2 x 72), a 48-sided ring (50), a
// block and two thin 4-sided arms (6 + 12).
RwClump* Module() {
    RwModelBegin();
    RwClumpBegin();
    RwSetSurfaceColor(0.85f, 0.85f, 0.8f);
    RwSetSurface(0.25f, 0.75f, 0.3f);
    RwSetSurfaceLightSampling(rwVERTEX);
    RwTranslateCTM(0, -0.6f, 0);
    RwCylinder(1.2f, 0.3f, 0.3f, 36);
    RwSphere(0.3f, 3);
    RwTranslateCTM(0, 1.2f, 0);
    RwSphere(0.3f, 3);
    RwTranslateCTM(0, -0.7f, 0);
    RwCylinder(0.2f, 0.4f, 0.4f, 48);
    RwSetSurfaceLightSampling(rwFACET);
    RwSetSurfaceColor(0.2f, 0.3f, 0.8f);
    RwBlock(1.6f, 0.05f, 0.4f);
    RwCylinder(0.6f, 0.02f, 0.02f, 4);
    RwTranslateCTM(0, -0.6f, 0);
    RwCylinder(0.6f, 0.02f, 0.02f, 4);
    RwClump* c = RwClumpEnd();
    RwModelEnd();
    return c;
}

void BM_StationFrame(benchmark::State& state) {
    RwOpen("MSWindows", nullptr);
    RwCamera* camera = RwCreateCamera(640, 433, nullptr);
    RwSetCameraViewwindow(camera, 0.4f, 0.4f * 433 / 640);
    RwMatrix4d* m = RwCreateMatrix();
    RwScaleMatrix(m, -1, 1, 1, rwREPLACE);
    RwTranslateMatrix(m, 0, 0, 3, rwPOSTCONCAT);
    RwTransformCamera(camera, m, rwREPLACE);
    RwScene* scene = RwCreateScene();
    RwAddLightToScene(scene, RwCreateLight(rwDIRECTIONAL, -0.5f, 0, -1, 1.0f));
    // A root module with a tree of 19 docked under it, laid out in a 5 x 4 grid.
    std::vector<RwClump*> modules;
    int faces = 0;
    for (int i = 0; i < 20; ++i) {
        RwClump* c = Module();
        faces += RwGetClumpNumPolygons(c);
        RwRotateMatrix(m, 1, 0.3f, 0.2f, 20.0f * i, rwREPLACE);
        RwTranslateMatrix(m, (i % 5 - 2) * 1.3f, (i / 5 - 1.5f) * 1.1f, 0, rwPOSTCONCAT);
        RwTransformClump(c, m, rwREPLACE);
        if (i == 0)
            RwAddClumpToScene(scene, c);
        else
            RwAddChildToClump(modules[0], c);
        modules.push_back(c);
    }
    RwVCMoveCamera(camera, 0, 0, -3.5f);
    for (auto _ : state) {
        RwBeginCameraUpdate(camera, nullptr);
        RwClearCameraViewport(camera);
        RwRenderScene(scene);
        RwEndCameraUpdate(camera);
        benchmark::DoNotOptimize(RwGetRasterPixels(RwGetCameraRaster(camera)));
    }
    // How much of the image the station covers, so that the figure means something.
    auto* pixels = static_cast<const uint16_t*>(RwGetRasterPixels(RwGetCameraRaster(camera)));
    int covered = 0;
    for (int i = 0; i < 640 * 433; ++i) covered += pixels[i] != 0;
    state.counters["faces"] = faces;
    state.counters["covered"] = covered / (640.0 * 433.0);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    RwDestroyClump(modules[0]);
    RwDestroyScene(scene);
    RwDestroyCamera(camera);
    RwDestroyMatrix(m);
    RwClose();
}
// The anchor: one copy of a 640 x 433 16-bit frame.
void BM_FrameMemcpy(benchmark::State& state) {
    std::vector<uint16_t> from(640 * 433, 0x1234), to(640 * 433);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StationFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
