// The solar eclipse of the last search as seen from one place: the local maximum and the two
// contacts of the penumbra, each refined from fresh Besselian elements at the instant found.
#include <cmath>
#include <cstring>

#include "ephemeris/services/eclipse_internal.h"

namespace ephemeris {
namespace {

constexpr double kMinutesPerDay = 1440.0;
constexpr double kHourAngleRate = 0.004364;  // radians per minute
constexpr double kSquaredEccentricity = 0.006722688063999999;
constexpr double kAxisRatio = 0.993277;
constexpr int kPasses = 10;
constexpr double kConverged = 0.01;  // minutes

// Raise of the observer (Earth radii) that allows for refraction with the Sun low.
double RefractionRaise(double zeta) {
    static const double kRaise[13] = {0.00028, 0.0002,  0.00015, 0.00011, 0.00008, 0.00007, 0.00005,
                                      0.00004, 0.00004, 0.00003, 0.00002, 0.00002, 0.00001};
    int index;
    if (zeta < 0.11) index = static_cast<int>(100 * zeta);
    else if (zeta < 0.12) index = 10;
    else if (zeta < 0.14) index = 11;
    else index = 12;
    return kRaise[index];
}

struct Place {
    double longitude;          // on the ephemeris meridian
    double rhoSin, rhoCos;     // geocentric rho sin phi', rho cos phi'
};

// The observer in the fundamental plane of the elements e, with rates per minute.
struct Observer {
    double xi, eta, zeta, dXi, dEta, dZeta;
};

Observer Locate(const Besselian& e, const Place& p) {
    const double H = e.mu + p.longitude;
    double rs = p.rhoSin, rc = p.rhoCos;
    double zeta = rs * e.sinD + rc * e.cosD * std::cos(H);
    if (zeta >= 0 && zeta < 0.15) {
        const double f = RefractionRaise(zeta) / std::hypot(rc, rs) + 1;
        rs *= f;
        rc *= f;
        zeta = rs * e.sinD + rc * e.cosD * std::cos(H);
    }
    Observer o;
    o.xi = rc * std::sin(H);
    o.eta = rs * e.cosD - rc * e.sinD * std::cos(H);
    o.zeta = zeta;
    o.dXi = kHourAngleRate * rc * std::cos(H);
    o.dEta = kHourAngleRate * o.xi * e.sinD;
    o.dZeta = -kHourAngleRate * o.xi * e.cosD;
    return o;
}



}  // namespace
}  // namespace ephemeris

using namespace ephemeris;

// Local circumstances of the eclipse of the last successful solar search.
//   latitude, longitude   the place, geographic, radians, east positive; height 0
//   eclipse               the search's record (greatest and firstContact are read)
//   local                 written when seen: greatest (local maximum), firstContact,
//                         lastContact (universal time) and shadowClass (0 inside the umbra or
//                         antumbra at the maximum, 3 partial)
//   returns               1 when the eclipse is seen, 0 when the penumbra misses the place or
//                         the record is not the reference eclipse (nothing written)
// Calls BesselianElements at each refinement, ET_UT; reads the rates of EclipseReference.
extern "C" int16_t EclipseAtLocation(double latitude, double longitude, SolarEclipse eclipse,
                                     SolarEclipse* local) {
    if (!IsReferenceEclipse(eclipse)) return 0;
    SplitJD greatest;
    std::memcpy(&greatest, &eclipse.greatest, sizeof greatest);
    const double deltaT = ET_UT(greatest.day, greatest.fraction) / 86400.0;
    const double rateX = FractToDouble(EclipseReference.rateX), rateY = FractToDouble(EclipseReference.rateY);
    const double S = std::sqrt(1 - kSquaredEccentricity * std::sin(latitude) * std::sin(latitude));
    const Place place{longitude - deltaT * kEarthTurnPerDay, kAxisRatio * std::sin(latitude) / S,
                      std::cos(latitude) / S};
    auto elements = [](double julian, Besselian* e) {
        const int32_t day = static_cast<int32_t>(julian);
        return ComputeBesselian(day, julian - day, e);
    };

    // The local maximum: least distance of the observer from the shadow axis, the motion
    // linearised about each new instant.
    double t = greatest.day + (greatest.fraction + deltaT);
    Besselian e;
    Observer o;
    double tau = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        if (!elements(t, &e)) return 0;
        o = Locate(e, place);
        const double a = rateX - o.dXi, b = rateY - o.dEta;
        tau = -((e.x - o.xi) * a + (e.y - o.eta) * b) / (a * a + b * b);
        t += tau / kMinutesPerDay;
        if (std::fabs(tau) < kConverged) break;
    }
    e.x += rateX * tau;
    e.y += rateY * tau;
    o.xi += o.dXi * tau;
    o.eta += o.dEta * tau;
    o.zeta += o.dZeta * tau;
    const double L1 = e.l1 - o.zeta * e.tanF1;
    // The umbral radius grows away from the Earth: l2 is positive for a total eclipse.
    const double L2 = e.l2 + o.zeta * e.tanF2;
    const double m = std::hypot(e.x - o.xi, e.y - o.eta);
    if (m > L1) return 0;
    const int16_t shadowClass = m <= std::fabs(L2) ? 0 : 3;

    // Contacts: the roots of |relative position| = L1, refined at each contact found.
    double contact[2];
    for (int i = 0; i < 2; ++i) {
        double tc = t;
        for (int pass = 0; pass < kPasses; ++pass) {
            Besselian c;
            if (!elements(tc, &c)) return 0;
            const Observer q = Locate(c, place);
            const double a = rateX - q.dXi, b = rateY - q.dEta;
            const double u = c.x - q.xi, v = c.y - q.eta;
            const double l1 = c.l1 - q.zeta * c.tanF1, k = c.tanF1 * q.dZeta;
            const double B = u * a + v * b + k * l1, A = a * a + b * b - k * k, Lambda = u * u + v * v - l1 * l1;
            const double s = std::sqrt(std::fmax(0.0, B * B - A * Lambda));
            const double step = (i == 0 ? -B - s : -B + s) / A;
            tc += step / kMinutesPerDay;
            if (std::fabs(step) < kConverged) break;
        }
        contact[i] = tc;
    }

    const SplitJD maximum = ToUniversal(t, deltaT), first = ToUniversal(contact[0], deltaT),
                  last = ToUniversal(contact[1], deltaT);
    std::memcpy(&local->greatest, &maximum, sizeof maximum);
    std::memcpy(&local->firstContact, &first, sizeof first);
    std::memcpy(&local->lastContact, &last, sizeof last);
    std::memcpy(&local->shadowClass, &shadowClass, sizeof shadowClass);
    return 1;
}
