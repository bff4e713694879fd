// The central record's start-up defaults and the instant read from the PC clock.
#include <cstring>
#include <ctime>

#include "platform/win32/kernel.h"
#include "sky/engine/engine.h"

namespace sky {

// Brings the central record to its start-up state and sets its time from the PC clock.
// SetDefaultView drives the work on the record that Sky points to: it places the observer first,
// then calls SetClockDate, which needs the longitude and time zone, and then SetDefaultViewPart,
// which copies the observer into the view. Matrices and saved options come last. The smaller
// setters can also be called on their own for a record passed in.
SkyState* Sky = nullptr;
double CameraLTM[9];
int32_t ZoomFactor = 0;

static void Identity(double m[9]) {
    // In a 3 x 3 matrix stored as nine values the diagonal sits at 0, 4 and 8, the multiples of 4.
    for (int i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? 1.0 : 0.0;
}

// Does not touch SavedOptions, which belongs to the same structure; SetDefaultView fills that from
// the options at its end.
void SetDefaultFrameFlags(SkyFrameFlags* flags) {
    flags->RedrawNeeded = 1;
    flags->RecomputeNeeded = 1;
    flags->TrackingMultiplier = 1;
    flags->PrintColours = 0;
    flags->HideSelection = 0;
}

// SetDefaultView does not call this, yet it copies the first three identify options into
// SavedOptions. The options must therefore hold their values before it runs.
void SetDefaultOptions(SkyOptions* o) {
    o->TextureLevelCap = 3;
    o->OrbitPoints = 50;
    o->IdentifyOption1 = 1;
    o->IdentifyOption2 = 1;
    o->IdentifyOption3 = 0;
    o->IdentifyOption4 = 1;
    o->HorizonOption = 0;
    o->AberrationCorrection = 1;
    o->ProperMotionCorrection = 1;
}

// Works on any view part, whether or not it is the one inside the central record, and also while
// Sky is null. Only the observer fields at the end depend on which part is passed.
void SetDefaultViewPart(SkyViewPart* v) {
    v->Projection = 1;
    v->PreviousProjection = 1;
    v->ReferenceFrame = 0;
    v->TimeTracking = 0;
    v->TrackingStep = 1.0 / 24.0;
    v->ShowBodyTrails = 0;
    v->MotionMode = 0;
    v->MotionCentre = 0;
    v->ShowHorizon = 0;
    v->HorizonMode = 0;
    v->ShowReferenceMarks = 0;
    v->ShowHorizonLine = v->ShowCelestialEquator = v->ShowEcliptic = 1;
    v->ShowEclipticGrid = v->ShowEclipticAxes = 0;
    v->ShowVernalEquinox = v->ShowCelestialPole = v->ShowEclipticPole = v->ShowZenith = 1;
    v->ShowScales = 1;
    v->ShowStars = 1;
    v->StarSubset = 0;
    v->ShowVariableMarks = v->ShowDoubleMarks = 0;
    v->StarLabelMode = 0;
    v->StarMagCodeMin = 0;
    v->StarMagCodeMax = 82;
    v->StarSpectralMax = 72;
    v->StarSpectralMin = 2;
    v->StarSpectralCode1Shown = v->StarSpectralNoneShown = 1;
    v->StarLuminosityMax = 9;
    v->StarLuminosityMin = 1;
    v->StarLuminosityNoneShown = 1;
    v->StarColourSaturation = 0;
    v->StarColourFade = 1;
    v->StarFaintLimitByZoom = 1;
    v->ShowDeepSky = 1;
    // One switch for each deep-sky class, by position. The copy takes all 20 two-byte entries, 40
    // bytes, so the table and DeepSkyClassShown have to change together.
    static const uint16_t kClasses[20] = {0, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    std::memcpy(v->DeepSkyClassShown, kClasses, sizeof kClasses);
    v->DeepSkyMagCodeMin = 0;
    v->DeepSkyMagCodeMax = 62;
    v->DeepSkyLabelMode = 0;
    v->DeepSkySymbols = 1;
    v->ShowPlanets = 1;
    std::memset(v->BodyImageLevel, 3, sizeof v->BodyImageLevel);
    v->ShowAtmosphere = 0;
    v->BodyDetailAll = 1;
    v->AtmosphereSet = 0;
    v->PlanetLabelMode = 0;
    std::memset(v->BodyLabel, 0, sizeof v->BodyLabel);
    v->ShowPlanetOrbits = 0;
    std::memset(v->BodyOrbitShown, 0, sizeof v->BodyOrbitShown);
    v->ShowPlanetGrid = 0;
    v->PhaseMode = 0;
    // A loop rather than memset, because memset would put 1 into every byte and give a wrong
    // number in an element wider than one byte. The count comes from the array itself and follows
    // a change of its size.
    for (auto i = 0u; i < sizeof v->BodySizeFactor / sizeof v->BodySizeFactor[0]; ++i) v->BodySizeFactor[i] = 1;
    v->ShowCloseOrbitView = 0;
    v->CloseOrbitPlanet = 0;
    v->EdgeView = 0;
    v->ShowAsteroids = 0;
    for (auto i = 0u; i < sizeof v->AsteroidGroupShown / sizeof v->AsteroidGroupShown[0]; ++i) v->AsteroidGroupShown[i] = 1;
    v->AsteroidNearAlwaysShown = 1;
    // The range bounds go through DoubleToFixed and the eccentricity bounds through DoubleToFract.
    // A changed limit has to keep the conversion of its field.
    v->AsteroidRangeHigh = DoubleToFixed(1000.0);
    v->AsteroidRangeLow = DoubleToFixed(100.0);
    v->AsteroidEccHigh = DoubleToFract(0.9);
    v->AsteroidEccLow = DoubleToFract(0.0);
    v->AsteroidLabels = 0;
    v->ShowComets = 0;
    v->CometLabels = 0;
    v->CometKindShown[0] = 1;
    v->CometKindShown[1] = v->CometKindShown[2] = 0;
    v->CometRangeHigh = DoubleToFixed(5.0);
    v->CometRangeLow = DoubleToFixed(0.0);
    v->CometInverseHigh = DoubleToFixed(10000.0);
    v->CometInverseLow = DoubleToFixed(100.0);
    v->ShowSkyGrid = 0;
    v->SkyGridDensity = 2;
    v->SkyGridLabels = 1;
    v->ShowConstellations = 0;
    for (auto i = 0u; i < sizeof v->ConstellationShown / sizeof v->ConstellationShown[0]; ++i) v->ConstellationShown[i] = 1;
    v->ShowConstellationFigures = v->ShowConstellationBoundaries = 1;
    v->ConstellationNameStyle = 2;
    v->ShowSatellites = 1;
    std::memset(v->SatelliteImageLevel, 3, sizeof v->SatelliteImageLevel);
    v->SatelliteLabelMode = 0;
    std::memset(v->SatelliteLabel, 0, sizeof v->SatelliteLabel);
    v->ShowSatelliteOrbits = 0;
    std::memset(v->SatelliteOrbitShown, 0, sizeof v->SatelliteOrbitShown);
    v->SatelliteGrid = v->SatellitePhaseMode = 0;
    for (auto i = 0u; i < sizeof v->SatelliteSizeFactor / sizeof v->SatelliteSizeFactor[0]; ++i) v->SatelliteSizeFactor[i] = 1;
    v->IntegrationRunning = 0;
    v->ShowUserObjectName = v->ShowUserObjectOrbit = 1;
    v->AutomaticMode = 1;
    v->UserObjectNumber = 0;
    v->SpecialObjectsPresent = v->KeepAsteroidTracks = v->KeepCometTracks = 1;
    v->SpecialObjectLabels = v->SpecialObjectOrbits = 1;
    std::memset(v->SpecialSlotShown, 0, sizeof v->SpecialSlotShown);
    std::memset(v->SpecialSlotLabel, 0, sizeof v->SpecialSlotLabel);
    std::memset(v->SpecialSlotOrbit, 0, sizeof v->SpecialSlotOrbit);
    std::memset(v->ViewObserverVector, 0, sizeof v->ViewObserverVector);
    v->ViewCentreObject = 0;
    // The observer as the view part carries it.
    if (Sky && v == &Sky->View) {
        v->ViewLatitude = Sky->Server.Latitude;
        v->ViewLongitude = Sky->Server.Longitude;
        v->ViewHeight = Sky->Server.Height;
        v->ViewCentreType = static_cast<uint16_t>(Sky->Server.CentreType);
        v->ViewTimeZoneFixed = Sky->TimeZoneFixed;
        v->ViewTimeZone = Sky->TimeZone;
    }
}

// Needs the centre fields, longitude, TimeZoneFixed and TimeZone already set, as all of them go
// into the conversion. The clock's seconds are not passed on, so the instant starts at the whole
// minute.
void SetClockDate(SkyState* sky) {
    win32::SYSTEMTIME local{};
    win32::GetLocalTime(&local);
    CalendarTime clock{static_cast<int16_t>(local.wYear), static_cast<int16_t>(local.wMonth),
                       static_cast<int16_t>(local.wDay), static_cast<int16_t>(local.wHour),
                       static_cast<int16_t>(local.wMinute)};
    ServerSettings& s = sky->Server;
    // An observer on the surface of body 3 passes kind 3 to from_local, any other centre passes 0.
    // The defaults, type 0 with object 3 and the surface flag set, give 3.
    bool onEarth = (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject == 3 && s.SurfaceFlag;
    CalendarTime other{};
    SiderealTime sidereal{};
    int32_t day = 0;
    double fraction = 0;
    // Passed by address and stored back afterwards, so TimeZone ends up with whatever from_local
    // leaves in it.
    double zone = sky->TimeZone;
    from_local(onEarth ? 3 : 0, static_cast<int16_t>(sky->TimeZoneFixed), &zone, clock, s.Longitude, &day,
               &fraction, &other, &sidereal);
    sky->TimeZone = zone;
    s.JDDay = day;
    s.JDFraction = fraction;
    // The epoch is set to the same instant as the date, which goes with EpochOfDate being switched
    // on below.
    s.EpochDay = day;
    s.EpochFraction = fraction;
    sky->EpochOfDate = 1;
}

// Sky must already point to a record, and ScreenWidth must be known, since the zoom radius starts
// from it.
void SetDefaultView() {
    SkyState* sky = Sky;
    ServerSettings& s = sky->Server;
    sky->CentreRA = sky->CentreDec = 0;
    s.CentreObject = 3;
    s.CentreType = 0;
    s.SurfaceFlag = 1;
    s.Latitude = 0.8988445647770789;
    s.Longitude = 0.002908882086657213;
    sky->CentreAzimuth = 0;
    sky->CentreAltitude = 0.3316125578789223;
    sky->ViewOffset = 0;
    sky->LockedObjectNumber = 0xFFFF;
    sky->LockedObjectType = 0;
    sky->LockState = 0;
    SetDefaultFrameFlags(&sky->Flags);
    sky->ZoomRadius = ScreenWidth;
    ZoomFactor = 1;
    sky->PanStep = 0.17453292519943278;
    sky->TimeZoneFixed = 0;
    sky->TimeZone = 0;
    sky->EpochOfDate = 1;
    s.TimeIsET = 0;
    // The defaults just assigned satisfy this test, so the observer vector is always computed
    // here. It has to come after latitude and longitude, which it is derived from.
    if ((s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0 && s.SurfaceFlag) {
        double v[3];
        equator(s.CentreObject, s.Latitude, s.Longitude, 0.0, v);
        std::memcpy(s.ObserverVector, v, sizeof v);
    }
    SetClockDate(sky);
    // Set before SetDefaultViewPart, which copies the height into the view; the other way round
    // the view would keep the earlier height.
    s.Height = 0;
    std::memset(s.BodyFlags2, 0, sizeof s.BodyFlags2);
    SetDefaultViewPart(&sky->View);
    double scratch[9];
    // The matrix written to scratch is not read afterwards. The call stands before the identity
    // copies, so whatever it might leave in RNBMatrix is replaced.
    InitTransformationMatrix(sky->CentreAzimuth, sky->CentreAltitude, scratch, &s);
    double identity[9];
    Identity(identity);
    std::memcpy(s.RNBMatrix, identity, sizeof identity);
    std::memcpy(sky->CameraMatrix, identity, sizeof identity);
    std::memcpy(CameraLTM, identity, sizeof identity);
    // A copy of the first three identify options as they stand now; the fourth is not kept here.
    sky->Flags.SavedOptions[0] = sky->Options.IdentifyOption1;
    sky->Flags.SavedOptions[1] = sky->Options.IdentifyOption2;
    sky->Flags.SavedOptions[2] = sky->Options.IdentifyOption3;
}

}  // namespace sky
