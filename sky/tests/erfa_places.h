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

}  // namespace sky_test
