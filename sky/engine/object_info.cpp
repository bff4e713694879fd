// The selected object's information record: its description record, two sky places (the
// refined one the view centres on, the one the drawing code used) and the parameters that
// the astronomical library computes for it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sky/engine/frame_bodies.h"
#include "sky/engine/selection.h"

namespace sky {

namespace {

// Fills the information block of the selected object and works out the two places kept in
// SelectionState. FillObjectInfo checks the block and passes it to the filler for the object's
// kind; the star, deep-sky and minor-body fillers first read a fixed-length record from a file and
// bring it to the machine's byte order. IDParams computes the parameters from a snapshot of
// observer, time and view made by BaseObject, and the results are stored back to back in the
// block. The place functions after the fillers read Sky and PlanetsCoords, so both have to be up
// to date before a fill.
constexpr double kDegreesPerRadian = 57.29577951308238;
constexpr double kPi = 3.141592653589793;
// Each length is both the amount read and the step from one record to the next, so a wrong value
// would shift every record after the first.
constexpr uint32_t kStarDescBytes = 144, kDeepSkyDescBytes = 64, kAsteroidDescBytes = 164, kCometDescBytes = 222;
const SwapTemplate kDeepSkyDescTemplate[] = {6, 4, 2, 2, 1, 4, 2, 2, 1, 12, 4, 40, 1};

#pragma pack(push, 1)
struct PlaceHeader {
    uint16_t centreType, centreObject;
    double ra, dec;
};
struct StarInfoHeader {
    uint32_t catalogueNumber;
    uint16_t centreType, centreObject;
    double ra, dec;
};
struct BodyInfoHeader {
    uint16_t index, centreType, centreObject;
};
#pragma pack(pop)
// The parameter block is copied directly behind the header, so these sizes fix its offset. Without
// packing, eight-byte alignment of the doubles would grow PlaceHeader from 20 to 24 bytes.
static_assert(sizeof(PlaceHeader) == 20 && sizeof(StarInfoHeader) == 24 && sizeof(BodyInfoHeader) == 6);

// Copies the bytes because a record is a plain byte array with no promised alignment for T. The
// record must already be in the machine's byte order, and offset plus the size of T must stay
// inside it.
template <typename T>
T Field(const uint8_t* record, size_t offset) {
    T v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

// CentreObject counts from 1, so 0 means that no body is chosen even when the centre type fits.
bool ObserverOnBody() {
    const ServerSettings& s = Sky->Server;
    return (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0;
}

// First-order aberration: beta is the observer's velocity as a fraction of the speed of light, and
// dividing by 1 + dot keeps the length close to 1. A beta of 0.0001 at right angles to v turns it
// by 0.0001 radian, about 20.6 arc seconds. Without a velocity v stays as it was.
void Aberrate(double v[3]) {
    double beta[3];
    if (!ObserverVelocity(beta)) return;
    const double dot = beta[0] * v[0] + beta[1] * v[1] + beta[2] * v[2];
    for (int k = 0; k < 3; ++k) v[k] = (v[k] + beta[k]) / (1 + dot);
}

void UnitVector(double ra, double dec, double out[3]) {
    out[0] = std::cos(dec) * std::cos(ra);
    out[1] = std::cos(dec) * std::sin(ra);
    out[2] = std::sin(dec);
}

// Proper motion (radians a year), radial velocity (au a year) and parallax (radians) of a
// star description record, and its yearly change of direction.
struct StarMotion {
    double ra, dec, p, motion[3];
};
StarMotion MotionOf(const uint8_t* record) {
    const double a = Field<double>(record, 0), d = Field<double>(record, 8);
    // The factor 15 turns seconds of time into arc seconds: 0.1 becomes 1.5 arc seconds, or
    // 7.27e-6 radian. This is still a change of the right ascension angle; the cosine of the
    // declination comes in with the vector below.
    const double ma = Field<float>(record, 44) / 3600.0 * 15 / kDegreesPerRadian;
    const double md = Field<float>(record, 48) / 3600.0 / kDegreesPerRadian;
    // One kilometre a second is 0.2109495 au a year, so a field value of 20 gives about 4.22.
    const double rho = Field<int16_t>(record, 68) * 21.09495 / 100;
    const double p = Field<float>(record, 40) / 3600.0 / kDegreesPerRadian;
    StarMotion m{a, d, p, {}};
    // Sum of three parts: the change along right ascension, the change along declination, and the
    // radial speed along the line of sight. Multiplying rho by p expresses it in units of the
    // star's distance, which suits a unit direction vector.
    m.motion[0] = -ma * std::cos(d) * std::sin(a) - md * std::sin(d) * std::cos(a) + p * rho * std::cos(d) * std::cos(a);
    m.motion[1] = ma * std::cos(d) * std::cos(a) - md * std::sin(d) * std::sin(a) + p * rho * std::cos(d) * std::sin(a);
    m.motion[2] = md * std::cos(d) + p * rho * std::sin(d);
    return m;
}

void Q15Of(double ra, double dec, int16_t out[3]) {
    double u[3];
    UnitVector(ra, dec, u);
    // Scaling by 32767 instead of 32768 keeps a component of exactly 1 inside int16_t. The cast
    // cuts towards zero.
    for (int k = 0; k < 3; ++k) out[k] = static_cast<int16_t>(u[k] * 32767.0);
}

// The kind here is the one IDParams works with: 0 for a body, 1 for a star or deep-sky object, 2
// for an asteroid, 3 for a comet, 4 for the user object. It is not the SelectionKind. The place
// starts as the view centre, and PlaceParameters overwrites it with the refined one.
IdentifiedObject BaseObject(int16_t kind) {
    const ServerSettings& s = Sky->Server;
    IdentifiedObject o{};
    o.kind = kind;
    o.surfaceFlag = s.SurfaceFlag;
    o.day = s.JDDay;
    o.fraction = s.JDFraction;
    o.epochDay = s.EpochDay;
    o.epochFraction = s.EpochFraction;
    o.cataloguePlace = Sky->View.Projection > 2 ? 1 : 0;
    o.centreType = s.CentreType;
    o.centreObject = s.CentreObject;
    o.zoneSwitch = static_cast<int16_t>(Sky->TimeZoneFixed);
    o.zoneHours = Sky->TimeZone;
    o.latitude = s.Latitude;
    o.longitude = s.Longitude;
    o.height = s.Height;
    std::memcpy(o.observerVector, s.ObserverVector, sizeof o.observerVector);
    o.rightAscension = Sky->CentreRA;
    o.declination = Sky->CentreDec;
    // Bodies, minor bodies and the user object are seen from where the observer stands.
    if (kind != 1) {
        double v[3];
        std::memcpy(v, o.observerVector, sizeof v);
        // Three cases: on a body's surface equator supplies the vector; otherwise, with MotionMode
        // 0, height, longitude and latitude are taken as spherical coordinates; in any other mode
        // the server's own vector stays. Height is scaled by kKmPerAu for equator but goes to sfp
        // unscaled.
        if (ObserverOnBody() && s.SurfaceFlag == 1) {
            equator(s.CentreObject, s.Latitude, s.Longitude, s.Height * kKmPerAu, v);
        } else if (Sky->View.MotionMode == 0) {
            const double spherical[3] = {s.Height, s.Longitude, s.Latitude};
            sfp(spherical, v);
        }
        std::memcpy(o.observerVector, v, sizeof v);
    }
    return o;
}

void NoHorizontalPlaceUnlessOnSurface(ObjectParameters* p) {
    // The value -1000 cannot be an azimuth and marks the horizontal place as absent. It must be
    // set after IDParams has filled the block.
    if (!(ObserverOnBody() && Sky->Server.SurfaceFlag)) p->azimuthDms[0] = -1000;
}

// The description record of the selection; false (reported once) when it cannot be read.
bool ReadSelectedDescription(int file, int64_t offset, uint32_t size, const SwapTemplate* tmpl, uint8_t* out) {
    // An offset before the file would read at the file position, another record.
    if (offset < 0 || offset > 0x7FFFFFFF ||
        !ReadFileAt(&SelectionFiles[file], out, static_cast<int32_t>(offset), static_cast<int32_t>(size))) {
        // The callers return at once on false, so the information block and both places keep their
        // earlier contents.
        ReportSkyError(1006, 0);
        return false;
    }
    // Field reads values in the machine's order, so the swap has to come before any field is used,
    // and just once.
    SwapRecords(tmpl, size, out);
    return true;
}

void FillBody(uint8_t* info) {
    const int32_t index = SelectionState.Number;
    // BodyInfoPointer keeps pointing into the information block after the return, so it is valid
    // only as long as that block is.
    BodyInfoPointer = info;
    SelectionState.DisplayRA = SelectionState.RefinedRA = Sky->CentreRA;
    SelectionState.DisplayDec = SelectionState.RefinedDec = Sky->CentreDec;
    IdentifiedObject o = BaseObject(0);
    // The selection counts bodies from 0 and BodyNumber from 1.
    o.bodyNumber = static_cast<BodyNumber>(index + 1);
    auto* p = reinterpret_cast<ObjectParameters*>(info + sizeof(BodyInfoHeader));
    // The block's place in info starts at byte 6, which need not suit the alignment of
    // ObjectParameters, so the parameters are built in a local and copied.
    ObjectParameters out{};
    IDParams(o, nullptr, &out);
    NoHorizontalPlaceUnlessOnSurface(&out);
    std::memcpy(p, &out, sizeof out);
    const BodyInfoHeader h{static_cast<uint16_t>(index), static_cast<uint16_t>(Sky->Server.CentreType),
                           static_cast<uint16_t>(Sky->Server.CentreObject)};
    std::memcpy(info, &h, sizeof h);
    // The body table has 64 bytes for each index, so index 9 needs a table of at least 640 bytes.
    // If the table is missing or too short, the tail of the record is left untouched.
    if (BodyInfo.Data && index >= 0 && static_cast<uint32_t>(index + 1) * 64 <= BodyInfo.Size)
        std::memcpy(info + sizeof h + sizeof out, static_cast<const uint8_t*>(BodyInfo.Data) + index * 64, 64);
}

void SexagesimalPlace(double ra, double dec, ObjectParameters* p) {
    int16_t h[3], d[3];
    rad_to_hour(ra, &h[0], &h[1], &h[2]);
    rad_to_degree(dec, 0, &d[0], &d[1], &d[2]);
    std::memcpy(p->rightAscensionHms, h, sizeof h);
    std::memcpy(p->declinationDms, d, sizeof d);
}

// The parameters of an object given by its refined place, with that place in sexagesimal form.
ObjectParameters PlaceParameters() {
    // RefinedRA and RefinedDec must be set before this call; the star and deep-sky fillers compute
    // them just before.
    IdentifiedObject o = BaseObject(1);
    o.rightAscension = SelectionState.RefinedRA;
    o.declination = SelectionState.RefinedDec;
    ObjectParameters out{};
    IDParams(o, nullptr, &out);
    // Runs after IDParams, which is given the whole block, so that the sexagesimal fields agree
    // with the refined angles.
    SexagesimalPlace(SelectionState.RefinedRA, SelectionState.RefinedDec, &out);
    NoHorizontalPlaceUnlessOnSurface(&out);
    return out;
}

// The information record: its header, the parameter block, the description record.
template <typename Header>
void StoreRecord(uint8_t* info, const Header& header, const ObjectParameters& out, const void* record, size_t size) {
    // Nothing is checked here: FillObjectInfo has already compared the block with InfoRecordSize.
    // With a null record the bytes behind the parameters keep their old contents.
    std::memcpy(info, &header, sizeof header);
    std::memcpy(info + sizeof header, &out, sizeof out);
    if (record) std::memcpy(info + sizeof header + sizeof out, record, size);
}

PlaceHeader Header(double ra, double dec) {
    return {static_cast<uint16_t>(Sky->Server.CentreType), static_cast<uint16_t>(Sky->Server.CentreObject), ra, dec};
}

void FillStar(uint8_t* info) {
    // Star numbers count from 1: 0 is refused with the unreadable records.
    uint8_t record[kStarDescBytes];
    // Star 3 starts at byte 2 * 144 = 288, and number 0 gives -144, which the reader refuses. The
    // 64-bit product cannot overflow before that range check.
    const int64_t offset = (static_cast<int64_t>(SelectionState.Number) - 1) * kStarDescBytes;
    if (!ReadSelectedDescription(kStarDescFile, offset, kStarDescBytes, kObjectDescriptionTemplate, record))
        return;
    ConvertCatalogText(reinterpret_cast<char*>(record) + 115, 26);
    const StarMotion m = MotionOf(record);
    Q15Of(m.ra, m.dec, SelectedStar.Direction);
    // The scale is 2^29 - 1, so int16_t holds up to about 6.1e-5 radian a year, or 12.6 arc
    // seconds.
    for (int k = 0; k < 3; ++k) SelectedStar.Motion[k] = static_cast<int16_t>(m.motion[k] * 536870911.0);
    // The scale is 2^31 - 1: a parallax of 0.75 arc second is 3.636e-6 radian and is stored as
    // about 7808. The limit is near 3.1 arc seconds.
    SelectedStar.Parallax = static_cast<int16_t>(m.p * 2147483647.0);
    StarApparentPlace(record, &SelectionState.RefinedRA, &SelectionState.RefinedDec);
    // Works from the 16-bit vectors stored just above, not from the record, so SelectedStar must
    // be filled first.
    StarCataloguePlace(SelectedStar.Direction, SelectedStar.Motion, SelectedStar.Parallax, &SelectionState.DisplayRA,
                       &SelectionState.DisplayDec);
    const StarInfoHeader h{Field<uint32_t>(record, 60), static_cast<uint16_t>(Sky->Server.CentreType),
                           static_cast<uint16_t>(Sky->Server.CentreObject), SelectionState.RefinedRA,
                           SelectionState.RefinedDec};
    StoreRecord(info, h, PlaceParameters(), record, sizeof record);
}

void FillDeepSky(uint8_t* info) {
    uint8_t record[kDeepSkyDescBytes];
    const int64_t offset = (static_cast<int64_t>(SelectionState.Number) - 1) * kDeepSkyDescBytes;
    if (!ReadSelectedDescription(kDeepSkyDescFile, offset, kDeepSkyDescBytes, kDeepSkyDescTemplate, record))
        return;
    ConvertCatalogText(reinterpret_cast<char*>(record) + 24, 25);
    // The two texts take bytes 24 to 48 and 49 to 63, up to the end of the 64-byte record.
    ConvertCatalogText(reinterpret_cast<char*>(record) + 49, 15);
    Q15Of(Field<float>(record, 16), Field<float>(record, 20), SelectedDeepSky.Direction);
    DeepSkyApparentPlace(record, &SelectionState.RefinedRA, &SelectionState.RefinedDec);
    DeepSkyCataloguePlace(SelectedDeepSky.Direction, &SelectionState.DisplayRA, &SelectionState.DisplayDec);
    StoreRecord(info, Header(SelectionState.RefinedRA, SelectionState.RefinedDec), PlaceParameters(), record,
                sizeof record);
}

// The drawing element block of the screen positions from a description record's elements.
ScreenElements ElementsOf(const uint8_t* record, bool comet) {
    const double m = Field<float>(record, 0), q = Field<float>(record, 4), i = Field<float>(record, 8),
                 e = Field<float>(record, 12), w = Field<float>(record, 16), node = Field<float>(record, 20),
                 n = Field<float>(record, 24);
    ScreenElements s{};
    s.axis = DoubleToFixed(q);
    s.e = DoubleToFract(e);
    const double cw = std::cos(w), sw = std::sin(w), cn = std::cos(node), sn = std::sin(node), ci = std::cos(i),
                 si = std::sin(i);
    // P and Q are the orbit's own two axes turned by w, i and node; they are at right angles and
    // of unit length. With all three angles 0, P is (1, 0, 0) and Q is (0, 1, 0).
    const double P[3] = {cw * cn - sw * ci * sn, cw * sn + sw * ci * cn, sw * si};
    const double Q[3] = {-sw * cn - cw * ci * sn, cw * ci * cn - sw * sn, cw * si};
    for (int k = 0; k < 3; ++k) {
        s.P[k] = DoubleToFract(P[k]);
        s.Q[k] = DoubleToFract(Q[k]);
    }
    // The largest float below 1 is about 0.99999994, so this test passes from exactly 1 upwards.
    // Such comets get the raw bytes of the two floats in motion and anomaly instead of fixed-point
    // numbers, so a reader of these members has to look at the eccentricity first.
    if (comet && e >= 0.999999999) {
        std::memcpy(&s.motion, record + 24, 4);
        std::memcpy(&s.anomaly, record, 4);
    } else {
        // Taken as radians a day, n becomes turns in 3652500 days: 0.0172 gives about 9998.6.
        s.motion = DoubleToFixed(n * 3652500.0 / 2.0 / kPi);
        s.anomaly = DoubleToFixed(m);
    }
    s.epochDay = Field<int32_t>(record, 28);
    s.epochFraction = Field<double>(record, 32);
    return s;
}

void FillMinorBody(uint8_t* info, bool comet) {
    const uint32_t size = comet ? kCometDescBytes : kAsteroidDescBytes;
    // Sized for the longer comet record; an asteroid uses the first 164 bytes.
    uint8_t record[kCometDescBytes];
    // Minor bodies count from 0, unlike stars and deep-sky objects: comet 2 starts at byte 444.
    const int64_t offset = static_cast<int64_t>(SelectionState.Number) * size;
    if (!ReadSelectedDescription(comet ? kCometDescFile : kAsteroidDescFile, offset, size,
                                 comet ? kCometDescTemplate : kAsteroidDescTemplate, record))
        return;
    if (comet) {
        ConvertCatalogText(reinterpret_cast<char*>(record) + 40, 30);
        ConvertCatalogText(reinterpret_cast<char*>(record) + 74, 40);
        ConvertCatalogText(reinterpret_cast<char*>(record) + 114, 83);
    } else {
        ConvertCatalogText(reinterpret_cast<char*>(record) + 86, 16);
        ConvertCatalogText(reinterpret_cast<char*>(record) + 114, 32);
        ConvertCatalogText(reinterpret_cast<char*>(record) + 146, 18);
    }
    const int16_t kind = comet ? 3 : 2;
    IdentifiedObject o = BaseObject(kind);
    ObjectParameters out{};
    IDParams(o, record, &out);
    // Both places first take the position that IDParams computed. The refined one is replaced at
    // the end of this function.
    SelectionState.RefinedRA = SelectionState.DisplayRA = out.rightAscension;
    SelectionState.RefinedDec = SelectionState.DisplayDec = out.declination;
    NoHorizontalPlaceUnlessOnSurface(&out);
    // The place at the drawing precision, where the layer put the object.
    calc_asteroids_global_data(kind, Sky->Server);
    MinorBodyScreenPlace place{};
    asteroids_server_screen(Sky->Server.JDDay, Sky->Server.JDFraction, kind, ElementsOf(record, comet), &place);
    // The division reads the screen place as 32767 units to a degree: 1474515 is 45 degrees, or
    // 0.7854 radian. The header thus carries the drawn place, while the parameter block carries
    // the computed one.
    StoreRecord(info, Header(place.ra / 32767.0 / kDegreesPerRadian, place.dec / 32767.0 / kDegreesPerRadian), out,
                record, size);
    // Only the refined pair changes here, so the display pair keeps the position from IDParams.
    MinorBodyPlace(&place, &SelectionState.RefinedRA, &SelectionState.RefinedDec);
}

void FillUserObject(uint8_t* info) {
    IdentifiedObject o = BaseObject(4);
    ObjectParameters out{};
    IDParams(o, IntegrationRecord, &out);
    SelectionState.RefinedRA = SelectionState.DisplayRA = out.rightAscension;
    SelectionState.RefinedDec = SelectionState.DisplayDec = out.declination;
    NoHorizontalPlaceUnlessOnSurface(&out);
    const void* record = nullptr;
    // The block is locked before its size and data are used. If it is absent or shorter than 290
    // bytes, record stays null and only the header and parameters are stored.
    if (CurrentUserObject.Handle && LockBlock(&CurrentUserObject, 1) && CurrentUserObject.Size >= 290)
        record = CurrentUserObject.Data;
    StoreRecord(info, Header(out.rightAscension, out.declination), out, record, 290);
}

}  // namespace

// Gives the velocity of the body itself, with nothing added for its rotation. On false beta is not
// written, so a caller must test the result.
bool ObserverVelocity(double beta[3]) {
    const ServerSettings& s = Sky->Server;
    if (!ObserverOnBody() || s.CentreObject < 1 || s.CentreObject > 10) return false;
    for (int k = 0; k < 3; ++k) {
        double v = PlanetsCoords[s.CentreObject - 1].velocityVector[k];
        // The vector of object 10 is added to that of kEarthIndex, as for a body whose motion is
        // given relative to another.
        if (s.CentreObject == 10) v += PlanetsCoords[kEarthIndex].velocityVector[k];
        beta[k] = v * kKmPerAu / 86340.862423 / 300000.0;
    }
    return true;
}

void DirectionToViewAngles(double x, double y, double z, double* ra, double* dec) {
    const double length = std::sqrt(x * x + y * y + z * z);
    // Accepts any length, so unit vectors and 16-bit vectors can share this function. A zero
    // vector skips the division, which would otherwise give NaN.
    if (length > 0) {
        x /= length;
        y /= length;
        z /= length;
    }
    Matrix3 m;
    std::memcpy(m.m, Sky->StarMatrix, sizeof m.m);
    const Vector3 r = MatVec(m, {x, y, z});
    VectorToAngles(r.x, r.y, r.z, ra, dec);
}

void StarApparentPlace(const uint8_t record[144], double* ra, double* dec) {
    const StarMotion m = MotionOf(record);
    double u[3];
    UnitVector(m.ra, m.dec, u);
    // Years of 365.25 days since Julian day 2451545.0, the epoch J2000: day 2455197.5 gives
    // exactly 10.
    const double t = (Sky->Server.JDDay + Sky->Server.JDFraction - 2451545.0) / 365.25;
    // The Sun's vector points opposite to the observer's offset from the Sun, so parallax is
    // added, not subtracted. The sum is no longer exactly a unit vector, which
    // DirectionToViewAngles puts right after aberration.
    for (int k = 0; k < 3; ++k) u[k] += t * m.motion[k] + m.p * PlanetsCoords[kSunIndex].apparentVector[k];
    Aberrate(u);
    DirectionToViewAngles(u[0], u[1], u[2], ra, dec);
}

void StarCataloguePlace(const int16_t vector[3], const int16_t motion[3], int16_t parallax, double* ra,
                        double* dec) {
    Q15Vector v{vector[0], vector[1], vector[2]};
    // Unlike StarApparentPlace, this follows the view's options. With only aberration switched on,
    // an observer who is not on a body gets the vector unchanged.
    if (Sky->Options.ProperMotionCorrection || (Sky->Options.AberrationCorrection && ObserverOnBody()))
        ApplyStarCorrections(&v, {motion[0], motion[1], motion[2]}, parallax);
    DirectionToViewAngles(v.x, v.y, v.z, ra, dec);
}

void DeepSkyCataloguePlace(const int16_t vector[3], double* ra, double* dec) {
    Q15Vector v{vector[0], vector[1], vector[2]};
    if (Sky->Options.AberrationCorrection && ObserverOnBody()) ApplyAberration(&v);
    DirectionToViewAngles(v.x, v.y, v.z, ra, dec);
}

void DeepSkyApparentPlace(const uint8_t record[64], double* ra, double* dec) {
    const double a = Field<float>(record, 16), d = Field<float>(record, 20);
    *ra = a;
    *dec = d;
    double u[3];
    UnitVector(a, d, u);
    // Aberration is the one correction made here; the options are not consulted, in contrast to
    // DeepSkyCataloguePlace.
    Aberrate(u);
    DirectionToViewAngles(u[0], u[1], u[2], ra, dec);
}

// Uses the place it is given or, when that is null, finds the selected minor body among the
// layer's candidates. If the layer is hidden or the object is not there, ra and dec stay
// unchanged.
void MinorBodyPlace(const MinorBodyScreenPlace* place, double* ra, double* dec) {
    MinorBodyScreenPlace taken{};
    if (place) {
        taken = *place;
    } else {
        const bool asteroid = SelectionState.Kind == 5;
        MinorBodyCatalogue& c = asteroid ? AsteroidCatalogue : CometCatalogue;
        const uint16_t shown = asteroid ? Sky->View.ShowAsteroids : Sky->View.ShowComets;
        if (!shown || c.candidateCount <= 0 || !c.candidateBlock.Handle) return;
        LockBlock(&c.candidateBlock, 1);
        const auto* entries = static_cast<const MinorBodyScreenPlace*>(c.candidateBlock.Data);
        // Takes the smaller of the stated count and what the block can hold, so the loop cannot
        // run past its end.
        const auto count = std::min<uint32_t>(static_cast<uint32_t>(c.candidateCount),
                                              c.candidateBlock.Size / sizeof(MinorBodyScreenPlace));
        bool found = false;
        const int32_t n = SelectionState.Number;
        // A comet's number is its index in the candidates, while asteroid entries carry their
        // number and have to be searched.
        if (entries && !asteroid && n >= 0 && static_cast<uint32_t>(n) < count) {
            taken = entries[n];
            found = true;
        }
        for (uint32_t i = 0; entries && asteroid && i < count && !found; ++i)
            if (entries[i].number == n) {
                taken = entries[i];
                found = true;
            }
        // The entry has been copied into taken, so the block can be unlocked before the place is
        // used.
        LockBlock(&c.candidateBlock, 0);
        if (!found) return;
    }
    const int16_t cd = FixCos(taken.dec);
    // The product of two 15-bit fractions is shifted back to 15 bits: 16384 * 16384 >> 15 is 8192,
    // that is 0.5 * 0.5 = 0.25.
    double v[3] = {static_cast<double>(cd * FixCos(taken.ra) >> 15), static_cast<double>(cd * FixSin(taken.ra) >> 15),
                   static_cast<double>(FixSin(taken.dec))};
    // Projections up to 2 use the direction as it stands; BaseObject sets cataloguePlace by the
    // same limit.
    if (Sky->View.Projection > 2) {
        Matrix3 m;
        std::memcpy(m.m, Sky->StarMatrix, sizeof m.m);
        const Vector3 r = MatVec(m, {v[0], v[1], v[2]});
        v[0] = r.x, v[1] = r.y, v[2] = r.z;
    }
    VectorToAngles(v[0], v[1], v[2], ra, dec);
}

void FillObjectInfo() {
    if (!Sky) return;
    const SelectionKind kind = SelectionState.Kind;
    if (kind == 4) {
        // Kind 4 has no record, so it takes the view centre and returns before the block is looked
        // at.
        SelectionState.DisplayRA = SelectionState.RefinedRA = Sky->CentreRA;
        SelectionState.DisplayDec = SelectionState.RefinedDec = Sky->CentreDec;
        return;
    }
    if (kind < 1 || kind > 7) return;
    // The record must have the size of its kind; a block that could not be had gets nothing.
    if (!SelectionState.Info.Data || SelectionState.Info.Size < InfoRecordSize(kind)) return;
    auto* info = static_cast<uint8_t*>(SelectionState.Info.Data);
    switch (kind) {
        case 1: FillBody(info); break;
        case 2: FillStar(info); break;
        case 3: FillDeepSky(info); break;
        case 5: FillMinorBody(info, false); break;
        case 6: FillMinorBody(info, true); break;
        case 7: FillUserObject(info); break;
        default: break;
    }
}

}  // namespace sky
