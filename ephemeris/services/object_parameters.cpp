// The information of an identified object: its place and figures from the position server
// that fits its kind, osculating orbital elements of a body about its central mass, and on the
// Earth's surface the day's rising, transit and setting.
#include <cmath>
#include <cstring>

#include "ephemeris/services/server_common.h"

using namespace ephemeris;

namespace {

// The physical-data index of the central mass of a body's orbit.
int16_t CentralMass(int body) {
    if (body == 10) return 2;
    if (body == 12 || body == 13) return 3;
    if (body >= 14 && body <= 29) return 4;
    if (body >= 30 && body <= 38) return 5;
    if (body >= 39 && body <= 43) return 6;
    if (body == 44 || body == 45) return 7;
    if (body == 46) return 8;
    return 10;
}

void Dms(double angle, int16_t wrap, int16_t* field) {
    int16_t parts[3];
    rad_to_degree(angle, wrap, &parts[0], &parts[1], &parts[2]);
    std::memcpy(field, parts, sizeof parts);
}

}  // namespace

extern "C" {

// Parameters of an identified object.
//   object  kind (0 body, 1 sky place, 2 asteroid, 3 comet, 4 user object), instant (UT),
//           second date, observer, time zone; places radians, heights and vectors au
//   data    OrbitalElements (kinds 2, 3) or IntegrationData (kind 4); may be null otherwise
//   params  distances au, places, sizes, magnitude and phase, local times of the day's
//           events on the Earth's surface, osculating elements of a body (a au, angles, the
//           period in years); the fields a kind does not produce keep their contents
// Calls InitTransformationMatrix, FromRAToAzm, planets_server, asteroids_server,
// UserObjectServer, equator_to_ecliptic, VectorToElements, from_julian and rising.
void IDParams(IdentifiedObject object, const void* data, ObjectParameters* params) {
    if (!params) return;
    const int16_t kind = object.kind;
    const BodyNumber body = kind >= 2 && kind <= 4 ? 1 : object.bodyNumber;
    const bool haveData = kind < 2 || data;
    const bool bodyKnown = kind != 0 || (body >= 1 && body <= 46);

    ServerSettings s{};
    s.JDDay = object.day;
    s.JDFraction = object.fraction;
    s.EpochDay = object.epochDay;
    s.EpochFraction = object.epochFraction;
    s.SurfaceFlag = object.surfaceFlag;
    s.CentreType = object.centreType;
    s.CentreObject = object.centreObject;
    s.HorizonOption4 = object.cataloguePlace;
    s.Latitude = object.latitude;
    s.Longitude = object.longitude;
    s.Height = object.height;
    double observer[3];
    std::memcpy(observer, object.observerVector, sizeof observer);
    if ((object.centreType == 0 || object.centreType == 1) && object.surfaceFlag)
        equator(object.centreObject, object.latitude, object.longitude, object.height * kServerAuKm, observer);
    std::memcpy(s.ObserverVector, observer, sizeof observer);
    double scratch[9];
    InitTransformationMatrix(0.0, 0.0, scratch, &s);

    if (kind == 1) {
        if (object.surfaceFlag) {
            double H[9], B[9], NP[9], azimuth, altitude;
            std::memcpy(H, s.HorizonToPlanetographic, sizeof H);
            std::memcpy(B, s.PlanetographicToEquator, sizeof B);
            std::memcpy(NP, s.ReductionMatrix, sizeof NP);
            FromRAToAzm(object.cataloguePlace, H, B, NP, object.rightAscension, object.declination, &azimuth,
                        &altitude);
            Dms(azimuth, 1, params->azimuthDms);
            Dms(altitude, 0, params->altitudeDms);
        }
    } else if (kind >= 0 && kind <= 4 && haveData && bodyKnown) {
        s.ComputeFlags[body - 1] = 1;
        s.BodyFlags2[body - 1] = 1;
        s.HorizonOption0 = 1;
        s.HorizonOption2 = s.HorizonOption3 = object.cataloguePlace ? 0 : 1;
        WorkTable work;
        if (work.get()) {
            if (kind == 0) planets_server(s, work.get());
            else if (kind == 4) UserObjectServer(s, static_cast<const IntegrationData*>(data), work.get());
            else asteroids_server(kind, s, static_cast<const OrbitalElements*>(data), work.get());
            const ServerResult& r = work.Record(body);
            double helio[3];
            std::memcpy(helio, r.heliocentricPosition, sizeof helio);
            params->distance = r.distance;
            params->heliocentricDistance = vmod(helio, 3);
            params->rightAscension = r.rightAscension;
            std::memcpy(params->rightAscensionHms, r.rightAscensionHms, sizeof params->rightAscensionHms);
            params->declination = r.declination;
            std::memcpy(params->declinationDms, r.declinationDms, sizeof params->declinationDms);
            std::memcpy(params->azimuthDms, r.azimuthDms, sizeof params->azimuthDms);
            std::memcpy(params->altitudeDms, r.altitudeDms, sizeof params->altitudeDms);
            std::memcpy(params->diameterDms, r.diameterDms, sizeof params->diameterDms);
            std::memcpy(params->eclipticLongitudeDms, r.eclipticLongitudeDms, sizeof params->eclipticLongitudeDms);
            std::memcpy(params->eclipticLatitudeDms, r.eclipticLatitudeDms, sizeof params->eclipticLatitudeDms);
            params->magnitude = r.magnitude;
            params->illuminatedPercent = static_cast<int16_t>(round_double(r.illuminatedFraction * 100));
            if (kind == 0 && body != 11) {
                double position[3], equatorial[3], velocity[3];
                std::memcpy(position, r.ownPosition, sizeof position);
                std::memcpy(equatorial, r.velocityVector, sizeof equatorial);
                equator_to_ecliptic(equatorial, velocity);
                KeplerElements k{};
                VectorToElements(GetPlanetGravity(CentralMass(body)), position, velocity, &k);
                params->semiMajorAxis = k.axis;
                params->eccentricity = k.e;
                Dms(k.i, 1, params->inclinationDms);
                Dms(k.node, 1, params->nodeDms);
                Dms(k.peri, 1, params->perihelionDms);
                Dms(k.M0, 1, params->meanAnomalyDms);
                params->periodYears = 6.28318530717958 / k.n / 365.25;
            }
        }
    }

    if (object.centreType != 0 || !object.surfaceFlag || object.centreObject != 3 || !haveData || !bodyKnown)
        return;
    double zone = object.zoneHours;
    CalendarTime universal, local;
    SiderealTime sidereal;
    from_julian(object.centreObject, object.zoneSwitch, &zone, object.day, object.fraction, object.longitude,
                &universal, &local, &sidereal);
    RisingRequest q{};
    q.centreType = object.centreType;
    q.centreObject = object.centreObject;
    q.kind = kind;
    q.bodyNumber = body;
    q.localDate = local;
    q.zoneSwitch = object.zoneSwitch;
    q.zoneHours = object.zoneHours;
    q.latitude = object.latitude;
    q.longitude = object.longitude;
    q.height = object.height;
    q.rightAscension = object.rightAscension;
    q.declination = object.declination;
    RisingResult r{};
    // rising writes the transit's day whenever it computes: otherwise nothing is copied.
    r.transitDay = INT32_MIN;
    const int16_t code = rising(q, data, &r);
    if (r.transitDay == INT32_MIN) return;
    params->risingCode = code;
    params->riseTime = r.riseLocal;
    params->transitTime = r.transitLocal;
    params->setTime = r.setLocal;
    if (kind == 0 && body == 11) {
        params->twilightStartTime = r.twilightStartLocal;
        params->twilightEndTime = r.twilightEndLocal;
    }
    if (kind == 0 && body == 10) {
        params->moonPhase = r.moonPhase;
        params->moonAge = r.moonAge;
    }
}

}  // extern "C"
