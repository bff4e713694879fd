/*
 * Loads two QuickTime libraries at run time and forwards picture, movie and controller calls to
 * them through function pointers, so the program can start on a machine without them.
 * QuickTimeInitialize fills the one shared table g_qt and must succeed before the wrappers do real
 * work. QuickTimeTerminate empties it again. Each wrapper tests its pointer first and, when it is
 * null, returns an error, zero or null, or does nothing, so callers may use the wrappers without
 * asking whether QuickTime is present.
 */
#include "framework/quicktime.h"

#include <string>

#include "framework/settings.h"
#include "platform/win32/kernel.h"

namespace framework {

namespace {

// Once QuickTimeInitialize has returned, the table is either completely filled or completely null,
// because every failure path goes through QuickTimeTerminate. A new entry needs a null default
// here and a Bind line below, or its wrapper will keep reporting a missing library.
struct Libraries {
    win32::HMODULE movies = nullptr;
    win32::HMODULE components = nullptr;
    int16_t (*enter)() = nullptr;
    void (*exit)() = nullptr;
    void (*terminate)() = nullptr;
    int16_t (*openPictureFile)(const char*, PictureFileRef*, int32_t) = nullptr;
    void (*closePictureFile)(PictureFileRef) = nullptr;
    int16_t (*getPictureFileInfo)(PictureFileRef, int16_t*, int16_t*) = nullptr;
    int16_t (*getPictureInfo)(PictureRef, int16_t*, int16_t*) = nullptr;
    int16_t (*drawPictureFile)(win32::HDC, PictureFileRef, const win32::RECT*) = nullptr;
    int16_t (*drawPicture)(win32::HDC, PictureRef, const win32::RECT*) = nullptr;
    PictureRef (*getPictureFromFile)(PictureFileRef) = nullptr;
    void (*disposePicture)(PictureRef) = nullptr;
    void (*releasePicture)(PictureRef) = nullptr;
    int16_t (*openMovieFile)(const char*, MovieFileRef*, int32_t) = nullptr;
    void (*closeMovieFile)(MovieFileRef) = nullptr;
    int16_t (*newMovieFromFile)(MovieRef*, MovieFileRef) = nullptr;
    void (*disposeMovie)(MovieRef) = nullptr;
    void (*getMovieBox)(MovieRef, win32::RECT*) = nullptr;
    void (*setMovieActive)(MovieRef, int16_t) = nullptr;
    int32_t (*getMoviePreferredRate)(MovieRef) = nullptr;
    int32_t (*getMovieDuration)(MovieRef) = nullptr;
    int32_t (*getMovieTimeScale)(MovieRef) = nullptr;
    int32_t (*getMovieTime)(MovieRef, TimeRecord*) = nullptr;
    int32_t (*convertTimeScale)(const TimeRecord*, int32_t) = nullptr;
    PictureRef (*getMoviePict)(MovieRef, int32_t) = nullptr;
    ControllerRef (*newMovieController)(MovieRef, const win32::RECT*, int32_t, win32::HWND) = nullptr;
    void (*disposeMovieController)(ControllerRef) = nullptr;
    void (*positionController)(ControllerRef, const win32::RECT*, const win32::RECT*, int32_t) = nullptr;
    int32_t (*doAction)(ControllerRef, int16_t, intptr_t) = nullptr;
    int32_t (*getCurrentTime)(ControllerRef, int32_t*) = nullptr;
    int16_t (*isPlayerMessage)(ControllerRef, win32::HWND, win32::UINT, win32::WPARAM, win32::LPARAM) = nullptr;
} g_qt;

// Controller flags: movie at the top left, scaled to fit, no controller bar.
constexpr int32_t kControllerFlags = 11;
// The same placement as kControllerFlags without its 8 (11 = 8 + 3), so a repositioned movie is
// laid out as it was when the controller was made.
constexpr int32_t kPositionFlags = 3;  // top left, scaled to fit

// Returned in place of a library status when the entry is null; callers see it as one more nonzero
// error.
constexpr int16_t kNoLibrary = -1;

win32::HMODULE Load(const char* name) {
    // Beside the program, wherever the media are.
    char module[kPathSize];
    // A null module asks for the path of the running executable; n is its length without the
    // terminator.
    win32::DWORD n = win32::GetModuleFileName(nullptr, module, sizeof module);
    std::string folder(module, n);
    // Keeps the separator: in "C:\App\Game.exe" the last one is at 6, so erasing from 7 leaves
    // "C:\App\". With no separator, npos + 1 wraps to 0 and the folder becomes empty, leaving the
    // bare library name.
    folder.erase(folder.find_last_of("\\/") + 1);
    return win32::LoadLibrary((folder + name).c_str());
}

// The cast is unchecked: F has to match the exported function's real signature, since the compiler
// cannot compare them. A missing export gives null.
template <class F>
F Entry(win32::HMODULE module, const char* name) {
    return reinterpret_cast<F>(win32::GetProcAddress(module, name));
}

// Looks only in g_qt.movies, which must already be loaded. F is deduced from the table field, so
// the field's declaration decides the signature used for the call.
template <class F>
bool Bind(F& entry, const char* name) {
    entry = Entry<F>(g_qt.movies, name);
    return entry != nullptr;
}

// Bind stands to the left of && so that it runs even after an earlier name was missing; with the
// operands swapped, the first failure would skip the remaining lookups. One missing name makes the
// result false.
bool BindPictures() {
    bool all = Bind(g_qt.openPictureFile, "OpenPictureFile");
    all = Bind(g_qt.closePictureFile, "ClosePictureFile") && all;
    all = Bind(g_qt.getPictureFileInfo, "GetPictureFileInfo") && all;
    all = Bind(g_qt.getPictureInfo, "GetPictureInfo") && all;
    all = Bind(g_qt.drawPictureFile, "DrawPictureFile") && all;
    all = Bind(g_qt.drawPicture, "DrawPicture") && all;
    all = Bind(g_qt.getPictureFromFile, "GetPictureFromFile") && all;
    all = Bind(g_qt.disposePicture, "DisposePicture") && all;
    return Bind(g_qt.releasePicture, "ReleasePicture") && all;
}

bool BindMovies() {
    bool all = Bind(g_qt.openMovieFile, "OpenMovieFile");
    all = Bind(g_qt.closeMovieFile, "CloseMovieFile") && all;
    all = Bind(g_qt.newMovieFromFile, "NewMovieFromFile") && all;
    all = Bind(g_qt.disposeMovie, "DisposeMovie") && all;
    all = Bind(g_qt.getMovieBox, "GetMovieBox") && all;
    all = Bind(g_qt.setMovieActive, "SetMovieActive") && all;
    all = Bind(g_qt.getMoviePreferredRate, "GetMoviePreferredRate") && all;
    all = Bind(g_qt.getMovieDuration, "GetMovieDuration") && all;
    all = Bind(g_qt.getMovieTimeScale, "GetMovieTimeScale") && all;
    all = Bind(g_qt.getMovieTime, "GetMovieTime") && all;
    all = Bind(g_qt.convertTimeScale, "ConvertTimeScale") && all;
    all = Bind(g_qt.getMoviePict, "GetMoviePict") && all;
    all = Bind(g_qt.newMovieController, "NewMovieController") && all;
    all = Bind(g_qt.disposeMovieController, "DisposeMovieController") && all;
    all = Bind(g_qt.positionController, "MCPositionController") && all;
    all = Bind(g_qt.doAction, "MCDoAction") && all;
    all = Bind(g_qt.getCurrentTime, "MCGetCurrentTime") && all;
    return Bind(g_qt.isPlayerMessage, "MCIsPlayerMessage") && all;
}

}  // namespace

// Returns 0 on success, 1 when a library cannot be loaded, 2 when an entry is missing, otherwise
// the nonzero status of the library initializer that failed.
int32_t QuickTimeInitialize() {
    // Makes a repeated call start from an empty table; otherwise the old module handles would be
    // overwritten without being freed.
    QuickTimeTerminate();
    g_qt.components = Load("CMGR32.DLL");
    g_qt.movies = Load("QTIM32.DLL");
    // One of the two may have loaded, and QuickTimeTerminate frees just that one. The terminate
    // pointer is still null here, so no library shutdown is called.
    if (!g_qt.components || !g_qt.movies) {
        QuickTimeTerminate();
        return 1;
    }
    auto initialize = Entry<int16_t (*)()>(g_qt.movies, "QTInitialize");
    g_qt.enter = Entry<int16_t (*)()>(g_qt.movies, "QTEnterMovies");
    g_qt.exit = Entry<void (*)()>(g_qt.movies, "QTExitMovies");
    g_qt.terminate = Entry<void (*)()>(g_qt.movies, "QTTerminate");
    auto components = Entry<int16_t (*)()>(g_qt.components, "CMInitialize");
    // The tests run left to right, so movie entries are looked up only after the picture entries
    // were all found.
    if (!initialize || !g_qt.enter || !g_qt.exit || !g_qt.terminate || !components || !BindPictures() ||
        !BindMovies()) {
        QuickTimeTerminate();
        return 2;
    }
    // The component library is initialized first, and QTInitialize runs only if that returned 0.
    int32_t status = components();
    if (status == 0) status = initialize();
    if (status != 0) QuickTimeTerminate();
    return status;
}

// False before a successful QuickTimeInitialize as well as when the library refuses.
bool QuickTimeEnterMovies() { return g_qt.enter && g_qt.enter() == 0; }

void QuickTimeExitMovies() {
    if (g_qt.exit) g_qt.exit();
}

// Harmless when nothing is loaded, and therefore usable both for cleanup after a partial start and
// for a second call. Each shutdown function has to run before its library is freed, as its code is
// unmapped with it.
void QuickTimeTerminate() {
    if (g_qt.terminate) g_qt.terminate();
    if (g_qt.movies) win32::FreeLibrary(g_qt.movies);
    if (g_qt.components) {
        if (auto end = Entry<void (*)()>(g_qt.components, "CMTerminate")) end();
        win32::FreeLibrary(g_qt.components);
    }
    // Clears the pointers into the freed libraries, so later wrapper calls take their fallback
    // instead of jumping into unloaded code.
    g_qt = {};
}

// Clearing out first gives the caller a null reference when the library is absent, which
// ClosePictureFile ignores. The share mode lets others read the file while it is open but not
// write to it.
int16_t OpenPictureFile(const char* path, PictureFileRef& out) {
    out = nullptr;
    if (!g_qt.openPictureFile) return kNoLibrary;
    return g_qt.openPictureFile(path, &out, win32::OF_READ | win32::OF_SHARE_DENY_WRITE);
}

void ClosePictureFile(PictureFileRef file) {
    if (g_qt.closePictureFile && file) g_qt.closePictureFile(file);
}

// Without the library, width and height are left untouched, so check the result before using them.
int16_t GetPictureFileInfo(PictureFileRef file, int16_t& width, int16_t& height) {
    return g_qt.getPictureFileInfo ? g_qt.getPictureFileInfo(file, &width, &height) : kNoLibrary;
}

int16_t GetPictureInfo(PictureRef picture, int16_t& width, int16_t& height) {
    return g_qt.getPictureInfo ? g_qt.getPictureInfo(picture, &width, &height) : kNoLibrary;
}

int16_t DrawPictureFile(win32::HDC dc, PictureFileRef file, const win32::RECT& rect) {
    return g_qt.drawPictureFile ? g_qt.drawPictureFile(dc, file, &rect) : kNoLibrary;
}

int16_t DrawPicture(win32::HDC dc, PictureRef picture, const win32::RECT& rect) {
    return g_qt.drawPicture ? g_qt.drawPicture(dc, picture, &rect) : kNoLibrary;
}

PictureRef GetPictureFromFile(PictureFileRef file) {
    return g_qt.getPictureFromFile ? g_qt.getPictureFromFile(file) : nullptr;
}

void DisposePicture(PictureRef picture) {
    if (g_qt.disposePicture && picture) g_qt.disposePicture(picture);
}

void ReleasePicture(PictureRef picture) {
    if (g_qt.releasePicture && picture) g_qt.releasePicture(picture);
}

int16_t OpenMovieFile(const char* path, MovieFileRef& out) {
    out = nullptr;
    if (!g_qt.openMovieFile) return kNoLibrary;
    return g_qt.openMovieFile(path, &out, win32::OF_READ | win32::OF_SHARE_DENY_WRITE);
}

void CloseMovieFile(MovieFileRef file) {
    if (g_qt.closeMovieFile && file) g_qt.closeMovieFile(file);
}

int16_t NewMovieFromFile(MovieRef& out, MovieFileRef file) {
    out = nullptr;
    return g_qt.newMovieFromFile ? g_qt.newMovieFromFile(&out, file) : kNoLibrary;
}

void DisposeMovie(MovieRef movie) {
    if (g_qt.disposeMovie && movie) g_qt.disposeMovie(movie);
}

// The box starts as zeros, so without the library the caller gets an empty rectangle.
win32::RECT GetMovieBox(MovieRef movie) {
    win32::RECT box{0, 0, 0, 0};
    if (g_qt.getMovieBox) g_qt.getMovieBox(movie, &box);
    return box;
}

void SetMovieActive(MovieRef movie, bool active) {
    if (g_qt.setMovieActive) g_qt.setMovieActive(movie, active ? 1 : 0);
}

int32_t GetMoviePreferredRate(MovieRef movie) { return g_qt.getMoviePreferredRate ? g_qt.getMoviePreferredRate(movie) : 0; }
int32_t GetMovieDuration(MovieRef movie) { return g_qt.getMovieDuration ? g_qt.getMovieDuration(movie) : 0; }
// Units per second for movie times: a duration of 1800 at scale 600 is 3 seconds. Test for 0
// before dividing, as that is the answer without the library.
int32_t GetMovieTimeScale(MovieRef movie) { return g_qt.getMovieTimeScale ? g_qt.getMovieTimeScale(movie) : 0; }
// The null record means only the returned time value is wanted.
int32_t GetMovieTime(MovieRef movie) { return g_qt.getMovieTime ? g_qt.getMovieTime(movie, nullptr) : 0; }

int32_t ConvertTimeScale(const TimeRecord& time, int32_t newScale) {
    return g_qt.convertTimeScale ? g_qt.convertTimeScale(&time, newScale) : 0;
}

PictureRef GetMoviePict(MovieRef movie, int32_t time) {
    return g_qt.getMoviePict ? g_qt.getMoviePict(movie, time) : nullptr;
}

ControllerRef NewMovieController(MovieRef movie, const win32::RECT& rect, win32::HWND window) {
    return g_qt.newMovieController ? g_qt.newMovieController(movie, &rect, kControllerFlags, window) : nullptr;
}

void DisposeMovieController(ControllerRef controller) {
    if (g_qt.disposeMovieController && controller) g_qt.disposeMovieController(controller);
}

void MCPositionController(ControllerRef controller, const win32::RECT& rect) {
    if (g_qt.positionController) g_qt.positionController(controller, &rect, nullptr, kPositionFlags);
}

// The meaning of parameter depends on the action; its type is wide enough for a number or a
// pointer.
int32_t MCDoAction(ControllerRef controller, int16_t action, intptr_t parameter) {
    return g_qt.doAction ? g_qt.doAction(controller, action, parameter) : kNoLibrary;
}

int32_t MCGetCurrentTime(ControllerRef controller) {
    return g_qt.getCurrentTime ? g_qt.getCurrentTime(controller, nullptr) : 0;
}

// False without the library, so a window procedure can carry on with its own handling of the
// message.
bool MCIsPlayerMessage(ControllerRef controller, win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                       win32::LPARAM lParam) {
    return g_qt.isPlayerMessage && g_qt.isPlayerMessage(controller, window, message, wParam, lParam) != 0;
}

}  // namespace framework
