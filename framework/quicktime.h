// Start-up and shut-down of the movie libraries QTIM32 and CMGR32, loaded by name from the
// program's folder.
#pragma once

#include <cstdint>

namespace framework {

// 0 success, 1 a library not found, 2 a library without its entry points (corrupted), other
// values the library's own failure.
int32_t QuickTimeInitialize();
bool QuickTimeEnterMovies();
void QuickTimeExitMovies();
void QuickTimeTerminate();

}  // namespace framework
