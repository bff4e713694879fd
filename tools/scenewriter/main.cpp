// scenewriter <description.txt> <out.pvx>: writes a scene file from its text description.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/command_line.h"
#include "tools/scenewriter/scene_writer.h"

int main(int argc, char** argv) {
    // A result of zero or more from CheckPaths is the exit code and ends the run; a negative one
    // lets it go on.
    if (int code =
            tools::CheckPaths(argc, argv, 2, "usage: scenewriter <description> <scene file>");
        code >= 0)
        return code;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "scenewriter: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text(std::istreambuf_iterator<char>(in), {});
    // For a/b.txt the folder is a, for b.txt it is a dot, and for /b.txt it is empty, so the slash
    // ParseScene puts before a file name leads to the root.
    std::string folder = argv[1];
    auto slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    scenewriter::Scene scene;
    std::string error;
    if (!scenewriter::ParseScene(text, folder, scene, error)) {
        std::fprintf(stderr, "scenewriter: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << scenewriter::SceneBytes(scene);
    // A failed open leaves the stream failed too, so this check covers both opening and writing.
    if (!out.flush()) {
        std::fprintf(stderr, "scenewriter: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
