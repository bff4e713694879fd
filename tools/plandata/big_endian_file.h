// Writes the big-endian numbers of the astronomical data files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace plandata {

class BigEndianFile {
public:
    void Double(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        Put(bits, 8);
    }
    void Int32(int32_t value) { Put(static_cast<uint32_t>(value), 4); }
    void Int16(int16_t value) { Put(static_cast<uint16_t>(value), 2); }
    const std::string& bytes() const { return bytes_; }

    // Writes the bytes to folder/name; false (with a message) when that fails.
    bool Save(const std::string& folder, const char* name) const {
        std::string path = folder + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return ok;
    }

private:
    void Put(uint64_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) bytes_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    std::string bytes_;
};

}  // namespace plandata
