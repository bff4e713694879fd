// The user object's orbit: elements to a starting state, the integration's set-up, the start and
// stop exports, and the frame steps that carry it, follow its chain of records and stand on it.
#include "sky/solar/user_object.h"

#include <cmath>
#include <cstring>

#include "sky/solar/solar_system.h"

namespace sky {

namespace {

// Turns a record of orbital elements into a position and velocity, hands them to a numerical
// integrator and moves the object along with the view's time. The start exports copy the caller's
// record into one shared block; set-up converts it, fills the integration data and integrates once
// at the epoch. Later frame steps integrate to the new instant and, in automatic mode, swap in the
// neighbouring record of the chain when the current one runs out. Callers compare DisposalCount
// around set-up and leave the shared state alone once it has changed.
constexpr double kAuKm = 149597870.66;
constexpr double kDegree = 57.29577951308238;
constexpr double kTwoPi = 6.28318530717958;
constexpr int32_t kJ2000 = 2451545;

IntegrationData* Integration() { return static_cast<IntegrationData*>(IntegrationRecord); }

// Multiplies by the transpose of m, which for a rotation is its inverse; the frame change below
// uses this to go from ecliptic back to equator.
void RowTimes(const double m[9], double v[3]) {  // v := v^T m
    double r[3];
    for (int k = 0; k < 3; ++k) r[k] = v[0] * m[k] + v[1] * m[3 + k] + v[2] * m[6 + k];
    std::memcpy(v, r, sizeof r);
}

void Times(const double m[9], double v[3]) {  // v := m v
    double r[3];
    for (int k = 0; k < 3; ++k) r[k] = m[3 * k] * v[0] + m[3 * k + 1] * v[1] + m[3 * k + 2] * v[2];
    std::memcpy(v, r, sizeof r);
}

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Here body 0 is the Sun, which the gravity table keeps at index 10; the other bodies sit one
// below their number, so body 3 reads index 2.
double CentralGM(int16_t body) { return GetPlanetGravity(static_cast<int16_t>(body ? body - 1 : 10)); }

// Forgets the record, with its slot.
void ForgetUserObject() {
    if (!CurrentUserObject.Handle) return;
    // The slot is keyed by the record's number less one, so it has to be removed while the record
    // can still be read.
    if (const UserObjectRecord* r = CurrentUserObjectRecord())
        if (HasSpecialObject(kUserObjectKind, r->Number - 1)) RemoveSpecialObject(kUserObjectKind, r->Number - 1);
    FreeBlock(&CurrentUserObject);
}

// Takes the caller's record as the current one; false when there is no memory for it.
bool TakeUserObject(const void* record) {
    // The old record goes first, so a failure below leaves no current record. The caller's pointer
    // must not point into the current block.
    ForgetUserObject();
    if (!record || !AllocBlock(&CurrentUserObject, 2, sizeof(UserObjectRecord), 1)) return false;
    std::memcpy(CurrentUserObject.Data, record, sizeof(UserObjectRecord));
    return true;
}

void ReleaseUserObjectLock() {
    if (Sky->LockState == 1) {
        Sky->LockedObjectNumber = 0xFFFF;
        Sky->LockState = 0;
    }
}

void MarkFrame() { Sky->Flags.RedrawNeeded = Sky->Flags.RecomputeNeeded = 1; }

// Replaces the current record by record `number` of the chain and sets it up; false, with the
// current record untouched, when it cannot be read or describes no orbit.
bool TakeChainRecord(int32_t number) {
    UserObjectRecord next;
    // Chain numbers start at 1, while the reader counts from 0.
    if (number < 1 || !ReadDescriptionRecord(4, number - 1, &next)) return false;
    UserObjectStart start;
    // A trial conversion whose result is dropped; it only proves that the record describes an
    // orbit before the current one is overwritten.
    if (!UserObjectElementsToState(next, &start)) return false;
    UserObjectRecord* current = CurrentUserObjectRecord();
    if (!current) return false;
    // From here on the new record is in place, even if loading its settings fails.
    std::memcpy(current, &next, sizeof next);
    // Loading settings can change the view, so time tracking is carried over and passing from one
    // record to the next leaves it as it was.
    const uint16_t tracking = Sky->View.TimeTracking;
    const uint32_t disposals = DisposalCount;
    const int ok = LoadSpecialObjectSettings(Sky->Server.CentreType == 4 ? 1 : 0);
    if (DisposalCount != disposals) return false;  // the host disposed the library on an error
    Sky->View.TimeTracking = tracking;
    return ok != 0;
}

// The end of the chain: no object any more, and nothing centred on or locked to it.
void StopUserObject() {
    SkyState& sky = *Sky;
    // Clearing this flag makes StepUserObjectIntegration return early. The record itself stays
    // allocated until ForgetUserObject runs.
    sky.View.IntegrationRunning = 0;
    if (const UserObjectRecord* r = CurrentUserObjectRecord())
        if (HasSpecialObject(kUserObjectKind, r->Number - 1)) RemoveSpecialObject(kUserObjectKind, r->Number - 1);
    if (sky.Server.CentreType == 4) {
        sky.Server.CentreType = 5;
        sky.Server.CentreObject = 0;
    }
    MarkFrame();
    if (sky.LockedObjectType == 4 && sky.LockedObjectNumber != 0xFFFF) {
        sky.LockedObjectType = 0;
        sky.LockedObjectNumber = 0xFFFF;
    }
}

}  // namespace

UserObjectRecord* CurrentUserObjectRecord() {
    if (!CurrentUserObject.Data || CurrentUserObject.Size < sizeof(UserObjectRecord)) return nullptr;
    return static_cast<UserObjectRecord*>(CurrentUserObject.Data);
}

// Brings the elements to au, days and radians, reduces the element types to one form, solves for
// the state at the epoch and rotates it to the J2000 equator. Use out only when the result is
// true, since the last checks come after it has been filled.
bool UserObjectElementsToState(const UserObjectRecord& r, UserObjectStart* out) {
    if (r.CentralBody < 0 || r.CentralBody > 11) return false;
    const int16_t central = r.CentralBody == 11 ? 0 : r.CentralBody;
    const double gm = CentralGM(central);
    double q = r.Distance, e = r.Eccentricity, i = r.Inclination, node = r.Node, peri = r.Pericentre, s = r.Sixth;
    const double t0 = r.EpochDay + r.EpochFraction;
    // For element type 3 the eccentricity field holds a second height, so it is a length and needs
    // the same conversion.
    if (r.DistanceUnit == 1) {
        q /= kAuKm;
        if (r.ElementType == 3) e /= kAuKm;
    }
    if (r.AngleUnit == 0) {
        i /= kDegree;
        node /= kDegree;
        peri /= kDegree;
        // The sixth element is an angle only for kind 1; for kind 0 it is a time in days and must
        // not be scaled.
        if (r.SixthKind == 1) s /= kDegree;
    }
    // Afterwards q is the semi-major axis of an ellipse, but the pericentre distance of a parabola
    // or hyperbola. The hyperbola's axis comes in negative: type 0 with q = -2 and e = 1.5 becomes
    // 1.
    switch (r.ElementType) {
        case 0:
            if (e > 1.0000000001) q = (1 - e) * q;
            break;
        case 1:
            // A pericentre distance of 1 with e = 0.5 becomes a semi-major axis of 2.
            if (e < 0.9999999999) q = q / (1 - e);
            break;
        // Here the distance is the semi-latus rectum: 1.5 with e = 0.5 gives an axis of 2, and 2
        // with e = 3 gives a pericentre distance of 0.5.
        case 2:
            if (std::fabs(e - 1) < 1e-10) q = q / 2.0;
            else if (e < 0.9999999999) q = q / (1 - e * e);
            else q = (q / (1 - e * e)) * (1 - e);
            break;
        case 3: {
            // About the Sun the heights are above its surface like any other central body's.
            const double radius = GetPlanetRadius(static_cast<int16_t>(central ? central - 1 : 10)) / kAuKm;
            // Radii of 7 and 9 give q = 8 and e = 0.125. If the second height is the lower one, e
            // turns negative and the check below rejects the record.
            const double r1 = radius + q, r2 = radius + e;
            q = (r1 + r2) / 2.0;
            e = (r2 - r1) / (r2 + r1);
            break;
        }
        default: break;
    }
    // The negated comparisons also catch NaN, which fails every ordered comparison.
    if (!(q > 0) || !std::isfinite(q) || !(e >= 0) || !std::isfinite(e) || !(gm > 0)) return false;
    double n;
    if (std::fabs(e - 1) < 1e-10) n = std::sqrt(gm / (q * q * q * 2.0));
    else if (e < 0.9999999999) n = std::sqrt(gm / (q * q * q));
    else {
        // q is the pericentre distance on this branch, so the size of the axis has to be recovered
        // before the mean motion is taken.
        const double a = q / std::fabs(1 - e);
        n = std::sqrt(gm / (a * a * a));
    }
    double M = s;
    if (r.SixthKind == 0) {
        M = (t0 - s) * n;
        // Only an ellipse repeats, so only its anomaly is wrapped into 0 to 2 pi: -1 becomes about
        // 5.283. Wrapping an open orbit would move the object to another place.
        if (e < 0.9999999999) {
            M = std::fmod(M, kTwoPi);
            if (M < 0) M += kTwoPi;
        }
    }
    if (!std::isfinite(n) || !std::isfinite(M)) return false;
    KeplerElements k{q, e, i, node, peri, n, M, r.EpochDay, r.EpochFraction};
    double position[3], velocity[3];
    kepler(2, gm, r.EpochDay, r.EpochFraction, k, position, velocity);
    const auto equinoxDay = static_cast<int32_t>(r.Equinox);
    const double equinoxFraction = r.Equinox - equinoxDay;
    double P[9], zeta, z, theta;
    precession(equinoxDay, equinoxFraction, kJ2000, 0.0, P, &zeta, &z, &theta);
    // The frame belongs to the equinox date. Both rotations end on the equator of that date, and
    // other frame values are taken as being there already, so the precession to J2000 must come
    // last.
    switch (r.Frame) {
        case 0: {
            double N[9], mean, dEpsilon, dPsi, E[9];
            nutation(equinoxDay, equinoxFraction, N, &mean, &dEpsilon, &dPsi);
            EquatorToEcliptical(mean, E);
            RowTimes(E, position);
            RowTimes(E, velocity);
            break;
        }
        case 2: {
            // The planetographic frame of the central body, the Sun's own included.
            double B[9];
            Fract BF[9];
            PlanetographicalToEquator(0, static_cast<int16_t>(central ? central : 11), equinoxDay, equinoxFraction, B,
                                      BF);
            Times(B, position);
            Times(B, velocity);
            break;
        }
        default: break;
    }
    Times(P, position);
    Times(P, velocity);
    out->objectType = r.ObjectType;
    out->centralBody = central;
    out->gm = gm;
    // A nearly parabolic or open orbit about a planet is recast as an orbit about the Sun by
    // adding the planet's own position and velocity. Type 8 objects are exempt and keep their
    // central body.
    if (r.ObjectType != 8 && e > 0.99995 && central != 0) {
        double bodyPosition[3], bodyVelocity[3];
        PlanetEphemeris(r.EpochDay, r.EpochFraction, central, 2, bodyPosition, bodyVelocity);
        for (int c = 0; c < 3; ++c) {
            position[c] += bodyPosition[c];
            velocity[c] += bodyVelocity[c];
        }
        out->centralBody = 0;
        out->gm = CentralGM(0);
        out->objectType = 7;
    }
    const double radius = Length(position);
    // On a circular orbit this is a quarter of the time per radian, about 1/25 of a revolution;
    // for the Earth's orbit some 14.5 days. It uses out->gm, so it must follow the change of
    // central body above.
    out->step = 0.25 * Length(velocity) * radius * radius / out->gm;
    std::memcpy(out->position, position, sizeof position);
    std::memcpy(out->velocity, velocity, sizeof velocity);
    for (double c : {position[0], position[1], position[2], velocity[0], velocity[1], velocity[2], out->step})
        if (!std::isfinite(c)) return false;
    return radius > 0;
}

int SetupUserObjectIntegration() {
    const UserObjectRecord* record = CurrentUserObjectRecord();
    IntegrationData* d = Integration();
    if (!record || !d) return 0;
    // A copy, so that the record's values stay usable to the end whatever the calls below do to
    // the block.
    const UserObjectRecord r = *record;
    UserObjectStart start;
    if (!UserObjectElementsToState(r, &start)) return 0;
    ServerSettings& s = Sky->Server;
    d->startPending = 1;
    d->objectType = start.objectType;
    // Target and epoch start out equal, so the first Integr call below asks for the starting
    // instant itself.
    d->epochDay = d->targetDay = r.EpochDay;
    d->epochFraction = d->targetFraction = r.EpochFraction;
    d->centralBody = start.centralBody;
    d->centralGM = start.gm;
    s.JDDay = r.EpochDay;
    // The record's epoch is in ephemeris time. Unless the clock runs on that too, the difference
    // in seconds is taken off as a fraction of a day: 69 s is about 0.0008.
    s.JDFraction = r.EpochFraction - (s.TimeIsET ? 0.0 : ET_UT(r.EpochDay, r.EpochFraction) / 86400.0);
    std::memcpy(d->initialPosition, start.position, sizeof start.position);
    std::memcpy(d->initialVelocity, start.velocity, sizeof start.velocity);
    std::memcpy(d->state, start.position, sizeof start.position);
    std::memcpy(d->state + 3, start.velocity, sizeof start.velocity);
    d->step = start.step;
    ForceModel& f = d->forces;
    f.nonGravOn = f.nonGravRequest = r.NonGravitational;
    f.nonGravA1 = r.NonGravA1;
    f.nonGravA2 = r.NonGravA2;
    f.gravityFieldOn = r.GravityField;
    f.forceCentre = r.FieldBody;
    f.fieldDegree = r.FieldDegree;
    f.fieldOrder = r.FieldOrder;
    f.radiationPressureOn = r.RadiationPressure;
    f.radiationFactor = r.RadiationFactor;
    f.dragOn = r.Drag;
    f.forceCentreType = 0;
    std::memset(f.perturberSwitch, 0, sizeof f.perturberSwitch);
    f.perturbersOn = 0;
    for (int b = 0; b < 11; ++b) {
        f.perturberSwitch[b] = r.Perturbers[b];
        if (r.Perturbers[b]) f.perturbersOn = 1;
    }
    // The central body already pulls through centralGM; leaving its switch on would count it a
    // second time. The Sun's switch is number 10.
    if (start.centralBody) f.perturberSwitch[start.centralBody - 1] = 0;
    else f.perturberSwitch[10] = 0;
    FillIntegrationData(d);
    const uint32_t disposals = DisposalCount;
    SkyViewPart& v = Sky->View;
    const uint16_t running = v.IntegrationRunning;
    // The flag is down only while the unkept objects are dropped, then gets its former value back.
    v.IntegrationRunning = 0;
    DropUnkeptSpecialObjects();
    TrailsValid = 0;
    v.IntegrationRunning = running;
    double scratch[9];
    InitTransformationMatrix(Sky->CentreAzimuth, Sky->CentreAltitude, scratch, &s);
    Integr(d);
    LoadSpecialObjectTrack(kUserObjectKind, r.Number - 1);
    return DisposalCount == disposals ? 1 : 0;
}

// Builds the path of a settings file from a name field that need not end in a zero. At most 12
// characters are taken, so prefix, name and terminator need 26 of the 32 bytes. Empty names,
// separators, colons and double dots are refused, which keeps the result inside the one folder.
bool SettingsFilePath(const char name[13], char path[32]) {
    char own[13] = {};
    size_t length = 0;
    while (length < 12 && name[length]) ++length;
    std::memcpy(own, name, length);
    if (length == 0) return false;
    if (std::strpbrk(own, "\\/:") || std::strstr(own, "..")) return false;
    std::strcpy(path, "SPOBSETS\\WIN\\");
    std::strcat(path, own);
    return true;
}

// Prefers the record's settings file, the centred or the other one; when the name is refused or
// the file is not found or not readable, the integration is set up from the elements instead.
// Returns 0 without a record, yet still turns automatic mode on.
int LoadSpecialObjectSettings(int16_t centred) {
    const UserObjectRecord* r = CurrentUserObjectRecord();
    int ok = 0;
    if (r) {
        char path[32], resolved[260] = {};
        if (SettingsFilePath(centred ? r->CentredSettings : r->OtherSettings, path) && CheckOnHD(path, resolved) == 1 &&
            ReadViewSettingsFile(resolved)) {
            ok = 1;
            if (IntegrationRecord) Sky->View.TrackingStep = r->StepFactor * Integration()->step;
        } else {
            const uint32_t disposals = DisposalCount;
            ok = SetupUserObjectIntegration();
            if (DisposalCount != disposals) return 0;
        }
    }
    Sky->View.AutomaticMode = 1;
    return ok;
}

// Returns 1 only when the object was integrated to the current instant. In automatic mode it first
// looks one step ahead in the direction of time and changes record before the validity range is
// left.
int16_t StepUserObjectIntegration() {
    SkyState& sky = *Sky;
    const UserObjectRecord* r = CurrentUserObjectRecord();
    IntegrationData* d = Integration();
    if (!sky.View.IntegrationRunning || !r || !d) return 0;
    bool keep = true;
    const uint32_t disposals = DisposalCount;
    if (sky.View.AutomaticMode) {
        const double step = std::fabs(d->step), t = d->targetDay + d->targetFraction;
        const int16_t multiplier = sky.Flags.TrackingMultiplier;
        const int16_t number = r->Number;
        // With ValidTo at 2451550.0, a target of 2451549.5 and a step of 1 already asks for the
        // next record. Without a next record, or if it cannot be taken, the object is stopped. A
        // multiplier of 0 changes nothing.
        if (multiplier >= 1 && t + step > r->ValidTo) keep = r->HasNext && TakeChainRecord(number + 1);
        else if (multiplier < 0 && t - step < r->ValidFrom) keep = r->HasPrevious && TakeChainRecord(number - 1);
    }
    // This test must come before any further use of the shared state, including the stop below.
    if (DisposalCount != disposals) return 0;
    if (!keep) {
        StopUserObject();
        return 0;
    }
    EphemerisInstant(&d->targetDay, &d->targetFraction);
    Integr(d);
    return 1;
}

// Puts the observer at the object: the integrated state is made heliocentric, turned from the
// J2000 equator to the mean ecliptic of date and passed to PlaceObserver. Without integration data
// or a record the centre stays as it was.
void ObserverAtUserObject() {
    ServerSettings& s = Sky->Server;
    const IntegrationData* d = Integration();
    const UserObjectRecord* r = CurrentUserObjectRecord();
    if (!d || !r) return;
    int32_t day;
    double fraction;
    EphemerisInstant(&day, &fraction);
    double N[9], mean, dEpsilon, dPsi, E[9], P[9], zeta, z, theta, R[9];
    nutation(day, fraction, N, &mean, &dEpsilon, &dPsi);
    // The mean obliquity, as the position servers' ecliptic has it: with the nutation in
    // obliquity the observer would stand up to 9" x 1 au (6600 km) off its own Earth.
    EquatorToEcliptical(mean, E);
    precession(kJ2000, 0.0, day, fraction, P, &zeta, &z, &theta);
    // P acts first, taking J2000 to the equator of date, and E then turns that to the ecliptic;
    // the product must keep this order.
    mprod(E, P, R, 3, 3, 3);
    double position[3] = {d->state[0], d->state[1], d->state[2]};
    auto add = [&](BodyNumber body) {
        double p[3], v[3];
        PlanetEphemeris(day, fraction, body, 2, p, v);
        for (int k = 0; k < 3; ++k) position[k] += p[k];
    };
    if (d->centralBody != 0 && d->centralBody != 11) {
        add(d->centralBody);
        // Body 10 is given relative to body 3, so reaching the Sun takes both positions.
        if (d->centralBody == 10) add(3);
    }
    double observer[3];
    mprod(R, position, observer, 3, 3, 1);
    PlaceObserver(observer);
    s.CentreObject = r->Number;
    s.CentreType = 4;
}

// Leaves ra and dec untouched when it returns false.
bool UserObjectPlace(double* ra, double* dec) {
    const IntegrationData* d = Integration();
    if (!d || !CurrentUserObjectRecord()) return false;
    ServerResult result;
    UserObjectServer(Sky->Server, d, &result);
    *ra = result.rightAscension;
    *dec = result.declination;
    return true;
}

}  // namespace sky

extern "C" {

VESTRA32_API int32_t VestraStartIntegration(const void* record) {
    using namespace sky;
    if (!VestraInitialised || !TakeUserObject(record)) return 0;
    const uint32_t disposals = DisposalCount;
    // The flags below are raised only after set-up has succeeded, so a failed start does not
    // switch the integration on.
    if (!SetupUserObjectIntegration() || DisposalCount != disposals) return 0;
    SkyViewPart& v = Sky->View;
    v.SpecialObjectsPresent = v.IntegrationRunning = 1;
    v.UserObjectNumber = static_cast<uint16_t>(CurrentUserObjectRecord()->Number);
    // Manual mode: the steps keep to this one record and ignore its validity range.
    v.AutomaticMode = 0;
    MarkFrame();
    return 1;
}

VESTRA32_API void VestraStopIntegration(void) {
    using namespace sky;
    if (!VestraInitialised) return;
    ForgetUserObject();
    Sky->View.IntegrationRunning = 0;
    DropUnkeptSpecialObjects();
    TrailsValid = 0;
    MarkFrame();
}

// Starts a chain of records; which selects the centred or the other settings file. Returns 1 once
// the record is taken and the library has outlived the load, whatever the load itself returned.
VESTRA32_API int32_t VestraStartAutoIntegration(const void* record, int16_t which) {
    using namespace sky;
    if (!VestraInitialised || !TakeUserObject(record)) return 0;
    Sky->View.UserObjectNumber = static_cast<uint16_t>(CurrentUserObjectRecord()->Number);
    // A lock still held on the previous object is let go before the new settings are loaded.
    ReleaseUserObjectLock();
    const uint32_t disposals = DisposalCount;
    LoadSpecialObjectSettings(which);
    if (DisposalCount != disposals) return 0;
    MarkFrame();
    Sky->View.AutomaticMode = 1;
    return 1;
}

// Unlike VestraStopIntegration, this also ends automatic mode and releases the lock, but leaves
// the other special objects and the trails alone.
VESTRA32_API void VestraStopAutoIntegration(void) {
    using namespace sky;
    if (!VestraInitialised) return;
    ForgetUserObject();
    Sky->View.IntegrationRunning = 0;
    Sky->View.AutomaticMode = 0;
    ReleaseUserObjectLock();
    MarkFrame();
}

VESTRA32_API void VestraSetAuto(uint16_t value) {
    if (sky::VestraInitialised) sky::Sky->View.AutomaticMode = value;
}

// Sets only the flags and the number. Without a current record StepUserObjectIntegration still
// does nothing.
VESTRA32_API void VestraSetUsOrb(int16_t flag, int16_t number) {
    using namespace sky;
    if (!VestraInitialised) return;
    Sky->View.SpecialObjectsPresent = Sky->View.IntegrationRunning = static_cast<uint16_t>(flag);
    Sky->View.UserObjectNumber = static_cast<uint16_t>(number);
    MarkFrame();
}

// The step is in days; 0 stands for no library or no integration data.
VESTRA32_API double VestraGetIntegrationStep(void) {
    using namespace sky;
    return VestraInitialised && IntegrationRecord ? static_cast<const IntegrationData*>(IntegrationRecord)->step : 0.0;
}

}  // extern "C"
