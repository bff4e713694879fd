// The ecliptic grid and axes.
#include "sky/solar/ecliptic_overlays.h"

#include <cmath>
#include <cstring>

#include "sky/engine/frame_bodies.h"

namespace sky {

// Draws the ecliptic grid and axes as short segments between points that are kept from one frame
// to the next. A draw call first gets a block sized for n, then compares the key (n, spacing,
// centre and observer position) with the stored one and recomputes the points only on a difference
// or when Dirty is set. The segments are then coloured by distance and passed to
// DrawOverlaySegment with matrices and occluders built anew, so turning the view alone causes no
// refill. The two caches here start with Dirty 1; DrawAxesTriad works the same way on a cache its
// caller owns.
EclipticPointCache EclipticGridCache{{}, 0, 0.0, 0, 0, {0, 0, 0}, 1};
EclipticPointCache EclipticAxesCache{{}, 0, 0.0, 0, 0, {0, 0, 0}, 1};

namespace {

// FixAngle counts 1/32768 degree, so this is 5 x 32768.
constexpr FixAngle kFiveDegrees = 163840;

// The observer's heliocentric position: the one the position server stores in every body
// record for an observer on a body, else the free observer's vector.
void ViewpointInUse(double out[3]) {
    const ServerSettings& s = Sky->Server;
    // This branch reads the Sun's record in PlanetsCoords, which must already be filled for the
    // current centre when an overlay is drawn.
    if ((s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0)
        std::memcpy(out, PlanetsCoords[kSunIndex].observerPosition, 3 * sizeof(double));
    else
        std::memcpy(out, s.ObserverVector, 3 * sizeof(double));
}

// Clearing the whole struct after the free makes a second call do nothing and lets Prepare see a
// null Handle and allocate again.
void Release(MemBlock* block) {
    if (block->Handle) FreeBlock(block);
    *block = {};
}

// The block of `count` points for the key; false when it cannot be had (reported).
bool Prepare(MemBlock* block, int16_t* cachedN, int16_t* dirty, int16_t n, uint32_t count) {
    // The block's size follows from n, so a block made for another n is dropped. cachedN still
    // holds the old value here because StoreKey runs only later, when the points are refilled.
    if (block->Handle && *cachedN != n) {
        Release(block);
        *dirty = 1;
    }
    if (!block->Handle) {
        if (!AllocBlock(block, 2, count * sizeof(DirectionPoint), 1) || !block->Data) {
            // The block is left empty on failure, so the next draw tries the allocation again.
            Release(block);
            ReportSkyError(1005, 0);
            return false;
        }
        *dirty = 1;
    }
    return true;
}

// The doubles are compared exactly: the smallest move of the observer causes a refill, since the
// stored directions and distances are relative to that position.
bool KeyChanged(const EclipticPointCache& c, int16_t n, double spacing, const double viewpoint[3]) {
    const ServerSettings& s = Sky->Server;
    return c.N != n || c.Spacing != spacing || c.CentreType != s.CentreType || c.CentreObject != s.CentreObject ||
           c.Viewpoint[0] != viewpoint[0] || c.Viewpoint[1] != viewpoint[1] || c.Viewpoint[2] != viewpoint[2];
}

// Takes separate field pointers because EclipticPointCache and AxesTriadCache have different
// layouts and both are stored through it.
void StoreKey(int16_t* cachedN, double* cachedSpacing, int16_t* type, int16_t* object, double cachedView[3],
              int16_t n, double spacing, const double viewpoint[3]) {
    *cachedN = n;
    *cachedSpacing = spacing;
    *type = Sky->Server.CentreType;
    *object = Sky->Server.CentreObject;
    std::memcpy(cachedView, viewpoint, 3 * sizeof(double));
}

// The axis points (a, i): component a is (i - n) x spacing, by repeated addition.
void FillAxes(DirectionPoint* points, int16_t n, double spacing, const double origin[3], const double* matrix,
              const double viewpoint[3]) {
    const int side = 2 * n + 1;
    for (int a = 0; a < 3; ++a) {
        // With n = 2 and spacing 10 the component runs -20, -10, 0, 10, 20, which gives side = 5
        // points per axis.
        double c = -n * spacing;
        for (int i = 0; i < side; ++i, c += spacing) {
            double p[3] = {0, 0, 0};
            p[a] = c;
            if (matrix) {
                // The product needs the unturned point for all three rows, while p is overwritten
                // row by row, hence the copy.
                const double q[3] = {p[0], p[1], p[2]};
                for (int r = 0; r < 3; ++r)
                    p[r] = matrix[3 * r] * q[0] + matrix[3 * r + 1] * q[1] + matrix[3 * r + 2] * q[2] + origin[r];
            }
            points[a * side + i] = MakeDirectionPoint(p, viewpoint);
        }
    }
}

// The casts drop the fraction and need values from 0 to 65535; the formulas of the callers must
// keep within that.
void Colour(uint16_t hue, double saturation, double value) {
    const uint16_t hsv[3] = {hue, static_cast<uint16_t>(saturation), static_cast<uint16_t>(value)};
    uint16_t rgb[3];
    Hsv16ToRgb8(hsv, rgb);
    SetPenColour(rgb);
}

// The axes fade from the observer to the farthest axis end.
void DrawAxisLines(const DirectionPoint* points, int16_t n, uint16_t hue, FixAngle viewLongitude,
                   FixAngle viewLatitude) {
    Occluder list[kMaxOccluders];
    const int16_t count = BuildOccluderList(4, list);
    const int16_t cosLimit = FixCos(kFiveDegrees);
    int16_t s16[9], e16[9];
    double s[9], e[9];
    BuildEclipticMatrices(s16, e16, s, e);
    const int side = 2 * n + 1;
    double m = 0;
    // Distance along a straight line is greatest at one of its ends, so testing the six end points
    // gives a bound that no segment's mid distance exceeds. This keeps m - mid from going negative
    // in the colour below.
    for (int a = 0; a < 3; ++a)
        m = std::fmax(m, std::fmax(points[a * side].distance, points[a * side + 2 * n].distance));
    for (int a = 0; a < 3; ++a)
        for (int i = 1; i <= 2 * n; ++i) {
            const DirectionPoint& p = points[a * side + i - 1];
            const DirectionPoint& q = points[a * side + i];
            const double mid = (p.distance + q.distance) * 0.5;
            // At mid = 0 the saturation is 32767 and the value 57344; at mid = m both fall to
            // 4095. Halfway, at mid = m / 2, they are 18431 and 30719.
            Colour(hue, std::trunc((m - mid) * 28672 / m + 4095), std::trunc((m - mid) * 53249 / m + 4095));
            DrawOverlaySegment(p, q, cosLimit, viewLongitude, viewLatitude, s16, e16, list, count);
        }
}

}  // namespace

void DrawEclipticGrid(FixAngle viewLongitude, FixAngle viewLatitude, int16_t n, double spacing) {
    EclipticPointCache& c = EclipticGridCache;
    if (!Sky->View.ShowReferenceMarks || !Sky->View.ShowEclipticGrid) {
        Release(&c.Block);
        return;
    }
    const int side = 2 * n + 1;
    // For n = 10 the side is 21 and the block holds 441 points, with point (i, j) at i * side + j.
    if (!Prepare(&c.Block, &c.N, &c.Dirty, n, static_cast<uint32_t>(side * side))) return;
    double viewpoint[3];
    ViewpointInUse(viewpoint);
    if (!c.Dirty && KeyChanged(c, n, spacing, viewpoint)) c.Dirty = 1;
    auto* points = static_cast<DirectionPoint*>(c.Block.Data);
    if (c.Dirty) {
        StoreKey(&c.N, &c.Spacing, &c.CentreType, &c.CentreObject, c.Viewpoint, n, spacing, viewpoint);
        double x = -n * spacing;
        for (int i = 0; i < side; ++i, x += spacing) {
            double y = -n * spacing;
            for (int j = 0; j < side; ++j, y += spacing) {
                const double p[3] = {x, y, 0};
                points[i * side + j] = MakeDirectionPoint(p, viewpoint);
            }
        }
        c.Dirty = 0;
    }
    Occluder list[kMaxOccluders];
    const int16_t count = BuildOccluderList(3, list);
    const int16_t cosLimit = FixCos(kFiveDegrees);
    int16_t s16[9], e16[9];
    double s[9], e[9];
    BuildEclipticMatrices(s16, e16, s, e);
    // The middle point (n, n) has index n * side + n = n * (2n + 2), for n = 10 number 220. It
    // lies at the Sun, so its distance is the observer's distance from the Sun.
    const double sunDistance = points[n * (2 * n + 2)].distance;
    // Chosen so that (1 + k)^2 = 1 / 0.375: a segment as far away as the Sun gets 0.375 of full
    // brightness.
    const double k = std::sqrt(1 / 0.375) - 1;
    auto segment = [&](const DirectionPoint& a, const DirectionPoint& b) {
        const double t = (a.distance + b.distance) * 0.5 / sunDistance;
        // The level is 65535 at t = 0, 24575 at t = 1 and 12763 at t = 2. As t is not negative, it
        // cannot exceed the 16-bit range.
        const double level = std::trunc(65535 / ((1 + k * t) * (1 + k * t)));
        Colour(8191, level, level);
        DrawOverlaySegment(a, b, cosLimit, viewLongitude, viewLatitude, s16, e16, list, count);
    };
    // The first pair of loops joins neighbours along y, the second along x. For n = 10 that makes
    // 21 x 20 = 420 segments each way.
    for (int i = 0; i < side; ++i)
        for (int j = 1; j < side; ++j) segment(points[i * side + j - 1], points[i * side + j]);
    for (int j = 0; j < side; ++j)
        for (int i = 1; i < side; ++i) segment(points[(i - 1) * side + j], points[i * side + j]);
}

void DrawEclipticAxes(FixAngle viewLongitude, FixAngle viewLatitude, int16_t n, double spacing) {
    EclipticPointCache& c = EclipticAxesCache;
    if (!Sky->View.ShowReferenceMarks || !Sky->View.ShowEclipticAxes) {
        Release(&c.Block);
        return;
    }
    if (!Prepare(&c.Block, &c.N, &c.Dirty, n, static_cast<uint32_t>(3 * (2 * n + 1)))) return;
    double viewpoint[3];
    ViewpointInUse(viewpoint);
    if (!c.Dirty && KeyChanged(c, n, spacing, viewpoint)) c.Dirty = 1;
    auto* points = static_cast<DirectionPoint*>(c.Block.Data);
    if (c.Dirty) {
        StoreKey(&c.N, &c.Spacing, &c.CentreType, &c.CentreObject, c.Viewpoint, n, spacing, viewpoint);
        const double origin[3] = {0, 0, 0};
        // Without a matrix FillAxes adds no origin either; the points are already heliocentric
        // ecliptic.
        FillAxes(points, n, spacing, origin, nullptr, viewpoint);
        c.Dirty = 0;
    }
    DrawAxisLines(points, n, 32767, viewLongitude, viewLatitude);
}

void DrawAxesTriad(FixAngle viewLongitude, FixAngle viewLatitude, int16_t n, double spacing, const double origin[3],
                   const double matrix[9], const uint16_t colour[3], int16_t show, AxesTriadCache* cache) {
    AxesTriadCache& c = *cache;
    if (!show) {
        // Calling with show 0 is also how a caller gives back the block of its own cache, which
        // FreeEclipticOverlays does not reach.
        Release(&c.Block);
        return;
    }
    if (!Prepare(&c.Block, &c.N, &c.Dirty, n, static_cast<uint32_t>(3 * (2 * n + 1)))) return;
    double viewpoint[3];
    ViewpointInUse(viewpoint);
    const ServerSettings& s = Sky->Server;
    if (!c.Dirty && (c.N != n || c.Spacing != spacing || c.CentreType != s.CentreType ||
                     c.CentreObject != s.CentreObject || std::memcmp(c.Viewpoint, viewpoint, sizeof c.Viewpoint) != 0))
        c.Dirty = 1;
    auto* points = static_cast<DirectionPoint*>(c.Block.Data);
    if (c.Dirty) {
        StoreKey(&c.N, &c.Spacing, &c.CentreType, &c.CentreObject, c.Viewpoint, n, spacing, viewpoint);
        std::memcpy(c.Origin, origin, sizeof c.Origin);
        std::memcpy(c.Matrix, matrix, sizeof c.Matrix);
        FillAxes(points, n, spacing, origin, matrix, viewpoint);
        c.Dirty = 0;
    }
    // The colour's hue gives way to that of the ecliptic axes and the fading sets the rest.
    (void)colour;
    DrawAxisLines(points, n, 32767, viewLongitude, viewLatitude);
}

void FreeEclipticOverlays() {
    Release(&EclipticGridCache.Block);
    Release(&EclipticAxesCache.Block);
    EclipticGridCache.Dirty = EclipticAxesCache.Dirty = 1;
}

}  // namespace sky
