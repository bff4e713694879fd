// The library's state, the display device, lights and scenes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/renderware/internal.h"

namespace rwl {
namespace {

// Keeps the process-wide display state and the links between scenes and the clumps and lights in
// them. RwOpen sets the depth and the default palette. Palette changes only mark the
// nearest-colour table stale, and PaletteLookup rebuilds it at the next request. A scene link is
// held at both ends, as a pointer in the object and an entry in the scene's list, so adding and
// removing change both together.
bool open = false;
int depth = 16;
RwPaletteEntry palette[256];
uint8_t lookup[32768];
bool lookupValid = false;

// Until the program sets its own, the palette is a 6 x 6 x 6 colour cube over a grey ramp.
void DefaultPalette() {
    for (int i = 0; i < 256; ++i) {
        uint8_t g = static_cast<uint8_t>(i);
        palette[i] = {g, g, g, 0};
    }
    // Levels r, g, b from 0 to 5 land at entry 20 + 36r + 6g + b in steps of 51: i = 47 is 1, 1,
    // 5, so entry 67 becomes (51, 51, 255).
    for (int i = 0; i < 216; ++i)
        palette[20 + i] = {static_cast<uint8_t>(i / 36 * 51), static_cast<uint8_t>(i / 6 % 6 * 51),
                           static_cast<uint8_t>(i % 6 * 51), 0};
    lookupValid = false;
}

// Goes depth first, a parent before its children. A null from the callback ends the whole walk,
// because false is passed up through the levels.
bool Visit(RwClump* clump, RwClumpCallback callback, void* data) {
    if (!callback(clump, data)) return false;
    for (RwClump* c = clump->firstChild; c;) {
        // Read before the visit, since the callback may unlink or destroy c.
        RwClump* next = c->nextSibling;
        if (!Visit(c, callback, data)) return false;
        c = next;
    }
    return true;
}

}  // namespace

bool IsOpen() { return open; }
int DisplayDepth() { return depth; }

void PaletteColours(win32::RGBQUAD out[256]) {
    for (int i = 0; i < 256; ++i) out[i] = {palette[i].b, palette[i].g, palette[i].r, 0};
}

const uint8_t* PaletteLookup() {
    if (!lookupValid) {
        for (int c = 0; c < 32768; ++c) {
            int r = (c >> 10 & 31) * 255 / 31, g = (c >> 5 & 31) * 255 / 31, b = (c & 31) * 255 / 31;
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < 256; ++i) {
                int dr = r - palette[i].r, dg = g - palette[i].g, db = b - palette[i].b;
                int d = dr * dr + dg * dg + db * db;
                // The strict comparison gives a tie to the lowest index.
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            lookup[c] = static_cast<uint8_t>(best);
        }
        lookupValid = true;
    }
    return lookup;
}

}  // namespace rwl

using namespace rwl;

extern "C" {

RwBool RwOpen(const char* device, void*) {
    // A repeated open returns here, so a palette the program has set survives it.
    if (open) return 1;
    if (!device || std::strcmp(device, "MSWindows") != 0) return 0;
    const char* bpp = std::getenv("KV3_DISPLAY_BPP");
    depth = bpp && std::strcmp(bpp, "8") == 0 ? 8 : 16;
    DefaultPalette();
    open = true;
    return 1;
}

void RwClose(void) { open = false; }

RwBool RwGetDeviceInfo(RwInt32 query, void* answer, RwInt32 size) {
    if (!open || !answer) return 0;
    if (query == rwRENDERDEPTH && size >= 4) {
        int32_t d = depth;
        std::memcpy(answer, &d, 4);
        return 1;
    }
    return 0;
}

RwBool RwSetDevicePalette(RwInt32 first, RwInt32 count, const RwPaletteEntry* entries) {
    if (!open || !entries || first < 0 || count < 0 || first + count > 256) return 0;
    std::copy(entries, entries + count, palette + first);
    // A rebuild compares 32768 colours with 256 entries, so several changes in a row cost only
    // one, at the next lookup.
    lookupValid = false;
    return 1;
}

RwBool RwGetDevicePalette(RwInt32 first, RwInt32 count, RwPaletteEntry* entries) {
    if (!open || !entries || first < 0 || count < 0 || first + count > 256) return 0;
    std::copy(palette + first, palette + first + count, entries);
    return 1;
}

RwLight* RwCreateLight(RwInt32 type, RwReal x, RwReal y, RwReal z, RwReal brightness) {
    RwV3d d{x, y, z};
    // A zero vector has no direction, and Unit would hand it back unchanged, breaking the rule
    // that a light's direction is unit.
    if (type != rwDIRECTIONAL || Length(d) == 0) return nullptr;
    auto* light = new RwLight;
    light->direction = Unit(d);
    light->brightness = brightness;
    return light;
}

RwBool RwDestroyLight(RwLight* light) {
    if (!light) return 0;
    // Unlinked first, or the scene would keep a dangling pointer and RwDestroyScene would delete
    // the light again.
    RwRemoveLightFromScene(light);
    delete light;
    return 1;
}

RwScene* RwCreateScene(void) { return new RwScene; }

RwBool RwDestroyScene(RwScene* scene) {
    if (!scene) return 0;
    // Clumps outlive their scene and are only detached; lights still in it are deleted with it.
    for (RwClump* c : scene->clumps) c->scene = nullptr;
    for (RwLight* l : scene->lights) delete l;
    delete scene;
    return 1;
}

RwScene* RwAddClumpToScene(RwScene* scene, RwClump* clump) {
    // Only top-level clumps are listed. A child is reached through its parent, so listing it too
    // would visit it twice.
    if (!scene || !clump || clump->parent) return nullptr;
    if (clump->scene == scene) return scene;
    RwRemoveClumpFromScene(clump);
    scene->clumps.push_back(clump);
    clump->scene = scene;
    return scene;
}

RwClump* RwRemoveClumpFromScene(RwClump* clump) {
    if (!clump || !clump->scene) return nullptr;
    auto& list = clump->scene->clumps;
    list.erase(std::remove(list.begin(), list.end(), clump), list.end());
    clump->scene = nullptr;
    return clump;
}

RwScene* RwAddLightToScene(RwScene* scene, RwLight* light) {
    if (!scene || !light) return nullptr;
    if (light->scene == scene) return scene;
    RwRemoveLightFromScene(light);
    scene->lights.push_back(light);
    light->scene = scene;
    return scene;
}

RwLight* RwRemoveLightFromScene(RwLight* light) {
    if (!light || !light->scene) return nullptr;
    auto& list = light->scene->lights;
    list.erase(std::remove(list.begin(), list.end(), light), list.end());
    light->scene = nullptr;
    return light;
}

RwScene* RwForAllClumpsInScene(RwScene* scene, RwClumpCallback callback, void* data) {
    if (!scene || !callback) return nullptr;
    std::vector<RwClump*> top = scene->clumps;  // the callback may change the scene
    for (RwClump* c : top)
        if (!Visit(c, callback, data)) break;
    return scene;
}

}  // extern "C"
