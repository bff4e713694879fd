// Scene fixtures for the renderer's tests, made with the scene writer's library form.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "modelrender/kx3dr.h"
#include "platform/win32/kernel.h"
#include "platform/winmm/mmio.h"
#include "testing/temp_folder.h"
#include "tools/scenewriter/scene_writer.h"

namespace fixture {

// A movable block holding these bytes.
inline win32::HGLOBAL Block(const std::string& bytes) {
    win32::HGLOBAL h = win32::GlobalAlloc(win32::GHND, bytes.size());
    void* p = win32::GlobalLock(h);
    std::memcpy(p, bytes.data(), bytes.size());
    win32::GlobalUnlock(h);
    return h;
}

inline std::string Contents(win32::HGLOBAL h) {
    const char* p = static_cast<const char*>(win32::GlobalLock(h));
    std::string out(p, win32::GlobalSize(h));
    win32::GlobalUnlock(h);
    return out;
}

// A scene file on disc, open through mmio, with its first model's block in memory.
struct OpenScene {
    testing_support::TempFolder dir;
    std::string bytes;
    std::vector<scenewriter::ModelPlace> places;
    win32::HMMIO file = nullptr;
    win32::HGLOBAL block = nullptr;

    explicit OpenScene(const scenewriter::Scene& scene, size_t model = 0) {
        bytes = scenewriter::SceneBytes(scene, &places);
        Reopen(model, bytes);
    }
    // Writes `file_bytes` (perhaps damaged) and loads model `model`'s block as the writer placed it.
    void Reopen(size_t model, const std::string& fileBytes) {
        Close();
        dir.Write("SCENE.PVX", fileBytes);
        file = win32::mmioOpen(win32::WindowsPath(dir / "SCENE.PVX").c_str(), nullptr,
                               win32::MMIO_READ | win32::MMIO_ALLOCBUF);
        const uint32_t at = places.at(model).polyData;
        uint32_t size;
        std::memcpy(&size, bytes.data() + at - 4, 4);
        block = Block(fileBytes.size() >= at + size ? fileBytes.substr(at, size) : bytes.substr(at, size));
    }
    uint32_t imageOffset(size_t model = 0) const { return places.at(model).imageData; }
    uint16_t Init(uint32_t clock = 0, size_t model = 0) {
        return kx3dInitData(block, clock, file, static_cast<int32_t>(imageOffset(model)));
    }
    void Close() {
        if (block) {
            kx3dShutData(block);
            win32::GlobalFree(block);
            block = nullptr;
        }
        if (file) {
            win32::mmioClose(file, 0);
            file = nullptr;
        }
    }
    ~OpenScene() { Close(); }
};

inline scenewriter::Texture BlockTexture(int id, int w, int h, int bw, int bh,
                                         const std::vector<uint32_t>& colours) {
    scenewriter::Texture t;
    t.id = id;
    t.width = w;
    t.height = h;
    t.jpeg = scenewriter::EncodeJpeg(w, h, scenewriter::BlockPicture(w, h, bw, bh, colours));
    return t;
}

}  // namespace fixture
