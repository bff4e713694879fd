// The software renderer against hand-computed pixels and shades.
#include <cmath>
#include <cstdlib>

#include "platform/renderware/tests/render_fixture.h"

using namespace render_test;

namespace {

// The light travels along (-0.5, 0, -1): toward the light is (0.5, 0, 1) / sqrt(1.25).
const double kLx = 0.5 / std::sqrt(1.25), kLz = 1.0 / std::sqrt(1.25);

// Pixel column of a camera-space point: 200 pixels wide, view window 0.4, looking along -z.
double Column(double cameraX, double depth) { return 100 + cameraX / depth / 0.4 * 100; }

}  // namespace

// A unit cube turned 45 degrees about y shows two faces to the camera at z = 3: its +z face
// with world normal (s, 0, s) and its -x face with normal (-s, 0, s), s = 1/sqrt(2). The
// mirrored camera puts world +x on the left, so the +z face is the left one.
TEST_F(RenderFixture, LitCubeShowsItsFacesWithLambertShades) {
    RwClump* cube = AddBlock(1, 0, 0, 0);
    Turn(cube, 0, 1, 0, 45);
    Render();
    const double s = std::sqrt(0.5);
    double front = 0.2 + 0.8 * (s * kLx + s * kLz);  // 0.9589
    double side = 0.2 + 0.8 * (-s * kLx + s * kLz);  // 0.4530
    // The faces meet in the edge nearest the camera, at world x = 0: the middle column.
    // Each reaches out to world x = +-s at depth 3, which the mirror puts at camera x = -+s.
    double leftEdge = Column(-s, 3), rightEdge = Column(s, 3);
    EXPECT_NEAR(leftEdge, 41.07, 0.01);
    for (int x : {45, 70, 97}) ExpectGrey(At(x, 100), float(front));
    for (int x : {103, 130, 155}) ExpectGrey(At(x, 100), float(side));
    ExpectGrey(At(int(leftEdge) - 2, 100), 0);
    ExpectGrey(At(int(rightEdge) + 2, 100), 0);
    ExpectGrey(At(100, 20), 0);  // above the cube
}

TEST_F(RenderFixture, SpecularHighlightPeaksAlongTheHalfVector) {
    // A small quad at the origin facing the half vector between the light and the eye.
    double hx = kLx, hz = kLz + 1, hl = std::sqrt(hx * hx + hz * hz);
    double angle = std::atan2(hx / hl, hz / hl) * 180 / M_PI;
    for (double away : {0.0, 30.0}) {
        SCOPED_TRACE(away);
        RwModelBegin();
        RwClumpBegin();
        Surface({.r = 1, .g = 1, .b = 1, .ambient = 0, .diffuse = 0, .specular = 0.5f});
        RwVertex(-0.2f, -0.2f, 0);
        RwVertex(0.2f, -0.2f, 0);
        RwVertex(0.2f, 0.2f, 0);
        RwVertex(-0.2f, 0.2f, 0);
        int face[4] = {1, 2, 3, 4};
        RwPolygon(4, face);
        RwClump* quad = Keep(RwClumpEnd());
        RwModelEnd();
        Turn(quad, 0, 1, 0, float(angle + away), rwREPLACE);
        Render();
        // Turned away about y, which is at right angles to the half vector: cos^16.
        ExpectGrey(At(100, 100), float(0.5 * std::pow(std::cos(away * M_PI / 180), 16)));
        RwRemoveClumpFromScene(quad);
    }
}

TEST_F(RenderFixture, MirroredClumpsRenderAndLightAsTheirMirrorImage) {
    // A turned cube mirrored in x occupies the same space with the same outward faces.
    RwClump* cube = AddBlock(1, 0, 0, 0);
    Turn(cube, 0, 1, 0, 45);
    Render();
    std::vector<uint16_t> plain = Image();
    RwMatrix4d* m = RwCreateMatrix();
    RwScaleMatrix(m, -1, 1, 1, rwREPLACE);
    RwTransformClump(cube, m, rwPOSTCONCAT);
    RwDestroyMatrix(m);
    Render();
    EXPECT_EQ(Image(), plain);
}

TEST_F(RenderFixture, MirroredCameraShowsWorldPlusXOnTheLeft) {
    AddBlock(0.5f, 1, 0, 0, {.r = 1, .g = 0, .b = 0, .ambient = 1, .diffuse = 0});
    Render();
    int x = int(Column(-1, 2.75));  // the block's near face, mirrored
    EXPECT_GT(At(x, 100).r, 0.9f);
    EXPECT_EQ(At(200 - x, 100).r, 0);
    RwMatrix4d* m = RwCreateMatrix();
    RwTranslateMatrix(m, 0, 0, 3, rwREPLACE);  // the same pose without the mirror
    RwTransformCamera(camera, m, rwREPLACE);
    RwDestroyMatrix(m);
    Render();
    EXPECT_EQ(At(x, 100).r, 0);
    EXPECT_GT(At(200 - x, 100).r, 0.9f);
}

TEST_F(RenderFixture, NearerClumpWinsWhicheverIsDrawnFirst) {
    Look red{.r = 1, .g = 0, .b = 0, .ambient = 1, .diffuse = 0};
    Look green{.r = 0, .g = 1, .b = 0, .ambient = 1, .diffuse = 0};
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst);
        RwClump* a = nullptr;
        RwClump* b = nullptr;
        if (nearFirst) {
            b = AddBlock(0.5f, 0, 0, 0.6f, green);
            a = AddBlock(1, 0, 0, 0, red);
        } else {
            a = AddBlock(1, 0, 0, 0, red);
            b = AddBlock(0.5f, 0, 0, 0.6f, green);
        }
        Render();
        EXPECT_GT(At(100, 100).g, 0.9f);  // the small green block in front
        EXPECT_EQ(At(100, 100).r, 0);
        EXPECT_GT(At(100, 55).r, 0.9f);  // the red block around it
        RwRemoveClumpFromScene(a);
        RwRemoveClumpFromScene(b);
    }
}

TEST_F(RenderFixture, HiddenClumpDoesNotDrawButItsShownChildDoes) {
    RwClump* parent = AddBlock(1, 0, 0, 0);
    RwModelBegin();
    RwClumpBegin();
    Surface({.r = 0, .g = 0, .b = 1, .ambient = 1, .diffuse = 0});
    RwBlock(0.2f, 0.2f, 0.2f);
    RwClump* child = RwClumpEnd();
    RwModelEnd();
    Move(child, 0.8f, 0, 0, rwREPLACE);  // world x 0.8: on the left of the image
    RwAddChildToClump(parent, child);
    RwSetClumpState(parent, rwOFF);
    Render();
    ExpectGrey(At(100, 100), 0);
    int x = int(Column(-0.8, 2.9));
    EXPECT_GT(At(x, 100).b, 0.9f);
    RwSetClumpState(child, rwOFF);
    Render();
    EXPECT_EQ(At(x, 100).b, 0);
}

TEST_F(RenderFixture, WireFrameDrawsOnlyEdges) {
    AddBlock(1, 0, 0, 0, {.r = 1, .g = 1, .b = 1, .ambient = 1, .diffuse = 0, .geometry = rwWIREFRAME});
    Render();
    ExpectGrey(At(100, 100), 0);  // the middle of the front face stays background
    // The front face's edges are 0.5 / 2.5 of the view window off the middle: 50 pixels;
    // the back face's at 0.5 / 3.5: 35.7 pixels.
    for (int x : {50, 150, 64, 135}) EXPECT_GT(At(x, 100).r, 0.9f) << x;
    int drawn = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) drawn += Raw(x, y) != 0;
    EXPECT_GT(drawn, 8 * 90);   // twelve edges, each at least 70 pixels long
    EXPECT_LT(drawn, 12 * 110);  // and one pixel thick
}

TEST_F(RenderFixture, SmoothShadingBlendsWhereFlatShadingSteps) {
    auto row = [&](int light) {
        for (RwClump* c : clumps) RwDestroyClump(c);
        clumps.clear();
        RwModelBegin();
        RwClumpBegin();
        Surface({.light = light});
        RwSphere(1, 2);
        Keep(RwClumpEnd());
        RwModelEnd();
        Render();
        int biggestStep = 0;
        for (int x = 60; x < 140; ++x)
            biggestStep = std::max(biggestStep, std::abs((Raw(x, 100) >> 11) - (Raw(x + 1, 100) >> 11)));
        return biggestStep;
    };
    EXPECT_GE(row(rwFACET), 3);
    EXPECT_LE(row(rwVERTEX), 1);
    // The vertex facing the camera has the normal (0, 0, 1), lit at 0.2 + 0.8 L.z.
    ExpectGrey(At(100, 100), float(0.2 + 0.8 * kLz));
}

// A short tube of 48 sides seen along its axis: its near cap, a 48-gon of radius 0.5 at depth
// 2.9, covers the disc of 0.5 / 2.9 / 0.4 * 100 = 43.1 pixels about the image centre (100, 100)
// and nothing outside it; the rest of the tube lies behind the cap.
TEST_F(RenderFixture, ManySidedFacesFillTheirInsideOnly) {
    RwModelBegin();
    RwClumpBegin();
    Surface({.r = 1, .g = 1, .b = 1, .ambient = 1, .diffuse = 0});
    RwTranslateCTM(0, -0.1f, 0);
    ASSERT_TRUE(RwCylinder(0.2f, 0.5f, 0.5f, 48));
    RwClump* tube = Keep(RwClumpEnd());
    RwModelEnd();
    Turn(tube, 1, 0, 0, 90);
    Render();
    const double outer = 0.5 / 2.9 / 0.4 * 100, inner = outer * std::cos(M_PI / 48);
    int strayOutside = 0, missingInside = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double r = std::hypot(x + 0.5 - 100, y + 0.5 - 100);
            strayOutside += r > outer + 1 && Raw(x, y) != 0;
            missingInside += r < inner - 1 && Raw(x, y) == 0;
        }
    EXPECT_EQ(strayOutside, 0);
    EXPECT_EQ(missingInside, 0);
}

TEST_F(RenderFixture, CameraClearsOnlyWhenAsked) {
    RwClump* cube = AddBlock(1, 0, 0, 0, {.r = 1, .g = 0, .b = 0, .ambient = 1, .diffuse = 0});
    Render();
    EXPECT_GT(At(100, 100).r, 0.9f);
    Move(cube, 5, 0, 0);  // out of view
    Render(false);
    EXPECT_GT(At(100, 100).r, 0.9f);  // still there: the begin resets only depths
    RwSetCameraBackColor(camera, 0, 0, 1);
    Render(true);
    EXPECT_EQ(At(100, 100).r, 0);
    EXPECT_GT(At(100, 100).b, 0.9f);
    // Rendering needs an update under way.
    EXPECT_EQ(RwRenderScene(scene), nullptr);
}

TEST_F(RenderFixture, DrawsOnlyInsideTheViewport) {
    AddBlock(4, 0, 0, 0, {.r = 1, .g = 0, .b = 0, .ambient = 1, .diffuse = 0});
    ASSERT_TRUE(RwSetCameraViewport(camera, 20, 30, 100, 50));
    Render();
    EXPECT_GT(At(20, 30).r, 0.9f);
    EXPECT_GT(At(119, 79).r, 0.9f);
    EXPECT_EQ(Raw(19, 30), 0);
    EXPECT_EQ(Raw(120, 79), 0);
    EXPECT_EQ(Raw(20, 80), 0);
}

TEST_F(RenderFixture, FacesCrossingTheNearPlaneAreCut) {
    // A floor under the camera that reaches behind it: unclipped, the part behind the
    // camera would come out upside down in the upper half of the image.
    RwModelBegin();
    RwClumpBegin();
    Surface({.r = 1, .g = 0, .b = 0, .ambient = 1, .diffuse = 0});
    RwVertex(-2, -0.5f, -5);
    RwVertex(-2, -0.5f, 3.5f);
    RwVertex(2, -0.5f, 3.5f);
    RwVertex(2, -0.5f, -5);
    int face[4] = {1, 2, 3, 4};
    RwPolygon(4, face);
    Keep(RwClumpEnd());
    RwModelEnd();
    Render();
    // Row 190 looks down by 0.36 per unit of depth and meets the floor at z = 1.61.
    EXPECT_GT(At(100, 190).r, 0.9f);
    // Row 110 would meet it only at z = -9.5, beyond its far end.
    EXPECT_EQ(Raw(100, 110), 0);
    for (int y = 0; y < 100; ++y) ASSERT_EQ(Raw(100, y), 0) << y;
}

TEST_F(EightBitRender, PixelsAreTheNearestDevicePaletteEntries) {
    int32_t depth = 0;
    RwGetDeviceInfo(rwRENDERDEPTH, &depth, 4);
    EXPECT_EQ(depth, 8);
    RwRaster* r = RwGetCameraRaster(camera);
    EXPECT_EQ(RwGetRasterDepth(r), 8);
    EXPECT_EQ(RwGetRasterStride(r), 40);
    RwPaletteEntry mine[2] = {{255, 0, 0, 0}, {0, 0, 96, 0}};
    ASSERT_TRUE(RwSetDevicePalette(100, 2, mine));
    RwPaletteEntry back;
    RwGetDevicePalette(101, 1, &back);
    EXPECT_EQ(back.b, 96);
    EXPECT_FALSE(RwSetDevicePalette(250, 10, mine));
    AddBlock(1, 0, 0, 0, {.r = 1, .g = 0, .b = 0, .ambient = 1, .diffuse = 0});
    RwSetCameraBackColor(camera, 0, 0, 0.37f);
    Render();
    auto* pixels = static_cast<uint8_t*>(RwGetRasterPixels(r));
    EXPECT_EQ(pixels[20 * 40 + 20], 100);  // pure red; the first of equals wins
    EXPECT_EQ(pixels[0], 101);             // 0.37 of blue is nearest to 96 / 255
}

TEST_F(RenderFixture, GarbageTransformsDrawNothingAndDoNotFail) {
    RwClump* cube = AddBlock(1, 0, 0, 0);
    float nan = std::nanf("");
    float e[16] = {nan, 0, 0, 0, 0, 1e30f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    RwMatrix4d* m = RwCreateMatrix();
    RwSetMatrixElements(m, e);
    RwTransformClump(cube, m, rwREPLACE);
    RwDestroyMatrix(m);
    Render();
    RwPickRecord r;
    EXPECT_TRUE(RwPickScene(scene, 100, 100, camera, &r));
}
