// libFuzzer target: a model block and an "_img" chunk from the input, initialised, animated,
// drawn at 16 and 8 bits and shut down. Input: block length (4 bytes), block, chunk data.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modelrender/kx3dr.h"
#include "modelrender/span_fillers.h"
#include "platform/win32/kernel.h"
#include "platform/winmm/mmio.h"

namespace {

// Takes one input through the whole life of a model: the chunk goes to a scratch file and is
// opened through mmio, the block is copied into global memory, and both are handed to
// kx3dInitData. Only when that succeeds do the animation and drawing calls run; shutdown and
// release follow either way. The scratch name holds the process id, so parallel fuzzing processes
// keep separate files, and each run overwrites the last.
std::string ScratchPath() {
    static std::string path = "/tmp/kx3dr-fuzz-" + std::to_string(getpid()) + ".pvx";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t blockSize;
    std::memcpy(&blockSize, data, 4);
    // size is at least 4 here, so the subtraction cannot wrap, whereas blockSize + 4 could:
    // 0xFFFFFFFF would give 3.
    if (blockSize > size - 4) return 0;
    const uint8_t* block = data + 4;
    const uint8_t* chunk = block + blockSize;
    const uint32_t chunkSize = static_cast<uint32_t>(size - 4 - blockSize);

    std::string file = "_img";
    file.append(reinterpret_cast<const char*>(&chunkSize), 4);
    file.append(reinterpret_cast<const char*>(chunk), chunkSize);
    FILE* out = std::fopen(ScratchPath().c_str(), "wb");
    if (!out) return 0;
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    win32::HMMIO mmio = win32::mmioOpen(win32::WindowsPath(ScratchPath()).c_str(), nullptr,
                                        win32::MMIO_READ | win32::MMIO_ALLOCBUF);
    win32::HGLOBAL model = win32::GlobalAlloc(win32::GHND, blockSize);
    std::memcpy(win32::GlobalLock(model), block, blockSize);
    win32::GlobalUnlock(model);

    if (kx3dInitData(model, 1000, mmio, 8)) {
        static std::vector<uint16_t> r16(96 * 80);
        static std::vector<uint8_t> r8(96 * 80);
        static framework::RGB16 palette[256];
        SurfaceDesc s16{96, 80, 96 * 2, 16, 0, nullptr, r16.data()};
        SurfaceDesc s8{96, 80, 96, 8, 0, palette, r8.data()};
        // Identity rotation without translation. With focal length 48 the draw scales x by 2 * 48
        // / 96 = 1 and y by 2 * 48 / 80 = 1.2.
        const double view[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        framework::Rect box;
        // The animations the block may hold, through every call, and frames drawn between.
        const uint32_t ids[] = {0, 1, 2, 3, data[0]};
        for (uint32_t id : ids) kx3dAnimStart(model, id, 1000);
        uint32_t clock = 1000;
        for (int step = 0; step < 4; ++step) {
            // Growing steps: the clock reads 1037, 1474, 2311 and 3548.
            clock += 37 + 400 * step;
            kx3dAnimNeedUpdate(model, clock);
            for (uint32_t id : ids) {
                kx3dAnimPlaying(model, id);
                kx3dAnimGetFrame(model, id);
            }
            kx3d::ForceSpanFillers(step % 2 == 0);  // the MMX pair and the plain one
            kx3d::LimitSpanLanes(step < 2 ? 8 : 4);  // the MMX pair at each width
            kx3dDrawModel(model, &s16, view, 48, &box);
            // Drawing clears the dirty flag of each visible face, so without this the 8-bit pass
            // would skip what the 16-bit pass just drew.
            kx3dMarkAllDirty(model);
            kx3dDrawModel(model, &s8, view, 48, &box);
            kx3dGetFinishedAnim(model);
        }
        for (uint32_t id : ids) {
            // size is at least 4, so this is data[1] - 2, from -2 to 253: frames below the first
            // one, 1, are tried too.
            kx3dAnimSetFrame(model, id, static_cast<int32_t>(data[1 % size]) - 2);
            kx3dAnimVisible(model, id, id & 1);
            kx3dAnimStop(model, id);
        }
        kx3dMarkAllDirty(model);
        kx3dDrawModel(model, &s16, view, 48, &box);
    }
    // Must come before GlobalFree, since it still takes the model handle.
    kx3dShutData(model);
    win32::GlobalFree(model);
    if (mmio) win32::mmioClose(mmio, 0);
    return 0;
}
