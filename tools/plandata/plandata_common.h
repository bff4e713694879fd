// Shared helpers of the PLANDATA generators: big-endian output, the library's
// fixed-point rounding, frames, and small dense least-squares solvers.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace plandata {

constexpr double kTwoPi = 6.283185307179586476925287;
constexpr double kJ2000 = 2451545.0;
constexpr double kDaysPerU = 3652500.0;  // 10000 Julian years

// Values the library reads in `Fixed` (16 fraction bits) or `Fract` (30).
// Rounding is half away from zero, as the library's own conversions do; a
// value outside the format is an error of the generator, never saturated.
inline bool to_scaled(double x, double scale, int32_t &out) {
    double v = x * scale;
    v = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
    out = static_cast<int32_t>(v);
    return true;
}
inline int32_t fixed_of(double x, const char *what) {
    int32_t r;
    if (!to_scaled(x, 65536.0, r)) {
        std::fprintf(stderr, "%s: %.17g does not fit a Fixed\n", what, x);
        std::exit(1);
    }
    return r;
}
inline int32_t fract_of(double x, const char *what) {
    int32_t r;
    if (!to_scaled(x, 1073741824.0, r)) {
        std::fprintf(stderr, "%s: %.17g does not fit a Fract\n", what, x);
        std::exit(1);
    }
    return r;
}

struct BigEndianWriter {
    std::vector<uint8_t> bytes;
    void u16(uint16_t v) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(v >> s));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f64(double v) {
        uint64_t u;
        static_assert(sizeof u == sizeof v);
        __builtin_memcpy(&u, &v, sizeof u);
        for (int s = 56; s >= 0; s -= 8) bytes.push_back(uint8_t(u >> s));
    }
    bool save(const std::string &path) const {
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }
};

// Symmetric positive definite solve (normal equations), in place; n × n
// row-major matrix a, right-hand side b. A tiny ridge keeps nearly
// dependent columns from blowing up.
inline bool cholesky_solve(std::vector<double> a, std::vector<double> &b, int n, double ridge = 1e-14) {
    for (int i = 0; i < n; ++i) a[i * n + i] *= 1.0 + ridge;
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
        if (!(d > 0)) return false;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (int i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (int k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / d;
        }
    }
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k) s -= a[i * n + k] * b[k];
        b[i] = s / a[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int k = i + 1; k < n; ++k) s -= a[k * n + i] * b[k];
        b[i] = s / a[i * n + i];
    }
    return true;
}

// Linear least squares through the normal equations: rows of the design
// matrix are produced one at a time by row(k, out).
template <class RowFn>
std::vector<double> least_squares(size_t rows, int n, RowFn row, const std::vector<double> &y,
                                  const std::vector<double> *weight = nullptr) {
    std::vector<double> ata(size_t(n) * n, 0.0), aty(n, 0.0), r(n);
    for (size_t k = 0; k < rows; ++k) {
        row(k, r.data());
        double w = weight ? (*weight)[k] : 1.0;
        for (int i = 0; i < n; ++i) {
            double ri = r[i] * w;
            aty[i] += ri * y[k];
            for (int j = 0; j <= i; ++j) ata[size_t(i) * n + j] += ri * r[j];
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) ata[size_t(j) * n + i] = ata[size_t(i) * n + j];
    if (!cholesky_solve(ata, aty, n)) {
        std::fprintf(stderr, "least squares: singular system (%d unknowns)\n", n);
        std::exit(1);
    }
    return aty;
}

inline double wrap_pi(double a) {
    a = std::fmod(a, kTwoPi);
    if (a > M_PI) a -= kTwoPi;
    if (a <= -M_PI) a += kTwoPi;
    return a;
}

}  // namespace plandata
