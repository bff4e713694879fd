// A panorama room for tests and benchmarks: a cube of half-size 100 about the eye, each face
// `cells` x `cells` polygons over its own texture (face f takes texture f, id f + 1), every
// polygon turned to face the eye.
#pragma once

#include <utility>
#include <vector>

#include "tools/scenewriter/scene_writer.h"

namespace testing_support {

inline scenewriter::Model CubeRoom(int cells, std::vector<scenewriter::Texture> textures) {
    using namespace scenewriter;
    Model m;
    struct Face {
        double o[3], a[3], b[3];
    } faces[] = {
        {{-100, -100, -100}, {200, 0, 0}, {0, 200, 0}}, {{-100, -100, 100}, {200, 0, 0}, {0, 200, 0}},
        {{-100, -100, -100}, {0, 0, 200}, {0, 200, 0}}, {{100, -100, -100}, {0, 0, 200}, {0, 200, 0}},
        {{-100, -100, -100}, {200, 0, 0}, {0, 0, 200}}, {{-100, 100, -100}, {200, 0, 0}, {0, 0, 200}},
    };
    for (int f = 0; f < 6; ++f) {
        Texture& t = textures[static_cast<size_t>(f)];
        t.id = f + 1;
        const int32_t last = t.width - 1;
        const Face& F = faces[f];
        for (int i = 0; i < cells; ++i) {
            for (int j = 0; j < cells; ++j) {
                const int32_t base = static_cast<int32_t>(m.vertices.size());
                const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (const auto& k : corners) {
                    const double s = (i + k[0]) / cells, r = (j + k[1]) / cells;
                    m.vertices.push_back({F.o[0] + s * F.a[0] + r * F.b[0], F.o[1] + s * F.a[1] + r * F.b[1],
                                          F.o[2] + s * F.a[2] + r * F.b[2]});
                }
                Polygon p;
                p.textureId = f + 1;
                p.vertices = {base, base + 1, base + 2, base + 3};
                const int32_t u0 = i * last / cells, u1 = (i + 1) * last / cells;
                const int32_t v0 = j * last / cells, v1 = (j + 1) * last / cells;
                p.ref[0] = {0, u0, v0};
                p.ref[1] = {1, u1, v0};
                p.ref[2] = {3, u0, v1};
                // Seen from the centre the face must turn its front to the eye.
                const Vertex& a = m.vertices[static_cast<size_t>(base)];
                const Vertex& b = m.vertices[static_cast<size_t>(base) + 1];
                const Vertex& d = m.vertices[static_cast<size_t>(base) + 3];
                const double det = a.x * (b.y * d.z - b.z * d.y) - a.y * (b.x * d.z - b.z * d.x) +
                                   a.z * (b.x * d.y - b.y * d.x);
                if (det > 0) std::swap(p.ref[1], p.ref[2]);
                m.polygons.push_back(p);
            }
        }
    }
    m.textures = std::move(textures);
    return m;
}

}  // namespace testing_support
