// Writes INTPARAM.DAT: the interpolation nodes of the integrator's perturbation polynomial and
// the tables that turn force values at those nodes into power-series coefficients.
//
// Derived, not measured. The L + 1 = 12 nodes are the Chebyshev-Lobatto points of one step,
// d(i) = (1 - cos(i pi / L)) / 2, so that d(0) = 0 and d(L) = 1 (the step's two ends) and the
// interpolation stays well conditioned. The polynomial is built in Newton form:
//   leading[i-1][j]   = 1 / prod over k <= i, k != j of (d(j) - d(k)), j = 0..i: the weights
//                       of the i-th divided difference;
//   expansion[r][c]   = the coefficient of t^(r - c) in prod over k = 0..r of (t - d(k)): the
//                       power form of the Newton basis (the constant term vanishes, d(0) = 0).
// The backward tables are the same with the nodes -d(i), for steps back in time. Unused rows
// and columns are zero. Computed in long double, stored as doubles.
//
// Run: intparam_writer <folder>.
#include <cmath>
#include <cstdio>

#include "tools/command_line.h"
#include "tools/plandata/big_endian_file.h"

namespace {

constexpr int kLimit = 11;
constexpr int kSize = 12;

struct Tables {
    double leading[kSize][kSize] = {};
    double expansion[kSize][kSize] = {};
};

Tables Make(const long double (&nodes)[kSize]) {
    Tables t;
    for (int i = 1; i <= kLimit; ++i)
        for (int j = 0; j <= i; ++j) {
            long double product = 1.0L;
            for (int k = 0; k <= i; ++k)
                if (k != j) product *= nodes[j] - nodes[k];
            t.leading[i - 1][j] = static_cast<double>(1.0L / product);
        }
    for (int r = 0; r < kSize; ++r) {
        long double poly[kSize + 1] = {1.0L};  // poly[p]: coefficient of t^p
        for (int k = 0; k <= r; ++k) {
            for (int p = k + 1; p >= 1; --p) poly[p] = poly[p - 1] - nodes[k] * poly[p];
            poly[0] = -nodes[k] * poly[0];
        }
        for (int c = 0; c <= r; ++c) t.expansion[r][c] = static_cast<double>(poly[r - c]);
    }
    return t;
}

void Put(plandata::BigEndianFile& out, const double (&table)[kSize][kSize]) {
    for (auto& row : table)
        for (double v : row) out.Double(v);
}

}  // namespace

int main(int argc, char** argv) {
    if (int code = tools::CheckPaths(argc, argv, 1, "usage: intparam_writer <folder>"); code >= 0)
        return code;
    const long double pi = 3.141592653589793238462643383279502884L;
    long double forward[kSize], backward[kSize];
    for (int i = 0; i < kSize; ++i) {
        forward[i] = i == 0 ? 0.0L : i == kLimit ? 1.0L : (1.0L - std::cos(i * pi / kLimit)) / 2.0L;
        backward[i] = -forward[i];
    }
    Tables f = Make(forward), b = Make(backward);
    plandata::BigEndianFile out;
    out.Int16(kLimit);
    out.Int16(0);
    for (long double d : forward) out.Double(static_cast<double>(d));
    Put(out, f.leading);
    Put(out, f.expansion);
    Put(out, b.leading);
    Put(out, b.expansion);
    if (out.bytes().size() != 4708) {
        std::fprintf(stderr, "layout error: %zu bytes\n", out.bytes().size());
        return 1;
    }
    return out.Save(argv[1], "INTPARAM.DAT") ? 0 : 1;
}
