// The model renderer: textured polygon models with animated parts, drawn into a memory
// raster that the host passes, with JPEG textures read through the host's open scene file.
#pragma once

#include <cstdint>

#include "framework/utility.h"
#include "platform/win32/types.h"
#include "platform/winmm/mmio.h"

#define KX3D_API __attribute__((visibility("default")))

// The raster the renderer draws into. Row y starts at bits + y * rowBytes; callers turn a
// bottom-up raster into top-down addressing, so bottomUp is not read.
struct SurfaceDesc {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int32_t bitsPerPixel;  // 8 palette indices, 15 5-5-5, 16 5-6-5
    int32_t bottomUp;
    const framework::RGB16* colorTable;  // 256 entries, for 8-bit targets
    void* bits;
};

extern "C" {

KX3D_API uint16_t kx3dInitData(win32::HGLOBAL model, uint32_t clock, win32::HMMIO file,
                               int32_t textureOffset);
KX3D_API void kx3dShutData(win32::HGLOBAL model);
KX3D_API void kx3dMarkAllDirty(win32::HGLOBAL model);
KX3D_API uint16_t kx3dAnimNeedUpdate(win32::HGLOBAL model, uint32_t clock);
KX3D_API void kx3dAnimStart(win32::HGLOBAL model, uint32_t id, uint32_t clock);
KX3D_API void kx3dAnimStop(win32::HGLOBAL model, uint32_t id);
KX3D_API uint16_t kx3dAnimPlaying(win32::HGLOBAL model, uint32_t id);
KX3D_API void kx3dAnimSetFrame(win32::HGLOBAL model, uint32_t id, int32_t frame);
KX3D_API int32_t kx3dAnimGetFrame(win32::HGLOBAL model, uint32_t id);
KX3D_API void kx3dAnimVisible(win32::HGLOBAL model, uint32_t id, uint16_t show);
KX3D_API int32_t kx3dGetFinishedAnim(win32::HGLOBAL model);
// view: 12 doubles in rows of four, model to camera coordinates, the camera looking along -z.
// changed, when not null, receives the box of what was painted: (W, H, 0, 0) for nothing.
KX3D_API void kx3dDrawModel(win32::HGLOBAL model, const SurfaceDesc* surface, const double* view,
                            double focalLength, framework::Rect* changed);

}  // extern "C"
