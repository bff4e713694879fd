/*
 * Decides whether two clumps intersect by cutting the edges of one's polygons with the planes of
 * the other's, in world coordinates, and answers station queries with that. A test narrows to the
 * overlap of the two bounding boxes, keeps the polygons that reach it, then compares them pairwise
 * or through a grid until a hit is accepted. Wrappers repeat this over clumps and their children,
 * and the station queries repeat it over the nodes of a docking tree. Test state, filter, docking
 * point and hit list are module-level, so tests must not nest or run on two threads.
 */
#include "station/collision.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace station {
namespace {

// ---- Test state --------------------------------------------------------------------------

struct TestState {
    bool hit = false;
    // Hits that passed the filter. While it is 0, each new candidate overwrites the stored polygon
    // and segment; the first accepted one freezes them.
    int32_t accepted = 0;
    RwV3d hitPoint{0, 0, 0};
    int32_t polygonCount = 0;
    RwV3d polygon[kMaxCollisionPolygonVertices];
    RwV3d segment[2];
    // Null accepts every hit. It outlives a single clump test, so whoever sets it must clear it
    // again before other tests run.
    HitFilter filter = nullptr;
};
TestState test;

// Gates CollidesWithStation and StationHitQuery, which report no hit while it is false; the clump
// and module tests do not look at it.
bool collisionSwitch = true;
RwV3d hitList[kHitListSize];
int32_t hitCount = 0;
// Held here because a HitFilter receives nothing but the hit point; SetDockingFilter must fill it
// before DockingPointFilter is used.
RwV3d dockingPoint{0, 0, 0};

constexpr int32_t kChainTable = 64;
// Filled by MatchClumpChains and read by CorrespondingClump. These are borrowed pointers, so they
// go stale when a clump of either chain is destroyed.
RwClump* chains[2][kChainTable];
int32_t chainLengths[2] = {0, 0};
float dockingTolerance = 0.1f;

// One clump's share of a test: its world vertices and the polygons kept by the broad phase.
struct ClumpWork {
    // Borrowed from the caller; the matrix is made and destroyed by TestClumps, and the arrays
    // below point into its single block.
    RwClump* clump = nullptr;
    RwMatrix4d* world = nullptr;
    int32_t vertexCount = 0;
    RwV3d* vertices = nullptr;  // vertex number k at k - 1
    int32_t polygonCount = 0;
    // Entries in use in polygons, boxes and normals, which share one index. They have room for
    // polygonCount entries, so kept cannot outgrow them while each polygon is visited once.
    int32_t kept = 0;
    RwPolygon3d** polygons = nullptr;
    CollisionBox* boxes = nullptr;
    RwV3d* normals = nullptr;
    CollisionBox overlap;
    // Set by CollectPolygon, since stopping the engine's iteration by itself does not tell the
    // caller why it stopped.
    bool failed = false;
};

// Scratch of one test: a polygon's vertex numbers and world vertices.
struct Scratch {
    RwInt32 numbers[2][kMaxCollisionPolygonVertices];
    RwV3d points[2][kMaxCollisionPolygonVertices];
};

float Axis(const RwV3d& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// x when |x| beats both others; y when |y| is at least |x| and beats |z|; otherwise z.
int DominantAxis(const RwV3d& v) {
    float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax > ay && ax > az) return 0;
    if (ay >= ax && ay > az) return 1;
    return 2;
}

RwV3d Sub(const RwV3d& a, const RwV3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const RwV3d& a, const RwV3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Records the candidate before asking the filter, so that GetCollisionPoints can still describe a
// rejected hit when none is accepted. The vertex count must not exceed the polygon array;
// PolygonVertices has checked that.
void AcceptHit(const RwV3d& x, const RwV3d* vertices, int32_t count, const RwV3d& p, const RwV3d& q) {
    if (test.accepted == 0) {
        test.polygonCount = count;
        std::memcpy(test.polygon, vertices, sizeof(RwV3d) * static_cast<size_t>(count));
        test.segment[0] = p;
        test.segment[1] = q;
    }
    if (test.filter && !test.filter(x)) return;
    // A polygon pair may yield several hits, because its edge loops run on after the first; only
    // the first accepted point is kept.
    if (test.accepted == 0) test.hitPoint = x;
    test.hit = true;
    ++test.accepted;
}

// The edge P-Q against a convex polygon of normal N.
void TestSegmentPolygon(const RwV3d& p, const RwV3d& q, const RwV3d& n, const RwV3d* v, int32_t count) {
    RwV3d d = Sub(q, p);
    float length = std::sqrt(Dot(d, d));
    if (length > 0) d = {d.x / length, d.y / length, d.z / length};
    float nd = Dot(n, d);
    // Zero when the edge runs parallel to the plane and also when it has no length, because d then
    // stays zero. Either way there is no single crossing point, and the division below would fail.
    if (nd == 0) return;
    // The distance along d from p to the plane. The length of n cancels between numerator and
    // denominator, so a normal scaled by the clump's matrix works as well.
    float t = Dot(n, Sub(v[0], p)) / nd;
    RwV3d x{p.x + t * d.x, p.y + t * d.y, p.z + t * d.z};
    // Comparing on the axis where the edge extends furthest loses the least precision. An edge
    // from x = 2 to x = 6 crossing at x = 7 is dropped here.
    int along = DominantAxis(d);
    float xa = Axis(x, along), pa = Axis(p, along), qa = Axis(q, along);
    if (xa < std::fmin(pa, qa) || xa > std::fmax(pa, qa)) return;
    // Dropping the normal's largest axis gives the projection in which the polygon cannot collapse
    // to a line. A normal along z leaves u = x and v = y; one along x leaves u = z and v = y.
    int across = DominantAxis(n);
    int uAxis = across == 0 ? 2 : 0, vAxis = across == 1 ? 2 : 1;
    // Up to three edges are examined and each adds at most two values, hence six.
    float intercepts[6];
    int found = 0, edges = 0;
    // The line through x with constant u crosses a convex polygon at two places. A corner on that
    // line is met by two edges with the same value, so a third edge is needed to reach the other
    // side.
    for (int32_t k = 0; k < count && edges < 3; ++k) {
        int32_t prev = k == 0 ? count - 1 : k - 1;
        float uk = Axis(v[k], uAxis) - Axis(x, uAxis), up = Axis(v[prev], uAxis) - Axis(x, uAxis);
        // Coordinates are relative to x, so equal signs mean both ends are on the same side of the
        // line. A zero, an end exactly on the line, still counts as a crossing.
        if (uk * up > 0) continue;
        float vk = Axis(v[k], vAxis) - Axis(x, vAxis), vp = Axis(v[prev], vAxis) - Axis(x, vAxis);
        ++edges;
        // The product above was not positive, so equal values are both 0: the edge lies on the
        // line and contributes both its ends.
        if (uk == up) {
            intercepts[found++] = vp;
            intercepts[found++] = vk;
        } else {
            // Linear interpolation to u = 0. With up = -1, uk = 3, vp = 2 and vk = 6 it gives 2 +
            // 1 * 4 / 4 = 3.
            intercepts[found++] = vp - up * (vk - vp) / (uk - up);
        }
    }
    bool low = false, high = false;
    for (int i = 0; i < found; ++i) {
        low = low || intercepts[i] <= 0;
        high = high || intercepts[i] >= 0;
    }
    // The point is inside when crossings lie on both sides of it in v. A crossing at exactly 0
    // satisfies both tests, which makes the border count.
    if (low && high) AcceptHit(x, v, count, p, q);
}

// The kept polygon's world vertices into `out`; its count, or -1 when a query failed.
int32_t PolygonVertices(const ClumpWork& w, int32_t i, RwInt32* numbers, RwV3d* out) {
    RwInt32 count = RwGetPolygonVertices(w.polygons[i], numbers, kMaxCollisionPolygonVertices);
    if (count < 1 || count > kMaxCollisionPolygonVertices) return -1;
    for (RwInt32 k = 0; k < count; ++k) {
        // Engine vertex numbers start at 1, while the array starts at 0.
        if (numbers[k] < 1 || numbers[k] > w.vertexCount) return -1;
        out[k] = w.vertices[numbers[k] - 1];
    }
    return count;
}

// Each polygon's edges against the other, both ways.
void TestPolygonPair(const ClumpWork& pw, int32_t p, const ClumpWork& qw, int32_t q, Scratch& s) {
    if (!BoxesOverlap(pw.boxes[p], qw.boxes[q])) return;
    int32_t np = PolygonVertices(pw, p, s.numbers[0], s.points[0]);
    int32_t nq = PolygonVertices(qw, q, s.numbers[1], s.points[1]);
    if (np < 0 || nq < 0) return;  // read once already by the broad phase
    const RwV3d* vp = s.points[0];
    const RwV3d* vq = s.points[1];
    // The edge for k = 0 joins the last vertex to the first and so closes the outline.
    for (int32_t k = 0; k < nq; ++k)
        TestSegmentPolygon(vq[k == 0 ? nq - 1 : k - 1], vq[k], pw.normals[p], vp, np);
    for (int32_t k = 0; k < np; ++k)
        TestSegmentPolygon(vp[k == 0 ? np - 1 : k - 1], vp[k], qw.normals[q], vq, nq);
}

// Needs at least one point, because the box starts from points[0]; CollectPolygon passes over
// polygons without vertices before calling it.
CollisionBox BoxOf(const RwV3d* points, int32_t count) {
    CollisionBox box{points[0], points[0]};
    for (int32_t i = 1; i < count; ++i) {
        box.min = {std::fmin(box.min.x, points[i].x), std::fmin(box.min.y, points[i].y), std::fmin(box.min.z, points[i].z)};
        box.max = {std::fmax(box.max.x, points[i].x), std::fmax(box.max.y, points[i].y), std::fmax(box.max.z, points[i].z)};
    }
    return box;
}

struct Collecting {
    ClumpWork* work;
    Scratch* scratch;
};

// Callback for the engine's polygon iteration: returning the polygon continues, returning null
// ends it. Polygons outside the overlap box are passed over, since they cannot take part in a hit.
// It relies on the world vertices being complete already.
RwPolygon3d* CollectPolygon(RwPolygon3d* polygon, void* data) {
    auto* c = static_cast<Collecting*>(data);
    ClumpWork& w = *c->work;
    RwInt32 count = RwGetPolygonVertices(polygon, c->scratch->numbers[0], kMaxCollisionPolygonVertices);
    if (count == 0) return polygon;
    if (count < 0 || count > kMaxCollisionPolygonVertices) {
        w.failed = true;
        return nullptr;
    }
    RwV3d* points = c->scratch->points[0];
    for (RwInt32 k = 0; k < count; ++k) {
        RwInt32 number = c->scratch->numbers[0][k];
        if (number < 1 || number > w.vertexCount) {
            w.failed = true;
            return nullptr;
        }
        points[k] = w.vertices[number - 1];
    }
    CollisionBox box = BoxOf(points, count);
    if (!BoxesOverlap(box, w.overlap)) return polygon;
    RwV3d normal{0, 0, 0};
    if (!RwGetPolygonNormal(polygon, &normal)) {
        w.failed = true;
        return nullptr;
    }
    // A vector transform leaves out the matrix's translation, which would otherwise turn the
    // direction into a position.
    RwTransformVector(&normal, w.world);
    w.polygons[w.kept] = polygon;
    w.boxes[w.kept] = box;
    w.normals[w.kept] = normal;
    ++w.kept;
    return polygon;
}

// World vertices and kept polygons of one clump; false when a query failed.
bool Collect(ClumpWork& w, Scratch& scratch) {
    if (!RwGetClumpLTM(w.clump, w.world)) return false;
    for (int32_t i = 0; i < w.vertexCount; ++i) {
        if (!RwGetClumpVertex(w.clump, i + 1, &w.vertices[i])) return false;
        RwTransformPoint(&w.vertices[i], w.world);
    }
    Collecting c{&w, &scratch};
    if (w.polygonCount > 0 && !RwForAllPolygonsInClump(w.clump, CollectPolygon, &c)) w.failed = true;
    return !w.failed;
}

// ---- The grid over the larger list ---------------------------------------------------

struct GridEntry {
    int32_t polygon;
    GridEntry* next;
};

struct GridCell {
    int32_t count;
    GridEntry* first;
    GridEntry* last;
};

// Owns the cell array and the entry pools, and frees both on every way out of GridSearch,
// including the early error returns.
struct Grid {
    RwV3d origin;
    double inverse[3];
    int64_t cells[3];
    GridCell* cell = nullptr;
    // Entry pools: the first of 2n entries, then up to 11 more of n, n, 2n, 4n, ...
    GridEntry* pools[12] = {};
    int64_t poolSize[12] = {};
    int32_t poolCount = 0;
    int64_t used = 0;  // in the last pool
    int64_t n = 0;

    ~Grid() {
        std::free(cell);
        for (GridEntry* p : pools) std::free(p);
    }

    // Adds a pool when the last is full instead of resizing it, because cells hold pointers to
    // existing entries. For n = 20 the pools hold 40, 20, 20, 40, 80 and so on; null when the
    // twelfth is used up or memory is short.
    GridEntry* NewEntry() {
        if (poolCount == 0 || used == poolSize[poolCount - 1]) {
            if (poolCount == 12) return nullptr;
            int64_t size = poolCount == 0 ? 2 * n : poolCount <= 2 ? n : n << (poolCount - 2);
            pools[poolCount] = static_cast<GridEntry*>(std::malloc(sizeof(GridEntry) * static_cast<size_t>(size)));
            if (!pools[poolCount]) return nullptr;
            poolSize[poolCount++] = size;
            used = 0;
        }
        return &pools[poolCount - 1][used++];
    }
};

struct CellRange {
    int64_t low[3], high[3];
    bool empty;
};

// A flat box has no cells across: its scaled offsets are no numbers there.
CellRange GridCellRange(const Grid& g, const CollisionBox& box) {
    CellRange r{};
    r.empty = false;
    for (int a = 0; a < 3; ++a) {
        double lowEdge = (static_cast<double>(Axis(box.min, a)) - Axis(g.origin, a)) * g.inverse[a] - 0.001;
        double highEdge = (static_cast<double>(Axis(box.max, a)) - Axis(g.origin, a)) * g.inverse[a] + 0.001;
        if (!std::isfinite(g.inverse[a]) || !std::isfinite(lowEdge) || !std::isfinite(highEdge)) {
            r.empty = true;
            return r;
        }
        // Truncated towards zero, as the indices are; the bounds keep them within 64 bits.
        double count = static_cast<double>(g.cells[a]);
        // A box beyond the grid's end gets low = cells and high = cells - 1, and one before its
        // start gets high = -1; both come out as empty below.
        r.low[a] = lowEdge < 0 ? 0 : lowEdge >= count ? g.cells[a] : static_cast<int64_t>(lowEdge);
        r.high[a] = highEdge >= count ? g.cells[a] - 1 : highEdge <= -1 ? -1 : static_cast<int64_t>(highEdge);
        if (r.high[a] < r.low[a]) r.empty = true;
    }
    return r;
}

// Cell counts aiming at n / 2 to n cells over the overlap box.
void SizeGrid(const CollisionBox& box, int64_t n, int64_t cells[3]) {
    double extent[3] = {static_cast<double>(box.max.x) - box.min.x, static_cast<double>(box.max.y) - box.min.y,
                        static_cast<double>(box.max.z) - box.min.z};
    double volume = 1;
    bool any = false;
    for (double e : extent)
        if (e > 0) {
            volume *= e;
            any = true;
        }
    // Flat axes are left out of the volume so that it does not become 0; 1 stands in when no axis
    // has any extent.
    if (!any || volume == 0) volume = 1;
    // Cells per unit of length, from k cubed times volume = n. Extents of 8, 4 and 2 with n = 64
    // give k = 1 and so 8, 4 and 2 cells.
    double k = std::cbrt(static_cast<double>(n) / volume);
    constexpr double kMaxCells = 1 << 20;  // an axis; keeps the product within 64 bits
    for (int a = 0; a < 3; ++a) cells[a] = static_cast<int64_t>(std::fmin(std::trunc(extent[a] * k), kMaxCells));
    // Raising thin axes from 0 to 1 pushes the product away from n, so the other axes are rescaled
    // by n / product. After two passes the total is still approximate, and callers must size
    // memory from the final counts.
    for (int pass = 0; pass < 2; ++pass) {
        for (int a = 0; a < 3; ++a)
            if (cells[a] == 0) cells[a] = 1;
        int64_t product = cells[0] * cells[1] * cells[2];
        if (product > n || product < n / 2)
            for (int a = 0; a < 3; ++a)
                if (cells[a] > 1)
                    cells[a] = static_cast<int64_t>(std::trunc(static_cast<double>(n) / static_cast<double>(product) *
                                                               static_cast<double>(cells[a])));
    }
    // A count that came out 0 would leave every polygon out of the grid.
    for (int a = 0; a < 3; ++a)
        if (cells[a] == 0) cells[a] = 1;
}

// Files the longer list's polygons into cells, then tests each polygon of the shorter list against
// those sharing a cell with it. A pair that shares several cells may be tested more than once,
// which does not change the answer.
int32_t GridSearch(const ClumpWork& a, const ClumpWork& b, Scratch& scratch) {
    const ClumpWork& large = a.kept >= b.kept ? a : b;
    const ClumpWork& small = a.kept >= b.kept ? b : a;
    Grid g;
    g.n = large.kept;
    SizeGrid(a.overlap, g.n, g.cells);
    g.origin = a.overlap.min;
    for (int i = 0; i < 3; ++i) {
        double extent = static_cast<double>(Axis(a.overlap.max, i)) - Axis(a.overlap.min, i);
        g.inverse[i] = extent > 0 ? static_cast<double>(g.cells[i]) / extent : INFINITY;
    }
    uint64_t total = static_cast<uint64_t>(g.cells[0]) * static_cast<uint64_t>(g.cells[1]) * static_cast<uint64_t>(g.cells[2]);
    // Guards the byte count where size_t is narrower than the 64-bit total.
    if (total > SIZE_MAX / sizeof(GridCell)) return kCollisionGridMemory;
    // Zeroed memory makes each cell an empty list, which the insertion below relies on when it
    // checks the last pointer.
    g.cell = static_cast<GridCell*>(std::calloc(static_cast<size_t>(total), sizeof(GridCell)));
    if (!g.cell) return kCollisionGridMemory;
    auto index = [&g](int64_t x, int64_t y, int64_t z) { return (x * g.cells[1] + y) * g.cells[2] + z; };
    for (int32_t p = 0; p < large.kept; ++p) {
        CellRange r = GridCellRange(g, large.boxes[p]);
        if (r.empty) continue;
        for (int64_t x = r.low[0]; x <= r.high[0]; ++x)
            for (int64_t y = r.low[1]; y <= r.high[1]; ++y)
                for (int64_t z = r.low[2]; z <= r.high[2]; ++z) {
                    GridEntry* e = g.NewEntry();
                    if (!e) return kCollisionGridMemory;
                    *e = {p, nullptr};
                    GridCell& c = g.cell[index(x, y, z)];
                    // Appending at the tail keeps the polygons of a cell in their list order.
                    if (c.last)
                        c.last->next = e;
                    else
                        c.first = e;
                    c.last = e;
                    ++c.count;
                }
    }
    for (int32_t q = 0; q < small.kept && !test.hit; ++q) {
        CellRange r = GridCellRange(g, small.boxes[q]);
        if (r.empty) continue;
        for (int64_t x = r.low[0]; x <= r.high[0] && !test.hit; ++x)
            for (int64_t y = r.low[1]; y <= r.high[1] && !test.hit; ++y)
                for (int64_t z = r.low[2]; z <= r.high[2] && !test.hit; ++z)
                    for (GridEntry* e = g.cell[index(x, y, z)].first; e && !test.hit; e = e->next)
                        TestPolygonPair(small, q, large, e->polygon, scratch);
    }
    return kCollisionDone;
}

// The clump test, pairwise or through the grid.
int32_t TestClumps(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point, bool grid) {
    // Cleared before any early return, so a failed test does not leave the previous polygon for
    // GetCollisionPoints. The filter is left alone because the caller has set it.
    test.hit = false;
    test.accepted = 0;
    test.polygonCount = 0;
    if (!a || !b) return kCollisionQueryFailed;
    CollisionBox boxA{}, boxB{}, overlap{};
    if (!RwGetClumpWorldBBox(a, &boxA.min, &boxA.max) || !RwGetClumpWorldBBox(b, &boxB.min, &boxB.max))
        return kCollisionQueryFailed;
    if (!IntersectBoxes(boxA, boxB, overlap)) {
        hit = 0;
        return kCollisionDone;
    }
    ClumpWork w[2];
    w[0].clump = a;
    w[1].clump = b;
    // Must add up to exactly what is carved below; a new array needs its size here as well.
    size_t bytes = sizeof(Scratch);
    for (ClumpWork& c : w) {
        c.overlap = overlap;
        c.vertexCount = RwGetClumpNumVertices(c.clump);
        c.polygonCount = RwGetClumpNumPolygons(c.clump);
        if (c.vertexCount < 0 || c.polygonCount < 0) return kCollisionQueryFailed;
        bytes += sizeof(RwV3d) * static_cast<size_t>(c.vertexCount) +
                 (sizeof(RwPolygon3d*) + sizeof(CollisionBox) + sizeof(RwV3d)) * static_cast<size_t>(c.polygonCount);
    }
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (!block) return kCollisionNoMemory;
    Scratch& scratch = *new (block) Scratch;
    unsigned char* next = block + sizeof(Scratch);
    auto carve = [&next](size_t size) {
        unsigned char* p = next;
        next += size;
        return p;
    };
    // Pointers first, then the float records, so that each stays aligned.
    for (ClumpWork& c : w) c.polygons = reinterpret_cast<RwPolygon3d**>(carve(sizeof(RwPolygon3d*) * static_cast<size_t>(c.polygonCount)));
    for (ClumpWork& c : w) {
        c.vertices = reinterpret_cast<RwV3d*>(carve(sizeof(RwV3d) * static_cast<size_t>(c.vertexCount)));
        c.boxes = reinterpret_cast<CollisionBox*>(carve(sizeof(CollisionBox) * static_cast<size_t>(c.polygonCount)));
        c.normals = reinterpret_cast<RwV3d*>(carve(sizeof(RwV3d) * static_cast<size_t>(c.polygonCount)));
    }
    int32_t status = kCollisionDone;
    // From here to the free at the end errors go into status instead of returning, so the matrices
    // and the block are released on one path.
    for (ClumpWork& c : w) {
        c.world = RwCreateMatrix();
        if (!c.world) status = kCollisionNoMemory;
    }
    if (status == kCollisionDone && (!Collect(w[0], scratch) || !Collect(w[1], scratch))) status = kCollisionQueryFailed;
    // If either side has no polygon in the overlap there is nothing to compare: the answer is no
    // hit and the point stays untouched.
    bool empty = w[0].kept == 0 || w[1].kept == 0;
    if (status == kCollisionDone && !empty) {
        // For short lists building the cells costs more than the plain double loop saves.
        if (grid && (w[0].kept >= w[1].kept ? w[0].kept : w[1].kept) > 10) {
            status = GridSearch(w[0], w[1], scratch);
        } else {
            for (int32_t i = 0; i < w[1].kept && !test.hit; ++i)
                for (int32_t j = 0; j < w[0].kept && !test.hit; ++j) TestPolygonPair(w[1], i, w[0], j, scratch);
        }
    }
    for (ClumpWork& c : w)
        if (c.world) RwDestroyMatrix(c.world);
    std::free(block);
    if (status == kCollisionDone) {
        hit = test.hit ? 1 : 0;
        if (point && !empty) *point = test.hitPoint;
    }
    return status;
}

// The clump followed by its direct children, without those the test leaves out.
template <typename Keep>
int32_t TestModules(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point, bool grid, Keep keep, bool& tested) {
    tested = false;
    int32_t status = kCollisionDone;
    for (RwClump* ea = a; ea; ea = ea == a ? RwGetFirstChildClump(a) : RwGetNextClump(ea)) {
        if (!keep(ea, ea == a)) continue;
        for (RwClump* eb = b; eb; eb = eb == b ? RwGetFirstChildClump(b) : RwGetNextClump(eb)) {
            if (!keep(eb, eb == b)) continue;
            tested = true;
            status = TestClumps(ea, eb, hit, point, grid);
            if (status != kCollisionDone || hit) return status;
        }
    }
    return status;
}

int32_t CollectClumpChain(RwClump* first, RwClump** table) {
    int32_t n = 0;
    for (RwClump* c = first; c && n < kChainTable; c = RwGetNextClump(c)) table[n++] = c;
    return n;
}

int32_t IndexInClumpChain(const RwClump* clump, RwClump* const* table, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
        if (table[i] == clump) return i;
    return -1;
}

// The slot for the next hit. With 100 hits the count steps back to 99, so the new hit overwrites
// the last slot and the caller's increment restores 100.
int32_t HitSlot() {
    if (hitCount >= kHitListSize) hitCount = kHitListSize - 1;
    return hitCount;
}

}  // namespace

bool BoxesOverlap(const CollisionBox& a, const CollisionBox& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// `out` is written even when the answer is false, and then has min above max on some axis. The x
// ranges 0 to 2 and 2 to 5 give 2 to 2, which still counts.
bool IntersectBoxes(const CollisionBox& a, const CollisionBox& b, CollisionBox& out) {
    out.min = {std::fmax(a.min.x, b.min.x), std::fmax(a.min.y, b.min.y), std::fmax(a.min.z, b.min.z)};
    out.max = {std::fmin(a.max.x, b.max.x), std::fmin(a.max.y, b.max.y), std::fmin(a.max.z, b.max.z)};
    return out.min.x <= out.max.x && out.min.y <= out.max.y && out.min.z <= out.max.z;
}

int32_t TestClumpCollision(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point) { return TestClumps(a, b, hit, point, false); }

int32_t TestClumpCollisionGrid(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point) {
    return TestClumps(a, b, hit, point, true);
}

int32_t TestModuleCollision(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point) {
    bool tested = false;
    return TestModules(a, b, hit, point, false, [](RwClump*, bool) { return true; }, tested);
}

int32_t TestModuleCollisionGrid(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point) {
    bool tested = false;
    return TestModules(a, b, hit, point, true, [](RwClump*, bool) { return true; }, tested);
}

int32_t TestModuleCollisionExcept(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point, int32_t tag1, int32_t tag2,
                                  int32_t tag3, HitFilter filter) {
    auto keep = [=](RwClump* c, bool root) {
        // The root is tested whatever its tag; the tags apply to children.
        int32_t tag = RwGetClumpTag(c);
        return root || (tag != tag1 && tag != tag2 && tag != tag3);
    };
    test.filter = filter;
    bool tested = false;
    int32_t status = TestModules(a, b, hit, point, false, keep, tested);
    // Without this the next test of another kind would still be judged by this filter.
    test.filter = nullptr;
    return tested ? status : kCollisionDone;
}

int32_t TestVisibleModuleCollision(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point) {
    bool tested = false;
    return TestModules(a, b, hit, point, false, [](RwClump* c, bool) { return RwGetClumpState(c) == kClumpShown; },
                       tested);
}

// Passing a null polygon just asks for the count and keeps the data, so a caller can size its
// buffer and call again. The segment ends are delivered only together with the polygon. A non-zero
// count does not prove a hit, since the filter may have rejected the candidate.
int32_t GetCollisionPoints(RwV3d* polygon, RwV3d* segmentStart, RwV3d* segmentEnd) {
    int32_t count = test.polygonCount;
    if (polygon) {
        std::memcpy(polygon, test.polygon, sizeof(RwV3d) * static_cast<size_t>(count));
        if (segmentStart) *segmentStart = test.segment[0];
        if (segmentEnd) *segmentEnd = test.segment[1];
        test.polygonCount = 0;
    }
    return count;
}

// Places the port's origin in world coordinates and returns the filter around it. A null result
// means no filtering, so every hit counts. The point is shared, so a later call changes what an
// earlier returned filter does.
HitFilter SetDockingFilter(const DockingPort* port) {
    if (!port || !port->frame || !port->moduleClump) return nullptr;
    RwReal e[16];
    RwGetMatrixElements(port->frame, e);
    // Elements 12 to 14 hold the matrix's translation, which is the frame's origin within its
    // module.
    RwV3d origin{e[12], e[13], e[14]};
    RwMatrix4d* world = RwPushScratchMatrix();
    if (!world) return nullptr;
    if (RwGetClumpLTM(port->moduleClump, world)) RwTransformPoint(&origin, world);
    RwPopScratchMatrix();
    dockingPoint = origin;
    dockingTolerance = 0.1f;
    return DockingPointFilter;
}

// Docked modules touch at the port, so contacts close to it are rejected: a hit 0.05 away gives 0,
// one 0.2 away gives 1.
int32_t DockingPointFilter(const RwV3d& point) {
    double dx = static_cast<double>(point.x) - dockingPoint.x, dy = static_cast<double>(point.y) - dockingPoint.y,
           dz = static_cast<double>(point.z) - dockingPoint.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) > static_cast<double>(dockingTolerance) ? 1 : 0;
}

StationCollision TestModuleAgainstModule(ModuleInstance* module, ModuleInstance* other, HitFilter filter) {
    if (!module || !other) return kCollisionUntested;
    int32_t slot = HitSlot();
    int32_t hit = 0;
    // The point goes straight into the next free slot, which becomes part of the list only when
    // hitCount is raised below; otherwise the next query reuses it.
    int32_t status = TestModuleCollisionExcept(other->portSet.clump, module->portSet.clump, hit, &hitList[slot],
                                               kPortMarkerTag, kModuleRootTag, kSelectionBoxTag, filter);
    if (status != kCollisionDone) return kCollisionUntested;
    if (!hit) return kNoCollision;
    ++hitCount;
    return kCollision;
}

// A collision ends the search at once and outranks an untested module met earlier. An untested one
// is remembered while the search goes on, so kNoCollision means that no test failed, unless the
// switch is off.
StationCollision CollidesWithStation(StationNode* first, ModuleInstance* module, ModuleInstance* skip,
                                     HitFilter filter) {
    if (!collisionSwitch) return kNoCollision;
    StationCollision answer = kNoCollision;
    for (StationNode* node = first; node; node = StationTree::Next(node)) {
        auto* other = static_cast<ModuleInstance*>(node->Payload());
        // With a null `skip` this also passes over nodes that hold no module.
        if (other == module || other == skip) continue;
        StationCollision result = TestModuleAgainstModule(module, other, filter);
        if (result == kCollision) return kCollision;
        if (result == kCollisionUntested) answer = kCollisionUntested;
    }
    return answer;
}

StationCollision CheckDocking(StationNode* first, ModuleInstance* module, DockingPort* port) {
    HitFilter filter = SetDockingFilter(port);
    return CollidesWithStation(first, module, nullptr, filter);
}

// A failed test reads as no hit here, unlike in TestModuleAgainstModule, which reports it
// separately.
bool TestClumpAgainstModule(ModuleInstance* module, RwClump* clump) {
    if (!module) return false;
    int32_t slot = HitSlot();
    int32_t hit = 0;
    if (TestVisibleModuleCollision(module->portSet.clump, clump, hit, &hitList[slot]) != kCollisionDone || !hit)
        return false;
    ++hitCount;
    return true;
}

bool StationHitQuery(StationNode* first, RwClump* clump) {
    if (!collisionSwitch) return false;
    for (StationNode* node = first; node; node = StationTree::Next(node))
        if (TestClumpAgainstModule(static_cast<ModuleInstance*>(node->Payload()), clump)) return true;
    return false;
}

// Must run before CorrespondingClump, and again whenever either chain changes. Chains of 5 and 3
// clumps return 3; the fourth and fifth clumps of the first then have no counterpart.
int32_t MatchClumpChains(RwClump* a, RwClump* b) {
    chainLengths[0] = CollectClumpChain(a, chains[0]);
    chainLengths[1] = CollectClumpChain(b, chains[1]);
    return chainLengths[0] < chainLengths[1] ? chainLengths[0] : chainLengths[1];
}

RwClump* CorrespondingClump(const RwClump* clump) {
    int32_t i = IndexInClumpChain(clump, chains[0], chainLengths[0]);
    return i >= 0 && i < chainLengths[1] ? chains[1][i] : nullptr;
}

void ResetHitList() { hitCount = 0; }

// Start with null, then pass the pointer returned last. It must point into hitList, because the
// index comes from pointer subtraction. Null marks the end, and new hits or a reset during the
// walk change what it yields.
const RwV3d* NextHit(const RwV3d* previous) {
    if (hitCount < 1 || hitCount > kHitListSize) {
        hitCount = 0;
        return nullptr;
    }
    if (!previous) return &hitList[0];
    int32_t index = static_cast<int32_t>(previous - hitList) + 1;
    return index >= 1 && index < hitCount ? &hitList[index] : nullptr;
}

}  // namespace station
