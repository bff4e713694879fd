// Writes PHYSDATA.DAT: periods, flattenings, equatorial radii, rotation rates and
// gravitational parameters of the 46 bodies, as five big-endian double arrays.
//
// Sources (published constants, typed in here):
// - Radii and flattenings: IAU Working Group on Cartographic Coordinates and Rotational
//   Elements, report 2015 (Archinal et al. 2018, Celest. Mech. Dyn. Astr. 130:22), table 4
//   and 5 (equatorial and polar radii; satellites by their mean radii, flattening 0).
// - Rotation rates: the prime-meridian rates of the same report (degrees per day), negative
//   for the retrograde Venus, Uranus and Pluto; Earth 360.9856235 deg/day.
// - Orbital periods: sidereal periods of the JPL Solar System Dynamics planetary fact
//   sheets (days); the Sun's is the sidereal year (its geocentric period).
// - Gravitational parameters: JPL DE440 (Park et al. 2021, AJ 161:105) in km^3/s^2, the
//   planets without their satellites; satellites from the JPL satellite ephemerides
//   (ssd.jpl.nasa.gov, "Planetary satellite physical parameters"). Converted to au^3/day^2
//   with the IAU 2012 astronomical unit.
//
// Run: physdata_writer <folder>; the output does not depend on anything else.
#include <cmath>
#include <cstdio>

#include "tools/command_line.h"
#include "tools/plandata/big_endian_file.h"

namespace {

constexpr double kAuKm = 149597870.700;
constexpr double kDaySeconds = 86400.0;
constexpr double kDegree = 3.14159265358979323846 / 180;

struct Body {
    const char* name;
    double equatorialRadius, polarRadius;  // km
    double gm;                             // km^3/s^2
};

// In body-number order 1 to 46.
const Body kBodies[46] = {
    {"Mercury", 2440.53, 2438.26, 22031.868551},
    {"Venus", 6051.8, 6051.8, 324858.592000},
    {"Earth", 6378.1366, 6356.7519, 398600.435507},
    {"Mars", 3396.19, 3376.20, 42828.375816},
    {"Jupiter", 71492.0, 66854.0, 126686531.900},
    {"Saturn", 60268.0, 54364.0, 37931206.234},
    {"Uranus", 25559.0, 24973.0, 5793951.256},
    {"Neptune", 24764.0, 24341.0, 6835099.97},
    {"Pluto", 1188.3, 1188.3, 869.326},
    {"Moon", 1737.4, 1737.4, 4902.800118},
    {"Sun", 695700.0, 695700.0, 132712440041.279419},
    {"Phobos", 11.08, 11.08, 0.0007087},
    {"Deimos", 6.2, 6.2, 0.0000962},
    {"Io", 1821.49, 1821.49, 5959.915},
    {"Europa", 1560.8, 1560.8, 3202.712},
    {"Ganymede", 2631.2, 2631.2, 9887.833},
    {"Callisto", 2410.3, 2410.3, 7179.283},
    {"Amalthea", 83.5, 83.5, 0.138},
    {"Himalia", 69.8, 69.8, 0.138},
    {"Elara", 43.0, 43.0, 0.058},
    {"Pasiphae", 30.0, 30.0, 0.020},
    {"Sinope", 19.0, 19.0, 0.005},
    {"Lysithea", 18.0, 18.0, 0.0042},
    {"Carme", 23.0, 23.0, 0.0088},
    {"Ananke", 14.0, 14.0, 0.0020},
    {"Leda", 10.0, 10.0, 0.0007},
    {"Thebe", 49.3, 49.3, 0.10},
    {"Adrastea", 8.2, 8.2, 0.0005},
    {"Metis", 21.5, 21.5, 0.008},
    {"Mimas", 198.2, 198.2, 2.503},
    {"Enceladus", 252.1, 252.1, 7.211},
    {"Tethys", 531.0, 531.0, 41.210},
    {"Dione", 561.4, 561.4, 73.113},
    {"Rhea", 763.5, 763.5, 153.944},
    {"Titan", 2574.73, 2574.73, 8978.137},
    {"Hyperion", 135.0, 135.0, 0.372},
    {"Iapetus", 734.3, 734.3, 120.515},
    {"Phoebe", 106.5, 106.5, 0.5532},
    {"Ariel", 578.9, 578.9, 83.43},
    {"Umbriel", 584.7, 584.7, 85.40},
    {"Titania", 788.9, 788.9, 226.94},
    {"Oberon", 761.4, 761.4, 205.32},
    {"Miranda", 235.8, 235.8, 4.4},
    {"Triton", 1352.6, 1352.6, 1428.495},
    {"Nereid", 170.0, 170.0, 2.06},
    {"Charon", 606.0, 606.0, 106.1},
};

// Sidereal periods in days, Mercury to the Sun.
const double kPeriods[11] = {87.969, 224.701, 365.256, 686.980, 4332.589, 10759.22,
                             30685.4, 60189.0, 90560.0, 27.321661, 365.256363};

// Prime-meridian rates in degrees per day, Mercury to the Sun.
const double kRotation[11] = {6.1385108, -1.4813688, 360.9856235, 350.891982443297, 870.5360000,
                              810.7939024, -501.1600928, 536.3128492, -56.3625225, 13.17635815,
                              14.1844000};

}  // namespace

int main(int argc, char** argv) {
    if (int code = tools::CheckPaths(argc, argv, 1, "usage: physdata_writer <folder>"); code >= 0)
        return code;
    plandata::BigEndianFile out;
    for (double period : kPeriods) out.Double(period);
    for (const Body& b : kBodies) out.Double((b.equatorialRadius - b.polarRadius) / b.equatorialRadius);
    for (const Body& b : kBodies) out.Double(b.equatorialRadius);
    for (double rate : kRotation) out.Double(rate * kDegree);
    const double scale = kDaySeconds * kDaySeconds / (kAuKm * kAuKm * kAuKm);
    for (const Body& b : kBodies) out.Double(b.gm * scale);
    if (out.bytes().size() != 1280) {
        std::fprintf(stderr, "layout error: %zu bytes\n", out.bytes().size());
        return 1;
    }
    return out.Save(argv[1], "PHYSDATA.DAT") ? 0 : 1;
}
