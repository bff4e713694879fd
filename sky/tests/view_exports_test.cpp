// The exported view-state getters and setters, through the same objects as the library.
#include <cstring>

#include <gtest/gtest.h>

#include "sky/tests/sky_fixture.h"

namespace {

class ViewExports : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        sky_ = GetSkyDataPtr();
        ASSERT_NE(sky_, nullptr);
    }
    void Clear() { sky_->Flags.RedrawNeeded = sky_->Flags.RecomputeNeeded = 0; }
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
    VestraSetCameraMatrix(nullptr);
    EXPECT_FALSE(Marked());
    double camera[9];
    std::memcpy(camera, sky_->CameraMatrix, sizeof camera);
    EXPECT_EQ(std::memcmp(camera, m, sizeof m), 0);
    VestraGetStarMtr(nullptr);
}

TEST_F(ViewExports, ShowStarsLeavesTheSubsetAlone) {
    sky_->View.StarSubset = 0;
    // The record is packed: its fields are read into locals before comparing.
    VestraSetShowStars(1);
    int shown = sky_->View.ShowStars, subset = sky_->View.StarSubset;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(subset, 0);
    VestraSetShowStars(-1);
    shown = sky_->View.ShowStars;
    EXPECT_EQ(shown, 0xFFFF);
}

TEST_F(ViewExports, ZoomFactorInScreenWidths) {
    VestraSetZoomFactor(2.75);
    int32_t radius = sky_->ZoomRadius;
    EXPECT_EQ(radius, static_cast<int32_t>(2.75 * 640));
    EXPECT_DOUBLE_EQ(VestraGetZoomFactor(), static_cast<int32_t>(2.75 * 640) / 640.0);
    VestraSetZoomFactor(1e300);  // no clamp, but no undefined conversion either
    radius = sky_->ZoomRadius;
    EXPECT_EQ(radius, INT32_MAX);
}

}  // namespace
