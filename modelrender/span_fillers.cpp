#include "modelrender/span_fillers.h"

#include <cstdlib>
#include <cstring>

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

namespace {
// The library's attach notification.
__attribute__((constructor)) void OnLoad() { SelectSpanFillers(); }
}  // namespace

}  // namespace kx3d
