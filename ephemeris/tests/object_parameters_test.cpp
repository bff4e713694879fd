// The information of identified objects: osculating elements of Mars and the Moon against
// elements computed here from eraPlan94's and eraMoon98's states (ecliptic of date through
// eraPmat76 and eraObl80, the DE440 gravitational parameters), Io's semi-major axis against
// its published 421,700 km, and which fields each kind writes.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"
#include "ephemeris/tests/shipped_data.h"

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr double kAuKm = 149597870.66;
// DE440 gravitational parameters, km^3/s^2, as au^3/day^2 of the library's au.
constexpr double ToAuDay(double km3s2) { return km3s2 * 86400.0 * 86400.0 / (kAuKm * kAuKm * kAuKm); }
constexpr double kSunGM = ToAuDay(132712440041.279419);
constexpr double kEarthGM = ToAuDay(398600.435507);

class Parameters : public fixtures::ShippedData {
  protected:
    void SetUp() override {
        ShippedData::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(load_GalSatcoefficients(), 1);
        AllocGalSatCoefficients();
        std::memset(static_cast<void*>(&fill_), 0x44, sizeof fill_);
    }

    // An observer on the Earth's surface at 48 N, 11 E.
    static IdentifiedObject Object(int16_t kind, int16_t body, double jd) {
        IdentifiedObject o{};
        o.kind = kind;
        o.surfaceFlag = 1;
        o.day = static_cast<int32_t>(std::floor(jd));
        o.fraction = jd - o.day;
        o.epochDay = 2451545;
        o.centreType = 0;
        o.centreObject = 3;
        o.bodyNumber = body;
        o.latitude = 48 * kDeg;
        o.longitude = 11 * kDeg;
        return o;
    }
    bool Kept(const void* field, size_t size) const {
        const auto* base = reinterpret_cast<const unsigned char*>(&got_);
        const auto* at = static_cast<const unsigned char*>(field);
        return std::memcmp(at, reinterpret_cast<const unsigned char*>(&fill_) + (at - base), size) == 0;
    }
    ObjectParameters fill_, got_;
};

// Elements of a state (au, au/day, one frame): a, e, i, node.
void Elements(const double r[3], const double v[3], double gm, double out[4]) {
    double h[3], ev[3];
    eraPxp(const_cast<double*>(r), const_cast<double*>(v), h);
    double vh[3];
    eraPxp(const_cast<double*>(v), h, vh);
    const double R = eraPm(const_cast<double*>(r)), V2 = eraPdp(const_cast<double*>(v), const_cast<double*>(v));
    for (int c = 0; c < 3; ++c) ev[c] = vh[c] / gm - r[c] / R;
    out[0] = 1 / (2 / R - V2 / gm);
    out[1] = eraPm(ev);
    out[2] = std::acos(h[2] / eraPm(h));
    out[3] = std::atan2(h[0], -h[1]);
}

// A J2000 equatorial state into the ecliptic of date (tt).
void ToEclipticOfDate(double tt, double pv[2][3]) {
    double P[3][3], R[3][3];
    eraPmat76(tt, 0.0, P);
    eraIr(R);
    eraRx(eraObl80(tt, 0.0), R);
    eraRxr(R, P, R);
    for (int k = 0; k < 2; ++k) eraRxp(R, pv[k], pv[k]);
}

double Degrees(const int16_t* dms) { return dms[0] + dms[1] / 60.0 + dms[2] / 3600.0; }

TEST_F(Parameters, OsculatingElementsOfMarsAndTheMoon) {
    for (double jd : {2451545.0, 2455000.5, 2459000.25, 2462000.75}) {
        const double tt = jd + ET_UT(static_cast<int32_t>(std::floor(jd)), jd - std::floor(jd)) / 86400.0;
        struct Case {
            int16_t body;
            double gm, aBound, eBound, angleBound;
        } cases[] = {{4, kSunGM, 1e-4, 1e-4, 0.005}, {10, kEarthGM, 2e-3, 2e-3, 0.05}};
        for (const Case& c : cases) {
            double pv[2][3];
            if (c.body == 4) {
                eraPlan94(tt, 0.0, 4, pv);
            } else {
                eraMoon98(tt, 0.0, pv);
            }
            ToEclipticOfDate(tt, pv);
            double expected[4];
            Elements(pv[0], pv[1], c.gm, expected);
            got_ = fill_;
            IDParams(Object(0, c.body, jd), nullptr, &got_);
            SCOPED_TRACE(c.body);
            EXPECT_NEAR(+got_.semiMajorAxis, expected[0], c.aBound * expected[0]);
            EXPECT_NEAR(+got_.eccentricity, expected[1], c.eBound);
            EXPECT_NEAR(Degrees(got_.inclinationDms), expected[2] / kDeg, c.angleBound);
            EXPECT_NEAR(std::remainder(Degrees(got_.nodeDms) - expected[3] / kDeg, 360.0), 0.0,
                        c.angleBound / std::sin(expected[2]));
            const double period = 2 * M_PI * std::sqrt(std::pow(expected[0], 3) / c.gm) / 365.25;
            EXPECT_NEAR(+got_.periodYears, period, 3 * c.aBound * period);
            // The Moon's phase only for the Moon; the Sun's twilight only for the Sun.
            EXPECT_EQ(Kept(&got_.moonPhase, 2), c.body != 10);
            EXPECT_TRUE(Kept(&got_.twilightEndTime, sizeof got_.twilightEndTime));
            EXPECT_FALSE(Kept(&got_.riseTime, sizeof got_.riseTime));
            EXPECT_FALSE(Kept(&got_.distance, sizeof +got_.distance));
        }
    }
}

// Io about Jupiter: the published semi-major axis, 421,700 km.
TEST_F(Parameters, IoAboutJupiter) {
    got_ = fill_;
    IDParams(Object(0, 14, 2459000.5), nullptr, &got_);
    EXPECT_NEAR(+got_.semiMajorAxis * kAuKm, 421700.0, 2000.0);
    EXPECT_LT(+got_.eccentricity, 0.01);
    EXPECT_NEAR(+got_.periodYears * 365.25, 1.769, 0.01);
}

// The Sun: no elements, the twilight times. A fixed object: azimuth, altitude and the day's
// events only. An asteroid: the minor-body server's figures, no elements. No observer on the
// Earth's surface: no events.
TEST_F(Parameters, WhatEachKindWrites) {
    const double jd = 2459000.5;
    got_ = fill_;
    IDParams(Object(0, 11, jd), nullptr, &got_);
    EXPECT_TRUE(Kept(&got_.semiMajorAxis, 8));
    EXPECT_TRUE(Kept(&got_.inclinationDms, 6));
    EXPECT_TRUE(Kept(&got_.periodYears, 8));
    EXPECT_FALSE(Kept(&got_.twilightStartTime, sizeof(DateTimeRecord)));
    EXPECT_NEAR(+got_.distance, 1.015, 0.01);  // early June
    EXPECT_EQ(+got_.risingCode, 0);

    // Kind 1 with a body number of 10 left over: no Moon phase.
    IdentifiedObject star = Object(1, 10, jd);
    star.rightAscension = 1.77;
    star.declination = -0.29;
    got_ = fill_;
    IDParams(star, nullptr, &got_);
    EXPECT_FALSE(Kept(&got_.azimuthDms, 6));
    EXPECT_FALSE(Kept(&got_.altitudeDms, 6));
    EXPECT_FALSE(Kept(&got_.transitTime, sizeof(DateTimeRecord)));
    EXPECT_EQ(+got_.risingCode, 0);
    EXPECT_TRUE(Kept(&got_.distance, 8));
    EXPECT_TRUE(Kept(&got_.magnitude, 8));
    EXPECT_TRUE(Kept(&got_.moonPhase, 2));
    EXPECT_TRUE(Kept(&got_.twilightStartTime, sizeof(DateTimeRecord)));

    OrbitalElements ceres{};
    ceres.meanAnomaly = static_cast<float>(334.327169897115 * kDeg);
    ceres.axis = 2.76661904465501f;
    ceres.inclination = static_cast<float>(10.5867951215337 * kDeg);
    ceres.eccentricity = 0.0786357569187553f;
    ceres.perihelion = static_cast<float>(73.5316252255716 * kDeg);
    ceres.node = static_cast<float>(80.2664361119415 * kDeg);
    ceres.meanMotion = 0.0037381558012215f;
    ceres.epochDay = 2459800;
    ceres.epochFraction = 0.5;
    ceres.number = 1;
    ceres.absoluteMagnitude = 3.33f;
    ceres.slope = 0.12f;
    ceres.diameter = 939.4f;
    got_ = fill_;
    IDParams(Object(2, 0, jd), &ceres, &got_);
    ServerSettings s{};
    s.JDDay = static_cast<int32_t>(jd);
    s.JDFraction = jd - s.JDDay;
    s.EpochDay = 2451545;
    s.CentreObject = 3;
    s.SurfaceFlag = 1;
    s.Latitude = 48 * kDeg;
    s.Longitude = 11 * kDeg;
    equator(3, s.Latitude, s.Longitude, 0.0, s.ObserverVector);
    s.HorizonOption0 = s.HorizonOption2 = s.HorizonOption3 = 1;
    double S[9];
    InitTransformationMatrix(0.0, 0.0, S, &s);
    ServerResult r{};
    asteroids_server(2, s, &ceres, &r);
    EXPECT_EQ(+got_.distance, +r.distance);
    EXPECT_EQ(+got_.magnitude, +r.magnitude);
    EXPECT_EQ(+got_.rightAscension, +r.rightAscension);
    EXPECT_TRUE(Kept(&got_.semiMajorAxis, 8));
    EXPECT_FALSE(Kept(&got_.riseTime, sizeof(DateTimeRecord)));

    // Missing data: nothing at all.
    got_ = fill_;
    IDParams(Object(2, 0, jd), nullptr, &got_);
    EXPECT_EQ(std::memcmp(&got_, &fill_, sizeof got_), 0);
    got_ = fill_;
    IDParams(Object(4, 0, jd), nullptr, &got_);
    EXPECT_EQ(std::memcmp(&got_, &fill_, sizeof got_), 0);

    // From the Earth's centre: the place, no events.
    IdentifiedObject centre = Object(0, 4, jd);
    centre.surfaceFlag = 0;
    got_ = fill_;
    IDParams(centre, nullptr, &got_);
    EXPECT_FALSE(Kept(&got_.distance, 8));
    EXPECT_TRUE(Kept(&got_.risingCode, 2));
    EXPECT_TRUE(Kept(&got_.riseTime, sizeof(DateTimeRecord)));
}

}  // namespace

namespace {

// The user object: the user-object server's figures, and its day's events from the Earth.
TEST_F(Parameters, UserObject) {
    IntegrationData* data = InitIntegration();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(InitDefaultIntegrationData(data), 1);
    const double gm = GetPlanetGravity(10);
    KeplerElements k{};
    k.axis = 1.3;
    k.e = 0.1;
    k.i = 0.4;
    k.node = 0.7;
    k.peri = 1.9;
    k.n = std::sqrt(gm / (k.axis * k.axis * k.axis));
    k.epochDay = 2459000;
    data->objectType = 6;
    data->centralBody = 11;
    data->epochDay = k.epochDay;
    data->targetDay = k.epochDay;
    data->targetFraction = 0.5;
    kepler(2, gm, k.epochDay, 0.0, k, data->initialPosition, data->initialVelocity);
    data->step = 1.0;
    data->startPending = 1;
    ASSERT_EQ(FillIntegrationData(data), 1);
    ASSERT_EQ(Integr(data), 1);

    IdentifiedObject o = Object(4, 0, 2459000.5);
    got_ = fill_;
    IDParams(o, data, &got_);
    ServerSettings s{};
    s.JDDay = o.day;
    s.JDFraction = o.fraction;
    s.EpochDay = 2451545;
    s.CentreObject = 3;
    s.SurfaceFlag = 1;
    s.Latitude = o.latitude;
    s.Longitude = o.longitude;
    s.HorizonOption0 = s.HorizonOption2 = s.HorizonOption3 = 1;
    double S[9];
    InitTransformationMatrix(0.0, 0.0, S, &s);
    ServerResult r;
    UserObjectServer(s, data, &r);
    EXPECT_NEAR(+got_.distance, +r.distance, 1e-12);
    EXPECT_NEAR(+got_.rightAscension, +r.rightAscension, 1e-12);
    EXPECT_EQ(+got_.magnitude, 0.0);
    EXPECT_TRUE(Kept(&got_.semiMajorAxis, 8));
    EXPECT_FALSE(Kept(&got_.risingCode, 2));
    EXPECT_FALSE(Kept(&got_.transitTime, sizeof(DateTimeRecord)));
    IntegrationShuts(data);
}

}  // namespace
