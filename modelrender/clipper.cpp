#include "modelrender/clipper.h"

namespace kx3d {

namespace {

// Signed distance-like value of a point for a stage: inside when below zero.
double Side(int stage, const Point3& p) {
    switch (stage) {
        case 0: return p.x + p.z;   // inside x < -z
        case 1: return p.z - p.x;   // inside x > z
        case 2: return p.y + p.z;   // inside y < -z
        default: return p.z - p.y;  // inside y > z
    }
}

// The crossing from the newer point q toward the older point s, pinned onto the plane.
Point3 Crossing(int stage, const Point3& q, const Point3& s) {
    Point3 c;
    double t;
    switch (stage) {
        case 0: t = (q.x + q.z) / ((s.x - q.x) + (s.z - q.z)); break;
        case 1: t = (q.x - q.z) / ((s.x - q.x) - (s.z - q.z)); break;
        case 2: t = (q.y + q.z) / ((s.y - q.y) + (s.z - q.z)); break;
        default: t = (q.y - q.z) / ((s.y - q.y) - (s.z - q.z)); break;
    }
    c.x = q.x - t * (s.x - q.x);
    c.y = q.y - t * (s.y - q.y);
    c.z = q.z - t * (s.z - q.z);
    switch (stage) {
        case 0: c.x = -c.z; break;
        case 1: c.x = c.z; break;
        case 2: c.y = -c.z; break;
        default: c.y = c.z; break;
    }
    return c;
}

size_t ClipStage(int stage, const Point3* in, size_t count, Point3* out) {
    size_t n = 0;
    if (count == 0) return 0;
    const Point3* previous = &in[count - 1];
    bool previousInside = Side(stage, *previous) < 0;
    for (size_t i = 0; i < count; ++i) {
        const Point3& p = in[i];
        const bool inside = Side(stage, p) < 0;
        if (inside != previousInside) out[n++] = Crossing(stage, p, *previous);
        if (inside) out[n++] = p;
        previous = &p;
        previousInside = inside;
    }
    return n;
}

}  // namespace

size_t ClipPolygon(const Point3* in, size_t count, Point3* out) {
    // Each stage at most doubles its input: 50, 100, 200, 400, 800.
    static Point3 a[kMaxClipped], b[kMaxClipped];
    if (count == 0 || count > 50) return 0;
    size_t n = ClipStage(0, in, count, a);
    n = ClipStage(1, a, n, b);
    n = ClipStage(2, b, n, a);
    return ClipStage(3, a, n, out);
}

}  // namespace kx3d
