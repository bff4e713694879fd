// Clump hierarchies, transforms, geometry queries and procedural building.
#include <gtest/gtest.h>

#include <vector>

#include "platform/renderware/rwl20.h"

namespace {

// The tolerance absorbs single-precision rounding: the cosine of a quarter turn need not come out
// as exactly zero. The checks are non-fatal, so a failure on one axis still lets the others
// report.
void ExpectNear(RwV3d actual, RwV3d expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// RwClumpEnd hands over the finished clump, which stays valid after RwModelEnd. The caller must
// destroy it or put it under a clump that will be destroyed.
RwClump* Block(float w, float h, float d, int tag = 0) {
    RwModelBegin();
    RwClumpBegin();
    RwBlock(w, h, d);
    RwTag(tag);
    RwClump* c = RwClumpEnd();
    RwModelEnd();
    return c;
}

RwClump* Empty(int tag) {
    RwModelBegin();
    RwClumpBegin();
    RwTag(tag);
    RwClump* c = RwClumpEnd();
    RwModelEnd();
    return c;
}

RwMatrix4d* Rotation(float x, float y, float z, float degrees) {
    RwMatrix4d* m = RwCreateMatrix();
    RwRotateMatrix(m, x, y, z, degrees, rwREPLACE);
    return m;
}

RwMatrix4d* Translation(float x, float y, float z) {
    RwMatrix4d* m = RwCreateMatrix();
    RwTranslateMatrix(m, x, y, z, rwREPLACE);
    return m;
}

// Combines a matrix made by `make` into the clump's own or joint transform.
template <typename Make>
void Apply(RwClump* c, bool joint, int combine, Make make) {
    // The matrix lives for this call only, so the clump must have taken its values before it is
    // destroyed.
    RwMatrix4d* m = RwCreateMatrix();
    make(m);
    if (joint)
        RwTransformClumpJoint(c, m, combine);
    else
        RwTransformClump(c, m, combine);
    RwDestroyMatrix(m);
}

RwV3d World(const RwClump* c, RwV3d p) {
    RwMatrix4d* w = RwCreateMatrix();
    RwGetClumpLTM(c, w);
    RwTransformPoint(&p, w);
    RwDestroyMatrix(w);
    return p;
}

}  // namespace

// The world transform is the joint, then the own transform, then the parent's world.
TEST(Hierarchy, WorldTransformsThroughThreeLevelsWithJointRotations) {
    RwClump* root = Empty(1);
    RwClump* child = Empty(2);
    RwClump* grandchild = Empty(3);
    ASSERT_TRUE(RwAddChildToClump(root, child));
    ASSERT_TRUE(RwAddChildToClump(child, grandchild));
    Apply(root, false, rwREPLACE, [](RwMatrix4d* m) { RwTranslateMatrix(m, 1, 0, 0, rwREPLACE); });
    Apply(child, true, rwREPLACE, [](RwMatrix4d* m) { RwRotateMatrix(m, 0, 0, 1, 90, rwREPLACE); });
    Apply(child, false, rwREPLACE, [](RwMatrix4d* m) { RwTranslateMatrix(m, 0, 2, 0, rwREPLACE); });
    Apply(grandchild, true, rwREPLACE, [](RwMatrix4d* m) { RwRotateMatrix(m, 1, 0, 0, 90, rwREPLACE); });
    Apply(grandchild, false, rwREPLACE, [](RwMatrix4d* m) { RwTranslateMatrix(m, 0, 0, 3, rwREPLACE); });
    // By hand, step by step: (1, 0, 0) turned about x stays, moved to (1, 0, 3), turned about
    // z to (0, 1, 3), moved to (0, 3, 3), then by the root to (1, 3, 3).
    struct Case {
        // In the third case (0, 1, 0) turns about x to (0, 0, 1), moves to (0, 0, 4), is unchanged
        // by the turn about z, then moves to (0, 2, 4) and (1, 2, 4).
        RwV3d local, world;
    } cases[] = {{{0, 0, 0}, {1, 2, 3}}, {{1, 0, 0}, {1, 3, 3}}, {{0, 1, 0}, {1, 2, 4}}, {{0, 0, 1}, {2, 2, 3}}};
    for (const Case& c : cases) ExpectNear(World(grandchild, c.local), c.world);
    RwV3d origin;
    RwGetClumpOrigin(grandchild, &origin);
    ExpectNear(origin, {1, 2, 3});
    // Appending to the joint turns the grandchild about its own origin.
    Apply(grandchild, true, rwPOSTCONCAT, [](RwMatrix4d* m) { RwRotateMatrix(m, 0, 0, 1, 90, rwREPLACE); });
    ExpectNear(World(grandchild, {0, 0, 0}), {1, 2, 3});
    ExpectNear(World(grandchild, {1, 0, 0}), {0, 2, 3});  // (1,0,0) -> (0,1,0) -> (0,1,3) -> (-1,0,3) -> (-1,2,3) -> (0,2,3)
    RwDestroyClump(root);
}

TEST(Hierarchy, ChildrenKeepTheirOrderAndCyclesAreRefused) {
    RwClump* root = Empty(0);
    RwClump* kids[3] = {Empty(10), Empty(11), Empty(12)};
    for (RwClump* k : kids) ASSERT_TRUE(RwAddChildToClump(root, k));
    EXPECT_EQ(RwGetClumpNumChildren(root), 3);
    std::vector<int> tags;
    // Distinct tags turn the sibling walk into a readable record of the order in which the
    // children were added.
    for (RwClump* c = RwGetFirstChildClump(root); c; c = RwGetNextClump(c)) tags.push_back(RwGetClumpTag(c));
    EXPECT_EQ(tags, (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(RwAddChildToClump(kids[0], root), nullptr);     // its own ancestor
    EXPECT_EQ(RwAddChildToClump(kids[0], kids[1]), nullptr);  // already has a parent
    EXPECT_EQ(RwAddChildToClump(root, root), nullptr);
    RwClump* grand = Empty(20);
    RwAddChildToClump(kids[2], grand);
    EXPECT_EQ(RwGetClumpRoot(grand), root);
    EXPECT_EQ(RwGetClumpParent(grand), kids[2]);
    // Detaching keeps the own transform, so the clump lands where that transform puts it.
    RwMatrix4d* m = Translation(0, 5, 0);
    RwTransformClump(root, m, rwREPLACE);
    RwTransformClump(kids[1], m, rwREPLACE);
    RwDestroyMatrix(m);
    // Both clumps hold the same move of 5 in y: 5 + 5 = 10 while attached, and the child's own 5
    // once detached.
    ExpectNear(World(kids[1], {0, 0, 0}), {0, 10, 0});
    EXPECT_EQ(RwRemoveChildFromClump(kids[1]), kids[1]);
    ExpectNear(World(kids[1], {0, 0, 0}), {0, 5, 0});
    EXPECT_EQ(RwGetClumpParent(kids[1]), nullptr);
    EXPECT_EQ(RwRemoveChildFromClump(kids[1]), nullptr);
    tags.clear();
    // Taking out the middle child must join its neighbours, or the walk would stop after 10.
    for (RwClump* c = RwGetFirstChildClump(root); c; c = RwGetNextClump(c)) tags.push_back(RwGetClumpTag(c));
    EXPECT_EQ(tags, (std::vector<int>{10, 12}));
    RwDestroyClump(kids[1]);
    RwDestroyClump(grand);  // a child destroyed alone leaves its parent
    EXPECT_EQ(RwGetFirstChildClump(kids[2]), nullptr);
    RwDestroyClump(root);
}

TEST(Hierarchy, DuplicatesDeeplyAndIndependently) {
    RwClump* root = Block(1, 1, 1, 1016);
    RwClump* child = Block(0.5f, 0.5f, 0.5f, 5);
    RwAddChildToClump(root, child);
    int data = 0;
    RwSetClumpData(root, &data);
    RwSetClumpState(child, rwOFF);
    RwClump* copy = RwDuplicateClump(root);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(RwGetClumpTag(copy), 1016);
    EXPECT_EQ(RwGetClumpData(copy), &data);
    RwClump* copiedChild = RwGetFirstChildClump(copy);
    ASSERT_NE(copiedChild, nullptr);
    EXPECT_NE(copiedChild, child);
    EXPECT_EQ(RwGetClumpTag(copiedChild), 5);
    EXPECT_EQ(RwGetClumpState(copiedChild), rwOFF);
    EXPECT_EQ(RwGetClumpNumPolygons(copiedChild), 6);
    RwMatrix4d* m = Translation(3, 0, 0);
    // Only the copy's root is moved. Its child follows to x = 3 while the original child stays at
    // 0, so the copied child hangs from the copy and shares no transform with the original.
    RwTransformClump(copy, m, rwREPLACE);
    RwDestroyMatrix(m);
    ExpectNear(World(child, {0, 0, 0}), {0, 0, 0});
    ExpectNear(World(copiedChild, {0, 0, 0}), {3, 0, 0});
    RwDestroyClump(root);  // the copy's shared materials outlive the original
    RwV3d low, high;
    RwGetClumpWorldBBox(copiedChild, &low, &high);
    // The child's edge is 0.5, so its box reaches 0.25 either side of x = 3 and starts at 3 - 0.25
    // = 2.75.
    ExpectNear(low, {2.75f, -0.25f, -0.25f});
    RwDestroyClump(copy);
}

TEST(Clump, BoxesVerticesAndPolygons) {
    RwModelBegin();
    RwClumpBegin();
    // This moves the vertices as they are built, not the clump's own transform: x from -1 to 1
    // becomes 0 to 2, and the own box below shows the shift.
    RwTranslateCTM(1, 0, 0);
    RwBlock(2, 4, 6);
    RwClump* c = RwClumpEnd();
    RwModelEnd();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(RwGetClumpNumVertices(c), 8);
    EXPECT_EQ(RwGetClumpNumPolygons(c), 6);
    RwV3d low, high;
    RwGetClumpBBox(c, &low, &high);
    ExpectNear(low, {0, -2, -3});
    ExpectNear(high, {2, 2, 3});
    RwMatrix4d* m = Rotation(0, 0, 1, 90);
    RwTransformClump(c, m, rwREPLACE);
    RwDestroyMatrix(m);
    RwGetClumpBBox(c, &low, &high);  // the own box does not turn
    ExpectNear(low, {0, -2, -3});
    RwGetClumpWorldBBox(c, &low, &high);
    // A quarter turn about z takes (x, y) to (-y, x). The world x range is therefore the old y
    // range negated, -2 to 2, and the world y range is the old x range, 0 to 2.
    ExpectNear(low, {-2, 0, -3});
    ExpectNear(high, {2, 2, 3});
    RwV3d v;
    // Vertex numbers run from 1 to 8 here, so 0 and 9 are the nearest refused values on either
    // side.
    EXPECT_EQ(RwGetClumpVertex(c, 0, &v), nullptr);
    EXPECT_EQ(RwGetClumpVertex(c, 9, &v), nullptr);
    ASSERT_TRUE(RwGetClumpVertex(c, 1, &v));
    // Every face's normal points away from the block's centre, and its vertices lie in it.
    struct Check {
        const RwClump* clump;
        int faces;
    } check{c, 0};
    // The callback is a plain function pointer, so the lambda captures nothing and reaches the
    // clump and the counter through the data pointer. The count checked afterwards catches a walk
    // that skips faces.
    RwForAllPolygonsInClump(
        c,
        [](RwPolygon3d* p, void* data) -> RwPolygon3d* {
            auto* k = static_cast<Check*>(data);
            RwV3d n, v;
            RwGetPolygonNormal(p, &n);
            int numbers[8];
            EXPECT_EQ(RwGetPolygonVertices(p, numbers, 8), 4);
            RwGetClumpVertex(k->clump, numbers[0], &v);
            // One vertex per face is enough on a block. On the face x = 2 the normal is (1, 0, 0)
            // and `out` has x = 2 - 1 = 1, giving 1; a normal facing inward would give -1.
            RwV3d centre{1, 0, 0}, out{v.x - centre.x, v.y - centre.y, v.z - centre.z};
            EXPECT_GT(RwDotProduct(&n, &out), 0);
            EXPECT_NEAR(RwDotProduct(&n, &n), 1, 1e-5);
            EXPECT_EQ(RwGetPolygonClump(p), k->clump);
            ++k->faces;
            return p;
        },
        &check);
    EXPECT_EQ(check.faces, 6);
    RwDestroyClump(c);
    // A clump without vertices is the point at its origin.
    RwClump* e = Empty(0);
    m = Translation(1, 2, 3);
    RwTransformClump(e, m, rwREPLACE);
    RwDestroyMatrix(m);
    RwGetClumpBBox(e, &low, &high);
    ExpectNear(low, {0, 0, 0});
    ExpectNear(high, {0, 0, 0});
    RwGetClumpWorldBBox(e, &low, &high);
    ExpectNear(low, {1, 2, 3});
    RwDestroyClump(e);
}

TEST(Clump, StateTagAndDataArePerClump) {
    RwClump* parent = Empty(1);
    RwClump* child = Empty(2);
    RwAddChildToClump(parent, child);
    EXPECT_EQ(RwGetClumpState(parent), rwON);
    RwSetClumpState(parent, rwOFF);
    EXPECT_EQ(RwGetClumpState(child), rwON);  // not inherited
    // 3 is neither rwON nor rwOFF; the refused call must leave the old state in place.
    EXPECT_EQ(RwSetClumpState(child, 3), nullptr);
    EXPECT_EQ(RwGetClumpState(child), rwON);
    RwSetClumpTag(child, -1056);
    EXPECT_EQ(RwGetClumpTag(child), -1056);
    EXPECT_EQ(RwGetClumpData(child), nullptr);
    RwDestroyClump(parent);
}

TEST(Building, PrimitivesAreClosedAndFaceOutward) {
    // The counts follow from the shapes. Four sides give the cylinder 4 + 4 vertices and 4 + 2
    // faces; the cone has 8 + 1 vertices, its top being a single point, and 8 + 1 faces. The
    // sphere's fit an octahedron with each edge split in three: 4 * 9 + 2 = 38 vertices and 8 * 9
    // = 72 triangles. Each centre lies inside its shape, as the outward test needs.
    struct Case {
        const char* name;
        int (*build)();
        RwV3d centre;
        int vertices, polygons;
    } cases[] = {
        {"block", [] { return RwBlock(1, 2, 3); }, {0, 0, 0}, 8, 6},
        {"cylinder", [] { return RwCylinder(0.2f, 0.01f, 0.01f, 4); }, {0, 0.1f, 0}, 8, 6},
        {"cone", [] { return RwCylinder(2, 1, 0, 8); }, {0, 0.5f, 0}, 9, 9},
        {"sphere", [] { return RwSphere(0.05f, 3); }, {0, 0, 0}, 38, 72},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RwModelBegin();
        RwClumpBegin();
        ASSERT_TRUE(k.build());
        RwClump* c = RwClumpEnd();
        RwModelEnd();
        EXPECT_EQ(RwGetClumpNumVertices(c), k.vertices);
        EXPECT_EQ(RwGetClumpNumPolygons(c), k.polygons);
        RwForAllPolygonsInClump(
            c,
            [](RwPolygon3d* p, void* data) -> RwPolygon3d* {
                const RwV3d& centre = *static_cast<const RwV3d*>(data);
                RwV3d n, v, sum{0, 0, 0};
                RwGetPolygonNormal(p, &n);
                int numbers[100];
                int count = RwGetPolygonVertices(p, numbers, 100);
                for (int i = 0; i < count; ++i) {
                    RwGetClumpVertex(RwGetPolygonClump(p), numbers[i], &v);
                    RwAddVector(&sum, &v, &sum);
                }
                // The mean of the face's vertices stands for the face. For the block's face at x =
                // 0.5 it is (0.5, 0, 0), and its product with the outward normal (1, 0, 0) is 0.5.
                RwScaleVector(&sum, 1.0f / count, &sum);
                RwSubVector(&sum, &centre, &sum);
                EXPECT_GT(RwDotProduct(&n, &sum), 0);
                return p;
            },
            const_cast<RwV3d*>(&k.centre));
        RwDestroyClump(c);
    }
}

TEST(Building, NestedClumpsBecomeChildrenAndFailuresLeaveNothing) {
    ASSERT_TRUE(RwModelBegin());
    // A model is already open; the refused second call must leave it usable for the clumps that
    // follow.
    EXPECT_FALSE(RwModelBegin());
    RwClumpBegin();
    RwTag(1);
    // Opened while the first clump is still open, so the next RwClumpEnd returns this one, and it
    // becomes the first one's child.
    RwClumpBegin();
    RwTag(2);
    RwClump* child = RwClumpEnd();
    RwClump* root = RwClumpEnd();
    EXPECT_TRUE(RwModelEnd());
    EXPECT_EQ(RwGetClumpParent(child), root);
    EXPECT_EQ(RwGetClumpTag(child), 2);
    RwDestroyClump(root);
    // Calls outside a clump fail; a model ended with an open clump throws the clump away.
    EXPECT_FALSE(RwBlock(1, 1, 1));
    RwModelBegin();
    EXPECT_FALSE(RwBlock(1, 1, 1));
    RwClumpBegin();
    // RwVertex returns the new vertex's number, counted from 1, and RwPolygon refers to vertices
    // by these numbers.
    EXPECT_EQ(RwVertex(0, 0, 0), 1);
    EXPECT_EQ(RwVertex(1, 0, 0), 2);
    int bad[3] = {1, 2, 3};
    EXPECT_FALSE(RwPolygon(3, bad));  // vertex 3 does not exist
    EXPECT_FALSE(RwCylinder(1, 1, 1, 2));
    EXPECT_FALSE(RwSphere(-1, 2));
    EXPECT_FALSE(RwSetSurfaceGeometrySampling(3));
    // The clump is still open here, so the call reports failure and discards it. The test has no
    // pointer to destroy, and the RwClumpEnd after it finds nothing to end.
    EXPECT_FALSE(RwModelEnd());
    EXPECT_EQ(RwClumpEnd(), nullptr);
}

TEST(Building, FacesShareTheSurfaceOrTheChosenMaterial) {
    RwMaterial* marker = RwCreateMaterial();
    RwModelBegin();
    RwClumpBegin();
    RwSetSurfaceColor(0.75f, 0, 0);
    RwSetSurfaceGeometrySampling(rwWIREFRAME);
    RwBlock(1, 1, 1);
    // From here on new faces take this material instead of the surface settings above. The block,
    // already built, keeps its wireframe surface.
    RwSetSurfaceMaterial(marker);
    RwSphere(1, 1);
    RwClump* c = RwClumpEnd();
    RwModelEnd();
    struct Seen {
        RwMaterial* marker;
        int wire = 0, chosen = 0;
    } seen{marker};
    RwForAllPolygonsInClump(
        c,
        [](RwPolygon3d* p, void* data) -> RwPolygon3d* {
            auto* s = static_cast<Seen*>(data);
            RwMaterial* m = RwGetPolygonMaterial(p);
            if (m == s->marker) ++s->chosen;
            if (RwGetMaterialGeometrySampling(m) == rwWIREFRAME) ++s->wire;
            return p;
        },
        &seen);
    // The block has 6 faces and the sphere 8 * 1 * 1 = 8. A wireframe count of exactly 6 also
    // shows that the surface's sampling did not leak into the chosen material.
    EXPECT_EQ(seen.wire, 6);
    EXPECT_EQ(seen.chosen, 8);
    RwDestroyMaterial(marker);  // the faces keep it alive
    // Giving every face another material replaces both the surface's material and `marker`, whose
    // creator has already let go of it.
    RwMaterial* again = RwCreateMaterial();
    RwForAllPolygonsInClump(
        c, [](RwPolygon3d* p, void* m) { return RwSetPolygonMaterial(p, static_cast<RwMaterial*>(m)); }, again);
    // The same order as with `marker`: the creator lets go first, while the faces still use the
    // material, and the clump is destroyed last.
    RwDestroyMaterial(again);
    RwDestroyClump(c);
}
