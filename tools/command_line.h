// The tools' command lines: --help and -h print the usage and succeed; a word that looks like an
// option where a path belongs is refused, so no tool writes a file named after an option.
#pragma once

#include <cstdio>
#include <cstring>

namespace tools {

inline bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

// "-" alone is a path here (a tool may read it as "none").
inline bool LooksLikeOption(const char* word) {
    return word[0] == '-' && word[1] != '\0';
}

// For a tool that takes exactly `paths` paths. Returns the exit code for main to return, or -1
// to go on.
inline int CheckPaths(int argc, char** argv, int paths, const char* usage) {
    if (AsksForHelp(argc, argv)) {
        std::printf("%s\n", usage);
        return 0;
    }
    bool ok = argc == paths + 1;
    for (int i = 1; ok && i < argc; ++i) ok = !LooksLikeOption(argv[i]);
    if (ok) return -1;
    std::fprintf(stderr, "%s\n", usage);
    return 2;
}

}  // namespace tools
