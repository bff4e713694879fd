// Force functions of the integrator: atmospheric drag of the central body, the
// non-gravitational acceleration of a comet, and the attraction of other bodies.
#include <cmath>

#include "ephemeris/services/integration_internal.h"

namespace ephemeris {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// km/s^2 to au/day^2.
constexpr double kKmPerSecond2ToAuPerDay2 = kSecondsPerDay * kSecondsPerDay / kAuKm;

struct DensityLayer {
    double baseKm, density, quadratic, linear;  // density x exp(q d^2 - l d), d in metres
};
constexpr DensityLayer kLayers[8] = {
    {0, 0.125, -2.639e-09, 7.825e-05},       {20, 0.000909, 4.407e-10, 0.0001638},
    {60, 2.63e-05, -2.56e-09, 5.905e-05},    {100, 4.144e-08, 1.469e-09, 0.0001787},
    {150, 2.173e-10, 8.004e-11, 3.734e-05},  {300, 4.861e-12, 7.111e-12, 1.547e-05},
    {600, 8.904e-13, 1.831e-12, 9.275e-06},  {900, 6.497e-14, 0.0, 9.54e-06},
};

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void Write(const double a[3], double* ax, double* ay, double* az) {
    *ax = a[0];
    *ay = a[1];
    *az = a[2];
}

// Density of the drag model at an altitude (km), in the table's unit. Below the surface the
// sea-level density holds: the orbit has no meaning there, but the force stays defined.
double DragDensity(double altitudeKm) {
    if (!(altitudeKm <= 2000.0)) return 0.0;  // also NaN
    if (altitudeKm < 0.0) altitudeKm = 0.0;
    int row = 7;
    while (row > 0 && kLayers[row].baseKm > altitudeKm) --row;
    const DensityLayer& L = kLayers[row];
    double d = (altitudeKm - L.baseKm) * 1000.0;
    return L.density * std::exp(L.quadratic * d * d - L.linear * d);
}

}  // namespace

// Atmospheric drag of the central body.
//   state    au and au/day relative to the central body
//   forces   centralRadius (au), centralFlattening, dragCoefficient
//   a        -K density V u, in au/day^2: V the speed in m/s, u the velocity in km/s, the
//            density of the layered table at the altitude above the flattened body (0 above
//            2000 km); against the velocity relative to the centre (the air does not turn)
void AtmosphericDrag(int32_t, double, ForceModel* forces, const double state[6], double* ax, double* ay,
                     double* az) {
    double R = forces->centralRadius * kAuKm;
    double r[3], u[3];
    for (int c = 0; c < 3; ++c) {
        r[c] = state[c] * kAuKm;
        u[c] = state[c + 3] * kAuKm / kSecondsPerDay;
    }
    double distance = Length(r);
    double speed = Length(u) * 1000.0;
    double a[3] = {0, 0, 0};
    if (distance > 0.0) {
        double sz = r[2] / distance;
        double altitude = distance - R * (1.0 - forces->centralFlattening * sz * sz);
        double k = forces->dragCoefficient * DragDensity(altitude) * speed * kKmPerSecond2ToAuPerDay2;
        for (int c = 0; c < 3; ++c) a[c] = -k * u[c];
    }
    Write(a, ax, ay, az);
}

// Non-gravitational acceleration of a comet: the water-ice sublimation law g(r) of Marsden,
// Sekanina and Yeomans with fixed radial and transverse coefficients, no normal component.
//   state    heliocentric, au and au/day
//   a        g(r) (A1 r/|r| + A2 t), au/day^2, t the transverse direction (r x v) x r, unit
// Reads nothing of the force model; calls vprod.
void NonGravAcceleration(int32_t, double, ForceModel*, const double state[6], double* ax, double* ay,
                         double* az) {
    constexpr double alpha = 0.111262, r0 = 2.808, m = 2.15, n = 5.093, k = 4.6142;
    constexpr double A1 = 6.25e-10, A2 = 1.5505e-10;  // au/day^2
    double h[3], t[3], rhat[3], hhat[3];
    vprod(state, state + 3, h);
    double r = Length(state), hn = Length(h);
    double a[3] = {0, 0, 0};
    if (r > 0.0 && hn > 0.0) {
        for (int c = 0; c < 3; ++c) {
            rhat[c] = state[c] / r;
            hhat[c] = h[c] / hn;
        }
        vprod(hhat, rhat, t);
        double rho = r / r0;
        double g = alpha * std::pow(rho, -m) * std::pow(1.0 + std::pow(rho, n), -k);
        for (int c = 0; c < 3; ++c) a[c] = g * (A1 * rhat[c] + A2 * t[c]);
    }
    Write(a, ax, ay, az);
}

// Attraction of the switched-on bodies: for each, its direct pull on the object minus its pull
// on the central body (forceCentre).
//   epochDay, time   the instant (ET), days
//   state            relative to the central body, au, mean equator of J2000
//   forces           forceCentre, perturberSwitch, perturberGM (au^3/day^2),
//                    radiationPressureOn and radiationFactor (scale the Sun's direct term)
// Calls PlanetEphemeris (heliocentric; the Moon's geocentric); its status is not looked at.
void PerturbingAccelerations(int32_t epochDay, double time, ForceModel* forces, const double state[6], double* ax,
                             double* ay, double* az) {
    // Positions start at zero: a body that the ephemeris cannot give is never read unset.
    double centre[3] = {0, 0, 0}, scratch[3] = {0, 0, 0};
    if (forces->forceCentre != 11) PlanetEphemeris(epochDay, time, forces->forceCentre, 2, centre, scratch);
    double earth[3] = {0, 0, 0};
    bool haveEarth = false;
    double a[3] = {0, 0, 0};
    for (int b = 45; b >= 0; --b) {
        if (!forces->perturberSwitch[b]) continue;
        double P[3] = {0, 0, 0}, d[3];
        if (b != 10) PlanetEphemeris(epochDay, time, static_cast<BodyNumber>(b + 1), 2, P, scratch);
        for (int c = 0; c < 3; ++c) {
            if (b == 10) {
                d[c] = -centre[c];
            } else if (b == 9 && forces->forceCentre != 3) {
                if (!haveEarth) {
                    PlanetEphemeris(epochDay, time, 3, 2, earth, scratch);
                    haveEarth = true;
                }
                d[c] = P[c] + earth[c] - centre[c];
            } else if (b == 9) {
                d[c] = P[c];
            } else {
                d[c] = P[c] - centre[c];
            }
        }
        double delta[3] = {d[0] - state[0], d[1] - state[1], d[2] - state[2]};
        double rho = Length(delta), D = Length(d);
        double lambda = (b == 10 && forces->radiationPressureOn) ? 1.0 - forces->radiationFactor : 1.0;
        double gm = forces->perturberGM[b];
        double direct = gm * lambda / (rho * rho * rho), indirect = gm / (D * D * D);
        for (int c = 0; c < 3; ++c) a[c] += direct * delta[c] - indirect * d[c];
    }
    Write(a, ax, ay, az);
}

}  // namespace ephemeris
