// Clipping against the near plane (camera space) and the viewport (screen space).
#include <algorithm>

#include "platform/renderware/raster.h"

namespace rwl {
namespace {

// Mixes position and colour alike, so a cut edge keeps its shading. t = 0 gives a and t = 1 gives
// b.
template <typename V>
V Lerp(const V& a, const V& b, float t);

template <>
ViewVertex Lerp(const ViewVertex& a, const ViewVertex& b, float t) {
    return {Add(a.p, Scale(Sub(b.p, a.p), t)), a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t,
            a.b + (b.b - a.b) * t};
}

template <>
ScreenVertex Lerp(const ScreenVertex& a, const ScreenVertex& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.iz + (b.iz - a.iz) * t,
            a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Sutherland-Hodgman against one plane; `distance` is positive inside.
template <typename V, typename D>
int ClipPlane(const V* in, int n, V* out, D distance) {
    // Walks the edges, the last one leading back to the first vertex. A vertex on the plane counts
    // as inside. Where the sides differ, the crossing is added: distances 3 and -1 give t = 0.75.
    // A convex face grows by one vertex at most, and `out` must not be `in`.
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const V& a = in[i];
        const V& b = in[i + 1 == n ? 0 : i + 1];
        float da = distance(a), db = distance(b);
        if (da >= 0) out[m++] = a;
        if ((da >= 0) != (db >= 0)) out[m++] = Lerp(a, b, da / (da - db));
    }
    return m;
}

}  // namespace

// The camera looks along -z, so with near = 1 a vertex at z = -3 has distance 2. A face wholly
// behind the plane gives 0 vertices.
int ClipNear(const ViewVertex* in, int n, float near, ViewVertex* out) {
    auto distance = [near](const ViewVertex& v) { return -v.p.z - near; };
    // A face wholly in front comes through as it is.
    bool inFront = true;
    for (int i = 0; i < n && inFront; ++i) inFront = distance(in[i]) >= 0;
    if (inFront) {
        std::copy(in, in + n, out);
        return n;
    }
    return ClipPlane(in, n, out, distance);
}

// `clip` holds the least x, least y, greatest x and greatest y, and its borders count as inside.
int ClipViewport(const ScreenVertex* in, int n, const float clip[4], ScreenVertex* out) {
    // Most faces lie wholly inside, and every plane would keep each vertex as it is.
    bool inside = true;
    for (int i = 0; i < n && inside; ++i)
        inside = in[i].x - clip[0] >= 0 && clip[2] - in[i].x >= 0 && in[i].y - clip[1] >= 0 && clip[3] - in[i].y >= 0;
    if (inside) {
        std::copy(in, in + n, out);
        return n;
    }
    // Two buffers take turns because ClipPlane cannot work in place. Each needs room for the
    // vertices that the passes may add.
    ScreenVertex a[kMaxClipped], b[kMaxClipped];
    n = ClipPlane(in, n, a, [&](const ScreenVertex& v) { return v.x - clip[0]; });
    n = ClipPlane(a, n, b, [&](const ScreenVertex& v) { return clip[2] - v.x; });
    n = ClipPlane(b, n, a, [&](const ScreenVertex& v) { return v.y - clip[1]; });
    return ClipPlane(a, n, out, [&](const ScreenVertex& v) { return clip[3] - v.y; });
}

bool ClipSegmentNear(ViewVertex& a, ViewVertex& b, float near) {
    float da = -a.p.z - near, db = -b.p.z - near;
    if (da < 0 && db < 0) return false;
    if (da < 0) a = Lerp(a, b, da / (da - db));
    // At most one end is behind the plane here, so if b is moved, a is still the original.
    if (db < 0) b = Lerp(b, a, db / (db - da));
    return true;
}

// Liang-Barsky.
bool ClipSegmentViewport(ScreenVertex& a, ScreenVertex& b, const float clip[4]) {
    // The visible part runs from t0 to t1 along the segment. A negative p[i] means entering at
    // that border, which raises t0; a positive one means leaving, which lowers t1. For x from -10
    // to 30 between borders 0 and 20, that gives 0.25 and 0.75.
    float t0 = 0, t1 = 1;
    float dx = b.x - a.x, dy = b.y - a.y;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {a.x - clip[0], clip[2] - a.x, a.y - clip[1], clip[3] - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this border: either it lies wholly outside, or the border
        // cuts nothing and the division by zero is skipped.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        float t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Both cuts are measured on the original segment, so moving a must not affect the computation
    // of b.
    ScreenVertex a0 = a, b0 = b;
    if (t0 > 0) a = Lerp(a0, b0, t0);
    if (t1 < 1) b = Lerp(a0, b0, t1);
    return true;
}

}  // namespace rwl
