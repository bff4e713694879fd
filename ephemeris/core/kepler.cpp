// Two-body orbits: Kepler's equation for every conic in double precision, its drawing twins,
// positions from mean elements through the equation of the centre, osculating elements from a
// state vector, and a root finder.
#include <cmath>
#include <cstring>

#include "ephemeris/core/kepler_screen.h"
#include "ephemeris/core/series_data.h"
#include "ephemeris/core/series_vector.h"
#include "ephemeris/core/sine_lanes.h"

namespace ephemeris {

namespace {

constexpr double kTolerance = 1e-6;
// Brent's method halves its bracket at least every other step; this bounds any bracket of
// doubles many times over.
constexpr int kZeroinMaxSteps = 400;

struct Orientation {
    double P[3], Q[3];
};

Orientation Orient(double i, double node, double peri) {
    double co = std::cos(peri), so = std::sin(peri), cn = std::cos(node), sn = std::sin(node);
    double ci = std::cos(i), si = std::sin(i);
    return {{co * cn - so * sn * ci, co * sn + so * cn * ci, so * si},
            {-so * cn - co * sn * ci, -so * sn + co * cn * ci, co * si}};
}

void Transverse(double u, double node, double i, double T[3]) {
    double su = std::sin(u), cu = std::cos(u), sn = std::sin(node), cn = std::cos(node), ci = std::cos(i);
    T[0] = -su * cn - cu * sn * ci;
    T[1] = -su * sn + cu * cn * ci;
    T[2] = cu * std::sin(i);
}

void Velocity(const double position[3], double r, double vr, double vt, double u, double node, double i,
              double velocity[3]) {
    double T[3];
    Transverse(u, node, i, T);
    for (int k = 0; k < 3; ++k) velocity[k] = vr * position[k] / r + vt * T[k];
}

// Starting eccentric anomaly from the tables; M when no interval of the row covers it.
double TableStartDouble(double e, double M) {
    int row = static_cast<int>(std::trunc(10 * e)) + 1;
    if (!gKepler.startAnomalies || !gKepler.meanAnomalies) return M;
    const double* B = gKepler.meanAnomalies;
    if (row < 1 || row > 10) return M;
    int first = M < kPiSeries ? 0 : 5;
    for (int j = first; j < first + 5; ++j)
        if (B[row * 11 + j] <= M && M < B[row * 11 + j + 1]) return gKepler.startAnomalies[j];
    return M;
}

// Fixed start from the Fixed tables; M when no interval covers it.
Fixed TableStartFixed(int row, Fixed M) {
    if (!gKepler.startAnomaliesFixed || !gKepler.meanAnomaliesFixed || row < 1 || row > 10) return M;
    const int32_t* B = gKepler.meanAnomaliesFixed;
    int first = M < kPiFixed ? 0 : 5;
    for (int j = first; j < first + 5; ++j)
        if (B[row * 11 + j] <= M && M < B[row * 11 + j + 1]) return gKepler.startAnomaliesFixed[j];
    return M;
}

// Parabola: s + s³/3 = M by Newton from M or the cube root of 3M.
bool SolveParabola(double M, double tolerance, double* s) {
    double x = std::fabs(M) <= 3.6 ? M : SafePow(3 * M, 1.0 / 3.0);
    for (int step = 0; step < 30; ++step) {
        double d = -(x * x * x / 3 + x - M) / (x * x + 1);
        x += d;
        if (std::fabs(d) <= tolerance) {
            *s = x;
            return true;
        }
    }
    *s = x;
    return false;
}

// Hyperbola: e sinh H − H = M by Newton in exponential form.
bool SolveHyperbola(double e, double M, double H, double tolerance, double* out) {
    for (int step = 0; step < 30; ++step) {
        double a = std::exp(-H), b = std::exp(-2 * H);
        double d = (2 * (M + H) * a - e * (1 - b)) / (e * (1 + b) - 2 * a);
        H += d;
        if (std::fabs(d) <= tolerance) {
            *out = H;
            return true;
        }
    }
    *out = H;
    return false;
}

// Elliptic Newton iteration in fixed point from the start E; E out.
bool SolveEllipseFixed(Fract e, Fixed M, Fixed E, int32_t tolerance, Fixed* out) {
    for (int step = 0; step < 10; ++step) {
        Fract sE, cE;
        fixed::SinCos(E, &sE, &cE);
        Fixed numerator = WrapAdd(WrapAdd(M, fixed::ToFixed(fixed::Mul(e, sE))), -E);
        Fixed d = fixed::Div(numerator, kFractOne - fixed::Mul(e, cE));
        E = WrapAdd(E, d);
        if (std::abs(d) <= tolerance) {
            *out = E;
            return true;
        }
    }
    *out = E;
    return false;
}

// Fixed start and iteration for a reduced Fixed M; E out, the flag as result.
bool EllipseFixed(Fract e, Fixed M, int32_t tolerance, Fixed* E) {
    if (std::abs(M) <= 1 || std::abs(M - kTwoPiFixed) <= 1) {
        *E = 0;
        return true;
    }
    if (std::abs(M - kPiFixed) <= 1) {
        *E = kPiFixed;
        return true;
    }
    Fixed start;
    if (e <= 0x147AE14) {
        start = M;
    } else {
        int32_t row = FixedToLong(fixed::Mul(e, 0xA0000) & ~0xFFFF) + 1;
        start = TableStartFixed(row, M);
    }
    return SolveEllipseFixed(e, M, start, tolerance, E);
}

}  // namespace

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Position (and velocity) on a two-body orbit at a date.
//   withVelocity   0 position only, otherwise also the velocity
//   gm             gravitational parameter, length³ / day²
//   day, fraction  Julian date, the time scale of the elements' epoch
//   elements       axis (semi-major axis; perihelion distance for e ≥ 1), e, i, node, peri,
//                  n (rad/day), M0 (rad; for a parabola s + s³/3) at the epoch
//   returns        1 converged, 0 not (the outputs then come from the last iterate)
int16_t kepler(int16_t withVelocity, double gm, int32_t day, double fraction, KeplerElements elements,
               double position[3], double velocity[3]) {
    const KeplerElements& k = elements;
    double M = k.n * ((day + fraction) - (k.epochDay + k.epochFraction)) + k.M0;
    bool converged = true;
    Orientation o = Orient(k.i, k.node, k.peri);
    double x, y, r, p, nu, vr, vt;
    double e = k.e;
    if (std::fabs(e - 1) <= 1e-9) {
        double q = k.axis, s;
        converged = SolveParabola(M, kTolerance, &s);
        x = q * (1 - s * s);
        y = 2 * q * s;
        r = q * (1 + s * s);
        p = 2 * q;
        nu = 2 * std::atan(s);
        double w = std::sqrt(gm / p);
        vr = w * std::sin(nu);
        vt = w * (1 + std::cos(nu));
    } else if (std::fabs(e) <= 1) {
        double a = k.axis;
        if (std::fabs(M) > kTwoPiSeries) M = std::fmod(M, kTwoPiSeries);
        if (M < 0) M += kTwoPiSeries;
        double E;
        if (std::fabs(M) <= 1e-9 || std::fabs(M - kTwoPiSeries) <= 1e-9) {
            E = 0;
        } else if (std::fabs(M - kPiSeries) <= 1e-9) {
            E = kPiSeries;
        } else {
            E = e <= 0.02 ? M : TableStartDouble(e, M);
            converged = false;
            for (int step = 0; step < 10; ++step) {
                double d = (M + e * std::sin(E) - E) / (1 - e * std::cos(E));
                E += d;
                if (std::fabs(d) <= kTolerance) {
                    converged = true;
                    break;
                }
            }
        }
        x = a * (std::cos(E) - e);
        y = a * std::sqrt(1 - e * e) * std::sin(E);
        r = a * (1 - e * std::cos(E));
        p = a * (1 - e * e);
        nu = 2 * std::atan(std::sqrt((1 + e) / (1 - e)) * std::tan(E / 2));
        double w = std::sqrt(gm / p);
        vr = w * e * std::sin(nu);
        vt = w * (1 + e * std::cos(nu));
    } else {
        double q = k.axis;
        double t = 3 * M / e;
        double S = std::sqrt(t * t + std::pow(2 * (e - 1) / e, 3));
        double H = SafePow(t + S, 1.0 / 3.0) + SafePow(t - S, 1.0 / 3.0);
        if (std::fabs(H) > 2) {
            H = std::log(2 * std::fabs(M) / e);
            if (M < 0) H = -H;
        }
        converged = SolveHyperbola(e, M, H, kTolerance, &H);
        double A = std::fabs(q / (1 - e));
        x = A * (e - std::cosh(H));
        y = A * std::sqrt(e * e - 1) * std::sinh(H);
        r = A * (e * std::cosh(H) - 1);
        p = (1 - e * e) * q / (1 - e);
        nu = 2 * std::atan(std::sqrt((e + 1) / (e - 1)) * std::tanh(H / 2));
        double w = std::sqrt(gm / p);
        vr = w * e * std::sin(nu);
        vt = w * (1 + e * std::cos(nu));
    }
    for (int c = 0; c < 3; ++c) position[c] = x * o.P[c] + y * o.Q[c];
    if (withVelocity) Velocity(position, r, vr, vt, k.peri + nu, k.node, k.i, velocity);
    return converged ? 1 : 0;
}

// Drawing twin of kepler for asteroids and comets: Fixed position and radius (au) in the frame
// of the block's P and Q. Returns 1 converged, 0 not.
int16_t kepler_screen(int32_t day, double fraction, ScreenElements block, Fixed position[3], Fixed* radius) {
    const Fract e = block.e;
    const int32_t tolerance = e < 0x33333332 ? 10 : 15;
    double t = (day - block.epochDay) + (fraction - block.epochFraction);
    if (std::abs(e - 0x3FFFFFFF) <= 10 || std::abs(e) > 0x3FFFFFFF) {
        float motion, anomaly;
        std::memcpy(&motion, &block.motion, 4);
        std::memcpy(&anomaly, &block.anomaly, 4);
        double M = anomaly + motion * t;
        double q = FixedToDouble(block.axis);
        double x, y, r;
        bool converged;
        if (std::abs(e - 0x3FFFFFFF) <= 10) {
            double s;
            converged = SolveParabola(M, FixedToDouble(tolerance), &s);
            r = q * (1 + s * s);
            x = q * (1 - s * s);
            y = 2 * q * s;
        } else {
            double ed = fixed::ToDouble(e);
            double A = std::fabs(q / (1 - ed));
            double H = M / (ed - 1);
            if (H > 1.0) H = (M + 1.2) / (2.4 * ed - 1);
            if (H > 2.0) H = std::log(2 * std::fabs(M) / ed);
            converged = SolveHyperbola(ed, M, H, FixedToDouble(tolerance), &H);
            r = A * (ed * std::cosh(H) - 1);
            x = A * (ed - std::cosh(H));
            y = A * std::sqrt(ed * ed - 1) * std::sinh(H);
        }
        *radius = fixed::FixedOfDouble(r);
        for (int k = 0; k < 3; ++k)
            position[k] = fixed::FixedOfDouble(x * fixed::ToDouble(block.P[k]) + y * fixed::ToDouble(block.Q[k]));
        return converged ? 1 : 0;
    }
    Fract T = fixed::FractOfDouble(t / 3652500);
    Fixed M = WrapAdd(block.anomaly, fixed::Mul(FractOfFixed(fixed::Mul(block.motion, T)), kTwoPiFixed));
    if (M < 0) M = WrapAdd(M, kTwoPiFixed);
    if (M > kTwoPiFixed) M = WrapAdd(M, -kTwoPiFixed);
    Fixed E;
    bool converged = EllipseFixed(e, M, tolerance, &E);
    Fract co = fixed::Cos(E), si = fixed::Sin(E);
    Fract b = fixed::Mul(block.axis, FractSqrt(kFractOne - fixed::Mul(e, e)));
    *radius = fixed::Mul(block.axis, kFractOne - fixed::Mul(e, co));
    Fixed x = fixed::Mul(block.axis, co - e), y = fixed::Mul(b, si);
    for (int k = 0; k < 3; ++k) position[k] = WrapAdd(fixed::Mul(x, block.P[k]), fixed::Mul(y, block.Q[k]));
    return converged ? 1 : 0;
}

}  // extern "C"

namespace ephemeris {

namespace {

#ifdef EPHEMERIS_X86_INTRINSICS
// fixed::Sin and fixed::Cos of four angles, the results at 0, 2, 4 and 6. The angles are put
// together in registers: a vector loaded from separate scalar stores would wait for them.
AVX2_CODE void FourSinesCosines(Fixed a0, Fixed a1, Fixed a2, Fixed a3, Fract sines[8], Fract cosines[8]) {
    __m256i s, c;
    vector_series::lanes::SinCosOfLowHalves(_mm256_setr_epi32(a0, 0, a1, 0, a2, 0, a3, 0), &s, &c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sines), s);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cosines), c);
}

__attribute__((target("avx2"))) void PeriNodeInclinationLanes(const SatScreenElements& block, Fract s[8], Fract c[8]) {
    FourSinesCosines(block.peri, block.node, block.i, 0, s, c);
}
#endif

}  // namespace

void PrepareSatScreen(double gm, const SatScreenElements& block, SatScreenConstants* c) {
    const Fract e = block.e;
    Fract s[8], k[8];
#ifdef EPHEMERIS_X86_INTRINSICS
    if (vector_series::Available()) PeriNodeInclinationLanes(block, s, k);
    else
#endif
    {
        fixed::SinCos(block.peri, &s[0], &k[0]);
        fixed::SinCos(block.node, &s[2], &k[2]);
        fixed::SinCos(block.i, &s[4], &k[4]);
    }
    const Fract so = s[0], co = k[0], sn = s[2], cn = k[2], si = s[4], ci = k[4];
    c->gm = gm;
    c->P[0] = fixed::Mul(co, cn) - fixed::Mul(fixed::Mul(so, sn), ci);
    c->P[1] = fixed::Mul(co, sn) + fixed::Mul(fixed::Mul(so, cn), ci);
    c->P[2] = fixed::Mul(so, si);
    c->Q[0] = -fixed::Mul(so, cn) - fixed::Mul(fixed::Mul(co, sn), ci);
    c->Q[1] = -fixed::Mul(so, sn) + fixed::Mul(fixed::Mul(co, cn), ci);
    c->Q[2] = fixed::Mul(co, si);
    c->sn = sn;
    c->cn = cn;
    c->si = si;
    c->ci = ci;
    c->minorAxis = fixed::Mul(block.axis, FractSqrt(kFractOne - fixed::Mul(e, e)));
    Fract p = fixed::Mul(block.axis, kFractOne - fixed::Mul(e, e));
    c->speed = fixed::FractOfDouble(std::sqrt(gm / fixed::ToDouble(p)));
    double ed = fixed::ToDouble(e);
    c->halfAngleFactor = std::sqrt((1 + ed) / (1 - ed));
}

namespace {

// The eccentric anomaly of a satellite's orbit at the date; the solver's flag as result.
bool SatelliteEccentricAnomaly(int32_t day, double fraction, const SatScreenElements& block, Fixed* E) {
    const Fract e = block.e;
    const int32_t tolerance = e < 0x33333332 ? 10 : 15;
    double m = block.n * ((day + fraction) - (block.epochDay + block.epochFraction)) + block.M0;
    double Md = (m - std::trunc(m)) * kTwoPiSeries;
    if (Md < 0) Md += kTwoPiSeries;
    if (Md > kTwoPiSeries) Md -= kTwoPiSeries;
    return EllipseFixed(e, fixed::FixedOfDouble(Md), tolerance, E);
}

#ifdef EPHEMERIS_X86_INTRINSICS
// KeplerScreenSat's steps with the sines and cosines of E, ν and u in vector lanes, ν from E
// without libm's tan where the rounding allows (TrueAnomalyToFixed), and the products by a sine
// or cosine (c's are fixed::Sin's and Cos's too) without the saturation tests they never need:
// the same bits.
__attribute__((target("avx2"))) int16_t KeplerScreenSatLanes(int32_t day, double fraction,
                                                             const SatScreenElements& block,
                                                             const SatScreenConstants& c, Fract position[3],
                                                             Fract velocity[3]) {
    using fixed::MulBySine;
    using fixed::MulInRange;
    const Fract e = block.e;
    Fixed E;
    bool converged = SatelliteEccentricAnomaly(day, fraction, block, &E);

    Fixed nu = TrueAnomalyToFixed(c.halfAngleFactor, E);
    Fract s[8], k[8];
    FourSinesCosines(E, nu, WrapAdd(block.peri, nu), 0, s, k);
    const Fract sE = s[0], cE = k[0], snu = s[2], cnu = k[2], su = s[4], cu = k[4];
    Fract radius = fixed::Mul(block.axis, kFractOne - MulBySine(e, cE));
    Fract x = fixed::Mul(block.axis, cE - e), y = MulBySine(c.minorAxis, sE);
    for (int i = 0; i < 3; ++i) position[i] = WrapAdd(fixed::Mul(c.Q[i], y), fixed::Mul(c.P[i], x));
    Fract vr = fixed::Mul(c.speed, MulBySine(e, snu));
    Fract vt = fixed::Mul(c.speed, kFractOne + MulBySine(e, cnu));
    Fract T[3] = {-MulInRange(su, c.cn) - MulInRange(MulInRange(cu, c.sn), c.ci),
                  -MulInRange(su, c.sn) + MulInRange(MulInRange(cu, c.cn), c.ci), MulInRange(cu, c.si)};
    for (int i = 0; i < 3; ++i)
        velocity[i] = WrapAdd(fixed::Mul(vt, T[i]), fixed::Mul(fixed::Div(position[i], radius), vr));
    return converged ? 1 : 0;
}
#endif

}  // namespace

// The lanes with the velocity, where the processor has them (not after vector_series::LimitLanes(0)).
int16_t KeplerScreenSat(int16_t withVelocity, int32_t day, double fraction, const SatScreenElements& block,
                        const SatScreenConstants& c, Fract position[3], Fract velocity[3]) {
#ifdef EPHEMERIS_X86_INTRINSICS
    if (withVelocity && vector_series::Available())
        return KeplerScreenSatLanes(day, fraction, block, c, position, velocity);
#endif
    const Fract e = block.e;
    Fixed E;
    bool converged = SatelliteEccentricAnomaly(day, fraction, block, &E);

    Fract cE, sE;
    fixed::SinCos(E, &sE, &cE);
    Fract radius = fixed::Mul(block.axis, kFractOne - fixed::Mul(e, cE));
    Fract x = fixed::Mul(block.axis, cE - e), y = fixed::Mul(c.minorAxis, sE);
    for (int k = 0; k < 3; ++k) position[k] = WrapAdd(fixed::Mul(c.Q[k], y), fixed::Mul(c.P[k], x));
    if (withVelocity) {
        double Ed = FixedToDouble(E);
        Fixed nu = TwiceAtanToFixed(c.halfAngleFactor * std::tan(Ed / 2));
        Fixed u = WrapAdd(block.peri, nu);
        Fract snu, cnu, su, cu;
        fixed::SinCos(nu, &snu, &cnu);
        fixed::SinCos(u, &su, &cu);
        Fract vr = fixed::Mul(c.speed, fixed::Mul(e, snu));
        Fract vt = fixed::Mul(c.speed, kFractOne + fixed::Mul(e, cnu));
        Fract T[3] = {-fixed::Mul(su, c.cn) - fixed::Mul(fixed::Mul(cu, c.sn), c.ci),
                      -fixed::Mul(su, c.sn) + fixed::Mul(fixed::Mul(cu, c.cn), c.ci), fixed::Mul(cu, c.si)};
        for (int k = 0; k < 3; ++k)
            velocity[k] = WrapAdd(fixed::Mul(vt, T[k]), fixed::Mul(fixed::Div(position[k], radius), vr));
    }
    return converged ? 1 : 0;
}

}  // namespace ephemeris

extern "C" {

// Elliptic satellite orbit in fixed point: Fract position (au) and, when withVelocity is not
// 0, Fract velocity (au/day), in the frame of the elements. Returns 1 converged, 0 not.
int16_t kepler_screen_sat(int16_t withVelocity, double gm, int32_t day, double fraction, SatScreenElements block,
                          Fract position[3], Fract velocity[3]) {
    SatScreenConstants c;
    PrepareSatScreen(gm, block, &c);
    return KeplerScreenSat(withVelocity, day, fraction, block, c, position, velocity);
}

// Position (and velocity) from mean elements through the equation of the centre to e³.
//   a au; e; i, node, longitudeOfPerihelion, meanLongitude radians; gm au³/day²
//   position au and radius au in the frame of the elements; velocity au/day when
//   withVelocity is not 0
void ElementsToVector(int16_t withVelocity, double gm, double a, double e, double i, double node,
                      double longitudeOfPerihelion, double meanLongitude, double position[3], double* radius,
                      double velocity[3]) {
    double M = meanLongitude - longitudeOfPerihelion;
    double e2 = e * e, e3 = e2 * e;
    double nu = M + (2 * e - e3 / 4) * std::sin(M) + 1.25 * e2 * std::sin(2 * M) + (13.0 / 12.0) * e3 * std::sin(3 * M);
    double p = a * (1 - e2);
    double r = p / (1 + e * std::cos(nu));
    double u = longitudeOfPerihelion + nu - node;
    double cu = std::cos(u), su = std::sin(u), cn = std::cos(node), sn = std::sin(node), ci = std::cos(i);
    position[0] = r * (cu * cn - ci * su * sn);
    position[1] = r * (ci * su * cn + cu * sn);
    position[2] = r * (std::sin(i) * su);
    *radius = r;
    if (withVelocity) {
        double k = std::sqrt(gm / p);
        Velocity(position, r, k * e * std::sin(nu), k * (1 + e * std::cos(nu)), u, node, i, velocity);
    }
}

namespace {

// The fixed-point steps shared by the two twins, one angle at a time; `fract` picks the Fract
// scale for a and the outputs.
void ElementsToVectorScalar(bool fract, int16_t withVelocity, double gm, int32_t a, Fract e, Fixed i, Fixed node,
                            Fixed longitudeOfPerihelion, Fixed meanLongitude, int32_t position[3], int32_t* radius,
                            int32_t velocity[3]) {
    Fixed M = WrapAdd(meanLongitude, -longitudeOfPerihelion);
    Fract e2 = fixed::Mul(e, e), e3 = fixed::Mul(e2, e);
    Fract sum = WrapAdd(WrapAdd(fixed::Mul(fixed::Mul(0x45555554, e3), fixed::Sin(WrapMul(M, 3))),
                                fixed::Mul(WrapMul(e2, 5) >> 2, fixed::Sin(WrapMul(M, 2)))),
                        fixed::Mul(WrapAdd(WrapMul(e, 2), -(e3 >> 2)), fixed::Sin(M)));
    Fixed nu = WrapAdd(M, fixed::ToFixed(sum));
    Fract snu, cnu;
    fixed::SinCos(nu, &snu, &cnu);
    int32_t r = fixed::Mul(a, fixed::Div(kFractOne - e2, WrapAdd(fixed::Mul(e, cnu), kFractOne)));
    Fixed u = WrapAdd(WrapAdd(nu, longitudeOfPerihelion), -node);
    Fract cu, su, cn, sn, ci, si;
    fixed::SinCos(u, &su, &cu);
    fixed::SinCos(node, &sn, &cn);
    fixed::SinCos(i, &si, &ci);
    position[0] = fixed::Mul(r, fixed::Mul(cu, cn) - fixed::Mul(fixed::Mul(ci, su), sn));
    position[1] = fixed::Mul(r, fixed::Mul(fixed::Mul(ci, su), cn) + fixed::Mul(cu, sn));
    position[2] = fixed::Mul(r, fixed::Mul(si, su));
    *radius = r;
    if (withVelocity) {
        int32_t p = fixed::Mul(a, kFractOne - e2);
        double pd = fract ? fixed::ToDouble(p) : FixedToDouble(p);
        double kd = std::sqrt(gm / pd);
        int32_t k = fract ? fixed::FractOfDouble(kd) : fixed::FixedOfDouble(kd);
        int32_t vr = fixed::Mul(k, fixed::Mul(e, snu));
        int32_t vt = fixed::Mul(k, WrapAdd(fixed::Mul(e, cnu), kFractOne));
        Fract T[3] = {-fixed::Mul(su, cn) - fixed::Mul(fixed::Mul(cu, sn), ci),
                      -fixed::Mul(su, sn) + fixed::Mul(fixed::Mul(cu, cn), ci), fixed::Mul(cu, si)};
        for (int c = 0; c < 3; ++c) velocity[c] = WrapAdd(fixed::Mul(T[c], vt), fixed::Mul(fixed::Div(position[c], r), vr));
    }
}

#ifdef EPHEMERIS_X86_INTRINSICS
// ElementsToVectorScalar's steps with the independent angles in vector lanes (3M, 2M, M and the
// node together, then ν, u and i) and the products by a sine or cosine without the saturation
// tests they never need (MulBySine, MulInRange): the same bits.
__attribute__((target("avx2"))) void ElementsToVectorLanes(bool fract, int16_t withVelocity, double gm, int32_t a,
                                                           Fract e, Fixed i, Fixed node, Fixed longitudeOfPerihelion,
                                                           Fixed meanLongitude, int32_t position[3], int32_t* radius,
                                                           int32_t velocity[3]) {
    using fixed::MulBySine;
    using fixed::MulInRange;
    Fixed M = WrapAdd(meanLongitude, -longitudeOfPerihelion);
    Fract e2 = fixed::Mul(e, e), e3 = fixed::Mul(e2, e);
    // √(gm / p) depends on none of the angles: started first, it runs beside their chain.
    int32_t k = 0;
    if (withVelocity) {
        int32_t p = fixed::Mul(a, kFractOne - e2);
        double pd = fract ? fixed::ToDouble(p) : FixedToDouble(p);
        double kd = std::sqrt(gm / pd);
        k = fract ? fixed::FractOfDouble(kd) : fixed::FixedOfDouble(kd);
    }
    Fract s[8], c[8];
    FourSinesCosines(WrapMul(M, 3), WrapMul(M, 2), M, node, s, c);
    const Fract sn = s[6], cn = c[6];
    Fract sum = WrapAdd(WrapAdd(MulBySine(fixed::Mul(0x45555554, e3), s[0]), MulBySine(WrapMul(e2, 5) >> 2, s[2])),
                        MulBySine(WrapAdd(WrapMul(e, 2), -(e3 >> 2)), s[4]));
    Fixed nu = WrapAdd(M, fixed::ToFixed(sum));
    Fixed u = WrapAdd(WrapAdd(nu, longitudeOfPerihelion), -node);
    FourSinesCosines(nu, u, i, 0, s, c);
    const Fract snu = s[0], cnu = c[0], su = s[2], cu = c[2], si = s[4], ci = c[4];
    int32_t r = fixed::Mul(a, fixed::Div(kFractOne - e2, WrapAdd(MulBySine(e, cnu), kFractOne)));
    position[0] = fixed::Mul(r, MulInRange(cu, cn) - MulInRange(MulInRange(ci, su), sn));
    position[1] = fixed::Mul(r, MulInRange(MulInRange(ci, su), cn) + MulInRange(cu, sn));
    position[2] = MulBySine(r, MulInRange(si, su));
    *radius = r;
    if (withVelocity) {
        int32_t vr = fixed::Mul(k, MulBySine(e, snu));
        int32_t vt = fixed::Mul(k, WrapAdd(MulBySine(e, cnu), kFractOne));
        Fract T[3] = {-MulInRange(su, cn) - MulInRange(MulInRange(cu, sn), ci),
                      -MulInRange(su, sn) + MulInRange(MulInRange(cu, cn), ci), MulInRange(cu, si)};
        for (int j = 0; j < 3; ++j)
            velocity[j] = WrapAdd(fixed::Mul(T[j], vt), fixed::Mul(fixed::Div(position[j], r), vr));
    }
}
#endif

// The lanes where the processor has them; vector_series::LimitLanes(0) takes the scalar steps.
void ElementsToVectorFixedPoint(bool fract, int16_t withVelocity, double gm, int32_t a, Fract e, Fixed i, Fixed node,
                                Fixed longitudeOfPerihelion, Fixed meanLongitude, int32_t position[3],
                                int32_t* radius, int32_t velocity[3]) {
#ifdef EPHEMERIS_X86_INTRINSICS
    if (vector_series::Available())
        return ElementsToVectorLanes(fract, withVelocity, gm, a, e, i, node, longitudeOfPerihelion, meanLongitude,
                                     position, radius, velocity);
#endif
    ElementsToVectorScalar(fract, withVelocity, gm, a, e, i, node, longitudeOfPerihelion, meanLongitude, position,
                           radius, velocity);
}

}  // namespace

// Drawing twin of ElementsToVector: a, position, radius and velocity as Fixed.
void ElementsToVectorScreen(int16_t withVelocity, double gm, Fixed a, Fract e, Fixed i, Fixed node,
                            Fixed longitudeOfPerihelion, Fixed meanLongitude, Fixed position[3], Fixed* radius,
                            Fixed velocity[3]) {
    ElementsToVectorFixedPoint(false, withVelocity, gm, a, e, i, node, longitudeOfPerihelion, meanLongitude, position,
                               radius, velocity);
}

// The same with a, position, radius and velocity as Fract.
void ElementsToVectorFract(int16_t withVelocity, double gm, Fract a, Fract e, Fixed i, Fixed node,
                           Fixed longitudeOfPerihelion, Fixed meanLongitude, Fract position[3], Fract* radius,
                           Fract velocity[3]) {
    ElementsToVectorFixedPoint(true, withVelocity, gm, a, e, i, node, longitudeOfPerihelion, meanLongitude, position,
                               radius, velocity);
}

// Osculating elements from a state vector (au, au/day) about a body of parameter gm. Writes
// the first seven fields; M is the mean anomaly at the instant of the state; the epoch
// fields are left as they are.
void VectorToElements(double gm, const double position[3], const double velocity[3], KeplerElements* elements) {
    double r = vmod(position, 3), v = vmod(velocity, 3), d = svprod(position, velocity, 3);
    double h1 = 2 / r - v * v / gm;
    double axis, e, n, M;
    if (std::fabs(h1) <= 1e-9) {
        e = 1;
        double p = 2 * r - d * d / gm;
        axis = p / 2;
        n = std::sqrt(gm / (2 * axis * axis * axis));
        double s = d / std::sqrt(p * gm);
        M = s + s * s * s / 3;
    } else if (h1 < 0) {
        double a = 1 / h1;
        n = std::sqrt(gm / std::pow(std::fabs(a), 3));
        double sigma = d / std::sqrt(std::fabs(a) * gm);
        double gamma = r / std::fabs(a) + 1;
        e = std::sqrt(gamma * gamma - sigma * sigma);
        axis = (1 - e) * a;
        double tau = sigma / gamma;
        double H = 0.5 * std::log(std::fabs((1 + tau) / (1 - tau)));
        M = e * std::sinh(H) - H;
    } else {
        double a = 1 / h1;
        n = std::sqrt(gm / (a * a * a));
        double sigma = d / std::sqrt(a * gm);
        double gamma = 1 - r / a;
        e = std::sqrt(gamma * gamma + sigma * sigma);
        double E = 0;
        if (e > 1e-9) {
            E = std::atan2(sigma, gamma);
            if (E < 0) E += kTwoPiSeries;
        }
        M = E - e * std::sin(E);
        if (std::fabs(M) >= kTwoPiSeries) M = std::fmod(M, kTwoPiSeries);
        if (M < 0) M += kTwoPiSeries;
        axis = a;
    }
    double h[3], hUnit[3], hLength;
    vprod(position, velocity, h);
    norm(h, hUnit, 3, &hLength);
    double cosI = hUnit[2], sinI = std::sqrt(h[0] * h[0] + h[1] * h[1]) / hLength;
    double inclination, node;
    if (std::fabs(cosI) <= 1e-9) inclination = 1.570796326794895;
    else if (sinI <= 1e-9) inclination = cosI >= 0 ? 0 : kPiSeries;
    else {
        inclination = std::atan(sinI / cosI);
        if (inclination < 0) inclination += kPiSeries;
    }
    if (sinI <= 1e-9) node = cosI >= 0 ? 0 : kPiSeries;
    else {
        node = std::atan2(h[0], -h[1]);
        if (node < 0) node += kTwoPiSeries;
    }
    double vh[3], ecc[3];
    vprod(velocity, h, vh);
    for (int k = 0; k < 3; ++k) ecc[k] = vh[k] - gm * position[k] / r;
    double omega;
    // A circle has no perihelion: it is put at the body (M = 0 there), so that the elements
    // give back the state they came from.
    const double* towards = e <= 1e-9 && h1 > 0 ? position : ecc;
    if (std::fabs(inclination - kPiSeries) < 1e-9 || std::fabs(inclination) < 1e-9) {
        double cn = std::cos(node), sn = std::sin(node);
        omega = std::atan2(towards[1] * cn - towards[0] * sn, towards[0] * cn + towards[1] * sn);
        if (inclination > 1) omega = -omega;  // retrograde: angles run the other way in the plane
    } else {
        omega = std::atan2(hLength * towards[2], h[0] * towards[1] - h[1] * towards[0]);
    }
    if (omega < 0) omega += kTwoPiSeries;
    elements->axis = axis;
    elements->e = e;
    elements->i = inclination;
    elements->node = node;
    elements->peri = omega;
    elements->n = n;
    elements->M0 = M;
}

// A root of f in [ax, bx] by Brent's method, to within tol. Stops after a bounded number of
// steps, returning the best estimate so far (a bracket without a sign change has no root).
double Zeroin(double ax, double bx, double (*f)(double), double tol) {
    double eps = 1;
    while (1 + eps != 1) eps /= 2;
    double a = ax, b = bx, fa = f(a), fb = f(b);
    double w = 0, fw = 0, d = 0, e = 0;
    bool restart = true;
    for (int step = 0; step < kZeroinMaxSteps; ++step) {
        if (restart) {
            w = a;
            fw = fa;
            d = e = b - a;
        }
        if (std::fabs(fw) < std::fabs(fb)) {
            a = b;
            b = w;
            w = a;
            fa = fb;
            fb = fw;
            fw = fa;
        }
        double tol1 = 2 * eps * std::fabs(b) + tol / 2;
        double xm = (w - b) / 2;
        if (std::fabs(xm) <= tol1 || fb == 0) return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            double s = fb / fa, p, q;
            if (a == w) {
                p = 2 * xm * s;
                q = 1 - s;
            } else {
                q = fa / fw;
                double r = fb / fw;
                p = s * (2 * xm * q * (q - r) - (b - a) * (r - 1));
                q = (q - 1) * (r - 1) * (s - 1);
            }
            if (p > 0) q = -q;
            p = std::fabs(p);
            if (2 * p < 3 * xm * q - std::fabs(tol1 * q) && p < std::fabs(e * q / 2)) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        b += std::fabs(d) > tol1 ? d : (xm >= 0 ? tol1 : -tol1);
        fb = f(b);
        restart = fb * (fw / std::fabs(fw)) > 0;
    }
    return b;
}

}  // extern "C"
