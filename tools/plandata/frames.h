// Reference positions for the generators: libnova's VSOP87 and ELP2000-82B,
// taken in their J2000 ecliptic and carried to other ecliptics with ERFA's
// IAU 2006 precession.
#pragma once

#include <erfa.h>
#include <libnova/libnova.h>

#include "plandata_common.h"

namespace plandata {

struct Vec3 { double x, y, z; };

// Rotation from the J2000 ecliptic to the mean ecliptic and equinox of jd.
struct EclipticPrecession {
    double m[3][3];
    explicit EclipticPrecession(double jd) {
        double e0[3][3], e1[3][3], e0t[3][3];
        eraEcm06(kJ2000, 0.0, e0);
        eraEcm06(jd, 0.0, e1);
        eraTr(e0, e0t);
        eraRxr(e1, e0t, m);
    }
    Vec3 apply(const Vec3 &v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
};

inline Vec3 rect_of(const ln_helio_posn &p) {
    double l = p.L * M_PI / 180.0, b = p.B * M_PI / 180.0;
    return {p.R * std::cos(b) * std::cos(l), p.R * std::cos(b) * std::sin(l), p.R * std::sin(b)};
}

// Heliocentric J2000 ecliptic, AU. body: 1 Mercury ... 9 Pluto.
inline Vec3 helio_j2000(int body, double jd) {
    ln_helio_posn p;
    switch (body) {
    case 1: ln_get_mercury_helio_coords(jd, &p); break;
    case 2: ln_get_venus_helio_coords(jd, &p); break;
    case 3: ln_get_earth_helio_coords(jd, &p); break;
    case 4: ln_get_mars_helio_coords(jd, &p); break;
    case 5: ln_get_jupiter_helio_coords(jd, &p); break;
    case 6: ln_get_saturn_helio_coords(jd, &p); break;
    case 7: ln_get_uranus_helio_coords(jd, &p); break;
    case 8: ln_get_neptune_helio_coords(jd, &p); break;
    default: ln_get_pluto_helio_coords(jd, &p); break;
    }
    return rect_of(p);
}

// Geocentric Moon, J2000 ecliptic, km (all ELP2000-82B terms).
inline Vec3 moon_j2000_km(double jd) {
    ln_rect_posn m;
    ln_get_lunar_geo_posn(jd, &m, 0.0);
    return {m.X, m.Y, m.Z};
}

struct Spherical { double lon, lat, r; };
inline Spherical spherical_of(const Vec3 &v) {
    double r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    double lon = std::atan2(v.y, v.x);
    if (lon < 0) lon += kTwoPi;
    return {lon, std::asin(v.z / r), r};
}

}  // namespace plandata
