// The record that the host makes of its space station on its first synchronisation.
#pragma once

#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "sky/solar/user_object.h"

namespace sky_test {

// The host's record of its station at the epoch (dynamical time).
inline sky::UserObjectRecord StationRecord(int32_t day, double fraction) {
    sky::UserObjectRecord r{};
    std::strcpy(r.Name, "Space station");
    r.ObjectType = 6;
    r.Reserved82 = 1;
    r.Number = 1;
    r.CentralBody = 3;
    r.Frame = 1;
    r.ElementType = 0;
    r.SixthKind = 1;
    r.DistanceUnit = 1;
    r.AngleUnit = 1;
    r.Reserved128 = 2;
    r.Equinox = 2451545.0;
    r.ValidFrom = 2447892.5;
    r.ValidTo = 2458850.0;
    r.Distance = GetPlanetRadius(2) + 800.0;
    r.Inclination = 0.7853981633974475;
    r.EpochDay = day;
    r.EpochFraction = fraction;
    r.StepFactor = 1.0;
    r.FieldBody = 3;
    r.FieldDegree = 4;
    r.FieldOrder = 4;
    return r;
}

}  // namespace sky_test
