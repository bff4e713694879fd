// The collision test: clumps polygon against polygon in world coordinates, after a broad
// phase on bounding boxes, and the station queries built on it (a docked module against the
// station, a clump against the visible station). One test runs at a time: its state is
// module-level.
#pragma once

#include <cstdint>

#include "platform/renderware/rwl20.h"
#include "station/docking_tree.h"
#include "station/module_instance.h"

namespace station {

// Statuses of a clump test.
enum CollisionStatus : int32_t {
    kCollisionDone = 0,
    kCollisionNoMemory = 1,
    kCollisionQueryFailed = 2,  // an engine query failed, or a polygon of more than 100 vertices
    kCollisionGridMemory = 3,
};

constexpr int32_t kMaxCollisionPolygonVertices = 100;
constexpr int32_t kHitListSize = 100;

// Accepts (non-zero) or rejects (0) a hit at a world point.
using HitFilter = int32_t (*)(const RwV3d& point);

struct CollisionBox {
    RwV3d min, max;
};

// Closed intervals: boxes that touch overlap.
bool BoxesOverlap(const CollisionBox& a, const CollisionBox& b);
// False when empty on an axis; a zero-thickness intersection is not empty.
bool IntersectBoxes(const CollisionBox& a, const CollisionBox& b, CollisionBox& out);

int32_t TestClumpCollision(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point);
// The same, with a spatial grid over the larger polygon list once it has more than 10.
int32_t TestClumpCollisionGrid(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point);
// Each clump with its direct children, every entry of A against every entry of B.
int32_t TestModuleCollision(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point);
int32_t TestModuleCollisionGrid(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point);
// Children tagged with one of the tags are left out; the filter judges every hit.
int32_t TestModuleCollisionExcept(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point, int32_t tag1,
                                  int32_t tag2, int32_t tag3, HitFilter filter);
// Entries not shown (display state other than 2) are left out.
int32_t TestVisibleModuleCollision(RwClump* a, RwClump* b, int32_t& hit, RwV3d* point);

// The polygon and edge of the first accepted hit (or the last candidate before it); the
// polygon's vertex count, which is cleared when `polygon` is given.
int32_t GetCollisionPoints(RwV3d* polygon, RwV3d* segmentStart, RwV3d* segmentEnd);

// The answer of a station query.
enum StationCollision : int32_t {
    kNoCollision = 0,
    kCollision = 1,
    kCollisionUntested = 2,  // a test could not run: the caller must not trust the docking
};

// The newly docked module against every other module of the station; hits within 0.1 of
// the stationary port's origin do not count.
StationCollision CheckDocking(StationNode* first, ModuleInstance* module, DockingPort* port);
StationCollision CollidesWithStation(StationNode* first, ModuleInstance* module, ModuleInstance* skip,
                                     HitFilter filter);
StationCollision TestModuleAgainstModule(ModuleInstance* module, ModuleInstance* other, HitFilter filter);
// A clump (the orbit camera's body) against the shown parts of every module.
bool StationHitQuery(StationNode* first, RwClump* clump);
bool TestClumpAgainstModule(ModuleInstance* module, RwClump* clump);

HitFilter SetDockingFilter(const DockingPort* port);
int32_t DockingPointFilter(const RwV3d& point);

// Two sibling chains side by side (at most 64 clumps each): the shorter length.
int32_t MatchClumpChains(RwClump* a, RwClump* b);
// The clump of the second chain at the place the given one has in the first; null when
// there is none.
RwClump* CorrespondingClump(const RwClump* clump);

// The hits of the station queries, at most 100 (each further hit replaces the last).
void ResetHitList();
const RwV3d* NextHit(const RwV3d* previous);

}  // namespace station
