// Asteroids and comets from their two-body orbits about the Sun (elements of the ecliptic and
// equinox J2000): the full display data of one object, and the drawing places of a whole
// catalogue layer in fixed point from the frame and observer computed once per frame. Places
// are geometric: neither aberration nor light time is applied.
#include <cfloat>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "ephemeris/core/fixed_inline.h"
#include "ephemeris/services/server_common.h"

namespace ephemeris {
namespace {

// The fixed rotation from the ecliptic to the equator of J2000.
constexpr double kEclipticToJ2000[9] = {1, 0, 0, 0, 0.917482131687, -0.397776995356, 0, 0.397776995356, 0.917482131687};
constexpr Fract kEclipticToJ2000Fract[9] = {0x3FFFFFFF, 0, 0, 0, 0x3AB806E9, static_cast<Fract>(0xE68AD237),
                                            0, 0x19752DC6, 0x3AB806E9};
constexpr Fixed kOneAu = 0x10000, kThirteenAu = 0xD0000;
constexpr int32_t kKmPerAuInteger = 149597866;
constexpr Fixed kDegreesPerRadianFixed = 0x394BB8;
constexpr double kCometAngleUnits = 1877410.8073051702;

struct MinorBodyGlobals {
    Fract frame[9];
    int16_t epochFlag;
    Fract epoch[9];
    double observer[3];
    Fixed observerFixed[3];
};
MinorBodyGlobals gMinor;

bool Finite(const OrbitalElements& k) {
    const float f[] = {k.meanAnomaly, k.axis, k.inclination, k.eccentricity, k.perihelion, k.node, k.meanMotion};
    for (float v : f)
        if (!std::isfinite(v)) return false;
    return std::isfinite(k.epochFraction);
}

void PutDms(double angle, int16_t wrap, int16_t* field) {
    int16_t parts[3];
    rad_to_degree(angle, wrap, &parts[0], &parts[1], &parts[2]);
    std::memcpy(field, parts, sizeof parts);
}

// The observer inside the object (or at a comet's place): no size and no place.
void Inside(ServerResult* result) {
    result->angularDiameter = -1.0;
    const int16_t none[4] = {-1, -1, -1, -1};
    std::memcpy(result->diameterDms, none, sizeof none);
}

// v Mᵀ for a Fract row vector (Fract or Fixed components alike).
void RowTimes(const Fract v[3], const Fract M[9], Fract out[3]) { mprodFract(v, M, out, 1, 3, 3); }

}  // namespace
}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Display data of an asteroid or a comet.
//   kind      2 asteroid; any other value a comet (no magnitude or size)
//   settings  instant (UT unless TimeIsET), observer (ObserverVector planetographic on a
//             surface, else heliocentric ecliptic of date), options, matrices prepared by
//             InitTransformationMatrix; used by value
//   elements  OrbitalElements at the head of the description record (a comet's number at
//             kCometNumberOffset)
//   result    apparentVector (equator of date or of the epoch, nutated on request),
//             distance (au), places and their parts, asteroids' magnitude, illuminated
//             fraction and size, azimuth and altitude on a surface, and the heliocentric,
//             own, velocity and observer vectors (ecliptic of date); nothing else is written
// Calls ET_UT, planets, kepler, precession, VectorsAngle, SafePow, psf, rad_to_degree,
// rad_to_degree_fract, rad_to_hour and FromRAToAzm.
void asteroids_server(int16_t kind, ServerSettings settings, const OrbitalElements* elements, ServerResult* result) {
    if (!elements || !result) return;
    OrbitalElements k;
    std::memcpy(&k, elements, sizeof k);
    if (!Finite(k) || !(k.axis > 0) || !(k.eccentricity >= 0)) return;
    const bool asteroid = kind == 2;
    int16_t number = k.number;
    if (!asteroid) std::memcpy(&number, reinterpret_cast<const char*>(elements) + kCometNumberOffset, sizeof number);
    const bool self = settings.CentreType == (asteroid ? 2 : 3) && number == settings.CentreObject;

    if (!settings.TimeIsET) settings.JDFraction += ET_UT(settings.JDDay, settings.JDFraction) / 86400.0;
    const int32_t day = settings.JDDay;
    const double fraction = settings.JDFraction;
    SetServerTimeArguments(day + fraction);
    double Ee[9], N[9], Pe[9];
    std::memcpy(Ee, settings.EquatorToEcliptic, sizeof Ee);
    std::memcpy(N, settings.NutationMatrix, sizeof N);
    std::memcpy(Pe, settings.PrecessionMatrix, sizeof Pe);
    std::memcpy(gEquatorToEclipticDate, Ee, sizeof gEquatorToEclipticDate);

    double S[3];
    Heliocentric(11, day, fraction, S, S);
    double O[3] = {0, 0, 0}, observer[3];
    std::memcpy(observer, settings.ObserverVector, sizeof observer);
    const int16_t centre = settings.CentreObject;
    const bool onBody = (settings.CentreType == 0 || settings.CentreType == 1) && centre >= 1 && centre <= 46;
    if (self) {
    } else if (onBody && settings.SurfaceFlag) {
        double B[9], w[3], offset[3];
        std::memcpy(B, settings.PlanetographicToEquator, sizeof B);
        Apply3(B, observer, w);
        Apply3(Ee, w, offset);
        if (centre == 3) {
            for (int c = 0; c < 3; ++c) O[c] = offset[c] - S[c];
        } else {
            if (centre != 11) Heliocentric(centre, day, fraction, S, O);
            for (int c = 0; c < 3; ++c) O[c] += offset[c];
        }
    } else if (onBody) {
        if (centre != 11) Heliocentric(centre, day, fraction, S, O);
    } else {
        std::memcpy(O, observer, sizeof O);
    }

    const KeplerElements block{k.axis, k.eccentricity, k.inclination, k.node, k.perihelion, k.meanMotion,
                               k.meanAnomaly, k.epochDay, k.epochFraction};
    double position[3], velocity[3];
    kepler(2, GetPlanetGravity(10), day, fraction, block, position, velocity);
    double P[9], PE[9], M[9], zeta, z, theta;
    precession(2451545, 0.0, day, fraction, P, &zeta, &z, &theta);
    mprod(P, kEclipticToJ2000, PE, 3, 3, 3);
    mprod(Ee, PE, M, 3, 3, 3);
    double r[3], eclipticVelocity[3];
    Apply3(M, position, r);
    Apply3(M, velocity, eclipticVelocity);
    if (!std::isfinite(r[0] + r[1] + r[2]) || !std::isfinite(eclipticVelocity[0] + eclipticVelocity[1] +
                                                                eclipticVelocity[2]))
        return;
    std::memcpy(result->observerPosition, self ? r : O, sizeof r);
    std::memcpy(result->heliocentricPosition, r, sizeof r);
    std::memcpy(result->ownPosition, r, sizeof r);
    std::memcpy(result->eclipticVelocity, eclipticVelocity, sizeof eclipticVelocity);
    double d[3] = {0, 0, 0};
    if (!self)
        for (int c = 0; c < 3; ++c) d[c] = r[c] - O[c];
    const double distance = vmod(d, 3);
    result->distance = distance;

    double diameter = 0.0;
    if (asteroid) {
        // An object without a diameter is still inside when the observer stands at its place.
        if (k.diameter / kServerAuKm > distance || distance < 1e-13) {
            Inside(result);
            return;
        }
        if (settings.HorizonOption0) {
            const double alpha = VectorsAngle(0, r, d);
            const double t = std::tan(alpha / 2);
            const double phi1 = std::exp(-3.33 * SafePow(t, 0.63)), phi2 = std::exp(-1.87 * SafePow(t, 1.22));
            // Seen exactly against the Sun both phase functions vanish: the faintest finite value.
            const double phase = std::fmax((1 - k.slope) * phi1 + k.slope * phi2, DBL_MIN);
            result->magnitude = k.absoluteMagnitude + 5 * std::log10(vmod(r, 3) * distance) - 2.5 * std::log10(phase);
            const double c = std::cos(alpha / 2);
            result->illuminatedFraction = c * c;
        }
        diameter = k.diameter / (distance * kServerAuKm);
        result->angularDiameter = diameter;
    } else {
        if (std::fabs(distance) < 1e-13) {
            Inside(result);
            return;
        }
        result->magnitude = 0.0;
        result->angularDiameter = 0.0;
        result->illuminatedFraction = 0.0;
    }
    int16_t parts[4];
    rad_to_degree_fract(diameter, &parts[0], &parts[1], &parts[2], &parts[3]);
    std::memcpy(result->diameterDms, parts, sizeof parts);

    double s[3];
    psf(d, distance, s);
    PutDms(s[1], 1, result->eclipticLongitudeDms);
    PutDms(s[2], 0, result->eclipticLatitudeDms);
    double v[3], t[3];
    ApplyTransposed3(Ee, d, v);
    if (settings.HorizonOption4) {
        ApplyTransposed3(Pe, v, t);
        std::memcpy(v, t, sizeof v);
    }
    if (settings.HorizonOption3) {
        Apply3(N, v, t);
        std::memcpy(v, t, sizeof v);
    }
    std::memcpy(result->apparentVector, v, sizeof v);
    psf(v, distance, s);
    const double ra = s[1], dec = s[2];
    rad_to_hour(ra, &parts[0], &parts[1], &parts[2]);
    std::memcpy(result->rightAscensionHms, parts, 3 * sizeof(int16_t));
    result->rightAscension = ra;
    PutDms(dec, 0, result->declinationDms);
    result->declination = dec;
    if (settings.SurfaceFlag) {
        double azimuth, altitude;
        ServerHorizon(settings, ra, dec, &azimuth, &altitude);
        PutDms(azimuth, 1, result->azimuthDms);
        PutDms(altitude, 0, result->altitudeDms);
    }
}

// Frame, observer and time arguments for the drawing places of one layer and frame.
//   kind      2 asteroids, 3 comets (not used)
//   settings  instant (UT unless TimeIsET), observer, nutation, epoch and surface options and
//             the matrices of InitTransformationMatrix
// Leaves the Fract time arguments set for the ET instant. Calls precession_screen, ET_UT and
// planets_screen.
void calc_asteroids_global_data(int16_t kind, ServerSettings settings) {
    (void)kind;
    Fract nutation[9];
    if (settings.HorizonOption3) {
        double N[9];
        std::memcpy(N, settings.NutationMatrix, sizeof N);
        for (int i = 0; i < 9; ++i) nutation[i] = DoubleToFract(N[i]);
    }
    int32_t day = settings.JDDay;
    double fraction = settings.JDFraction;
    Fract P[9], frame[9];
    Fixed zeta, z, theta;
    precession_screen(2451545, 0.0, day, fraction, P, &zeta, &z, &theta);
    mprodFract(P, kEclipticToJ2000Fract, frame, 3, 3, 3);
    if (settings.HorizonOption3)
        mprodFract(nutation, frame, gMinor.frame, 3, 3, 3);
    else
        std::memcpy(gMinor.frame, frame, sizeof frame);
    gMinor.epochFlag = settings.HorizonOption4 ? 1 : 0;
    if (gMinor.epochFlag) {
        double Pe[9];
        std::memcpy(Pe, settings.PrecessionMatrix, sizeof Pe);
        for (int i = 0; i < 9; ++i) gMinor.epoch[i] = DoubleToFract(Pe[i]);
    }
    if (!settings.TimeIsET) fraction += ET_UT(day, fraction) / 86400.0;
    SetScreenTimeArguments(day + fraction);

    double Ee[9], S[3], Sq[3], observer[3], O[3] = {0, 0, 0};
    std::memcpy(Ee, settings.EquatorToEcliptic, sizeof Ee);
    std::memcpy(observer, settings.ObserverVector, sizeof observer);
    Heliocentric(11, day, fraction, S, S, true);
    ApplyTransposed3(Ee, S, Sq);
    const int16_t centre = settings.CentreObject;
    const bool onBody = (settings.CentreType == 0 || settings.CentreType == 1) && centre >= 1 && centre <= 46;
    auto bodyPlace = [&](double out[3]) {
        double p[3];
        Heliocentric(centre, day, fraction, S, p, true);
        ApplyTransposed3(Ee, p, out);
    };
    if (onBody && settings.SurfaceFlag) {
        double B[9], p[3];
        std::memcpy(B, settings.PlanetographicToEquator, sizeof B);
        Apply3(B, observer, O);
        if (centre == 3) {
            for (int c = 0; c < 3; ++c) O[c] -= Sq[c];
        } else if (centre != 11) {
            bodyPlace(p);
            for (int c = 0; c < 3; ++c) O[c] += p[c];
        }
    } else if (onBody) {
        if (centre != 11) bodyPlace(O);
    } else {
        ApplyTransposed3(Ee, observer, O);
    }
    std::memcpy(gMinor.observer, O, sizeof O);
    for (int c = 0; c < 3; ++c) gMinor.observerFixed[c] = DoubleToFixed(O[c]);
}

// Drawing place of one asteroid or comet from the globals of calc_asteroids_global_data.
//   day, fraction  the instant as kepler_screen takes it (no ET-UT added)
//   kind           2 asteroid, 3 comet; any other writes only the number
//   elements       the sphere-file block; place written
// Calls kepler_screen, the Fract helpers, psfScreenFixed, psfScreen and psf.
void asteroids_server_screen(int32_t day, double fraction, int16_t kind, ScreenElements elements,
                             MinorBodyScreenPlace* place) {
    if (!place) return;
    place->number = elements.id;
    if (kind != 2 && kind != 3) return;
    Fixed position[3], radius, R[3];
    kepler_screen(day, fraction, elements, position, &radius);
    // The frame product of mprodFract, inline: it runs for every object of a layer.
    for (int i = 0; i < 3; ++i) {
        Fixed sum = 0;
        for (int k = 0; k < 3; ++k) sum = fixed::Add(sum, fixed::Mul(gMinor.frame[i * 3 + k], position[k]));
        R[i] = sum;
    }
    if (kind == 3) {
        double d[3];
        for (int c = 0; c < 3; ++c) d[c] = FixedToDouble(R[c]) - gMinor.observer[c];
        if (gMinor.epochFlag) {
            double E[9], t[3];
            for (int i = 0; i < 9; ++i) E[i] = FractToDouble(gMinor.epoch[i]);
            mprod(d, E, t, 1, 3, 3);
            std::memcpy(d, t, sizeof d);
        }
        double s[3];
        psf(d, vmod(d, 3), s);
        place->diameter = 0;
        place->ra = static_cast<int32_t>(s[1] * kCometAngleUnits);
        place->dec = static_cast<int32_t>(s[2] * kCometAngleUnits);
        return;
    }
    const Fixed diameterKm = static_cast<Fixed>(elements.unused);
    Fixed d[3];
    for (int c = 0; c < 3; ++c) d[c] = R[c] - gMinor.observerFixed[c];
    // The squares are summed in 64 bits and saturated, so that a far object cannot wrap.
    int64_t sum = 0;
    for (int c : {1, 2, 0}) sum += FixedMul(d[c], d[c]);
    const Fract squares = static_cast<Fract>(sum > INT32_MAX ? INT32_MAX : sum);
    const Fixed distance = FractSqrt(squares) >> 7;
    Fixed ra, dec;
    if (distance > kOneAu) {
        place->diameter = distance < kThirteenAu ? FractDiv(diameterKm, FixedMul(distance, kKmPerAuInteger)) >> 16 : 0;
        if (gMinor.epochFlag) {
            Fixed t[3];
            RowTimes(d, gMinor.epoch, t);
            std::memcpy(d, t, sizeof d);
        }
        // The polar conversion squares the components too: beyond 128 au the direction is
        // taken from the vector halved until it fits.
        while (std::abs(d[0]) >= 0x800000 || std::abs(d[1]) >= 0x800000 || std::abs(d[2]) >= 0x800000)
            for (Fixed& c : d) c /= 2;
        psfScreenFixed(d, &ra, &dec);
    } else {
        Fract f[3];
        for (int c = 0; c < 3; ++c) f[c] = DoubleToFract(FixedToDouble(R[c]) - gMinor.observer[c]);
        const Fract near = FractSqrt(FractMul(f[0], f[0]) + FractMul(f[1], f[1]) + FractMul(f[2], f[2]));
        const int32_t km = FractMul(near, kKmPerAuInteger);
        place->diameter = diameterKm > km ? FractDiv(FixedToLong(diameterKm), km) : FractDiv(diameterKm, km) >> 16;
        if (gMinor.epochFlag) {
            Fract t[3];
            RowTimes(f, gMinor.epoch, t);
            std::memcpy(f, t, sizeof f);
        }
        psfScreen(f, &ra, &dec);
    }
    place->ra = FixedMul(ra, kDegreesPerRadianFixed) >> 1;
    place->dec = FixedMul(dec, kDegreesPerRadianFixed) >> 1;
}

}  // extern "C"
