// The satellite theories of Jupiter (beyond the Galilean four), Saturn, Uranus, Neptune and
// Pluto as the body dispatchers reach them, and the frame steps they share. Each theory gives
// the satellite relative to its planet in the ecliptic of the date, in au and au per day.
#pragma once

#include <cstdint>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/fixed_inline.h"
#include "ephemeris/core/remainder_inline.h"
#include "ephemeris/core/x86_intrinsics.h"

namespace ephemeris {

// Each returns false, writing nothing, for a body number outside its range and, for the
// theories that keep work matrices, before load_planet_globals has allocated them.
//   screen         true for the drawing twin
//   reuseFrames    0 rebuilds the per-date work matrices first
//   velocityFlag   non-zero also writes velocity
bool OtherJovianSatellite(bool screen, int16_t reuseFrames, int16_t velocityFlag, int16_t body,
                          int32_t day, double fraction, double position[3], double velocity[3]);
bool SaturnianSatellite(bool screen, int16_t reuseFrames, int16_t velocityFlag, int16_t body,
                        int32_t day, double fraction, double position[3], double velocity[3]);
bool UranianSatellite(bool screen, int16_t reuseFrames, int16_t velocityFlag, int16_t body,
                      int32_t day, double fraction, double position[3], double velocity[3]);
bool NeptunianSatellite(bool screen, int16_t velocityFlag, int16_t body, int32_t day,
                        double fraction, double position[3], double velocity[3]);
bool PlutonianSatellite(bool screen, int16_t velocityFlag, int16_t body, int32_t day,
                        double fraction, double position[3], double velocity[3]);

namespace moons {

constexpr int32_t kJ2000Day = 2451545;
constexpr double kJ2000Fraction = 0.0;
constexpr int32_t kB1950Day = 2433282;
constexpr double kB1950Fraction = 0.42345904985;

// out = E · (P(epoch → instant) · C), E the equator-to-ecliptic matrix of the date; C null
// stands for the identity.
void EpochToDate(int32_t epochDay, double epochFraction, int32_t day, double fraction,
                 const double* C, double out[9]);
void EpochToDateFract(int32_t epochDay, double epochFraction, int32_t day, double fraction,
                      const Fract* C, Fract out[9]);

// out = M · in (in and out may not overlap).
inline void Apply(const double M[9], const double in[3], double out[3]) {
    mprod(M, in, out, 3, 3, 1);
}

// fixed::Mul saturates only where |a·b| + 2^29 reaches 2^61: below that the rounded quotient
// fits in 32 bits and fixed::MulInRange gives the same bits. Two matrices whose entries stay within
// kMatrixLimit (1 + 1/16) are far enough below it, as rotations are.
constexpr uint32_t kMatrixLimit = (1u << 30) + (1u << 26);
// Whether every |x| ≤ limit (limit < 2^31): one comparison an entry, no chain of maxima.
inline bool Within(const int32_t* x, int n, uint32_t limit) {
    bool in = true;
    for (int k = 0; k < n; ++k) in &= static_cast<uint32_t>(x[k]) + limit <= 2 * limit;
    return in;
}

// fixed::MatMat3, bit for bit. A turn about the first axis, as the equator-to-ecliptic matrix
// is, has the row (1, 0, 0) and zeros under its first entry: a product with 1 is the other
// factor and one with 0 is 0, so B's first row stands and each other row takes two products.
inline void MatMat3(const Fract A[9], const Fract B[9], Fract C[9]) {
    if (!Within(A, 9, kMatrixLimit) || !Within(B, 9, kMatrixLimit)) return fixed::MatMat3(A, B, C);
    if (A[0] == 0x40000000 && (A[1] | A[2] | A[3] | A[6]) == 0) {
        for (int j = 0; j < 3; ++j) {
            C[j] = B[j];
            for (int i = 1; i < 3; ++i)
                C[3 * i + j] = fixed::Add(fixed::MulInRange(A[3 * i + 1], B[3 + j]),
                                          fixed::MulInRange(A[3 * i + 2], B[6 + j]));
        }
        return;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            C[3 * i + j] = fixed::Add(fixed::Add(fixed::MulInRange(A[3 * i], B[j]),
                                                 fixed::MulInRange(A[3 * i + 1], B[3 + j])),
                                      fixed::MulInRange(A[3 * i + 2], B[6 + j]));
}

static_assert(uint64_t{kMatrixLimit} * kMatrixLimit < (uint64_t{1} << 61) - (uint64_t{1} << 29));

// fixed::MatVec3, bit for bit: a rotation by a vector within the same limit.
inline void MatVec3(const Fract M[9], const Fract v[3], Fract out[3]) {
    if (!Within(M, 9, kMatrixLimit) || !Within(v, 3, kMatrixLimit))
        return fixed::MatVec3(M, v, out);
    for (int i = 0; i < 3; ++i)
        out[i] = fixed::Add(
            fixed::Add(fixed::MulInRange(M[3 * i], v[0]), fixed::MulInRange(M[3 * i + 1], v[1])),
            fixed::MulInRange(M[3 * i + 2], v[2]));
}

// Exactly fixed::ToDouble(x), one conversion from a register: the compiler pairs plain ones
// through memory, and that load waits on the two stores before it.
inline double ToDoubleInRegister(Fract x) {
#ifdef EPHEMERIS_X86_INTRINSICS
    return _mm_cvtsd_f64(_mm_cvtsi32_sd(_mm_setzero_pd(), x)) / 1073741824.0;
#else
    return fixed::ToDouble(x);
#endif
}

// out = FractToDouble(M · in).
inline void ApplyFract(const Fract M[9], const Fract in[3], double out[3]) {
    Fract r[3];
    MatVec3(M, in, r);
    for (int k = 0; k < 3; ++k) out[k] = ToDoubleInRegister(r[k]);
}

#ifdef EPHEMERIS_X86_INTRINSICS
// Whether the processor has AVX2 and fused multiply-adds, for the remainders' lanes.
inline bool HasFusedLanes() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return has;
}

// Remainder(x[k], m) for four x and an m in (0, 2^900), its steps in lanes: the quotient by
// 1/m truncated, the trial x − k·m fused (for a whole m the product is exact, so fused and
// plain agree), one step of k either way, a zero taking x's sign (unless `zeroSign` is false,
// for a caller to whom −0 and 0 are alike). False, writing nothing, where some |x| is not below
// 2^40·m (or is NaN): fmod's steps there. Only where HasFusedLanes().
__attribute__((target("avx2,fma"))) inline bool RemaindersInLanes(const double x[4], double m,
                                                                  __m256d* out, bool zeroSign) {
    const __m256d v = _mm256_loadu_pd(x), mv = _mm256_set1_pd(m), zero = _mm256_setzero_pd();
    const __m256d sign = _mm256_set1_pd(-0.0), one = _mm256_set1_pd(1.0);
    const __m256d magnitude = _mm256_andnot_pd(sign, v);
    if (_mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(0x1p40 * m), _CMP_LT_OQ)) != 0xF)
        return false;
    const __m256d k = _mm256_round_pd(_mm256_mul_pd(v, _mm256_set1_pd(1 / m)),
                                      _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m256d r = _mm256_fnmadd_pd(k, mv, v);
    const __m256d below = _mm256_fnmadd_pd(_mm256_sub_pd(k, one), mv, v);
    const __m256d above = _mm256_fnmadd_pd(_mm256_add_pd(k, one), mv, v);
    const __m256d positive = _mm256_cmp_pd(v, zero, _CMP_GE_OQ);
    const __m256d useBelow = _mm256_blendv_pd(_mm256_cmp_pd(r, _mm256_sub_pd(zero, mv), _CMP_LE_OQ),
                                              _mm256_cmp_pd(r, zero, _CMP_LT_OQ), positive);
    const __m256d useAbove = _mm256_blendv_pd(_mm256_cmp_pd(r, zero, _CMP_GT_OQ),
                                              _mm256_cmp_pd(r, mv, _CMP_GE_OQ), positive);
    r = _mm256_blendv_pd(_mm256_blendv_pd(r, below, useBelow), above, useAbove);
    if (zeroSign)
        r = _mm256_blendv_pd(r, _mm256_and_pd(sign, v), _mm256_cmp_pd(r, zero, _CMP_EQ_OQ));
    *out = r;
    return true;
}
// Remainder's bits to out, a zero's sign with them.
__attribute__((target("avx2,fma"))) inline bool RemaindersLanes(const double x[4], double m,
                                                                double out[4]) {
    __m256d r;
    if (!RemaindersInLanes(x, m, &r, true)) return false;
    _mm256_storeu_pd(out, r);
    return true;
}

// FixedOfDouble(Remainder(x[k], m) / d) for four x, an m in (0, 32767) and a d ≥ 1 (so that no
// quotient saturates), RemaindersInLanes' steps. False, writing nothing, where those decline.
__attribute__((target("avx2,fma"))) inline bool FixedRemaindersLanes(const double x[4], double m,
                                                                     double d, Fixed out[4]) {
    __m256d r;
    if (!RemaindersInLanes(x, m, &r, false)) return false;  // Fixed has no −0
    if (d != 1) r = _mm256_div_pd(r, _mm256_set1_pd(d));
    // FixedOfDouble: |r| < m never saturates; half away from zero, then truncated.
    const __m256d scaled = _mm256_mul_pd(r, _mm256_set1_pd(65536.0));
    const __m256d half = _mm256_blendv_pd(_mm256_set1_pd(-0.5), _mm256_set1_pd(0.5),
                                          _mm256_cmp_pd(scaled, _mm256_setzero_pd(), _CMP_GE_OQ));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm256_cvttpd_epi32(_mm256_add_pd(scaled, half)));
    return true;
}
#endif

// True while a work matrix has never been built (the block is zero-filled when allocated).
bool Unbuilt(const double M[9]);
bool Unbuilt(const Fract M[9]);

// fmod(x, 360) in radians, the sign of x kept. Flattened: Remainder inline takes the whole
// divisor's exact product at compile time.
[[gnu::flatten]] inline double Degrees(double x) {
    return Remainder(x, 360.0) / 57.29577951308238;
}

// What one instant's satellites of a system share (the time arguments, the sines of common
// terms) is formed once for that instant; false makes every call form its own (a test hook).
__attribute__((visibility("default"))) void ShareInstants(bool share);
extern bool gShareInstants;
inline bool SharingInstants() {
    return gShareInstants;
}

// Whether a stored fixed-point twin holds its double: within 3 units of a Fract (the stored
// matrices are rounded from slightly different doubles) or 1 unit of a Fixed.
constexpr bool FractTwin(int32_t stored, double value) {
    const double d = stored - value * 1073741824.0;
    return d <= 3.0 && d >= -3.0;
}
constexpr bool FixedTwin(int32_t stored, double value) {
    const double d = stored - value * 65536.0;
    return d <= 1.0 && d >= -1.0;
}
constexpr bool MatrixTwins(const Fract* stored, const double* value) {
    for (int k = 0; k < 9; ++k)
        if (!FractTwin(stored[k], value[k])) return false;
    return true;
}

}  // namespace moons
}  // namespace ephemeris
