// The elements of a user-object record in the ecliptic and in the equator of an older equinox,
// turned to the equator of J2000 by the library, against the same elements turned here with
// ERFA (eraObl80, eraPmat76) from a circular orbit written in closed form.
#include <cmath>
#include <cstring>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/solar/user_object.h"
#include "sky/engine/frame_bodies.h"
#include "sky/tests/sky_fixture.h"
#include "sky/tests/station_record.h"

namespace {

using namespace sky;

class UserObjectFrames : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        ASSERT_EQ(Start(), 0);
    }
};

// A circular orbit of radius a about the Sun at the epoch: u = argument of latitude.
void Circular(double a, double i, double node, double u, double out[3]) {
    out[0] = a * (std::cos(u) * std::cos(node) - std::sin(u) * std::cos(i) * std::sin(node));
    out[1] = a * (std::cos(u) * std::sin(node) + std::sin(u) * std::cos(i) * std::cos(node));
    out[2] = a * std::sin(u) * std::sin(i);
}

TEST_F(UserObjectFrames, EclipticAndEquatorOfAnEquinoxToJ2000) {
    struct Case {
        int16_t frame;
        double equinox;
    };
    double worst = 0;
    for (const Case& c : {Case{0, 2433282.42345905}, Case{1, 2433282.42345905}, Case{0, 2451545.0},
                          Case{1, 2415020.31352}, Case{0, 2469807.5}}) {
        UserObjectRecord r{};
        r.ObjectType = 7;
        r.CentralBody = 11;
        r.Frame = c.frame;
        r.ElementType = 0;
        r.SixthKind = 1;
        r.DistanceUnit = 2;
        r.AngleUnit = 1;
        r.Equinox = c.equinox;
        r.Distance = 1.5;
        r.Inclination = 0.4;
        r.Node = 1.1;
        r.Pericentre = 0.3;
        r.Sixth = 0.9;
        r.EpochDay = 2451545;
        UserObjectStart s;
        ASSERT_TRUE(UserObjectElementsToState(r, &s));
        double frame[3], equator[3], j2000[3], rp[3][3];
        Circular(1.5, 0.4, 1.1, 0.3 + 0.9, frame);
        std::memcpy(equator, frame, sizeof frame);
        if (c.frame == 0) {
            double rx[3][3];
            eraIr(rx);
            eraRx(-eraObl80(c.equinox, 0.0), rx);
            eraRxp(rx, frame, equator);
        }
        eraPmat76(c.equinox, 0.0, rp);
        eraTrxp(rp, equator, j2000);
        const double angle = eraSepp(j2000, s.position);
        worst = std::max(worst, angle);
        EXPECT_LT(angle, 5e-5) << c.frame << " " << c.equinox;
        EXPECT_NEAR(eraPm(s.position), 1.5, 1e-12);
    }
    std::printf("elements' frames: worst %.3g rad\n", worst);
}

// The host's camera frame at the station: row 2 along its radius, row 1 along its orbit's
// normal, in the true equator of its instant (eraPnm80); with the edge view the centre of frame
// 3 lies on the Earth's limb, asin(R / r) from the nadir.
TEST_F(UserObjectFrames, TheCameraFrameRidesWithTheStation) {
    sky::UserObjectRecord record = sky_test::StationRecord(2460691, 0.375);
    ASSERT_EQ(VestraStartIntegration(&record), 1);
    win32::RECT frame{0, 0, 64, 48};
    SkyViewPart& v = Sky->View;
    v.ShowStars = 0;
    v.Projection = v.PreviousProjection = 2;
    v.CloseOrbitPlanet = 3;
    VestraSetCenterType(4);
    VestraSetTimeTrackingStep(60.0 / 86400);
    VestraStartTimeTracking(1);
    const auto& d = *static_cast<const IntegrationData*>(IntegrationRecord);
    double worstAxis = 0, worstLimb = 0;
    for (int f = 0; f < 30; ++f) {
        v.ReferenceFrame = static_cast<int8_t>(f % 2 ? 3 : 4);
        v.EdgeView = static_cast<uint16_t>(f % 2);
        Sky->CentreAltitude = 0.3;
        VestraCreateRaster(nullptr, dc_, &frame, nullptr);
        double npb[3][3], r[3], u[3], h[3];
        eraPnm80(d.targetDay, d.targetFraction, npb);
        double state[2][3] = {{d.state[0], d.state[1], d.state[2]}, {d.state[3], d.state[4], d.state[5]}};
        eraRxp(npb, state[0], r);
        eraRxp(npb, state[1], u);
        eraPxp(r, u, h);
        double b[9];
        std::memcpy(b, Sky->Server.RNBMatrix, sizeof b);  // the packed record's copy may lie unaligned
        double row1[3] = {b[3], b[4], b[5]}, row2[3] = {b[6], b[7], b[8]};
        worstAxis = std::max({worstAxis, eraSepp(row2, r), eraSepp(row1, h)});
        if (v.EdgeView) {
            double centre[3], nadir[3] = {-r[0], -r[1], -r[2]};
            eraS2c(Sky->CentreRA, Sky->CentreDec, centre);
            const double limb = std::asin(GetPlanetRadius(2) / 149597870.66 / eraPm(r));
            worstLimb = std::max(worstLimb, std::fabs(eraSepp(centre, nadir) - limb));
        }
    }
    EXPECT_LT(worstAxis, 5e-6);  // 1": the library's nutation series against the full IAU 1980 one
    EXPECT_LT(worstLimb, 1e-5);
    std::printf("camera frame: axes %.3g rad, limb %.3g rad\n", worstAxis, worstLimb);
}

// Elements in the planetographic frame of their central body, the Sun's own included: the
// closed-form orbit turned by that body's frame at the equinox and precessed with ERFA.
TEST_F(UserObjectFrames, ThePlanetographicFrameOfTheCentralBody) {
    for (int16_t body : {4, 11}) {
        UserObjectRecord r{};
        r.ObjectType = body == 11 ? 7 : 6;
        r.CentralBody = body;
        r.Frame = 2;
        r.SixthKind = 1;
        r.DistanceUnit = 2;
        r.AngleUnit = 1;
        r.Equinox = 2433282.5;
        r.Distance = body == 11 ? 1.5 : 7e-5;
        r.Inclination = 0.4;
        r.Node = 1.1;
        r.Pericentre = 0.3;
        r.Sixth = 0.9;
        r.EpochDay = 2451545;
        UserObjectStart s;
        ASSERT_TRUE(UserObjectElementsToState(r, &s)) << body;
        double orbit[3], equator[3], j2000[3], rp[3][3], B[9];
        Fract BF[9];
        Circular(r.Distance, 0.4, 1.1, 1.2, orbit);
        PlanetographicalToEquator(0, body, 2433282, 0.5, B, BF);
        for (int k = 0; k < 3; ++k) equator[k] = B[3 * k] * orbit[0] + B[3 * k + 1] * orbit[1] + B[3 * k + 2] * orbit[2];
        eraPmat76(2433282.5, 0.0, rp);
        eraTrxp(rp, equator, j2000);
        EXPECT_LT(eraSepp(j2000, s.position), 5e-5) << body;
        EXPECT_EQ(s.centralBody, body == 11 ? 0 : body);
    }
}

}  // namespace
