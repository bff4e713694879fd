// The exported view-state getters and setters, through the same objects as the library.
#include <cstring>

#include <gtest/gtest.h>

#include "sky/engine/frame_bodies.h"
#include "sky/tests/sky_fixture.h"

namespace {

// Drives the exported view setters on a started engine and checks what each call stores and
// whether it asks for a new frame. SetUp starts the library and keeps a pointer to the live state,
// so tests can clear the frame flags, plant starting values and read fields directly as well as
// through the getters. Flags stay raised until cleared, so a check on marking needs Clear() just
// before the call under test. Fields of the packed state are copied into locals or promoted with
// unary plus, because the gtest macros take their arguments by reference.
class ViewExports : public sky_test::SkyLibrary {
protected:
    // The base fixture must be set up before Start(). A failed ASSERT here makes gtest skip the
    // test body, so the tests can use sky_ without checking it for null.
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        sky_ = GetSkyDataPtr();
        ASSERT_NE(sky_, nullptr);
    }
    void Clear() { sky_->Flags.RedrawNeeded = sky_->Flags.RecomputeNeeded = 0; }
    // True only when both flags are raised. A false result therefore also covers the case where
    // just one of them is set.
    bool Marked() const { return sky_->Flags.RedrawNeeded == 1 && sky_->Flags.RecomputeNeeded == 1; }
    SkyState* sky_ = nullptr;
};

TEST_F(ViewExports, SettersStoreAndMark) {
    Clear();
    VestraSetRA(1.25);
    EXPECT_TRUE(Marked());
    EXPECT_EQ(VestraGetRA(), 1.25);
    Clear();
    VestraSetProjectionRF(-1);
    EXPECT_TRUE(Marked());
    EXPECT_EQ(VestraGetProjectionRF(), -1);  // sign-extended
    VestraSetCenterType(1);
    EXPECT_EQ(VestraGetCenterType(), 1);
    VestraSetObserverLatitude(-0.5);
    EXPECT_EQ(VestraGetObserverLatitude(), -0.5);
    Clear();
    const double m[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    VestraSetCameraMatrix(m);
    // The null call comes after a valid one, so the comparison below shows that null leaves the
    // stored matrix as it was. Neither call may mark the frame.
    VestraSetCameraMatrix(nullptr);
    EXPECT_FALSE(Marked());
    double camera[9];
    std::memcpy(camera, sky_->CameraMatrix, sizeof camera);
    EXPECT_EQ(std::memcmp(camera, m, sizeof m), 0);
    // Nothing is asserted here: the test passes if the getter returns normally when given a null
    // destination.
    VestraGetStarMtr(nullptr);
}

TEST_F(ViewExports, ShowStarsLeavesTheSubsetAlone) {
    // Starts from a known zero, so a setter that also wrote the subset would show up below.
    sky_->View.StarSubset = 0;
    // The record is packed: its fields are read into locals before comparing.
    VestraSetShowStars(1);
    int shown = sky_->View.ShowStars, subset = sky_->View.StarSubset;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(subset, 0);
    // The switch is an unsigned 16-bit word, so -1 reads back as 65535 once widened to int.
    VestraSetShowStars(-1);
    shown = sky_->View.ShowStars;
    EXPECT_EQ(shown, 0xFFFF);
}

TEST_F(ViewExports, ZoomFactorInScreenWidths) {
    // With a width of 640 the radius is 2.75 * 640 = 1760, and the getter divides it back to 2.75.
    // The product is whole, so the integer radius loses nothing here.
    VestraSetZoomFactor(2.75);
    int32_t radius = sky_->ZoomRadius;
    EXPECT_EQ(radius, static_cast<int32_t>(2.75 * 640));
    EXPECT_DOUBLE_EQ(VestraGetZoomFactor(), static_cast<int32_t>(2.75 * 640) / 640.0);
    // 1e300 * 640 is far beyond int32_t, and converting such a double directly is undefined in
    // C++. The expected result is saturation at INT32_MAX.
    VestraSetZoomFactor(1e300);  // no clamp, but no undefined conversion either
    radius = sky_->ZoomRadius;
    EXPECT_EQ(radius, INT32_MAX);
}

TEST_F(ViewExports, WhichSettersMarkTheFrame) {
    // Only the first element of each array is set and the rest are zero, so a value found in slot
    // 0 can be traced to these inputs.
    const uint16_t flags46[46] = {1}, flags88[88] = {1}, planets[11] = {2};
    const double v[3] = {1e-5, 0.1, 0.2}, m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A lambda converts to a plain function pointer only if it captures nothing, so the input
    // arrays arrive as parameters, and each entry ignores those it doesn't need. The name
    // identifies the failing case in the output.
    struct Case {
        const char* name;
        void (*set)(const uint16_t*, const uint16_t*, const uint16_t*, const double*, const double*);
        bool marks;
    } cases[] = {
        {"SetJD", [](auto, auto, auto, auto, auto) { VestraSetJD(0, 2451545.25); }, true},
        {"StartTimeTracking", [](auto, auto, auto, auto, auto) { VestraStartTimeTracking(-2); }, true},
        {"StopTimeTracking", [](auto, auto, auto, auto, auto) { VestraStopTimeTracking(); }, false},
        {"SetTimeTrackingStep", [](auto, auto, auto, auto, auto) { VestraSetTimeTrackingStep(0.5); }, false},
        {"SetObjectCenteredTo", [](auto, auto, auto, auto, auto) { VestraSetObjectCenteredTo(4); }, true},
        {"SetObjectTypeCenteredTo", [](auto, auto, auto, auto, auto) { VestraSetObjectTypeCenteredTo(1); }, true},
        {"SetLockState", [](auto, auto, auto, auto, auto) { VestraSetLockState(1); }, true},
        {"ShowPlanetOrbits", [](auto f, auto, auto, auto, auto) { VestraShowPlanetOrbits(1, f); }, true},
        {"ShowUserObjectName", [](auto, auto, auto, auto, auto) { VestraShowUserObjectName(1); }, true},
        {"ShowUserObjectOrbit", [](auto, auto, auto, auto, auto) { VestraShowUserObjectOrbit(1); }, true},
        {"SetCloseOrbitPlanetNumber", [](auto, auto, auto, auto, auto) { VestraSetCloseOrbitPlanetNumber(3); }, false},
        {"ShowCloseOrbitView", [](auto, auto, auto, auto, auto) { VestraShowCloseOrbitView(1); }, false},
        {"SetEdgeView", [](auto, auto, auto, auto, auto) { VestraSetEdgeView(1); }, false},
        {"SetImage", [](auto, auto, auto, auto, auto) { VestraSetImage(44, 3); }, true},
        {"SetAtmosphere", [](auto, auto, auto, auto, auto) { VestraSetAtmosphere(1); }, true},
        {"SetLabels", [](auto, auto, auto, auto, auto) { VestraSetLabels(1, -1, -1, -1, -1); }, true},
        {"SetPlnGrid", [](auto, auto, auto, auto, auto) { VestraSetPlnGrid(1); }, true},
        {"SetEclipticGrid", [](auto, auto, auto, auto, auto) { VestraSetEclipticGrid(1); }, true},
        {"SetEcliptic", [](auto, auto, auto, auto, auto) { VestraSetEcliptic(0); }, true},
        {"SetEclipticAxes", [](auto, auto, auto, auto, auto) { VestraSetEclipticAxes(1); }, true},
        {"SetShowScales", [](auto, auto, auto, auto, auto) { VestraSetShowScales(1); }, true},
        {"SetShowPlanets", [](auto, auto, auto p, auto, auto) { VestraSetShowPlanets(p); }, true},
        {"SetShowDeepSky", [](auto, auto, auto, auto, auto) { VestraSetShowDeepSky(1); }, true},
        {"SetShowConstell", [](auto, auto c, auto, auto, auto) { VestraSetShowConstell(1, c, 1, 0, 2); }, true},
        {"SetEclipticPole", [](auto, auto, auto, auto, auto) { VestraSetEclipticPole(1); }, true},
        {"SetVernalEquinox", [](auto, auto, auto, auto, auto) { VestraSetVernalEquinox(1); }, true},
        {"SetCelestialPole", [](auto, auto, auto, auto, auto) { VestraSetCelestialPole(1); }, true},
        {"SetCelestialEquator", [](auto, auto, auto, auto, auto) { VestraSetCelestialEquator(0); }, true},
        {"SetMotionMode", [](auto, auto, auto, auto, auto) { VestraSetMotionMode(1); }, true},
        {"SetMotionCenter", [](auto, auto, auto, auto, auto) { VestraSetMotionCenter(4); }, true},
        {"SetOffset", [](auto, auto, auto, auto, auto) { VestraSetOffset(500.0); }, true},
        {"SetPPhase", [](auto, auto, auto, auto, auto) { VestraSetPPhase(1); }, true},
        {"SetRObs", [](auto, auto, auto, auto o, auto) { VestraSetRObs(o); }, false},
        {"SetShowAsteroids", [](auto, auto, auto, auto, auto) { VestraSetShowAsteroids(1); }, true},
        {"SetAsteroidsFilter", [](auto, auto, auto, auto, auto) { VestraSetAsteroidsFilter(1.5, 3.5, 0.25, 0.5); }, true},
        {"SetShowComets", [](auto, auto, auto, auto, auto) { VestraSetShowComets(1); }, true},
        {"SetCometsFilter", [](auto, auto, auto, auto, auto) { VestraSetCometsFilter(0.5, 5.0, 40000.0, 1000.0); }, true},
        {"ShowSkyGrid", [](auto, auto, auto, auto, auto) { VestraShowSkyGrid(1, 2, 1); }, true},
        {"ShowPlanetMoons", [](auto, auto, auto, auto, auto) { VestraShowPlanetMoons(5, 2, 1); }, false},
        {"SetCameraLTM", [](auto, auto, auto, auto, auto l) { VestraSetCameraLTM(l); }, false},
    };
    // The cases share one state and run in table order, and the checks after the loop read what
    // they left behind. Reordering or adding entries can change those results: StopTimeTracking,
    // for example, must follow StartTimeTracking for tracking to read as off.
    for (const Case& c : cases) {
        Clear();
        c.set(flags46, flags88, planets, v, m);
        EXPECT_EQ(Marked(), c.marks) << c.name;
        if (!c.marks) {
            // Marked() is also false when a single flag is up, so the redraw flag is checked
            // separately.
            EXPECT_EQ(+sky_->Flags.RedrawNeeded, 0) << c.name;
        }
    }
    // What they stored, read back through locals (the record is packed).
    const SkyViewPart& view = sky_->View;
    // A quarter day is exact in binary, so the date can be compared for equality after being split
    // into day and fraction.
    EXPECT_EQ(VestraGetJD(0), 2451545.25);
    int32_t day = sky_->Server.JDDay;
    EXPECT_EQ(day, 2451545);
    // Stopping clears the tracking state but keeps the multiplier from the earlier start, sign
    // included.
    int16_t multiplier = sky_->Flags.TrackingMultiplier;
    EXPECT_EQ(multiplier, -2);
    EXPECT_EQ(VestraIsTimeTracking(), 0);
    EXPECT_EQ(VestraGetTimeTrackingStep(), 0.5);
    EXPECT_EQ(VestraGetObjectCenteredTo(), 4);
    EXPECT_EQ(VestraGetObjectTypeCenteredTo(), 1);
    EXPECT_EQ(VestraGetCloseOrbitPlanetNumber(), 3);
    EXPECT_EQ(VestraGetEdgeView(), 1);
    EXPECT_EQ(+view.BodyImageLevel[44], 3);
    EXPECT_EQ(+view.BodyImageLevel[0], 2);  // the low byte of each switch word
    EXPECT_EQ(+view.AtmosphereSet, 1);
    EXPECT_EQ(+view.ShowConstellationFigures, 1);
    EXPECT_EQ(+view.ConstellationNameStyle, 2);
    EXPECT_EQ(VestraGetMotionMode(), 1);
    EXPECT_EQ(VestraGetMotionCenter(), 4);
    EXPECT_EQ(VestraGetOffset(), 500.0);
    EXPECT_EQ(+sky_->Options.TextureLevelCap, 13);
    EXPECT_EQ(VestraGetPPhase(), 1);
    double height = sky_->Server.Height, longitude = sky_->Server.Longitude, latitude = sky_->Server.Latitude;
    // The three values passed to VestraSetRObs are height, longitude and latitude, in that order.
    EXPECT_EQ(height, 1e-5);
    EXPECT_EQ(longitude, 0.1);
    EXPECT_EQ(latitude, 0.2);
    // DoubleToFixed and DoubleToFract: 16 and 30 fraction bits; the comets' limits are inverted.
    Fixed low = view.AsteroidRangeLow, inverseHigh = view.CometInverseHigh, inverseLow = view.CometInverseLow;
    Fract ecc = view.AsteroidEccHigh;
    // 1.5 * 65536 = 98304, which is 0x18000. The eccentricity has 30 fraction bits instead, so 0.5
    // becomes 0x20000000.
    EXPECT_EQ(low, 0x18000);
    EXPECT_EQ(ecc, 0x20000000);
    // Inverting swaps the order of size: the limit of 40000 gives 0.25, or 0x4000, while the
    // smaller limit of 1000 gives 10.
    EXPECT_EQ(inverseHigh, 0x4000);   // 10000 / 40000
    EXPECT_EQ(inverseLow, 10 << 16);  // 10000 / 1000
    EXPECT_EQ(+view.SkyGridDensity, 2);
}

TEST_F(ViewExports, LabelsAndSwitchesWithTheirSideEffects) {
    VestraSetLabels(3, 1, 1, 1, 1);
    // -1 means "leave this label setting alone", so the values from the call above must survive in
    // the other four.
    VestraSetLabels(-1, 2, -1, -1, -1);  // only the planets' labels change
    int16_t s, p, sat, a, c;
    VestraGetLabels(&s, &p, &sat, &a, &c);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(p, 2);
    EXPECT_EQ(sat, 1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 1);
    // The planets' setting covers the first eleven entries, indexes 0 to 10. The remaining 35 keep
    // the satellites' value of 1.
    for (int i = 0; i < 46; ++i) EXPECT_EQ(+sky_->View.BodyLabel[i], i <= 10 ? 2 : 1) << i;

    // The marks start on here and off in the second half, so each half can detect a change.
    // Showing the grid turns them on, but hiding it doesn't turn them off.
    sky_->View.ShowReferenceMarks = 1;
    VestraSetEclipticGrid(0);  // hides the grid, leaves the reference marks on
    EXPECT_EQ(+sky_->View.ShowReferenceMarks, 1);
    EXPECT_EQ(+sky_->View.ShowEclipticGrid, 0);
    sky_->View.ShowReferenceMarks = 0;
    VestraSetEclipticGrid(1);
    EXPECT_EQ(+sky_->View.ShowReferenceMarks, 1);

    VestraSetShowDeepSky(-1);  // sign-extended into the switch and all twenty class words
    EXPECT_EQ(+sky_->View.ShowDeepSky, 0xFFFF);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(+sky_->View.DeepSkyClassShown[i], 0xFFFF) << i;

    // 0x102 doesn't fit in a byte: the level keeps 0x02 and drops the high byte.
    const uint16_t shown[11] = {0x102, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1};
    VestraSetShowPlanets(shown);
    EXPECT_EQ(+sky_->View.BodyImageLevel[0], 2);  // the low byte

    // Jupiter's sixteen satellites are bodies 14 to 29; the Earth's Moon is body 10.
    std::memset(sky_->View.BodyImageLevel, 0, sizeof sky_->View.BodyImageLevel);
    VestraShowPlanetMoons(5, 2, 1);
    // Bodies count from 1 and the array from 0, hence b - 1. Going through all 46 also proves that
    // the neighbours, bodies 13 and 30, stay at zero.
    for (int b = 1; b <= 46; ++b) EXPECT_EQ(+sky_->View.BodyImageLevel[b - 1], b >= 14 && b <= 29 ? 2 : 0) << b;
    // The satellite arrays begin at body 12, so body 14 is entry 2 and body 29 is entry 17. Entry
    // 18, for body 30, must stay untouched.
    EXPECT_EQ(+sky_->View.SatelliteImageLevel[14 - 12], 2);
    EXPECT_EQ(+sky_->View.SatelliteLabel[29 - 12], 1);
    EXPECT_EQ(+sky_->View.SatelliteLabel[30 - 12], 0);
    // The Moon, body 10, comes before the satellite arrays begin at body 12, so its result is read
    // from BodyImageLevel alone.
    VestraShowPlanetMoons(3, 1, 0);
    EXPECT_EQ(+sky_->View.BodyImageLevel[9], 1);
    EXPECT_EQ(+sky_->View.SatelliteLabelMode, 0);

    VestraStartTimeTracking(1);
    // Starting the tracking marks the frame, so the flags must be cleared before the stop can be
    // judged.
    Clear();
    VestraStopTimeTracking();
    EXPECT_EQ(+sky_->Flags.RedrawNeeded, 0);
    EXPECT_EQ(VestraIsTimeTracking(), 0);
}

TEST_F(ViewExports, DatesInEphemerisTime) {
    // Delta T at 2000 January 1 is 63.83 s (Astronomical Almanac 2000, K9).
    VestraSetJD(0, 2451545.0);
    // The first argument picks the time scale: 0 for the plain date, 1 for Ephemeris Time. The
    // difference is in days, and 86400 turns it into seconds.
    EXPECT_NEAR((VestraGetJD(1) - 2451545.0) * 86400.0, 63.83, 0.5);
    // Set in Ephemeris Time and read back in it: only the change of Delta T across the
    // correction remains.
    VestraSetJD(1, 2451545.0);
    // A double near 2451545 resolves about 0.00004 s, so a tolerance of 0.001 s leaves room for
    // rounding.
    EXPECT_NEAR((VestraGetJD(1) - 2451545.0) * 86400.0, 0.0, 1e-3);
    EXPECT_NEAR((2451545.0 - VestraGetJD(0)) * 86400.0, 63.83, 0.5);
    // Before the day's start the split keeps the fraction with the truncated day.
    VestraSetJD(0, -0.25);
    int32_t day = sky_->Server.JDDay;
    double fraction = sky_->Server.JDFraction;
    // Truncation goes toward zero, so -0.25 splits into day 0 and fraction -0.25. Rounding down
    // would give day -1 and 0.75.
    EXPECT_EQ(day, 0);
    EXPECT_EQ(fraction, -0.25);
}

TEST_F(ViewExports, TablesAndIndexedCopies) {
    char name[10] = "x";
    // Names are indexed from 0, so the Earth is 2 here, whereas VestraShowPlanetMoons takes 3 for
    // it.
    EXPECT_STREQ(GetPlanetName(2, name), "Earth");
    EXPECT_STREQ(GetPlanetName(10, name), "Sun");
    EXPECT_STREQ(GetPlanetName(46, name), "");  // outside the table: an empty name, no read past it
    EXPECT_STREQ(GetPlanetName(-1, name), "");
    // The export returns the table itself, not a copy.
    EXPECT_EQ(VestraGetPlanetsCoords(), sky::PlanetsCoords);
    auto* screen = static_cast<ScreenCoordRecord*>(GetScrPlnCrdPtr());
    screen[5].x = -7;
    screen[5].y = 300;
    // x sits in the low 32 bits and y in the high 32. The negative x checks that its sign bits
    // don't spill into y, and the cast to int32_t restores the sign.
    const uint64_t packed = VestraGetPlnScrCrd(5);
    EXPECT_EQ(static_cast<int32_t>(packed & 0xFFFFFFFF), -7);
    EXPECT_EQ(static_cast<int32_t>(packed >> 32), 300);
    EXPECT_EQ(VestraGetPlnScrCrd(66), 0u);
    sky::PlanetsCoords[65].bodyFrameMatrix[8] = 0.5;
    sky::PlanetsCoords[3].diskOrientation[1] = 0.25;
    double out[9] = {};
    VestraGetPlEqMtr(65, out);
    EXPECT_EQ(out[8], 0.5);
    // This export counts bodies from 1, so 4 reads entry 3, while VestraGetPlEqMtr uses the table
    // index directly.
    VestraGetPlanetOrientationMatrix(4, out);
    EXPECT_EQ(out[1], 0.25);
    // A marker value: it survives only if both out-of-range calls below leave the buffer alone.
    out[1] = 9;
    VestraGetPlanetOrientationMatrix(67, out);  // outside the table: nothing copied
    VestraGetPlEqMtr(-1, out);
    EXPECT_EQ(out[1], 9);
    VestraSetImage(46, 1);  // outside BodyImageLevel: ignored
    const int32_t radius = sky_->ZoomRadius;
    EXPECT_EQ(VestraGetLongR(), radius);
}

}  // namespace
