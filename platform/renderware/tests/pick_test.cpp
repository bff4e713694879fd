// Picking through a raster point, against the same scenes the renderer draws.
#include "platform/renderware/tests/render_fixture.h"

using namespace render_test;

namespace {

RwPickRecord Pick(RwScene* scene, RwCamera* camera, int x, int y) {
    RwPickRecord r{};
    EXPECT_TRUE(RwPickScene(scene, x, y, camera, &r));
    return r;
}

// The port marker of the station views: a thin four-sided stalk and a small ball below it.
RwClump* Marker() {
    RwModelBegin();
    RwClumpBegin();
    RwTranslateCTM(0, -0.2f, 0);
    RwCylinder(0.2f, 0.01f, 0.01f, 4);
    RwTranslateCTM(0, -0.025f, 0);
    RwSphere(0.05f, 3);
    RwTag(1000);
    RwClump* c = RwClumpEnd();
    RwModelEnd();
    return c;
}

}  // namespace

TEST_F(RenderFixture, PickReturnsTheNearestShownClumpItselfNotItsRoot) {
    RwClump* root = AddBlock(1, 0, 0, 0);
    RwClump* front = AddBlock(0.4f, 0, 0, 0.7f);  // in front of the root's middle
    Adopt(root, front);
    RwPickRecord r = Pick(scene, camera, 100, 100);
    EXPECT_EQ(r.type, rwPICKCLUMP);
    EXPECT_EQ(r.clump, front);
    EXPECT_NEAR(r.distance, 3 - 0.9, 1e-4);  // its front face at z = 0.9
    EXPECT_NEAR(r.point.z, 0.9, 1e-4);
    EXPECT_EQ(RwGetPolygonClump(r.polygon), front);
    // Beside the child, the root.
    EXPECT_EQ(Pick(scene, camera, 100, 60).clump, root);
    // A hidden clump is passed through; its shown parent is picked behind it.
    RwSetClumpState(front, rwOFF);
    EXPECT_EQ(Pick(scene, camera, 100, 100).clump, root);
    RwSetClumpState(root, rwOFF);
    RwSetClumpState(front, rwON);
    EXPECT_EQ(Pick(scene, camera, 100, 100).clump, front);  // not inherited
    EXPECT_EQ(Pick(scene, camera, 100, 60).type, rwNAPICKOBJECT);
}

TEST_F(RenderFixture, PickFindsNothingOffTheModelOrOutsideTheViewport) {
    AddBlock(1, 0, 0, 0);
    for (auto [x, y] : {std::pair{5, 5}, {100, 10}, {199, 100}}) EXPECT_EQ(Pick(scene, camera, x, y).type, rwNAPICKOBJECT);
    EXPECT_EQ(Pick(scene, camera, -1, 100).type, rwNAPICKOBJECT);
    EXPECT_EQ(Pick(scene, camera, 200, 100).type, rwNAPICKOBJECT);
    RwPickRecord r;
    EXPECT_EQ(RwPickScene(scene, 100, 100, camera, nullptr), nullptr);
    EXPECT_EQ(RwPickScene(nullptr, 100, 100, camera, &r), nullptr);
}

TEST_F(RenderFixture, WireFrameBoxesAreNotPicked) {
    RwClump* module = AddBlock(0.6f, 0, 0, 0);
    RwClump* box = AddBlock(1, 0, 0, 0, {.geometry = rwWIREFRAME});
    Adopt(module, box);
    EXPECT_EQ(Pick(scene, camera, 100, 100).clump, module);
    EXPECT_EQ(Pick(scene, camera, 100, 45).type, rwNAPICKOBJECT);  // inside the box, off the module
}

TEST_F(RenderFixture, ATinyPortMarkerIsPickable) {
    RwClump* module = AddBlock(1, 0, 0, 0);
    RwClump* marker = Marker();
    // Turned to point along +y from the top of the module, as at a port facing up.
    RwMatrix4d* m = RwCreateMatrix();
    RwScaleMatrix(m, -1, -1, 1, rwREPLACE);
    RwTranslateMatrix(m, 0, 0.5f, 0.3f, rwPOSTCONCAT);
    RwTransformClump(marker, m, rwREPLACE);
    RwDestroyMatrix(m);
    RwAddChildToClump(module, marker);
    // The ball's centre at (0, 0.725, 0.3), at depth 2.7: 0.725 / 2.7 / 0.4 of the half height.
    int y = int(100 - 0.725 / 2.7 / 0.4 * 100);
    EXPECT_EQ(Pick(scene, camera, 100, y).clump, marker);
    // The stalk, 0.02 wide, still covers the pixel column through its axis.
    int stalk = int(100 - 0.6 / 2.7 / 0.4 * 100);
    EXPECT_EQ(Pick(scene, camera, 100, stalk).clump, marker);
    EXPECT_EQ(Pick(scene, camera, 112, y).type, rwNAPICKOBJECT);  // beside the ball
    Render();
    EXPECT_NE(Raw(100, y), 0);  // and drawn where it is picked
}
