#include "modelrender/span_fillers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KX3D_AVX2 1
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kx3d {

SpanFiller g_span16 = DrawSpan16;
SpanFiller g_span8 = DrawSpan8;

namespace {

uint16_t g_line16[2048];
uint8_t g_line8[4096];

// The texel line from (uL, vL) to (uR, vR) with Bresenham's rule.
struct Line {
    int32_t T;           // texels along the major axis, minus one
    int32_t tm;          // the middle sample's place on it
    int32_t majorStep;   // bytes per major step
    int32_t minorStep;   // bytes per minor step
    int32_t minorDelta;  // |delta minor|
};

template <int Bytes>
Line SetUp(const SpanRecord& s) {
    const int32_t du = s.uR - s.uL, dv = s.vR - s.vL;
    const int32_t adu = std::abs(du), adv = std::abs(dv);
    Line l;
    const int32_t uStep = (du < 0 ? -1 : 1) * Bytes;
    const int32_t vStep = (dv < 0 ? -1 : 1) * s.texRowBytes;
    if (adv <= adu) {
        l.T = adu;
        l.tm = du < 0 ? s.uL - s.uM : s.uM - s.uL;
        l.majorStep = uStep;
        l.minorStep = vStep;
        l.minorDelta = adv;
    } else {
        l.T = adv;
        l.tm = dv < 0 ? s.vL - s.vM : s.vM - s.vL;
        l.majorStep = vStep;
        l.minorStep = uStep;
        l.minorDelta = adu;
    }
    // A middle sample off the line, possible only through rounding, is kept on it.
    if (l.tm < 0) l.tm = 0;
    if (l.tm > l.T) l.tm = l.T;
    return l;
}

template <typename Texel>
Texel Load(const uint8_t* p) {
    Texel t;
    std::memcpy(&t, p, sizeof t);
    return t;
}

// The texel line stepper, one texel at a time.
struct Stepper {
    const uint8_t* p;
    int32_t error;
    const Line& l;
    void Step() {
        p += l.majorStep;
        error -= 2 * l.minorDelta;
        if (error < 0) {
            p += l.minorStep;
            error += 2 * l.T;
        }
    }
};

// Maps pixel s of 0 .. S onto line entry t of 0 .. T through the perspective of the three
// samples, with additions only; calls put(s, t) for every pixel, t never decreasing.
template <typename Put>
void MapPixels(int32_t S, int32_t sm, int32_t T, int32_t tm, Put put) {
    const int64_t k = 2 * (static_cast<int64_t>(T) * sm - static_cast<int64_t>(tm) * S);
    int64_t E = static_cast<int64_t>(T - tm) * S * sm;
    int64_t D1 = 2 * E;
    int64_t D2 = k / 2 + 2 * static_cast<int64_t>(S - sm) * T * tm;
    int32_t t = 0;
    for (int32_t s = 0; s <= S; ++s) {
        while (E < 0 && t < T) {
            E += D1;
            D2 += k;
            ++t;
        }
        put(s, t);
        E -= D2;
        D1 -= k;
    }
}

template <typename Texel>
void StoreRun(uint8_t* out, const Texel* pixels, int32_t count) {
    std::memcpy(out, pixels, sizeof(Texel) * static_cast<size_t>(count));
}

template <typename Texel, Texel* Buffer>
void PlainSpan(const SpanRecord& s) {
    if (s.xR < s.xL) return;
    const Line l = SetUp<sizeof(Texel)>(s);
    // Collect the texel line.
    static Texel* line = Buffer;
    Stepper step{s.texPixels + static_cast<intptr_t>(s.vL) * s.texRowBytes +
                     static_cast<intptr_t>(s.uL) * static_cast<intptr_t>(sizeof(Texel)),
                 l.T, l};
    line[0] = Load<Texel>(step.p);
    for (int32_t t = 1; t <= l.T; ++t) {
        step.Step();
        line[t] = Load<Texel>(step.p);
    }
    // Map the pixels onto it, writing groups of pixels per store.
    Texel run[64];
    uint8_t* out = s.destRow + static_cast<intptr_t>(s.xL) * static_cast<intptr_t>(sizeof(Texel));
    int32_t filled = 0;
    MapPixels(s.xR - s.xL, s.xM - s.xL, l.T, l.tm, [&](int32_t, int32_t t) {
        run[filled++] = line[t];
        if (filled == 64) {
            StoreRun(out, run, filled);
            out += sizeof run;
            filled = 0;
        }
    });
    if (filled) StoreRun(out, run, filled);
}

template <typename Texel>
const uint8_t* TexelAt(const SpanRecord& s, int32_t u, int32_t v) {
    return s.texPixels + static_cast<intptr_t>(v) * s.texRowBytes +
           static_cast<intptr_t>(u) * static_cast<intptr_t>(sizeof(Texel));
}

template <typename Texel>
void Put(const SpanRecord& s, int32_t x, const uint8_t* texel) {
    std::memcpy(s.destRow + static_cast<intptr_t>(x) * static_cast<intptr_t>(sizeof(Texel)), texel,
                sizeof(Texel));
}

// Bytes per run-filling store: each texel's run is written as one group of this many bytes
// (the next run overwrites what lies beyond), longer runs in more groups.
constexpr int32_t kGroupBytes = 16;
// Fast runs are built on the stack for texel lines up to this long.
constexpr int32_t kMaxRunTexels = 512;

#if defined(__SSE2__)
// The low 32 bits of each lane's product.
inline __m128i MulLow32(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
#endif

// The inputs of a span's quotients N / D (N = n + dn (t - 1), D = d + dd (t - 1) for texel t)
// and of its texel places.
struct Terms {
    int32_t n, d, dn, dd, S, T;
    float perTexel, across, start, major, minor;
};

// Lanes past the last texel run on into values no one reads: their integers wrap.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// first[t] and place[t] for t = 1 .. T, and for as many as seven more entries past them.
// Quotients in single precision: with N and D below 2^31 and the quotient kept below 2^14,
// its three roundings leave it within 1 of N / D, and one comparison each way of N - c D,
// exact in 32 bits, puts the floor c right.
void Quotients4(const Terms& q, int32_t* first, int32_t* place) {
#if defined(__SSE2__)
    __m128i N = _mm_setr_epi32(q.n, Wrap(q.n + int64_t{q.dn}), Wrap(q.n + 2 * int64_t{q.dn}), Wrap(q.n + 3 * int64_t{q.dn}));
    __m128i D = _mm_setr_epi32(q.d, Wrap(q.d + int64_t{q.dd}), Wrap(q.d + 2 * int64_t{q.dd}), Wrap(q.d + 3 * int64_t{q.dd}));
    const __m128i stepN = _mm_set1_epi32(Wrap(4 * int64_t{q.dn})), stepD = _mm_set1_epi32(Wrap(4 * int64_t{q.dd}));
    const __m128i past = _mm_set1_epi32(q.S + 1), one = _mm_set1_epi32(1);
    const __m128 pastF = _mm_set1_ps(static_cast<float>(q.S + 1));
    const __m128 step4 = _mm_set1_ps(4 * q.perTexel), scale = _mm_set1_ps(q.across), four = _mm_set1_ps(4.0f);
    const __m128 major = _mm_set1_ps(q.major), minorStep = _mm_set1_ps(q.minor);
    __m128 at = _mm_setr_ps(1.0f, 2.0f, 3.0f, 4.0f);
    __m128 m = _mm_add_ps(_mm_set1_ps(q.start), _mm_mul_ps(at, _mm_set1_ps(q.perTexel)));
    for (int32_t t = 1; t <= q.T; t += 4) {
        const __m128 quotient = _mm_div_ps(_mm_cvtepi32_ps(N), _mm_cvtepi32_ps(D));
        __m128i c = _mm_cvttps_epi32(_mm_min_ps(quotient, pastF));
        __m128i r = _mm_sub_epi32(N, MulLow32(c, D));
        const __m128i over = _mm_cmpgt_epi32(_mm_setzero_si128(), r);  // c one too many
        c = _mm_add_epi32(c, over);
        r = _mm_add_epi32(r, _mm_and_si128(over, D));
        c = _mm_sub_epi32(c, _mm_cmpgt_epi32(r, _mm_sub_epi32(D, one)));  // one too few
        c = _mm_add_epi32(c, one);
        const __m128i beyond = _mm_cmpgt_epi32(c, past);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + t), _mm_or_si128(_mm_and_si128(beyond, past), _mm_andnot_si128(beyond, c)));
        const __m128 steps = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(m, scale)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(place + t),
                         _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(at, major), _mm_mul_ps(steps, minorStep))));
        N = _mm_add_epi32(N, stepN);
        D = _mm_add_epi32(D, stepD);
        m = _mm_add_ps(m, step4);
        at = _mm_add_ps(at, four);
    }
#else
    for (int32_t t = 1; t <= q.T; ++t) {
        const double quotient = static_cast<double>(q.n + q.dn * (t - 1)) / static_cast<double>(q.d + q.dd * (t - 1));
        first[t] = static_cast<int32_t>(std::min(quotient + 1.0, static_cast<double>(q.S + 1)));
        place[t] = t * static_cast<int32_t>(q.major) +
                   static_cast<int32_t>((q.start + q.perTexel * static_cast<float>(t)) * q.across) * static_cast<int32_t>(q.minor);
    }
#endif
}

#if defined(KX3D_AVX2)
// Quotients4's steps eight lanes at a time, every lane the same operations, so the same values.
__attribute__((target("avx2"))) void Quotients8(const Terms& q, int32_t* first, int32_t* place) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i N = _mm256_add_epi32(_mm256_set1_epi32(q.n), _mm256_mullo_epi32(lane, _mm256_set1_epi32(q.dn)));
    __m256i D = _mm256_add_epi32(_mm256_set1_epi32(q.d), _mm256_mullo_epi32(lane, _mm256_set1_epi32(q.dd)));
    const __m256i stepN = _mm256_set1_epi32(Wrap(8 * int64_t{q.dn})), stepD = _mm256_set1_epi32(Wrap(8 * int64_t{q.dd}));
    const __m256i past = _mm256_set1_epi32(q.S + 1), one = _mm256_set1_epi32(1);
    const __m256 pastF = _mm256_set1_ps(static_cast<float>(q.S + 1));
    const __m256 step8 = _mm256_set1_ps(8 * q.perTexel), scale = _mm256_set1_ps(q.across), eight = _mm256_set1_ps(8.0f);
    const __m256 major = _mm256_set1_ps(q.major), minorStep = _mm256_set1_ps(q.minor);
    __m256 at = _mm256_setr_ps(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f);
    __m256 m = _mm256_add_ps(_mm256_set1_ps(q.start), _mm256_mul_ps(at, _mm256_set1_ps(q.perTexel)));
    for (int32_t t = 1; t <= q.T; t += 8) {
        const __m256 quotient = _mm256_div_ps(_mm256_cvtepi32_ps(N), _mm256_cvtepi32_ps(D));
        __m256i c = _mm256_cvttps_epi32(_mm256_min_ps(quotient, pastF));
        __m256i r = _mm256_sub_epi32(N, _mm256_mullo_epi32(c, D));
        const __m256i over = _mm256_cmpgt_epi32(_mm256_setzero_si256(), r);
        c = _mm256_add_epi32(c, over);
        r = _mm256_add_epi32(r, _mm256_and_si256(over, D));
        c = _mm256_sub_epi32(c, _mm256_cmpgt_epi32(r, _mm256_sub_epi32(D, one)));
        c = _mm256_add_epi32(c, one);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(first + t), _mm256_min_epi32(c, past));
        const __m256 steps = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_mul_ps(m, scale)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(place + t),
                            _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(at, major), _mm256_mul_ps(steps, minorStep))));
        N = _mm256_add_epi32(N, stepN);
        D = _mm256_add_epi32(D, stepD);
        m = _mm256_add_ps(m, step8);
        at = _mm256_add_ps(at, eight);
    }
}
#else
void Quotients8(const Terms& q, int32_t* first, int32_t* place) { Quotients4(q, first, place); }
#endif

template <typename Texel>
void StoreGroup(Texel* at, Texel texel) {
    Texel group[kGroupBytes / sizeof(Texel)];
    for (Texel& g : group) g = texel;
    std::memcpy(at, group, sizeof group);
}

// The pixels of MapPixels, found a texel at a time instead of a pixel at a time. Its loop
// leaves E = F(s, t) = E0 + D1 t - D2 s - k s t before each pixel's steps, and steps t while
// F(s, t) < 0. Where D = D2 + k t > 0 for every t < T, F falls along s, so texel t first shows
// at first[t] = max(first[t - 1], the least s with F(s, t - 1) < 0), and that least s is
// floor(N / D) + 1 for N = F(0, t - 1) >= 0 and D at t - 1. N / D never falls with t (its
// derivative has the sign of 4 E0 (S - sm) T tm), so the maximum is the quotient's own. The
// quotients are independent of one another, where the pixel loop's data-dependent steps
// mispredicted. Returns false, doing nothing, where these do not hold or the integers involved
// reach 2^31.
template <typename Texel, bool Wide>
[[gnu::always_inline]] inline bool RunSpan(const SpanRecord& s, int32_t S, const Line& l) {
    const int32_t T = l.T, sm = s.xM - s.xL, tm = l.tm;
    if (T < 1 || T > kMaxRunTexels || sm < 0 || sm > S || S + 1 < kGroupBytes / static_cast<int32_t>(sizeof(Texel)))
        return false;
    const int64_t k = 2 * (static_cast<int64_t>(T) * sm - static_cast<int64_t>(tm) * S);
    const int64_t E0 = static_cast<int64_t>(T - tm) * S * sm;
    const int64_t D1 = 2 * E0;
    const int64_t D2 = k / 2 + 2 * static_cast<int64_t>(S - sm) * T * tm;
    const int64_t lastN = E0 + D1 * T, lastD = D2 + k * (T - 1), pastD = D2 + k * T;
    constexpr int64_t kBelow = int64_t{1} << 31;
    if (D2 <= 0 || lastD <= 0 || D2 >= kBelow || lastD >= kBelow || lastN >= kBelow || std::abs(pastD) >= kBelow)
        return false;

    // first[t], and texel t's place on the line, t major steps and m minor ones. Bresenham's
    // error after t steps is T - 2 t minorDelta + 2 T m >= 0 for the least such m, which is
    // floor((2 t minorDelta + T - 1) / (2 T)): the numerator plus a half, over 2 T, is at least
    // 1 / 4T from any integer, far more than the product's rounding. Places are whole numbers
    // of bytes, exact in single precision below 2^24.
    if ((std::abs(l.majorStep) + std::abs(l.minorStep)) * static_cast<int64_t>(T) >= int64_t{1} << 24) return false;
    alignas(32) int32_t first[kMaxRunTexels + 9];
    alignas(32) int32_t place[kMaxRunTexels + 9];
    const Terms q{static_cast<int32_t>(E0), static_cast<int32_t>(D2), static_cast<int32_t>(D1), static_cast<int32_t>(k),
                  S, T, 2.0f * static_cast<float>(l.minorDelta), 1.0f / (2.0f * static_cast<float>(T)),
                  static_cast<float>(T) - 0.5f, static_cast<float>(l.majorStep), static_cast<float>(l.minorStep)};
    if constexpr (Wide) {
        Quotients8(q, first, place);
    } else {
        Quotients4(q, first, place);
    }
    first[0] = place[0] = 0;
    first[T + 1] = S + 1;

    // Each texel's run as groups of pixels; the next run overwrites what a group leaves beyond.
    // Runs that start in the span's last group are written into a copy of it, so that no store
    // passes the span's end and none needs a pixel loop.
    const uint8_t* line = TexelAt<Texel>(s, s.uL, s.vL);
    Texel* out = reinterpret_cast<Texel*>(s.destRow) + s.xL;
    constexpr int32_t kGroup = kGroupBytes / sizeof(Texel);
    const int32_t lastGroup = S + 1 - kGroup;
    auto fill = [&](Texel* to, int32_t t, int32_t from, int32_t end) {
        const Texel texel = Load<Texel>(line + place[t]);
        StoreGroup(to + from, texel);
        if (end - from > kGroup) [[unlikely]] {
            for (int32_t x = from + kGroup; x < end; x += kGroup) StoreGroup(to + std::min(x, end - kGroup), texel);
        }
    };
    // The first run starts at 0, inside the last group's start as the span is a group long;
    // first[T + 1] = S + 1 lies beyond it, so the loop needs no count.
    int32_t t = 0, from = 0;
    do {
        const int32_t end = first[t + 1];
        fill(out, t, from, end);
        from = end;
        ++t;
    } while (from <= lastGroup);
    Texel last[2 * kGroup];
    std::memcpy(last, out + lastGroup, kGroupBytes);
    for (; t <= T; ++t) fill(last, t, first[t] - lastGroup, first[t + 1] - lastGroup);
    std::memcpy(out + lastGroup, last, kGroupBytes);
    return true;
}

template <typename Texel>
bool RunSpan4(const SpanRecord& s, int32_t S, const Line& l) {
    return RunSpan<Texel, false>(s, S, l);
}

// The whole span in the wider instructions, its run loop's too.
template <typename Texel>
#if defined(KX3D_AVX2)
__attribute__((target("avx2")))
#endif
bool RunSpan8(const SpanRecord& s, int32_t S, const Line& l) {
    return RunSpan<Texel, true>(s, S, l);
}

bool DetectAvx2() {
#if defined(KX3D_AVX2)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

const bool kHasAvx2 = DetectAvx2();
bool g_wide = kHasAvx2;

// The same texels as the plain filler for long spans, stepping through the texture itself.
template <typename Texel>
void DirectSpan(const SpanRecord& s) {
    if (s.xR < s.xL) return;
    const int32_t S = s.xR - s.xL;
    if (S < 3) {
        Put<Texel>(s, s.xL, TexelAt<Texel>(s, s.uL, s.vL));
        if (S > 0) Put<Texel>(s, s.xR, TexelAt<Texel>(s, s.uR, s.vR));
        if (S == 2) Put<Texel>(s, s.xM, TexelAt<Texel>(s, s.uM, s.vM));
        return;
    }
    const Line l = SetUp<sizeof(Texel)>(s);
    if (g_wide ? RunSpan8<Texel>(s, S, l) : RunSpan4<Texel>(s, S, l)) return;
    Stepper step{TexelAt<Texel>(s, s.uL, s.vL), l.T, l};
    int32_t at = 0;
    Texel* out = reinterpret_cast<Texel*>(s.destRow) + s.xL;
    MapPixels(S, s.xM - s.xL, l.T, l.tm, [&](int32_t i, int32_t t) {
        while (at < t) {
            step.Step();
            ++at;
        }
        std::memcpy(out + i, step.p, sizeof(Texel));
    });
}

}  // namespace

void DrawSpan16(const SpanRecord& span) { PlainSpan<uint16_t, g_line16>(span); }
void DrawSpan8(const SpanRecord& span) { PlainSpan<uint8_t, g_line8>(span); }
void DrawSpan16MMX(const SpanRecord& span) { DirectSpan<uint16_t>(span); }
void DrawSpan8MMX(const SpanRecord& span) { DirectSpan<uint8_t>(span); }

bool HasMMX() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // The identification instruction is always present on x86-64.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (edx & (1u << 23)) != 0;
#else
    return false;
#endif
}

void ForceSpanFillers(bool mmx) {
    g_span16 = mmx ? DrawSpan16MMX : DrawSpan16;
    g_span8 = mmx ? DrawSpan8MMX : DrawSpan8;
}

void SelectSpanFillers() { ForceSpanFillers(HasMMX()); }

bool UsingMMXFillers() { return g_span16 == DrawSpan16MMX; }

void LimitSpanLanes(int lanes) { g_wide = kHasAvx2 && lanes >= 8; }

bool UsingEightLanes() { return g_wide; }

namespace {
// The library's attach notification.
__attribute__((constructor)) void OnLoad() { SelectSpanFillers(); }
}  // namespace

}  // namespace kx3d
