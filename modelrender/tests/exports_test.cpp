/*
 * Checks the built renderer library's exports from both sides: the expected names must resolve
 * through dlsym, and nm must list no other global functions.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(Exports, TheLibraryExportsTheRendererEntryPointsByName) {
    // Kept loaded: what its dependencies allocate at load stays reachable, not a leak.
    void* library = dlopen(KX3DR_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // Stops here on failure, since the dlsym calls below need a valid handle.
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"kx3dInitData", "kx3dShutData", "kx3dMarkAllDirty", "kx3dAnimNeedUpdate",
                             "kx3dAnimStart", "kx3dAnimStop", "kx3dAnimPlaying", "kx3dAnimSetFrame",
                             "kx3dAnimGetFrame", "kx3dAnimVisible", "kx3dGetFinishedAnim", "kx3dDrawModel"}) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    // Nothing else of the renderer is visible.
    std::string command = std::string("nm -D --defined-only ") + KX3DR_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    int renderer = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        // nm prints address, type letter and name; T marks a global function in the text section.
        if (s.find(" T ") == std::string::npos) continue;
        EXPECT_NE(s.find(" kx3d"), std::string::npos) << s;
        ++renderer;
    }
    pclose(pipe);
    // Matches the twelve names above, so an extra function fails even with the kx3d prefix.
    EXPECT_EQ(renderer, 12);
    dlclose(library);
}
