// Shipped catalogue stars placed by the star layer's filter and projection, against their place
// of the date by ERFA (IAU 1976 precession, 1980 nutation) and the orthographic formula.
#include <cmath>
#include <cstring>
#include <vector>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/engine/star_layer.h"
#include "sky/engine/view_matrices.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

class StarPositions : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(LockBlock(&ZoneMap, 1), 1);
        ASSERT_NE(ZoneMap.Data, nullptr);
        std::memset(ZoneMap.Data, 1, kZoneCount);
    }
};

int Collect(const void* record, int, void* context) {
    auto& stars = *static_cast<std::vector<StarRecord>*>(context);
    StarRecord s;
    std::memcpy(&s, record, sizeof s);
    if (stars.size() < 400) stars.push_back(s);
    return 0;  // the brightest of each zone is enough
}

TEST_F(StarPositions, WithinAPixelOfTheApparentPlace) {
    std::vector<StarRecord> stars;
    VisitResidentZones(ZoneCatalogue::Stars, Collect, &stars);
    ASSERT_GE(stars.size(), 30u);
    const int32_t days[] = {2451545, 2461030, 2440000};
    const double latitude = 0.8, offsets[][2] = {{0.02, 0.01}, {-0.03, 0.02}};
    const int32_t radius = 3000;  // one pixel is about a minute of arc
    Sky->View.Projection = 2;
    Sky->View.ReferenceFrame = 0;
    Sky->Options.ProperMotionCorrection = 0;
    Sky->Options.AberrationCorrection = 0;
    Sky->View.StarMagCodeMin = 0;
    Sky->View.StarMagCodeMax = 255;
    Sky->View.StarSpectralMin = 0;
    Sky->View.StarSpectralMax = 255;
    Sky->View.StarSpectralCode1Shown = Sky->View.StarSpectralNoneShown = 1;
    Sky->View.StarLuminosityMin = 0;
    Sky->View.StarLuminosityMax = 127;
    Sky->View.StarLuminosityNoneShown = 1;
    Sky->ZoomRadius = radius;
    Sky->ScreenScale = radius;
    Sky->ScreenScaleShift = 15;
    ZoomFactor = 0;
    Sky->Server.CentreType = 0;
    Sky->Server.CentreObject = 3;
    Sky->Server.SurfaceFlag = 0;
    (void)latitude;
    int checked = 0;
    const RECT rect{0, 0, static_cast<LONG>(RasterContext.Width) - 1, static_cast<LONG>(RasterContext.Height) - 1};
    for (int32_t day : days) {
        double rp[3][3], rn[3][3], rnp[3][3], dpsi, deps;
        eraPmat76(day, 0.4, rp);
        eraNut80(day, 0.4, &dpsi, &deps);
        eraNumat(eraObl80(day, 0.4), dpsi, deps, rn);
        eraRxr(rn, rp, rnp);
        Sky->Server.JDDay = day;
        Sky->Server.JDFraction = 0.4;
        for (size_t i = 0; i < stars.size(); i += 7) {
            const StarRecord& s = stars[i];
            double c[3] = {s.Direction[0] / 32767.0, s.Direction[1] / 32767.0, s.Direction[2] / 32767.0}, p[3];
            eraRxp(rnp, c, p);
            double ra, dec;
            eraC2s(p, &ra, &dec);
            const auto& o = offsets[i % 2];
            const double a0 = ra + o[0], d0 = std::fmax(-1.5, std::fmin(1.5, dec + o[1]));
            Sky->CentreRA = a0;
            Sky->CentreDec = d0;
            ComputeViewMatrices();
            // Orthographic image: east to the left, north up, R pixels for a unit vector.
            const double east = -std::sin(a0) * p[0] + std::cos(a0) * p[1];
            const double north = -std::sin(d0) * std::cos(a0) * p[0] - std::sin(d0) * std::sin(a0) * p[1] +
                                 std::cos(d0) * p[2];
            const double x = RasterContext.CentreX - radius * east, y = RasterContext.CentreY - radius * north;
            int32_t gx = 0, gy = 0;
            ASSERT_EQ(StarPassesFilters(&s, &rect, 0, 0, &gx, &gy), 1) << i << " " << day;
            EXPECT_NEAR(gx, x, 1.0) << "star " << i << " day " << day;
            EXPECT_NEAR(gy, y, 1.0) << "star " << i << " day " << day;
            ++checked;
        }
    }
    EXPECT_GE(checked, 30);
}

}  // namespace
