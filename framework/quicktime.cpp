#include "framework/quicktime.h"

#include <string>

#include "framework/settings.h"
#include "platform/win32/kernel.h"

namespace framework {

namespace {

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
} g_qt;

constexpr int16_t kNoLibrary = -1;

win32::HMODULE Load(const char* name) {
    // Beside the program, wherever the media are.
    char module[kPathSize];
    win32::DWORD n = win32::GetModuleFileName(nullptr, module, sizeof module);
    std::string folder(module, n);
    folder.erase(folder.find_last_of("\\/") + 1);
    return win32::LoadLibrary((folder + name).c_str());
}

template <class F>
F Entry(win32::HMODULE module, const char* name) {
    return reinterpret_cast<F>(win32::GetProcAddress(module, name));
}

template <class F>
bool Bind(F& entry, const char* name) {
    entry = Entry<F>(g_qt.movies, name);
    return entry != nullptr;
}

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

}  // namespace

int32_t QuickTimeInitialize() {
    QuickTimeTerminate();
    g_qt.components = Load("CMGR32.DLL");
    g_qt.movies = Load("QTIM32.DLL");
    if (!g_qt.components || !g_qt.movies) {
        QuickTimeTerminate();
        return 1;
    }
    auto initialize = Entry<int16_t (*)()>(g_qt.movies, "QTInitialize");
    g_qt.enter = Entry<int16_t (*)()>(g_qt.movies, "QTEnterMovies");
    g_qt.exit = Entry<void (*)()>(g_qt.movies, "QTExitMovies");
    g_qt.terminate = Entry<void (*)()>(g_qt.movies, "QTTerminate");
    auto components = Entry<int16_t (*)()>(g_qt.components, "CMInitialize");
    if (!initialize || !g_qt.enter || !g_qt.exit || !g_qt.terminate || !components || !BindPictures()) {
        QuickTimeTerminate();
        return 2;
    }
    int32_t status = components();
    if (status == 0) status = initialize();
    if (status != 0) QuickTimeTerminate();
    return status;
}

bool QuickTimeEnterMovies() { return g_qt.enter && g_qt.enter() == 0; }

void QuickTimeExitMovies() {
    if (g_qt.exit) g_qt.exit();
}

void QuickTimeTerminate() {
    if (g_qt.terminate) g_qt.terminate();
    if (g_qt.movies) win32::FreeLibrary(g_qt.movies);
    if (g_qt.components) {
        if (auto end = Entry<void (*)()>(g_qt.components, "CMTerminate")) end();
        win32::FreeLibrary(g_qt.components);
    }
    g_qt = {};
}

int16_t OpenPictureFile(const char* path, PictureFileRef& out) {
    out = nullptr;
    if (!g_qt.openPictureFile) return kNoLibrary;
    return g_qt.openPictureFile(path, &out, win32::OF_READ | win32::OF_SHARE_DENY_WRITE);
}

void ClosePictureFile(PictureFileRef file) {
    if (g_qt.closePictureFile && file) g_qt.closePictureFile(file);
}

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

}  // namespace framework
