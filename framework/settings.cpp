/*
 * Loads the program's names, finds its folder and the media folder, and turns media paths into
 * paths of existing files. LoadStrings must come first, because the ini file's name, its section
 * and the expected disc label are made from its strings. ReadSettings then fills programFolder and
 * cdPath and installs ResolveMediaPath, which CallMediaPathResolver calls. cdPath can change
 * later, whenever CheckDiscLabel accepts another root.
 */
#include "framework/settings.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/media_disc_dialog.h"
#include "framework/report.h"
#include "framework/utility.h"
#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"

namespace framework {

// Kept with its trailing separator, because Join adds none.
char programFolder[kPathSize];
char cdPath[kPathSize];
char browserPath[kPathSize];
char productName[kPathSize];
char versionText[kPathSize];
char iniFileName[kPathSize];
char startPage[kPathSize];
char makerName[kPathSize];

namespace {

MediaPathResolver g_resolver = nullptr;
MediaDiscPrompt g_prompt = ShowMediaDiscDialog;

// Cuts the text at kPathSize - 1 characters; `out` must hold kPathSize.
void Copy(char* out, const std::string& text) {
    std::snprintf(out, kPathSize, "%s", text.c_str());
}

// Used both as the section of the ini file and as the label a media disc must carry.
std::string SectionName() { return std::string(productName) + " " + versionText; }

// Folder paths are compared as Windows compares them: without regard to case.
bool SameFolder(const char* a, const char* b) { return CompareText(a, b, true) == 0; }

bool FileExists(const std::string& path) {
    win32::OFSTRUCT info;
    // Keeps the system from showing its own box when a drive has no disc; the previous mode is put
    // back after the call.
    win32::UINT mode = win32::SetErrorMode(win32::SEM_FAILCRITICALERRORS);
    bool exists = win32::OpenFile(path.c_str(), &info, win32::OF_EXIST) != win32::HFILE_ERROR;
    win32::SetErrorMode(mode);
    // The help file is a folder of topics on this platform; it is found like a file.
    if (!exists) {
        win32::DWORD attributes = win32::GetFileAttributes(path.c_str());
        exists = attributes != win32::INVALID_FILE_ATTRIBUTES && (attributes & win32::FILE_ATTRIBUTE_DIRECTORY);
    }
    return exists;
}

// A media path may name only files below the media roots.
bool StaysInside(const std::string& relative) {
    if (relative.empty() || relative[0] == '\\' || relative[0] == '/') return false;
    size_t pos = 0;
    while (pos <= relative.size()) {
        size_t end = relative.find_first_of("\\/", pos);
        if (end == std::string::npos) end = relative.size();
        // Just a whole part of two dots is refused: "a\..\b" fails, while "a..b" passes.
        if (relative.compare(pos, end - pos, "..") == 0 && end - pos == 2) return false;
        pos = end + 1;
    }
    return true;
}

bool Join(char* out, const char* root, const std::string& relative) {
    std::string path = std::string(root) + relative;
    // A path that does not fit with its terminator is refused, since a shortened one could name
    // another file.
    if (path.size() >= kPathSize) return false;
    Copy(out, path);
    return true;
}

}  // namespace

bool LoadStrings() {
    win32::HINSTANCE program = win32::GetModuleHandle(nullptr);
    struct { win32::UINT id; char* out; } required[] = {
        {2002, makerName}, {2000, productName}, {2003, versionText}, {2001, iniFileName}};
    for (auto& s : required)
        if (win32::LoadString(program, s.id, s.out, kPathSize) == 0) return false;
    // The start page is optional; a missing string does not fail the load.
    win32::LoadString(program, 2004, startPage, kPathSize);
    return true;
}

bool GetIniFilePath(char* out) {
    char folder[kPathSize];
    win32::UINT n = win32::GetWindowsDirectory(folder, sizeof folder);
    // When the buffer is too small the call returns the size it needs, so a large result is a
    // failure too.
    if (n == 0 || n >= sizeof folder) return false;
    std::string path = folder;
    if (!path.ends_with('\\')) path += '\\';
    path += iniFileName;
    if (path.size() >= kPathSize) return false;
    Copy(out, path);
    return true;
}

// Fails when the program's folder cannot be determined or when the media disc is needed and not
// found. Without an ini file the media folder is the program folder and the start screen is -1.
bool ReadSettings(int32_t& startScreenId) {
    char module[kPathSize];
    win32::DWORD n = win32::GetModuleFileName(nullptr, module, sizeof module);
    const char* separator = n > 1 ? std::strrchr(module + 1, '\\') : nullptr;
    if (const char* slash = n > 1 ? std::strrchr(module + 1, '/') : nullptr; slash > separator)
        separator = slash;
    if (n == 0 || n >= sizeof module - 1 || !separator) {
        ShowError(1012);
        return false;
    }
    // Cut just after the last separator of either kind: "C:\APP\X.EXE" gives "C:\APP\".
    Copy(programFolder, std::string(module, static_cast<size_t>(separator + 1 - module)));

    cdPath[0] = '\0';
    startScreenId = -1;
    char ini[kPathSize];
    if (GetIniFilePath(ini) && FileExists(ini)) {
        std::string section = SectionName();
        win32::GetPrivateProfileString(section.c_str(), "CDPath", "", cdPath, kPathSize, ini);
        startScreenId = static_cast<int32_t>(
            win32::GetPrivateProfileInt(section.c_str(), "StartScreen", -1, ini));
        win32::GetPrivateProfileString(section.c_str(), "INetBrowser", "", browserPath, kPathSize,
                                       ini);
    }

    // Paths keep their case: on Linux the case of a folder can matter.
    if (cdPath[0]) {
        std::string path = cdPath;
        if (!path.ends_with('\\') && path.size() < kPathSize - 1) path += '\\';
        Copy(cdPath, path);
        // A media folder other than the program's own must carry the right disc label, or the user
        // is asked for the disc.
        if (!SameFolder(cdPath, programFolder) && !LocateMediaDisc()) return false;
    } else {
        Copy(cdPath, programFolder);
    }
    // Installed last, when both folders it searches are known.
    SetMediaPathResolver(ResolveMediaPath);
    return true;
}

void SetMediaPathResolver(MediaPathResolver resolver) { g_resolver = resolver; }

// Fails when no resolver is installed, so nothing resolves before ReadSettings has succeeded or
// another resolver is set.
bool CallMediaPathResolver(const char* mediaPath, char* out) {
    return g_resolver && g_resolver(mediaPath, out);
}

// Colons separate folders and a leading one is dropped: ":PICS:A.BMP" becomes "PICS\A.BMP". The
// program folder is tried first, then the media folder, and then the disc is asked for. `out` can
// hold a path that was tried even when the result is false.
bool ResolveMediaPath(const char* mediaPath, char* out) {
    out[0] = '\0';
    std::string relative = mediaPath[0] == ':' ? mediaPath + 1 : mediaPath;
    for (char& c : relative)
        if (c == ':') c = '\\';
    // A refused path fails at once, without a request for the disc.
    if (!StaysInside(relative)) return false;

    if (Join(out, programFolder, relative) && FileExists(out)) return true;
    if (!SameFolder(cdPath, programFolder) && Join(out, cdPath, relative) && FileExists(out))
        return true;
    // With the right disc present, a file that is still missing is a plain failure. Without the
    // disc the program begins to quit.
    if (LocateMediaDisc()) return Join(out, cdPath, relative) && FileExists(out);
    QuitApplication();
    return false;
}

bool CheckDiscLabel(const char* rootPath) {
    if (!rootPath || !rootPath[0]) return false;
    // Copied first, because LocateMediaDisc passes cdPath itself, which is written below.
    std::string root = rootPath;
    win32::UINT mode = win32::SetErrorMode(win32::SEM_FAILCRITICALERRORS);
    win32::HFILE file = win32::_lopen((root + "DISC.LAB").c_str(), win32::OF_READ);
    win32::SetErrorMode(mode);
    if (file == win32::HFILE_ERROR) return false;
    char bytes[256];
    win32::LONG n = win32::_hread(file, bytes, 255);
    win32::_lclose(file);
    std::string label;
    // The label ends at the first control character, such as a line end, or at a byte above 127,
    // which is negative here. A failed read gives n = -1 and an empty label.
    for (win32::LONG i = 0; i < n && static_cast<signed char>(bytes[i]) >= 32; ++i) label += bytes[i];

    std::string expected = SectionName();
    // With both names empty the expected text is a single space, which must not match.
    if (expected.size() <= 1 || CompareText(label.c_str(), expected.c_str(), true) != 0)
        return false;
    Copy(cdPath, root);
    return true;
}

void SetMediaDiscPrompt(MediaDiscPrompt prompt) { g_prompt = prompt; }

// Accepts a single drive letter, so "E" is checked as "E:\". On success CheckDiscLabel has already
// stored the root in cdPath; otherwise there is a beep and the entry is refused.
bool AcceptDriveEntry(const char* entry) {
    if (entry && std::strlen(entry) == 1 && std::isalpha(static_cast<unsigned char>(entry[0]))) {
        char root[4] = {entry[0], ':', '\\', '\0'};
        if (CheckDiscLabel(root)) return true;
    }
    win32::MessageBeep(win32::MB_ICONEXCLAMATION);
    return false;
}

// Asks the user just when the current folder lacks the right label. The prompt starts with the
// drive letter of cdPath, or D if it has none.
bool LocateMediaDisc() {
    if (CheckDiscLabel(cdPath)) return true;
    char drive = std::isalpha(static_cast<unsigned char>(cdPath[0])) && cdPath[1] == ':'
                     ? cdPath[0]
                     : 'D';
    // 1 means accepted. The prompt is given AcceptDriveEntry, which sets cdPath, so the new value
    // can be saved below for the next start.
    if (!g_prompt || g_prompt(productName, drive, AcceptDriveEntry) != 1) return false;
    char ini[kPathSize];
    if (GetIniFilePath(ini))
        win32::WritePrivateProfileString(SectionName().c_str(), "CDPath", cdPath, ini);
    return true;
}

void SetBrowserPath(const char* text) { Copy(browserPath, text ? text : ""); }

// The result is cut to `size` with its terminator; a missing or empty buffer is left alone.
void GetBrowserPath(char* out, int32_t size) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size), "%s", browserPath);
}

}  // namespace framework
