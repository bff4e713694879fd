// Picking: the nearest shown, solid face that the ray through a raster point meets.
#include <cmath>

#include "platform/renderware/internal.h"

namespace rwl {
namespace {

struct Ray {
    RwV3d origin, direction;  // direction has a unit component along the look-at vector
    float nearClip;
};

struct Hit {
    float t = INFINITY;
    RwClump* clump = nullptr;
    RwPolygon3d* polygon = nullptr;
};

void PickClump(const Ray& ray, RwClump* c, const RwMatrix4d& world, Hit& hit) {
    RwMatrix4d normals = NormalMatrix(world);
    // A mirroring transform turns the vertex order against the normal.
    float order = Determinant3(world) < 0 ? -1.0f : 1.0f;
    std::vector<RwV3d> points(c->vertices.size());
    for (size_t i = 0; i < points.size(); ++i) points[i] = Point(c->vertices[i], world);
    for (RwPolygon3d& polygon : c->polygons) {
        if (polygon.material && polygon.material->geometrySampling == rwWIREFRAME) continue;
        const int* index = c->indices.data() + polygon.first;
        RwV3d n = Unit(Direction(polygon.normal, normals));
        float facing = Dot(n, ray.direction);
        if (facing >= 0) continue;  // back faces are not drawn, so not picked
        float t = Dot(n, Sub(points[index[0]], ray.origin)) / facing;
        if (t < ray.nearClip || t >= hit.t) continue;
        RwV3d x = Add(ray.origin, Scale(ray.direction, t));
        bool inside = true;
        for (int i = 0; i < polygon.count && inside; ++i) {
            RwV3d a = points[index[i]], b = points[index[(i + 1) % polygon.count]];
            inside = order * Dot(Cross(Sub(b, a), Sub(x, a)), n) >= 0;
        }
        if (inside) hit = {t, c, &polygon};
    }
}

void PickTree(const Ray& ray, RwClump* c, const RwMatrix4d* parentWorld, Hit& hit) {
    RwMatrix4d world = Multiply(c->joint, c->transform);
    if (parentWorld) world = Multiply(world, *parentWorld);
    if (c->state == rwON) PickClump(ray, c, world, hit);
    for (RwClump* child = c->firstChild; child; child = child->nextSibling) PickTree(ray, child, &world, hit);
}

}  // namespace
}  // namespace rwl

using namespace rwl;

extern "C" {

RwScene* RwPickScene(RwScene* scene, RwInt32 x, RwInt32 y, RwCamera* camera, RwPickRecord* record) {
    if (!scene || !camera || !record) return nullptr;
    *record = RwPickRecord{rwNAPICKOBJECT, nullptr, nullptr, {0, 0, 0}, 0};
    const int* v = camera->viewport;
    if (x < v[0] || y < v[1] || x >= v[0] + v[2] || y >= v[1] + v[3]) return scene;
    // The ray through the pixel's centre, in camera coordinates at unit distance.
    float u = ((x + 0.5f - v[0]) / (v[2] / 2.0f) - 1) * camera->window[0];
    float w = (1 - (y + 0.5f - v[1]) / (v[3] / 2.0f)) * camera->window[1];
    Ray ray;
    ray.origin = {camera->frame.m[3][0], camera->frame.m[3][1], camera->frame.m[3][2]};
    ray.direction = Direction({u, w, -1}, camera->frame);
    ray.nearClip = camera->nearClip;
    // t counts distance along the look-at vector only for a frame without scaling.
    float along = Dot(ray.direction, CameraAt(camera));
    if (along <= 0) return scene;
    ray.direction = Scale(ray.direction, 1.0f / along);
    Hit hit;
    for (RwClump* c : scene->clumps) PickTree(ray, c, nullptr, hit);
    if (hit.clump) {
        record->type = rwPICKCLUMP;
        record->clump = hit.clump;
        record->polygon = hit.polygon;
        record->point = Add(ray.origin, Scale(ray.direction, hit.t));
        record->distance = hit.t;
    }
    return scene;
}

}  // extern "C"
