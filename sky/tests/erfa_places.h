// Apparent places by ERFA, shared by the oracle tests of the star and deep-sky layers: annual
// aberration by the Earth's barycentric velocity, then IAU 1976 precession and 1980 nutation.
#pragma once

#include <cmath>
#include <cstdint>

#include <erfa.h>

namespace sky_test {

// The rotation from J2000 to the true equator and equinox of the date; without nutation to the
// mean equator.
inline void ErfaReduction(int32_t day, double fraction, bool withNutation, double out[3][3]) {
    double rp[3][3], rn[3][3], dpsi, deps;
    eraPmat76(day, fraction, rp);
    if (!withNutation) {
        eraCr(rp, out);
        return;
    }
    eraNut80(day, fraction, &dpsi, &deps);
    eraNumat(eraObl80(day, fraction), dpsi, deps, rn);
    eraRxr(rn, rp, out);
}

// A J2000 direction, aberrated for an observer at the Earth's centre at a date (UT).
inline void ErfaAberrated(double place[3], int32_t day, double fraction, double out[3]) {
    double pvh[2][3], pvb[2][3];
    eraEpv00(day, fraction + 64.0 / 86400.0, pvh, pvb);  // TT near enough for the Earth's motion
    double v[3], v2 = 0;
    for (int k = 0; k < 3; ++k) {
        v[k] = pvb[1][k] / 173.1446326846693;  // au a day over the speed of light
        v2 += v[k] * v[k];
    }
    eraAb(place, v, eraPm(pvh[0]), std::sqrt(1 - v2), out);
}

// A J2000 place aberrated and reduced to the true equator and equinox of the date.
inline void ErfaApparentOfDate(double place[3], int32_t day, double fraction, double out[3]) {
    double aberrated[3], rnp[3][3];
    ErfaAberrated(place, day, fraction, aberrated);
    ErfaReduction(day, fraction, true, rnp);
    eraRxp(rnp, aberrated, out);
}

// The J2000 direction of a catalogue record (Q15 direction, yearly change of the direction times
// 2^29, parallax in radians times 2^31) moved to a date by ERFA's proper motion and parallax for
// an observer at the Earth's centre.
inline void ErfaMoved(const int16_t direction[3], const int16_t motion[3], int16_t parallax, int32_t day,
                      double fraction, double out[3]) {
    double u[3] = {direction[0] / 32767.0, direction[1] / 32767.0, direction[2] / 32767.0}, n[3], length;
    eraPn(u, &length, n);
    double ra, dec, du[3];
    eraC2s(n, &ra, &dec);
    for (int k = 0; k < 3; ++k) du[k] = motion[k] / 536870912.0;
    const double pmRa = (-std::sin(ra) * du[0] + std::cos(ra) * du[1]) / std::cos(dec);
    const double pmDec = du[2] / std::cos(dec);
    double pvh[2][3], pvb[2][3];
    eraEpv00(day, fraction + 64.0 / 86400.0, pvh, pvb);
    const double years = (day + fraction - 2451545.0) / 365.25;
    eraPmpx(ra, dec, pmRa, pmDec, parallax / 2147483648.0 * 206264.80624709636, 0.0, years, pvb[0], out);
}

// The pixel of an apparent direction in the equatorial view centred on (a0, d0), R pixels for a
// unit vector about the raster centre (cx, cy): the orthographic image, east to the left, north up.
inline void OrthographicPixel(const double p[3], double a0, double d0, double R, double cx, double cy, double* x,
                              double* y) {
    const double east = -std::sin(a0) * p[0] + std::cos(a0) * p[1];
    const double north = -std::sin(d0) * std::cos(a0) * p[0] - std::sin(d0) * std::sin(a0) * p[1] + std::cos(d0) * p[2];
    *x = cx - R * east;
    *y = cy - R * north;
}

}  // namespace sky_test
