// The planet image index, the twilight map and the rasterisers' work buffers, read from
// PlanetBM at start-up; all little-endian.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "sky/engine/engine.h"

namespace sky {

// Reads a 46-entry index of planet images, a 256-byte map and two work buffers at start-up, then
// supplies textures on demand. LoadPlanetImages runs its three steps in order and stops at the
// first that fails. LoadPlanetTexture keeps at most one block per body, refilling or replacing it
// as the requested level and variant change, and returns it locked, so a successful call is paired
// with UnlockPlanetTexture. Ring lists and the half-circle table are likewise locked for use and
// unlocked after it. FreePlanetImages releases the handles and leaves them null.
struct PlanetImageEntry {
    HGLOBAL Texture;
    // The level the block was filled at, which is lower than the one requested when memory was
    // short; 0 when no texture is held.
    uint16_t LoadedLevel;
    // Comes from the index and falls to 0 once a texture cannot be read. LoadPlanetTexture does
    // not consult it.
    uint16_t MaxLevel;
    uint16_t PlainColour;
    uint8_t RingCount;
    // Decides the layout of RingList: 0 means RingEntry records, other values mean bare double
    // radii.
    uint8_t RingKind;
    HGLOBAL RingList;
    uint8_t LoadedVariant;
};

static PlanetImageEntry PlanetImageTable[46];
uint8_t TwilightMap[256];
static HGLOBAL SpanBuffer = nullptr;
static HGLOBAL HalfCircleTable = nullptr;

// The cast truncates toward zero, so the half takes the sign of v: 2.5 gives 3 and -2.5 gives -3.
int32_t RoundHalfAway(double v) { return static_cast<int32_t>(v > 0 ? v + 0.5 : v - 0.5); }

// Unwinds outstanding locks first, because a locked block should not be freed, and nulls the
// handle so that a second call does nothing.
static void FreeHandle(HGLOBAL* handle) {
    if (!*handle) return;
    while (GlobalFlags(*handle) & GMEM_LOCKCOUNT) GlobalUnlock(*handle);
    GlobalFree(*handle);
    *handle = nullptr;
}

static bool ReadBytes(HFILE file, void* out, UINT count) { return _lread(file, out, count) == count; }

// Each record is six bytes followed by RingCount ring records, of ten bytes for kind 0 and two
// otherwise. After a failure the entries already read keep their ring lists until FreePlanetImages
// releases them.
static int LoadPlanetImageIndex() {
    HFILE file = CheckOnHDOpen("PlanetBM\\PLIBM", 32);
    if (file <= 0) return 0;
    for (auto& entry : PlanetImageTable) {
        uint8_t header[6];
        if (!ReadBytes(file, header, 6)) {
            _lclose(file);
            return 0;
        }
        // Clears the handles without freeing them, so a reload has to come after FreePlanetImages.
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
                // Distances are stored in thousandths as 16-bit words: the bytes E8 03 make 1000
                // and so 1.0.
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
    SpanBuffer = SkyGlobalAlloc(GHND, kSpanBufferBytes);
    if (!SpanBuffer) return 0;
    // This lock is not undone here, so the span buffer stays fixed in memory until FreeHandle
    // unwinds its locks.
    GlobalLock(SpanBuffer);
    // Room for 144 int16_t values: 72 sines, then 72 cosines.
    HalfCircleTable = SkyGlobalAlloc(GHND, 288);
    if (!HalfCircleTable) return 0;
    auto* table = static_cast<int16_t*>(GlobalLock(HalfCircleTable));
    for (int k = 1; k <= 72; ++k) {
        // Steps of 2.5 degrees scaled by 256: k = 36 stores sine 256 and cosine 0, and k = 72 ends
        // the table with cosine -256.
        table[k - 1] = static_cast<int16_t>(RoundHalfAway(256.0 * std::sin(k * 3.14159265358979 / 72.0)));
        table[72 + k - 1] = static_cast<int16_t>(RoundHalfAway(256.0 * std::cos(k * 3.14159265358979 / 72.0)));
    }
    GlobalUnlock(HalfCircleTable);
    return 1;
}

// The memory the system can still give, from the kernel's estimate of available memory.
static uint64_t SystemAvailableMemory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kilobytes = 0;
    std::string unit;
    // A line that breaks the key, number, unit pattern ends the loop. Without a MemAvailable
    // figure the result is UINT64_MAX, so no texture is refused for lack of memory.
    while (in >> key >> kilobytes >> unit)
        if (key == "MemAvailable:") return kilobytes * 1024;
    return UINT64_MAX;
}
uint64_t (*AvailableMemory)() = SystemAvailableMemory;

static uint32_t TextureBytes(uint16_t level) {
    switch (level) {
        case 1: return 47526;
        case 2: return 196566;
        case 3: return 781926;
        case 255: return 65536;
        default: return 0;
    }
}

// The buffer must hold TextureBytes(level). Body 4 at level 2 with variant 13 reads
// PlanetBM\05_23, since only the variant's last digit is used. Level 255 shares the file name of
// level 1 but reads 65536 bytes.
int ReadPlanetTextureFile(int bodyIndex, uint16_t level, uint8_t variant, void* buffer) {
    uint32_t bytes = TextureBytes(level);
    if (bytes == 0 || bodyIndex < 0 || bodyIndex >= 46) return 0;
    char name[32];
    std::snprintf(name, sizeof name, "PlanetBM\\%02d_%d%c", bodyIndex + 1, level == 255 ? 1 : level,
                  static_cast<char>('0' + variant % 10));
    HFILE file = CheckOnHDOpen(name, 32);
    if (file <= 0) return 0;
    bool ok = _hread(file, buffer, static_cast<LONG>(bytes)) == static_cast<LONG>(bytes);
    _lclose(file);
    return ok ? 1 : 0;
}

int LoadRingTexture(void* buffer, int litFace) {
    HFILE file = CheckOnHDOpen(litFace ? "PlanetBM\\RingI" : "PlanetBM\\RingS", 32);
    if (file <= 0) return 0;
    bool ok = _hread(file, buffer, 65536) == 65536;
    _lclose(file);
    return ok ? 1 : 0;
}

// With disable set, MaxLevel also goes to 0, which records that the body's file could not be read.
static void DropTexture(PlanetImageEntry& entry, bool disable) {
    FreeHandle(&entry.Texture);
    entry.LoadedLevel = 0;
    if (disable) entry.MaxLevel = 0;
}

// Returns locked data, or null with no lock left to release. The level delivered can be below the
// one asked for; PlanetLoadedLevel tells which it is.
const uint8_t* LoadPlanetTexture(int bodyIndex, uint16_t level, uint8_t variant) {
    if (bodyIndex < 0 || bodyIndex >= 46) return nullptr;
    PlanetImageEntry& entry = PlanetImageTable[bodyIndex];
    if (entry.Texture) {
        if (entry.LoadedLevel == level) {
            auto* data = static_cast<uint8_t*>(GlobalLock(entry.Texture));
            if (data) {
                if (entry.LoadedVariant == variant) return data;
                // The level is unchanged, so the new variant has the same size and can overwrite
                // the block in place.
                if (ReadPlanetTextureFile(bodyIndex, level, variant, data)) {
                    entry.LoadedVariant = variant;
                    return data;
                }
                DropTexture(entry, true);
                return nullptr;
            }
            // The block is discardable, so a failed lock can mean that its contents are gone; the
            // handle is dropped and the texture loaded afresh.
            DropTexture(entry, false);
        } else {
            DropTexture(entry, false);
        }
    }
    uint64_t need;
    switch (level) {
        // Each requirement is the texture size plus 20000 bytes of headroom, such as 47526 + 20000
        // = 67526.
        case 1: need = 67526; break;
        case 2: need = 216566; break;
        case 3: need = 801926; break;
        case 255: need = 85536; break;
        default: return nullptr;
    }
    uint64_t available = AvailableMemory();
    if (available < need) {
        // Level 255 has no smaller substitute. For level 3, 300000 free bytes lead to level 2 and
        // 100000 to level 1.
        if (level == 255 || available < 67526) return nullptr;
        level = available >= 216566 ? 2 : 1;
    }
    HGLOBAL block = SkyGlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, TextureBytes(level));
    if (!block) return nullptr;
    // Stored before the read so that DropTexture can free the block if the read fails.
    entry.Texture = block;
    auto* data = static_cast<uint8_t*>(GlobalLock(block));
    if (!data || !ReadPlanetTextureFile(bodyIndex, level, variant, data)) {
        DropTexture(entry, true);
        return nullptr;
    }
    // Records the level really loaded, so a later request for the higher level sees a mismatch and
    // tries again.
    entry.LoadedLevel = level;
    entry.LoadedVariant = variant;
    return data;
}

void UnlockPlanetTexture(int bodyIndex) {
    if (bodyIndex >= 0 && bodyIndex < 46 && PlanetImageTable[bodyIndex].Texture)
        GlobalUnlock(PlanetImageTable[bodyIndex].Texture);
}

// These accessors index the table directly, so bodyIndex must be from 0 to 45.
uint16_t PlanetMaxLevel(int bodyIndex) { return PlanetImageTable[bodyIndex].MaxLevel; }
uint16_t PlanetLoadedLevel(int bodyIndex) { return PlanetImageTable[bodyIndex].LoadedLevel; }
uint8_t PlanetRingCount(int bodyIndex) { return PlanetImageTable[bodyIndex].RingCount; }
uint16_t PlanetPlainColour(int bodyIndex) { return PlanetImageTable[bodyIndex].PlainColour; }
uint8_t PlanetRingKind(int bodyIndex) { return PlanetImageTable[bodyIndex].RingKind; }
void SetPlanetLoadedLevel(int bodyIndex, uint16_t level) { PlanetImageTable[bodyIndex].LoadedLevel = level; }
void* LockPlanetRingList(int bodyIndex) {
    HGLOBAL list = PlanetImageTable[bodyIndex].RingList;
    return list ? GlobalLock(list) : nullptr;
}
void UnlockPlanetRingList(int bodyIndex) {
    if (PlanetImageTable[bodyIndex].RingList) GlobalUnlock(PlanetImageTable[bodyIndex].RingList);
}
int16_t* SpanBufferData() { return SpanBuffer ? static_cast<int16_t*>(GlobalLock(SpanBuffer)) : nullptr; }
void ReleaseSpanBuffer() {
    if (SpanBuffer) GlobalUnlock(SpanBuffer);
}
const int16_t* LockHalfCircleTable() {
    return HalfCircleTable ? static_cast<const int16_t*>(GlobalLock(HalfCircleTable)) : nullptr;
}
void UnlockHalfCircleTable() {
    if (HalfCircleTable) GlobalUnlock(HalfCircleTable);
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
                    // A kind 0 list can own an image through its first record; it has to be freed
                    // while the list is still there to be read.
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
