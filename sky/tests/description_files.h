// Big-endian description records as the catalogue tools write them: each record's layout as runs
// of elements of one size, written here from the record tables rather than from the library's
// own templates.
#pragma once

#include <cstdint>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace sky_test {

using Layout = std::vector<std::pair<int, int>>;  // (bytes, element size; 1 as they are)

inline const Layout kAsteroidLayout = {{32, 4}, {8, 8}, {2, 2}, {20, 4}, {4, 1}, {12, 4}, {32, 1}, {2, 2}, {52, 1}};
inline const Layout kCometLayout = {{32, 4}, {8, 8}, {30, 1}, {2, 2}, {142, 1}, {8, 4}};
inline const Layout kUserObjectLayout = {{80, 1}, {4, 2}, {26, 1}, {20, 2}, {72, 8}, {4, 4}, {8, 8},
                                         {2, 2},  {24, 8}, {10, 2}, {8, 8}, {2, 2}, {8, 8}, {22, 2}};

inline std::string BigEndian(const void* record, const Layout& layout) {
    const auto* in = static_cast<const uint8_t*>(record);
    std::string out;
    for (const auto& [bytes, size] : layout) {
        for (int at = 0; at < bytes; at += size)
            for (int k = size - 1; k >= 0; --k) out.push_back(static_cast<char>(in[at + k]));
        in += bytes;
    }
    return out;
}

// A fresh folder under the build tree's temporary space, searched before the shipped data.
inline std::string MakeDataFolder(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path at = fs::temp_directory_path() / ("sky_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(at);
    fs::create_directories(at / "CATALOGS");
    return at.string();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace sky_test
