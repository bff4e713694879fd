/*
 * Finds programs, starts them without waiting, and opens documents and help topics through
 * xdg-open. WinHelp builds a topic path for ShellExecute, which gets the opener from
 * FindExecutable and starts it with CreateProcess. Paths are in Windows form between these calls
 * and become Linux paths just before the spawn.
 */
#include "platform/shell/shell.h"

#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/kernel.h"

extern char** environ;

namespace win32 {

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat info;
    // The regular-file test matters because folders usually carry the execute bit too.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    // For "/a:/b" pos goes 0, 3, 6 and the loop ends, as 6 is past the length 5.
    while (pos <= all.size()) {
        size_t end = all.find(':', pos);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(pos, end - pos) + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        pos = end + 1;
    }
    return {};
}

BOOL CreateProcess(const std::vector<std::string>& argv, const char* folder,
                   PROCESS_INFORMATION* info) {
    if (argv.empty() || argv[0].empty()) return FALSE;
    std::string program = argv[0];
    // A separator or colon marks a path; a plain name is searched on PATH instead.
    if (program.find_first_of("\\/:") != std::string::npos) {
        program = LinuxPath(program.c_str());
    } else {
        program = FindOnPath(program);
    }
    if (!IsExecutableFile(program)) return FALSE;

    std::vector<char*> args;
    std::vector<std::string> copies = argv;
    copies[0] = program;
    // The pointers are taken after copies[0] is replaced, since that assignment may move its text.
    // copies must outlive the spawn.
    for (auto& arg : copies) args.push_back(arg.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string cwd = folder && *folder ? LinuxPath(folder) : "";
    // The folder change happens in the child, so this process keeps its own working directory.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not report through errno.
    if (error != 0) return FALSE;
    if (info) info->processId = pid;
    return TRUE;
}

DWORD WaitForInputIdle(const PROCESS_INFORMATION&, DWORD) { return 0; }

int FindExecutable(const char* file, const char* folder, char* result) {
    // Cleared first, so a caller finds an empty string after a failure.
    if (result) result[0] = '\0';
    if (!file) return SE_ERR_FNF;
    std::string path = file;
    if (folder && *folder && path.find_first_of("\\/:") == std::string::npos)
        path = std::string(folder) + "\\" + path;
    if (GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES) return SE_ERR_FNF;
    std::string opener = FindOnPath("xdg-open");
    if (opener.empty()) return SE_ERR_NOASSOC;
    if (result) std::snprintf(result, 260, "%s", WindowsPath(opener).c_str());
    return 42;
}

int ShellExecute(HWND, const char* verb, const char* file, const char*, const char* folder, int) {
    // A null verb counts as "open", and case does not matter.
    if (verb && strcasecmp(verb, "open") != 0) return SE_ERR_NOASSOC;
    char opener[260];
    int found = FindExecutable(file, nullptr, opener);
    if (found <= 32) return found;
    // The opener is a Linux program, so the document is converted here; CreateProcess converts
    // just argv[0].
    std::string document = LinuxPath(file);
    return CreateProcess({opener, document}, folder, nullptr) ? 42 : SE_ERR_FNF;
}

BOOL WinHelp(HWND owner, const char* helpFile, UINT command, uintptr_t data) {
    // Tested before helpFile, so quitting succeeds even with a null file.
    if (command == HELP_QUIT) return TRUE;
    if (command != HELP_CONTEXT || !helpFile) return FALSE;
    std::string topic = std::string(helpFile) + "\\" + std::to_string(data) + ".htm";
    if (GetFileAttributes(topic.c_str()) == INVALID_FILE_ATTRIBUTES) return FALSE;
    return ShellExecute(owner, "open", topic.c_str(), nullptr, nullptr, 1) > 32;
}

}  // namespace win32
