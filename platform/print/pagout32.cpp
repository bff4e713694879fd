// The print-screen stand-in: export 3 writes the screen image as a PNG file into the user's
// pictures folder and, when a default printer is set up, prints it with lp.
#include <spawn.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cctype>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/shell/shell.h"
#include "platform/win32/gdi.h"

extern char** environ;

namespace {

std::string PicturesFolder() {
    if (const char* folder = std::getenv("KV3_PICTURES_DIR"); folder && *folder) return folder;
    if (const char* folder = std::getenv("XDG_PICTURES_DIR"); folder && *folder) return folder;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/Pictures";
}

// A file name of the title's letters and digits, and the time.
std::string FileName(const char* title) {
    std::string name;
    for (const char* p = title; p && *p; ++p)
        name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
    if (name.empty()) name = "PrintScreen";
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", std::localtime(&now));
    return name + stamp + ".png";
}

int Run(std::vector<std::string> argv, bool quiet) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int16_t PrintScreen(win32::HMODULE, win32::HWND, win32::HDC, win32::HBITMAP bitmap, const char* title,
                    const char*) {
    std::string folder = PicturesFolder();
    mkdir(folder.c_str(), 0755);
    std::string file = folder + "/" + FileName(title);
    if (!win32::WriteBitmapPng(bitmap, file.c_str())) return 0;
    std::string lpstat = win32::FindOnPath("lpstat"), lp = win32::FindOnPath("lp");
    if (!lpstat.empty() && !lp.empty() && Run({lpstat, "-d"}, true) == 0) {
        // lpstat says "no system default destination" with success too; lp then fails harmlessly.
        Run({lp, "-t", title && *title ? title : "PrintScreen", file}, true);
    }
    return 1;
}

}  // namespace

extern "C" {

// Exports by ordinal: entry n is ordinal n.
struct Ordinals {
    uint32_t count;
    void (*entries[4])();
};
extern KV_API const Ordinals kv_ordinals;
const Ordinals kv_ordinals = {4, {nullptr, nullptr, nullptr, reinterpret_cast<void (*)()>(PrintScreen)}};

}  // extern "C"
