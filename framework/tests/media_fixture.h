// What the media tests share: media paths resolved into a scratch folder, the message boxes
// shown, and bitmap files written byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/report.h"
#include "framework/settings.h"
#include "platform/win32/kernel.h"
#include "testing/temp_folder.h"

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace media_fixture {

// The largest allocation made while one of these lives, as the sanitizer's allocator sees
// it; without the sanitizers nothing is watched and `watched` is false.
class LargestAllocation {
public:
    LargestAllocation() {
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(Hook, Unhook);
        watched = installed;
        Largest() = 0;
        Active() = true;
    }
    ~LargestAllocation() { Active() = false; }
    size_t bytes() const { return Largest(); }
    bool watched = false;

private:
    static size_t& Largest() {
        static size_t largest = 0;
        return largest;
    }
    static bool& Active() {
        static bool active = false;
        return active;
    }
    static void Hook(const volatile void*, size_t size) {
        if (Active() && size > Largest()) Largest() = size;
    }
    static void Unhook(const volatile void*) {}  // the allocator takes both hooks or none
};

inline testing_support::TempFolder*& MediaFolder() {
    static testing_support::TempFolder* folder = nullptr;
    return folder;
}

inline std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

// ":A:B.BMP" is the file A/B.BMP of the scratch folder; a missing file does not resolve.
inline bool Resolve(const char* mediaPath, char* out) {
    std::string relative = mediaPath[0] == ':' ? mediaPath + 1 : mediaPath;
    for (char& c : relative)
        if (c == ':') c = '/';
    std::string linux = *MediaFolder() / relative;
    if (!std::filesystem::exists(linux)) return false;
    std::snprintf(out, framework::kPathSize, "%s", win32::WindowsPath(linux).c_str());
    return true;
}

inline int Record(win32::HWND, const char* text, const char*, win32::UINT) {
    Messages().push_back(text);
    return win32::IDOK;
}

// Installs the resolver and the message recorder for one test.
class MediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        MediaFolder() = &media;
        Messages().clear();
        framework::quitting = false;
        framework::SetMediaPathResolver(Resolve);
        win32::SetMessageBoxHandler(Record);
    }
    void TearDown() override {
        framework::SetMediaPathResolver(nullptr);
        win32::SetMessageBoxHandler(nullptr);
        MediaFolder() = nullptr;
    }
    std::vector<std::string>& messages() { return Messages(); }

    testing_support::TempFolder media;
};

inline void PutU16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutU32(std::string& s, uint32_t v) {
    PutU16(s, v & 0xFFFF);
    PutU16(s, v >> 16);
}

// A bitmap file as the format lays it out, with every field open to damage.
struct Bmp {
    int32_t width = 0, height = 0;  // a negative height makes a top-down file
    uint16_t bitCount = 8;
    uint32_t compression = 0;
    int64_t imageSize = -1;  // -1: what the rows take
    uint32_t coloursUsed = 0;
    bool fileHeader = true;
    bool core = false;  // the 12-byte header with colour triplets
    std::vector<uint32_t> colours;  // 0xRRGGBB
    std::vector<std::vector<uint8_t>> rows;  // pixel values from the top row, one byte each (8 bits)
    std::string pixels;  // when not empty, the stored pixel bytes as they stand

    int32_t RowBytes() const { return 4 * ((bitCount * width + 31) / 32); }

    std::string StoredPixels() const {
        if (!pixels.empty() || rows.empty()) return pixels;
        std::string out;
        int32_t n = static_cast<int32_t>(rows.size());
        for (int32_t i = 0; i < n; ++i) {
            const auto& row = rows[height < 0 ? i : n - 1 - i];  // bottom-up: the bottom row first
            std::string bytes(static_cast<size_t>(RowBytes()), '\0');
            for (size_t x = 0; x < row.size(); ++x) bytes[x] = static_cast<char>(row[x]);
            out += bytes;
        }
        return out;
    }

    std::string Bytes() const {
        std::string info;
        if (core) {
            PutU32(info, 12);
            PutU16(info, static_cast<uint32_t>(width));
            PutU16(info, static_cast<uint32_t>(height));
            PutU16(info, 1);
            PutU16(info, bitCount);
        } else {
            PutU32(info, 40);
            PutU32(info, static_cast<uint32_t>(width));
            PutU32(info, static_cast<uint32_t>(height));
            PutU16(info, 1);
            PutU16(info, bitCount);
            PutU32(info, compression);
            std::string stored = StoredPixels();
            PutU32(info, imageSize < 0 ? static_cast<uint32_t>(stored.size()) : static_cast<uint32_t>(imageSize));
            PutU32(info, 2835);
            PutU32(info, 2835);
            PutU32(info, coloursUsed);
            PutU32(info, 0);
        }
        for (uint32_t c : colours) {
            info += static_cast<char>(c & 0xFF);
            info += static_cast<char>((c >> 8) & 0xFF);
            info += static_cast<char>((c >> 16) & 0xFF);
            if (!core) info += '\0';
        }
        std::string out;
        if (fileHeader) {
            std::string body = info + StoredPixels();
            out = "BM";
            PutU32(out, static_cast<uint32_t>(14 + body.size()));
            PutU32(out, 0);
            PutU32(out, static_cast<uint32_t>(14 + info.size()));
            return out + body;
        }
        return info + StoredPixels();
    }
};

// A grey ramp of n colours.
inline std::vector<uint32_t> Greys(int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) {
        uint32_t v = static_cast<uint32_t>(i * 255 / (n > 1 ? n - 1 : 1));
        out.push_back(v << 16 | v << 8 | v);
    }
    return out;
}

}  // namespace media_fixture
