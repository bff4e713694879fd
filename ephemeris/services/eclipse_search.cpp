// The eclipse at the new or full moon nearest to a date: periodic corrections of the mean
// phase decide whether there is one and of which kind; a solar eclipse is then refined from
// Besselian elements and located on the Earth.
#include <cmath>
#include <cstring>

#include "ephemeris/services/eclipse_internal.h"

namespace ephemeris {
namespace {

constexpr double kTwoPi = 6.28318530717958;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kHalfSpan = 0.10416666666666667;  // 2.5 hours, days
constexpr double kSpanMinutes = 300.0;

SplitJD Truncated(double julian) {
    SplitJD t;
    t.day = static_cast<int32_t>(julian);
    t.fraction = julian - t.day;
    return t;
}

// The records are packed: fields are written through memcpy.
template <typename Record, typename T>
void Put(Record* record, T Record::*field, T value) {
    std::memcpy(&(record->*field), &value, sizeof value);
}


// Geographic latitude of the point (xi, eta, zeta) of the fundamental plane (Earth radii, zeta
// toward the Sun) and the radius of the Earth's section there. The latitude's tangent is
// K (zeta sin d + eta cos d) / (rho cos phi'), rho cos phi' being the point's distance from the
// Earth's axis, which stays finite where the hour angle's sine vanishes.
double Latitude(double xi, double eta, double zeta, double sd, double cd, double* rho) {
    const double axial = std::hypot(xi, zeta * cd - eta * sd);
    const double phi = std::atan2(kEclipseFlattening * (zeta * sd + eta * cd), axial);
    const double t = std::tan(phi);
    *rho = std::sqrt((1 + t * t) / (1 + kEclipseFlattening * t * t));
    return phi;
}

struct Contact {
    double t, x, y, sd, cd, mu, l1, l2;
    double latitude, longitude;
};

struct Rates {
    double x, y, sd, cd, mu, l1, l2, N;
};

// Refines a contact of the penumbra with the Earth's limb from elements at c.t (two passes of
// the linear motion); the first contact takes the smaller root, the last the larger. False when
// the penumbra does not reach the limb.
bool RefineContact(bool first, const Rates& r, Contact* c) {
    double rho = 1.0;
    for (int pass = 0; pass < 2; ++pass) {
        const double B = c->x * r.x + c->y * r.y;
        const double D = B * B - (c->x * c->x + c->y * c->y - (c->l1 + rho) * (c->l1 + rho)) * r.N;
        if (D < 0) return false;
        const double tau = (first ? -B - std::sqrt(D) : -B + std::sqrt(D)) / r.N;
        c->t += tau / kMinutesPerDay;
        c->x += tau * r.x;
        c->y += tau * r.y;
        c->sd += tau * r.sd;
        c->cd += tau * r.cd;
        c->mu += tau * r.mu;
        c->l1 += tau * r.l1;
        c->l2 += tau * r.l2;
        const double m = std::hypot(c->x, c->y);
        const double xi = c->x * rho / m, eta = c->y * rho / m;
        const double H = std::atan2(xi, -eta * c->sd);
        c->longitude = H - c->mu;
        c->latitude = Latitude(xi, eta, 0.0, c->sd, c->cd, &rho);
    }
    return true;
}

int16_t Solar(double jd, double gamma, double u, SolarEclipse* solar) {
    const int16_t none = 0, one = 1;
    if (std::fabs(gamma) > 1.5432 + u) {
        Put(solar, &SolarEclipse::occurs, none);
        return 0;
    }
    Put(solar, &SolarEclipse::occurs, one);
    const int16_t shadowClass = std::fabs(gamma) > 0.9972 ? 1 : 0;
    Put(solar, &SolarEclipse::shadowClass, shadowClass);
    int16_t kind;
    if (shadowClass == 0) {
        if (u < 0) kind = 1;
        else if (u > 0.0047) kind = 0;
        else kind = u < 0.00464 * std::cos(std::asin(gamma)) ? 2 : 0;
    } else if (std::fabs(gamma) < std::fabs(u) + 0.9972) {
        kind = u < 0 ? 1 : 0;
    } else {
        kind = 3;
        Put(solar, &SolarEclipse::magnitude, (1.5432 + u - std::fabs(gamma)) / (0.546 + 2 * u));
    }
    Put(solar, &SolarEclipse::kind, kind);
    SplitJD greatest = Truncated(jd);
    Put(solar, &SolarEclipse::greatest, greatest);
    Put(solar, &SolarEclipse::gamma, gamma);
    Put(solar, &SolarEclipse::umbralRadius, u);
    Put(solar, &SolarEclipse::penumbralRadius, u + 0.546);

    const double deltaT = ET_UT(greatest.day, greatest.fraction) / 86400.0;
    const double rotation = deltaT * kEarthTurnPerDay;
    Besselian e0, e1, eg;
    auto at = [](double julian, Besselian* e) {
        SplitJD t = Truncated(julian);
        return ComputeBesselian(t.day, t.fraction, e);
    };
    if (!at(jd - kHalfSpan, &e0) || !at(jd + kHalfSpan, &e1) || !at(jd, &eg)) {
        Put(solar, &SolarEclipse::occurs, none);
        return 0;
    }
    Rates r;
    r.x = (e1.x - e0.x) / kSpanMinutes;
    r.y = (e1.y - e0.y) / kSpanMinutes;
    r.sd = (e1.sinD - e0.sinD) / kSpanMinutes;
    r.cd = (e1.cosD - e0.cosD) / kSpanMinutes;
    double dmu = e1.mu - e0.mu;
    if (dmu < 0) dmu += kTwoPi;
    r.mu = dmu / kSpanMinutes;
    r.l1 = (e1.l1 - e0.l1) / kSpanMinutes;
    r.l2 = (e1.l2 - e0.l2) / kSpanMinutes;
    r.N = r.x * r.x + r.y * r.y;

    Contact c[2];
    const Besselian* from[2] = {&e0, &e1};
    for (int i = 0; i < 2; ++i) {
        const Besselian& e = *from[i];
        c[i] = {jd + (i == 0 ? -kHalfSpan : kHalfSpan), e.x, e.y, e.sinD, e.cosD, e.mu, e.l1, e.l2, 0, 0};
        if (!RefineContact(i == 0, r, &c[i])) {
            Put(solar, &SolarEclipse::occurs, none);
            return 0;
        }
        c[i].longitude = SignedAngle(c[i].longitude + rotation);
    }

    // Greatest eclipse: the least distance of the axis from the Earth's centre.
    const double tau = -(eg.x * r.x + eg.y * r.y) / r.N;
    const double tMax = jd + tau / kMinutesPerDay;
    const double X = eg.x + tau * r.x, Y = eg.y + tau * r.y;
    const double sd = eg.sinD + tau * r.sd, cd = eg.cosD + tau * r.cd, M = eg.mu + tau * r.mu;
    const double m = std::hypot(X, Y);
    double rho = 1.0, latitude = 0.0, longitude = 0.0;
    for (int pass = 0; pass < 2; ++pass) {
        double xi = X, eta = Y, zeta = 0.0;
        if (rho <= m) {
            xi = X * rho / m;
            eta = Y * rho / m;
        } else {
            zeta = std::sqrt(rho * rho - m * m);
        }
        longitude = std::atan2(xi, zeta * cd - eta * sd) - M;
        latitude = Latitude(xi, eta, zeta, sd, cd, &rho);
    }
    longitude = SignedAngle(longitude + rotation);

    double first = c[0].t, last = c[1].t;
    if (tMax < first) first = tMax - (first - tMax);
    if (last < tMax) last = tMax + (tMax - last);
    const SplitJD firstUT = ToUniversal(first, deltaT);
    Put(solar, &SolarEclipse::firstContact, firstUT);
    Put(solar, &SolarEclipse::lastContact, ToUniversal(last, deltaT));
    Put(solar, &SolarEclipse::greatest, ToUniversal(tMax, deltaT));
    Put(solar, &SolarEclipse::firstContactLatitude, c[0].latitude);
    Put(solar, &SolarEclipse::firstContactLongitude, c[0].longitude);
    Put(solar, &SolarEclipse::greatestLatitude, latitude);
    Put(solar, &SolarEclipse::greatestLongitude, longitude);
    Put(solar, &SolarEclipse::lastContactLatitude, c[1].latitude);
    Put(solar, &SolarEclipse::lastContactLongitude, c[1].longitude);

    EclipseReferenceElements& ref = EclipseReference;
    ref.rateX = DoubleToFract(r.x);
    ref.rateY = DoubleToFract(r.y);
    ref.rateSinD = DoubleToFract(r.sd);
    ref.rateCosD = DoubleToFract(r.cd);
    ref.rateMu = DoubleToFract(r.mu);
    ref.rateL2 = DoubleToFract(r.l2);
    ref.rateL1 = DoubleToFract(r.l1);
    ref.refX = DoubleToFract(c[0].x);
    ref.refY = DoubleToFract(c[0].y);
    ref.refSinD = DoubleToFract(c[0].sd);
    ref.refCosD = DoubleToFract(c[0].cd);
    ref.refMu = DoubleToFixed(c[0].mu);
    ref.refL2 = DoubleToFract(c[0].l2);
    ref.refL1 = DoubleToFract(c[0].l1);
    ref.tanF1 = DoubleToFract(eg.tanF1);
    ref.tanF2 = DoubleToFract(eg.tanF2);
    const SplitJD reference = Truncated(c[0].t);
    gEclipseKey = {true, reference.day, reference.fraction, firstUT};
    return 1;
}

int16_t Lunar(double jd, double gamma, double u, double Mprime, LunarEclipse* lunar) {
    double magnitude = (1.0129 - u - std::fabs(gamma)) / 0.545;
    Put(lunar, &LunarEclipse::magnitude, magnitude);
    const SplitJD et = Truncated(jd);
    jd -= ET_UT(et.day, et.fraction) / 86400.0;
    if (magnitude > 0) {
        int16_t kind = 1;
        const double p = 1.0129 - u, q = 0.4679 - u, n = 0.5458 + 0.04 * std::cos(Mprime);
        const double s = 60.0 / n * std::sqrt(p * p - gamma * gamma) / kMinutesPerDay;
        Put(lunar, &LunarEclipse::partialBegin, Truncated(jd - s));
        Put(lunar, &LunarEclipse::partialEnd, Truncated(jd + s));
        if (q * q - gamma * gamma < 0) {
            kind = 3;
        } else {
            const double st = 60.0 / n * std::sqrt(q * q - gamma * gamma) / kMinutesPerDay;
            Put(lunar, &LunarEclipse::totalBegin, Truncated(jd - st));
            Put(lunar, &LunarEclipse::totalEnd, Truncated(jd + st));
        }
        Put(lunar, &LunarEclipse::kind, kind);
    } else {
        magnitude = (1.5572 + u - std::fabs(gamma)) / 0.545;
        Put(lunar, &LunarEclipse::magnitude, magnitude);
        if (magnitude < 0) return 0;
        Put(lunar, &LunarEclipse::kind, int16_t{0});
    }
    Put(lunar, &LunarEclipse::greatest, Truncated(jd));
    Put(lunar, &LunarEclipse::gamma, gamma);
    Put(lunar, &LunarEclipse::umbraRadius, 0.7404 - u);
    Put(lunar, &LunarEclipse::penumbraRadius, 1.2847 + u);
    return 1;
}

}  // namespace
}  // namespace ephemeris

using namespace ephemeris;

// The eclipse at the mean phase nearest to a year.
//   kind    0 solar (new moon), 1 lunar (full moon)
//   year    year with fraction, historical count (-1 is the year before 1)
//   solar, lunar   the record of the kind asked for; only the fields of the eclipse found are
//                  written (a solar record gets occurs 0 when the corrections exclude one)
//   returns 1 for an eclipse, 0 for none or for a kind or year that the phase cannot take
// Calls MoonPhase, ET_UT and, for a solar eclipse, BesselianElements three times; a solar
// eclipse found becomes the reference of EclipsePath and EclipseAtLocation.
extern "C" int16_t EclipseCircumstances(int16_t kind, double year, SolarEclipse* solar, LunarEclipse* lunar) {
    if ((kind != 0 && kind != 1) || !std::isfinite(year)) return 0;
    if (year < 0) year += 1;
    double jd, M, Mprime, F, T;
    MoonPhase(kind, year, &jd, &M, &Mprime, &F, &T);
    // The Julian date travels as an int32 day.
    if (!(std::fabs(jd) < 2147483000.0)) return 0;
    if (std::fabs(std::sin(F)) > 0.36) return 0;

    jd += (0.1734 - 0.000393 * T) * std::sin(M) + 0.0021 * std::sin(2 * M) - 0.4068 * std::sin(Mprime) +
          0.0161 * std::sin(2 * Mprime) - 0.0051 * std::sin(Mprime + M) - 0.0074 * std::sin(M - Mprime) -
          0.0104 * std::sin(2 * F);
    const double S = 5.19595 - 0.0048 * std::cos(M) + 0.0020 * std::cos(2 * M) - 0.3283 * std::cos(Mprime) -
                     0.0060 * std::cos(Mprime + M) + 0.0041 * std::cos(M - Mprime);
    const double V = 0.207 * std::sin(M) + 0.0024 * std::sin(2 * M) - 0.039 * std::sin(Mprime) +
                     0.0115 * std::sin(2 * Mprime) - 0.0073 * std::sin(Mprime + M) - 0.0067 * std::sin(M - Mprime) +
                     0.0117 * std::sin(2 * F);
    const double u = 0.0059 + 0.0046 * std::cos(M) - 0.0182 * std::cos(Mprime) + 0.0004 * std::cos(2 * Mprime) -
                     0.0005 * std::cos(Mprime + M);
    const double gamma = S * std::sin(F) + V * std::cos(F);
    return kind == 0 ? Solar(jd, gamma, u, solar) : Lunar(jd, gamma, u, Mprime, lunar);
}
