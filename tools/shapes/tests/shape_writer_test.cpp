// The module writer's files, read back by the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/renderware/rwl20.h"
#include "testing/temp_folder.h"
#include "tools/shapes/shape_writer.h"

using testing_support::TempFolder;

namespace {

// The file holds six significant digits and the engine returns floats, so exact equality can't be
// expected.
void ExpectNear(RwV3d actual, RwV3d expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

TEST(ShapeWriter, ModulesReadBackWithTheirPortsOutwardAlongY) {
    shapes::Module m;
    shapes::Body body;
    // The cylinder comes first and away from the origin, so the block behind it is centred only if
    // its translation undoes the cylinder's.
    body.kind = shapes::Body::kCylinder;
    body.size = {2, 0.5, 8};
    body.at = {0, -1, 0};
    m.bodies.push_back(body);
    body.kind = shapes::Body::kBlock;
    body.size = {3, 0.1, 0.5};
    body.at = {0, 0, 0};
    m.bodies.push_back(body);
    // The last port points along Z, which makes the writer take its second reference axis; the
    // others use the first.
    m.ports = {{1030, {0, 1, 0}, {0, 1, 0}},
               {-1030, {0, -1, 0}, {0, -1, 0}},
               {1060, {0.5, 0, 0}, {1, 0, 0}},
               {2100, {0, 0, 0.5}, {0, 0, 1}}};
    std::string text, error;
    ASSERT_TRUE(shapes::WriteModule(m, text, error)) << error;
    TempFolder dir;
    RwClump* root = RwReadShape(dir.Write("MODULE.SHP", text).c_str());
    ASSERT_NE(root, nullptr) << text;
    EXPECT_EQ(RwGetClumpTag(root), 1016);
    // 8 sides and 2 caps of the cylinder, and 6 faces of the block.
    EXPECT_EQ(RwGetClumpNumPolygons(root), 16);
    RwV3d low, high;
    RwGetClumpBBox(root, &low, &high);
    // The block's width of 3 sets x, the cylinder's height of 2 from its base at -1 sets y, and
    // its radius of 0.5 sets z. A block left at y = -1 would push the low y to -1.05.
    ExpectNear(low, {-1.5f, -1, -0.5f});
    ExpectNear(high, {1.5f, 1, 0.5f});
    RwMatrix4d* world = RwCreateMatrix();
    int i = 0;
    for (RwClump* c = RwGetFirstChildClump(root); c; c = RwGetNextClump(c), ++i) {
        SCOPED_TRACE(i);
        // Child clumps are matched to ports by position; this stops the loop before an extra child
        // would index past the four ports.
        ASSERT_LT(i, 4);
        EXPECT_EQ(RwGetClumpTag(c), m.ports[i].code);
        RwGetClumpLTM(c, world);
        RwV3d origin{0, 0, 0}, y{0, 1, 0}, x{1, 0, 0}, z{0, 0, 1};
        // A point takes the matrix's translation and a vector does not, so this gives the port's
        // place and the calls below give its axes.
        RwTransformPoint(&origin, world);
        RwTransformVector(&y, world);
        RwTransformVector(&x, world);
        RwTransformVector(&z, world);
        const auto& p = m.ports[i];
        ExpectNear(origin, {float(p.at.x), float(p.at.y), float(p.at.z)});
        ExpectNear(y, {float(p.outward.x), float(p.outward.y), float(p.outward.z)});
        // A right-handed, unit frame: x cross y is z.
        RwV3d xy{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
        ExpectNear(xy, z);
    }
    EXPECT_EQ(i, 4);
    RwDestroyMatrix(world);
    RwDestroyClump(root);
}

TEST(ShapeWriter, RefusesWhatTheEngineCannotHold) {
    std::string text, error;
    shapes::Module m;
    // Each assign replaces the whole list, so the three refusals are tested one at a time: too
    // many ports, too small a code, no direction.
    m.ports.assign(13, {1024, {0, 0, 0}, {0, 1, 0}});
    EXPECT_FALSE(shapes::WriteModule(m, text, error));
    m.ports.assign(1, {1000, {0, 0, 0}, {0, 1, 0}});
    EXPECT_FALSE(shapes::WriteModule(m, text, error));
    m.ports.assign(1, {1024, {0, 0, 0}, {0, 0, 0}});
    EXPECT_FALSE(shapes::WriteModule(m, text, error));
}

TEST(ShapeWriter, TheToolWritesAFileTheEngineReads) {
    TempFolder dir;
    std::string out = dir / "NODE.SHP";
    // Both ports carry code 1030: a module may repeat a code.
    std::string command = std::string(KVSHAPE_PATH) + " " + out +
                          " --colour 0.9 0.9 0.9 --cylinder 1.5 0.4 12 0 -0.75 0"
                          " --port 1030 0 0.75 0 0 1 0 --port 1030 0.4 0 0 1 0 0";
    ASSERT_EQ(std::system(command.c_str()), 0);
    RwClump* c = RwReadShape(out.c_str());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(RwGetClumpNumChildren(c), 2);
    RwDestroyClump(c);
    // Code 5 is refused by WriteModule, and the "x" below already by the argument parsing. Both
    // runs end before the output is opened.
    EXPECT_NE(std::system((std::string(KVSHAPE_PATH) + " " + out + " --port 5 0 0 0 0 1 0 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((std::string(KVSHAPE_PATH) + " " + out + " --block 1 x 1 0 0 0 2>/dev/null").c_str()), 0);
}
