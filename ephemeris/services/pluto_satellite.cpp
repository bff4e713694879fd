// Charon (body 46) on a fixed circular orbit referred to the mean equator of B1950.
#include <cmath>

#include "ephemeris/core/library_state.h"
#include "ephemeris/services/outer_satellites.h"

namespace ephemeris {
namespace {

constexpr double kAxis = 0.00013128529111645579;  // 19640 km
constexpr double kInclination = 1.645845484630651, kNode = 3.904301536711311;
constexpr Fixed kInclinationFixed = 0x1A556, kNodeFixed = 0x3E780;
static_assert(moons::FixedTwin(kInclinationFixed, kInclination) &&
              moons::FixedTwin(kNodeFixed, kNode));

// The argument of latitude from the node: 78.6° at t = 0, 56.3625° a day.
double ArgumentOfLatitude(double jd) {
    return moons::Degrees(78.6 + 56.3625 * (jd - 2445000.5));
}

}  // namespace

bool PlutonianSatellite(bool screen, int16_t velocityFlag, int16_t body, int32_t day,
                        double fraction, double position[3], double velocity[3]) {
    if (body != 46) return false;
    const double gm = GetPlanetGravity(8);
    const double u = ArgumentOfLatitude(day + fraction);
    if (screen) {
        Fract M[9], p[3], v[3] = {0, 0, 0}, rho;
        moons::EpochToDateFract(moons::kB1950Day, moons::kB1950Fraction, day, fraction, nullptr, M);
        ElementsToVectorFract(velocityFlag, gm, fixed::FractOfDouble(kAxis), 0, kInclinationFixed,
                              kNodeFixed, kNodeFixed,
                              static_cast<Fixed>(static_cast<uint32_t>(kNodeFixed) +
                                                 static_cast<uint32_t>(fixed::FixedOfDouble(u))),
                              p, &rho, v);
        moons::ApplyFract(M, p, position);
        if (velocityFlag) moons::ApplyFract(M, v, velocity);
    } else {
        double M[9], p[3], v[3] = {0, 0, 0}, rho;
        moons::EpochToDate(moons::kB1950Day, moons::kB1950Fraction, day, fraction, nullptr, M);
        ElementsToVector(velocityFlag, gm, kAxis, 0, kInclination, kNode, kNode, kNode + u, p, &rho,
                         v);
        moons::Apply(M, p, position);
        if (velocityFlag) moons::Apply(M, v, velocity);
    }
    return true;
}

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Charon relative to Pluto, ecliptic of the date (au, au/day).
//   velocityFlag    non-zero also writes velocity
//   body            must be 46; any other writes nothing
//   day, fraction   instant in the time scale of the theories
// Reads EquatorToEclipticOfDate; calls precession and ElementsToVector.
void PlutoSatellites(int16_t velocityFlag, int16_t body, int32_t day, double fraction,
                     double position[3], double velocity[3]) {
    PlutonianSatellite(false, velocityFlag, body, day, fraction, position, velocity);
}

// Drawing twin: precession_screen and ElementsToVectorFract; reads the Fract copy of
// EquatorToEclipticOfDate.
void PlutoSatellitesScreen(int16_t velocityFlag, int16_t body, int32_t day, double fraction,
                           double position[3], double velocity[3]) {
    PlutonianSatellite(true, velocityFlag, body, day, fraction, position, velocity);
}

}  // extern "C"
