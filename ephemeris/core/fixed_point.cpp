// Fixed (16.16) and Fract (2.30) arithmetic and the byte-order routines of the data loaders.
// Signed results that may wrap are formed in unsigned types.
#include <cmath>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/fixed_inline.h"

namespace {

// Converts between integers, doubles, Fixed and Fract, multiplies, divides and takes roots in
// those formats, and turns a coordinate pair into an angle. Many entry points only hand their
// arguments to ephemeris::fixed; the arithmetic written out here runs in 64-bit or unsigned types
// and is cut back to 32 bits by saturating or by wrapping, depending on the function. FixedAtan2
// builds on FractDiv and FractMul. The in-place byte swaps go through byte copies, so loaded data
// needs no alignment. No state is kept between calls.
constexpr int32_t kPositiveLimit = 0x7FFFFFFF;
constexpr int32_t kNegativeLimit = INT32_MIN;

int32_t Wrap(uint32_t bits) { return static_cast<int32_t>(bits); }
int32_t Add(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// Rounds a·b / 2^shift to nearest, ties away from zero, saturating; shift is 30 or 16.
int32_t RoundedProduct(int32_t a, int32_t b, int shift) {
    int64_t p = static_cast<int64_t>(a) * b;
    bool negative = (a < 0) != (b < 0);
    int64_t top = p >> (shift + 31);  // 0 or -1 when the result fits
    if (top != (negative ? -1 : 0)) {
        // A zero product with one negative factor gets here, because negative is set while top is
        // 0; it must not saturate.
        if (p == 0) return 0;
        return negative ? kNegativeLimit : kPositiveLimit;
    }
    int64_t r = p >> shift;
    int64_t half = int64_t{1} << (shift - 1);
    // The shift has already rounded down, so a set half bit means one step up, except for an exact
    // negative tie. With shift 16, p = 98304 (1.5) goes from 1 to 2, while p = -98304 is already
    // -2 and stays there.
    if (p & half) {
        bool exactHalfOfNegative = p < 0 && (p & (half - 1)) == 0;
        if (!exactHalfOfNegative) r += 1;
    }
    // Rounding up can pass the limit even though the range test above succeeded.
    if (r > kPositiveLimit) return kPositiveLimit;
    return static_cast<int32_t>(r);
}

int32_t RoundedShift(int32_t x, int shift) {
    // Negating in unsigned arithmetic gives INT32_MIN its true magnitude, 0x80000000. Rounding the
    // magnitude sends ties away from zero on both sides: -98304 shifted by 16 gives -2.
    uint32_t magnitude = x >= 0 ? static_cast<uint32_t>(x) : 0u - static_cast<uint32_t>(x);
    uint32_t r = (magnitude >> shift) + ((magnitude >> (shift - 1)) & 1);
    return x >= 0 ? Wrap(r) : Wrap(0u - r);
}

// Arc tangent on [0, 1].
constexpr Fract kA[6] = {1073717363, -357151042, 207812396, -125011982, 56529662, -12583326};

constexpr Fixed kHalfPi = 102944;
// Exactly twice kHalfPi, so kPi - theta maps kHalfPi to itself and FixedAtan2 does not jump where
// x changes sign.
constexpr Fixed kPi = 205888;

}  // namespace

extern "C" {

Fixed DoubleToFixed(double x) { return ephemeris::fixed::FixedOfDouble(x); }

Fract DoubleToFract(double x) { return ephemeris::fixed::FractOfDouble(x); }

double FixedToDouble(Fixed x) { return x / 65536.0; }
double FractToDouble(Fract x) { return ephemeris::fixed::ToDouble(x); }

Fixed LongToFixed(int32_t n) {
    if (n > 32767) return kPositiveLimit;
    if (n < -32768) return kNegativeLimit;
    return Wrap(static_cast<uint32_t>(n) << 16);
}

int32_t FixedToLong(Fixed x) { return RoundedShift(x, 16); }
Fixed FractToFixed(Fract x) { return ephemeris::fixed::ToFixed(x); }

Fract FixedToFract(Fixed x) { return ephemeris::fixed::ToFract(x); }
Fract FractOfFixed(Fixed x) { return ephemeris::fixed::FractionOf(x); }

Fixed FixedMul(Fixed a, Fixed b) {
    int64_t p = static_cast<int64_t>(a) * b;
    // Rounds toward minus infinity and wraps on overflow, unlike FixedMulRounded: raw -1 times raw
    // 1 gives -1 here and 0 there.
    return Wrap(static_cast<uint32_t>(static_cast<uint64_t>(p >> 16)));
}

Fixed FixedMulRounded(Fixed a, Fixed b) {
    if (a == 0x10000) return b;
    if (b == 0x10000) return a;
    return RoundedProduct(a, b, 16);
}

Fract FractMul(Fract a, Fract b) { return ephemeris::fixed::Mul(a, b); }
Fract FractDiv(int32_t a, int32_t b) { return ephemeris::fixed::Divide(a, b, 30); }
Fixed FixedDiv(int32_t a, int32_t b) { return ephemeris::fixed::Divide(a, b, 16); }

// The bits are read as unsigned, so a Fract with its top bit set is rooted as a value from 2 up to
// 4. For 1.0 the radicand is 2^62, the root 2^31 and the result 2^30, again 1.0.
Fract FractSqrt(Fract x) {
    // floor(sqrt(raw · 2^32)), then halved with the last bit rounding. The double root is
    // within one of the integer root; the 128-bit products settle it exactly.
    const uint64_t radicand = static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32;
    uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(radicand)));
    while (static_cast<unsigned __int128>(root) * root > radicand) --root;
    while (static_cast<unsigned __int128>(root + 1) * (root + 1) <= radicand) ++root;
    return Wrap(static_cast<uint32_t>((root >> 1) + (root & 1)));
}

int32_t Mul32To64(int32_t a, int32_t b, int32_t out[2]) {
    uint64_t p = static_cast<uint64_t>(static_cast<int64_t>(a) * b);
    // High word first, whatever the byte order of the machine; the low word is also the return
    // value.
    out[0] = Wrap(static_cast<uint32_t>(p >> 32));
    out[1] = Wrap(static_cast<uint32_t>(p));
    return out[1];
}

Fract FractSin(Fixed angle) { return ephemeris::fixed::Sin(angle); }
Fract FractCos(Fixed angle) { return ephemeris::fixed::Cos(angle); }

// Takes x before y, the reverse of std::atan2. The signs and the steeper axis are recorded in q,
// the pair is folded so that the ratio lies in [0, 1], and the folds are undone at the end.
Fixed FixedAtan2(int32_t x, int32_t y) {
    int q = 0;
    if (x < 0) {
        q += 2;
        x = x == kNegativeLimit ? kPositiveLimit : -x;
    }
    if (y < 0) {
        q += 1;
        y = y == kNegativeLimit ? kPositiveLimit : -y;
    }
    Fixed theta = 0;
    Fract r = 0;
    bool evaluate = true;
    if (x > y) {
        r = FractDiv(y, x);
    } else {
        q += 4;
        // Only x = y = 0 arrives here with y zero; theta stays 0 and the answer is kHalfPi.
        if (y == 0) evaluate = false;
        else r = FractDiv(x, y);
    }
    if (evaluate) {
        Fract s = FractMul(r, r);
        Fract p = kA[5];
        for (int k = 4; k >= 0; --k) p = Add(FractMul(p, s), kA[k]);
        p = FractMul(p, r);
        theta = Wrap((static_cast<uint32_t>(p >> 14)) + ((static_cast<uint32_t>(p) >> 13) & 1));
    }
    // The folds are undone in the reverse of the order they were made. For x = y = -1, q is 7 and
    // theta about 51472, which becomes 51472, then 154416, then -154416, or -3π/4.
    if (q & 4) theta = kHalfPi - theta;
    if (q & 2) theta = kPi - theta;
    if (q & 1) theta = -theta;
    return theta;
}

uint16_t SwapBytes16(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }

uint32_t SwapBytes32(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

void SwapBytes32InPlace(void* value) {
    uint32_t v;
    std::memcpy(&v, value, 4);
    v = SwapBytes32(v);
    std::memcpy(value, &v, 4);
}

void SwapBytes32Array(void* values, uint16_t count) {
    auto* bytes = static_cast<unsigned char*>(values);
    for (uint32_t i = count; i > 0; --i) SwapBytes32InPlace(bytes + 4 * (i - 1));
}

void SwapDoubleInPlace(void* value) {
    uint32_t halves[2];
    std::memcpy(halves, value, 8);
    // Exchanging the halves as well as the bytes within each reverses all eight bytes.
    uint32_t swapped[2] = {SwapBytes32(halves[1]), SwapBytes32(halves[0])};
    std::memcpy(value, swapped, 8);
}

void SwapInt16Array(void* values, uint32_t count) {
    auto* bytes = static_cast<unsigned char*>(values);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char t = bytes[2 * i];
        bytes[2 * i] = bytes[2 * i + 1];
        bytes[2 * i + 1] = t;
    }
}

}  // extern "C"
