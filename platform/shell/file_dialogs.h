// The open and save dialogs for files: zenity when it is installed, otherwise a dialog drawn
// by the layer; scripted in the headless display.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/win32/types.h"

namespace win32 {

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;

struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    const char* lpstrFilter;        // pairs of description and pattern, each zero-ended, then a zero
    char* lpstrCustomFilter;        // one such pair, used when nFilterIndex is 0
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    char* lpstrFile;                // in: the path to start from; out: the chosen path
    DWORD nMaxFile;
    char* lpstrFileTitle;
    DWORD nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    const char* lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    const char* lpTemplateName;
};

KV_API BOOL GetOpenFileName(OPENFILENAME* dialog);
KV_API BOOL GetSaveFileName(OPENFILENAME* dialog);

// Headless: the answers of the next file dialogs (a path, or nullopt for Cancel); without
// one a dialog is cancelled. Each dialog shown is recorded.
struct ShownFileDialog {
    bool save;
    std::string title, description, pattern, start;
};
KV_API void HeadlessFileDialogAnswers(const std::vector<std::optional<std::string>>& answers);
KV_API std::vector<ShownFileDialog> HeadlessShownFileDialogs();
// One more answer after those already given.
KV_API void HeadlessQueueFileDialogAnswer(const std::optional<std::string>& answer);

}  // namespace win32
