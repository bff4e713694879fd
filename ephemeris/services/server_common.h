// What the servers of minor bodies, user objects, rising and setting and the other services
// share inside the library: time arguments of an instant, heliocentric places from the
// dispatchers, the horizon reduction of the settings and a work table of body records.
#pragma once

#include <cstdint>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/library_state.h"
#include "framework/utility.h"

namespace ephemeris {

constexpr double kServerAuKm = 149597870.66;

inline void Apply3(const double M[9], const double v[3], double out[3]) { mprod(M, v, out, 3, 3, 1); }
// out = Mᵀ v.
inline void ApplyTransposed3(const double M[9], const double v[3], double out[3]) { mprod(v, M, out, 1, 3, 3); }

// The double time arguments of a Julian date (ET) that the full-precision theories read.
inline void SetServerTimeArguments(double jd) {
    gTime.T = (jd - 2451545.0) / 36525.0;
    gTime.T1900 = (jd - 2415020.0) / 36525.0;
    gTime.longPeriod = (jd - 2433282.5) / 3652500.0;
    gTime.longPeriodF = DoubleToFract(gTime.longPeriod);
    gTime.U = gTime.T / 100.0;
    gTime.Up[1] = gTime.U;
    for (int k = 2; k <= 7; ++k) gTime.Up[k] = gTime.Up[k - 1] * gTime.U;
}

// The Fract time arguments of a Julian date (ET) that the drawing theories read.
inline void SetScreenTimeArguments(double jd) {
    gTime.T = (jd - 2451545.0) / 36525.0;
    gTime.T1900 = (jd - 2415020.0) / 36525.0;
    gTime.U = gTime.T / 100.0;
    gTime.Uf = DoubleToFract(gTime.U);
    gTime.UfCopy = gTime.Uf;
    gTime.longPeriod = (jd - 2433282.5) / 3652500.0;
    gTime.longPeriodF = DoubleToFract(gTime.longPeriod);
    gTime.Ufp[1] = gTime.Uf;
    for (int k = 2; k <= 7; ++k) gTime.Ufp[k] = FractMul(gTime.Ufp[k - 1], gTime.Uf);
}

// Heliocentric position (ecliptic of date, au) of a body from planets, or from planets_screen
// when `screen`: the Moon's answer is geocentric, so the geocentric Sun S is taken off.
inline void Heliocentric(BodyNumber body, int32_t day, double fraction, const double S[3], double out[3],
                         bool screen = false) {
    double v[3], planetocentric[3];
    out[0] = out[1] = out[2] = 0.0;
    int16_t status;
    if (screen) {
        Fixed l, b, r;
        planets_screen(0, 0, body, day, fraction, &status, out, v, &l, &b, &r, planetocentric);
    } else {
        double l, b, r;
        planets(0, 0, body, day, fraction, &status, out, v, &l, &b, &r, planetocentric);
    }
    if (body == 10)
        for (int c = 0; c < 3; ++c) out[c] -= S[c];
}

// Azimuth and altitude of an equatorial place as the servers give them: the reduction that
// FromRAToAzm applies follows the epoch and nutation options.
inline void ServerHorizon(const ServerSettings& settings, double ra, double dec, double* azimuth,
                          double* altitude) {
    double H[9], B[9], R[9];
    std::memcpy(H, settings.HorizonToPlanetographic, sizeof H);
    std::memcpy(B, settings.PlanetographicToEquator, sizeof B);
    int16_t apply = 1;
    if (!settings.HorizonOption4) {
        std::memcpy(R, settings.NutationMatrix, sizeof R);
        if (settings.HorizonOption3 == 1) apply = 0;
    } else if (settings.HorizonOption3) {
        std::memcpy(R, settings.PrecessionMatrix, sizeof R);
    } else {
        std::memcpy(R, settings.ReductionMatrix, sizeof R);
    }
    FromRAToAzm(apply, H, B, R, ra, dec, azimuth, altitude);
}

// A locked work table of 46 body records for one call; empty (null) after reporting
// errNoMemory when the block cannot be had.
class WorkTable {
  public:
    WorkTable() {
        handle_ = framework::AllocHandle(46 * sizeof(ServerResult));
        if (handle_) table_ = static_cast<ServerResult*>(framework::LockHandle(handle_));
        if (!table_) HostReportError(errNoMemory, 0);
    }
    ~WorkTable() {
        if (!handle_) return;
        if (table_) framework::UnlockHandle(handle_);
        framework::FreeHandle(handle_);
    }
    WorkTable(const WorkTable&) = delete;
    WorkTable& operator=(const WorkTable&) = delete;
    ServerResult* get() const { return table_; }
    ServerResult& Record(int body) const { return table_[body - 1]; }

  private:
    framework::HGLOBAL handle_ = nullptr;
    ServerResult* table_ = nullptr;
};

}  // namespace ephemeris
