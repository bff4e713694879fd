// Sutherland-Hodgman clipping of camera-space outlines to the view pyramid.
#pragma once

#include <cstddef>

namespace kx3d {

struct Point3 {
    double x, y, z;
};

// Each of the four planes adds at most one vertex to a convex outline; a damaged, concave
// one can double at most, so outlines of up to 50 vertices never need more room than this.
constexpr size_t kMaxClipped = 50 * 16;

// Clips `count` points (at most 50) against x = -z, x = z, y = -z, y = z in that order; a
// point on a plane is outside. Returns the number of points left in `out`, 0 when the
// outline lies outside the view.
size_t ClipPolygon(const Point3* in, size_t count, Point3* out);

}  // namespace kx3d
