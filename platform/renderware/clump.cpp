// Clumps: hierarchies of transformed geometry, their queries, polygons and materials.
#include <algorithm>
#include <cfloat>

#include "platform/renderware/internal.h"

namespace rwl {

// Chains the clump's joint and transform with the same pair of each ancestor up to the root.
// Nothing is cached, so a change to an ancestor shows at the next call, at a cost that grows with
// the depth.
RwMatrix4d WorldTransform(const RwClump* clump) {
    RwMatrix4d w = Multiply(clump->joint, clump->transform);
    for (const RwClump* p = clump->parent; p; p = p->parent) w = Multiply(w, Multiply(p->joint, p->transform));
    return w;
}

// Computes the face normals and then the vertex normals from the finished vertices and index list,
// so it has to run after the last face is added. Faces count equally at a vertex whatever their
// size: a block corner gets about (0.577, 0.577, 0.577), with signs according to the corner.
void FinishGeometry(RwClump* clump) {
    for (auto& polygon : clump->polygons) {
        RwV3d n = FaceNormal(clump->vertices.data(), clump->indices.data() + polygon.first, polygon.count);
        polygon.normal = Unit(n);
        polygon.clump = clump;
    }
    // Set to zero first, since the loop below only adds.
    clump->vertexNormals.assign(clump->vertices.size(), RwV3d{0, 0, 0});
    for (const auto& polygon : clump->polygons)
        for (int i = 0; i < polygon.count; ++i) {
            RwV3d& n = clump->vertexNormals[clump->indices[polygon.first + i]];
            n = Add(n, polygon.normal);
        }
    for (auto& n : clump->vertexNormals) n = Unit(n);
}

// Drops one reference and deletes the material with the last. Polygons and building frames each
// hold their own, and null is accepted.
void ReleaseMaterial(RwMaterial* material) {
    if (material && --material->references == 0) delete material;
}

namespace {

// Takes a clump out of its parent's list. Following the address of each link treats the first
// child like the others. Both fields must be cleared: RwAddChildToClump refuses a clump with a
// parent, and an old nextSibling would drag the former siblings into the next list.
void Unlink(RwClump* child) {
    RwClump* parent = child->parent;
    if (!parent) return;
    RwClump** link = &parent->firstChild;
    while (*link && *link != child) link = &(*link)->nextSibling;
    if (*link) *link = child->nextSibling;
    child->parent = nullptr;
    child->nextSibling = nullptr;
}

// Deletes a clump with everything below it. The clump must already be out of its parent's list,
// which this does not touch.
void Free(RwClump* clump) {
    for (RwClump* c = clump->firstChild; c;) {
        // Read before the child is deleted.
        RwClump* next = c->nextSibling;
        Free(c);
        c = next;
    }
    for (auto& polygon : clump->polygons) ReleaseMaterial(polygon.material);
    delete clump;
}

// Copies the whole subtree, geometry included. Materials are shared, so a later change to one
// shows on both models, and the data pointer is copied as it is. The result is not added under the
// source's parent.
RwClump* Copy(const RwClump* source) {
    auto* copy = new RwClump;
    copy->tag = source->tag;
    copy->data = source->data;
    copy->state = source->state;
    copy->transform = source->transform;
    copy->joint = source->joint;
    copy->vertices = source->vertices;
    copy->vertexNormals = source->vertexNormals;
    copy->indices = source->indices;
    copy->polygons = source->polygons;
    for (auto& polygon : copy->polygons) {
        // The copied polygons still point to the source clump, and RwGetPolygonVertices would read
        // that clump's index list.
        polygon.clump = copy;
        RetainMaterial(polygon.material);
    }
    // Appending through the tail keeps the children in their original order.
    RwClump** tail = &copy->firstChild;
    for (const RwClump* c = source->firstChild; c; c = c->nextSibling) {
        RwClump* child = Copy(c);
        child->parent = copy;
        *tail = child;
        tail = &child->nextSibling;
    }
    return copy;
}

// Measures the clump's own vertices, not those of its children. With a matrix, each vertex is
// transformed before it is compared, which fits tighter than turning a finished box. A clump
// without vertices gives a box of zero size at its origin.
void OwnBox(const RwClump* clump, const RwMatrix4d* m, RwV3d& low, RwV3d& high) {
    if (clump->vertices.empty()) {
        RwV3d o{0, 0, 0};
        if (m) o = Point(o, *m);
        low = high = o;
        return;
    }
    low = {FLT_MAX, FLT_MAX, FLT_MAX};
    high = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (RwV3d v : clump->vertices) {
        if (m) v = Point(v, *m);
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
}

}  // namespace
}  // namespace rwl

using namespace rwl;

extern "C" {

RwClump* RwDuplicateClump(const RwClump* clump) { return clump ? Copy(clump) : nullptr; }

// The clump leaves the scene and its parent before it is freed, so neither is left pointing to
// deleted memory. Its descendants are deleted with it.
RwBool RwDestroyClump(RwClump* clump) {
    if (!clump) return 0;
    RwRemoveClumpFromScene(clump);
    Unlink(clump);
    Free(clump);
    return 1;
}

// Appends the child at the end, after which the parent owns it. A child that already has a parent
// must be removed first. A clump cannot go under itself or one of its descendants, as loops up the
// parent chain, such as WorldTransform, would never end.
RwClump* RwAddChildToClump(RwClump* parent, RwClump* child) {
    if (!parent || !child || child->parent) return nullptr;
    for (const RwClump* p = parent; p; p = p->parent)
        if (p == child) return nullptr;
    RwRemoveClumpFromScene(child);
    RwClump** tail = &parent->firstChild;
    while (*tail) tail = &(*tail)->nextSibling;
    *tail = child;
    child->parent = parent;
    return parent;
}

// Ownership passes back to the caller. The clump's own matrices are unchanged, so it loses the
// part of its placement that came from its ancestors.
RwClump* RwRemoveChildFromClump(RwClump* child) {
    if (!child || !child->parent) return nullptr;
    Unlink(child);
    return child;
}

RwClump* RwGetClumpParent(const RwClump* clump) { return clump ? clump->parent : nullptr; }

RwClump* RwGetClumpRoot(const RwClump* clump) {
    if (!clump) return nullptr;
    while (clump->parent) clump = clump->parent;
    return const_cast<RwClump*>(clump);
}

RwClump* RwGetFirstChildClump(const RwClump* clump) { return clump ? clump->firstChild : nullptr; }
RwClump* RwGetNextClump(const RwClump* clump) { return clump ? clump->nextSibling : nullptr; }

RwInt32 RwGetClumpNumChildren(const RwClump* clump) {
    int n = 0;
    if (clump)
        for (const RwClump* c = clump->firstChild; c; c = c->nextSibling) ++n;
    return n;
}

// Visits direct children only. A zero result from the callback ends the walk early, but the clump
// is still returned.
RwClump* RwForAllChildrenInClump(RwClump* clump, RwClumpCallback callback, void* data) {
    if (!clump || !callback) return nullptr;
    for (RwClump* c = clump->firstChild; c;) {
        RwClump* next = c->nextSibling;  // the callback may detach or destroy the child
        if (!callback(c, data)) break;
        c = next;
    }
    return clump;
}

// The callback gets pointers into the clump's own polygon array, so it must not add or remove
// faces during the walk.
RwClump* RwForAllPolygonsInClump(RwClump* clump, RwPolygonCallback callback, void* data) {
    if (!clump || !callback) return nullptr;
    for (auto& polygon : clump->polygons)
        if (!callback(&polygon, data)) break;
    return clump;
}

// Vertices are passed in the clump's own space, without its transform or joint.
RwClump* RwForAllVerticesInClump(RwClump* clump, RwVertexCallback callback, void* data) {
    if (!clump || !callback) return nullptr;
    for (const auto& v : clump->vertices)
        if (!callback(&v, data)) break;
    return clump;
}

RwClump* RwSetClumpTag(RwClump* clump, RwInt32 tag) {
    if (!clump) return nullptr;
    clump->tag = tag;
    return clump;
}

RwInt32 RwGetClumpTag(const RwClump* clump) { return clump ? clump->tag : 0; }

RwClump* RwSetClumpData(RwClump* clump, void* data) {
    if (!clump) return nullptr;
    clump->data = data;
    return clump;
}

void* RwGetClumpData(const RwClump* clump) { return clump ? clump->data : nullptr; }

RwClump* RwSetClumpState(RwClump* clump, RwInt32 state) {
    if (!clump || (state != rwOFF && state != rwON)) return nullptr;
    clump->state = state;
    return clump;
}

RwInt32 RwGetClumpState(const RwClump* clump) { return clump ? clump->state : 0; }

RwClump* RwGetClumpBBox(const RwClump* clump, RwV3d* low, RwV3d* high) {
    if (!clump || !low || !high) return nullptr;
    OwnBox(clump, nullptr, *low, *high);
    return const_cast<RwClump*>(clump);
}

RwClump* RwGetClumpWorldBBox(const RwClump* clump, RwV3d* low, RwV3d* high) {
    if (!clump || !low || !high) return nullptr;
    RwMatrix4d w = WorldTransform(clump);
    OwnBox(clump, &w, *low, *high);
    return const_cast<RwClump*>(clump);
}

// The translation row of the world matrix is where the clump's point (0, 0, 0) ends up.
RwClump* RwGetClumpOrigin(const RwClump* clump, RwV3d* origin) {
    if (!clump || !origin) return nullptr;
    RwMatrix4d w = WorldTransform(clump);
    *origin = {w.m[3][0], w.m[3][1], w.m[3][2]};
    return const_cast<RwClump*>(clump);
}

RwInt32 RwGetClumpNumVertices(const RwClump* clump) {
    return clump ? static_cast<RwInt32>(clump->vertices.size()) : 0;
}

RwInt32 RwGetClumpNumPolygons(const RwClump* clump) {
    return clump ? static_cast<RwInt32>(clump->polygons.size()) : 0;
}

// Numbers start at 1, as in RwVertex, so number 1 reads vertices[0].
RwClump* RwGetClumpVertex(const RwClump* clump, RwInt32 number, RwV3d* vertex) {
    if (!clump || !vertex || number < 1 || number > static_cast<RwInt32>(clump->vertices.size()))
        return nullptr;
    *vertex = clump->vertices[number - 1];
    return const_cast<RwClump*>(clump);
}

RwMatrix4d* RwGetClumpMatrix(const RwClump* clump, RwMatrix4d* matrix) {
    if (!clump || !matrix) return nullptr;
    *matrix = clump->transform;
    return matrix;
}

RwMatrix4d* RwGetClumpJointMatrix(const RwClump* clump, RwMatrix4d* matrix) {
    if (!clump || !matrix) return nullptr;
    *matrix = clump->joint;
    return matrix;
}

RwMatrix4d* RwGetClumpLTM(const RwClump* clump, RwMatrix4d* matrix) {
    if (!clump || !matrix) return nullptr;
    *matrix = WorldTransform(clump);
    return matrix;
}

// Changes only the matrix. The vertices stay in local space, and children follow because
// WorldTransform passes through this clump.
RwClump* RwTransformClump(RwClump* clump, const RwMatrix4d* matrix, RwInt32 combine) {
    if (!clump || !matrix || !Combine(clump->transform, *matrix, combine)) return nullptr;
    return clump;
}

RwClump* RwTransformClumpJoint(RwClump* clump, const RwMatrix4d* matrix, RwInt32 combine) {
    if (!clump || !matrix || !Combine(clump->joint, *matrix, combine)) return nullptr;
    return clump;
}

RwInt32 RwGetPolygonNumVertices(const RwPolygon3d* polygon) { return polygon ? polygon->count : 0; }

// Writes at most `capacity` numbers but returns the full count: a quad with room for 3 writes
// three and returns 4. Null numbers can therefore be used to ask for the size. The added 1 gives
// the numbering that RwGetClumpVertex expects.
RwInt32 RwGetPolygonVertices(const RwPolygon3d* polygon, RwInt32* numbers, RwInt32 capacity) {
    if (!polygon) return 0;
    for (int i = 0; i < polygon->count && i < capacity && numbers; ++i)
        numbers[i] = polygon->clump->indices[polygon->first + i] + 1;
    return polygon->count;
}

RwPolygon3d* RwGetPolygonNormal(const RwPolygon3d* polygon, RwV3d* normal) {
    if (!polygon || !normal) return nullptr;
    *normal = polygon->normal;
    return const_cast<RwPolygon3d*>(polygon);
}

// No reference is added for the caller, so the pointer may go stale once the polygon changes its
// material or is deleted.
RwMaterial* RwGetPolygonMaterial(const RwPolygon3d* polygon) { return polygon ? polygon->material : nullptr; }

RwPolygon3d* RwSetPolygonMaterial(RwPolygon3d* polygon, RwMaterial* material) {
    if (!polygon || !material) return nullptr;
    // The new material is retained first, because it may be the one the polygon already holds.
    RetainMaterial(material);
    ReleaseMaterial(polygon->material);
    polygon->material = material;
    return polygon;
}

RwClump* RwGetPolygonClump(const RwPolygon3d* polygon) { return polygon ? polygon->clump : nullptr; }

RwMaterial* RwCreateMaterial(void) { return new RwMaterial; }

// Gives up the caller's reference only; the material lives on while polygons or an open building
// frame still hold it.
RwBool RwDestroyMaterial(RwMaterial* material) {
    if (!material) return 0;
    ReleaseMaterial(material);
    return 1;
}

// Materials are shared, so this recolours each polygon that uses the material, duplicated clumps
// included.
RwMaterial* RwSetMaterialColor(RwMaterial* material, RwReal r, RwReal g, RwReal b) {
    if (!material) return nullptr;
    material->color[0] = r;
    material->color[1] = g;
    material->color[2] = b;
    return material;
}

RwMaterial* RwSetMaterialSurface(RwMaterial* material, RwReal ambient, RwReal diffuse, RwReal specular) {
    if (!material) return nullptr;
    material->ambient = ambient;
    material->diffuse = diffuse;
    material->specular = specular;
    return material;
}

RwMaterial* RwSetMaterialLightSampling(RwMaterial* material, RwInt32 sampling) {
    if (!material || (sampling != rwFACET && sampling != rwVERTEX)) return nullptr;
    material->lightSampling = sampling;
    return material;
}

RwMaterial* RwSetMaterialGeometrySampling(RwMaterial* material, RwInt32 sampling) {
    if (!material || (sampling != rwWIREFRAME && sampling != rwSOLID)) return nullptr;
    material->geometrySampling = sampling;
    return material;
}

RwInt32 RwGetMaterialGeometrySampling(const RwMaterial* material) {
    return material ? material->geometrySampling : 0;
}

}  // extern "C"
