// Windows paths on the Linux tree, resolved one component at a time without regard to case.
#include <dirent.h>
#include <glob.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/kernel.h"

namespace win32 {

namespace {

// Translates between drive-letter paths and the Linux tree. LinuxPath swaps the drive for a root
// directory and passes the result to ResolveCase, which lists a folder through FindEntry only when
// the exact name is missing. Letters from D: onward are positions in DiscRoots, rebuilt on every
// call, so they can shift when discs come and go.
bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entry of `folder` that equals `name` without regard to case, or "".
std::string FindEntry(const std::string& folder, const std::string& name) {
    // An empty folder arises for the first component of a relative path and means the current
    // directory.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string ResolveCase(const std::string& path) {
    std::string result = path.starts_with('/') ? "/" : "";
    bool parentExists = true;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        // Skips the leading slash and collapses doubled ones.
        if (part.empty()) continue;
        if (!result.empty() && !result.ends_with('/')) result += '/';
        if (parentExists && part != "." && part != ".." && !Exists(result + part)) {
            std::string match = FindEntry(result, part);
            if (match.empty()) {
                // Once a component is missing nothing below it can exist, so the rest is kept as
                // spelt. A file about to be created thus gets the caller's own spelling.
                parentExists = false;
            } else {
                part = match;
            }
        }
        result += part;
    }
    if (path.ends_with('/') && !result.ends_with('/')) result += '/';
    return result;
}

void AddRoots(const char* pattern, std::vector<std::string>& roots) {
    glob_t found;
    if (glob(pattern, GLOB_ONLYDIR | GLOB_NOSORT, nullptr, &found) == 0) {
        std::vector<std::string> sorted(found.gl_pathv, found.gl_pathv + found.gl_pathc);
        // Sorting keeps drive letters independent of the order in which glob reports the
        // directories.
        std::sort(sorted.begin(), sorted.end());
        for (auto& root : sorted) roots.push_back(root);
    }
    globfree(&found);
}

}  // namespace

std::vector<std::string> DiscRoots() {
    std::vector<std::string> roots;
    if (const char* list = std::getenv("KV3_DISC_ROOTS")) {
        std::string all = list;
        size_t pos = 0;
        while (pos <= all.size()) {
            size_t end = all.find(':', pos);
            if (end == std::string::npos) end = all.size();
            std::string root = all.substr(pos, end - pos);
            // Entries that are not directories are skipped and use up no letter.
            if (!root.empty() && IsDirectory(root)) roots.push_back(root);
            pos = end + 1;
        }
    }
    AddRoots("/media/*", roots);
    AddRoots("/run/media/*/*", roots);
    AddRoots("/mnt/*", roots);
    for (auto& root : roots)
        while (root.size() > 1 && root.ends_with('/')) root.pop_back();
    if (roots.size() > 23) roots.resize(23);  // D: to Z:
    return roots;
}

DWORD GetLogicalDrives() {
    DWORD drives = 1u << 2;  // C:
    size_t discs = DiscRoots().size();
    // Bit 3 is D:, so two discs give 0x04 | 0x08 | 0x10 = 0x1C.
    for (size_t i = 0; i < discs; ++i) drives |= 1u << (3 + i);
    return drives;
}

std::string LinuxPath(const char* windowsPath) {
    if (!windowsPath) return {};
    std::string path = windowsPath;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        int drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
        // Slashes after the colon are stripped below, so "C:DATA" and "C:\DATA" both mean /DATA;
        // there is no current directory per drive.
        std::string rest = path.substr(2);
        std::string root;
        if (drive == 2) {
            root = "/";
        } else if (drive > 2) {
            auto roots = DiscRoots();
            // A letter without a disc gives an empty path, as do A: and B:.
            if (static_cast<size_t>(drive - 3) >= roots.size()) return {};
            root = roots[drive - 3] + "/";
        } else {
            return {};
        }
        while (rest.starts_with('/')) rest.erase(0, 1);
        path = root + rest;
    }
    return ResolveCase(path);
}

std::string WindowsPath(const std::string& linuxPath) {
    std::string path = linuxPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    // Disc paths also come out under C:, as in "C:\media\disc", which LinuxPath maps back to the
    // same place. Relative paths get no drive.
    if (linuxPath.starts_with('/')) path = "C:" + path;
    return path;
}

}  // namespace win32
