// Span filling: convex polygons scanned row by row, pixel centres inside [left, right).
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "platform/renderware/raster.h"

namespace rwl {
namespace {

struct Edge {
    float x, iz, r, g, b;
};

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
// selects are turned back into branches).
inline uint32_t Select(uint32_t mask, uint32_t a, uint32_t b) { return (a & mask) | (b & ~mask); }

// A channel in [0, 1] to `levels` steps, rounded.
inline uint32_t Channel(float c, float levels) {
    float clamped = _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(c), _mm_setzero_ps()), _mm_set_ss(1.0f)));
    return static_cast<uint32_t>(static_cast<int32_t>(clamped * levels + 0.5f));
}

template <int Depth>
inline uint32_t Colour(const Target& t, float r, float g, float b) {
    if constexpr (Depth == 16)
        return Channel(r, 31.0f) << 11 | Channel(g, 63.0f) << 5 | Channel(b, 31.0f);
    else
        return t.lookup[Channel(r, 31.0f) << 10 | Channel(g, 31.0f) << 5 | Channel(b, 31.0f)];
}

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

template <int Depth>
void SmoothSpan(const Target& t, uint8_t* row, float* z, int x0, int x1, Edge e, const Edge& d) {
    for (int x = x0; x < x1; ++x) {
        uint32_t c = Colour<Depth>(t, e.r, e.g, e.b);
        uint32_t nearer = DepthTest(z + x, e.iz);
        Store<Depth>(row, x, Select(nearer, c, Load<Depth>(row, x)));
        e.iz += d.iz;
        e.r += d.r;
        e.g += d.g;
        e.b += d.b;
    }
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
    // Each edge's end points and height, found once; the rows still cut every edge exactly as
    // a lone intersection would.
    struct Side {
        const ScreenVertex* a;
        const ScreenVertex* b;
        float dy;
    } sides[kMaxClipped];
    for (int i = 0; i < n; ++i) {
        const ScreenVertex* b = &v[i + 1 == n ? 0 : i + 1];
        sides[i] = {&v[i], b, b->y - v[i].y};
    }
    for (int y = y0; y < y1; ++y) {
        float sy = y + 0.5f;
        Edge left{1e30f, 0, 0, 0, 0}, right{-1e30f, 0, 0, 0, 0};
        for (int i = 0; i < n; ++i) {
            const ScreenVertex& a = *sides[i].a;
            const ScreenVertex& b = *sides[i].b;
            if ((a.y <= sy) == (b.y <= sy)) continue;
            float s = (sy - a.y) / sides[i].dy;
            Edge e{a.x + (b.x - a.x) * s, a.iz + (b.iz - a.iz) * s, a.r + (b.r - a.r) * s,
                   a.g + (b.g - a.g) * s, a.b + (b.b - a.b) * s};
            if (e.x < left.x) left = e;
            if (e.x > right.x) right = e;
        }
        if (!(right.x > left.x)) continue;
        int x0 = std::max(static_cast<int>(std::ceil(left.x - 0.5f)), xmin);
        int x1 = std::min(static_cast<int>(std::ceil(right.x - 0.5f)), xmax);
        if (x0 >= x1) continue;
        float w = 1.0f / (right.x - left.x);
        Edge d{0, (right.iz - left.iz) * w, (right.r - left.r) * w, (right.g - left.g) * w,
               (right.b - left.b) * w};
        float lead = x0 + 0.5f - left.x;
        Edge e{0, left.iz + d.iz * lead, left.r + d.r * lead, left.g + d.g * lead, left.b + d.b * lead};
        uint8_t* row = t.pixels + static_cast<std::ptrdiff_t>(y) * t.stride;
        float* z = t.zbuffer + static_cast<std::ptrdiff_t>(y) * t.zstride;
        if (smooth)
            SmoothSpan<Depth>(t, row, z, x0, x1, e, d);
        else
            FlatSpan<Depth>(row, z, x0, x1, e.iz, d.iz, pixel);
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
