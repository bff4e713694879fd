// Clock, module and system queries, beeps, message boxes and the asynchronous key state.
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/win32/kernel.h"

namespace win32 {

namespace {

// All defaults mean the real clock, which is how SetRealClock returns to it.
struct Clock {
    bool stepping = false;
    DWORD now = 0;
    DWORD step = 0;
} g_clock;

// Empty means no override, and the path of the running program is used.
std::string g_programPathOverride;
UINT g_errorMode = 0;
BeepHandler g_beepHandler = nullptr;
MessageBoxHandler g_messageBoxHandler = nullptr;

// Bit 15 down; bit 0 pressed since the last query.
std::array<uint16_t, 256> g_asyncKeys{};

// Text that does not fit is cut to size - 1 characters so the terminator has room. The count
// returned leaves the terminator out.
DWORD CopyOut(const std::string& text, char* out, DWORD size) {
    if (!out || size == 0) return 0;
    DWORD n = text.size() < size - 1 ? static_cast<DWORD>(text.size()) : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

}  // namespace

std::string ProgramLinuxPath() {
    if (!g_programPathOverride.empty()) return g_programPathOverride;
    char path[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<size_t>(n));
}

DWORD GetTickCount() {
    // The clock moves only when it is read, which makes timing repeatable: start 100 and step 10
    // answer 100, 110, 120.
    if (g_clock.stepping) {
        DWORD value = g_clock.now;
        g_clock.now += g_clock.step;
        return value;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The milliseconds are computed in 64 bits and cut to 32 at the end, so the wrap is at exactly
    // 2^32.
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000;
    return static_cast<DWORD>(ms);  // wraps every 49.7 days, as the callers expect
}

void SetSteppingClock(DWORD start, DWORD step) { g_clock = {true, start, step}; }
void SetRealClock() { g_clock = {}; }

// The fixed time needs both the headless backend and a readable KV3_HEADLESS_CLOCK. Text that is
// present but out of range or malformed gets a message, and the real time is used.
void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    std::tm local{};
    const char* backend = std::getenv("KV3_BACKEND");
    const char* fixed = std::getenv("KV3_HEADLESS_CLOCK");
    bool isFixed = false;
    if (backend && std::strcmp(backend, "headless") == 0 && fixed && *fixed) {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
        int n = std::sscanf(fixed, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec);
        // Five fields are enough, so the seconds may be left out and stay 0.
        if (n >= 5 && y >= 1601 && y <= 30827 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h < 24 &&
            mi >= 0 && mi < 60 && sec >= 0 && sec < 60) {
            local.tm_year = y - 1900;
            local.tm_mon = mo - 1;
            local.tm_mday = d;
            local.tm_hour = h;
            local.tm_min = mi;
            local.tm_sec = sec;
            local.tm_isdst = -1;
            // timegm and gmtime_r both work in UTC, so the given hour comes back without a time
            // zone shift. A day past the end of its month moves on: 2023-02-31 becomes March 3.
            std::time_t t = timegm(&local);  // normalises the day of the month and finds the weekday
            gmtime_r(&t, &local);
            isFixed = true;
        } else {
            std::fprintf(stderr, "KV3_HEADLESS_CLOCK=%s: it is YYYY-MM-DD HH:MM[:SS]; the real clock runs\n", fixed);
        }
    }
    long ms = 0;
    if (!isFixed) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        std::time_t t = now.tv_sec;
        localtime_r(&t, &local);
        ms = now.tv_nsec / 1000000;
    }
    // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
    // from 1.
    out->wYear = static_cast<WORD>(local.tm_year + 1900);
    out->wMonth = static_cast<WORD>(local.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    out->wDay = static_cast<WORD>(local.tm_mday);
    out->wHour = static_cast<WORD>(local.tm_hour);
    out->wMinute = static_cast<WORD>(local.tm_min);
    out->wSecond = static_cast<WORD>(local.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ms);
}

std::string ModuleLinuxPath(HMODULE module);  // modules.cpp

// A null module means the program itself. An unknown path gives 0 and leaves the buffer as it was.
DWORD GetModuleFileName(HMODULE module, char* out, DWORD size) {
    std::string path = module ? ModuleLinuxPath(module) : ProgramLinuxPath();
    if (path.empty()) return 0;
    return CopyOut(WindowsPath(path), out, size);
}


void SetProgramPathForTest(const char* linuxPath) {
    g_programPathOverride = linuxPath ? linuxPath : "";
}

// The first variable that is set and not empty decides the folder: KV3_WINDIR as it stands, the
// other two with kv3 folders beneath. Returns 0 when none is set.
UINT GetWindowsDirectory(char* out, UINT size) {
    std::string folder;
    if (const char* windir = std::getenv("KV3_WINDIR"); windir && *windir) {
        folder = windir;
    } else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        folder = std::string(config) + "/kv3";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = std::string(home) + "/.config/kv3";
    } else {
        return 0;
    }
    while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
    // A relative folder is completed with the current directory, since the result has to be a full
    // path.
    if (!folder.starts_with('/')) {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return 0;
        folder = std::string(cwd) + "/" + folder;
    }
    std::string windows = WindowsPath(folder);
    // Too small a buffer is left untouched and the needed size is returned, terminator included:
    // 10 characters with size 8 give 11. On success the terminator is not counted, so a result of
    // at least size means failure.
    if (windows.size() + 1 > size) return static_cast<UINT>(windows.size() + 1);
    return CopyOut(windows, out, size);
}

DWORD GetVersion() { return 4u | (0u << 8) | (1381u << 16); }

// The mode is stored and handed back at the next call; nothing else here reads it.
UINT SetErrorMode(UINT mode) {
    UINT previous = g_errorMode;
    g_errorMode = mode;
    return previous;
}

BOOL MessageBeep(UINT type) {
    if (g_beepHandler) g_beepHandler(type);
    return TRUE;
}

void SetBeepHandler(BeepHandler handler) { g_beepHandler = handler; }

// Without a handler the text goes to stderr and the answer is IDOK at once, whatever buttons type
// asks for, so a run without windows does not wait.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    if (g_messageBoxHandler) return g_messageBoxHandler(owner, text, caption, type);
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return IDOK;
}

void SetMessageBoxHandler(MessageBoxHandler handler) { g_messageBoxHandler = handler; }

// Reading uses up the pressed bit but leaves the down bit: a held key answers 0x8001 first and
// 0x8000 next. As a short, the result is negative while the key is down.
short GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    uint16_t state = g_asyncKeys[virtualKey];
    g_asyncKeys[virtualKey] &= 0x8000;
    return static_cast<short>(state);
}

// Looks at the down bit without using up the pressed bit, so a later GetAsyncKeyState still
// reports the press.
bool AsyncKeyDown(int virtualKey) {
    return virtualKey >= 0 && virtualKey <= 255 && (g_asyncKeys[virtualKey] & 0x8000) != 0;
}

// A release keeps bit 0, so a key tapped between two queries is not lost: 0x8001 becomes 0x0001.
void ReportKeyTransition(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) return;
    g_asyncKeys[virtualKey] = down ? 0x8001 : (g_asyncKeys[virtualKey] & 0x0001);
}

}  // namespace win32
