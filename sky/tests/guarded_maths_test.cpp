// Arguments outside a function's domain give 0.0, as the drawing layers expect; inside it the
// functions are the run-time library's own.
#include "sky/engine/guarded_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the guarded functions in two passes. A table of arguments outside each domain must give a
// result equal to 0.0. Then the edges of the domains and points inside them must give the
// library's values, exactly but for one logarithm.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GuardedMaths, OutsideTheDomainGivesZero) {
    // The doubles next to 1 and -1 on the outer side. A guard that clamped them would give π/2 for
    // the arcsine, not 0.
    const double above = std::nextafter(1.0, 2.0), below = std::nextafter(-1.0, -2.0);
    struct Row {
        const char* what;
        double got;
    } rows[] = {
        {"asin just above 1", sky::GuardedAsin(above)},
        {"asin just below -1", sky::GuardedAsin(below)},
        {"asin of NaN", sky::GuardedAsin(kNaN)},
        {"acos just above 1", sky::GuardedAcos(above)},
        {"acos just below -1 (not π)", sky::GuardedAcos(below)},
        {"acos of infinity", sky::GuardedAcos(kInf)},
        {"sqrt of a negative", sky::GuardedSqrt(-1e-300)},
        {"sqrt of -infinity", sky::GuardedSqrt(-kInf)},
        {"sqrt of NaN", sky::GuardedSqrt(kNaN)},
        {"log of 0", sky::GuardedLog(0.0)},
        {"log of -0", sky::GuardedLog(-0.0)},
        {"log of a negative", sky::GuardedLog(-2.0)},
        {"log10 of 0", sky::GuardedLog10(0.0)},
        {"atan2 of two zeros", sky::GuardedAtan2(0.0, 0.0)},
        {"atan2 of two negative zeros (not -π)", sky::GuardedAtan2(-0.0, -0.0)},
        {"atan2 of +0 and -0 (not π)", sky::GuardedAtan2(0.0, -0.0)},
        {"atan2 with NaN", sky::GuardedAtan2(kNaN, 1.0)},
    };
    // A NaN that slipped through fails here, since it equals nothing. A result of -0.0 passes.
    for (const Row& r : rows) EXPECT_EQ(r.got, 0.0) << r.what;
}

// Values by hand: the edges of each domain and a point inside.
TEST(GuardedMaths, InsideTheDomainTheyAreTheLibrarysFunctions) {
    EXPECT_EQ(sky::GuardedAsin(1.0), M_PI / 2);
    EXPECT_EQ(sky::GuardedAsin(-1.0), -M_PI / 2);
    EXPECT_EQ(sky::GuardedAcos(-1.0), M_PI);
    EXPECT_EQ(sky::GuardedAcos(0.5), std::acos(0.5));
    EXPECT_EQ(sky::GuardedSqrt(0.0), 0.0);
    EXPECT_EQ(sky::GuardedSqrt(2.25), 1.5);
    EXPECT_EQ(sky::GuardedLog(1.0), 0.0);
    // M_E is e rounded to a double, so its logarithm need not be exactly 1.
    EXPECT_NEAR(sky::GuardedLog(M_E), 1.0, 1e-15);
    EXPECT_EQ(sky::GuardedLog10(1000.0), 3.0);
    EXPECT_EQ(sky::GuardedAtan2(1.0, -1.0), 3 * M_PI / 4);
    // One zero argument is still inside the domain, and its sign picks -π over π.
    EXPECT_EQ(sky::GuardedAtan2(-0.0, -1.0), -M_PI);
}

}  // namespace
