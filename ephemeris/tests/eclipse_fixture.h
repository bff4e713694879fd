// The eclipse tests' common ground: the library loaded from the shipped data, the reference
// table of tools/eclipse_table.js, and the ERFA forms of the Besselian elements and of the
// topocentric Sun and Moon.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/erfa_oracle.h"
#include "ephemeris/tests/fixture_files.h"
#include "ephemeris/tests/shipped_data.h"

namespace eclipses {

using namespace oracle;

// Radii of the IAU 2015 working-group report (km): Earth equatorial, Moon mean, Sun nominal.
constexpr double kEarthKm = 6378.1366, kMoonKm = 1737.4, kSunKm = 695700.0;

// 2051 January 0.0 UT, where the table ends.
constexpr double kTableEnd = 2470172.5;

inline double Julian(SplitJD t) { return t.day + t.fraction; }

struct SolarRow {
    std::string kind;
    double tt, ut, gamma;
    bool central;
    double latitude, longitude;  // degrees
};
struct LunarRow {
    std::string kind;
    double tt, ut, sdPenumbral, sdPartial, sdTotal, penumbralMagnitude;
};
struct PlaceRow {
    std::string name;
    double latitude, longitude;  // degrees
    std::string kind;
    double begin, peak, end;
};
struct Table {
    std::vector<SolarRow> solar;
    std::vector<LunarRow> lunar;
    std::vector<PlaceRow> places;
};

inline const Table& GetTable() {
    static Table table = [] {
        Table t;
        std::ifstream in(KV3_SOURCE_DIR "/ephemeris/tests/data/eclipses.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string tag;
            s >> tag;
            if (tag == "S") {
                SolarRow r{};
                s >> r.kind >> r.tt >> r.ut >> r.gamma;
                r.central = static_cast<bool>(s >> r.latitude >> r.longitude);
                t.solar.push_back(r);
            } else if (tag == "L") {
                LunarRow r{};
                s >> r.kind >> r.tt >> r.ut >> r.sdPenumbral >> r.sdPartial >> r.sdTotal >> r.penumbralMagnitude;
                t.lunar.push_back(r);
            } else if (tag == "P") {
                PlaceRow r{};
                s >> r.name >> r.latitude >> r.longitude >> r.kind >> r.begin >> r.peak >> r.end;
                t.places.push_back(r);
            }
        }
        return t;
    }();
    return table;
}

struct Elements {
    double x, y, d, mu, l1, l2, tanF1, tanF2;
};

// The apparent geocentric Sun and Moon at TT jd (au, true equator of date).
inline void ErfaSunMoon(double jd, double sun[3], double moon[3]) {
    double p[3], u[3];
    ErfaRelative(11, jd, true, p);
    ErfaDirection(11, jd, true, u);
    for (int k = 0; k < 3; ++k) sun[k] = u[k] * Length(p);
    ErfaRelative(10, jd, true, p);
    ErfaDirection(10, jd, true, u);
    for (int k = 0; k < 3; ++k) moon[k] = u[k] * Length(p);
}

// Besselian elements at TT jd from ERFA's Sun and Moon; mu with the apparent sidereal time of
// the ephemeris meridian (eraGst94 of jd taken as UT1).
inline Elements ErfaElements(double jd) {
    double s[3], m[3], v[3], u[3];
    ErfaSunMoon(jd, s, m);
    for (int k = 0; k < 3; ++k) v[k] = s[k] - m[k];
    Unit(v, u);
    const double h = std::hypot(u[0], u[1]);
    const double X[3] = {-u[1] / h, u[0] / h, 0}, Y[3] = {-u[0] * u[2] / h, -u[1] * u[2] / h, h};
    const double auKm = ERFA_DAU / 1000;
    const double x = (X[0] * m[0] + X[1] * m[1]) * auKm, y = (Y[0] * m[0] + Y[1] * m[1] + Y[2] * m[2]) * auKm;
    const double z = (u[0] * m[0] + u[1] * m[1] + u[2] * m[2]) * auKm;
    const double G = Length(v) * auKm;
    const double f1 = std::asin((kSunKm + kMoonKm) / G), f2 = std::asin((kSunKm - kMoonKm) / G);
    Elements e;
    e.x = x / kEarthKm;
    e.y = y / kEarthKm;
    e.d = std::asin(u[2]);
    e.mu = eraAnp(eraGst94(jd, 0.0) - std::atan2(u[1], u[0]));
    e.tanF1 = std::tan(f1);
    e.tanF2 = std::tan(f2);
    e.l1 = (z + kMoonKm / std::sin(f1)) * e.tanF1 / kEarthKm;
    e.l2 = (kMoonKm - z * e.tanF2) / kEarthKm;
    return e;
}

// The Sun and the Moon seen from a place on the WGS84 ellipsoid at UT jd (latitude geographic,
// longitude east, radians): the Sun's geometric altitude, the centres' separation and the
// semidiameters (radians), the Moon's topocentric distance (km).
struct Topocentric {
    double sunAltitude, separation, sunRadius, moonRadius, moonDistance;
};

// The geocentric Sun and Moon and the apparent sidereal time of one UT instant, shared by the
// places seen at it.
struct Sky {
    double sun[3], moon[3], theta;
};
inline Sky ErfaSky(double ut) {
    Sky sky;
    const double tt = ut + ET_UT(static_cast<int32_t>(ut), ut - static_cast<int32_t>(ut)) / 86400;
    ErfaSunMoon(tt, sky.sun, sky.moon);
    sky.theta = eraGst94(ut, 0.0);
    return sky;
}

inline Topocentric ErfaTopocentric(const Sky& sky, double latitude, double longitude) {
    double xyz[3];
    eraGd2gc(1, longitude, latitude, 0.0, xyz);
    const double c = std::cos(sky.theta), sn = std::sin(sky.theta);
    double o[3] = {c * xyz[0] - sn * xyz[1], sn * xyz[0] + c * xyz[1], xyz[2]};
    const double up[3] = {c * std::cos(latitude) * std::cos(longitude) - sn * std::cos(latitude) * std::sin(longitude),
                          sn * std::cos(latitude) * std::cos(longitude) + c * std::cos(latitude) * std::sin(longitude),
                          std::sin(latitude)};
    for (double& v : o) v /= ERFA_DAU;
    double ts[3], tm[3];
    for (int k = 0; k < 3; ++k) {
        ts[k] = sky.sun[k] - o[k];
        tm[k] = sky.moon[k] - o[k];
    }
    const double auKm = ERFA_DAU / 1000;
    Topocentric t;
    t.sunAltitude = std::asin((up[0] * ts[0] + up[1] * ts[1] + up[2] * ts[2]) / Length(ts));
    t.separation = eraSepp(ts, tm);
    t.sunRadius = std::asin(kSunKm / (Length(ts) * auKm));
    t.moonRadius = std::asin(kMoonKm / (Length(tm) * auKm));
    t.moonDistance = Length(tm) * auKm;
    return t;
}

inline Topocentric ErfaTopocentric(double ut, double latitude, double longitude) {
    return ErfaTopocentric(ErfaSky(ut), latitude, longitude);
}

// Great-circle angle between two places (radians).
inline double PlaceDistance(double lat1, double lon1, double lat2, double lon2) {
    const double a[3] = {std::cos(lat1) * std::cos(lon1), std::cos(lat1) * std::sin(lon1), std::sin(lat1)};
    const double b[3] = {std::cos(lat2) * std::cos(lon2), std::cos(lat2) * std::sin(lon2), std::sin(lat2)};
    double p[3] = {a[0], a[1], a[2]}, q[3] = {b[0], b[1], b[2]};
    return eraSepp(p, q);
}

// The solar eclipses that the search finds at the new moons of 1950 to 2050.
inline std::vector<SolarEclipse> SolarEclipses() {
    std::vector<SolarEclipse> found;
    for (int k = 0; k < 1250; ++k) {
        const double year = 1950.0 + k / 12.3685;
        SolarEclipse e;
        std::memset(&e, 0, sizeof e);
        if (EclipseCircumstances(0, year, &e, nullptr) && Julian(e.greatest) < kTableEnd) found.push_back(e);
    }
    return found;
}

// The search's eclipse nearest to a UT date, which becomes the reference eclipse.
inline SolarEclipse SolarEclipseNear(double ut) {
    SolarEclipse e;
    std::memset(&e, 0, sizeof e);
    EXPECT_EQ(EclipseCircumstances(0, 1900.0 + (ut - 2415020.76) / 29.530588 / 12.3685, &e, nullptr), 1);
    return e;
}

class EclipseOracle : public fixtures::ShippedData {};

}  // namespace eclipses
