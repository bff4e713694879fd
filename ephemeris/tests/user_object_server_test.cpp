// The user-object server on an integrated station orbit against the Kepler solution of the
// same orbit, carried to the equator of the date by ERFA's precession, seen from the Earth's
// centre, from its surface, from the Sun and from the object itself.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

constexpr double kAuKm = 149597870.66;
constexpr int32_t kEpochDay = 2455197;  // 2010 January 1.5

double Norm(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void Apply(const double M[3][3], const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = M[i][0] * v[0] + M[i][1] * v[1] + M[i][2] * v[2];
}

// The settings' matrices are packed doubles: copy them out before use.
void Matrix(const double* packed, double M[3][3]) { std::memcpy(M, packed, 9 * sizeof(double)); }

class UserObject : public ::testing::Test {
  protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        ASSERT_EQ(load_coefficients(), 1);
        ASSERT_EQ(load_ET_UT(), 1);
        data_ = InitIntegration();
        ASSERT_NE(data_, nullptr);
        ASSERT_EQ(InitDefaultIntegrationData(data_), 1);
    }
    void TearDown() override {
        IntegrationShuts(data_);
        PlanetShuts();
    }

    // A 400 km orbit inclined 51.6 degrees about `centre`, integrated to `days` after the epoch;
    // the Kepler solution there into position and velocity.
    void Station(int16_t centre, double days, double position[3], double velocity[3]) {
        double gm = GetPlanetGravity(centre == 0 || centre == 11 ? 10 : centre - 1);
        KeplerElements k{};
        k.axis = centre == 3 ? (GetPlanetRadius(2) + 400.0) / kAuKm : 1.2;
        k.e = centre == 3 ? 0.001 : 0.1;
        k.i = 0.9006;
        k.node = 0.7;
        k.peri = 1.9;
        k.n = std::sqrt(gm / (k.axis * k.axis * k.axis));
        k.M0 = 0.4;
        k.epochDay = kEpochDay;
        data_->objectType = 6;
        data_->centralBody = centre;
        data_->epochDay = kEpochDay;
        data_->targetDay = kEpochDay;
        data_->targetFraction = days;
        kepler(2, gm, kEpochDay, 0.0, k, data_->initialPosition, data_->initialVelocity);
        double r = Norm(data_->initialPosition), v = Norm(data_->initialVelocity);
        data_->step = 0.25 * v * r * r / gm;
        data_->startPending = 1;
        ASSERT_EQ(FillIntegrationData(data_), 1);
        ASSERT_EQ(Integr(data_), 1);
        kepler(2, gm, kEpochDay, days, k, position, velocity);
    }

    static ServerSettings Settings(double days, int16_t type, int16_t object, int16_t surface) {
        ServerSettings s{};
        s.JDDay = kEpochDay;
        s.JDFraction = days;
        s.EpochDay = 2451545;
        s.CentreType = type;
        s.CentreObject = object;
        s.SurfaceFlag = surface;
        s.Latitude = 0.9;
        s.Longitude = 0.3;
        s.TimeIsET = 1;
        double S[9];
        InitTransformationMatrix(0.0, 0.0, S, &s);
        return s;
    }

    IntegrationData* data_ = nullptr;
};

TEST_F(UserObject, FromTheEarthsCentreIsTheKeplerOrbitOfTheDate) {
    const double days = 0.3;
    double k[3], kv[3];
    Station(3, days, k, kv);
    ServerSettings s = Settings(days, 0, 3, 0);
    ServerResult r;
    UserObjectServer(s, data_, &r);

    double P[3][3], kDate[3], vDate[3];
    eraPmat76(kEpochDay, days, P);
    Apply(P, k, kDate);
    Apply(P, kv, vDate);
    EXPECT_NEAR(r.distance, Norm(k), 1e-10);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.apparentVector[i], kDate[i], 1e-10) << i;
        EXPECT_NEAR(r.velocityVector[i], vDate[i], 1e-8) << i;
    }
    double ra, dec;
    eraC2s(kDate, &ra, &dec);
    EXPECT_NEAR(std::remainder(r.rightAscension - ra, 2 * M_PI), 0.0, 5e-6);
    EXPECT_NEAR(r.declination, dec, 5e-6);
    int hours = static_cast<int>(eraAnp(ra) / (2 * M_PI) * 24);
    EXPECT_EQ(+r.rightAscensionHms[0], hours);

    // In the ecliptic of the date (mean obliquity): relative to the Earth, and heliocentric
    // with the Earth's own heliocentric position added.
    double eps = eraObl80(kEpochDay, days), R[3][3], own[3];
    eraIr(R);
    eraRx(eps, R);
    Apply(R, kDate, own);
    double earth[3], ev[3], lon, lat, radius, planetocentric[3];
    int16_t status;
    planets(0, 0, 3, kEpochDay, days, &status, earth, ev, &lon, &lat, &radius, planetocentric);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.ownPosition[i], own[i], 1e-10) << i;
        EXPECT_NEAR(r.heliocentricPosition[i] - earth[i], r.ownPosition[i], 1e-15) << i;
        EXPECT_NEAR(r.observerPosition[i], earth[i], 1e-15) << i;
    }
    EXPECT_EQ(+r.magnitude, 0.0);
    EXPECT_EQ(+r.angularDiameter, 0.0);
}

// With the epoch option both vectors go back to the epoch (J2000 here: the integration frame);
// with the nutation option only the place is nutated.
TEST_F(UserObject, EpochAndNutationOptions) {
    const double days = 0.45;
    double k[3], kv[3];
    Station(3, days, k, kv);
    ServerSettings s = Settings(days, 0, 3, 0);
    s.HorizonOption4 = 1;
    double S[9];
    InitTransformationMatrix(0.0, 0.0, S, &s);
    ServerResult r;
    UserObjectServer(s, data_, &r);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.apparentVector[i], k[i], 1e-10) << i;
        EXPECT_NEAR(r.velocityVector[i], kv[i], 1e-8) << i;
    }
    s = Settings(days, 0, 3, 0);
    s.HorizonOption3 = 1;
    ServerResult plain, nutated;
    UserObjectServer(Settings(days, 0, 3, 0), data_, &plain);
    UserObjectServer(s, data_, &nutated);
    double N[3][3], before[3], expected[3];
    Matrix(s.NutationMatrix, N);
    std::memcpy(before, plain.apparentVector, sizeof before);
    Apply(N, before, expected);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(nutated.apparentVector[i], expected[i], 1e-12) << i;
        EXPECT_EQ(+nutated.velocityVector[i], +plain.velocityVector[i]) << i;
    }
}

// Universal time given: the server moves the instant by ET - UT, so the place is that of the
// ephemeris-time instant given as such.
TEST_F(UserObject, UniversalTimeIsMovedByDeltaT) {
    const double days = 0.2;
    double k[3], kv[3];
    Station(3, days, k, kv);
    double dt = ET_UT(kEpochDay, days) / 86400.0;
    ASSERT_GT(dt, 0.0);
    ServerSettings ut = Settings(days - dt, 0, 3, 0);
    ut.TimeIsET = 0;
    ServerResult a, b;
    UserObjectServer(ut, data_, &a);
    UserObjectServer(Settings(days, 0, 3, 0), data_, &b);
    EXPECT_NEAR(a.rightAscension, b.rightAscension, 1e-12);
    EXPECT_NEAR(a.declination, b.declination, 1e-12);
}

// From the surface: the vector from the observer, whose place on the Earth turns with the
// planetographic frame of the settings; an object placed straight above the observer (along
// the radius: the library's horizon takes the latitude as geocentric) stands at the zenith.
TEST_F(UserObject, FromTheSurface) {
    const double days = 0.3;
    double k[3], kv[3];
    Station(3, days, k, kv);
    ServerSettings s = Settings(days, 0, 3, 1);
    ServerResult r;
    UserObjectServer(s, data_, &r);
    double P[3][3], B[3][3], kDate[3], ground[3], observer[3];
    eraPmat76(kEpochDay, days, P);
    Apply(P, k, kDate);
    Matrix(s.PlanetographicToEquator, B);
    equator(3, s.Latitude, s.Longitude, 0.0, ground);
    Apply(B, ground, observer);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.apparentVector[i], kDate[i] - observer[i], 1e-10) << i;
    EXPECT_NEAR(r.distance, std::sqrt(std::pow(kDate[0] - observer[0], 2) + std::pow(kDate[1] - observer[1], 2) +
                                      std::pow(kDate[2] - observer[2], 2)),
                1e-10);

    // Straight up: the state is the point 400 km above the observer, back in J2000.
    double above[3], aboveDate[3], scale = 1 + 400.0 / (Norm(ground) * kAuKm);
    for (int i = 0; i < 3; ++i) above[i] = ground[i] * scale;
    Apply(B, above, aboveDate);
    double Pt[3][3];
    eraTr(P, Pt);
    Apply(Pt, aboveDate, data_->state);
    UserObjectServer(s, data_, &r);
    // Within the nutation (under 20"): the observer's place is turned by the apparent
    // sidereal frame but taken as of the mean equator, as the minor-body server takes it.
    EXPECT_GE(r.altitudeDms[0] * 3600 + r.altitudeDms[1] * 60 + r.altitudeDms[2], 90 * 3600 - 20);
    EXPECT_NEAR(r.distance * kAuKm, 400.0, 1e-6);
}

// Heliocentric states (centre 0 and 11 alike) seen from the Sun's centre, and the observer on
// the object itself.
TEST_F(UserObject, HeliocentricStatesAndTheObjectItself) {
    const double days = 3.0;
    double k[3], kv[3];
    Station(0, days, k, kv);
    double P[3][3], kDate[3];
    eraPmat76(kEpochDay, days, P);
    Apply(P, k, kDate);
    ServerResult r0, r11;
    UserObjectServer(Settings(days, 0, 11, 0), data_, &r0);
    data_->centralBody = 11;
    UserObjectServer(Settings(days, 0, 11, 0), data_, &r11);
    EXPECT_NEAR(r0.distance, Norm(k), 1e-10);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r0.apparentVector[i], kDate[i], 1e-10);
        EXPECT_EQ(+r0.heliocentricPosition[i], +r11.heliocentricPosition[i]);
        EXPECT_EQ(+r0.observerPosition[i], 0.0);
    }

    ServerResult self;
    std::memset(&self, 0x55, sizeof self);
    UserObjectServer(Settings(days, 4, 0, 0), data_, &self);
    EXPECT_EQ(+self.distance, 0.0);
    EXPECT_EQ(+self.rightAscension, 0.0);
    EXPECT_EQ(+self.declination, 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(+self.apparentVector[i], 0.0);
        EXPECT_EQ(+self.observerPosition[i], +self.heliocentricPosition[i]);
        EXPECT_EQ(+self.rightAscensionHms[i], 0);
        EXPECT_EQ(+self.azimuthDms[i], 0);
    }
    EXPECT_NE(+self.velocityVector[0], 0.0);
    EXPECT_EQ(+self.magnitude, 0.0);
    EXPECT_EQ(+self.phaseAngle, 0.0);
}

}  // namespace
