// The user object: the host's station record through its start, a period of frames against the
// circular orbit in closed form, the element conversions of the description record by the
// vis-viva relation, the chain of records in automatic mode, and the special-object list.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/solar/solar_system.h"
#include "sky/solar/user_object.h"
#include "sky/tests/description_files.h"
#include "sky/tests/sky_fixture.h"
#include "sky/tests/station_record.h"

namespace {

using namespace sky;
using sky_test::StationRecord;

// Runs the Vestra calls against a live library and compares the globals they leave behind (Sky,
// IntegrationRecord, the special-object slots, PlanetsCoords) with values worked out here. A test
// starts an object from a record, moves the clock by frames or by the tracking and integration
// calls, then reads the integration data, the view flags and the object's slot. Three fixtures
// share the set-up: one for a running object, one that adds a private folder of written files, and
// one for the slot list with no integration. Lengths are in au and times in days. Body numbers and
// record numbers count from one, while the planet tables and the list's object numbers count from
// zero.
constexpr double kAuKm = 149597870.66;
// A kilometre has 1000 metres, so this is about 6.68e-12 au. Multiplying by it states a tolerance
// in metres, and dividing by it turns a miss back into metres for the printout.
constexpr double kMetre = 1e-3 / kAuKm;  // au

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// The output must be a different array from both inputs, because out[0] is stored before a[0] and
// b[0] are read for the other two components.
void Cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Fixture for tests that run an object. The view is cut down to what they need, and every frame
// goes through frame_, so a test that changes the rectangle affects its later frames.
class UserObject : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        depth_ = 16;
        SkyLibrary::SetUp();
        // GTEST_SKIP returns from this function only. A derived SetUp carries on after it and has
        // to ask IsSkipped itself.
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT") || !sky_test::HaveFile("PLANDATA/INTPARAM.DAT"))
            GTEST_SKIP() << "no planetary theories or integrator parameters in the build tree";
        ASSERT_EQ(Start(0, frame_), 0);
        SkyViewPart& v = Sky->View;
        v.ShowStars = 0;
        v.ShowSatellites = 0;
        v.PlanetLabelMode = 0;
        v.Projection = v.PreviousProjection = 2;
        v.ReferenceFrame = 0;
        // The server's clock then counts universal time while the record's epoch is in dynamical
        // time. The start test therefore expects ET_UT seconds, divided by 86400, to be taken off
        // the fraction.
        Sky->Server.TimeIsET = 0;
    }
    // The global is an untyped pointer, meaningful here once a start has succeeded. Tests hold the
    // returned reference over many frames, so they rely on the block staying in place while the
    // object runs.
    IntegrationData& Integration() { return *static_cast<IntegrationData*>(IntegrationRecord); }
    void Frame() { VestraCreateRaster(nullptr, dc_, &frame_, nullptr); }
    win32::RECT frame_{0, 0, 64, 48};
};

TEST_F(UserObject, TheHostsStationStartsOnItsCircularOrbit) {
    const int32_t day = 2460691;
    const double fraction = 0.375;
    EXPECT_EQ(VestraGetIntegrationStep(), 0.0);
    UserObjectRecord record = StationRecord(day, fraction);
    ASSERT_EQ(VestraStartIntegration(&record), 1);
    const IntegrationData& d = Integration();
    // The planet tables are indexed one below the body number: the record's central body 3 is
    // entry 2 here. The record gives the distance from the centre in km, so the radius is added to
    // the height of 800 before the change to au.
    const double gm = GetPlanetGravity(2), a = (GetPlanetRadius(2) + 800.0) / kAuKm;
    const double* r = d.initialPosition;
    const double* v = d.initialVelocity;
    // The orbit radius is near 4.8e-5 au, and 1e-15 au is about 0.15 mm, so this leaves room for
    // rounding and little else.
    EXPECT_NEAR(Norm(r), a, 1e-15);
    EXPECT_NEAR(Norm(v), std::sqrt(gm / a), 1e-15);
    EXPECT_NEAR(r[0] * v[0] + r[1] * v[1] + r[2] * v[2], 0.0, 1e-20);
    double h[3];
    Cross(r, v, h);
    // The z component of the unit normal is the cosine of the inclination. The record's
    // inclination is written out as a decimal that differs from M_PI / 4 by less than 1e-15, well
    // inside the tolerance.
    EXPECT_NEAR(std::acos(h[2] / Norm(h)), M_PI / 4, 1e-12) << "the orbit's normal from the pole";
    UserObjectStart start;
    ASSERT_TRUE(UserObjectElementsToState(record, &start));
    // For a circular orbit this is a quarter of 1/n, where n is the mean motion. A period is 2 pi
    // / n, so the first step is about one twenty-fifth of a period, some four minutes for this
    // orbit.
    EXPECT_NEAR(start.step, 0.25 * std::pow(a, 1.5) / std::sqrt(gm), 1e-18) << "the first step";
    EXPECT_EQ(VestraGetIntegrationStep(), d.step);
    EXPECT_EQ(d.centralBody, 3);
    EXPECT_EQ(d.objectType, 6);
    EXPECT_EQ(Sky->Server.JDDay, day);
    EXPECT_NEAR(Sky->Server.JDFraction, fraction - ET_UT(day, fraction) / 86400.0, 1e-12);
    SkyViewPart& view = Sky->View;
    EXPECT_EQ(view.IntegrationRunning, 1);
    EXPECT_EQ(view.AutomaticMode, 0);
    EXPECT_EQ(view.UserObjectNumber, 1);
    uint16_t slot;
    // The list knows the object by its record number less one, so record 1 is looked up as 0. The
    // call also writes the slot index, which the next two checks need.
    ASSERT_EQ(FindSpecialObject(kUserObjectKind, 0, &slot), 1);
    EXPECT_STREQ(static_cast<const char*>(SpecialObjectSlots()[slot].Track.Data), "Space station");
    EXPECT_EQ(view.SpecialSlotLabel[slot], view.ShowUserObjectName);
}

// One period of frames 0.1 s apart, the observer riding with the station: its integrated place
// against a (cos u, sin u cos i, sin u sin i) with u = n t, about the Earth in the J2000 equator.
TEST_F(UserObject, APeriodOfFramesAtTheStation) {
    const int32_t day = 2460691;
    UserObjectRecord record = StationRecord(day, 0.375);
    ASSERT_EQ(VestraStartIntegration(&record), 1);
    const double gm = GetPlanetGravity(2), a = (GetPlanetRadius(2) + 800.0) / kAuKm;
    // n is in radians per day because the gravity constant is in au and days; the period therefore
    // comes out in days and can be divided by the tracking step.
    const double n = std::sqrt(gm / (a * a * a)), period = 2 * M_PI / n;
    VestraSetCenterType(4);
    VestraSetTimeTrackingStep(0.1 / 86400.0);
    VestraStartTimeTracking(1);
    // Read after the start has set the clock and before the first frame moves it, so later
    // differences count tracked time alone.
    const double t0 = Sky->Server.JDDay + Sky->Server.JDFraction;
    const IntegrationData& d = Integration();
    double worst = 0, worstSize = 0;
    // The cast drops the last part of a step and the added one covers it, so the run spans at
    // least a full period. With a period near 6050 s that is about 60,500 frames, of which about
    // 100 are drawn.
    const int frames = static_cast<int>(period / (0.1 / 86400.0)) + 1;
    for (int f = 1; f <= frames; ++f) {
        // Every frame integrates; every 600th is drawn whole (the debug build is slow).
        const bool drawn = f % 600 == 0 || f == frames;
        if (drawn) {
            Frame();
        } else {
            // The clock moves first and the integration then follows it. A target left one step
            // behind would be 1.2e-6 day out and fail the 1e-9 comparison with the clock below.
            AdvanceTrackingTime();
            StepUserObjectIntegration();
        }
        ASSERT_EQ(Sky->View.IntegrationRunning, 1) << f;
        // Days and fractions are subtracted separately to keep the digits. A whole Julian date in
        // one double is resolved to about 4.7e-10 day, or 40 microseconds, in which the station
        // moves about 0.3 m.
        const double t = (d.targetDay - day) + (d.targetFraction - 0.375);
        const double u = n * t, i = M_PI / 4;
        const double expected[3] = {a * std::cos(u), a * std::sin(u) * std::cos(i), a * std::sin(u) * std::sin(i)};
        double miss[3];
        for (int k = 0; k < 3; ++k) miss[k] = d.state[k] - expected[k];
        worst = std::max(worst, Norm(miss));
        // The clock's side is a difference of two whole Julian dates, each rounded to about
        // 4.7e-10 day, which is why the tolerance is no tighter than 1e-9.
        EXPECT_NEAR(t, (Sky->Server.JDDay + Sky->Server.JDFraction - t0), 1e-9);
        if (drawn) {
            EXPECT_EQ(Sky->Server.CentreType, 4);
            EXPECT_EQ(Sky->Server.CentreObject, 1);
            const ServerResult& earth = PlanetsCoords[2];
            // The Earth fills so much of the sky here that a small-angle formula would not do: R /
            // a is about 0.89, which gives a diameter near 125 degrees.
            worstSize = std::max(worstSize, std::fabs(earth.angularDiameter - 2 * std::asin(GetPlanetRadius(2) / kAuKm / a)));
            EXPECT_NEAR(earth.distance, a, 20 * kMetre) << f;
            ServerResult out;
            ASSERT_EQ(GetSpecialObjectData(0, &out), 1);
            uint16_t slot;
            ASSERT_EQ(FindSpecialObject(kUserObjectKind, 0, &slot), 1);
            // Special objects follow the other bodies in PlanetsCoords from entry 46, in slot
            // order. The comparison is by bytes, so the call has to hand back the whole result and
            // not just its main fields.
            EXPECT_EQ(std::memcmp(&out, &PlanetsCoords[46 + slot], sizeof out), 0);
        }
    }
    // The largest miss over all frames, undrawn ones included, is held to ten metres after a full
    // period, so an error that builds up along the orbit shows here.
    EXPECT_LT(worst, 10 * kMetre);
    EXPECT_LT(worstSize, 1e-5);
    RecordProperty("worst_metres", std::to_string(worst / kMetre));
    std::printf("station: worst %.3f m, Earth's size worst %.3g rad over %d frames\n", worst / kMetre, worstSize, frames);
}

// Seen from the Earth's centre the station is labelled by its name while the name switch is on.
TEST_F(UserObject, TheStationIsLabelledByItsName) {
    UserObjectRecord record = StationRecord(2460691, 0.375);
    ASSERT_EQ(VestraStartIntegration(&record), 1);
    ServerSettings& s = Sky->Server;
    s.CentreType = 0;
    s.CentreObject = 3;
    s.SurfaceFlag = 0;
    frame_ = {0, 0, 200, 150};
    // This first frame works out the station's place in the sky. Without it there would be no
    // right ascension and declination to aim the view at below.
    Frame();
    uint16_t slot;
    ASSERT_EQ(FindSpecialObject(kUserObjectKind, 0, &slot), 1);
    Sky->CentreRA = PlanetsCoords[46 + slot].rightAscension;
    Sky->CentreDec = PlanetsCoords[46 + slot].declination;
    static std::vector<std::string> texts;
    // The lambda captures nothing and can reach texts because that is static. Being static, texts
    // also keeps its contents between passes, so it is cleared at the top of each.
    static LabelObserver observer{[](const LabelRecord& r, int, int, int, int) { texts.emplace_back(r.Text); }, nullptr};
    for (uint16_t name : {1, 0}) {
        texts.clear();
        VestraShowUserObjectName(name);
        // The observer is attached for this one frame and taken off again at once, so that drawing
        // elsewhere does not go on adding to the list.
        LabelPlacements = &observer;
        Frame();
        LabelPlacements = nullptr;
        const bool labelled = std::find(texts.begin(), texts.end(), "Space station") != texts.end();
        EXPECT_EQ(labelled, name == 1) << name;
        // The view was aimed at the station, so its screen place is the centre column with the
        // name on or off: the switch must affect the label and not the object.
        EXPECT_EQ(ScrPlnCrd[46 + slot].x, RasterContext.CentreX) << "in the middle of the view";
    }
}

// ---- Element conversions ------------------------------------------------------------------

struct Elements {
    const char* what;
    // Receives a record that has not been filled, so each edit must begin by assigning a whole
    // station record, directly or through base, before it changes single fields.
    std::function<void(UserObjectRecord&)> edit;
    // A negative value means that the row checks just the central body, the type and the gravity
    // constant. In the row with mean anomaly 180 the distance is that of the far end of the orbit.
    double pericentre;   // |r| at the epoch, au
    double axis;         // from the vis-viva relation; 0 for a parabola (1/a = 0)
    int16_t central, objectType;
    double axisTolerance = 1e-9;  // relative
};

TEST_F(UserObject, ElementsToTheStartingState) {
    const double R = GetPlanetRadius(2) / kAuKm;
    // Turns the station into an object about the Sun, measured in au. The eccentricity and mean
    // anomaly stay 0, so a row that sets no sixth element starts at pericentre, and the
    // inclination of 45 degrees stays for the check on the normal.
    auto base = [](UserObjectRecord& r) {
        r = StationRecord(2451545, 0.0);
        r.CentralBody = 11;
        r.DistanceUnit = 2;
        r.ObjectType = 7;
    };
    // The element type says what Distance holds. Type 0 is the semi-major axis: -2 (1 - 1.5) gives
    // q = 1. Type 1 is q: 1 / (1 - 0.5) gives a = 2. Type 2 is the parameter p: 1.5 / (1 + 0.5)
    // gives q = 1, and 1.5 / (1 - 0.25) gives a = 2.
    const std::vector<Elements> table = {
        {"type 0, e 1.5, a -2 au: q 1 au", [&](UserObjectRecord& r) { base(r); r.Distance = -2; r.Eccentricity = 1.5; }, 1.0, -2.0, 0, 7},
        {"type 1, q 1 au, e 0.5: a 2 au", [&](UserObjectRecord& r) { base(r); r.ElementType = 1; r.Distance = 1; r.Eccentricity = 0.5; }, 1.0, 2.0, 0, 7},
        {"type 2, p 2 au, e 1: q 1 au", [&](UserObjectRecord& r) { base(r); r.ElementType = 2; r.Distance = 2; r.Eccentricity = 1; }, 1.0, 0.0, 0, 7},
        {"type 2, p 1.5 au, e 0.5: a 2 au", [&](UserObjectRecord& r) { base(r); r.ElementType = 2; r.Distance = 1.5; r.Eccentricity = 0.5; }, 1.0, 2.0, 0, 7},
        {"type 3 about the Earth, 400 and 800 km", [&](UserObjectRecord& r) {
             // For type 3 the Distance and Eccentricity fields are both heights above the surface,
             // of the near and far ends. The semi-major axis is the mean of the two distances from
             // the centre, hence R + 600 km.
             r = StationRecord(2451545, 0.0); r.ElementType = 3; r.Distance = 400; r.Eccentricity = 800; },
         R + 400 / kAuKm, R + 600 / kAuKm, 3, 6},
        {"km as au", [&](UserObjectRecord& r) { base(r); r.DistanceUnit = 1; r.Distance = 2 * kAuKm; r.Eccentricity = 0.25; },
         1.5, 2.0, 0, 7},
        {"degrees, mean anomaly 180", [&](UserObjectRecord& r) {
             // With the angle unit at 0 the inclination has to be given again as 45, since the
             // station's value is in radians. A mean anomaly of 180 degrees puts the object at the
             // far end: 2 (1 + 0.25) = 2.5 au.
             base(r); r.AngleUnit = 0; r.Distance = 2; r.Eccentricity = 0.25; r.Inclination = 45; r.Sixth = 180; },
         2.5, 2.0, 0, 7},
        {"time of perihelion one period back", [&](UserObjectRecord& r) {
             base(r); r.SixthKind = 0; r.Distance = 1; r.Eccentricity = 0.5;
             // With a sixth kind of 0 the field is a time of pericentre. For a = 1 au the period
             // is 2 pi / sqrt(gm), so one period after that time the object is at pericentre
             // again, at 1 (1 - 0.5) = 0.5 au.
             r.Sixth = 2451545.0 - 2 * M_PI / std::sqrt(GetPlanetGravity(10)); },
         0.5, 1.0, 0, 7},
        {"type 3 about the Sun: heights above its surface", [&](UserObjectRecord& r) {
             base(r); r.ElementType = 3; r.DistanceUnit = 1; r.Distance = 1e6; r.Eccentricity = 3e6; },
         (GetPlanetRadius(10) + 1e6) / kAuKm, (GetPlanetRadius(10) + 2e6) / kAuKm, 0, 7},
        {"near-parabolic about the Earth goes to the Sun", [&](UserObjectRecord& r) {
             // An eccentricity this close to 1 moves a type 6 object from the Earth to the Sun and
             // makes it type 7, which the expected 0 and 7 state.
             r = StationRecord(2451545, 0.0); r.Eccentricity = 0.99999; r.ElementType = 1; r.Distance = 7000; },
         -1, -1, 0, 7},
        {"unless its type is 8", [&](UserObjectRecord& r) {
             // Type 8 keeps the Earth as centre. Here 2 / r and v * v / gm agree to about one part
             // in 200,000, so their difference loses some five digits and the row needs the wider
             // tolerance.
             r = StationRecord(2451545, 0.0); r.ObjectType = 8; r.Eccentricity = 0.99999; r.ElementType = 1; r.Distance = 7000; },
         7000 / kAuKm, 7000 / kAuKm / (1 - 0.99999), 3, 8, 1e-6},  // 1/a from near-cancellation
    };
    for (const Elements& c : table) {
        UserObjectRecord r;
        c.edit(r);
        UserObjectStart s{};
        ASSERT_TRUE(UserObjectElementsToState(r, &s)) << c.what;
        EXPECT_EQ(s.centralBody, c.central) << c.what;
        EXPECT_EQ(s.objectType, c.objectType) << c.what;
        // A central body of 0 stands for the Sun, entry 10 of the table; other bodies are one
        // below their number. Equality is exact, so the start must carry the table's value
        // unchanged.
        EXPECT_EQ(s.gm, GetPlanetGravity(c.central ? c.central - 1 : 10)) << c.what;
        if (c.pericentre < 0) continue;
        const double rr = Norm(s.position), vv = Norm(s.velocity);
        EXPECT_NEAR(rr, c.pericentre, 1e-12 * c.pericentre) << c.what;
        // The inverse is used because it stays finite for every shape of orbit: negative for a
        // hyperbola and zero for a parabola, where the axis itself would be infinite.
        const double inverseAxis = 2 / rr - vv * vv / s.gm;
        if (c.axis) {
            // The product is 1 for either sign of the axis: in the hyperbolic row -0.5 times -2.
            EXPECT_NEAR(inverseAxis * c.axis, 1.0, c.axisTolerance) << c.what;
        } else {
            EXPECT_NEAR(inverseAxis * c.pericentre, 0.0, 1e-12) << c.what;
        }
        // The general form of the first step. On a circular orbit v = sqrt(gm / r), and it becomes
        // the 0.25 r^1.5 / sqrt(gm) of the start test.
        EXPECT_NEAR(s.step, 0.25 * vv * rr * rr / s.gm, 1e-12 * s.step) << c.what;
        double h[3];
        Cross(s.position, s.velocity, h);
        EXPECT_NEAR(std::acos(h[2] / Norm(h)), M_PI / 4, 1e-9) << c.what;
    }
}

// Records that describe no orbit start nothing and leave the date alone.
TEST_F(UserObject, UnusableRecordsStartNothing) {
    const std::vector<std::pair<const char*, std::function<void(UserObjectRecord&)>>> table = {
        {"a distance of 0", [](UserObjectRecord& r) { r.Distance = 0; }},
        {"a negative eccentricity", [](UserObjectRecord& r) { r.Eccentricity = -0.1; }},
        {"a distance that is not a number", [](UserObjectRecord& r) { r.Distance = std::nan(""); }},
        {"an infinite eccentricity", [](UserObjectRecord& r) { r.Eccentricity = INFINITY; }},
        {"a central body beyond the table", [](UserObjectRecord& r) { r.CentralBody = 12; }},
    };
    for (const auto& [what, edit] : table) {
        UserObjectRecord r = StationRecord(2451545, 0.0);
        edit(r);
        // A date well away from the record's epoch of 2451545, so a start that set the clock
        // before it refused the record would be seen.
        Sky->Server.JDDay = 2460000;
        Sky->Server.JDFraction = 0.5;
        EXPECT_EQ(VestraStartIntegration(&r), 0) << what;
        EXPECT_EQ(Sky->View.IntegrationRunning, 0) << what;
        EXPECT_EQ(Sky->Server.JDDay, 2460000) << what;
        EXPECT_EQ(Sky->Server.JDFraction, 0.5) << what;
        EXPECT_EQ(HasSpecialObject(kUserObjectKind, 0), 0) << what;
    }
}

TEST_F(UserObject, NoMemoryForTheRecord) {
    UserObjectRecord r = StationRecord(2451545, 0.0);
    ASSERT_EQ(VestraStartIntegration(&r), 1);
    ASSERT_EQ(HasSpecialObject(kUserObjectKind, 0), 1);
    // The counter is the number of allocations that still succeed: 0 makes the next one fail, 1
    // the one after it, and -1 turns the failures off. It is a global, so it goes back to -1
    // straight after the call under test.
    AllocationsUntilFailure = 0;
    EXPECT_EQ(VestraStartIntegration(&r), 0);
    AllocationsUntilFailure = -1;
    // The earlier object is released before memory for the new record is asked for, so a failure
    // leaves no object at all rather than the old one.
    EXPECT_EQ(CurrentUserObject.Handle, nullptr) << "the old record is gone";
    EXPECT_EQ(HasSpecialObject(kUserObjectKind, 0), 0);
}

TEST_F(UserObject, NoMemoryForTheSlotReports1005) {
    UserObjectRecord r = StationRecord(2451545, 0.0);
    // The record's copy, then the slot's.
    AllocationsUntilFailure = 1;
    // The start still answers 1: the object has its record, and what failed is its entry in the
    // list. The host learns of that through the error and not through the result.
    EXPECT_EQ(VestraStartIntegration(&r), 1);
    AllocationsUntilFailure = -1;
    ASSERT_FALSE(sky_host::TheHost().errors.empty());
    EXPECT_EQ(sky_host::TheHost().errors[0].first, 1005);
    EXPECT_EQ(HasSpecialObject(kUserObjectKind, 0), 0);
}

// The host disposes the library when it hears of the failure: nothing released is touched.
TEST_F(UserObject, NoMemoryForTheSlotWhileTheHostDisposes) {
    UserObjectRecord r = StationRecord(2451545, 0.0);
    // With this set, the library is gone by the time the start has to answer, so it returns 0
    // where the same failure in the test before returned 1.
    sky_host::TheHost().disposeOnError = true;
    AllocationsUntilFailure = 1;
    EXPECT_EQ(VestraStartIntegration(&r), 0);
    AllocationsUntilFailure = -1;
    EXPECT_EQ(VestraInitialised, 0);
    ASSERT_FALSE(sky_host::TheHost().errors.empty());
    EXPECT_EQ(sky_host::TheHost().errors[0].first, 1005);
}

TEST_F(UserObject, TheSettingsFileNameStaysInItsFolder) {
    // A name is taken as a plain file name of at most 12 characters. An empty one, or one with a
    // separator, a drive colon or a step to the parent folder, is refused with no path.
    const std::vector<std::pair<std::string, const char*>> table = {
        {"ORBIT.SET", "SPOBSETS\\WIN\\ORBIT.SET"},
        {"ABCDEFGH.SETX", "SPOBSETS\\WIN\\ABCDEFGH.SET"},  // 13 bytes without a zero: 12 taken
        {"", nullptr},
        {"..\\X.SET", nullptr},
        {"C:X.SET", nullptr},
        {"A/B.SET", nullptr},
        {"A\\B.SET", nullptr},
        {"..", nullptr},
    };
    for (const auto& [name, expected] : table) {
        char field[13] = {};
        // At most 13 bytes are copied, so a name of that length fills the field with no
        // terminating zero, and the call must stop by count.
        std::memcpy(field, name.data(), std::min<size_t>(13, name.size()));
        // The longest path is 13 characters of folder, 12 of name and the zero, 26 bytes in all.
        char path[32] = {};
        EXPECT_EQ(SettingsFilePath(field, path), expected != nullptr) << name;
        if (expected) {
            EXPECT_STREQ(path, expected) << name;
        }
    }
}

// ---- The special-object list ---------------------------------------------------------------

class SpecialObjectList : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        // A block of 290 bytes, the size of a user-object record, is made the current object so
        // that entries can be loaded with no integration running.
        ASSERT_TRUE(AllocBlock(&CurrentUserObject, 2, 290, 1));
        // Insertion is refused while this flag is 0, as the end of the edge-case test shows, so it
        // must be set before the first load.
        Sky->View.SpecialObjectsPresent = 1;
    }
    // Lists the orders by slot, with 0 for a free slot. The order is the age of an entry, 1 being
    // the oldest, and has nothing to do with the slot's place.
    std::vector<int> Orders() {
        std::vector<int> o;
        for (int s = 0; s < kSpecialSlots; ++s) o.push_back(SpecialObjectSlots()[s].Order);
        return o;
    }
    // Writes a slot directly, without the rules of insertion, so a test can set up gaps, foreign
    // kinds and chosen orders. The slot should be free, since its track block is allocated anew. A
    // failed ASSERT leaves this helper but not the test that called it.
    void Fill(int s, int16_t kind, int32_t number, int16_t order, uint16_t orbit) {
        SpecialObjectSlot& slot = SpecialObjectSlots()[s];
        slot.Kind = kind;
        slot.ObjectNumber = number;
        slot.Order = order;
        ASSERT_TRUE(AllocBlock(&slot.Track, 2, 164, 1));
        Sky->View.SpecialSlotOrbit[s] = orbit;
        Sky->View.SpecialSlotShown[s] = 1;
    }
};

TEST_F(SpecialObjectList, EdgeCases) {
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<int> orders;  // of slots 0, 1, 2, ...; the rest free
    };
    auto insert = [](int32_t n, int16_t expected) {
        return [n, expected] { EXPECT_EQ(LoadSpecialObjectTrack(kUserObjectKind, n), expected) << n; };
    };
    // The rows build on one another and must stay in this order. Object 0 enters slot 0 first and
    // is the oldest when the list is full at 20, so number 40 takes its slot with order 20 while
    // the other orders fall by one: slot 1 goes from 4 to 3, slot 2 from 2 to 1.
    const std::vector<Case> table = {
        {"first insertions", [&] { for (int n = 0; n < 4; ++n) insert(n, 1)(); }, {1, 2, 3, 4}},
        {"already present: nothing changes", insert(2, 1), {1, 2, 3, 4}},
        {"removing order 2 renumbers", [] { EXPECT_EQ(RemoveSpecialObject(kUserObjectKind, 1), 1); }, {1, 0, 2, 3}},
        {"removing what is not there", [] { EXPECT_EQ(RemoveSpecialObject(kUserObjectKind, 1), 0); }, {1, 0, 2, 3}},
        {"the first free slot, the largest order plus one", insert(7, 1), {1, 4, 2, 3}},
        {"full", [&] { for (int n = 10; n < 26; ++n) insert(n, 1)(); },
         {1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"the 21st evicts order 1", insert(40, 1),
         {20, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"other kinds are not inserted", [] { EXPECT_EQ(LoadSpecialObjectTrack(4, 1), 0); },
         {20, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
    };
    for (const Case& c : table) {
        c.act();
        std::vector<int> expected = c.orders;
        // A row gives just the leading slots; the padding demands that all the later ones are
        // free.
        expected.resize(kSpecialSlots, 0);
        EXPECT_EQ(Orders(), expected) << c.what;
    }
    EXPECT_EQ(HasSpecialObject(kUserObjectKind, 0), 0) << "evicted";
    uint16_t slot;
    ASSERT_EQ(FindSpecialObject(kUserObjectKind, 40, &slot), 1);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(Sky->View.SpecialSlotShown[0], 1);
    // Nothing is inserted while the list is not in use.
    RemoveSpecialObject(kUserObjectKind, 40);
    // Slot 0 has just been freed, so the refusal comes from the flag and not from a lack of room.
    Sky->View.SpecialObjectsPresent = 0;
    EXPECT_EQ(LoadSpecialObjectTrack(kUserObjectKind, 41), 0);
}

TEST_F(SpecialObjectList, WhatADropKeeps) {
    SkyViewPart& v = Sky->View;
    // An asteroid or comet track stays if the keep switch of its kind is on and its own orbit is
    // shown. User objects depend on the running integration instead, so slot 3 stays with its
    // orbit off.
    Fill(0, kAsteroidKind, 1, 1, 1);  // kept with the asteroid tracks
    Fill(1, kAsteroidKind, 2, 2, 0);  // its orbit is off
    Fill(2, kCometKind, 3, 3, 1);     // comet tracks off
    Fill(3, kUserObjectKind, 0, 4, 0);
    Fill(4, kUserObjectKind, 5, 5, 1);
    Fill(5, 9, 6, 6, 1);              // no such kind
    v.KeepAsteroidTracks = 1;
    v.KeepCometTracks = 0;
    v.IntegrationRunning = 1;
    DropUnkeptSpecialObjects();
    EXPECT_EQ(Orders(), (std::vector<int>{1, 0, 0, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "gaps stay";
    EXPECT_EQ(SpecialObjectSlots()[1].Track.Handle, nullptr);
    EXPECT_EQ(v.SpecialSlotShown[1], 0);
    EXPECT_EQ(v.SpecialObjectsPresent, 1);
    EXPECT_EQ(LoadSpecialObjectTrack(kUserObjectKind, 9), 1);
    // The new object goes into the first gap, slot 1, although entries remain after it. Its order
    // follows the largest one left, 5, and not the number of entries.
    EXPECT_EQ(SpecialObjectSlots()[1].Order, 6) << "after a gap, the largest order plus one";
    v.KeepAsteroidTracks = 0;
    v.IntegrationRunning = 0;
    // Refreshing the flags also drops what is no longer kept. With no reason left to keep an entry
    // the list empties, and the flag for its presence goes off with it.
    UpdateSpecialObjectFlags();
    EXPECT_EQ(Orders(), std::vector<int>(kSpecialSlots, 0));
    EXPECT_EQ(v.SpecialObjectsPresent, 0);
    v.ShowUserObjectOrbit = 1;
    v.ShowUserObjectName = 0;
    v.AsteroidLabels = v.CometLabels = 0;
    UpdateSpecialObjectFlags();
    // The list is empty at this point, so the orbit and label flags follow the display switches
    // and not the entries.
    EXPECT_EQ(v.SpecialObjectOrbits, 1);
    EXPECT_EQ(v.SpecialObjectLabels, 0);
}

TEST_F(SpecialObjectList, ClearingFreesEverySlot) {
    Fill(0, kAsteroidKind, 1, 1, 1);
    Fill(7, kUserObjectKind, 0, 2, 1);
    // These two flags would hold entries back in a drop. Clearing must free the slots in spite of
    // them and switch the flags off too.
    Sky->View.KeepCometTracks = Sky->View.IntegrationRunning = 1;
    ClearSpecialObjects();
    EXPECT_EQ(Orders(), std::vector<int>(kSpecialSlots, 0));
    EXPECT_EQ(SpecialObjectSlots()[7].Track.Handle, nullptr);
    EXPECT_EQ(Sky->View.KeepCometTracks + Sky->View.IntegrationRunning + Sky->View.SpecialObjectsPresent, 0);
}

TEST_F(SpecialObjectList, SpecialObjectDataOfTheUserObject) {
    Fill(3, kUserObjectKind, 4, 1, 1);
    PlanetsCoords[49].distance = 1.25;
    ServerResult out{};
    // A marker value: a refused request must leave the caller's result as it was.
    out.distance = -7;
    EXPECT_EQ(GetSpecialObjectData(-1, &out), 0);
    EXPECT_EQ(out.distance, -7);
    EXPECT_EQ(GetSpecialObjectData(4, nullptr), 0);
    // Slot 3 is in use, but by object 4. The search goes by object number, so 3 is not found,
    // while 4 gives the result for slot 3 at entry 46 + 3 = 49.
    EXPECT_EQ(GetSpecialObjectData(3, &out), 0);
    EXPECT_EQ(GetSpecialObjectData(4, &out), 1);
    EXPECT_EQ(std::memcmp(&out, &PlanetsCoords[49], sizeof out), 0);
}

// The shipped chain: records 2 to 4 of UOO_DESC.DAT, each naming its settings files.
TEST_F(UserObject, TheShippedChainForwards) {
    if (!sky_test::HaveFile("SPOBSETS/WIN/ORBIT2.SET")) GTEST_SKIP() << "no settings files beside the program";
    UserObjectRecord first;
    ASSERT_EQ(VestraLoadObjectData(4, 2, &first), 1);
    EXPECT_STREQ(first.Name, "Space station");
    ASSERT_EQ(VestraStartAutoIntegration(&first, 1), 1);
    // The kind-2 file runs the object and centres the view on it.
    EXPECT_EQ(Sky->View.IntegrationRunning, 1);
    EXPECT_EQ(Sky->View.ViewTagLoaded, 21u);
    // The unary plus makes a plain value of the field, because EXPECT_EQ takes its arguments by
    // reference and a packed field may not bind to one.
    EXPECT_EQ(+Sky->View.TrackingStep, Integration().step);
    VestraStartTimeTracking(1);
    std::vector<int> seen;
    std::vector<uint32_t> tags;
    // The bound ends the test if the object never stops; the later check on IntegrationRunning
    // then fails.
    for (int f = 0; f < 5000 && Sky->View.IntegrationRunning; ++f) {
        // Looked up again before each frame, since a frame may put the next record in place. The
        // tag is noted when a record is first seen, so it tells which view that record came with.
        const UserObjectRecord* r = CurrentUserObjectRecord();
        ASSERT_NE(r, nullptr);
        if (seen.empty() || seen.back() != r->Number) {
            seen.push_back(r->Number);
            tags.push_back(Sky->View.ViewTagLoaded);
        }
        Frame();
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(tags, (std::vector<uint32_t>{21, 31, 31})) << "record 4's file holds an object part only";
    EXPECT_STREQ(Sky->ObjectPartText, "ORBIT4.SET");
    EXPECT_EQ(Sky->View.IntegrationRunning, 0);
    EXPECT_EQ(Sky->Server.CentreType, 5);
}

// ---- Description files and the chain of records -------------------------------------------

class DescriptionFiles : public UserObject {
protected:
    void SetUp() override {
        UserObject::SetUp();
        // A skip in the base SetUp returns to this point, so without the test a folder would be
        // made for a test that will not run.
        if (IsSkipped()) return;
        folder_ = sky_test::MakeDataFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        auto& folders = sky_host::TheHost().folders;
        // Put ahead of the host's other folders, so that a search in order comes to the written
        // files first. The folder is named after the running test, which keeps tests apart.
        folders.insert(folders.begin(), folder_);
    }
    void TearDown() override {
        UserObject::TearDown();
        // The name is empty when SetUp stopped early, and there is then nothing to remove. The
        // base is torn down first, while the files still exist.
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    void Write(const std::string& name, const std::string& bytes) {
        sky_test::WriteFile(folder_ + "/CATALOGS/" + name, bytes);
    }
    // Records 2 to 4: one orbit about the Earth (a time of perigee shared by all three) in
    // spans of 0.01 day from the epoch of each.
    std::string Chain(int32_t day, double fraction, UserObjectRecord records[3]) {
        std::string file = sky_test::BigEndian(&records[0], sky_test::kUserObjectLayout);  // record 1 unused
        for (int k = 0; k < 3; ++k) {
            // From a fraction of 0.375 the spans are .375 to .385, .385 to .395 and .395 to .405,
            // so the end of one record is the start of the next.
            const double start = day + fraction + 0.01 * k;
            UserObjectRecord& r = records[k];
            r = StationRecord(static_cast<int32_t>(start), start - static_cast<int32_t>(start));
            r.Number = static_cast<int16_t>(2 + k);
            r.HasPrevious = k > 0;
            r.HasNext = k < 2;
            // A time of pericentre keeps the three records on one path. A mean anomaly counted
            // from each record's own epoch would put the object back at the same point of the
            // orbit at every change.
            r.SixthKind = 0;
            r.Eccentricity = 0.001;
            r.Sixth = day + fraction;
            r.ValidFrom = start;
            r.ValidTo = start + 0.01;
            std::snprintf(r.CentredSettings, sizeof r.CentredSettings, "C%d.SET", 2 + k);
            file += sky_test::BigEndian(&r, sky_test::kUserObjectLayout);
        }
        return file;
    }
    // Frames until the object stops; the record numbers seen, one entry for each change.
    std::vector<int> Run(int limit) {
        // Stopping at the limit looks the same in the result as the object's own stop, so callers
        // also check IntegrationRunning. The record is read before the frame, which may replace
        // it.
        std::vector<int> seen;
        for (int f = 0; f < limit && Sky->View.IntegrationRunning; ++f) {
            const UserObjectRecord* r = CurrentUserObjectRecord();
            if (r && (seen.empty() || seen.back() != r->Number)) seen.push_back(r->Number);
            Frame();
        }
        return seen;
    }
    std::string folder_;
};

TEST_F(DescriptionFiles, ObjectDataOfEachKindFromBigEndianRecords) {
    struct Case {
        int16_t kind;
        int size;
        const sky_test::Layout* layout;
    };
    for (const Case& c : {Case{2, 164, &sky_test::kAsteroidLayout}, Case{3, 222, &sky_test::kCometLayout},
                          Case{4, 290, &sky_test::kUserObjectLayout}}) {
        std::string native[2], file;
        for (int n = 0; n < 2; ++n) {
            native[n].resize(c.size);
            // The two records differ by 13 in each byte (modulo 251), so returning record 1 for
            // record 2 would be noticed, as would a field with its bytes in the wrong order.
            for (int i = 0; i < c.size; ++i) native[n][i] = static_cast<char>((i * 7 + n * 13 + c.kind) % 251);
            file += sky_test::BigEndian(native[n].data(), *c.layout);
        }
        Write(c.kind == 2 ? "AST_DESC.DAT" : c.kind == 3 ? "COM_DESC.DAT" : "UOO_DESC.DAT", file);
        // The buffer is longer than the largest record, 290 bytes, and holds a known byte
        // throughout, so a write past the end of the record shows.
        std::string out(300, '\x55');
        EXPECT_EQ(VestraLoadObjectData(c.kind, 2, out.data()), 1) << c.kind;
        EXPECT_EQ(out.substr(0, c.size), native[1]) << c.kind;
        EXPECT_EQ(out.substr(c.size), std::string(300 - c.size, '\x55')) << "nothing beyond the record";
        EXPECT_EQ(VestraLoadObjectData(c.kind, 3, out.data()), 0) << "beyond the file";
        EXPECT_EQ(VestraLoadObjectData(c.kind, 0, out.data()), 0);
        // Cuts the file ten bytes into record 2. A record that is only partly there must count as
        // absent.
        Write(c.kind == 2 ? "AST_DESC.DAT" : c.kind == 3 ? "COM_DESC.DAT" : "UOO_DESC.DAT", file.substr(0, c.size + 10));
        EXPECT_EQ(VestraLoadObjectData(c.kind, 2, out.data()), 0) << "a short record";
    }
    std::string out(300, '\0');
    EXPECT_EQ(VestraLoadObjectData(5, 1, out.data()), 0);
    EXPECT_EQ(VestraLoadObjectData(1, 1, out.data()), 0);
}

TEST_F(DescriptionFiles, ClosestCometApparition) {
    // Perihelion times of records 1 to 5; the sky's date 2460000.5.
    const std::vector<std::pair<int32_t, double>> perihelia = {
        {2459000, 0.5}, {2459990, 0.5}, {2460010, 0.5}, {2460100, 0.0}, {2460000, 0.25}};
    std::string file;
    for (const auto& [day, fraction] : perihelia) {
        std::string native(222, '\0');
        // A comet record with nothing but its perihelion time: the day at byte 28 and the fraction
        // at byte 32.
        std::memcpy(native.data() + 28, &day, 4);
        std::memcpy(native.data() + 32, &fraction, 8);
        file += sky_test::BigEndian(native.data(), sky_test::kCometLayout);
    }
    Write("COM_DESC.DAT", file);
    Sky->Server.JDDay = 2460000;
    Sky->Server.JDFraction = 0.5;
    // From the sky's date the five records lie 1000, 10, 10, 99.5 and 0.25 days away, and the
    // range includes both ends. The last row gives 4 although record 5 is nearer: a range that
    // runs past the file is not searched.
    const std::vector<std::tuple<uint16_t, uint16_t, uint16_t, const char*>> table = {
        {1, 4, 2, "10 days before and after: the lower record"},
        {1, 5, 5, "a quarter day"},
        {3, 4, 3, "the nearer of two"},
        {4, 4, 4, "one record"},
        {5, 4, 5, "an empty range gives the first"},
        {4, 7, 4, "beyond the file gives the first"},
    };
    for (const auto& [first, last, expected, what] : table) EXPECT_EQ(GetClosestCometByName(first, last), expected) << what;
}

TEST_F(DescriptionFiles, AutomaticModeFollowsTheChainForwards) {
    UserObjectRecord records[3];
    Write("UOO_DESC.DAT", Chain(2460691, 0.375, records));
    VestraSetUsOrb(1, 2);
    ASSERT_EQ(VestraStartAutoIntegration(&records[0], 1), 1);
    EXPECT_EQ(Sky->View.AutomaticMode, 1);
    VestraSetCenterType(4);
    Sky->LockedObjectType = 4;
    Sky->LockedObjectNumber = 0;  // not the centre's own number, which the frame releases
    VestraStartTimeTracking(1);
    const IntegrationData& d = Integration();
    double lastEnd = 0;
    int frames = 0;
    std::vector<int> seen;
    while (Sky->View.IntegrationRunning && frames < 2000) {
        const UserObjectRecord* r = CurrentUserObjectRecord();
        ASSERT_NE(r, nullptr);
        if (seen.empty() || seen.back() != r->Number) {
            seen.push_back(r->Number);
            // Copied while the record is still current, because the comparison is made after the
            // frame that moved on to the next one.
            lastEnd = r->ValidTo;
        }
        // Also taken before the frame, as the change of record is decided from the state that the
        // frame finds. With a step of 0.003 day, record 2, which ends at .385, may be left once
        // the target passes .382.
        const double before = d.targetDay + d.targetFraction + std::fabs(d.step);
        Frame();
        ++frames;
        const UserObjectRecord* now = CurrentUserObjectRecord();
        // Applies to a change of record within the chain. At the end of the chain the object stops
        // and there is no successor to compare.
        if (now && now->Number != seen.back() && Sky->View.IntegrationRunning) {
            EXPECT_GT(before, lastEnd) << "a record is left only once target + |step| passes its end";
        }
        if (Sky->View.IntegrationRunning) {
            EXPECT_EQ(Sky->Server.CentreType, 4);
            EXPECT_EQ(Sky->LockedObjectNumber, 0);
            // The list's number moves with the record, from 1 to 3 for records 2 to 4, while the
            // centre and the foreign lock stay as they were.
            EXPECT_EQ(HasSpecialObject(kUserObjectKind, CurrentUserObjectRecord()->Number - 1), 1);
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Sky->View.IntegrationRunning, 0);
    // The end of the chain undoes what depended on the object: the centre goes back to type 5, the
    // entry leaves the list, and the lock, untouched until now, is released.
    EXPECT_EQ(Sky->Server.CentreType, 5);
    EXPECT_EQ(Sky->Server.CentreObject, 0);
    EXPECT_EQ(HasSpecialObject(kUserObjectKind, 3), 0);
    EXPECT_EQ(Sky->LockedObjectNumber, 0xFFFF);
    EXPECT_EQ(Sky->LockedObjectType, 0);
}

TEST_F(DescriptionFiles, AutomaticModeFollowsTheChainBackwards) {
    UserObjectRecord records[3];
    Write("UOO_DESC.DAT", Chain(2460691, 0.375, records));
    VestraSetUsOrb(1, 4);
    ASSERT_EQ(VestraStartAutoIntegration(&records[2], 0), 1);
    // From the end of the last span.
    Sky->Server.JDFraction += 0.0099;
    VestraStartTimeTracking(-1);
    EXPECT_EQ(Run(2000), (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(Sky->View.IntegrationRunning, 0);
    EXPECT_EQ(HasSpecialObject(kUserObjectKind, 1), 0);
}

// The next record cut short: the current one stays whole, and the object stops as at the end.
TEST_F(DescriptionFiles, AShortNextRecordStopsTheObject) {
    UserObjectRecord records[3];
    const std::string chain = Chain(2460691, 0.375, records);
    // Records 1 and 2 are whole and 100 bytes of record 3 follow, so the chain promises a
    // successor that cannot be read.
    Write("UOO_DESC.DAT", chain.substr(0, 2 * 290 + 100));
    VestraSetUsOrb(1, 2);
    ASSERT_EQ(VestraStartAutoIntegration(&records[0], 1), 1);
    VestraStartTimeTracking(1);
    EXPECT_EQ(Run(2000), (std::vector<int>{2}));
    EXPECT_EQ(Sky->View.IntegrationRunning, 0);
    ASSERT_NE(CurrentUserObjectRecord(), nullptr);
    EXPECT_EQ(std::memcmp(CurrentUserObjectRecord(), &records[0], sizeof records[0]), 0);
}

// A kind-2 settings file that runs the user object: the object starts at its record's epoch,
// the view keeps the file's date, and the tracking step follows the record's factor.
TEST_F(DescriptionFiles, AnObjectSettingsFileKeepsItsDate) {
    UserObjectRecord station = StationRecord(2460691, 0.375);
    station.StepFactor = 3.0;
    std::snprintf(station.CentredSettings, sizeof station.CentredSettings, "ORBIT.SET");
    Write("UOO_DESC.DAT", sky_test::BigEndian(&station, sky_test::kUserObjectLayout));
    // The file: the present state with another date, the user object running as number 1.
    std::string object(1836, '\0'), view(1162, '\0');
    Sky->Server.CentreType = 5;
    Sky->Server.JDDay = 2455000;
    Sky->Server.JDFraction = 0.25;
    // The object part is the first 1812 bytes of the sky's state followed by the 24 bytes of
    // reduction scalars, 1836 in all.
    std::memcpy(object.data(), Sky, 1812);
    std::memcpy(object.data() + 1812, Sky->Server.ReductionScalars, 24);
    // The view part is edited in a copy, so the live view is not yet running anything when the
    // start is called.
    SkyViewPart v = Sky->View;
    v.IntegrationRunning = 1;
    v.UserObjectNumber = 1;
    v.ViewCentreType = 5;
    v.MotionMode = 0;
    std::memcpy(view.data(), &v, 461);
    // The file leaves out six bytes of the view in memory, 461 to 466: what lies from 467 on
    // follows directly after the first 461 bytes.
    std::memcpy(view.data() + 461, reinterpret_cast<const char*>(&v) + 467, 1162 - 461);
    std::string header(6, '\0');
    const uint16_t words[3] = {'Q' | ('N' << 8), 0x200, 2};
    // The header words are stored in the machine's own byte order, like the two parts after them
    // and unlike the big-endian description records.
    std::memcpy(header.data(), words, 6);
    std::filesystem::create_directories(folder_ + "/SPOBSETS/WIN");
    sky_test::WriteFile(folder_ + "/SPOBSETS/WIN/ORBIT.SET", header + object + view);
    // The clock now differs both from the file's date and from the record's epoch, so the checks
    // below can tell which of the three was taken.
    Sky->Server.JDDay = 2460000;
    ASSERT_EQ(VestraStartAutoIntegration(&station, 1), 1);
    EXPECT_EQ(Sky->Server.JDDay, 2455000);
    EXPECT_EQ(Sky->Server.JDFraction, 0.25);
    const IntegrationData& d = Integration();
    EXPECT_EQ(d.epochDay, 2460691);
    EXPECT_EQ(d.targetDay, 2460691);
    // The target still lies at the record's epoch, so the object is on its starting radius even
    // though the view shows another date.
    EXPECT_NEAR(Norm(d.state), (GetPlanetRadius(2) + 800.0) / kAuKm, 1e-12);
    EXPECT_EQ(+Sky->View.TrackingStep, 3.0 * d.step);
    EXPECT_EQ(Sky->View.AutomaticMode, 1);
    EXPECT_EQ(HasSpecialObject(kUserObjectKind, 0), 1);
}

}  // namespace
