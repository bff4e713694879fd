// The engine's objects and the helpers its parts share.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/renderware/rwl20.h"
#include "platform/win32/gdi.h"

struct RwMatrix4d {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct RwMaterial {
    int references = 1;
    float color[3] = {1.0f, 1.0f, 1.0f};
    float ambient = 0.3f, diffuse = 0.7f, specular = 0.0f;
    int lightSampling = rwFACET;
    int geometrySampling = rwSOLID;
};

struct RwPolygon3d {
    RwClump* clump = nullptr;
    int first = 0;  // into the clump's index list
    int count = 0;
    RwV3d normal{0, 0, 0};
    RwMaterial* material = nullptr;
};

struct RwClump {
    RwClump* parent = nullptr;
    RwClump* firstChild = nullptr;
    RwClump* nextSibling = nullptr;
    RwScene* scene = nullptr;  // top-level clumps only
    int tag = 0;
    void* data = nullptr;
    int state = rwON;
    RwMatrix4d transform;
    RwMatrix4d joint;
    std::vector<RwV3d> vertices;
    std::vector<RwV3d> vertexNormals;
    std::vector<int> indices;  // 0-based, polygon by polygon
    std::vector<RwPolygon3d> polygons;
};

struct RwLight {
    int type = rwDIRECTIONAL;
    RwV3d direction{0, 0, -1};  // unit, the way the light travels
    float brightness = 1.0f;
    RwScene* scene = nullptr;
};

struct RwScene {
    std::vector<RwClump*> clumps;
    std::vector<RwLight*> lights;
};

// The camera's pixels are a top-down DIB section, with a memory device context on it so
// that GDI can draw into them and copy them out.
struct RwRaster {
    int width = 0, height = 0, depth = 16, stride = 0;
    uint8_t* pixels = nullptr;
    win32::HBITMAP bitmap = nullptr;
    win32::HDC dc = nullptr;
    win32::HGDIOBJ previous = nullptr;  // the context's own bitmap, put back before deleting
};

struct RwCamera {
    RwMatrix4d frame;
    RwRaster raster;
    std::vector<float> depth;  // 1 / distance; 0 is infinitely far
    int viewport[4] = {0, 0, 0, 0};
    float window[2] = {0.4f, 0.4f};
    float background[3] = {0, 0, 0};
    float nearClip = 0.05f;
    bool updating = false;
    bool invalidated = false;
};

namespace rwl {

constexpr float kPi = 3.14159265358979323846f;
constexpr int kMaxPolygonVertices = 100;
constexpr int kMaxClumpVertices = 65536;

// Plain matrix arithmetic on the engine's matrices.
void Identity(RwMatrix4d& m);
RwMatrix4d Multiply(const RwMatrix4d& a, const RwMatrix4d& b);
bool Invert(const RwMatrix4d& m, RwMatrix4d& result);
RwMatrix4d Translation(float x, float y, float z);
RwMatrix4d Rotation(RwV3d axis, float degrees);  // false axis: identity
RwV3d Point(const RwV3d& p, const RwMatrix4d& m);
RwV3d Direction(const RwV3d& v, const RwMatrix4d& m);
// The matrix that turns normals the way `m` turns points (inverse transpose, no translation).
RwMatrix4d NormalMatrix(const RwMatrix4d& m);
float Determinant3(const RwMatrix4d& m);
bool Combine(RwMatrix4d& target, const RwMatrix4d& n, int combine);

inline RwV3d Add(RwV3d a, RwV3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline RwV3d Sub(RwV3d a, RwV3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline RwV3d Scale(RwV3d a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(RwV3d a, RwV3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline RwV3d Cross(RwV3d a, RwV3d b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(RwV3d a) { return std::sqrt(Dot(a, a)); }
inline RwV3d Unit(RwV3d a) {
    float l = Length(a);
    return l > 0 ? Scale(a, 1.0f / l) : a;
}

// Newell's normal of a face (not unit): right-handed about the vertex order.
template <typename Index>
RwV3d FaceNormal(const RwV3d* points, const Index* numbers, int count) {
    RwV3d n{0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const RwV3d& a = points[numbers[i]];
        const RwV3d& b = points[numbers[(i + 1) % count]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// Clumps.
RwMatrix4d WorldTransform(const RwClump* clump);
// Face normals from the vertices (Newell), then vertex normals; after building or reading.
void FinishGeometry(RwClump* clump);
void ReleaseMaterial(RwMaterial* material);
inline void RetainMaterial(RwMaterial* material) {
    if (material) ++material->references;
}

// The clump that the procedural calls are building, or null.
RwClump* BuildingClump();

// Cameras: unit look-at, look-up and look-right vectors; pixel values of a colour.
RwV3d CameraAt(const RwCamera* camera);
RwV3d CameraUp(const RwCamera* camera);
RwV3d CameraRight(const RwCamera* camera);
RwCamera* UpdatingCamera();  // between its begin and end of update
uint16_t Pack565(float r, float g, float b);
uint8_t PaletteIndex(float r, float g, float b);

// Library state.
bool IsOpen();
int DisplayDepth();
// The device palette as a DIB colour table.
void PaletteColours(win32::RGBQUAD out[256]);
// The palette index nearest to a colour of 5 bits per channel (r << 10 | g << 5 | b).
const uint8_t* PaletteLookup();

}  // namespace rwl
