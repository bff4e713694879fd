// A fixture for the engine's routines that read the library's globals: a fresh sky state and
// sine table, a raster of a given size centred on the screen, and everything put back after.
#pragma once

#include <gtest/gtest.h>

#include "sky/engine/engine.h"

namespace sky_test {

class SkyGlobals : public ::testing::Test {
protected:
    void SetUp() override {
        sky::FreeSineTable();
        ASSERT_EQ(sky::InitSineTable(), 0);
        saved_ = sky::Sky;
        savedRaster_ = sky::RasterContext;
        savedZoom_ = sky::ZoomFactor;
        state_ = {};
        sky::Sky = &state_;
        sky::ZoomFactor = 0;
    }
    void TearDown() override {
        sky::Sky = saved_;
        sky::RasterContext = savedRaster_;
        sky::ZoomFactor = savedZoom_;
        sky::FreeSineTable();
    }
    void Raster(int32_t width, int32_t height, int32_t centreX, int32_t centreY) {
        sky::RasterContext.Width = width;
        sky::RasterContext.Height = height;
        sky::RasterContext.CentreX = centreX;
        sky::RasterContext.CentreY = centreY;
    }

    SkyState state_{};

private:
    SkyState* saved_ = nullptr;
    sky::RasterContextRecord savedRaster_{};
    int32_t savedZoom_ = 0;
};

}  // namespace sky_test
