/*
 * Connects the sky and drawing libraries to the program's media paths and error messages. SkyInit
 * installs the callbacks and then starts the library; from then on the libraries call back to open
 * or find data files and to report errors. A reported error shuts the library down, and the record
 * kept through SkyLibraryStarted and SkyLibraryDisposed follows.
 */
#include "station/sky_background.h"

#include <cstdio>

#include "ephemeris/EPHEM32.h"
#include "framework/ports.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/window.h"
#include "platform/win32/kernel.h"
#include "sky/VESTRA32.h"
#include "station/sky_sync.h"
#include "station/station_services.h"

namespace station {
namespace {

constexpr int16_t kCannotOpenFile = 1006;
char lastUnopened[framework::kPathSize] = "";

void RememberUnopened(const char* path) { std::snprintf(lastUnopened, sizeof lastUnopened, "%s", path ? path : ""); }

}  // namespace

// Returns an open handle or -1. An unresolved path is remembered as given, a failed open by its
// resolved name.
int OpenDataFileProc(const char* path, int mode) {
    char resolved[framework::kPathSize] = "";
    if (!path || !framework::CallMediaPathResolver(path, resolved)) {
        RememberUnopened(path);
        return -1;
    }
    win32::HFILE file = win32::_lopen(resolved, mode);
    if (file == win32::HFILE_ERROR) {
        RememberUnopened(resolved);
        return -1;
    }
    return file;
}

int FindDataFileProc(const char* path, char* fullPath) {
    if (!path || !fullPath) return 0;
    return framework::CallMediaPathResolver(path, fullPath) ? 1 : 0;
}

void ReportLibraryErrorProc(int16_t code, int32_t) {
    DisposeVestra();
    SkyLibraryDisposed();
    // The libraries pass no file with the code; the open procedure remembers the last one
    // that failed, which is the one the message is about.
    if (code == kCannotOpenFile) framework::ShowErrorArg(code, lastUnopened);
    else framework::ShowError(code);
}

void ReportDrawLibraryErrorProc(int16_t code, uint32_t detail) {
    ReportLibraryErrorProc(code, static_cast<int32_t>(detail));
}

// Points at the shared buffer, so the text changes with the next failed open.
const char* LastUnopenedDataFile() { return lastUnopened; }

bool SkyInit(framework::Window* window, framework::Port* port, int32_t x, int32_t y, int32_t width,
             int32_t height) {
    // The callbacks go in before InitVestra, so files and errors met during start-up already reach
    // them.
    SetCheckOnHDProc(OpenDataFileProc);
    SetCheckOnHDOpenDrawProc(OpenDataFileProc);
    SetCheckOnHDDrawProc(FindDataFileProc);
    SetErrorHandlerProc(ReportLibraryErrorProc);
    SetErrorHandlerDrawProc(ReportDrawLibraryErrorProc);
    // Width and height become edges: (0, 47) with 640 by 433 gives right 640 and bottom 480.
    win32::RECT area{x, y, x + width, y + height};
    StationServices* services = Services();
    uint8_t flag = services && services->DisplayDepth() == 16 ? 1 : 0;
    uint16_t status = InitVestra(window ? window->hwnd : nullptr, port ? port->dc : nullptr, &area, flag);
    if (status == 0) {
        SkyLibraryStarted();
        return true;
    }
    DisposeVestra();
    return false;
}

}  // namespace station
