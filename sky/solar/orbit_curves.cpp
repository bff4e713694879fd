// Orbit curves.
#include "sky/solar/orbit_curves.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/projection.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/sky_maths.h"
#include "sky/solar/overlay_lines.h"
#include "sky/solar/solar_system.h"

namespace sky {

// Draws the orbits of planets, satellites and special objects as conics fitted to each body's
// present position and velocity. DrawOrbits picks the objects, frees the points of the rest,
// builds the shared view and occluder list, then hands each chosen object to DrawOne. DrawOne
// culls the orbit, has ComputeOrbitTrack fit and sample it when the stored samples are stale,
// refreshes the directions from the viewpoint and walks the points, drawing pieces around the
// disks. Each record caches this work: LastPoint 0 asks for a new fit, Reproject for new
// directions only. AllocOrbitTracks must succeed before anything is drawn.
MemBlock OrbitTrackTable;
// Entry i owns the memory that Points in track record i refers to, so the two are set and cleared
// together.
MemBlock OrbitPointBlocks[kOrbitObjects];

// Entry i is the zero-based index of the body that body i circles; entries 11 and 12, for example,
// both hold 3.
const int16_t CentralBodyTable[46] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4,
                                      4,  4,  4,  4,  4,  4,  4,  4,  4,  5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6,
                                      6,  6,  6,  7,  7,  8};
// Palette entries from which DrawOne takes a hue. From body 12 on that hue is replaced by a
// computed one, so the repeated 225 has no effect there.
const uint8_t BodyColourIndex[46] = {94,  174, 168, 64,  52,  46,  165, 193, 169, 129, 5,   225, 225, 225, 225, 225,
                                     225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225,
                                     225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225, 225};

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kOneDegree = 0.017453292519943278;
constexpr double kFiveDegrees = 0.0872664625997164;

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const double a[3]) { return std::sqrt(Dot(a, a)); }
void Cross(const double a[3], const double b[3], double out[3]) {
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}
// Brings an angle into one positive turn. fmod keeps the sign of its argument, hence the
// correction: -1 becomes about 5.283.
double Wrap(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}
// The body table is packed: its vectors are copied out.
void Get(const double* field, double out[3]) { std::memcpy(out, field, 3 * sizeof(double)); }

// CentreObject is one-based and 0 means no object, so callers subtract 1 before comparing it with
// a body index.
bool OnOwnBody() {
    const ServerSettings& s = Sky->Server;
    return (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0;
}

// Returns a record to the state in which ComputeOrbitTrack allocates and fits afresh. The record
// is cleared along with the block, so Points never outlives its memory.
void ReleasePoints(int i) {
    OrbitTrackRecord& r = OrbitTracks()[i];
    r.LastPoint = 0;
    r.Points = nullptr;
    if (OrbitPointBlocks[i].Handle) FreeBlock(&OrbitPointBlocks[i]);
    OrbitPointBlocks[i] = {};
}

// Reads the period in days from a table of 64-byte records. The float sits at byte 10, which is
// not aligned, so it is copied out. A missing or short table gives 0, which makes DrawOne's orbit
// size 0 for that body.
double StoredPeriod(int i) {
    if (!BodyInfo.Data || (i + 1u) * 64 > BodyInfo.Size) return 0;
    float period;
    std::memcpy(&period, static_cast<const uint8_t*>(BodyInfo.Data) + i * 64 + 10, sizeof period);
    return period;
}

// The central body of an object: the table for the bodies, the kind for a special object; -1
// for a slot that has no orbit.
int16_t CentralOf(int i) {
    if (i < 46) return CentralBodyTable[i];
    const SpecialObjectSlot* slots = SpecialObjectSlots();
    if (!slots) return -1;
    // A user object names its central body one-based: 4 gives index 3, while 0 or a value above 46
    // falls back to the Sun. Other kinds get -1, which callers treat as nothing to draw.
    switch (slots[i - 46].Kind) {
        case kAsteroidKind:
        case kCometKind: return kSunIndex;
        case kUserObjectKind: {
            const auto* data = static_cast<const IntegrationData*>(IntegrationRecord);
            const int body = data ? data->centralBody : 0;
            return static_cast<int16_t>(body >= 1 && body <= 46 ? body - 1 : kSunIndex);
        }
        default: return -1;
    }
}

// The size of a special object's orbit: the asteroid's or comet's element at byte 4 (the
// semi-major axis, or the perihelion distance of an open orbit), the user object's distance.
double SpecialOrbitSize(int i, double distance) {
    SpecialObjectSlot& slot = SpecialObjectSlots()[i - 46];
    if (slot.Kind == kUserObjectKind) return distance;
    // The element occupies bytes 4 to 7, so a track shorter than 8 bytes cannot hold it. In that
    // case, or when the lock fails, the present distance stands in for the size.
    if (LockBlock(&slot.Track, 1) != 1 || !slot.Track.Data || slot.Track.Size < 8) return distance;
    float a;
    std::memcpy(&a, static_cast<const uint8_t*>(slot.Track.Data) + 4, sizeof a);
    LockBlock(&slot.Track, 0);
    return a;
}

uint16_t SpecialHue(int i) {
    switch (SpecialObjectSlots()[i - 46].Kind) {
        case kAsteroidKind: return 55978;
        case kCometKind: return 43690;
        default: return 10546;
    }
}

// At least two points are needed: the sampling step divides by the count less one, and the last
// index must be nonzero because LastPoint 0 means not computed.
int OrbitPointCount() { return std::max<int>(Sky->Options.OrbitPoints, 2); }

// The conic's point at a true anomaly, seen from the viewpoint.
void ConicPoint(const OrbitTrackRecord& r, double nu, double out[3]) {
    // The polar equation of a conic with its focus at the central body. With semi-latus rectum 1
    // and eccentricity 0.5 the radius is 0.667 at anomaly 0 and 2 at half a turn. The floor on the
    // denominator keeps the radius positive and finite where an open orbit has no point.
    const double den = 1 + r.Eccentricity * std::cos(nu);
    const double radius = r.SemiLatusRectum / (den <= 1e-12 ? 1e-12 : den);
    for (int k = 0; k < 3; ++k)
        out[k] = (r.PeriapsisAxis[k] * std::cos(nu) + r.NormalAxis[k] * std::sin(nu)) * radius +
                 r.CentralPosition[k] - r.Viewpoint[k];
}

// A point of the walk as seen from the viewpoint. The direction is kept both as doubles and in
// Q15, because Project reads one or the other depending on the view's precision.
struct Vertex {
    double unit[3];
    int16_t q[3];
    double distance;
    double nu;
    int role;  // 0 an inner point, 1 a sampled point, 2 the body's own vertex
};

Vertex FromVector(const double v[3], double nu, int role) {
    Vertex x{};
    const double l = Length(v);
    x.distance = l;
    // A zero vector has no direction, so it becomes the x axis instead of dividing by zero. The
    // Q15 form truncates: a component of 0.5 becomes 16383.
    for (int k = 0; k < 3; ++k) {
        x.unit[k] = l > 0 ? v[k] / l : (k == 0 ? 1 : 0);
        x.q[k] = static_cast<int16_t>(x.unit[k] * 32767.0);
    }
    x.nu = nu;
    x.role = role;
    return x;
}

struct Projected {
    int32_t x, y;
    double distance;  // negative on the hidden side
    double z;         // depth in the screen frame (Q15 units in the fixed-point path)
};

// The projection state for one orbit. DrawOne works on its own copy, since it may turn the
// matrices or switch to the precise path for one object without disturbing the next.
struct View {
    bool precise;
    int16_t s16[9], e16[9];
    double s[9], e[9];
    FixAngle lon, lat;
    // Half-width of the band around the limb, in the units of Projected z: 10 in Q15, or 10/32767
    // in the precise path. It must change whenever precise does.
    double threshold;
};

// Turns a direction into pixels. Projections 3 and 4 work from angles in the frame of matrix e,
// the others from matrix s, whose z tells the near side from the hidden one.
Projected Project(const View& f, const Vertex& v) {
    const uint8_t projection = Sky->View.Projection;
    const double cx = RasterContext.CentreX, cy = RasterContext.CentreY;
    if (!f.precise) {
        const DirectionPoint d{v.q[0], v.q[1], v.q[2], v.distance};
        const ProjectedPoint q = ProjectDirectionPoint(d, f.lon, f.lat, f.s16, f.e16);
        Projected p{q.x, q.y, q.distance, 0};
        // Projections 3 and 4 leave z at 0, because Visible judges their pieces by width or by the
        // sign of the distance.
        if (projection != 3 && projection != 4) {
            int16_t r[3];
            Q15RotateVector(v.q, f.s16, r);
            p.z = r[2];
        }
        return p;
    }
    const double R = Sky->ZoomRadius;
    Matrix3 m;
    std::memcpy(m.m, projection == 3 || projection == 4 ? f.e : f.s, sizeof m.m);
    const Vector3 u = MatVec(m, {v.unit[0], v.unit[1], v.unit[2]});
    Projected p{0, 0, v.distance, u.z};
    if (projection != 3 && projection != 4) {
        p.x = static_cast<int32_t>(cx - R * u.x);
        p.y = static_cast<int32_t>(cy - R * u.y);
        // Only the sign marks the hidden side; the size remains the true distance, which is why
        // later code takes the absolute value.
        if (u.z < 0) p.distance = -p.distance;
        return p;
    }
    double lambda, beta;
    VectorToAngles(u.x, u.y, u.z, &lambda, &beta);
    // The longitude is first brought within half a turn of the view centre, so a point lands on
    // the nearer side of the map. R pixels span a quarter turn: with R 400, a point 45 degrees off
    // centre lies 200 pixels away.
    if (projection == 3) {
        while (Sky->CentreRA - lambda > M_PI) lambda += kTwoPi;
        while (Sky->CentreRA - lambda < -M_PI) lambda -= kTwoPi;
        p.x = static_cast<int32_t>((Sky->CentreRA - lambda) / (M_PI / 2) * R + cx);
        p.y = static_cast<int32_t>((Sky->CentreDec - beta) / (M_PI / 2) * R + cy);
        return p;
    }
    const double b = beta * 180 / M_PI, turn = lambda - Sky->CentreRA;
    double rho;
    // The view latitude picks the pole at the middle of the map. rho is the distance from that
    // pole in quarter turns: from the north, latitude 90 gives 0 and latitude 0 gives 1. Points
    // beyond the equator get a negative distance.
    if (f.lat >= 0) {
        rho = (90 - b) / 90;
        p.x = static_cast<int32_t>(cx - std::trunc(std::sin(turn) * R * rho));
        if (b < 0) p.distance = -p.distance;
    } else {
        // Here rho runs from 0 at the south pole to -1 at the equator. The negative sign flips the
        // vertical direction, and the plus in x undoes the flip horizontally, so the southern map
        // is mirrored only as intended by y.
        rho = -((b + 90) / 90);
        p.x = static_cast<int32_t>(cx + std::trunc(std::sin(turn) * R * rho));
        if (b >= 0) p.distance = -p.distance;
    }
    // PoleScreenY is the raster centre moved by the polar projection's vertical offset.
    p.y = static_cast<int32_t>(std::trunc(std::cos(turn) * R * rho)) + PoleScreenY;
    return p;
}

// What OrbitDiskRule needs to know about the piece being drawn; DrawAroundDisks passes it through
// as the context pointer.
struct PieceRule {
    int16_t self;     // the orbiting body, or -1
    int16_t central;  // the central body
    // The end of the piece that is not the body's own vertex, when the piece touches it.
    const Projected* besideOwn;
};

int OrbitDiskRule(const Occluder& o, const ProjectedPoint& a, const ProjectedPoint& b, int32_t* radius, void* context) {
    const auto& rule = *static_cast<const PieceRule*>(context);
    const double da = std::fabs(a.distance), db = std::fabs(b.distance);
    // With both ends nearer than the central body's tangent distance the piece passes in front of
    // that body, so its disk must not cut the line.
    if (o.body == rule.central && o.tangentDistance >= da && o.tangentDistance >= db) return 0;
    if (o.body == rule.self && rule.besideOwn) {
        const Projected& v = *rule.besideOwn;
        const double dv = std::fabs(v.distance), t = o.tangentDistance;
        // The orbit leaves the body towards the viewer, so the line emerges inside the disk's
        // outline and the cutting radius shrinks. The depth difference is scaled so that the
        // sphere's depth equals its pixel radius. For a radius of 20, a screen offset of 30 and a
        // scaled depth of 40, the sine is 0.6 and the new radius 12.
        if (dv < t) {
            const double ds = std::hypot(static_cast<double>(v.x) - ScrPlnCrd[o.body].x,
                                         static_cast<double>(v.y) - ScrPlnCrd[o.body].y);
            const double r = *radius;
            *radius = static_cast<int32_t>(r * std::sin(std::atan2(ds, (t - dv) * r / (t - o.nearDistance))));
        }
    }
    return 1;
}

// In projection 3 a full turn is 4 radii wide, so a piece of 2.5 radii or more is one that jumped
// across the map's edge. In the default case both ends must reach the limb band and one must lie
// clearly in front, which drops pieces that merely graze the limb.
bool Visible(const Projected& a, const Projected& b, const View& f) {
    switch (Sky->View.Projection) {
        case 3: return std::fabs(static_cast<double>(b.x) - a.x) < 2.5 * Sky->ZoomRadius;
        case 4: return a.distance > 0 || b.distance > 0;
        default: return a.z >= -f.threshold && b.z >= -f.threshold && (a.z >= f.threshold || b.z >= f.threshold);
    }
}

// Fades with distance, t being the distance over the reference. k makes the divisor 1.6 at t = 1:
// level 65535 at t = 0, 40959 at t = 1 and about 28000 at t = 2. Saturation stops falling at 40959
// and brightness at 24574.
void SetPieceColour(uint16_t hue, double t) {
    const double k = std::sqrt(1 / 0.625) - 1;
    double level = std::trunc(65535 / ((1 + k * t) * (1 + k * t)));
    const uint16_t hsv[3] = {hue, static_cast<uint16_t>(std::max(level, 40959.0)),
                             static_cast<uint16_t>(std::max(level, 24574.0))};
    uint16_t rgb[3];
    Hsv16ToRgb8(hsv, rgb);
    SetPenColour(rgb);
}

// One visible piece: colour by its end's distance, clipped to the frame, drawn around the disks.
void DrawPiece(Projected a, Projected b, uint16_t hue, double reference, const Occluder* list, int16_t count,
               PieceRule rule, const Projected* besideOwn) {
    // This comes before the swap below, because the colour belongs to the end of the walk's piece
    // and not to its right-hand end.
    SetPieceColour(hue, std::fabs(b.distance) / reference);
    Projected v = besideOwn ? *besideOwn : Projected{};
    if (b.x < a.x) std::swap(a, b);
    ProjectedPoint p0{a.x, a.y, a.distance}, p1{b.x, b.y, b.distance};
    // Clipping moves only the screen coordinates. The distances stay those of the unclipped ends,
    // as does the point handed to the disk rule.
    if (!ClipSegmentToBox(&p0.x, &p0.y, &p1.x, &p1.y, FrameRect.left, FrameRect.top, FrameRect.right,
                          FrameRect.bottom))
        return;
    rule.besideOwn = besideOwn ? &v : nullptr;
    DrawAroundDisks(p0, p1, list, count, OrbitDiskRule, &rule);
}

// Refreshes what depends on the viewpoint and on the central body's place. The offsets from the
// centre are left alone, so a moving observer does not force a new fit.
void Reproject(OrbitTrackRecord& r, int n) {
    for (int k = 0; k < n; ++k) {
        OrbitPoint& p = r.Points[k];
        double v[3];
        for (int c = 0; c < 3; ++c) v[c] = r.CentralPosition[c] + p.OffsetFromCentre[c] - r.Viewpoint[c];
        const double l = Length(v);
        p.Distance = l;
        for (int c = 0; c < 3; ++c) {
            p.Unit[c] = l > 0 ? v[c] / l : 0;
            p.Direction[c] = static_cast<int16_t>(p.Unit[c] * 32767.0);
        }
    }
}

void DrawOne(int i, const View& base, const Occluder* list, int16_t count, double zoom, double fovCorner,
             const double centre[3]) {
    OrbitTrackRecord& r = OrbitTracks()[i];
    const bool special = i >= 46;
    const int16_t C = CentralOf(i);
    if (C < 0) return;
    View f = base;
    // The threshold changes together with the path, since z is then a fraction of 1 and no longer
    // Q15.
    if (special) f.precise = true, f.threshold = 0.0003051850947599719;
    const ServerResult& body = PlanetsCoords[i];
    const ServerResult& central = PlanetsCoords[C];
    const bool ownCentral = OnOwnBody() && Sky->Server.CentreObject - 1 == C;
    // Visibility, first test: the orbit's angular size and its distance from the view.
    const double ra = central.rightAscension, dec = central.declination;
    const double direction[3] = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
    const double cosine = Dot(direction, centre);
    // Rounding can push the cosine of two unit vectors just past 1, where acos would give NaN.
    const double d = std::fabs(cosine) >= 1 ? 0 : std::acos(cosine);
    double rel[3];
    Get(body.ownPosition, rel);
    const double rl = Length(rel);
    const double gm = GetPlanetGravity(C);
    // Kepler's third law solved for the semi-major axis, in AU and days. For the Earth the root of
    // the Sun's gravity is about 0.0172, and 0.0172 * 365.25 / 6.283 is about 1.
    const double a = special ? SpecialOrbitSize(i, rl)
                             : std::pow(std::sqrt(gm) * std::fabs(StoredPeriod(i)) / kTwoPi, 2.0 / 3);
    // The central body is drawn enlarged by its size factor. If that enlarged sphere reaches past
    // the orbit or past the body itself, there is no curve to show.
    const double rc = GetPlanetRadius(C) * Sky->View.BodySizeFactor[C] / kKmPerAu;
    if (rc > a || rc > rl) return;
    const double m = std::max(a, rl);
    const double dc = central.distance;
    // The larger of orbit size and present distance serves as the radius: 1 AU seen from 2 AU
    // spans 30 degrees. An observer within that radius, or on the central body, may see the orbit
    // in any direction, so half a turn is used and the cone test below cannot reject it.
    const double angular = m < dc && !ownCentral ? std::asin(m / dc) : M_PI;
    // The magnified image is too small to draw. At zoom 0.5, an orbit spanning 1.5 degrees counts
    // as 0.75 and is dropped.
    if (zoom * angular < kOneDegree) {
        r.WasVisible = 0;
        return;
    }
    // The cone around the view and the cone around the orbit do not meet. This runs before
    // ComputeOrbitTrack so that distant orbits cost no fit.
    if (fovCorner + angular < d) return;
    if (!ComputeOrbitTrack(static_cast<int16_t>(i))) return;
    const int n = OrbitPointCount();
    // Visibility, second test: the view lies wholly inside the inner rim of the orbit's image.
    double vc[3], observer[3];
    Get(PlanetsCoords[kSunIndex].observerPosition, observer);
    if (C == kSunIndex) {
        for (int k = 0; k < 3; ++k) vc[k] = -observer[k];
    } else {
        double cp[3], co[3];
        Get(central.ownPosition, cp);
        Get(central.observerPosition, co);
        for (int k = 0; k < 3; ++k) vc[k] = cp[k] - co[k];
    }
    // L is the distance from the observer to the central body, and cphi the cosine between the
    // line of sight and the orbit's normal.
    const double L = Length(vc);
    double normal[3];
    Cross(r.PeriapsisAxis, r.NormalAxis, normal);
    const double cphi = L > 0 ? Dot(normal, vc) / L : 0, sphi = std::sqrt(std::fabs(1 - cphi * cphi));
    // The periapsis distance is the radius of a circle that fits inside the orbit. Its far rim has
    // the smallest angular radius: seen face on, q = 1 and L = 1 give 45 degrees. A view wholly
    // within that angle holds no part of the curve.
    const double q = r.SemiLatusRectum / (1 + r.Eccentricity);
    if (d + fovCorner < std::fabs(std::atan2(q * cphi, q * sphi + L))) {
        r.WasVisible = 0;
        return;
    }
    // Coming back into view forces one refresh of the directions.
    if (!r.WasVisible) {
        r.WasVisible = 1;
        r.Reproject = 1;
    }
    // The viewpoint and the central body as the points were projected.
    double own[3];
    Get(body.observerPosition, own);
    bool same = r.CentreType == Sky->Server.CentreType && r.CentreObject == Sky->Server.CentreObject;
    // The tolerance of 1e-8 AU is about 1.5 km; smaller shifts keep the stored directions.
    for (int k = 0; k < 3; ++k) same = same && std::fabs(r.Viewpoint[k] - own[k]) <= 1e-8;
    if (!same) {
        r.CentreType = Sky->Server.CentreType;
        r.CentreObject = Sky->Server.CentreObject;
        std::memcpy(r.Viewpoint, own, sizeof own);
        r.Reproject = 1;
    }
    // The Sun needs no such check, as ComputeOrbitTrack stores its position as zero. Another
    // central body moves with time and carries the curve along, the offsets staying valid.
    if (C != kSunIndex) {
        double cp[3];
        Get(central.ownPosition, cp);
        bool moved = false;
        for (int k = 0; k < 3; ++k) moved = moved || std::fabs(r.CentralPosition[k] - cp[k]) > 1e-8;
        if (moved) {
            std::memcpy(r.CentralPosition, cp, sizeof cp);
            r.Reproject = 1;
        }
    }
    // The body now, and its true anomaly on the conic.
    double b[3];
    // The viewpoint and central position must be up to date by now, or the body's vertex would not
    // match the refreshed points.
    for (int k = 0; k < 3; ++k) b[k] = r.CentralPosition[k] + rel[k] - r.Viewpoint[k];
    const double nu = Wrap(std::atan2(Dot(r.NormalAxis, rel), Dot(r.PeriapsisAxis, rel)));
    Vertex ownVertex = FromVector(b, nu, 2);
    // Special objects skip the correction because their conic is fitted anew on each call and so
    // starts at the body. Screen coordinates of 0, 0 count as not placed.
    const bool placed = !special && (ScrPlnCrd[i].x != 0 || ScrPlnCrd[i].y != 0);
    if (placed) {
        double u[3];
        ConicPoint(r, nu, u);
        Vertex uv = FromVector(u, nu, 2);
        double un[3], bn[3];
        std::memcpy(un, uv.unit, sizeof un);
        std::memcpy(bn, ownVertex.unit, sizeof bn);
        if (!f.precise) {
            // Through the Q15 forms, as the fixed-point path sees them.
            for (int k = 0; k < 3; ++k) {
                un[k] = uv.q[k];
                bn[k] = ownVertex.q[k];
            }
            const double lu = Length(un), lb = Length(bn);
            for (int k = 0; k < 3; ++k) {
                un[k] /= lu;
                bn[k] /= lb;
            }
        }
        double axis[3];
        Cross(un, bn, axis);
        const double s = Length(axis);
        // s is the sine of the angle between the body and its point on the stored conic. Beyond
        // one degree divided by the zoom, turning the curve is not enough and the conic is fitted
        // again.
        if (s > 0.017453292519943278 / zoom) {
            // Clearing LastPoint makes the call do a full fit. It also sets Reproject, so it has
            // to come before the refresh further down.
            r.LastPoint = 0;
            ComputeOrbitTrack(static_cast<int16_t>(i));
            ownVertex = FromVector(b, Wrap(std::atan2(Dot(r.NormalAxis, rel), Dot(r.PeriapsisAxis, rel))), 2);
        } else if (s > 0.001745329251994328 / zoom) {
            // Turn the whole curve so that its point at the body's anomaly meets the body.
            for (double& c : axis) c /= s;
            // un, w and axis form an orthonormal frame. Its first axis goes to ct * un + st * w,
            // which is bn, so T carries the conic's point onto the body's direction.
            double w[3];
            Cross(axis, un, w);
            const double ct = Dot(un, bn), st = Dot(w, bn);
            Matrix3 M{{un[0], un[1], un[2], w[0], w[1], w[2], axis[0], axis[1], axis[2]}};
            Matrix3 Rz{{ct, -st, 0, st, ct, 0, 0, 0, 1}};
            const Matrix3 T = MatMul(Transpose(M), MatMul(Rz, M));
            Matrix3 S, E;
            std::memcpy(S.m, f.s, sizeof S.m);
            std::memcpy(E.m, f.e, sizeof E.m);
            // T stands on the right, so a direction is turned first and then taken into the screen
            // or map frame.
            const Matrix3 ST = MatMul(S, T), ET = MatMul(E, T);
            std::memcpy(f.s, ST.m, sizeof f.s);
            std::memcpy(f.e, ET.m, sizeof f.e);
            // The fixed-point matrices get the same turn, taken from the unturned base, so that
            // both projection paths agree.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col) {
                    double s16 = 0, e16 = 0;
                    for (int k = 0; k < 3; ++k) {
                        s16 += base.s16[3 * row + k] * T.m[3 * k + col];
                        e16 += base.e16[3 * row + k] * T.m[3 * k + col];
                    }
                    f.s16[3 * row + col] = static_cast<int16_t>(s16);
                    f.e16[3 * row + col] = static_cast<int16_t>(e16);
                }
            // The vertex goes back to the conic's point, since the turned matrices already carry
            // it to the body. Keeping the body's own direction would apply the turn twice.
            ownVertex = FromVector(u, nu, 2);
        }
    }
    // Done only here, after the last step that can raise the flag.
    if (r.Reproject) {
        r.Reproject = 0;
        Reproject(r, n);
    }
    // Colour and brightness reference.
    uint16_t hsv[3] = {0, 0, 0};
    if (!special && PaletteQuads) {
        const RGBQUAD c = PaletteQuads[BodyColourIndex[i]];
        const uint16_t rgb[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
        Rgb8ToHsv16(rgb, hsv);
    }
    // From body 12 on the hue walks in steps of 27 through 34 places: body 12 takes 27/34, or
    // 52042, and body 13 takes 20/34, or 38550. As 27 and 34 share no factor, bodies 12 to 45 all
    // get different hues.
    if (special) hsv[0] = SpecialHue(i);
    else if (i >= 12) hsv[0] = static_cast<uint16_t>(((27 * (i - 11)) % 34) / 34.0 * 65535);
    double reference = dc;
    // Seen from the central body its own distance is no useful measure, so the middle of the
    // nearest and farthest points is used. This needs the refreshed distances.
    if (OnOwnBody() && Sky->Server.CentreObject - 1 == C) {
        double lo = r.Points[0].Distance, hi = lo;
        for (int k = 1; k < n; ++k) {
            lo = std::min(lo, r.Points[k].Distance);
            hi = std::max(hi, r.Points[k].Distance);
        }
        reference = (lo + hi) / 2;
    }
    // Written as a negation so that NaN is caught as well as zero; pieces are coloured by dividing
    // by this value.
    if (!(reference > 0)) reference = 1e-14;
    // The walk, through the body's own vertex.
    long jb = static_cast<long>(std::trunc(Wrap(nu - r.StartAnomaly) * (n - 1) / kTwoPi + 0.5));
    if (jb >= n - 1) jb = 0;
    auto vertexAt = [&](int idx) {
        // The body's exact place replaces the nearest sample, so the line runs through the body.
        // When that is sample 0, the last sample is replaced too and the curve stays closed.
        if (!special && (idx == jb || (jb == 0 && idx == n - 1))) return ownVertex;
        const OrbitPoint& p = r.Points[idx];
        Vertex v{};
        std::memcpy(v.unit, p.Unit, sizeof v.unit);
        std::memcpy(v.q, p.Direction, sizeof v.q);
        v.distance = p.Distance;
        v.nu = p.TrueAnomaly;
        v.role = 1;
        return v;
    };
    const bool limbs = !special && (Sky->View.Projection == 1 || Sky->View.Projection == 2);
    const bool nearlyParabolic = r.Eccentricity > 0.999999;
    Vertex prev{};
    Projected pp{};
    bool prevVisible = false;
    double pdx = 0, pdy = 0;
    PieceRule rule{static_cast<int16_t>(special ? -1 : i), C, nullptr};
    // The two passes before k = 1 draw nothing. They start at the last sample but one and run to
    // sample 0, which gives the first drawn piece a preceding direction to measure its turn
    // against.
    for (int k = -1; k <= n - 1; ++k) {
        const Vertex cur = vertexAt(k < 0 ? n - 1 + k : k);
        const Projected cp = Project(f, cur);
        if (k < 0) {
            prev = cur;
            pp = cp;
            continue;
        }
        Projected a = pp, e = cp;
        Vertex va = prev, ve = cur;
        bool crossed = false;
        // One end lies clearly behind the limb and the other clearly in front, so the piece is cut
        // at the limb instead of being rejected whole.
        if (limbs && ((a.z < -f.threshold && e.z > f.threshold) || (e.z < -f.threshold && a.z > f.threshold))) {
            const Matrix3 rot = [&] {
                Matrix3 m;
                std::memcpy(m.m, f.s, sizeof m.m);
                return m;
            }();
            const Vector3 ra3 = MatVec(rot, {va.unit[0] * va.distance, va.unit[1] * va.distance, va.unit[2] * va.distance});
            const Vector3 re3 = MatVec(rot, {ve.unit[0] * ve.distance, ve.unit[1] * ve.distance, ve.unit[2] * ve.distance});
            // Fraction of the straight line in space at which depth reaches zero: depths 3 and -1
            // give 0.75. The ends have opposite signs, so the divisor is not zero.
            const double t = ra3.z / (ra3.z - re3.z);
            double x = ra3.x + t * (re3.x - ra3.x), y = ra3.y + t * (re3.y - ra3.y);
            const double l = std::hypot(x, y);
            x /= l;
            y /= l;
            // The fixed-point path draws its sphere with the scaled integer radius, and the limb
            // point must lie on that same circle.
            const double R = f.precise ? Sky->ZoomRadius : Sky->ScreenScale * 32767.0 / (1 << Sky->ScreenScaleShift);
            Projected limb{static_cast<int32_t>(RasterContext.CentreX - R * x),
                           static_cast<int32_t>(RasterContext.CentreY - R * y),
                           va.distance + t * (ve.distance - va.distance), 0};
            // The hidden end gives way to the limb point. Its depth of 0 lies in the limb band, so
            // Visible accepts the shortened piece.
            if (a.z < -f.threshold) a = limb;
            else e = limb;
            crossed = true;
        }
        bool visible = Visible(a, e, f);
        // Near or past the direction in which the orbit runs off to infinity the samples have no
        // usable place, so pieces touching them are left out.
        if (nearlyParabolic && (1 + r.Eccentricity * std::cos(va.nu) < 0.0001 ||
                                1 + r.Eccentricity * std::cos(ve.nu) < 0.0001)) {
            visible = false;
            prevVisible = false;
        }
        const double dx = static_cast<double>(e.x) - a.x, dy = static_cast<double>(e.y) - a.y;
        int inner = 0;
        const bool mercator = Sky->View.Projection == 3;
        // Outside projection 3 the turn is trusted only if this piece and the one before it are
        // visible. A piece cut at the limb is not refined, since its end is no longer the sample
        // at that anomaly.
        if (!special && !(!mercator && (!visible || !prevVisible)) && !crossed)
            inner = k >= 1 ? RefinementPoints(pdx, pdy, dx, dy) : 0;
        if (k >= 1 && visible) {
            const bool endsOwn = ve.role == 2, startsOwn = va.role == 2;
            if (inner == 0) {
                DrawPiece(a, e, hsv[0], reference, list, count, rule, endsOwn ? &a : startsOwn ? &e : nullptr);
            } else {
                // Brings the two anomalies onto one branch so that interpolation takes the short
                // way. From 350 to 10 degrees the start becomes -10, the middle is 0, and a
                // negative result has a turn added.
                double n0 = va.nu, n1 = ve.nu;
                if (n1 - n0 > M_PI) n1 -= kTwoPi;
                else if (n1 - n0 < -M_PI) n0 -= kTwoPi;
                Projected from = a;
                for (int j = 1; j <= inner + 1; ++j) {
                    // The last part ends exactly on the vertex already projected, so the refined
                    // piece joins the next one without a gap.
                    Projected to = e;
                    bool last = j == inner + 1;
                    if (!last) {
                        const double t = static_cast<double>(j) / (inner + 1);
                        double nt = (1 - t) * n0 + t * n1;
                        if (nt < 0) nt += kTwoPi;
                        double v[3];
                        ConicPoint(r, nt, v);
                        to = Project(f, FromVector(v, nt, 0));
                    }
                    if (Visible(from, to, f)) {
                        const Projected* beside = nullptr;
                        if (last && endsOwn) beside = &from;
                        else if (j == 1 && startsOwn && inner == 0) beside = &to;
                        DrawPiece(from, to, hsv[0], reference, list, count, rule, beside);
                    }
                    from = to;
                }
            }
        }
        prevVisible = visible;
        pdx = dx;
        pdy = dy;
        // The uncut vertex is carried on, not the limb point, so the next piece can find its own
        // crossing.
        prev = cur;
        pp = cp;
    }
}

}  // namespace

// Number of extra points for a piece, one for each full 5 degrees by which the curve turns on the
// screen. A turn of 12 degrees gives 2; pieces under 5 pixels get none.
int RefinementPoints(double dxPrev, double dyPrev, double dx, double dy) {
    if (std::trunc(std::hypot(dx, dy)) < 5) return 0;
    // Without a previous segment the turn counts as 4.5 degrees: no inner point.
    double turn = 0.9 * kFiveDegrees;
    if ((dx != 0 || dy != 0) && (dxPrev != 0 || dyPrev != 0))
        turn = std::fabs(std::atan2(dxPrev * dy - dyPrev * dx, dxPrev * dx + dyPrev * dy));
    return static_cast<int>(turn / kFiveDegrees);
}

OrbitTrackRecord* OrbitTracks() { return static_cast<OrbitTrackRecord*>(OrbitTrackTable.Data); }

// Gives each object a cleared record with its directions marked stale, and returns 0 when the
// table cannot be had. Point blocks are reset without being freed, so an existing set must go
// through FreeOrbitTracks first.
int AllocOrbitTracks() {
    if (!AllocBlock(&OrbitTrackTable, 2, kOrbitObjects * sizeof(OrbitTrackRecord), 1) || !OrbitTrackTable.Data)
        return 0;
    for (int i = 0; i < kOrbitObjects; ++i) {
        OrbitTracks()[i] = {};
        OrbitTracks()[i].Reproject = 1;
        OrbitPointBlocks[i] = {};
    }
    return 1;
}

void FreeOrbitTracks() {
    // The points go first, because ReleasePoints writes to records that live in the table.
    if (OrbitTracks())
        for (int i = 0; i < kOrbitObjects; ++i) ReleasePoints(i);
    FreeBlock(&OrbitTrackTable);
    OrbitTrackTable = {};
}

// Fits the conic and samples it, or returns at once if the stored samples still hold. False means
// the points could not be allocated; a slot without an orbit still returns true.
bool ComputeOrbitTrack(int16_t i) {
    OrbitTrackRecord& r = OrbitTracks()[i];
    const int n = OrbitPointCount();
    if (!r.Points) {
        r.LastPoint = 0;
        if (!AllocBlock(&OrbitPointBlocks[i], 2, n * sizeof(OrbitPoint), 1) || !OrbitPointBlocks[i].Data) {
            OrbitPointBlocks[i] = {};
            ReportSkyError(1005, 0);
            return false;
        }
        r.Points = static_cast<OrbitPoint*>(OrbitPointBlocks[i].Data);
    }
    ServerSettings& s = Sky->Server;
    // The fit is kept for 100 periods: a satellite with a 10-day period is fitted again once the
    // date is more than 1000 days away, forwards or backwards.
    if (r.LastPoint != 0 && i < 46 && std::fabs(static_cast<double>(s.JDDay) - r.EpochDay) > 100 * StoredPeriod(i))
        r.LastPoint = 0;
    if (i >= 46) r.LastPoint = 0;
    if (r.LastPoint != 0) return true;
    r.LastPoint = 1;
    const int16_t C = CentralOf(i);
    if (C < 0) return true;
    if (i < 46) {
        // The position server fills this body's record with its position and velocity.
        double scratch[9];
        InitTransformationMatrix(Sky->CentreAzimuth, Sky->CentreAltitude, scratch, &Sky->Server);
        // The request flags are shared with the rest of the program. They are saved, narrowed to
        // this one body for the PrepareBodies call and put back, or later computations would cover
        // this body alone.
        int16_t flags[46], flags2[46];
        std::memcpy(flags, s.ComputeFlags, sizeof flags);
        std::memcpy(flags2, s.BodyFlags2, sizeof flags2);
        std::memset(s.ComputeFlags, 0, sizeof flags);
        std::memset(s.BodyFlags2, 0, sizeof flags2);
        s.ComputeFlags[i] = s.BodyFlags2[i] = 1;
        PrepareBodies();
        std::memcpy(s.ComputeFlags, flags, sizeof flags);
        std::memcpy(s.BodyFlags2, flags2, sizeof flags2);
    }
    r.EpochDay = s.JDDay;
    r.EpochFraction = s.JDFraction;
    double pos[3], vel[3], h[3];
    Get(PlanetsCoords[i].ownPosition, pos);
    Get(PlanetsCoords[i].eclipticVelocity, vel);
    // The cross product of position and velocity is normal to the orbit's plane, and its squared
    // length over the gravity gives the semi-latus rectum.
    Cross(pos, vel, h);
    const double gm = GetPlanetGravity(C);
    const double hl = Length(h);
    r.SemiLatusRectum = hl * hl / gm;
    double u[3] = {1, 0, 0};
    const double rl = Length(pos);
    if (rl == 0) MessageBeep(0);
    else
        for (int k = 0; k < 3; ++k) u[k] = pos[k] / rl;
    double P[3];
    // Velocity cross h, less gravity times the unit position, points to the periapsis, and its
    // length over the gravity is the eccentricity. For a circle it vanishes, so the body's own
    // direction serves as the axis.
    Cross(vel, h, P);
    for (int k = 0; k < 3; ++k) P[k] -= gm * u[k];
    const double pl = Length(P);
    r.Eccentricity = pl / gm;
    for (int k = 0; k < 3; ++k) r.PeriapsisAxis[k] = pl <= 1e-20 ? u[k] : P[k] / pl;
    double Q[3];
    // Motion straight along the radius defines no plane. A perpendicular to the periapsis axis is
    // made up from the z axis, or along x if the two are parallel.
    if (hl == 0) {
        MessageBeep(0);
        const double z[3] = {0, 0, 1};
        Cross(z, r.PeriapsisAxis, Q);
        const double ql = Length(Q);
        if (ql == 0) {
            Q[0] = -r.PeriapsisAxis[2];
            Q[1] = Q[2] = 0;
        } else {
            for (double& c : Q) c /= ql;
        }
    } else {
        const double hn[3] = {h[0] / hl, h[1] / hl, h[2] / hl};
        // Completes a right-handed set, so the true anomaly grows in the direction of motion.
        Cross(hn, r.PeriapsisAxis, Q);
    }
    std::memcpy(r.NormalAxis, Q, sizeof Q);
    // Sampling starts at the body's present anomaly, which puts sample 0 on the body.
    r.StartAnomaly = Wrap(std::atan2(Dot(u, Q), Dot(u, r.PeriapsisAxis)));
    const double step = kTwoPi / (n - 1);
    double cs = std::cos(r.StartAnomaly), sn = std::sin(r.StartAnomaly);
    const double cstep = std::cos(step), sstep = std::sin(step);
    for (int k = 0; k < n; ++k) {
        if (k > 0) {
            // Advances sine and cosine by the angle-sum formulas instead of calling them for each
            // point. The new cosine waits in c2 because the sine still needs the old one.
            const double c2 = cs * cstep - sn * sstep;
            sn = sn * cstep + cs * sstep;
            cs = c2;
        }
        OrbitPoint& p = r.Points[k];
        p.TrueAnomaly = Wrap(r.StartAnomaly + k * step);
        const double den = 1 + r.Eccentricity * cs;
        const double radius = den <= 1e-12 ? r.SemiLatusRectum / 1e-12 : r.SemiLatusRectum / den;
        for (int c = 0; c < 3; ++c) p.OffsetFromCentre[c] = (r.PeriapsisAxis[c] * cs + r.NormalAxis[c] * sn) * radius;
        // Ends at the count less one, which is nonzero and so marks the samples as computed.
        r.LastPoint = static_cast<int16_t>(k);
    }
    if (C == kSunIndex) std::memset(r.CentralPosition, 0, sizeof r.CentralPosition);
    else Get(PlanetsCoords[C].ownPosition, r.CentralPosition);
    // Recorded so that DrawOne can tell when the centre or the viewpoint has changed since.
    r.CentreType = s.CentreType;
    r.CentreObject = s.CentreObject;
    Get(PlanetsCoords[i].observerPosition, r.Viewpoint);
    r.Reproject = 1;
    return true;
}

void DrawOrbits(FixAngle viewLongitude, FixAngle viewLatitude) {
    if (!OrbitTracks()) return;
    const SkyViewPart& v = Sky->View;
    const ServerSettings& server = Sky->Server;
    const bool planets = v.ShowPlanets && v.ShowPlanetOrbits;
    const bool satellites = v.ShowSatellites && v.ShowSatelliteOrbits;
    const bool specials = v.SpecialObjectsPresent && v.SpecialObjectOrbits && SpecialObjectSlots();
    bool selected[kOrbitObjects] = {};
    // Indices 0 to 10 follow the planet switches and 11 to 45 the satellite switches. A body must
    // also have a nonzero image level and its own orbit switched on.
    for (int i = 0; i < 46; ++i)
        selected[i] = (i < 11 ? planets : satellites) && v.BodyImageLevel[i] && v.BodyOrbitShown[i];
    for (int s = 0; s < kSpecialSlots; ++s) selected[46 + s] = specials && v.SpecialSlotShown[s] && v.SpecialSlotOrbit[s];
    // The orbit of the body the observer stands on is left out.
    const int own = server.CentreObject - 1;
    if (OnOwnBody() && own >= 0 && own < kOrbitObjects) selected[own] = false;
    // Centre types 2 to 4 stand for special objects of kinds 5 to 7; the slot of the one at the
    // centre is looked up and dropped in the same way.
    if (server.CentreType >= 2 && server.CentreType <= 4 && SpecialObjectSlots()) {
        uint16_t slot;
        const int16_t kind = static_cast<int16_t>(server.CentreType + 3);
        if (FindSpecialObject(kind, server.CentreObject - 1, &slot) && slot < kSpecialSlots) selected[46 + slot] = false;
    }
    selected[kSunIndex] = false;
    // Runs before the early return, so switching all orbits off also gives their memory back.
    for (int i = 0; i < kOrbitObjects; ++i)
        if (!selected[i] && OrbitTracks()[i].Points) ReleasePoints(i);
    if (!planets && !satellites && !specials) return;
    View f{};
    Occluder list[kMaxOccluders];
    const int16_t count = BuildOccluderList(3, list);
    BuildEclipticMatrices(f.s16, f.e16, f.s, f.e);
    f.lon = viewLongitude;
    f.lat = viewLatitude;
    // A double: the integer zoom factor is 0 below one screen width and would cull everything.
    const double zoom = static_cast<double>(Sky->ZoomRadius) / ScreenWidth;
    // At a radius of 10000 pixels one Q15 step is already about 0.3 pixel, so high zoom needs the
    // double path.
    f.precise = zoom >= 10.0;
    f.threshold = f.precise ? 0.0003051850947599719 : 10;
    double fx = M_PI, fy = M_PI;
    GetFieldOfView(&fx, &fy);
    // Angle from the view centre to a corner, by the cosine rule for a right-angled spherical
    // triangle: a field of 90 by 60 degrees gives about 52.
    const double corner = std::acos(std::cos(fx / 2) * std::cos(fy / 2));
    const double centre[3] = {std::cos(Sky->CentreDec) * std::cos(Sky->CentreRA),
                              std::cos(Sky->CentreDec) * std::sin(Sky->CentreRA), std::sin(Sky->CentreDec)};
    // The range is one unbroken span. With planets and special objects on but satellites off it
    // still passes over 11 to 45, and the selected test skips them.
    const int first = planets ? 0 : satellites ? 11 : 46;
    const int last = specials ? kOrbitObjects : satellites ? 46 : 11;
    // Taken before the loop so that a change during DrawOne shows. After a disposal the track
    // table may no longer be touched, so the loop ends at once.
    const uint32_t disposals = DisposalCount;
    for (int i = first; i < last; ++i) {
        if (!selected[i]) continue;
        DrawOne(i, f, list, count, zoom, corner, centre);
        if (DisposalCount != disposals) return;  // the host disposed the library on an error
    }
}

}  // namespace sky
