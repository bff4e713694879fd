// The Fract product and the fixed-point sine and cosine as inline code, for the series' inner
// loops; the exported FractMul, FractSin and FractCos are these same functions.
#pragma once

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

// Polynomials of sin 2x and cos 2x in x.
constexpr Fract kS0 = 2147472905, kS1 = -1431097011, kS2 = 279054565;
constexpr Fract kC0 = 1073741824, kC1 = -2147479129, kC2 = 715649690, kC3 = -93443518;
constexpr Fixed kQuarterPi = 51472;

inline Fract SinPolynomial(Fract x, Fract z) { return Mul(Add(Mul(Add(Mul(kS2, z), kS1), z), kS0), x); }
inline Fract CosPolynomial(Fract z) { return Add(Mul(Add(Mul(Add(Mul(kC3, z), kC2), z), kC1), z), kC0); }

// The angle's octant (with `octant` added) and its reduced argument.
inline void Reduce(Fixed angle, uint32_t octant, bool sine, uint32_t* m, Fract* x) {
    uint32_t a = static_cast<uint32_t>(angle);
    if (angle < 0) {
        a = 0u - a;
        if (sine) octant += 4;
    }
    uint32_t k = a / kQuarterPi;
    uint32_t r = a % kQuarterPi;
    octant += k;
    if (octant & 1) r = kQuarterPi - r;
    *x = static_cast<Fract>(r * 8192u);
    *m = octant % 8;
}

inline bool UsesCosPolynomial(uint32_t m) { return ((m + 1) & 2) != 0; }

inline Fract SineOctants(Fixed angle, uint32_t octant, bool sine) {
    uint32_t m;
    Fract x;
    Reduce(angle, octant, sine, &m, &x);
    Fract z = Mul(x, x);
    // Both polynomials, then a selection: the octants of a series' arguments are random, and
    // a branch on them would mostly be mispredicted.
    Fract ps = SinPolynomial(x, z), pc = CosPolynomial(z);
    Fract p = UsesCosPolynomial(m) ? pc : ps;
    Fract negated = static_cast<Fract>(0u - static_cast<uint32_t>(p));
    return m >= 4 ? negated : p;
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
    Fract z = Mul(x, x);
    Fract ps = SinPolynomial(x, z), pc = CosPolynomial(z);
    Fract vs = UsesCosPolynomial(ms) ? pc : ps;
    Fract vc = UsesCosPolynomial(mc) ? pc : ps;
    *s = ms >= 4 ? static_cast<Fract>(0u - static_cast<uint32_t>(vs)) : vs;
    *c = mc >= 4 ? static_cast<Fract>(0u - static_cast<uint32_t>(vc)) : vc;
}

}  // namespace ephemeris::fixed
