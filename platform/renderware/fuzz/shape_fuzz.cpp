// libFuzzer target: a damaged shape file, read into a clump, walked and destroyed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/renderware/rwl20.h"

namespace {

// Each input goes through a temporary file, since RwReadShape takes a path; if a clump comes back,
// its children, polygons and vertices are walked with callbacks that hand back their argument, and
// the clump is destroyed.
RwClump* Child(RwClump* clump, void*) { return clump; }
RwPolygon3d* Polygon(RwPolygon3d* polygon, void*) { return polygon; }
const RwV3d* Vertex(const RwV3d* vertex, void*) { return vertex; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = RwOpen("MSWindows", nullptr);
    if (!opened) return 0;
    // The process id in the name keeps fuzzing processes that run side by side from overwriting
    // each other's file.
    static const std::string path =
        std::filesystem::temp_directory_path() / ("shape-fuzz-" + std::to_string(getpid()) + ".rwx");
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    if (RwClump* clump = RwReadShape(path.c_str())) {
        RwForAllChildrenInClump(clump, Child, nullptr);
        RwForAllPolygonsInClump(clump, Polygon, nullptr);
        RwForAllVerticesInClump(clump, Vertex, nullptr);
        RwDestroyClump(clump);
    }
    return 0;
}
