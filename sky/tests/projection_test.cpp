// Projection of Q15 directions to the raster in the four kinds.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/projection.h"
#include "sky/tests/sky_globals.h"

namespace {

using namespace sky;

// Checks where Q15 direction vectors land on a 400 by 300 raster and what the star corrections do
// to them. SetUp fixes the raster, centre and zoom in globals shared with the engine, and View
// fills the matrices for one viewing direction, so a test calls View before it projects anything.
// Results are compared with doubles worked out in the test or with a second route through the
// engine. TearDown puts shared globals back to neutral values, which later tests would otherwise
// inherit.
class Projection : public sky_test::SkyGlobals {
protected:
    void SetUp() override {
        SkyGlobals::SetUp();
        savedPpr_ = PixelsPerRadian;
        Raster(400, 300, 200, 150);
        state_.ZoomRadius = 200;
        state_.ScreenScale = 200;
        state_.ScreenScaleShift = 15;
        // A quarter turn spans the zoom radius: 200 pixels over pi/2 radians, about 127.3 pixels
        // per radian. It must agree with ZoomRadius above, since the linear projections are
        // checked against that radius.
        PixelsPerRadian = 200 / 1.570796326794895;
    }
    void TearDown() override {
        PixelsPerRadian = savedPpr_;
        ObserverVelocityQ15[0] = ObserverVelocityQ15[1] = ObserverVelocityQ15[2] = 0;
        StarEpochEights = 0;
        for (int i = 0; i < 9; ++i) StarMatrixCopy[i] = PNMatrixCopy[i] = i % 4 == 0;
        SkyGlobals::TearDown();
    }
    // The view centred on (ra, dec) in the equatorial projection, catalogue frame = date frame.
    void View(double ra, double dec) {
        Matrix3 v = RotationFromAngles(ra, dec);
        Q15Matrix q = MatrixToQ15(v);
        for (int i = 0; i < 9; ++i) {
            state_.HorizonMatrixQ15[i] = state_.StarMatrixQ15[i] = q.m[i];
            state_.EquatorialMatrix[i] = StarMatrixCopy[i] = v.m[i];
            // 16 bits cannot hold 32768, so the diagonal of this identity is 32767, a hair below
            // one.
            state_.ProjectionMatrixQ15[i] = i % 4 == 0 ? 32767 : 0;
            PNMatrixCopy[i] = i % 4 == 0;
        }
        state_.CentreRA = ra;
        state_.CentreDec = dec;
    }
    // Scaling by 32767 keeps a full-length component inside 16 bits: (0, 0) gives {32767, 0, 0}.
    // The angles go through sine and cosine alone, so values past a pole or below zero still give
    // a valid direction.
    static Q15Vector Direction(double ra, double dec) {
        return {RoundToQ15(32767 * std::cos(dec) * std::cos(ra)), RoundToQ15(32767 * std::cos(dec) * std::sin(ra)),
                RoundToQ15(32767 * std::sin(dec))};
    }
    // The orthographic image computed here in doubles: east to the left, north up.
    static void Expected(double ra, double dec, double ra0, double dec0, double* x, double* y) {
        // With dec0 = 0, a point on the equator 90 degrees east has e = 1 and n = 0 and lands at
        // (0, 150).
        double e = std::cos(dec) * std::sin(ra - ra0);
        double n = std::sin(dec) * std::cos(dec0) - std::cos(dec) * std::sin(dec0) * std::cos(ra - ra0);
        *x = 200 - 200 * e;
        *y = 150 - 200 * n;
    }

    double savedPpr_ = 0;
};

TEST_F(Projection, CentreAndBehindInTheEquatorialView) {
    state_.View.Projection = 2;
    View(1.0, 0.4);
    // The third row of the view matrix is the viewing direction, so this vector must land on the
    // raster centre.
    Q15Vector forward{state_.HorizonMatrixQ15[6], state_.HorizonMatrixQ15[7], state_.HorizonMatrixQ15[8]};
    ScreenPoint p{};
    EXPECT_EQ(ProjectToScreen(0, 0, 1, forward, {}, 0, 1, &p), 1);
    EXPECT_NEAR(p.x, 200, 1);
    EXPECT_NEAR(p.y, 150, 1);
    Q15Vector back{static_cast<Q15>(-forward.x), static_cast<Q15>(-forward.y), static_cast<Q15>(-forward.z)};
    EXPECT_EQ(ProjectToScreen(0, 0, 1, back, {}, 0, 1, &p), 0);
    // With the next-to-last argument at 0 the point behind is accepted, and it lands on the centre
    // too because an orthographic image drops depth. The pixel alone cannot tell front from back.
    EXPECT_EQ(ProjectToScreen(0, 0, 1, back, {}, 0, 0, &p), 1);
    EXPECT_NEAR(p.x, 200, 1);
    EXPECT_NEAR(p.y, 150, 1);
}

TEST_F(Projection, OrthographicAgreesWithDoublesInBothPaths) {
    state_.View.Projection = 2;
    const double centres[][2] = {{1.0, 0.4}, {4.0, -1.2}, {0.0, 0.0}};
    const double offsets[][2] = {{0.2, 0.1}, {-0.3, 0.25}, {0.05, -0.4}, {0.5, 0.0}};
    for (int32_t zoom : {0, 60})
        for (auto& c : centres)
            for (auto& o : offsets) {
                ZoomFactor = zoom;
                View(c[0], c[1]);
                // Centre -1.2 with offset -0.4 gives a declination of -1.6, just past the pole.
                // Direction and Expected take the same sine and cosine of it, so they still
                // describe one point.
                double ra = c[0] + o[0], dec = c[1] + o[1], x, y;
                Expected(ra, dec, c[0], c[1], &x, &y);
                ScreenPoint p{};
                ASSERT_EQ(ProjectToScreen(0, 0, 3, Direction(ra, dec), {}, 0, 1, &p), 1);
                EXPECT_NEAR(p.x, x, 1.5) << zoom << " " << ra << " " << dec;
                EXPECT_NEAR(p.y, y, 1.5) << zoom << " " << ra << " " << dec;
                int32_t ox, oy;
                ASSERT_EQ(ProjectOrthographic(Direction(ra, dec), &ox, &oy, 1, 1, 1), 1);
                EXPECT_NEAR(ox, x, 1.5);
                EXPECT_NEAR(oy, y, 1.5);
            }
}

TEST_F(Projection, TheRasterEdgeIsOutside) {
    state_.View.Projection = 1;
    View(0, 0);
    // A direction 90 degrees east lands on x = 200 - 200 = 0.
    ScreenPoint p{};
    EXPECT_EQ(ProjectToScreen(0, 0, 1, {0, 32767, 0}, {}, 0, 1, &p), 0);
    // The same vector passes once the next-to-last argument is 0, so the refusal came from the
    // raster limits and not from the direction.
    EXPECT_EQ(ProjectToScreen(0, 0, 1, {0, 32767, 0}, {}, 0, 0, &p), 1);
    EXPECT_LE(p.x, 1);
}

TEST_F(Projection, CylindricalPathsAgreeAndSidesAreOpposite) {
    state_.View.Projection = 3;
    View(2.0, 0.3);
    // The factor turns radians into FixAngle units, and the cast drops a fraction of less than one
    // unit.
    const FixAngle refLon = static_cast<FixAngle>(2.0 * 1877410.807305), refLat = static_cast<FixAngle>(0.3 * 1877410.807305);
    // At 170 and -170 degrees x is about -178 and 578, both off the raster, hence the calls
    // without the edge test. For -170 the right ascension is about -0.97; a longitude difference
    // taken as 190 instead would put the point at x = -222.
    for (double dra : {170.0, -170.0, 30.0, -45.0}) {
        double ra = 2.0 + dra * M_PI / 180, dec = 0.5;
        ScreenPoint coarse{}, fine{};
        ZoomFactor = 49;
        ASSERT_EQ(ProjectToScreen(refLon, refLat, 1, Direction(ra, dec), {}, 0, 0, &coarse), 1);
        ZoomFactor = 50;
        ASSERT_EQ(ProjectToScreen(refLon, refLat, 1, Direction(ra, dec), {}, 0, 0, &fine), 1);
        EXPECT_NEAR(coarse.x, fine.x, 2) << dra;
        EXPECT_NEAR(coarse.y, fine.y, 2) << dra;
        // Linear in angle: 90 degrees span the zoom radius; east is to the left.
        EXPECT_NEAR(fine.x, 200 - 200 * dra / 90, 2) << dra;
        // 150 - 200 * 0.2 / 1.5708 is about 124.5.
        EXPECT_NEAR(fine.y, 150 - 200 * (0.5 - 0.3) / (M_PI / 2), 2) << dra;
        int32_t x, y;
        ASSERT_EQ(ProjectMercator(refLon, refLat, Direction(ra, dec), &x, &y, 0, 1), 1);
        EXPECT_NEAR(x, fine.x, 2);
        EXPECT_NEAR(y, fine.y, 2);
    }
}

TEST_F(Projection, PolarRejectsTheOtherHemisphere) {
    state_.View.Projection = 4;
    PoleScreenY = 150;
    for (double dec0 : {1.3, -1.3}) {
        View(0.5, dec0);
        const FixAngle refLat = static_cast<FixAngle>(dec0 * 1877410.807305);
        for (int32_t zoom : {0, 60}) {
            ZoomFactor = zoom;
            for (double dec : {-1.0, -0.2, 0.3, 1.2}) {
                ScreenPoint p{};
                int got = ProjectToScreen(0, refLat, 1, Direction(1.0, dec), {}, 0, 0, &p);
                // The signs are compared as booleans: dec0 = -1.3 and dec = -0.2 give false ==
                // false, so 1 is expected.
                EXPECT_EQ(got, (dec0 >= 0) == (dec >= 0) ? 1 : 0) << dec0 << " " << dec << " " << zoom;
                if (got) {
                    // Radius linear in polar distance: R pixels per quarter turn.
                    double rho = dec0 >= 0 ? M_PI / 2 - dec : M_PI / 2 + dec;
                    // The distance from the pole is checked, not the angle round it. For dec0 =
                    // 1.3 and dec = 1.2, rho is 0.371 and the radius 47.2 pixels.
                    EXPECT_NEAR(std::hypot(p.x - 200, p.y - 150), 200 * rho / (M_PI / 2), 2);
                }
            }
        }
    }
}

TEST_F(Projection, PolarTakesAPointByTheSignOfItsLatitude) {
    // Near the pole axis and the equator the latitude's rounding, not z, decides the
    // hemisphere: the small components of the table reach those cases.
    state_.View.Projection = 4;
    PoleScreenY = 150;
    // 13 values on three axes give 2197 vectors, the zero vector among them.
    std::vector<Q15> parts = {-32767, -23170, -200, -3, -2, -1, 0, 1, 2, 3, 200, 23170, 32767};
    std::vector<Q15Vector> vectors;
    for (Q15 x : parts)
        for (Q15 y : parts)
            for (Q15 z : parts) vectors.push_back({x, y, z});
    std::mt19937 random(7);
    std::uniform_int_distribution<int> any(-32767, 32767), small(-4, 4);
    for (int i = 0; i < 20000; ++i) {
        // x is small on even i and z on multiples of three, so one vector in six has both small
        // and lies near the y axis in most cases.
        const bool tiny = i % 2 == 0;
        vectors.push_back({static_cast<Q15>(tiny ? small(random) : any(random)),
                           static_cast<Q15>(any(random)),
                           static_cast<Q15>(i % 3 == 0 ? small(random) : any(random))});
    }
    // Zero belongs to the northern side and -1 is the nearest value on the southern one, so the
    // pair pins down where the view changes hemisphere.
    for (FixAngle refLat : {FixAngle{1000000}, FixAngle{0}, FixAngle{-1}, FixAngle{-2000000}}) {
        for (const Q15Vector& v : vectors) {
            FixAngle lon, lat;
            // The expected side comes from the engine's own latitude, so both functions have to
            // round alike. A latitude of exactly 0 counts as north.
            VectorToAnglesQ15(v, &lon, &lat);
            const int expected = refLat >= 0 ? lat >= 0 : lat < 0;
            int32_t x = 0, y = 0;
            ASSERT_EQ(ProjectPolar(0, refLat, v, &x, &y, 0, 0), expected)
                << v.x << " " << v.y << " " << v.z << " latitude " << lat << " view " << refLat;
        }
    }
}

TEST_F(Projection, StarCorrections) {
    state_.View.Projection = 2;
    View(0, 0);
    Q15Vector v = Direction(0.1, 0.05);
    ScreenPoint a{}, b{};
    // This test has switched no correction on yet, so the motion and parallax passed here must not
    // move the point by even one pixel from the plain call below.
    ASSERT_EQ(ProjectToScreen(0, 0, 2, v, {400, 400, 400}, 50, 1, &a), 1);
    ASSERT_EQ(ProjectToScreen(0, 0, 3, v, {}, 0, 1, &b), 1);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    // Proper motion: (m * eights) >> 10, halved; a zero component leaves its coordinate alone.
    state_.Options.ProperMotionCorrection = 1;
    StarEpochEights = 3;
    Q15Vector w{32767, 0, 0};
    ApplyStarCorrections(&w, {0, 2048, 0}, 0);
    // (2048 * 3) >> 10 = 6, halved to 3; the renormalisation by k = 32767 then gives
    // (32767 * 3) >> 15 = 2.
    EXPECT_EQ(w.y, 2);
    // (32767 * 32767) >> 15 is 32766, so even the component that was not moved loses one unit.
    EXPECT_NEAR(w.x, 32767, 1);
    EXPECT_EQ(w.z, 0);
    // (2048 * -3) >> 10 is -6, halved to -3. The final shift rounds down, so the size stays 3
    // where the positive case fell to 2.
    StarEpochEights = -3;
    w = {32767, 0, 0};
    ApplyStarCorrections(&w, {0, 2048, 0}, 0);
    EXPECT_EQ(w.y, -3);  // (32767 * -3) >> 15 floors to -3
    // A step of -1 is left out, one of -2 or below halved: (-1 * 1) >> 10 is -1.
    StarEpochEights = 1;
    w = {32767, 0, 0};
    ApplyStarCorrections(&w, {0, -1, 0}, 0);
    EXPECT_EQ(w.y, 0);
    // Parallax: (-1024 * 32767) >> 23 is -4, halved to -2; (-256 * 2) >> 23 is -1, left out.
    StarEpochEights = 0;
    const int16_t savedSun = SunVectorQ8[1];
    SunVectorQ8[1] = -1024;
    w = {32767, 0, 0};
    ApplyStarCorrections(&w, {0, 0, 0}, 32767);
    EXPECT_EQ(w.y, -2);
    // An arithmetic shift takes even the smallest negative product to -1, so without the rule that
    // leaves -1 out a negligible parallax would still count as a step.
    SunVectorQ8[1] = -256;
    w = {32767, 0, 0};
    ApplyStarCorrections(&w, {0, 0, 0}, 2);
    EXPECT_EQ(w.y, 0);
    SunVectorQ8[1] = savedSun;
    // Aberration for an observer on a body: the velocity is added, then the length restored.
    state_.Options.ProperMotionCorrection = 0;
    state_.Options.AberrationCorrection = 1;
    state_.Server.CentreType = 0;
    state_.Server.CentreObject = 3;
    ObserverVelocityQ15[1] = 3;  // 1e-4 of c, about 20 arcseconds
    w = {32767, 0, 0};
    ApplyAberration(&w);
    EXPECT_EQ(w.y, 2);
    EXPECT_NEAR(w.x, 32767, 1);
    // With the velocity cleared as well the sum has length zero, and a division by that length has
    // to be avoided.
    w = {0, 0, 0};
    ObserverVelocityQ15[1] = 0;
    ApplyAberration(&w);  // nothing to normalise: left as it is
    EXPECT_EQ(w.x, 0);
}

// The renormalisation gives floor(sqrt(n)) as the length and 32767^2 / length as the scale,
// computed here the plain way, for lengths on both sides of 32767 and far from it.
TEST_F(Projection, RenormalisedDirectionsUseTheExactRootAndQuotient) {
    // With motion, epoch and parallax all zero the call adds nothing to the vector, so the
    // renormalisation is the one effect left to see.
    state_.Options.ProperMotionCorrection = 1;
    StarEpochEights = 0;
    auto expected = [](Q15Vector v) {
        const int64_t c[3] = {v.x, v.y, v.z};
        // Three squares of 32767 add up to 3221028867, more than a signed 32-bit integer holds.
        const int64_t n = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        // The floating-point root may be one off after the cast; the two loops move it to the
        // exact floor.
        auto root = static_cast<int64_t>(std::sqrt(static_cast<long double>(n)));
        while (root * root > n) --root;
        while ((root + 1) * (root + 1) <= n) ++root;
        if (root == 0) return v;
        // {3, 4, 0} has root 5 and k = 214735257, and the shifts then give 19659 and 26212.
        const int64_t k = 1073676289 / root;
        Q15 out[3];
        for (int i = 0; i < 3; ++i) {
            // No component exceeds root in size, so r stays between -32767 and 32766. Negative
            // products round down, not toward zero.
            int64_t r = (k * c[i]) >> 15;
            out[i] = static_cast<Q15>(std::clamp<int64_t>(r, -32767, 32767));
        }
        return Q15Vector{out[0], out[1], out[2]};
    };
    int checked = 0, failed = 0;
    auto check = [&](Q15Vector v) {
        Q15Vector w = v;
        ApplyStarCorrections(&w, {0, 0, 0}, 0);
        const Q15Vector e = expected(v);
        ++checked;
        if (w.x != e.x || w.y != e.y || w.z != e.z) {
            // The counter rises at each mismatch but the first five alone are printed, so a
            // systematic error does not flood the log. The total is checked at the end.
            if (++failed <= 5) ADD_FAILURE() << v.x << " " << v.y << " " << v.z << " gave " << w.x << " " << w.y << " " << w.z;
        }
    };
    // Lengths 32500 to 32900 in steps finer than one unit, every sign of the small components.
    for (int x = 32500; x <= 32767; x += 3)
        for (int y = 0; y <= 6000; y += 7) {
            check({static_cast<Q15>(x), static_cast<Q15>(y), static_cast<Q15>(y / 5)});
            check({static_cast<Q15>(-y), static_cast<Q15>(x), static_cast<Q15>(-(y / 3))});
        }
    // {18918, 18918, 18918} has root 32766 and k = 32768, so it comes back unchanged, while
    // {32767, 32767, 32767} has root 56754 and k = 18918.
    for (Q15Vector v : {Q15Vector{1, 0, 0}, {3, 4, 0}, {100, -200, 300}, {32767, 32767, 32767},
                        {-32767, 32767, -32767}, {23170, 23170, 0}, {0, 0, 0}, {18918, 18918, 18918}})
        check(v);
    EXPECT_EQ(failed, 0) << "of " << checked;
}

}  // namespace
