// Kernel half of the Win32-shaped layer: global heap, 16-bit-compatible files, paths,
// profile strings, clock, module and system queries, string formatting.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/win32/types.h"

namespace win32 {

// ---- Global heap -------------------------------------------------------------------------

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;

KV_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Resizes a block; its handle stays valid but its contents may move, so locked pointers
// must be fetched again. With GMEM_MODIFY only the discardable attribute changes.
KV_API HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
KV_API void* GlobalLock(HGLOBAL block);
// Returns nonzero while the block stays locked.
KV_API BOOL GlobalUnlock(HGLOBAL block);
// Returns null on success, the handle when it was not a live block.
KV_API HGLOBAL GlobalFree(HGLOBAL block);
// The block whose contents start at `pointer`, or null.
KV_API HGLOBAL GlobalHandle(const void* pointer);
KV_API SIZE_T GlobalSize(HGLOBAL block);
// Lock count in the low byte, GMEM_DISCARDABLE, or GMEM_INVALID_HANDLE.
KV_API UINT GlobalFlags(HGLOBAL block);

// ---- Paths -------------------------------------------------------------------------------

// Windows paths map onto the Linux tree: drive C: is the file-system root, the media discs
// found at mount points (KV3_DISC_ROOTS first, then /media, /run/media, /mnt) are D: onward.
// Each component is matched without regard to case when no exact match exists.
KV_API std::string LinuxPath(const char* windowsPath);
KV_API std::string WindowsPath(const std::string& linuxPath);
// Roots of drives D: onward, in letter order.
KV_API std::vector<std::string> DiscRoots();
// Bit 0 drive A: ... bit 25 drive Z:.
KV_API DWORD GetLogicalDrives();

// ---- Files -------------------------------------------------------------------------------

constexpr int OF_READ = 0x0000;
constexpr int OF_WRITE = 0x0001;
constexpr int OF_READWRITE = 0x0002;
constexpr int OF_SHARE_COMPAT = 0x0000;
constexpr int OF_SHARE_EXCLUSIVE = 0x0010;
constexpr int OF_SHARE_DENY_WRITE = 0x0020;
constexpr int OF_SHARE_DENY_READ = 0x0030;
constexpr int OF_SHARE_DENY_NONE = 0x0040;
constexpr UINT OF_DELETE = 0x0200;
constexpr UINT OF_CREATE = 0x1000;
constexpr UINT OF_EXIST = 0x4000;

constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;

struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    char szPathName[128];
};

// Sharing modes are accepted and not enforced: Linux has no mandatory share locks.
KV_API HFILE _lopen(const char* path, int mode);
KV_API HFILE _lcreat(const char* path, int attribute);
KV_API UINT _lread(HFILE file, void* buffer, UINT count);  // (UINT)HFILE_ERROR on failure
KV_API UINT _lwrite(HFILE file, const void* buffer, UINT count);
KV_API LONG _hread(HFILE file, void* buffer, LONG count);  // HFILE_ERROR on failure
KV_API LONG _hwrite(HFILE file, const void* buffer, LONG count);
KV_API LONG _llseek(HFILE file, LONG offset, int origin);
KV_API HFILE _lclose(HFILE file);  // 0, or HFILE_ERROR
// OF_EXIST tests for the file and closes it again (a positive result on success);
// OF_CREATE creates or truncates; OF_DELETE deletes.
KV_API HFILE OpenFile(const char* path, OFSTRUCT* info, UINT style);
KV_API BOOL DeleteFile(const char* path);
KV_API BOOL MoveFile(const char* from, const char* to);
KV_API DWORD GetFileSize(HFILE file, DWORD* high);  // 0xFFFFFFFF on failure
KV_API BOOL CreateDirectory(const char* path);
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
KV_API DWORD GetFileAttributes(const char* path);

// ---- Profile (INI) strings ---------------------------------------------------------------

// A file name without a folder lies in the Windows folder. Sections and keys are matched
// without regard to case. Writing replaces the file by renaming a complete new copy over it.
KV_API DWORD GetPrivateProfileString(const char* section, const char* key, const char* fallback,
                                     char* out, DWORD size, const char* file);
KV_API UINT GetPrivateProfileInt(const char* section, const char* key, int fallback,
                                 const char* file);
KV_API BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                                      const char* file);

// ---- Clock -------------------------------------------------------------------------------

KV_API DWORD GetTickCount();
// Tests: a clock that starts at `start` and advances by `step` ms on every read.
KV_API void SetSteppingClock(DWORD start, DWORD step);
KV_API void SetRealClock();

struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
// The local date and time. In the headless backend KV3_HEADLESS_CLOCK="YYYY-MM-DD HH:MM[:SS]"
// fixes it, so that what depends on the date draws the same in every run.
KV_API void GetLocalTime(SYSTEMTIME* out);

// ---- Module, system ----------------------------------------------------------------------

// Null gives the program itself. The path is in Windows form.
KV_API DWORD GetModuleFileName(HMODULE module, char* out, DWORD size);
KV_API HMODULE GetModuleHandle(const char* name);
// Libraries loaded by name: "QTIM32.DLL" (or a path ending in it) opens libQTIM32.so from the
// same folder, beside the program when no folder is given. Exports are found by name, or by
// ordinal through the table a stand-in library exports as "kv_ordinals" (entry n: ordinal n).
KV_API HMODULE LoadLibrary(const char* name);
KV_API BOOL FreeLibrary(HMODULE module);
using FARPROC = void (*)();
KV_API FARPROC GetProcAddress(HMODULE module, const char* nameOrOrdinal);

// Tests: pretend the program lies at this Linux path (null restores the real one).
KV_API void SetProgramPathForTest(const char* linuxPath);
// $KV3_WINDIR, else $XDG_CONFIG_HOME/kv3, else ~/.config/kv3, in Windows form, no trailing
// separator. The folder is created by the first write into it.
KV_API UINT GetWindowsDirectory(char* out, UINT size);
// Windows NT 4.0: low byte major version, high bit clear for the NT family.
KV_API DWORD GetVersion();

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;
KV_API UINT SetErrorMode(UINT mode);

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Beeps and message boxes go to handlers that the display backend installs; without one a
// beep is counted and a message box is written to standard error and answered IDOK.
using BeepHandler = void (*)(UINT type);
using MessageBoxHandler = int (*)(HWND owner, const char* text, const char* caption, UINT type);
KV_API BOOL MessageBeep(UINT type);
KV_API void SetBeepHandler(BeepHandler handler);
KV_API int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
KV_API void SetMessageBoxHandler(MessageBoxHandler handler);

// Asynchronous key state: bit 15 while the key is down, bit 0 when it was pressed since the
// previous query. The input backend reports key transitions.
KV_API short GetAsyncKeyState(int virtualKey);
KV_API void ReportKeyTransition(int virtualKey, bool down);
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;

// ---- String formatting -------------------------------------------------------------------

// The wsprintf subset: %[-][0][width][.precision][h|l](d|i|u|x|X|c|s) and %%. Integers are
// 32-bit whatever the size prefix, as Windows passes them. Output is cut at 1024 bytes.
KV_API int wsprintf(char* out, const char* format, ...);
KV_API int wvsprintf(char* out, const char* format, va_list args);

}  // namespace win32
