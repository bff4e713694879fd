// The bodies a frame needs, and the per-frame terms of the star corrections drawn from them.
#pragma once

#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

constexpr int kBodyTableSize = 66;  // the 46 bodies (BodyNumber - 1), then the special-object slots
constexpr int kSunIndex = 10, kMoonIndex = 9, kEarthIndex = 2;
constexpr double kKmPerAu = 149597870.66;  // the astronomical unit as the body data take it
extern ServerResult PlanetsCoords[kBodyTableSize];
// Where the body layer drew each entry of the body table.
extern ScreenCoordRecord ScrPlnCrd[kBodyTableSize];

void PrepareFrameBodies();
void FrameStarTerms();
void AdvanceTrackingTime();
void ObserverAtMinorBody();
// The frame's instant in the time scale of the theories (dynamical time unless TimeIsET).
void EphemerisInstant(int32_t* day, double* fraction);
// ObserverVector (au, heliocentric, ecliptic of date) with Latitude, Longitude, Height from it.
void PlaceObserver(const double observer[3]);
void TrackLockedObject();

// The user object's integration record (an IntegrationData of EPHEM32), made at start-up.
extern void* IntegrationRecord;

}  // namespace sky
