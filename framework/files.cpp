/*
 * These helpers put file handles, deletion and path text behind a small set of calls over the
 * Win32 functions. FileTell and FileSize both rest on a seek that reports the new position.
 * SplitPath works on text alone, while MediaFileExists asks the system about the path and changes
 * its buffer only when the file is found.
 */
#include "framework/files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/kernel.h"

namespace framework {

FileHandle FileOpen(const char* path, int32_t mode) {
    return win32::_lopen(path, mode);
}

void FileClose(FileHandle file) {
    if (file != -1) win32::_lclose(file);
}

int32_t FileRead(FileHandle file, int32_t count, void* buffer) {
    return win32::_hread(file, buffer, count);
}

int32_t FileWrite(FileHandle file, int32_t count, const void* buffer) {
    return win32::_hwrite(file, buffer, count);
}

int32_t FileSeek(FileHandle file, int32_t origin, int32_t offset) {
    int from = origin == 1 ? win32::FILE_CURRENT : origin == 2 ? win32::FILE_END : win32::FILE_BEGIN;
    return win32::_llseek(file, offset, from);
}

int32_t FileTell(FileHandle file) { return win32::_llseek(file, 0, win32::FILE_CURRENT); }

// Measures by seeking to the end, then goes back to the saved position so that a caller in the
// middle of reading keeps its place.
int32_t FileSize(FileHandle file) {
    int32_t here = FileTell(file);
    if (here < 0) return -1;
    int32_t size = win32::_llseek(file, 0, win32::FILE_END);
    win32::_llseek(file, here, win32::FILE_BEGIN);
    return size;
}

int32_t FileDelete(const char* path) { return win32::DeleteFile(path) ? 0 : -1; }

namespace {
// A piece too long for its buffer is cut to size - 1 characters and still terminated.
void CopyPart(char* out, size_t size, const std::string& text) {
    if (out) std::snprintf(out, size, "%s", text.c_str());
}
}  // namespace

void SplitPath(const char* path, char* drive, char* folder, char* name, char* extension) {
    std::string rest = path ? path : "";
    std::string d;
    if (rest.size() >= 2 && rest[1] == ':') {
        d = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    size_t slash = rest.find_last_of("\\/");
    std::string dir = slash == std::string::npos ? "" : rest.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? rest : rest.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : file.substr(dot);
    if (dot != std::string::npos) file.resize(dot);
    CopyPart(drive, 3, d);
    CopyPart(folder, 256, dir);
    CopyPart(name, 256, file);
    CopyPart(extension, 256, ext);
}

bool MediaFileExists(char* buffer) {
    bool colon = buffer[0] == ':';
    std::string path = buffer + (colon ? 1 : 0);
    // A drive's colon must survive the conversion: :C:\art:one.bmp is tried as C:\art\one.bmp.
    size_t keep = 0;
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        path[2] == '\\')
        keep = 3;
    for (size_t i = keep; i < path.size(); ++i)
        if (path[i] == ':') path[i] = '\\';
    win32::OFSTRUCT info;
    // Stops the system's critical-error box, for example for a drive without a disk; the old mode
    // returns before either exit.
    win32::UINT mode = win32::SetErrorMode(win32::SEM_FAILCRITICALERRORS);
    bool exists = win32::OpenFile(path.c_str(), &info, win32::OF_EXIST) != win32::HFILE_ERROR;
    win32::SetErrorMode(mode);
    if (!exists) return false;
    // Same length as before, so it fits where the old text was.
    std::memcpy(buffer + (colon ? 1 : 0), path.c_str(), path.size() + 1);
    return true;
}

}  // namespace framework
