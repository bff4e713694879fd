// The renderer's stages: vertices in camera space, clipped, projected and filled.
#pragma once

#include <cstdint>

#include "platform/renderware/internal.h"

namespace rwl {

// A vertex in camera coordinates (the camera looks along -z) with its colour.
struct ViewVertex {
    RwV3d p;
    float r, g, b;
};

// A projected vertex: pixel coordinates (pixel centres at .5), 1 / distance and colour.
struct ScreenVertex {
    float x, y, iz;
    float r, g, b;
};

// Room for a clipped polygon: the vertices of a face plus one per clipping plane.
constexpr int kMaxClipped = kMaxPolygonVertices + 8;

struct Target {
    uint8_t* pixels;
    int stride;
    int depth;  // 16 or 8
    float* zbuffer;
    int zstride;  // in floats
    const uint8_t* lookup;  // 8-bit targets: colour to palette index
    float clip[4];  // x0, y0, x1, y1 of the viewport
};

// Keeps the part in front of the plane at distance `near`; returns the vertex count.
int ClipNear(const ViewVertex* in, int n, float near, ViewVertex* out);
// Keeps the part inside the target's viewport.
int ClipViewport(const ScreenVertex* in, int n, const float clip[4], ScreenVertex* out);
// The segment's part in front of the near plane; false when none is.
bool ClipSegmentNear(ViewVertex& a, ViewVertex& b, float near);
// The segment's part inside the viewport; false when none is.
bool ClipSegmentViewport(ScreenVertex& a, ScreenVertex& b, const float clip[4]);

// A convex polygon, depth-tested; flat in `pixel`, or smooth from the vertex colours.
void FillPolygon(const Target& target, const ScreenVertex* v, int n, bool smooth, uint32_t pixel);
// A depth-tested line, already inside the viewport.
void DrawLine(const Target& target, const ScreenVertex& a, const ScreenVertex& b, uint32_t pixel);

}  // namespace rwl
