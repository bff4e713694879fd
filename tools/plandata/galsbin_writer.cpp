// Writes GALSBIN.DAT from tools/plandata/galsat_terms.txt, the Galilean theory's terms and
// constants that galsat_terms.js draws from their published source (see there). The double
// table is the text's numbers; the drawing table holds each term as a Fract amplitude, a
// Fixed phase, four times its revolutions per 3,652,500 days (rounded) and its Fract rate
// A·ν; the three frame matrices follow as Fract values.
//
// Run: galsbin_writer <galsat_terms.txt> <folder>.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/command_line.h"
#include "tools/plandata/big_endian_file.h"

namespace {

constexpr int kTerms = 425;
constexpr int kConstants = 46;

int32_t Rounded(double x, double scale, double top, double bottom) {
    if (x * scale >= top) return 0x7FFFFFFF;
    if (x * scale < bottom) return static_cast<int32_t>(0x80000000u);
    return static_cast<int32_t>(x < 0 ? -std::floor(-x * scale + 0.5) : std::floor(x * scale + 0.5));
}
int32_t ToFract(double x) { return Rounded(x, 1073741824.0, 2147483647.5, -2147483648.0); }
int32_t ToFixed(double x) { return Rounded(x, 65536.0, 2147483647.5, -2147483648.0); }

}  // namespace

int main(int argc, char** argv) {
    if (int code =
            tools::CheckPaths(argc, argv, 2, "usage: galsbin_writer <galsat_terms.txt> <folder>");
        code >= 0)
        return code;
    FILE* in = std::fopen(argv[1], "r");
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    static double terms[kTerms][3], constants[kConstants];
    bool seenTerm[kTerms] = {}, seenConstant[kConstants] = {};
    char line[512];
    while (std::fgets(line, sizeof line, in)) {
        char kind[16];
        int index;
        double a, b, c;
        if (line[0] == '#') continue;
        int n = std::sscanf(line, "%15s %d %lf %lf %lf", kind, &index, &a, &b, &c);
        if (n == 5 && !std::strcmp(kind, "term") && index >= 0 && index < kTerms) {
            terms[index][0] = a, terms[index][1] = b, terms[index][2] = c;
            seenTerm[index] = true;
        } else if (n == 3 && !std::strcmp(kind, "constant") && index >= 0 && index < kConstants) {
            constants[index] = a;
            seenConstant[index] = true;
        } else {
            std::fprintf(stderr, "%s: cannot read the line %s", argv[1], line);
            std::fclose(in);
            return 1;
        }
    }
    std::fclose(in);
    for (int k = 0; k < kTerms; ++k)
        if (!seenTerm[k]) return std::fprintf(stderr, "term %d missing\n", k), 1;
    for (int k = 0; k < kConstants; ++k)
        if (!seenConstant[k]) return std::fprintf(stderr, "constant %d missing\n", k), 1;

    plandata::BigEndianFile out;
    out.Int16(kTerms);
    for (auto& t : terms)
        for (double v : t) out.Double(v);
    for (double v : constants) out.Double(v);
    const double revolutionsFactor = 4.0 * 3652500.0 / (2.0 * M_PI);
    for (auto& t : terms) {
        out.Int32(ToFract(t[0]));
        out.Int32(ToFixed(t[1]));
        out.Int32(static_cast<int32_t>(std::lround(t[2] * revolutionsFactor)));
        out.Int32(ToFract(t[0] * t[2]));
    }
    for (int k = 19; k < kConstants; ++k) out.Int32(ToFract(constants[k]));
    return out.Save(argv[2], "GALSBIN.DAT") ? 0 : 1;
}
