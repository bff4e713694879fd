// Starting programs and opening documents with their associated program.
#include <string>

#include "framework/files.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/utility.h"
#include "platform/shell/shell.h"

namespace framework {

bool RunProgram(const char* program, const char* argument) {
    if (!program) return false;
    // The argument stays one entry of its own, so spaces in it do not split it.
    std::vector<std::string> argv{program};
    if (argument) argv.emplace_back(argument);
    win32::PROCESS_INFORMATION process{};
    if (!win32::CreateProcess(argv, nullptr, &process)) return false;
    // Waits up to five seconds for the program to take input; the result is not used, so a slow
    // start still counts as success.
    win32::WaitForInputIdle(process, 5000);
    return true;
}

bool OpenWithAssociation(const char* mediaPath) {
    char path[kPathSize];
    if (!CallMediaPathResolver(mediaPath, path)) return false;
    char program[260];
    // Values up to 32 are error codes for this call and for ShellExecute below.
    if (win32::FindExecutable(path, nullptr, program) <= 32) return false;
    char drive[3], folder[256];
    // The working folder is the associated program's, not the document's.
    SplitPath(program, drive, folder, nullptr, nullptr);
    std::string workingFolder = std::string(drive) + folder;
    return win32::ShellExecute(desktopWindow, "open", path, nullptr, workingFolder.c_str(), 1) > 32;
}

}  // namespace framework
