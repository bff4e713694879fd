// View-settings files: a saved view part and object part of the sky's state, in two versions,
// applied whole or not at all.
#include <cstddef>
#include <cstring>

#include "sky/solar/solar_system.h"
#include "sky/solar/user_object.h"

namespace sky {

namespace {

// Loads a saved view into the shared state Sky, or leaves that state as it was when the file is
// refused. ReadViewSettingsFile checks the header, keeps a copy of the whole state, and lets
// ReadObjectPart and then ReadViewPart write straight into Sky. Version 0x200 parts are near
// images of the state's memory, while version 0x100 parts are scattered field by field through the
// run tables. InRange then judges the result, and a failure there or in a part copies the saved
// state back.
constexpr uint16_t kMagic = 'Q' | ('N' << 8);
// Exact part sizes in bytes. The last run of each version 1 table ends on them: 242 + 196 = 438
// and 1513 + 24 = 1537. A changed run must stay within its part.
constexpr uint32_t kViewV1 = 438, kViewV2 = 1162, kObjectV1 = 1537, kObjectV2 = 1836;

// Six bytes, read as they lie in memory. Kind 0 holds a view part, 1 an object part, 2 both with
// the object part first.
struct Header {
    uint16_t magic, version, kind;
};

// A run of bytes from the file's part into the state record.
struct Run {
    uint16_t file;
    uint16_t state;
    uint16_t size;
};

#define VIEW(field) static_cast<uint16_t>(offsetof(SkyViewPart, field))
#define STATE(field) static_cast<uint16_t>(offsetof(SkyState, field))

// File offsets left out here are either converted by hand in ReadViewPart (107, 108, 162 and 192)
// or ignored. The deep-sky classes after the first nine are stored in another order than in
// memory, hence their single runs; classes 16 and 17 have no run and keep their defaults.
constexpr Run kViewV1Runs[] = {
    {0, VIEW(ViewTagLoaded), 12},  // tags, the reserved word, the two projections
    {12, VIEW(TimeTracking), 12},  {24, VIEW(MotionMode), 13},  // to ShowEcliptic
    {39, VIEW(ShowVernalEquinox), 30},  // to StarLuminosityNoneShown
    {69, VIEW(ShowDeepSky), 2},
    {71, VIEW(DeepSkyClassShown), 18},
    {89, VIEW(DeepSkyClassShown[13]), 2}, {91, VIEW(DeepSkyClassShown[9]), 2}, {93, VIEW(DeepSkyClassShown[10]), 2},
    {95, VIEW(DeepSkyClassShown[14]), 2}, {97, VIEW(DeepSkyClassShown[11]), 2}, {99, VIEW(DeepSkyClassShown[12]), 2},
    {101, VIEW(DeepSkyClassShown[15]), 2}, {103, VIEW(DeepSkyClassShown[18]), 2},
    {105, VIEW(DeepSkyClassShown[19]), 2},
    {109, VIEW(DeepSkyLabelMode), 1},
    {110, VIEW(ShowPlanets), 52},  // with the body image levels, ShowAtmosphere, BodyDetailAll
    {164, VIEW(AtmosphereSet), 4},
    {168, VIEW(ShowPlanetGrid), 2},
    {170, VIEW(BodySizeFactor), 22},
    {196, VIEW(ShowAsteroids), 24},
    {220, VIEW(AsteroidRangeHigh), 22},  // to CometLabels
    {242, VIEW(ShowSkyGrid), 196},       // to ConstellationNameStyle
};

constexpr Run kObjectV1Runs[] = {
    {664, STATE(LockedObjectNumber), 2},
    {698, STATE(Server.JDDay), 72},  // the instant, the epoch and the observer
    {770, STATE(Server.CentreObject), 186},  // with the two request arrays
    {956, STATE(Server.HorizonOption0), 10},
    {967, STATE(Server.HorizonOption6), 2},
    {971, STATE(Server.TimeIsET), 2},
    {973, STATE(Server.HorizonToPlanetographic), 540},  // through EquatorToEcliptic
    {1513, STATE(Server.ReductionScalars), 24},
};

#undef VIEW
#undef STATE

// Version 2 object parts are copied by memory offset, so moving a field ahead of these points
// would break the reading of existing files. The asserts stop such a build.
static_assert(offsetof(SkyState, ObjectPartText) == 668);
static_assert(offsetof(SkyState, Server) + offsetof(ServerSettings, RNBMatrix) == 1812);

void Apply(const Run* runs, size_t count, const uint8_t* part, uint8_t* state) {
    for (size_t k = 0; k < count; ++k) std::memcpy(state + runs[k].state, part + runs[k].file, runs[k].size);
}

// A part read whole into a block of its own; null when short or without memory.
class PartBuffer {
public:
    PartBuffer(HFILE file, uint32_t size) {
        if (!AllocBlock(&block_, 2, size, 1)) return;
        // A short read gives the block back at once. Data then goes by the handle, so a failed
        // allocation and a truncated file both look like null to the caller.
        if (_lread(file, block_.Data, size) != size) FreeBlock(&block_);
    }
    ~PartBuffer() {
        if (block_.Handle) FreeBlock(&block_);
    }
    const uint8_t* Data() const { return block_.Handle ? static_cast<const uint8_t*>(block_.Data) : nullptr; }

private:
    MemBlock block_{};
};

// Stops at the first zero or at width - 1 characters, so the result is terminated even when the
// file's text is not: 32 bytes without a zero give 31 characters and the terminator.
void CopyText(const uint8_t* text, size_t width, char* out) {
    size_t n = 0;
    while (n < width - 1 && text[n]) ++n;
    std::memcpy(out, text, n);
    out[n] = 0;
}

// A version 2 view part carries its own observer and time zone. In a file with both parts this
// runs last, so the view's observer replaces the one from the object part.
void ApplyViewObserver(SkyState& sky) {
    ServerSettings& s = sky.Server;
    const SkyViewPart& v = sky.View;
    std::memcpy(s.ObserverVector, v.ViewObserverVector, sizeof s.ObserverVector);
    s.Latitude = v.ViewLatitude;
    s.Longitude = v.ViewLongitude;
    s.Height = v.ViewHeight;
    s.CentreObject = static_cast<int16_t>(v.ViewCentreObject);
    s.CentreType = static_cast<int16_t>(v.ViewCentreType);
    sky.TimeZoneFixed = v.ViewTimeZoneFixed;
    sky.TimeZone = v.ViewTimeZone;
}

// The scratch matrix is dropped; the call is made for what it does with the server settings.
// Centre and observer must therefore be in place before it.
void InitMatrices(SkyState& sky) {
    double scratch[9];
    InitTransformationMatrix(sky.CentreAzimuth, sky.CentreAltitude, scratch, &sky.Server);
}

// The observer's place and the lock index the frame's per-body tables: outside their ranges
// the file is refused before anything reads them.
bool InRange(const SkyState& sky) {
    const ServerSettings& s = sky.Server;
    const SkyViewPart& v = sky.View;
    if (s.CentreType < 0 || s.CentreType > 5) return false;
    // The centre number may be 0 to 46 for types 0 and 1. The locked number below counts from 0
    // and so ends at 45, with 0xFFFF allowed as no lock.
    if ((s.CentreType == 0 || s.CentreType == 1) && (s.CentreObject < 0 || s.CentreObject > 46)) return false;
    if (sky.LockedObjectType > 4) return false;
    if (sky.LockedObjectType <= 1 && sky.LockedObjectNumber >= 46 && sky.LockedObjectNumber != 0xFFFF) return false;
    if (v.MotionMode > 7) return false;
    // The motion centre matters only while a motion mode is on, so a stale value with mode 0 does
    // not refuse the file.
    if (v.MotionMode && (v.MotionCentre < 1 || v.MotionCentre > 11)) return false;
    return true;
}

// Returns 0 on success and 1 on failure. A failure later in the load leaves the fields written
// here to the caller's rollback.
int ReadViewPart(const Header& h, HFILE file, SkyState& sky) {
    if (h.version != 0x100 && h.version != 0x200) return 1;
    PartBuffer part(file, h.version == 0x200 ? kViewV2 : kViewV1);
    const uint8_t* p = part.Data();
    if (!p) return 1;
    SkyViewPart& v = sky.View;
    // Defaults go in first because neither version's part fills every field.
    SetDefaultViewPart(&v);
    auto* bytes = reinterpret_cast<uint8_t*>(&v);
    if (h.version == 0x200) {
        const size_t split = offsetof(SkyViewPart, ShowCloseOrbitView);
        std::memcpy(bytes, p, split);
        // The file has no bytes for the fields from ShowCloseOrbitView up to ShowAsteroids. The
        // image is copied in two pieces around that gap, and the fields inside it keep their
        // defaults.
        std::memcpy(bytes + offsetof(SkyViewPart, ShowAsteroids), p + split, kViewV2 - split);
        ApplyViewObserver(sky);
        InitMatrices(sky);
        if (sky.Server.CentreType == 2 || sky.Server.CentreType == 3)
            LoadObjectElements(sky.Server.CentreType, sky.Server.CentreObject);
        return 0;
    }
    Apply(kViewV1Runs, sizeof kViewV1Runs / sizeof *kViewV1Runs, p, bytes);
    // The magnitude codes are stored 20 too high: byte 26 becomes 6. Below 20 the cast wraps, so
    // byte 15 becomes 251.
    v.DeepSkyMagCodeMin = static_cast<uint8_t>(p[107] - 20);
    v.DeepSkyMagCodeMax = static_cast<uint8_t>(p[108] - 20);
    uint16_t satellites, sizeFactor;
    std::memcpy(&satellites, p + 162, 2);
    std::memcpy(&sizeFactor, p + 192, 2);
    // Version 1 has one size factor for bodies 11 to 45; the first eleven came from their own run.
    for (int b = 11; b < 46; ++b) v.BodySizeFactor[b] = sizeFactor;
    if (v.PlanetLabelMode)
        for (int b = 0; b < 46; ++b) v.BodyLabel[b] = 1;
    v.ShowSatellites = satellites ? 1 : 0;
    std::memset(v.SatelliteImageLevel, 0, sizeof v.SatelliteImageLevel);
    struct Group {
        int planet, first, last;
    };
    // Version 1 has one satellite level for all. It reaches a group only if the planet's own image
    // level is not zero: with level 2 and BodyImageLevel[4] set, entries 2 to 17 become 2. Planet
    // numbers count from 1, and the six groups together cover entries 0 to 34.
    for (const Group& g : {Group{4, 0, 1}, Group{5, 2, 17}, Group{6, 18, 26}, Group{7, 27, 31}, Group{8, 32, 33},
                           Group{9, 34, 34}})
        if (v.BodyImageLevel[g.planet - 1])
            for (int k = g.first; k <= g.last; ++k) v.SatelliteImageLevel[k] = static_cast<uint8_t>(satellites & 0xFF);
    v.SatelliteLabelMode = v.PlanetLabelMode;
    if (v.SatelliteLabelMode)
        for (int k = 0; k < 35; ++k) v.SatelliteLabel[k] = 1;
    v.SatelliteGrid = v.ShowPlanetGrid;
    v.SatellitePhaseMode = v.PhaseMode;
    for (int k = 0; k < 35; ++k) v.SatelliteSizeFactor[k] = v.BodySizeFactor[11];
    return 0;
}

// Returns 0 on success and 1 on failure, writing into the state as it goes like ReadViewPart.
int ReadObjectPart(const Header& h, HFILE file, SkyState& sky) {
    if (h.version != 0x100 && h.version != 0x200) return 1;
    PartBuffer part(file, h.version == 0x200 ? kObjectV2 : kObjectV1);
    const uint8_t* p = part.Data();
    if (!p) return 1;
    auto* bytes = reinterpret_cast<uint8_t*>(&sky);
    const size_t text = offsetof(SkyState, ObjectPartText);
    ServerSettings& s = sky.Server;
    if (h.version == 0x200) {
        const size_t server = offsetof(SkyState, Server), rnb = server + offsetof(ServerSettings, RNBMatrix);
        std::memcpy(bytes, p, text);
        CopyText(p + text, sizeof sky.ObjectPartText, sky.ObjectPartText);
        std::memcpy(bytes + server, p + server, rnb - server);
        // In the file the reduction scalars stand where the state has RNBMatrix: 1812 + 24 bytes
        // make the part's 1836. The matrix itself is not stored and starts as the identity.
        std::memcpy(s.ReductionScalars, p + rnb, sizeof s.ReductionScalars);
        static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(s.RNBMatrix, identity, sizeof identity);
        InitMatrices(sky);
        if (s.CentreType == 2 || s.CentreType == 3) LoadObjectElements(s.CentreType, s.CentreObject);
        if (sky.LockedObjectType == 2 || sky.LockedObjectType == 3)
            ReadObjectDescription(static_cast<int16_t>(sky.LockedObjectType), static_cast<int16_t>(sky.LockedObjectNumber));
        return 0;
    }
    std::memcpy(bytes, p, offsetof(SkyState, LockState) + 2);
    CopyText(p + 666, 32, sky.ObjectPartText);
    Apply(kObjectV1Runs, sizeof kObjectV1Runs / sizeof *kObjectV1Runs, p, bytes);
    s.HorizonOption5 = static_cast<int8_t>(p[966]);
    sky.LockedObjectType = 0;
    // Version 1 stores no centre type, so it is derived from the number: 0 gives type 5, 3 gives
    // type 0, 14 gives type 1. A negative number gets type 0, which InRange then refuses.
    s.CentreType = static_cast<int16_t>(s.CentreObject == 0 ? 5 : s.CentreObject < 12 ? 0 : 1);
    double galactic[9];  // the packed record's matrix may lie unaligned
    EquatorToGalactic(s.JDDay, s.JDFraction, galactic);
    std::memcpy(s.EquatorToGalacticMatrix, galactic, sizeof galactic);
    return 0;
}

// The user object the file's view names, set up at its epoch while the view keeps the file's
// date; false when its record cannot be read or describes no orbit.
bool TakeFilesUserObject(SkyState& sky) {
    UserObjectRecord record;
    UserObjectStart start;
    // The view counts user objects from 1, the records from 0. Reading and converting into locals
    // first leaves CurrentUserObject untouched when the record is no use.
    if (!ReadDescriptionRecord(4, static_cast<int32_t>(sky.View.UserObjectNumber) - 1, &record) ||
        !UserObjectElementsToState(record, &start))
        return false;
    if (!CurrentUserObject.Handle && !AllocBlock(&CurrentUserObject, 2, sizeof record, 1)) return false;
    std::memcpy(CurrentUserObject.Data, &record, sizeof record);
    // The setup moves the state's date to the object's epoch, so the file's date is kept aside and
    // put back.
    const int32_t day = sky.Server.JDDay;
    const double fraction = sky.Server.JDFraction;
    SetupUserObjectIntegration();
    sky.Server.JDDay = day;
    sky.Server.JDFraction = fraction;
    return true;
}

}  // namespace

int ReadViewSettingsFile(const char* path) {
    if (!path || !*path) return 0;
    HFILE file = _lopen(path, 0);
    if (file == HFILE_ERROR) return 0;
    Header h{};
    SkyState& sky = *Sky;
    // An object part alone is refused while a motion mode is on. Versions are only bounded here;
    // the part readers accept exactly 0x100 and 0x200.
    if (_lread(file, &h, sizeof h) != sizeof h || h.magic != kMagic || h.kind > 2 || h.version > 0x200 ||
        (h.kind == 1 && sky.View.MotionMode != 0)) {
        _lclose(file);
        return 0;
    }
    MemBlock saved{};
    if (!AllocBlock(&saved, 2, sizeof(SkyState), 1)) {
        _lclose(file);
        return 0;
    }
    std::memcpy(saved.Data, &sky, sizeof sky);
    // This refers into the saved block, so the block may be freed only after the last use of
    // before.
    const SkyState& before = *static_cast<const SkyState*>(saved.Data);
    bool ok = true;
    if (h.kind != 0) ok = ReadObjectPart(h, file, sky) == 0;
    if (ok && h.kind != 1) ok = ReadViewPart(h, file, sky) == 0;
    ok = ok && InRange(sky);
    const uint32_t disposals = DisposalCount;
    if (ok && h.kind == 2 && h.version >= 0x200 && sky.View.IntegrationRunning) ok = TakeFilesUserObject(sky);
    // After a disposal the saved state is not written back, unlike in the ordinary failure below.
    if (DisposalCount != disposals) {  // the host disposed the library on an error
        FreeBlock(&saved);
        _lclose(file);
        return 0;
    }
    if (!ok) {
        std::memcpy(&sky, saved.Data, sizeof sky);
        FreeBlock(&saved);
        _lclose(file);
        return 0;
    }
    // A view loaded during motion does not interrupt it: projection, motion mode and motion centre
    // stay those of the running view.
    if (h.kind == 0 && before.View.MotionMode != 0) {
        sky.View.Projection = before.View.Projection;
        sky.View.MotionMode = before.View.MotionMode;
        sky.View.MotionCentre = before.View.MotionCentre;
    }
    sky.Flags.LoadingViewFile = 1;
    if (h.kind != 1) {
        // The file's tag is kept as the loaded one, and the current tag returns to its value
        // before the load.
        sky.View.ViewTagLoaded = sky.View.ViewTag;
        sky.View.ViewTag = before.View.ViewTag;
    }
    sky.Flags.LoadingViewFile = 0;
    sky.Flags.RedrawNeeded = sky.Flags.RecomputeNeeded = 1;
    FreeBlock(&saved);
    _lclose(file);
    return 1;
}

}  // namespace sky
