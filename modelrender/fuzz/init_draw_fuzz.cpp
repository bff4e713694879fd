// libFuzzer target: a model block and an "_img" chunk from the input, initialised, animated,
// drawn at 16 and 8 bits and shut down. Input: block length (4 bytes), block, chunk data.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modelrender/kx3dr.h"
#include "platform/win32/kernel.h"
#include "platform/winmm/mmio.h"

namespace {

std::string ScratchPath() {
    static std::string path = "/tmp/kx3dr-fuzz-" + std::to_string(getpid()) + ".pvx";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t blockSize;
    std::memcpy(&blockSize, data, 4);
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
        kx3dAnimStart(model, data[0], 1000);
        kx3dAnimNeedUpdate(model, 1234);
        static std::vector<uint16_t> r16(96 * 80);
        static std::vector<uint8_t> r8(96 * 80);
        static framework::RGB16 palette[256];
        SurfaceDesc s16{96, 80, 96 * 2, 16, 0, nullptr, r16.data()};
        SurfaceDesc s8{96, 80, 96, 8, 0, palette, r8.data()};
        const double view[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        framework::Rect box;
        kx3dDrawModel(model, &s16, view, 48, &box);
        kx3dMarkAllDirty(model);
        kx3dDrawModel(model, &s8, view, 48, &box);
        kx3dGetFinishedAnim(model);
    }
    kx3dShutData(model);
    win32::GlobalFree(model);
    if (mmio) win32::mmioClose(mmio, 0);
    return 0;
}
