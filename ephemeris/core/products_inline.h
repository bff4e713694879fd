// mprod's 3 × 3 frame products as inline code, with its sums in its order (from 0.0, so that a
// −0 sum comes out +0), for the steps that run for every body.
#pragma once

namespace ephemeris {

// out = M · x.
inline void Times3(const double M[9], const double x[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = 0.0 + M[3 * i] * x[0] + M[3 * i + 1] * x[1] + M[3 * i + 2] * x[2];
}
// out = x · M for a row vector x, that is Mᵀ · x.
inline void RowTimes3(const double x[3], const double M[9], double out[3]) {
    for (int j = 0; j < 3; ++j) out[j] = 0.0 + x[0] * M[j] + x[1] * M[3 + j] + x[2] * M[6 + j];
}

}  // namespace ephemeris
