// fixed_inline.h's Mul, MulInRange, Sin and Cos eight lanes at a time with 256-bit integer
// vectors: every lane does the scalar routine's integer steps, so each lane's result is the
// scalar one's bits. For functions built for such processors (the attribute below) and called
// only where the processor has them.
#pragma once

#include <cstdint>

#include "ephemeris/core/fixed_inline.h"
#include "ephemeris/core/x86_intrinsics.h"

#ifdef EPHEMERIS_X86_INTRINSICS

namespace ephemeris::vector_series::lanes {

using V = __m256i;

AVX2_CODE V Splat(int32_t x) { return _mm256_set1_epi32(x); }

// The 64-bit products a·b of the even and of the odd lanes, each + 2^29 and − 1 when negative:
// the rounded quotient by 2^30 is bits 30 to 61 of these.
AVX2_CODE void RoundedProducts(V a, V b, V* even, V* odd) {
    const V half = _mm256_set1_epi64x(int64_t{1} << 29), zero = _mm256_setzero_si256();
    V pe = _mm256_mul_epi32(a, b);
    V po = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    *even = _mm256_add_epi64(_mm256_add_epi64(pe, half), _mm256_cmpgt_epi64(zero, pe));
    *odd = _mm256_add_epi64(_mm256_add_epi64(po, half), _mm256_cmpgt_epi64(zero, po));
}

// Bits 30 to 61 of the even lanes' and the odd lanes' 64-bit values, back in their 32-bit lanes.
AVX2_CODE V Quotients(V even, V odd) {
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 30), _mm256_slli_epi64(odd, 2), 0xAA);
}

// fixed::MulInRange.
AVX2_CODE V MulInRange(V a, V b) {
    V even, odd;
    RoundedProducts(a, b, &even, &odd);
    return Quotients(even, odd);
}

// fixed::Mul: the quotient saturates where it leaves 32 bits, i.e. where the rounded product
// reaches 2^61 or falls below −2^61.
AVX2_CODE V Mul(V a, V b) {
    V even, odd;
    RoundedProducts(a, b, &even, &odd);
    const V top = _mm256_set1_epi64x((int64_t{1} << 61) - 1), bottom = _mm256_set1_epi64x(-(int64_t{1} << 61));
    V highE = _mm256_cmpgt_epi64(even, top), lowE = _mm256_cmpgt_epi64(bottom, even);
    V highO = _mm256_cmpgt_epi64(odd, top), lowO = _mm256_cmpgt_epi64(bottom, odd);
    // Values whose bits 30 to 61 are the saturated quotients.
    const V maxE = _mm256_set1_epi64x(int64_t{0x7FFFFFFF} << 30), minE = _mm256_set1_epi64x(int64_t{0x80000000} << 30);
    even = _mm256_blendv_epi8(_mm256_blendv_epi8(even, maxE, highE), minE, lowE);
    odd = _mm256_blendv_epi8(_mm256_blendv_epi8(odd, maxE, highO), minE, lowO);
    return Quotients(even, odd);
}


// fixed::Reduce for a sine and a cosine together: the octants mS (sine) and mC (cosine) and
// the shared reduced argument x.
AVX2_CODE void Reduce(V angle, V* mS, V* mC, V* x) {
    const V negative = _mm256_srai_epi32(angle, 31);
    const V a = _mm256_abs_epi32(angle);
    // a / kQuarterPi as (a / 16) / 3217: below 2^28 the product with ⌈2^40 / 3217⌉, shifted by 40,
    // is the exact quotient.
    static_assert(fixed::kQuarterPi == 16 * 3217);
    const V n = _mm256_srli_epi32(a, 4), magic = Splat(341781669);
    V qe = _mm256_srli_epi64(_mm256_mul_epu32(n, magic), 40);
    V qo = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), magic), 8);
    V k = _mm256_blend_epi32(qe, qo, 0xAA);
    V r = _mm256_sub_epi32(a, _mm256_mullo_epi32(k, Splat(fixed::kQuarterPi)));
    V odd = _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_and_si256(k, Splat(1)));
    r = _mm256_blendv_epi8(r, _mm256_sub_epi32(Splat(fixed::kQuarterPi), r), odd);
    *x = _mm256_slli_epi32(r, 13);
    *mS = _mm256_and_si256(_mm256_add_epi32(k, _mm256_and_si256(negative, Splat(4))), Splat(7));
    *mC = _mm256_and_si256(_mm256_add_epi32(k, Splat(2)), Splat(7));
}

// SignOfOctant(PolynomialOfOctant(ps, pc, m), m).
AVX2_CODE V OfOctant(V ps, V pc, V m) {
    V cos = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_add_epi32(m, Splat(1)), Splat(2)), Splat(2));
    V p = _mm256_blendv_epi8(ps, pc, cos);
    V flip = _mm256_sub_epi32(_mm256_setzero_si256(), _mm256_srli_epi32(m, 2));
    return _mm256_sub_epi32(_mm256_xor_si256(p, flip), flip);
}

// (a·b + 2^29) / 2^30 of operands in the low halves of the 64-bit lanes, the result there too;
// the high halves are ignored. This is MulInRange without its step for negative products: over
// every reduced argument no product of the polynomials lies on a negative tie, where alone the
// step counts (checked for all 51473 of them).
AVX2_CODE V PolynomialProduct(V a, V b) {
    return _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(a, b), _mm256_set1_epi64x(int64_t{1} << 29)), 30);
}

// SinPolynomial and CosPolynomial for the lanes in the low halves.
AVX2_CODE void Polynomials(V x, V* ps, V* pc) {
    using namespace ephemeris::fixed;
    V z = PolynomialProduct(x, x);
    V s = PolynomialProduct(_mm256_add_epi32(PolynomialProduct(Splat(kS2), z), Splat(kS1)), z);
    *ps = PolynomialProduct(_mm256_add_epi32(s, Splat(kS0)), x);
    V c = PolynomialProduct(_mm256_add_epi32(PolynomialProduct(Splat(kC3), z), Splat(kC2)), z);
    *pc = _mm256_add_epi32(PolynomialProduct(_mm256_add_epi32(c, Splat(kC1)), z), Splat(kC0));
}

// fixed::SinCos.
AVX2_CODE void SinCos(V angle, V* s, V* c) {
    V mS, mC, x;
    Reduce(angle, &mS, &mC, &x);
    V psEven, pcEven, psOdd, pcOdd;
    Polynomials(x, &psEven, &pcEven);
    Polynomials(_mm256_srli_epi64(x, 32), &psOdd, &pcOdd);
    V ps = _mm256_blend_epi32(psEven, _mm256_slli_epi64(psOdd, 32), 0xAA);
    V pc = _mm256_blend_epi32(pcEven, _mm256_slli_epi64(pcOdd, 32), 0xAA);
    *s = OfOctant(ps, pc, mS);
    *c = OfOctant(ps, pc, mC);
}

// fixed::SinCos of four angles, one in the low half of each 64-bit lane, results there too; the
// high halves are not read. The polynomials run once, not once for each half.
AVX2_CODE void SinCosOfLowHalves(V angle, V* s, V* c) {
    V mS, mC, x, ps, pc;
    Reduce(angle, &mS, &mC, &x);
    Polynomials(x, &ps, &pc);
    *s = OfOctant(ps, pc, mS);
    *c = OfOctant(ps, pc, mC);
}

// fixed::Mul(a, f) for a sine or cosine f, |f| ≤ 2^30: only −2^31 · −2^30 saturates, and it
// alone gives −2^31 from a negative f.
AVX2_CODE V MulBySine(V a, V f) {
    V r = MulInRange(a, f);
    V saturated = _mm256_and_si256(_mm256_cmpeq_epi32(r, Splat(INT32_MIN)), _mm256_srai_epi32(f, 31));
    return _mm256_xor_si256(r, saturated);
}

}  // namespace ephemeris::vector_series::lanes

#endif
