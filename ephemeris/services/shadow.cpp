// Whether one body lies in the shadow another throws away from the Sun, and how deep.
#include <cmath>
#include <cstring>

#include "ephemeris/EPHEM32.h"

namespace {
// Projects the target onto the line from the Sun through the caster and compares its distance from
// that axis with the shadow cones' radii there. The status is 0 outside the shadow, 2 in the
// penumbra, 1 where the umbral cone or the axis itself meets the target.
constexpr double kAuKm = 149597870.66;
}

extern "C" int16_t is_shadow(int16_t mode, BodyNumber caster, BodyNumber target,
                             const double* casterPosition, const double* targetPosition,
                             const double* targetFrame, ShadowTest* result) {
    int16_t status = 0;
    result->status = 0;
    const double rc = vmod(casterPosition, 3), rt = vmod(targetPosition, 3);
    // A target nearer the Sun than the caster cannot be shaded; only the status is written.
    if (rt < rc || rc <= 0.0) return 0;

    double c[3], t[3];
    ecliptic_to_equator(casterPosition, c);
    ecliptic_to_equator(targetPosition, t);
    const double Rc = GetPlanetRadius(static_cast<int16_t>(caster - 1));
    const double Rt = GetPlanetRadius(static_cast<int16_t>(target - 1));
    const double Rs = GetPlanetRadius(10);
    if (Rt <= 0.0 || Rs <= Rc) return 0;  // no physical data, or a caster as large as the Sun

    const double p = svprod(c, t, 3) / rc;
    // Rounding can push the difference below zero for a target on the axis, hence the clamp.
    const double d = std::sqrt(std::fmax(rt * rt - p * p, 0.0)) * kAuKm;
    const bool beside = d > Rt;
    bool beyondApex = false;
    double dPrime = d;
    const double A = rc * Rs / (Rs - Rc);
    if (beside) {
        dPrime = d - Rt;
    } else {
        beyondApex = p - Rt / kAuKm > A;
        status = 1;
    }

    // Cone radii in km at p: with Rs = 100, Rc = 20, rc = 1 and p = 1.1, P is 32 and U is 12.
    const double P = (Rc + Rs) * p / rc - Rs;
    double penumbra = P / Rt;
    if (beside && P * P > dPrime * dPrime) status = 2;

    double umbra;
    if (!beyondApex) {
        const double U = Rs - (Rs - Rc) * p / rc;
        umbra = U / Rt;
        if (beside && U * U > dPrime * dPrime) status = 1;
    } else {
        // Past the apex the cone reopens, measured here at the target's near side.
        umbra = (p - A - Rt / kAuKm) * Rs / (Rt * A);
    }
    std::memcpy(&result->umbraRadius, &umbra, sizeof umbra);
    std::memcpy(&result->penumbraRadius, &penumbra, sizeof penumbra);

    if (status != 0 && mode != 0) {
        double u[3], w[3], axis[3], offset[3];
        for (int i = 0; i < 3; ++i) {
            u[i] = c[i] / rc;
            // From target centre to axis, in target radii.
            w[i] = (u[i] * p - t[i]) * kAuKm / Rt;
        }
        mprod(u, targetFrame, axis, 1, 3, 3);
        mprod(w, targetFrame, offset, 1, 3, 3);
        std::memcpy(result->axis, axis, sizeof axis);
        std::memcpy(result->axisOffset, offset, sizeof offset);
    }
    result->status = status;
    return status;
}
