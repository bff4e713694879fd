// Shape files: a small model read back statement by statement, and damaged copies refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/renderware/rwl20.h"
#include "platform/win32/kernel.h"
#include "testing/temp_folder.h"

using testing_support::TempFolder;

namespace {

// Feeds small text models through RwReadShape and checks both outcomes: a clump tree with the
// right tags, transforms and polygons, or null for text that breaks a rule. One valid module
// serves as the base, and each damaged case is that text with a single edit or a short text of its
// own, so a refusal points at one cause. Files are written to a temporary folder that lasts for
// one test. The shape path and the model builder are library state shared between tests, so tests
// that touch them leave them usable for the next.
const char kModule[] = R"(# a module with two ports and a box child
clumpbegin
  tag 1016
  colour 0.5 0.5 0.5
  surface 0.2 0.8 0.1
  sampling 2 4
  cylinder 2 0.5 0.5 8
  clumpbegin
    tag 1030
    transform 1 0 0 0  0 1 0 0  0 0 1 0  0 2 0 1
  clumpend
  clumpbegin   # the second port, turned to face -Y
    tag -1056
    transform -1 0 0 0  0 -1 0 0  0 0 1 0  0 0 0 1
  clumpend
  clumpbegin
    tag 5
    vertex 0 0 0
    vertex 1 0 0
    vertex 1 1 0
    vertex 0 1 0
    polygon 1 2 3 4
    translate 0 0 1
    block 1 1 1
  clumpend
clumpend
)";

// Changes the first match only. A pattern that is not found fails the test but still returns the
// text unchanged, so an edit to kModule that breaks a case is reported with the pattern it lost.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(ShapeFile, ReadsClumpsInFileOrderWithTheirTransformsAndGeometry) {
    TempFolder dir;
    RwClump* root = RwReadShape(dir.Write("MODULE.SHP", kModule).c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(RwGetClumpTag(root), 1016);
    EXPECT_EQ(RwGetClumpNumPolygons(root), 10);  // eight sides and two caps
    std::vector<int> tags;
    for (RwClump* c = RwGetFirstChildClump(root); c; c = RwGetNextClump(c)) tags.push_back(RwGetClumpTag(c));
    // Siblings come in file order, and the negative tag keeps its sign.
    EXPECT_EQ(tags, (std::vector<int>{1030, -1056, 5}));
    RwClump* port = RwGetFirstChildClump(root);
    RwV3d origin;
    RwGetClumpOrigin(port, &origin);
    // The last row of the transform, 0 2 0 1, holds the translation, so the clump's origin lies at
    // y = 2.
    EXPECT_FLOAT_EQ(origin.y, 2);
    RwClump* box = RwGetNextClump(RwGetNextClump(port));
    // The quad gives 4 vertices and 1 polygon, the block 8 and 6, hence 12 and 7.
    EXPECT_EQ(RwGetClumpNumVertices(box), 12);
    EXPECT_EQ(RwGetClumpNumPolygons(box), 7);
    RwV3d low, high;
    RwGetClumpBBox(box, &low, &high);
    EXPECT_FLOAT_EQ(low.z, 0);   // the quad
    // A unit block centred on the origin reaches z = 0.5, and the translate before it lifts that
    // to 1.5. The quad came before the translate and stays at 0.
    EXPECT_FLOAT_EQ(high.z, 1.5f);  // the block, moved by 1 along z
    RwPolygon3d* first = nullptr;
    RwForAllPolygonsInClump(
        box,
        [](RwPolygon3d* p, void* out) {
            *static_cast<RwPolygon3d**>(out) = p;
            // Returning null stops the walk, which leaves the first polygon, the quad, in the
            // caller's pointer.
            return static_cast<RwPolygon3d*>(nullptr);
        },
        &first);
    RwV3d n;
    RwGetPolygonNormal(first, &n);
    EXPECT_FLOAT_EQ(n.z, 1);  // counter-clockwise seen from +z
    RwDestroyClump(root);
}

TEST(ShapeFile, IsFoundThroughTheShapePath) {
    TempFolder dir;
    dir.Write("MEDIA/SCRIPTS/TEXTURE/PORT.SHP", "clumpbegin\ntag 7\nclumpend\n");
    // The bare name is not found until the folder is on the shape path.
    EXPECT_EQ(RwReadShape("PORT.SHP"), nullptr);
    // The path and the name below are in lower case while the file was written in upper case, so
    // this also checks that case is ignored.
    ASSERT_TRUE(RwSetShapePath(win32::WindowsPath(dir.path() + "/media/scripts/texture").c_str(), rwPOSTCONCAT));
    RwClump* c = RwReadShape("port.shp");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(RwGetClumpTag(c), 7);
    RwDestroyClump(c);
    // The shape path outlives this test, so the temporary folder must not stay on it.
    RwSetShapePath("", rwREPLACE);
    EXPECT_EQ(RwReadShape(""), nullptr);
}

TEST(ShapeFile, DamagedFilesAreRefusedWithNothingLeft) {
    struct Case {
        const char* what;
        // A std::string because one case holds a NUL byte: its length is given as 22 (11 + 1 + 1 +
        // 9), since a plain literal would end at the NUL.
        std::string text;
    } cases[] = {
        {"unknown statement", Replace(kModule, "tag 5", "tagg 5")},
        {"bad number", Replace(kModule, "vertex 1 0 0", "vertex 1 O 0")},
        {"number with trailing text", Replace(kModule, "surface 0.2 0.8 0.1", "surface 0.2 0.8 0.1x")},
        {"missing argument", Replace(kModule, "block 1 1 1", "block 1 1")},
        {"extra argument", Replace(kModule, "tag 1030", "tag 1030 1")},
        {"out-of-range vertex", Replace(kModule, "polygon 1 2 3 4", "polygon 1 2 3 5")},
        {"vertex zero", Replace(kModule, "polygon 1 2 3 4", "polygon 0 1 2")},
        {"two-vertex polygon", Replace(kModule, "polygon 1 2 3 4", "polygon 1 2")},
        {"too many vertices in a polygon", Replace(kModule, "polygon 1 2 3 4", [] {
             std::string p = "polygon";
             // Writes 101 indices running 1, 2, 3, 4, 1 and so on. Each is in range, so only their
             // count can cause the refusal.
             for (int i = 0; i < 101; ++i) {
                 p += ' ';
                 p += static_cast<char>('1' + i % 4);
             }
             return p;
         }())},
        {"bad sampling", Replace(kModule, "sampling 2 4", "sampling 2 3")},
        {"too large a number", Replace(kModule, "vertex 0 0 0", "vertex 1e39 0 0")},
        {"unclosed clump", Replace(kModule, "clumpend\nclumpend\n", "clumpend\n")},
        {"stray end", std::string(kModule) + "clumpend\n"},
        {"second top-level clump", std::string(kModule) + "clumpbegin\nclumpend\n"},
        {"statement outside a clump", "tag 5\nclumpbegin\nclumpend\n"},
        {"not text", std::string("clumpbegin\n\0\nclumpend\n", 22)},
        {"empty", ""},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RwReadShape(dir.Write("BAD.SHP", c.text).c_str()), nullptr);
    }
    // The builder is free again after every refusal.
    EXPECT_TRUE(RwModelBegin());
    // Closes the model just begun, so that later tests find the builder free too.
    EXPECT_TRUE(RwModelEnd());
    EXPECT_EQ(RwReadShape((dir / "MISSING.SHP").c_str()), nullptr);
}

TEST(ShapeFile, TooManyVerticesInAClumpIsRefused) {
    std::string text = "clumpbegin\n";
    // The bound is inclusive, which makes 65,537 vertices, one more than 65,536.
    for (int i = 0; i <= 65536; ++i) text += "vertex 0 0 0\n";
    text += "clumpend\n";
    TempFolder dir;
    EXPECT_EQ(RwReadShape(dir.Write("BIG.SHP", text).c_str()), nullptr);
}
