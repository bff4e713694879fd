// With KX3DR_TEST_LANES=4 in the environment every test of this program runs the MMX pair's
// four-lane quotient steps; without it, the eight-lane ones where the processor has them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "modelrender/span_fillers.h"

namespace {

int LanesAsked() {
    const char* lanes = std::getenv("KX3DR_TEST_LANES");
    return lanes ? std::atoi(lanes) : 8;
}

class Lanes : public testing::Environment {
    void SetUp() override { kx3d::LimitSpanLanes(LanesAsked()); }
};

[[maybe_unused]] testing::Environment* const kLanes = testing::AddGlobalTestEnvironment(new Lanes);

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

TEST(SpanFillers, EightLanesWhereTheProcessorHasThemUnlessLimited) {
    EXPECT_EQ(kx3d::UsingEightLanes(), HasAvx2() && LanesAsked() >= 8);
    kx3d::LimitSpanLanes(4);
    EXPECT_FALSE(kx3d::UsingEightLanes());
    kx3d::LimitSpanLanes(8);
    EXPECT_EQ(kx3d::UsingEightLanes(), HasAvx2());
    kx3d::LimitSpanLanes(LanesAsked());
}
