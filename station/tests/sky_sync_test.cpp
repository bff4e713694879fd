// The sky's view follows the 3D camera and carries the station's orbit: the record against its
// table written out byte by byte, the view settings against the camera's vectors worked out
// here, and the observer against a two-body orbit with the IERS value of the Earth's GM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <erfa.h>

#include "orbit_fixture.h"
#include "sky/engine/engine.h"
#include "sky/engine/view_matrices.h"
#include "sky/solar/user_object.h"

using namespace orbit_test;

namespace {

// The record as its table lays it out, little-endian.
struct RecordBytes {
    uint8_t b[290] = {};
    void U16(int at, uint16_t v) { std::memcpy(b + at, &v, 2); }
    void I32(int at, int32_t v) { std::memcpy(b + at, &v, 4); }
    void F64(int at, double v) { std::memcpy(b + at, &v, 8); }
};

RecordBytes StationTable(double radius, int32_t day, double fraction) {
    RecordBytes r;
    std::memcpy(r.b, "Space station", 14);
    r.U16(80, 6);
    r.U16(82, 1);
    r.U16(110, 1);
    const uint16_t codes[9] = {0, 0, 3, 1, 0, 1, 1, 1, 2};
    for (int i = 0; i < 9; ++i) r.U16(112 + 2 * i, codes[i]);
    r.F64(130, 2451545.0);
    r.F64(138, 2447892.5);
    r.F64(146, 2458850.0);
    r.F64(154, radius);
    r.F64(162, 0.0);
    r.F64(170, 0.7853981633974475);
    r.I32(202, day);
    r.F64(206, fraction);
    r.F64(232, 1.0);
    const uint16_t words[5] = {0, 3, 4, 4, 0};
    for (int i = 0; i < 5; ++i) r.U16(240 + 2 * i, words[i]);
    return r;
}

class SkySync : public OrbitWindow {
protected:
    void SetUp() override {
        OrbitWindow::SetUp();
        if (!StartSky()) GTEST_SKIP() << "no sky data in the build tree";
    }
    RwCamera* Camera() { return workView->camera; }
    // The camera turned by `degrees` about the unit axis, from the engine's starting pose.
    void Aim(double ax, double ay, double az, double degrees) {
        RwMatrix4d* m = RwCreateMatrix();
        RwRotateMatrix(m, static_cast<RwReal>(ax), static_cast<RwReal>(ay), static_cast<RwReal>(az),
                       static_cast<RwReal>(degrees), rwREPLACE);
        RwTransformCamera(Camera(), m, rwREPLACE);
        RwDestroyMatrix(m);
    }
};

TEST_F(SkySync, TheStationRecordByteForByte) {
    // The Earth's equatorial radius of the IAU (1976) system, 6378.140 km.
    ASSERT_NEAR(GetPlanetRadius(2), 6378.14, 0.01);
    for (double jd : {2460755.3958333, 2451545.0, 2460000.75}) {
        const station::UserObjectRecord record = station::StationOrbitRecord(jd);
        const RecordBytes expected =
            StationTable(GetPlanetRadius(2) + 800.0, static_cast<int32_t>(std::floor(jd)), jd - std::floor(jd));
        EXPECT_EQ(std::memcmp(&record, expected.b, 290), 0) << jd;
    }
}

void Unit(const RwV3d& v, double out[3]) {
    const double l = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    out[0] = v.x / l, out[1] = v.y / l, out[2] = v.z / l;
}

TEST_F(SkySync, TheViewFollowsTheCamera) {
    struct Case {
        const char* what;
        double ax, ay, az, degrees;
    };
    const Case cases[] = {
        {"turned about a slanted axis", 0.3, -0.5, 0.8, 37.0},
        {"about x", 1, 0, 0, 120.0},
        {"rolled about y", 0, 1, 0, -65.0},
        {"looking straight along z", 1, 0, 0, 90.0},
        {"looking straight down z", 1, 0, 0, -90.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Aim(k.ax, k.ay, k.az, k.degrees);
        RwV3d at, right, up;
        RwGetCameraLookAt(Camera(), &at);
        RwGetCameraLookRight(Camera(), &right);
        RwGetCameraLookUp(Camera(), &up);
        double D[3], R[3], U[3];
        Unit(at, D), Unit(right, R), Unit(up, U);
        station::SkySync(Camera());
        const SkyState& s = *sky::Sky;
        const double rho = std::hypot(D[0], D[1]);
        const bool onAxis = rho < 1e-6;
        const double azimuth = onAxis ? 0.0 : std::fmod(std::atan2(D[1], D[0]) + 2 * M_PI, 2 * M_PI);
        const double altitude = onAxis ? (D[2] > 0 ? M_PI / 2 : -M_PI / 2) : std::atan(D[2] / rho);
        EXPECT_NEAR(std::remainder(s.CentreAzimuth - azimuth, 2 * M_PI), 0.0, 1e-6) << +s.CentreAzimuth;  // either turn
        EXPECT_NEAR(+s.CentreAltitude, altitude, 1e-6);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(sky::CameraDirection[i], D[i], 1e-12);
        // East and north of the look-at direction; along z east has no length and the unit
        // vector's guard gives the pole, north then nothing.
        double E[3] = {D[1], -D[0], 0.0}, N[3];
        const double e = std::hypot(E[0], E[1]);
        if (e < 1e-13) {
            E[0] = E[1] = 0, E[2] = 1;
        } else {
            E[0] /= e, E[1] /= e;
        }
        N[0] = D[1] * E[2] - D[2] * E[1], N[1] = D[2] * E[0] - D[0] * E[2], N[2] = D[0] * E[1] - D[1] * E[0];
        const double c = R[0] * E[0] + R[1] * E[1] + R[2] * E[2], sn = R[0] * N[0] + R[1] * N[1] + R[2] * N[2];
        const double roll[9] = {c, sn, 0, -sn, c, 0, 0, 0, 1};
        double cm[9];
        std::memcpy(cm, s.CameraMatrix, sizeof cm);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(cm[i], roll[i], 1e-9) << i;
        const double ltm[9] = {R[0], U[0], -D[0], R[1], U[1], -D[1], R[2], U[2], -D[2]};
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(sky::CameraLTM[i], ltm[i], 1e-12) << i;
        EXPECT_EQ(+s.View.ReferenceFrame, 4);
        EXPECT_EQ(+s.Server.CentreType, 4);
        EXPECT_EQ(+s.View.CloseOrbitPlanet, 3);
        EXPECT_EQ(+s.View.ShowCloseOrbitView, 1);
        EXPECT_EQ(+s.View.ShowDeepSky, 0);
    }
}

// The record goes to the library on the first synchronisation of the run only: a second one,
// later in the sky's time, leaves the epoch and the sky's date where they were.
TEST_F(SkySync, TheStationIsRegisteredOncePerRun) {
    const double jd = VestraGetJD(1);
    station::SkySync(Camera());
    EXPECT_EQ(station::skySyncRegistered, 1);
    const sky::UserObjectRecord* kept = sky::CurrentUserObjectRecord();
    ASSERT_NE(kept, nullptr);
    const RecordBytes expected = StationTable(GetPlanetRadius(2) + 800.0, static_cast<int32_t>(jd), jd - std::floor(jd));
    EXPECT_EQ(std::memcmp(kept, expected.b, 290), 0);
    EXPECT_EQ(+sky::Sky->View.IntegrationRunning, 1);
    VestraSetJD(1, jd + 0.25);
    station::SkySync(Camera());
    EXPECT_EQ(std::memcmp(sky::CurrentUserObjectRecord(), expected.b, 290), 0);
    EXPECT_NEAR(VestraGetJD(1), jd + 0.25, 1e-9);
}

}  // namespace

namespace {

// The IERS Conventions (2010), table 1.1: GM of the Earth, km^3/s^2.
constexpr double kIersEarthGm = 398600.4418;
constexpr double kAuKm = 149597870.7;

class StationOrbit : public SkySync {
protected:
    // One frame of the sky into the camera raster, as the orbit view draws it.
    void Frame() {
        RwBeginCameraUpdate(workView->camera, window->hwnd);
        station::SkyDraw(window, *window, workView);
        RwEndCameraUpdate(workView->camera);
    }
    // The sky's observer less the Earth, km, in the equator of J2000: its ecliptic of date
    // turned with ERFA (the IAU 1980 mean obliquity, the IAU 1976 precession).
    void Observer(double out[3]) {
        const double jd = VestraGetJD(1);
        const int32_t day = static_cast<int32_t>(jd);
        double ecliptic[3], equator[3], j2000[3], rx[3][3], rp[3][3], earth[3], velocity[3];
        std::memcpy(ecliptic, sky::Sky->Server.ObserverVector, sizeof ecliptic);
        eraIr(rx);
        eraRx(-eraObl80(jd, 0.0), rx);
        eraRxp(rx, ecliptic, equator);
        eraPmat76(jd, 0.0, rp);
        eraTrxp(rp, equator, j2000);
        PlanetEphemeris(day, jd - day, 3, 2, earth, velocity);
        for (int k = 0; k < 3; ++k) out[k] = (j2000[k] - earth[k]) * kAuKm;
    }
};

// The circular orbit of the record: radius R + 800 km, inclined pi/4 to the equator of J2000,
// node and argument of latitude 0 at the epoch of the first synchronisation.
TEST_F(StationOrbit, TheObserverRidesATwoBodyOrbit) {
    VestraSetShowStars(0);  // the sky's drawing is not what is looked at here
    station::SkySync(workView->camera);
    const double epoch = VestraGetJD(1);
    const double a = GetPlanetRadius(2) + 800.0, n = std::sqrt(kIersEarthGm / (a * a * a));
    const double i = M_PI / 4;
    auto expected = [&](double seconds, double out[3]) {
        out[0] = a * std::cos(n * seconds);
        out[1] = a * std::sin(n * seconds) * std::cos(i);
        out[2] = a * std::sin(n * seconds) * std::sin(i);
    };
    double worst = 0;
    for (int s = 0; s <= 60; s += 2) {
        VestraSetJD(1, epoch + s / 86400.0);
        Frame();
        ASSERT_TRUE(station::SkyRunning());
        double seen[3], two[3];
        Observer(seen);
        expected(s, two);
        worst = std::max(worst, std::hypot(seen[0] - two[0], seen[1] - two[1], seen[2] - two[2]));
    }
    EXPECT_LT(worst, 0.1) << "km over the first minute";
    // A whole revolution in steps of a minute: the radius and the plane hold.
    const double period = 2 * M_PI / n;
    double previous[3], worstRadius = 0, worstInclination = 0;
    Observer(previous);
    for (double s = 120; s <= period + 60; s += 60) {
        VestraSetJD(1, epoch + s / 86400.0);
        Frame();
        double seen[3], h[3];
        Observer(seen);
        worstRadius = std::max(worstRadius, std::fabs(std::hypot(seen[0], seen[1], seen[2]) - a));
        h[0] = previous[1] * seen[2] - previous[2] * seen[1];
        h[1] = previous[2] * seen[0] - previous[0] * seen[2];
        h[2] = previous[0] * seen[1] - previous[1] * seen[0];
        worstInclination = std::max(worstInclination, std::fabs(std::acos(h[2] / std::hypot(h[0], h[1], h[2])) - i));
        std::memcpy(previous, seen, sizeof seen);
    }
    EXPECT_LT(worstRadius, 20.0) << "km";
    EXPECT_LT(worstInclination, 0.1 * M_PI / 180);
    std::printf("station: %.4f km over a minute; over a revolution radius %.3f km, inclination %.4f deg\n", worst,
                worstRadius, worstInclination * 180 / M_PI);
}

}  // namespace
