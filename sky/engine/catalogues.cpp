// Loading of the resident star and deep-sky catalogues, the zone indexes of the on-demand
// ones, whole files and information files, minor-body counts, and the colour tables.
#include <cmath>
#include <cstring>

#include "sky/engine/engine.h"

namespace sky {

// The loaders below read zone heads into these index blocks but never allocate them, so each needs
// its memory before its loader runs; a null Data makes the load fail.
MemBlock ResidentDeepSkyIndex, OnDemandDeepSkyIndex, ResidentStarIndex, OnDemandStarIndex;
// Allocated by LoadResident to the size of the file's records, unlike the index blocks.
MemBlock ResidentStars, ResidentDeepSky;
MemBlock ZoneMap;
SmallBlock ConstellationInfo, BodyInfo;
// Both hold palette indexes, not colours: BuildStarColours writes 72 rows of 7 bytes (504), and
// BuildDeepSkyColours 5 groups of 25 bytes (125).
MemBlock SpectralColours, DeepSkyRamp;
uint16_t AsteroidCount = 0, CometCount = 0;

// Zones are 24 sectors of right ascension times 10 declination bands, each 15 degrees wide, plus
// one cap at each pole. Right ascension 83.8 and declination -5.4 give sector 5 and band 4, so
// zone 54.
int SkyZoneOf(double raDegrees, double decDegrees) {
    if (decDegrees < -75.0) return 240;
    if (decDegrees > 75.0) return 241;
    int sector = static_cast<int>(std::floor(raDegrees / 15.0));
    int band = static_cast<int>(std::floor((decDegrees + 75.0) / 15.0));
    // Right ascension is clamped, not wrapped: 360 gives sector 24 and lands in 23, not in 0.
    if (sector > 23) sector = 23;
    if (sector < 0) sector = 0;
    // Declination 75 exactly is not in the cap and works out as band 10, which would run into the
    // next sector's numbers.
    if (band > 9) band = 9;
    return sector * 10 + band;
}

// Gives callers a string in every case, so a missing key ends up as a failed open and not as a
// null path.
static const char* Key(uint16_t key) {
    const char* text = StrTableGet(&SkyStrings, key);
    return text ? text : "";
}

// A short read counts as a failure just like the -1 that _hread returns on an error.
static bool ReadExactly(HFILE file, void* buffer, uint32_t count) {
    return _hread(file, buffer, static_cast<LONG>(count)) == static_cast<LONG>(count);
}

// A zone index fits its file when every zone's records lie inside the records that follow
// the head; the layers then never read past the catalogue.
template <typename Span>
static bool IndexFits(const MemBlock& index, uint64_t records) {
    const auto* spans = static_cast<const Span*>(index.Data);
    // The sum is made in 64 bits because 32-bit spans could wrap: 0xFFFFFFFF plus 2 would become 1
    // and pass. An empty span that starts right at the end still fits.
    for (int z = 0; z < kZoneCount; ++z)
        if (static_cast<uint64_t>(spans[z].First) + spans[z].Count > records) return false;
    return true;
}

// A resident catalogue: a 968-byte head of 16-bit zone spans, then records to the end.
static int LoadResident(uint16_t key, MemBlock* index, MemBlock* records, uint32_t recordSize,
                        const SwapTemplate* tmpl) {
    HFILE file = CheckOnHDOpen(Key(key), 32);
    // When the file cannot be opened, the records of an earlier load are released too.
    if (file <= 0) {
        FreeBlock(records);
        return 0;
    }
    DWORD size = GetFileSize(file, nullptr);
    // 0xFFFFFFFF is the error value of GetFileSize. The lower bound of 968 must hold before the
    // subtraction below, which is unsigned and would otherwise wrap to a huge record size.
    if (size == 0xFFFFFFFF || size < 968 || !index->Data || !ReadExactly(file, index->Data, 968)) {
        _lclose(file);
        return 0;
    }
    // The spans must be in native order before IndexFits adds them up.
    SwapRecords(kZoneSpan16Template, 968, index->Data);
    uint32_t bytes = size - 968;
    // The rest of the file must divide into whole records. With 28-byte records, 2800 bytes make
    // 100 of them: a zone that starts at 98 with 2 records fits, one with 3 does not.
    if (bytes % recordSize != 0 || !IndexFits<ZoneSpan16>(*index, bytes / recordSize) ||
        !AllocBlock(records, 2, bytes, 1)) {
        _lclose(file);
        return 0;
    }
    if (HugeReadChecked(file, records, bytes) != static_cast<long>(bytes)) {
        _lclose(file);
        return 0;
    }
    // Converted only after the full read, so the records are whole and each is reversed once.
    SwapRecords(tmpl, bytes, records->Data);
    _lclose(file);
    return 1;
}

// The head of an on-demand catalogue, checked against the size of the file.
template <typename Span>
static int LoadOnDemandIndex(uint16_t key, MemBlock* index, uint32_t headBytes, uint32_t recordSize,
                             const SwapTemplate* spanTemplate) {
    // Only the head is read here and the file is closed again; the records stay on disk, and their
    // number is worked out from the file size alone.
    HFILE file = CheckOnHDOpen(Key(key), 32);
    if (file < 1) return 0;
    DWORD size = GetFileSize(file, nullptr);
    // The tests run from left to right, so nothing is read into the index unless the file can hold
    // the head and the block has memory.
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

// Both catalogues must load for a result of 1. If the second fails, the resident stars stay
// loaded. The head of 1936 bytes is 242 zones of 8 bytes, against 4 bytes a zone in the resident
// file.
int LoadStarCatalogue() {
    if (!LoadResidentStars()) return 0;
    return LoadOnDemandIndex<ZoneSpan32>(2001, &OnDemandStarIndex, 1936, sizeof(StarRecord), kZoneSpan32Template);
}

int LoadResidentDeepSky() {
    return LoadResident(2100, &ResidentDeepSkyIndex, &ResidentDeepSky, sizeof(DeepSkyRecord),
                        kDeepSkyRecordTemplate);
}

// Same order as LoadStarCatalogue, but the on-demand head here has 16-bit spans: 242 zones of 4
// bytes make 968.
int LoadDeepSkyCatalogue() {
    if (!LoadResidentDeepSky()) return 0;
    return LoadOnDemandIndex<ZoneSpan16>(2101, &OnDemandDeepSkyIndex, 968, sizeof(DeepSkyRecord),
                                         kZoneSpan16Template);
}

// Reads from offset to the end of the file, or at most limit bytes when limit is above 0, and
// returns the number of bytes read, 0 on failure. For a file of 1000 bytes, offset 200 gives 800
// bytes, and 500 with a limit of 500. The bytes are left in file order for the caller to convert.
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
        // A failed seek returns -1 and is caught by the first test. Seeking beyond the end
        // succeeds on Windows, so the second test keeps the subtraction below from wrapping.
        if (position < 1 || static_cast<uint32_t>(position) > size) {
            _lclose(file);
            return 0;
        }
        count = size - static_cast<uint32_t>(position);
    }
    // The old contents go only once the file is open and the offset is known to be good; a failure
    // before this point leaves the block as it was.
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
    // The size is returned in 16 bits, so a larger file is refused instead of being reported with
    // a truncated length.
    if (size == 0xFFFFFFFF || size > 65534) {
        _lclose(file);
        return 0;
    }
    // Earlier contents survive a file that is absent or too large, but not a failed allocation or
    // read after this line.
    if (block->Size) FreeSmallBlock(block);
    if (!AllocSmallBlock(block, 2, size, 1)) {
        _lclose(file);
        return 0;
    }
    bool ok = _lread(file, block->Data, size) == size;
    _lclose(file);
    return ok ? static_cast<uint16_t>(size) : 0;
}

// Counts from the file size without reading: 60 bytes is the record length that
// kSphereRecordTemplate adds up to. If the file does not open, the count keeps its former value;
// if only the size query fails, it becomes 0 and the result is still 1.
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
    // Index 0 is the answer when there is no palette to search.
    if (!palette) return 0;
    // Differences between channels weigh the hue; the mean weighs the brightness. All distances
    // first, then the first smallest: both loops run in vector lanes (the distances fit 32 bits).
    const int32_t m = (red + green + blue) / 3;
    // The three channel differences carry hue and saturation and do not change when all channels
    // rise by the same amount. For red 255, 0, 0 they are 255, 0 and -255, with a mean of 85.
    const int32_t hue[3] = {red - green, green - blue, blue - red};
    int32_t distance[256];
    for (int i = 0; i < 256; ++i) {
        const int32_t r = palette[i].rgbRed, g = palette[i].rgbGreen, b = palette[i].rgbBlue;
        const int32_t e = (r + g + b) / 3;
        const int32_t a = hue[0] - (r - g), c = hue[1] - (g - b), d = hue[2] - (b - r);
        // For that red, the entry 204, 0, 0 scores 51² + 0 + 51² + 17² = 5491, while the grey 85,
        // 85, 85 has the same mean but scores 130050.
        distance[i] = a * a + c * c + d * d + (e - m) * (e - m);
    }
    int32_t smallest = distance[0];
    for (int i = 1; i < 256; ++i) smallest = distance[i] < smallest ? distance[i] : smallest;
    // The search needs no bound, because smallest was taken from one of the 256 entries.
    int best = 0;
    while (distance[best] != smallest) ++best;
    return static_cast<uint8_t>(best);
}

// Takes hue, saturation and value over the full 16-bit range and gives channels of 0 to 255 in
// 16-bit slots. Hue is divided by 65536 so that h stays below 6, the others by 65535 so that full
// scale is exactly 1. Hue 43690 at full saturation and value gives h just under 4, so sector 3 and
// the blue 0, 0, 255.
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

// Fills one row of seven brightness levels for each of 72 colour rows. The entries are matched
// against PaletteQuads and use the view's saturation and fade, so they hold only for the values
// current at the time and must be rebuilt when one of these changes.
void BuildStarColours() {
    auto* table = static_cast<uint8_t*>(SpectralColours.Data);
    if (!table || !PaletteQuads) return;
    uint32_t s = Sky->View.StarColourSaturation, f = Sky->View.StarColourFade;
    // The factor between one level and the next. A setting of 65535 gives 1.0, so all levels are
    // equally bright; 0 gives 1 - 8191/65536, about 0.875.
    double fade = 1.0 - static_cast<double>((65535u - f) >> 3) / 65536.0;
    struct Group {
        int first, last;
        uint16_t hue;
        int32_t saturation, step;
    };
    // Each entry is first row, last row, starting hue, starting saturation and saturation step.
    // With a saturation setting of 60000, rows 22 to 31 fall from 54000 to 0 and rows 32 to 41
    // climb from 6000 back to 60000.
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
            // Hue and saturation step before their first use, so a group's first row is already
            // one step past the values in the table.
            hue = static_cast<uint16_t>(hue - 546);
            // Stops the unsigned hue from wrapping on a later subtraction. In the group that
            // starts at 5461, row 60 has hue 547 and row 61 would have 1, so row 61 gets 65535
            // instead.
            if (hue <= 546) hue = 65535;
            saturation += g.step;
            double value = 65535.0;
            for (int level = 0; level < 7; ++level) {
                // The fade applies before the first level as well. With a factor of about 0.875
                // the row starts at 57344, then 50176, each cut to a whole number before the next
                // step.
                value = static_cast<double>(static_cast<int64_t>(value * fade));
                // Bounds the value before it is narrowed to 16 bits, where an excess would wrap to
                // a weak saturation.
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

// Each of the 5 groups has 25 entries, one for every 10 units of code from 0 to 240. Types of the
// same group write the same entries again with the same values.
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
    // Thresholds rise within each list and the last one is 1000, above the largest code of 240, so
    // the search below always stops inside the list.
    const Step* steps[5] = {g0, g1, g2, g3, g4};
    for (int type = 1; type <= 23; ++type) {
        // Type 8 falls in group 1. At code 70 the first threshold above it is 80, so the colour 0,
        // 206, 206 is matched and stored at 25 + 7 = 32.
        int group = type <= 6 || type >= 18 ? 0 : type <= 9 ? 1 : type <= 15 ? 2 : type == 16 ? 3 : 4;
        for (int code = 0; code <= 240; code += 10) {
            const Step* s = steps[group];
            while (code >= s->below) ++s;
            ramp[group * 25 + code / 10] = NearestPaletteIndex(PaletteQuads, s->r, s->g, s->b);
        }
    }
}

}  // namespace sky

// ---- Files the layers load when they first need them ------------------------------------

namespace sky {

MinorBodyCatalogue AsteroidCatalogue, CometCatalogue;
MemBlock FigureIndex, BoundaryIndex, FigureData, BoundaryData;
MemBlock AsteroidDescBuffer, CometDescBuffer, CurrentUserObject;
OrbitalElements CentreElements;

// The groups add up to the 60 bytes by which the minor-body files are divided.
static const SwapTemplate kSphereRecordTemplate[] = {5, 2, 2, 2, 1, 44, 4, 4, 4, 8, 8};

// Clears the handles without freeing them, so it suits a record that owns no memory yet;
// FreeCatalogueRecord is the one that releases blocks.
int SetCatalogueRecordEmpty(MinorBodyCatalogue* c) {
    c->sphereBlock = c->nameBlock = c->spareBlock = c->positionBlock = c->candidateBlock = {};
    return 1;
}

int FreeCatalogueRecord(MinorBodyCatalogue* c) {
    FreeBlock(&c->spareBlock);
    FreeBlock(&c->nameBlock);
    FreeBlock(&c->sphereBlock);
    FreeBlock(&c->positionBlock);
    FreeBlock(&c->candidateBlock);
    return 1;
}

// A constellation file: 88 spans of 16-bit (first, count) over records of recordSize bytes.
static int LoadConstellationFile(uint16_t key, MemBlock* index, MemBlock* data, uint32_t recordSize,
                                 const SwapTemplate* tmpl, bool plainRead) {
    HFILE file = CheckOnHDOpen(Key(key), 32);
    if (file <= 0) return 0;
    DWORD size = GetFileSize(file, nullptr);
    // The head is 88 spans of 4 bytes, 352 in all. A file with nothing after the head is refused
    // as well.
    if (size == 0xFFFFFFFF || size <= 352 || !index->Data || _lread(file, index->Data, 352) != 352) {
        _lclose(file);
        return 0;
    }
    SwapRecords(kHeaderWordTemplate, 352, index->Data);
    uint32_t bytes = size - 352;
    const auto* spans = static_cast<const ZoneSpan16*>(index->Data);
    // The plain path reads everything in one _lread call and is held below 64 KB. The span check
    // that follows stops at the first constellation that points past the records.
    bool fits = bytes % recordSize == 0 && (!plainRead || bytes < 65536);
    for (int i = 0; i < 88 && fits; ++i)
        fits = static_cast<uint32_t>(spans[i].First) + spans[i].Count <= bytes / recordSize;
    if (data->Handle) FreeBlock(data);
    if (!fits || !AllocBlock(data, 2, bytes, 1)) {
        // The head was already read into the index, so it is cleared on failure: every
        // constellation then has an empty span and none refers to records that are not there.
        std::memset(index->Data, 0, 352);
        _lclose(file);
        return 0;
    }
    bool read = plainRead ? _lread(file, data->Data, bytes) == bytes : HugeReadChecked(file, data, bytes) == static_cast<long>(bytes);
    _lclose(file);
    if (!read) {
        std::memset(index->Data, 0, 352);
        return 0;
    }
    // Conversion comes before the block is released, while Data is still good to use.
    SwapRecords(tmpl, bytes, data->Data);
    LockBlock(data, 0);
    return 1;
}

int LoadConstellationFigures() {
    return LoadConstellationFile(2402, &FigureIndex, &FigureData, 28, kFigureRecordTemplate, true);
}

int LoadConstellationBoundaries() {
    return LoadConstellationFile(2400, &BoundaryIndex, &BoundaryData, 8, kBoundaryPointTemplate, false);
}

// A block that is kept between frames: present and usable, or to be loaded afresh.
static bool KeepBlock(MemBlock* block) {
    if (!block->Handle) return false;
    UINT flags = GlobalFlags(block->Handle);
    // A block marked discardable may lose its contents, so its attributes are changed through
    // GMEM_MODIFY before it is relied on. Unless GrowBlock returns 1, the caller loads the file
    // again.
    if (flags & GMEM_DISCARDABLE) return GrowBlock(block, static_cast<int16_t>(GMEM_MODIFY | GMEM_MOVEABLE), 0, 1) == 1;
    return true;
}

// Kind 0 selects the asteroid file and other kinds the comet file. The candidate block is dropped
// on every call, while the records are kept between calls unless a reload is requested.
int LoadMinorBodySphereFile(int16_t kind, MinorBodyCatalogue* c) {
    FreeBlock(&c->candidateBlock);
    if (c->reloadRequest) FreeBlock(&c->sphereBlock);
    if (!KeepBlock(&c->sphereBlock)) {
        uint32_t bytes = LoadWholeFile(Key(kind == 0 ? 2201 : 2301), &c->sphereBlock, 0, 0);
        // After a failed load everything derived from the records goes too; only the name block is
        // left. The reload request is not cleared on this path, so it still stands at the next
        // call.
        if (!bytes || bytes % 60 != 0) {
            FreeBlock(&c->spareBlock);
            FreeBlock(&c->sphereBlock);
            FreeBlock(&c->candidateBlock);
            FreeBlock(&c->positionBlock);
            return 0;
        }
        LockBlock(&c->sphereBlock, 1);
        // Only freshly loaded records are converted. Kept ones are already in native order, and a
        // second pass would reverse them again.
        SwapRecords(kSphereRecordTemplate, bytes, c->sphereBlock.Data);
        LockBlock(&c->sphereBlock, 0);
        c->candidateCount = static_cast<int32_t>(bytes / 60);
    }
    c->reloadRequest = 0;
    return 1;
}

int LoadMinorBodyIndexFile(int16_t kind, MinorBodyCatalogue* c) {
    uint16_t key = 2203;
    if (kind == 1) {
        // Which file holds the comet names depends on CometLabels, so names from an earlier
        // setting are dropped first. With a setting outside 1 to 3 there are none to load and the
        // result is 0.
        FreeBlock(&c->nameBlock);
        switch (Sky->View.CometLabels) {
            case 1: key = 2303; break;
            case 2: key = 2304; break;
            case 3: key = 2305; break;
            default: return 0;
        }
    }
    if (KeepBlock(&c->nameBlock)) return 1;
    if (!LoadWholeFile(Key(key), &c->nameBlock, 0, 0)) {
        FreeBlock(&c->nameBlock);
        return 0;
    }
    return 1;
}

struct DescriptionKind {
    const char* file;
    uint32_t size;
    const SwapTemplate* tmpl;
};

// Valid kinds here are 2, 3 and 4, unlike the 0 and 1 of the minor-body loaders above. Each size
// equals the sum of its template's groups, which is what lets one record be converted on its own.
static const DescriptionKind* DescriptionOf(int16_t kind) {
    static const DescriptionKind kinds[3] = {{"CATALOGS\\AST_DESC.DAT", 164, kAsteroidDescTemplate},
                                             {"CATALOGS\\COM_DESC.DAT", 222, kCometDescTemplate},
                                             {"CATALOGS\\UOO_DESC.DAT", 290, kUserObjectTemplate}};
    return kind >= 2 && kind <= 4 ? &kinds[kind - 2] : nullptr;
}

// Reads record `index` (0-based) of a description file into `out`, converted.
static int ReadDescription(const DescriptionKind& d, int32_t index, void* out) {
    if (index < 0) return 0;
    // Starts zeroed, so the path stays terminated although strncpy copies one byte less than the
    // array holds.
    DescriptionFile file{};
    std::strncpy(file.Path, d.file, sizeof file.Path - 1);
    file.File = CheckOnHDOpen(file.Path, 32);
    if (file.File <= 0) return 0;
    // Records have a fixed size, so asteroid record 3 begins at byte 3 * 164 = 492.
    bool ok = ReadFileAt(&file, out, static_cast<int32_t>(index * d.size), static_cast<int32_t>(d.size));
    _lclose(file.File);
    if (!ok) return 0;
    SwapRecords(d.tmpl, d.size, out);
    return 1;
}

// The caller's buffer must hold DescriptionRecordSize(kind) bytes; an unknown kind returns 0 and
// leaves it untouched.
int ReadDescriptionRecord(int16_t kind, int32_t index, void* out) {
    const DescriptionKind* d = DescriptionOf(kind);
    return d ? ReadDescription(*d, index, out) : 0;
}

uint32_t DescriptionRecordSize(int16_t kind) {
    const DescriptionKind* d = DescriptionOf(kind);
    return d ? d->size : 0;
}

static void* DescriptionBuffer(int16_t kind) {
    MemBlock* block = kind == 2 ? &AsteroidDescBuffer : kind == 3 ? &CometDescBuffer : &CurrentUserObject;
    // Only the user object's buffer is made on demand. For the other two kinds the block must
    // already exist, or the result is null.
    if (kind == 4 && !block->Handle && !AllocBlock(block, 1, 290, 1)) return nullptr;
    if (!block->Handle) return nullptr;
    LockBlock(block, 1);
    return block->Data;
}

// The number counts from 0 here, whereas LoadObjectElements counts from 1. A kind without a
// description file returns 1, as there is nothing to read.
int ReadObjectDescription(int16_t kind, int16_t number) {
    const DescriptionKind* d = DescriptionOf(kind);
    if (!d) return 1;
    void* buffer = DescriptionBuffer(kind);
    return buffer ? ReadDescription(*d, number, buffer) : 0;
}

// Asteroids and comets are read into a local record and copied to CentreElements. A user object
// goes to CurrentUserObject instead and leaves CentreElements alone.
int LoadObjectElements(int16_t kind, int16_t number) {
    const DescriptionKind* d = DescriptionOf(kind);
    if (!d) return 1;
    // Sized for the largest of the three record kinds.
    uint8_t record[290];
    void* buffer = kind == 4 ? DescriptionBuffer(4) : record;
    if (!buffer || !ReadDescription(*d, number - 1, buffer)) return 0;
    if (kind == 4) return 1;
    float r[7];
    std::memcpy(r, record, sizeof r);
    // The file's order differs from that of CentreElements: values[0] comes from the second float
    // of the record and values[6] from the first.
    const int order[7] = {1, 3, 2, 5, 4, 6, 0};
    for (int i = 0; i < 7; ++i) CentreElements.values[i] = r[order[i]];
    // The epoch follows the seven floats: 4 bytes at offset 28, then 8 bytes at 32. Both were
    // already converted by the 4-byte and 8-byte groups of the templates.
    std::memcpy(&CentreElements.epochDay, record + 28, 4);
    std::memcpy(&CentreElements.epochFraction, record + 32, 8);
    return 1;
}

}  // namespace sky
