// The four Galilean satellites of Jupiter from the trigonometric theory of GALSBIN.DAT: per
// satellite a radius, a longitude and a latitude series in the theory's frame, turned by the
// frame matrix of two linearly moving angles into the B1950 equator, precessed to the date and
// taken into the ecliptic of the date.
#include <cmath>
#include <cstring>

#include "ephemeris/core/library_state.h"
#include "ephemeris/core/remainder_inline.h"
#include "ephemeris/core/series_data.h"
#include "ephemeris/services/satellite_files.h"
#include "ephemeris/services/satellite_theories.h"

namespace ephemeris {

namespace {

constexpr double kTwoPi = 6.28318530717958;
constexpr double kOrigin = 2443000.5;
constexpr int32_t kB1950Day = 2433282;
constexpr double kB1950Fraction = 0.42345904985;
constexpr double kScreenTimeUnit = 3652500.0;  // days in one unit of the drawing time argument
constexpr Fract kOne = 0x40000000;

// Term ranges [first, end) of each satellite: radius, longitude, latitude.
constexpr int kRanges[4][3][2] = {
    {{0, 10}, {10, 51}, {51, 58}},
    {{58, 82}, {82, 148}, {148, 159}},
    {{159, 190}, {190, 265}, {265, 278}},
    {{278, 321}, {321, 407}, {407, 425}},
};
enum Series { kRadius, kLongitude, kLatitude };

double Constant(const GalSatTables& t, int k) {
    double v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(t.constants) + 8 * k, sizeof v);
    return v;
}

void Constants(const GalSatTables& t, int first, int count, double* out) {
    for (int k = 0; k < count; ++k) out[k] = Constant(t, first + k);
}

struct Term {
    double A, phase, frequency;
};
Term TermAt(const GalSatTables& t, int j) {
    Term term;
    std::memcpy(&term, t.series + kGalSatTermSize * j, sizeof term);
    return term;
}

struct ScreenTerm {
    Fract A;
    Fixed phase;
    int32_t frequency;
    Fract rate;
};
ScreenTerm ScreenTermAt(const GalSatTables& t, int j) {
    ScreenTerm term;
    std::memcpy(&term, t.screenSeries + kGalSatScreenTermSize * j, sizeof term);
    return term;
}

// The matrix of rows (cos α, sin α, 0), (−sin α, cos α, 0), (0, 0, 1).
void AxisTurn(double alpha, double R[9]) {
    const double c = std::cos(alpha), s = std::sin(alpha);
    const double m[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    std::memcpy(R, m, sizeof m);
}

// F = M1 · R(α1) · M3 · R(α2) · M2, built from the right.
void GalileanFrameMatrix(const double M1[9], const double M2[9], const double M3[9], double alpha1,
                         double alpha2, double F[9]) {
    double R[9], a[9], b[9];
    AxisTurn(alpha2, R);
    mprod(R, M2, a, 3, 3, 3);
    mprod(M3, a, b, 3, 3, 3);
    AxisTurn(alpha1, R);
    mprod(R, b, a, 3, 3, 3);
    mprod(M1, a, F, 3, 3, 3);
}

// Position (and with velocityFlag 2 velocity) from the mean distance a, the longitude L in the
// theory's frame and its rate, the latitude B (a small angle) and the relative radius
// perturbation ρ with their rates.
void GalileanSatelliteVector(int16_t velocityFlag, double a, double L, double Ldot, double B, double Bdot,
                             double rho, double rhoDot, double position[3], double velocity[3]) {
    const double r = a * (1.0 + rho), c = std::cos(L), s = std::sin(L);
    position[0] = r * c;
    position[1] = r * s;
    position[2] = r * B;
    if (velocityFlag == 2) {
        const double u = a * rhoDot;
        velocity[0] = u * c - position[1] * Ldot;
        velocity[1] = u * s + position[0] * Ldot;
        velocity[2] = u * B + r * Bdot;
    }
}

void RotateSatelliteVector(double v[3], const double F[9], const double P[9]) {
    double w[3];
    mprod(F, v, w, 3, 3, 1);
    mprod(P, w, v, 3, 3, 1);
    mprod(gEquatorToEclipticDate, v, w, 3, 3, 1);
    std::memcpy(v, w, sizeof w);
}

// ---- Drawing precision -------------------------------------------------------------------

void AxisTurnFract(Fixed alpha, Fract R[9]) {
    const Fract c = FractCos(alpha), s = FractSin(alpha);
    const Fract m[9] = {c, s, 0, -s, c, 0, 0, 0, kOne};
    std::memcpy(R, m, sizeof m);
}

void SatelliteFrameMatrixFract(const Fract M1[9], const Fract M2[9], const Fract M3[9], Fixed alpha1,
                               Fixed alpha2, Fract F[9]) {
    Fract R[9], a[9], b[9];
    AxisTurnFract(alpha2, R);
    mprodFract(R, M2, a, 3, 3, 3);
    mprodFract(M3, a, b, 3, 3, 3);
    AxisTurnFract(alpha1, R);
    mprodFract(R, b, a, 3, 3, 3);
    mprodFract(M1, a, F, 3, 3, 3);
}

// The twin of GalileanSatelliteVector: a, ρ, B and their rates as Fract, L and L̇ as Fixed;
// Fract au and au/day out.
void SatelliteVectorFract(int16_t velocityFlag, Fract a, Fixed L, Fixed Ldot, Fract B, Fract Bdot, Fract rho,
                          Fract rhoDot, Fract position[3], Fract velocity[3]) {
    const Fract r = FractMul(a, WrapAdd(rho, kOne));
    const Fract c = FractCos(L), s = FractSin(L);
    position[0] = FractMul(r, c);
    position[1] = FractMul(r, s);
    position[2] = FractMul(r, B);
    if (velocityFlag == 2) {
        const Fract u = FractMul(a, rhoDot);
        velocity[0] = WrapSub(FractMul(u, c), FixedToFract(FractMul(position[1], Ldot)));
        velocity[1] = WrapAdd(FixedToFract(FractMul(position[0], Ldot)), FractMul(u, s));
        velocity[2] = WrapAdd(FractMul(u, B), FractMul(r, Bdot));
    }
}

void RotateSatelliteVectorFract(Fract v[3], const Fract F[9], const Fract P[9]) {
    Fract w[3];
    mprodFract(F, v, w, 3, 3, 1);
    mprodFract(P, w, v, 3, 3, 1);
    mprodFract(gEquatorToEclipticDateFract, v, w, 3, 3, 1);
    std::memcpy(v, w, sizeof w);
}

// The angle of a drawing term at the time argument τ: the fraction of a revolution that
// ν′·τ leaves, as radians, plus the phase.
Fixed ScreenAngle(const ScreenTerm& term, Fract tau) {
    return WrapAdd(term.phase, FractMul(FractOfFixed(FixedMul(term.frequency, tau)), kTwoPiFixed));
}

// Without indexed tables there is nothing to compute: positions zero, velocities untouched.
bool Clear(double positions[4][3]) {
    const GalSatTables* t = GalileanTables();
    if (t && t->count >= kGalSatMinimumTerms) return false;
    std::memset(positions, 0, sizeof(double) * 12);
    return true;
}

}  // namespace

void SetEquatorToEclipticOfDate(const double E[9]) {
    for (int k = 0; k < 9; ++k) {
        gEquatorToEclipticDate[k] = E[k];
        gEquatorToEclipticDateFract[k] = DoubleToFract(E[k]);
    }
}

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// The Galilean satellites (bodies 14 to 17) at an instant.
//   velocityFlag      2 also writes the velocities; any other value leaves them untouched
//   day, fraction     the instant (no ΔT added), as the theories' time scale takes it
//   positions         au, jovicentric, mean ecliptic and equinox of the date, row k = body − 14
//   velocities        au/day, the same frame, relative to Jupiter
// Reads GALSBIN.DAT's tables and gEquatorToEclipticDate; calls precession (B1950 to date).
void GalileanSatellites(int16_t velocityFlag, int32_t day, double fraction, double positions[4][3],
                        double velocities[4][3]) {
    if (Clear(positions)) return;
    const GalSatTables& tables = *GalileanTables();
    const bool withRates = velocityFlag == 2;
    const double t = (day + fraction) - kOrigin;
    double rho[4] = {}, rhoDot[4] = {}, dl[4] = {}, dlDot[4] = {}, B[4] = {}, BDot[4] = {};
    double n[4];
    Constants(tables, 15, 4, n);
    for (int k = 0; k < 4; ++k)
        for (int j = kRanges[k][kRadius][0]; j < kRanges[k][kRadius][1]; ++j) {
            const Term term = TermAt(tables, j);
            const double angle = Remainder(term.frequency * t + term.phase, kTwoPi);
            rho[k] += term.A * std::cos(angle);
            if (withRates) rhoDot[k] += -(term.A * term.frequency) * std::sin(angle);
        }
    for (int k = 0; k < 4; ++k)
        for (int j = kRanges[k][kLongitude][0]; j < kRanges[k][kLongitude][1]; ++j) {
            const Term term = TermAt(tables, j);
            const double angle = Remainder(term.frequency * t + term.phase, kTwoPi);
            dl[k] += term.A * std::sin(angle);
            if (withRates) dlDot[k] += (term.A * term.frequency) * std::cos(angle);
        }
    // The latitude series run on the satellite's own time, shifted by its longitude
    // perturbation.
    for (int k = 0; k < 4; ++k) {
        const double own = t + dl[k] / n[k];
        for (int j = kRanges[k][kLatitude][0]; j < kRanges[k][kLatitude][1]; ++j) {
            const Term term = TermAt(tables, j);
            const double angle = Remainder(term.frequency * own + term.phase, kTwoPi);
            B[k] += term.A * std::sin(angle);
            if (withRates) BDot[k] += (term.A * term.frequency) * std::cos(angle);
        }
    }
    const double psiRate = Constant(tables, 10);
    const double psi = Remainder(psiRate * t + Constant(tables, 9), kTwoPi);
    const double theta = Remainder(Constant(tables, 8) * t + Constant(tables, 7), kTwoPi);
    double scratch[3];
    for (int k = 0; k < 4; ++k) {
        BDot[k] *= 1.0 + dlDot[k] / n[k];
        const double lambda = Remainder(n[k] * t + Constant(tables, 11 + k), kTwoPi);
        GalileanSatelliteVector(velocityFlag, Constant(tables, k), lambda - psi + dl[k], n[k] - psiRate + dlDot[k],
                                B[k], BDot[k], rho[k], rhoDot[k], positions[k], withRates ? velocities[k] : scratch);
    }
    double M[27], F[9], P[9], zeta, z, th;
    Constants(tables, 19, 27, M);
    GalileanFrameMatrix(M, M + 9, M + 18, -theta, theta - psi, F);
    precession(kB1950Day, kB1950Fraction, day, fraction, P, &zeta, &z, &th);
    for (int k = 0; k < 4; ++k) {
        RotateSatelliteVector(positions[k], F, P);
        if (withRates) RotateSatelliteVector(velocities[k], F, P);
    }
}

// The drawing-precision twin: the same arguments and results, the series in Fract with the
// fixed-point sine and cosine, the rotations in Fract. Reads gEquatorToEclipticDateFract.
void GalileanSatellitesScreen(int16_t velocityFlag, int32_t day, double fraction, double positions[4][3],
                              double velocities[4][3]) {
    if (Clear(positions)) return;
    const GalSatTables& tables = *GalileanTables();
    const bool withRates = velocityFlag == 2;
    const double t = (day + fraction) - kOrigin;
    const Fract tau = DoubleToFract(t / kScreenTimeUnit);
    Fract rho[4] = {}, rhoDot[4] = {}, dl[4] = {}, dlDot[4] = {}, B[4] = {}, BDot[4] = {};
    double n[4];
    Constants(tables, 15, 4, n);
    for (int k = 0; k < 4; ++k)
        for (int j = kRanges[k][kRadius][0]; j < kRanges[k][kRadius][1]; ++j) {
            const ScreenTerm term = ScreenTermAt(tables, j);
            const Fixed angle = ScreenAngle(term, tau);
            rho[k] = WrapAdd(rho[k], FractMul(term.A, FractCos(angle)));
            if (withRates) rhoDot[k] = WrapSub(rhoDot[k], FractMul(term.rate, FractSin(angle)));
        }
    for (int k = 0; k < 4; ++k)
        for (int j = kRanges[k][kLongitude][0]; j < kRanges[k][kLongitude][1]; ++j) {
            const ScreenTerm term = ScreenTermAt(tables, j);
            const Fixed angle = ScreenAngle(term, tau);
            dl[k] = WrapAdd(dl[k], FractMul(term.A, FractSin(angle)));
            if (withRates) dlDot[k] = WrapAdd(dlDot[k], FractMul(term.rate, FractCos(angle)));
        }
    for (int k = 0; k < 4; ++k) {
        const Fract own = DoubleToFract((FractToDouble(dl[k]) / n[k] + t) / kScreenTimeUnit);
        for (int j = kRanges[k][kLatitude][0]; j < kRanges[k][kLatitude][1]; ++j) {
            const ScreenTerm term = ScreenTermAt(tables, j);
            const Fixed angle = ScreenAngle(term, own);
            B[k] = WrapAdd(B[k], FractMul(term.A, FractSin(angle)));
            if (withRates) BDot[k] = WrapAdd(BDot[k], FractMul(term.rate, FractCos(angle)));
        }
    }
    const double psiRate = Constant(tables, 10);
    const double psi = Remainder(psiRate * t + Constant(tables, 9), kTwoPi);
    const double theta = Remainder(Constant(tables, 8) * t + Constant(tables, 7), kTwoPi);
    const Fixed psiFixed = DoubleToFixed(psi), thetaFixed = DoubleToFixed(theta);
    Fract p[4][3], v[4][3];
    for (int k = 0; k < 4; ++k) {
        BDot[k] = FractMul(BDot[k], WrapAdd(DoubleToFract(FractToDouble(dlDot[k]) / n[k]), kOne));
        const Fixed lambda = DoubleToFixed(Remainder(n[k] * t + Constant(tables, 11 + k), kTwoPi));
        SatelliteVectorFract(velocityFlag, DoubleToFract(Constant(tables, k)),
                             WrapAdd(WrapSub(lambda, psiFixed), FractToFixed(dl[k])),
                             WrapAdd(DoubleToFixed(n[k] - psiRate), FractToFixed(dlDot[k])), B[k], BDot[k], rho[k],
                             rhoDot[k], p[k], v[k]);
    }
    Fract M[27], F[9], P[9];
    std::memcpy(M, tables.screenMatrices, sizeof M);
    SatelliteFrameMatrixFract(M, M + 9, M + 18, -thetaFixed, thetaFixed - psiFixed, F);
    Fixed zeta, z, th;
    precession_screen(kB1950Day, kB1950Fraction, day, fraction, P, &zeta, &z, &th);
    for (int k = 0; k < 4; ++k) {
        RotateSatelliteVectorFract(p[k], F, P);
        for (int c = 0; c < 3; ++c) positions[k][c] = FractToDouble(p[k][c]);
        if (withRates) {
            RotateSatelliteVectorFract(v[k], F, P);
            for (int c = 0; c < 3; ++c) velocities[k][c] = FractToDouble(v[k][c]);
        }
    }
}

}  // extern "C"
