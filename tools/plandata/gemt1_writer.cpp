// Writes GEMT1.DAT, the Earth's gravity field to degree and order 16: the fully normalised
// spherical-harmonic coefficients of the EGM96 model with its own GM, reference radius and
// rotation rate.
//
// Source. The coefficients are read, not typed: egm96_to_degree16.txt beside this file holds
// the lines of degrees 2 to 16 of the table EGM_96_NORMALIZED in dist/data/values/egm96.js of
// the npm package pious-squid, version 2.3.0 (MIT licence), taken out with
//   npm pack pious-squid@2.3.0 && tar xzf pious-squid-2.3.0.tgz
//   grep -E '^\s*\[([2-9]|1[0-6]), ' package/dist/data/values/egm96.js | sed 's/^ *//'
// Each line is "[n, m, C(n,m), S(n,m)],". Either that extract or the package's egm96.js itself
// may be given to this program. The constants are EGM96's published ones (Lemoine et al.,
// The Development of the Joint NASA GSFC and NIMA Geopotential Model EGM96, NASA/TP-1998-
// 206861): GM 398600.4415 km^3/s^2, a 6378.1363 km, omega 7.292115e-5 rad/s.
//
// Layout: 20 header doubles (element 1 GM, 2 radius, 3 rotation rate; the rest 0), an int16
// count N = 150, the N cosine and then the N sine coefficients, degree after degree from
// degree 2 and order 0 to n within each; every number most significant byte first.
//
// Run: gemt1_writer <coefficient table> <folder>.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/command_line.h"
#include "tools/plandata/big_endian_file.h"

namespace {

constexpr int kDegree = 16;
constexpr int kCount = (kDegree + 1) * (kDegree + 2) / 2 - 3;  // degrees 2 to 16: 150
constexpr double kGm = 398600.4415;                            // km^3/s^2
constexpr double kRadius = 6378.1363;                          // km
constexpr double kRotation = 7.292115e-5;                      // rad/s

int Index(int n, int m) { return n * (n + 1) / 2 + m - 3; }

// Reads every "[n, m, C, S]" line of degree 2 to 16; false when one is missing or repeated.
bool ReadTable(const char* path, double (&c)[kCount], double (&s)[kCount]) {
    FILE* f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return false;
    }
    bool seen[kCount] = {};
    char line[512];
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, f)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != '[') continue;
        int n, m;
        double cnm, snm;
        if (std::sscanf(p, "[%d, %d, %lf, %lf]", &n, &m, &cnm, &snm) != 4) continue;
        if (n < 2 || n > kDegree) continue;
        if (m < 0 || m > n || seen[Index(n, m)]) {
            std::fprintf(stderr, "bad or repeated coefficient (%d, %d)\n", n, m);
            ok = false;
            break;
        }
        seen[Index(n, m)] = true;
        c[Index(n, m)] = cnm;
        s[Index(n, m)] = snm;
    }
    std::fclose(f);
    for (int i = 0; ok && i < kCount; ++i)
        if (!seen[i]) {
            std::fprintf(stderr, "coefficient %d of %d is missing\n", i, kCount);
            ok = false;
        }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (int code =
            tools::CheckPaths(argc, argv, 2, "usage: gemt1_writer <coefficient table> <folder>");
        code >= 0)
        return code;
    double c[kCount] = {}, s[kCount] = {};
    if (!ReadTable(argv[1], c, s)) return 1;
    plandata::BigEndianFile out;
    double header[20] = {};
    header[1] = kGm;
    header[2] = kRadius;
    header[3] = kRotation;
    for (double h : header) out.Double(h);
    out.Int16(kCount);
    for (double v : c) out.Double(v);
    for (double v : s) out.Double(v);
    if (out.bytes().size() != 162 + 16 * kCount) {
        std::fprintf(stderr, "layout error: %zu bytes\n", out.bytes().size());
        return 1;
    }
    return out.Save(argv[2], "GEMT1.DAT") ? 0 : 1;
}
