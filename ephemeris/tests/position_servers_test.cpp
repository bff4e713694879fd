// The position servers' table fill: which records and fields each call writes, the centre
// body's record, the observer inside a body, the options that must not act, with the shipped
// series theories. Expected values are hand-computed geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kAuKm = 149597870.66;
constexpr unsigned char kUntouched = 0xA5;

using ServerFunction = void (*)(ServerSettings, ServerResult*);

struct Server {
    const char* name;
    ServerFunction function;
    bool full;
};
const Server kServers[] = {{"drawing", planets_server_screen, false},
                           {"full", planets_server, true}};

bool Shipped(const char* name) {
    std::string path = std::string(KV3_SOURCE_DIR "/data/PLANDATA/") + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// A field's bytes all still hold the fill pattern.
bool Untouched(const void* field, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(field);
    for (size_t i = 0; i < size; ++i)
        if (p[i] != kUntouched) return false;
    return true;
}
#define UNTOUCHED(record, field) Untouched(&(record).field, sizeof((record).field))

// The record untouched but for observerPosition.
bool OnlyObserverWritten(const ServerResult& r) {
    return Untouched(&r, offsetof(ServerResult, observerPosition));
}

void Get3(const double* packed, double v[3]) {
    std::memcpy(v, packed, 3 * sizeof(double));
}
double Length(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

class Servers : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Shipped("BINCOEF.DAT")) GTEST_SKIP() << "data/PLANDATA/BINCOEF.DAT is not shipped yet";
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        ASSERT_EQ(load_coefficients(), 1);
        ASSERT_EQ(load_ET_UT(), 1);
        Clear();
    }
    void TearDown() override { PlanetShuts(); }

    void Clear() { std::memset(table, kUntouched, sizeof table); }

    // 2024 March 1, 6h TT, observer and options as given, nothing flagged.
    static ServerSettings Settings(int16_t centreType, int16_t centreObject) {
        ServerSettings s;
        std::memset(&s, 0, sizeof s);
        s.JDDay = 2460370;
        s.JDFraction = 0.75;
        s.EpochDay = 2451545;
        s.EpochFraction = 0.0;
        s.CentreType = centreType;
        s.CentreObject = centreObject;
        s.TimeIsET = 1;
        return s;
    }
    static void Prepare(ServerSettings& s) {
        double screen[9];
        InitTransformationMatrix(0.3, 0.4, screen, &s);
    }

    ServerResult table[66];
};

TEST_F(Servers, EveryBodyOfTheTable) {
    for (const Server& server : kServers) {
        Clear();
        ServerSettings s = Settings(0, 3);
        for (int b = 0; b < 46; ++b) s.ComputeFlags[b] = s.BodyFlags2[b] = 1;
        s.HorizonOption0 = s.HorizonOption2 = s.HorizonOption3 = s.HorizonOption6 = 1;
        Prepare(s);
        server.function(s, table);
        double observer[3];
        Get3(table[0].observerPosition, observer);
        // The geocentric observer is the Earth, about 0.99 au from the Sun in March.
        EXPECT_NEAR(Length(observer), 0.9908, 2e-3) << server.name;
        for (int b = 1; b <= 46; ++b) {
            const ServerResult& r = table[b - 1];
            double o[3];
            Get3(r.observerPosition, o);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(o[k], observer[k]) << server.name << " body " << b;
            if (b == 3) {
                // The centre body: its own heliocentric place, turned into the output frame.
                double own[3], apparent[3];
                Get3(r.ownPosition, own);
                Get3(r.apparentVector, apparent);
                for (int k = 0; k < 3; ++k) EXPECT_EQ(own[k], observer[k]);
                EXPECT_NEAR(Length(apparent), Length(own), 1e-12);
                EXPECT_TRUE(UNTOUCHED(r, distance));
                EXPECT_TRUE(UNTOUCHED(r, magnitude));
                EXPECT_TRUE(UNTOUCHED(r, rightAscension));
                EXPECT_TRUE(UNTOUCHED(r, sunElongation));
                EXPECT_EQ(std::memcmp(r.bodyFrameMatrix, s.PlanetographicToEquator, 72), 0);
                continue;
            }
            if (b >= 12 && OnlyObserverWritten(r)) continue;  // no satellite theory serves it
            SCOPED_TRACE(std::string(server.name) + " body " + std::to_string(b));
            EXPECT_GT(double(r.distance), 0.0);
            double apparent[3];
            Get3(r.apparentVector, apparent);
            // The light-time shift, at under 0.1 au/day relative to the observer, changes the
            // length by less than 0.1 au/day times the light time.
            EXPECT_NEAR(Length(apparent), double(r.distance),
                        0.1 * double(r.distance) / 173.14463272479557);
            EXPECT_GE(double(r.rightAscension), 0.0);
            EXPECT_LT(double(r.rightAscension), 2 * kPi);
            EXPECT_LE(std::fabs(double(r.declination)), kPi / 2);
            EXPECT_GT(double(r.angularDiameter), 0.0);
            EXPECT_FALSE(UNTOUCHED(r, magnitude));
            EXPECT_FALSE(UNTOUCHED(r, velocityVector));
            EXPECT_FALSE(UNTOUCHED(r, eclipticVelocity));
            EXPECT_GE(double(r.sunElongation), 0.0);
            EXPECT_LE(double(r.sunElongation), kPi);
            EXPECT_TRUE(UNTOUCHED(r, diskOrientation));
            EXPECT_TRUE(UNTOUCHED(r, diskSunDirection));
            EXPECT_TRUE(UNTOUCHED(r, bodyFrameMatrix));
            EXPECT_EQ(UNTOUCHED(r, phaseAngle), !server.full);
            EXPECT_EQ(UNTOUCHED(r, eclipticLongitudeDms), !server.full);
            EXPECT_EQ(UNTOUCHED(r, diameterDms), !server.full);
            EXPECT_TRUE(UNTOUCHED(r, azimuthDms));  // not on the surface
            double own[3], helio[3];
            Get3(r.ownPosition, own);
            Get3(r.heliocentricPosition, helio);
            if (b >= 12) {
                // A satellite: planetocentric, and heliocentric with its planet.
                int planet = b <= 13   ? 4
                             : b <= 29 ? 5
                             : b <= 38 ? 6
                             : b <= 43 ? 7
                             : b <= 45 ? 8
                                       : 9;
                double p[3];
                Get3(table[planet - 1].heliocentricPosition, p);
                // Pasiphae reaches 0.24 au from Jupiter at its apoapsis.
                EXPECT_LT(Length(own), 0.25);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(helio[k], p[k] + own[k], 1e-9);
            }
        }
        EXPECT_EQ(double(table[10].sunElongation), 0.0);
        EXPECT_EQ(double(table[9].moonElongation), 0.0);
        EXPECT_EQ(double(table[10].illuminatedFraction), 100.0);
        EXPECT_NEAR(double(table[10].magnitude), 5 * std::log10(double(table[10].distance)) - 26.7,
                    1e-4);
        // The Sun's heliocentricPosition is the observer-to-Sun vector.
        double sun[3];
        Get3(table[10].heliocentricPosition, sun);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(sun[k], -observer[k]);
        // The special-object slots are never written.
        for (int i = 46; i < 66; ++i) EXPECT_TRUE(Untouched(&table[i], sizeof table[i]));
    }
}

TEST_F(Servers, NothingFlaggedStillComputesTheSun) {
    for (const Server& server : kServers) {
        Clear();
        ServerSettings s = Settings(0, 3);
        Prepare(s);
        server.function(s, table);
        EXPECT_NEAR(double(table[10].distance), 0.9908, 2e-3) << server.name;
        // The centre body gets its own place; every other body only the observer.
        EXPECT_FALSE(UNTOUCHED(table[2], ownPosition));
        for (int b = 1; b <= 46; ++b) {
            if (b == 3 || b == 11) continue;
            EXPECT_TRUE(OnlyObserverWritten(table[b - 1])) << server.name << " " << b;
        }
        // Velocities only with their flags.
        EXPECT_TRUE(UNTOUCHED(table[10], velocityVector));
        EXPECT_TRUE(UNTOUCHED(table[10], eclipticVelocity));
    }
}

TEST_F(Servers, ObserverAtAPointSeesTheSunOpposite) {
    // Observer at (1, 0, 0) au without aberration, nutation or epoch: the Sun is 1 au away
    // towards (-1, 0, 0), right ascension 12h, declination 0, magnitude -26.7.
    for (const Server& server : kServers) {
        Clear();
        ServerSettings s = Settings(2, 0);
        s.ObserverVector[0] = 1.0;
        s.HorizonOption0 = 1;
        Prepare(s);
        server.function(s, table);
        const ServerResult& sun = table[10];
        double v[3];
        Get3(sun.apparentVector, v);
        EXPECT_DOUBLE_EQ(double(sun.distance), 1.0) << server.name;
        EXPECT_NEAR(v[0], -1.0, 1e-15);
        EXPECT_NEAR(v[1], 0.0, 1e-15);
        EXPECT_NEAR(v[2], 0.0, 1e-15);
        EXPECT_NEAR(double(sun.rightAscension), kPi, 1e-13);  // the library's 2π has 15 digits
        EXPECT_NEAR(double(sun.declination), 0.0, 1e-15);
        EXPECT_NEAR(double(sun.magnitude), -26.7, 1e-12);
        EXPECT_EQ(double(sun.illuminatedFraction), 100.0);
        if (server.full) {
            EXPECT_EQ(double(sun.phaseAngle), 0.0);
            EXPECT_EQ(sun.rightAscensionHms[0], 12);
            EXPECT_EQ(sun.rightAscensionHms[1], 0);
            EXPECT_EQ(sun.rightAscensionHms[2], 0);
            EXPECT_EQ(sun.eclipticLongitudeDms[0], 180);
        }
    }
}

TEST_F(Servers, EclipticLongitudeJustBelowZeroAndASouthernDeclination) {
    // Seen from (-cos λ, -sin λ, 0.01) the Sun stands at longitude λ = -10" and latitude -0.573°.
    const double lambda = -10.0 / 206264.80624709636, beta = -std::atan(0.01);
    ServerSettings s = Settings(2, 0);
    s.ObserverVector[0] = -std::cos(lambda);
    s.ObserverVector[1] = -std::sin(lambda);
    s.ObserverVector[2] = 0.01;
    Prepare(s);
    planets_server(s, table);
    const ServerResult& sun = table[10];
    EXPECT_EQ(sun.eclipticLongitudeDms[0], 359);
    EXPECT_EQ(sun.eclipticLongitudeDms[1], 59);
    EXPECT_EQ(sun.eclipticLongitudeDms[2], 50);
    // -0.57294° = -0° 34' 22.6"
    EXPECT_NEAR(beta * 57.29577951308232, -0.57294, 1e-5);
    EXPECT_EQ(sun.eclipticLatitudeDms[0], 0);
    EXPECT_EQ(sun.eclipticLatitudeDms[1], -34);
    EXPECT_EQ(sun.eclipticLatitudeDms[2], -23);
    // On the equinox the declination is the latitude turned by the obliquity: negative.
    EXPECT_LT(double(sun.declination), 0.0);
    EXPECT_LE(sun.declinationDms[0], 0);
    EXPECT_LT(sun.declinationDms[1], 0);
    EXPECT_LE(sun.declinationDms[2], 0);
}

TEST_F(Servers, ObserverInsideTheMoon) {
    // Stand at the Moon's centre: its heliocentric place from the geocentric Moon and Sun.
    ServerSettings s = Settings(2, 0);
    s.ComputeFlags[9] = 1;
    s.HorizonOption0 = 1;
    for (const Server& server : kServers) {
        Clear();
        int16_t status;
        double moon[3], sun[3], v[3], pc[3];
        // The dispatchers read the time arguments that their caller sets.
        SaveAndSetTimeArguments(s.JDDay, s.JDFraction, 0.0);
        SaveAndSetTimeArgumentsFract(s.JDDay, s.JDFraction, 0.0);
        if (server.full) {
            double l, b, r;
            planets(0, 0, 10, s.JDDay, s.JDFraction, &status, moon, v, &l, &b, &r, pc);
            planets(0, 0, 11, s.JDDay, s.JDFraction, &status, sun, v, &l, &b, &r, pc);
        } else {
            Fixed l, b, r;
            planets_screen(0, 0, 10, s.JDDay, s.JDFraction, &status, moon, v, &l, &b, &r, pc);
            planets_screen(0, 0, 11, s.JDDay, s.JDFraction, &status, sun, v, &l, &b, &r, pc);
        }
        // 100 km from the centre, well inside.
        for (int k = 0; k < 3; ++k)
            s.ObserverVector[k] = moon[k] - sun[k] + (k == 0 ? 100 / kAuKm : 0);
        Prepare(s);
        server.function(s, table);
        const ServerResult& r = table[9];
        EXPECT_NEAR(double(r.distance), 100 / kAuKm, 1e-12) << server.name;
        EXPECT_EQ(double(r.angularDiameter), -1.0);
        EXPECT_EQ(double(r.magnitude), 0.0);
        EXPECT_EQ(double(r.rightAscension), 0.0);
        EXPECT_EQ(double(r.declination), 0.0);
        EXPECT_TRUE(UNTOUCHED(r, illuminatedFraction));
        EXPECT_TRUE(UNTOUCHED(r, phaseAngle));
        if (server.full) {
            for (int k = 0; k < 4; ++k) EXPECT_EQ(r.diameterDms[k], -1);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(r.eclipticLongitudeDms[k], 0);
                EXPECT_EQ(r.eclipticLatitudeDms[k], 0);
                EXPECT_EQ(r.rightAscensionHms[k], 0);
            }
        }
    }
}

TEST_F(Servers, AberrationNeedsTheEarthsCentre) {
    // Centre type 1 at the Earth: neither aberration nor light time.
    for (const Server& server : kServers) {
        ServerSettings s = Settings(1, 3);
        for (int b = 0; b < 11; ++b) s.ComputeFlags[b] = 1;
        Prepare(s);
        ServerResult plain[46];
        server.function(s, plain);
        s.HorizonOption2 = 1;
        server.function(s, table);
        for (int b = 1; b <= 11; ++b) {
            if (b == 3) continue;
            EXPECT_EQ(std::memcmp(table[b - 1].apparentVector, plain[b - 1].apparentVector, 24), 0);
        }
        // At centre type 0 it acts: the Sun moves by about 20".
        s.CentreType = 0;
        Prepare(s);
        server.function(s, table);
        double a[3], p[3];
        Get3(table[10].apparentVector, a);
        Get3(plain[10].apparentVector, p);
        double d[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
        // The drawing series are Fixed: steps of 3.1".
        EXPECT_NEAR(Length(d) / Length(a) * 206264.8, 20.5, server.full ? 0.6 : 2.0) << server.name;
    }
}

TEST_F(Servers, UniversalTimeIsCarriedToEphemerisTime) {
    for (const Server& server : kServers) {
        ServerSettings s = Settings(0, 3);
        s.TimeIsET = 0;
        s.ComputeFlags[9] = 1;
        Prepare(s);
        ServerResult ut[46];
        server.function(s, ut);
        double shift = ET_UT(s.JDDay, s.JDFraction) / 86400.0;
        EXPECT_GT(shift * 86400.0, 60.0);  // ET - UT in 2024, about 69 s
        s.TimeIsET = 1;
        s.JDFraction += shift;
        server.function(s, table);
        // The Moon moves 0.5" a second: the same place within rounding.
        double a[3], b[3];
        Get3(ut[9].apparentVector, a);
        Get3(table[9].apparentVector, b);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-13) << server.name;
        // Without the shift the Moon would be 35" away.
        s.JDFraction -= shift;
        server.function(s, table);
        Get3(table[9].apparentVector, b);
        double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        EXPECT_GT(Length(d) / Length(a) * 206264.8, 20.0);
    }
}

TEST_F(Servers, ASatelliteBringsItsPlanet) {
    for (const Server& server : kServers) {
        Clear();
        ServerSettings s = Settings(0, 3);
        s.ComputeFlags[29] = 1;  // body 30
        Prepare(s);
        server.function(s, table);
        EXPECT_GT(double(table[5].distance), 8.0) << server.name;  // Saturn
        EXPECT_TRUE(OnlyObserverWritten(table[4]));                // Jupiter is not asked for
        const ServerResult& r = table[29];
        if (!OnlyObserverWritten(r)) {
            double own[3], helio[3], saturn[3];
            Get3(r.ownPosition, own);
            Get3(r.heliocentricPosition, helio);
            Get3(table[5].heliocentricPosition, saturn);
            EXPECT_LT(Length(own), 0.05);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(helio[k], saturn[k] + own[k], 1e-9);
        }
    }
}

// The rotation that takes the direction of `from` to that of `to` (about their common normal),
// applied to p relative to `from`'s point: result = from' + R (p - from), from' = R from.
void TurnLike(const double from[3], const double to[3], const double p[3], double out[3]) {
    const double lf = Length(from), lt = Length(to);
    double f[3], t[3];
    for (int k = 0; k < 3; ++k) f[k] = from[k] / lf, t[k] = to[k] / lt;
    double axis[3] = {f[1] * t[2] - f[2] * t[1], f[2] * t[0] - f[0] * t[2], f[0] * t[1] - f[1] * t[0]};
    const double s = Length(axis), c = f[0] * t[0] + f[1] * t[1] + f[2] * t[2];
    if (s == 0) {
        for (int k = 0; k < 3; ++k) out[k] = p[k];
        return;
    }
    for (double& x : axis) x /= s;
    // Rodrigues: R q = q c + (axis x q) s + axis (axis . q)(1 - c), about the observer.
    const double d = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
    const double cross[3] = {axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2],
                             axis[0] * p[1] - axis[1] * p[0]};
    for (int k = 0; k < 3; ++k) out[k] = p[k] * c + cross[k] * s + axis[k] * d * (1 - c);
}

TEST_F(Servers, SatellitesMoveDuringTheLightTime) {
    // With aberration a satellite keeps its planet's shift and adds its own motion about the
    // planet during the light time: the change of its offset from the planet is -v τ. From
    // the series (the planets' aberration series) and from the polynomial ephemeris (light
    // time from the velocities).
    int served = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            if (!Shipped("INNER.BIN") || !Shipped("OUTER.BIN")) break;
            load_polynomials_header(0);
            load_polynomials_header(1);
        }
        for (const Server& server : kServers) {
            ServerSettings s = Settings(0, 3);
            // Another instant for the second source: the dispatchers keep a planet's vector for
            // its satellites while the instant stays.
            s.JDFraction += 0.01 * pass;
            for (int b = 12; b <= 46; ++b) s.ComputeFlags[b - 1] = s.BodyFlags2[b - 1] = 1;
            Prepare(s);
            ServerResult off[46];
            server.function(s, off);
            s.HorizonOption2 = 1;
            server.function(s, table);
            for (int b = 12; b <= 46; ++b) {
                if (OnlyObserverWritten(table[b - 1])) continue;
                ++served;
                int planet = b <= 13   ? 4
                             : b <= 29 ? 5
                             : b <= 38 ? 6
                             : b <= 43 ? 7
                             : b <= 45 ? 8
                                       : 9;
                double a[3], ap[3], o[3], op[3], v[3];
                Get3(table[b - 1].apparentVector, a);
                Get3(table[planet - 1].apparentVector, ap);
                Get3(off[b - 1].apparentVector, o);
                Get3(off[planet - 1].apparentVector, op);
                Get3(table[b - 1].velocityVector, v);
                const double tau = double(table[b - 1].distance) / 173.14463272479557;
                // From the series the planet's shift is a turn of direction, which turns the
                // satellite with it; from the velocities it is the planet's motion relative to
                // the observer during the light time, which for the satellite lasts longer or
                // shorter by the ratio of the distances.
                double moved[3], expected[3], miss[3];
                if (pass == 0) {
                    TurnLike(op, ap, o, moved);
                } else {
                    const double farther =
                        double(table[b - 1].distance) / double(table[planet - 1].distance) - 1;
                    for (int k = 0; k < 3; ++k) moved[k] = o[k] + (ap[k] - op[k]) * (1 + farther);
                }
                for (int k = 0; k < 3; ++k) {
                    // How the offset from the planet changes, and what the server misses by.
                    expected[k] = (moved[k] - ap[k]) - (o[k] - op[k]) - v[k] * tau;
                    miss[k] = a[k] - (moved[k] - v[k] * tau);
                }
                EXPECT_LT(Length(miss), 0.02 * Length(expected) + 1e-12)
                    << server.name << " " << b << " pass " << pass;
            }
        }
    }
    if (served == 0) GTEST_SKIP() << "no satellite theory serves a satellite yet";
}

TEST_F(Servers, SurfaceObserverOnTheEarth) {
    // On the equator at longitude 0: the observer is one equatorial radius from the centre,
    // so every topocentric vector differs from the geocentric one by exactly that.
    for (const Server& server : kServers) {
        ServerSettings s = Settings(0, 3);
        for (int b = 0; b < 11; ++b) s.ComputeFlags[b] = 1;
        Prepare(s);
        ServerResult geocentric[46];
        server.function(s, geocentric);
        Clear();
        s.SurfaceFlag = 1;
        equator(3, 0.0, 0.0, 0.0, s.ObserverVector);
        Prepare(s);
        server.function(s, table);
        const double radius = GetPlanetRadius(2) / kAuKm;
        for (int b : {1, 2, 4, 5, 10, 11}) {
            double a[3], g[3];
            Get3(table[b - 1].apparentVector, a);
            Get3(geocentric[b - 1].apparentVector, g);
            double d[3] = {a[0] - g[0], a[1] - g[1], a[2] - g[2]};
            EXPECT_NEAR(Length(d), radius, 1e-9 * radius + 1e-15) << server.name << " " << b;
        }
        // The Earth's record: the heliocentric Earth, in the output frame too; no distance.
        const ServerResult& earth = table[2];
        double own[3], helio[3], apparent[3], sun[3];
        Get3(earth.ownPosition, own);
        Get3(earth.heliocentricPosition, helio);
        Get3(earth.apparentVector, apparent);
        Get3(geocentric[2].ownPosition, sun);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(own[k], helio[k]);
            EXPECT_NEAR(own[k], sun[k], 1e-15);
        }
        EXPECT_NEAR(Length(apparent), Length(own), 1e-12);
        EXPECT_TRUE(UNTOUCHED(earth, distance));
        EXPECT_TRUE(UNTOUCHED(earth, angularDiameter));
        EXPECT_EQ(UNTOUCHED(table[10], azimuthDms), !server.full);
    }
}

TEST_F(Servers, HorizontalCoordinatesUndoTheReduction) {
    // Epoch set and nutation clear: the product matrix returns the output to the true equator
    // of the date, so azimuth and altitude are those of both options clear.
    ServerSettings s = Settings(0, 3);
    s.ComputeFlags[9] = s.ComputeFlags[3] = 1;
    s.SurfaceFlag = 1;
    s.Latitude = 0.9;
    s.Longitude = 0.2;
    equator(3, s.Latitude, s.Longitude, 0.0, s.ObserverVector);
    Prepare(s);
    planets_server(s, table);
    ServerResult both[46];
    std::memcpy(both, table, sizeof both);
    for (int epoch = 0; epoch < 2; ++epoch)
        for (int nutation = 0; nutation < 2; ++nutation) {
            s.HorizonOption4 = epoch;
            s.HorizonOption3 = nutation;
            planets_server(s, table);
            for (int b : {4, 10, 11}) {
                auto seconds = [](const int16_t* dms) {
                    return dms[0] * 3600 + dms[1] * 60 + dms[2];
                };
                // Whole arc seconds; the nutation's truncated matrix and rounding allow 1".
                EXPECT_NEAR(seconds(table[b - 1].azimuthDms), seconds(both[b - 1].azimuthDms), 1)
                    << epoch << nutation << " " << b;
                EXPECT_NEAR(seconds(table[b - 1].altitudeDms), seconds(both[b - 1].altitudeDms), 1)
                    << epoch << nutation << " " << b;
            }
        }
    // The right ascension does change with the epoch (24 years of precession, about 20').
    s.HorizonOption4 = 1;
    s.HorizonOption3 = 0;
    planets_server(s, table);
    EXPECT_GT(std::fabs(double(table[10].rightAscension) - double(both[10].rightAscension)), 0.004);
}

TEST_F(Servers, ElongationsAtTheSunAreZero) {
    for (const Server& server : kServers)
        for (int16_t type : {0, 1}) {
            ServerSettings s = Settings(type, 11);
            for (int b = 0; b < 10; ++b) s.ComputeFlags[b] = 1;
            s.HorizonOption6 = 1;
            Prepare(s);
            server.function(s, table);
            for (int b = 1; b <= 10; ++b)
                EXPECT_EQ(double(table[b - 1].sunElongation), 0.0) << server.name << " " << b;
            // The Earth is seen from the Sun at the Sun's geocentric distance.
            double sun[3];
            Get3(table[10].ownPosition, sun);
            EXPECT_NEAR(double(table[2].distance), Length(sun), 1e-12);
        }
}

TEST_F(Servers, OddSettingsDoNotCrash) {
    for (const Server& server : kServers) {
        ServerSettings s = Settings(0, 99);  // no such body: an observer at the observer vector
        s.ObserverVector[0] = 2.0;
        Prepare(s);
        server.function(s, table);
        EXPECT_NEAR(double(table[10].distance), 2.0, 1e-12);
        server.function(s, nullptr);
        // A satellite as the centre body, whether or not a theory serves it.
        s = Settings(0, 14);
        s.ComputeFlags[10] = 1;
        Prepare(s);
        server.function(s, table);
        EXPECT_GT(double(table[10].distance), 4.9);
        EXPECT_LT(double(table[10].distance), 5.5);
    }
}

}  // namespace
