// Start-up and shut-down of the movie libraries QTIM32 and CMGR32, loaded by name from the
// program's folder.
#pragma once

#include <cstdint>

#include "platform/win32/gdi.h"

namespace framework {

// 0 success, 1 a library not found, 2 a library without its entry points (corrupted), other
// values the library's own failure.
int32_t QuickTimeInitialize();
bool QuickTimeEnterMovies();
void QuickTimeExitMovies();
void QuickTimeTerminate();

// Pictures of the movie library, opaque here; none is null. The operations give 0 on success
// and fail without the library.
struct QTPictureFile;
struct QTPicture;
using PictureFileRef = QTPictureFile*;
using PictureRef = QTPicture*;

// For reading, others denied writing.
int16_t OpenPictureFile(const char* path, PictureFileRef& out);
void ClosePictureFile(PictureFileRef file);
int16_t GetPictureFileInfo(PictureFileRef file, int16_t& width, int16_t& height);
int16_t GetPictureInfo(PictureRef picture, int16_t& width, int16_t& height);
// Scaled into `rect` (logical coordinates of the context).
int16_t DrawPictureFile(win32::HDC dc, PictureFileRef file, const win32::RECT& rect);
int16_t DrawPicture(win32::HDC dc, PictureRef picture, const win32::RECT& rect);
PictureRef GetPictureFromFile(PictureFileRef file);
void DisposePicture(PictureRef picture);
void ReleasePicture(PictureRef picture);

}  // namespace framework
