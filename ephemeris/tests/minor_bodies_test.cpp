// Asteroids and comets of the committed table (JPL small-body elements from kstars-data),
// both servers, against the test's own two-body solution (Kepler's equation, Barker's
// equation, the hyperbolic equation), carried from the ecliptic of J2000 to the date with
// ERFA's IAU 1976 precession (eraPmat76, eraObl80), the Earth from eraEpv00 and the surface
// point from eraGd2gc and eraGst94. Places are geometric. The bound on a direction is the
// library's own Earth error (2e-5 au, its Sun theory against eraEpv00) over the distance.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

constexpr double kAuKm = 149597870.66;
constexpr double kEarthError = 2e-5;  // au
constexpr double kDeg = M_PI / 180.0;

struct Body {
    int kind, number;
    int32_t epochDay;
    double epochFraction;
    double axis, e, i, node, peri, M0, n, H, G, diameter;
    std::string name;
};

std::vector<Body> Table() {
    std::ifstream in(KV3_SOURCE_DIR "/ephemeris/tests/data/minor_bodies.txt");
    std::vector<Body> bodies;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Body b;
        s >> b.kind >> b.number >> b.epochDay >> b.epochFraction >> b.axis >> b.e >> b.i >> b.node >> b.peri >>
            b.M0 >> b.n >> b.H >> b.G >> b.diameter;
        std::getline(s >> std::ws, b.name);
        bodies.push_back(b);
    }
    return bodies;
}

// A description record as the sky library holds it: the elements in front, a comet's
// number where the catalogue writes it.
struct Record {
    unsigned char bytes[222] = {};
    OrbitalElements* elements() { return reinterpret_cast<OrbitalElements*>(bytes); }
};

Record Describe(const Body& b) {
    Record r;
    OrbitalElements k{};
    k.meanAnomaly = static_cast<float>(b.M0 * kDeg);
    k.axis = static_cast<float>(b.axis);
    k.inclination = static_cast<float>(b.i * kDeg);
    k.eccentricity = static_cast<float>(b.e);
    k.perihelion = static_cast<float>(b.peri * kDeg);
    k.node = static_cast<float>(b.node * kDeg);
    k.meanMotion = static_cast<float>(b.n);
    k.epochDay = b.epochDay;
    k.epochFraction = b.epochFraction;
    k.number = static_cast<int16_t>(b.kind == 2 ? b.number : 0x2020);
    k.absoluteMagnitude = static_cast<float>(b.H);
    k.slope = static_cast<float>(b.G);
    k.diameter = static_cast<float>(b.diameter);
    std::memcpy(r.bytes, &k, sizeof k);
    if (b.kind == 3) {
        int16_t n = static_cast<int16_t>(b.number);
        std::memcpy(r.bytes + kCometNumberOffset, &n, 2);
    }
    return r;
}

// Heliocentric position (au, ecliptic and equinox J2000) from the record's own f32 values.
void TwoBody(const OrbitalElements& k, double jd, double out[3]) {
    double a = k.axis, e = k.eccentricity;
    double M = k.meanMotion * (jd - (k.epochDay + k.epochFraction)) + k.meanAnomaly;
    double x, y;
    if (e == 1.0) {
        // Barker: s + s^3/3 = M, s = tan(v/2).
        double Y = std::cbrt(1.5 * M + std::sqrt(2.25 * M * M + 1));
        double s = Y - 1 / Y;
        x = a * (1 - s * s);
        y = 2 * a * s;
    } else if (e < 1) {
        // E - e sin E rises monotonically: bisection, safe however close e is to 1.
        M = std::remainder(M, 2 * M_PI);
        double lo = -M_PI, hi = M_PI;
        for (int n = 0; n < 200 && hi - lo > 1e-16; ++n) {
            double mid = 0.5 * (lo + hi);
            (mid - e * std::sin(mid) < M ? lo : hi) = mid;
        }
        double E = 0.5 * (lo + hi);
        x = a * (std::cos(E) - e);
        y = a * std::sqrt(1 - e * e) * std::sin(E);
    } else {
        double A = a / (e - 1), H = std::asinh(M / e);
        for (int n = 0; n < 60; ++n) H -= (e * std::sinh(H) - H - M) / (e * std::cosh(H) - 1);
        x = A * (e - std::cosh(H));
        y = A * std::sqrt(e * e - 1) * std::sinh(H);
    }
    // In double: the float overloads would round the rotation to float precision.
    const double peri = k.perihelion, node = k.node, i = k.inclination;
    double co = std::cos(peri), so = std::sin(peri), cn = std::cos(node), sn = std::sin(node), ci = std::cos(i),
           si = std::sin(i);
    double P[3] = {co * cn - so * sn * ci, co * sn + so * cn * ci, so * si};
    double Q[3] = {-so * cn - co * sn * ci, -so * sn + co * cn * ci, co * si};
    for (int c = 0; c < 3; ++c) out[c] = x * P[c] + y * Q[c];
}

void EclipticJ2000ToEquator(const double in[3], double out[3]) {
    double eps = eraObl80(2451545.0, 0.0), c = std::cos(eps), s = std::sin(eps);
    out[0] = in[0];
    out[1] = c * in[1] - s * in[2];
    out[2] = s * in[1] + c * in[2];
}

void Apply(const double M[3][3], const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = M[i][0] * v[0] + M[i][1] * v[1] + M[i][2] * v[2];
}

// Vectors of the packed records may be unaligned: both read through copies.
double Length(const double* packed) {
    double v[3];
    std::memcpy(v, packed, sizeof v);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double Angle(const double* packedA, const double* packedB) {
    double a[3], b[3], c[3];
    std::memcpy(a, packedA, sizeof a);
    std::memcpy(b, packedB, sizeof b);
    eraPxp(a, b, c);
    return std::atan2(Length(c), eraPdp(a, b));
}

// The object and the Earth's centre, heliocentric, mean equator of date (tt).
void Oracle(const OrbitalElements& k, double tt, double object[3], double earth[3]) {
    double r[3], q[3], P[3][3], pvh[2][3], pvb[2][3];
    TwoBody(k, tt, r);
    EclipticJ2000ToEquator(r, q);
    eraPmat76(tt, 0.0, P);
    Apply(P, q, object);
    eraEpv00(tt, 0.0, pvh, pvb);
    Apply(P, pvh[0], earth);
}

class MinorBodies : public ::testing::Test {
  protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        ASSERT_EQ(load_coefficients(), 1);
        ASSERT_EQ(load_ET_UT(), 1);
        bodies_ = Table();
        ASSERT_EQ(bodies_.size(), 13u);
    }
    void TearDown() override { PlanetShuts(); }

    // Settings for UT jd; the ET instant of the oracle in *tt.
    static ServerSettings Settings(double jd, int16_t type, int16_t object, int16_t surface, double* tt) {
        ServerSettings s{};
        s.JDDay = static_cast<int32_t>(std::floor(jd));
        s.JDFraction = jd - s.JDDay;
        s.EpochDay = 2451545;
        s.CentreType = type;
        s.CentreObject = object;
        s.SurfaceFlag = surface;
        s.HorizonOption0 = 1;
        s.Latitude = 0.7;
        s.Longitude = -1.2;
        double S[9];
        InitTransformationMatrix(0.0, 0.0, S, &s);
        if (tt) *tt = jd + ET_UT(s.JDDay, s.JDFraction) / 86400.0;
        return s;
    }

    std::vector<Body> bodies_;
};

// 1990 to 2040, every 1.7 years.
template <typename F>
void OverDates(F f) {
    for (double jd = 2447892.5; jd < 2466154.5; jd += 620.9) f(jd);
}

TEST_F(MinorBodies, PlacesFromTheEarthsCentreAndTheSun) {
    double worst = 0;
    for (const Body& b : bodies_) {
        Record rec = Describe(b);
        OverDates([&](double jd) {
            double tt, object[3], earth[3], d[3];
            ServerSettings s = Settings(jd, 0, 3, 0, &tt);
            ServerResult r{};
            asteroids_server(static_cast<int16_t>(b.kind), s, rec.elements(), &r);
            Oracle(*rec.elements(), tt, object, earth);
            for (int c = 0; c < 3; ++c) d[c] = object[c] - earth[c];
            double bound = 1.5 * kEarthError / Length(d) + 1e-9;
            double apparent[3];
            std::memcpy(apparent, r.apparentVector, sizeof apparent);
            double err = Angle(apparent, d);
            worst = std::fmax(worst, err * Length(d));
            ASSERT_LT(err, bound) << b.name << " " << jd;
            EXPECT_NEAR(r.distance, Length(d), 1.5 * kEarthError) << b.name;
            double ra, dec;
            eraC2s(d, &ra, &dec);
            EXPECT_NEAR(std::remainder(r.rightAscension - ra, 2 * M_PI) * std::cos(dec), 0.0, bound) << b.name;
            EXPECT_NEAR(r.declination, dec, bound) << b.name;
            EXPECT_NEAR(Length(r.heliocentricPosition), Length(object), 1e-9) << b.name;

            // From the Sun's centre: the heliocentric place itself, without the Earth's error;
            // the library's fixed J2000 obliquity rotation is 0.04" from eraObl80's.
            ServerResult h{};
            asteroids_server(static_cast<int16_t>(b.kind), Settings(jd, 0, 11, 0, nullptr), rec.elements(), &h);
            std::memcpy(apparent, h.apparentVector, sizeof apparent);
            EXPECT_LT(Angle(apparent, object), 2.5e-7) << b.name;
            EXPECT_NEAR(h.distance, Length(object), 1e-9 * Length(object)) << b.name;
            double zero[3] = {0, 0, 0}, observer[3];
            std::memcpy(observer, h.observerPosition, sizeof observer);
            EXPECT_EQ(Length(observer), Length(zero)) << b.name;
            EXPECT_NEAR(h.distance, Length(h.heliocentricPosition), 1e-12) << b.name;
        });
    }
    std::printf("worst Earth-centred error x distance: %.3g au\n", worst);
}

// On the surface the observer moves off the centre by the point on the turning Earth.
TEST_F(MinorBodies, FromTheSurface) {
    Record rec = Describe(bodies_[3]);  // Eros
    OverDates([&](double jd) {
        double tt;
        ServerSettings centre = Settings(jd, 0, 3, 0, &tt);
        ServerSettings surface = Settings(jd, 0, 3, 1, nullptr);
        equator(3, surface.Latitude, surface.Longitude, 0.0, surface.ObserverVector);
        ServerResult a{}, b{};
        asteroids_server(2, centre, rec.elements(), &a);
        asteroids_server(2, surface, rec.elements(), &b);
        // ERFA: the geodetic point (WGS84) turned by the Greenwich sidereal time into the
        // equator of date, then into the ecliptic of date.
        double xyz[3], g[3], E[3];
        // The library's latitude is geocentric: the geodetic one of the same surface point.
        const double f = 1 / 298.257223563;
        const double geodetic = std::atan(std::tan(surface.Latitude) / ((1 - f) * (1 - f)));
        ASSERT_EQ(eraGd2gc(1, surface.Longitude, geodetic, 0.0, xyz), 0);
        double gst = eraGst94(jd, 0.0);
        for (int c = 0; c < 3; ++c) xyz[c] /= kAuKm * 1000;
        g[0] = std::cos(gst) * xyz[0] - std::sin(gst) * xyz[1];
        g[1] = std::sin(gst) * xyz[0] + std::cos(gst) * xyz[1];
        g[2] = xyz[2];
        double eps = eraObl80(tt, 0.0);
        E[0] = g[0];
        E[1] = std::cos(eps) * g[1] + std::sin(eps) * g[2];
        E[2] = -std::sin(eps) * g[1] + std::cos(eps) * g[2];
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(b.observerPosition[c] - a.observerPosition[c], E[c], 2e-9) << c;
        // Azimuth and altitude written only on the surface.
        EXPECT_EQ(a.azimuthDms[0], 0);
        EXPECT_EQ(a.altitudeDms[0], 0);
    });
}

// Magnitude from H and G, illuminated fraction and size, against the phase angle of the
// oracle's vectors.
TEST_F(MinorBodies, MagnitudesPhasesAndSizes) {
    for (const Body& b : bodies_) {
        if (b.kind != 2) continue;
        Record rec = Describe(b);
        OverDates([&](double jd) {
            double tt, object[3], earth[3], d[3];
            ServerSettings s = Settings(jd, 0, 3, 0, &tt);
            ServerResult r{};
            asteroids_server(2, s, rec.elements(), &r);
            Oracle(*rec.elements(), tt, object, earth);
            for (int c = 0; c < 3; ++c) d[c] = object[c] - earth[c];
            double alpha = Angle(object, d), t = std::tan(alpha / 2);
            double G = rec.elements()->slope;
            double phi1 = std::exp(-3.33 * std::pow(t, 0.63)), phi2 = std::exp(-1.87 * std::pow(t, 1.22));
            double V = rec.elements()->absoluteMagnitude + 5 * std::log10(Length(object) * Length(d)) -
                       2.5 * std::log10((1 - G) * phi1 + G * phi2);
            EXPECT_NEAR(r.magnitude, V, 2e-3) << b.name;
            EXPECT_NEAR(r.illuminatedFraction, std::pow(std::cos(alpha / 2), 2), 1e-5) << b.name;
            double size = b.diameter / (Length(d) * kAuKm);
            EXPECT_NEAR(r.angularDiameter, size, 1e-4 * size + 1e-15) << b.name;
        });
    }
}

// Cases of one record: the sentinel 77 in every byte shows the fields the server leaves.
TEST_F(MinorBodies, EdgeCases) {
    const double jd = 2459000.5;
    ServerResult fill;
    std::memset(static_cast<void*>(&fill), 77, sizeof fill);
    double sentinelDouble;
    std::memcpy(&sentinelDouble, &fill.magnitude, sizeof sentinelDouble);
    auto isSentinel = [&](double v) { return std::memcmp(&v, &sentinelDouble, sizeof v) == 0; };

    struct Case {
        const char* what;
        int row;            // the table's row
        int16_t type, object, surface, magnitudes;
        double diameter;    // km, -1 as in the table
        double angular;     // expected angularDiameter, NAN: computed
        bool placeKept;     // rightAscension keeps the sentinel
        bool magnitudeKept;
    } cases[] = {
        {"asteroid seen from itself", 0, 2, 1, 0, 1, -1, -1.0, true, true},
        {"asteroid without a diameter seen from itself", 6, 2, 136, 0, 1, 0, -1.0, true, true},
        {"another asteroid's number", 0, 2, 2, 0, 1, -1, NAN, false, false},
        {"magnitudes off", 1, 0, 3, 0, 0, -1, NAN, false, true},
        {"comet", 7, 0, 3, 0, 1, -1, 0.0, false, false},
        {"comet seen from itself", 8, 3, 2, 0, 1, -1, -1.0, true, true},
        {"comet's number is not at the asteroid's place", 8, 3, 0x2020, 0, 1, -1, 0.0, false, false},
    };
    for (const Case& c : cases) {
        Body b = bodies_[c.row];
        if (c.diameter >= 0) b.diameter = c.diameter;
        if (c.row == 6) b.number = 136;  // Eris's number as an i16 of this test
        Record rec = Describe(b);
        ServerSettings s = Settings(jd, c.type, c.object, c.surface, nullptr);
        s.HorizonOption0 = c.magnitudes;
        ServerResult r = fill;
        asteroids_server(static_cast<int16_t>(b.kind), s, rec.elements(), &r);
        SCOPED_TRACE(c.what);
        if (std::isnan(c.angular))
            EXPECT_GT(r.angularDiameter, 0.0);
        else
            EXPECT_EQ(r.angularDiameter, c.angular);
        EXPECT_EQ(isSentinel(r.rightAscension), c.placeKept);
        EXPECT_EQ(isSentinel(r.declination), c.placeKept);
        EXPECT_EQ(isSentinel(r.magnitude), c.magnitudeKept);
        EXPECT_EQ(isSentinel(r.illuminatedFraction), c.magnitudeKept);
        EXPECT_TRUE(isSentinel(r.phaseAngle));
        EXPECT_TRUE(isSentinel(r.sunElongation));
        if (c.angular == -1.0) {
            for (int k = 0; k < 4; ++k) EXPECT_EQ(r.diameterDms[k], -1);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(+r.observerPosition[k], +r.heliocentricPosition[k]);
        }
        if (b.kind == 3 && !c.placeKept) {
            EXPECT_EQ(r.magnitude, 0.0);
            EXPECT_EQ(r.illuminatedFraction, 0.0);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(r.diameterDms[k], 0);
        }
        // Without the surface option the horizon parts keep their contents.
        EXPECT_EQ(std::memcmp(r.azimuthDms, fill.azimuthDms, sizeof r.azimuthDms), 0);
    }
}

// ET given as such equals UT moved by ET - UT.
TEST_F(MinorBodies, EphemerisTimeOption) {
    Record rec = Describe(bodies_[3]);
    const double jd = 2455958.5;  // Eros near the Earth, 2012
    ServerSettings ut = Settings(jd, 0, 3, 0, nullptr);
    ServerSettings et = ut;
    et.TimeIsET = 1;
    et.JDFraction += ET_UT(ut.JDDay, ut.JDFraction) / 86400.0;
    ServerResult a{}, b{};
    asteroids_server(2, ut, rec.elements(), &a);
    asteroids_server(2, et, rec.elements(), &b);
    EXPECT_NEAR(a.rightAscension, b.rightAscension, 1e-12);
    EXPECT_NEAR(a.declination, b.declination, 1e-12);
    ServerResult c{};
    asteroids_server(2, Settings(jd + 64 / 86400.0, 0, 3, 0, nullptr), rec.elements(), &c);
    EXPECT_GT(std::fabs(c.rightAscension - a.rightAscension), 1e-7);
}

// Bad elements leave the record as it was; a phase angle of 180 degrees gives a finite
// magnitude.
TEST_F(MinorBodies, BadElementsAndOpposition) {
    ServerResult fill;
    std::memset(static_cast<void*>(&fill), 77, sizeof fill);
    const ServerSettings s = Settings(2459000.5, 0, 3, 0, nullptr);
    struct Bad {
        const char* what;
        void (*spoil)(OrbitalElements&);
    } bad[] = {
        {"NaN anomaly", [](OrbitalElements& k) { k.meanAnomaly = NAN; }},
        {"infinite motion", [](OrbitalElements& k) { k.meanMotion = INFINITY; }},
        {"NaN epoch fraction", [](OrbitalElements& k) { k.epochFraction = NAN; }},
        {"zero axis", [](OrbitalElements& k) { k.axis = 0; }},
        {"negative axis", [](OrbitalElements& k) { k.axis = -2; }},
        {"negative eccentricity", [](OrbitalElements& k) { k.eccentricity = -0.1f; }},
    };
    for (const Bad& b : bad) {
        Record rec = Describe(bodies_[0]);
        b.spoil(*rec.elements());
        ServerResult r = fill;
        asteroids_server(2, s, rec.elements(), &r);
        EXPECT_EQ(std::memcmp(&r, &fill, sizeof r), 0) << b.what;
    }
    // An observer (free point) on the far side of Ceres from the Sun.
    Record rec = Describe(bodies_[0]);
    ServerResult h{};
    asteroids_server(2, Settings(2459000.5, 0, 11, 0, nullptr), rec.elements(), &h);
    ServerSettings behind = Settings(2459000.5, 5, 0, 0, nullptr);
    for (int c = 0; c < 3; ++c) behind.ObserverVector[c] = 2 * h.heliocentricPosition[c];
    ServerResult r{};
    asteroids_server(2, behind, rec.elements(), &r);
    EXPECT_TRUE(std::isfinite(r.magnitude));
    EXPECT_GT(r.magnitude, 20.0);
    EXPECT_NEAR(r.illuminatedFraction, 0.0, 1e-12);
}

// ---- Drawing places -----------------------------------------------------------------------

ScreenElements ScreenBlock(const OrbitalElements& k, double diameterKm) {
    ScreenElements s{};
    s.axis = DoubleToFixed(k.axis);
    s.e = DoubleToFract(k.eccentricity);
    // In double: the float overloads would round the rotation to float precision.
    const double peri = k.perihelion, node = k.node, i = k.inclination;
    double co = std::cos(peri), so = std::sin(peri), cn = std::cos(node), sn = std::sin(node), ci = std::cos(i),
           si = std::sin(i);
    double P[3] = {co * cn - so * sn * ci, co * sn + so * cn * ci, so * si};
    double Q[3] = {-so * cn - co * sn * ci, -so * sn + co * cn * ci, co * si};
    for (int c = 0; c < 3; ++c) {
        s.P[c] = DoubleToFract(P[c]);
        s.Q[c] = DoubleToFract(Q[c]);
    }
    if (k.eccentricity < 0.999999999) {
        s.motion = DoubleToFixed(k.meanMotion * 3652500.0 / (2 * M_PI));
        s.anomaly = DoubleToFixed(k.meanAnomaly);
    } else {
        float motion = k.meanMotion, anomaly = k.meanAnomaly;
        std::memcpy(&s.motion, &motion, 4);
        std::memcpy(&s.anomaly, &anomaly, 4);
        s.e = k.eccentricity == 1.0f ? 0x3FFFFFFF : DoubleToFract(k.eccentricity);
    }
    s.unused = DoubleToFixed(diameterKm);
    s.epochDay = k.epochDay;
    s.epochFraction = k.epochFraction;
    s.id = 42;
    return s;
}

// The drawing places within their fixed-point precision: positions in Fixed au (2^-16 au per
// component); ra and dec in units of 1/32768 degree (asteroids) or 1/1877410.8 radian (comets).
TEST_F(MinorBodies, DrawingPlaces) {
    int nearBranch = 0, farBranch = 0, beyond13 = 0;
    for (const Body& b : bodies_) {
        // Ellipses as long as those of Hale-Bopp and NEOWISE are beyond the Fixed anomaly.
        if (b.e > 0.99 && b.e < 1) continue;
        Record rec = Describe(b);
        ScreenElements block = ScreenBlock(*rec.elements(), b.diameter);
        OverDates([&](double jd) {
            double tt, object[3], earth[3], d[3];
            ServerSettings s = Settings(jd, 0, 3, 0, &tt);
            calc_asteroids_global_data(static_cast<int16_t>(b.kind), s);
            MinorBodyScreenPlace place{};
            // The instant is the oracle's: kepler_screen takes it as given.
            int32_t day = static_cast<int32_t>(std::floor(tt));
            asteroids_server_screen(day, tt - day, static_cast<int16_t>(b.kind), block, &place);
            Fixed p[3], radius;
            if (kepler_screen(day, tt - day, block, p, &radius) != 1) return;
            Oracle(*rec.elements(), tt, object, earth);
            for (int c = 0; c < 3; ++c) d[c] = object[c] - earth[c];
            double delta = Length(d);
            double unit = b.kind == 2 ? kDeg / 32768 : 1 / 1877410.8073051702;
            // Fixed au per component, and the Fixed eccentric anomaly of the elliptic drawing
            // solution (a few 2^-16 rad, scaled by the semi-major axis), seen from the distance.
            const double r = Length(object), q = std::ldexp(1.0, -16);
            const double scale = b.e < 1 ? std::fmax(r, b.axis) : r;
            double bound = (1.5 * kEarthError + 4 * q * (1 + r) + 8 * q * scale) / delta + 2 * unit;
            double ra, dec;
            eraC2s(d, &ra, &dec);
            double pra = place.ra * unit, pdec = place.dec * unit;
            EXPECT_NEAR(std::remainder(pra - ra, 2 * M_PI) * std::cos(dec), 0.0, bound) << b.name << " " << jd;
            EXPECT_NEAR(pdec, dec, bound) << b.name << " " << jd;
            EXPECT_EQ(+place.number, 42);
            if (b.kind == 3) {
                EXPECT_EQ(+place.diameter, 0);
                return;
            }
            double size = b.diameter / (delta * kAuKm);
            if (delta <= 1.0) {
                ++nearBranch;
                EXPECT_NEAR(place.diameter / 1073741824.0, size, 0.01 * size + 4e-9) << b.name;
            } else if (delta < 13.0) {
                ++farBranch;
                EXPECT_NEAR(place.diameter / 1073741824.0, size, 0.01 * size + 4e-9) << b.name;
            } else {
                ++beyond13;
                EXPECT_EQ(+place.diameter, 0) << b.name;
            }
        });
    }
    EXPECT_GT(nearBranch, 0);
    EXPECT_GT(farBranch, 0);
    EXPECT_GT(beyond13, 0);
}

// Far beyond 181 au the squares of the distance no longer fit a Fixed: the place stays
// right and the size is 0. A kind other than 2 and 3 writes only the number.
TEST_F(MinorBodies, DrawingPlaceFarAwayAndOtherKinds) {
    Body b = bodies_[6];
    b.axis = 300.0;
    b.e = 0.01;
    b.n = 0.01720209895 / std::pow(300.0, 1.5);
    Record rec = Describe(b);
    ScreenElements block = ScreenBlock(*rec.elements(), 2000.0);
    double tt, object[3], earth[3], d[3];
    ServerSettings s = Settings(2459000.5, 0, 3, 0, &tt);
    calc_asteroids_global_data(2, s);
    MinorBodyScreenPlace place{};
    int32_t day = static_cast<int32_t>(std::floor(tt));
    asteroids_server_screen(day, tt - day, 2, block, &place);
    Oracle(*rec.elements(), tt, object, earth);
    for (int c = 0; c < 3; ++c) d[c] = object[c] - earth[c];
    double ra, dec;
    eraC2s(d, &ra, &dec);
    EXPECT_GT(Length(d), 290.0);
    // The Fixed anomaly's few 2^-16 rad.
    EXPECT_NEAR(std::remainder(place.ra * kDeg / 32768 - ra, 2 * M_PI), 0.0, 1.5e-4);
    EXPECT_NEAR(place.dec * kDeg / 32768, dec, 1.5e-4);
    EXPECT_EQ(+place.diameter, 0);

    MinorBodyScreenPlace other{1, 7, 8, 9};
    asteroids_server_screen(day, tt - day, 4, block, &other);
    EXPECT_EQ(+other.number, 42);
    EXPECT_EQ(+other.diameter, 7);
    EXPECT_EQ(+other.ra, 8);
    EXPECT_EQ(+other.dec, 9);
}

// With the epoch option the drawing place is referred to the equator of the epoch.
TEST_F(MinorBodies, DrawingPlaceOfTheEpoch) {
    Record rec = Describe(bodies_[0]);
    ScreenElements block = ScreenBlock(*rec.elements(), 939.4);
    double tt, object[3], earth[3], d[3], d2000[3], P[3][3], Pt[3][3];
    ServerSettings s = Settings(2466000.5, 0, 3, 0, &tt);
    s.HorizonOption4 = 1;
    double S[9];
    InitTransformationMatrix(0.0, 0.0, S, &s);
    calc_asteroids_global_data(2, s);
    MinorBodyScreenPlace place{};
    int32_t day = static_cast<int32_t>(std::floor(tt));
    asteroids_server_screen(day, tt - day, 2, block, &place);
    Oracle(*rec.elements(), tt, object, earth);
    for (int c = 0; c < 3; ++c) d[c] = object[c] - earth[c];
    eraPmat76(tt, 0.0, P);
    eraTr(P, Pt);
    Apply(Pt, d, d2000);
    double ra, dec;
    eraC2s(d2000, &ra, &dec);
    EXPECT_NEAR(std::remainder(place.ra * kDeg / 32768 - ra, 2 * M_PI), 0.0, 3e-5);
    EXPECT_NEAR(place.dec * kDeg / 32768, dec, 3e-5);
}

}  // namespace
