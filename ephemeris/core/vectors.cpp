// Vector and matrix helpers in double and in Fract. Fract products round and saturate;
// Fract sums wrap in 32 bits.
#include <cmath>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/fixed_inline.h"

namespace {

// Multiplies and transposes row-major matrices and forms products, lengths, unit vectors, angles
// and extremes of arrays whose sizes the caller gives. The Fract routines mirror the double ones,
// summing through Add and Sub, where unsigned arithmetic gives overflow a defined wrap. Lengths
// build on the dot product, and normalising builds on lengths. Matrix results must not overlap
// their inputs, while cross products and normalising may write over theirs.
Fract Add(Fract a, Fract b) { return static_cast<Fract>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
Fract Sub(Fract a, Fract b) { return static_cast<Fract>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

}  // namespace

extern "C" {

// a is n by m, b is m by p and c is n by p.
void mprod(const double* a, const double* b, double* c, int16_t n, int16_t m, int16_t p) {
    // The frames' products have m = 3: unrolled, with the sums formed in the same order.
    if (m == 3) {
        for (int i = 0; i < n; ++i) {
            const double* row = a + 3 * i;
            // The leading 0.0 matches the general loop's starting sum, so products that are all
            // negative zero still give plain zero.
            for (int j = 0; j < p; ++j) c[i * p + j] = 0.0 + row[0] * b[j] + row[1] * b[p + j] + row[2] * b[2 * p + j];
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < p; ++j) {
            double sum = 0.0;
            for (int k = 0; k < m; ++k) sum += a[i * m + k] * b[k * p + j];
            c[i * p + j] = sum;
        }
    }
}

// Wrapping sums do not depend on order, so both paths agree, and a partial sum may overflow as
// long as the total fits.
void mprodFract(const Fract* a, const Fract* b, Fract* c, int16_t n, int16_t m, int16_t p) {
    using ephemeris::fixed::Mul;
    if (m == 3) {
        for (int i = 0; i < n; ++i) {
            const Fract* row = a + 3 * i;
            for (int j = 0; j < p; ++j)
                c[i * p + j] = Add(Add(Mul(row[0], b[j]), Mul(row[1], b[p + j])), Mul(row[2], b[2 * p + j]));
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < p; ++j) {
            Fract sum = 0;
            for (int k = 0; k < m; ++k) sum = Add(sum, Mul(a[i * m + k], b[k * p + j]));
            c[i * p + j] = sum;
        }
    }
}

// In a 2 by 3 matrix, row 0 column 2 moves from index 2 to index 4.
void mtrans(const double* a, double* b, int16_t r, int16_t q) {
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < q; ++j) b[j * r + i] = a[i * q + j];
}

void mtransFract(const Fract* a, Fract* b, int16_t r, int16_t q) {
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < q; ++j) b[j * r + i] = a[i * q + j];
}

// All three components are computed before any is stored, so w may be a or b.
double* vprod(const double a[3], const double b[3], double w[3]) {
    double x = a[1] * b[2] - b[1] * a[2];
    double y = a[2] * b[0] - b[2] * a[0];
    double z = a[0] * b[1] - a[1] * b[0];
    w[0] = x;
    w[1] = y;
    w[2] = z;
    return w;
}

Fract* vprodFract(const Fract a[3], const Fract b[3], Fract w[3]) {
    Fract x = Sub(FractMul(a[1], b[2]), FractMul(b[1], a[2]));
    Fract y = Sub(FractMul(a[2], b[0]), FractMul(b[2], a[0]));
    Fract z = Sub(FractMul(a[0], b[1]), FractMul(a[1], b[0]));
    w[0] = x;
    w[1] = y;
    w[2] = z;
    return w;
}

double svprod(const double* a, const double* b, int16_t n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

// Two products of 1.0 already sum to 2.0, just past the top of a Fract, and read as -2.
Fract svprodFract(const Fract* a, const Fract* b, int16_t n) {
    Fract sum = 0;
    for (int i = 0; i < n; ++i) sum = Add(sum, ephemeris::fixed::Mul(a[i], b[i]));
    return sum;
}

double vmod(const double* a, int16_t n) { return std::sqrt(svprod(a, a, n)); }

Fract vmodFract(const Fract* a, int16_t n) { return FractSqrt(svprodFract(a, a, n)); }

void norm(const double* a, double* u, int16_t n, double* length) {
    double l = vmod(a, n);
    *length = l;
    // Too short to have a direction: with three or more components the third axis stands in, so
    // callers still get a unit vector. length keeps the measured value.
    if (l < 1e-13) {
        for (int i = 0; i < n; ++i) u[i] = 0.0;
        if (n >= 3) u[2] = 1.0;
        return;
    }
    for (int i = 0; i < n; ++i) u[i] = a[i] / l;
}

void normFract(const Fract* a, Fract* u, int16_t n) {
    Fract l = vmodFract(a, n);
    // Five raw units are about 4.7e-9; 0x3FFFFFFF below is one unit under 1.0.
    if (l < 5) {
        for (int i = 0; i < n; ++i) u[i] = 0;
        if (n >= 3) u[2] = 0x3FFFFFFF;
        return;
    }
    for (int i = 0; i < n; ++i) u[i] = FractDiv(a[i], l);
}

// Both vectors must have nonzero length, otherwise the quotient is NaN and so is the result.
double VectorsAngle(int16_t directed, const double a[3], const double b[3]) {
    double k = svprod(a, b, 3) / (vmod(a, 3) * vmod(b, 3));
    // Rounding can push k past 1, where acos gives NaN. The cut treats vectors within about 4.5e-5
    // rad of parallel or opposite as exactly so.
    if (std::fabs(std::fabs(k) - 1) < 1e-9) return k < 0 ? 3.14159265358979 : 0.0;
    double theta = std::acos(k);
    if (!directed) return theta;
    // The sign of a cross product component picks the half turn: from (1, 0, 0) to (0, -1, 0), s
    // is -1 and the angle becomes 3/2 pi. The next components serve when this one vanishes.
    double s = a[0] * b[1] - a[1] * b[0];
    if (std::fabs(s) < 1e-9) s = a[1] * b[2] - a[2] * b[1];
    if (std::fabs(s) < 1e-9) s = a[0] * b[2] - a[2] * b[0];
    if (s < 0) theta = 6.28318530717958 - theta;
    return theta;
}

double SafePow(double x, double y) {
    if (y == 2.0) return x * x;  // what pow gives, correctly rounded, without the call
    // pow gives NaN for a negative base with a fractional exponent; here -8 to the power 1/3 gives
    // about -2.
    if (x < 0 && std::fabs(y - round_double(y)) > 1e-16) return -std::pow(-x, y);
    return std::pow(x, y);
}

void minmax(const double* a, int16_t n, double* min, double* max, int16_t* iMin, int16_t* iMax) {
    if (n <= 0) {
        // Nothing to scan: no element is read.
        *min = *max = 0.0;
        *iMin = *iMax = -1;
        return;
    }
    *min = a[0];
    *iMin = 0;
    *max = a[n - 1];
    *iMax = static_cast<int16_t>(n - 1);
    for (int16_t i = 0; i < n; ++i) {
        // The first pass cannot lower min, so it tests max and leaves max >= min; skipping the
        // second test later is harmless. Equal maxima report the last element if it is one of
        // them, otherwise the first: {3, 1, 3} gives index 2.
        if (a[i] < *min) {
            *min = a[i];
            *iMin = i;
        } else if (a[i] > *max) {
            *max = a[i];
            *iMax = i;
        }
    }
}

}  // extern "C"
