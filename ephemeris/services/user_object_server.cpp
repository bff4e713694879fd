// The displayed data of a user object whose orbit the library integrates: from the record's
// state (relative to its central body, equator and equinox of J2000) to the places seen by
// the observer of the settings. Neither aberration nor light time is applied.
#include <cmath>
#include <cstring>

#include "ephemeris/core/library_state.h"
#include "ephemeris/services/integration_internal.h"
#include "ephemeris/services/server_common.h"

using namespace ephemeris;

extern "C" {

// Display data of an integrated user object at the settings' instant.
//   settings  instant (UT unless TimeIsET), observer and options, frame matrices prepared by
//             InitTransformationMatrix; used by value
//   data      the object's record after Integr to that instant: centralBody (0 or 11 the Sun)
//             and state (au, au/day, relative to the central body, equator of J2000)
//   result    cleared, then the heliocentric, observer and observer-centred vectors (ecliptic
//             of date), the distance, the equatorial and ecliptic places and their parts, the
//             horizon place on a surface; no magnitude or size
// Calls ET_UT, planets, equator, precession, psf, rad_to_degree, rad_to_hour and FromRAToAzm.
void UserObjectServer(ServerSettings settings, const IntegrationData* data, ServerResult* result) {
    if (!result) return;
    std::memset(static_cast<void*>(result), 0, sizeof *result);
    if (!data) return;
    // Both records are packed: their vectors and matrices are used through aligned copies.
    double H[9], B[9], N[9], Pe[9], NP[9], Ee[9], observer[3], state[6];
    std::memcpy(H, settings.HorizonToPlanetographic, sizeof H);
    std::memcpy(B, settings.PlanetographicToEquator, sizeof B);
    std::memcpy(N, settings.NutationMatrix, sizeof N);
    std::memcpy(Pe, settings.PrecessionMatrix, sizeof Pe);
    std::memcpy(NP, settings.ReductionMatrix, sizeof NP);
    std::memcpy(Ee, settings.EquatorToEcliptic, sizeof Ee);
    std::memcpy(observer, settings.ObserverVector, sizeof observer);
    std::memcpy(state, data->state, sizeof state);

    const bool self = settings.CentreType == 4;
    if (!settings.TimeIsET) settings.JDFraction += ET_UT(settings.JDDay, settings.JDFraction) / 86400.0;
    const int32_t day = settings.JDDay;
    const double fraction = settings.JDFraction;
    SetServerTimeArguments(day + fraction);
    std::memcpy(gEquatorToEclipticDate, Ee, sizeof gEquatorToEclipticDate);

    double S[3] = {0, 0, 0}, v[3], lon, lat, rad, planetocentric[3];
    int16_t status;
    planets(0, 0, 11, day, fraction, &status, S, v, &lon, &lat, &rad, planetocentric);

    double O[3] = {0, 0, 0};
    const int16_t centre = settings.CentreObject;
    const bool onBody = settings.CentreType == 0 || settings.CentreType == 1;
    if (self) {
        // The observer is the object.
    } else if (onBody && centre >= 1 && centre <= 46 && settings.SurfaceFlag) {
        equator(centre, settings.Latitude, settings.Longitude, settings.Height * kAuKm, observer);
        std::memcpy(settings.ObserverVector, observer, sizeof observer);
        double w[3], offset[3];
        Apply3(B, observer, w);
        Apply3(Ee, w, offset);
        double base[3] = {0, 0, 0};
        if (centre == 3) {
            for (int c = 0; c < 3; ++c) base[c] = -S[c];
        } else if (centre != 11) {
            Heliocentric(centre, day, fraction, S, base);
        }
        for (int c = 0; c < 3; ++c) O[c] = base[c] + offset[c];
    } else if (onBody && centre >= 1 && centre <= 46) {
        if (centre != 11) Heliocentric(centre, day, fraction, S, O);
    } else {
        // Not on a body, or on no body at all: the settings' heliocentric observer vector.
        std::memcpy(O, observer, sizeof O);
    }

    double P[9], E[9], zeta, z, theta;
    precession(2451545, 0.0, day, fraction, P, &zeta, &z, &theta);
    mprod(Ee, P, E, 3, 3, 3);
    double p[3], w[3], eclipticVelocity[3];
    Apply3(E, state, p);
    Apply3(E, state + 3, eclipticVelocity);
    std::memcpy(result->eclipticVelocity, eclipticVelocity, sizeof eclipticVelocity);
    std::memcpy(result->ownPosition, p, sizeof p);
    Apply3(P, state + 3, w);
    if (data->centralBody != 0 && data->centralBody != 11) {
        double base[3];
        Heliocentric(data->centralBody, day, fraction, S, base);
        for (int c = 0; c < 3; ++c) p[c] += base[c];
    }
    std::memcpy(result->heliocentricPosition, p, sizeof p);
    double d[3] = {0, 0, 0};
    if (self) {
        std::memcpy(result->observerPosition, p, sizeof p);
    } else {
        std::memcpy(result->observerPosition, O, sizeof O);
        for (int c = 0; c < 3; ++c) d[c] = p[c] - O[c];
    }
    const double distance = vmod(d, 3);
    result->distance = distance;

    if (self) {
        std::memcpy(result->velocityVector, w, sizeof w);
        return;
    }
    double s[3];
    psf(d, distance, s);
    double apparent[3], velocity[3];
    ApplyTransposed3(Ee, d, apparent);
    std::memcpy(velocity, w, sizeof w);
    if (settings.HorizonOption4) {
        double t[3];
        ApplyTransposed3(Pe, apparent, t);
        std::memcpy(apparent, t, sizeof t);
        ApplyTransposed3(Pe, w, velocity);
    }
    if (settings.HorizonOption3) {
        double t[3];
        Apply3(N, apparent, t);
        std::memcpy(apparent, t, sizeof t);
    }
    std::memcpy(result->apparentVector, apparent, sizeof apparent);
    std::memcpy(result->velocityVector, velocity, sizeof velocity);
    int16_t parts[3];
    auto put = [&](int16_t* field) { std::memcpy(field, parts, sizeof parts); };
    rad_to_degree(s[1], 1, &parts[0], &parts[1], &parts[2]);
    put(result->eclipticLongitudeDms);
    rad_to_degree(s[2], 0, &parts[0], &parts[1], &parts[2]);
    put(result->eclipticLatitudeDms);
    psf(apparent, distance, s);
    double ra = s[1], dec = s[2];
    rad_to_hour(ra, &parts[0], &parts[1], &parts[2]);
    put(result->rightAscensionHms);
    result->rightAscension = ra;
    rad_to_degree(dec, 0, &parts[0], &parts[1], &parts[2]);
    put(result->declinationDms);
    result->declination = dec;
    if (settings.SurfaceFlag) {
        const double* reduction = N;
        int16_t apply = 1;
        if (!settings.HorizonOption4) {
            if (settings.HorizonOption3 == 1) apply = 0;
        } else {
            reduction = settings.HorizonOption3 ? Pe : NP;
        }
        double azimuth, altitude;
        FromRAToAzm(apply, H, B, reduction, ra, dec, &azimuth, &altitude);
        rad_to_degree(azimuth, 1, &parts[0], &parts[1], &parts[2]);
        put(result->azimuthDms);
        rad_to_degree(altitude, 0, &parts[0], &parts[1], &parts[2]);
        put(result->altitudeDms);
    }
}

}  // extern "C"
