// The ERFA chain of the oracle tests: geocentric places of the Sun, the Moon and the planets
// from eraEpv00, eraMoon98 and eraPlan94 with light time, eraAb for aberration and eraPnm80
// (IAU 1976 precession, IAU 1980 nutation) to the true equator of date.
#pragma once

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace oracle {

inline constexpr double kLightAuPerDay = ERFA_CMPS * ERFA_DAYSEC / ERFA_DAU;

inline bool Shipped(const char* name) {
    std::string path = std::string(KV3_SOURCE_DIR "/data/PLANDATA/") + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

inline double Length(const double a[3]) {
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

inline void Unit(const double a[3], double u[3]) {
    double r = Length(a);
    for (int k = 0; k < 3; ++k) u[k] = a[k] / r;
}

// The body's position relative to the Earth's centre at TT jd, BCRS axes, au: with light time
// (a planet at t - tau, the Moon's geocentric place at t - tau carried by the Earth's motion
// during tau) or geometric (everything at t).
inline void ErfaRelative(int body, double jd, bool lightTime, double p[3]) {
    double pvh[2][3], pvb[2][3];
    eraEpv00(jd, 0.0, pvh, pvb);
    if (body == 11) {
        for (int k = 0; k < 3; ++k) p[k] = -pvh[0][k];
        return;
    }
    double tau = 0;
    for (int iteration = 0; iteration < (lightTime ? 4 : 1); ++iteration) {
        if (body == 10) {
            double pv[2][3], h[2][3], b[2][3];
            eraMoon98(jd - tau, 0.0, pv);
            eraEpv00(jd - tau, 0.0, h, b);
            for (int k = 0; k < 3; ++k) p[k] = pv[0][k] + b[0][k] - pvb[0][k];
        } else {
            double pv[2][3];
            eraPlan94(jd - tau, 0.0, body, pv);
            for (int k = 0; k < 3; ++k) p[k] = pv[0][k] - pvh[0][k];
        }
        tau = Length(p) / kLightAuPerDay;
    }
}

// Unit vector of the body in the true equator and equinox of date: apparent (light time and
// aberration) or geometric.
inline void ErfaDirection(int body, double jd, bool apparent, double out[3]) {
    double p[3], u[3];
    ErfaRelative(body, jd, apparent, p);
    Unit(p, u);
    if (apparent) {
        double pvh[2][3], pvb[2][3], v[3], w[3];
        eraEpv00(jd, 0.0, pvh, pvb);
        for (int k = 0; k < 3; ++k) v[k] = pvb[1][k] * ERFA_AULT / ERFA_DAYSEC;
        double bm1 = std::sqrt(1.0 - (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        eraAb(u, v, Length(pvh[0]), bm1, w);
        for (int k = 0; k < 3; ++k) u[k] = w[k];
    }
    double rnpb[3][3];
    eraPnm80(jd, 0.0, rnpb);
    eraRxp(rnpb, u, out);
}

}  // namespace oracle
