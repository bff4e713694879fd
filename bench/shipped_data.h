// The open procedure of the benchmarks: EPHEM32 reads the data files shipped in the source tree.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

inline int OpenData(const char* path, int mode) {
    if (mode != 0) return -1;
    std::string p = std::string(KV3_SOURCE_DIR "/data/") + path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
}
