// A camera in the views' starting pose with the views' light, and pixel readers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/renderware/rwl20.h"

namespace render_test {

// Channels as fractions, 0 for none and 1 for full intensity.
struct Colour {
    float r, g, b;
};

// A surface: colour, ambient, diffuse, specular, light and geometry sampling.
struct Look {
    // The defaults give a white surface whose ambient and diffuse shares add up to 1, so a face
    // square to the light comes out at full intensity. A test names just the fields it changes.
    float r = 1, g = 1, b = 1;
    float ambient = 0.2f, diffuse = 0.8f, specular = 0;
    int light = rwFACET, geometry = rwSOLID;
};

// Opens the library for each test and closes it afterwards. Clumps passed to Keep are drawn with
// the scene and destroyed by Stop, unless Adopt hands them to a parent.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override { Start(200, 200); }
    void TearDown() override { Stop(); }

    // Fixtures of another size or depth call this from their own SetUp in place of the 200 x 200
    // one.
    void Start(int w, int h) {
        ASSERT_TRUE(RwOpen("MSWindows", nullptr));
        width = w;
        height = h;
        camera = RwCreateCamera(w, h, nullptr);
        ASSERT_NE(camera, nullptr);
        // The longer side gets 0.4 and the other shrinks in proportion, which keeps pixels square:
        // 320 x 216 gives 0.4 by 0.27.
        if (h < w)
            RwSetCameraViewwindow(camera, 0.4f, 0.4f * h / w);
        else
            RwSetCameraViewwindow(camera, 0.4f * w / h, 0.4f);
        ResetCamera();
        scene = RwCreateScene();
        light = RwCreateLight(rwDIRECTIONAL, -0.5f, 0, -1, 1.0f);
        RwAddLightToScene(scene, light);
    }

    void Stop() {
        // The scene does not own its clumps, so they are destroyed here, while the library is
        // still open. Children go with their parents and must not be in the list.
        for (RwClump* c : clumps) RwDestroyClump(c);
        clumps.clear();
        RwDestroyScene(scene);  // with its light
        RwDestroyCamera(camera);
        RwClose();
    }

    // Mirrored in x, then moved back to z = 3: looking at the origin.
    void ResetCamera() {
        RwMatrix4d* m = RwCreateMatrix();
        RwScaleMatrix(m, -1, 1, 1, rwREPLACE);
        RwTranslateMatrix(m, 0, 0, 3, rwPOSTCONCAT);
        RwTransformCamera(camera, m, rwREPLACE);
        RwDestroyMatrix(m);
    }

    // Sets the state for geometry built next, so call it inside the clump block, before the
    // shapes.
    void Surface(const Look& look) {
        RwSetSurfaceColor(look.r, look.g, look.b);
        RwSetSurface(look.ambient, look.diffuse, look.specular);
        RwSetSurfaceLightSampling(look.light);
        RwSetSurfaceGeometrySampling(look.geometry);
    }

    // A block centred at (x, y, z), added to the scene.
    RwClump* AddBlock(float size, float x, float y, float z, const Look& look = Look()) {
        RwModelBegin();
        RwClumpBegin();
        Surface(look);
        RwBlock(size, size, size);
        RwClump* c = RwClumpEnd();
        RwModelEnd();
        Move(c, x, y, z, rwREPLACE);
        return Keep(c);
    }

    // Takes over a top-level clump: from here on Stop destroys it.
    RwClump* Keep(RwClump* c) {
        EXPECT_NE(c, nullptr);
        EXPECT_TRUE(RwAddClumpToScene(scene, c));
        clumps.push_back(c);
        return c;
    }

    // Makes a kept clump the child of another; it goes with its parent.
    void Adopt(RwClump* parent, RwClump* child) {
        RwRemoveClumpFromScene(child);
        // Left in the list, the child would be destroyed twice, once through its parent and once
        // by Stop.
        clumps.erase(std::remove(clumps.begin(), clumps.end(), child), clumps.end());
        EXPECT_TRUE(RwAddChildToClump(parent, child));
    }

    // By default the offset is added after the clump's present transform, so it runs along the
    // world axes however the clump is turned.
    static void Move(RwClump* c, float x, float y, float z, int combine = rwPOSTCONCAT) {
        RwMatrix4d* m = RwCreateMatrix();
        RwTranslateMatrix(m, x, y, z, rwREPLACE);
        RwTransformClump(c, m, combine);
        RwDestroyMatrix(m);
    }

    // By default the turn goes about the world origin, not the clump's centre: a clump at (1, 0,
    // 0) turned 90 degrees about z ends at (0, 1, 0).
    static void Turn(RwClump* c, float ax, float ay, float az, float degrees, int combine = rwPOSTCONCAT) {
        RwMatrix4d* m = RwCreateMatrix();
        RwRotateMatrix(m, ax, ay, az, degrees, rwREPLACE);
        RwTransformClump(c, m, combine);
        RwDestroyMatrix(m);
    }

    // Clearing and drawing both happen between the begin and end of the update. Passing false
    // keeps the pixels of the previous picture.
    void Render(bool clear = true) {
        ASSERT_TRUE(RwBeginCameraUpdate(camera, nullptr));
        if (clear) RwClearCameraViewport(camera);
        ASSERT_TRUE(RwRenderScene(scene));
        ASSERT_TRUE(RwEndCameraUpdate(camera));
    }

    uint16_t Raw(int x, int y) const {
        RwRaster* r = RwGetCameraRaster(camera);
        // The stride is in bytes, so the row is found before the cast to 16-bit pixels. This holds
        // for 16-bit rasters only.
        auto* row = static_cast<uint8_t*>(RwGetRasterPixels(r)) + y * RwGetRasterStride(r);
        return reinterpret_cast<uint16_t*>(row)[x];
    }

    // A 5-6-5 pixel as fractions of full intensity.
    Colour At(int x, int y) const {
        uint16_t p = Raw(x, y);
        return {(p >> 11) / 31.0f, (p >> 5 & 63) / 63.0f, (p & 31) / 31.0f};
    }

    std::vector<uint16_t> Image() const {
        std::vector<uint16_t> image;
        // Rows follow one another, so pixel (x, y) is at y * width + x.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.push_back(Raw(x, y));
        return image;
    }

    int width = 0, height = 0;
    RwCamera* camera = nullptr;
    RwScene* scene = nullptr;
    RwLight* light = nullptr;
    std::vector<RwClump*> clumps;
};

// The same on an 8-bit display, 40 x 40.
class EightBitRender : public RenderFixture {
protected:
    void SetUp() override {
        // Set before Start, so that it is in place when the library opens, and removed in TearDown
        // so that later tests in the process do not inherit it.
        setenv("KV3_DISPLAY_BPP", "8", 1);
        Start(40, 40);
    }
    void TearDown() override {
        Stop();
        unsetenv("KV3_DISPLAY_BPP");
    }
};

// Within one step of 5 bits, plus rounding.
inline void ExpectGrey(Colour c, float level, float tolerance = 1.0f / 31) {
    // A level of 0.9589 is 29.7 steps of 31, and both 29 and 30 pass.
    EXPECT_NEAR(c.r, level, tolerance);
    EXPECT_NEAR(c.g, level, tolerance);
    EXPECT_NEAR(c.b, level, tolerance);
}

}  // namespace render_test
