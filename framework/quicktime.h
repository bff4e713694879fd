// Start-up and shut-down of the movie libraries QTIM32 and CMGR32, loaded by name from the
// program's folder.
#pragma once

#include <cstdint>

#include "platform/quicktime/movie_types.h"
#include "platform/win32/gdi.h"

namespace framework {

// 0 success, 1 a library not found, 2 a library without its entry points (corrupted), other
// values the library's own failure.
int32_t QuickTimeInitialize();
bool QuickTimeEnterMovies();
void QuickTimeExitMovies();
void QuickTimeTerminate();

}  // namespace framework

// Pictures of the movie library, opaque here but of the library's own types, so that a call
// through its entry points has the type the library defined. None is null. The operations
// give 0 on success and fail without the library.
namespace qtim {
struct PictureFile;
struct Picture;
}  // namespace qtim

namespace framework {

using PictureFileRef = qtim::PictureFile*;
using PictureRef = qtim::Picture*;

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

// Movies of the movie library, opaque here; none is null.
using MovieFileRef = qtim::MovieFile*;
using MovieRef = qtim::Movie*;
using ControllerRef = qtim::MovieController*;
using TimeRecord = qtim::TimeRecord;

// Controller actions.
constexpr int16_t mcActionIdle = 1;
constexpr int16_t mcActionPlay = 8;
constexpr int16_t mcActionGoToTime = 12;
constexpr int16_t mcActionSetVolume = 14;
constexpr int16_t mcActionStep = 18;
constexpr int16_t mcActionSetLooping = 21;
constexpr int16_t mcActionGetPlayRate = 42;

// For reading, others denied writing; 0 on success.
int16_t OpenMovieFile(const char* path, MovieFileRef& out);
void CloseMovieFile(MovieFileRef file);
int16_t NewMovieFromFile(MovieRef& out, MovieFileRef file);
void DisposeMovie(MovieRef movie);
win32::RECT GetMovieBox(MovieRef movie);
void SetMovieActive(MovieRef movie, bool active);
int32_t GetMoviePreferredRate(MovieRef movie);
int32_t GetMovieDuration(MovieRef movie);
int32_t GetMovieTimeScale(MovieRef movie);
int32_t GetMovieTime(MovieRef movie);
int32_t ConvertTimeScale(const TimeRecord& time, int32_t newScale);
PictureRef GetMoviePict(MovieRef movie, int32_t time);
// Movie at the top left, scaled to fit, no controller bar.
ControllerRef NewMovieController(MovieRef movie, const win32::RECT& rect, win32::HWND window);
void DisposeMovieController(ControllerRef controller);
void MCPositionController(ControllerRef controller, const win32::RECT& rect);
int32_t MCDoAction(ControllerRef controller, int16_t action, intptr_t parameter);
int32_t MCGetCurrentTime(ControllerRef controller);
bool MCIsPlayerMessage(ControllerRef controller, win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                       win32::LPARAM lParam);

}  // namespace framework
