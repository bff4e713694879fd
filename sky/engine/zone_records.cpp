// The records of the visible zones, as the star and deep-sky layers walk them: the resident
// catalogue first, then the on-demand file zone by zone.
#include <cstring>

#include "sky/engine/engine.h"

namespace sky {

// Hands the star or deep-sky records of the zones marked in ZoneMap to a visitor, one record at a
// time. KindOf gathers what differs between the two catalogues, so both walks share their code.
// VisitResidentZones reads from memory; VisitOnDemandZones finds each zone's span in an index in
// memory and reads its records from disk. In both, a visitor that returns false ends the current
// zone only, and the walk goes on with the next.
static bool MissingFileBeeped[2] = {false, false};

void ResetMissingFileBeeps() { MissingFileBeeped[0] = MissingFileBeeped[1] = false; }

struct CatalogueKind {
    const MemBlock* residentIndex;
    const MemBlock* residentRecords;
    const MemBlock* onDemandIndex;
    bool wideIndex;
    // The header is the number of bytes before the file's first record. A record must fit the
    // 32-byte copy that the walks pass on.
    uint32_t header, recordSize;
    const SwapTemplate* tmpl;
    const char* onDemandPath;
};

static CatalogueKind KindOf(ZoneCatalogue which) {
    if (which == ZoneCatalogue::Stars)
        return {&ResidentStarIndex, &ResidentStars, &OnDemandStarIndex, true, 1936, sizeof(StarRecord),
                kStarRecordTemplate, "CATALOGS\\st_sph.dat"};
    return {&ResidentDeepSkyIndex, &ResidentDeepSky, &OnDemandDeepSkyIndex, false, 968, sizeof(DeepSkyRecord),
            kDeepSkyRecordTemplate, "CATALOGS\\ns_sph.dat"};
}

// First counts records, not bytes; callers multiply by the record size. The flag must match the
// entry type of the index, or the spans are read at the wrong stride.
static void Span(const MemBlock* index, bool wide, int zone, uint32_t* first, uint32_t* count) {
    if (wide) {
        const auto* spans = static_cast<const ZoneSpan32*>(index->Data);
        *first = spans[zone].First;
        *count = spans[zone].Count;
    } else {
        const auto* spans = static_cast<const ZoneSpan16*>(index->Data);
        *first = spans[zone].First;
        *count = spans[zone].Count;
    }
}

static const uint8_t* LockedZoneMap() {
    if (!ZoneMap.Handle || !LockBlock(&ZoneMap, 1)) return nullptr;
    return static_cast<const uint8_t*>(ZoneMap.Data);
}

int VisitResidentZones(ZoneCatalogue which, ZoneVisitor visit, void* context) {
    CatalogueKind k = KindOf(which);
    const uint8_t* map = LockedZoneMap();
    // A local copy of the block descriptor, so locking and unlocking leave the shared descriptor's
    // fields alone.
    MemBlock records = *k.residentRecords;
    if (!map || !k.residentIndex->Data || !records.Handle) return 0;
    LockBlock(&records, 1);
    const auto* bytes = static_cast<const uint8_t*>(records.Data);
    alignas(8) uint8_t copy[32];
    for (int zone = 0; zone < kZoneCount; ++zone) {
        if (!map[zone]) continue;
        uint32_t first, count;
        // Resident indexes use the narrow spans for both catalogues; wideIndex applies to the
        // on-demand index only.
        Span(k.residentIndex, false, zone, &first, &count);
        for (uint32_t i = 0; i < count; ++i) {
            // A star record's size spelled out: its copy is then two moves, not a call.
            const uint8_t* record = bytes + static_cast<size_t>(first + i) * k.recordSize;
            if (k.recordSize == sizeof(StarRecord)) std::memcpy(copy, record, sizeof(StarRecord));
            else std::memcpy(copy, record, k.recordSize);
            if (!visit(copy, zone, context)) break;
        }
    }
    LockBlock(&records, 0);
    return 1;
}

int VisitOnDemandZones(ZoneCatalogue which, ZoneVisitor visit, void* context) {
    CatalogueKind k = KindOf(which);
    const uint8_t* map = LockedZoneMap();
    if (!map || !k.onDemandIndex->Data) return 0;
    HFILE file = 0;
    MemBlock buffer{};
    int result = 1;
    for (int zone = 0; zone < kZoneCount; ++zone) {
        if (!map[zone]) continue;
        uint32_t first, count;
        Span(k.onDemandIndex, k.wideIndex, zone, &first, &count);
        if (count == 0) continue;
        // The file is opened at the first visible zone that has records, so a view without any
        // does no disk access. Nothing has been allocated by then, which lets a failed open return
        // directly.
        if (file == 0) {
            file = CheckOnHDOpen(k.onDemandPath, 32);
            if (file <= 0) {
                // One beep for a missing file is enough, not one per frame.
                bool& beeped = MissingFileBeeped[which == ZoneCatalogue::Stars ? 0 : 1];
                if (!beeped) MessageBeep(0);
                beeped = true;
                return 0;
            }
        }
        auto offset = static_cast<LONG>(k.header + first * k.recordSize);
        // A failed seek or short read ends the walk with 0, but records of earlier zones have
        // already been visited.
        if (_llseek(file, offset, 0) != offset) {
            result = 0;
            break;
        }
        uint32_t bytes = count * k.recordSize;
        // One zone is held at a time: the previous block is freed before the next is allocated.
        FreeBlock(&buffer);
        if (!AllocBlock(&buffer, 1, bytes, 1) || HugeReadChecked(file, &buffer, bytes) != static_cast<long>(bytes)) {
            result = 0;
            break;
        }
        // The whole block is converted by the catalogue's template before the first record is
        // copied out; the visitor never gets the raw file form.
        SwapRecords(k.tmpl, bytes, buffer.Data);
        alignas(8) uint8_t copy[32];
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(copy, static_cast<const uint8_t*>(buffer.Data) + static_cast<size_t>(i) * k.recordSize,
                        k.recordSize);
            if (!visit(copy, zone, context)) break;
        }
    }
    FreeBlock(&buffer);
    if (file > 0) _lclose(file);
    return result;
}

}  // namespace sky
