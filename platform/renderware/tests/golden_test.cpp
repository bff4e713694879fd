// A small station of blocks and cylinders against a committed image.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/renderware/tests/render_fixture.h"
#include "testing/golden.h"

using namespace render_test;

namespace {

using testing_png::LoadGolden;
using testing_png::ReadPng;
using testing_png::Rgb;
using testing_png::WritePng;

// Builds a station from the fixture's clumps and reads the picture back as 8-bit channels, so that
// it can be compared byte by byte with the committed PNG.
class GoldenStation : public RenderFixture {
protected:
    void SetUp() override { Start(320, 216); }

    // A cylinder of `length` along x, centred at (x, y, z).
    RwClump* AddTube(float length, float radius, float x, float y, float z, const Look& look) {
        RwModelBegin();
        RwClumpBegin();
        Surface(look);
        // The cylinder starts at y = 0 and runs up to `length`, so half of it is taken off first:
        // 1.6 long spans -0.8 to 0.8.
        RwTranslateCTM(0, -length / 2, 0);
        RwCylinder(length, radius, radius, 16);
        RwClump* c = RwClumpEnd();
        RwModelEnd();
        // The quarter turn lays the tube's y along x. It must come before Move, which appends: the
        // other way round, a centre at (-1.2, 0, 0) would swing to (0, -1.2, 0).
        Turn(c, 0, 0, 1, 90, rwREPLACE);
        Move(c, x, y, z);
        return Keep(c);
    }

    Rgb Snapshot() {
        Rgb image;
        image.width = width;
        image.height = height;
        for (uint16_t p : Image()) {
            // Each channel is stretched to 0..255 with the fraction dropped: 31 gives 255, 16
            // gives 131.
            image.bytes.push_back(static_cast<uint8_t>((p >> 11) * 255 / 31));
            image.bytes.push_back(static_cast<uint8_t>((p >> 5 & 63) * 255 / 63));
            image.bytes.push_back(static_cast<uint8_t>((p & 31) * 255 / 31));
        }
        return image;
    }
};

}  // namespace

TEST_F(GoldenStation, MatchesTheCommittedImage) {
    Look hull{.r = 0.85f, .g = 0.85f, .b = 0.8f, .ambient = 0.25f, .diffuse = 0.75f, .specular = 0.3f,
              .light = rwVERTEX};
    Look panel{.r = 0.2f, .g = 0.3f, .b = 0.8f, .ambient = 0.3f, .diffuse = 0.7f, .specular = 0.1f};
    Look node{.r = 0.9f, .g = 0.6f, .b = 0.2f, .ambient = 0.3f, .diffuse = 0.7f};
    RwClump* core = AddTube(1.6f, 0.25f, 0, 0, 0, hull);
    RwClump* left = AddTube(0.8f, 0.18f, -1.2f, 0, 0, hull);
    // Centred at 1.0, the hub spans 0.8 to 1.2 and so starts where the core ends.
    RwClump* hub = AddBlock(0.4f, 0.8f + 0.2f, 0, 0, node);
    for (float x : {-1.9f, 1.9f}) AddBlock(0.05f, x, 0, 0, panel);
    RwClump* wingA = AddBlock(1, 0, 0, 0, panel);
    RwMatrix4d* m = RwCreateMatrix();
    RwScaleMatrix(m, 0.9f, 0.02f, 0.5f, rwREPLACE);
    // Appended after the scale, the offset is not shrunk by 0.9: the wing spans x = 1.55 to 2.45.
    RwTranslateMatrix(m, 2.0f, 0, 0, rwPOSTCONCAT);
    RwTransformClump(wingA, m, rwREPLACE);
    RwClump* wingB = AddBlock(1, 0, 0, 0, panel);
    RwScaleMatrix(m, 0.9f, 0.02f, 0.5f, rwREPLACE);
    RwTranslateMatrix(m, -2.1f, 0, 0, rwPOSTCONCAT);
    RwTransformClump(wingB, m, rwREPLACE);
    RwDestroyMatrix(m);
    RwClump* box = AddBlock(1, 0, 0, 0, {.r = 0.75f, .g = 0, .b = 0, .ambient = 1, .diffuse = 1, .geometry = rwWIREFRAME});
    m = RwCreateMatrix();
    RwScaleMatrix(m, 0.6f, 1.7f, 0.6f, rwREPLACE);  // the tube runs along its own y
    RwTransformClump(box, m, rwREPLACE);
    RwDestroyMatrix(m);
    // As a child the box follows the core's quarter turn, so its 1.7 lies along x. It also leaves
    // `clumps`, and the loop below turns it only through the core.
    Adopt(core, box);
    (void)left;
    (void)hub;
    // The whole station turned to show its sides, and the camera moved back.
    for (RwClump* c : clumps) {
        // Both turns are appended to each clump's placement, so they go about the world origin and
        // the parts keep their positions relative to each other.
        Turn(c, 1, 0, 0, 25);
        Turn(c, 0, 1, 0, -30);
    }
    RwVCMoveCamera(camera, 0, 0, -2.5f);
    RwSetCameraBackColor(camera, 0.02f, 0.02f, 0.1f);
    Render();
    Rgb actual = Snapshot();

    const std::string golden = std::string(GOLDEN_DIR) + "/station.png";
    Rgb expected;
    ASSERT_TRUE(LoadGolden(golden, actual, expected));
    // Rounding may move edges by a pixel between compilers: few large differences, and small
    // ones on average.
    size_t far = 0;
    double total = 0;
    for (size_t i = 0; i < actual.bytes.size(); ++i) {
        int d = std::abs(actual.bytes[i] - expected.bytes[i]);
        total += d;
        // Two steps of a 5-bit channel differ by at most 17 and are not counted.
        far += d > 24;
    }
    double mean = total / actual.bytes.size();
    // 320 x 216 x 3 is 207360 channels, so up to 1036 may be far off.
    bool same = far <= actual.bytes.size() / 200 && mean < 1.5;
    if (!same) WritePng("station-actual.png", actual);
    EXPECT_TRUE(same) << far << " channels far off, mean difference " << mean
                      << "; the image is in the test folder as station-actual.png";
}
