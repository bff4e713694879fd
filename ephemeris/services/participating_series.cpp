// Power series of a heliocentric object (type 7) in which the switched-on bodies take part
// with their own series: the bodies' positions and time derivatives from the ephemeris, the
// object's position relative to each, and the direct and indirect attraction of each.
#include <cmath>
#include <initializer_list>

#include "ephemeris/services/integration_internal.h"

namespace ephemeris {
namespace {

constexpr int kBodies = 11;  // work flags exist for the planets, the Moon and the Sun

void Clear(SeriesElement& e, int j) {
    for (int s : {0, 1, 2, 5, 6, 7}) e.series[s][j] = 0.0;
}

}  // namespace

// Coefficients 2 to N + 2 of the object's x, y, z and 0 to N of the bodies' series at the
// expansion point currentTime, in the normalised time of the step; then the step choice.
// Calls PlanetEphemeris (mean equator of J2000; the Moon geocentric) for every body.
void TaylorCoefficients(IntegrationData* d) {
    SeriesElement* el = d->seriesBlock;
    SeriesElement& object = el[0];
    const int N = d->seriesOrder, count = d->forces.perturberCount, M = gParameters->degreeInUse;
    const double h = d->step, tc = d->currentTime;
    double mu = object.gm;
    if (d->forces.radiationPressureOn) mu *= 1.0 - d->forces.radiationFactor;
    double hj = h;

    bool E[kBodies + 1] = {}, D[kBodies + 1] = {}, I[kBodies + 1] = {};
    for (int e = 1; e <= count; ++e) {
        int b = el[e].bodyNumber;
        if (b >= 1 && b <= kBodies) E[b] = D[b] = I[b] = true;
    }
    int earth = 0;  // element of the Earth when it takes part
    const double* F[3] = {d->perturbationX, d->perturbationY, d->perturbationZ};

    for (int j = 0; j <= N; ++j) {
        const int k = j + 2;
        const double f = -h * h / ((j + 2.0) * (j + 1.0));
        if (j >= 2) hj = hj * h / j;
        double w[3], acc[3];
        InverseCubeSeries(j, object.series[0], object.series[1], object.series[2], object.series[3],
                          object.series[4], w);
        for (int c = 0; c < 3; ++c) acc[c] = mu * w[c];

        for (int e = 1; e <= count; ++e) {
            SeriesElement& body = el[e];
            const int b = body.bodyNumber;
            if (b < 1 || b > kBodies) continue;
            if (b == 3) earth = e;
            if (!D[b] && !I[b]) {
                Clear(body, j);
            } else if (j == 0) {
                double P[3] = {0, 0, 0}, V[3] = {0, 0, 0};
                PlanetEphemeris(d->epochDay, tc, static_cast<BodyNumber>(b), 2, P, V);
                if (b == 10) {
                    double EP[3] = {0, 0, 0}, EV[3] = {0, 0, 0};
                    if (earth) {
                        for (int c = 0; c < 3; ++c) {
                            EP[c] = el[earth].series[5 + c][0];
                            EV[c] = el[earth].series[5 + c][1] / h;
                        }
                    } else {
                        PlanetEphemeris(d->epochDay, tc, 3, 2, EP, EV);
                    }
                    for (int c = 0; c < 3; ++c) {
                        P[c] += EP[c];
                        V[c] += EV[c];
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    body.series[c][0] = body.series[5 + c][0] = P[c];
                    body.series[c][1] = body.series[5 + c][1] = V[c] * h;
                }
            } else if (j >= 2) {
                double P[3] = {0, 0, 0}, derivative[3] = {0, 0, 0};
                bool have = E[b] && PlanetEphemeris(d->epochDay, tc, static_cast<BodyNumber>(b),
                                                    static_cast<int16_t>(j + 1), P, derivative) == 0;
                if (have && b == 10) {
                    double ED[3] = {0, 0, 0};
                    if (earth) {
                        for (int c = 0; c < 3; ++c) ED[c] = el[earth].series[5 + c][j] / hj;
                    } else if (PlanetEphemeris(d->epochDay, tc, 3, static_cast<int16_t>(j + 1), P, ED) != 0) {
                        for (double& v : ED) v = 0.0;
                    }
                    for (int c = 0; c < 3; ++c) derivative[c] += ED[c];
                }
                if (have) {
                    for (int c = 0; c < 3; ++c) body.series[c][j] = body.series[5 + c][j] = derivative[c] * hj;
                } else {
                    // Without higher derivatives the body moves on a straight line in the step.
                    E[b] = false;
                    Clear(body, j);
                }
            }
            for (int c = 0; c < 3; ++c) body.series[c][j] = object.series[c][j] - body.series[5 + c][j];
            if (D[b]) {
                InverseCubeSeries(j, body.series[0], body.series[1], body.series[2], body.series[3], body.series[4], w);
                for (int c = 0; c < 3; ++c) acc[c] += body.gm * w[c];
                if (std::fabs(f * body.gm) * (std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2])) < d->tolerance)
                    D[b] = false;
            }
            if (I[b]) {
                InverseCubeSeries(j, body.series[5], body.series[6], body.series[7], body.series[8], body.series[9], w);
                for (int c = 0; c < 3; ++c) acc[c] += body.gm * w[c];
                if (std::fabs(f * body.gm) * (std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2])) < d->tolerance)
                    I[b] = false;
            }
        }
        for (int c = 0; c < 3; ++c) {
            object.series[c][k] = f * acc[c];
            if (d->forces.forceCount != 0 && j <= M) object.series[c][k] += h * h / ((j + 2.0) * (j + 1.0)) * F[c][j];
        }
    }
    ChooseStepSize(d->adaptiveStep, d);
}

}  // namespace ephemeris
