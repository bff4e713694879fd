// One frame of a solar-eclipse map from the reference elements of the last solar search,
// advanced linearly to the frame's minute.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ephemeris/services/eclipse_internal.h"

namespace ephemeris {
namespace {

constexpr int64_t kOne = 1073741824;  // 1.0 as a Fract

Fract Saturated(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<Fract>(v);
}

// An element D minutes (Fixed) after the reference instant. The change over an eclipse (x moves
// by some three Earth radii) exceeds the Fract range, so it is added in a wider type.
Fract Advanced(Fract reference, Fract rate, Fixed minutes) {
    return Saturated(int64_t{reference} + int64_t{FractMul(rate, minutes)} * (1 << 14));
}

}  // namespace
}  // namespace ephemeris

using namespace ephemeris;

// One frame of the map of the eclipse of the last successful solar search.
//   n              outline points, at least 8
//   eclipse        the search's record (greatest, firstContact and shadowClass are read:
//                  0 or 1 as the search fills it, 3 for an eclipse partial at the place)
//   day, fraction  the frame's instant, universal time; the elements are those of the whole
//                  minute since the first contact nearest to it
//   latitude, longitude   the limit points, radians, longitudes east: where the shadow axis
//                  meets the Earth (twice) or where the shadow's edge crosses the limb
//   outlineLatitudes, outlineLongitudes   n points, as EclipsePhase writes them
//   returns        1; 0, writing nothing, for n below 8, another shadowClass, or a record that
//                  is not the reference eclipse
// Sets eclipseRotation from ET_UT at the greatest eclipse.
extern "C" int16_t EclipsePath(int16_t n, SolarEclipse eclipse, int32_t day, double fraction, double latitude[2],
                               double longitude[2], double* outlineLatitudes, double* outlineLongitudes) {
    int16_t shadowClass;
    std::memcpy(&shadowClass, &eclipse.shadowClass, sizeof shadowClass);
    if (n < 8 || (shadowClass != 0 && shadowClass != 1 && shadowClass != 3) || !IsReferenceEclipse(eclipse))
        return 0;
    SplitJD greatest;
    std::memcpy(&greatest, &eclipse.greatest, sizeof greatest);
    const double deltaT = ET_UT(greatest.day, greatest.fraction) / 86400.0;
    eclipseRotation = deltaT * kEarthTurnPerDay;
    const double instant = fraction + deltaT, greatestFraction = greatest.fraction + deltaT;
    const Fixed D = DoubleToFixed(
        round_double(((day - gEclipseKey.day) + (instant - gEclipseKey.fraction)) * 1440.0));

    const EclipseReferenceElements& r = EclipseReference;
    EclipseElements e;
    e.x = Advanced(r.refX, r.rateX, D);
    e.y = Advanced(r.refY, r.rateY, D);
    e.sinD = Advanced(r.refSinD, r.rateSinD, D);
    e.cosD = Advanced(r.refCosD, r.rateCosD, D);
    e.mu = static_cast<Fixed>(int64_t{r.refMu} + FractMul(r.rateMu, D));
    e.l2 = Advanced(r.refL2, r.rateL2, D);
    e.l1 = Advanced(r.refL1, r.rateL1, D);
    e.tanF1 = r.tanF1;
    e.tanF2 = r.tanF2;

    const Fixed x2 = FractMul(e.x, FractToFixed(e.x)), y2 = FractMul(e.y, FractToFixed(e.y));
    const int64_t m = FixedToFract(FractSqrt(x2 + y2) >> 7);
    const Fract l1Squared = FractMul(e.l1, e.l1), l2Squared = FractMul(e.l2, e.l2);
    const int64_t umbra = e.l2 < 0 ? -int64_t{e.l2} : e.l2;

    Fract xi[2] = {}, eta[2] = {};
    Fixed phi[2] = {}, lambda[2] = {};
    auto total = [&](int16_t shadow) {
        TotalEclipseLimits(e, &phi[0], &lambda[0]);
        phi[1] = phi[0];
        lambda[1] = lambda[0];
        EclipsePhase(shadow, 1, n, day, instant, greatest.day, greatestFraction, e, xi, eta, outlineLatitudes,
                     outlineLongitudes);
    };
    auto partial = [&](int16_t shadow, Fract radiusSquared) {
        PartialEclipseLimits(day, instant, greatest.day, greatestFraction, e, x2, y2, radiusSquared, xi, eta, phi,
                             lambda);
        EclipsePhase(shadow, 0, n, day, instant, greatest.day, greatestFraction, e, xi, eta, outlineLatitudes,
                     outlineLongitudes);
    };
    if (shadowClass == 3) {
        if (e.l1 + m <= kOne) total(3);
        else partial(3, l1Squared);
    } else if (umbra + m <= kOne) {
        total(0);
    } else if (m - umbra <= kOne) {
        partial(0, l2Squared);
    } else {
        partial(3, l1Squared);
    }
    for (int i = 0; i < 2; ++i) {
        latitude[i] = FixedToDouble(phi[i]);
        longitude[i] = FixedToDouble(lambda[i]) + eclipseRotation;
    }
    return 1;
}
