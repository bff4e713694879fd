// The server options of each projection and the observer that the body positions step sets
// before the position server runs.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "sky/engine/frame_bodies.h"
#include "sky/solar/solar_system.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

// The Earth's equatorial radius of about 6378 km becomes about 4.26e-5 au, so the 1e-10 au
// tolerance used below is some two parts in a million of it.
constexpr double kKilometresPerAu = 149597870.66;

// Selects the formula for the expected observer vector: a height above the flattened Earth, a
// plain distance from the centre along latitude and longitude, or the vector planted before the
// call.
enum class Expect { Surface, Spherical, Unchanged };

// The Earth-fixed place (au) of the point at a height (km) above the surface point of
// geocentric latitude and longitude, the height taken along the surface's normal; the Earth's
// equatorial radius and flattening as the physical data give them.
void AboveTheSurface(double latitude, double longitude, double heightKm, double out[3]) {
    const double a = GetPlanetRadius(2), f = GetPlanetOblateness(2);
    // The ellipsoid's distance from its centre at a geocentric latitude. At the equator the root
    // is 1 - f and r0 equals a; at a pole the root is 1 and r0 equals a(1 - f).
    const double r0 = a * (1 - f) / std::sqrt(1 - (2 * f - f * f) * std::cos(latitude) * std::cos(latitude));
    // Turns the geocentric latitude into the latitude of the surface normal. With a flattening
    // near 1/298, 0.8 becomes about 0.8034, which moves a point 299 km up by about 1 km, or 7e-9
    // au. That is well above the tolerance, so a height taken along the radius would fail.
    const double normal = std::atan(std::tan(latitude) / ((1 - f) * (1 - f)));
    out[0] = (r0 * std::cos(latitude) + heightKm * std::cos(normal)) * std::cos(longitude) / kKilometresPerAu;
    out[1] = (r0 * std::cos(latitude) + heightKm * std::cos(normal)) * std::sin(longitude) / kKilometresPerAu;
    out[2] = (r0 * std::sin(latitude) + heightKm * std::sin(normal)) / kKilometresPerAu;
}

class BodyPositions : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // library that did not start.
        ASSERT_EQ(Start(), 0);
    }
};

TEST_F(BodyPositions, OptionsByProjectionAndTheObserver) {
    struct Case {
        const char* what;
        uint8_t projection, motion;
        uint16_t planetOrbits, satelliteOrbits;
        // surfaceIn is what the field holds before the call, options[1] what it must hold
        // afterwards. The asteroid case goes in with 1 and must come out with 0.
        int16_t centreType, centreObject, surfaceIn;
        int16_t options[7];  // HorizonOption0, SurfaceFlag, HorizonOption2 to 6
        Expect observer;
        uint16_t redraw;
    } cases[] = {
        {"horizon on the Earth", 1, 0, 0, 0, 0, 3, 1, {1, 1, 1, 1, 0, 1, 0}, Expect::Surface, 0},
        // The equatorial view computes magnitudes as well (its dots are sized by them).
        {"equatorial on the Earth", 2, 0, 0, 0, 0, 3, 1, {1, 1, 1, 1, 0, 0, 0}, Expect::Surface, 0},
        {"equatorial in motion mode", 2, 1, 0, 0, 5, 0, 1, {1, 0, 0, 0, 0, 0, 0}, Expect::Unchanged, 1},
        {"Mercator", 3, 0, 0, 0, 0, 3, 0, {1, 0, 0, 0, 1, 0, 0}, Expect::Spherical, 0},
        {"Mercator with planet orbits", 3, 0, 1, 0, 0, 3, 1, {1, 1, 0, 0, 0, 0, 0}, Expect::Surface, 0},
        {"polar with satellite orbits", 4, 0, 0, 1, 0, 3, 0, {1, 0, 0, 0, 0, 0, 0}, Expect::Spherical, 0},
        {"horizon off the surface", 1, 0, 0, 0, 1, 3, 0, {1, 0, 1, 1, 0, 1, 0}, Expect::Spherical, 0},
        {"at an asteroid", 2, 0, 0, 0, 2, 5, 1, {1, 0, 1, 1, 0, 0, 0}, Expect::Spherical, 0},
        {"on no body", 2, 0, 0, 0, 0, 0, 1, {1, 0, 1, 1, 0, 0, 0}, Expect::Spherical, 0},
    };
    const double latitude = 0.8, longitude = 0.3, height = 2e-6;  // au: about 299 km
    // Far larger than any observer computed here (about 1e-6 to 5e-5 au), so a vector left
    // untouched by mistake fails the other cases.
    const double kept[3] = {0.1, 0.2, 0.3};
    for (const Case& c : cases) {
        ServerSettings& s = Sky->Server;
        SkyViewPart& v = Sky->View;
        v.Projection = c.projection;
        v.MotionMode = c.motion;
        v.ShowPlanetOrbits = c.planetOrbits;
        v.ShowSatelliteOrbits = c.satelliteOrbits;
        s.CentreType = c.centreType;
        s.CentreObject = c.centreObject;
        s.SurfaceFlag = c.surfaceIn;
        s.Latitude = latitude;
        s.Longitude = longitude;
        s.Height = height;
        std::memcpy(s.ObserverVector, kept, sizeof kept);
        Sky->Flags.RedrawNeeded = 0;
        // An impossible distance, replaced only if the step computes the Sun. The case itself
        // raises no compute flag for the Sun, only Jupiter's at index 4.
        PlanetsCoords[kSunIndex].distance = -1;
        s.ComputeFlags[4] = 1;
        // Outside the range checked below, so a magnitude that was not computed in this pass
        // cannot go unnoticed.
        PlanetsCoords[4].magnitude = 99;
        PrepareBodies();
        // Jupiter's visual magnitude lies between -2.9 and -1.6 from any of these places.
        EXPECT_GT(PlanetsCoords[4].magnitude, -3.0) << c.what;
        EXPECT_LT(PlanetsCoords[4].magnitude, -1.5) << c.what;
        const int16_t got[7] = {s.HorizonOption0, s.SurfaceFlag, s.HorizonOption2, s.HorizonOption3,
                                s.HorizonOption4, s.HorizonOption5, s.HorizonOption6};
        for (int k = 0; k < 7; ++k) EXPECT_EQ(got[k], c.options[k]) << c.what << ", option " << k;
        EXPECT_EQ(Sky->Flags.RedrawNeeded, c.redraw) << c.what;
        double expected[3];
        // The height is held in au but the helper takes kilometres: 2e-6 becomes about 299.2. The
        // spherical branch adds no planet radius and expects about (1.33e-6, 4.12e-7, 1.43e-6) au.
        if (c.observer == Expect::Surface) AboveTheSurface(latitude, longitude, height * kKilometresPerAu, expected);
        else if (c.observer == Expect::Spherical)
            for (int k = 0; k < 3; ++k)
                expected[k] = height * (k == 2 ? std::sin(latitude)
                                               : std::cos(latitude) * (k == 0 ? std::cos(longitude) : std::sin(longitude)));
        else std::memcpy(expected, kept, sizeof kept);
        for (int k = 0; k < 3; ++k) {
            const double o = s.ObserverVector[k];
            EXPECT_NEAR(o, expected[k], 1e-10) << c.what << ", component " << k;  // 15 m
        }
        EXPECT_GT(PlanetsCoords[kSunIndex].distance, 0) << c.what << ": the Sun is always served";
    }
}

TEST_F(BodyPositions, ACentreObjectThatNamesNoBodyFlagsNothing) {
    ServerSettings& s = Sky->Server;
    Sky->View.ShowPlanets = 0;
    s.CentreType = 0;
    s.SurfaceFlag = 0;
    // The values lie below, inside and beyond the 46 flags checked. With planets hidden and no
    // surface observer, the Sun's flag must be the only one set for each.
    for (int16_t centre : {int16_t(-3), int16_t(0), int16_t(12), int16_t(47), int16_t(300)}) {
        s.CentreObject = centre;
        Sky->Flags.RecomputeNeeded = 1;
        PrepareFrameBodies();
        for (int i = 0; i < 46; ++i) EXPECT_EQ(s.ComputeFlags[i], i == kSunIndex ? 1 : 0) << centre << " " << i;
    }
    // The Moon brings the Earth.
    s.CentreObject = 10;
    Sky->Flags.RecomputeNeeded = 1;
    PrepareFrameBodies();
    EXPECT_EQ(s.ComputeFlags[kMoonIndex], 1);
    // Planets are still hidden, and the loop above found this flag at 0 for the other centres, so
    // it is the Moon as centre that raises it.
    EXPECT_EQ(s.ComputeFlags[kEarthIndex], 1);
    EXPECT_EQ(s.BodyFlags2[kEarthIndex], 1);
}

}  // namespace
