// The Fract product and the fixed-point sine and cosine as inline code, for the series' inner
// loops; the exported FractMul, FractSin and FractCos are these same functions.
#pragma once

#include <cmath>
#include <cstdint>

#include "ephemeris/EPHEM32.h"

namespace ephemeris::fixed {

inline int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// a·b / 2^30 rounded to nearest, ties away from zero, saturating.
inline Fract Mul(Fract a, Fract b) {
    int64_t p = static_cast<int64_t>(a) * b;
    int64_t r = (p + (int64_t{1} << 29) - (p < 0 ? 1 : 0)) >> 30;
    if (r > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (r < INT32_MIN) return INT32_MIN;
    return static_cast<Fract>(r);
}

// Mul for a product that cannot saturate: the low 32 bits of the rounded quotient are the same
// whichever bits the shift fills in from the left, so no compare and no clamp is needed.
inline Fract MulInRange(Fract a, Fract b) {
    int64_t p = static_cast<int64_t>(a) * b;
    uint64_t rounded = static_cast<uint64_t>(p) + (uint64_t{1} << 29) - (p < 0 ? 1u : 0u);
    return static_cast<Fract>(static_cast<uint32_t>(rounded >> 30));
}

// Mul(a, s) for an s of magnitude at most 2^30 (a sine, a cosine or a product of them): the
// product reaches 2^61 only for −2^31 · −2^30, the one product that saturates, where MulInRange's
// wrapped −2^31 is the sign of no other product by a negative s.
inline Fract MulBySine(Fract a, Fract s) {
    const Fract r = MulInRange(a, s);
    return r == INT32_MIN && s < 0 ? 0x7FFFFFFF : r;
}

// Fract to Fixed, rounded on the magnitude (halves away from zero).
inline Fixed ToFixed(Fract x) {
    uint32_t magnitude = x >= 0 ? static_cast<uint32_t>(x) : 0u - static_cast<uint32_t>(x);
    uint32_t r = (magnitude >> 14) + ((magnitude >> 13) & 1);
    return static_cast<Fixed>(x >= 0 ? r : 0u - r);
}

// Fixed to Fract, saturating outside [-2, 2).
inline Fract ToFract(Fixed x) {
    if (x >= -0x20000 && x <= 0x1FFFF) return static_cast<Fract>(static_cast<uint32_t>(x) << 14);
    return x < 0 ? INT32_MIN : 0x7FFFFFFF;
}

// The fraction of a Fixed (sign kept) as a Fract.
inline Fract FractionOf(Fixed x) {
    uint32_t bits = static_cast<uint32_t>(x);
    bits = x >= 0 ? (bits & 0xFFFFu) : (bits | 0xFFFF0000u);
    return ToFract(static_cast<Fixed>(bits));
}

// Polynomials of sin 2x and cos 2x in x. x is a reduced argument, below π/8, so every partial
// result stays under 2 and no product saturates.
constexpr Fract kS0 = 2147472905, kS1 = -1431097011, kS2 = 279054565;
constexpr Fract kC0 = 1073741824, kC1 = -2147479129, kC2 = 715649690, kC3 = -93443518;
constexpr Fixed kQuarterPi = 51472;

inline Fract SinPolynomial(Fract x, Fract z) {
    return MulInRange(Add(MulInRange(Add(MulInRange(kS2, z), kS1), z), kS0), x);
}
inline Fract CosPolynomial(Fract z) {
    return Add(MulInRange(Add(MulInRange(Add(MulInRange(kC3, z), kC2), z), kC1), z), kC0);
}

// The angle's octant (with `octant` added) and its reduced argument. The signs and octants of a
// series' arguments are random, so every choice here is made with masks, not branches.
inline void Reduce(Fixed angle, uint32_t octant, bool sine, uint32_t* m, Fract* x) {
    const uint32_t negative = 0u - static_cast<uint32_t>(angle < 0);
    const uint32_t a = (static_cast<uint32_t>(angle) ^ negative) - negative;
    if (sine) octant += negative & 4;
    uint32_t k = a / kQuarterPi;
    uint32_t r = a - k * kQuarterPi;
    octant += k;
    const uint32_t odd = 0u - (octant & 1);
    r = (r & ~odd) | ((kQuarterPi - r) & odd);
    *x = static_cast<Fract>(r * 8192u);
    *m = octant % 8;
}

inline bool UsesCosPolynomial(uint32_t m) { return ((m + 1) & 2) != 0; }

// Negates p when m is in the lower half-turn's complement (m ≥ 4), without a branch.
inline Fract SignOfOctant(Fract p, uint32_t m) {
    const uint32_t flip = 0u - (m >> 2);
    return static_cast<Fract>((static_cast<uint32_t>(p) ^ flip) - flip);
}

// Picks the cosine polynomial's value for the octants that use it, without a branch.
inline Fract PolynomialOfOctant(Fract ps, Fract pc, uint32_t m) {
    const uint32_t cos = 0u - static_cast<uint32_t>(UsesCosPolynomial(m));
    return static_cast<Fract>((static_cast<uint32_t>(pc) & cos) | (static_cast<uint32_t>(ps) & ~cos));
}

inline Fract SineOctants(Fixed angle, uint32_t octant, bool sine) {
    uint32_t m;
    Fract x;
    Reduce(angle, octant, sine, &m, &x);
    Fract z = MulInRange(x, x);
    // Both polynomials, then a selection: the octants of a series' arguments are random, and
    // a branch on them would mostly be mispredicted.
    Fract ps = SinPolynomial(x, z), pc = CosPolynomial(z);
    return SignOfOctant(PolynomialOfOctant(ps, pc, m), m);
}

inline Fract Sin(Fixed angle) { return SineOctants(angle, 0, true); }
inline Fract Cos(Fixed angle) { return SineOctants(angle, 2, false); }

// Sin and Cos of one angle, each equal to its own routine's result: both reductions share
// the argument and its square.
inline void SinCos(Fixed angle, Fract* s, Fract* c) {
    uint32_t ms, mc;
    Fract x, xc;
    Reduce(angle, 0, true, &ms, &x);
    Reduce(angle, 2, false, &mc, &xc);
    Fract z = MulInRange(x, x);
    Fract ps = SinPolynomial(x, z), pc = CosPolynomial(z);
    *s = SignOfOctant(PolynomialOfOctant(ps, pc, ms), ms);
    *c = SignOfOctant(PolynomialOfOctant(ps, pc, mc), mc);
}

// M · v and A · B for 3 × 3 Fract matrices with mprodFract's rounded products, for the frame
// steps that run for every satellite.
inline void MatVec3(const Fract M[9], const Fract v[3], Fract out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = Add(Add(Mul(M[3 * i], v[0]), Mul(M[3 * i + 1], v[1])), Mul(M[3 * i + 2], v[2]));
}
inline void MatMat3(const Fract A[9], const Fract B[9], Fract C[9]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            C[3 * i + j] = Add(Add(Mul(A[3 * i], B[j]), Mul(A[3 * i + 1], B[3 + j])), Mul(A[3 * i + 2], B[6 + j]));
}

// |a| / |b| × 2^fractionBits rounded half up on the magnitude, with the sign applied; a zero
// divisor gives the limit of a's sign.
inline int32_t Divide(int32_t a, int32_t b, int fractionBits) {
    const bool negative = (a < 0) != (b < 0);
    if (b == 0) return a >= 0 ? 0x7FFFFFFF : INT32_MIN;
    if (a == 0) return 0;
    const uint64_t ua = a < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(a)) : static_cast<uint64_t>(a);
    const uint64_t ub = b < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(b)) : static_cast<uint64_t>(b);
    const uint64_t q = (ua << (fractionBits + 1)) / ub;  // one extra bit for the rounding
    const uint64_t rounded = (q >> 1) + (q & 1);
    if (rounded >= (uint64_t{1} << 31)) return negative ? INT32_MIN : 0x7FFFFFFF;
    const int32_t r = static_cast<int32_t>(rounded);
    return negative ? -r : r;
}
inline Fract Div(int32_t a, int32_t b) { return Divide(a, b, 30); }

inline double ToDouble(Fract x) { return x / 1073741824.0; }

// Double to Fixed and to Fract, rounded half away from zero, saturating; NaN gives 0.
inline int32_t RoundAwayFromZero(double scaled) {
    const double r = scaled >= 0 ? scaled + 0.5 : scaled - 0.5;
    return static_cast<int32_t>(static_cast<int64_t>(r));
}
inline Fixed FixedOfDouble(double x) {
    if (x > 32767.99998474121) return 0x7FFFFFFF;
    if (x < -32768.0) return INT32_MIN;
    if (std::isnan(x)) return 0;
    return RoundAwayFromZero(x * 65536.0);
}
inline Fract FractOfDouble(double x) {
    if (x > 1.9999999990686774) return 0x7FFFFFFF;
    if (x < -2.0) return INT32_MIN;
    if (std::isnan(x)) return 0;
    return RoundAwayFromZero(x * 1073741824.0);
}

}  // namespace ephemeris::fixed
