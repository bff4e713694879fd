// The open and save dialogs of station files.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace station {

// True when the user chose an existing station file; `path` (of `size` characters) starts the
// dialog and receives the choice.
bool ShowOpenStationDialog(win32::HWND owner, char* path, int32_t size);

enum SaveDialogResult : int32_t {
    kSaveCancelled = 0,
    kSaveChosen = 1,
    // The chosen name with ".kvs" does not fit the buffer; `path` holds the name as chosen.
    kSaveTooLong = -1,
};
// The chosen path always ends in ".kvs": any other extension, ".KVS" too, is replaced.
SaveDialogResult ShowSaveStationDialog(win32::HWND owner, char* path, int32_t size);

// A dialog hook that centres the dialog on the screen when it opens; always 0.
intptr_t CentreDialogHook(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);

}  // namespace station
