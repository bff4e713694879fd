// make_polynomials: writes INNER.BIN (Mercury, Venus, Mars, the Moon and the
// geocentric Sun) and OUTER.BIN (Jupiter to Pluto), the polynomial
// ephemeris: per record and body, power polynomials in the normalised time
// X (-1 to +1 over each sub-interval), as Fract words.
//
// Source: libnova (Debian libnova-dev): VSOP87 heliocentric positions in the
// J2000 ecliptic, ELP2000-82B for the Moon, Meeus' series for Pluto (valid
// 1885-2099; the files run on to 2101 September). Vectors are turned to the
// mean equator and equinox of J2000 by the IAU 2006 obliquity of J2000,
// 84381.406". Units: AU (the Moon's km divided by the IAU 2012 AU);
// OUTER.BIN holds AU / 32. Each coordinate is the
// Chebyshev interpolant at Chebyshev nodes over its sub-interval, truncated
// to the body's coefficient count (a least-squares fit when there are more
// nodes than coefficients) and converted to the power basis.
//
// Re-run: build the target make_polynomials (configured only when libnova
// and ERFA are installed) and run
//   make_polynomials data/PLANDATA/INNER.BIN data/PLANDATA/OUTER.BIN
// (a path of "-" skips that file; the inner file takes about 15 minutes).
// It prints the largest fit error of each body against libnova (the stored
// coefficients evaluated exactly, and as the library evaluates them in Fract
// arithmetic) and fails if the fit error exceeds its bound.
// The program is deterministic; the same libraries give the same bytes.

#include <algorithm>

#include "frames.h"
#include "tools/command_line.h"

using namespace plandata;

namespace {

constexpr double kAuKm = 149597870.7;
constexpr double kObliquityJ2000 = 84381.406 / 3600.0 * M_PI / 180.0;

struct BodyPlan {
    int body;
    int coefficients;  // degree + 1
    int sub;           // sub-intervals per record
};

struct FilePlan {
    const char *name;
    int32_t first;  // day number (JD - 0.5) of the first record's start
    int32_t span;
    int32_t records;
    double unit;  // AU per unit stored
    double bound;  // largest fit error allowed, AU
    int nodes;     // Chebyshev nodes per coefficient: more average out the source's rounding noise
    std::vector<BodyPlan> bodies;
};

Vec3 equatorial(const Vec3 &e) {
    double c = std::cos(kObliquityJ2000), s = std::sin(kObliquityJ2000);
    return {e.x, c * e.y - s * e.z, s * e.y + c * e.z};
}

// Body 10 the geocentric Moon, 11 the geocentric Sun, else heliocentric.
Vec3 position(int body, double jd) {
    if (body == 10) {
        Vec3 m = moon_j2000_km(jd);
        return equatorial({m.x / kAuKm, m.y / kAuKm, m.z / kAuKm});
    }
    if (body == 11) {
        Vec3 e = helio_j2000(3, jd);
        return equatorial({-e.x, -e.y, -e.z});
    }
    return equatorial(helio_j2000(body, jd));
}

// The library's Fract product: exact product, rounded half away from zero
// (the 64-bit product of two Fract values always fits here).
int32_t fract_mul(int32_t a, int32_t b) {
    int64_t p = int64_t(a) * int64_t(b);
    int64_t r = p >> 30;
    if ((p >> 29) & 1) {
        if (!(p < 0 && (p & 0x1FFFFFFF) == 0)) r += 1;
    }
    return int32_t(r);
}

double horner_fract(const int32_t *c, int n, double x) {
    int32_t X = fract_of(x, "X");
    int32_t acc = 0;
    for (int j = n - 1; j >= 1; --j) acc = fract_mul(c[j] + acc, X);
    acc += c[0];
    return acc / 1073741824.0;
}

// Chebyshev coefficients of f on [-1, 1] from m nodes, first n kept, then
// the power-basis coefficients of the truncated series.
std::vector<double> power_fit(const std::vector<double> &values, int n) {
    const int m = int(values.size());
    std::vector<double> cheb(n, 0.0);
    for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int k = 0; k < m; ++k) s += values[k] * std::cos(M_PI * j * (k + 0.5) / m);
        cheb[j] = s * (j == 0 ? 1.0 : 2.0) / m;
    }
    // T_j in powers of X by the recurrence T_{j+1} = 2X T_j - T_{j-1}.
    std::vector<std::vector<double>> T(n, std::vector<double>(n, 0.0));
    T[0][0] = 1;
    if (n > 1) T[1][1] = 1;
    for (int j = 2; j < n; ++j)
        for (int p = 0; p < n; ++p) T[j][p] = (p > 0 ? 2 * T[j - 1][p - 1] : 0.0) - T[j - 2][p];
    std::vector<double> pw(n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int p = 0; p < n; ++p) pw[p] += cheb[j] * T[j][p];
    return pw;
}

bool build(const FilePlan &plan, const std::string &path) {
    const int n = int(plan.bodies.size());
    std::vector<uint32_t> offsets;
    uint32_t words = 0;
    for (auto &b : plan.bodies) {
        if (plan.span % b.sub != 0) return false;
        offsets.push_back(words);
        words += uint32_t(3 * b.coefficients * b.sub);
    }
    BigEndianWriter w;
    w.i32(plan.first);
    w.i32(plan.first + plan.span * plan.records);
    w.i32(plan.span);
    w.i16(int16_t(n));
    w.i32(int32_t(words));
    for (auto &b : plan.bodies) w.u16(uint16_t(b.body));
    for (auto &b : plan.bodies) w.u16(uint16_t(b.coefficients));
    for (auto &b : plan.bodies) w.u16(uint16_t(b.sub));
    for (uint32_t o : offsets) w.u32(o);

    std::vector<double> worst(n, 0.0), worst_fract(n, 0.0);
    for (int r = 0; r < plan.records; ++r) {
        for (int bi = 0; bi < n; ++bi) {
            const BodyPlan &b = plan.bodies[bi];
            const double len = double(plan.span) / b.sub;
            const int m = std::max(b.coefficients + 6, b.coefficients * plan.nodes);
            for (int s = 0; s < b.sub; ++s) {
                const double jd0 = plan.first + 0.5 + double(r) * plan.span + s * len;
                std::vector<double> vals[3];
                for (int k = 0; k < m; ++k) {
                    double x = std::cos(M_PI * (k + 0.5) / m);
                    Vec3 p = position(b.body, jd0 + (x + 1) * 0.5 * len);
                    vals[0].push_back(p.x / plan.unit);
                    vals[1].push_back(p.y / plan.unit);
                    vals[2].push_back(p.z / plan.unit);
                }
                int32_t coef[3][32];
                for (int c = 0; c < 3; ++c) {
                    auto pw = power_fit(vals[c], b.coefficients);
                    // Round from the highest power down, each coefficient
                    // taking up the rounding left by the earlier ones of its
                    // parity: the error at both ends of the sub-interval then
                    // stays within one unit instead of growing with the count.
                    double carry[2] = {0, 0};
                    for (int j = b.coefficients - 1; j >= 0; --j) {
                        double exact = pw[j] * 1073741824.0;
                        coef[c][j] = fract_of((exact - carry[j % 2]) / 1073741824.0, plan.name);
                        carry[j % 2] += double(coef[c][j]) - exact;
                    }
                    for (int j = 0; j < b.coefficients; ++j) w.i32(coef[c][j]);
                }
                // The error as the library evaluates the record, between the
                // nodes and at the sub-interval's ends.
                for (int k = 0; k <= 8; ++k) {
                    double x = -1.0 + 2.0 * k / 8.0;
                    Vec3 p = position(b.body, jd0 + (x + 1) * 0.5 * len);
                    double e[3] = {p.x, p.y, p.z};
                    double d2 = 0, f2 = 0;
                    for (int c = 0; c < 3; ++c) {
                        double v = 0;
                        for (int j = b.coefficients - 1; j >= 0; --j) v = v * x + coef[c][j] / 1073741824.0;
                        v *= plan.unit;
                        d2 += (v - e[c]) * (v - e[c]);
                        double vf = horner_fract(coef[c], b.coefficients, x) * plan.unit;
                        f2 += (vf - e[c]) * (vf - e[c]);
                    }
                    worst[bi] = std::max(worst[bi], std::sqrt(d2));
                    worst_fract[bi] = std::max(worst_fract[bi], std::sqrt(f2));
                }
            }
        }
    }
    bool ok = true;
    for (int bi = 0; bi < n; ++bi) {
        const BodyPlan &b = plan.bodies[bi];
        std::printf("%s body %2d: %2d coefficients, %d sub-intervals of %d days, largest fit error %.3e AU"
                    " (%.3e AU evaluated in Fract)\n",
                    plan.name, b.body, b.coefficients, b.sub, plan.span / b.sub, worst[bi], worst_fract[bi]);
        if (worst[bi] > plan.bound) ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "%s: fit error above %.1e AU\n", plan.name, plan.bound);
        return false;
    }
    return w.save(path);
}

}  // namespace

int main(int argc, char **argv) {
    if (int code = tools::CheckPaths(argc, argv, 2, "usage: make_polynomials INNER.BIN OUTER.BIN");
        code >= 0)
        return code;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Day number 2414976 is 1899 November 18 at 0h; the inner file runs
    // 2304 records of 32 days, the outer file 288 records of 256 days, both
    // to day number 2488704 (2101 September 28 at 0h).
    FilePlan inner{"INNER.BIN", 2414976, 32, 2304, 1.0, 1e-8, 1,
                   {{1, 11, 4}, {2, 12, 1}, {4, 12, 1}, {10, 12, 8}, {11, 11, 2}}};
    FilePlan outer{"OUTER.BIN", 2414976, 256, 288, 32.0, 1e-7, 6,
                   {{5, 11, 2}, {6, 10, 2}, {7, 9, 4}, {8, 9, 4}, {9, 8, 1}}};
    // A path of "-" skips that file.
    bool ok = std::string(argv[1]) == "-" || build(inner, argv[1]);
    ok = (std::string(argv[2]) == "-" || build(outer, argv[2])) && ok;
    return ok ? 0 : 1;
}
