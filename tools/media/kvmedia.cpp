// kvmedia: makes the sample media tree (MEDIA/ and STATIONS/ in OUTPUT) from the sources in
// SOURCES (the project's media/ folder).
#include <cstdio>
#include <string>

#include "tools/command_line.h"
#include "tools/media/media_tree.h"

int main(int argc, char** argv) {
    const char* usage = "usage: kvmedia SOURCES OUTPUT";
    if (int code = tools::CheckPaths(argc, argv, 2, usage); code >= 0) return code;
    std::string error;
    if (!media::MakeTree(argv[1], argv[2], error)) {
        std::fprintf(stderr, "kvmedia: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
