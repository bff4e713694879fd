// The polynomial ephemeris: power polynomials per body and sub-interval in records of
// INNER.BIN (Mercury, Venus, Earth via the Sun, Mars, Moon, Sun) and OUTER.BIN (Jupiter to
// Pluto, values divided by 32), mean equator and equinox of J2000. One record per file is
// held in memory. Headers whose counts, offsets or lengths do not fit their file are refused.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ephemeris/core/polynomial_ephemeris.h"
#include "ephemeris/core/series_data.h"
#include "ephemeris/core/x86_intrinsics.h"
#include "framework/files.h"
#include "framework/utility.h"

namespace ephemeris {

namespace {

constexpr int kHeaderBytes = 18;

struct PolynomialFile {
    int32_t first = 0, last = 0, span = 0;
    int16_t count = 0;
    int32_t recordWords = 0;
    int32_t records = 0;          // records the covered days need
    int32_t headerLength = 0;
    uint16_t* bodies = nullptr;
    uint16_t* coefficients = nullptr;
    uint16_t* subintervals = nullptr;
    uint32_t* offsets = nullptr;
    framework::FileHandle file = -1;
    int32_t* buffer = nullptr;
    int32_t held = -1;
    // The vector chains' rows of the held record (see Rows); madeIn the record each
    // sub-interval's rows were made from, madeWith each body's time scale when they were.
    int64_t* rows = nullptr;
    int32_t* madeIn = nullptr;
    int32_t firstRow[11] = {}, firstBlock[11] = {};
    Fract madeWith[11] = {};
};

PolynomialFile gFiles[2];
bool gLoadedOnce = false;
bool gLoadFailed = false;
Fract gScale[12] = {};

void ForgetBuffer(PolynomialFile& f) {
    if (f.buffer) framework::FreePtr(f.buffer);
    if (f.rows) framework::FreePtr(f.rows);
    f.buffer = nullptr;
    f.rows = nullptr;
    f.madeIn = nullptr;
    f.held = -1;
}

void ReleaseFile(PolynomialFile& f) {
    ForgetBuffer(f);
    for (void* p : {static_cast<void*>(f.bodies), static_cast<void*>(f.coefficients),
                    static_cast<void*>(f.subintervals), static_cast<void*>(f.offsets)})
        if (p) framework::FreePtr(p);
    if (f.file > 0) framework::FileClose(f.file);
    f = PolynomialFile{};
}

bool ReadExactly(framework::FileHandle file, void* out, int32_t bytes) {
    return framework::FileRead(file, bytes, out) == bytes;
}

int32_t BigEndian32(const unsigned char* b) {
    return static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
}
uint16_t BigEndian16(const unsigned char* b) { return static_cast<uint16_t>((b[0] << 8) | b[1]); }

// Reads and checks the header and tables of an open file; false when anything does not fit.
bool ReadHeader(PolynomialFile& f, int32_t fileSize) {
    unsigned char h[kHeaderBytes];
    if (!ReadExactly(f.file, h, kHeaderBytes)) return false;
    f.first = BigEndian32(h);
    f.last = BigEndian32(h + 4);
    f.span = BigEndian32(h + 8);
    f.count = static_cast<int16_t>(BigEndian16(h + 12));
    f.recordWords = BigEndian32(h + 14);
    if (f.count < 1 || f.count > 11 || f.span < 1 || f.last < f.first || f.recordWords < 1) return false;
    const int n = f.count;
    f.headerLength = kHeaderBytes + 10 * n;
    f.bodies = static_cast<uint16_t*>(framework::AllocPtr(2 * n));
    f.coefficients = static_cast<uint16_t*>(framework::AllocPtr(2 * n));
    f.subintervals = static_cast<uint16_t*>(framework::AllocPtr(2 * n));
    f.offsets = static_cast<uint32_t*>(framework::AllocPtr(4 * n));
    if (!f.bodies || !f.coefficients || !f.subintervals || !f.offsets) return false;
    unsigned char tables[10 * 11];
    if (!ReadExactly(f.file, tables, 10 * n)) return false;
    for (int k = 0; k < n; ++k) {
        f.bodies[k] = BigEndian16(tables + 2 * k);
        f.coefficients[k] = BigEndian16(tables + 2 * n + 2 * k);
        f.subintervals[k] = BigEndian16(tables + 4 * n + 2 * k);
        f.offsets[k] = static_cast<uint32_t>(BigEndian32(tables + 6 * n + 4 * k));
    }
    for (int k = 0; k < n; ++k) {
        int64_t N = f.coefficients[k], sub = f.subintervals[k];
        if (f.bodies[k] < 1 || f.bodies[k] > 11 || N < 1 || sub < 1 || f.span / sub < 1) return false;
        if (static_cast<int64_t>(f.offsets[k]) + 3 * N * sub > f.recordWords) return false;
    }
    int64_t days = static_cast<int64_t>(f.last) - f.first;
    int64_t records = days / f.span + 1;
    // A last day that ends the last record is served by that record's end.
    if (days > 0 && days % f.span == 0) records -= 1;
    // Divided, not multiplied: a damaged count and length would overflow the product.
    int64_t bodyWords = (static_cast<int64_t>(fileSize) - f.headerLength) / 4;
    if (bodyWords < f.recordWords || records > bodyWords / f.recordWords) return false;
    f.records = static_cast<int32_t>(records);
    return true;
}

// A sub-interval of the held record as one row of eight 64-bit lanes per coefficient, highest
// first: the coordinates' coefficients c_j in lanes 0 to 2 and the velocity's
// Mul(c_j, scale) · j in lanes 3 to 5, the values the scalar loops form on every call; the row
// of j = 1 holds Mul(c_1, scale) and that of j = 0 zeros there. Lanes 6 and 7 stay 0. Each
// sub-interval's rows are made when first evaluated in a record (a call or two a record in
// use), with the time scale of that call. Null when the rows cannot be had; the scalar loops
// then serve.
const int64_t* Rows(PolynomialFile& f, int k, int i, Fract scale) {
    if (!f.rows) {
        int64_t rows = 0, blocks = 0;
        for (int e = 0; e < f.count; ++e) {
            f.firstRow[e] = static_cast<int32_t>(rows);
            f.firstBlock[e] = static_cast<int32_t>(blocks);
            rows += int64_t{f.coefficients[e]} * f.subintervals[e];
            blocks += f.subintervals[e];
        }
        if (rows * 64 + blocks * 4 > 0x7FFFFFFF) return nullptr;
        f.rows = static_cast<int64_t*>(framework::AllocPtr(static_cast<uint32_t>(rows * 64 + blocks * 4)));
        if (!f.rows) return nullptr;
        f.madeIn = reinterpret_cast<int32_t*>(f.rows + 8 * rows);
        for (int64_t b = 0; b < blocks; ++b) f.madeIn[b] = -1;
    }
    const int N = f.coefficients[k];
    int64_t* row = f.rows + int64_t{8} * (f.firstRow[k] + N * i);
    int32_t& madeIn = f.madeIn[f.firstBlock[k] + i];
    if (f.madeWith[k] != scale) {
        // The other file's header has changed the body's time scale.
        for (int b = 0; b < f.subintervals[k]; ++b) f.madeIn[f.firstBlock[k] + b] = -1;
        f.madeWith[k] = scale;
    }
    if (madeIn == f.held) return row;
    const int32_t* block = f.buffer + f.offsets[k] + N * i * 3;
    for (int j = N - 1; j >= 0; --j) {
        int64_t* r = row + 8 * (N - 1 - j);
        for (int c = 0; c < 3; ++c) {
            const int32_t cj = block[N * c + j];
            r[c] = cj;
            r[3 + c] = j >= 2 ? WrapMul(fixed::Mul(cj, scale), j) : j == 1 ? fixed::Mul(cj, scale) : 0;
        }
        r[6] = r[7] = 0;
    }
    madeIn = f.held;
    return row;
}

#ifdef EPHEMERIS_X86_INTRINSICS

#define AVX512_CODE __attribute__((target("avx512f"))) inline

// fixed::Mul of the low 32 bits of each 64-bit lane by X (in every lane's low half) for X in
// [−2^30, 2^30], as DE102's X always is; the result in the low 32 bits. xNegative is −1 in every
// lane where X < 0. The product is negative where the signs differ, which is known before it
// is: where a or X is 0 the step for negative products may be taken or not, as 2^29 − 1 and
// 2^29 both round 0 to 0. The quotient saturates where the rounded product reaches 2^61, which
// only −2^31 · −2^30 does (kSaturates for X = −2^30); none falls below −2^61 + 2^29 − 1.
template <bool kSaturates>
AVX2_CODE __m256i Mul(__m256i a, __m256i X, __m256i xNegative) {
    const __m256i sign = _mm256_shuffle_epi32(_mm256_srai_epi32(a, 31), _MM_SHUFFLE(2, 2, 0, 0));
    const __m256i bias = _mm256_add_epi64(_mm256_set1_epi64x(int64_t{1} << 29), _mm256_xor_si256(sign, xNegative));
    __m256i r = _mm256_add_epi64(_mm256_mul_epi32(a, X), bias);
    if (kSaturates) {
        const __m256i top = _mm256_set1_epi64x((int64_t{1} << 61) - 1), most = _mm256_set1_epi64x(int64_t{0x7FFFFFFF} << 30);
        r = _mm256_blendv_epi8(r, most, _mm256_cmpgt_epi64(r, top));
    }
    return _mm256_srli_epi64(r, 30);
}

// Lanes 0 to 3 (half 0) or 4 to 7 (half 1) of row r.
AVX2_CODE __m256i Row(const int64_t* rows, int r, int half) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + 8 * r + 4 * half));
}

// The six chains of a sub-interval's rows in two 256-bit vectors: lanes 0 to 3 and 4 to 7.
// out holds the position's three values, then the velocity's.
template <bool kSaturates>
__attribute__((target("avx2"))) void Chains256(const int64_t* rows, int N, Fract X, Fract out[6]) {
    const __m256i x = _mm256_set1_epi64x(X), xNegative = _mm256_set1_epi64x(X < 0 ? -1 : 0);
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    for (int r = 0; r < N - 2; ++r) {
        low = Mul<kSaturates>(_mm256_add_epi32(Row(rows, r, 0), low), x, xNegative);
        high = Mul<kSaturates>(_mm256_add_epi32(Row(rows, r, 1), high), x, xNegative);
    }
    // The position takes one more product and c_0; the velocity adds Mul(c_1, scale).
    const __m256i one = Row(rows, N - 2, 0);
    __m256i position =
        _mm256_add_epi32(Mul<kSaturates>(_mm256_add_epi32(one, low), x, xNegative), Row(rows, N - 1, 0));
    low = _mm256_blend_epi32(position, _mm256_add_epi32(low, one), 0xC0);
    high = _mm256_add_epi32(high, Row(rows, N - 2, 1));
    alignas(32) int64_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), low);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 4), high);
    for (int c = 0; c < 6; ++c) out[c] = static_cast<Fract>(static_cast<uint32_t>(lanes[c]));
}

// Mul above for eight lanes, the quotient shifted and clamped as a 64-bit value; the step for
// negative products chosen by a mask from the signs, so that one sum follows the product.
template <bool kSaturates>
AVX512_CODE __m512i Mul(__m512i a, __m512i X) {
    const __mmask8 negative = _mm512_test_epi64_mask(_mm512_xor_si512(a, X), _mm512_set1_epi64(0x80000000));
    const __m512i bias =
        _mm512_mask_blend_epi64(negative, _mm512_set1_epi64(int64_t{1} << 29), _mm512_set1_epi64((int64_t{1} << 29) - 1));
    __m512i q = _mm512_srai_epi64(_mm512_add_epi64(_mm512_mul_epi32(a, X), bias), 30);
    return kSaturates ? _mm512_min_epi64(q, _mm512_set1_epi64(INT32_MAX)) : q;
}

// Chains256 with one 512-bit vector, the values written as FractToDouble(value) · unit.
template <bool kSaturates>
__attribute__((target("avx512f"))) void Chains512(const int64_t* rows, int N, Fract X, double unit, double position[3],
                                                  double velocity[3]) {
    const __m512i x = _mm512_set1_epi64(X);
    __m512i acc = _mm512_setzero_si512();
    for (int r = 0; r < N - 2; ++r) acc = Mul<kSaturates>(_mm512_add_epi32(_mm512_loadu_si512(rows + 8 * r), acc), x);
    const __m512i one = _mm512_loadu_si512(rows + 8 * (N - 2));
    __m512i position64 =
        _mm512_add_epi32(Mul<kSaturates>(_mm512_add_epi32(one, acc), x), _mm512_loadu_si512(rows + 8 * (N - 1)));
    __m512i result = _mm512_mask_blend_epi64(0x07, _mm512_add_epi32(acc, one), position64);
    // A Fract divided by 2^30 is exact, and so is the product by 2^-30.
    __m512d values = _mm512_mul_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(result)),
                                                 _mm512_set1_pd(1.0 / 1073741824.0)),
                                   _mm512_set1_pd(unit));
    _mm512_mask_storeu_pd(position, 0x07, values);
    _mm512_mask_storeu_pd(velocity, 0x07, _mm512_permutexvar_pd(_mm512_set_epi64(7, 6, 5, 4, 3, 5, 4, 3), values));
}

int MostLanes() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 8;
    return __builtin_cpu_supports("avx2") ? 4 : 0;
}

const int kMostLanes = MostLanes();
int gLanes = kMostLanes;

// The chains of a sub-interval by the widest path allowed, the values written as
// FractToDouble(value) · unit; false for the scalar loops.
bool VectorChains(const int64_t* rows, int N, Fract X, double unit, double position[3], double velocity[3]) {
    const bool saturates = X == -(1 << 30);
    if (gLanes == 8) {
        (saturates ? Chains512<true> : Chains512<false>)(rows, N, X, unit, position, velocity);
    } else if (gLanes == 4) {
        Fract out[6];
        (saturates ? Chains256<true> : Chains256<false>)(rows, N, X, out);
        for (int c = 0; c < 3; ++c) {
            position[c] = fixed::ToDouble(out[c]) * unit;
            velocity[c] = fixed::ToDouble(out[3 + c]) * unit;
        }
    }
    return gLanes != 0;
}

#else

constexpr int kMostLanes = 0;
int gLanes = 0;
bool VectorChains(const int64_t*, int, Fract, double, double[3], double[3]) { return false; }

#endif

}  // namespace

void ReleasePolynomialEphemeris() {
    ReleaseFile(gFiles[0]);
    ReleaseFile(gFiles[1]);
    gLoadedOnce = false;
    gLoadFailed = false;
    for (Fract& s : gScale) s = 0;
}

bool PolynomialEphemerisAvailable() { return gLoadedOnce && !gLoadFailed; }

namespace polynomial_vector {

void LimitLanes(int lanes) { gLanes = lanes >= 8 ? kMostLanes : lanes >= 4 && kMostLanes >= 4 ? 4 : 0; }

}  // namespace polynomial_vector

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Reads the header of INNER.BIN (which 0) or OUTER.BIN (which 1) and keeps the file open for
// DE102. A failure leaves the polynomial ephemeris unavailable until PlanetShuts; nothing is
// reported.
void load_polynomials_header(int16_t which) {
    if (which != 0 && which != 1) return;
    PolynomialFile& f = gFiles[which];
    ReleaseFile(f);
    // What serves the planets changes: vectors cached for the current instant are stale.
    ++gCoefficientGeneration;
    char path[32];
    std::snprintf(path, sizeof path, "PLANDATA\\%s", which == 0 ? "INNER.BIN" : "OUTER.BIN");
    int opened = HostOpenDataFile(path, 0);
    bool ok = opened > 0 && opened <= 0x7FFF;
    if (ok) {
        f.file = static_cast<framework::FileHandle>(static_cast<int16_t>(opened));
        int32_t size = framework::FileSize(f.file);
        ok = size >= kHeaderBytes && framework::FileSeek(f.file, 0, 0) == 0 && ReadHeader(f, size);
    }
    if (!ok) {
        ReleaseFile(f);
        gLoadFailed = true;
        return;
    }
    for (int k = 0; k < f.count; ++k)
        gScale[f.bodies[k]] = DoubleToFract(1.0 / ((f.span / f.subintervals[k]) / 2.0));
    gLoadedOnce = true;
}

// Position and velocity of a body 1 to 11 from the polynomial ephemeris.
//   what      0 position, 1 velocity, 2 both, w > 2 the derivative of order w - 1 (velocity)
//   day, fraction  Julian date (ET)
//   position  au, velocity au/day (or au/day^m), mean equator and equinox of J2000
//   returns   0 computed; 1 body outside 1 to 11; 2 date outside the file (or its record could
//             not be had: 1005 or 1006 reported); 3 body not in the file; 4 order too high
int16_t DE102(int16_t what, int32_t day, double fraction, int16_t body, double position[3], double velocity[3]) {
    for (int c = 0; c < 3; ++c) position[c] = velocity[c] = 0.0;
    if (body < 1 || body > 11) return 1;
    bool outer = body >= 5 && body <= 9;
    bool negate = body == 3;
    int16_t lookup = negate ? 11 : body;
    PolynomialFile& f = gFiles[outer ? 1 : 0];
    int k = -1;
    for (int j = 0; j < f.count; ++j)
        if (f.bodies[j] == lookup) k = j;
    if (k < 0) return 3;
    double t = day + fraction - 0.5;
    if (!(t >= f.first && t <= f.last)) {
        ForgetBuffer(f);
        return 2;
    }
    const int N = f.coefficients[k];
    if (what < 0 || (what > 2 && N <= what - 1)) return 4;
    if (!f.buffer) {
        f.buffer = static_cast<int32_t*>(framework::AllocPtr(static_cast<uint32_t>(f.recordWords) * 4));
        f.held = -1;
        if (!f.buffer) {
            // The host's callback may release the library: nothing is touched afterwards.
            HostReportError(errNoMemory, 0);
            return 2;
        }
    }
    double q = (t - f.first) / f.span;
    int32_t record = static_cast<int32_t>(std::trunc(q));
    double within = q - record;
    if (record >= f.records) {
        record = f.records - 1;
        within = 1.0;
    }
    if (f.held != record) {
        f.held = -1;
        int64_t offset = f.headerLength + static_cast<int64_t>(record) * f.recordWords * 4;
        int32_t bytes = f.recordWords * 4;
        bool read = offset <= 0x7FFFFFFF && framework::FileSeek(f.file, 0, static_cast<int32_t>(offset)) == offset &&
                    framework::FileRead(f.file, bytes, f.buffer) == bytes;
        if (!read) {
            HostReportError(errDataFileRead, 0);
            return 2;
        }
        for (int32_t w = 0; w < f.recordWords; ++w) f.buffer[w] = static_cast<int32_t>(SwapBytes32(static_cast<uint32_t>(f.buffer[w])));
        f.held = record;
    }
    const int sub = f.subintervals[k];
    double s = within * sub;
    int i = static_cast<int>(std::trunc(s));
    if (i >= sub) i = sub - 1;
    Fract X = fixed::FractOfDouble((s - i) * 2.0 - 1.0);
    const int32_t* block = f.buffer + f.offsets[k] + N * i * 3;
    const double unit = outer ? 32.0 : 1.0;
    const Fract scale = gScale[lookup];
    const int64_t* rows = what == 2 && N >= 2 && gLanes != 0 ? Rows(f, k, i, scale) : nullptr;
    const bool vector = rows && VectorChains(rows, N, X, unit, position, velocity);
    if (!vector && what == 2 && N >= 2) {
        // The six Horner chains of position and velocity side by side, each with the steps of
        // the loops below: one chain alone waits on every product before the next.
        const int32_t* cj[3] = {block, block + N, block + 2 * N};
        Fract p[3] = {0, 0, 0}, v[3] = {0, 0, 0};
        for (int j = N - 1; j >= 2; --j)
            for (int c = 0; c < 3; ++c) {
                p[c] = fixed::Mul(WrapAdd(cj[c][j], p[c]), X);
                v[c] = fixed::Mul(WrapAdd(WrapMul(fixed::Mul(cj[c][j], scale), j), v[c]), X);
            }
        for (int c = 0; c < 3; ++c) {
            p[c] = WrapAdd(fixed::Mul(WrapAdd(cj[c][1], p[c]), X), cj[c][0]);
            v[c] = WrapAdd(v[c], fixed::Mul(cj[c][1], scale));
            position[c] = FractToDouble(p[c]) * unit;
            velocity[c] = FractToDouble(v[c]) * unit;
        }
    }
    for (int c = 0; c < 3 && !(what == 2 && N >= 2); ++c) {
        const int32_t* cj = block + N * c;
        if (what == 0 || what == 2) {
            Fract acc = 0;
            for (int j = N - 1; j >= 1; --j) acc = fixed::Mul(WrapAdd(cj[j], acc), X);
            acc = WrapAdd(acc, cj[0]);
            position[c] = FractToDouble(acc) * unit;
        }
        if ((what == 1 || what == 2) && N >= 2) {
            Fract acc = 0;
            for (int j = N - 1; j >= 2; --j) acc = fixed::Mul(WrapAdd(WrapMul(fixed::Mul(cj[j], scale), j), acc), X);
            acc = WrapAdd(acc, fixed::Mul(cj[1], scale));
            velocity[c] = FractToDouble(acc) * unit;
        }
        if (what > 2) {
            const int m = what - 1;
            double F = 1, K = std::pow(FractToDouble(scale), m), x = FractToDouble(X);
            for (int j = 2; j <= m; ++j) F *= j;
            double v = 0;
            for (int j = N - 1; j >= m + 1; --j) {
                double falling = 1;
                for (int r = 0; r < m; ++r) falling *= j - r;
                v = (K * FractToDouble(cj[j]) * falling + v) * x;
            }
            v += FractToDouble(cj[m]) * F * K;
            velocity[c] = v * unit;
        }
    }
    if (negate)
        for (int c = 0; c < 3; ++c) {
            position[c] = -position[c];
            velocity[c] = -velocity[c];
        }
    return 0;
}

}  // extern "C"
