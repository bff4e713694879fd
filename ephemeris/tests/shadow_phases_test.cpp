// Shadow test and disk geometry against hand-worked geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

constexpr double kAuKm = 149597870.66;

// The record is packed: read its fields through copies.
struct Shadowed {
    int16_t status;
    double umbra, penumbra, axis[3], offset[3];
};

Shadowed Unpack(const ShadowTest& r) {
    Shadowed s;
    s.status = r.status;
    std::memcpy(&s.umbra, &r.umbraRadius, sizeof s.umbra);
    std::memcpy(&s.penumbra, &r.penumbraRadius, sizeof s.penumbra);
    std::memcpy(s.axis, r.axis, sizeof s.axis);
    std::memcpy(s.offset, r.axisOffset, sizeof s.offset);
    return s;
}

class Shadow : public ::testing::Test {
  protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        Re = GetPlanetRadius(2);
        Rm = GetPlanetRadius(9);
        Rs = GetPlanetRadius(10);
    }
    void TearDown() override { PlanetShuts(); }
    double Re = 0, Rm = 0, Rs = 0;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The Earth at 1 au on the x axis (the ecliptic and equatorial x axes agree), the Moon
// behind it at 0.00257 au and sideways by a number of kilometres.
TEST_F(Shadow, EarthShadowOnTheMoon) {
    const double earth[3] = {1, 0, 0};
    const double behind = 0.00257;
    // Similar triangles: the umbral cone narrows from R_e by (R_s - R_e) per au behind the
    // Earth, the penumbral cone widens from R_e by (R_s + R_e) per au.
    const double umbra = Re - (Rs - Re) * behind, penumbra = Re + (Rs + Re) * behind;
    struct Case {
        double sideKm;
        int16_t status;
    } cases[] = {
        {0, 1},
        {umbra + Rm - 50, 1},  // the limb just inside the umbra
        {umbra + Rm + 50, 2},  // just outside it, inside the penumbra
        {penumbra + Rm - 50, 2},
        {penumbra + Rm + 50, 0},  // the nearest point just outside the penumbra
    };
    for (const Case& c : cases) {
        const double moon[3] = {1 + behind, 0, c.sideKm / kAuKm};
        ShadowTest r;
        std::memset(&r, 0, sizeof r);
        EXPECT_EQ(is_shadow(0, 3, 10, earth, moon, identity, &r), c.status) << c.sideKm;
        const Shadowed s = Unpack(r);
        EXPECT_EQ(s.status, c.status);
        // The lengths along the axis differ from 0.00257 au by under a kilometre.
        EXPECT_NEAR(s.umbra * Rm, umbra, 1.0) << c.sideKm;
        EXPECT_NEAR(s.penumbra * Rm, penumbra, 1.0) << c.sideKm;
    }
    // Published size of the umbra at the Moon's mean distance: about 2.7 lunar radii.
    EXPECT_NEAR(umbra / Rm, 2.7, 0.1);
}

TEST_F(Shadow, TargetNearerTheSunIsNeverShadowed) {
    const double earth[3] = {1, 0, 0}, moon[3] = {1 - 0.00257, 0, 0};
    ShadowTest r;
    EXPECT_EQ(is_shadow(1, 3, 10, earth, moon, identity, &r), 0);
    EXPECT_EQ(Unpack(r).status, 0);
}

TEST_F(Shadow, BeyondTheApexGivesTheAntumbra) {
    const double earth[3] = {1, 0, 0};
    const double apex = Rs / (Rs - Re);  // au from the Sun
    const double p = apex + 0.01;
    const double moon[3] = {p, 0, 0};
    ShadowTest r;
    EXPECT_EQ(is_shadow(0, 3, 10, earth, moon, identity, &r), 1);
    // The antumbral cone opens beyond the apex with the Sun's radius per apex distance.
    const Shadowed s = Unpack(r);
    EXPECT_NEAR(s.umbra, (p - apex - Rm / kAuKm) * Rs / (Rm * apex), 1e-9);
    EXPECT_GT(s.umbra, 0);
}

TEST_F(Shadow, AxisAndOffsetOnlyWithMode) {
    const double earth[3] = {1, 0, 0};
    const double side = 1000;  // km, along the ecliptic pole
    const double moon[3] = {1.00257, 0, side / kAuKm};
    ShadowTest r;
    const double sentinel[3] = {7, 7, 7};
    std::memcpy(r.axis, sentinel, sizeof sentinel);
    std::memcpy(r.axisOffset, sentinel, sizeof sentinel);
    ASSERT_EQ(is_shadow(0, 3, 10, earth, moon, identity, &r), 1);
    Shadowed s = Unpack(r);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.axis[i], 7);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.offset[i], 7);

    ASSERT_EQ(is_shadow(1, 3, 10, earth, moon, identity, &r), 1);
    s = Unpack(r);
    EXPECT_NEAR(s.axis[0], 1, 1e-12);
    EXPECT_NEAR(s.axis[1], 0, 1e-12);
    EXPECT_NEAR(s.axis[2], 0, 1e-12);
    // The axis passes 1000 km from the centre, across the axis from the target.
    double len = std::sqrt(s.offset[0] * s.offset[0] + s.offset[1] * s.offset[1] +
                           s.offset[2] * s.offset[2]);
    EXPECT_NEAR(len, side / Rm, 1e-6);
    EXPECT_NEAR(s.offset[0], 0, 1e-6);

    // A body-fixed frame turned a quarter turn about the equatorial z axis: the equatorial x
    // axis is the body's -y axis.
    const double quarter[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(is_shadow(1, 3, 10, earth, moon, quarter, &r), 1);
    s = Unpack(r);
    EXPECT_NEAR(s.axis[0], 0, 1e-12);
    EXPECT_NEAR(s.axis[1], -1, 1e-12);
}

// ---- phases --------------------------------------------------------------------------------

constexpr Fract kOne = 1073741823;
constexpr double kTol = 2e-6;

void ExpectMatrix(const double* got, const double* want, const char* what) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], kTol) << what << " element " << i;
}

TEST(Phases, BodyAtTheViewCentreGivesTheScreenFrame) {
    const Fract I[9] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
    const Fract centre[3] = {kOne, 0, 0};
    const double position[3] = {2.5, 0, 0};
    const Fract sun[3] = {0, kOne, 0};
    double orientation[9], sunIn[3];
    phases(4, 0, position, I, I, I, I, centre, 0, 0, 0, 0, sun, orientation, sunIn);
    // Looking along +x from inside the sky with the pole up, the right is -y and the
    // direction toward the observer is -x.
    const double want[9] = {0, 0, -1, -1, 0, 0, 0, 1, 0};
    ExpectMatrix(orientation, want, "screen frame");
    EXPECT_NEAR(sunIn[1], 1, kTol);
}

TEST(Phases, ViewCentreOnThePoleUsesFixedAxes) {
    const Fract I[9] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
    const Fract sun[3] = {0, 0, kOne};
    double orientation[9], sunIn[3];
    {
        const Fract centre[3] = {0, 0, kOne};
        const double position[3] = {0, 0, 1};
        phases(4, 0, position, I, I, I, I, centre, 0, 0, 0, 0, sun, orientation, sunIn);
        const double want[9] = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
        ExpectMatrix(orientation, want, "north pole");
    }
    {
        const Fract centre[3] = {0, 0, -kOne};
        const double position[3] = {0, 0, -1};
        phases(4, 0, position, I, I, I, I, centre, 0, 0, 0, 0, sun, orientation, sunIn);
        const double want[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        ExpectMatrix(orientation, want, "south pole");
    }
}

TEST(Phases, DiskFrameFacesTheObserverAndTheSunLeavesNoDirection) {
    const Fract I[9] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
    // The body-fixed frame: a quarter turn about the equatorial z axis (x_body = y_eq).
    const Fract T[9] = {0, kOne, 0, -kOne, 0, 0, 0, 0, kOne};
    const double position[3] = {0.3, 0.5, -0.2};
    const Fract sun[3] = {kOne, 0, 0};
    double orientation[9], sunIn[3];
    for (int16_t mode : {0, 1}) {
        const Fract centre[3] = {0, kOne, 0};
        phases(5, mode, position, I, I, T, I, centre, 0, 0, DoubleToFixed(0.4), DoubleToFixed(0.2),
               sun, orientation, sunIn);
        // Orthonormal columns; the third points from the body toward the observer.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double dot = 0;
                for (int k = 0; k < 3; ++k) dot += orientation[k * 3 + i] * orientation[k * 3 + j];
                EXPECT_NEAR(dot, i == j ? 1 : 0, 1e-5) << mode << " " << i << j;
            }
        const double l = std::sqrt(0.09 + 0.25 + 0.04);
        const double u[3] = {0.3 / l, 0.5 / l, -0.2 / l};
        const double toObserverInBody[3] = {-u[1], u[0], -u[2]};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(orientation[k * 3 + 2], toObserverInBody[k], 1e-5) << mode;
        EXPECT_NEAR(sunIn[0], 0, kTol);
        EXPECT_NEAR(sunIn[1], -1, kTol);
    }
    for (double& v : sunIn) v = 9;
    const Fract centre[3] = {0, kOne, 0};
    phases(11, 0, position, I, I, T, I, centre, 0, 0, 0, 0, sun, orientation, sunIn);
    for (double v : sunIn) EXPECT_EQ(v, 0.0);
}

}  // namespace
