// The planet image index, the twilight map and the rasterisers' work buffers, read from
// PlanetBM at start-up; all little-endian.
#include <cmath>
#include <cstring>

#include "sky/engine/engine.h"

namespace sky {

#pragma pack(push, 1)
struct RingEntry {
    double Outer;
    double Inner;
    double Scale;
    uint8_t Lit;
    uint8_t Unlit;
    HGLOBAL Image;
    uint32_t ImageFace;
};
#pragma pack(pop)

struct PlanetImageEntry {
    HGLOBAL Texture;
    uint16_t LoadedLevel;
    uint16_t MaxLevel;
    uint16_t PlainColour;
    uint8_t RingCount;
    uint8_t RingKind;
    HGLOBAL RingList;
    uint8_t LoadedVariant;
};

static PlanetImageEntry PlanetImageTable[46];
uint8_t TwilightMap[256];
static HGLOBAL SpanBuffer = nullptr;
static HGLOBAL HalfCircleTable = nullptr;

int32_t RoundHalfAway(double v) { return static_cast<int32_t>(v > 0 ? v + 0.5 : v - 0.5); }

static void FreeHandle(HGLOBAL* handle) {
    if (!*handle) return;
    while (GlobalFlags(*handle) & GMEM_LOCKCOUNT) GlobalUnlock(*handle);
    GlobalFree(*handle);
    *handle = nullptr;
}

static bool ReadBytes(HFILE file, void* out, UINT count) { return _lread(file, out, count) == count; }

static int LoadPlanetImageIndex() {
    HFILE file = CheckOnHDOpen("PlanetBM\\PLIBM", 32);
    if (file <= 0) return 0;
    for (auto& entry : PlanetImageTable) {
        uint8_t header[6];
        if (!ReadBytes(file, header, 6)) {
            _lclose(file);
            return 0;
        }
        entry = {};
        entry.MaxLevel = static_cast<uint16_t>(header[0] | header[1] << 8);
        entry.PlainColour = static_cast<uint16_t>(header[2] | header[3] << 8);
        entry.RingCount = header[4];
        entry.RingKind = header[5];
        if (entry.RingCount == 0) continue;
        size_t each = entry.RingKind == 0 ? sizeof(RingEntry) : sizeof(double);
        entry.RingList = SkyGlobalAlloc(GHND, each * entry.RingCount);
        if (!entry.RingList) {
            _lclose(file);
            return 0;
        }
        auto* list = static_cast<uint8_t*>(GlobalLock(entry.RingList));
        for (int r = 0; r < entry.RingCount; ++r) {
            if (entry.RingKind == 0) {
                uint8_t ring[10];
                if (!ReadBytes(file, ring, 10)) {
                    GlobalUnlock(entry.RingList);
                    _lclose(file);
                    return 0;
                }
                RingEntry e{};
                e.Outer = (ring[0] | ring[1] << 8) / 1000.0;
                e.Inner = (ring[2] | ring[3] << 8) / 1000.0;
                e.Scale = (ring[4] | ring[5] << 8) / 1000.0;
                e.Lit = ring[6];
                e.Unlit = ring[8];
                std::memcpy(list + r * sizeof(RingEntry), &e, sizeof e);
            } else {
                uint8_t word[2];
                if (!ReadBytes(file, word, 2)) {
                    GlobalUnlock(entry.RingList);
                    _lclose(file);
                    return 0;
                }
                double radius = (word[0] | word[1] << 8) / 1000.0;
                std::memcpy(list + r * sizeof(double), &radius, sizeof radius);
            }
        }
        GlobalUnlock(entry.RingList);
    }
    _lclose(file);
    return 1;
}

static int LoadTwilightMap() {
    HFILE file = CheckOnHDOpen("PlanetBM\\rgb_2", 32);
    if (file <= 0) return 0;
    bool ok = ReadBytes(file, TwilightMap, 256);
    _lclose(file);
    return ok ? 1 : 0;
}

static int AllocPlanetWorkBuffers() {
    SpanBuffer = SkyGlobalAlloc(GHND, 12000);
    if (!SpanBuffer) return 0;
    GlobalLock(SpanBuffer);
    HalfCircleTable = SkyGlobalAlloc(GHND, 288);
    if (!HalfCircleTable) return 0;
    auto* table = static_cast<int16_t*>(GlobalLock(HalfCircleTable));
    for (int k = 1; k <= 72; ++k) {
        table[k - 1] = static_cast<int16_t>(RoundHalfAway(256.0 * std::sin(k * 3.14159265358979 / 72.0)));
        table[72 + k - 1] = static_cast<int16_t>(RoundHalfAway(256.0 * std::cos(k * 3.14159265358979 / 72.0)));
    }
    GlobalUnlock(HalfCircleTable);
    return 1;
}

int LoadPlanetImages() { return LoadPlanetImageIndex() && LoadTwilightMap() && AllocPlanetWorkBuffers(); }

void FreePlanetImages() {
    for (auto& entry : PlanetImageTable) {
        FreeHandle(&entry.Texture);
        entry.LoadedLevel = 0;
        if (entry.RingCount && entry.RingList) {
            if (entry.RingKind == 0) {
                auto* first = static_cast<RingEntry*>(GlobalLock(entry.RingList));
                if (first) {
                    HGLOBAL image = first->Image;
                    FreeHandle(&image);
                    first->Image = nullptr;
                }
            }
            FreeHandle(&entry.RingList);
        }
        entry.RingList = nullptr;
    }
    FreeHandle(&SpanBuffer);
    FreeHandle(&HalfCircleTable);
}

}  // namespace sky
