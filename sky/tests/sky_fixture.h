// Start-up of the sky library against the data beside the program in the build tree.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "sky/engine/engine.h"
#include "sky/engine/ephemeris_startup.h"
#include "sky/tests/sky_host.h"

namespace sky_test {

inline bool HaveFile(const std::string& relative) {
    return std::filesystem::exists(std::string(KV3_APP_DIR) + "/" + relative);
}

// The coefficient file of the planetary theories comes with another part of the project;
// while it is not in the build tree its loader is replaced by one that succeeds, so that the
// rest of start-up can be tested. Tests that need the real file skip instead.
inline int PretendCoefficients() { return 1; }

// The observer at the Earth's centre with proper motion and aberration on, in the equatorial
// view of the true equator of the date: the setting the ERFA oracles compare against.
inline void ObserveFromTheEarthsCentre() {
    sky::Sky->View.Projection = 2;
    sky::Sky->View.ReferenceFrame = 0;
    sky::Sky->Options.ProperMotionCorrection = 1;
    sky::Sky->Options.AberrationCorrection = 1;
    sky::Sky->Server.CentreType = 0;
    sky::Sky->Server.CentreObject = 3;
    sky::Sky->Server.SurfaceFlag = 0;
    sky::Sky->Server.TimeIsET = 0;
}

class SkyLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        win32::SetScreenMode(640, 480, depth_);
        win32::SetReportedScreenDepth(0);
        auto& host = sky_host::TheHost();
        host = {};
        host.folders = {KV3_APP_DIR};
        sky_host::Install();
        savedCoefficients_ = sky::EphemerisSteps[sky::kLoadCoefficients].run;
        if (!HaveFile("PLANDATA/BINCOEF.DAT")) sky::EphemerisSteps[sky::kLoadCoefficients].run = PretendCoefficients;
        dc_ = win32::CreateCompatibleDC(nullptr);
    }
    void TearDown() override {
        DisposeVestra();
        sky::AllocationsUntilFailure = -1;
        sky::EphemerisSteps[sky::kLoadCoefficients].run = savedCoefficients_;
        win32::SetReportedScreenDepth(0);
        if (dc_) win32::DeleteDC(dc_);
    }
    uint16_t Start(uint8_t flags = 0, win32::RECT view = {0, 0, 301, 203}) {
        return InitVestra(nullptr, dc_, &view, flags);
    }

    int depth_ = 8;
    win32::HDC dc_ = nullptr;
    int (*savedCoefficients_)() = nullptr;
};

}  // namespace sky_test
