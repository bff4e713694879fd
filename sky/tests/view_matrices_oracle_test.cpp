// The frame's view matrices against ERFA's precession and nutation (IAU 1976/1980). The
// library's nutation series is a short one, good to 5e-6 rad in longitude.
#include <cmath>
#include <cstring>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/engine/view_matrices.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

class ViewMatrices : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        ASSERT_NE(Sky, nullptr);
    }
    // The state record is packed: its matrices are read through aligned copies.
    struct Copy {
        double v[9], star[9], pnt[9], aux[9], screen[9], precession[9];
        int16_t starQ15[9];
    };
    static Copy Take() {
        Copy c;
        std::memcpy(c.v, Sky->EquatorialMatrix, sizeof c.v);
        std::memcpy(c.star, Sky->StarMatrix, sizeof c.star);
        std::memcpy(c.pnt, Sky->PrecessionNutationMatrix, sizeof c.pnt);
        std::memcpy(c.aux, Sky->AuxMatrix, sizeof c.aux);
        std::memcpy(c.screen, Sky->ScreenMatrix, sizeof c.screen);
        std::memcpy(c.precession, Sky->Server.PrecessionMatrix, sizeof c.precession);
        std::memcpy(c.starQ15, Sky->StarMatrixQ15, sizeof c.starQ15);
        return c;
    }
};

TEST_F(ViewMatrices, EquatorialViewOfAnEarthObserver) {
    const int32_t days[] = {2451545, 2461030, 2433282, 2469807};
    for (int32_t day : days) {
        Sky->View.Projection = 2;
        Sky->View.ReferenceFrame = 0;
        Sky->Server.CentreType = 0;
        Sky->Server.CentreObject = 3;
        Sky->Server.SurfaceFlag = 0;
        Sky->Server.JDDay = day;
        Sky->Server.JDFraction = 0.25;
        Sky->CentreRA = 1.2;
        Sky->CentreDec = 0.35;
        ComputeViewMatrices();
        const Copy m = Take();
        double rp[3][3], rn[3][3], rnp[3][3], dpsi, deps;
        eraPmat76(day, 0.25, rp);
        eraNut80(day, 0.25, &dpsi, &deps);
        eraNumat(eraObl80(day, 0.25), dpsi, deps, rn);
        eraRxr(rn, rp, rnp);
        for (int i = 0; i < 9; ++i) ASSERT_NEAR(PNMatrixCopy[i], rnp[i / 3][i % 3], 6e-6) << day << " #" << i;
        // The view's forward row is the centre; the star matrix is the view after the reduction.
        EXPECT_NEAR(m.v[6], std::cos(0.35) * std::cos(1.2), 1e-12);
        EXPECT_NEAR(m.v[8], std::sin(0.35), 1e-12);
        double v[3][3], vpn[3][3];
        for (int i = 0; i < 9; ++i) v[i / 3][i % 3] = m.v[i];
        eraRxr(v, rnp, vpn);
        for (int i = 0; i < 9; ++i) {
            ASSERT_NEAR(StarMatrixCopy[i], vpn[i / 3][i % 3], 6e-6) << i;
            ASSERT_NEAR(m.starQ15[i], 32767 * vpn[i / 3][i % 3], 1.0) << i;
            ASSERT_NEAR(m.star[i], rnp[i / 3][i % 3], 6e-6) << i;
            ASSERT_NEAR(m.pnt[i], rnp[i % 3][i / 3], 6e-6) << i;
            ASSERT_NEAR(m.aux[i], vpn[i % 3][i / 3], 6e-6) << i;
        }
    }
}

TEST_F(ViewMatrices, MapProjectionsPrecessToTheEpochOnly) {
    Sky->View.Projection = 3;
    Sky->Server.JDDay = 2461030;
    Sky->Server.JDFraction = 0.5;
    Sky->Server.EpochDay = 2469807;
    Sky->Server.EpochFraction = 0.5;
    Sky->CentreRA = 3.0;
    Sky->CentreDec = -0.2;
    ComputeViewMatrices();
    const Copy m = Take();
    double rp[3][3];
    eraPmat76(2469807, 0.5, rp);
    for (int i = 0; i < 9; ++i) ASSERT_NEAR(PNMatrixCopy[i], rp[i / 3][i % 3], 1e-8) << i;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.screen[i], m.precession[i]);
    EXPECT_NEAR(m.v[7], std::cos(-0.2) * std::sin(3.0), 1e-12);
}

TEST_F(ViewMatrices, InvertedEquatorialTurnsThePicture) {
    Sky->View.Projection = 2;
    Sky->CentreRA = 0.7;
    Sky->CentreDec = 0.1;
    Sky->View.ReferenceFrame = 0;
    ComputeViewMatrices();
    const Copy upright = Take();
    Sky->View.ReferenceFrame = -1;
    ComputeViewMatrices();
    const Copy turned = Take();
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(turned.v[i], i < 6 ? -upright.v[i] : upright.v[i]) << i;
}

}  // namespace
