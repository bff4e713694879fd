// libFuzzer target: a damaged settings (INI) file, read by section and key, listed, and written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/win32/kernel.h"

// Returns 0 even when the file cannot be written: a finding is a crash or a sanitizer report, not
// a result value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once for the process; the process id keeps parallel fuzzing jobs from overwriting each
    // other's file.
    static const std::string path =
        std::filesystem::temp_directory_path() / ("profile-fuzz-" + std::to_string(getpid()) + ".ini");
    static const std::string file = win32::WindowsPath(path);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    char text[256], list[1024];
    // The sections, then each section's keys, then each key's value: names the file itself gave.
    win32::DWORD n = win32::GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, file.c_str());
    // The list is names ending in a zero byte, one after another, so each step is the name's
    // length plus 1: "ab" at 0 puts the next name at 3.
    for (win32::DWORD at = 0; at < n; at += static_cast<win32::DWORD>(std::string(list + at).size()) + 1) {
        const std::string section = list + at;
        char keys[1024];
        win32::DWORD k = win32::GetPrivateProfileString(section.c_str(), nullptr, "", keys, sizeof keys, file.c_str());
        for (win32::DWORD i = 0; i < k; i += static_cast<win32::DWORD>(std::string(keys + i).size()) + 1) {
            win32::GetPrivateProfileString(section.c_str(), keys + i, "-", text, sizeof text, file.c_str());
            // The same value again with room for three characters and the terminator, to exercise
            // truncation.
            win32::GetPrivateProfileString(section.c_str(), keys + i, "-", text, 4, file.c_str());
            win32::GetPrivateProfileInt(section.c_str(), keys + i, 7, file.c_str());
        }
    }
    win32::GetPrivateProfileString("KOVA 1.0", "StartScreen", "", text, sizeof text, file.c_str());
    win32::WritePrivateProfileString("KOVA 1.0", "StartScreen", "32001", file.c_str());
    // A null key removes the whole section, including the entry just written.
    win32::WritePrivateProfileString("KOVA 1.0", nullptr, nullptr, file.c_str());
    std::remove(path.c_str());
    return 0;
}
