// The position servers: apparent places of the 46 bodies for one instant and one observer,
// written into the caller's table of body records; a drawing twin on the fixed-point theories
// and a full-precision server that adds the figures shown as numbers.
//
// Corrections for the series theories (the aberration series, the nutation in longitude) act on
// the observer-to-body vector, never on heliocentric vectors: the aberration series are
// corrections of geocentric longitude and latitude, and a body nutated apart from the observer
// would be displaced by the nutation times the ratio of its heliocentric to its geocentric
// distance. heliocentricPosition, ownPosition and observerPosition thus stay together in the
// mean ecliptic and equinox of the date.
#include <cmath>
#include <cstring>

#include "ephemeris/core/body_appearance.h"
#include "ephemeris/core/library_state.h"
#include "ephemeris/core/products_inline.h"
#include "ephemeris/core/spherical_inline.h"
#include "ephemeris/services/server_common.h"

using namespace ephemeris;

namespace {

constexpr int kBodies = 46;
constexpr double kAuKm = 149597870.66;
constexpr double kLightAuPerDay = 173.14463272479557;

void Load3(const double* packed, double out[3]) {
    std::memcpy(out, packed, 3 * sizeof(double));
}
void Store3(double* packed, const double v[3]) {
    std::memcpy(packed, v, 3 * sizeof(double));
}
void Load9(const double* packed, double out[9]) {
    std::memcpy(out, packed, 9 * sizeof(double));
}

void Copy3(const double in[3], double out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = in[c];
}
void Negate3(const double in[3], double out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = -in[c];
}
void Zero3(double v[3]) {
    for (int c = 0; c < 3; ++c) v[c] = 0.0;
}

// The planet of a satellite 12 to 46.
int16_t PlanetOf(int b) {
    if (b <= 13) return 4;
    if (b <= 29) return 5;
    if (b <= 38) return 6;
    if (b <= 43) return 7;
    if (b <= 45) return 8;
    return 9;
}

// The vector's length as vmod forms it.
double Length(const double v[3]) {
    return std::sqrt(((0.0 + v[0] * v[0]) + v[1] * v[1]) + v[2] * v[2]);
}

// Turns v about the ecliptic pole by dl and towards it by db: adds dl to its longitude and db to
// its latitude, keeping its length.
void ShiftDirection(double v[3], double dl, double db) {
    if (dl == 0.0 && db == 0.0) return;
    double r = Length(v), s[3];
    if (!(r > 0)) return;
    SphericalOf(v, r, s);
    double l = s[1] + dl, b = s[2] + db;
    v[0] = r * std::cos(b) * std::cos(l);
    v[1] = r * std::cos(b) * std::sin(l);
    v[2] = r * std::sin(b);
}

// VectorsAngle(0, a, b) in two steps, the cosine from the lengths of a and b, formed as vmod
// forms them, then the angle.
double CosineBetween(const double a[3], double la, const double b[3], double lb) {
    return (((0.0 + a[0] * b[0]) + a[1] * b[1]) + a[2] * b[2]) / (la * lb);
}
double AngleOfCosine(double k) {
    if (std::fabs(std::fabs(k) - 1) < 1e-9) return k < 0 ? 3.14159265358979 : 0.0;
    return std::acos(k);
}

// The turn of the nutation in longitude about the ecliptic pole; its cosine and sine formed once
// a call.
struct LongitudeTurn {
    double angle = 0.0, c = 1.0, s = 0.0;
    void Set(double dpsi) {
        angle = dpsi;
        if (dpsi == 0.0) return;
        c = std::cos(dpsi);
        s = std::sin(dpsi);
    }
    void Apply(double v[3]) const {
        if (angle == 0.0) return;
        double x = v[0], y = v[1];
        v[0] = c * x - s * y;
        v[1] = s * x + c * y;
    }
};

struct ScreenForm {
    static constexpr bool kFull = false;
    static int16_t Planets(int16_t order, int16_t body, int32_t day, double fraction,
                           double position[3], double velocity[3], double planetocentric[3],
                           int16_t* status) {
        return PlanetVectorsScreen(order, body, day, fraction, status, position, velocity, planetocentric);
    }
    static void SetTime(double jd) { SetScreenTimeArguments(jd); }
    // The aberration series of a body as corrections of longitude and latitude, radians.
    static void Aberration(int16_t body, double* dl, double* db) {
        Fixed l = 0, b = 0;
        aberration_screen(body, &l, &b);
        *dl = FixedToDouble(l);
        *db = FixedToDouble(b);
    }
};

struct DoubleForm {
    static constexpr bool kFull = true;
    static int16_t Planets(int16_t order, int16_t body, int32_t day, double fraction,
                           double position[3], double velocity[3], double planetocentric[3],
                           int16_t* status) {
        return PlanetVectors(order, body, day, fraction, status, position, velocity, planetocentric);
    }
    static void SetTime(double jd) { SetServerTimeArguments(jd); }
    static void Aberration(int16_t body, double* dl, double* db) {
        *dl = 0.0;
        *db = 0.0;
        aberration(body, dl, db);
    }
};

// One call's working state.
struct Server {
    ServerResult* table;
    bool magnitudes, surface, aberrationOn, nutationOn, epochOn, elongations;
    bool atBody;   // centre type 0 or 1 with a centre body
    bool atEarth;  // centre type 0 at the Earth: aberration and light time apply
    int16_t K;     // centre body, 0 for none
    int32_t day;
    double fraction;
    LongitudeTurn nutation;  // by the nutation in longitude, none without the nutation option
    double E[9], N[9], P[9], B[9];
    bool compute[kBodies + 1];
    bool velocityFlag[kBodies + 1];
    bool served[kBodies + 1];
    double apparentSquared[kBodies + 1];  // of the served bodies' apparent vectors
    int16_t order[kBodies + 1];
    int16_t code[kBodies + 1];
    double kept[11][3];  // velocities of the planets and the Moon, for their satellites
    bool haveKept[11];
    double S[3], Sv[3];  // geocentric Sun and its velocity
    double O[3], V[3];   // observer, heliocentric, and its velocity
    double obliquityCos, obliquitySin;  // of the date, as gObliquityCos and gObliquitySin

    // A served body's vectors between the passes.
    struct Body {
        double helio[3], v[3];  // heliocentric (the Sun: the observer's opposite) and velocity
        double geometric[3];    // observer to body
        double corrected[3];    // geometric after light time and aberration
        double out[3];          // corrected in the output frame
        double distance;        // of geometric
    } bodies[kBodies + 1];

    // The aberration series of the planets, which each of their satellites takes again.
    struct AberrationOfPlanet {
        bool valid = false;
        TimeArguments time;
        double dl, db;
    } aberrations[10];

    ServerResult& Record(int b) { return table[b - 1]; }

    // A planet's series go into the store its satellites read.
    template <class Form>
    void BodyAberration(int16_t body, double* dl, double* db) {
        if (body >= 4 && body <= 9)
            PlanetAberration<Form>(body, dl, db);
        else
            Form::Aberration(body, dl, db);
    }

    template <class Form>
    void PlanetAberration(int16_t planet, double* dl, double* db) {
        AberrationOfPlanet& a = aberrations[planet];
        if (!a.valid || !SameTimeArguments(a.time, gTime)) {
            a.time = gTime;
            Form::Aberration(planet, &a.dl, &a.db);
            a.valid = true;
        }
        *dl = a.dl;
        *db = a.db;
    }

    // From the mean ecliptic of the date to the output frame, for a vector of a source of `kind`.
    void ToOutput(const double x[3], int16_t kind, double out[3]) const {
        double y[3];
        if (kind == 0) {
            double t[3];
            Copy3(x, t);
            if (nutationOn) nutation.Apply(t);
            // ecliptic_to_equator, with its products in its order.
            y[0] = t[0];
            y[1] = obliquityCos * t[1] - obliquitySin * t[2];
            y[2] = obliquitySin * t[1] + obliquityCos * t[2];
        } else {
            RowTimes3(x, E, y);
            if (nutationOn) {
                double t[3];
                Times3(N, y, t);
                Copy3(t, y);
            }
        }
        // Back to the epoch after the nutation of the date, so that the precession matrix alone
        // returns the output to the true equator of the date.
        if (epochOn)
            RowTimes3(y, P, out);
        else
            Copy3(y, out);
    }
};

template <class Form>
void Serve(const ServerSettings& settings, ServerResult* table) {
    if (!table) return;
    Server sv;
    sv.table = table;
    const ServerSettings& s = settings;
    sv.magnitudes = s.HorizonOption0 != 0;
    sv.surface = s.SurfaceFlag != 0;
    sv.aberrationOn = s.HorizonOption2 != 0;
    sv.nutationOn = s.HorizonOption3 != 0;
    sv.epochOn = s.HorizonOption4 != 0;
    sv.elongations = s.HorizonOption6 != 0;
    // A centre object outside the body numbers is no body.
    sv.K = (s.CentreObject >= 1 && s.CentreObject <= kBodies) ? s.CentreObject : 0;
    sv.atBody = (s.CentreType == 0 || s.CentreType == 1) && sv.K != 0;
    sv.atEarth = s.CentreType == 0 && sv.K == 3;
    const int16_t K = sv.K;

    // Compute set and derivative orders.
    for (int b = 1; b <= kBodies; ++b) {
        sv.compute[b] = s.ComputeFlags[b - 1] != 0;
        sv.velocityFlag[b] = s.BodyFlags2[b - 1] != 0;
        sv.served[b] = false;
        sv.code[b] = 0;
    }
    sv.compute[0] = sv.velocityFlag[0] = sv.served[0] = false;
    sv.compute[11] = true;
    if (sv.atBody) sv.compute[K] = true;
    if (sv.elongations) sv.compute[10] = true;
    for (int b = 12; b <= kBodies; ++b)
        if (sv.compute[b]) sv.compute[PlanetOf(b)] = true;
    for (int b = 0; b <= kBodies; ++b) sv.order[b] = sv.velocityFlag[b] ? 2 : 0;
    for (int b = 0; b < 11; ++b) sv.haveKept[b] = false;

    // Time.
    sv.day = s.JDDay;
    sv.fraction = s.JDFraction;
    if (!s.TimeIsET) sv.fraction += ET_UT(sv.day, sv.fraction) / 86400.0;
    const int32_t day = sv.day;
    const double fraction = sv.fraction;
    Form::SetTime(day + fraction);

    // Obliquity and frames.
    double scalars[3];
    std::memcpy(scalars, s.ReductionScalars, sizeof scalars);
    double epsilon = scalars[0] + (sv.nutationOn ? scalars[1] : 0.0);
    sv.nutation.Set(sv.nutationOn ? scalars[2] : 0.0);
    gObliquitySin = sv.obliquitySin = std::sin(epsilon);
    gObliquityCos = sv.obliquityCos = std::cos(epsilon);
    Load9(s.EquatorToEcliptic, sv.E);
    Load9(s.NutationMatrix, sv.N);
    Load9(s.PrecessionMatrix, sv.P);
    Load9(s.PlanetographicToEquator, sv.B);
    for (int i = 0; i < 9; ++i) gEquatorToEclipticDate[i] = sv.E[i];
    if constexpr (!Form::kFull)
        for (int i = 0; i < 9; ++i) gEquatorToEclipticDateFract[i] = DoubleToFract(sv.E[i]);

    // The Sun.
    Zero3(sv.S);
    Zero3(sv.Sv);
    {
        int16_t o = (sv.velocityFlag[11] || (sv.atBody && K == 3 && sv.velocityFlag[3])) ? 2 : 0;
        double planetocentric[3];
        int16_t status;
        sv.code[11] =
            Form::Planets(o, 11, day, fraction, sv.S, sv.Sv, planetocentric, &status) == 0 ? 0 : 1;
        sv.served[11] = true;
    }

    // The observer.
    Zero3(sv.O);
    Zero3(sv.V);
    bool centreServed = false;
    if (sv.atBody) {
        double D[3] = {0, 0, 0};
        if (sv.surface) {
            double local[3], equatorial[3];
            Load3(s.ObserverVector, local);
            mprod(sv.B, local, equatorial, 3, 3, 1);
            equator_to_ecliptic(equatorial, D);
        }
        ServerResult& r = sv.Record(K);
        if (K == 3 && sv.surface) {
            double earth[3], earthV[3];
            Negate3(sv.S, earth);
            Negate3(sv.Sv, earthV);
            sv.code[3] = sv.code[11];
            for (int c = 0; c < 3; ++c) sv.O[c] = D[c] - sv.S[c];
            Store3(r.ownPosition, earth);
            Store3(r.heliocentricPosition, earth);
            if (sv.velocityFlag[3]) Store3(r.velocityVector, earthV);
            if (sv.code[11] == 1) Copy3(earthV, sv.V);
            centreServed = true;
        } else if (K == 11) {
            // The Sun's centre is the origin: the observer stands at its offset.
            Copy3(D, sv.O);
            Store3(r.ownPosition, sv.S);
            if (!sv.surface) Store3(r.heliocentricPosition, sv.S);
            if (sv.velocityFlag[11]) Store3(r.velocityVector, sv.Sv);
            if (sv.surface && sv.code[11] == 1) Copy3(sv.Sv, sv.V);
            if (!sv.surface) Copy3(sv.Sv, sv.V);
            centreServed = true;
        } else {
            double p[3] = {0, 0, 0}, v[3] = {0, 0, 0}, planetocentric[3] = {0, 0, 0};
            int16_t status;
            int16_t result =
                Form::Planets(sv.order[K], K, day, fraction, p, v, planetocentric, &status);
            if (K >= 12 && result == 0) {
                // No theory serves the satellite: stand at its planet instead.
                int16_t planet = PlanetOf(K);
                double scratch[3];
                Form::Planets(0, planet, day, fraction, p, scratch, planetocentric, &status);
                for (int c = 0; c < 3; ++c) sv.O[c] = p[c] + D[c];
            } else {
                sv.code[K] = result == 0 ? 0 : 1;
                double helio[3];
                Copy3(p, helio);
                if (K == 10)
                    for (int c = 0; c < 3; ++c) helio[c] -= sv.S[c];
                Store3(r.ownPosition, K <= 10 ? p : planetocentric);
                Store3(r.heliocentricPosition, helio);
                if (sv.velocityFlag[K]) Store3(r.velocityVector, v);
                for (int c = 0; c < 3; ++c) sv.O[c] = helio[c] + D[c];
                Copy3(v, sv.V);
                centreServed = true;
            }
        }
    } else {
        Load3(s.ObserverVector, sv.O);
    }

    // The centre body's record: its own position in the output frame.
    if (sv.atBody && centreServed) {
        ServerResult& r = sv.Record(K);
        int16_t kind = sv.code[K];
        double own[3], out[3];
        Load3(r.ownPosition, own);
        if (sv.velocityFlag[K]) {
            double v[3];
            Load3(r.velocityVector, v);
            Store3(r.eclipticVelocity, v);
            sv.ToOutput(v, kind, out);
            Store3(r.velocityVector, out);
        }
        std::memcpy(r.bodyFrameMatrix, sv.B, sizeof sv.B);
        sv.ToOutput(own, kind, out);
        Store3(r.apparentVector, out);
    }

    // Light time needs the velocity of every body it corrects: with the Earth from the
    // polynomial ephemeris, of all of them; otherwise the satellites' own motion about their
    // planets, which the planets' aberration series do not hold.
    const bool corrections = sv.atEarth && sv.aberrationOn;
    const int16_t earthCode = sv.code[3];
    if (corrections)
        for (int b = 1; b <= kBodies; ++b)
            if (earthCode == 1 || b >= 12) sv.order[b] = 2;

    // Passes over the bodies: their places, from the theories; the observer-relative vectors and
    // their roots, then their corrections and frame products, where each body's chain overlaps
    // the next body's; and the figures, which call libm. The theories leave the time arguments as
    // they found them, so the aberration store sees the same instant as it would in one pass.
    int list[kBodies];
    int count = 0;
    for (int b = 1; b <= kBodies; ++b) {
        ServerResult& r = sv.Record(b);
        Store3(r.observerPosition, sv.O);
        if ((sv.atBody && b == K) || !sv.compute[b]) continue;

        // Position.
        Server::Body& x = sv.bodies[b];
        double planetocentric[3] = {0, 0, 0};
        Zero3(x.helio);
        Zero3(x.v);
        if (b != 11) {
            int16_t status = 3;
            int16_t result = Form::Planets(sv.order[b], static_cast<int16_t>(b), day, fraction, x.helio, x.v,
                                           planetocentric, &status);
            // A satellite that no theory serves keeps its record as it was.
            if (b >= 12 && result == 0) continue;
            sv.code[b] = result == 0 ? 0 : 1;
            // The polynomial ephemeris gives the velocity whatever the order.
            if (b <= 10 && (sv.order[b] != 0 || status == 0)) {
                Copy3(x.v, sv.kept[b]);
                sv.haveKept[b] = true;
            }
        } else {
            Negate3(sv.O, x.helio);
            Copy3(sv.Sv, x.v);
        }
        sv.served[b] = true;
        if (b <= 10)
            Store3(r.ownPosition, x.helio);
        else if (b == 11)
            Store3(r.ownPosition, sv.S);
        else
            Store3(r.ownPosition, planetocentric);
        if (sv.velocityFlag[b]) Store3(r.eclipticVelocity, x.v);
        if (b == 10)
            for (int c = 0; c < 3; ++c) x.helio[c] -= sv.S[c];
        Store3(r.heliocentricPosition, x.helio);
        list[count++] = b;
    }

    // Observer-relative vectors and their lengths.
    for (int i = 0; i < count; ++i) {
        const int b = list[i];
        Server::Body& x = sv.bodies[b];
        if (b == 11)
            Copy3(x.helio, x.geometric);
        else
            for (int c = 0; c < 3; ++c) x.geometric[c] = x.helio[c] - sv.O[c];
        x.distance = Length(x.geometric);
    }

    for (int i = 0; i < count; ++i) {
        const int b = list[i];
        Server::Body& x = sv.bodies[b];
        const int16_t kind = sv.code[b];
        const double* v = x.v;
        double g[3];
        Copy3(x.geometric, g);
        const double distance = x.distance;

        // Aberration: the series (which hold the light time) for a body from a series theory,
        // or from another source while the Earth comes from the series; a satellite takes its
        // planet's series and its own motion about the planet during the light time.
        if (corrections) {
            double dl = 0, db = 0;
            if (kind == 0 && b <= 11) {
                sv.template BodyAberration<Form>(static_cast<int16_t>(b), &dl, &db);
            } else if (kind == 1 && earthCode == 0) {
                if (b <= 11) {
                    sv.template BodyAberration<Form>(static_cast<int16_t>(b), &dl, &db);
                } else {
                    sv.template PlanetAberration<Form>(PlanetOf(b), &dl, &db);
                    const double tau = distance / kLightAuPerDay;
                    for (int c = 0; c < 3; ++c) g[c] -= v[c] * tau;
                }
            } else if (kind == 1 && earthCode == 1) {
                // Light time from the velocities relative to the observer.
                const double tau = distance / kLightAuPerDay;
                if (b <= 9) {
                    for (int c = 0; c < 3; ++c) g[c] -= (v[c] - sv.V[c]) * tau;
                } else if (b == 10) {
                    for (int c = 0; c < 3; ++c) g[c] -= v[c] * tau;
                } else if (b == 11) {
                    for (int c = 0; c < 3; ++c) g[c] += sv.V[c] * tau;
                } else {
                    const int16_t planet = PlanetOf(b);
                    double vp[3] = {0, 0, 0};
                    if (planet <= 10 && sv.haveKept[planet]) Copy3(sv.kept[planet], vp);
                    for (int c = 0; c < 3; ++c) g[c] -= (vp[c] + v[c] - sv.V[c]) * tau;
                }
            }
            ShiftDirection(g, dl, db);
        }
        if constexpr (Form::kFull) Copy3(g, x.corrected);
        sv.ToOutput(g, kind, x.out);
        if (sv.velocityFlag[b]) {
            double vo[3];
            sv.ToOutput(v, kind, vo);
            Store3(sv.Record(b).velocityVector, vo);
        }
    }

    for (int i = 0; i < count; ++i) {
        const int b = list[i];
        ServerResult& r = sv.Record(b);
        const Server::Body& x = sv.bodies[b];
        const double distance = x.distance;
        r.distance = distance;

        // Magnitude, size and frame; the phase from the geometric vectors, which share a frame.
        const double radiusKm = GetPlanetRadius(static_cast<int16_t>(b - 1)), radius = radiusKm / kAuKm;
        if (sv.magnitudes) {
            const double helioDistance = Length(x.helio);
            double phase = r.phaseAngle, lit = r.illuminatedFraction;
            if constexpr (Form::kFull) {
                r.magnitude = star_magnitude(static_cast<int16_t>(b), x.geometric, distance, x.helio,
                                             helioDistance, &phase, &lit);
                r.phaseAngle = phase;
            } else {
                r.magnitude = StarMagnitudeScreen(static_cast<int16_t>(b), radius, x.geometric, distance, x.helio,
                                                  helioDistance, &lit);
            }
            r.illuminatedFraction = lit;
        }
        const double diameter = VisibleRadiusOf(static_cast<int16_t>(b), radiusKm, distance);
        r.angularDiameter = diameter;
        const double* out = x.out;
        Store3(r.apparentVector, out);

        // Equatorial angles.
        const bool outside = radius < distance;
        const double squared = ((0.0 + out[0] * out[0]) + out[1] * out[1]) + out[2] * out[2];
        sv.apparentSquared[b] = squared;
        double alpha = 0, delta = 0;
        if (outside) {
            // SphericalOf reads the length only to tell a null vector, so the root is taken only where
            // it could be that small.
            double sp[3];
            SphericalOf(out, squared < 1e-25 ? std::sqrt(squared) : 1.0, sp);
            alpha = sp[1];
            delta = sp[2];
        }
        r.rightAscension = alpha;
        r.declination = delta;

        if constexpr (Form::kFull) {
            int16_t d[4];
            if (!(diameter > 0)) {
                for (int16_t& e : d) e = -1;
            } else {
                rad_to_degree_fract(diameter, &d[0], &d[1], &d[2], &d[3]);
            }
            std::memcpy(r.diameterDms, d, sizeof d);
            // Ecliptic angles of the corrected vector, from the true equinox with the nutation.
            double lambda = 0, beta = 0;
            if (outside) {
                double t[3], sp[3];
                Copy3(x.corrected, t);
                if (sv.nutationOn) sv.nutation.Apply(t);
                psf(t, vmod(t, 3), sp);
                lambda = sp[1];
                beta = sp[2];
            }
            int16_t e[3];
            rad_to_degree(lambda, 1, &e[0], &e[1], &e[2]);
            std::memcpy(r.eclipticLongitudeDms, e, sizeof e);
            rad_to_degree(beta, 0, &e[0], &e[1], &e[2]);
            std::memcpy(r.eclipticLatitudeDms, e, sizeof e);
            rad_to_hour(alpha, &e[0], &e[1], &e[2]);
            std::memcpy(r.rightAscensionHms, e, sizeof e);
            rad_to_degree(delta, 0, &e[0], &e[1], &e[2]);
            std::memcpy(r.declinationDms, e, sizeof e);
            if (sv.surface) {
                // The rotation that brings the output frame back to the true equator of the date.
                double R[9], H[9];
                int16_t mode = 1;
                if (!sv.epochOn && sv.nutationOn) {
                    mode = 0;
                    std::memcpy(R, sv.N, sizeof R);
                } else if (!sv.epochOn) {
                    std::memcpy(R, sv.N, sizeof R);
                } else if (sv.nutationOn) {
                    std::memcpy(R, sv.P, sizeof R);
                } else {
                    Load9(s.ReductionMatrix, R);
                }
                Load9(s.HorizonToPlanetographic, H);
                double azimuth, altitude;
                FromRAToAzm(mode, H, sv.B, R, alpha, delta, &azimuth, &altitude);
                rad_to_degree(azimuth, 1, &e[0], &e[1], &e[2]);
                std::memcpy(r.azimuthDms, e, sizeof e);
                rad_to_degree(altitude, 0, &e[0], &e[1], &e[2]);
                std::memcpy(r.altitudeDms, e, sizeof e);
            }
        }
    }

    // Elongations from the Sun and the Moon.
    if (sv.elongations) {
        double sun[3], moon[3];
        Load3(sv.Record(11).apparentVector, sun);
        Load3(sv.Record(10).apparentVector, moon);
        // At the Sun or the Moon every object is 0 from it (the record holds the body's own place).
        const bool atSun = sv.atBody && K == 11, atMoon = sv.atBody && K == 10;
        const double sunLength = Length(sun), moonLength = Length(moon);
        // Every cosine first, then the arc cosines, which thus find their arguments formed rather
        // than wait on a root and a division each.
        const bool fromSun = !atSun, fromMoon = !atMoon && sv.served[10];
        double cosines[kBodies + 1][2];
        for (int b = 1; b <= kBodies; ++b) {
            if (!sv.served[b] || (sv.atBody && b == K)) continue;
            double a[3];
            Load3(sv.Record(b).apparentVector, a);
            const double length = std::sqrt(sv.apparentSquared[b]);  // Length(a)
            cosines[b][0] = CosineBetween(sun, sunLength, a, length);
            cosines[b][1] = CosineBetween(moon, moonLength, a, length);
        }
        for (int b = 1; b <= kBodies; ++b) {
            if (!sv.served[b] || (sv.atBody && b == K)) continue;
            ServerResult& r = sv.Record(b);
            r.sunElongation = b == 11 || !fromSun ? 0.0 : AngleOfCosine(cosines[b][0]);
            r.moonElongation = b == 10 || !fromMoon ? 0.0 : AngleOfCosine(cosines[b][1]);
        }
    }
}

}  // namespace

extern "C" {

// Apparent places for drawing, from the fixed-point theories.
//   settings  instant (UT unless its ephemeris-time option is set), observer, compute and
//             velocity flags, options and the frame matrices of InitTransformationMatrix
//   table     46 records, record b - 1 for body b; only the fields of the computed bodies are
//             written, and observerPosition of all 46
// Sets the time arguments, the obliquity of the date and the frame matrices of the date that
// the theories read. Calls planets_screen, aberration_screen, star_magnitude_screen and
// visible_radius. A satellite that no theory serves keeps its record.
void planets_server_screen(ServerSettings settings, ServerResult* table) {
    Serve<ScreenForm>(settings, table);
}

// Apparent places in full precision, with the phase angle, the sexagesimal forms and, for an
// observer on the surface, azimuth and altitude. Arguments as planets_server_screen. Calls
// planets, aberration, star_magnitude, visible_radius and FromRAToAzm.
void planets_server(ServerSettings settings, ServerResult* table) {
    Serve<DoubleForm>(settings, table);
}

}  // extern "C"
