// Day, night or twilight for an observer standing on a body, from the Sun's altitude in the
// observer's horizon (drawing precision).
#include <cstring>

#include "ephemeris/services/server_common.h"

using namespace ephemeris;

namespace {

constexpr double kSunStandardAltitude = -0.014543828656868735;  // -50'
constexpr double kTwilightAltitude = -0.314159265358979;         // -18 degrees

}  // namespace

extern "C" {

// Part of the day at the settings' instant and place.
//   settings  instant (UT), centre type and object, the matrices of InitTransformationMatrix
//   returns   0 evening twilight, 1 night, 2 day (also off a body, on the Sun, or when the
//             work block cannot be had), 3 dawn; on Venus and Pluto, which turn backwards,
//             the two twilights change places
// Calls planets_server_screen and FromRAToAzmScreen.
int16_t WhichPartOfDay(ServerSettings settings) {
    if ((settings.CentreType != 0 && settings.CentreType != 1) || settings.CentreObject == 11) return 2;
    WorkTable work;
    if (!work.get()) return 2;
    settings.HorizonOption0 = 0;
    settings.SurfaceFlag = 1;
    settings.HorizonOption2 = 1;
    settings.HorizonOption3 = 1;
    settings.HorizonOption4 = 0;
    settings.HorizonOption5 = 0;
    settings.HorizonOption6 = 0;
    settings.TimeIsET = 0;
    std::memset(settings.ComputeFlags, 0, sizeof settings.ComputeFlags);
    std::memset(settings.BodyFlags2, 0, sizeof settings.BodyFlags2);
    settings.ComputeFlags[10] = 1;
    planets_server_screen(settings, work.get());
    Fract H[9], B[9];
    std::memcpy(H, settings.HorizonToPlanetographicFract, sizeof H);
    std::memcpy(B, settings.PlanetographicToEquatorFract, sizeof B);
    const ServerResult& sun = work.Record(11);
    Fixed azimuthFixed, altitudeFixed;
    FromRAToAzmScreen(H, B, DoubleToFixed(sun.rightAscension), DoubleToFixed(sun.declination), &azimuthFixed,
                      &altitudeFixed);
    const double azimuth = FixedToDouble(azimuthFixed), altitude = FixedToDouble(altitudeFixed);
    if (altitude >= kSunStandardAltitude) return 2;
    if (altitude < kTwilightAltitude) return 1;
    const bool backwards = settings.CentreObject == 2 || settings.CentreObject == 9;
    const bool morning = azimuth > 0 && azimuth <= 3.14159265358979;
    return morning != backwards ? 3 : 0;
}

}  // extern "C"
