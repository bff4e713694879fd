// Small big-endian data files written in a scratch folder, and a host open procedure that
// serves "PLANDATA\name" from it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace fixtures {

// Builds the bytes of small data files in memory and opens files from a folder chosen by the test.
// The Put helpers append big-endian values whatever the host's byte order, and the file builders
// chain them without headers or padding, so the order of calls is the file layout. A test writes
// the bytes out, sets ServedFolder and installs OpenServed as the open procedure.
inline void PutBigEndian(std::string& out, uint64_t bits, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

inline void PutDouble(std::string& out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    PutBigEndian(out, bits, 8);
}

inline void PutInt32(std::string& out, int32_t value) { PutBigEndian(out, static_cast<uint32_t>(value), 4); }
// Casting through the unsigned type keeps the two's complement bits: -2 becomes FF FE.
inline void PutInt16(std::string& out, int16_t value) { PutBigEndian(out, static_cast<uint16_t>(value), 2); }

// The folder that the open procedure serves; set by each test.
inline std::string& ServedFolder() {
    // One string is shared by the whole program, so a folder stays set until the next assignment.
    static std::string folder;
    return folder;
}

inline int OpenServed(const char* path, int mode) {
    // Only mode 0 is served, and the file is opened read-only.
    if (mode != 0) return -1;
    std::string relative(path);
    for (char& c : relative)
        if (c == '\\') c = '/';
    // The caller owns the descriptor and must close it.
    int fd = ::open((ServedFolder() + "/" + relative).c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? -1 : fd;
}

// Physical data: each body's values chosen so that every array and index is distinguishable.
struct Physical {
    double periods[11], flattenings[46], radii[46], rates[11], gravity[46];
};

inline std::string PhysicalFile(const Physical& p) {
    std::string out;
    // The five arrays follow each other as 160 doubles, 1280 bytes.
    for (double v : p.periods) PutDouble(out, v);
    for (double v : p.flattenings) PutDouble(out, v);
    for (double v : p.radii) PutDouble(out, v);
    for (double v : p.rates) PutDouble(out, v);
    for (double v : p.gravity) PutDouble(out, v);
    return out;
}

inline Physical NumberedPhysical() {
    Physical p{};
    for (int i = 0; i < 11; ++i) {
        p.periods[i] = 100.0 + i;
        p.rates[i] = 400.0 + i;
    }
    for (int i = 0; i < 46; ++i) {
        p.flattenings[i] = 0.001 * (i + 1);
        p.radii[i] = 1000.0 + i;
        p.gravity[i] = 1e-6 * (i + 1);
    }
    return p;
}

inline std::string KeplerFile() {
    std::string out;
    // All 131 doubles come first, then the 131 integers; they are not interleaved.
    for (int i = 0; i < 131; ++i) PutDouble(out, i * 0.01);
    for (int i = 0; i < 131; ++i) PutInt32(out, i * 655);
    return out;
}

struct DeltaT {
    double start, startValue, end, endValue;
};

inline std::string DeltaTFile(const std::vector<DeltaT>& records) {
    std::string out;
    // Each record takes 32 bytes, and an empty list gives an empty file.
    for (const DeltaT& r : records) {
        PutDouble(out, r.start);
        PutDouble(out, r.startValue);
        PutDouble(out, r.end);
        PutDouble(out, r.endValue);
    }
    return out;
}

}  // namespace fixtures
