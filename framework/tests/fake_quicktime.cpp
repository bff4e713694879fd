// A movie library whose pictures open but are too large for an off-screen bitmap and cannot
// be read into memory: what the real one gives when memory runs out. Built as both QTIM32 and
// CMGR32.
#include <cstdint>

#include "platform/export.h"
#include "platform/win32/gdi.h"

// The real library's types, so that calls through the program's table have the types of its
// entry points.
namespace qtim {
struct PictureFile {};
struct Picture;
}  // namespace qtim

using qtim::Picture;
using qtim::PictureFile;

namespace {
PictureFile g_file;
}

extern "C" {
KV_API int16_t CMInitialize() { return 0; }
KV_API void CMTerminate() {}
KV_API int16_t QTInitialize() { return 0; }
KV_API int16_t QTEnterMovies() { return 0; }
KV_API void QTExitMovies() {}
KV_API void QTTerminate() {}
KV_API int16_t OpenPictureFile(const char*, PictureFile** out, int32_t) {
    *out = &g_file;
    return 0;
}
KV_API void ClosePictureFile(PictureFile*) {}
KV_API int16_t GetPictureFileInfo(PictureFile*, int16_t* width, int16_t* height) {
    *width = 32767;
    *height = 32767;
    return 0;
}
KV_API int16_t GetPictureInfo(Picture*, int16_t*, int16_t*) { return -1; }
KV_API int16_t DrawPictureFile(win32::HDC, PictureFile*, const win32::RECT*) { return -1; }
KV_API int16_t DrawPicture(win32::HDC, Picture*, const win32::RECT*) { return -1; }
KV_API Picture* GetPictureFromFile(PictureFile*) { return nullptr; }
KV_API void DisposePicture(Picture*) {}
KV_API void ReleasePicture(Picture*) {}
}

// No movie opens.
extern "C" {
KV_API int16_t OpenMovieFile(const char*, void**, int32_t) { return -1; }
KV_API void CloseMovieFile(void*) {}
KV_API int16_t NewMovieFromFile(void**, void*) { return -1; }
KV_API void DisposeMovie(void*) {}
KV_API void GetMovieBox(void*, void*) {}
KV_API void SetMovieActive(void*, int16_t) {}
KV_API int32_t GetMoviePreferredRate(void*) { return 0; }
KV_API int32_t GetMovieDuration(void*) { return 0; }
KV_API int32_t GetMovieTimeScale(void*) { return 0; }
KV_API int32_t GetMovieTime(void*, void*) { return 0; }
KV_API int32_t ConvertTimeScale(const void*, int32_t) { return 0; }
KV_API void* GetMoviePict(void*, int32_t) { return nullptr; }
KV_API void* NewMovieController(void*, const void*, int32_t, void*) { return nullptr; }
KV_API void DisposeMovieController(void*) {}
KV_API void MCPositionController(void*, const void*, const void*, int32_t) {}
KV_API int32_t MCDoAction(void*, int16_t, intptr_t) { return -1; }
KV_API int32_t MCGetCurrentTime(void*, int32_t*) { return 0; }
KV_API int16_t MCIsPlayerMessage(void*, void*, uint32_t, uintptr_t, intptr_t) { return 0; }
}
