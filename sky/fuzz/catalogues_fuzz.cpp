// libFuzzer target: a damaged catalogue of the sky library loaded in place of the shipped one,
// then a frame drawn from it. The first byte picks the catalogue; the rest is the file. The
// library starts once, from the shipped data beside the program.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"
#include "sky/tests/sky_host.h"

namespace {

struct Catalogue {
    const char* file;
    int (*load)();
};

int Info() { return sky::LoadInfoFile("CATALOGS\\CS_INFO.DAT", &sky::ConstellationInfo) != 0; }

const Catalogue kCatalogues[] = {
    {"ST_RAM.DAT", sky::LoadResidentStars},    {"ST_SPH.DAT", sky::LoadStarCatalogue},
    {"NS_RAM.DAT", sky::LoadResidentDeepSky},  {"NS_SPH.DAT", sky::LoadDeepSkyCatalogue},
    {"CS_PAT.DAT", sky::LoadConstellationFigures}, {"CS_BOUN.DAT", sky::LoadConstellationBoundaries},
    {"CS_INFO.DAT", Info},
};

const std::string& Scratch() {
    static const std::string folder = [] {
        std::string f = std::filesystem::temp_directory_path() / ("sky-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(f + "/CATALOGS");
        return f;
    }();
    return folder;
}

win32::HDC Started() {
    static win32::HDC dc = [] {
        win32::SetScreenMode(640, 480, 16);
        sky_host::TheHost().folders = {Scratch(), KV3_APP_DIR};
        sky_host::Install();
        win32::HDC context = win32::CreateCompatibleDC(nullptr);
        win32::RECT view{0, 0, 120, 90};
        if (InitVestra(nullptr, context, &view, 0) != 0) return static_cast<win32::HDC>(nullptr);
        std::atexit([] { DisposeVestra(); });
        return context;
    }();
    return dc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || data[0] >= std::size(kCatalogues)) return 0;
    win32::HDC dc = Started();
    if (!dc) return 0;
    const Catalogue& c = kCatalogues[data[0]];
    const std::string path = Scratch() + "/CATALOGS/" + c.file;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);
    if (c.load()) {
        win32::RECT frame{0, 0, 120, 90};
        Vestra(nullptr, dc, &frame);
    }
    std::remove(path.c_str());
    c.load();  // the shipped file again, for the next input
    return 0;
}
