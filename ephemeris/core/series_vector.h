// The drawing theories' term loops eight terms at a time for processors with 256-bit integer
// vectors, sixteen where they have AVX-512. Every lane does the integer steps of
// fixed_inline.h's Mul, Sin and Cos, so a sum is the same bit for bit as the scalar loop's (the
// 32-bit sums wrap, so their order does not matter). The arrays are the coefficient file's,
// read unaligned; no term past a count is read.
#pragma once

#include <cstdint>

#include "ephemeris/EPHEM32.h"

namespace ephemeris::vector_series {

// True when this processor runs the functions below; decided once when the library loads.
bool Available();

// At most `lanes` lanes a step: 16, 8, or 0 for the scalar loops, never more than the processor
// has. Lets the tests hold each path to the scalar loops' bits on a machine that has them all.
__attribute__((visibility("default"))) void LimitLanes(int lanes);

// Σ amplitude[i] · sin θi (cos θi with `cosine`), θi the series term angle of frequency[i],
// phase[i], the factor k and U.
Fract TermSum(const unsigned char* amplitude, const unsigned char* phase, const unsigned char* frequency, int count,
              int32_t k, Fract U, bool cosine);

// Σ sines[i] · sin θi and Σ cosines[i] · cos θi over the same term angles.
void SineCosineSums(const unsigned char* sines, const unsigned char* cosines, const unsigned char* phase,
                    const unsigned char* frequency, int count, int32_t k, Fract U, Fract* sineSum, Fract* cosineSum);

// Σ amplitude[i] · sin ai (cos ai with `cosine`), ai = Σj multipliers[4i + j] · fundamental[j]
// with 16-bit multipliers and wrapping 32-bit products.
Fract CombinationSum(const unsigned char* multipliers, const unsigned char* amplitude, int count,
                     const Fixed fundamental[4], bool cosine);

// For each of `pairs` sums j (at most 4): Σ sines[j][i] · sin ai + cosines[j][i] · cos ai over
// the terms i < count (at most 32) whose bit i is set in terms[j], with the angles ai given.
void AngleSums(const Fixed* angles, int count, const unsigned char* const sines[], const unsigned char* const cosines[],
               const uint32_t terms[], int pairs, Fract sums[]);

// fixed::Sin and fixed::Cos of n ≤ 8 angles at once; the scalar routines where the lanes are
// not available.
void SinesCosines(const Fixed* angles, int n, Fract* sines, Fract* cosines);

}  // namespace ephemeris::vector_series
