// View-settings files: a writer here puts a distinct value into every field of the four part
// tables and the reader must put each into its named field; the older version's derivations;
// and every refusal leaves the state record as it was, byte for byte.
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/solar/user_object.h"
#include "sky/tests/description_files.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

// Builds view-settings files in memory, has ReadViewSettingsFile read them from disk, and compares
// the global state record Sky with the bytes that went in. A table of rows ties each place in a
// file part to its place in the state: Pattern fills a part from the table and ExpectRows later
// walks the same table over the state. Between the two, the fixture's builders set the fields
// whose range the reader checks, Header supplies the six leading bytes and Read writes the file
// and passes its path on. Reads change Sky in place, so whatever a test needs of the old state
// (the tag, the defaults, a full snapshot) must be taken before the read it judges.
struct FieldRow {
    size_t file;   // offset in the part
    // Length in bytes, the same in the file and in the state, because ExpectRows compares the two
    // ranges raw. A field that the reader widens or converts cannot have a row and is checked by
    // hand in its test.
    size_t size;
    size_t state;  // offset in SkyViewPart (view parts) or SkyState (object parts)
    // The key that Row and the skip predicates match exactly, so a rename here must be carried to
    // those strings.
    const char* name;
    // True for a fixed-length character field. Pattern fills it with letters, and ExpectRows
    // expects it one character short, the last place being the terminator's.
    bool text;
};

// The rows of the record tables, field by field.
const std::vector<FieldRow> kViewV2Fields = {
    {0, 4, offsetof(SkyViewPart, ViewTagLoaded), "ViewTagLoaded", false},
    {4, 4, offsetof(SkyViewPart, ViewTag), "ViewTag", false},
    {8, 2, offsetof(SkyViewPart, ReservedWord), "ReservedWord", false},
    {10, 1, offsetof(SkyViewPart, Projection), "Projection", false},
    {11, 1, offsetof(SkyViewPart, PreviousProjection), "PreviousProjection", false},
    {12, 1, offsetof(SkyViewPart, ReferenceFrame), "ReferenceFrame", false},
    {13, 1, offsetof(SkyViewPart, ReservedByte), "ReservedByte", false},
    {14, 2, offsetof(SkyViewPart, TimeTracking), "TimeTracking", false},
    {16, 8, offsetof(SkyViewPart, TrackingStep), "TrackingStep", false},
    {24, 2, offsetof(SkyViewPart, ShowBodyTrails), "ShowBodyTrails", false},
    {26, 1, offsetof(SkyViewPart, MotionMode), "MotionMode", false},
    {27, 1, offsetof(SkyViewPart, MotionCentre), "MotionCentre", false},
    {28, 2, offsetof(SkyViewPart, ShowHorizon), "ShowHorizon", false},
    {30, 1, offsetof(SkyViewPart, HorizonMode), "HorizonMode", false},
    {31, 2, offsetof(SkyViewPart, ShowReferenceMarks), "ShowReferenceMarks", false},
    {33, 2, offsetof(SkyViewPart, ShowHorizonLine), "ShowHorizonLine", false},
    {35, 2, offsetof(SkyViewPart, ShowCelestialEquator), "ShowCelestialEquator", false},
    {37, 2, offsetof(SkyViewPart, ShowEcliptic), "ShowEcliptic", false},
    {39, 2, offsetof(SkyViewPart, ShowEclipticGrid), "ShowEclipticGrid", false},
    {41, 2, offsetof(SkyViewPart, ShowEclipticAxes), "ShowEclipticAxes", false},
    {43, 2, offsetof(SkyViewPart, ShowVernalEquinox), "ShowVernalEquinox", false},
    {45, 2, offsetof(SkyViewPart, ShowCelestialPole), "ShowCelestialPole", false},
    {47, 2, offsetof(SkyViewPart, ShowEclipticPole), "ShowEclipticPole", false},
    {49, 2, offsetof(SkyViewPart, ShowZenith), "ShowZenith", false},
    {51, 2, offsetof(SkyViewPart, ShowScales), "ShowScales", false},
    {53, 2, offsetof(SkyViewPart, ShowStars), "ShowStars", false},
    {55, 1, offsetof(SkyViewPart, StarSubset), "StarSubset", false},
    {56, 2, offsetof(SkyViewPart, ShowVariableMarks), "ShowVariableMarks", false},
    {58, 2, offsetof(SkyViewPart, ShowDoubleMarks), "ShowDoubleMarks", false},
    {60, 1, offsetof(SkyViewPart, StarLabelMode), "StarLabelMode", false},
    {61, 1, offsetof(SkyViewPart, StarMagCodeMin), "StarMagCodeMin", false},
    {62, 1, offsetof(SkyViewPart, StarMagCodeMax), "StarMagCodeMax", false},
    {63, 1, offsetof(SkyViewPart, StarSpectralMax), "StarSpectralMax", false},
    {64, 1, offsetof(SkyViewPart, StarSpectralMin), "StarSpectralMin", false},
    {65, 2, offsetof(SkyViewPart, StarSpectralCode1Shown), "StarSpectralCode1Shown", false},
    {67, 2, offsetof(SkyViewPart, StarSpectralNoneShown), "StarSpectralNoneShown", false},
    {69, 1, offsetof(SkyViewPart, StarLuminosityMax), "StarLuminosityMax", false},
    {70, 1, offsetof(SkyViewPart, StarLuminosityMin), "StarLuminosityMin", false},
    {71, 2, offsetof(SkyViewPart, StarLuminosityNoneShown), "StarLuminosityNoneShown", false},
    {73, 2, offsetof(SkyViewPart, StarColourSaturation), "StarColourSaturation", false},
    {75, 2, offsetof(SkyViewPart, StarColourFade), "StarColourFade", false},
    {77, 2, offsetof(SkyViewPart, StarFaintLimitByZoom), "StarFaintLimitByZoom", false},
    {79, 2, offsetof(SkyViewPart, ShowDeepSky), "ShowDeepSky", false},
    {81, 40, offsetof(SkyViewPart, DeepSkyClassShown), "DeepSkyClassShown", false},
    {121, 1, offsetof(SkyViewPart, DeepSkyMagCodeMin), "DeepSkyMagCodeMin", false},
    {122, 1, offsetof(SkyViewPart, DeepSkyMagCodeMax), "DeepSkyMagCodeMax", false},
    {123, 1, offsetof(SkyViewPart, DeepSkyLabelMode), "DeepSkyLabelMode", false},
    {124, 1, offsetof(SkyViewPart, DeepSkySymbols), "DeepSkySymbols", false},
    {125, 2, offsetof(SkyViewPart, ShowPlanets), "ShowPlanets", false},
    {127, 46, offsetof(SkyViewPart, BodyImageLevel), "BodyImageLevel", false},
    {173, 2, offsetof(SkyViewPart, ShowAtmosphere), "ShowAtmosphere", false},
    {175, 2, offsetof(SkyViewPart, BodyDetailAll), "BodyDetailAll", false},
    {177, 2, offsetof(SkyViewPart, AtmosphereSet), "AtmosphereSet", false},
    {179, 2, offsetof(SkyViewPart, PlanetLabelMode), "PlanetLabelMode", false},
    {181, 92, offsetof(SkyViewPart, BodyLabel), "BodyLabel", false},
    {273, 2, offsetof(SkyViewPart, ShowPlanetOrbits), "ShowPlanetOrbits", false},
    {275, 92, offsetof(SkyViewPart, BodyOrbitShown), "BodyOrbitShown", false},
    {367, 1, offsetof(SkyViewPart, ShowPlanetGrid), "ShowPlanetGrid", false},
    {368, 1, offsetof(SkyViewPart, PhaseMode), "PhaseMode", false},
    {369, 92, offsetof(SkyViewPart, BodySizeFactor), "BodySizeFactor", false},
    {461, 2, offsetof(SkyViewPart, ShowAsteroids), "ShowAsteroids", false},
    {463, 22, offsetof(SkyViewPart, AsteroidGroupShown), "AsteroidGroupShown", false},
    {485, 2, offsetof(SkyViewPart, AsteroidNearAlwaysShown), "AsteroidNearAlwaysShown", false},
    {487, 4, offsetof(SkyViewPart, AsteroidRangeHigh), "AsteroidRangeHigh", false},
    {491, 4, offsetof(SkyViewPart, AsteroidRangeLow), "AsteroidRangeLow", false},
    {495, 4, offsetof(SkyViewPart, AsteroidEccHigh), "AsteroidEccHigh", false},
    {499, 4, offsetof(SkyViewPart, AsteroidEccLow), "AsteroidEccLow", false},
    {503, 2, offsetof(SkyViewPart, AsteroidLabels), "AsteroidLabels", false},
    {505, 2, offsetof(SkyViewPart, ShowComets), "ShowComets", false},
    {507, 2, offsetof(SkyViewPart, CometLabels), "CometLabels", false},
    {509, 6, offsetof(SkyViewPart, CometKindShown), "CometKindShown", false},
    {515, 4, offsetof(SkyViewPart, CometRangeHigh), "CometRangeHigh", false},
    {519, 4, offsetof(SkyViewPart, CometRangeLow), "CometRangeLow", false},
    {523, 4, offsetof(SkyViewPart, CometInverseHigh), "CometInverseHigh", false},
    {527, 4, offsetof(SkyViewPart, CometInverseLow), "CometInverseLow", false},
    {531, 2, offsetof(SkyViewPart, ShowSkyGrid), "ShowSkyGrid", false},
    {533, 1, offsetof(SkyViewPart, SkyGridDensity), "SkyGridDensity", false},
    {534, 2, offsetof(SkyViewPart, SkyGridLabels), "SkyGridLabels", false},
    {536, 4, offsetof(SkyViewPart, SkyGridStepA), "SkyGridStepA", false},
    {540, 4, offsetof(SkyViewPart, SkyGridStepB), "SkyGridStepB", false},
    {544, 2, offsetof(SkyViewPart, ShowConstellations), "ShowConstellations", false},
    {546, 176, offsetof(SkyViewPart, ConstellationShown), "ConstellationShown", false},
    {722, 2, offsetof(SkyViewPart, ShowConstellationFigures), "ShowConstellationFigures", false},
    {724, 2, offsetof(SkyViewPart, ShowConstellationBoundaries), "ShowConstellationBoundaries", false},
    {726, 1, offsetof(SkyViewPart, ConstellationNameStyle), "ConstellationNameStyle", false},
    {727, 2, offsetof(SkyViewPart, ShowSatellites), "ShowSatellites", false},
    {729, 35, offsetof(SkyViewPart, SatelliteImageLevel), "SatelliteImageLevel", false},
    {764, 2, offsetof(SkyViewPart, SatelliteLabelMode), "SatelliteLabelMode", false},
    {766, 70, offsetof(SkyViewPart, SatelliteLabel), "SatelliteLabel", false},
    {836, 2, offsetof(SkyViewPart, ShowSatelliteOrbits), "ShowSatelliteOrbits", false},
    {838, 70, offsetof(SkyViewPart, SatelliteOrbitShown), "SatelliteOrbitShown", false},
    {908, 1, offsetof(SkyViewPart, SatelliteGrid), "SatelliteGrid", false},
    {909, 1, offsetof(SkyViewPart, SatellitePhaseMode), "SatellitePhaseMode", false},
    {910, 70, offsetof(SkyViewPart, SatelliteSizeFactor), "SatelliteSizeFactor", false},
    {980, 2, offsetof(SkyViewPart, IntegrationRunning), "IntegrationRunning", false},
    {982, 2, offsetof(SkyViewPart, ShowUserObjectName), "ShowUserObjectName", false},
    {984, 2, offsetof(SkyViewPart, ShowUserObjectOrbit), "ShowUserObjectOrbit", false},
    {986, 2, offsetof(SkyViewPart, AutomaticMode), "AutomaticMode", false},
    {988, 2, offsetof(SkyViewPart, UserObjectNumber), "UserObjectNumber", false},
    {990, 2, offsetof(SkyViewPart, SpecialObjectsPresent), "SpecialObjectsPresent", false},
    {992, 2, offsetof(SkyViewPart, KeepAsteroidTracks), "KeepAsteroidTracks", false},
    {994, 2, offsetof(SkyViewPart, KeepCometTracks), "KeepCometTracks", false},
    {996, 2, offsetof(SkyViewPart, SpecialObjectLabels), "SpecialObjectLabels", false},
    {998, 2, offsetof(SkyViewPart, SpecialObjectOrbits), "SpecialObjectOrbits", false},
    {1000, 20, offsetof(SkyViewPart, SpecialSlotShown), "SpecialSlotShown", false},
    {1020, 40, offsetof(SkyViewPart, SpecialSlotLabel), "SpecialSlotLabel", false},
    {1060, 40, offsetof(SkyViewPart, SpecialSlotOrbit), "SpecialSlotOrbit", false},
    {1100, 24, offsetof(SkyViewPart, ViewObserverVector), "ViewObserverVector", false},
    {1124, 8, offsetof(SkyViewPart, ViewLatitude), "ViewLatitude", false},
    {1132, 8, offsetof(SkyViewPart, ViewLongitude), "ViewLongitude", false},
    {1140, 8, offsetof(SkyViewPart, ViewHeight), "ViewHeight", false},
    {1148, 2, offsetof(SkyViewPart, ViewCentreType), "ViewCentreType", false},
    {1150, 2, offsetof(SkyViewPart, ViewCentreObject), "ViewCentreObject", false},
    {1152, 2, offsetof(SkyViewPart, ViewTimeZoneFixed), "ViewTimeZoneFixed", false},
    {1154, 8, offsetof(SkyViewPart, ViewTimeZone), "ViewTimeZone", false},
};
// Holds just the fields that the older part shares unchanged with the state. There is no
// ReferenceFrame or ReservedByte, so TimeTracking sits at 12 instead of 14 and what follows moves
// up. The deep-sky switches are stored in another order: after classes 0 to 8 the word at 89
// belongs to class 13 and the one at 91 to class 9. BodySizeFactor has 22 bytes, eleven words for
// bodies 0 to 10. The bytes at 107, 108, 162, 166 and 192 are converted by the reader, so the
// version 1 view test sets and checks them itself.
const std::vector<FieldRow> kViewV1Fields = {
    {0, 4, offsetof(SkyViewPart, ViewTagLoaded), "ViewTagLoaded", false},
    {4, 4, offsetof(SkyViewPart, ViewTag), "ViewTag", false},
    {8, 2, offsetof(SkyViewPart, ReservedWord), "ReservedWord", false},
    {10, 1, offsetof(SkyViewPart, Projection), "Projection", false},
    {11, 1, offsetof(SkyViewPart, PreviousProjection), "PreviousProjection", false},
    {12, 2, offsetof(SkyViewPart, TimeTracking), "TimeTracking", false},
    {14, 8, offsetof(SkyViewPart, TrackingStep), "TrackingStep", false},
    {22, 2, offsetof(SkyViewPart, ShowBodyTrails), "ShowBodyTrails", false},
    {24, 1, offsetof(SkyViewPart, MotionMode), "MotionMode", false},
    {25, 1, offsetof(SkyViewPart, MotionCentre), "MotionCentre", false},
    {26, 2, offsetof(SkyViewPart, ShowHorizon), "ShowHorizon", false},
    {28, 1, offsetof(SkyViewPart, HorizonMode), "HorizonMode", false},
    {29, 2, offsetof(SkyViewPart, ShowReferenceMarks), "ShowReferenceMarks", false},
    {31, 2, offsetof(SkyViewPart, ShowHorizonLine), "ShowHorizonLine", false},
    {33, 2, offsetof(SkyViewPart, ShowCelestialEquator), "ShowCelestialEquator", false},
    {35, 2, offsetof(SkyViewPart, ShowEcliptic), "ShowEcliptic", false},
    {39, 2, offsetof(SkyViewPart, ShowVernalEquinox), "ShowVernalEquinox", false},
    {41, 2, offsetof(SkyViewPart, ShowCelestialPole), "ShowCelestialPole", false},
    {43, 2, offsetof(SkyViewPart, ShowEclipticPole), "ShowEclipticPole", false},
    {45, 2, offsetof(SkyViewPart, ShowZenith), "ShowZenith", false},
    {47, 2, offsetof(SkyViewPart, ShowScales), "ShowScales", false},
    {49, 2, offsetof(SkyViewPart, ShowStars), "ShowStars", false},
    {51, 1, offsetof(SkyViewPart, StarSubset), "StarSubset", false},
    {52, 2, offsetof(SkyViewPart, ShowVariableMarks), "ShowVariableMarks", false},
    {54, 2, offsetof(SkyViewPart, ShowDoubleMarks), "ShowDoubleMarks", false},
    {56, 1, offsetof(SkyViewPart, StarLabelMode), "StarLabelMode", false},
    {57, 1, offsetof(SkyViewPart, StarMagCodeMin), "StarMagCodeMin", false},
    {58, 1, offsetof(SkyViewPart, StarMagCodeMax), "StarMagCodeMax", false},
    {59, 1, offsetof(SkyViewPart, StarSpectralMax), "StarSpectralMax", false},
    {60, 1, offsetof(SkyViewPart, StarSpectralMin), "StarSpectralMin", false},
    {61, 2, offsetof(SkyViewPart, StarSpectralCode1Shown), "StarSpectralCode1Shown", false},
    {63, 2, offsetof(SkyViewPart, StarSpectralNoneShown), "StarSpectralNoneShown", false},
    {65, 1, offsetof(SkyViewPart, StarLuminosityMax), "StarLuminosityMax", false},
    {66, 1, offsetof(SkyViewPart, StarLuminosityMin), "StarLuminosityMin", false},
    {67, 2, offsetof(SkyViewPart, StarLuminosityNoneShown), "StarLuminosityNoneShown", false},
    {69, 2, offsetof(SkyViewPart, ShowDeepSky), "ShowDeepSky", false},
    {71, 18, offsetof(SkyViewPart, DeepSkyClassShown[0]), "DeepSkyClassShown[0]", false},
    {89, 2, offsetof(SkyViewPart, DeepSkyClassShown[13]), "DeepSkyClassShown[13]", false},
    {91, 2, offsetof(SkyViewPart, DeepSkyClassShown[9]), "DeepSkyClassShown[9]", false},
    {93, 2, offsetof(SkyViewPart, DeepSkyClassShown[10]), "DeepSkyClassShown[10]", false},
    {95, 2, offsetof(SkyViewPart, DeepSkyClassShown[14]), "DeepSkyClassShown[14]", false},
    {97, 2, offsetof(SkyViewPart, DeepSkyClassShown[11]), "DeepSkyClassShown[11]", false},
    {99, 2, offsetof(SkyViewPart, DeepSkyClassShown[12]), "DeepSkyClassShown[12]", false},
    {101, 2, offsetof(SkyViewPart, DeepSkyClassShown[15]), "DeepSkyClassShown[15]", false},
    {103, 2, offsetof(SkyViewPart, DeepSkyClassShown[18]), "DeepSkyClassShown[18]", false},
    {105, 2, offsetof(SkyViewPart, DeepSkyClassShown[19]), "DeepSkyClassShown[19]", false},
    {109, 1, offsetof(SkyViewPart, DeepSkyLabelMode), "DeepSkyLabelMode", false},
    {110, 2, offsetof(SkyViewPart, ShowPlanets), "ShowPlanets", false},
    {112, 46, offsetof(SkyViewPart, BodyImageLevel), "BodyImageLevel", false},
    {158, 2, offsetof(SkyViewPart, ShowAtmosphere), "ShowAtmosphere", false},
    {160, 2, offsetof(SkyViewPart, BodyDetailAll), "BodyDetailAll", false},
    {164, 2, offsetof(SkyViewPart, AtmosphereSet), "AtmosphereSet", false},
    {168, 1, offsetof(SkyViewPart, ShowPlanetGrid), "ShowPlanetGrid", false},
    {169, 1, offsetof(SkyViewPart, PhaseMode), "PhaseMode", false},
    {170, 22, offsetof(SkyViewPart, BodySizeFactor[0]), "BodySizeFactor[0]", false},
    {196, 2, offsetof(SkyViewPart, ShowAsteroids), "ShowAsteroids", false},
    {198, 22, offsetof(SkyViewPart, AsteroidGroupShown), "AsteroidGroupShown", false},
    {220, 4, offsetof(SkyViewPart, AsteroidRangeHigh), "AsteroidRangeHigh", false},
    {224, 4, offsetof(SkyViewPart, AsteroidRangeLow), "AsteroidRangeLow", false},
    {228, 4, offsetof(SkyViewPart, AsteroidEccHigh), "AsteroidEccHigh", false},
    {232, 4, offsetof(SkyViewPart, AsteroidEccLow), "AsteroidEccLow", false},
    {236, 2, offsetof(SkyViewPart, AsteroidLabels), "AsteroidLabels", false},
    {238, 2, offsetof(SkyViewPart, ShowComets), "ShowComets", false},
    {240, 2, offsetof(SkyViewPart, CometLabels), "CometLabels", false},
    {242, 2, offsetof(SkyViewPart, ShowSkyGrid), "ShowSkyGrid", false},
    {244, 1, offsetof(SkyViewPart, SkyGridDensity), "SkyGridDensity", false},
    {245, 2, offsetof(SkyViewPart, SkyGridLabels), "SkyGridLabels", false},
    {247, 4, offsetof(SkyViewPart, SkyGridStepA), "SkyGridStepA", false},
    {251, 4, offsetof(SkyViewPart, SkyGridStepB), "SkyGridStepB", false},
    {255, 2, offsetof(SkyViewPart, ShowConstellations), "ShowConstellations", false},
    {257, 176, offsetof(SkyViewPart, ConstellationShown), "ConstellationShown", false},
    {433, 2, offsetof(SkyViewPart, ShowConstellationFigures), "ShowConstellationFigures", false},
    {435, 2, offsetof(SkyViewPart, ShowConstellationBoundaries), "ShowConstellationBoundaries", false},
    {437, 1, offsetof(SkyViewPart, ConstellationNameStyle), "ConstellationNameStyle", false},
};
const std::vector<FieldRow> kObjectV2Fields = {
    {0, 8, offsetof(SkyState, CentreRA), "CentreRA", false},
    {8, 8, offsetof(SkyState, CentreDec), "CentreDec", false},
    {16, 8, offsetof(SkyState, CentreAzimuth), "CentreAzimuth", false},
    {24, 8, offsetof(SkyState, CentreAltitude), "CentreAltitude", false},
    {32, 8, offsetof(SkyState, ViewOffset), "ViewOffset", false},
    {40, 2, offsetof(SkyState, TimeZoneFixed), "TimeZoneFixed", false},
    {42, 8, offsetof(SkyState, TimeZone), "TimeZone", false},
    {50, 2, offsetof(SkyState, EpochOfDate), "EpochOfDate", false},
    {52, 2, offsetof(SkyState, ObjectPartWord), "ObjectPartWord", false},
    {54, 4, offsetof(SkyState, ZoomRadius), "ZoomRadius", false},
    {58, 8, offsetof(SkyState, FieldOfViewX), "FieldOfViewX", false},
    {66, 8, offsetof(SkyState, FieldOfViewY), "FieldOfViewY", false},
    {74, 8, offsetof(SkyState, PanStep), "PanStep", false},
    {82, 2, offsetof(SkyState, ScreenScale), "ScreenScale", false},
    {84, 2, offsetof(SkyState, ScreenScaleShift), "ScreenScaleShift", false},
    {86, 72, offsetof(SkyState, EquatorialMatrix), "EquatorialMatrix", false},
    {158, 18, offsetof(SkyState, HorizonMatrixQ15), "HorizonMatrixQ15", false},
    {176, 72, offsetof(SkyState, StarMatrix), "StarMatrix", false},
    {248, 18, offsetof(SkyState, StarMatrixQ15), "StarMatrixQ15", false},
    {266, 72, offsetof(SkyState, PlanetMatrix), "PlanetMatrix", false},
    {338, 72, offsetof(SkyState, ScreenMatrix), "ScreenMatrix", false},
    {410, 18, offsetof(SkyState, ProjectionMatrixQ15), "ProjectionMatrixQ15", false},
    {428, 72, offsetof(SkyState, PrecessionNutationMatrix), "PrecessionNutationMatrix", false},
    {500, 18, offsetof(SkyState, AuxMatrixQ15), "AuxMatrixQ15", false},
    {518, 72, offsetof(SkyState, AuxMatrix), "AuxMatrix", false},
    {590, 72, offsetof(SkyState, CameraMatrix), "CameraMatrix", false},
    {662, 2, offsetof(SkyState, LockState), "LockState", false},
    {664, 2, offsetof(SkyState, LockedObjectType), "LockedObjectType", false},
    {666, 2, offsetof(SkyState, LockedObjectNumber), "LockedObjectNumber", false},
    {668, 256, offsetof(SkyState, ObjectPartText), "ObjectPartText", true},
    {924, 4, offsetof(SkyState, Server.JDDay), "JDDay", false},
    {928, 8, offsetof(SkyState, Server.JDFraction), "JDFraction", false},
    {936, 4, offsetof(SkyState, Server.EpochDay), "EpochDay", false},
    {940, 8, offsetof(SkyState, Server.EpochFraction), "EpochFraction", false},
    {948, 24, offsetof(SkyState, Server.ObserverVector), "ObserverVector", false},
    {972, 8, offsetof(SkyState, Server.Latitude), "Latitude", false},
    {980, 8, offsetof(SkyState, Server.Longitude), "Longitude", false},
    {988, 8, offsetof(SkyState, Server.Height), "Height", false},
    {996, 2, offsetof(SkyState, Server.CentreType), "CentreType", false},
    {998, 2, offsetof(SkyState, Server.CentreObject), "CentreObject", false},
    {1000, 92, offsetof(SkyState, Server.ComputeFlags), "ComputeFlags", false},
    {1092, 92, offsetof(SkyState, Server.BodyFlags2), "BodyFlags2", false},
    {1184, 2, offsetof(SkyState, Server.HorizonOption0), "HorizonOption0", false},
    {1186, 2, offsetof(SkyState, Server.SurfaceFlag), "SurfaceFlag", false},
    {1188, 2, offsetof(SkyState, Server.HorizonOption2), "HorizonOption2", false},
    {1190, 2, offsetof(SkyState, Server.HorizonOption3), "HorizonOption3", false},
    {1192, 2, offsetof(SkyState, Server.HorizonOption4), "HorizonOption4", false},
    {1194, 2, offsetof(SkyState, Server.HorizonOption5), "HorizonOption5", false},
    {1196, 2, offsetof(SkyState, Server.HorizonOption6), "HorizonOption6", false},
    {1198, 2, offsetof(SkyState, Server.TimeIsET), "TimeIsET", false},
    {1200, 72, offsetof(SkyState, Server.HorizonToPlanetographic), "HorizonToPlanetographic", false},
    {1272, 36, offsetof(SkyState, Server.HorizonToPlanetographicFract), "HorizonToPlanetographicFract", false},
    {1308, 72, offsetof(SkyState, Server.PlanetographicToEquator), "PlanetographicToEquator", false},
    {1380, 36, offsetof(SkyState, Server.PlanetographicToEquatorFract), "PlanetographicToEquatorFract", false},
    {1416, 72, offsetof(SkyState, Server.NutationMatrix), "NutationMatrix", false},
    {1488, 72, offsetof(SkyState, Server.PrecessionMatrix), "PrecessionMatrix", false},
    {1560, 72, offsetof(SkyState, Server.ReductionMatrix), "ReductionMatrix", false},
    {1632, 36, offsetof(SkyState, Server.ReductionMatrixFract), "ReductionMatrixFract", false},
    {1668, 72, offsetof(SkyState, Server.EquatorToEcliptic), "EquatorToEcliptic", false},
    {1740, 72, offsetof(SkyState, Server.EquatorToGalacticMatrix), "EquatorToGalacticMatrix", false},
    {1812, 24, offsetof(SkyState, Server.ReductionScalars), "ReductionScalars", false},
};
// Begins at 666 because the 664 bytes before the lock word are compared in one block by the
// version 1 test. Three fields are left out since they do not arrive as they stand: the lock word
// at 664, the centre object at 770, from which the centre type is also derived, and
// HorizonOption5, a single byte at 966. There is no galactic matrix either: ReductionScalars
// follows EquatorToEcliptic directly, 1441 + 72 = 1513.
const std::vector<FieldRow> kObjectV1Fields = {
    {666, 32, offsetof(SkyState, ObjectPartText), "ObjectPartText", true},
    {698, 4, offsetof(SkyState, Server.JDDay), "JDDay", false},
    {702, 8, offsetof(SkyState, Server.JDFraction), "JDFraction", false},
    {710, 4, offsetof(SkyState, Server.EpochDay), "EpochDay", false},
    {714, 8, offsetof(SkyState, Server.EpochFraction), "EpochFraction", false},
    {722, 24, offsetof(SkyState, Server.ObserverVector), "ObserverVector", false},
    {746, 8, offsetof(SkyState, Server.Latitude), "Latitude", false},
    {754, 8, offsetof(SkyState, Server.Longitude), "Longitude", false},
    {762, 8, offsetof(SkyState, Server.Height), "Height", false},
    {772, 92, offsetof(SkyState, Server.ComputeFlags), "ComputeFlags", false},
    {864, 92, offsetof(SkyState, Server.BodyFlags2), "BodyFlags2", false},
    {956, 2, offsetof(SkyState, Server.HorizonOption0), "HorizonOption0", false},
    {958, 2, offsetof(SkyState, Server.SurfaceFlag), "SurfaceFlag", false},
    {960, 2, offsetof(SkyState, Server.HorizonOption2), "HorizonOption2", false},
    {962, 2, offsetof(SkyState, Server.HorizonOption3), "HorizonOption3", false},
    {964, 2, offsetof(SkyState, Server.HorizonOption4), "HorizonOption4", false},
    {967, 2, offsetof(SkyState, Server.HorizonOption6), "HorizonOption6", false},
    {971, 2, offsetof(SkyState, Server.TimeIsET), "TimeIsET", false},
    {973, 72, offsetof(SkyState, Server.HorizonToPlanetographic), "HorizonToPlanetographic", false},
    {1045, 36, offsetof(SkyState, Server.HorizonToPlanetographicFract), "HorizonToPlanetographicFract", false},
    {1081, 72, offsetof(SkyState, Server.PlanetographicToEquator), "PlanetographicToEquator", false},
    {1153, 36, offsetof(SkyState, Server.PlanetographicToEquatorFract), "PlanetographicToEquatorFract", false},
    {1189, 72, offsetof(SkyState, Server.NutationMatrix), "NutationMatrix", false},
    {1261, 72, offsetof(SkyState, Server.PrecessionMatrix), "PrecessionMatrix", false},
    {1333, 72, offsetof(SkyState, Server.ReductionMatrix), "ReductionMatrix", false},
    {1405, 36, offsetof(SkyState, Server.ReductionMatrixFract), "ReductionMatrixFract", false},
    {1441, 72, offsetof(SkyState, Server.EquatorToEcliptic), "EquatorToEcliptic", false},
    {1513, 24, offsetof(SkyState, Server.ReductionScalars), "ReductionScalars", false},
};

// Each size is the end of the last row of its table: 437 + 1 = 438, 1154 + 8 = 1162, 1513 + 24 =
// 1537 and 1812 + 24 = 1836. A row added at the end needs the size raised with it, or Pattern
// writes past the string.
constexpr size_t kViewV1 = 438, kViewV2 = 1162, kObjectV1 = 1537, kObjectV2 = 1836;

// Distinct bytes for every row; the text rows hold characters without a terminator.
std::string Pattern(const std::vector<FieldRow>& rows, size_t size) {
    // Bytes that no row covers stay zero, so a builder or a test has to put any value it needs
    // there.
    std::string part(size, '\0');
    // The value for row k, byte i lies between 1 and 253, so a covered byte outside the text is
    // never zero and a field left unread in zeroed memory shows up. Row 0 starts 2, 5, 8 and row 1
    // starts 9, 12, 15. Since 7 has no factor in common with 253, first bytes repeat only after
    // 253 rows, more than any table here has, so two fields that were exchanged do not compare
    // equal.
    for (size_t k = 0; k < rows.size(); ++k)
        for (size_t i = 0; i < rows[k].size; ++i)
            part[rows[k].file + i] = static_cast<char>(rows[k].text ? 'A' + (i % 26) : (k * 7 + i * 3 + 1) % 253 + 1);
    // On a little-endian machine no double made this way is a NaN: its top byte is 3 above the one
    // below it, modulo 253, so 0x7F stands over 0x7C and the exponent is 0x7F7, short of 0x7FF.
    // The later EXPECT_EQ checks on latitude and time zone need this, as a NaN is unequal to
    // itself.
    return part;
}

// Writes sizeof(T) bytes, so T must be the width of the field in the file: a plain int literal
// without the explicit type would overwrite the two or three bytes after a shorter field. The
// caller keeps offset + sizeof(T) within the part; nothing checks it.
template <typename T>
void Put(std::string& part, size_t offset, T value) {
    // The parts are packed and offsets such as 31 or 1187 may be odd, so the value is copied
    // bytewise instead of being stored through a cast pointer.
    std::memcpy(part.data() + offset, &value, sizeof value);
}

// Six bytes: the magic, the version (0x100 or 0x200 are the ones accepted) and the kind. Kind 0 is
// followed by a view part, kind 1 by an object part and kind 2 by an object part and then a view
// part.
std::string Header(uint16_t version, uint16_t kind) {
    std::string h(6, '\0');
    // 0x51 | 0x4E00 gives 0x4E51, which a little-endian machine stores as the letters Q and N in
    // that order.
    Put<uint16_t>(h, 0, 'Q' | ('N' << 8));
    Put<uint16_t>(h, 2, version);
    Put<uint16_t>(h, 4, kind);
    return h;
}

// A linear search by exact name, used so that the tests need not repeat file offsets. In the
// version 1 view table the split arrays carry their index in the name, so "BodySizeFactor" alone
// would not be found there.
const FieldRow& Row(const std::vector<FieldRow>& rows, const std::string& name) {
    for (const FieldRow& r : rows)
        if (name == r.name) return r;
    // Marks the test as failed but does not stop it; the first row is returned just to give the
    // caller a valid reference, so the table must not be empty.
    ADD_FAILURE() << "no row " << name;
    return rows[0];
}

// Gives each test a started library and a folder of its own, plus one builder for each of the four
// parts. A builder returns a part that the reader accepts once the matching header is put before
// it, so a test can spoil a single field and know what caused a refusal.
class ViewSettings : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        // The base fixture comes first, since Start and the host's folder list are used right
        // after it.
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        // Named after the running test, so two tests do not find each other's files.
        folder_ = sky_test::MakeDataFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Put in front of the folders that the base fixture has set up, which stay in the list.
        sky_host::TheHost().folders.insert(sky_host::TheHost().folders.begin(), folder_);
    }
    void TearDown() override {
        // The reverse of SetUp: the base fixture goes down while the folder still exists.
        SkyLibrary::TearDown();
        std::filesystem::remove_all(folder_);
    }
    // Returns the reader's own result, 1 for a file taken and 0 for a refused one. The same name
    // is used at each call, so a test that loops over many inputs needs no cleaning up between
    // them.
    int Read(const std::string& bytes) {
        const std::string path = folder_ + "/VIEW.SET";
        sky_test::WriteFile(path, bytes);
        // The path is given in full, so finding this file does not depend on the host's folder
        // list.
        return ReadViewSettingsFile(path.c_str());
    }
    // Parts whose ranged fields are in range: the observer free, no lock, no motion.
    std::string ViewV2() {
        std::string p = Pattern(kViewV2Fields, kViewV2);
        // The pattern would put 72 here (row 10: 70 + 1 + 1), and a mode of 8 is already refused.
        // MotionCentre may keep its 79, as it is accepted when the mode is 0.
        Put<uint8_t>(p, Row(kViewV2Fields, "MotionMode").file, 0);
        // Type 5 lets ViewCentreObject keep its pattern value, which would be out of range as the
        // number of a body.
        Put<uint16_t>(p, Row(kViewV2Fields, "ViewCentreType").file, 5);
        // A nonzero value here makes the reader fetch the user object named by UserObjectNumber,
        // which the pattern fills with a number that has no file.
        Put<uint16_t>(p, Row(kViewV2Fields, "IntegrationRunning").file, 0);
        return p;
    }
    std::string ObjectV2() {
        std::string p = Pattern(kObjectV2Fields, kObjectV2);
        // As in the view part, type 5 keeps the patterned CentreObject from being held to the
        // range of the bodies.
        Put<int16_t>(p, Row(kObjectV2Fields, "CentreType").file, 5);
        // The type decides what the number may be: the refusal test shows that type 5 is refused,
        // and so is number 46 under type 0. LockState keeps its pattern value.
        Put<uint16_t>(p, Row(kObjectV2Fields, "LockedObjectType").file, 0);
        Put<uint16_t>(p, Row(kObjectV2Fields, "LockedObjectNumber").file, 7);
        return p;
    }
    std::string ObjectV1() {
        std::string p = Pattern(kObjectV1Fields, kObjectV1);
        // The centre object, which has no row. Object 3 makes the reader derive centre type 0, as
        // the loop in the version 1 object test shows.
        Put<int16_t>(p, 770, 3);
        // The single lock word of version 1. From 7 the reader is expected to make
        // LockedObjectType 0 and LockedObjectNumber 7.
        Put<uint16_t>(p, 664, 7);
        return p;
    }
    std::string ViewV1() {
        std::string p = Pattern(kViewV1Fields, kViewV1);
        // The mode would be 58 from the pattern (row 8: 56 + 1 + 1). This part has no observer and
        // no user object, so nothing else needs to be brought into range.
        Put<uint8_t>(p, Row(kViewV1Fields, "MotionMode").file, 0);
        return p;
    }
    std::string folder_;
};

// The state pointer must be the base from which the table's offsets count: the View member for the
// two view tables, the whole record for the two object tables. Rows for which skip returns true
// are left to the caller. Failures are not fatal, so one run names every field that went wrong.
void ExpectRows(const std::vector<FieldRow>& rows, const std::string& part, const uint8_t* state,
                const std::function<bool(const FieldRow&)>& skip = nullptr) {
    for (const FieldRow& r : rows) {
        // The default is an empty function, which tests false and must not be called.
        if (skip && skip(r)) continue;
        if (r.text) {
            // The last character of the field gives way to the terminator: 255 letters are
            // expected of 256 and 31 of 32.
            const std::string expected = part.substr(r.file, r.size - 1);
            // Built up to the first zero, so a field the reader had left unterminated would give a
            // longer string and fail.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(state + r.state)), expected) << r.name;
        } else {
            // Raw bytes, because the fields are packed and of many types, and because a
            // floating-point value must arrive with the same bits and not just be equal.
            EXPECT_EQ(std::memcmp(state + r.state, part.data() + r.file, r.size), 0) << r.name;
        }
    }
}

TEST_F(ViewSettings, EveryFieldOfAVersion2ViewPart) {
    const std::string part = ViewV2();
    // Read before the file is loaded, since the test has to show that the state's own tag
    // survives.
    const uint32_t tag = Sky->View.ViewTag;
    ASSERT_EQ(Read(Header(0x200, 0) + part), 1);
    // Both tag rows are skipped because the tags do not land under their own names: the file's
    // ViewTag, bytes 4 to 7, goes to ViewTagLoaded, while the ViewTag of the state stays.
    ExpectRows(kViewV2Fields, part, reinterpret_cast<const uint8_t*>(&Sky->View), [](const FieldRow& r) {
        return std::strcmp(r.name, "ViewTagLoaded") == 0 || std::strcmp(r.name, "ViewTag") == 0;
    });
    // The unary plus makes a copy of the packed member. EXPECT_EQ takes its arguments by
    // reference, and a reference cannot be bound to a packed field; the plus also turns one-byte
    // fields into int, so a failure prints a number.
    EXPECT_EQ(+Sky->View.ViewTag, tag) << "kept";
    EXPECT_EQ(std::memcmp(&Sky->View.ViewTagLoaded, part.data() + 4, 4), 0) << "the file's tag";
    // The view's observer becomes the live one.
    const ServerSettings& s = Sky->Server;
    // Three doubles compared as 24 bytes, without forming a double pointer into the packed record.
    EXPECT_EQ(std::memcmp(s.ObserverVector, Sky->View.ViewObserverVector, 24), 0);
    EXPECT_EQ(+s.Latitude, +Sky->View.ViewLatitude);
    EXPECT_EQ(+s.Longitude, +Sky->View.ViewLongitude);
    EXPECT_EQ(+s.Height, +Sky->View.ViewHeight);
    EXPECT_EQ(+s.CentreType, 5);
    // The cast puts both sides in signed 16 bits, so a pattern value with its top bit set compares
    // by its bits.
    EXPECT_EQ(+s.CentreObject, static_cast<int16_t>(Sky->View.ViewCentreObject));
    EXPECT_EQ(+Sky->TimeZone, +Sky->View.ViewTimeZone);
    EXPECT_EQ(+Sky->TimeZoneFixed, +Sky->View.ViewTimeZoneFixed);
    // Taking a view must also ask for a new picture. The flag lies in the state record, so the
    // snapshot in the refusal test covers it too.
    EXPECT_EQ(+Sky->Flags.RedrawNeeded, 1);
}

TEST_F(ViewSettings, EveryFieldOfAVersion2ObjectPart) {
    const std::string part = ObjectV2();
    ASSERT_EQ(Read(Header(0x200, 1) + part), 1);
    // The frame matrices are made again for the file's instant and observer.
    ServerSettings derived = Sky->Server;
    // Takes an output that is not looked at here; the matrices of interest are those written into
    // the copy of the server settings.
    double scratch[9];
    // Repeats the computation on a copy, with the angles and the instant that were just read, so
    // what the reader left in Sky can be compared with it bit for bit.
    InitTransformationMatrix(Sky->CentreAzimuth, Sky->CentreAltitude, scratch, &derived);
    const size_t server = offsetof(SkyState, Server);
    // True for a row that lies among the frame matrices and whose state bytes equal the recomputed
    // copy; ExpectRows then skips it. A row in that range that differs from the copy is still
    // compared, and must match the file. The range ends after the 72 bytes of RNBMatrix and the 24
    // that follow. Row offsets count from SkyState and the copy is of Server alone, hence the
    // subtraction.
    auto made = [&](const FieldRow& r) {
        return r.state >= offsetof(SkyState, Server.HorizonToPlanetographic) &&
               r.state < offsetof(SkyState, Server.RNBMatrix) + 72 + 24 &&
               std::memcmp(reinterpret_cast<const uint8_t*>(&derived) + (r.state - server),
                           reinterpret_cast<const uint8_t*>(Sky) + r.state, r.size) == 0;
    };
    ExpectRows(kObjectV2Fields, part, reinterpret_cast<const uint8_t*>(Sky), made);
    static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The part has no bytes for this matrix, so it has to come out as the exact identity and not
    // keep an earlier value.
    EXPECT_EQ(std::memcmp(Sky->Server.RNBMatrix, identity, sizeof identity), 0);
}

TEST_F(ViewSettings, EveryFieldOfAVersion1ObjectPart) {
    const std::string part = ObjectV1();
    ASSERT_EQ(Read(Header(0x100, 1) + part), 1);
    // No skip here, unlike version 2: the frame matrices of the older part are expected just as
    // the file has them.
    ExpectRows(kObjectV1Fields, part, reinterpret_cast<const uint8_t*>(Sky));
    // Version 1 begins with the same packed layout as the state record, up to and including
    // LockState, so one comparison serves for the centre, the zoom and the view matrices.
    EXPECT_EQ(std::memcmp(Sky, part.data(), offsetof(SkyState, LockState) + 2), 0) << "the first 664 bytes";
    EXPECT_EQ(+Sky->LockedObjectNumber, 7);
    EXPECT_EQ(+Sky->LockedObjectType, 0);
    // One byte in the file, two in the state. The cast to int8_t fixes the sign whatever the
    // signedness of char: a byte of 0xFE would have to arrive as -2.
    EXPECT_EQ(+Sky->Server.HorizonOption5, static_cast<int8_t>(part[966])) << "widened with its sign";
    double galactic[9];
    EquatorToGalactic(Sky->Server.JDDay, Sky->Server.JDFraction, galactic);
    // An exact comparison is fair, since the reader is expected to call the same function with the
    // same date, which is itself read from the file.
    EXPECT_EQ(std::memcmp(Sky->Server.EquatorToGalacticMatrix, galactic, sizeof galactic), 0);
    // The centre type from the centre object.
    for (const auto& [object, type] : std::vector<std::pair<int16_t, int16_t>>{{0, 5}, {11, 0}, {12, 1}, {3, 0}}) {
        // Each case starts from the unchanged part, so only the centre object differs. Object 0
        // gives the free type 5, objects 3 and 11 give type 0, and 12 is the first tried that
        // gives type 1.
        std::string p = part;
        Put<int16_t>(p, 770, object);
        ASSERT_EQ(Read(Header(0x100, 1) + p), 1) << object;
        EXPECT_EQ(+Sky->Server.CentreType, type) << object;
    }
}

TEST_F(ViewSettings, EveryFieldOfAVersion1ViewPartAndItsDerivations) {
    std::string part = ViewV1();
    // The bytes at 107 and 108 hold the two deep-sky magnitude limits on the older scale, 20 above
    // the newer one. Both values are below 20, so the subtraction must wrap in a byte.
    Put<uint8_t>(part, 107, 10);
    Put<uint8_t>(part, 108, 3);
    // Neither 0 nor 1, while ShowSatellites is expected to be 1: the word is not simply copied.
    Put<uint16_t>(part, 162, 0x0102);  // the satellite switch
    Put<uint16_t>(part, 166, 2);       // planet label mode
    // A single word stands for all the sizes that have no entry of their own: the 35 bodies with
    // index 11 to 45 and the 35 satellites.
    Put<uint16_t>(part, 192, 77);      // size factor of bodies 12 on and of the satellites
    // The pattern leaves no zero in the 46 image levels, which would show the satellites of every
    // planet. They are cleared so that two planets can be switched on alone. It has to be done in
    // the part itself, as ExpectRows compares these bytes as well.
    std::memset(part.data() + 112, 0, 46);
    Put<uint8_t>(part, 112 + 4, 1);    // Jupiter shown
    Put<uint8_t>(part, 112 + 8, 1);    // Pluto shown
    // The view part as the reset leaves it: the defaults, over what has none.
    SkyViewPart defaults = Sky->View;
    // Must come before the read, which replaces the View that the copy starts from.
    SetDefaultViewPart(&defaults);
    ASSERT_EQ(Read(Header(0x100, 0) + part), 1);
    const SkyViewPart& v = Sky->View;
    ExpectRows(kViewV1Fields, part, reinterpret_cast<const uint8_t*>(&v), [](const FieldRow& r) {
        return std::strcmp(r.name, "ViewTagLoaded") == 0 || std::strcmp(r.name, "ViewTag") == 0;
    });
    EXPECT_EQ(+v.DeepSkyMagCodeMin, 246) << "10 - 20 modulo 256";
    // 3 - 20 = -17, which is 239 modulo 256.
    EXPECT_EQ(+v.DeepSkyMagCodeMax, 239);
    EXPECT_EQ(+v.ShowSatellites, 1);
    for (int k = 0; k < 35; ++k) {
        // Index 2 to 17 are the sixteen satellites that follow Jupiter's switch and 34 is the one
        // that follows Pluto's; the rest belong to bodies whose level was cleared. A shown
        // satellite gets level 2, although its planet's byte is 1.
        const bool shown = (k >= 2 && k <= 17) || k == 34;
        EXPECT_EQ(+v.SatelliteImageLevel[k], shown ? 2 : 0) << k;
        EXPECT_EQ(+v.SatelliteLabel[k], 1) << k;
        EXPECT_EQ(+v.SatelliteSizeFactor[k], 77) << k;
    }
    for (int b = 0; b < 46; ++b) {
        EXPECT_EQ(+v.BodyLabel[b], 1) << b;
        // Index 0 to 10 have their own words in the file and were compared by ExpectRows.
        if (b >= 11) {
            EXPECT_EQ(+v.BodySizeFactor[b], 77) << b;
        }
    }
    EXPECT_EQ(+v.SatelliteLabelMode, 2);
    // The older part has one grid setting and one phase setting for planets and satellites
    // together, so the satellites' fields must repeat the planets'.
    EXPECT_EQ(+v.SatelliteGrid, +v.ShowPlanetGrid);
    EXPECT_EQ(+v.SatellitePhaseMode, +v.PhaseMode);
    // Fields that the older part does not carry keep their defaults.
    EXPECT_EQ(+v.ReferenceFrame, +defaults.ReferenceFrame);
    EXPECT_EQ(+v.ShowEclipticGrid, +defaults.ShowEclipticGrid);
    EXPECT_EQ(+v.ShowEclipticAxes, +defaults.ShowEclipticAxes);
    EXPECT_EQ(std::memcmp(v.CometKindShown, defaults.CometKindShown, sizeof v.CometKindShown), 0);
    // Everything from this field to the end of the view part is newer than version 1: the user
    // object, the special slots, and the view's observer and time zone. One block comparison
    // covers it, so fields added at the end are checked without a change here. v is a reference,
    // so sizeof v is the size of the whole part.
    const size_t from = offsetof(SkyViewPart, IntegrationRunning);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&v) + from, reinterpret_cast<const uint8_t*>(&defaults) + from,
                          sizeof v - from),
              0);
}

TEST_F(ViewSettings, AViewFileKeepsMotionModeAndTheObjectTextEndsInItsField) {
    // Set straight in the state, to stand for a view in motion when the file arrives. The file
    // differs in all three fields: mode 0, centre 79 from the pattern and, set below, projection
    // 1.
    Sky->View.MotionMode = 3;
    Sky->View.MotionCentre = 5;
    Sky->View.Projection = 2;
    std::string view = ViewV2();
    Put<uint8_t>(view, Row(kViewV2Fields, "Projection").file, 1);
    ASSERT_EQ(Read(Header(0x200, 0) + view), 1);
    EXPECT_EQ(+Sky->View.MotionMode, 3);
    EXPECT_EQ(+Sky->View.MotionCentre, 5);
    // The projection is kept together with the motion: the state's 2 stays and the file's 1 is
    // dropped, although the read succeeds.
    EXPECT_EQ(+Sky->View.Projection, 2);
    EXPECT_EQ(Read(Header(0x200, 1) + ObjectV2()), 0) << "an object part while in motion";
    // Ends the motion by hand; the object parts read below would otherwise be refused like the one
    // above.
    Sky->View.MotionMode = 0;
    std::string object = ObjectV2();
    std::memset(object.data() + 668, 'T', 256);  // no terminator
    ASSERT_EQ(Read(Header(0x200, 1) + object), 1);
    // The 256th T gives way to the terminator. Without it the string would run on into the server
    // settings that follow.
    EXPECT_EQ(std::string(Sky->ObjectPartText), std::string(255, 'T'));
    object = ObjectV1();
    // The same rule for the shorter text of version 1: its 32 bytes keep 31 characters, although
    // the field in the state has room for 256.
    std::memset(object.data() + 666, 'U', 32);
    ASSERT_EQ(Read(Header(0x100, 1) + object), 1);
    EXPECT_EQ(std::string(Sky->ObjectPartText), std::string(31, 'U'));
}

TEST_F(ViewSettings, RefusedFilesLeaveTheStateAsItWas) {
    const std::string object = ObjectV2(), view = ViewV2();
    // Takes the part by value, so the good part stays good for the next row, and calls can be
    // nested to change two fields. The type of value sets how many bytes are written, which is why
    // the rows spell out int16_t{6} and not 6.
    auto with = [](std::string part, size_t offset, auto value) {
        Put(part, offset, value);
        return part;
    };
    const size_t centreType = Row(kObjectV2Fields, "CentreType").file, centreObject = Row(kObjectV2Fields, "CentreObject").file;
    const size_t lockType = Row(kObjectV2Fields, "LockedObjectType").file, lockNumber = Row(kObjectV2Fields, "LockedObjectNumber").file;
    const size_t motion = Row(kViewV2Fields, "MotionMode").file, motionCentre = Row(kViewV2Fields, "MotionCentre").file;
    const size_t viewCentre = Row(kViewV2Fields, "ViewCentreType").file;
    // Each row spoils one thing in a file that would otherwise be taken. Body numbers in a lock
    // count from 0, so body 47 is written as 46. In the second truncated file the object part is
    // whole and only the view part after it is short, so the reader may not apply the first part
    // before it has the second. The last row needs both changes: the user object is fetched only
    // when integration is on.
    const std::vector<std::pair<const char*, std::string>> table = {
        {"shorter than its header", Header(0x200, 0).substr(0, 5)},
        {"a wrong magic", "QM" + Header(0x200, 0).substr(2) + view},
        {"kind 3", Header(0x200, 3) + object + view},
        {"version 0x150", Header(0x150, 0) + view},
        {"version 0x201", Header(0x201, 0) + view},
        {"a view part cut short", Header(0x200, 0) + view.substr(0, 1000)},
        {"kind 2 whose view part is cut short", Header(0x200, 2) + object + view.substr(0, 10)},
        {"centre type 6", Header(0x200, 1) + with(object, centreType, int16_t{6})},
        {"centre object 47 on a body", Header(0x200, 1) + with(with(object, centreType, int16_t{0}), centreObject, int16_t{47})},
        {"a negative centre object", Header(0x200, 1) + with(with(object, centreType, int16_t{1}), centreObject, int16_t{-1})},
        {"lock type 5", Header(0x200, 1) + with(object, lockType, uint16_t{5})},
        {"a lock on body 47", Header(0x200, 1) + with(object, lockNumber, uint16_t{46})},
        {"motion mode 8", Header(0x200, 0) + with(view, motion, uint8_t{8})},
        {"motion about body 12", Header(0x200, 0) + with(with(view, motion, uint8_t{2}), motionCentre, uint8_t{12})},
        {"motion about nothing", Header(0x200, 0) + with(with(view, motion, uint8_t{2}), motionCentre, uint8_t{0})},
        {"a view centre type of 9", Header(0x200, 0) + with(view, viewCentre, uint16_t{9})},
        {"a user object that cannot be read",
         Header(0x200, 2) + object +
             with(with(view, Row(kViewV2Fields, "IntegrationRunning").file, uint16_t{1}),
                  Row(kViewV2Fields, "UserObjectNumber").file, uint16_t{9})},
    };
    // A date that no patterned part holds, so an object part that was applied before its refusal
    // would show in the comparison.
    Sky->Server.JDDay = 2460000;
    Sky->Server.JDFraction = 0.125;
    std::vector<uint8_t> before(sizeof(SkyState));
    // The whole record byte for byte, so a flag raised or a matrix made again by a refused read is
    // noticed as well as a changed setting.
    std::memcpy(before.data(), Sky, sizeof(SkyState));
    for (const auto& [what, bytes] : table) {
        EXPECT_EQ(Read(bytes), 0) << what;
        // Compared after each file, so a change is reported with the file that caused it.
        EXPECT_EQ(std::memcmp(before.data(), Sky, sizeof(SkyState)), 0) << what;
    }
    EXPECT_EQ(ReadViewSettingsFile((folder_ + "/MISSING.SET").c_str()), 0);
    EXPECT_EQ(ReadViewSettingsFile(""), 0);
    // The count is of allocations that still succeed: at 0 the first one fails, at 1 the second.
    // The reader is expected to give up cleanly at either.
    AllocationsUntilFailure = 0;
    EXPECT_EQ(Read(Header(0x200, 0) + view), 0) << "no memory for the copy";
    AllocationsUntilFailure = 1;
    EXPECT_EQ(Read(Header(0x200, 0) + view), 0) << "no memory for the part";
    // Turns the failures off again. The checks in between are EXPECT and not ASSERT, so this line
    // is reached even if one of them fails.
    AllocationsUntilFailure = -1;
    // Covers the missing file, the empty name and both failed allocations at once. It must stand
    // before the last read, which does change the state.
    EXPECT_EQ(std::memcmp(before.data(), Sky, sizeof(SkyState)), 0);
    // Shows that the refusals for memory came from the failed allocations and not from the file.
    EXPECT_EQ(Read(Header(0x200, 0) + view), 1) << "the same file whole";
}

}  // namespace
