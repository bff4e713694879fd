// An angle that is only rounded to Fixed, FixedOfDouble(std::acos(c)), without libm's acos
// where a cheaper arc cosine decides the rounding.
#pragma once

#include <cmath>
#include <cstdint>

#include "ephemeris/core/fixed_inline.h"

namespace ephemeris {

// acos(c) for c in [−1, 1] within 4e-12 of the exact value: asin(x) = x + x·z·P(z), z = x², for
// x ≤ 1/2, with acos(c) = π/2 − asin(c) there and 2·asin(√((1 ∓ c) / 2)) beyond (1 ∓ c exact).
// P is the degree-7 Chebyshev fit of (asin(x)/x − 1)/z over z in [0, 1/4]; its error in asin,
// x·z·(P − f), peaks at z = 1/4 at 1.874e-12 (checked at 40,001 points in 40-digit arithmetic),
// twice that after the doubling, and the rounding of the few double operations adds below
// 1e-15.
inline double AcosApproximation(double c) {
    // P by Estrin's scheme: without fused multiply-adds a Horner chain is eight dependent
    // products and sums; here the pairs run side by side.
    auto asin = [](double x, double z) {
        const double z2 = z * z, z4 = z2 * z2;
        const double p01 = 0x1.55555554ee47bp-3 + 0x1.333334ceb6520p-4 * z;
        const double p23 = 0x1.6db5cfb6af282p-5 + 0x1.f208eb1ddd0fbp-6 * z;
        const double p45 = 0x1.6a9e3262c37dbp-6 + 0x1.3c5053c2afce1p-6 * z;
        const double p67 = 0x1.64b97e009bd03p-8 + 0x1.e0231588b1e55p-6 * z;
        const double p = (p01 + p23 * z2) + (p45 + p67 * z2) * z4;
        return x + x * (z * p);
    };
    if (c > 0.5) {
        const double z = (1 - c) * 0.5;
        return 2 * asin(std::sqrt(z), z);
    }
    if (c < -0.5) {
        const double z = (1 + c) * 0.5;
        return 3.141592653589793 - 2 * asin(std::sqrt(z), z);
    }
    return 1.5707963267948966 - asin(c, c * c);
}

// FixedOfDouble(std::acos(c)) for any c. The approximation and libm's acos (within an ulp) are
// less than 4e-12 · 65536 = 2.7e-7 apart in Fixed units; where the approximation's scaled value
// lies farther than 2^-18 from a rounding boundary (half a unit) both round alike, and only
// nearer than that (about one c in 130,000) is libm asked.
inline Fixed AcosToFixed(double c) {
    constexpr double kGuard = 0x1p-18;
    if (!(std::fabs(c) <= 1)) return fixed::FixedOfDouble(std::acos(c));
    const double r = AcosApproximation(c) * 65536.0 + 0.5;
    const int64_t n = static_cast<int64_t>(r);
    const double above = r - static_cast<double>(n);
    if (above < kGuard || above > 1 - kGuard) return fixed::FixedOfDouble(std::acos(c));
    return static_cast<Fixed>(n);
}

}  // namespace ephemeris
