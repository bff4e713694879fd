/*
 * Asks for a file path and hands it back in the caller's OPENFILENAME. Both public entry points go
 * through Run, which picks a source: scripted answers when the display is headless or absent,
 * zenity when it is on PATH, otherwise a drawn dialog with one text field. The source yields an
 * optional path, where nullopt means no choice was made, and Run applies the same existence and
 * size checks before it writes to the caller's buffers. The scripted answers, the record of shown
 * dialogs and the drawn dialog's exchange are globals shared between calls.
 */
#include "platform/shell/file_dialogs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/shell/shell.h"
#include "platform/win32/display.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

extern char** environ;

namespace win32 {

namespace {

std::deque<std::optional<std::string>> g_answers;
std::vector<ShownFileDialog> g_shown;

// The description and pattern the dialog offers.
std::pair<std::string, std::string> Filter(const OPENFILENAME& dialog) {
    // The custom pair counts for index 0 when it is present; index 0 without one falls back to
    // lpstrFilter.
    const char* pair = dialog.nFilterIndex == 0 && dialog.lpstrCustomFilter ? dialog.lpstrCustomFilter
                                                                             : dialog.lpstrFilter;
    if (!pair || !*pair) return {"All files", "*"};
    std::string description = pair;
    // The pattern starts just past the description's closing zero: "Text\0*.txt\0" gives "Text"
    // and "*.txt".
    std::string pattern = pair + description.size() + 1;
    return {description, pattern.empty() ? "*" : pattern};
}

bool Exists(const std::string& windowsPath, bool wantFile) {
    DWORD attributes = GetFileAttributes(windowsPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return !wantFile || !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Keeps the closing separator, so "C:\A.TXT" gives "C:\" and not the bare drive. A name without a
// folder gives an empty string, which Run takes as nothing to check.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// zenity's answer, or nullopt when it was cancelled or could not run.
std::optional<std::string> AskZenity(const std::string& zenity, bool save, const std::string& title,
                                     const std::pair<std::string, std::string>& filter,
                                     const std::string& start) {
    // Linux names are case-sensitive: offer the pattern in both cases.
    std::string patterns = filter.second, lower = filter.second, upper = filter.second;
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "*.Txt" becomes "*.txt *.TXT", while "*" has no letters and stays single.
    if (lower != upper) patterns = lower + " " + upper;
    std::vector<std::string> args{zenity, "--file-selection", "--title=" + title,
                                  "--file-filter=" + filter.first + " | " + patterns};
    if (save) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    }
    if (!start.empty()) args.push_back("--filename=" + LinuxPath(start.c_str()));
    std::vector<char*> argv;
    // The pointers borrow from the strings in args, so args must not change from here until the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps the pipe's own descriptors out of zenity; the dup2 copy on descriptor 1
    // does not carry that flag and stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid;
    int error = posix_spawn(&pid, zenity.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the read loop, which would otherwise never see end of
    // file.
    close(out[1]);
    if (error != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string answer;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    // Waiting comes after reading, because a child blocked on a full pipe would not exit.
    waitpid(pid, &status, 0);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) return std::nullopt;
    return WindowsPath(answer);
}

// A path typed into a dialog drawn by the layer.
struct Typed {
    // AskDrawn fills these before the dialog opens; TypedProc reads them and leaves its answer
    // here.
    std::string title, start;
    bool mustExist;
    std::optional<std::string> answer;
} g_typed;

intptr_t TypedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetWindowText(dialog, g_typed.title.c_str());
        SetDlgItemText(dialog, 10, g_typed.start.c_str());
        // 255 characters and the closing zero exactly fill the buffer read on OK.
        SendDlgItemMessage(dialog, 10, EM_LIMITTEXT, 255, 0);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (LOWORD(wParam) == IDOK) {
        char path[256];
        GetDlgItemText(dialog, 10, path, sizeof path);
        // A refused path leaves the dialog open for another try, since EndDialog is not reached.
        if (!*path || (g_typed.mustExist && !Exists(path, true))) {
            MessageBeep(MB_ICONEXCLAMATION);
            return 1;
        }
        g_typed.answer = path;
        EndDialog(dialog, 1);
        return 1;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return 1;
    }
    return 0;
}

}  // namespace


namespace {

std::optional<std::string> AskDrawn(const OPENFILENAME& dialog, const std::string& title,
                                    const std::string& start, bool mustExist) {
    static const DialogItemTemplate items[] = {
        {DLG_LTEXT, -1, "File name:", 8, 10, 60, 10},
        {DLG_EDITTEXT, 10, "", 8, 24, 244, 12},
        {DLG_DEFPUSHBUTTON, IDOK, "OK", 140, 46, 50, 14},
        {DLG_PUSHBUTTON, IDCANCEL, "Cancel", 200, 46, 50, 14},
    };
    static const DialogTemplate layout = {"", "MS Sans Serif", 8, 260, 68, 4, items};
    static const ResourceEntry entry = {RT_DIALOG, 1, &layout, 4};
    static const ResourceTable table = {"KVFILEDLG", false, &entry, 1};
    static bool registered = false;
    if (!registered) {
        RegisterResourceTable(&table);
        registered = true;
    }
    // This also resets the answer, so an earlier path cannot come back from a dialog that is
    // cancelled or fails to open.
    g_typed = {title, start, mustExist, std::nullopt};
    DialogBoxParam(GetModuleHandle("KVFILEDLG"), MAKEINTRESOURCE(1), dialog.hwndOwner, TypedProc, 0);
    return g_typed.answer;
}

BOOL Run(OPENFILENAME* dialog, bool save) {
    if (!dialog || !dialog->lpstrFile || dialog->nMaxFile == 0) return FALSE;
    std::string title = dialog->lpstrTitle ? dialog->lpstrTitle : (save ? "Save As" : "Open");
    auto filter = Filter(*dialog);
    std::string start = dialog->lpstrFile;
    bool mustExist = !save && (dialog->Flags & OFN_FILEMUSTEXIST);

    std::optional<std::string> answer;
    const DisplayBackend* display = CurrentDisplay();
    if (!display || std::strcmp(display->name, "headless") == 0) {
        g_shown.push_back({save, title, filter.first, filter.second, start});
        if (!g_answers.empty()) {
            answer = g_answers.front();
            g_answers.pop_front();
        }
        if (answer && answer->starts_with('/')) answer = WindowsPath(*answer);
    } else if (std::string zenity = FindOnPath("zenity"); !zenity.empty()) {
        answer = AskZenity(zenity, save, title, filter, start);
    } else {
        answer = AskDrawn(*dialog, title, start, mustExist);
    }
    if (!answer) return FALSE;
    // Zenity's and scripted answers have not been through TypedProc's check, so it is made here
    // for them.
    if (mustExist && !Exists(*answer, true)) return FALSE;
    if ((dialog->Flags & OFN_PATHMUSTEXIST) && !FolderOf(*answer).empty() &&
        !Exists(FolderOf(*answer), false))
        return FALSE;
    // The size includes the closing zero. The check precedes the copy, so a failed call leaves the
    // starting path in the buffer.
    if (answer->size() + 1 > dialog->nMaxFile) return FALSE;
    std::memcpy(dialog->lpstrFile, answer->c_str(), answer->size() + 1);
    size_t name = answer->find_last_of("\\/");
    name = name == std::string::npos ? 0 : name + 1;
    size_t dot = answer->find_last_of('.');
    dialog->nFileOffset = static_cast<WORD>(name);
    // For "C:\DATA\A.TXT" the name starts at 8 and the extension at 10. Without a dot in the name,
    // as in "C:\A.B\C", the extension offset is the length, 8, which points at the closing zero.
    dialog->nFileExtension = static_cast<WORD>(dot != std::string::npos && dot >= name ? dot + 1 : answer->size());
    if (dialog->lpstrFileTitle && dialog->nMaxFileTitle)
        std::snprintf(dialog->lpstrFileTitle, dialog->nMaxFileTitle, "%s", answer->c_str() + name);
    return TRUE;
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME* dialog) { return Run(dialog, false); }
BOOL GetSaveFileName(OPENFILENAME* dialog) { return Run(dialog, true); }

void HeadlessFileDialogAnswers(const std::vector<std::optional<std::string>>& answers) {
    // Replaces answers still waiting, whereas HeadlessQueueFileDialogAnswer appends to them.
    g_answers.assign(answers.begin(), answers.end());
}

std::vector<ShownFileDialog> HeadlessShownFileDialogs() { return g_shown; }

void HeadlessQueueFileDialogAnswer(const std::optional<std::string>& answer) { g_answers.push_back(answer); }

}  // namespace win32
