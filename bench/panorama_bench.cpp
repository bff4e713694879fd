// A full redraw of a panorama room into a 640 x 433 16-bit raster, against a memcpy of the
// same frame. The room is a cube of six faces around the eye, each face 6 x 6 polygons with
// one 256 x 256 texture per face.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "modelrender/kx3dr.h"
#include "modelrender/span_fillers.h"
#include "platform/win32/kernel.h"
#include "platform/winmm/mmio.h"
#include "testing/temp_folder.h"
#include "tools/scenewriter/scene_writer.h"

namespace {

constexpr int W = 640, H = 433, kCells = 6;

// Builds a closed cube of side 200 about the origin: 6 faces of 36 cells give 216 polygons. Each
// cell pushes four vertices of its own, 864 in all, so a cell's indices follow from where it
// starts and neighbours share none.
scenewriter::Scene Room() {
    using namespace scenewriter;
    Model m;
    // The fixed seed gives the same noise textures on every run, so timings of different runs draw
    // the same pixels.
    std::mt19937 random(7);
    // Each face: an origin corner and two edge vectors spanning it.
    struct Face {
        double o[3], a[3], b[3];
    } faces[] = {
        {{-100, -100, -100}, {200, 0, 0}, {0, 200, 0}}, {{-100, -100, 100}, {200, 0, 0}, {0, 200, 0}},
        {{-100, -100, -100}, {0, 0, 200}, {0, 200, 0}}, {{100, -100, -100}, {0, 0, 200}, {0, 200, 0}},
        {{-100, -100, -100}, {200, 0, 0}, {0, 0, 200}}, {{-100, 100, -100}, {200, 0, 0}, {0, 0, 200}},
    };
    for (int f = 0; f < 6; ++f) {
        std::vector<uint8_t> rgb(256 * 256 * 3);
        for (auto& c : rgb) c = static_cast<uint8_t>(random());
        Texture t;
        // Polygons name their texture by this id, not by its place in the list, so it must match
        // the textureId set below.
        t.id = f + 1;
        t.width = t.height = 256;
        t.jpeg = EncodeJpeg(256, 256, rgb, 85);
        m.textures.push_back(t);
        const Face& F = faces[f];
        for (int i = 0; i < kCells; ++i) {
            for (int j = 0; j < kCells; ++j) {
                // Taken before the four corners are pushed, so base to base + 3 are this cell's
                // own vertices.
                const int32_t base = static_cast<int32_t>(m.vertices.size());
                const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (const auto& c : corners) {
                    // s runs along edge a and r along edge b, both from 0 to 1. On the first face,
                    // i = 2, j = 3 and corner {1, 0} give s = 3/6 and r = 3/6, the face's middle
                    // (0, 0, -100); i = 5 with c[0] = 1 gives s = 1, the far edge.
                    const double s = (i + c[0]) / kCells, r = (j + c[1]) / kCells;
                    m.vertices.push_back({F.o[0] + s * F.a[0] + r * F.b[0], F.o[1] + s * F.a[1] + r * F.b[1],
                                          F.o[2] + s * F.a[2] + r * F.b[2]});
                }
                Polygon p;
                p.textureId = f + 1;
                p.vertices = {base, base + 1, base + 2, base + 3};
                // Integer division, but a cell's end is computed just as its neighbour's start, so
                // no texels are skipped: columns run 0 to 42, 42 to 85, up to 212 to 255. The last
                // value stays inside the 256-texel texture.
                const int32_t u0 = i * 255 / kCells, u1 = (i + 1) * 255 / kCells;
                const int32_t v0 = j * 255 / kCells, v1 = (j + 1) * 255 / kCells;
                // Each reference ties a corner of the polygon to a texel. Three corners fix the
                // flat mapping, so corner 2 has none.
                p.ref[0] = {0, u0, v0};
                p.ref[1] = {1, u1, v0};
                p.ref[2] = {3, u0, v1};
                // Seen from the centre the face must turn its front to the eye.
                const Vertex& a = m.vertices[base];
                // The three points tested are the corners used by the references: 0, 1 and 3.
                const Vertex& b = m.vertices[base + 1];
                const Vertex& c = m.vertices[base + 3];
                // The triple product a . (b x c) tells which way the corners turn as seen from the
                // origin. The first cell at z = -100 gives about -111111 and keeps its order; the
                // same cell at z = 100 gives +111111 and is swapped.
                const double det = a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
                                   a.z * (b.x * c.y - b.y * c.x);
                // Only the references change places. Each keeps its own corner and texel, so the
                // picture on the face stays the same while the winding turns round.
                if (det > 0) std::swap(p.ref[1], p.ref[2]);
                m.polygons.push_back(p);
            }
        }
    }
    Scene scene;
    scene.models.push_back(m);
    return scene;
}

// Owns the scene file, the model's memory block and the raster for one run. The folder is declared
// first and so removed last, after the destructor has closed the file in it.
struct Fixture {
    testing_support::TempFolder dir;
    win32::HMMIO file = nullptr;
    win32::HGLOBAL block = nullptr;
    std::vector<uint16_t> raster = std::vector<uint16_t>(static_cast<size_t>(W) * H);
    // The stride is in bytes, 640 * 2 = 1280. The pixel pointer is filled in by the constructor,
    // and the raster must not be resized afterwards, or the pointer would dangle.
    SurfaceDesc surface{W, H, W * 2, 16, 0, nullptr, nullptr};
    double view[12];

    Fixture() {
        std::vector<scenewriter::ModelPlace> places;
        std::string bytes = scenewriter::SceneBytes(Room(), &places);
        dir.Write("ROOM.PVX", bytes);
        file = win32::mmioOpen(win32::WindowsPath(dir / "ROOM.PVX").c_str(), nullptr,
                               win32::MMIO_READ | win32::MMIO_ALLOCBUF);
        // The length of the polygon data is stored in the four bytes just before it; memcpy reads
        // them without relying on alignment.
        uint32_t size;
        std::memcpy(&size, bytes.data() + places[0].polyData - 4, 4);
        block = win32::GlobalAlloc(win32::GHND, size);
        std::memcpy(win32::GlobalLock(block), bytes.data() + places[0].polyData, size);
        win32::GlobalUnlock(block);
        // The file stays open after this call: the textures are decoded only at the first draw.
        kx3dInitData(block, 0, file, static_cast<int32_t>(places[0].imageData));
        surface.bits = raster.data();
        // Turned 0.4 rad about y and tilted 0.2 rad: three faces in view.
        const double cy = std::cos(0.4), sy = std::sin(0.4), cx = std::cos(0.2), sx = std::sin(0.2);
        // Three rows of a rotation, each followed by a zero offset, so the eye stays at the centre
        // of the cube.
        const double m[12] = {cy, 0, sy, 0, sx * sy, cx, -sx * cy, 0, -cx * sy, sx, cx * cy, 0};
        std::memcpy(view, m, sizeof view);
    }
    ~Fixture() {
        // The renderer lets go of the block before it is freed, and the file is closed last.
        kx3dShutData(block);
        win32::GlobalFree(block);
        win32::mmioClose(file, 0);
    }
};

// Argument 1: the pair the processor check picks; 0: the plain pair; 4: the MMX pair's quotients
// four lanes at a time, as on processors without 256-bit vectors.
void BM_FullRedraw(benchmark::State& state) {
    // The choice of fillers and the lane limit outlast this function, so both are set for every
    // argument before anything is drawn. Arguments 1 and 4 choose the same way and differ only in
    // the limit, 8 or 4.
    if (state.range(0)) {
        kx3d::SelectSpanFillers();
    } else {
        kx3d::ForceSpanFillers(false);
    }
    kx3d::LimitSpanLanes(state.range(0) == 4 ? 4 : 8);
    Fixture f;
    kx3dMarkAllDirty(f.block);
    kx3dDrawModel(f.block, &f.surface, f.view, 400.0, nullptr);  // decodes the textures
    // The room must fill the frame, or the figure means nothing.
    std::fill(f.raster.begin(), f.raster.end(), 0);
    kx3dMarkAllDirty(f.block);
    kx3dDrawModel(f.block, &f.surface, f.view, 400.0, nullptr);
    // A texel that comes out as 0 counts as unpainted, so a filled frame can read slightly below
    // 1.
    const auto painted = std::count_if(f.raster.begin(), f.raster.end(), [](uint16_t p) { return p != 0; });
    state.counters["painted"] = static_cast<double>(painted) / static_cast<double>(f.raster.size());
    framework::Rect box{};
    for (auto _ : state) {
        // Marked again on each pass, so that every iteration redraws the whole frame and not just
        // what changed.
        kx3dMarkAllDirty(f.block);
        kx3dDrawModel(f.block, &f.surface, f.view, 400.0, &box);
        benchmark::DoNotOptimize(f.raster.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Puts the processor's own choice and the full lane width back for whatever runs next.
    kx3d::SelectSpanFillers();
    kx3d::LimitSpanLanes(8);
}
BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpy(benchmark::State& state) {
    std::vector<uint16_t> from(static_cast<size_t>(W) * H, 0x1234), to(from.size());
    for (auto _ : state) {
        // Copies 640 * 433 * 2 = 554240 bytes. The two calls after it keep the compiler from
        // dropping a copy whose result is never read.
        std::memcpy(to.data(), from.data(), from.size() * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
