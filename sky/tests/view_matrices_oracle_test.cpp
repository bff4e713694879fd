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

// The ecliptic and galactic frames of the equatorial view: V turns the frame F (equator of the
// date to the ecliptic of the date, or to the galactic frame) and then centres the view, with
// rows east, north and the centre: V = R(λ, β) × F, λ and β the centre's angles in F.
TEST_F(ViewMatrices, EclipticAndGalacticFramesTurnTheView) {
    const int32_t days[] = {2451545, 2469807};
    for (int32_t day : days)
        for (int frame : {1, 2}) {
            Sky->View.Projection = 2;
            Sky->View.ReferenceFrame = static_cast<int16_t>(frame);
            Sky->Server.CentreType = 0;
            Sky->Server.CentreObject = 3;
            Sky->Server.SurfaceFlag = 0;
            Sky->Server.JDDay = day;
            Sky->Server.JDFraction = 0.25;
            Sky->CentreRA = 4.1;
            Sky->CentreDec = -0.45;
            ComputeViewMatrices();
            const Copy m = Take();
            double F[3][3];
            if (frame == 1) {
                const double e = eraObl80(day, 0.25);
                const double E[3][3] = {{1, 0, 0}, {0, std::cos(e), std::sin(e)}, {0, -std::sin(e), std::cos(e)}};
                std::memcpy(F, E, sizeof F);
            } else {
                // Galactic from ICRS (ERFA), taken back from the equator of the date.
                double G[3][3], rp[3][3], rpt[3][3];
                for (int k = 0; k < 3; ++k) {
                    double unit[3] = {}, ra, dec, l, b, g[3];
                    unit[k] = 1;
                    eraC2s(unit, &ra, &dec);
                    eraIcrs2g(ra, dec, &l, &b);
                    eraS2c(l, b, g);
                    for (int i = 0; i < 3; ++i) G[i][k] = g[i];
                }
                eraPmat76(day, 0.25, rp);
                eraTr(rp, rpt);
                eraRxr(G, rpt, F);
            }
            double c[3], centre[3], lambda, beta;
            eraS2c(4.1, -0.45, c);
            eraRxp(F, c, centre);
            eraC2s(centre, &lambda, &beta);
            const double sl = std::sin(lambda), cl = std::cos(lambda), sb = std::sin(beta), cb = std::cos(beta);
            double R[3][3] = {{-sl, cl, 0}, {-sb * cl, -sb * sl, cb}, {cb * cl, cb * sl, sb}};
            double V[3][3];
            eraRxr(R, F, V);
            // 5e-5: the true obliquity of an observer of the Earth is off the mean one by the
            // nutation (up to 4.5e-5); ICRS and FK5 J2000 differ by 1e-7.
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(m.v[i], V[i / 3][i % 3], 5e-5) << "frame " << frame << " day " << day << " #" << i;
        }
}

}  // namespace
