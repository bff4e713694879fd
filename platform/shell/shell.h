// Starting programs and opening documents: an argument vector, never a shell.
#pragma once

#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/win32/types.h"

namespace win32 {

struct PROCESS_INFORMATION {
    int processId;
};

// Starts argv[0] (a Windows or Linux path, or a name looked up on PATH) with the other
// elements as its arguments, in `folder` when given.
KV_API BOOL CreateProcess(const std::vector<std::string>& argv, const char* folder,
                          PROCESS_INFORMATION* info);
// Linux programs have no input-idle state to wait for: returns at once with 0.
KV_API DWORD WaitForInputIdle(const PROCESS_INFORMATION& process, DWORD milliseconds);

// Results above 32 mean success, as in Windows.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_NOASSOC = 31;
// The program that opens `file`: the desktop's opener (xdg-open) when the file exists.
KV_API int FindExecutable(const char* file, const char* folder, char* result /* 260 bytes */);
// Only the "open" verb: the document goes to the desktop's opener.
KV_API int ShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                        const char* folder, int show);

// Help: the help file is a folder of HTML topics named by context ("KVS.HLP/3000.htm");
// HELP_CONTEXT opens that topic in the browser, HELP_QUIT closes nothing.
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
KV_API BOOL WinHelp(HWND owner, const char* helpFile, UINT command, uintptr_t data);

// The full path of a program found on PATH, or "".
KV_API std::string FindOnPath(const std::string& name);

}  // namespace win32
