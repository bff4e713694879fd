// Rising, upper transit and setting of an object for one local day of an observer standing
// on a body. From the day's start the hour angle to each event is turned into time at the
// body's rotation rate; the object's place at each trial instant comes from its position
// server, so its own motion is followed by repeated passes. Works on private settings, a
// work table and, for the user object, a private copy of its integration record.
#include <cmath>
#include <cstring>
#include <optional>

#include "ephemeris/services/server_common.h"
#include "platform/win32/kernel.h"

using namespace ephemeris;

namespace {

constexpr double kTwoPi = 6.28318530717958;
constexpr double kPi = 3.14159265358979;
constexpr double kMoonAltitude = -0.014835298641951785;   // -51'
constexpr double kSunAltitude = -0.014543828656868735;    // -50'
constexpr double kOtherAltitude = -0.009890780871051856;  // -34'
constexpr double kTwilightSine = -0.3090169943;           // sin(-18 degrees)
constexpr double kTwilightLimit = 0.999999999;

// Bodies that turn backwards count their hour angles in (-2pi, 0].
bool Backwards(int16_t body) { return body == 2 || body == 7 || body == 9; }

double IntoTurn(double A, bool backwards) {
    if (std::fabs(A) > kTwoPi) A = std::fmod(A, kTwoPi);
    if (backwards) {
        if (A > 0) A -= kTwoPi;
    } else if (A < 0) {
        A += kTwoPi;
    }
    return A;
}

// The cosine of the semi-arc for altitude h0; beyond +-1 when the object never reaches it.
// At a pole, or for a place at a pole, the sign of the numerator decides.
double SemiArcCosine(double sinH, double dec, double sinLat, double cosLat) {
    const double numerator = sinH - std::sin(dec) * sinLat, denominator = std::cos(dec) * cosLat;
    if (std::fabs(denominator) < 1e-12) return numerator > 0 ? 2.0 : -2.0;
    return numerator / denominator;
}

// A private copy of an integration record and of its series block (the block the record's
// handle holds; Integr locks it for each run).
class PrivateIntegration {
  public:
    explicit PrivateIntegration(const IntegrationData* source) {
        std::memcpy(static_cast<void*>(&copy_), source, sizeof copy_);
        auto sourceHandle = static_cast<framework::HGLOBAL>(source->seriesBlockHandle);
        if (!sourceHandle) return;
        const size_t size = win32::GlobalSize(sourceHandle);
        const void* from = framework::LockHandle(sourceHandle);
        handle_ = from ? framework::AllocHandle(static_cast<uint32_t>(size)) : nullptr;
        void* to = handle_ ? framework::LockHandle(handle_) : nullptr;
        if (to) {
            std::memcpy(to, from, size);
            framework::UnlockHandle(handle_);
            copy_.seriesBlockHandle = handle_;
            copy_.seriesBlock = nullptr;
            ready_ = true;
        } else if (from) {
            HostReportError(errNoMemory, 0);
        }
        if (from) framework::UnlockHandle(sourceHandle);
    }
    ~PrivateIntegration() {
        if (handle_) framework::FreeHandle(handle_);
    }
    PrivateIntegration(const PrivateIntegration&) = delete;
    PrivateIntegration& operator=(const PrivateIntegration&) = delete;
    bool ready() const { return ready_; }
    IntegrationData* get() { return &copy_; }
    void To(int32_t day, double fraction) {
        copy_.targetDay = day;
        copy_.targetFraction = fraction;
        Integr(&copy_);
    }

  private:
    IntegrationData copy_;
    framework::HGLOBAL handle_ = nullptr;
    bool ready_ = false;
};

struct Search {
    RisingRequest request;
    const void* data;
    ServerResult* table;
    PrivateIntegration* integration;
    ServerSettings settings;
    int16_t body;
    double sinLat, cosLat;

    ServerResult& Object() const { return table[body - 1]; }

    // The object's record at (day, fraction): the frame matrices brought to the instant.
    void Serve(int32_t day, double fraction) {
        settings.JDDay = day;
        settings.JDFraction = fraction;
        double S[9];
        InitTransformationMatrix(0.0, 0.0, S, &settings);
        switch (request.kind) {
        case 0:
            planets_server_screen(settings, table);
            break;
        case 2:
        case 3:
            asteroids_server(request.kind, settings, static_cast<const OrbitalElements*>(data), &table[0]);
            break;
        case 4:
            integration->To(day, fraction);
            UserObjectServer(settings, integration->get(), &table[0]);
            break;
        default:
            break;  // a fixed object: only the frame
        }
    }

    // Azimuth and altitude of the object (or of the request's place) in the current frame.
    void Horizon(double* azimuth, double* altitude) const {
        double H[9], B[9], R[9];
        std::memcpy(H, settings.HorizonToPlanetographic, sizeof H);
        std::memcpy(B, settings.PlanetographicToEquator, sizeof B);
        std::memcpy(R, settings.ReductionMatrix, sizeof R);
        double ra = request.rightAscension, dec = request.declination;
        if (request.kind != 1) {
            ra = Object().rightAscension;
            dec = Object().declination;
        }
        FromRAToAzm(0, H, B, R, ra, dec, azimuth, altitude);
    }
};

}  // namespace

extern "C" {

// Rising, transit and setting on one local day.
//   request  observer (centre type 0 on body 1 to 11; latitude, east longitude radians,
//            height au), the local date searched, the time zone, the object: kind 0 a body
//            (bodyNumber), 1 a fixed place (rightAscension, declination of date, radians),
//            2 asteroid, 3 comet, 4 user object
//   data     OrbitalElements (kinds 2, 3) or IntegrationData (kind 4, not changed)
//   result   days Julian and fractions UT of the events, local times, azimuths and altitudes,
//            at transit magnitude, size, distance, elongations; the Sun's astronomical
//            twilight and the Moon's phase octant and age seen from the Earth; only the
//            fields a case produces are written
//   returns  0 found (also when nothing is computed: another centre type, body or kind,
//            missing data, no work block), 1 never rises, -1 never sets, 2 no rising and
//            -2 no setting found in a later pass
// Calls from_local, siderial_time, equator, InitTransformationMatrix, the servers,
// FromRAToAzm, Integr, adjust_JD and from_julian.
int16_t rising(RisingRequest request, const void* data, RisingResult* result) {
    if (request.centreType != 0 || !result) return 0;
    const int16_t centre = request.centreObject, kind = request.kind;
    if (centre < 1 || centre > 11 || kind < 0 || kind > 4) return 0;
    if (kind == 0 && (request.bodyNumber < 1 || request.bodyNumber > 46)) return 0;
    if (kind >= 2 && !data) return 0;
    const double omega = GetPlanetAngularVelocity(static_cast<int16_t>(centre - 1));
    if (!(std::fabs(omega) > 0) || !std::isfinite(omega)) return 0;
    const bool onEarth = centre == 3;
    const bool sun = kind == 0 && onEarth && request.bodyNumber == 11;
    const bool moon = kind == 0 && request.bodyNumber == 10;
    Search z{};
    z.request = request;
    z.data = data;
    z.body = kind == 0 ? request.bodyNumber : 1;

    WorkTable work;
    if (!work.get()) return 0;
    z.table = work.get();
    std::optional<PrivateIntegration> integration;
    if (kind == 4) {
        integration.emplace(static_cast<const IntegrationData*>(data));
        if (!integration->ready()) return 0;
    }
    PrivateIntegration* copy = integration ? &*integration : nullptr;
    z.integration = copy;

    const bool backwards = Backwards(centre);
    const double lambda = backwards ? request.longitude : -request.longitude;
    z.sinLat = std::sin(request.latitude);
    z.cosLat = std::cos(request.latitude);

    CalendarTime local = request.localDate, other;
    if (onEarth) local.hour = local.minute = 0;
    SiderealTime sidereal;
    double zone = request.zoneHours;
    int32_t day;
    double start;
    from_local(centre, request.zoneSwitch, &zone, local, request.longitude, &day, &start, &other, &sidereal);
    const double theta =
        onEarth ? siderial_time(1, day, start + ET_UT(day, start) / 86400.0) - lambda : -lambda;
    if (copy) copy->To(day, start);

    ServerSettings& s = z.settings;
    s.JDDay = s.EpochDay = day;
    s.JDFraction = s.EpochFraction = start;
    s.Latitude = request.latitude;
    s.Longitude = request.longitude;
    s.Height = request.height;
    double observer[3];
    equator(centre, request.latitude, request.longitude, request.height * kServerAuKm, observer);
    std::memcpy(s.ObserverVector, observer, sizeof observer);
    s.CentreType = 0;
    s.CentreObject = centre;
    s.ComputeFlags[z.body - 1] = 1;
    s.HorizonOption0 = 1;
    s.SurfaceFlag = 1;
    s.HorizonOption2 = 1;
    s.HorizonOption3 = 1;

    double azimuth, altitude;
    z.Serve(day + 1, start);
    z.Horizon(&azimuth, &altitude);
    result->nextDayAzimuth = azimuth;
    result->nextDayAltitude = altitude;
    z.Serve(day, start);
    z.Horizon(&azimuth, &altitude);
    result->startAzimuth = azimuth;
    result->startAltitude = altitude;

    // The place (alpha, delta) in which the events are sought: equatorial on the Earth,
    // body-fixed elsewhere.
    double keptB[9];
    std::memcpy(keptB, s.PlanetographicToEquator, sizeof keptB);
    auto bodyFixed = [&](const double* apparent, double* alpha, double* delta) {
        double v[3], w[3], sp[3];
        std::memcpy(v, apparent, sizeof v);
        ApplyTransposed3(keptB, v, w);
        psf(w, vmod(w, 3), sp);
        *alpha = sp[1];
        *delta = sp[2];
    };
    double h0, alpha, delta;
    int passes;
    if (onEarth) {
        h0 = moon ? kMoonAltitude : sun ? kSunAltitude : kOtherAltitude;
        passes = moon || sun ? 3 : kind == 1 ? 1 : 2;
        alpha = request.rightAscension;
        delta = request.declination;
        if (kind != 1) {
            alpha = z.Object().rightAscension;
            delta = z.Object().declination;
        }
    } else if (kind == 1) {
        h0 = 0.0;
        passes = 1;
        const double jd = day + start;
        SetServerTimeArguments(jd);
        SetScreenTimeArguments(jd);
        Fract P[9], M[9], T[9];
        Fixed zeta, zz, th;
        if (centre == 10 || centre == 9)
            precession_screen(2433282, 0.5, day, start, P, &zeta, &zz, &th);
        else
            precession_screen(2451545, 0.0, day, start, P, &zeta, &zz, &th);
        planetographical_matrix(day, start, centre, P, M, T);
        const double u[3] = {std::cos(request.declination) * std::cos(request.rightAscension),
                             std::cos(request.declination) * std::sin(request.rightAscension),
                             std::sin(request.declination)};
        double w[3], sp[3];
        equator_to_planetographical(M, u, w);
        psf(w, vmod(w, 3), sp);
        alpha = sp[1];
        delta = sp[2];
    } else {
        h0 = -z.Object().angularDiameter / 2;
        passes = centre == 10 || centre == 2 ? 4 : 2;
        bodyFixed(z.Object().apparentVector, &alpha, &delta);
    }

    result->riseDay = result->transitDay = result->setDay = day;
    result->twilightStartDay = result->twilightEndDay = day;
    const double A0 = IntoTurn(alpha - theta, backwards);

    if (centre == 10 && kind == 0 && z.body == 3) {
        const double denominator = std::cos(delta) * z.cosLat;
        const double X = std::fabs(denominator) < 1e-12 ? 0.0
                                                         : (-std::sin(h0) - std::sin(delta) * z.sinLat) / denominator;
        return X > std::cos(A0) ? 1 : -1;
    }
    double H0;
    {
        const double X = SemiArcCosine(std::sin(h0), delta, z.sinLat, z.cosLat);
        H0 = X < -1 ? kPi : X > 1 ? 0.0 : std::acos(X);
    }

    int16_t code = 0;
    double fractions[3] = {0, 0, 0}, azimuths[3] = {0, 0, 0}, altitudes[3] = {0, 0, 0}, arcs[3] = {0, 0, 0};
    double deltas[3] = {delta, delta, delta};
    bool found[3] = {false, false, false};
    double moonAlpha = alpha, moonDelta = delta;
    for (int event = 0; event < 3; ++event) {  // transit, rising, setting
        double A = A0, arc = event == 0 ? 0.0 : H0;
        if (event == 1) {
            const double X = SemiArcCosine(std::sin(h0), delta, z.sinLat, z.cosLat);
            if (X <= -1) code = -1;
            else if (X >= 1) code = 1;
        }
        if (event > 0 && code != 0) break;
        for (int pass = 1; pass <= passes; ++pass) {
            const bool last = pass == passes;
            A = IntoTurn(A + (event == 1 ? -arc : arc), backwards);
            const double fraction = start + A / omega;
            fractions[event] = fraction;
            found[event] = true;
            if (kind == 0 && event == 0 && last) s.HorizonOption6 = 1;
            z.Serve(day, fraction);
            if (last || kind == 1) z.Horizon(&azimuths[event], &altitudes[event]);
            if (event == 0 && last) {
                ServerResult& r = z.Object();
                if (kind == 0 || kind == 2) {
                    result->magnitude = r.magnitude;
                    s.HorizonOption0 = 0;
                    result->angularDiameter = r.angularDiameter;
                    if (!(kind == 0 && z.body == 11))
                        result->illuminatedPercent = static_cast<int16_t>(round_double(r.illuminatedFraction * 100));
                }
                if (kind != 1) result->distance = r.distance;
                if (kind == 0) {
                    result->sunElongation = r.sunElongation;
                    result->moonElongation = r.moonElongation;
                    s.HorizonOption6 = 0;
                } else {
                    ServerSettings e = s;
                    double own[3];
                    if (kind == 1) {
                        e.HorizonOption0 = 0;
                        e.HorizonOption6 = 1;
                        own[0] = std::cos(request.declination) * std::cos(request.rightAscension);
                        own[1] = std::cos(request.declination) * std::sin(request.rightAscension);
                        own[2] = std::sin(request.declination);
                    } else {
                        std::memcpy(own, r.apparentVector, sizeof own);
                    }
                    std::memset(e.ComputeFlags, 0, sizeof e.ComputeFlags);
                    e.ComputeFlags[9] = e.ComputeFlags[10] = 1;
                    planets_server_screen(e, z.table);
                    double sv[3], mv[3];
                    std::memcpy(sv, z.table[10].apparentVector, sizeof sv);
                    std::memcpy(mv, z.table[9].apparentVector, sizeof mv);
                    result->sunElongation = VectorsAngle(0, sv, own);
                    result->moonElongation = VectorsAngle(0, mv, own);
                }
            }
            if (kind == 1) {
                if (!onEarth) break;
            } else if (onEarth) {
                alpha = z.Object().rightAscension;
                delta = z.Object().declination;
            } else {
                h0 = -z.Object().angularDiameter / 2;
                bodyFixed(z.Object().apparentVector, &alpha, &delta);
            }
            if (event == 0) {
                moonAlpha = alpha;
                moonDelta = delta;
            }
            deltas[event] = delta;
            if (kind == 1 && last) break;
            if (event > 0) {
                const double X = SemiArcCosine(std::sin(h0), delta, z.sinLat, z.cosLat);
                if (std::fabs(X) >= 1) {
                    if (pass == 1) {
                        code = X < 0 ? -1 : 1;
                        found[event] = false;
                    } else {
                        code = X < 0 ? -2 : 2;
                        z.Horizon(&azimuths[event], &altitudes[event]);
                    }
                    break;
                }
                arc = std::acos(X);
                arcs[event] = arc;
            }
            A = alpha - theta;
        }
    }
    result->transitFraction = fractions[0];
    if (found[1]) result->riseFraction = fractions[1];
    if (found[2]) result->setFraction = fractions[2];

    // Astronomical twilight of the Sun seen from the Earth.
    if (sun && code != 1 && code != -1) {
        for (int event : {1, 2}) {
            if (!found[event]) continue;
            const double Xt = SemiArcCosine(kTwilightSine, deltas[event], z.sinLat, z.cosLat);
            double Ht, D = 0.0;
            if (std::fabs(Xt) > kTwilightLimit) {
                Ht = Xt > 0 ? 0.0 : kPi;
                if (event == 2) D = -1.0;
            } else {
                Ht = std::acos(Xt);
            }
            if (event == 1 && code != 2) result->twilightStartFraction = result->riseFraction - (Ht - arcs[1]) / omega;
            if (event == 2 && code != -2) result->twilightEndFraction = (Ht - arcs[2]) / omega + result->setFraction + D;
        }
    }

    // The Moon's phase octant and age from its elongation in right ascension from the Sun.
    if (moon) {
        ServerSettings e = z.settings;
        e.JDDay = day;
        e.JDFraction = fractions[0];
        double S[9];
        InitTransformationMatrix(0.0, 0.0, S, &e);
        std::memset(e.ComputeFlags, 0, sizeof e.ComputeFlags);
        e.ComputeFlags[10] = 1;
        planets_server_screen(e, z.table);
        const double as = z.table[10].rightAscension, ds = z.table[10].declination;
        const double cosPsi = std::cos(ds) * std::cos(moonDelta) * std::cos(moonAlpha - as) +
                              std::sin(ds) * std::sin(moonDelta);
        const double psi = std::acos(std::fmax(-1.0, std::fmin(1.0, cosPsi)));
        double dAlpha = moonAlpha - as;
        if (dAlpha < 0) dAlpha += kTwoPi;
        int16_t phase = static_cast<int16_t>((psi + 0.3926990817) / 0.7853981633974475);
        if (phase != 0 && dAlpha > kPi && dAlpha < kTwoPi) phase = static_cast<int16_t>(8 - phase);
        result->moonPhase = static_cast<int16_t>(phase + 1);
        result->moonAge = static_cast<int16_t>(dAlpha * 30.0 / 6.28318530717958);
    }

    CalendarTime universal, clock;
    auto toLocal = [&](int32_t d, double f, CalendarTime* out) {
        adjust_JD(&d, &f);
        from_julian(centre, request.zoneSwitch, &zone, d, f, request.longitude, &universal, &clock, &sidereal);
        std::memcpy(static_cast<void*>(out), &clock, sizeof clock);
    };
    if (code != 1 && code != -1) {
        if (code != 2 && found[1]) {
            int32_t d = day;
            double f = result->riseFraction;
            adjust_JD(&d, &f);
            result->riseDay = d;
            result->riseFraction = f;
            toLocal(d, f, &result->riseLocal);
            result->riseAzimuth = azimuths[1];
            result->riseAltitude = altitudes[1];
        }
        if (code != -2 && found[2]) {
            int32_t d = day;
            double f = result->setFraction;
            adjust_JD(&d, &f);
            result->setDay = d;
            result->setFraction = f;
            toLocal(d, f, &result->setLocal);
            result->setAzimuth = azimuths[2];
            result->setAltitude = altitudes[2];
        }
        if (code == 2) {
            result->riseAzimuth = azimuths[1];
            result->riseAltitude = altitudes[1];
        }
        if (code == -2) {
            result->setAzimuth = azimuths[2];
            result->setAltitude = altitudes[2];
        }
        if (sun) {
            if (code == 2) result->twilightStartFraction = -0.5;
            if (code == -2) result->twilightEndFraction = -0.5;
            if (found[1] || code == 2)
                toLocal(static_cast<int32_t>(result->twilightStartDay), result->twilightStartFraction,
                        &result->twilightStartLocal);
            if (found[2] || code == -2)
                toLocal(static_cast<int32_t>(result->twilightEndDay), result->twilightEndFraction,
                        &result->twilightEndLocal);
        }
    }
    {
        int32_t d = day;
        double f = fractions[0];
        adjust_JD(&d, &f);
        result->transitDay = d;
        result->transitFraction = f;
        toLocal(d, f, &result->transitLocal);
        result->transitAzimuth = azimuths[0];
        result->transitAltitude = altitudes[0];
    }
    return code;
}

// The Sun and two further objects on the request's day, each with the order of its events.
//   request  as for rising: its observer and day serve all three
//   numbers, kinds, rightAscensions, declinations  the two objects (places for kind 1)
//   data     handed to every rising call
// An object of number 0 and a kind other than 1 repeats the request as it stands.
void visibility(RisingRequest request, const int16_t numbers[2], const int16_t kinds[2],
                const double rightAscensions[2], const double declinations[2], const void* data,
                VisibilityResult* result) {
    if (!result || !numbers || !kinds || !rightAscensions || !declinations) return;
    auto order = [](int16_t code, const RisingResult& r, int16_t out[3]) {
        if (code == 0) {
            const double t[3] = {r.riseDay + r.riseFraction, r.transitDay + r.transitFraction,
                                 r.setDay + r.setFraction};
            double lo, hi;
            int16_t first, latest;
            minmax(t, 3, &lo, &hi, &first, &latest);
            out[0] = static_cast<int16_t>(first + 1);
            out[1] = static_cast<int16_t>(3 - first - latest + 1);
            out[2] = static_cast<int16_t>(latest + 1);
        } else {
            const int16_t none[3] = {0, 0, 0};
            const int16_t minus2[3] = {1, 2, 0}, plus2[3] = {2, 3, 0}, one[3] = {2, 0, 0};
            std::memcpy(out, code == -2 ? minus2 : code == 2 ? plus2 : code == 1 || code == -1 ? one : none,
                        3 * sizeof(int16_t));
        }
    };
    request.kind = 0;
    request.bodyNumber = 11;
    RisingResult r;
    std::memcpy(&r, &result->sun, sizeof r);
    result->sunCode = rising(request, data, &r);
    std::memcpy(&result->sun, &r, sizeof r);
    int16_t o[3];
    order(result->sunCode, r, o);
    std::memcpy(result->sunOrder, o, sizeof o);
    for (int k = 0; k < 2; ++k) {
        if (numbers[k] != 0 || kinds[k] == 1) {
            request.bodyNumber = numbers[k];
            request.kind = kinds[k];
            if (kinds[k] == 1) {
                request.rightAscension = rightAscensions[k];
                request.declination = declinations[k];
            }
        }
        std::memcpy(&r, &result->objects[k], sizeof r);
        const int16_t code = rising(request, data, &r);
        std::memcpy(&result->objects[k], &r, sizeof r);
        result->objectCodes[k] = code;
        order(code, r, o);
        std::memcpy(result->objectOrders[k], o, sizeof o);
    }
}

}  // extern "C"
