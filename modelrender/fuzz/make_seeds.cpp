// Writes seed inputs for the fuzz target into a folder: small sound scenes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/scenewriter/scene_writer.h"

// Writes three fuzz inputs, seed0 to seed2, into the folder given as the only argument. Each scene
// is one textured square: variant 0 stands still, variant 1 is animated, and variant 2 has its
// JPEG encoded at quality 50 instead of 100. An input is a four-byte block size in host byte
// order, the model block itself, then the image chunk.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    using namespace scenewriter;
    for (int variant = 0; variant < 3; ++variant) {
        Model m;
        m.vertices = {{-10, 10, -20}, {-10, -10, -20}, {10, -10, -20}, {10, 10, -20}};
        Polygon p;
        p.textureId = 1;
        p.vertices = {0, 1, 2, 3};
        p.ref[0] = {0, 0, 0};
        p.ref[1] = {1, 0, 16};
        p.ref[2] = {3, 16, 0};
        if (variant == 1) {
            p.flags |= kAnimated | kLooping | kPlaying;
            // Two frames of 8 rows add up to the texture's 16 rows.
            p.frameCount = 2;
            p.frameHeight = 8;
            p.frameDuration = 100;
        }
        m.polygons.push_back(p);
        m.textures.push_back({1, 16, 16, EncodeJpeg(16, 16, BlockPicture(16, 16, 8, 8, {0xFF0000, 0x00FF00}), variant == 2 ? 50 : 100)});
        std::string block = ModelBlockBytes(m), chunk = ImageChunkBytes(m);
        uint32_t size = static_cast<uint32_t>(block.size());
        std::string input(reinterpret_cast<const char*>(&size), 4);
        input += block + chunk;
        std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(variant), std::ios::binary) << input;
    }
    return 0;
}
