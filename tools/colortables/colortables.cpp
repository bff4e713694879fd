// Makes the program's three colour tables as raw resource data:
//   palette300.bin  the main palette: the 20 static colours of a palette display at 0-9 and
//                   246-255, the 6 x 6 x 6 colour cube without black, white, red and green
//                   (the static colours already show them) at 10-221, and 24 greys at 222-245;
//   cube301.bin     for each cube position 36 b + 6 g + r, the index of the main palette's
//                   entry nearest to (51 r, 51 g, 51 b);
//   palette302.bin  the second palette: a cube of the levels 255, 210, 165, 120, 75, 0, ramps
//                   of ten levels in red, green, blue and grey, and black.
// Colours are three 16-bit components (red, green, blue), little-endian, each 8-bit level
// stored as level x 257. Usage: colortables <output folder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/command_line.h"

namespace {

struct Colour {
    int r, g, b;
};

const Colour kStatic[20] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

bool LeftOut(int r, int g, int b) {
    return (r == g && g == b && (r == 0 || r == 5)) || (g == 0 && b == 0 && r == 5) || (r == 0 && b == 0 && g == 5);
}

std::vector<Colour> MainPalette() {
    std::vector<Colour> p(256);
    for (int i = 0; i < 10; ++i) p[i] = kStatic[i];
    for (int i = 0; i < 10; ++i) p[246 + i] = kStatic[10 + i];
    int next = 10;
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r)
                if (!LeftOut(r, g, b)) p[next++] = {51 * r, 51 * g, 51 * b};
    // Five greys between each pair of cube levels, but not the static 128 grey.
    for (int step = 0; step < 5; ++step)
        for (int j = 1; j <= 5; ++j) {
            int level = 51 * step + (51 * j + 3) / 6;
            if (level != 128) p[next++] = {level, level, level};
        }
    if (next != 246) std::abort();
    return p;
}

std::vector<uint8_t> Cube(const std::vector<Colour>& palette) {
    std::vector<uint8_t> cube(216);
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r) {
                int best = 0, bestDistance = 1 << 30;
                for (int i = 0; i < 256; ++i) {
                    int dr = palette[i].r - 51 * r, dg = palette[i].g - 51 * g, db = palette[i].b - 51 * b;
                    int d = dr * dr + dg * dg + db * db;
                    if (d < bestDistance) bestDistance = d, best = i;
                }
                cube[36 * b + 6 * g + r] = static_cast<uint8_t>(best);
            }
    return cube;
}

std::vector<Colour> SecondPalette() {
    const int L[6] = {255, 210, 165, 120, 75, 0};
    const int R[10] = {240, 225, 195, 180, 150, 135, 105, 90, 60, 45};
    std::vector<Colour> p(256, Colour{0, 0, 0});
    for (int i = 0; i < 215; ++i) p[i] = {L[i / 36], L[i / 6 % 6], L[i % 6]};
    for (int k = 0; k < 10; ++k) {
        p[215 + k] = {R[k], 0, 0};
        p[225 + k] = {0, R[k], 0};
        p[235 + k] = {0, 0, R[k]};
        p[245 + k] = {R[k], R[k], R[k]};
    }
    return p;
}

std::vector<uint8_t> Bytes(const std::vector<Colour>& palette) {
    std::vector<uint8_t> out;
    for (const Colour& c : palette)
        for (int v : {c.r, c.g, c.b}) {
            out.push_back(static_cast<uint8_t>(v));  // v x 257: both bytes equal v
            out.push_back(static_cast<uint8_t>(v));
        }
    return out;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "colortables: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (int code = tools::CheckPaths(argc, argv, 1, "usage: colortables <output folder>");
        code >= 0)
        return code;
    std::string folder = argv[1];
    std::vector<Colour> main = MainPalette();
    bool ok = Write(folder + "/palette300.bin", Bytes(main)) && Write(folder + "/cube301.bin", Cube(main)) &&
              Write(folder + "/palette302.bin", Bytes(SecondPalette()));
    return ok ? 0 : 1;
}
