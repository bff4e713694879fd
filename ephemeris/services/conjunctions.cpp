// Directions and relative rates of the planets, the Moon and the Sun for one observer and
// instant, from the drawing theories: two such sets bracket a conjunction.
#include <cmath>
#include <cstring>

#include "ephemeris/services/server_common.h"

using namespace ephemeris;

namespace {

// Position and rate (au, au/day, ecliptic of date) from planets_screen, mode 2.
void PlaceAndRate(BodyNumber body, int32_t day, double fraction, double p[3], double v[3]) {
    double planetocentric[3];
    Fixed l, b, r;
    int16_t status;
    p[0] = p[1] = p[2] = v[0] = v[1] = v[2] = 0.0;
    planets_screen(0, 2, body, day, fraction, &status, p, v, &l, &b, &r, planetocentric);
}

}  // namespace

extern "C" {

// Vectors of the flagged bodies for conjunctions.
//   centreObject, centreType, onSurface  the observer as in ServerSettings; types 0 and 1 at or
//                  on the body (1 to 46), any other type, or no body, at observerVector
//   flags          11 entries, bodies 1 to 11
//   observerVector au: heliocentric ecliptic of date, or the body-fixed surface point
//   julianDate     UT
//   observerPosition  written, heliocentric ecliptic of date (au)
//   records        entry b - 1 written for each flagged body b: the unit direction (zero for
//                  a body at the observer's place) and the rate relative to the observer as
//                  Fract (saturating beyond 2), the heliocentric position (the Sun 0)
// Sets the Fract time arguments for the ET instant. Calls ET_UT, planets_screen, nutation,
// EquatorToEcliptical and PlanetographicalToEquator.
void GetConjunctionPlanetCoords(int16_t centreObject, int16_t centreType, int16_t onSurface, const int16_t* flags,
                                const double* observerVector, double julianDate, double* observerPosition,
                                ConjunctionCoords* records) {
    if (!flags || !observerVector || !observerPosition || !records || !std::isfinite(julianDate)) return;
    const int32_t day = static_cast<int32_t>(julianDate);
    const double universal = julianDate - day;
    const double deltaT = ET_UT(day, universal) / 86400.0;
    const double fraction = universal + deltaT;
    SetScreenTimeArguments(day + fraction);

    double S[3], Sv[3];
    PlaceAndRate(11, day, fraction, S, Sv);
    double O[3] = {0, 0, 0}, Ov[3] = {0, 0, 0};
    const bool onBody = (centreType == 0 || centreType == 1) && centreObject >= 1 && centreObject <= 46;
    if (!onBody) {
        std::memcpy(O, observerVector, sizeof O);
    } else {
        double base[3] = {0, 0, 0};
        if (onSurface) {
            double N[9], E[9], F[9], w[3], eps, de, dp;
            Fract FF[9];
            nutation(day, fraction, N, &eps, &de, &dp);
            EquatorToEcliptical(eps, E);
            PlanetographicalToEquator(centreType, centreObject, day, fraction - deltaT, F, FF);
            std::memcpy(w, observerVector, sizeof w);
            Apply3(F, w, base);
            Apply3(E, base, O);
        }
        if (centreObject == 11) {
            std::memcpy(Ov, Sv, sizeof Ov);
        } else if (centreObject == 3) {
            for (int c = 0; c < 3; ++c) {
                O[c] -= S[c];
                Ov[c] = -Sv[c];
            }
        } else {
            double p[3], v[3];
            PlaceAndRate(centreObject, day, fraction, p, v);
            for (int c = 0; c < 3; ++c) {
                O[c] += p[c];
                Ov[c] = v[c];
                if (centreObject == 10) {
                    O[c] -= S[c];
                    Ov[c] -= Sv[c];
                }
            }
        }
    }

    for (int b = 1; b <= 11; ++b) {
        if (!flags[b - 1]) continue;
        double P[3] = {0, 0, 0}, Pv[3] = {0, 0, 0}, position[3] = {0, 0, 0};
        if (b != 11) {
            PlaceAndRate(static_cast<BodyNumber>(b), day, fraction, P, Pv);
            if (b == 10)
                for (int c = 0; c < 3; ++c) {
                    P[c] -= S[c];
                    Pv[c] -= Sv[c];
                }
            std::memcpy(position, P, sizeof P);
        }
        ConjunctionCoords& r = records[b - 1];
        const double length = std::sqrt((P[0] - O[0]) * (P[0] - O[0]) + (P[1] - O[1]) * (P[1] - O[1]) +
                                        (P[2] - O[2]) * (P[2] - O[2]));
        Fract direction[3], rate[3];
        for (int c = 0; c < 3; ++c) {
            direction[c] = length > 0 ? DoubleToFract((P[c] - O[c]) / length) : 0;
            rate[c] = DoubleToFract(Pv[c] - Ov[c]);
        }
        std::memcpy(r.direction, direction, sizeof direction);
        std::memcpy(r.relativeRate, rate, sizeof rate);
        std::memcpy(r.position, position, sizeof position);
    }
    std::memcpy(observerPosition, O, sizeof O);
}

}  // extern "C"
