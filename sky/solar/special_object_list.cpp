// Insertion, removal and the per-frame step of the special-object list, and the exports that
// read the description files or the list.
#include <cmath>
#include <cstring>

#include "sky/solar/solar_system.h"
#include "sky/solar/user_object.h"

namespace sky {

namespace {

// Keeps asteroids, comets and user objects in a fixed table of slots. Slot s owns a description
// block, three display switches in Sky->View and the position record PlanetsCoords[46 + s], so
// these must change together. Order is both the in-use mark and the age, and a full list gives up
// its oldest entry. Each recomputation first drops what is no longer kept, then moves comets to
// the apparition nearest the date, then computes positions. The exports hand out description
// records, a user object's computed position and the nearest apparition of a comet.
constexpr uint32_t kUserObjectSize = 290;
constexpr uint32_t kCometSize = 222;
constexpr uint32_t kAsteroidSize = 164;

// Leaves the other slots' ages alone; a caller that wants them closed up must do it.
void FreeSlot(SpecialObjectSlot& slot, int s) {
    if (slot.Track.Handle) FreeBlock(&slot.Track);
    slot.Kind = 0;
    slot.ObjectNumber = 0;
    slot.Order = 0;
    Sky->View.SpecialSlotShown[s] = 0;
    Sky->View.SpecialSlotLabel[s] = 0;
    Sky->View.SpecialSlotOrbit[s] = 0;
}

// The text fields of the description records, converted to the display's character set.
struct TextField {
    // Byte positions within a description record, whose texts are converted in place.
    uint16_t offset, length;
};
constexpr TextField kAsteroidTexts[] = {{86, 16}, {114, 32}, {146, 18}};
constexpr TextField kCometTexts[] = {{40, 30}, {197, 16}, {74, 40}, {114, 83}};

void ComputeMinorBodySlot(int s, const SpecialObjectSlot& slot) {
    // A local copy of the block descriptor is locked and unlocked, so the slot itself can stay
    // const.
    MemBlock track = slot.Track;
    if (!track.Handle || LockBlock(&track, 1) != 1 || !track.Data) return;
    asteroids_server(slot.Kind == kAsteroidKind ? 2 : 3, Sky->Server, static_cast<const ::OrbitalElements*>(track.Data),
                     &PlanetsCoords[46 + s]);
    LockBlock(&track, 0);
}

// The description record of an asteroid or comet into a slot's track block.
bool ReadMinorBodyTrack(int16_t kind, int32_t number, MemBlock* track) {
    const int16_t descKind = kind == kAsteroidKind ? 2 : 3;
    if (number < 0 || !ReadDescriptionRecord(descKind, number, track->Data)) {
        ReportSkyError(1006, 0);
        return false;
    }
    auto* bytes = static_cast<char*>(track->Data);
    if (kind == kAsteroidKind)
        for (const TextField& f : kAsteroidTexts) ConvertCatalogText(bytes + f.offset, static_cast<int16_t>(f.length));
    else
        for (const TextField& f : kCometTexts) ConvertCatalogText(bytes + f.offset, static_cast<int16_t>(f.length));
    return true;
}

// Moves every listed elliptic comet to its apparition nearest the date. Index records whose
// range is reversed or leaves the sphere file are ignored.
void RefreshCometApparitions() {
    SpecialObjectSlot* slots = SpecialObjectSlots();
    if (!Sky->Flags.RecomputeNeeded || !slots) return;
    bool any = false;
    // Both comet files are loaded only when a comet is actually listed.
    for (int s = 0; s < kSpecialSlots; ++s) any = any || (slots[s].Order && slots[s].Kind == kCometKind);
    if (!any) return;
    MinorBodyCatalogue& c = CometCatalogue;
    if (!LoadMinorBodySphereFile(1, &c) || LockBlock(&c.sphereBlock, 1) != 1 || !LoadCometNameIndex()) {
        FreeBlock(&c.sphereBlock);
        FreeBlock(&CometNameIndexBlock);
        // Without the files no apparition can be chosen. Clearing the switch makes the next
        // DropUnkeptSpecialObjects release the comet slots.
        Sky->View.KeepCometTracks = 0;
        return;
    }
    const auto* sphere = static_cast<const ScreenElements*>(c.sphereBlock.Data);
    const uint32_t count = c.sphereBlock.Size / 60;
    const auto* index = static_cast<const uint8_t*>(CometNameIndexBlock.Data);
    const uint32_t records = CometNameIndexBlock.Size / 34;
    const double now = Sky->Server.JDDay + Sky->Server.JDFraction;
    for (int s = 0; s < kSpecialSlots; ++s) {
        if (!slots[s].Order || slots[s].Kind != kCometKind || !slots[s].Track.Data) continue;
        float e;
        std::memcpy(&e, static_cast<const uint8_t*>(slots[s].Track.Data) + 12, 4);
        // Open or nearly parabolic orbits have no other apparition to move to. The negated test
        // also skips an eccentricity that is not a number.
        if (!(e < 0.999995f)) continue;
        const int32_t number = slots[s].ObjectNumber;
        int32_t winner = number;
        for (uint32_t k = 0; k < records; ++k) {
            uint16_t first, last;
            std::memcpy(&first, index + 34 * k + 30, 2);
            std::memcpy(&last, index + 34 * k + 32, 2);
            if (first == 0 || last < first || last > count) continue;
            // The index counts from 1 and object numbers from 0: first = 10 and last = 12 cover
            // the numbers 9, 10 and 11.
            if (!(first - 1 <= number && number < last)) continue;
            double nearest = -1;
            for (uint32_t j = first - 1; j < last; ++j) {
                const double d = std::fabs(now - (sphere[j].epochDay + sphere[j].epochFraction));
                // On equal distances the earlier record stays. The sphere file has one record per
                // apparition, and j is directly the object number to load.
                if (nearest < 0 || d < nearest) nearest = d, winner = static_cast<int32_t>(j);
            }
        }
        if (winner == number) continue;
        // Removal clears the orbit switch and loading sets it to 1, so the user's choice is
        // carried across by hand. The comet may come back in another slot, hence the search by
        // number.
        const uint16_t orbit = Sky->View.SpecialSlotOrbit[s];
        RemoveSpecialObject(kCometKind, number);
        LoadSpecialObjectTrack(kCometKind, winner);
        uint16_t moved;
        if (FindSpecialObject(kCometKind, winner, &moved)) Sky->View.SpecialSlotOrbit[moved] = orbit;
    }
    LockBlock(&CometNameIndexBlock, 0);
    LockBlock(&c.sphereBlock, 0);
}

void ComputeUserObjectSlot(int s) {
    // With no integration record the slot's last position stays as it is.
    if (!IntegrationRecord) return;
    UserObjectServer(Sky->Server, static_cast<const IntegrationData*>(IntegrationRecord), &PlanetsCoords[46 + s]);
}

}  // namespace

// Returns 1 when the object is listed afterwards, also when it already was, and 0 when it could
// not be added. Order is written only near the end, so a failure leaves the chosen slot free.
int16_t LoadSpecialObjectTrack(int16_t kind, int32_t number) {
    SkyViewPart& v = Sky->View;
    if (!v.SpecialObjectsPresent || kind < kAsteroidKind || kind > kUserObjectKind) return 0;
    SpecialObjectSlot* slots = SpecialObjectSlots();
    if (!slots) return 0;
    if (kind == kUserObjectKind && (!CurrentUserObject.Data || CurrentUserObject.Size < kUserObjectSize)) return 0;
    int16_t largest = 0;
    for (int s = 0; s < kSpecialSlots; ++s) {
        if (!slots[s].Order) continue;
        if (slots[s].Order > largest) largest = slots[s].Order;
        if (slots[s].Kind == kind && slots[s].ObjectNumber == number) return 1;
    }
    // Ages can have gaps, so this tests the highest age, not the number of slots in use. Age 1
    // must be freed before the others move down, or it would reach 0 and look free. Ages 5 and 20
    // become 4 and 19, and the new object gets 20.
    if (largest >= kSpecialSlots) {
        for (int s = 0; s < kSpecialSlots; ++s)
            if (slots[s].Order == 1) FreeSlot(slots[s], s);
        for (int s = 0; s < kSpecialSlots; ++s)
            if (slots[s].Order) --slots[s].Order;
        largest = kSpecialSlots - 1;
    }
    int s = 0;
    while (s < kSpecialSlots && slots[s].Order) ++s;
    if (s == kSpecialSlots) return 0;
    // A free slot is recognised by its age alone and may still hold a block.
    if (slots[s].Track.Handle) FreeBlock(&slots[s].Track);
    const uint32_t size = kind == kAsteroidKind ? kAsteroidSize : kind == kCometKind ? kCometSize : kUserObjectSize;
    if (!AllocBlock(&slots[s].Track, 2, size, 1)) {
        ReportSkyError(1005, 0);
        return 0;
    }
    slots[s].Kind = kind;
    if (kind == kUserObjectKind) {
        // The slot holds its own copy, so later edits of the current user object do not reach it.
        std::memcpy(slots[s].Track.Data, CurrentUserObject.Data, kUserObjectSize);
        ComputeUserObjectSlot(s);
        v.SpecialSlotOrbit[s] = v.ShowUserObjectOrbit;
        v.SpecialSlotLabel[s] = v.ShowUserObjectName;
    } else {
        if (!ReadMinorBodyTrack(kind, number, &slots[s].Track)) {
            FreeBlock(&slots[s].Track);
            slots[s].Kind = 0;
            return 0;
        }
        // The position is computed at once, so the new slot does not show what its former occupant
        // left in the record.
        asteroids_server(kind == kAsteroidKind ? 2 : 3, Sky->Server,
                         static_cast<const ::OrbitalElements*>(slots[s].Track.Data), &PlanetsCoords[46 + s]);
        v.SpecialSlotOrbit[s] = v.SpecialSlotLabel[s] = 1;
    }
    slots[s].ObjectNumber = number;
    slots[s].Order = static_cast<int16_t>(largest + 1);
    v.SpecialSlotShown[s] = 1;
    // Balances the lock taken at allocation; ComputeMinorBodySlot locks the block again for each
    // computation.
    LockBlock(&slots[s].Track, 0);
    return 1;
}

int16_t RemoveSpecialObject(int16_t kind, int32_t number) {
    SpecialObjectSlot* slots = SpecialObjectSlots();
    uint16_t s;
    if (!slots || !FindSpecialObject(kind, number, &s)) return 0;
    const int16_t removed = slots[s].Order;
    FreeSlot(slots[s], s);
    // Closes the gap in the ages: removing 2 from 1, 2, 3 leaves 1, 2.
    for (int k = 0; k < kSpecialSlots; ++k)
        if (slots[k].Order > removed) --slots[k].Order;
    return 1;
}

// Asteroids and comets stay only while both their own orbit switch and the switch for their kind
// are on; user objects stay while the integration runs. Ages are not closed up here, which
// LoadSpecialObjectTrack allows for.
void DropUnkeptSpecialObjects() {
    SkyViewPart& v = Sky->View;
    if (SpecialObjectSlot* slots = SpecialObjectSlots())
        for (int s = 0; s < kSpecialSlots; ++s) {
            if (!slots[s].Order) continue;
            bool stays = false;
            switch (slots[s].Kind) {
                case kAsteroidKind: stays = v.SpecialSlotOrbit[s] && v.KeepAsteroidTracks; break;
                case kCometKind: stays = v.SpecialSlotOrbit[s] && v.KeepCometTracks; break;
                case kUserObjectKind: stays = v.IntegrationRunning != 0; break;
                default: break;
            }
            if (!stays) FreeSlot(slots[s], s);
        }
    // LoadSpecialObjectTrack refuses new objects while this is 0.
    v.SpecialObjectsPresent = (v.KeepAsteroidTracks || v.KeepCometTracks || v.IntegrationRunning) ? 1 : 0;
}

void ClearSpecialObjects() {
    if (SpecialObjectSlot* slots = SpecialObjectSlots())
        for (int s = 0; s < kSpecialSlots; ++s)
            if (slots[s].Order) FreeSlot(slots[s], s);
    SkyViewPart& v = Sky->View;
    // With the three keep switches cleared as well, the next flag update leaves the list switched
    // off.
    v.KeepAsteroidTracks = v.KeepCometTracks = v.IntegrationRunning = v.SpecialObjectsPresent = 0;
}

// The summary flags are derived from the individual switches, so this has to run after any of them
// changes. Dropping comes last because it reads the same switches.
void UpdateSpecialObjectFlags() {
    SkyViewPart& v = Sky->View;
    v.SpecialObjectsPresent = (v.KeepAsteroidTracks || v.KeepCometTracks || v.IntegrationRunning) ? 1 : 0;
    v.SpecialObjectOrbits = (v.SpecialObjectsPresent || v.ShowUserObjectOrbit) ? 1 : 0;
    v.SpecialObjectLabels = (v.AsteroidLabels || v.CometLabels || v.ShowUserObjectName) ? 1 : 0;
    DropUnkeptSpecialObjects();
}

void ComputeSpecialObjectPositions() {
    if (!Sky->Flags.RecomputeNeeded) return;
    UpdateSpecialObjectFlags();
    const SpecialObjectSlot* slots = SpecialObjectSlots();
    if (!slots) return;
    // Must precede the loop, since it can replace a comet and move it to another slot. Comets are
    // still computed in this pass when their files fail to load.
    RefreshCometApparitions();
    for (int s = 0; s < kSpecialSlots; ++s)
        if (slots[s].Order && slots[s].Kind == kUserObjectKind) ComputeUserObjectSlot(s);
        else if (slots[s].Order && (slots[s].Kind == kAsteroidKind || slots[s].Kind == kCometKind))
            ComputeMinorBodySlot(s, slots[s]);
}

}  // namespace sky

extern "C" {

VESTRA32_API int16_t VestraLoadObjectData(int16_t kind, int16_t number, void* out) {
    using namespace sky;
    if (!VestraInitialised || !out || kind < 2 || kind > 4) return 0;
    uint8_t record[kUserObjectSize];
    const uint32_t size = DescriptionRecordSize(kind);
    // Callers count from 1 and the description file from 0. Reading into a local record first
    // leaves the caller's buffer untouched on failure; that buffer must hold
    // DescriptionRecordSize(kind) bytes.
    if (!ReadDescriptionRecord(kind, static_cast<int32_t>(number) - 1, record)) return 0;
    std::memcpy(out, record, size);
    return 1;
}

VESTRA32_API int16_t GetSpecialObjectData(int16_t number, ServerResult* out) {
    using namespace sky;
    uint16_t s;
    if (!VestraInitialised || number < 0 || !out || !FindSpecialObject(kUserObjectKind, number, &s)) return 0;
    // Copies the position from the last computation; nothing is recomputed here.
    std::memcpy(out, &PlanetsCoords[46 + s], sizeof *out);
    return 1;
}

// first and last are apparition numbers counted from 1, both included. Any failure returns first,
// so the caller always has a number to go on with.
VESTRA32_API uint16_t GetClosestCometByName(uint16_t first, uint16_t last) {
    using namespace sky;
    if (!VestraInitialised || first == 0 || last < first) return first;
    const uint32_t count = static_cast<uint32_t>(last - first) + 1;
    MemBlock buffer{};
    if (!AllocBlock(&buffer, 2, count * kCometSize, 1)) return first;
    DescriptionFile file{};
    std::strncpy(file.Path, "CATALOGS\\COM_DESC.DAT", sizeof file.Path - 1);
    file.File = CheckOnHDOpen(file.Path, 32);
    // All records of the range are read in one piece: first = 10 starts at byte 9 * 222 = 1998.
    bool ok = file.File > 0 && ReadFileAt(&file, buffer.Data, static_cast<int32_t>((first - 1) * kCometSize),
                                          static_cast<int32_t>(count * kCometSize));
    if (file.File > 0) _lclose(file.File);
    uint16_t best = first;
    if (ok) {
        const double now = Sky->Server.JDDay + Sky->Server.JDFraction;
        double bestDistance = 0;
        const auto* bytes = static_cast<const uint8_t*>(buffer.Data);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t dayBits;
            uint64_t fractionBits;
            std::memcpy(&dayBits, bytes + i * kCometSize + 28, 4);
            std::memcpy(&fractionBits, bytes + i * kCometSize + 32, 8);
            // The file stores its numbers with the high byte first. They are swapped as integers
            // and only then copied into their real types, so that a half-converted double is never
            // loaded.
            dayBits = __builtin_bswap32(dayBits);
            fractionBits = __builtin_bswap64(fractionBits);
            int32_t day;
            double fraction;
            std::memcpy(&day, &dayBits, 4);
            std::memcpy(&fraction, &fractionBits, 8);
            const double d = std::fabs(now - (day + fraction));
            // The first record seeds the comparison, and on a tie the earlier apparition wins.
            if (i == 0 || d < bestDistance) {
                bestDistance = d;
                best = static_cast<uint16_t>(first + i);
            }
        }
    }
    FreeBlock(&buffer);
    return best;
}

}  // extern "C"
