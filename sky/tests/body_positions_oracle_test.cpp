// The Sun, the Moon and the planets where whole frames put them on the raster, against their
// apparent places by ERFA (eraEpv00, eraPlan94, eraMoon98 with light time, eraAb by the
// observer's velocity, eraPnm80 to the true equator of date; the surface observer by eraGd2gc
// and eraGst94), projected by the horizon and equatorial formulas written here, at about one
// minute of arc per pixel.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include "sky/engine/frame_bodies.h"
#include "sky/solar/solar_system.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

constexpr double kDegree = M_PI / 180;
constexpr double kLightAuPerDay = ERFA_CMPS * ERFA_DAYSEC / ERFA_DAU;
constexpr int32_t kRadius = 3438;  // pixels per radian: a pixel is a minute of arc

enum class Observer { Surface, EarthCentre, FreePoint };

struct Place {
    double position[3];  // heliocentric, ICRS axes, au
    double velocity[3];  // au a day
};

// The observer's heliocentric place at TT: the Earth's centre, a point of its surface (geodetic
// latitude and longitude on WGS84, turned by Greenwich apparent sidereal time), or a point at
// rest given in the mean ecliptic and equinox of the date.
Place ErfaObserver(Observer o, double tt, double ut, double latitude, double longitude, const double freePoint[3]) {
    Place p{};
    double pvh[2][3], pvb[2][3];
    eraEpv00(tt, 0.0, pvh, pvb);
    if (o == Observer::FreePoint) {
        double rp[3][3], re[3][3], equator[3], ecliptic[3] = {freePoint[0], freePoint[1], freePoint[2]};
        eraPmat76(tt, 0.0, rp);
        eraIr(re);
        eraRx(-eraObl80(tt, 0.0), re);
        eraRxp(re, ecliptic, equator);
        eraTrxp(rp, equator, p.position);
        return p;
    }
    for (int k = 0; k < 3; ++k) {
        p.position[k] = pvh[0][k];
        p.velocity[k] = pvb[1][k];
    }
    if (o == Observer::Surface) {
        double xyz[3], rnpb[3][3], date[3], icrs[3];
        eraGd2gc(1, longitude, latitude, 0.0, xyz);
        const double gast = eraGst94(ut, 0.0);
        date[0] = (xyz[0] * std::cos(gast) - xyz[1] * std::sin(gast)) / ERFA_DAU;
        date[1] = (xyz[0] * std::sin(gast) + xyz[1] * std::cos(gast)) / ERFA_DAU;
        date[2] = xyz[2] / ERFA_DAU;
        eraPnm80(tt, 0.0, rnpb);
        eraTrxp(rnpb, date, icrs);
        for (int k = 0; k < 3; ++k) p.position[k] += icrs[k];
    }
    return p;
}

// The body's heliocentric position at TT, ICRS axes (body numbers of the library: 10 the Moon,
// 11 the Sun).
void ErfaBody(int body, double tt, double out[3]) {
    if (body == 11) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    double pvh[2][3], pvb[2][3];
    eraEpv00(tt, 0.0, pvh, pvb);
    if (body == 10) {
        double pv[2][3];
        eraMoon98(tt, 0.0, pv);
        for (int k = 0; k < 3; ++k) out[k] = pv[0][k] + pvh[0][k];
        return;
    }
    double pv[2][3];
    eraPlan94(tt, 0.0, body, pv);
    for (int k = 0; k < 3; ++k) out[k] = pv[0][k];
}

// Apparent unit vector in the true equator and equinox of date.
void ErfaApparent(int body, double tt, const Place& observer, double out[3]) {
    double b[3], rel[3], tau = 0;
    for (int iteration = 0; iteration < 4; ++iteration) {
        ErfaBody(body, tt - tau, b);
        for (int k = 0; k < 3; ++k) rel[k] = b[k] - observer.position[k];
        tau = eraPm(rel) / kLightAuPerDay;
    }
    double u[3], length, v[3], w[3];
    eraPn(rel, &length, u);
    for (int k = 0; k < 3; ++k) v[k] = observer.velocity[k] / kLightAuPerDay;
    const double bm1 = std::sqrt(1 - eraPdp(v, v));
    double at[3] = {observer.position[0], observer.position[1], observer.position[2]};
    eraAb(u, v, eraPm(at), bm1, w);
    double rnpb[3][3];
    eraPnm80(tt, 0.0, rnpb);
    eraRxp(rnpb, w, out);
}

class BodiesOnTheRaster : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        depth_ = 16;
        SkyLibrary::SetUp();
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        ASSERT_EQ(Start(0, frame_), 0);
        SkyViewPart& v = Sky->View;
        v.ShowStars = 0;
        v.ShowSatellites = 0;
        v.PlanetLabelMode = 0;
        v.ReferenceFrame = 0;
        Sky->EpochOfDate = 1;
        Sky->Server.TimeIsET = 0;
    }
    // One frame; the body's pixel.
    ScreenCoordRecord Frame(int body) {
        Sky->Flags.RedrawNeeded = Sky->Flags.RecomputeNeeded = 1;
        Vestra(nullptr, dc_, &frame_);
        return ScrPlnCrd[body - 1];
    }
    win32::RECT frame_{0, 0, 400, 300};
};

TEST_F(BodiesOnTheRaster, WithinAPixelOfTheirApparentPlaces) {
    const double latitude = 48.857 * kDegree, longitude = 2.352 * kDegree;
    const double freePoint[3] = {1.2, -0.9, 0.05};  // au, mean ecliptic of date
    struct {
        int32_t day;
        double fraction;
    } dates[] = {{2460691, 0.375}, {2451545, 0.1}, {2455000, 0.8}};
    struct {
        Observer observer;
        int projection;
    } cases[] = {{Observer::Surface, 1}, {Observer::Surface, 2}, {Observer::EarthCentre, 2}, {Observer::FreePoint, 2}};
    int checked = 0;
    double worst = 0, worstPlace = 0;  // pixels; the second from the drawn pixel's centre
    for (const auto& date : dates)
        for (const auto& c : cases) {
            ServerSettings& s = Sky->Server;
            s.JDDay = date.day;
            s.JDFraction = date.fraction;
            const double ut = date.day + date.fraction, tt = ut + ET_UT(date.day, date.fraction) / 86400.0;
            if (c.observer == Observer::FreePoint) {
                s.CentreType = 5;
                s.CentreObject = 0;
                double spherical[3];
                eraP2s(const_cast<double*>(freePoint), &spherical[1], &spherical[2], &spherical[0]);
                s.Height = spherical[0];
                s.Longitude = spherical[1];
                s.Latitude = spherical[2];
            } else {
                s.CentreType = 0;
                s.CentreObject = 3;
                s.SurfaceFlag = c.observer == Observer::Surface;
                s.Latitude = latitude;
                s.Longitude = longitude;
                s.Height = 0;
            }
            Sky->View.Projection = Sky->View.PreviousProjection = static_cast<uint8_t>(c.projection);
            const Place observer = ErfaObserver(c.observer, tt, ut, latitude, longitude, freePoint);
            for (int body = 1; body <= 11; ++body) {
                if (body == 9 || (body == 3 && c.observer != Observer::FreePoint)) continue;  // no Pluto in eraPlan94
                double u[3];
                ErfaApparent(body, tt, observer, u);
                double ra, dec;
                eraC2s(u, &ra, &dec);
                double x, y;
                Sky->ZoomRadius = kRadius;
                if (c.projection == 1) {
                    // Hour angle and declination to azimuth (from the north, through the east) and altitude.
                    double azimuth, altitude;
                    eraHd2ae(eraGst94(ut, 0.0) + longitude - ra, dec, latitude, &azimuth, &altitude);
                    const double a0 = azimuth + 0.004, h0 = std::fmin(1.5, altitude - 0.003);
                    Sky->CentreAzimuth = a0;
                    Sky->CentreAltitude = h0;
                    const double n[3] = {std::cos(altitude) * std::cos(azimuth), std::cos(altitude) * std::sin(azimuth),
                                         std::sin(altitude)};  // north, east, up
                    const double right[3] = {-std::sin(a0), std::cos(a0), 0};
                    const double up[3] = {-std::sin(h0) * std::cos(a0), -std::sin(h0) * std::sin(a0), std::cos(h0)};
                    x = 200 + kRadius * (n[0] * right[0] + n[1] * right[1]);
                    y = 150 - kRadius * (n[0] * up[0] + n[1] * up[1] + n[2] * up[2]);
                } else {
                    const double a0 = ra + 0.005, d0 = std::fmax(-1.5, std::fmin(1.5, dec - 0.004));
                    Sky->CentreRA = a0;
                    Sky->CentreDec = d0;
                    const double east = -std::sin(a0) * u[0] + std::cos(a0) * u[1];
                    const double north = -std::sin(d0) * std::cos(a0) * u[0] - std::sin(d0) * std::sin(a0) * u[1] +
                                         std::cos(d0) * u[2];
                    x = 200 - kRadius * east;
                    y = 150 - kRadius * north;
                }
                const ScreenCoordRecord r = Frame(body);
                ASSERT_NE(r.radius, -2) << "body " << body << " not placed, day " << date.day;
                EXPECT_NEAR(r.x, std::trunc(x), 1.0) << "body " << body << " day " << date.day << " projection " << c.projection
                                         << " observer " << static_cast<int>(c.observer);
                EXPECT_NEAR(r.y, std::trunc(y), 1.0) << "body " << body << " day " << date.day << " projection " << c.projection
                                         << " observer " << static_cast<int>(c.observer);
                worst = std::fmax(worst, std::fmax(std::fabs(r.x - std::trunc(x)), std::fabs(r.y - std::trunc(y))));
                worstPlace = std::fmax(worstPlace, std::fmax(std::fabs(r.x + 0.5 - x), std::fabs(r.y + 0.5 - y)));
                ++checked;
            }
        }
    EXPECT_EQ(checked, 3 * (3 * 9 + 10));
    RecordProperty("worst_pixels", std::to_string(worst));
    std::printf("worst %.3f pixels over %d places (%.3f from the pixels' centres)\n", worst, checked, worstPlace);
}

// ---- Close-orbit parameters, tracking, the observer at an asteroid, the motion mode ------------

// The Earth's heliocentric place at TT in the mean ecliptic and equinox of the date, au.
void ErfaEarthInEclipticOfDate(double tt, double out[3]) {
    double pvh[2][3], pvb[2][3], rp[3][3], equator[3];
    eraEpv00(tt, 0.0, pvh, pvb);
    eraPmat76(tt, 0.0, rp);
    eraRxp(rp, pvh[0], equator);
    double re[3][3];
    eraIr(re);
    eraRx(eraObl80(tt, 0.0), re);
    eraRxp(re, equator, out);
}

class SolarFrames : public BodiesOnTheRaster {};

// An observer 800 km above the Earth's equator, in the host's camera frame with a field of 90
// degrees across: the radius is f tan(asin(R / d)) with f = (W / 2) / tan 45 degrees.
TEST_F(SolarFrames, CloseOrbitRadiusOfTheEarthFromLowOrbit) {
    ServerSettings& s = Sky->Server;
    s.JDDay = 2460691;
    s.JDFraction = 0.375;
    const double tt = s.JDDay + s.JDFraction + ET_UT(s.JDDay, s.JDFraction) / 86400.0;
    double a, f;
    eraEform(1, &a, &f);
    const double R = a / 1000.0, km = 149597870.66;
    double earth[3], observer[3];
    ErfaEarthInEclipticOfDate(tt, earth);
    // Towards the Sun, in the ecliptic.
    const double r = eraPm(earth);
    for (int k = 0; k < 3; ++k) observer[k] = earth[k] * (1 - (R + 800.0) / km / r);
    double spherical[3];
    eraP2s(observer, &spherical[1], &spherical[2], &spherical[0]);
    s.CentreType = 5;
    s.CentreObject = 0;
    s.Height = spherical[0];
    s.Longitude = spherical[1];
    s.Latitude = spherical[2];
    SkyViewPart& v = Sky->View;
    v.Projection = v.PreviousProjection = 2;
    v.ReferenceFrame = 4;
    v.CloseOrbitPlanet = 3;
    v.ShowCloseOrbitView = 1;
    const double towards[3] = {-1, 0, 0};
    VestraSetCameraDirectionVector(towards);
    // The raster is 400 wide: 90 degrees across is a zoom radius of 200 / sin 45 degrees.
    Sky->ZoomRadius = static_cast<int32_t>(std::lround(200 / std::sin(M_PI / 4)));
    Frame(3);
    double across, down;
    VestraGetFOV(&across, &down);
    ASSERT_NEAR(across, M_PI / 2, 2e-3);
    CloseOrbitParams params{};
    VestraGetCloseOrbitParams(&params);
    EXPECT_EQ(params.planet, 3);
    const double d = R + 800.0;  // km, from the Earth's centre
    const double expected = (ScreenWidth / 2) / std::tan(across / 2) * std::tan(std::asin(R / d));
    EXPECT_NEAR(params.radius, std::trunc(expected), 1.0);
    std::printf("close-orbit radius %d, expected %.2f\n", params.radius, expected);
}

TEST_F(SolarFrames, CloseOrbitSwitchAtAQuarterTurnAndTheCameraOfFrame3) {
    SkyViewPart& v = Sky->View;
    v.CloseOrbitPlanet = 3;
    ServerResult& earth = PlanetsCoords[2];
    earth.distance = 5e-5;
    ScrPlnCrd[2] = {120, 80, 77, 4};
    const double orientation[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0}, sun[3] = {0.6, 0.8, 0};
    std::memcpy(earth.diskOrientation, orientation, sizeof orientation);
    std::memcpy(earth.diskSunDirection, sun, sizeof sun);
    CloseOrbitParams p{};
    earth.angularDiameter = 0.7853981633974475;
    VestraGetCloseOrbitParams(&p);
    EXPECT_EQ(p.radius, 77) << "exactly a quarter turn keeps the screen radius";
    EXPECT_EQ(p.x, 120);
    EXPECT_EQ(p.y, 80);
    earth.angularDiameter = 0.7853981633974476;
    VestraGetCloseOrbitParams(&p);
    EXPECT_NE(p.radius, 77);
    // Near the surface the radius saturates instead of overflowing.
    earth.angularDiameter = M_PI;
    VestraGetCloseOrbitParams(&p);
    EXPECT_EQ(p.radius, INT32_MAX);
    // Frame 4 hands the record's orientation over as it stands; frame 3 turns it by the camera.
    v.ReferenceFrame = 4;
    VestraGetCloseOrbitParams(&p);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(p.orientation[k], orientation[k]);
    EXPECT_EQ(p.sunDirection[1], 0.8);
    const double camera[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    VestraSetCameraMatrix(camera);
    v.ReferenceFrame = 3;
    VestraGetCloseOrbitParams(&p);
    // C with its (0, 1) and (1, 0) elements negated turns the other way about z.
    const double turned[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(p.orientation[k], turned[k], 1e-15) << k;
    const double turn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // a quarter turn about y
    VestraSetCameraMatrix(turn);
    VestraGetCloseOrbitParams(&p);
    const double expected[9] = {0, 1, 0, 0, 0, -1, -1, 0, 0};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(p.orientation[k], expected[k], 1e-15) << k;
    // No close-orbit planet: only the number is written.
    CloseOrbitParams untouched{};
    untouched.radius = 55;
    v.CloseOrbitPlanet = 0;
    VestraGetCloseOrbitParams(&untouched);
    EXPECT_EQ(untouched.planet, 0);
    EXPECT_EQ(untouched.radius, 55);
    // A planet number beyond the bodies indexes nothing.
    v.CloseOrbitPlanet = 300;
    VestraGetCloseOrbitParams(&untouched);
    EXPECT_EQ(untouched.radius, -2);
}

TEST_F(SolarFrames, TimeTrackingBackAnHourAFrame) {
    ServerSettings& s = Sky->Server;
    s.JDDay = 2460691;
    s.JDFraction = 0.375;
    Sky->View.Projection = Sky->View.PreviousProjection = 2;
    VestraSetTimeTrackingStep(1.0 / 24);
    VestraStartTimeTracking(-1);
    RasterDesc* none = nullptr;
    for (int frame = 1; frame <= 30; ++frame) {
        VestraCreateRaster(nullptr, dc_, &frame_, none);
        EXPECT_NEAR((s.JDDay - 2460691) + (s.JDFraction - 0.375), -frame / 24.0, 1e-7) << frame;
    }
    EXPECT_EQ(VestraGetUpdateStatus(), 1);
}

TEST_F(SolarFrames, AutomaticModeTakesTheMultiplierTwice) {
    ServerSettings& s = Sky->Server;
    s.JDDay = 2460691;
    s.JDFraction = 0.25;
    SkyViewPart& v = Sky->View;
    v.TimeTracking = 1;
    v.IntegrationRunning = v.AutomaticMode = 1;
    Sky->Flags.TrackingMultiplier = 2;
    ASSERT_NE(IntegrationRecord, nullptr);
    static_cast<IntegrationData*>(IntegrationRecord)->step = -0.01;
    ASSERT_TRUE(AllocBlock(&CurrentUserObject, 2, 290, 1));
    const double factor = 1.5;
    std::memcpy(static_cast<uint8_t*>(CurrentUserObject.Data) + 232, &factor, sizeof factor);
    AdvanceTrackingTime();
    EXPECT_NEAR(s.JDFraction - 0.25, 0.01 * 4 * 1.5, 1e-9);
    EXPECT_NEAR(v.TrackingStep, 0.01 * 2 * 1.5, 1e-15);
    EXPECT_EQ(Sky->Flags.RecomputeNeeded, 1);
}

TEST_F(SolarFrames, ALockOnMarsMovesTheCentreEachFrame) {
    ServerSettings& s = Sky->Server;
    s.JDDay = 2460691;
    s.JDFraction = 0.375;
    s.CentreType = 0;
    s.CentreObject = 3;
    s.SurfaceFlag = 1;
    s.Latitude = 48.857 * kDegree;
    s.Longitude = 2.352 * kDegree;
    s.Height = 0;
    Sky->ZoomRadius = kRadius;
    VestraSetTimeTrackingStep(0.2);
    VestraStartTimeTracking(1);
    for (int projection : {1, 2}) {
        Sky->View.Projection = Sky->View.PreviousProjection = static_cast<uint8_t>(projection);
        Sky->LockedObjectType = 0;
        Sky->LockedObjectNumber = 3;
        double last[2] = {0, 0};
        for (int frame = 0; frame < 4; ++frame) {
            VestraCreateRaster(nullptr, dc_, &frame_, nullptr);
            const double now[2] = {projection == 1 ? Sky->CentreAzimuth : Sky->CentreRA,
                                   projection == 1 ? Sky->CentreAltitude : Sky->CentreDec};
            if (frame > 0) {
                EXPECT_GT(std::fabs(now[0] - last[0]) + std::fabs(now[1] - last[1]), 1e-4) << frame;
            }
            last[0] = now[0];
            last[1] = now[1];
            // The view's centre is where ERFA puts Mars.
            const double ut = s.JDDay + s.JDFraction, tt = ut + ET_UT(s.JDDay, s.JDFraction) / 86400.0;
            double u[3], ra, dec;
            ErfaApparent(4, tt, ErfaObserver(Observer::Surface, tt, ut, s.Latitude, s.Longitude, nullptr), u);
            eraC2s(u, &ra, &dec);
            EXPECT_NEAR(std::remainder(Sky->CentreRA - ra, 2 * M_PI) * std::cos(dec), 0, 3e-4) << projection;
            EXPECT_NEAR(Sky->CentreDec - dec, 0, 3e-4) << projection;
            const int32_t x = ScrPlnCrd[3].x;
            EXPECT_EQ(x, RasterContext.CentreX);
        }
    }
    // A lock that names no body follows nothing.
    Sky->LockedObjectNumber = 200;
    const double ra = Sky->CentreRA;
    VestraCreateRaster(nullptr, dc_, &frame_, nullptr);
    EXPECT_EQ(Sky->CentreRA, ra);
}

// An asteroid of a description file made here: the observer stands where the test's own Kepler
// solution of its elements puts it (1e-9 au), carried from the ecliptic of J2000 (the library's
// fixed rotation to the equator) to the ecliptic of the date by the astronomical library's
// precession and true obliquity; and within 2e-6 au (0.15") of the same through ERFA's
// (eraPmat76, eraObl80 with eraNut80), which differ from them by their truncations.
TEST_F(SolarFrames, ObserverAtAnAsteroidOfAFixtureFile) {
    const std::string folder = ::testing::TempDir() + "asteroid_fixture";
    std::filesystem::create_directories(folder + "/CATALOGS");
    // Ceres-like elements: M0, a, i, e, argument of perihelion, node, n; epoch JD 2460600.5.
    const float elements[7] = {1.6754f, 2.7675f, 0.18483f, 0.0785f, 1.28456f, 1.40150f, 0.0037368f};
    uint8_t record[164] = {};
    for (int k = 0; k < 7; ++k) {
        uint32_t bits;
        std::memcpy(&bits, &elements[k], 4);
        bits = __builtin_bswap32(bits);
        std::memcpy(record + 4 * k, &bits, 4);
    }
    const uint32_t epochDay = __builtin_bswap32(2460600u);
    const double half = 0.5;
    uint64_t fraction;
    std::memcpy(&fraction, &half, 8);
    fraction = __builtin_bswap64(fraction);
    std::memcpy(record + 28, &epochDay, 4);
    std::memcpy(record + 32, &fraction, 8);
    FILE* file = std::fopen((folder + "/CATALOGS/AST_DESC.DAT").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(record, 1, sizeof record, file);
    std::fclose(file);
    sky_host::TheHost().folders.insert(sky_host::TheHost().folders.begin(), folder);
    ASSERT_EQ(LoadObjectElements(2, 1), 1);

    ServerSettings& s = Sky->Server;
    s.JDDay = 2460691;
    s.JDFraction = 0.375;
    s.CentreType = 2;
    s.CentreObject = 1;
    Sky->View.Projection = Sky->View.PreviousProjection = 2;
    Sky->Flags.RedrawNeeded = 1;
    Vestra(nullptr, dc_, &frame_);

    const double tt = s.JDDay + s.JDFraction + ET_UT(s.JDDay, s.JDFraction) / 86400.0;
    const double M = elements[0] + elements[6] * (tt - 2460600.5), e = elements[3], a = elements[1];
    double E = M;
    for (int i = 0; i < 30; ++i) E -= (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
    const double xp = a * (std::cos(E) - e), yp = a * std::sqrt(1 - e * e) * std::sin(E);
    const double w = elements[4], node = elements[5], inc = elements[2];
    const double ecliptic[3] = {
        (std::cos(w) * std::cos(node) - std::sin(w) * std::sin(node) * std::cos(inc)) * xp +
            (-std::sin(w) * std::cos(node) - std::cos(w) * std::sin(node) * std::cos(inc)) * yp,
        (std::cos(w) * std::sin(node) + std::sin(w) * std::cos(node) * std::cos(inc)) * xp +
            (-std::sin(w) * std::sin(node) + std::cos(w) * std::cos(node) * std::cos(inc)) * yp,
        std::sin(w) * std::sin(inc) * xp + std::cos(w) * std::sin(inc) * yp};
    const double j2000[3] = {ecliptic[0], 0.917482131687 * ecliptic[1] - 0.397776995356 * ecliptic[2],
                             0.397776995356 * ecliptic[1] + 0.917482131687 * ecliptic[2]};
    double rp[3][3], date[3], dpsi, deps, re[3][3], erfa[3], in[3] = {j2000[0], j2000[1], j2000[2]};
    eraPmat76(tt, 0.0, rp);
    eraRxp(rp, in, date);
    eraNut80(tt, 0.0, &dpsi, &deps);
    eraIr(re);
    eraRx(eraObl80(tt, 0.0) + deps, re);
    eraRxp(re, date, erfa);
    const int32_t day = s.JDDay;
    const double f = tt - day;
    double P[9], N[9], mean, dEpsilon, dPsi, zeta, z, theta, Ecl[9], expected[3];
    precession(2451545, 0.0, day, f, P, &zeta, &z, &theta);
    nutation(day, f, N, &mean, &dEpsilon, &dPsi);
    EquatorToEcliptical(mean + dEpsilon, Ecl);
    for (int i = 0; i < 3; ++i) {
        const double d = P[3 * i] * j2000[0] + P[3 * i + 1] * j2000[1] + P[3 * i + 2] * j2000[2];
        date[i] = d;
    }
    for (int i = 0; i < 3; ++i) expected[i] = Ecl[3 * i] * date[0] + Ecl[3 * i + 1] * date[1] + Ecl[3 * i + 2] * date[2];
    double worst = 0, worstErfa = 0;
    for (int k = 0; k < 3; ++k) {
        const double o = s.ObserverVector[k];
        EXPECT_NEAR(o, expected[k], 1e-9) << k;
        EXPECT_NEAR(o, erfa[k], 2e-6) << k;
        worst = std::fmax(worst, std::fabs(o - expected[k]));
        worstErfa = std::fmax(worstErfa, std::fabs(o - erfa[k]));
    }
    std::printf("asteroid observer off by %.3g au (%.3g au from ERFA's frames)\n", worst, worstErfa);
    EXPECT_NEAR(s.Height, eraPm(expected), 1e-9);
    std::filesystem::remove_all(folder);
}

// The motion mode beside the Earth: the observer D from the planet on each mode's line, the
// planet where ERFA's geometric Earth is (heliocentric, true equator of date).
TEST_F(SolarFrames, MotionModesBesideTheEarth) {
    ServerSettings& s = Sky->Server;
    s.JDDay = 2460691;
    s.JDFraction = 0.375;
    SkyViewPart& v = Sky->View;
    v.MotionCentre = 3;
    Sky->ViewOffset = 1000;  // km
    float diameter;
    std::memcpy(&diameter, static_cast<const uint8_t*>(BodyInfo.Data) + 2 * 64 + 30, sizeof diameter);
    const double D = (diameter / 2.0 + 1000) / 149597870.66;
    const double tt = s.JDDay + s.JDFraction + ET_UT(s.JDDay, s.JDFraction) / 86400.0;
    for (int mode = 1; mode <= 6; ++mode) {
        v.MotionMode = static_cast<uint8_t>(mode);
        double scratch[9];
        InitTransformationMatrix(0, 0, scratch, &s);
        SetupMotionMode();
        EXPECT_EQ(s.CentreType, 5);
        EXPECT_EQ(s.CentreObject, 0);
        EXPECT_EQ(v.Projection, 2);
        // The planet seen from the Sun, by the same server settings.
        ServerSettings at = s;
        at.CentreType = 0;
        at.CentreObject = 11;
        at.HorizonOption0 = at.SurfaceFlag = at.HorizonOption4 = at.HorizonOption5 = at.HorizonOption6 = 0;
        at.HorizonOption2 = at.HorizonOption3 = 1;
        std::memset(at.ComputeFlags, 0, sizeof at.ComputeFlags);
        std::memset(at.BodyFlags2, 0, sizeof at.BodyFlags2);
        at.ComputeFlags[2] = at.BodyFlags2[2] = 1;
        static ServerResult table[46];
        planets_server_screen(at, table);
        double p[3], vel[3], e[9], P[3], o[3];
        std::memcpy(p, table[2].apparentVector, sizeof p);
        std::memcpy(vel, table[2].velocityVector, sizeof vel);
        std::memcpy(e, s.EquatorToEcliptic, sizeof e);
        std::memcpy(o, s.ObserverVector, sizeof o);
        for (int i = 0; i < 3; ++i) P[i] = e[i] * o[0] + e[3 + i] * o[1] + e[6 + i] * o[2];  // back to the equator
        double offset[3], line[3], pv[3];
        for (int k = 0; k < 3; ++k) offset[k] = P[k] - p[k];
        eraPxp(p, vel, pv);
        const double* axis = mode <= 2 ? p : mode <= 4 ? vel : pv;
        const double sign = mode % 2 ? 1.0 : -1.0;
        double length;
        eraPn(const_cast<double*>(axis), &length, line);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(offset[k], sign * D * line[k], 1e-12) << "mode " << mode << " " << k;
        // The Earth from the Sun: ERFA's heliocentric Earth at t - tau, in the true equator of date.
        double pvh[2][3], pvb[2][3], rnpb[3][3], earth[3];
        eraEpv00(tt, 0.0, pvh, pvb);
        eraPnm80(tt, 0.0, rnpb);
        eraRxp(rnpb, pvh[0], earth);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], earth[k], 5e-5) << "mode " << mode;
        if (mode == 1) std::printf("the Earth %.3g au from ERFA's\n", std::sqrt((p[0] - earth[0]) * (p[0] - earth[0]) + (p[1] - earth[1]) * (p[1] - earth[1]) + (p[2] - earth[2]) * (p[2] - earth[2])));
    }
}

TEST_F(SolarFrames, MotionModesBesideTheSunAndCentresThatNameNoBody) {
    ServerSettings& s = Sky->Server;
    SkyViewPart& v = Sky->View;
    double scratch[9];
    InitTransformationMatrix(0, 0, scratch, &s);
    v.MotionCentre = 11;
    float diameter;
    std::memcpy(&diameter, static_cast<const uint8_t*>(BodyInfo.Data) + 10 * 64 + 30, sizeof diameter);
    const double D = diameter / 2.0 / 149597870.66;
    auto observer = [&s](int k) { return s.ObserverVector[k]; };
    for (int mode = 1; mode <= 6; ++mode) {
        v.MotionMode = static_cast<uint8_t>(mode);
        SetupMotionMode();
        EXPECT_EQ(observer(0), 0) << mode;
        EXPECT_EQ(observer(1), 0) << mode;
        EXPECT_NEAR(observer(2), mode % 2 ? D : -D, 1e-15) << mode;
    }
    const double kept[3] = {0.5, 0.25, 0.125};
    for (uint8_t centre : {uint8_t(0), uint8_t(12), uint8_t(255)}) {
        std::memcpy(s.ObserverVector, kept, sizeof kept);
        s.CentreType = 0;
        s.CentreObject = 3;
        Sky->LockedObjectNumber = 0xFFFF;
        v.MotionCentre = centre;
        for (uint8_t mode : {uint8_t(1), uint8_t(7)}) {
            v.MotionMode = mode;
            SetupMotionMode();
            EXPECT_EQ(observer(0), 0.5) << int(centre);
            EXPECT_EQ(s.CentreType, 0) << int(centre);
            EXPECT_EQ(Sky->LockedObjectNumber, 0xFFFF) << int(centre);
        }
    }
}

// Mode 7 over the Earth while time runs: the point under the observer drifts west at the
// Earth's rotation (IAU: 360.9856235 degrees a day, 15.0411 degrees an hour), until the
// longitude is set; the height is the same after the frame.
TEST_F(SolarFrames, MotionMode7DriftsWithTheRotationAndJumpsWhenSet) {
    ServerSettings& s = Sky->Server;
    s.JDDay = 2460691;
    s.JDFraction = 0.375;
    s.CentreType = 5;
    s.CentreObject = 0;
    s.Longitude = 0.5;
    s.Latitude = 0.3;
    s.Height = 0.25;
    SkyViewPart& v = Sky->View;
    v.MotionMode = 7;
    v.MotionCentre = 3;
    Sky->ViewOffset = 20000;
    VestraSetTimeTrackingStep(1.0 / 24);
    VestraStartTimeTracking(1);
    double longitudes[4];
    for (double& longitude : longitudes) {
        Vestra(nullptr, dc_, &frame_);
        EXPECT_EQ(double(s.Height), 0.25) << "the height is back";
        EXPECT_EQ(Sky->LockedObjectNumber, 2);
        longitude = s.Longitude;
    }
    const double rate = -360.9856235 / 24;
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(std::remainder((longitudes[k] - longitudes[k - 1]) / kDegree - rate, 360.0), 0, 0.01) << k;
    EXPECT_NEAR(s.Latitude, 0.3, 0.01);
    // Setting the longitude puts the observer above the new point at once.
    const double ra = Sky->CentreRA;
    s.Longitude = 1.2;
    Vestra(nullptr, dc_, &frame_);
    EXPECT_EQ(double(s.Longitude), 1.2);
    EXPECT_GT(std::fabs(std::remainder(Sky->CentreRA - ra, 2 * M_PI)), 0.5);
    Vestra(nullptr, dc_, &frame_);
    EXPECT_NEAR(std::remainder((s.Longitude - 1.2) / kDegree - rate, 360.0), 0, 0.01);
    // A change of the offset below 0.01 km is no change of place; 1 km is.
    double before = s.Longitude;
    Sky->ViewOffset += 0.005;
    Vestra(nullptr, dc_, &frame_);
    EXPECT_NEAR(std::remainder((s.Longitude - before) / kDegree - rate, 360.0), 0, 0.01);
    before = s.Longitude;
    Sky->ViewOffset += 1.0;
    Vestra(nullptr, dc_, &frame_);
    EXPECT_EQ(double(s.Longitude), before);
}

}  // namespace
