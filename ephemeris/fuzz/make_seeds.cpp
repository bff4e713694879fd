// Writes the seed inputs of the data-file fuzz target into a folder: the shipped polynomial
// files cut to their first two records, the shipped Galilean series, and Martian series of a
// few terms.
#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t Word(const std::string& s, size_t at) {
    return uint32_t{static_cast<uint8_t>(s[at])} << 24 | uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 | static_cast<uint8_t>(s[at + 3]);
}

void PutWord(std::string& s, size_t at, uint32_t w) {
    for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>(w >> (24 - 8 * k));
}

void Put(std::string& s, uint64_t bits, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) s += static_cast<char>(bits >> (8 * k));
}

// Header: first, last, span (i32), count (i16), record words (i32), then 10 bytes a body.
std::string TwoRecords(const std::string& file) {
    if (file.size() < 18) return file;
    const uint32_t first = Word(file, 0), span = Word(file, 8), words = Word(file, 14);
    const size_t count = static_cast<uint8_t>(file[12]) << 8 | static_cast<uint8_t>(file[13]);
    std::string seed = file.substr(0, 18 + 10 * count + 2 * size_t{words} * 4);
    PutWord(seed, 4, first + 2 * span - 1);
    return seed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string data = std::string(argv[1]) + "/PLANDATA/", out = std::string(argv[2]) + "/";
    std::ofstream(out + "inner", std::ios::binary) << '\0' << TwoRecords(Read(data + "INNER.BIN"));
    std::ofstream(out + "outer", std::ios::binary) << '\1' << TwoRecords(Read(data + "OUTER.BIN"));
    std::ofstream(out + "galilean", std::ios::binary) << '\2' << Read(data + "GALSBIN.DAT");
    std::string mars;
    for (int satellite = 0; satellite < 2; ++satellite) {
        Put(mars, 3, 2);
        for (int k = 0; k < 3; ++k) {  // element, amplitude, frequency, phase (doubles)
            Put(mars, k, 2);
            for (double d : {1e-4, 0.5 + k, 0.1 * k}) Put(mars, std::bit_cast<uint64_t>(d), 8);
        }
        for (int k = 0; k < 3; ++k) {  // element, amplitude (Fract), frequency, phase (Fixed)
            Put(mars, k, 2);
            Put(mars, 0x10000, 4);
            Put(mars, std::bit_cast<uint64_t>(0.5 + k), 8);
            Put(mars, 0x2000 * k, 4);
        }
    }
    std::ofstream(out + "martian", std::ios::binary) << '\3' << mars;
    return 0;
}
