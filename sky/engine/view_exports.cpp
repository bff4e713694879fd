// The exported getters and setters of the view state.
#include <cstring>

#include "sky/engine/engine.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/view_matrices.h"

using namespace sky;

namespace {

// Lets the host read and change the shared Sky record through small exported functions. A typical
// setter stores its value and calls Changed, which raises the redraw and recompute flags; nothing
// is drawn here, and a later frame acts on them. Some setters, such as those for the camera
// matrices, store without raising the flags. The functions use Sky without testing it, so
// InitVestra must have made the record first. Array getters share CopyOut, and dates are kept as a
// whole day plus a fraction.
void Changed() {
    Sky->Flags.RedrawNeeded = 1;
    Sky->Flags.RecomputeNeeded = 1;
}

// The count is in doubles, not bytes, and the field must hold at least that many. A null
// destination is ignored.
void CopyOut(double* out, const void* field, size_t count) {
    if (out) std::memcpy(out, field, count * sizeof(double));
}

// A date split as the library carries it: the integer part truncated toward zero, and the rest.
double EtMinusUt(double date) {
    // A date of 2451545.25 splits into 2451545 and 0.25. ET_UT gives seconds, and dividing by
    // 86400 turns them into days to match the date.
    const auto day = static_cast<int32_t>(date);
    return ET_UT(day, date - day) / 86400.0;
}

}  // namespace

extern "C" {

// Counts from one, while the selection counts from zero: the view lock compares its Number + 1
// with this.
uint16_t VestraGetCenterObject(void) { return static_cast<uint16_t>(Sky->Server.CentreObject); }
void VestraSetCenterObject(uint16_t value) {
    Sky->Server.CentreObject = static_cast<int16_t>(value);
    Changed();
}
uint16_t VestraGetCenterType(void) { return static_cast<uint16_t>(Sky->Server.CentreType); }
void VestraSetCenterType(uint16_t value) {
    Sky->Server.CentreType = static_cast<int16_t>(value);
    Changed();
}
uint16_t VestraGetSurfaceFlag(void) { return static_cast<uint16_t>(Sky->Server.SurfaceFlag); }
void VestraSetSurfaceFlag(uint16_t value) {
    Sky->Server.SurfaceFlag = static_cast<int16_t>(value);
    Changed();
}
double VestraGetObserverLongitude(void) { return Sky->Server.Longitude; }
void VestraSetObserverLongitude(double value) {
    Sky->Server.Longitude = value;
    Changed();
}
double VestraGetObserverLatitude(void) { return Sky->Server.Latitude; }
void VestraSetObserverLatitude(double value) {
    Sky->Server.Latitude = value;
    Changed();
}
double VestraGetObserverHeight(void) { return Sky->Server.Height; }
void VestraSetObserverHeight(double value) {
    Sky->Server.Height = value;
    Changed();
}
// In radians, as the view lock's conversion to fixed-point angles shows.
double VestraGetRA(void) { return Sky->CentreRA; }
// Stores this angle alone; the azimuth and altitude and the fixed-point centre are not brought
// into line here.
void VestraSetRA(double value) {
    Sky->CentreRA = value;
    Changed();
}
double VestraGetDec(void) { return Sky->CentreDec; }
void VestraSetDec(double value) {
    Sky->CentreDec = value;
    Changed();
}
double VestraGetAzm(void) { return Sky->CentreAzimuth; }
void VestraSetAzm(double value) {
    Sky->CentreAzimuth = value;
    Changed();
}
double VestraGetAlt(void) { return Sky->CentreAltitude; }
void VestraSetAlt(double value) {
    Sky->CentreAltitude = value;
    Changed();
}
// The zoom radius as a share of the screen width: 960 on a screen 1920 wide gives 0.5. Before
// start-up has read the width it gives 0 instead of dividing by zero.
double VestraGetZoomFactor(void) {
    return ScreenWidth ? static_cast<double>(Sky->ZoomRadius) / ScreenWidth : 0.0;
}
void VestraSetZoomFactor(double factor) {
    // Out-of-range factors saturate instead of reaching an undefined conversion; each frame
    // brings the radius into its limits anyway.
    double radius = factor * ScreenWidth;
    // The negated comparison also catches a NaN, which becomes INT32_MIN. At a width of 1920, a
    // factor of 0.5 stores 960, while 1e9 goes past the top and stores INT32_MAX.
    Sky->ZoomRadius = !(radius > -2147483648.0) ? INT32_MIN : radius >= 2147483647.0 ? INT32_MAX
                                                                                      : static_cast<int32_t>(radius);
    Changed();
}
double VestraGetTimeZone(void) { return Sky->TimeZone; }
void VestraSetTimeZone(double value) {
    Sky->TimeZone = value;
    Changed();
}
int16_t VestraGetProjection(void) { return Sky->View.Projection; }
// With projection 1, CentreOnSelection also works out the azimuth and altitude of the centre.
void VestraSetProjection(uint8_t value) {
    Sky->View.Projection = value;
    Changed();
}
int16_t VestraGetProjectionRF(void) { return Sky->View.ReferenceFrame; }
void VestraSetProjectionRF(int8_t value) {
    Sky->View.ReferenceFrame = value;
    Changed();
}
// Copies the matrix as it stands now; the caller's copy does not follow later changes.
void VestraGetRNBMatrix(double out[9]) { CopyOut(out, Sky->Server.RNBMatrix, 9); }
// A null pointer keeps the old matrix. No redraw is asked for, so a new matrix waits for a frame
// that something else brings about.
void VestraSetCameraMatrix(const double m[9]) {
    if (m) std::memcpy(Sky->CameraMatrix, m, sizeof Sky->CameraMatrix);
}
// The value is sign-extended on its way to 16 bits, so -1 is stored as 65535, not 255.
void VestraSetShowStars(int8_t value) {
    // The star subset stays as the options set it.
    Sky->View.ShowStars = static_cast<uint16_t>(static_cast<int16_t>(value));
    Changed();
}
void VestraGetStarMtr(double out[9]) { CopyOut(out, Sky->StarMatrix, 9); }
void VestraGetPlanetMtr(double out[9]) { CopyOut(out, Sky->PlanetMatrix, 9); }
void VestraGetPNT(double out[9]) { CopyOut(out, Sky->PrecessionNutationMatrix, 9); }
void VestraGetEqEcMtr(double out[9]) { CopyOut(out, Sky->Server.EquatorToEcliptic, 9); }
void VestraGetRObs(double out[3]) { CopyOut(out, Sky->Server.ObserverVector, 3); }
void VestraSetCameraDirectionVector(const double v[3]) {
    if (v) std::memcpy(CameraDirection, v, sizeof CameraDirection);
}


// Mode 1 adds the ET minus UT difference to the stored date; other modes return it as it is. Near
// day 2451545 a single double resolves about 40 microseconds, coarser than the separate day and
// fraction.
double VestraGetJD(int16_t mode) {
    const double date = Sky->Server.JDDay + Sky->Server.JDFraction;
    return mode == 1 ? date + EtMinusUt(date) : date;
}
// Mode 1 takes a date in ET and removes the difference that VestraGetJD adds, so the record holds
// UT in either mode.
void VestraSetJD(int16_t mode, double date) {
    if (mode == 1) date -= EtMinusUt(date);
    // Truncates toward zero: 2451545.75 is kept as 2451545 and 0.75. The fraction has to be taken
    // after the day, since it is what the day leaves over.
    Sky->Server.JDDay = static_cast<int32_t>(date);
    Sky->Server.JDFraction = date - Sky->Server.JDDay;
    Changed();
}
// Sets the switch and the multiplier only; the step comes from VestraSetTimeTrackingStep and keeps
// its last value.
void VestraStartTimeTracking(int16_t multiplier) {
    Sky->View.TimeTracking = 1;
    Sky->Flags.TrackingMultiplier = multiplier;
    Changed();
}
// Leaves the multiplier and the step in place.
void VestraStopTimeTracking(void) { Sky->View.TimeTracking = 0; }
void VestraSetTimeTrackingStep(double days) { Sky->View.TrackingStep = days; }
double VestraGetTimeTrackingStep(void) { return Sky->View.TrackingStep; }
uint16_t VestraIsTimeTracking(void) { return Sky->View.TimeTracking; }
uint16_t VestraGetObjectCenteredTo(void) { return Sky->LockedObjectNumber; }
// The value 0xFFFF stands for no object, as the view lock writes it on release.
void VestraSetObjectCenteredTo(uint16_t value) {
    Sky->LockedObjectNumber = value;
    Changed();
}
uint16_t VestraGetObjectTypeCenteredTo(void) { return Sky->LockedObjectType; }
void VestraSetObjectTypeCenteredTo(uint16_t value) {
    Sky->LockedObjectType = value;
    Changed();
}
// Changes the state alone. With an object number still set, state 0 makes ReleaseLockForPan refuse
// a pan, while a nonzero state lets it release the lock.
void VestraSetLockState(uint16_t value) {
    Sky->LockState = value;
    Changed();
}
// One switch serves planets and satellites. Null flags keep the earlier choice for each body.
void VestraShowPlanetOrbits(uint16_t on, const uint16_t flags[46]) {
    Sky->View.ShowPlanetOrbits = Sky->View.ShowSatelliteOrbits = on;
    if (flags) std::memcpy(Sky->View.BodyOrbitShown, flags, sizeof Sky->View.BodyOrbitShown);
    Changed();
}
void VestraShowUserObjectName(uint16_t value) {
    Sky->View.ShowUserObjectName = value;
    Changed();
}
void VestraShowUserObjectOrbit(uint16_t value) {
    Sky->View.ShowUserObjectOrbit = value;
    Changed();
}
void VestraSetCloseOrbitPlanetNumber(uint16_t value) { Sky->View.CloseOrbitPlanet = value; }
uint16_t VestraGetCloseOrbitPlanetNumber(void) { return Sky->View.CloseOrbitPlanet; }
void VestraShowCloseOrbitView(uint16_t value) { Sky->View.ShowCloseOrbitView = value; }
// Hands out the library's own table, not a copy, so its contents can change under the caller.
void* GetScrPlnCrdPtr(void) { return ScrPlnCrd; }
ServerResult* VestraGetPlanetsCoords(void) { return PlanetsCoords; }
// Writes at most 9 characters and a zero, so the caller's buffer needs 10 bytes.
char* GetPlanetName(int16_t index, char* out) {
    // An index outside the body information, or a missing table, gives an empty name.
    if (!out) return out;
    out[0] = 0;
    // The whole 64-byte record must lie inside the table: index 45 needs 46 * 64 = 2944 bytes.
    if (index < 0 || index > 45 || !BodyInfo.Data || (index + 1u) * 64 > BodyInfo.Size) return out;
    const char* name = static_cast<const char*>(BodyInfo.Data) + index * 64;
    // A name may fill all 9 bytes with no zero after it, hence the bounded length.
    const size_t length = strnlen(name, 9);
    std::memcpy(out, name, length);
    out[length] = 0;
    return out;
}
void VestraSetEdgeView(uint16_t value) { Sky->View.EdgeView = value; }
uint16_t VestraGetEdgeView(void) { return Sky->View.EdgeView; }
void VestraSetImage(int16_t index, uint8_t level) {
    if (index < 0 || index > 45) return;
    Sky->View.BodyImageLevel[index] = level;
    Changed();
}
void VestraSetAtmosphere(uint16_t value) {
    Sky->View.ShowAtmosphere = value;
    // Marks that the host has made a choice, even when that choice is 0.
    Sky->View.AtmosphereSet = 1;
    Changed();
}
// A negative argument leaves its group as it was; zero is a real value and is stored.
void VestraSetLabels(int16_t stars, int16_t planets, int16_t satellites, int16_t asteroids, int16_t comets) {
    SkyViewPart& v = Sky->View;
    if (stars >= 0) v.StarLabelMode = static_cast<uint8_t>(stars);
    if (planets >= 0) {
        // Entries 0 to 10 take the planet setting and 11 to 45 the satellite setting, so a call
        // replaces labels chosen body by body.
        for (int i = 0; i <= 10; ++i) v.BodyLabel[i] = static_cast<uint16_t>(planets);
        v.PlanetLabelMode = static_cast<uint16_t>(planets);
    }
    if (satellites >= 0) {
        for (int i = 11; i <= 45; ++i) v.BodyLabel[i] = static_cast<uint16_t>(satellites);
        v.SatelliteLabelMode = static_cast<uint16_t>(satellites);
    }
    if (asteroids >= 0) v.AsteroidLabels = static_cast<uint16_t>(asteroids);
    if (comets >= 0) v.CometLabels = static_cast<uint16_t>(comets);
    Changed();
}
// Reports the group modes, not the entries for single bodies. Null pointers are skipped.
void VestraGetLabels(int16_t* stars, int16_t* planets, int16_t* satellites, int16_t* asteroids, int16_t* comets) {
    const SkyViewPart& v = Sky->View;
    if (stars) *stars = v.StarLabelMode;
    if (planets) *planets = static_cast<int16_t>(v.PlanetLabelMode);
    if (satellites) *satellites = static_cast<int16_t>(v.SatelliteLabelMode);
    if (asteroids) *asteroids = static_cast<int16_t>(v.AsteroidLabels);
    if (comets) *comets = static_cast<int16_t>(v.CometLabels);
}
void VestraSetPlnGrid(uint8_t value) {
    Sky->View.ShowPlanetGrid = value;
    Changed();
}
void VestraSetEclipticGrid(uint16_t on) {
    Sky->View.ShowEclipticGrid = on;
    // Switching the grid off leaves the master switch of the reference marks alone.
    if (Sky->View.ShowReferenceMarks == 0 || on != 0) Sky->View.ShowReferenceMarks = on;
    Changed();
}
void VestraSetEcliptic(uint16_t value) {
    Sky->View.ShowEcliptic = value;
    Changed();
}
void VestraSetEclipticAxes(uint16_t value) {
    Sky->View.ShowEclipticAxes = value;
    Changed();
}
void VestraSetShowScales(uint16_t value) {
    Sky->View.ShowScales = value;
    Changed();
}
// Writes the first 11 image levels, cut to a byte, so 256 becomes 0. With a null array it only
// asks for a redraw.
void VestraSetShowPlanets(const uint16_t values[11]) {
    if (values)
        for (int i = 0; i < 11; ++i) Sky->View.BodyImageLevel[i] = static_cast<uint8_t>(values[i]);
    Changed();
}
void VestraSetShowDeepSky(int8_t value) {
    const auto word = static_cast<uint16_t>(static_cast<int16_t>(value));
    Sky->View.ShowDeepSky = word;
    // All 20 classes follow the main switch, which overwrites any choice made class by class.
    for (int i = 0; i < 20; ++i) Sky->View.DeepSkyClassShown[i] = word;
    Changed();
}
void VestraSetShowConstell(uint16_t on, const uint16_t flags[88], uint16_t figures, uint16_t boundaries,
                           uint8_t nameStyle) {
    SkyViewPart& v = Sky->View;
    v.ShowConstellations = on;
    // Null flags keep the earlier choice for each constellation; the other arguments are stored
    // regardless.
    if (flags) std::memcpy(v.ConstellationShown, flags, sizeof v.ConstellationShown);
    v.ShowConstellationFigures = figures;
    v.ShowConstellationBoundaries = boundaries;
    v.ConstellationNameStyle = nameStyle;
    Changed();
}
void VestraSetEclipticPole(uint16_t value) {
    Sky->View.ShowEclipticPole = value;
    Changed();
}
void VestraSetVernalEquinox(uint16_t value) {
    Sky->View.ShowVernalEquinox = value;
    Changed();
}
void VestraSetCelestialPole(uint16_t value) {
    Sky->View.ShowCelestialPole = value;
    Changed();
}
void VestraSetCelestialEquator(uint16_t value) {
    Sky->View.ShowCelestialEquator = value;
    Changed();
}
// The index counts from zero, and one out of range leaves the output untouched.
void VestraGetPlEqMtr(int16_t index, double out[9]) {
    if (index >= 0 && index < kBodyTableSize) CopyOut(out, PlanetsCoords[index].bodyFrameMatrix, 9);
}
void VestraSetMotionMode(uint8_t value) {
    Sky->View.MotionMode = value;
    Changed();
}
int16_t VestraGetMotionMode(void) { return Sky->View.MotionMode; }
void VestraSetMotionCenter(uint8_t value) {
    Sky->View.MotionCentre = value;
    Changed();
}
int16_t VestraGetMotionCenter(void) { return Sky->View.MotionCentre; }
void VestraSetOffset(double value) {
    Sky->ViewOffset = value;
    // Each call also puts the texture level cap at 13, whatever it was before.
    Sky->Options.TextureLevelCap = 13;
    Changed();
}
double VestraGetOffset(void) { return Sky->ViewOffset; }
void VestraSetPPhase(uint8_t value) {
    Sky->View.PhaseMode = value;
    Changed();
}
int16_t VestraGetPPhase(void) { return Sky->View.PhaseMode; }
int32_t VestraGetLongR(void) { return Sky->ZoomRadius; }
// Packs x into the low 32 bits and y into the high 32. Going through uint32_t keeps a negative x
// from filling y with ones: x = -1, y = 2 gives 0x00000002FFFFFFFF. A bad index gives 0, the same
// as the point (0, 0).
uint64_t VestraGetPlnScrCrd(int16_t index) {
    if (index < 0 || index >= kBodyTableSize) return 0;
    return static_cast<uint32_t>(ScrPlnCrd[index].x) | static_cast<uint64_t>(static_cast<uint32_t>(ScrPlnCrd[index].y)) << 32;
}
// The order is height, longitude, latitude. Unlike the three separate setters, this asks for no
// redraw.
void VestraSetRObs(const double v[3]) {
    if (!v) return;
    Sky->Server.Height = v[0];
    Sky->Server.Longitude = v[1];
    Sky->Server.Latitude = v[2];
}
void VestraSetShowAsteroids(uint16_t value) {
    Sky->View.ShowAsteroids = value;
    Changed();
}
void VestraSetAsteroidsFilter(double a, double b, double c, double d) {
    Sky->View.AsteroidRangeLow = DoubleToFixed(a);
    Sky->View.AsteroidRangeHigh = DoubleToFixed(b);
    Sky->View.AsteroidEccLow = DoubleToFract(c);
    Sky->View.AsteroidEccHigh = DoubleToFract(d);
    Changed();
}
void VestraSetShowComets(uint16_t value) {
    Sky->View.ShowComets = value;
    Changed();
}
void VestraSetCometsFilter(double a, double b, double c, double d) {
    Sky->View.CometRangeLow = DoubleToFixed(a);
    Sky->View.CometRangeHigh = DoubleToFixed(b);
    // The inverse turns the order round, so the smaller argument gives the upper bound: c = 100
    // stores 100 and d = 1000 stores 10.
    Sky->View.CometInverseHigh = DoubleToFixed(10000.0 / c);
    Sky->View.CometInverseLow = DoubleToFixed(10000.0 / d);
    Changed();
}
void VestraShowSkyGrid(uint16_t on, uint8_t density, uint16_t labels) {
    Sky->View.ShowSkyGrid = on;
    Sky->View.SkyGridDensity = density;
    Sky->View.SkyGridLabels = labels;
    Changed();
}
void VestraGetFOV(double* across, double* down) {
    // Locals take both results, so the caller may pass null for either one.
    double a = 0, d = 0;
    GetFieldOfView(&a, &d);
    if (across) *across = a;
    if (down) *down = d;
}
// Bodies count from one here, unlike VestraGetPlEqMtr: body 1 reads entry 0.
void VestraGetPlanetOrientationMatrix(int16_t body, double out[9]) {
    if (body >= 1 && body <= kBodyTableSize) CopyOut(out, PlanetsCoords[body - 1].diskOrientation, 9);
}
void VestraShowPlanetMoons(int16_t planet, uint8_t level, uint16_t labels) {
    SkyViewPart& v = Sky->View;
    if (planet >= 4 && planet <= 9) {
        const uint32_t satellites = static_cast<uint32_t>(GetSatelliteIndex(static_cast<int16_t>(planet - 1)));
        // The first body is in the low 16 bits and the count in the high 16: 0x0004000D means
        // bodies 13 to 16.
        const int first = static_cast<int>(satellites & 0xFFFF), count = static_cast<int>(satellites >> 16);
        // The satellite tables hold bodies 12 to 46; a pair outside them changes nothing.
        for (int b = first; b < first + count; ++b) {
            if (b < 12 || b > 46) continue;
            // Body numbers start at one and the arrays at zero, so body 12 uses entry 11 here and
            // entry 0 of the satellite tables.
            v.BodyImageLevel[b - 1] = level;
            v.SatelliteImageLevel[b - 12] = level;
            v.BodyLabel[b - 1] = labels;
            v.SatelliteLabel[b - 12] = labels;
        }
    } else if (planet == 3) {
        // Planet 3 needs no lookup: its one satellite has the fixed entry 9.
        v.BodyImageLevel[9] = level;
        v.BodyLabel[9] = labels;
    }
    // Stored whichever planet was given, so VestraGetLabels reports the labels value of the latest
    // call.
    v.SatelliteLabelMode = labels;
}
void VestraSetCameraLTM(const double m[9]) {
    if (m) std::memcpy(CameraLTM, m, sizeof CameraLTM);
}

}  // extern "C"
