// Eight terms a step with AVX2, sixteen with AVX-512. Each eight-lane helper names the scalar
// step of fixed_inline.h whose bits it repeats.
#include "ephemeris/core/series_vector.h"

#include "ephemeris/core/series_data.h"

#include "ephemeris/core/sine_lanes.h"

namespace ephemeris::vector_series {

namespace {

// The path of SinesCosines when vectors are not compiled in, not supported by the processor or
// switched off by LimitLanes.
void ScalarSinesCosines(const Fixed* angles, int n, Fract* sines, Fract* cosines) {
    for (int k = 0; k < n; ++k) fixed::SinCos(angles[k], &sines[k], &cosines[k]);
}

}  // namespace

#ifdef EPHEMERIS_X86_INTRINSICS

namespace {

using namespace lanes;

// Sizes the accumulator arrays of both AngleSums versions, so their pairs argument must not exceed
// it.
constexpr int kMostPairs = 4;

// The bits of fixed::ToFixed(fixed::FractionOf(x)): the low 16 bits of x with its sign.
AVX2_CODE V SignedFraction(V x) {
    // Negative values keep a negative fraction: −1.25, 0xFFFEC000, becomes 0xFFFFC000, which is
    // −0.25. A whole negative number gives −1 and not 0, so the result runs from −65536 to 65535.
    return _mm256_or_si256(_mm256_and_si256(x, Splat(0xFFFF)),
                           _mm256_and_si256(_mm256_srai_epi32(x, 31), Splat(static_cast<int32_t>(0xFFFF0000u))));
}

// SeriesTermAngle; kSmallU when U cannot saturate the first product. Its last step,
// Mul(FractionOf(b), kTwoPiFixed) for the signed fraction h of b, is h · 411774 / 2^16 rounded,
// and 411774 = 6 · 2^16 + 18558: the rest fits 32 bits.
template <bool kSmallU>
AVX2_CODE V TermAngle(V frequency, V phase, V k, V U) {
    // The unit is one revolution = 65536, which divides 2^32. The multiplication by k and the
    // addition of the phase may therefore wrap: a wrap drops only whole revolutions.
    V f = SignedFraction(kSmallU ? MulInRange(frequency, U) : Mul(frequency, U));
    V h = SignedFraction(_mm256_add_epi32(_mm256_mullo_epi32(f, k), phase));
    static_assert(kTwoPiFixed == 6 * 65536 + 18558);
    // With |h| at most 65536 the product stays below 1.22e9. Adding a half, and −1 for a negative
    // h, rounds ties away from zero: h = 16384 gives 4639.5 and so 4640, h = −16384 gives −4640.
    // The quarter turn then comes to 6 · 16384 + 4640 = 102944.
    V rest = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(h, Splat(18558)), Splat(1 << 15)),
                              _mm256_srai_epi32(h, 31));
    return _mm256_add_epi32(_mm256_mullo_epi32(h, Splat(6)), _mm256_srai_epi32(rest, 16));
}

// Both values come out of one evaluation, so the choice costs a test per vector and nothing per
// lane.
AVX2_CODE V SinOrCos(V angle, bool cosine) {
    V s, c;
    SinCos(angle, &s, &c);
    return cosine ? c : s;
}

// Folds eight lanes to four, two and one by adding the upper half, then the swapped 64-bit halves,
// then the swapped neighbours. The additions wrap, so their order does not matter and the total
// equals that of a one-by-one loop.
AVX2_CODE int32_t LaneSum(V v) {
    __m128i h = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    h = _mm_add_epi32(h, _mm_shuffle_epi32(h, 0x4E));
    h = _mm_add_epi32(h, _mm_shuffle_epi32(h, 0xB1));
    return _mm_cvtsi128_si32(h);
}

// The first n 32-bit lanes (all eight from n = 8 on), as a mask.
AVX2_CODE V FirstLanes(int n) { return _mm256_cmpgt_epi32(Splat(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }

// The lanes of mask read at p, zeros in the rest; nothing is read for them. A term read as zeros
// has a zero amplitude and adds nothing.
AVX2_CODE V LoadLanes(const unsigned char* p, V mask) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
}

// The four fundamentals f as 2^16 · hi + lo in signed 16-bit halves, each set of halves packed
// in 64 bits as the four multipliers of a term lie: a pair of 16-bit multipliers meets its pair
// of halves in one multiply-add, whose wrapped 32-bit sums are those of the 32-bit products.
struct Halves {
    uint64_t lo = 0, hi = 0;
    explicit Halves(const Fixed fundamental[4]) {
        for (int j = 0; j < 4; ++j) {
            // The low half is signed, so the high half makes up for it: 0x18000 splits into −32768
            // and 2, and 2 · 65536 − 32768 gives it back. The subtraction is done in 64 bits
            // because it can pass the 32-bit limit, as for 0x7FFFFFFF with its low half of −1.
            const int16_t low = static_cast<int16_t>(fundamental[j]);
            const int32_t high = static_cast<int32_t>((static_cast<int64_t>(fundamental[j]) - low) >> 16);
            lo |= uint64_t{static_cast<uint16_t>(low)} << (16 * j);
            hi |= uint64_t{static_cast<uint16_t>(high)} << (16 * j);
        }
    }
};

// The two pair sums of each of four terms, in adjacent lanes.
AVX2_CODE V PairSums(V m, V lo, V hi) {
    // Only the low 16 bits of the high halves' sum survive the shift, which is all that a result
    // modulo 2^32 needs. That is also why a high half of 32768 may be stored as −32768.
    return _mm256_add_epi32(_mm256_madd_epi16(m, lo), _mm256_slli_epi32(_mm256_madd_epi16(m, hi), 16));
}

// The eight 32-bit combinations Σj m[4i + j] · fundamental[j] of the first n terms i at p.
AVX2_CODE V Combinations(const unsigned char* p, int n, V lo, V hi) {
    // A term has four 16-bit multipliers, two lanes, so four terms fill a register. For n = 5 the
    // first load takes all eight lanes and the second two; for n up to 4 the second mask is empty
    // and nothing past the terms is read.
    V a = PairSums(LoadLanes(p, FirstLanes(2 * n)), lo, hi);
    V b = PairSums(LoadLanes(p + 32, FirstLanes(2 * n - 8)), lo, hi);
    // The pairs' sums leave terms 0, 1, 4, 5 in the low half and 2, 3, 6, 7 in the high half.
    return _mm256_permutevar8x32_epi32(_mm256_hadd_epi32(a, b), _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
}

// The term angles of the series at phase and frequency, first n terms.
template <bool kSmallU>
AVX2_CODE V TermAngles(const unsigned char* phase, const unsigned char* frequency, V mask, V k, V U) {
    return TermAngle<kSmallU>(LoadLanes(frequency, mask), LoadLanes(phase, mask), k, U);
}

// Sums amplitude · sine (or cosine) over the terms. The pointers count bytes, hence 4 · i for
// 32-bit elements, and the data may lie unaligned.
template <bool kSmallU>
AVX2_CODE Fract TermSumOf(const unsigned char* amplitude, const unsigned char* phase, const unsigned char* frequency,
                          int count, int32_t k, Fract U, bool cosine) {
    const V kv = Splat(k), Uv = Splat(U);
    V sum = _mm256_setzero_si256();
    for (int i = 0; i < count; i += 8) {
        // The last step may be partial: with count = 11 the second pass covers three lanes, and
        // the arrays are not read beyond their end.
        V mask = FirstLanes(count - i);
        V f = SinOrCos(TermAngles<kSmallU>(phase + 4 * i, frequency + 4 * i, mask, kv, Uv), cosine);
        sum = _mm256_add_epi32(sum, MulBySine(LoadLanes(amplitude + 4 * i, mask), f));
    }
    return LaneSum(sum);
}

// For series with a sine and a cosine amplitude per term: each angle is evaluated once and serves
// both sums, where two calls of TermSumOf would compute it twice.
template <bool kSmallU>
AVX2_CODE void SineCosineSumsOf(const unsigned char* sines, const unsigned char* cosines, const unsigned char* phase,
                                const unsigned char* frequency, int count, int32_t k, Fract U, Fract* sineSum,
                                Fract* cosineSum) {
    const V kv = Splat(k), Uv = Splat(U);
    V sSum = _mm256_setzero_si256(), cSum = _mm256_setzero_si256();
    for (int i = 0; i < count; i += 8) {
        V mask = FirstLanes(count - i), s, c;
        SinCos(TermAngles<kSmallU>(phase + 4 * i, frequency + 4 * i, mask, kv, Uv), &s, &c);
        sSum = _mm256_add_epi32(sSum, MulBySine(LoadLanes(sines + 4 * i, mask), s));
        cSum = _mm256_add_epi32(cSum, MulBySine(LoadLanes(cosines + 4 * i, mask), c));
    }
    *sineSum = LaneSum(sSum);
    *cosineSum = LaneSum(cSum);
}

// Below 2^30 in magnitude U times any 32-bit frequency stays under 2^61: no product saturates.
bool SmallU(Fract U) { return U > -(1 << 30) && U < (1 << 30); }

// U is the same for the whole series, so the choice between the plain and the saturating first
// product is made once, outside the loop.
AVX2_CODE Fract TermSumAvx2(const unsigned char* amplitude, const unsigned char* phase, const unsigned char* frequency,
                            int count, int32_t k, Fract U, bool cosine) {
    return SmallU(U) ? TermSumOf<true>(amplitude, phase, frequency, count, k, U, cosine)
                     : TermSumOf<false>(amplitude, phase, frequency, count, k, U, cosine);
}

AVX2_CODE void SineCosineSumsAvx2(const unsigned char* sines, const unsigned char* cosines, const unsigned char* phase,
                                  const unsigned char* frequency, int count, int32_t k, Fract U, Fract* sineSum,
                                  Fract* cosineSum) {
    if (SmallU(U)) SineCosineSumsOf<true>(sines, cosines, phase, frequency, count, k, U, sineSum, cosineSum);
    else SineCosineSumsOf<false>(sines, cosines, phase, frequency, count, k, U, sineSum, cosineSum);
}

// Here the angle is a whole-number combination of four Fixed angles, taken modulo 2^32 and passed
// to SinCos without a reduction to one revolution. A term takes 8 bytes of multipliers and 4 of
// amplitude, hence the two strides.
AVX2_CODE Fract CombinationSumAvx2(const unsigned char* multipliers, const unsigned char* amplitude, int count,
                                   const Fixed fundamental[4], bool cosine) {
    const Halves halves(fundamental);
    const V lo = _mm256_set1_epi64x(static_cast<int64_t>(halves.lo)), hi = _mm256_set1_epi64x(static_cast<int64_t>(halves.hi));
    V sum = _mm256_setzero_si256();
    for (int i = 0; i < count; i += 8) {
        V s = SinOrCos(Combinations(multipliers + 8 * i, count - i, lo, hi), cosine);
        sum = _mm256_add_epi32(sum, MulBySine(LoadLanes(amplitude + 4 * i, FirstLanes(count - i)), s));
    }
    return LaneSum(sum);
}

// The lanes of the eight terms from `first` whose bits are set in terms.
AVX2_CODE V TermLanes(uint32_t terms, int first) {
    // The shift brings the bit of term `first` to the bottom, and each lane then tests its own
    // bit. With terms = 0x300 and first = 8 the value is 3, which selects lanes 0 and 1, terms 8
    // and 9. One 32-bit word limits a series to 32 terms.
    const V bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(Splat(static_cast<int32_t>(terms >> first)), bits), bits);
}

// Sums j adds sines[j] · sin + cosines[j] · cos over the terms set in terms[j]. The sines and
// cosines are computed once per angle and shared by all the pairs. Amplitudes are indexed by the
// term's own number, not packed.
AVX2_CODE void AngleSumsAvx2(const Fixed* angles, int count, const unsigned char* const sines[],
                             const unsigned char* const cosines[], const uint32_t terms[], int pairs, Fract sums[]) {
    V sum[kMostPairs] = {};
    for (int i = 0; i < count; i += 8) {
        V mask = FirstLanes(count - i), s, c;
        SinCos(LoadLanes(reinterpret_cast<const unsigned char*>(angles + i), mask), &s, &c);
        for (int j = 0; j < pairs; ++j) {
            // Both conditions are needed: the bit chooses the term, and the mask keeps a bit set
            // at or beyond count from causing a read there.
            V lanes = _mm256_and_si256(mask, TermLanes(terms[j], i));
            V a = MulBySine(LoadLanes(sines[j] + 4 * i, lanes), s);
            V b = MulBySine(LoadLanes(cosines[j] + 4 * i, lanes), c);
            sum[j] = _mm256_add_epi32(sum[j], _mm256_add_epi32(a, b));
        }
    }
    for (int j = 0; j < pairs; ++j) sums[j] = LaneSum(sum[j]);
}

// Handles a single register, so n may be at most 8; further angles would be left out. The masked
// stores leave the output elements from n on untouched.
AVX2_CODE void SinesCosinesAvx2(const Fixed* angles, int n, Fract* sines, Fract* cosines) {
    V mask = FirstLanes(n), s, c;
    SinCos(LoadLanes(reinterpret_cast<const unsigned char*>(angles), mask), &s, &c);
    _mm256_maskstore_epi32(sines, mask, s);
    _mm256_maskstore_epi32(cosines, mask, c);
}

// Sixteen lanes a step with AVX-512: the steps of the eight-lane functions above, with lane
// masks for the selections.
namespace wide {

// Lets these functions use AVX-512 whatever instruction set the rest of the build targets. They
// may run only on a processor that has it, so the entry points test gWide before calling in.
#define WIDE_CODE __attribute__((target("avx2,avx512f,avx512vl,avx512dq,avx512bw"))) inline

using W = __m512i;

// Inside this namespace the names hide the eight-lane ones of the same name, so the code below
// reads alike but works on 512-bit registers.
WIDE_CODE W Splat(int32_t x) { return _mm512_set1_epi32(x); }

// Multiplies only the even 32-bit lanes, giving 64-bit products rounded by adding a half at bit
// 29. The logical shift is enough for negative products too: the next step uses just the low 32
// bits, and those match an arithmetic shift.
WIDE_CODE W PolynomialProduct(W a, W b) {
    return _mm512_srli_epi64(_mm512_add_epi64(_mm512_mul_epi32(a, b), _mm512_set1_epi64(int64_t{1} << 29)), 30);
}

WIDE_CODE void Polynomials(W x, W* ps, W* pc) {
    using namespace ephemeris::fixed;
    // With z = x², the sine is x · (S0 + z · (S1 + z · S2)) and the cosine C0 + z · (C1 + z · (C2
    // + z · C3)). Only even lanes hold results; the odd ones contain leftovers that the caller
    // must discard.
    W z = PolynomialProduct(x, x);
    W s = PolynomialProduct(_mm512_add_epi32(PolynomialProduct(Splat(kS2), z), Splat(kS1)), z);
    *ps = PolynomialProduct(_mm512_add_epi32(s, Splat(kS0)), x);
    W c = PolynomialProduct(_mm512_add_epi32(PolynomialProduct(Splat(kC3), z), Splat(kC2)), z);
    *pc = _mm512_add_epi32(PolynomialProduct(_mm512_add_epi32(c, Splat(kC1)), z), Splat(kC0));
}

WIDE_CODE W OfOctant(W ps, W pc, W m) {
    // Octants 1, 2, 5 and 6 take the cosine polynomial, since (m + 1) & 2 is set there, and
    // octants 4 to 7 are negated. For m = 2, π/2 onwards, the sine is thus the positive cosine of
    // the remainder.
    __mmask16 cos = _mm512_test_epi32_mask(_mm512_add_epi32(m, Splat(1)), Splat(2));
    W p = _mm512_mask_blend_epi32(cos, ps, pc);
    __mmask16 flip = _mm512_test_epi32_mask(m, Splat(4));
    return _mm512_mask_sub_epi32(p, flip, _mm512_setzero_si512(), p);
}

WIDE_CODE void SinCos(W angle, W* s, W* c) {
    __mmask16 negative = _mm512_cmplt_epi32_mask(angle, _mm512_setzero_si512());
    W a = _mm512_abs_epi32(angle);
    // Divides by 51472 = 16 · 3217 without a division: 341781669 is 2^40 / 3217 rounded up. After
    // the shift by 4 the operand is at most 2^27, too small for the rounding to change the
    // quotient. An angle of 102944 gives n = 6434 and k = 2.
    W n = _mm512_srli_epi32(a, 4), magic = Splat(341781669);
    W qe = _mm512_srli_epi64(_mm512_mul_epu32(n, magic), 40);
    // For odd lanes the shift by 8 instead of 40 leaves the quotient in the upper half of the
    // 64-bit lane, where the blend picks it up.
    W qo = _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(n, 32), magic), 8);
    W k = _mm512_mask_blend_epi32(0xAAAA, qe, qo);
    W r = _mm512_sub_epi32(a, _mm512_mullo_epi32(k, Splat(ephemeris::fixed::kQuarterPi)));
    __mmask16 odd = _mm512_test_epi32_mask(k, Splat(1));
    // In an odd octant the remainder is measured back from the octant's end, because sin(π/4 + r)
    // = cos(π/4 − r). The polynomials thus never see more than π/4.
    r = _mm512_mask_sub_epi32(r, odd, Splat(ephemeris::fixed::kQuarterPi), r);
    W x = _mm512_slli_epi32(r, 13);
    // A negative angle moves the sine on by four octants, half a turn, which flips its sign. The
    // cosine is the sine two octants further on and is even, so it ignores the angle's sign.
    W mS = _mm512_and_si512(_mm512_mask_add_epi32(k, negative, k, Splat(4)), Splat(7));
    W mC = _mm512_and_si512(_mm512_add_epi32(k, Splat(2)), Splat(7));
    W psE, pcE, psO, pcO;
    Polynomials(x, &psE, &pcE);
    // The products work on even lanes only, so the odd ones are shifted down for a second
    // evaluation, and their results are shifted back up and blended in.
    Polynomials(_mm512_srli_epi64(x, 32), &psO, &pcO);
    W ps = _mm512_mask_blend_epi32(0xAAAA, psE, _mm512_slli_epi64(psO, 32));
    W pc = _mm512_mask_blend_epi32(0xAAAA, pcE, _mm512_slli_epi64(pcO, 32));
    *s = OfOctant(ps, pc, mS);
    *c = OfOctant(ps, pc, mC);
}

// The sign step of a product by a shift.
WIDE_CODE W MulInRange(W a, W b) {
    const W half = _mm512_set1_epi64(int64_t{1} << 29);
    W pe = _mm512_mul_epi32(a, b);
    W po = _mm512_mul_epi32(_mm512_srli_epi64(a, 32), _mm512_srli_epi64(b, 32));
    // The arithmetic shift by 63 is −1 for a negative product and 0 otherwise, which rounds ties
    // away from zero: a product of 2^29 gives 1 and −2^29 gives −1.
    pe = _mm512_add_epi64(_mm512_add_epi64(pe, half), _mm512_srai_epi64(pe, 63));
    po = _mm512_add_epi64(_mm512_add_epi64(po, half), _mm512_srai_epi64(po, 63));
    // Even products move down by 30 bits into place; odd ones move up by 2, which puts their bit
    // 30 at the bottom of the upper lane. Nothing saturates here, so the rounded result must fit
    // 32 bits.
    return _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(pe, 30), _mm512_slli_epi64(po, 2));
}

// A negative f's −2^31 is the saturated product.
WIDE_CODE W MulBySine(W a, W f) {
    W r = MulInRange(a, f);
    // With a = −2^31 and f = −1 the true product +2^31 wraps to INT32_MIN and must become
    // INT32_MAX. With f = +1 the same bits are the right answer, so the lanes compared are limited
    // to those with a negative f.
    __mmask16 saturated = _mm512_mask_cmpeq_epi32_mask(_mm512_movepi32_mask(f), r, Splat(INT32_MIN));
    return _mm512_mask_mov_epi32(r, saturated, Splat(INT32_MAX));
}

WIDE_CODE W SignedFraction(W x) {
    return _mm512_or_si512(_mm512_and_si512(x, Splat(0xFFFF)),
                           _mm512_and_si512(_mm512_srai_epi32(x, 31), Splat(static_cast<int32_t>(0xFFFF0000u))));
}

// TermAngle<true>: for a U that cannot saturate the first product.
WIDE_CODE W TermAngle(W frequency, W phase, W k, W U) {
    W h = SignedFraction(_mm512_add_epi32(_mm512_mullo_epi32(SignedFraction(MulInRange(frequency, U)), k), phase));
    W rest = _mm512_add_epi32(_mm512_add_epi32(_mm512_mullo_epi32(h, Splat(18558)), Splat(1 << 15)),
                              _mm512_srai_epi32(h, 31));
    return _mm512_add_epi32(_mm512_mullo_epi32(h, Splat(6)), _mm512_srai_epi32(rest, 16));
}

WIDE_CODE __mmask16 FirstLanes(int n) {
    // The outer cases keep the shift count in range: Combinations asks for 2n − 16 lanes, which is
    // negative for n below 8, and long series ask for far more than 16. For n = 3 the mask is
    // binary 111.
    return n >= 16 ? 0xFFFF : n <= 0 ? 0 : static_cast<__mmask16>((1u << n) - 1);
}

// Combinations for 16 terms: a term's two pair sums are added.
WIDE_CODE W Combinations(const unsigned char* p, int n, W lo, W hi) {
    // Sixteen terms of 8 bytes fill two registers, the second starting at term 8, 64 bytes on.
    W a = _mm512_maskz_loadu_epi32(FirstLanes(2 * n), p), b = _mm512_maskz_loadu_epi32(FirstLanes(2 * n - 16), p + 64);
    W va = _mm512_add_epi32(_mm512_madd_epi16(a, lo), _mm512_slli_epi32(_mm512_madd_epi16(a, hi), 16));
    W vb = _mm512_add_epi32(_mm512_madd_epi16(b, lo), _mm512_slli_epi32(_mm512_madd_epi16(b, hi), 16));
    // Indices from 16 on refer to the second register. Picking all first pair sums and all second
    // ones across both gives the terms in order straight away, so no reordering follows as it does
    // after the eight-lane horizontal add.
    const W evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const W odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    return _mm512_add_epi32(_mm512_permutex2var_epi32(va, evens, vb), _mm512_permutex2var_epi32(va, odds, vb));
}

WIDE_CODE Fract CombinationSum(const unsigned char* multipliers, const unsigned char* amplitude, int count,
                               const Fixed fundamental[4], bool cosine) {
    const Halves halves(fundamental);
    const W lov = _mm512_set1_epi64(static_cast<int64_t>(halves.lo)), hiv = _mm512_set1_epi64(static_cast<int64_t>(halves.hi));
    W sum = _mm512_setzero_si512();
    for (int i = 0; i < count; i += 16) {
        W s, c;
        SinCos(Combinations(multipliers + 8 * i, count - i, lov, hiv), &s, &c);
        W amp = _mm512_maskz_loadu_epi32(FirstLanes(count - i), amplitude + 4 * i);
        sum = _mm512_add_epi32(sum, MulBySine(amp, cosine ? c : s));
    }
    return _mm512_reduce_add_epi32(sum);
}

// Uses the unsaturated first product without testing U itself; the caller must have checked
// SmallU.
WIDE_CODE Fract TermSum(const unsigned char* amplitude, const unsigned char* phase, const unsigned char* frequency,
                        int count, int32_t k, Fract U, bool cosine) {
    const W kv = Splat(k), Uv = Splat(U);
    W sum = _mm512_setzero_si512();
    for (int i = 0; i < count; i += 16) {
        __mmask16 lanes = FirstLanes(count - i);
        W s, c;
        SinCos(TermAngle(_mm512_maskz_loadu_epi32(lanes, frequency + 4 * i), _mm512_maskz_loadu_epi32(lanes, phase + 4 * i),
                         kv, Uv),
               &s, &c);
        sum = _mm512_add_epi32(sum, MulBySine(_mm512_maskz_loadu_epi32(lanes, amplitude + 4 * i), cosine ? c : s));
    }
    return _mm512_reduce_add_epi32(sum);
}

WIDE_CODE void SineCosineSums(const unsigned char* sines, const unsigned char* cosines, const unsigned char* phase,
                              const unsigned char* frequency, int count, int32_t k, Fract U, Fract* sineSum,
                              Fract* cosineSum) {
    const W kv = Splat(k), Uv = Splat(U);
    W sSum = _mm512_setzero_si512(), cSum = _mm512_setzero_si512();
    for (int i = 0; i < count; i += 16) {
        __mmask16 lanes = FirstLanes(count - i);
        W s, c;
        SinCos(TermAngle(_mm512_maskz_loadu_epi32(lanes, frequency + 4 * i), _mm512_maskz_loadu_epi32(lanes, phase + 4 * i),
                         kv, Uv),
               &s, &c);
        sSum = _mm512_add_epi32(sSum, MulBySine(_mm512_maskz_loadu_epi32(lanes, sines + 4 * i), s));
        cSum = _mm512_add_epi32(cSum, MulBySine(_mm512_maskz_loadu_epi32(lanes, cosines + 4 * i), c));
    }
    *sineSum = _mm512_reduce_add_epi32(sSum);
    *cosineSum = _mm512_reduce_add_epi32(cSum);
}

WIDE_CODE void AngleSums(const Fixed* angles, int count, const unsigned char* const sines[],
                         const unsigned char* const cosines[], const uint32_t terms[], int pairs, Fract sums[]) {
    W sum[kMostPairs] = {};
    for (int i = 0; i < count; i += 16) {
        __mmask16 mask = FirstLanes(count - i);
        W s, c;
        SinCos(_mm512_maskz_loadu_epi32(mask, angles + i), &s, &c);
        for (int j = 0; j < pairs; ++j) {
            // The cast keeps the 16 bits of this step after the shift, and the mask removes those
            // at or beyond count.
            __mmask16 lanes = mask & static_cast<__mmask16>(terms[j] >> i);
            W a = MulBySine(_mm512_maskz_loadu_epi32(lanes, sines[j] + 4 * i), s);
            W b = MulBySine(_mm512_maskz_loadu_epi32(lanes, cosines[j] + 4 * i), c);
            sum[j] = _mm512_add_epi32(sum[j], _mm512_add_epi32(a, b));
        }
    }
    for (int j = 0; j < pairs; ++j) sums[j] = _mm512_reduce_add_epi32(sum[j]);
}

}  // namespace wide

// Runs while the file's globals are being initialised, when the processor data may not have been
// gathered yet; __builtin_cpu_init makes sure of it before the query.
bool Detect() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Asks for each AVX-512 extension that WIDE_CODE enables, as the compiler may use any of them in
// those functions.
bool DetectWide() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}

// The two constants record what the processor offers; the two variables after them record what is
// currently in use and start out equal. They are initialised in this order, so the constants are
// ready when they are copied.
const bool kHasVectors = Detect();
const bool kHasWide = DetectWide();
bool gAvailable = kHasVectors;
bool gWide = kHasWide;

}  // namespace

// To be asked before TermSum, SineCosineSums, CombinationSum or AngleSums: these go to the AVX2
// code without a test of their own. SinesCosines checks for itself.
bool Available() { return gAvailable; }

// Can only narrow what the processor offers: 16 allows everything it has, 8 leaves AVX2, anything
// lower turns vectors off. A later call with a larger number switches them on again, and the
// setting holds for all callers.
void LimitLanes(int lanes) {
    gAvailable = kHasVectors && lanes >= 8;
    gWide = kHasWide && lanes >= 16;
}

Fract TermSum(const unsigned char* amplitude, const unsigned char* phase, const unsigned char* frequency, int count,
              int32_t k, Fract U, bool cosine) {
    // The sixteen-lane version has no saturating first product, so a U of 2^30 or more in
    // magnitude goes to the eight-lane code, which has one.
    if (gWide && SmallU(U)) return wide::TermSum(amplitude, phase, frequency, count, k, U, cosine);
    return TermSumAvx2(amplitude, phase, frequency, count, k, U, cosine);
}

void SineCosineSums(const unsigned char* sines, const unsigned char* cosines, const unsigned char* phase,
                    const unsigned char* frequency, int count, int32_t k, Fract U, Fract* sineSum, Fract* cosineSum) {
    if (gWide && SmallU(U)) wide::SineCosineSums(sines, cosines, phase, frequency, count, k, U, sineSum, cosineSum);
    else SineCosineSumsAvx2(sines, cosines, phase, frequency, count, k, U, sineSum, cosineSum);
}

Fract CombinationSum(const unsigned char* multipliers, const unsigned char* amplitude, int count,
                     const Fixed fundamental[4], bool cosine) {
    // No U is involved and both versions give the same wrapped sums, so the width depends on gWide
    // alone.
    if (gWide) return wide::CombinationSum(multipliers, amplitude, count, fundamental, cosine);
    return CombinationSumAvx2(multipliers, amplitude, count, fundamental, cosine);
}

void AngleSums(const Fixed* angles, int count, const unsigned char* const sines[], const unsigned char* const cosines[],
               const uint32_t terms[], int pairs, Fract sums[]) {
    if (gWide) wide::AngleSums(angles, count, sines, cosines, terms, pairs, sums);
    else AngleSumsAvx2(angles, count, sines, cosines, terms, pairs, sums);
}

// The vector path takes at most eight angles, so callers must keep n within that even though the
// scalar loop would accept more.
void SinesCosines(const Fixed* angles, int n, Fract* sines, Fract* cosines) {
    if (gAvailable) SinesCosinesAvx2(angles, n, sines, cosines);
    else ScalarSinesCosines(angles, n, sines, cosines);
}

#else

// Without the intrinsics this answer steers callers away from the sums below, which exist so that
// the same calls still compile and link. SinesCosines keeps working, through the scalar loop.
bool Available() { return false; }
void LimitLanes(int) {}
void SinesCosines(const Fixed* angles, int n, Fract* sines, Fract* cosines) {
    ScalarSinesCosines(angles, n, sines, cosines);
}
// Does nothing and leaves sums unset, so a caller may not rely on it after Available has returned
// false; the same holds for the outputs of SineCosineSums.
void AngleSums(const Fixed*, int, const unsigned char* const[], const unsigned char* const[], const uint32_t[], int,
               Fract[]) {}
Fract TermSum(const unsigned char*, const unsigned char*, const unsigned char*, int, int32_t, Fract, bool) { return 0; }
void SineCosineSums(const unsigned char*, const unsigned char*, const unsigned char*, const unsigned char*, int,
                    int32_t, Fract, Fract*, Fract*) {}
Fract CombinationSum(const unsigned char*, const unsigned char*, int, const Fixed[4], bool) { return 0; }

#endif

}  // namespace ephemeris::vector_series
