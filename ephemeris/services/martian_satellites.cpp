// Phobos and Deimos from mean elements with secular rates and the periodic terms of
// MARSBIN.DAT, in the frame of Mars's equator, carried to the J2000 equator, precessed to the
// date and taken into the ecliptic of the date.
#include <cmath>
#include <cstring>

#include "ephemeris/core/fixed_inline.h"
#include "ephemeris/core/library_state.h"
#include "ephemeris/core/remainder_inline.h"
#include "ephemeris/core/series_data.h"
#include "ephemeris/core/series_vector.h"
#include "ephemeris/services/outer_satellites.h"
#include "ephemeris/services/satellite_files.h"

namespace ephemeris {

namespace {

constexpr double kTwoPi = 6.28318530717958;
constexpr double kMarsGM = 42828.44;               // km^3/s^2: ElementsToVector gives km and km/s
constexpr double kKmPerAu = 149597870.66;
constexpr double kKmPerSecondPerAuPerDay = 1731.4568363;

struct MeanElements {
    double epoch, a, e, i, node, perihelion, longitude, nodeRate, perihelionRate, longitudeRate, acceleration;
};
constexpr MeanElements kSatellites[2] = {
    {2447558.5, 9378.542697668, 0.01499048296931, 0.01853785250327, 4.928353020441, 4.648827380741,
     4.384561722785, -0.007600918860531734, 0.007599830740782313, 19.70205630562072, 1.596324196353e-10},
    {2443421.5, 23458.96452871, 0.0003186996671647, 0.04612195848455, 0.4207712882576, 4.631849732883,
     2.816348183729, -0.0003156231146766213, 0.0003150730327010179, 4.977014261661828, 1.578132787992e-11},
};

// The satellites' frame to the mean equator and equinox of J2000; its third column is Mars's
// pole (right ascension 317.69°, declination 52.89°).
constexpr double kMarsEquatorToJ2000[9] = {
    -0.6250338186823258, 0.6405145313578643,  0.4461769386845184,
    -0.779176777261702,  -0.4774621907130996, -0.4060953166515431,
    -0.04707733283940967, -0.6014740156972019, 0.7975040646786471,
};
constexpr Fract kMarsEquatorToJ2000Fract[9] = {
    static_cast<Fract>(0xD7FF7226), 0x28FE30A8, 0x1C8E29B7,
    static_cast<Fract>(0xCE21F7B8), static_cast<Fract>(0xE171426A), static_cast<Fract>(0xE60288C8),
    static_cast<Fract>(0xFCFCAF58), static_cast<Fract>(0xD981731F), 0x330A4E7C,
};

const MarSatSeries* SeriesOf(int s) {
    const MarSatTables* t = MartianTables();
    if (!t) return nullptr;
    return s == 0 ? &t->phobos : &t->deimos;
}

// The epoch elements in ElementsToVector's order (a, e, i, Ω, ϖ, λ) and the days from the
// epoch; false, with the position zero, for a body other than 12 and 13.
bool Start(int16_t body, int32_t day, double fraction, double position[3], double el[6], double* t) {
    if (body != 12 && body != 13) {
        position[0] = position[1] = position[2] = 0.0;
        return false;
    }
    const MeanElements& m = kSatellites[body - 12];
    *t = (day + fraction) - m.epoch;
    const double epoch[6] = {m.a, m.e, m.i, m.node, m.perihelion, m.longitude};
    std::memcpy(el, epoch, sizeof epoch);
    return true;
}

void AddSecular(const MeanElements& m, double t, double el[6]) {
    el[3] += m.nodeRate * t;
    el[4] += m.perihelionRate * t;
    el[5] += m.longitudeRate * t;
    el[5] += m.acceleration * t * t;
}

void Rotate(const double M[9], double v[3]) {
    double w[3];
    mprod(M, v, w, 3, 3, 1);
    std::memcpy(v, w, sizeof w);
}

void RotateFract(const Fract M[9], Fixed v[3]) {
    Fixed w[3];
    fixed::MatVec3(M, v, w);
    std::memcpy(v, w, sizeof w);
}

#ifdef EPHEMERIS_X86_INTRINSICS
// The four angles' Remainder(el[k], kTwoPi) where |el[k]| > kTwoPi, in lanes with the divisor
// inline as a constant; false, changing nothing, where the lanes decline.
[[gnu::flatten]] __attribute__((target("avx2,fma"))) bool ReduceAnglesLanes(double el[6]) {
    double reduced[4];
    if (!moons::RemaindersLanes(el + 2, kTwoPi, reduced)) return false;
    for (int k = 2; k < 6; ++k)
        if (std::fabs(el[k]) > kTwoPi) el[k] = reduced[k - 2];
    return true;
}
#endif

}  // namespace

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Phobos (12) or Deimos (13) relative to Mars.
//   velocityFlag      not 0: the velocity too; 0 leaves the velocity untouched
//   day, fraction     the instant (no ΔT added)
//   position          au, mean ecliptic and equinox of the date; (0, 0, 0) for another body
//   velocity          au/day, the same frame
// Reads MARSBIN.DAT's tables (none loaded: no periodic terms) and gEquatorToEclipticDate;
// calls ElementsToVector and precession (J2000 to the date).
void MartianSatellites(int16_t velocityFlag, int16_t body, int32_t day, double fraction, double position[3],
                       double velocity[3]) {
    double el[6], t;
    if (!Start(body, day, fraction, position, el, &t)) return;
    const int s = body - 12;
    const MeanElements& m = kSatellites[s];
    if (const MarSatSeries* series = SeriesOf(s))
        for (int k = 0; k < series->count; ++k) {
            const unsigned char* term = series->series + kMarSatTermSize * k;
            int16_t index;
            double amplitude, frequency, phase;
            std::memcpy(&index, term, 2);
            std::memcpy(&amplitude, term + 2, 8);
            std::memcpy(&frequency, term + 10, 8);
            std::memcpy(&phase, term + 18, 8);
            if (index >= 0 && index < 6) el[index] += amplitude * std::sin(frequency * t + phase);
        }
    AddSecular(m, t, el);
    double p[3], v[3] = {}, radius, P[9], zeta, z, theta;
    ElementsToVector(velocityFlag, kMarsGM, el[0], el[1], el[2], el[3], el[4], el[5], p, &radius, v);
    precession(2451545, 0.0, day, fraction, P, &zeta, &z, &theta);
    const double* chain[3] = {kMarsEquatorToJ2000, P, gEquatorToEclipticDate};
    for (const double* M : chain) {
        Rotate(M, p);
        if (velocityFlag) Rotate(M, v);
    }
    for (int c = 0; c < 3; ++c) {
        position[c] = p[c] / kKmPerAu;
        if (velocityFlag) velocity[c] = v[c] / kKmPerSecondPerAuPerDay;
    }
}

// The drawing-precision twin: the periodic sines in fixed point, the elements in km and
// radians as Fixed (e as Fract), the rotations in Fract. Reads gEquatorToEclipticDateFract.
void MartianSatellitesScreen(int16_t velocityFlag, int16_t body, int32_t day, double fraction, double position[3],
                             double velocity[3]) {
    double el[6], t;
    if (!Start(body, day, fraction, position, el, &t)) return;
    const int s = body - 12;
    const MeanElements& m = kSatellites[s];
    if (const MarSatSeries* series = SeriesOf(s))
        for (int k = 0; k < series->count; ++k) {
            const unsigned char* term = series->screenSeries + kMarSatScreenTermSize * k;
            int16_t index;
            Fract amplitude;
            double frequency;
            Fixed phase;
            std::memcpy(&index, term, 2);
            std::memcpy(&amplitude, term + 2, 4);
            std::memcpy(&frequency, term + 6, 8);
            std::memcpy(&phase, term + 14, 4);
            const double x = frequency * t;
            const Fixed angle = WrapAdd(phase, fixed::Mul(fixed::FractOfDouble(x - std::trunc(x)), kTwoPiFixed));
            if (index >= 0 && index < 6) el[index] += fixed::ToDouble(fixed::Mul(amplitude, fixed::Sin(angle)));
        }
    AddSecular(m, t, el);
    bool reduced = false;
#ifdef EPHEMERIS_X86_INTRINSICS
    reduced = vector_series::Available() && moons::HasFusedLanes() && ReduceAnglesLanes(el);
#endif
    for (int k = 2; k < 6; ++k) {
        if (!reduced && std::fabs(el[k]) > kTwoPi) el[k] = Remainder(el[k], kTwoPi);
        if (el[k] < 0) el[k] += kTwoPi;
    }
    Fixed p[3], v[3] = {}, radius;
    // DoubleToFixed, DoubleToFract and FixedToDouble inline.
    ElementsToVectorScreen(velocityFlag, kMarsGM, fixed::FixedOfDouble(el[0]), fixed::FractOfDouble(el[1]),
                           fixed::FixedOfDouble(el[2]), fixed::FixedOfDouble(el[3]), fixed::FixedOfDouble(el[4]),
                           fixed::FixedOfDouble(el[5]), p, &radius, v);
    Fract P[9];
    Fixed zeta, z, theta;
    precession_screen(2451545, 0.0, day, fraction, P, &zeta, &z, &theta);
    const Fract* chain[3] = {kMarsEquatorToJ2000Fract, P, gEquatorToEclipticDateFract};
    for (const Fract* M : chain) RotateFract(M, p);
    if (velocityFlag)
        for (const Fract* M : chain) RotateFract(M, v);
    for (int c = 0; c < 3; ++c) {
        position[c] = p[c] / 65536.0 / kKmPerAu;
        if (velocityFlag) velocity[c] = v[c] / 65536.0 / kKmPerSecondPerAuPerDay;
    }
}

}  // extern "C"
