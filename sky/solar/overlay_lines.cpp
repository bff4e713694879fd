// Lines in space over the bodies.
#include "sky/solar/overlay_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sky/engine/frame_bodies.h"
#include "sky/engine/projection.h"
#include "sky/engine/raster_primitives.h"

namespace sky {

namespace {

// Turns directions in space into raster pixels and draws the parts of the lines between them that
// nearer bodies leave uncovered. A caller builds the matrices with BuildEclipticMatrices and the
// disk list with BuildOccluderList, once the frame's screen and distance tables are filled, then
// hands pairs of directions to DrawOverlaySegment. Each piece is projected, clipped to the frame,
// tested for visibility and cut around the disks; what is left goes to the pen. The sign of a
// projected distance carries visibility between these steps. ThePen is shared state, so its colour
// must be set before the drawing calls.
struct Pen {
    int32_t x = 0, y = 0;
    uint16_t rgb[3] = {0, 0, 0};
};
Pen ThePen;

Matrix3 Load(const void* m) {
    Matrix3 r;
    std::memcpy(r.m, m, sizeof r.m);
    return r;
}

constexpr Matrix3 kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// Products of FixAngle differences and the scale pass 2^31 for half a turn.
int32_t Scaled(int64_t value) { return static_cast<int32_t>((value * Sky->ScreenScale) >> Sky->ScreenScaleShift); }

// The edges themselves count as inside, so an end that the box clipper has just placed on an edge
// passes its next test.
bool Inside(int32_t x, int32_t y, int32_t l, int32_t t, int32_t r, int32_t b) {
    return l <= x && x <= r && t <= y && y <= b;
}

// One coordinate change along the segment for a change of the other, through a Fract slope
// that never exceeds 1 in magnitude.
int32_t Along(int32_t delta, int32_t numerator, int32_t denominator) {
    // A steep line divides by the inverse slope instead. For delta 10, numerator 300 and
    // denominator 100 the Fract is 1/3, and 10 divided by it gives 30. Neither difference may be
    // zero here; ClipSegmentToBox handles such lines before it calls this.
    if (std::abs(numerator) >= std::abs(denominator)) return FractDiv(delta, FractDiv(denominator, numerator));
    return FractMul(delta, FractDiv(numerator, denominator));
}

// A point where the number of disks covering the segment changes: +1 on entering a disk, -1 on
// leaving it, 0 for the segment's own ends. The active flag drops once the event has been taken.
struct Event {
    int32_t x, y;
    int16_t change;
    bool active;
};

}  // namespace

void BuildEclipticMatrices(int16_t s16[9], int16_t e16[9], double s[9], double e[9]) {
    double scratch[9];
    InitTransformationMatrix(Sky->CentreAzimuth, Sky->CentreAltitude, scratch, &Sky->Server);
    const ServerSettings& server = Sky->Server;
    Matrix3 a = kIdentity;
    // With MotionMode 7, or when the option tested for the projection is not 1, the matrix a stays
    // the identity and adds no turn.
    if (Sky->View.MotionMode != 7) {
        if (Sky->View.Projection == 1 || Sky->View.Projection == 2) {
            if (server.HorizonOption3 == 1) a = Load(server.PrecessionMatrix);
        } else if (server.HorizonOption4 == 1) {
            a = Transpose(Load(server.NutationMatrix));
        }
    }
    // The transpose of a rotation is its inverse, so EquatorToEcliptic is used here backwards. S
    // is PlanetMatrix applied on top of E, which keeps both results consistent up to that last
    // step.
    const Matrix3 em = MatMul(a, Transpose(Load(server.EquatorToEcliptic)));
    const Matrix3 sm = MatMul(Load(Sky->PlanetMatrix), em);
    std::memcpy(e, em.m, sizeof em.m);
    std::memcpy(s, sm.m, sizeof sm.m);
    const Q15Matrix sq = MatrixToQ15(sm), eq = MatrixToQ15(em);
    std::memcpy(s16, sq.m, sizeof sq.m);
    std::memcpy(e16, eq.m, sizeof eq.m);
}

// Scales by 32767 rather than 32768 so that a component of exactly 1 still fits an int16_t, and
// truncates toward zero. A difference of (3, 4, 0) has length 5 and becomes (19660, 26213, 0).
DirectionPoint MakeDirectionPoint(const double point[3], const double viewpoint[3]) {
    double d[3] = {point[0] - viewpoint[0], point[1] - viewpoint[1], point[2] - viewpoint[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Coinciding points have no direction and would divide by almost nothing. An arbitrary axis is
    // returned with a small positive distance, so the point does not read as hidden.
    if (length < 1e-14) return {32767, 0, 0, 1e-14};
    return {static_cast<int16_t>(d[0] / length * 32767.0), static_cast<int16_t>(d[1] / length * 32767.0),
            static_cast<int16_t>(d[2] / length * 32767.0), length};
}

// The screen projections use s16 and the two map projections, 3 and 4, use e16. The distance
// passes through unchanged except for its sign, which turns negative on the hidden side;
// projection 3 has no hidden side and never changes it.
ProjectedPoint ProjectDirectionPoint(DirectionPoint p, FixAngle viewLongitude, FixAngle viewLatitude,
                                     const int16_t s16[9], const int16_t e16[9]) {
    const int16_t direction[3] = {p.x, p.y, p.z};
    int16_t v[3];
    ProjectedPoint out{0, 0, p.distance};
    const int32_t cx = RasterContext.CentreX, cy = RasterContext.CentreY;
    const uint8_t projection = Sky->View.Projection;
    if (projection != 3 && projection != 4) {
        Q15RotateVector(direction, s16, v);
        // Both axes are negated: a positive v[0] moves the point to smaller x and a positive v[1]
        // to smaller y.
        out.x = cx + ((-(v[0] * Sky->ScreenScale)) >> Sky->ScreenScaleShift);
        out.y = cy + ((-(v[1] * Sky->ScreenScale)) >> Sky->ScreenScaleShift);
        if (v[2] < 0) out.distance = -out.distance;
        return out;
    }
    Q15RotateVector(direction, e16, v);
    FixAngle lambda, beta;
    VectorToAnglesQ15({v[0], v[1], v[2]}, &lambda, &beta);
    if (projection == 3) {
        // Brings the longitude within half a turn of the view centre so that the point lands on
        // the nearer side. With the view at 10 degrees and lambda at 350, the difference of -340
        // turns lambda into -10, and the point falls 20 degrees to the right.
        if (viewLongitude - lambda < -kFix180) lambda -= kFix360;
        else if (viewLongitude - lambda > kFix180) lambda += kFix360;
        // Both axes share the divisor 90 and the scale, so a degree of latitude takes as many
        // pixels as a degree of longitude. The polar radius below uses the same divisor.
        out.y = cy + Scaled((viewLatitude - beta) / 90);
        out.x = cx + Scaled((viewLongitude - lambda) / 90);
        return out;
    }
    int32_t rho;
    const FixAngle turn = lambda - viewLongitude;
    // The sign of the view latitude selects the pole, and zero selects the north one. Points of
    // the other hemisphere are marked hidden; a latitude of exactly 0 belongs to the north.
    if (viewLatitude < 0) {
        if (beta >= 0) out.distance = -out.distance;
        // The radius from the south pole is negative. That flips y against the northern map, while
        // the opposite sign in the x formula keeps x falling as the longitude turns forward in
        // both.
        rho = -((beta + kFix90) / 90);
        out.x = cx + Scaled((FixSin(turn) * static_cast<int64_t>(rho)) >> 15);
    } else {
        if (beta < 0) out.distance = -out.distance;
        rho = (kFix90 - beta) / 90;
        out.x = cx - Scaled((FixSin(turn) * static_cast<int64_t>(rho)) >> 15);
    }
    // PoleScreenY is the raster centre moved by the polar projection's vertical offset.
    out.y = PoleScreenY + Scaled((FixCos(turn) * static_cast<int64_t>(rho)) >> 15);
    return out;
}

// The result is that of the final call alone: earlier pieces may have been drawn although 0 comes
// back.
int16_t DrawOverlaySegment(DirectionPoint a, DirectionPoint b, int16_t cosLimit, FixAngle viewLongitude,
                           FixAngle viewLatitude, const int16_t s16[9], const int16_t e16[9],
                           const Occluder* list, int16_t count) {
    const ClipRect frame{FrameRect.left, FrameRect.top, FrameRect.right, FrameRect.bottom};
    ProjectedPoint previous = ProjectDirectionPoint(a, viewLongitude, viewLatitude, s16, e16);
    const auto dot = static_cast<int32_t>(
        (static_cast<int64_t>(a.x) * b.x + static_cast<int64_t>(a.y) * b.y + static_cast<int64_t>(a.z) * b.z) >> 15);
    // A cosine falls as its angle grows, so a dot product under the limit means too wide an angle.
    // Equal unit vectors give 32767 * 32767 >> 15 = 32766; cosLimit must stay below 32767, because
    // its arc cosine is the divisor that follows.
    if (cosLimit > dot) {
        const double cosine = std::clamp(dot / 32767.0, -1.0, 1.0);
        const int n = static_cast<int>(std::acos(cosine) / std::acos(cosLimit / 32767.0));
        for (int j = 1; j <= n; ++j) {
            const double t = static_cast<double>(j) / n;
            // A linear mix lies on the chord, inside the sphere, and has to be stretched back to
            // unit length before it is a direction again.
            double c[3] = {std::trunc((1 - t) * a.x + t * b.x), std::trunc((1 - t) * a.y + t * b.y),
                           std::trunc((1 - t) * a.z + t * b.z)};
            // The length is measured in units of 32767, so the division restores a full Q15
            // vector. Half-way between two perpendicular axes the mix (16383, 16383, 0) has length
            // 0.707 and becomes (23169, 23169, 0).
            const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / 32767.0;
            if (length == 0) continue;  // opposite ends: no direction half-way
            const DirectionPoint inner{static_cast<int16_t>(c[0] / length), static_cast<int16_t>(c[1] / length),
                                       static_cast<int16_t>(c[2] / length), (1 - t) * a.distance + t * b.distance};
            const ProjectedPoint point = ProjectDirectionPoint(inner, viewLongitude, viewLatitude, s16, e16);
            DrawClippedSegment(previous, point, frame, list, count);
            previous = point;
        }
    }
    return DrawClippedSegment(previous, ProjectDirectionPoint(b, viewLongitude, viewLatitude, s16, e16), frame,
                              list, count);
}

int16_t DrawClippedSegment(ProjectedPoint p0, ProjectedPoint p1, ClipRect clip, const Occluder* list,
                           int16_t count) {
    // Clipping moves only x and y. The distances stay those of the unclipped ends, and the tests
    // below and the disk scan work with them.
    if (!ClipSegmentToBox(&p0.x, &p0.y, &p1.x, &p1.y, clip.left, clip.top, clip.right, clip.bottom)) return 0;
    if (Sky->View.Projection == 3) {
        // Ends on opposite sides of the longitude seam project far apart, and joining them would
        // draw a line across the map. A span of ZoomRadius or more is dropped instead.
        if (std::abs(static_cast<int64_t>(p0.x) - p1.x) >= Sky->ZoomRadius) return 0;
    } else if (!(p0.distance > 0 && p1.distance > 0)) {
        return 0;
    }
    // Reached only when neither end is hidden: outside projection 3 a piece with one hidden end is
    // dropped whole, not cut at the limb.
    DrawAroundDisks(p0, p1, list, count, nullptr, nullptr);
    return 1;
}

void DrawAroundDisks(ProjectedPoint p0, ProjectedPoint p1, const Occluder* list, int16_t count, DiskRule rule,
                     void* context) {
    // A is the end with the smaller x, so drawing runs left to right whatever the order of the
    // arguments; a vertical segment keeps p0 first.
    const ProjectedPoint& A = p1.x < p0.x ? p1 : p0;
    const ProjectedPoint& B = p1.x < p0.x ? p0 : p1;
    // Room for the two ends plus an entry and an exit for each disk, so count must not exceed
    // kMaxOccluders.
    Event events[2 + 2 * kMaxOccluders];
    int n = 0;
    events[n++] = {A.x, A.y, 0, true};
    for (int k = 0; k < count; ++k) {
        const Occluder& o = list[k];
        // The scan stops at the first disk whose near side lies beyond both ends. The absolute
        // value is needed because projection may have negated the distances. A disk nearer than
        // just one end still hides the line.
        if (o.nearDistance > std::fabs(A.distance) && o.nearDistance > std::fabs(B.distance)) break;
        // The screen table is packed: its fields are read by value.
        const int32_t cx = ScrPlnCrd[o.body].x, cy = ScrPlnCrd[o.body].y;
        // The radius is a copy, so a rule may change it for this segment without touching the
        // screen table.
        int32_t r = ScrPlnCrd[o.body].radius;
        if (rule && !rule(o, A, B, &r, context)) break;
        int32_t x0 = A.x, y0 = A.y, x1 = B.x, y1 = B.y;
        // Only copies of the ends are moved. They come back as the entry and exit points, and a
        // segment that misses the disk adds no events.
        if (!ClipSegmentToCircle(&x0, &y0, &x1, &y1, &cx, &cy, &r)) continue;
        events[n++] = {x0, y0, +1, true};
        events[n++] = {x1, y1, -1, true};
    }
    events[n++] = {B.x, B.y, 0, true};
    PenMoveTo(static_cast<int16_t>(A.x), static_cast<int16_t>(A.y));
    if (n == 2) {
        PenLineTo(static_cast<int16_t>(B.x), static_cast<int16_t>(B.y));
        return;
    }
    // Events are taken in their order along the segment: by x, and for a vertical segment by
    // the distance from A, so that several disks on a vertical line hide their union too.
    auto along = [&](const Event& e) {
        return static_cast<int64_t>(e.x - A.x) * (B.x - A.x) + static_cast<int64_t>(e.y - A.y) * (B.y - A.y);
    };
    int depth = 0;
    for (int step = 0; step < n; ++step) {
        int pick = -1;
        // With one disk the events were stored as start, entry, exit and end, already in order.
        // With more disks the earliest active event is searched each time, and a tie goes to the
        // one stored first, so an entry precedes the exit of the same disk.
        if (n == 4) {
            pick = step;
        } else {
            for (int k = 0; k < n; ++k)
                if (events[k].active && (pick < 0 || along(events[k]) < along(events[pick]))) pick = k;
            if (pick < 0) break;
        }
        Event& e = events[pick];
        e.active = false;
        // The depth still describes the stretch before this event, so it is read first and changed
        // afterwards. With disks over 10 to 30 and 20 to 40 on a line from 0 to 50, it draws 0 to
        // 10, moves through 20, 30 and 40, then draws 40 to 50.
        if (e.x != ThePen.x || e.y != ThePen.y) {
            if (depth != 0) PenMoveTo(static_cast<int16_t>(e.x), static_cast<int16_t>(e.y));
            else PenLineTo(static_cast<int16_t>(e.x), static_cast<int16_t>(e.y));
        }
        depth += e.change;
    }
}

int16_t ClipSegmentToBox(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, int32_t left, int32_t top,
                         int32_t right, int32_t bottom) {
    if ((*x0 < left && *x1 < left) || (*x0 > right && *x1 > right) || (*y0 < top && *y1 < top) ||
        (*y0 > bottom && *y1 > bottom))
        return 0;
    auto in = [&](int32_t x, int32_t y) { return Inside(x, y, left, top, right, bottom); };
    if (in(*x0, *y0) && in(*x1, *y1)) return 1;
    // One end may already have been moved when the segment turns out to miss the box; the copies
    // let the function return 0 with its arguments untouched.
    const int32_t saved[4] = {*x0, *y0, *x1, *y1};
    const int32_t dx = *x1 - *x0, dy = *y1 - *y0;
    int32_t* xs[2] = {x0, x1};
    int32_t* ys[2] = {y0, y1};
    // Lines parallel to an axis would give Along a zero divisor. The rejection above has already
    // placed the constant coordinate within range, so clamping the other one is enough.
    if (dx == 0 || dy == 0) {
        for (int k = 0; k < 2; ++k) {
            if (in(*xs[k], *ys[k])) continue;
            if (dx == 0) *ys[k] = *ys[k] < top ? top : *ys[k] > bottom ? bottom : *ys[k];
            else *xs[k] = *xs[k] < left ? left : *xs[k] > right ? right : *xs[k];
        }
        if (in(*x0, *y0) && in(*x1, *y1)) return 1;
    } else {
        // Left and right edges, measured from the first end as it came in.
        const int32_t fx = *x0, fy = *y0;
        // Take a box from 0 to 100 and a line from (-50, 50) to (150, 150). The left edge gives
        // (0, 75); the right edge would give y = 125, outside the box, so that end waits for the
        // next pass, where the bottom edge gives (50, 100).
        for (int k = 0; k < 2; ++k) {
            if (in(*xs[k], *ys[k])) continue;
            int32_t edge;
            if (*xs[k] < left) edge = left;
            else if (*xs[k] > right) edge = right;
            else continue;
            const int32_t y = fy + Along(edge - fx, dy, dx);
            if (y >= top && y <= bottom) {
                *xs[k] = edge;
                *ys[k] = y;
                if (in(*xs[1 - k], *ys[1 - k])) return 1;
            }
        }
        // Top and bottom edges, from the first end as it now lies.
        const int32_t gx = *x0, gy = *y0;
        for (int k = 0; k < 2; ++k) {
            if (in(*xs[k], *ys[k])) continue;
            int32_t edge;
            if (*ys[k] < top) edge = top;
            else if (*ys[k] > bottom) edge = bottom;
            else continue;
            const int32_t x = gx + Along(edge - gy, dx, dy);
            if (x >= left && x <= right) {
                *xs[k] = x;
                *ys[k] = edge;
                if (in(*xs[1 - k], *ys[1 - k])) return 1;
            }
        }
    }
    *x0 = saved[0];
    *y0 = saved[1];
    *x1 = saved[2];
    *y1 = saved[3];
    return 0;
}

// Returns 1 with the ends moved to the part inside the circle, or 0 with them unchanged. Points
// exactly on the circle count as outside, and a line that only touches it is a miss.
int16_t ClipSegmentToCircle(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, const int32_t* centreX,
                            const int32_t* centreY, const int32_t* radius) {
    const int64_t dx = static_cast<int64_t>(*x1) - *x0, dy = static_cast<int64_t>(*y1) - *y0;
    const int64_t ex = static_cast<int64_t>(*centreX) - *x0, ey = static_cast<int64_t>(*centreY) - *y0;
    const int64_t r2 = static_cast<int64_t>(*radius) * *radius;
    const int64_t l2 = dx * dx + dy * dy;
    const int64_t cross = ey * dx - ex * dy;
    // The cross product squared passes 2^63 for long segments far from the disk: 128 bits.
    if (l2 != 0 && static_cast<__int128>(r2) - static_cast<__int128>(cross) * cross / l2 <= 0) return 0;
    const int64_t fx = static_cast<int64_t>(*centreX) - *x1, fy = static_cast<int64_t>(*centreY) - *y1;
    const bool in0 = ex * ex + ey * ey < r2, in1 = fx * fx + fy * fy < r2;
    // A segment of no length has no line to measure against, so only its position decides; this
    // also keeps l2 from dividing later.
    if (l2 == 0) return in0;
    if (in0 && in1) return 1;
    const int64_t k = ex * dx + ey * dy;
    // k / l2 tells where along the segment the centre projects. If an outside end already lies
    // past that foot, the segment only moves away from the circle.
    if ((!in0 && k <= 0) || (!in1 && k >= l2)) return 0;
    const double l = std::sqrt(static_cast<double>(l2));
    // h is the distance from the centre to the line and s half the chord. For (0, 0) to (64, 0),
    // centre (32, 3) and radius 5, h is 3 and s is 4, so the fractions 28/64 and 36/64 give x = 28
    // and x = 36.
    const double h = static_cast<double>(cross) / l;
    const double rest = static_cast<double>(r2) - h * h;
    if (rest <= 0) return 0;
    const double s = std::sqrt(rest);
    const double t0 = (k / l - s) / l, t1 = (k / l + s) / l;
    const int32_t sx = *x0, sy = *y0;
    if (!in1) {
        *x1 = static_cast<int32_t>(dx * t1 + sx);
        *y1 = static_cast<int32_t>(dy * t1 + sy);
    }
    if (!in0) {
        *x0 = static_cast<int32_t>(dx * t0 + sx);
        *y0 = static_cast<int32_t>(dy * t0 + sy);
    }
    return 1;
}

int16_t BuildOccluderList(int16_t minRadius, Occluder out[kMaxOccluders]) {
    const SkyViewPart& v = Sky->View;
    const ServerSettings& server = Sky->Server;
    bool candidate[kMaxOccluders];
    for (int b = 0; b < kMaxOccluders; ++b) {
        out[b] = {};
        // CentreObject counts from 1 and b from 0. For CentreType 0 and 1 the matching body is
        // kept out of the list.
        const bool own = (server.CentreType == 0 || server.CentreType == 1) && server.CentreObject == b + 1;
        const int32_t x = ScrPlnCrd[b].x, y = ScrPlnCrd[b].y, r = ScrPlnCrd[b].radius;
        // A screen position of exactly (0, 0) is taken as no position, so such a body hides
        // nothing.
        candidate[b] = v.BodyImageLevel[b] != 0 && !own && r >= minRadius && !(x == 0 && y == 0);
    }
    int16_t count = 0;
    for (;;) {
        int pick = -1;
        // Picks the nearest remaining candidate by the distance of its centre; at equal distances
        // the higher index wins. Bodies beyond 500 au are never picked, and the loop ends when no
        // others remain.
        for (int b = 0; b < kMaxOccluders; ++b)
            if (candidate[b] && PlanetsCoords[b].distance <= 500.0 &&
                (pick < 0 || PlanetsCoords[b].distance <= PlanetsCoords[pick].distance))
                pick = b;
        if (pick < 0) break;
        // Cleared before the frame test, so that skipping a body below cannot pick it again for
        // ever.
        candidate[pick] = false;
        const int64_t x = ScrPlnCrd[pick].x, y = ScrPlnCrd[pick].y, rs = ScrPlnCrd[pick].radius;
        const int64_t l = std::max<int64_t>(x - rs, FrameRect.left), t = std::max<int64_t>(y - rs, FrameRect.top);
        const int64_t r = std::min<int64_t>(x + rs, FrameRect.right), btm = std::min<int64_t>(y + rs, FrameRect.bottom);
        if (l >= r || t >= btm) continue;
        const double distance = PlanetsCoords[pick].distance;
        // Bodies from index 11 upward share the last size factor.
        const double factor = v.BodySizeFactor[pick < 11 ? pick : 11];
        const double radius = GetPlanetRadius(static_cast<int16_t>(pick)) * factor / kKmPerAu;
        const double nearDistance = distance - radius;
        // An enlarged body can reach past the viewpoint; it is then left out, which also keeps the
        // square root real. A distance of 5 with radius 3 gives a near distance of 2 and a tangent
        // distance of 4.
        if (nearDistance > 0)
            out[count++] = {static_cast<int16_t>(pick), nearDistance, std::sqrt(distance * distance - radius * radius)};
    }
    return count;
}

void SetPenColour(const uint16_t rgb[3]) { std::copy(rgb, rgb + 3, ThePen.rgb); }
void GetPenColour(uint16_t rgb[3]) { std::copy(ThePen.rgb, ThePen.rgb + 3, rgb); }
// While PrintColours is set the request is ignored and the pen keeps the colour it had.
void SetPenColourChecked(const uint16_t rgb[3]) {
    if (Sky->Flags.PrintColours == 0) SetPenColour(rgb);
}

void PenMoveTo(int16_t x, int16_t y) {
    ThePen.x = x;
    ThePen.y = y;
}

void GetPenPosition(int32_t out[2]) {
    out[0] = ThePen.x;
    out[1] = ThePen.y;
}

void PenLineTo(int16_t x, int16_t y) {
    // Only the low byte of each 16-bit component is used. The high byte 2 marks the value as a
    // palette-relative RGB for GDI.
    const COLORREF colour = (ThePen.rgb[0] & 0xFFu) | (ThePen.rgb[1] & 0xFFu) << 8 | (ThePen.rgb[2] & 0xFFu) << 16 |
                            0x02000000u;
    const UINT index = GetNearestPaletteIndex(SkyPalette, colour);
    if (index > 255) return;  // no palette
    // Drawing leaves ThePen where it was; DrawAroundDisks moves it past a disk before it draws the
    // next stretch.
    DrawLine(nullptr, ThePen.x, ThePen.y, x, y, static_cast<uint8_t>(index), 0);
}

}  // namespace sky
