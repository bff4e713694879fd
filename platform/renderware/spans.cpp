// Span filling: convex polygons scanned row by row, pixel centres inside [left, right).
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "platform/renderware/raster.h"

namespace rwl {
namespace {

template <int Depth>
inline void Store(uint8_t* row, int x, uint32_t pixel) {
    if constexpr (Depth == 16)
        reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(pixel);
    else
        row[x] = static_cast<uint8_t>(pixel);
}

template <int Depth>
inline uint32_t Load(const uint8_t* row, int x) {
    if constexpr (Depth == 16)
        return reinterpret_cast<const uint16_t*>(row)[x];
    else
        return row[x];
}

// The span loops choose with SSE masks and min/max, which the compiler keeps as they are: depth
// tests and colour bounds flip from pixel to pixel, and branches on them mispredict (plain C++
// selects are turned back into branches). Colour channels are clamped to [0, 1], scaled to
// their levels and rounded by adding a half and truncating.
inline uint32_t Select(uint32_t mask, uint32_t a, uint32_t b) { return (a & mask) | (b & ~mask); }

// Keeps the nearer of iz and the depth at z, returning the mask of "iz is nearer".
inline uint32_t DepthTest(float* z, float iz) {
    __m128 candidate = _mm_set_ss(iz), held = _mm_load_ss(z);
    __m128 nearer = _mm_cmpgt_ss(candidate, held);
    _mm_store_ss(z, _mm_or_ps(_mm_and_ps(nearer, candidate), _mm_andnot_ps(nearer, held)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(nearer)));
}

template <int Depth>
void FlatSpan(uint8_t* row, float* z, int x0, int x1, float iz, float diz, uint32_t pixel) {
    for (int x = x0; x < x1; ++x, iz += diz) {
        uint32_t nearer = DepthTest(z + x, iz);
        Store<Depth>(row, x, Select(nearer, pixel, Load<Depth>(row, x)));
    }
}

// 1 / distance and the three channels side by side in one register: one addition steps all
// four, each lane the same sum of single-precision steps as alone, and one clamp, scale and
// conversion serves the three channels.
// One channel of four pixels clamped, scaled and truncated, as the single-pixel form does it.
inline __m128i Level4(__m128 c, float level) {
    const __m128 clamped = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(level)), _mm_set1_ps(0.5f)));
}

// The low 16 bits of each 32-bit lane, packed into the low half.
inline __m128i Low16(__m128i v) { return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(v, 16), 16), _mm_setzero_si128()); }

// Four 16-bit pixels at a time: the steps are still added one pixel after another, so every
// lane holds the very sums the single-pixel loop reaches; the four are then turned so that
// each register holds one quantity of four pixels. A last group of one to three pixels keeps
// the rest of its lanes as they were, when the row has room for all four.
int SmoothSpan16x4(uint8_t* row, float* z, int x, int x1, int room, __m128* at, const __m128 step) {
    auto* pixels = reinterpret_cast<uint16_t*>(row);
    for (; x < x1 && x + 4 <= room; x += 4) {
        __m128 iz = *at, r = _mm_add_ps(iz, step), g = _mm_add_ps(r, step), b = _mm_add_ps(g, step);
        *at = _mm_add_ps(b, step);
        _MM_TRANSPOSE4_PS(iz, r, g, b);
        const __m128i c = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(Level4(r, 31.0f), 11), _mm_slli_epi32(Level4(g, 63.0f), 5)),
                                       Level4(b, 31.0f));
        const __m128 held = _mm_loadu_ps(z + x);
        const __m128i inSpan = _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(x1 - x));
        const __m128 nearer = _mm_and_ps(_mm_cmpgt_ps(iz, held), _mm_castsi128_ps(inSpan));
        _mm_storeu_ps(z + x, _mm_or_ps(_mm_and_ps(nearer, iz), _mm_andnot_ps(nearer, held)));
        const __m128i mask = Low16(_mm_castps_si128(nearer));
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + x));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + x),
                         _mm_or_si128(_mm_and_si128(mask, Low16(c)), _mm_andnot_si128(mask, old)));
    }
    return x < x1 ? x : x1;
}

template <int Depth>
void SmoothSpan(const Target& t, uint8_t* row, float* z, int x0, int x1, __m128 at, const __m128 step) {
    const __m128 levels = Depth == 16 ? _mm_setr_ps(0.0f, 31.0f, 63.0f, 31.0f) : _mm_setr_ps(0.0f, 31.0f, 31.0f, 31.0f);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    if constexpr (Depth == 16) x0 = SmoothSpan16x4(row, z, x0, x1, std::min(t.stride / 2, t.zstride), &at, step);
    for (int x = x0; x < x1; ++x) {
        const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(at, zero), one), levels), half));
        const uint32_t r = static_cast<uint32_t>(_mm_extract_epi16(q, 2)), g = static_cast<uint32_t>(_mm_extract_epi16(q, 4)),
                       b = static_cast<uint32_t>(_mm_extract_epi16(q, 6));
        uint32_t c;
        if constexpr (Depth == 16)
            c = r << 11 | g << 5 | b;
        else
            c = t.lookup[r << 10 | g << 5 | b];
        uint32_t nearer = DepthTest(z + x, _mm_cvtss_f32(at));
        Store<Depth>(row, x, Select(nearer, c, Load<Depth>(row, x)));
        at = _mm_add_ps(at, step);
    }
}

// std::ceil without SSE4.1 is a long sequence; a truncation and one comparison give the same
// integer for every value an int holds.
inline int CeilToInt(float f) {
    const int i = static_cast<int>(f);
    return i + (static_cast<float>(i) < f);
}

template <int Depth>
void Fill(const Target& t, const ScreenVertex* v, int n, bool smooth, uint32_t pixel) {
    float top = v[0].y, bottom = v[0].y;
    for (int i = 1; i < n; ++i) {
        top = std::min(top, v[i].y);
        bottom = std::max(bottom, v[i].y);
    }
    int y0 = std::max(static_cast<int>(std::ceil(top - 0.5f)), static_cast<int>(t.clip[1]));
    int y1 = std::min(static_cast<int>(std::ceil(bottom - 0.5f)), static_cast<int>(t.clip[3]));
    int xmin = static_cast<int>(t.clip[0]), xmax = static_cast<int>(t.clip[2]);
    // Each edge's end points, height and differences, found once; the rows still cut every edge
    // exactly as a lone intersection would. 1 / distance and the channels go side by side in
    // one register (as the smooth span steps them), each lane the same single-precision steps.
    struct Side {
        float ay, by, dy, ax, dx;
        __m128 a, d;  // iz, r, g, b at the start and their differences along the edge
    } sides[kMaxClipped];
    for (int i = 0; i < n; ++i) {
        const ScreenVertex& a = v[i];
        const ScreenVertex& b = v[i + 1 == n ? 0 : i + 1];
        const __m128 at = _mm_setr_ps(a.iz, a.r, a.g, a.b);
        sides[i] = {a.y, b.y, b.y - a.y, a.x, b.x - a.x, at, _mm_sub_ps(_mm_setr_ps(b.iz, b.r, b.g, b.b), at)};
    }
    // The rows' ends and starting values first, a batch of rows at a time, then their spans:
    // each row's set-up is a chain of divisions and products, and apart from the spans those
    // of many rows overlap.
    struct Row {
        int y, x0, x1;
        __m128 e, d;
    };
    constexpr int kBatch = 32;
    Row rows[kBatch];
    for (int batch = y0; batch < y1; batch += kBatch) {
        int count = 0;
        for (int y = batch; y < std::min(batch + kBatch, y1); ++y) {
            float sy = y + 0.5f;
            float leftX = 1e30f, rightX = -1e30f;
            __m128 left = _mm_setzero_ps(), right = _mm_setzero_ps();
            for (int i = 0; i < n; ++i) {
                const Side& e = sides[i];
                if ((e.ay <= sy) == (e.by <= sy)) continue;
                float s = (sy - e.ay) / e.dy;
                float x = e.ax + e.dx * s;
                __m128 at = _mm_add_ps(e.a, _mm_mul_ps(e.d, _mm_set1_ps(s)));
                if (x < leftX) leftX = x, left = at;
                if (x > rightX) rightX = x, right = at;
            }
            if (!(rightX > leftX)) continue;
            int x0 = std::max(CeilToInt(leftX - 0.5f), xmin);
            int x1 = std::min(CeilToInt(rightX - 0.5f), xmax);
            if (x0 >= x1) continue;
            float w = 1.0f / (rightX - leftX);
            __m128 d = _mm_mul_ps(_mm_sub_ps(right, left), _mm_set1_ps(w));
            float lead = x0 + 0.5f - leftX;
            rows[count++] = {y, x0, x1, _mm_add_ps(left, _mm_mul_ps(d, _mm_set1_ps(lead))), d};
        }
        for (int i = 0; i < count; ++i) {
            const Row& r = rows[i];
            uint8_t* row = t.pixels + static_cast<std::ptrdiff_t>(r.y) * t.stride;
            float* z = t.zbuffer + static_cast<std::ptrdiff_t>(r.y) * t.zstride;
            if (smooth)
                SmoothSpan<Depth>(t, row, z, r.x0, r.x1, r.e, r.d);
            else
                FlatSpan<Depth>(row, z, r.x0, r.x1, _mm_cvtss_f32(r.e), _mm_cvtss_f32(r.d), pixel);
        }
    }
}

template <int Depth>
void Line(const Target& t, const ScreenVertex& a, const ScreenVertex& b, uint32_t pixel) {
    float dx = b.x - a.x, dy = b.y - a.y;
    int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
    int x0 = static_cast<int>(t.clip[0]), y0 = static_cast<int>(t.clip[1]);
    int x1 = static_cast<int>(t.clip[2]) - 1, y1 = static_cast<int>(t.clip[3]) - 1;
    for (int i = 0; i <= steps; ++i) {
        float s = static_cast<float>(i) / steps;
        int x = std::clamp(static_cast<int>(std::floor(a.x + dx * s)), x0, x1);
        int y = std::clamp(static_cast<int>(std::floor(a.y + dy * s)), y0, y1);
        float iz = a.iz + (b.iz - a.iz) * s;
        float* z = t.zbuffer + static_cast<std::ptrdiff_t>(y) * t.zstride + x;
        if (iz >= *z) {
            *z = iz;
            Store<Depth>(t.pixels + static_cast<std::ptrdiff_t>(y) * t.stride, x, pixel);
        }
    }
}

// A matrix full of garbage must not turn into out-of-range integer conversions.
bool Finite(const ScreenVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.iz); }

}  // namespace

void FillPolygon(const Target& target, const ScreenVertex* v, int n, bool smooth, uint32_t pixel) {
    if (n < 3 || n > kMaxClipped) return;
    for (int i = 0; i < n; ++i)
        if (!Finite(v[i])) return;
    if (target.depth == 16)
        Fill<16>(target, v, n, smooth, pixel);
    else
        Fill<8>(target, v, n, smooth, pixel);
}

void DrawLine(const Target& target, const ScreenVertex& a, const ScreenVertex& b, uint32_t pixel) {
    if (!Finite(a) || !Finite(b)) return;
    if (target.depth == 16)
        Line<16>(target, a, b, pixel);
    else
        Line<8>(target, a, b, pixel);
}

}  // namespace rwl
