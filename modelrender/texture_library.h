// The texture library of a model: the "_img" directory, read through the host's open file,
// and the decoded rasters, made lazily in the target's pixel format.
#pragma once

#include <cstdint>

#include "framework/utility.h"
#include "platform/win32/types.h"
#include "platform/winmm/mmio.h"

namespace kx3d {

constexpr uint16_t kImageMagic = 0x4E50;
constexpr int32_t kMaxTextureSide = 2048;  // the plain 16-bit span filler's line buffer

struct TextureEntry {
    int32_t id;
    uint32_t offset;  // from the start of the chunk data
    int32_t width;
    int32_t height;
    uint32_t jpegSize;
    uint32_t reserved;
    win32::HGLOBAL raster;  // null until decoded
    int32_t rasterFormat;   // the request format the raster was decoded in
    int32_t broken;         // the stream did not decode
};

struct TextureRequest {
    int32_t id;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int32_t bitsPerPixel;  // 16 or 8
    int32_t is565;
    const framework::RGB16* colorTable;
    void* pixels;
};

win32::HGLOBAL OpenTextureLibrary(win32::HMMIO file, int32_t offset);
void CloseTextureLibrary(win32::HGLOBAL library);
int32_t FindTextureEntry(const TextureEntry* entries, int32_t count, int32_t id);
uint16_t FetchTexture(win32::HGLOBAL library, TextureRequest* request);
void ReleaseTexture(win32::HGLOBAL library, const TextureRequest* request);

// Model blocks keep a 32-bit key to their library; 0 is none. A key answers only for the
// model that registered it, so a slot copied from another block finds nothing.
uint32_t RegisterLibrary(win32::HGLOBAL library, win32::HGLOBAL model);
win32::HGLOBAL LibraryForKey(uint32_t key, win32::HGLOBAL model);
void ForgetKey(uint32_t key);

// Tests: how many streams have been decoded since the process started.
uint32_t DecodeCount();

}  // namespace kx3d
