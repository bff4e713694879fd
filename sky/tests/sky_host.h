// A host for the sky library in tests: its open procedure serves the data folders of the
// build tree (or a test's own folder), finding names whatever their case, and can refuse
// chosen files; its error procedure records what it hears.
#pragma once

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ephemeris/EPHEM32.h"
#include "sky/VESTRA32.h"

namespace sky_host {

struct Host {
    std::vector<std::string> folders;  // searched in order
    std::set<std::string> refused;     // relative paths, upper case, '/' separators
    std::vector<std::pair<int16_t, uint32_t>> errors;
    bool disposeOnError = false;
};

inline Host& TheHost() {
    static Host host;
    return host;
}

inline std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Resolves each component without regard to case.
inline std::string Resolve(const std::string& folder, const std::string& relative) {
    namespace fs = std::filesystem;
    fs::path at = folder;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        bool found = false;
        std::error_code error;
        for (auto& entry : fs::directory_iterator(at, error)) {
            if (strcasecmp(entry.path().filename().c_str(), part.c_str()) == 0) {
                at = entry.path();
                found = true;
                break;
            }
        }
        if (!found) return {};
        start = end + 1;
    }
    return at.string();
}

inline int Open(const char* path, int) {
    std::string relative(path);
    for (char& c : relative)
        if (c == '\\') c = '/';
    if (TheHost().refused.count(Upper(relative))) return -1;
    for (auto& folder : TheHost().folders) {
        std::string full = Resolve(folder, relative);
        if (full.empty()) continue;
        int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) return fd;
    }
    return -1;
}

inline int Find(const char* path, char* out) {
    std::string relative(path);
    for (char& c : relative)
        if (c == '\\') c = '/';
    for (auto& folder : TheHost().folders) {
        std::string full = Resolve(folder, relative);
        if (!full.empty()) {
            snprintf(out, 256, "%s", full.c_str());
            return 1;
        }
    }
    return 0;
}

inline void Error(int16_t message, uint32_t flag) {
    TheHost().errors.push_back({message, flag});
    if (TheHost().disposeOnError) DisposeVestra();
}

inline void ErrorOfEphemeris(int16_t message, int32_t flag) { Error(message, static_cast<uint32_t>(flag)); }

// The host's three procedures, and the two it installs in the astronomical library.
inline void Install() {
    SetCheckOnHDOpenDrawProc(Open);
    SetCheckOnHDDrawProc(Find);
    SetErrorHandlerDrawProc(Error);
    SetCheckOnHDProc(Open);
    SetErrorHandlerProc(ErrorOfEphemeris);
}

}  // namespace sky_host
