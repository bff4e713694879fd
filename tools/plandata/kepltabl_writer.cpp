// Writes KEPLTABL.DAT: starting values for Kepler's equation M = E - e sin E.
//
// Derived, not measured: the eccentric anomaly E is cut into ten equal steps of 36 degrees.
// S[j] is the middle of step j; row r of B (eccentricities from (r - 1) / 10 to r / 10) holds
// the mean anomalies M = E - e sin E at the eleven step bounds for the middle eccentricity
// e = (r - 0.5) / 10, so that each row rises from 0 to 2 pi with pi in column 5, and a mean
// anomaly in [B[r][j], B[r][j+1]) starts from S[j]. Row 0 (unused) is that of e = 0. Then
// the same values in 16.16 fixed point, rounded half away from zero.
//
// Run: kepltabl_writer <folder>.
#include <cmath>
#include <cstdio>

#include "tools/command_line.h"
#include "tools/plandata/big_endian_file.h"

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

int32_t ToFixed(double x) { return static_cast<int32_t>(x >= 0 ? x * 65536 + 0.5 : x * 65536 - 0.5); }

}  // namespace

int main(int argc, char** argv) {
    if (int code = tools::CheckPaths(argc, argv, 1, "usage: kepltabl_writer <folder>"); code >= 0)
        return code;
    double starts[10], table[11][11];
    for (int j = 0; j < 10; ++j) starts[j] = (j + 0.5) * kTwoPi / 10;
    for (int r = 0; r < 11; ++r) {
        double e = r == 0 ? 0.0 : (r - 0.5) / 10;
        for (int j = 0; j <= 10; ++j) {
            double E = j * kTwoPi / 10;
            table[r][j] = j == 5 ? kTwoPi / 2 : j == 10 ? kTwoPi : E - e * std::sin(E);
        }
    }
    plandata::BigEndianFile out;
    for (double s : starts) out.Double(s);
    for (auto& row : table)
        for (double m : row) out.Double(m);
    for (double s : starts) out.Int32(ToFixed(s));
    for (auto& row : table)
        for (double m : row) out.Int32(ToFixed(m));
    if (out.bytes().size() != 1572) {
        std::fprintf(stderr, "layout error: %zu bytes\n", out.bytes().size());
        return 1;
    }
    return out.Save(argv[1], "KEPLTABL.DAT") ? 0 : 1;
}
