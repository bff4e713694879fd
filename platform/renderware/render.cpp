// Rendering a scene: world transforms, back faces, lighting, then clipping and filling.
#include <algorithm>
#include <cmath>

#include "platform/renderware/raster.h"

namespace rwl {
namespace {

// Light arrives from every side with this intensity; a material's ambient factor scales it.
constexpr float kAmbientLight = 1.0f;
// h to the 16th, the highlight's shininess, by four squarings.
float Shininess(float h) {
    // For example h = 0.9 runs through 0.81, 0.656 and 0.43 to about 0.185, so the highlight falls
    // off quickly away from its centre.
    float h2 = h * h, h4 = h2 * h2, h8 = h4 * h4;
    return h8 * h8;
}

struct Light {
    RwV3d toward;  // unit, from the surface toward the light
    float brightness;
};

// Filled once per RwRenderScene call and then passed down as const, so all clumps of one rendering
// share the same eye, lights and projection.
struct Frame {
    const RwCamera* camera;
    RwMatrix4d view;  // world to camera
    RwV3d eye;
    std::vector<Light> lights;
    Target target;
    // The half sizes are pixels per unit of x or y over distance, not half the viewport; Project
    // multiplies by them directly.
    float halfWidth, halfHeight, centreX, centreY;
};

const RwMaterial& DefaultMaterial() {
    static const RwMaterial material;
    return material;
}

// Ambient, diffuse and specular terms of one directional light, in world coordinates.
void Shade(const Frame& f, const RwMaterial& m, RwV3d n, RwV3d p, float out[3]) {
    float intensity = m.ambient * kAmbientLight, highlight = 0;
    RwV3d toEye = Unit(Sub(f.eye, p));
    for (const Light& l : f.lights) {
        float lambert = Dot(n, l.toward);
        // A light behind the surface adds neither diffuse light nor a highlight.
        if (lambert <= 0) continue;
        intensity += m.diffuse * lambert * l.brightness;
        if (m.specular > 0) {
            float h = Dot(n, Unit(Add(l.toward, toEye)));
            if (h > 0) highlight += m.specular * l.brightness * Shininess(h);
        }
    }
    // The highlight is added after the material colour is multiplied in, so it is white: colour
    // 0.5, intensity 1.2 and highlight 0.3 give 0.9, while colour 1 gives 1.5 and is cut to 1.
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(m.color[i] * intensity + highlight, 0.0f, 1.0f);
}

uint32_t Pixel(const Frame& f, const float c[3]) {
    return f.target.depth == 16 ? Pack565(c[0], c[1], c[2]) : PaletteIndex(c[0], c[1], c[2]);
}

ScreenVertex Project(const Frame& f, const ViewVertex& v) {
    // Points in front have negative z, so iz is positive. Callers clip against the near plane
    // first, which keeps the divisor away from zero.
    float iz = 1.0f / -v.p.z;
    return {f.centreX + v.p.x * iz * f.halfWidth, f.centreY - v.p.y * iz * f.halfHeight, iz, v.r, v.g, v.b};
}

void RenderClump(const Frame& f, const RwClump* c, const RwMatrix4d& world) {
    RwMatrix4d normals = NormalMatrix(world);
    RwMatrix4d toCamera = Multiply(world, f.view);
    // The clump's vertices in the world and before the camera, and their lighting: a vertex
    // shared by faces of one material is lit once. The rooms are kept from clump to clump.
    struct Lit {
        // The cache key is the material's address; null matches no material, so the first use of a
        // vertex computes its colour.
        const RwMaterial* by = nullptr;
        float colour[3];
    };
    // Static storage is shared by all calls. RenderTree descends to the children only after
    // RenderClump has returned, so the recursion never overwrites rooms in use.
    static std::vector<RwV3d> inWorld, inCamera;
    static std::vector<Lit> lit;
    inWorld.resize(c->vertices.size());
    inCamera.resize(c->vertices.size());
    // Every entry must be reset here, or a colour from the previous clump would be reused when
    // both use the same material.
    lit.assign(c->vertices.size(), Lit{});
    for (size_t i = 0; i < c->vertices.size(); ++i) {
        inWorld[i] = Point(c->vertices[i], world);
        inCamera[i] = Point(c->vertices[i], toCamera);
    }
    float nearClip = f.camera->nearClip;
    ViewVertex face[kMaxPolygonVertices], clipped[kMaxClipped];
    ScreenVertex screen[kMaxClipped], inside[kMaxClipped];
    for (const RwPolygon3d& polygon : c->polygons) {
        const RwMaterial& m = polygon.material ? *polygon.material : DefaultMaterial();
        const int* index = c->indices.data() + polygon.first;
        bool wire = m.geometrySampling == rwWIREFRAME;
        RwV3d normal = Unit(Direction(polygon.normal, normals));
        // Back faces go, seen from the eye in the world; mirrored transforms need no care.
        if (!wire && Dot(normal, Sub(f.eye, inWorld[index[0]])) <= 0) continue;
        bool inFront = false;
        // One vertex beyond the near distance is enough to keep the face; the others are dropped
        // before any lighting is spent on them.
        for (int i = 0; i < polygon.count && !inFront; ++i) inFront = -inCamera[index[i]].z > nearClip;
        if (!inFront) continue;
        float colour[3];
        bool smooth = !wire && m.lightSampling == rwVERTEX;
        if (!smooth) {
            RwV3d centre{0, 0, 0};
            for (int i = 0; i < polygon.count; ++i) centre = Add(centre, inWorld[index[i]]);
            Shade(f, m, normal, Scale(centre, 1.0f / polygon.count), colour);
        }
        for (int i = 0; i < polygon.count; ++i) {
            float vc[3] = {colour[0], colour[1], colour[2]};
            if (smooth) {
                Lit& l = lit[index[i]];
                // A vertex whose faces alternate between materials is lit again at each change,
                // since only the last material's colour is kept.
                if (l.by != &m) {
                    Shade(f, m, Unit(Direction(c->vertexNormals[index[i]], normals)), inWorld[index[i]], l.colour);
                    l.by = &m;
                }
                for (int k = 0; k < 3; ++k) vc[k] = l.colour[k];
            }
            face[i] = {inCamera[index[i]], vc[0], vc[1], vc[2]};
        }
        if (wire) {
            uint32_t pixel = Pixel(f, colour);
            for (int i = 0; i < polygon.count; ++i) {
                // Copies, because clipping moves the end points and the next edge needs them
                // unchanged. The remainder closes the outline: with 4 vertices, edge 3 joins
                // vertex 3 to vertex 0.
                ViewVertex a = face[i], b = face[(i + 1) % polygon.count];
                if (!ClipSegmentNear(a, b, nearClip)) continue;
                ScreenVertex sa = Project(f, a), sb = Project(f, b);
                if (ClipSegmentViewport(sa, sb, f.target.clip)) DrawLine(f.target, sa, sb, pixel);
            }
            continue;
        }
        // Near clipping has to come before Project, which divides by the distance; the viewport
        // clip then works in pixels.
        int n = ClipNear(face, polygon.count, nearClip, clipped);
        for (int i = 0; i < n; ++i) screen[i] = Project(f, clipped[i]);
        n = ClipViewport(screen, n, f.target.clip, inside);
        FillPolygon(f.target, inside, n, smooth, smooth ? 0 : Pixel(f, colour));
    }
}

void RenderTree(const Frame& f, const RwClump* c, const RwMatrix4d* parentWorld) {
    RwMatrix4d world = Multiply(c->joint, c->transform);
    if (parentWorld) world = Multiply(world, *parentWorld);
    // A hidden clump skips only its own faces; its children are still visited with its transform.
    if (c->state == rwON && !c->polygons.empty()) RenderClump(f, c, world);
    for (const RwClump* child = c->firstChild; child; child = child->nextSibling) RenderTree(f, child, &world);
}

}  // namespace
}  // namespace rwl

using namespace rwl;

extern "C" {

RwScene* RwRenderScene(RwScene* scene) {
    RwCamera* camera = UpdatingCamera();
    if (!scene || !camera) return nullptr;
    Frame f;
    f.camera = camera;
    // A camera transform that cannot be inverted ends the call before anything is drawn.
    if (!Invert(camera->frame, f.view)) return nullptr;
    f.eye = {camera->frame.m[3][0], camera->frame.m[3][1], camera->frame.m[3][2]};
    for (const RwLight* l : scene->lights) f.lights.push_back({Scale(l->direction, -1), l->brightness});
    RwRaster& r = camera->raster;
    const int* v = camera->viewport;
    // The depth buffer has one float per raster pixel, so its stride is the raster's width, even
    // when the viewport is smaller.
    f.target = {r.pixels, r.stride, r.depth, camera->depth.data(), r.width,
                r.depth == 8 ? PaletteLookup() : nullptr,
                {float(v[0]), float(v[1]), float(v[0] + v[2]), float(v[1] + v[3])}};
    // With a viewport 200 wide and a window of 0.4 this is 250, so a point with x / distance = 0.4
    // lands 100 pixels right of the centre, on the viewport's edge.
    f.halfWidth = v[2] / 2.0f / camera->window[0];
    f.halfHeight = v[3] / 2.0f / camera->window[1];
    f.centreX = v[0] + v[2] / 2.0f;
    f.centreY = v[1] + v[3] / 2.0f;
    for (const RwClump* c : scene->clumps) RenderTree(f, c, nullptr);
    return scene;
}

}  // extern "C"
