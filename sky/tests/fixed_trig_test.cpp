// The Q15 sine table and the fixed-point angle routines.
#include <cmath>

#include <gtest/gtest.h>

#include "sky/engine/engine.h"

namespace {

using namespace sky;

// Checks the sine table and the routines that read it, plus the screen scaling and rotation
// helpers, against worked numbers and the C library's doubles. The table is global state, so the
// fixture rebuilds it before each test and frees it after. Expected values keep the integer
// truncation: entry 5760 lies just past 90 degrees and gives 32766, not 32767.
constexpr FixAngle kDegree = 32768;

class FixedTrig : public ::testing::Test {
protected:
    void SetUp() override {
        FreeSineTable();
        ASSERT_EQ(InitSineTable(), 0);
    }
    void TearDown() override { FreeSineTable(); }
};

TEST_F(FixedTrig, TellingEntriesOfTheTable) {
    // Entry i is sin(i * 512 / 32767 degrees) * 32767 truncated, computed by hand.
    const int entries[][2] = {{0, 0}, {1, 8}, {2, 17}, {64, 571}, {1920, 16383}, {2880, 23170}, {3840, 28377}, {5760, 32766}};
    for (auto& e : entries) EXPECT_EQ(SineTableEntry(e[0] * 512), e[1]) << e[0];
}

TEST_F(FixedTrig, SineAndCosineAtTheQuarters) {
    EXPECT_EQ(FixSin(0), 0);
    EXPECT_EQ(FixSin(kFix90), 32766);
    EXPECT_EQ(FixSin(kFix270), -32766);
    EXPECT_EQ(FixSin(kFix360), 0);
    EXPECT_EQ(FixSin(-kFix90), -32766);
    EXPECT_EQ(FixCos(0), 32766);
    EXPECT_EQ(FixCos(kFix90), 0);
    EXPECT_EQ(FixCos(kFix180), -32766);
    EXPECT_EQ(FixCos(kFix270), 0);
    EXPECT_EQ(FixCos(300 * kDegree), 16383);
    EXPECT_EQ(FixSin(2 * kFix360 + 1), FixSin(1));
    EXPECT_EQ(FixSin(2 * kFix360), 0);
    // 10 degrees is 327680 = 640 * 512, so both angles read entry 640; nothing is interpolated.
    EXPECT_EQ(FixSin(10 * kDegree), FixSin(10 * kDegree + 511));
}

// The stride 997 shares no factor with 512, so the samples reach every offset within a table step.
TEST_F(FixedTrig, AgreesWithTheDoubleSineWithinOneStep) {
    // One table step is 1/64 degree: 32767 * (pi / 180 / 64) = 8.9 units, plus truncation.
    for (FixAngle a = -kFix360; a <= 2 * kFix360; a += 997) {
        double exact = 32767.0 * std::sin(a / 32768.0 * M_PI / 180.0);
        ASSERT_NEAR(FixSin(a), exact, 11.0) << a;
        ASSERT_NEAR(FixCos(a), 32767.0 * std::cos(a / 32768.0 * M_PI / 180.0), 11.0) << a;
    }
}

TEST_F(FixedTrig, ArcTangentInWholeDegrees) {
    EXPECT_EQ(FixAtan2(1, 0), kFix90);
    EXPECT_EQ(FixAtan2(-1, -1), -4423680);
    EXPECT_EQ(FixAtan2(0, -1), kFix180);
    // 89.998 degrees drops to 89, and 89 * 32768 = 2916352.
    EXPECT_EQ(FixAtan2(32767, 1), 2916352);
    EXPECT_EQ(FixAtan2(0, 1), 0);
    EXPECT_EQ(FixAtan2(-1, 0), -kFix90);
    EXPECT_EQ(FixAtan2(-286, 32767), 0);  // -0.5 degree truncates to 0
}

TEST_F(FixedTrig, ScreenScalingAndRotation) {
    EXPECT_EQ(ScaleToScreen(320, -1, 3, 0), 317);
    // Half of -1 rounds down to -1, not to 0, hence 319.
    EXPECT_EQ(ScaleToScreen(320, -1, 1, 1), 319);
    // 40000 * 100 / 32768 = 122 after truncation, added to 320 here and subtracted below.
    EXPECT_EQ(ScaleMagnitudeToScreen(320, 40000, 100, 15, 1), 442);
    EXPECT_EQ(ScaleMagnitudeToScreen(320, 40000, 100, 15, 0), 198);
    const int16_t identity[9] = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
    const int16_t x[3] = {32767, 0, 0};
    int16_t out[3];
    EXPECT_EQ(Q15RotateVector(x, identity, out), 0);
    // 32767 * 32767 / 32768 truncates to 32766, so even the identity loses one unit.
    EXPECT_EQ(out[0], 32766);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    int16_t d[3];
    AnglesToQ15(d, 0, kFix90);
    EXPECT_EQ(d[2], 32766);
    EXPECT_EQ(d[0], 0);
}

}  // namespace
