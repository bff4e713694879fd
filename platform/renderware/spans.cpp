// Span filling: convex polygons scanned row by row, pixel centres inside [left, right).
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

template <int Depth>
inline uint32_t Colour(const Target& t, float r, float g, float b) {
    if constexpr (Depth == 16) {
        uint32_t ri = static_cast<uint32_t>(std::clamp(r, 0.0f, 1.0f) * 31.0f + 0.5f);
        uint32_t gi = static_cast<uint32_t>(std::clamp(g, 0.0f, 1.0f) * 63.0f + 0.5f);
        uint32_t bi = static_cast<uint32_t>(std::clamp(b, 0.0f, 1.0f) * 31.0f + 0.5f);
        return ri << 11 | gi << 5 | bi;
    } else {
        uint32_t ri = static_cast<uint32_t>(std::clamp(r, 0.0f, 1.0f) * 31.0f + 0.5f);
        uint32_t gi = static_cast<uint32_t>(std::clamp(g, 0.0f, 1.0f) * 31.0f + 0.5f);
        uint32_t bi = static_cast<uint32_t>(std::clamp(b, 0.0f, 1.0f) * 31.0f + 0.5f);
        return t.lookup[ri << 10 | gi << 5 | bi];
    }
}

template <int Depth>
void FlatSpan(uint8_t* row, float* z, int x0, int x1, float iz, float diz, uint32_t pixel) {
    for (int x = x0; x < x1; ++x, iz += diz) {
        bool nearer = iz > z[x];
        z[x] = nearer ? iz : z[x];
        Store<Depth>(row, x, nearer ? pixel : Load<Depth>(row, x));
    }
}

template <int Depth>
void SmoothSpan(const Target& t, uint8_t* row, float* z, int x0, int x1, Edge e, const Edge& d) {
    for (int x = x0; x < x1; ++x) {
        bool nearer = e.iz > z[x];
        uint32_t c = Colour<Depth>(t, e.r, e.g, e.b);
        z[x] = nearer ? e.iz : z[x];
        Store<Depth>(row, x, nearer ? c : Load<Depth>(row, x));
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
    for (int y = y0; y < y1; ++y) {
        float sy = y + 0.5f;
        Edge left{1e30f, 0, 0, 0, 0}, right{-1e30f, 0, 0, 0, 0};
        for (int i = 0; i < n; ++i) {
            const ScreenVertex& a = v[i];
            const ScreenVertex& b = v[(i + 1) % n];
            if ((a.y <= sy) == (b.y <= sy)) continue;
            float s = (sy - a.y) / (b.y - a.y);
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
    if (n < 3) return;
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
