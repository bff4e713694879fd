// Frame steps shared by the satellite theories of the outer planets.
#include <cmath>

#include "ephemeris/core/fixed_inline.h"
#include "ephemeris/core/library_state.h"
#include "ephemeris/core/remainder_inline.h"
#include "ephemeris/services/outer_satellites.h"

namespace ephemeris {

namespace moons {

// Builds the rotations that carry satellite vectors from a theory's own frame to the ecliptic of
// the date, in double and in fixed point. The product applies C first, then precession, then the
// equator-to-ecliptic matrix, which must already be set for the same date. A null C means the
// vectors already refer to the epoch's equator.
void EpochToDate(int32_t epochDay, double epochFraction, int32_t day, double fraction,
                 const double* C, double out[9]) {
    double P[9], PC[9], zeta, z, theta;
    precession(epochDay, epochFraction, day, fraction, P, &zeta, &z, &theta);
    if (C) {
        mprod(P, C, PC, 3, 3, 3);
        mprod(gEquatorToEclipticDate, PC, out, 3, 3, 3);
    } else {
        mprod(gEquatorToEclipticDate, P, out, 3, 3, 3);
    }
}

void EpochToDateFract(int32_t epochDay, double epochFraction, int32_t day, double fraction,
                      const Fract* C, Fract out[9]) {
    Fract P[9], PC[9];
    Fixed zeta, z, theta;
    precession_screen(epochDay, epochFraction, day, fraction, P, &zeta, &z, &theta);
    if (C) {
        MatMat3(P, C, PC);
        MatMat3(gEquatorToEclipticDateFract, PC, out);
    } else {
        MatMat3(gEquatorToEclipticDateFract, P, out);
    }
}

// A rotation has rows of unit length, so nine zeros can only mean that no matrix was stored.
bool Unbuilt(const double M[9]) {
    for (int k = 0; k < 9; ++k)
        if (M[k] != 0.0) return false;
    return true;
}

bool Unbuilt(const Fract M[9]) {
    for (int k = 0; k < 9; ++k)
        if (M[k] != 0) return false;
    return true;
}

// While true, theories may reuse values kept from the last instant.
bool gShareInstants = true;

void ShareInstants(bool share) {
    gShareInstants = share;
}

}  // namespace moons
}  // namespace ephemeris
