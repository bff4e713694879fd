// The motion mode: the observer rides beside a planet, on the line from the Sun, along its path,
// off its orbital plane, or above a point of its surface.
#include <cmath>
#include <cstring>

#include "sky/solar/solar_system.h"

namespace sky {

namespace {

constexpr double kTwoPi = 6.28318530717958, kPi = 3.14159265358979;
constexpr int kSunNumber = 11;
constexpr uint32_t kDiameterOffset = 30;  // f32 km, in a body information record

struct Mode7Memory {
    int16_t mode = -1, centre = -1;
    double longitude = -1000.0, latitude = -1000.0, distance = -1000.0;
    double V[3] = {0, 0, 0}, U[3] = {0, 0, 0};
};
Mode7Memory Memory;

bool ObserverDistance(int centre, double* D) {
    if (!BodyInfo.Data || BodyInfo.Size < static_cast<uint32_t>(centre) * 64) return false;
    float diameter;
    std::memcpy(&diameter, static_cast<const uint8_t*>(BodyInfo.Data) + (centre - 1) * 64 + kDiameterOffset,
                sizeof diameter);
    *D = (diameter / 2.0 + Sky->ViewOffset) / kKmPerAu;
    return true;
}

// The planet's place seen from the Sun: position (au) and velocity (au/day) in the equator of
// the date, and its distance.
void PlanetFromTheSun(int centre, bool withVelocity, bool corrected, ServerResult* table, double p[3], double v[3],
                      double* d) {
    ServerSettings& s = Sky->Server;
    s.CentreObject = kSunNumber;
    s.CentreType = 0;
    std::memset(s.ComputeFlags, 0, sizeof s.ComputeFlags);
    std::memset(s.BodyFlags2, 0, sizeof s.BodyFlags2);
    s.ComputeFlags[centre - 1] = 1;
    if (withVelocity) s.BodyFlags2[centre - 1] = 1;
    s.HorizonOption0 = 0;
    s.SurfaceFlag = 0;
    s.HorizonOption2 = s.HorizonOption3 = corrected ? 1 : 0;
    s.HorizonOption4 = s.HorizonOption5 = s.HorizonOption6 = 0;
    planets_server_screen(s, table);
    const ServerResult& r = table[centre - 1];
    std::memcpy(p, r.apparentVector, 3 * sizeof(double));
    std::memcpy(v, r.velocityVector, 3 * sizeof(double));
    *d = r.distance;
}

void SetObserver(const double P[3]) {
    ServerSettings& s = Sky->Server;
    double e[9], observer[3];
    std::memcpy(e, s.EquatorToEcliptic, sizeof e);
    mprod(e, P, observer, 3, 3, 1);
    std::memcpy(s.ObserverVector, observer, sizeof observer);
    s.CentreObject = 0;
    s.CentreType = 5;
}

void Cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Modes 1 to 6. The Sun has no line of its own: its observer stands off the ecliptic, north in
// the odd modes and south in the even ones.
void BesideThePlanet(int mode, int centre, double D, ServerResult* table) {
    ServerSettings& s = Sky->Server;
    if (centre == kSunNumber) {
        s.CentreObject = kSunNumber;
        s.CentreType = 0;
        const double observer[3] = {0, 0, mode % 2 ? D : -D};
        std::memcpy(s.ObserverVector, observer, sizeof observer);
        s.CentreObject = 0;
        s.CentreType = 5;
        return;
    }
    double p[3], v[3], d, P[3];
    PlanetFromTheSun(centre, mode >= 3, true, table, p, v, &d);
    if (mode <= 2) {
        const double f = (mode == 1 ? d + D : d - D) / d;
        for (int k = 0; k < 3; ++k) P[k] = p[k] * f;
    } else {
        NormalizeVector3(v);
        std::memcpy(table[centre - 1].velocityVector, v, sizeof v);
        double u[3] = {v[0], v[1], v[2]};
        if (mode >= 5) {
            Cross(p, v, u);
            NormalizeVector3(u);
        }
        const double sign = mode == 3 || mode == 5 ? 1.0 : -1.0;
        for (int k = 0; k < 3; ++k) P[k] = p[k] + sign * u[k] * D;
    }
    SetObserver(P);
}

void AboveTheSurface(int centre, double D, bool same, ServerResult* table) {
    SkyState& sky = *Sky;
    ServerSettings& s = sky.Server;
    const double lon = s.Longitude < 0.0 ? s.Longitude + kTwoPi : s.Longitude, lat = s.Latitude;
    s.CentreObject = static_cast<int16_t>(centre);
    s.CentreType = 0;
    double scratch[9], B[9];
    InitTransformationMatrix(0.0, 0.0, scratch, &s);
    std::memcpy(B, s.PlanetographicToEquator, sizeof B);
    const bool recompute = !same || std::fabs(lon - Memory.longitude) >= 1e-6 ||
                           std::fabs(lat - Memory.latitude) >= 1e-6 ||
                           std::fabs(D - Memory.distance) * kKmPerAu >= 0.01;
    double p[3] = {0, 0, 0}, v[3], d, P[3];
    if (recompute) {
        Memory.longitude = lon;
        Memory.latitude = lat;
        Memory.distance = D;
        const double unit[3] = {1.0, s.Longitude, s.Latitude};
        double surface[3], w[3], angles[3], length;
        sfp(unit, surface);
        mprod(B, surface, w, 3, 3, 1);
        for (double& c : w) c = -c;
        psf(w, vmod(w, 3), angles);
        sky.CentreRA = angles[1];
        sky.CentreDec = angles[2];
        if (centre != kSunNumber) PlanetFromTheSun(centre, false, false, table, p, v, &d);
        for (int k = 0; k < 3; ++k) {
            Memory.V[k] = w[k] * D;
            P[k] = p[k] - Memory.V[k];
        }
        norm(Memory.V, Memory.U, 3, &length);
        for (double& c : Memory.U) c = -c;
        SetObserver(P);
    } else {
        if (centre != kSunNumber) PlanetFromTheSun(centre, false, false, table, p, v, &d);
        for (int k = 0; k < 3; ++k) P[k] = p[k] - Memory.V[k];
        SetObserver(P);
        double q[3], angles[3];
        mprod(Memory.U, B, q, 1, 3, 3);
        psf(q, vmod(q, 3), angles);
        Memory.longitude = angles[1];
        Memory.latitude = angles[2];
        Memory.distance = D;
        s.Longitude = angles[1] > kPi ? angles[1] - kTwoPi : angles[1];
        s.Latitude = angles[2];
    }
    sky.LockedObjectNumber = static_cast<uint16_t>(centre - 1);
    sky.LockedObjectType = 0;
}

}  // namespace

void NormalizeVector3(double v[3]) {
    const double squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (!(squared > 0)) return;
    const double length = std::sqrt(squared);
    for (int k = 0; k < 3; ++k) v[k] /= length;
}

// One frame of the motion mode.
//   reads   MotionMode, MotionCentre (BodyNumber 1 to 11), ViewOffset (km), the date, Latitude
//           and Longitude (radians, the point of mode 7), the body's diameter (km)
//   writes  ObserverVector (au, heliocentric, ecliptic of date) with centre type 5, the
//           projection (2), the view centre and the lock in mode 7, RecomputeNeeded
// A motion centre outside 1 to 11 names no body: nothing is done. Calls planets_server_screen.
void SetupMotionMode() {
    SkyState& sky = *Sky;
    SkyViewPart& v = sky.View;
    const int mode = v.MotionMode, centre = v.MotionCentre;
    if (centre < 1 || centre > kSunNumber) return;
    double D;
    if (!ObserverDistance(centre, &D)) return;
    HGLOBAL block = SkyGlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 46 * sizeof(ServerResult));
    if (!block) return;
    auto* table = static_cast<ServerResult*>(GlobalLock(block));
    const bool same = mode == 7 && mode == Memory.mode && centre == Memory.centre;
    Memory.mode = static_cast<int16_t>(mode);
    Memory.centre = static_cast<int16_t>(centre);
    v.Projection = v.PreviousProjection = 2;
    if (mode >= 1 && mode <= 6) BesideThePlanet(mode, centre, D, table);
    else if (mode == 7) AboveTheSurface(centre, D, same, table);
    GlobalUnlock(block);
    GlobalFree(block);
    sky.Flags.RecomputeNeeded = 1;
}

}  // namespace sky
