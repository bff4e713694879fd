// Bodies of a frame and the star-correction terms.
#include "sky/engine/frame_bodies.h"

#include <cmath>
#include <cstring>

#include "sky/engine/projection.h"
#include "sky/engine/sky_maths.h"

namespace sky {

ServerResult PlanetsCoords[kBodyTableSize] = {};
ScreenCoordRecord ScrPlnCrd[kBodyTableSize] = {};

namespace {

constexpr int32_t kJ2000 = 2451545;

bool OnBody() {
    const ServerSettings& s = Sky->Server;
    return (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0;
}

// Until the drawing-precision position server is connected, the frame computes the records it
// reads itself (the Sun's and the observer body's, with the Earth's for an observer on the
// Moon) from the library's ephemeris: the observer-centred vector and the velocity, in the
// equator of the date, and the apparent right ascension and declination.
void ComputeOwnRecords() {
    ServerSettings& s = Sky->Server;
    const double et = s.TimeIsET ? 0.0 : ET_UT(s.JDDay, s.JDFraction) / 86400.0;
    const int32_t day = s.JDDay;
    const double fraction = s.JDFraction + et;
    const Matrix3 toDate = GetReductionMatrix(1, s.CentreType, s.CentreObject, kJ2000, 0.0, s.JDDay, s.JDFraction);
    double helio[kBodyTableSize][3] = {}, velocity[kBodyTableSize][3] = {};
    bool computed[kBodyTableSize] = {};
    // The Sun stands at the origin of the heliocentric places.
    computed[kSunIndex] = true;
    auto compute = [&](int index) {
        if (index < 0 || index > kSunIndex || computed[index]) return;
        PlanetEphemeris(day, fraction, static_cast<BodyNumber>(index + 1), 1, helio[index], velocity[index]);
        computed[index] = true;
    };
    const int observer = OnBody() && s.CentreObject <= 10 ? s.CentreObject - 1 : -1;
    compute(kEarthIndex);
    compute(observer);
    // The observer in the equator of the date: its body's place, or the heliocentric ecliptic
    // place that an observer away from the bodies carries.
    Vector3 observerAt{0, 0, 0};
    if (observer >= 0) {
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = helio[observer][k] + (observer == kMoonIndex ? helio[kEarthIndex][k] : 0.0);  // the Moon's is geocentric
        observerAt = MatVec(toDate, {p[0], p[1], p[2]});
    } else if (!OnBody()) {
        Matrix3 e;
        std::memcpy(e.m, s.EquatorToEcliptic, sizeof e.m);
        observerAt = MatVec(Transpose(e), {s.ObserverVector[0], s.ObserverVector[1], s.ObserverVector[2]});
    }
    for (int index : {kSunIndex, kEarthIndex, observer}) {
        if (index < 0 || !s.ComputeFlags[index]) continue;
        double place[3];
        for (int k = 0; k < 3; ++k) place[k] = helio[index][k] + (index == kMoonIndex ? helio[kEarthIndex][k] : 0.0);
        Vector3 v = MatVec(toDate, {place[0], place[1], place[2]});
        v = {v.x - observerAt.x, v.y - observerAt.y, v.z - observerAt.z};
        const Vector3 w = MatVec(toDate, {velocity[index][0], velocity[index][1], velocity[index][2]});
        ServerResult& r = PlanetsCoords[index];
        r.apparentVector[0] = v.x;
        r.apparentVector[1] = v.y;
        r.apparentVector[2] = v.z;
        r.velocityVector[0] = w.x;
        r.velocityVector[1] = w.y;
        r.velocityVector[2] = w.z;
        r.distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        double ra = 0, dec = 0;
        VectorToAngles(v.x, v.y, v.z, &ra, &dec);
        r.rightAscension = ra;
        r.declination = dec;
    }
}

int16_t Truncate16(double value) {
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
    s.ComputeFlags[kSunIndex] = s.BodyFlags2[kSunIndex] = 1;
    if (OnBody() && s.CentreObject <= 10) {
        s.ComputeFlags[s.CentreObject - 1] = s.BodyFlags2[s.CentreObject - 1] = 1;
        if (s.CentreObject == 10) s.ComputeFlags[kEarthIndex] = s.BodyFlags2[kEarthIndex] = 1;
    }
    ComputeOwnRecords();
    FrameStarTerms();
}

void FrameStarTerms() {
    const ServerSettings& s = Sky->Server;
    for (int k = 0; k < 3; ++k) SunVectorQ8[k] = Truncate16(256.0 * PlanetsCoords[kSunIndex].apparentVector[k]);
    if (!OnBody()) return;
    constexpr double kToLightFraction = 149597870.66 / 86340.862423 / 300000.0 * 32767.0;
    for (int k = 0; k < 3; ++k) {
        double velocity = 0;
        if (s.CentreObject < 10) velocity = PlanetsCoords[s.CentreObject - 1].velocityVector[k];
        else if (s.CentreObject == 10)
            velocity = PlanetsCoords[kMoonIndex].velocityVector[k] + PlanetsCoords[kEarthIndex].velocityVector[k];
        ObserverVelocityQ15[k] = Truncate16(velocity * kToLightFraction);
    }
    StarEpochEights = Truncate16((s.JDDay - 2451545.0) / 365.25 / 8.0);
}

}  // namespace sky
