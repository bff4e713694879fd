// Geography of the Moon's shadow for an eclipse map, in drawing precision: where the shadow axis
// meets the Earth, where a shadow circle crosses the Earth's limb, and the outline of the shadow
// on the ground (an arc of the limb, then an arc of the shadow cone).
#include <cmath>
#include <cstdint>
#include <utility>

#include "ephemeris/services/eclipse_internal.h"

namespace ephemeris {
namespace {

constexpr Fract kOne = 1073741824;           // 1.0
constexpr Fract kFlattening = 1080978307;    // 1 / (1 - f)^2, f = 1 / 298.257
constexpr Fixed kPi = 205887, kTwoPi = 411774;

// Sums of Fract values that may leave the type are formed wider and saturated.
Fract Saturated(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<Fract>(v);
}

Fract Square(Fract a) { return FractMul(a, a); }

// A root of a quantity that rounding can leave slightly negative: a grazing point. The double
// root rounded to a Fract is FractSqrt's value, without its bit-by-bit loop.
Fract Root(int64_t fract) { return fract <= 0 ? 0 : DoubleToFract(std::sqrt(FractToDouble(Saturated(fract)))); }

Fixed NormalisedLongitude(Fixed longitude) {
    int64_t l = longitude;
    if (l > kTwoPi || l < -kTwoPi) l += l > 0 ? -kTwoPi : kTwoPi;
    if (l < 0) l += kTwoPi;
    if (l > kPi) l -= kTwoPi;
    return static_cast<Fixed>(l);
}

// Geography of the point (xi, eta, zeta) of the fundamental plane (Earth radii, zeta toward the
// Sun) of elements e: the hour angle is atan2(xi, zeta cos d - eta sin d), the latitude's tangent
// K (zeta sin d + eta cos d) / (rho cos phi'), with rho cos phi' the point's distance from the
// Earth's axis (finite where the hour angle's sine vanishes). Longitude on the ephemeris
// meridian, not normalised. With rho given, it becomes the radius of the Earth's section at the
// latitude found, and the longitude, which only the last pass keeps, is not formed.
void Geography(Fract xi, Fract eta, Fract zeta, const EclipseElements& e, Fixed* latitude, Fixed* longitude,
               Fract* rho) {
    const Fract across = Saturated(int64_t{FractMul(zeta, e.cosD)} - FractMul(eta, e.sinD));
    if (!rho) *longitude = FixedAtan2(across, xi) - e.mu;
    const Fract up = FractMul(kFlattening, Saturated(int64_t{FractMul(zeta, e.sinD)} + FractMul(eta, e.cosD)));
    const Fract axial = Root(int64_t{Square(xi)} + Square(across));
    *latitude = FixedAtan2(axial, up);
    if (rho) {
        // rho^2 = (1 + tan^2 phi) / (1 + K tan^2 phi), formed without the tangent.
        const Fract c = FractCos(*latitude), s = FractSin(*latitude);
        *rho = Root(FractDiv(kOne, Saturated(int64_t{Square(c)} + FractMul(kFlattening, Square(s)))));
    }
}

double Radians(Fixed a) { return FixedToDouble(a); }

// Of the two arcs between angles q0 and q1 on the circle of radius ar about (ax, ay), the one
// inside the circle of radius r about (cx, cy) (Earth radii): q0 <= q1, running through 2 pi
// when the arc between them in order has its middle outside.
void InsideArc(Fixed* q0, Fixed* q1, double ax, double ay, double ar, double cx, double cy, double r) {
    if (*q0 > *q1) std::swap(*q0, *q1);
    const double middle = (Radians(*q0) + Radians(*q1)) / 2;
    if (std::hypot(ax + ar * std::cos(middle) - cx, ay + ar * std::sin(middle) - cy) > r) {
        std::swap(*q0, *q1);
        *q1 += kTwoPi;
    }
}

}  // namespace
}  // namespace ephemeris

using namespace ephemeris;

// Where the shadow axis meets the Earth.
//   elements    drawing-precision elements (l1, l2 and the cone angles unused)
//   latitude    geographic, Fixed radians
//   longitude   on the ephemeris meridian, east, Fixed radians in (-pi, pi]
// The axis must meet the Earth: a miss is taken as the grazing limb point.
extern "C" void TotalEclipseLimits(EclipseElements e, Fixed* latitude, Fixed* longitude) {
    const Fract x2 = Square(e.x), y2 = Square(e.y);
    Fract rho = kOne;
    Fixed phi = 0, lambda = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const Fract zeta = Root(int64_t{Square(rho)} - x2 - y2);
        Geography(e.x, e.y, zeta, e, &phi, &lambda, pass == 0 ? &rho : nullptr);
    }
    *latitude = phi;
    *longitude = NormalisedLongitude(lambda);
}

// The two points where a shadow circle about the axis crosses the Earth's limb: the solutions of
// x xi + y eta = (x^2 + y^2 + rho^2 - L^2) / 2 on the limb circle xi^2 + eta^2 = rho^2.
//   day, fraction, greatestDay, greatestFraction   instants of the elements and of the
//                 greatest eclipse (one time scale); the points do not depend on them
//   xSquared, ySquared   x^2, y^2 of the elements, Fixed
//   radiusSquared        L^2, Fract: l2^2 for the umbra, l1^2 for the penumbra
//   xi, eta              the points in the fundamental plane, Fract Earth radii
//   latitude, longitude  their geography (ephemeris meridian), Fixed radians
// A circle that misses the limb gives the grazing point twice.
extern "C" void PartialEclipseLimits(int32_t, double, int32_t, double, EclipseElements e, Fixed xSquared,
                                     Fixed ySquared, Fract radiusSquared, Fract xi[2], Fract eta[2],
                                     Fixed latitude[2], Fixed longitude[2]) {
    const double x = FractToDouble(e.x), y = FractToDouble(e.y);
    const double r2 = FixedToDouble(xSquared) + FixedToDouble(ySquared);
    const double side = y < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 2; ++i) {
        Fract rho = kOne;
        Fixed phi = 0, lambda = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const double rho2 = FractToDouble(Square(rho));
            const double a = (r2 + rho2 - FractToDouble(radiusSquared)) / 2;
            const double t = std::sqrt(std::fmax(0.0, rho2 * r2 - a * a));
            const double sign = i == 0 ? 1.0 : -1.0;
            double p = 0, q = 0;
            if (r2 > 0) {
                p = (a * x + sign * side * y * t) / r2;
                q = (a * y - sign * side * x * t) / r2;
            }
            xi[i] = DoubleToFract(p);
            eta[i] = DoubleToFract(q);
            Geography(xi[i], eta[i], 0, e, &phi, &lambda, pass == 0 ? &rho : nullptr);
        }
        latitude[i] = phi;
        longitude[i] = NormalisedLongitude(lambda);
    }
}

// The outline of a shadow on the Earth.
//   shadow      0 the umbra (radius |l2|), 3 the penumbra (radius l1); others write nothing
//   whole       not 0: the shadow circle lies wholly on the Earth, both arcs are full circles;
//               0: the arcs run between the crossing points xi, eta of PartialEclipseLimits
//   n           points to write, at least 8 (fewer writes nothing): n / 2 on the limb (the
//               line of sunrise and sunset inside the shadow), then the rest on the shadow's
//               edge, the part of the shadow circle that lies on the Earth
//   day ... greatestFraction   as for PartialEclipseLimits
//   latitudes, longitudes      radians; longitudes east, plus the Earth's rotation during ET-UT
//                              of the last eclipse path (eclipseRotation)
extern "C" void EclipsePhase(int16_t shadow, int16_t whole, int16_t n, int32_t, double, int32_t, double,
                             EclipseElements e, const Fract xi[2], const Fract eta[2], double* latitudes,
                             double* longitudes) {
    if (n < 8 || (shadow != 0 && shadow != 3)) return;
    // The umbral radius at height zeta is |l2 + zeta tan f2|, shrinking toward the Moon for an
    // annular eclipse and growing for a total one; the penumbral l1 - zeta tan f1.
    const Fract L = shadow == 0 ? (e.l2 < 0 ? -e.l2 : e.l2) : e.l1;
    const Fract tanF = shadow == 0 ? (e.l2 < 0 ? e.tanF2 : -e.tanF2) : e.tanF1;
    const double x = FractToDouble(e.x), y = FractToDouble(e.y), radius = FractToDouble(L);
    int written = 0;
    auto put = [&](Fixed phi, Fixed lambda) {
        latitudes[written] = Radians(phi);
        longitudes[written] = Radians(NormalisedLongitude(lambda)) + eclipseRotation;
        ++written;
    };

    // The limb arc.
    Fixed q0 = 0, q1 = kTwoPi;
    if (!whole) {
        q0 = FixedAtan2(xi[0], eta[0]);
        q1 = FixedAtan2(xi[1], eta[1]);
        InsideArc(&q0, &q1, 0, 0, 1.0, x, y, radius);
    }
    const int limbPoints = n / 2;
    const Fixed step = FractToFixed(FractDiv(q1 - q0, LongToFixed(n))) * 2;
    for (int k = 0; k < limbPoints; ++k) {
        const Fixed Q = q0 + k * step;
        Fract rho = kOne;
        Fixed phi = 0, lambda = 0;
        for (int pass = 0; pass < 2; ++pass)
            Geography(FractMul(rho, FractCos(Q)), FractMul(rho, FractSin(Q)), 0, e, &phi, &lambda,
                      pass == 0 ? &rho : nullptr);
        put(phi, lambda);
    }

    // The shadow arc: points of the cone at the Earth's surface, by their position angle Q about
    // the axis. With c = x cos Q + y sin Q the height zeta solves
    // (1 + tan^2 f) zeta^2 - 2 tan f (c + L) zeta + (2 L c + L^2 + x^2 + y^2 - rho^2) = 0.
    q0 = 0;
    q1 = kTwoPi;
    if (!whole) {
        q0 = FixedAtan2(Saturated(int64_t{xi[0]} - e.x), Saturated(int64_t{eta[0]} - e.y));
        q1 = FixedAtan2(Saturated(int64_t{xi[1]} - e.x), Saturated(int64_t{eta[1]} - e.y));
        InsideArc(&q0, &q1, x, y, radius, 0, 0, 1.0);
    }
    const Fixed arcStep = FractToFixed(FractDiv(q1 - q0, LongToFixed(n - 1))) * 2;
    const double t = FractToDouble(tanF), kappa = 1 + t * t;
    for (int k = 0; written < n && k < n; ++k) {  // put writes one point a pass
        const Fixed Q = q0 + k * arcStep;
        const double cq = FractToDouble(FractCos(Q)), sq = FractToDouble(FractSin(Q));
        const double c = x * cq + y * sq;
        const double A = t * (c + radius), B = 2 * radius * c + radius * radius + x * x + y * y;
        Fract rho = kOne;
        Fixed phi = 0, lambda = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const double r = FractToDouble(rho);
            const double zeta = (A + std::sqrt(std::fmax(0.0, A * A - (B - r * r) * kappa))) / kappa;
            const double edge = radius - zeta * t;
            Geography(DoubleToFract(x + edge * cq), DoubleToFract(y + edge * sq), DoubleToFract(zeta), e, &phi,
                      &lambda, pass == 0 ? &rho : nullptr);
        }
        put(phi, lambda);
    }
}
