// The station application's side of the sky library: the procedures through which the sky and
// astronomical libraries open and find their data files and report failures, and the sky's
// start-up.
#pragma once

#include <cstdint>

namespace framework {
class Window;
class Port;
}  // namespace framework

namespace station {

// Resolves `path` (a media path or one relative to the program, "PLANDATA\BINCOEF.DAT") and
// opens it in `mode`; the handle, or -1.
int OpenDataFileProc(const char* path, int mode);
// 1 when `path` resolved into `fullPath` (at least 256 characters), else 0.
int FindDataFileProc(const char* path, char* fullPath);
// Disposes the sky library and shows message `code`; a message of a file shows the path that
// the open procedure last failed on.
void ReportLibraryErrorProc(int16_t code, int32_t detail);
void ReportDrawLibraryErrorProc(int16_t code, uint32_t detail);

// Installs the procedures in both libraries and starts the sky over the area (x, y,
// width × height) of the window; with a 16-bit display the sky draws into host pixels.
// False, with the library disposed, when it cannot start.
bool SkyInit(framework::Window* window, framework::Port* port, int32_t x, int32_t y, int32_t width,
             int32_t height);

// The path that OpenDataFileProc last could not open ("" when none).
const char* LastUnopenedDataFile();

class SkyBackground {
public:
    SkyBackground() = default;
    virtual ~SkyBackground() = default;
};

}  // namespace station
