// Fixed (16.16) and Fract (2.30) arithmetic: the edge cases bit for bit, and the routines
// against exact or libm references.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"

namespace {

// Checks the fixed-point, byte-order and remainder routines at three levels of strictness. Results
// worked by hand and the rounding of products must match exactly; sine, cosine and arc tangent
// need only stay within a bound of libm; the inline core versions must give the same bits as the
// routine they stand in for. The tests share no state, and the pseudo-random ones start from
// constant seeds, so a failure repeats with the same operands. The last part runs one set of
// operand pairs through the scalar product first and then, where AVX2 exists, through the
// eight-lane one.
constexpr int32_t kMax = 0x7FFFFFFF;
constexpr int32_t kMin = INT32_MIN;

// The call is stored rather than its result, so it runs inside the checking loop, where a mismatch
// is reported with its label.
struct EdgeCase {
    const char* what;
    std::function<int32_t()> compute;
    int32_t expected;
};

// Angles are 16.16 radians, so pi/2 is 102944 raw (1.5708 × 65536). FixedAtan2 takes x before y:
// (0, -1) points down and gives -102944. FixedMul floors, so the tiny product of raw -1 and 1
// becomes -1, while FixedMulRounded gives 0.
TEST(FixedPoint, EdgeTableBitForBit) {
    // Expected raw values worked by hand from the format definitions.
    const EdgeCase cases[] = {
        {"DoubleToFixed(40000)", [] { return DoubleToFixed(40000.0); }, kMax},
        {"DoubleToFixed(-32768)", [] { return DoubleToFixed(-32768.0); }, kMin},
        {"DoubleToFixed(-40000)", [] { return DoubleToFixed(-40000.0); }, kMin},
        {"DoubleToFixed(1.5/65536)", [] { return DoubleToFixed(1.5 / 65536); }, 2},
        {"DoubleToFixed(-1.5/65536)", [] { return DoubleToFixed(-1.5 / 65536); }, -2},
        {"DoubleToFract(2)", [] { return DoubleToFract(2.0); }, kMax},
        {"DoubleToFract(-2)", [] { return DoubleToFract(-2.0); }, kMin},
        {"LongToFixed(32768)", [] { return LongToFixed(32768); }, kMax},
        {"LongToFixed(-32768)", [] { return LongToFixed(-32768); }, kMin},
        {"FixedToFract(2.0)", [] { return FixedToFract(0x20000); }, kMax},
        {"FixedToFract(-2.0)", [] { return FixedToFract(-0x20000); }, kMin},
        {"FractOfFixed(1.25)", [] { return FractOfFixed(0x14000); }, 0x10000000},
        {"FractOfFixed(-1.25)", [] { return FractOfFixed(-0x14000); }, -0x10000000},
        {"FractOfFixed(-3.0)", [] { return FractOfFixed(-0x30000); }, -0x40000000},
        {"FractOfFixed(3.0)", [] { return FractOfFixed(0x30000); }, 0},
        {"FixedMul(-1, 1) raw", [] { return FixedMul(-1, 1); }, -1},
        {"FixedMulRounded(-1, 1) raw", [] { return FixedMulRounded(-1, 1); }, 0},
        {"FractMul(1.5, 1.5)", [] { return FractMul(0x60000000, 0x60000000); }, kMax},
        {"FractMul(-1.5, 1.5)", [] { return FractMul(-0x60000000, 0x60000000); }, kMin},
        {"FractDiv(1, 0)", [] { return FractDiv(1, 0); }, kMax},
        {"FractDiv(-1, 0)", [] { return FractDiv(-1, 0); }, kMin},
        {"FractDiv(0, 0)", [] { return FractDiv(0, 0); }, kMax},
        {"FractDiv(0, 7)", [] { return FractDiv(0, 7); }, 0},
        {"FractDiv(3, 2)", [] { return FractDiv(3, 2); }, 0x60000000},
        {"FractDiv(5, 2)", [] { return FractDiv(5, 2); }, kMax},
        {"FractSqrt(1.0)", [] { return FractSqrt(0x40000000); }, 0x40000000},
        {"FractSqrt(0.25)", [] { return FractSqrt(0x10000000); }, 0x20000000},
        {"FractSin(0)", [] { return FractSin(0); }, 0},
        {"FractCos(0)", [] { return FractCos(0); }, 0x40000000},
        {"FractSin(pi/2)", [] { return FractSin(102944); }, 0x40000000},
        {"FixedAtan2(0, 0)", [] { return FixedAtan2(0, 0); }, 102944},
        {"FixedAtan2(-1, 0)", [] { return FixedAtan2(-1, 0); }, 205888},
        {"FixedAtan2(0, -1)", [] { return FixedAtan2(0, -1); }, -102944},
        {"FixedAtan2(1, 1)", [] { return FixedAtan2(1, 1); }, 51472},
        {"FixedAtan2(-1, -1)", [] { return FixedAtan2(-1, -1); }, -154416},
        {"FixedToLong(-32768.0)", [] { return FixedToLong(kMin); }, -32768},
        {"FixedToLong(2.5)", [] { return FixedToLong(0x28000); }, 3},
        {"FixedToLong(-2.5)", [] { return FixedToLong(-0x28000); }, -3},
        {"FractToFixed(-0.5 raw 2^-16)", [] { return FractToFixed(-0x2000); }, -1},
        {"SwapBytes16", [] { return static_cast<int32_t>(SwapBytes16(0x1234)); }, 0x3412},
        {"SwapBytes32", [] { return static_cast<int32_t>(SwapBytes32(0x12345678u)); }, 0x78563412},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    for (const EdgeCase& c : cases) EXPECT_EQ(c.compute(), c.expected) << c.what;
}

TEST(FixedPoint, FractMulOfOneIsIdentity) {
    // 0x40000000 is 1.0 in 2.30. The list includes both limits because multiplying by one must
    // neither clamp them nor lose their lowest bit.
    for (int32_t x : {0, 1, -1, 12345, -98765, kMax, kMin, 0x40000000, -0x40000000, 0x3FFFFFFF})
        EXPECT_EQ(FractMul(0x40000000, x), x) << x;
}

// Exact reference: a·b / 2^30 rounded to nearest with ties away from zero, saturated.
int32_t ReferenceFractMul(int32_t a, int32_t b) {
    // With 128 bits neither the product, the negation nor the added half can overflow; kMin × kMin
    // is already 2^62.
    __int128 p = static_cast<__int128>(a) * b;
    __int128 magnitude = p < 0 ? -p : p;
    // The half is added to the magnitude because shifting a negative number would round towards
    // minus infinity. For -1 × 0x20000000 the magnitude is 2^29; adding 2^29 and shifting gives 1,
    // and the sign restored below makes it -1.
    __int128 q = (magnitude + (static_cast<__int128>(1) << 29)) >> 30;
    __int128 r = p < 0 ? -q : q;
    // Clamping comes after rounding and before the narrowing cast. kMin × kMin, for example, gives
    // 2^32 here, which the cast would turn into 0.
    if (r > kMax) return kMax;
    if (r < kMin) return kMin;
    return static_cast<int32_t>(r);
}

TEST(FixedPoint, FractMulRoundsLikeExactArithmetic) {
    uint32_t state = 12345;
    // The unsigned state wraps modulo 2^32, which is well defined, and its full 32 bits cast to
    // int32_t yield operands of both signs.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < 20000; ++i) {
        int32_t a = static_cast<int32_t>(next()), b = static_cast<int32_t>(next());
        ASSERT_EQ(FractMul(a, b), ReferenceFractMul(a, b)) << a << " " << b;
    }
    // Exact halves of both signs.
    EXPECT_EQ(FractMul(1, 0x20000000), 1);   // 0.5 raw rounds up
    EXPECT_EQ(FractMul(-1, 0x20000000), -1); // -0.5 raw rounds away from zero
}

TEST(FixedPoint, DivisionRoundsToNearest) {
    // Each quotient is expected in both formats: 2/3 is 43690.67 in units of 2^-16, hence 43691.
    // 100000/3 is about 33333, beyond 2.0 and also beyond 32768, so both columns clamp.
    struct Row {
        int32_t a, b, fract, fixed;
    };
    // Hand-worked: a / b × 2^30 and × 2^16, rounded half up on the magnitude.
    const Row rows[] = {
        {1, 3, 357913941, 21845},    {2, 3, 715827883, 43691}, {-1, 3, -357913941, -21845},
        {1, -4, -268435456, -16384}, {7, 7, 0x40000000, 0x10000}, {-7, -14, 0x20000000, 0x8000},
        {100000, 3, kMax, kMax},     {-100000, 3, kMin, kMin},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(FractDiv(r.a, r.b), r.fract) << r.a << "/" << r.b;
        EXPECT_EQ(FixedDiv(r.a, r.b), r.fixed) << r.a << "/" << r.b;
    }
    // The most negative operand has no 32-bit magnitude; the routines still answer.
    EXPECT_EQ(FractDiv(kMin, kMin), 0x40000000);
    // This result is exact, not clamped: -2^31 / 2^16 × 2^16 is -2^31, which still fits.
    EXPECT_EQ(FixedDiv(kMin, 0x10000), kMin);
}

TEST(FixedPoint, SquareRootIsRoundedToNearest) {
    for (uint32_t raw : {0u, 1u, 2u, 1000u, 0x10000000u, 0x20000000u, 0x3FFFFFFFu, 0x40000000u, 0x7FFFFFFFu}) {
        // For a raw value r the root in raw units is sqrt(r / 2^30) × 2^30 = sqrt(r × 2^30). With
        // r = 2^28 that is 2^29, or 0.5 as the root of 0.25.
        long double exact = std::sqrt(static_cast<long double>(raw) * 1073741824.0L);
        // Half a raw unit is the largest error that rounding to nearest can leave.
        EXPECT_LE(std::fabs(static_cast<long double>(FractSqrt(static_cast<Fract>(raw))) - exact), 0.5L) << raw;
    }
}

TEST(FixedPoint, SineAndCosineFollowLibm) {
    // Bound: the polynomials are good to about 1e-5; besides, each octant of the reduction
    // is 51472 raw where pi/4 is 51471.854, so the angle drifts by 2.23e-6 rad per octant.
    for (double a = -40.0; a <= 40.0; a += 0.0137) {
        Fixed angle = DoubleToFixed(a);
        // The reference uses the angle that the fixed value really holds, so the rounding of a to
        // 16.16 does not count as an error of the routine.
        double exact = FixedToDouble(angle);
        // Dividing by pi/4 counts the octants. At 40 rad there are about 51, so the allowance
        // grows from 2e-5 to about 1.3e-4.
        double bound = 2e-5 + std::fabs(exact) / 0.785398 * 2.23e-6;
        EXPECT_NEAR(FractToDouble(FractSin(angle)), std::sin(exact), bound) << a;
        EXPECT_NEAR(FractToDouble(FractCos(angle)), std::cos(exact), bound) << a;
        // The symmetries have no tolerance: negating the angle must give exactly the negated sine
        // and the same cosine.
        EXPECT_EQ(FractSin(-angle), -FractSin(angle)) << a;
        EXPECT_EQ(FractCos(-angle), FractCos(angle)) << a;
    }
}

TEST(FixedPoint, ArcTangentFollowsLibm) {
    for (double t = -3.1; t <= 3.1; t += 0.01) {
        // Only the ratio of x and y matters, so any common scale will do. Truncation to integers
        // costs nothing, since libm is given the same truncated pair. The range stops short of
        // ±pi, where the angle jumps between signs.
        int32_t x = static_cast<int32_t>(std::cos(t) * 1e6), y = static_cast<int32_t>(std::sin(t) * 1e6);
        // Bound: the degree-11 odd polynomial is good to about 1e-5 rad on [0, 1].
        EXPECT_NEAR(FixedToDouble(FixedAtan2(x, y)), std::atan2(y, x), 3e-5) << t;
    }
    // Magnitudes that do not fit are clamped, not wrapped.
    EXPECT_NEAR(FixedToDouble(FixedAtan2(kMin, 0)), 3.14159265, 1e-4);
}

TEST(FixedPoint, Mul32To64SplitsTheProduct) {
    int32_t out[2];
    // The low word is returned and the high word goes to out[0]. -6 therefore has -1 above it, and
    // 2^30 × 8 = 2^33 splits into 2 and 0.
    EXPECT_EQ(Mul32To64(-2, 3, out), -6);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(Mul32To64(0x40000000, 8, out), 0);
    EXPECT_EQ(out[0], 2);
}

TEST(ByteOrder, SwapDoubleInPlaceReadsBigEndianOne) {
    unsigned char bytes[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    SwapDoubleInPlace(bytes);
    const unsigned char expected[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
    double one;
    // Copying the bytes avoids reading a char array through a double pointer, which would break
    // the alignment and aliasing rules.
    std::memcpy(&one, bytes, 8);
    EXPECT_EQ(one, 1.0);
}

TEST(ByteOrder, ArraysSwapEveryElement) {
    uint32_t words[3] = {0x01020304u, 0x05060708u, 0x090A0B0Cu};
    // The count is in elements, not bytes; checking the last word shows that the loop reaches the
    // end.
    SwapBytes32Array(words, 3);
    EXPECT_EQ(words[0], 0x04030201u);
    EXPECT_EQ(words[2], 0x0C0B0A09u);
    uint16_t halves[2] = {0x0102, 0x0304};
    SwapInt16Array(halves, 2);
    EXPECT_EQ(halves[0], 0x0201);
    EXPECT_EQ(halves[1], 0x0403);
    uint32_t one = 0xAABBCCDDu;
    SwapBytes32InPlace(&one);
    EXPECT_EQ(one, 0xDDCCBBAAu);
}

}  // namespace

// The series' combined sine and cosine is each routine's own result, bit for bit.
#include "ephemeris/core/fixed_inline.h"

namespace {

TEST(FixedPoint, SinCosIsFractSinAndFractCos) {
    for (int64_t raw = -2000000; raw <= 2000000; raw += 997) {
        // The angles span ±106,000,000 raw, about ±1617 rad, which fits 32 bits. The step of 997 ×
        // 53 = 52841 raw is slightly more than an octant (51472), so successive samples move
        // through the octants.
        Fixed angle = static_cast<Fixed>(raw * 53);
        Fract s, c;
        ephemeris::fixed::SinCos(angle, &s, &c);
        ASSERT_EQ(s, FractSin(angle)) << angle;
        ASSERT_EQ(c, FractCos(angle)) << angle;
    }
    // These sit on the octant boundaries and at the ends of the range; INT32_MIN has no positive
    // counterpart.
    for (Fixed angle : {0, 1, -1, 51472, -51472, 205888, INT32_MIN, 0x7FFFFFFF}) {
        Fract s, c;
        ephemeris::fixed::SinCos(angle, &s, &c);
        EXPECT_EQ(s, FractSin(angle)) << angle;
        EXPECT_EQ(c, FractCos(angle)) << angle;
    }
}

}  // namespace

// The theories' angle reduction is libm's fmod, bit for bit, including the sign of a zero
// remainder and the arguments a rounded quotient puts on the wrong side of a multiple.
#include "ephemeris/core/remainder_inline.h"

namespace {

// Comparing bits tells 0.0 from -0.0, which == treats as equal.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(AngleRemainder, IsFmodBitForBit) {
    const double moduli[] = {360.0, 6.283185307179586, 6.28318530717958};
    uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&state] {
        // A xorshift generator never leaves a zero state, so the seed must not be zero.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (double m : moduli) {
        std::vector<double> xs = {0.0, -0.0, m, -m, 2 * m, -2 * m, 1e-300, -1e-300, 1e12, -1e12, 0x1p40 * m,
                                  -0x1p40 * m, 1e300, NAN, INFINITY, -INFINITY};
        for (int k = -3000; k <= 3000; ++k) {
            const double multiple = k * m;
            // The neighbours on both sides matter: 360 itself leaves 0, but the double just below
            // it must come back unchanged.
            for (double x : {multiple, std::nextafter(multiple, INFINITY), std::nextafter(multiple, -INFINITY)})
                xs.push_back(x);
        }
        for (int i = 0; i < 200000; ++i) {
            // Dropping 11 bits leaves 53, which a double holds exactly, so the division by 2^53
            // does not round up to 1.
            const double unit = static_cast<double>(next() >> 11) / 9007199254740992.0;  // [0, 1)
            // Scales run from 2^-10 to 2^49, covering arguments below the modulus as well as very
            // large quotients.
            const double scale = std::ldexp(1.0, static_cast<int>(next() % 60) - 10);
            xs.push_back((next() & 1 ? -1 : 1) * unit * scale);
        }
        for (double x : xs) {
            const double got = ephemeris::Remainder(x, m), want = std::fmod(x, m);
            // Infinite and NaN arguments give NaN, whose sign and payload may differ, so they skip
            // the bit comparison.
            if (std::isnan(want)) {
                ASSERT_TRUE(std::isnan(got)) << x;
                continue;
            }
            ASSERT_TRUE(SameBits(got, want)) << std::hexfloat << x << " mod " << m << ": " << got << " against "
                                             << want;
        }
    }
}

}  // namespace

#include "ephemeris/core/sine_lanes.h"

namespace {

#ifdef EPHEMERIS_X86_INTRINSICS
// The eight-lane product by a sine of as[k] and ss[k], k from `first`.
__attribute__((target("avx2"))) void LaneProductsBySine(const std::vector<Fract>& as, const std::vector<Fract>& ss,
                                                        size_t first, Fract out[8]) {
    using ephemeris::vector_series::lanes::V;
    // Unaligned loads are needed because a vector's storage need not lie on a 32-byte boundary.
    // The caller must leave eight elements from `first` on.
    const V a = _mm256_loadu_si256(reinterpret_cast<const V*>(as.data() + first));
    const V s = _mm256_loadu_si256(reinterpret_cast<const V*>(ss.data() + first));
    _mm256_storeu_si256(reinterpret_cast<V*>(out), ephemeris::vector_series::lanes::MulBySine(a, s));
}
#endif

// The product by a sine against its definition: a·s / 2^30 rounded half away from zero, clamped
// to 32 bits; one at a time and, where the processor has them, eight lanes at a time.
TEST(FixedPoint, ProductBySineIsTheRoundedClampedQuotient) {
    auto exact = [](Fract a, Fract s) {
        const int64_t p = static_cast<int64_t>(a) * s;
        const int64_t magnitude = ((p < 0 ? -p : p) + (int64_t{1} << 29)) >> 30;
        const int64_t q = p < 0 ? -magnitude : magnitude;
        // For sines within ±1.0 the clamp acts on one pair only: INT32_MIN × -(1 << 30) gives
        // 2^31, one above the maximum.
        return static_cast<Fract>(q > 0x7FFFFFFF ? 0x7FFFFFFF : q < INT32_MIN ? INT32_MIN : q);
    };
    const Fract edges[] = {INT32_MIN, INT32_MIN + 1, -(1 << 30), -(1 << 30) + 1, -(1 << 29), -1, 0, 1,
                           1 << 29, (1 << 30) - 1, 1 << 30, 0x7FFFFFFE, 0x7FFFFFFF};
    std::vector<Fract> as, ss;
    for (Fract a : edges) {
        for (Fract s : edges) {
            // A sine in 2.30 lies within ±(1 << 30); the wider edges serve only as the other
            // factor.
            if (s < -(1 << 30) || s > (1 << 30)) continue;
            EXPECT_EQ(ephemeris::fixed::MulBySine(a, s), exact(a, s)) << a << " " << s;
            as.push_back(a);
            ss.push_back(s);
        }
    }
    uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&] {
        // The high half is returned because the low bits of such a generator repeat with short
        // periods.
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state >> 32);
    };
    for (int n = 0; n < 2000000; ++n) {
        const Fract a = static_cast<Fract>(next());
        const Fract s = static_cast<Fract>(next() % ((1u << 31) + 1)) - (1 << 30);
        ASSERT_EQ(ephemeris::fixed::MulBySine(a, s), exact(a, s)) << a << " " << s;
        if (n < 200000) {
            as.push_back(a);
            ss.push_back(s);
        }
    }
#ifdef EPHEMERIS_X86_INTRINSICS
    // GTEST_SKIP leaves the test here, so the scalar checks must come before it.
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no 256-bit lanes on this processor";
    // Each load reads eight elements, so the lists are filled up to a multiple of eight, with the
    // pair that clamps.
    while (as.size() % 8 != 0) {
        as.push_back(INT32_MIN);
        ss.push_back(-(1 << 30));
    }
    for (size_t first = 0; first < as.size(); first += 8) {
        Fract lanes[8];
        LaneProductsBySine(as, ss, first, lanes);
        for (size_t k = 0; k < 8; ++k)
            ASSERT_EQ(lanes[k], exact(as[first + k], ss[first + k])) << as[first + k] << " " << ss[first + k];
    }
#endif
}

}  // namespace
