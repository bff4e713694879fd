// skyres: writes the sky library's binary resources that are computed or drawn in text:
//   skyres <glyphs.txt> <output folder>
// sky_palette300.bin the 256-colour palette by its rule, as a LOGPALETTE (1028 bytes)
// sky_months305.bin the twelve month abbreviations, 4 bytes each
// sky_glyphs306.bin the 67 glyphs of glyphs.txt, 12 bytes each
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/command_line.h"

namespace {

// Ends the process with status 1; callers rely on it not returning and go on as if their check had
// passed.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    std::cerr << where << ": " << what << "\n";
    std::exit(1);
}

// A stream that failed to open also fails the write, so one test covers both.
void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail(path, "cannot write");
}

// A 6 x 6 x 6 cube from white, ramps of red, green, blue and grey, then black.
std::vector<unsigned char> Palette() {
    static const unsigned char L[6] = {255, 210, 165, 120, 75, 0};
    static const unsigned char M[10] = {240, 225, 195, 180, 150, 135, 105, 90, 60, 45};
    // The LOGPALETTE header in little-endian: version 0x300, then 256 entries. With 4 bytes an
    // entry that makes 4 + 256 * 4 = 1028.
    std::vector<unsigned char> out = {0x00, 0x03, 0x00, 0x01};
    for (int i = 0; i < 256; ++i) {
        unsigned char r = 0, g = 0, b = 0;
        // Blue runs fastest. Entry 40 is L[1], L[0], L[4] = (210, 255, 75). The cube's 216th
        // colour would be black, so the cube stops at 215 entries and black comes last, at 255,
        // where no branch applies.
        if (i < 215) r = L[i / 36], g = L[i / 6 % 6], b = L[i % 6];
        else if (i < 225) r = M[i - 215];
        else if (i < 235) g = M[i - 225];
        else if (i < 245) b = M[i - 235];
        else if (i < 255) r = g = b = M[i - 245];
        // The fourth byte is the entry's flags; 4 is PC_NOCOLLAPSE.
        out.insert(out.end(), {r, g, b, 4});
    }
    return out;
}

std::vector<unsigned char> Months() {
    static const char* kNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<unsigned char> out;
    for (const char* name : kNames) out.insert(out.end(), {static_cast<unsigned char>(name[0]),
                                                           static_cast<unsigned char>(name[1]),
                                                           static_cast<unsigned char>(name[2]), 0});
    return out;
}

// Glyph n takes the 12 bytes from n * 12: hot spot x and y, width - 1, height - 1, then eight rows
// of bits. Glyphs may come in any order, but each of 0 to 66 must appear once.
std::vector<unsigned char> Glyphs(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail(path, "cannot read");
    // Zero filling leaves the rows below a short glyph blank.
    std::vector<unsigned char> out(67 * 12, 0);
    std::vector<bool> seen(67, false);
    std::string line;
    int lineNumber = 0, current = -1, rows = 0, width = 0;
    // Closes the current glyph once its size is known, which is why the hot spot is checked
    // against it here and not at the header line. Before the first glyph there is nothing to
    // close.
    auto finish = [&](int at) {
        if (current < 0) return;
        if (rows == 0) Fail(path + ":" + std::to_string(at), "glyph without rows");
        unsigned char* g = &out[static_cast<size_t>(current) * 12];
        if (g[0] >= width || g[1] >= rows) Fail(path + ":" + std::to_string(at), "hot spot outside the glyph");
        g[2] = static_cast<unsigned char>(width - 1);
        g[3] = static_cast<unsigned char>(rows - 1);
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        std::string where = path + ":" + std::to_string(lineNumber);
        // A comment needs the space after '#', since '#' alone is a set pixel.
        if (line.empty() || line.rfind("# ", 0) == 0) continue;  // blank or comment
        if (line.rfind("glyph ", 0) == 0) {
            finish(lineNumber);
            std::istringstream words(line.substr(6));
            int hotX = -1, hotY = -1;
            words >> current >> hotX >> hotY;
            // The range is tested before seen[current], so a bad number never indexes the list.
            if (!words || current < 0 || current >= 67 || seen[current]) Fail(where, "bad or repeated glyph");
            if (hotX < 0 || hotY < 0) Fail(where, "bad hot spot");
            seen[current] = true;
            out[static_cast<size_t>(current) * 12] = static_cast<unsigned char>(hotX);
            out[static_cast<size_t>(current) * 12 + 1] = static_cast<unsigned char>(hotY);
            rows = width = 0;
            continue;
        }
        if (current < 0 || line.find_first_not_of("#.") != std::string::npos) Fail(where, "bad row");
        // Refusing a ninth row also keeps the write at 4 + rows inside the glyph's 12 bytes.
        if (line.size() > 8 || rows == 8) Fail(where, "a glyph is at most 8 x 8");
        unsigned char bits = 0;
        // The leftmost pixel is the highest bit: "#.#" gives 0x80 | 0x20 = 0xA0.
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '#') bits |= static_cast<unsigned char>(0x80 >> i);
        out[static_cast<size_t>(current) * 12 + 4 + rows] = bits;
        ++rows;
        // The widest row sets the width; shorter rows count as blank on their right.
        if (static_cast<int>(line.size()) > width) width = static_cast<int>(line.size());
    }
    // No header follows the last glyph, so it is closed here. In an empty file this does nothing
    // and the loop below reports glyph 0 as missing.
    finish(lineNumber);
    for (int i = 0; i < 67; ++i)
        if (!seen[i]) Fail(path, "glyph " + std::to_string(i) + " is missing");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // A result of 0 or more is an exit code to return at once; a negative one means go on.
    if (int code = tools::CheckPaths(argc, argv, 2, "usage: skyres <glyphs.txt> <output folder>");
        code >= 0)
        return code;
    std::string folder = argv[2];
    Write(folder + "/sky_palette300.bin", Palette());
    Write(folder + "/sky_months305.bin", Months());
    // The glyphs are parsed before this file is opened, so bad input leaves it untouched, though
    // the other two are already written.
    Write(folder + "/sky_glyphs306.bin", Glyphs(argv[1]));
    return 0;
}
