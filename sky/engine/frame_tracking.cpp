// The instant, the observer at a minor body, and a view locked on a body, before a frame is drawn.
#include <cmath>
#include <cstring>

#include "sky/engine/frame_bodies.h"
#include "sky/solar/solar_system.h"
#include "sky/solar/user_object.h"

namespace sky {

namespace {

constexpr int kBodies = 46;
constexpr uint32_t kStepFactorOffset = 232;  // of the user-object record

// The factor that scales the integration step into the tracking step in automatic mode.
double UserObjectStepFactor() {
    if (!CurrentUserObject.Data || CurrentUserObject.Size < kStepFactorOffset + 8) return 0.0;
    double factor;
    std::memcpy(&factor, static_cast<const uint8_t*>(CurrentUserObject.Data) + kStepFactorOffset, sizeof factor);
    return factor;
}

}  // namespace

void EphemerisInstant(int32_t* day, double* fraction) {
    const ServerSettings& s = Sky->Server;
    *day = s.JDDay;
    *fraction = s.JDFraction + (s.TimeIsET ? 0.0 : ET_UT(s.JDDay, s.JDFraction) / 86400.0);
}

void PlaceObserver(const double observer[3]) {
    ServerSettings& s = Sky->Server;
    double spherical[3];
    std::memcpy(s.ObserverVector, observer, sizeof s.ObserverVector);
    psf(observer, vmod(observer, 3), spherical);
    s.Height = spherical[0];
    s.Longitude = spherical[1];
    s.Latitude = spherical[2];
    Sky->Flags.RedrawNeeded = Sky->Flags.RecomputeNeeded = 1;
}

// Moves the instant by the tracking step, in the direction of the multiplier's sign.
//   reads   TimeTracking, TrackingStep (days), TrackingMultiplier; in automatic mode with a
//           running integration the integration's step (days) and the record's step factor
//   writes  JDDay, JDFraction (UT), TrackingStep in automatic mode, both frame flags
// Calls adjust_JD.
void AdvanceTrackingTime() {
    SkyViewPart& v = Sky->View;
    if (!v.TimeTracking) return;
    Sky->Flags.RedrawNeeded = Sky->Flags.RecomputeNeeded = 1;
    const int16_t multiplier = Sky->Flags.TrackingMultiplier;
    if (v.IntegrationRunning && v.AutomaticMode && IntegrationRecord)
        v.TrackingStep = std::fabs(static_cast<const IntegrationData*>(IntegrationRecord)->step) * multiplier *
                         UserObjectStepFactor();
    ServerSettings& s = Sky->Server;
    int32_t day = s.JDDay;
    double fraction = s.JDFraction + std::fabs(v.TrackingStep) * multiplier;
    adjust_JD(&day, &fraction);
    s.JDDay = day;
    s.JDFraction = fraction;
}

// Puts the observer at the current asteroid or comet.
//   reads   CentreElements (Kepler elements about the Sun, ecliptic and equinox of J2000), the
//           date (UT unless TimeIsET)
//   writes  ObserverVector (au, heliocentric, ecliptic of date), Latitude, Longitude (radians),
//           Height (au), both frame flags
// Calls kepler, nutation, precession and EquatorToEcliptical.
void ObserverAtMinorBody() {
    int32_t day;
    double fraction;
    EphemerisInstant(&day, &fraction);
    KeplerElements k;
    k.axis = CentreElements.values[0];
    k.e = CentreElements.values[1];
    k.i = CentreElements.values[2];
    k.node = CentreElements.values[3];
    k.peri = CentreElements.values[4];
    k.n = CentreElements.values[5];
    k.M0 = CentreElements.values[6];
    k.epochDay = CentreElements.epochDay;
    k.epochFraction = CentreElements.epochFraction;
    double position[3], velocity[3];
    kepler(0, GetPlanetGravity(10), day, fraction, k, position, velocity);
    double N[9], mean, dEpsilon, dPsi, E[9], P[9], zeta, z, theta;
    nutation(day, fraction, N, &mean, &dEpsilon, &dPsi);
    EquatorToEcliptical(mean + dEpsilon, E);
    precession(2451545, 0.0, day, fraction, P, &zeta, &z, &theta);
    static const double M[9] = {1, 0, 0, 0, 0.917482131687, -0.397776995356, 0, 0.397776995356, 0.917482131687};
    double PM[9], EPM[9], observer[3];
    mprod(P, M, PM, 3, 3, 3);
    mprod(E, PM, EPM, 3, 3, 3);
    mprod(EPM, position, observer, 3, 3, 1);
    PlaceObserver(observer);
}

// Centres the view on the locked body or user object. A lock number that names no body follows
// nothing; the asteroids and comets are followed by their own layers.
void TrackLockedObject() {
    SkyState& sky = *Sky;
    if (sky.LockedObjectNumber == 0xFFFF) return;
    ServerSettings& s = sky.Server;
    double ra, dec;
    if (sky.LockedObjectType == 4) {
        if (!UserObjectPlace(&ra, &dec)) return;
    } else if (sky.LockedObjectType == 2 || sky.LockedObjectType == 3) {
        const int16_t type = static_cast<int16_t>(sky.LockedObjectType);
        if (!ReadObjectDescription(type, static_cast<int16_t>(sky.LockedObjectNumber))) return;
        MemBlock& buffer = type == 2 ? AsteroidDescBuffer : CometDescBuffer;
        ServerResult result{};
        asteroids_server(type, s, static_cast<const ::OrbitalElements*>(buffer.Data), &result);
        ra = result.rightAscension;
        dec = result.declination;
    } else {
        if (sky.LockedObjectType > 1 || sky.LockedObjectNumber >= kBodies) return;
        const int index = sky.LockedObjectNumber;
        std::memset(s.ComputeFlags, 0, sizeof s.ComputeFlags);
        s.ComputeFlags[index] = 1;
        PrepareBodies();
        ra = PlanetsCoords[index].rightAscension;
        dec = PlanetsCoords[index].declination;
    }
    if (sky.View.Projection == 1) {
        double h[9], b[9], screen[9], azimuth, altitude;
        std::memcpy(h, s.HorizonToPlanetographic, sizeof h);
        std::memcpy(b, s.PlanetographicToEquator, sizeof b);
        std::memcpy(screen, sky.ScreenMatrix, sizeof screen);
        FromRAToAzm(0, h, b, screen, ra, dec, &azimuth, &altitude);
        sky.CentreAzimuth = azimuth;
        sky.CentreAltitude = altitude;
    } else {
        sky.CentreRA = ra;
        sky.CentreDec = dec;
    }
}

}  // namespace sky
