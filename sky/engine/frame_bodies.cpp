// Bodies of a frame and the star-correction terms.
#include "sky/engine/frame_bodies.h"

#include <cmath>
#include <cstring>

#include "sky/engine/projection.h"
#include "sky/solar/solar_system.h"

namespace sky {

// Chooses the bodies a frame has to compute, has them computed into PlanetsCoords, and derives
// from that table the Sun vector and observer velocity for the star corrections.
// PrepareFrameBodies sets the flags and runs PrepareBodies before FrameStarTerms, because the
// latter reads the fresh entries. Without RecomputeNeeded the flags, the table and the terms all
// stay as they were.
ServerResult PlanetsCoords[kBodyTableSize] = {};
ScreenCoordRecord ScrPlnCrd[kBodyTableSize] = {};

namespace {

bool OnBody() {
    const ServerSettings& s = Sky->Server;
    return (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0;
}

int16_t Truncate16(double value) {
    // The negated test also catches a value that is not a number, and both bounds come before the
    // cast because converting an out-of-range double is undefined.
    if (!(value > -32768.0)) return -32768;
    if (value >= 32767.0) return 32767;
    return static_cast<int16_t>(value);
}

}  // namespace

void PrepareFrameBodies() {
    if (!Sky->Flags.RecomputeNeeded) return;
    ServerSettings& s = Sky->Server;
    const SkyViewPart& v = Sky->View;
    for (int i = 0; i < 46; ++i) {
        const bool lockedOnIt = Sky->LockedObjectType == 0 && Sky->LockedObjectNumber == i;
        s.ComputeFlags[i] = v.ShowPlanets && v.BodyImageLevel[i] && !lockedOnIt ? 1 : 0;
        s.BodyFlags2[i] = 0;
    }
    // Set after the loop, so the Sun is computed even with planets hidden or the view locked on
    // it.
    s.ComputeFlags[kSunIndex] = s.BodyFlags2[kSunIndex] = 1;
    // A centre object that names no planet, the Moon or the Sun flags nothing of its own.
    if (OnBody() && s.CentreObject >= 1 && s.CentreObject <= 10) {
        s.ComputeFlags[s.CentreObject - 1] = s.BodyFlags2[s.CentreObject - 1] = 1;
        // FrameStarTerms adds the Earth's velocity to the Moon's, so a centre on the Moon needs
        // both entries.
        if (s.CentreObject == 10) s.ComputeFlags[kEarthIndex] = s.BodyFlags2[kEarthIndex] = 1;
    }
    PrepareBodies();
    FrameStarTerms();
}

void FrameStarTerms() {
    const ServerSettings& s = Sky->Server;
    for (int k = 0; k < 3; ++k) SunVectorQ8[k] = Truncate16(256.0 * PlanetsCoords[kSunIndex].apparentVector[k]);
    if (!OnBody()) return;
    constexpr double kToLightFraction = kKmPerAu / 86340.862423 / 300000.0 * 32767.0;
    for (int k = 0; k < 3; ++k) {
        double velocity = 0;
        if (s.CentreObject >= 1 && s.CentreObject < 10) velocity = PlanetsCoords[s.CentreObject - 1].velocityVector[k];
        else if (s.CentreObject == 10)
            velocity = PlanetsCoords[kMoonIndex].velocityVector[k] + PlanetsCoords[kEarthIndex].velocityVector[k];
        ObserverVelocityQ15[k] = Truncate16(velocity * kToLightFraction);
    }
    StarEpochEights = Truncate16((s.JDDay - 2451545.0) / 365.25 / 8.0);
}

}  // namespace sky
