// Procedural building: models of nested clumps made of vertices, faces and primitives.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/renderware/internal.h"

namespace rwl {
namespace {

// Settings that the next faces are to take, with the values each new clump starts from. Changing
// them costs nothing until a face is added, because FaceMaterial turns them into a material only
// on demand.
struct Surface {
    float color[3] = {1, 1, 1};
    float ambient = 0.3f, diffuse = 0.7f, specular = 0.0f;
    int lightSampling = rwFACET;
    int geometrySampling = rwSOLID;
    int textureModes = 0;
};

// One clump under construction. Nested RwClumpBegin calls stack these, and the building calls work
// on the last one. A new frame starts with its own matrix and default surface, so nothing carries
// over from the enclosing clump.
struct Frame {
    RwClump* clump = nullptr;
    // Applied to a vertex at the moment it is added, so a later move leaves the earlier vertices
    // where they are.
    RwMatrix4d ctm;
    Surface surface;
    RwMaterial* made = nullptr;    // the material of the current surface, once a face needed it
    RwMaterial* chosen = nullptr;  // set by RwSetSurfaceMaterial
};

// True from RwModelBegin to RwModelEnd. The frame stack can be empty meanwhile, before the first
// clump or between two top-level ones, which is why Open checks both.
bool building = false;
std::vector<Frame> frames;

// Gives up the frame's own hold on its materials. Faces took references of their own in AddFace,
// so a material in use outlives the frame.
void DropMaterials(Frame& f) {
    ReleaseMaterial(f.made);
    ReleaseMaterial(f.chosen);
    f.made = f.chosen = nullptr;
}

// Forgets the material made from the old settings, so that the next face makes a fresh one.
// Editing it in place would recolour the earlier faces that share it. A material set through
// RwSetSurfaceMaterial stays in force.
void SurfaceChanged() {
    Frame& f = frames.back();
    ReleaseMaterial(f.made);
    f.made = nullptr;
}

// Returns the material for the next face without taking a reference for the caller. A chosen
// material wins over the surface settings; otherwise one is made at the first face and shared
// until a setting changes, so ten faces of one colour cost one material.
RwMaterial* FaceMaterial() {
    Frame& f = frames.back();
    if (f.chosen) return f.chosen;
    if (!f.made) {
        f.made = new RwMaterial;
        std::copy(f.surface.color, f.surface.color + 3, f.made->color);
        f.made->ambient = f.surface.ambient;
        f.made->diffuse = f.surface.diffuse;
        f.made->specular = f.surface.specular;
        f.made->lightSampling = f.surface.lightSampling;
        f.made->geometrySampling = f.surface.geometrySampling;
    }
    return f.made;
}

bool Open() { return building && !frames.empty(); }

// Adds vertices in the primitive's own frame; returns the 0-based number of the first.
int AddVertices(const std::vector<RwV3d>& points) {
    RwClump* c = frames.back().clump;
    // Checked before anything is stored, so a primitive that does not fit leaves the clump
    // unchanged.
    if (c->vertices.size() + points.size() > static_cast<size_t>(kMaxClumpVertices)) return -1;
    int first = static_cast<int>(c->vertices.size());
    for (const RwV3d& p : points) c->vertices.push_back(Point(p, frames.back().ctm));
    return first;
}

// Appends a face given by 0-based vertex numbers. The numbers go to the end of the clump's shared
// index list and the polygon keeps only their start and count: after a triangle and a quad, the
// next face has first = 7. The normal is left to FinishGeometry.
void AddFace(std::vector<int> numbers) {
    RwClump* c = frames.back().clump;
    RwPolygon3d polygon;
    polygon.clump = c;
    polygon.first = static_cast<int>(c->indices.size());
    polygon.count = static_cast<int>(numbers.size());
    polygon.material = FaceMaterial();
    RetainMaterial(polygon.material);
    c->indices.insert(c->indices.end(), numbers.begin(), numbers.end());
    c->polygons.push_back(polygon);
}

// Adds a primitive given in its own frame; faces are numbers into `local`.
bool AddPrimitive(const std::vector<RwV3d>& local, const std::vector<std::vector<int>>& faces,
                  const std::vector<RwV3d>& outward) {
    int first = AddVertices(local);
    if (first < 0) return false;
    // `outward` must hold one direction for each face, in the same order.
    for (size_t f = 0; f < faces.size(); ++f) {
        std::vector<int> numbers = faces[f];
        // Measured on the untransformed points, because `outward` is given in that frame too.
        // Callers can therefore list the corners in either direction round the face, and one that
        // points inward is turned here.
        RwV3d n = FaceNormal(local.data(), numbers.data(), static_cast<int>(numbers.size()));
        if (Dot(n, outward[f]) < 0) std::reverse(numbers.begin(), numbers.end());
        // Local numbers become clump numbers: with 8 vertices already present, local 2 becomes 10.
        for (int& k : numbers) k += first;
        AddFace(std::move(numbers));
    }
    return true;
}

}  // namespace

// The innermost open clump, or null while none is open.
RwClump* BuildingClump() { return Open() ? frames.back().clump : nullptr; }

}  // namespace rwl

using namespace rwl;

extern "C" {

// Models do not nest: a second begin fails and leaves the one in progress alone.
RwBool RwModelBegin(void) {
    if (building) return 0;
    building = true;
    return 1;
}

// Returns 1 only if each RwClumpBegin had its RwClumpEnd. The model is closed in either case, so a
// new one can begin after a failure.
RwBool RwModelEnd(void) {
    if (!building) return 0;
    bool complete = frames.empty();
    // Unfinished clumps are thrown away; their finished children went with them.
    while (!frames.empty()) {
        DropMaterials(frames.back());
        // An open clump is not yet linked to its parent, so each one has to be destroyed
        // separately and none is freed twice.
        RwDestroyClump(frames.back().clump);
        frames.pop_back();
    }
    building = false;
    return complete ? 1 : 0;
}

RwBool RwClumpBegin(void) {
    if (!building) return 0;
    Frame f;
    f.clump = new RwClump;
    frames.push_back(f);
    return 1;
}

// Closes the innermost clump, computes its normals and hangs it under the enclosing clump, if
// there is one. The caller then owns only a top-level result; a nested clump is freed together
// with its parent.
RwClump* RwClumpEnd(void) {
    if (!Open()) return nullptr;
    Frame f = frames.back();
    // Popped first, so that frames.back() below is the parent.
    frames.pop_back();
    DropMaterials(f);
    FinishGeometry(f.clump);
    if (!frames.empty()) RwAddChildToClump(frames.back().clump, f.clump);
    return f.clump;
}

// Moves add up for the vertices that follow: (1, 0, 0) and then (0, 2, 0) shift them by (1, 2, 0).
RwBool RwTranslateCTM(RwReal x, RwReal y, RwReal z) {
    if (!Open()) return 0;
    frames.back().ctm = Multiply(frames.back().ctm, Translation(x, y, z));
    return 1;
}

RwBool RwTag(RwInt32 tag) {
    if (!Open()) return 0;
    frames.back().clump->tag = tag;
    return 1;
}

RwBool RwSetSurfaceColor(RwReal r, RwReal g, RwReal b) {
    if (!Open()) return 0;
    float* c = frames.back().surface.color;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    SurfaceChanged();
    return 1;
}

RwBool RwSetSurface(RwReal ambient, RwReal diffuse, RwReal specular) {
    if (!Open()) return 0;
    Surface& s = frames.back().surface;
    s.ambient = ambient;
    s.diffuse = diffuse;
    s.specular = specular;
    SurfaceChanged();
    return 1;
}

RwBool RwSetSurfaceLightSampling(RwInt32 sampling) {
    if (!Open() || (sampling != rwFACET && sampling != rwVERTEX)) return 0;
    frames.back().surface.lightSampling = sampling;
    SurfaceChanged();
    return 1;
}

RwBool RwSetSurfaceGeometrySampling(RwInt32 sampling) {
    if (!Open() || (sampling != rwWIREFRAME && sampling != rwSOLID)) return 0;
    frames.back().surface.geometrySampling = sampling;
    SurfaceChanged();
    return 1;
}

RwBool RwSetSurfaceTextureModes(RwInt32 modes) {
    if (!Open()) return 0;
    frames.back().surface.textureModes = modes;
    return 1;
}

RwBool RwSetSurfaceMaterial(RwMaterial* material) {
    if (!Open()) return 0;
    Frame& f = frames.back();
    // Retained before the old one is released, so choosing the same material again cannot free it
    // in between.
    RetainMaterial(material);
    ReleaseMaterial(f.chosen);
    f.chosen = material;
    return 1;
}

// Returns a 1-based number, which leaves 0 free to mean failure. The count covers the whole clump,
// primitives included: after one block, which adds 8 vertices, the next number is 9.
RwInt32 RwVertex(RwReal x, RwReal y, RwReal z) {
    if (!Open()) return 0;
    int first = AddVertices({{x, y, z}});
    return first < 0 ? 0 : first + 1;
}

// Takes the 1-based numbers that RwVertex returns. They are all checked before AddFace runs, so
// one bad number leaves the clump unchanged. The given order of corners is kept, since there is no
// outward direction to test it against.
RwBool RwPolygon(RwInt32 count, const RwInt32* numbers) {
    if (!Open() || !numbers || count < 3 || count > kMaxPolygonVertices) return 0;
    RwClump* c = frames.back().clump;
    std::vector<int> face;
    for (int i = 0; i < count; ++i) {
        if (numbers[i] < 1 || numbers[i] > static_cast<int>(c->vertices.size())) return 0;
        face.push_back(numbers[i] - 1);
    }
    AddFace(std::move(face));
    return 1;
}

RwBool RwBlock(RwReal width, RwReal height, RwReal depth) {
    if (!Open()) return 0;
    float x = width / 2, y = height / 2, z = depth / 2;
    std::vector<RwV3d> v;
    // The bits of i choose the sides, bit 0 for x, bit 1 for y and bit 2 for z: corner 5 is (x,
    // -y, z).
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? x : -x, i & 2 ? y : -y, i & 4 ? z : -z});
    // Each face joins the four corners that agree in one bit; 0, 2, 6 and 4 have bit 0 clear and
    // form the -x side. They must run round the edge, but the direction is settled by
    // AddPrimitive.
    std::vector<std::vector<int>> faces = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                           {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    std::vector<RwV3d> out = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    return AddPrimitive(v, faces, out) ? 1 : 0;
}

// Builds a cylinder, cone or frustum standing on y = 0. A zero radius shrinks that end to a single
// point without a cap, and two of them are refused. The limit on sides comes from the caps, each
// of which is one polygon with that many corners.
RwBool RwCylinder(RwReal height, RwReal bottomRadius, RwReal topRadius, RwInt32 sides) {
    if (!Open() || sides < 3 || sides > kMaxPolygonVertices || bottomRadius < 0 || topRadius < 0 ||
        (bottomRadius == 0 && topRadius == 0))
        return 0;
    std::vector<RwV3d> v;
    std::vector<std::vector<int>> faces;
    std::vector<RwV3d> out;
    // Adds one end and returns the number of its first vertex. With 6 sides the bottom starts at 0
    // and the top at 6; if the bottom is a point, the top starts at 1.
    auto ring = [&](float r, float y) {
        int first = static_cast<int>(v.size());
        if (r == 0) {
            v.push_back({0, y, 0});
            return first;
        }
        for (int k = 0; k < sides; ++k) {
            float a = 2 * kPi * k / sides;
            v.push_back({r * std::cos(a), y, r * std::sin(a)});
        }
        return first;
    };
    int bottom = ring(bottomRadius, 0), top = ring(topRadius, height);
    // A negative height puts the top ring below the bottom one, so the caps have to face the other
    // way.
    float up = height >= 0 ? 1.0f : -1.0f;
    for (int k = 0; k < sides; ++k) {
        int k1 = (k + 1) % sides;
        std::vector<int> face;
        // Goes along the bottom edge and back along the top, with a pointed end giving one corner
        // instead of two. For 6 sides and k = 5 the face is 5, 0, 6, 11, which closes the ring.
        face.push_back(bottomRadius == 0 ? bottom : bottom + k);
        if (bottomRadius != 0) face.push_back(bottom + k1);
        face.push_back(topRadius == 0 ? top : top + k1);
        if (topRadius != 0) face.push_back(top + k);
        faces.push_back(face);
        // The angle of the middle of the side. The slope of a cone is ignored, as AddPrimitive
        // looks only at the sign of the dot product.
        float a = 2 * kPi * (k + 0.5f) / sides;
        out.push_back({std::cos(a), 0, std::sin(a)});
    }
    for (auto [first, r, dir] : {std::tuple{bottom, bottomRadius, -up}, std::tuple{top, topRadius, up}}) {
        if (r == 0) continue;
        std::vector<int> cap;
        for (int k = 0; k < sides; ++k) cap.push_back(first + k);
        faces.push_back(cap);
        out.push_back({0, dir, 0});
    }
    return AddPrimitive(v, faces, out) ? 1 : 0;
}

// Divides each side of an octahedron into subdivision squared triangles and pushes their corners
// out to the radius: 1 gives 8 faces on 6 vertices, 2 gives 32 faces on 18.
RwBool RwSphere(RwReal radius, RwInt32 subdivision) {
    if (!Open() || radius <= 0 || subdivision < 1 || subdivision > 16) return 0;
    const RwV3d corners[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const int octants[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                               {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    std::vector<RwV3d> v;
    // Returns the number of a vertex already at this place, or adds one. Neighbouring triangles
    // ask for the same points, and sharing them lets FinishGeometry average the normals across the
    // seams. The tolerance grows with the radius to absorb rounding.
    auto vertex = [&](RwV3d p) {
        p = Scale(Unit(p), radius);
        for (size_t i = 0; i < v.size(); ++i)
            if (Length(Sub(v[i], p)) < radius * 1e-5f) return static_cast<int>(i);
        v.push_back(p);
        return static_cast<int>(v.size() - 1);
    };
    std::vector<std::vector<int>> faces;
    std::vector<RwV3d> out;
    int s = subdivision;
    for (const auto& o : octants) {
        RwV3d a = corners[o[0]], b = corners[o[1]], c = corners[o[2]];
        // A grid point on the flat octant, i steps from a towards b and j towards c. With i + j no
        // larger than s it stays inside: at(s, 0) is b.
        auto at = [&](int i, int j) {
            return vertex(Add(a, Add(Scale(Sub(b, a), float(i) / s), Scale(Sub(c, a), float(j) / s))));
        };
        for (int i = 0; i < s; ++i)
            for (int j = 0; i + j < s; ++j) {
                std::vector<std::vector<int>> tris = {{at(i, j), at(i + 1, j), at(i, j + 1)}};
                // The triangle that fills the gap beside the first one; the last cell of a row has
                // none. For s = 2 that makes 3 + 1 = 4 triangles.
                if (i + j + 1 < s) tris.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
                for (auto& t : tris) {
                    faces.push_back(t);
                    // The sum of the corners points away from the centre, which is enough as an
                    // outward direction.
                    out.push_back(Add(Add(v[t[0]], v[t[1]]), v[t[2]]));
                }
            }
    }
    return AddPrimitive(v, faces, out) ? 1 : 0;
}

}  // extern "C"
