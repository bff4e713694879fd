// Identification of the object under a raster point: the bodies and special objects drawn in
// the last frame from the topmost down, then the asteroid and comet symbols, then the
// catalogue stars and deep-sky objects of the point's zone.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sky/engine/frame_bodies.h"
#include "sky/engine/selection.h"
#include "sky/solar/solar_system.h"

namespace sky {

// Turns a raster point into the current selection. IdentifyAtPoint maps the recorded press to the
// sky through ScreenToSky and calls FindNearestObject, which tries three stages in turn and lets
// the first that answers win. The stages fill a local Hit; only once memory for the new info
// record is in hand does the selection state change and the marker move. LoadZone gathers the
// catalogue records that the last stage walks. SelectObject reaches the same state from a kind and
// number instead of a point.
SelectionStateRecord SelectionState{};
SelectionKind IdentifiedKind = 0;
int32_t IdentifiedNumber = 0;
void* BodyInfoPointer = nullptr;
StarRecord SelectedStar{};
DeepSkyRecord SelectedDeepSky{};
int32_t IdentifyBusy = 0;
// In degrees. A PressRA of -1000 means the press has no sky position, and the catalogue stage is
// then skipped.
double PressRA = -1000.0, PressDec = 0;
DescriptionFile SelectionFiles[4]{};

namespace {

constexpr int kBodies = 46;
// Radians to degrees times 32767, that is 57.29577951 * 32767.
constexpr double kFixPerRadian = 1877410.807305;

// Within the zone index of a catalogue part: {first, count} of a zone.
void ZoneSpan(const MemBlock& index, bool wide, int zone, uint32_t* first, uint32_t* count) {
    *first = *count = 0;
    if (!index.Data) return;
    if (wide) {
        if (index.Size < (zone + 1) * sizeof(ZoneSpan32)) return;
        const ZoneSpan32& s = static_cast<const ZoneSpan32*>(index.Data)[zone];
        *first = s.First;
        *count = s.Count;
    } else {
        if (index.Size < (zone + 1) * sizeof(ZoneSpan16)) return;
        const ZoneSpan16& s = static_cast<const ZoneSpan16*>(index.Data)[zone];
        *first = s.First;
        *count = s.Count;
    }
}

// Where one catalogue keeps its zones. The resident part is in memory and its index is read as
// ZoneSpan16; the file part has its index in memory, of either width, and its records on disk,
// starting header bytes into path.
struct ZonePart {
    const MemBlock* residentIndex;
    MemBlock* residentRecords;
    const MemBlock* fileIndex;
    bool wideFileIndex;
    const char* path;
    uint32_t header, size;
    const SwapTemplate* tmpl;
};

const ZonePart kStarPart{&ResidentStarIndex, &ResidentStars, &OnDemandStarIndex, true, "CATALOGS\\st_sph.dat",
                         1936, sizeof(StarRecord), kStarRecordTemplate};
const ZonePart kDeepSkyPart{&ResidentDeepSkyIndex, &ResidentDeepSky,
                            &OnDemandDeepSkyIndex, false, "CATALOGS\\ns_sph.dat", 968, sizeof(DeepSkyRecord),
                            kDeepSkyRecordTemplate};

// The records of one zone in a block of their own: the resident part, then the file part when
// asked for. False when the block cannot be had; a file that cannot be read drops its part.
bool LoadZone(const ZonePart& part, int zone, bool withFile, MemBlock* block, uint32_t* records) {
    uint32_t first = 0, resident = 0, fileFirst = 0, fileCount = 0;
    ZoneSpan(*part.residentIndex, false, zone, &first, &resident);
    // A span past the resident block is read as empty rather than past the block.
    if (static_cast<uint64_t>(first + resident) * part.size > part.residentRecords->Size) resident = 0;
    if (withFile) ZoneSpan(*part.fileIndex, part.wideFileIndex, zone, &fileFirst, &fileCount);
    uint32_t n = resident + fileCount;
    *records = 0;
    // An empty zone is a success without a block, so callers must go by records before touching
    // block->Data.
    if (n == 0) return true;
    if (!AllocBlock(block, 2, n * part.size, 1) || !block->Data) return false;
    if (resident) {
        LockBlock(part.residentRecords, 1);
        if (part.residentRecords->Data)
            std::memcpy(block->Data, static_cast<const uint8_t*>(part.residentRecords->Data) + first * part.size,
                        resident * part.size);
        else
            resident = 0;
        LockBlock(part.residentRecords, 0);
    }
    // If the lock gave no data, resident is now 0 and the file part goes to the start of the
    // block, leaving no gap of unset records.
    n = resident;
    if (fileCount) {
        const int file = CheckOnHDOpen(part.path, 32);
        if (file > 0) {
            const auto offset = static_cast<LONG>(fileFirst * part.size + part.header);
            uint8_t* at = static_cast<uint8_t*>(block->Data) + resident * part.size;
            if (_llseek(file, offset, 0) == offset &&
                _hread(file, at, static_cast<LONG>(fileCount * part.size)) == static_cast<LONG>(fileCount * part.size)) {
                // Only the file's records are swapped, and only once the whole span has been read.
                // After a short read n stays at the resident count, so partly filled space is not
                // handed on.
                SwapRecords(part.tmpl, fileCount * part.size, at);
                n += fileCount;
            }
            _lclose(file);
        }
    }
    *records = n;
    return true;
}

bool StarFilterPasses(const StarRecord& s) {
    const SkyViewPart& v = Sky->View;
    if (s.MagnitudeCode < v.StarMagCodeMin || s.MagnitudeCode > v.StarMagCodeMax) return false;
    if (v.StarSubset == 1 && !(s.SizeAndMarks & 0x10)) return false;
    if (v.StarSubset == 2 && s.Yale == 0) return false;
    // Codes 0 and 1 have switches of their own and bypass the range test, so narrowing the range
    // does not hide them.
    if (s.Spectral == 1) {
        if (!v.StarSpectralCode1Shown) return false;
    } else if (s.Spectral == 0) {
        if (!v.StarSpectralNoneShown) return false;
    } else if (s.Spectral < v.StarSpectralMin || s.Spectral > v.StarSpectralMax) {
        return false;
    }
    // The luminosity class sits above the two low bits: Flags of 22 gives 22 >> 2 = 5. Zero means
    // none and has its own switch.
    const int l = s.Flags >> 2;
    if (l == 0) return v.StarLuminosityNoneShown != 0;
    return l >= v.StarLuminosityMin && l <= v.StarLuminosityMax;
}

bool DeepSkyFilterPasses(const DeepSkyRecord& r) {
    const SkyViewPart& v = Sky->View;
    // Must come before the lookup: types 1 to 20 index DeepSkyClassShown at 0 to 19, and type 0
    // goes by the general ShowDeepSky switch.
    if (r.Type > 20) return false;
    const uint16_t shown = r.Type == 0 ? v.ShowDeepSky : v.DeepSkyClassShown[r.Type - 1];
    if (!shown) return false;
    return r.MagnitudeCode > 240 || (r.MagnitudeCode >= v.DeepSkyMagCodeMin && r.MagnitudeCode <= v.DeepSkyMagCodeMax);
}

int32_t Squared(const ScreenPoint& p, int32_t x, int32_t y) {
    // Squared in 64 bits and capped, since a far point overflows 32: dx 50000 with dy 0 gives
    // 2500000000, returned as 2147483647.
    const int64_t dx = p.x - x, dy = p.y - y, d = dx * dx + dy * dy;
    return d > 2147483647 ? 2147483647 : static_cast<int32_t>(d);
}

// Number of the 15-degree step holding v, an angle in degrees times 32767. The shift rounds down
// below zero as well: 20 degrees is 655340, then 43689, then 1, while -20 degrees gives -43689 and
// then -2.
int32_t ZoneQuarter(int32_t v) { return (v / 15) >> 15; }

// What a stage found, kept apart from SelectionState so that a failed search leaves the selection
// alone. best is a squared pixel distance used by the catalogue stage; its default is so large
// that an untouched Hit fails the threshold test.
struct Hit {
    SelectionKind kind = 0;
    int32_t number = 0;
    uint32_t size = 260;
    int32_t best = 2147483647;
    StarRecord star{};
    DeepSkyRecord deepSky{};
};

// Stage 1: the topmost body whose disk holds the point, or a special object within 2 pixels.
bool FindBody(int32_t x, int32_t y, Hit* hit) {
    const SkyViewPart& v = Sky->View;
    if (!v.ShowPlanets && !v.ShowSatellites && !v.SpecialObjectsPresent) return false;
    const ServerSettings& s = Sky->Server;
    const SpecialObjectSlot* slots = SpecialObjectSlots();
    // Each pass picks the highest drawOrder below the previous pick, which walks the picture from
    // the top down without sorting: orders 3, 7 and 5 are tried as 7, 5, 3. Negative orders are
    // skipped. Where two qualifying slots share an order, the lower index is taken and the other
    // is passed over.
    int32_t below = 1000;
    for (int pass = 0; pass < kBodyTableSize; ++pass) {
        int pick = -1, order = -1;
        for (int i = 0; i < kBodyTableSize; ++i) {
            const ScreenCoordRecord& p = ScrPlnCrd[i];
            if (p.drawOrder < 0 || p.drawOrder >= below || p.drawOrder <= order) continue;
            bool qualifies;
            // CentreObject counts from 1, hence i + 1. For centre types 0 and 1 that object is
            // left out, as is a body with no image level or no radius.
            if (i < kBodies)
                qualifies = v.BodyImageLevel[i] != 0 &&
                            !((s.CentreType == 0 || s.CentreType == 1) && s.CentreObject == i + 1) && p.radius != 0;
            else
                qualifies = slots && slots[i - kBodies].Order != 0;
            if (!qualifies) continue;
            pick = i;
            order = p.drawOrder;
        }
        if (pick < 0) return false;
        below = order;
        const ScreenCoordRecord& p = ScrPlnCrd[pick];
        const int64_t dx = std::llabs(static_cast<int64_t>(p.x) - x), dy = std::llabs(static_cast<int64_t>(p.y) - y);
        // With both offsets at most 32767 the sum of squares is at most 2147352578, which still
        // fits a signed 32-bit value.
        if (dx > 32767 || dy > 32767) continue;
        if (pick < kBodies) {
            // The root comes back scaled by 32768, so the shift gives whole pixels: offsets 3 and
            // 4 make 25 and a distance of 5.
            const int32_t distance = FractSqrt(static_cast<Fract>(dx * dx + dy * dy)) >> 15;
            if (distance < p.radius) {
                hit->kind = 1;
                hit->number = pick;
                return true;
            }
        } else if (dx <= 2 && dy <= 2) {
            const SpecialObjectSlot& slot = slots[pick - kBodies];
            hit->kind = slot.Kind;
            hit->number = slot.ObjectNumber;
            hit->size = slot.Kind == 5 ? 374 : slot.Kind == 6 ? 432 : 500;
            return true;
        }
    }
    return false;
}

#pragma pack(push, 1)
// One drawn symbol. Entries are read straight from the position block, so these 8 bytes must match
// the layout stored there.
struct SymbolEntry {
    int16_t number, x, y, size;
};
#pragma pack(pop)

// Stage 2: the first asteroid, then comet, symbol within one pixel on each axis.
bool FindSymbol(int32_t x, int32_t y, Hit* hit) {
    for (int layer = 0; layer < 2; ++layer) {
        const uint16_t shown = layer == 0 ? Sky->View.ShowAsteroids : Sky->View.ShowComets;
        MinorBodyCatalogue& c = layer == 0 ? AsteroidCatalogue : CometCatalogue;
        if (!shown || c.drawnCount <= 0 || !c.positionBlock.Handle) continue;
        LockBlock(&c.positionBlock, 1);
        const auto* entries = static_cast<const SymbolEntry*>(c.positionBlock.Data);
        const auto count = std::min<uint32_t>(static_cast<uint32_t>(c.drawnCount), c.positionBlock.Size / sizeof(SymbolEntry));
        bool found = false;
        // The first match in table order wins, even if a later symbol is nearer. A lock that gave
        // no data leaves entries null, and the loop does not run.
        for (uint32_t i = 0; entries && i < count && !found; ++i) {
            if (std::abs(x - entries[i].x) < 2 && std::abs(y - entries[i].y) < 2) {
                hit->number = entries[i].number;
                found = true;
            }
        }
        LockBlock(&c.positionBlock, 0);
        if (found) {
            hit->kind = static_cast<SelectionKind>(5 + layer);
            hit->size = layer == 0 ? 374 : 432;
            return true;
        }
    }
    return false;
}

// Stage 3: the nearest visible catalogue star or deep-sky object; a squared distance below 10
// ends the search. False when a work block cannot be had.
bool FindCatalogueObject(int32_t x, int32_t y, Hit* hit, bool* done) {
    *done = false;
    const int32_t d = static_cast<int32_t>(PressDec * 32767.0), r = static_cast<int32_t>(PressRA * 32767.0);
    int zone;
    // Zones 240 and 241 are the caps beyond about 75 degrees (75 * 32768 = 2457600); the others
    // form 24 columns of right ascension with ten 15-degree bands each. Declination 20 and right
    // ascension 100 give 5 + 1 + 10 * 6 = 66.
    if (d < -2457600) zone = 240;
    else if (d > 2457600) zone = 241;
    else zone = 5 + ZoneQuarter(d) + 10 * ZoneQuarter(r);
    if (zone < 0 || zone > 241) return true;
    // Stars and deep-sky objects compete for this one value, so a later record must be strictly
    // nearer to take over.
    hit->best = 100000;
    hit->number = -1;
    const SkyViewPart& v = Sky->View;
    const ServerSettings& s = Sky->Server;
    if (v.ShowStars) {
        int zones[9] = {zone};
        int n = 1;
        // Day 2451545 is J2000, and 730500 days are 2000 years of 365.25 days. That far away,
        // proper motion can have carried a star out of the zone it is filed under, so the
        // neighbouring zones are searched too.
        if (std::abs(2451545 - s.JDDay) > 730500 && zone < 240) {
            const int b = ZoneQuarter(d), q = ZoneQuarter(r);
            // Within a column b = -5 is the lowest band and 4 the highest; without the tests on b,
            // zone 60 would take 59, the top band of the column before, for its lower neighbour.
            // Zone 66 gets 65, 67, 56, 76, 55, 75, 57 and 77.
            if (b > -5) zones[n++] = zone - 1;
            if (b < 4) zones[n++] = zone + 1;
            if (q > 0) zones[n++] = zone - 10;
            if (q < 23) zones[n++] = zone + 10;
            if (b > -5 && q > 0) zones[n++] = zone - 11;
            if (b > -5 && q < 23) zones[n++] = zone + 9;
            if (b < 4 && q > 0) zones[n++] = zone - 9;
            if (b < 4 && q < 23) zones[n++] = zone + 11;
        }
        const bool withFile = v.StarMagCodeMax > 90 && (Sky->ZoomRadius > 1800 || v.StarFaintLimitByZoom == 0);
        for (int k = 0; k < n && !*done; ++k) {
            MemBlock block{};
            uint32_t records = 0;
            if (!LoadZone(kStarPart, zones[k], withFile, &block, &records)) {
                FreeBlock(&block);
                return false;
            }
            for (uint32_t i = 0; i < records; ++i) {
                StarRecord star;
                std::memcpy(&star, static_cast<const uint8_t*>(block.Data) + i * sizeof star, sizeof star);
                if (!StarFilterPasses(star)) continue;
                ScreenPoint p{};
                const Q15Vector dir{star.Direction[0], star.Direction[1], star.Direction[2]};
                const Q15Vector motion{star.Motion[0], star.Motion[1], star.Motion[2]};
                if (!ProjectToScreen(CentreRAFix, CentreDecFix, 2, dir, motion, star.Parallax, 1, &p)) continue;
                const int32_t dd = Squared(p, x, y);
                if (dd >= hit->best) continue;
                hit->best = dd;
                hit->kind = 2;
                hit->size = 358;
                hit->number = static_cast<int32_t>(star.Description);
                hit->star = star;
                // Within about 3 pixels: offsets 3 and 0 give 9, but 3 and 1 give 10. done also
                // stops the remaining zones and the deep-sky search.
                if (dd < 10) {
                    *done = true;
                    break;
                }
            }
            FreeBlock(&block);
        }
    }
    if (v.ShowDeepSky && !*done) {
        MemBlock block{};
        uint32_t records = 0;
        if (!LoadZone(kDeepSkyPart, zone, Sky->ZoomRadius > 1800 && v.DeepSkyMagCodeMax > 140, &block, &records)) {
            FreeBlock(&block);
            return false;
        }
        for (uint32_t i = 0; i < records; ++i) {
            DeepSkyRecord o;
            std::memcpy(&o, static_cast<const uint8_t*>(block.Data) + i * sizeof o, sizeof o);
            if (!DeepSkyFilterPasses(o)) continue;
            ScreenPoint p{};
            const Q15Vector dir{o.Direction[0], o.Direction[1], o.Direction[2]};
            if (!ProjectToScreen(CentreRAFix, CentreDecFix, 3, dir, dir, 0, 1, &p)) continue;
            const int32_t dd = Squared(p, x, y);
            if (dd >= hit->best) continue;
            hit->best = dd;
            // The size is set by the caller, since hit may still carry the 358 of a star that this
            // object has just beaten.
            hit->kind = 3;
            hit->number = o.Number + 1;
            hit->deepSky = o;
            if (dd < 10) break;
        }
        FreeBlock(&block);
    }
    return true;
}

}  // namespace

// Kinds 0 and 4, and values outside 0 to 7, give 0. The other sizes repeat those used by the
// search stages, so change both together.
uint32_t InfoRecordSize(SelectionKind kind) {
    static const uint16_t kSizes[8] = {0, 260, 358, 274, 0, 374, 432, 500};
    return kind >= 0 && kind <= 7 ? kSizes[kind] : 0;
}

void OpenSelectionFiles() {
    static const uint16_t kKeys[4] = {2002, 2102, 2202, 2302};
    for (int i = 0; i < 4; ++i) {
        DescriptionFile& f = SelectionFiles[i];
        if (f.File > 0) _lclose(f.File);
        f = {};
        const char* name = StrTableGet(&SkyStrings, kKeys[i]);
        if (!name) continue;
        std::strncpy(f.Path, name, sizeof f.Path - 1);
        f.File = CheckOnHDOpen(f.Path, 32);
        f.Open = f.File > 0;
    }
}

void ResetSelection() {
    // Freed before the memset, which would wipe the only record of the block.
    FreeBlock(&SelectionState.Info);
    std::memset(&SelectionState, 0, sizeof SelectionState);
    for (DescriptionFile& f : SelectionFiles) {
        if (f.File > 0) _lclose(f.File);
        f = {};
    }
    IdentifyBusy = 0;
    PressRA = -1000.0;
}

int32_t FindNearestObject(int32_t x, int32_t y) {
    if (!Sky) return 0;
    Hit hit;
    // FindCatalogueObject projects with these globals, so they are set from the current centre
    // before the stages run.
    CentreRAFix = static_cast<int32_t>(Sky->CentreRA * kFixPerRadian);
    CentreDecFix = static_cast<int32_t>(Sky->CentreDec * kFixPerRadian);
    if (!FindBody(x, y, &hit) && !FindSymbol(x, y, &hit)) {
        if (PressRA == -1000.0) return 0;
        bool done = false;
        if (!FindCatalogueObject(x, y, &hit, &done)) return 0;
        // best is a squared distance, so the reach grows slowly with the zoom: ZoomRadius 20000
        // gives sqrt(1000), cut to 31, which accepts squared distances up to 30, or about 5
        // pixels.
        const int32_t threshold = static_cast<int32_t>(std::sqrt(Sky->ZoomRadius / 20.0));
        // A near record ends the search early; it must still lie within the threshold.
        if (hit.number == -1 || hit.best >= threshold) return 0;
    }
    if (hit.kind == 3) hit.size = 274;
    // The new record first: without it the selection stays as it was.
    MemBlock info{};
    if (!AllocBlock(&info, 66, hit.size, 1) || !info.Data) return 0;
    // Called while the state still describes the old selection, to which the marker on screen
    // belongs; the call with 1 follows once kind and number are new.
    if (SelectionState.Active) DrawSelectionMarker(0);
    SelectionState.Kind = hit.kind;
    if (hit.kind == 2) SelectedStar = hit.star;
    if (hit.kind == 3) SelectedDeepSky = hit.deepSky;
    SelectionState.Number = hit.number;
    SelectionState.MarkerStale = 1;
    SelectionState.Active = 1;
    SelectionState.CentringPending = 0;
    DrawSelectionMarker(1);
    // The old block is released only now that its replacement exists. SelectionState takes
    // ownership of the new one, so info is not freed here.
    FreeBlock(&SelectionState.Info);
    SelectionState.Info = info;
    return 1;
}

void IdentifyAtPoint() {
    if (IdentifyBusy || !Sky) return;
    IdentifyBusy = 1;
    // Makes VestraDoDoubleClick ignore a double click until another mouse release is seen.
    MouseUpSeen = 0;
    double ra = PressRA, dec = PressDec;
    switch (Sky->View.Projection) {
        case 1:
        case 2:
        case 3:
        case 4:
            // Off the sky ScreenToSky leaves ra at -1000, and storing that turns the catalogue
            // stage off for this press; bodies and symbols can still be found.
            ScreenToSky(PressX, PressY, 0, &ra, &dec);
            PressRA = ra;
            PressDec = dec;
            break;
        default: break;
    }
    // A press beside the raster has nothing of the picture under it.
    const bool onRaster = PressX >= 0 && PressY >= 0 && PressX < static_cast<int32_t>(RasterContext.Width) &&
                          PressY < static_cast<int32_t>(RasterContext.Height);
    if (onRaster && FindNearestObject(PressX, PressY)) {
        IdentifiedKind = SelectionState.Kind;
        IdentifiedNumber = SelectionState.Number;
        FillObjectInfo();
        SelectionState.Active = 1;
    } else {
        MessageBeep(0);
    }
    IdentifyBusy = 0;
}

int32_t SelectObject(SelectionKind kind, int32_t number) {
    if (!Sky || kind < 1 || kind > 7) return 0;
    // The old pair is saved before it is overwritten, because ShowSelection is given it while the
    // state already holds the new one.
    const SelectionKind previousKind = SelectionState.Kind;
    const int32_t previousNumber = SelectionState.Number;
    SelectionState.Kind = kind;
    SelectionState.Number = number;
    IdentifiedKind = kind;
    IdentifiedNumber = number;
    return ShowSelection(previousKind, previousNumber);
}

}  // namespace sky
