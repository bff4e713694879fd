// Camera frames: vectors, moves and turns, including the mirrored frame the views use.
#include <gtest/gtest.h>

#include "platform/renderware/rwl20.h"

namespace {

void ExpectNear(RwV3d actual, RwV3d expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct Vectors {
    RwV3d position, at, up, right;
};

Vectors Read(const RwCamera* c) {
    Vectors v;
    RwGetCameraPosition(c, &v.position);
    RwGetCameraLookAt(c, &v.at);
    RwGetCameraLookUp(c, &v.up);
    RwGetCameraLookRight(c, &v.right);
    return v;
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RwOpen("MSWindows", nullptr));
        camera = RwCreateCamera(64, 32, nullptr);
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override {
        RwDestroyCamera(camera);
        RwClose();
    }
    // The views' starting pose: mirrored in x, then moved back to z = 3.
    void Reset() {
        RwMatrix4d* m = RwCreateMatrix();
        RwScaleMatrix(m, -1, 1, 1, rwREPLACE);
        RwTranslateMatrix(m, 0, 0, 3, rwPOSTCONCAT);
        RwTransformCamera(camera, m, rwREPLACE);
        RwDestroyMatrix(m);
    }
    RwCamera* camera = nullptr;
};

}  // namespace

TEST_F(CameraTest, MirroredPoseLooksAtTheOriginFromZ3) {
    Vectors v = Read(camera);
    ExpectNear(v.at, {0, 0, -1});
    ExpectNear(v.right, {1, 0, 0});
    Reset();
    v = Read(camera);
    ExpectNear(v.position, {0, 0, 3});
    ExpectNear(v.at, {0, 0, -1});
    ExpectNear(v.up, {0, 1, 0});
    ExpectNear(v.right, {-1, 0, 0});  // the image shows world +x on the left
}

TEST_F(CameraTest, MovesAlongItsOwnVectors) {
    Reset();
    RwVCMoveCamera(camera, 1, 2, 0.5f);  // right is -x, up +y, at -z
    ExpectNear(Read(camera).position, {-1, 2, 2.5f});
    RwPanCamera(camera, 90);  // about look-up (0, 1, 0): look-at (0, 0, -1) turns to (-1, 0, 0)
    Vectors v = Read(camera);
    ExpectNear(v.at, {-1, 0, 0});
    ExpectNear(v.right, {0, 0, 1});
    ExpectNear(v.position, {-1, 2, 2.5f});  // turns keep the position
    RwVCMoveCamera(camera, 0, 0, 2);
    ExpectNear(Read(camera).position, {-3, 2, 2.5f});
    RwTiltCamera(camera, 90);  // about look-right (0, 0, 1): at (-1, 0, 0) turns to (0, -1, 0)
    v = Read(camera);
    ExpectNear(v.at, {0, -1, 0});
    ExpectNear(v.up, {-1, 0, 0});
    RwRevolveCamera(camera, 90);  // about look-at (0, -1, 0): up (-1, 0, 0) turns to (0, 0, -1)
    v = Read(camera);
    ExpectNear(v.up, {0, 0, -1});
    ExpectNear(v.at, {0, -1, 0});
}

TEST_F(CameraTest, SettingVectorsTurnsLeastAndKeepsHandedness) {
    Reset();
    // Look-up against the look-at vector: the camera turns a quarter about look-right.
    RwSetCameraPosition(camera, 0, 0, 0);
    RwSetCameraLookAt(camera, 0, 0, -1);
    RwSetCameraLookUp(camera, 0, 0, 1);
    Vectors v = Read(camera);
    ExpectNear(v.up, {0, 0, 1});
    ExpectNear(v.at, {0, 1, 0});
    ExpectNear(v.right, {-1, 0, 0});
    // A look-at that is not perpendicular to look-up keeps as much of look-up as it can.
    RwSetCameraLookAt(camera, 1, 1, 0);
    v = Read(camera);
    ExpectNear(v.at, {0.70710678f, 0.70710678f, 0});
    ExpectNear(v.up, {0, 0, 1});
    // Still mirrored: right is up x at, not at x up.
    ExpectNear(v.right, {-0.70710678f, 0.70710678f, 0});
    RwSetCameraLookRight(camera, 0, 0, 1);
    v = Read(camera);
    ExpectNear(v.right, {0, 0, 1});
    EXPECT_NEAR(RwDotProduct(&v.at, &v.right), 0, 1e-6);
    EXPECT_EQ(RwSetCameraLookAt(camera, 0, 0, 0), nullptr);
}

TEST_F(CameraTest, TransformsReplaceOrAppend) {
    RwMatrix4d* m = RwCreateMatrix();
    RwTranslateMatrix(m, 1, 2, 3, rwREPLACE);
    RwTransformCamera(camera, m, rwREPLACE);
    RwTransformCamera(camera, m, rwPOSTCONCAT);
    ExpectNear(Read(camera).position, {2, 4, 6});
    RwMatrix4d* back = RwCreateMatrix();
    RwGetCameraMatrix(camera, back);
    float e[16];
    RwGetMatrixElements(back, e);
    EXPECT_FLOAT_EQ(e[12], 2);
    EXPECT_FLOAT_EQ(e[14], 6);
    RwScaleMatrix(m, 0, 1, 1, rwREPLACE);
    EXPECT_EQ(RwTransformCamera(camera, m, rwREPLACE), nullptr);  // a flat frame is refused
    RwDestroyMatrix(m);
    RwDestroyMatrix(back);
}

TEST_F(CameraTest, RasterIsSixteenBitFiveSixFive) {
    int32_t depth = 0;
    ASSERT_TRUE(RwGetDeviceInfo(rwRENDERDEPTH, &depth, 4));
    EXPECT_EQ(depth, 16);
    RwRaster* r = RwGetCameraRaster(camera);
    EXPECT_EQ(RwGetRasterWidth(r), 64);
    EXPECT_EQ(RwGetRasterHeight(r), 32);
    EXPECT_EQ(RwGetRasterDepth(r), 16);
    EXPECT_EQ(RwGetRasterStride(r), 128);
    ASSERT_NE(RwGetRasterPixels(r), nullptr);
    RwSetCameraBackColor(camera, 1, 0, 0);
    RwClearCameraViewport(camera);
    EXPECT_EQ(static_cast<uint16_t*>(RwGetRasterPixels(r))[0], 0xF800);
    EXPECT_NEAR(RwGetCameraNearClipping(camera), 0.05f, 1e-7);
    EXPECT_EQ(RwSetCameraViewport(camera, 0, 0, 65, 32), nullptr);
    EXPECT_FALSE(RwGetDeviceInfo(99, &depth, 4));
}

TEST(Library, OpensOnlyTheWindowsDevice) {
    EXPECT_FALSE(RwOpen("X11", nullptr));
    EXPECT_EQ(RwCreateCamera(10, 10, nullptr), nullptr);  // nothing works before opening
    EXPECT_TRUE(RwOpen("MSWindows", nullptr));
    EXPECT_TRUE(RwOpen("MSWindows", nullptr));
    RwClose();
    RwClose();
}
