/*
 * Shows the Windows open and save dialogs for station files and supplies a hook that centres a
 * dialog. Both dialogs take the same path: LoadTexts fetches the filter and title, Fill points the
 * dialog structure at them and at the caller's path buffer, and the choice comes back in that
 * buffer. Saving adds a last step that enforces the extension.
 */
#include "station/station_dialogs.h"

#include <cstdio>
#include <cstring>

#include "framework/application.h"
#include "framework/files.h"
#include "platform/shell/file_dialogs.h"
#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "platform/win32/user.h"

namespace station {
namespace {

constexpr int32_t kFilterString = 2015;
constexpr int32_t kOpenTitleString = 2012;
constexpr int32_t kSaveTitleString = 2013;

// The dialog structure only points into these buffers, so they must live until the dialog has
// closed.
struct DialogTexts {
    char filter[258];  // two zeros at the end whatever the string holds
    char title[256];
};

void LoadTexts(DialogTexts& texts, int32_t titleString, const char* defaultTitle) {
    std::memset(&texts, 0, sizeof texts);
    win32::HINSTANCE program = framework::instanceHandle;
    if (win32::LoadString(program, kFilterString, texts.filter, 256) <= 0)
        std::snprintf(texts.filter, 256, "%s", "Space Station State (*.KVS)");
    // Colons in the resource text stand for the zeros that separate filter parts: "A:B" becomes A,
    // zero, B, zero, zero. The step past each new zero keeps the loop going to the original end.
    for (char* c = texts.filter; *c; ++c)
        if (*c == ':') *c = '\0';
    if (win32::LoadString(program, static_cast<win32::UINT>(titleString), texts.title, sizeof texts.title) <= 0)
        std::snprintf(texts.title, sizeof texts.title, "%s", defaultTitle);
}

void Fill(win32::OPENFILENAME& dialog, DialogTexts& texts, win32::HWND owner, char* path, int32_t size) {
    std::memset(&dialog, 0, sizeof dialog);
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = framework::instanceHandle;
    dialog.lpstrCustomFilter = texts.filter;
    // Index 0 selects the custom filter given above.
    dialog.nFilterIndex = 0;
    dialog.lpstrFile = path;
    dialog.nMaxFile = static_cast<win32::DWORD>(size);
    dialog.lpstrTitle = texts.title;
    dialog.Flags = win32::OFN_PATHMUSTEXIST | win32::OFN_FILEMUSTEXIST;
}

}  // namespace

bool ShowOpenStationDialog(win32::HWND owner, char* path, int32_t size) {
    if (!path || size <= 0) return false;
    DialogTexts texts;
    LoadTexts(texts, kOpenTitleString, "Open Space Station file");
    win32::OPENFILENAME dialog;
    Fill(dialog, texts, owner, path, size);
    return win32::GetOpenFileName(&dialog) != 0;
}

SaveDialogResult ShowSaveStationDialog(win32::HWND owner, char* path, int32_t size) {
    if (!path || size <= 0) return kSaveCancelled;
    DialogTexts texts;
    LoadTexts(texts, kSaveTitleString, "Save Space Station file");
    win32::OPENFILENAME dialog;
    Fill(dialog, texts, owner, path, size);
    if (!win32::GetSaveFileName(&dialog)) return kSaveCancelled;
    char drive[3], folder[256], name[256], extension[256];
    framework::SplitPath(path, drive, folder, name, extension);
    // The comparison is case-sensitive. "ALPHA.TXT" is rebuilt as "ALPHA.kvs", while "ALPHA" grows
    // by four characters.
    if (std::strcmp(extension, ".kvs") == 0) return kSaveChosen;
    char rebuilt[3 + 256 + 256 + 4 + 1];
    int n = std::snprintf(rebuilt, sizeof rebuilt, "%s%s%s.kvs", drive, folder, name);
    // A name that fills the buffer already has no room for the extension: writing it would run
    // past the buffer, and cutting it would save under a name the user did not give.
    if (n < 0 || n >= size) return kSaveTooLong;
    // `n` leaves out the closing zero, hence the one more. With a size of 256, a name of 255
    // characters still fits.
    std::memcpy(path, rebuilt, static_cast<size_t>(n) + 1);
    return kSaveChosen;
}

intptr_t CentreDialogHook(win32::HWND window, win32::UINT message, win32::WPARAM, win32::LPARAM) {
    if (message != win32::WM_INITDIALOG) return 0;
    win32::RECT r;
    if (!win32::GetWindowRect(window, &r)) return 0;
    int32_t width = r.right - r.left, height = r.bottom - r.top;
    // Half the space left over goes on each side: a dialog 300 wide on an 800 wide screen starts
    // at 250.
    int32_t x = (win32::GetSystemMetrics(win32::SM_CXSCREEN) - width) / 2;
    int32_t y = (win32::GetSystemMetrics(win32::SM_CYSCREEN) - height) / 2;
    // SWP_NOSIZE makes the two zero sizes ignored, so only the position changes.
    win32::SetWindowPos(window, nullptr, x, y, 0, 0, win32::SWP_NOSIZE | win32::SWP_NOZORDER | win32::SWP_NOREDRAW);
    return 0;
}

}  // namespace station
