// Shared by the eclipse services: the double element set, the reference elements that the last
// solar search leaves for the eclipse path and the local circumstances, and small helpers.
#pragma once

#include <cstdint>

#include "ephemeris/EPHEM32.h"

namespace ephemeris {

struct Besselian {
    double x, y, sinD, cosD, mu, l1, l2, tanF1, tanF2;
};

// BesselianElements with a result: false, with errNoMemory reported and *out untouched, when
// the work block cannot be allocated. Instant in ephemeris time.
bool ComputeBesselian(int32_t day, double fraction, Besselian* out);

// Elements of the first contact with their rates per minute, from the last successful solar
// search; an element at a later instant is its value plus its rate times the whole minutes.
struct EclipseReferenceElements {
    Fract rateX, rateY, rateSinD, rateCosD, rateMu, rateL2, rateL1;
    Fract refX, refY, refSinD, refCosD;
    Fixed refMu;
    Fract refL2, refL1;
    Fract tanF1, tanF2;
};
extern EclipseReferenceElements EclipseReference;
// Radians the Earth turns during ET - UT of the eclipse path's eclipse.
extern double eclipseRotation;

// Which eclipse EclipseReference belongs to: the first contact in ephemeris time (the reference
// instant) and as the search wrote it into its record (universal time). known is false until a
// solar search succeeds.
struct EclipseReferenceKey {
    bool known;
    int32_t day;
    double fraction;
    SplitJD recordFirstContact;
};
extern EclipseReferenceKey gEclipseKey;

// Whether a record's first contact is the one of the reference elements.
bool IsReferenceEclipse(const SolarEclipse& eclipse);

constexpr double kEarthTurnPerDay = 6.3176504213664;  // radians of rotation per day
constexpr double kEclipseFlattening = 1.006739501819473;  // 1 / (1 - f)^2, f = 1 / 298.257

// An instant of ephemeris time (Julian date) in universal time, 0 <= fraction < 1.
SplitJD ToUniversal(double julian, double deltaT);

// Normalises an angle to (-pi, pi].
double SignedAngle(double angle);

}  // namespace ephemeris
