// The body dispatchers: for bodies 1 to 46 the polynomial ephemeris when it serves the body
// and the date, otherwise the series and mean-element theories or a satellite theory plus its
// planet; conversion between the ecliptic of the date and the equator of J2000, velocities by
// forward difference, and the per-date caches.
#include <cmath>
#include <cstring>

#include "ephemeris/core/polynomial_ephemeris.h"
#include "ephemeris/core/products_inline.h"
#include "ephemeris/core/satellite_hooks.h"
#include "ephemeris/core/series_data.h"

namespace ephemeris {

double gEquatorToEclipticDate[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
Fract gEquatorToEclipticDateFract[9] = {0x40000000, 0, 0, 0, 0x40000000, 0, 0, 0, 0x40000000};

void J2000ToEclipticOfDate(int32_t day, double fraction, double M[9]) {
    // The last date's matrix, which the dispatchers and Pluto's theory ask for in turn.
    static double lastDate = NAN, last[9];
    double date = day + fraction;
    if (!(std::fabs(date - lastDate) < 1e-8)) {
        double P[9], N[9], E[9], zeta, z, theta, e0, de, dp;
        precession(2451545, 0.0, day, fraction, P, &zeta, &z, &theta);
        nutation(day, fraction, N, &e0, &de, &dp);
        EquatorToEcliptical(e0, E);
        mprod(E, P, last, 3, 3, 3);
        lastDate = date;
    }
    std::memcpy(M, last, sizeof last);
}

namespace {

constexpr double kCacheTolerance = 0.0001;

enum Flag { kMarsFlag, kGalileanFlag, kJupiterFlag, kSaturnFlag, kUranusFlag, kNeptuneFlag };

// A planet's frame-0 position as the dispatcher last gave it, with everything that position
// depends on, for the satellites of the same instant.
struct PlanetOfInstant {
    bool valid = false;
    bool polynomials;
    int32_t day, mDay;
    double fraction, mFraction;
    uint32_t generation;
    TimeArguments time;
    double position[3];
};

struct DispatcherState {
    double M[9] = {};
    int32_t mDay = -1;
    double mFraction = 0.0;
    int32_t satelliteDay = -1;
    double satelliteFraction = 0.0;
    int16_t flags[6] = {};
    uint32_t generation = 0;  // of the library's data when the flags were last valid
    PlanetOfInstant planets[10];  // bodies 4 to 9
};

bool SameInstant(const DispatcherState& st, const PlanetOfInstant& p, int32_t day, double fraction) {
    return p.valid && p.day == day && p.fraction == fraction && p.mDay == st.mDay && p.mFraction == st.mFraction &&
           p.generation == gCoefficientGeneration && p.polynomials == PolynomialEphemerisAvailable() &&
           SameTimeArguments(p.time, gTime);
}

void KeepPlanet(DispatcherState& st, int16_t body, int32_t day, double fraction, const TimeArguments* time,
                const double position[3]) {
    if (body < 4 || body > 9 || !time) return;
    PlanetOfInstant& p = st.planets[body];
    p.valid = true;
    p.polynomials = PolynomialEphemerisAvailable();
    p.day = day;
    p.fraction = fraction;
    p.mDay = st.mDay;
    p.mFraction = st.mFraction;
    p.generation = gCoefficientGeneration;
    p.time = *time;
    std::memcpy(p.position, position, sizeof p.position);
}

DispatcherState gStates[2];

bool Far(int32_t day, double fraction, int32_t otherDay, double otherFraction) {
    return std::fabs((day + fraction) - (otherDay + otherFraction)) >= kCacheTolerance;
}

void Rotate(const double M[9], double v[3]) {
    double w[3];
    Times3(M, v, w);
    std::memcpy(v, w, sizeof w);
}

// v = Mᵀ · v: from the ecliptic of the date back to the equator of J2000.
void RotateBack(const double M[9], double v[3]) {
    double w[3];
    RowTimes3(v, M, w);
    std::memcpy(v, w, sizeof w);
}

double* PlanetVector(bool screen, int slot) {
    if (!gWork.dispatcherSlots) return nullptr;
    return reinterpret_cast<double*>(gWork.dispatcherSlots + 24 * (slot + (screen ? 5 : 0)));
}

// The double and drawing forms of what a dispatcher calls.
struct DoubleForm {
    using Angle = double;
    static constexpr bool kScreen = false;
    static void Theory(int16_t body, double p[3], Angle* lon, Angle* lat, Angle* rad) {
        switch (body) {
            case 1: mercury(p, lon, lat, rad); break;
            case 2: venus(p, lon, lat, rad); break;
            case 3:
            case 11: sun(p, lon, lat, rad); break;
            case 4: mars(p, lon, lat, rad); break;
            case 9: pluto(p, lon, lat, rad); break;
            case 10: moon(p, lon, lat, rad); break;
        }
    }
    static void Outer(int16_t order, int16_t body, double p[3], double v[3], Angle* lon, Angle* lat, Angle* rad) {
        OuterPlanets(order, body, p, v, lon, lat, rad);
    }
    static void Save(int32_t day, double fraction, double h) { SaveAndSetTimeArguments(day, fraction, h); }
    static void Restore() { RestoreTimeArguments(); }
    static Angle Pi() { return kPiSeries; }
    static Angle FromDouble(double x) { return x; }
};

struct ScreenForm {
    using Angle = Fixed;
    static constexpr bool kScreen = true;
    static void Theory(int16_t body, double p[3], Angle* lon, Angle* lat, Angle* rad) {
        Fract r = 0;
        switch (body) {
            case 1: mercury_screen(p, lon, lat, &r); break;
            case 2: venus_screen(p, lon, lat, &r); break;
            case 3:
            case 11: sun_screen(p, lon, lat, &r); break;
            case 4: mars_screen(p, lon, lat, &r); break;
            case 9: pluto_screen(p, lon, lat, rad); return;
            case 10: moon_screen(p, lon, lat, &r); break;
        }
        *rad = FractToFixed(r);
    }
    static void Outer(int16_t order, int16_t body, double p[3], double v[3], Angle* lon, Angle* lat, Angle* rad) {
        OuterPlanetsScreen(order, body, p, v, lon, lat, rad);
    }
    static void Save(int32_t day, double fraction, double h) { SaveAndSetTimeArgumentsFract(day, fraction, h); }
    static void Restore() { RestoreTimeArgumentsFract(); }
    static Angle Pi() { return kPiFixed; }
    static Angle FromDouble(double x) { return DoubleToFixed(x); }
};

// The heliocentric position of a satellite's planet into v (ecliptic of the date): the
// planet's own dispatch of this instant when there was one.
template <class Form>
void PlanetOfSatellite(const DispatcherState& st, int16_t planet, int32_t day, double fraction, double v[3]) {
    if (SameInstant(st, st.planets[planet], day, fraction)) {
        std::memcpy(v, st.planets[planet].position, 3 * sizeof(double));
        return;
    }
    double scratch[3];
    typename Form::Angle lon, lat, rad;
    if (PolynomialEphemerisAvailable() && DE102(0, day, fraction, planet, v, scratch) == 0) {
        Rotate(st.M, v);
        return;
    }
    if (planet >= 5 && planet <= 8) Form::Outer(0, planet, v, scratch, &lon, &lat, &rad);
    else Form::Theory(planet, v, &lon, &lat, &rad);
}

// Bodies 12 to 46: the satellite relative to its planet plus the planet. Returns the result
// value, 0 when no satellite theory served the body.
template <class Form>
int16_t SatellitePath(DispatcherState& st, int16_t order, int16_t body, int32_t day, double fraction,
                      double position[3], double velocity[3], typename Form::Angle* longitude,
                      typename Form::Angle* latitude, typename Form::Angle* radius, double planetocentric[3],
                      bool angles) {
    const bool screen = Form::kScreen;
    int flag, planet;
    if (body <= 13) flag = kMarsFlag, planet = 4;
    else if (body <= 17) flag = kGalileanFlag, planet = 5;
    else if (body <= 29) flag = kJupiterFlag, planet = 5;
    else if (body <= 38) flag = kSaturnFlag, planet = 6;
    else if (body <= 43) flag = kUranusFlag, planet = 7;
    else if (body <= 45) flag = kNeptuneFlag, planet = 8;
    else flag = -1, planet = 9;
    double* vector = flag >= 0 ? PlanetVector(screen, flag == kGalileanFlag ? 1 : (flag >= kJupiterFlag ? flag - 1 : 0)) : nullptr;
    if (flag >= 0 && !vector) return 0;
    if (flag == kGalileanFlag) {
        if (!gWork.galileanStates) return 0;
        double* block = gWork.galileanStates + (screen ? 24 : 0);
        if (!st.flags[kGalileanFlag]) {
            if (!GalileanTheory(screen, day, fraction, block, block + 12)) return 0;
            PlanetOfSatellite<Form>(st, planet, day, fraction, vector);
            st.flags[kGalileanFlag] = 1;
        }
        int k = body - 14;
        for (int c = 0; c < 3; ++c) {
            planetocentric[c] = block[3 * k + c];
            position[c] = block[3 * k + c] + vector[c];
            velocity[c] = block[12 + 3 * k + c];
        }
    } else {
        int16_t theoryOrder = body <= 13 && !screen ? order : 2;
        int16_t fresh = flag >= kJupiterFlag && flag <= kUranusFlag ? st.flags[flag] : 0;
        if (!SatelliteTheory(screen, body, fresh, theoryOrder, day, fraction, position, velocity)) return 0;
        for (int c = 0; c < 3; ++c) planetocentric[c] = position[c];
        double pluto[3];
        double* planetVector = vector ? vector : pluto;
        if (!vector || !st.flags[flag]) {
            PlanetOfSatellite<Form>(st, planet, day, fraction, planetVector);
            if (vector) st.flags[flag] = 1;
        }
        for (int c = 0; c < 3; ++c) position[c] = planetocentric[c] + planetVector[c];
    }
    if (!angles) return 1;
    double r = vmod(position, 3), s[3];
    psf(position, r, s);
    *radius = Form::FromDouble(r);
    *longitude = Form::FromDouble(s[1]);
    *latitude = Form::FromDouble(s[2]);
    return 1;
}

template <class Form>
int16_t Dispatch(DispatcherState& st, int16_t frame, int16_t order, int16_t body, int32_t day, double fraction,
                 int16_t* status, double position[3], double velocity[3], typename Form::Angle* longitude,
                 typename Form::Angle* latitude, typename Form::Angle* radius, double planetocentric[3],
                 bool angles = true) {
    if (Far(day, fraction, st.mDay, st.mFraction)) {
        J2000ToEclipticOfDate(day, fraction, st.M);
        st.mDay = day;
        st.mFraction = fraction;
    }
    // A shut-down frees the planet vectors the flags vouch for.
    if (st.generation != gCoefficientGeneration) {
        for (int16_t& f : st.flags) f = 0;
        st.generation = gCoefficientGeneration;
    }
    if (body > 11 && Far(day, fraction, st.satelliteDay, st.satelliteFraction)) {
        for (int16_t& f : st.flags) f = 0;
        st.satelliteDay = day;
        st.satelliteFraction = fraction;
    }
    if (!PolynomialEphemerisAvailable()) {
        *status = 3;
    } else if (body < 1 || body > 11) {
        // DE102's answer for a body it holds no polynomials of, without the call.
        for (int c = 0; c < 3; ++c) position[c] = velocity[c] = 0.0;
        *status = 1;
    } else {
        int16_t result = DE102(order > 2 ? order : 2, day, fraction, body, position, velocity);
        *status = result;
        if (result == 0) {
            if (frame == 0) {
                Rotate(st.M, position);
                Rotate(st.M, velocity);
                // A higher derivative comes without the position. Nothing on this path moves
                // the time arguments, so the kept place reads them where they are.
                if (order <= 2) KeepPlanet(st, body, day, fraction, &gTime, position);
            }
            return 1;
        }
        if (result == 4) return 4;
    }
    // The time arguments the theories read, before the velocity's difference moves them, for
    // the planets whose place is kept.
    TimeArguments time;
    const TimeArguments* before = nullptr;
    if (body >= 4 && body <= 9) {
        time = gTime;
        before = &time;
    }
    if (order > 2) order = 2;
    double h = 0;
    if (order != 0 && body >= 1 && body <= 11 && gPhysical.periods) h = gPhysical.periods[body - 1] / 10000.0;
    int16_t value = 0;
    if ((body >= 1 && body <= 4) || (body >= 9 && body <= 11)) {
        Form::Theory(body, position, longitude, latitude, radius);
        if (order != 0 && h > 0) {
            double kept[3] = {position[0], position[1], position[2]};
            typename Form::Angle lon, lat, rad;
            Form::Save(day, fraction, h);
            Form::Theory(body, position, &lon, &lat, &rad);
            for (int c = 0; c < 3; ++c) velocity[c] = (position[c] - kept[c]) / h;
            for (int c = 0; c < 3; ++c) position[c] = kept[c];
            Form::Restore();
        }
        KeepPlanet(st, body, day, fraction, before, position);
        if (body == 3) {
            for (int c = 0; c < 3; ++c) position[c] = -position[c];
            if (order != 0)
                for (int c = 0; c < 3; ++c) velocity[c] = -velocity[c];
            *longitude = *longitude + Form::Pi();
            *latitude = -*latitude;
        }
        value = 0;
    } else if (body >= 5 && body <= 8) {
        Form::Outer(order, body, position, velocity, longitude, latitude, radius);
        KeepPlanet(st, body, day, fraction, before, position);
        value = 1;
    } else if (body >= 12 && body <= 46) {
        value = SatellitePath<Form>(st, order, body, day, fraction, position, velocity, longitude, latitude, radius,
                                    planetocentric, angles);
        if (value == 0) return 0;
    } else {
        return 0;
    }
    if (frame == 1) {
        RotateBack(st.M, position);
        RotateBack(st.M, velocity);
    }
    return value;
}

}  // namespace

int16_t PlanetVectors(int16_t order, int16_t body, int32_t day, double fraction, int16_t* status,
                      double position[3], double velocity[3], double planetocentric[3]) {
    double longitude, latitude, radius;
    return Dispatch<DoubleForm>(gStates[0], 0, order, body, day, fraction, status, position, velocity, &longitude,
                                &latitude, &radius, planetocentric, false);
}

int16_t PlanetVectorsScreen(int16_t order, int16_t body, int32_t day, double fraction, int16_t* status,
                            double position[3], double velocity[3], double planetocentric[3]) {
    Fixed longitude, latitude, radius;
    return Dispatch<ScreenForm>(gStates[1], 0, order, body, day, fraction, status, position, velocity, &longitude,
                                &latitude, &radius, planetocentric, false);
}

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Position of body 1 to 46 at a date.
//   frame      0 mean ecliptic and equinox of the date, 1 mean equator and equinox of J2000,
//              other values leave the source's frame
//   order      0 position; 1 or 2 also the velocity; above 2 a higher derivative from the
//              polynomial ephemeris
//   day, fraction  Julian date (ET); the caller has set the time arguments for it
//   status     the polynomial ephemeris's result, 3 when it is not loaded
//   position   au (heliocentric; the Moon and the Sun geocentric), velocity au/day
//   longitude, latitude, radius  of the theories (ecliptic of the date); not written when the
//              polynomial ephemeris served the body
//   planetocentric  a satellite's position relative to its planet
//   returns    1 served by the polynomial ephemeris or a theory of result value 1; 0 by a
//              series theory; 4 derivative order refused; 0 when nothing could be computed
// Calls DE102, the theories, precession, nutation and EquatorToEcliptical.
int16_t planets(int16_t frame, int16_t order, BodyNumber body, int32_t day, double fraction, int16_t* status,
                double position[3], double velocity[3], double* longitude, double* latitude, double* radius,
                double planetocentric[3]) {
    return Dispatch<DoubleForm>(gStates[0], frame, order, body, day, fraction, status, position, velocity, longitude,
                                latitude, radius, planetocentric);
}

// Drawing twin of planets: the drawing theories, Fixed longitude, latitude and radius.
int16_t planets_screen(int16_t frame, int16_t order, BodyNumber body, int32_t day, double fraction, int16_t* status,
                       double position[3], double velocity[3], Fixed* longitude, Fixed* latitude, Fixed* radius,
                       double planetocentric[3]) {
    return Dispatch<ScreenForm>(gStates[1], frame, order, body, day, fraction, status, position, velocity, longitude,
                                latitude, radius, planetocentric);
}

// Position (and velocity for order 2) of a body in the mean equator and equinox of J2000 at a
// Julian date (ET). Sets the double time arguments and the equator-to-ecliptic matrix of the
// date, then calls planets. Returns planets' status.
int16_t PlanetEphemeris(int32_t day, double fraction, BodyNumber body, int16_t order, double position[3],
                        double velocity[3]) {
    double jd = day + fraction;
    gTime.T = (jd - 2451545.0) / 36525.0;
    gTime.T1900 = (jd - 2415020.0) / 36525.0;
    gTime.longPeriod = (jd - 2433282.5) / 3652500.0;
    gTime.longPeriodF = DoubleToFract(gTime.longPeriod);
    gTime.U = gTime.T / 100.0;
    gTime.Up[1] = gTime.U;
    for (int k = 2; k <= 7; ++k) gTime.Up[k] = gTime.Up[k - 1] * gTime.U;
    double N[9], e0, de, dp;
    nutation(day, fraction, N, &e0, &de, &dp);
    EquatorToEcliptical(e0, gEquatorToEclipticDate);
    int16_t status = 3;
    double lon, lat, rad, planetocentric[3];
    planets(1, order, body, day, fraction, &status, position, velocity, &lon, &lat, &rad, planetocentric);
    return status;
}

}  // extern "C"
