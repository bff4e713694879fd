// Besselian elements of a solar eclipse from the apparent geocentric Sun and Moon, and the
// state that links the eclipse services.
#include <cmath>
#include <cstring>

#include "ephemeris/core/library_state.h"
#include "ephemeris/services/eclipse_internal.h"
#include "framework/utility.h"

namespace ephemeris {

EclipseReferenceElements EclipseReference;
double eclipseRotation = 0.0;
EclipseReferenceKey gEclipseKey;

namespace {
constexpr double kAuKm = 149597870.66;
constexpr double kTwoPi = 6.28318530717958;
constexpr int kBodies = 46;
}  // namespace

bool IsReferenceEclipse(const SolarEclipse& eclipse) {
    SplitJD first;
    std::memcpy(&first, &eclipse.firstContact, sizeof first);
    return gEclipseKey.known && first.day == gEclipseKey.recordFirstContact.day &&
           first.fraction == gEclipseKey.recordFirstContact.fraction;
}

SplitJD ToUniversal(double julian, double deltaT) {
    int32_t day = static_cast<int32_t>(julian);
    double fraction = julian - day - deltaT;
    adjust_JD(&day, &fraction);
    return {day, fraction};
}

double SignedAngle(double angle) {
    if (std::fabs(angle) > kTwoPi) angle = std::fmod(angle, kTwoPi);
    if (angle < 0) angle += kTwoPi;
    if (angle > M_PI) angle -= kTwoPi;
    return angle;
}

// Elements at (day, fraction), ephemeris time.
//   out   x, y, l1, l2 in Earth equatorial radii; sin d, cos d of the axis (Moon to Sun) in the
//         true equator of date; mu its hour angle on the ephemeris meridian, [0, 2pi]; the
//         tangents of the cone half-angles (umbral one positive)
// Calls planets_server (aberration, light time, nutation) for the Moon and the Sun, the
// apparent sidereal time and ET_UT; radii from the physical data.
bool ComputeBesselian(int32_t day, double fraction, Besselian* out) {
    ServerSettings s;
    std::memset(&s, 0, sizeof s);
    s.JDDay = s.EpochDay = day;
    s.JDFraction = s.EpochFraction = fraction;
    s.CentreType = 0;
    s.CentreObject = 3;
    s.ComputeFlags[9] = s.ComputeFlags[10] = 1;
    s.HorizonOption2 = 1;  // aberration and light time
    s.HorizonOption3 = 1;  // nutation
    s.TimeIsET = 1;
    double screen[9];
    InitTransformationMatrix(0.0, 0.0, screen, &s);

    framework::HGLOBAL block = framework::AllocHandle(sizeof(ServerResult) * kBodies);
    auto* table = block ? static_cast<ServerResult*>(framework::LockHandle(block)) : nullptr;
    if (!table) {
        if (block) framework::FreeHandle(block);
        HostReportError(errNoMemory, 0);
        return false;
    }
    planets_server(s, table);
    double moon[3], sunVector[3];
    std::memcpy(moon, table[9].apparentVector, sizeof moon);
    std::memcpy(sunVector, table[10].apparentVector, sizeof sunVector);
    framework::UnlockHandle(block);
    framework::FreeHandle(block);

    const double earth = GetPlanetRadius(2), moonRadius = GetPlanetRadius(9), sunRadius = GetPlanetRadius(10);
    double v[3] = {sunVector[0] - moon[0], sunVector[1] - moon[1], sunVector[2] - moon[2]}, u[3], r;
    norm(v, u, 3, &r);
    const double h = std::sqrt(u[0] * u[0] + u[1] * u[1]);
    const double frame[9] = {-u[1] / h, u[0] / h, 0.0, -u[0] * u[2] / h, -u[1] * u[2] / h, h, u[0], u[1], u[2]};
    double m[3];
    mprod(frame, moon, m, 3, 3, 1);

    Besselian e;
    e.x = m[0] * kAuKm / earth;
    e.y = m[1] * kAuKm / earth;
    e.sinD = u[2];
    e.cosD = std::sqrt(std::fmax(0.0, 1.0 - u[2] * u[2]));
    const double deltaT = ET_UT(day, fraction) / 86400.0;
    double mu = siderial_time(1, day, fraction + deltaT) - std::atan2(u[1], u[0]);
    if (std::fabs(mu) > kTwoPi) mu = std::fmod(mu, kTwoPi);
    if (mu < 0) mu += kTwoPi;
    e.mu = mu;
    const double G = r * kAuKm;
    const double f1 = std::asin((sunRadius + moonRadius) / G), f2 = std::asin((sunRadius - moonRadius) / G);
    e.tanF1 = std::tan(f1);
    e.tanF2 = std::tan(f2);
    const double z = m[2] * kAuKm;
    e.l1 = (z + moonRadius / std::sin(f1)) * e.tanF1 / earth;
    e.l2 = (moonRadius - e.tanF2 * z) / earth;
    *out = e;
    return true;
}

}  // namespace ephemeris

using namespace ephemeris;

extern "C" void BesselianElements(int32_t day, double fraction, double* x, double* y, double* sinD,
                                  double* cosD, double* mu, double* l1, double* l2, double* tanF1,
                                  double* tanF2) {
    Besselian e;
    if (!ComputeBesselian(day, fraction, &e)) return;
    *x = e.x;
    *y = e.y;
    *sinD = e.sinD;
    *cosD = e.cosD;
    *mu = e.mu;
    *l1 = e.l1;
    *l2 = e.l2;
    *tanF1 = e.tanF1;
    *tanF2 = e.tanF2;
}
