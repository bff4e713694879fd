// Loaders of the data files on small synthetic big-endian fixtures.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"
#include "platform/win32/kernel.h"

namespace {

using fixtures::DeltaTFile;
using fixtures::KeplerFile;
using fixtures::NumberedPhysical;
using fixtures::PhysicalFile;

// The handler is a plain function with no context argument, so the reports land in this global,
// which SetUp empties before each test.
std::vector<std::pair<int16_t, int32_t>> gErrors;
void RecordError(int16_t code, int32_t detail) { gErrors.emplace_back(code, detail); }

class Loaders : public ::testing::Test {
protected:
    void SetUp() override {
        // The shut-down must come first because it also drops the open procedure; run after the
        // two setters, it would leave the loaders with nothing to open files with.
        PlanetShuts();
        gErrors.clear();
        fixtures::ServedFolder() = folder_.path();
        SetCheckOnHDProc(fixtures::OpenServed);
        SetErrorHandlerProc(RecordError);
    }
    void TearDown() override { PlanetShuts(); }
    // Putting the same name again replaces the fixture, which the tests that load several versions
    // of one file depend on.
    void Put(const std::string& name, const std::string& bytes) { folder_.Write("PLANDATA/" + name, bytes); }

    testing_support::TempFolder folder_;
};

TEST_F(Loaders, PhysicalDataLoadsAndEveryGetterReadsItsOwnArray) {
    // Each array holds its own range of numbers, such as 100 + i for periods and 1000 + i for
    // radii, so a getter reading a neighbouring array or a shifted index returns a visibly wrong
    // value.
    Put("PHYSDATA.DAT", PhysicalFile(NumberedPhysical()));
    Put("KEPLTABL.DAT", KeplerFile());
    ASSERT_EQ(load_planet_globals(), 1);
    EXPECT_EQ(GetPlanetPeriod(0), 100.0);
    EXPECT_EQ(GetPlanetPeriod(10), 110.0);
    EXPECT_EQ(GetPlanetOblateness(45), 0.046);
    EXPECT_EQ(GetPlanetRadius(10), 1010.0);  // the Sun: the eleventh radius
    EXPECT_EQ(GetPlanetRadius(45), 1045.0);
    EXPECT_EQ(GetPlanetAngularVelocity(3), 403.0);
    EXPECT_EQ(GetPlanetGravity(45), 46e-6);
    EXPECT_TRUE(gErrors.empty());
}

TEST_F(Loaders, GettersRefuseIndicesOutsideTheirTables) {
    Put("PHYSDATA.DAT", PhysicalFile(NumberedPhysical()));
    Put("KEPLTABL.DAT", KeplerFile());
    ASSERT_EQ(load_planet_globals(), 1);
    // Periods end at index 10 while radii end at 45, so 11 and 46 are each the first index past
    // their table. A refused index gives 0.0.
    EXPECT_EQ(GetPlanetPeriod(11), 0.0);
    EXPECT_EQ(GetPlanetRadius(46), 0.0);
    EXPECT_EQ(GetPlanetGravity(-1), 0.0);
}

TEST_F(Loaders, FilesOfTheWrongSizeAreRefused) {
    std::string physical = PhysicalFile(NumberedPhysical());
    struct Case {
        const char* what;
        std::string physical, kepler;
    };
    // The long case is a single byte too long, so a loader that merely checked for enough data
    // would fail here. In the last two cases the physical file is good and the Kepler table alone
    // causes the refusal.
    const Case cases[] = {
        {"short physical data", physical.substr(0, 1279), KeplerFile()},
        {"long physical data", physical + "x", KeplerFile()},
        {"short Kepler table", physical, KeplerFile().substr(0, 1500)},
        {"empty Kepler table", physical, ""},
    };
    for (const Case& c : cases) {
        Put("PHYSDATA.DAT", c.physical);
        Put("KEPLTABL.DAT", c.kepler);
        EXPECT_EQ(load_planet_globals(), 0) << c.what;
        // A refused pair leaves nothing behind: with a good physical file but a bad Kepler table,
        // radius 0 must read 0.0 and not the 1000 of the fixture.
        EXPECT_EQ(GetPlanetRadius(0), 0.0) << c.what;
    }
    EXPECT_TRUE(gErrors.empty());
}

TEST_F(Loaders, MissingFilesAreRefusedSilently) {
    EXPECT_EQ(load_planet_globals(), 0);
    EXPECT_EQ(load_coefficients(), 0);
    EXPECT_EQ(load_ET_UT(), 0);
    EXPECT_TRUE(gErrors.empty());
}

TEST_F(Loaders, NoCallbackMeansNoFileAndNoReport) {
    Put("PHYSDATA.DAT", PhysicalFile(NumberedPhysical()));
    Put("KEPLTABL.DAT", KeplerFile());
    // An empty table is valid and would load, so the 0 from load_ET_UT below can come only from
    // the absent callback.
    Put("BINETUT.DAT", "");
    SetCheckOnHDProc(nullptr);
    EXPECT_EQ(load_planet_globals(), 0);
    EXPECT_EQ(load_coefficients(), 0);
    EXPECT_EQ(load_ET_UT(), 0);
    EXPECT_TRUE(gErrors.empty());
}

TEST_F(Loaders, CoefficientsNeedTheirExactLength) {
    // Zero bytes are accepted as coefficients because the length decides: 16592 loads, one byte
    // fewer or eight more does not.
    Put("BINCOEF.DAT", std::string(16592, '\0'));
    EXPECT_EQ(load_coefficients(), 1);
    Put("BINCOEF.DAT", std::string(16591, '\0'));
    EXPECT_EQ(load_coefficients(), 0);
    Put("BINCOEF.DAT", std::string(16600, '\0'));
    EXPECT_EQ(load_coefficients(), 0);
}

// Expected value of the fallback, taking the date in one double where ET_UT takes day and
// fraction. For 2451545, t is 73048 / 36525 - 0.1 = 1.89994, giving 32.5 × 3.6098 - 15 = 102.3 s.
double Formula(double julian) {
    // 32.5 ((JD - 2378497) / 36525 - 0.1)^2 - 15 s, worked by hand for the dates used.
    double t = (julian - 2378497.0) / 36525.0 - 0.1;
    return 32.5 * t * t - 15.0;
}

TEST_F(Loaders, DeltaTTableInterpolatesOnTheWholeDayAndFallsBackOutside) {
    // Each record is a start date with its value, then an end date with its value. The two
    // intervals meet at 2451100.5 and slope opposite ways, so using the wrong record shows.
    Put("BINETUT.DAT", DeltaTFile({{2451000.5, 60.0, 2451100.5, 70.0}, {2451100.5, 70.0, 2451200.5, 50.0}}));
    ASSERT_EQ(load_ET_UT(), 1);
    // Day 2451050 is 49.5 days into the first interval: 60 + 10 × 49.5 / 100.
    EXPECT_DOUBLE_EQ(ET_UT(2451050, 0.75), 64.95);
    // The fraction 0.9 must not count: the whole day gives 70 - 9.9 = 60.1, whereas including it
    // would give 70 - 20 × 50.4 / 100 = 59.92.
    EXPECT_DOUBLE_EQ(ET_UT(2451150, 0.9), 70.0 - 20.0 * 49.5 / 100);
    EXPECT_DOUBLE_EQ(ET_UT(2451300, 0.0), Formula(2451300.0));
    EXPECT_DOUBLE_EQ(ET_UT(2451000, 0.5), Formula(2451000.5));  // the start itself is outside
}

TEST_F(Loaders, EmptyDeltaTTableLoadsAndLeavesTheFormula) {
    Put("BINETUT.DAT", "");
    ASSERT_EQ(load_ET_UT(), 1);
    // About -14.67 s for 1800 January 1 0h and 102.3 s at J2000 (the formula by hand).
    EXPECT_NEAR(ET_UT(2378496, 0.5), -14.675, 0.001);
    EXPECT_NEAR(ET_UT(2451545, 0.0), 102.3, 0.05);
}

TEST_F(Loaders, DeltaTTableWithDamagedLengthIsRefused) {
    // Five stray bytes after one whole 32-byte record make the length no multiple of the record
    // size.
    Put("BINETUT.DAT", DeltaTFile({{2451000.5, 60.0, 2451100.5, 70.0}}) + "12345");
    EXPECT_EQ(load_ET_UT(), 0);
    // The intact first record must not survive the refusal. It covers this day and would give
    // 64.95 s, while the formula gives about 100.7 s.
    EXPECT_DOUBLE_EQ(ET_UT(2451050, 0.0), Formula(2451050.0));
    // More records than the signed 16-bit count holds.
    Put("BINETUT.DAT", std::string(32 * 32768, '\0'));
    // 32768 is one more than an int16_t can hold, so an unchecked count would turn negative.
    EXPECT_EQ(load_ET_UT(), 0);
}

TEST_F(Loaders, PlanetShutsTwiceAndThenNothingOpens) {
    Put("PHYSDATA.DAT", PhysicalFile(NumberedPhysical()));
    Put("KEPLTABL.DAT", KeplerFile());
    Put("BINETUT.DAT", DeltaTFile({{2451000.5, 60.0, 2451100.5, 70.0}}));
    ASSERT_EQ(load_planet_globals(), 1);
    ASSERT_EQ(load_ET_UT(), 1);
    PlanetShuts();
    // The second call runs with nothing loaded and no open procedure set, and TearDown repeats it
    // once more.
    PlanetShuts();
    EXPECT_EQ(GetPlanetRadius(0), 0.0);
    EXPECT_DOUBLE_EQ(ET_UT(2451050, 0.0), Formula(2451050.0));
    EXPECT_EQ(load_planet_globals(), 0);  // the open procedure went with the shut-down
    SetCheckOnHDProc(fixtures::OpenServed);
    EXPECT_EQ(load_planet_globals(), 1);
}

TEST_F(Loaders, LoadingAgainReplacesTheEarlierData) {
    Put("PHYSDATA.DAT", PhysicalFile(NumberedPhysical()));
    Put("KEPLTABL.DAT", KeplerFile());
    ASSERT_EQ(load_planet_globals(), 1);
    fixtures::Physical changed = NumberedPhysical();
    changed.radii[2] = 6378.137;
    Put("PHYSDATA.DAT", PhysicalFile(changed));
    ASSERT_EQ(load_planet_globals(), 1);
    EXPECT_EQ(GetPlanetRadius(2), 6378.137);
}

// The result packs two numbers: the first satellite's index in the low 16 bits and the count in
// the high 16. For index 4 that is 16 × 65536 + 14 = 1048590. No data file is needed.
TEST(SatelliteIndex, FirstSatelliteAndCount) {
    struct Row {
        int16_t index;
        int first, count;
    };
    const Row rows[] = {{0, 0, 0}, {2, 10, 1}, {3, 12, 2}, {4, 14, 16}, {5, 30, 9},
                        {6, 39, 5}, {7, 44, 2}, {8, 46, 1}, {9, 3, 1},  {10, 0, 0}};
    for (const Row& r : rows) {
        int32_t v = GetSatelliteIndex(r.index);
        EXPECT_EQ(v & 0xFFFF, r.first) << r.index;
        EXPECT_EQ(v >> 16, r.count) << r.index;
    }
}

TEST(ColourConversion, RgbToHsvOfPrimaries) {
    struct Row {
        uint16_t r, g, b, h, s, v;
    };
    // Hue in turns × 65535: red 0, green 1/3, blue 2/3; grey has no saturation.
    const Row rows[] = {{65535, 0, 0, 0, 65535, 65535},      {0, 65535, 0, 21845, 65535, 65535},
                        {0, 0, 65535, 43690, 65535, 65535},  {32768, 32768, 32768, 0, 0, 32768},
                        {0, 0, 0, 0, 0, 0}};
    for (const Row& row : rows) {
        // The outputs start uninitialised, so grey and black must still have hue and saturation
        // written as 0, although neither has a defined hue.
        uint16_t h, s, v;
        RgbToHsv(row.r, row.g, row.b, &h, &s, &v);
        EXPECT_EQ(h, row.h);
        EXPECT_EQ(s, row.s);
        EXPECT_EQ(v, row.v);
    }
}

std::string gShownText, gShownCaption;
int RecordMessageBox(win32::HWND, const char* text, const char* caption, win32::UINT) {
    // The text is copied into strings because the pointers need not outlive the call.
    gShownText = text;
    gShownCaption = caption;
    return win32::IDOK;
}

TEST(Assertion, ShowsTheFormattedMessage) {
    // The handler takes the place of the real box, which would wait for a user. It is removed
    // again after the call so that later tests do not reach it.
    win32::SetMessageBoxHandler(RecordMessageBox);
    FrameworkAssert("bad block %d of %d (%x)", 3, 7, 255);
    win32::SetMessageBoxHandler(nullptr);
    EXPECT_EQ(gShownText, "bad block 3 of 7 (ff)");
    EXPECT_EQ(gShownCaption, "Frame Work Assertion");
}

}  // namespace
