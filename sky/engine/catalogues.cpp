// Loading of the resident star and deep-sky catalogues, the zone indexes of the on-demand
// ones, whole files and information files, minor-body counts, and the colour tables.
#include <cmath>
#include <cstring>

#include "sky/engine/engine.h"

namespace sky {

MemBlock ResidentDeepSkyIndex, OnDemandDeepSkyIndex, ResidentStarIndex, OnDemandStarIndex;
MemBlock ResidentStars, ResidentDeepSky;
MemBlock ZoneMap;
SmallBlock ConstellationInfo, BodyInfo;
MemBlock SpectralColours, DeepSkyRamp;
uint16_t AsteroidCount = 0, CometCount = 0;

int SkyZoneOf(double raDegrees, double decDegrees) {
    if (decDegrees < -75.0) return 240;
    if (decDegrees > 75.0) return 241;
    int sector = static_cast<int>(std::floor(raDegrees / 15.0));
    int band = static_cast<int>(std::floor((decDegrees + 75.0) / 15.0));
    if (sector > 23) sector = 23;
    if (sector < 0) sector = 0;
    if (band > 9) band = 9;
    return sector * 10 + band;
}

static const char* Key(uint16_t key) {
    const char* text = StrTableGet(&SkyStrings, key);
    return text ? text : "";
}

static bool ReadExactly(HFILE file, void* buffer, uint32_t count) {
    return _hread(file, buffer, static_cast<LONG>(count)) == static_cast<LONG>(count);
}

// A zone index fits its file when every zone's records lie inside the records that follow
// the head; the layers then never read past the catalogue.
template <typename Span>
static bool IndexFits(const MemBlock& index, uint64_t records) {
    const auto* spans = static_cast<const Span*>(index.Data);
    for (int z = 0; z < kZoneCount; ++z)
        if (static_cast<uint64_t>(spans[z].First) + spans[z].Count > records) return false;
    return true;
}

// A resident catalogue: a 968-byte head of 16-bit zone spans, then records to the end.
static int LoadResident(uint16_t key, MemBlock* index, MemBlock* records, uint32_t recordSize,
                        const SwapTemplate* tmpl) {
    HFILE file = CheckOnHDOpen(Key(key), 32);
    if (file <= 0) {
        FreeBlock(records);
        return 0;
    }
    DWORD size = GetFileSize(file, nullptr);
    if (size == 0xFFFFFFFF || size < 968 || !index->Data || !ReadExactly(file, index->Data, 968)) {
        _lclose(file);
        return 0;
    }
    SwapRecords(kZoneSpan16Template, 968, index->Data);
    uint32_t bytes = size - 968;
    if (bytes % recordSize != 0 || !IndexFits<ZoneSpan16>(*index, bytes / recordSize) ||
        !AllocBlock(records, 2, bytes, 1)) {
        _lclose(file);
        return 0;
    }
    if (HugeReadChecked(file, records, bytes) != static_cast<long>(bytes)) {
        _lclose(file);
        return 0;
    }
    SwapRecords(tmpl, bytes, records->Data);
    _lclose(file);
    return 1;
}

// The head of an on-demand catalogue, checked against the size of the file.
template <typename Span>
static int LoadOnDemandIndex(uint16_t key, MemBlock* index, uint32_t headBytes, uint32_t recordSize,
                             const SwapTemplate* spanTemplate) {
    HFILE file = CheckOnHDOpen(Key(key), 32);
    if (file < 1) return 0;
    DWORD size = GetFileSize(file, nullptr);
    bool ok = size != 0xFFFFFFFF && size >= headBytes && index->Data && ReadExactly(file, index->Data, headBytes);
    _lclose(file);
    if (!ok) return 0;
    SwapRecords(spanTemplate, headBytes, index->Data);
    uint32_t bytes = size - headBytes;
    return bytes % recordSize == 0 && IndexFits<Span>(*index, bytes / recordSize) ? 1 : 0;
}

int LoadResidentStars() {
    return LoadResident(2000, &ResidentStarIndex, &ResidentStars, sizeof(StarRecord), kStarRecordTemplate);
}

int LoadStarCatalogue() {
    if (!LoadResidentStars()) return 0;
    return LoadOnDemandIndex<ZoneSpan32>(2001, &OnDemandStarIndex, 1936, sizeof(StarRecord), kZoneSpan32Template);
}

int LoadResidentDeepSky() {
    return LoadResident(2100, &ResidentDeepSkyIndex, &ResidentDeepSky, sizeof(DeepSkyRecord),
                        kDeepSkyRecordTemplate);
}

int LoadDeepSkyCatalogue() {
    if (!LoadResidentDeepSky()) return 0;
    return LoadOnDemandIndex<ZoneSpan16>(2101, &OnDemandDeepSkyIndex, 968, sizeof(DeepSkyRecord),
                                         kZoneSpan16Template);
}

uint32_t LoadWholeFile(const char* path, MemBlock* block, int32_t offset, int32_t limit) {
    HFILE file = CheckOnHDOpen(path, 32);
    if (file <= 0) return 0;
    DWORD size = GetFileSize(file, nullptr);
    if (size == 0xFFFFFFFF) {
        _lclose(file);
        return 0;
    }
    uint32_t count = size;
    if (offset != 0) {
        LONG position = _llseek(file, offset, 0);
        if (position < 1 || static_cast<uint32_t>(position) > size) {
            _lclose(file);
            return 0;
        }
        count = size - static_cast<uint32_t>(position);
    }
    if (block->Handle) FreeBlock(block);
    if (limit > 0 && count > static_cast<uint32_t>(limit)) count = static_cast<uint32_t>(limit);
    if (!AllocBlock(block, 2, count, 1)) {
        _lclose(file);
        return 0;
    }
    if (HugeReadChecked(file, block, count) == static_cast<long>(count)) {
        _lclose(file);
        return count;
    }
    _lclose(file);
    return 0;
}

uint16_t LoadInfoFile(const char* path, SmallBlock* block) {
    HFILE file = CheckOnHDOpen(path, 32);
    if (file <= 0) return 0;
    DWORD size = GetFileSize(file, nullptr);
    if (size == 0xFFFFFFFF || size > 65534) {
        _lclose(file);
        return 0;
    }
    if (block->Size) FreeSmallBlock(block);
    if (!AllocSmallBlock(block, 2, size, 1)) {
        _lclose(file);
        return 0;
    }
    bool ok = _lread(file, block->Data, size) == size;
    _lclose(file);
    return ok ? static_cast<uint16_t>(size) : 0;
}

static int CountRecords(uint16_t key, uint16_t* count) {
    char path[256];
    std::strncpy(path, Key(key), sizeof path - 1);
    path[sizeof path - 1] = 0;
    HFILE file = CheckOnHDOpen(path, 32);
    if (file <= 0) return 0;
    DWORD size = GetFileSize(file, nullptr);
    *count = size == 0xFFFFFFFF ? 0 : static_cast<uint16_t>(size / 60);
    _lclose(file);
    return 1;
}

int CountAsteroids() { return CountRecords(2201, &AsteroidCount); }
int CountComets() { return CountRecords(2301, &CometCount); }

// ---- Colour tables ----------------------------------------------------------------------

uint8_t NearestPaletteIndex(const RGBQUAD palette[256], uint8_t red, uint8_t green, uint8_t blue) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        long dr = palette[i].rgbRed - red, dg = palette[i].rgbGreen - green, db = palette[i].rgbBlue - blue;
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

void Hsv16ToRgb8(const uint16_t hsv[3], uint16_t rgb[3]) {
    double h = hsv[0] / 65536.0 * 6.0, s = hsv[1] / 65535.0, v = hsv[2] / 65535.0;
    int sector = static_cast<int>(h) % 6;
    double f = h - std::floor(h);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (sector) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
    }
    rgb[0] = static_cast<uint16_t>(r * 255.0 + 0.5);
    rgb[1] = static_cast<uint16_t>(g * 255.0 + 0.5);
    rgb[2] = static_cast<uint16_t>(b * 255.0 + 0.5);
}

void BuildStarColours() {
    auto* table = static_cast<uint8_t*>(SpectralColours.Data);
    if (!table || !PaletteQuads) return;
    uint32_t s = Sky->View.StarColourSaturation, f = Sky->View.StarColourFade;
    double fade = 1.0 - static_cast<double>((65535u - f) >> 3) / 65536.0;
    struct Group {
        int first, last;
        uint16_t hue;
        int32_t saturation, step;
    };
    const Group groups[8] = {
        {0, 1, 55158, 0, static_cast<int32_t>(s * 0.25)},
        {2, 11, 43690, static_cast<int32_t>(s), 0},
        {12, 21, 38228, static_cast<int32_t>(s), 0},
        {22, 31, 32767, static_cast<int32_t>(s), static_cast<int32_t>(-static_cast<double>(s) / 10.0)},
        {32, 41, 16383, 0, static_cast<int32_t>(s / 10.0)},
        {42, 51, 10922, static_cast<int32_t>(s), 0},
        {52, 61, 5461, static_cast<int32_t>(s), 0},
        {62, 71, 65535, static_cast<int32_t>(s), 0},
    };
    for (const Group& g : groups) {
        uint16_t hue = g.hue;
        int32_t saturation = g.saturation;
        for (int row = g.first; row <= g.last; ++row) {
            hue = static_cast<uint16_t>(hue - 546);
            if (hue <= 546) hue = 65535;
            saturation += g.step;
            double value = 65535.0;
            for (int level = 0; level < 7; ++level) {
                value = static_cast<double>(static_cast<int64_t>(value * fade));
                int32_t sat = saturation < 0 ? 0 : saturation > 65535 ? 65535 : saturation;
                uint16_t hsv[3] = {hue, static_cast<uint16_t>(sat), static_cast<uint16_t>(value)};
                uint16_t rgb[3];
                Hsv16ToRgb8(hsv, rgb);
                table[row * 7 + level] = NearestPaletteIndex(PaletteQuads, static_cast<uint8_t>(rgb[0]),
                                                             static_cast<uint8_t>(rgb[1]),
                                                             static_cast<uint8_t>(rgb[2]));
            }
        }
    }
}

void BuildDeepSkyColours() {
    auto* ramp = static_cast<uint8_t*>(DeepSkyRamp.Data);
    if (!ramp || !PaletteQuads) return;
    struct Step {
        int below;
        uint8_t r, g, b;
    };
    static const Step g0[] = {{50, 204, 204, 102}, {80, 204, 153, 51}, {140, 153, 102, 0}, {160, 102, 51, 0},
                              {180, 102, 51, 51},  {200, 68, 68, 68},  {1000, 34, 34, 34}};
    static const Step g1[] = {{30, 102, 255, 255}, {50, 0, 255, 255}, {80, 0, 206, 206},
                              {110, 0, 156, 156},  {160, 0, 99, 99},  {1000, 0, 51, 51}};
    static const Step g2[] = {{80, 0, 187, 0},  {100, 0, 170, 0}, {120, 0, 136, 0},
                              {140, 0, 119, 0}, {160, 0, 85, 0},  {1000, 0, 68, 0}};
    static const Step g3[] = {{1000, 136, 0, 0}};
    static const Step g4[] = {{1000, 102, 0, 153}};
    const Step* steps[5] = {g0, g1, g2, g3, g4};
    for (int type = 1; type <= 23; ++type) {
        int group = type <= 6 || type >= 18 ? 0 : type <= 9 ? 1 : type <= 15 ? 2 : type == 16 ? 3 : 4;
        for (int code = 0; code <= 240; code += 10) {
            const Step* s = steps[group];
            while (code >= s->below) ++s;
            ramp[group * 25 + code / 10] = NearestPaletteIndex(PaletteQuads, s->r, s->g, s->b);
        }
    }
}

}  // namespace sky
