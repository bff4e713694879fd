// libFuzzer target: a damaged data file of the ephemeris, loaded and used. The first byte picks
// the file (0 INNER.BIN, 1 OUTER.BIN, 2 GALSBIN.DAT, 3 MARSBIN.DAT); the rest is the file.
// The other data files come from the shipped folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ephemeris/EPHEM32.h"

namespace {

const char* const kNames[4] = {"INNER.BIN", "OUTER.BIN", "GALSBIN.DAT", "MARSBIN.DAT"};

const std::string& Scratch() {
    static const std::string folder = [] {
        std::string f = std::filesystem::temp_directory_path() / ("ephem-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(f + "/PLANDATA");
        return f;
    }();
    return folder;
}

int g_kind = 0;

// The fuzzed file from the scratch folder, every other one from the shipped data.
int Open(const char* path, int mode) {
    if (mode != 0) return -1;
    std::string relative(path);
    for (char& c : relative)
        if (c == '\\') c = '/';
    const bool fuzzed = relative == std::string("PLANDATA/") + kNames[g_kind];
    const std::string full = (fuzzed ? Scratch() : std::string(KV3_DATA_DIR)) + "/" + relative;
    int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? -1 : fd;
}

int32_t BigEndian32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || data[0] > 3) return 0;
    g_kind = data[0];
    FILE* out = std::fopen((Scratch() + "/PLANDATA/" + kNames[g_kind]).c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);

    PlanetShuts();
    SetCheckOnHDProc(Open);
    load_planet_globals();
    double p[4][3], v[4][3];
    if (g_kind < 2) {
        load_polynomials_header(g_kind);
        // Days about the file's own first and last, where a damaged header points.
        int32_t first = size >= 9 ? BigEndian32(data + 1) : 2451545, last = size >= 9 ? BigEndian32(data + 5) : 2451545;
        for (int32_t day : {first - 1, first, static_cast<int32_t>((int64_t{first} + last) / 2), last, 2451545})
            for (int16_t body = 1; body <= 11; ++body)
                for (int16_t what = 0; what <= 3; ++what) DE102(what, day, 0.25, body, p[0], v[0]);
    } else if (g_kind == 2) {
        if (load_GalSatcoefficients()) AllocGalSatCoefficients();
        for (int32_t day : {2415020, 2451545, 2488070}) {
            GalileanSatellites(2, day, 0.5, p, v);
            GalileanSatellitesScreen(2, day, 0.5, p, v);
        }
    } else {
        if (load_MarSatcoefficients()) AllocMarSatCoefficients();
        for (int32_t day : {2415020, 2451545, 2488070})
            for (int16_t body : {12, 13}) {
                MartianSatellites(1, body, day, 0.5, p[0], v[0]);
                MartianSatellitesScreen(1, body, day, 0.5, p[0], v[0]);
            }
    }
    PlanetShuts();
    return 0;
}
