// One view of the sky drawn into the library's own 16-bit raster of 600 × 432 with the bodies'
// layers off, so that a test sees only the layers it switches on; the hooks come back after.
#pragma once

#include <cstdlib>

#include "platform/win32/display.h"
#include "sky/engine/engine.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/tests/sky_fixture.h"

namespace sky_test {

class LayerView : public SkyLibrary {
  protected:
    void SetUp() override {
        depth_ = 16;
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(0, frame_), 0);
        saved_ = sky::Layers;
        sky::Layers.DrawBodies = nullptr;
        sky::Layers.DrawMinorBodies = nullptr;
    }
    void TearDown() override {
        sky::LabelPlacements = nullptr;
        sky::Layers = saved_;
        SkyLibrary::TearDown();
    }

    win32::RECT frame_{0, 0, 600, 432};
    sky::LayerHooks saved_{};
};

// The same view with the headless display, which counts the library's beeps.
class HeadlessLayerView : public LayerView {
  protected:
    void SetUp() override {
        LayerView::SetUp();
        if (HasFatalFailure()) return;
        setenv("KV3_BACKEND", "headless", 1);
        ASSERT_TRUE(win32::StartDisplay());
        win32::HeadlessClearShown();
    }
    void TearDown() override {
        win32::StopDisplay();
        LayerView::TearDown();
    }
};

}  // namespace sky_test
