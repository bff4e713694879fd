// Writes scene files: RIFF form "vr__" with the stored views ("entr"), the models' chunks in
// LIST "mlst" ("modl", "poly", "hots", "_img") and the model index ("midx").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenewriter {

// Polygon flags of the model block.
constexpr uint32_t kVisible = 0x1;
constexpr uint32_t kDirty = 0x2;
constexpr uint32_t kAnimated = 0x4;
constexpr uint32_t kPlaying = 0x10000;
constexpr uint32_t kFinished = 0x20000;
constexpr uint32_t kLooping = 0x40000;
constexpr uint32_t kPingPong = 0x80000;
constexpr uint32_t kBackwards = 0x100000;

struct Vertex {
    double x = 0, y = 0, z = 0;
};

struct RefPoint {
    int32_t slot = 0, u = 0, v = 0;
};

struct Polygon {
    uint32_t flags = kVisible;  // the animation id goes into bits 24-31 through animId
    int32_t animId = 0;
    int32_t frameCount = 1;
    int32_t currentFrame = 1;
    int32_t frameHeight = 0;
    uint32_t frameDuration = 0;
    uint32_t startTime = 0;
    int32_t textureId = 0;
    RefPoint ref[3];
    std::vector<int32_t> vertices;
};

struct Texture {
    int32_t id = 0;
    int32_t width = 0, height = 0;
    std::string jpeg;  // a complete JPEG stream
};

struct HotspotAction {
    int32_t hotspot = 0, kind = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0;
};

struct HotspotSpan {
    int16_t first = 0, last = 0, hotspot = 0;
};

struct Hotspots {
    int16_t width = 0, height = 0, spansPerRow = 0, firstRow = 0, lastRow = -1;
    std::vector<HotspotAction> actions;
    // One list per row from firstRow to lastRow; a row with fewer spans than spansPerRow
    // is ended by a slot whose first column is -1.
    std::vector<std::vector<HotspotSpan>> rows;
};

struct Model {
    std::vector<Vertex> vertices;
    std::vector<Polygon> polygons;
    std::vector<Texture> textures;
    bool hasHotspots = false;
    Hotspots hotspots;
};

struct View {
    uint16_t node = 1;
    double yaw = 0, pitch = 0, zoom = 1;
};

struct Scene {
    std::vector<View> views;
    std::vector<Model> models;
};

// Where each model's chunks landed in the file: absolute offsets of the chunks' data.
struct ModelPlace {
    uint32_t polyData = 0, hotsData = 0, imageData = 0;
};

// The data of the chunks, on their own.
std::string ModelBlockBytes(const Model& model);
std::string ImageChunkBytes(const Model& model);  // textures sorted by id
std::string HotspotBytes(const Hotspots& hotspots);
std::string ViewBytes(const std::vector<View>& views);

std::string SceneBytes(const Scene& scene, std::vector<ModelPlace>* places = nullptr);

// Baseline JPEG of rgb (3 bytes a texel, rows top to bottom), full-resolution chroma.
std::string EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality = 100);
// A picture of solid blocks, each blockWidth x blockHeight, colours in row order.
std::vector<uint8_t> BlockPicture(int width, int height, int blockWidth, int blockHeight,
                                  const std::vector<uint32_t>& colours);  // 0xRRGGBB

// The text form (see scenewriter.cpp for its grammar). False with a message on an error.
bool ParseScene(const std::string& text, const std::string& folder, Scene& scene,
                std::string& error);

}  // namespace scenewriter
