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
} g_qt;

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
    if (!initialize || !g_qt.enter || !g_qt.exit || !g_qt.terminate || !components) {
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

}  // namespace framework
