// Q15 and double sky maths, against hand-computed values.
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/sky_maths.h"

namespace {

using namespace sky;

// Each test gets a newly built sine table and a zeroed sky state of its own, reached through the
// global Sky pointer, so it may set view fields and raster centres freely. The raster context is
// only saved, not cleared, so a test that depends on it must set the fields it uses.
class SkyMaths : public ::testing::Test {
protected:
    void SetUp() override {
        FreeSineTable();
        ASSERT_EQ(InitSineTable(), 0);
        saved_ = Sky;
        savedRaster_ = RasterContext;
        state_ = {};
        Sky = &state_;
    }
    void TearDown() override {
        // Sky must leave state_ before the fixture is destroyed, or the global would point into a
        // dead object.
        Sky = saved_;
        RasterContext = savedRaster_;
        FreeSineTable();
    }
    SkyState state_{};
    SkyState* saved_ = nullptr;
    RasterContextRecord savedRaster_{};
};

// Halves round away from zero (0.5 to 1, -1.5 to -2). The range is symmetric, so -33000 stops at
// -32767 and not at -32768; NaN comes out as 32767.
TEST_F(SkyMaths, RoundingToQ15) {
    const struct {
        double in;
        int out;
    } cases[] = {{0.5, 1}, {-0.5, -1}, {32766.4, 32766}, {33000.0, 32767}, {-33000.0, -32767},
                 {0.49, 0}, {-1.5, -2}, {32767.2, 32767}, {1e300, 32767}, {NAN, 32767}};
    for (auto& c : cases) EXPECT_EQ(RoundToQ15(c.in), c.out) << c.in;
}

TEST_F(SkyMaths, MatrixConversionAndProduct) {
    Q15Matrix q = MatrixToQ15({{1, 0, 0, 0, 1, 0, 0, 0, 1}});
    // Indices 0, 4 and 8 are the diagonal. Q15 cannot hold 1.0, so it becomes 32767, and
    // multiplying by this "identity" shrinks values slightly.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(q.m[i], i % 4 == 0 ? 32767 : 0) << i;
    Q15Vector r = Q15MatVec(q, {32767, 0, 0});
    EXPECT_EQ(r.x, 32766);  // 32767^2 = 0x3FFF0001, cleared to 0x3FFF0000, >> 15
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.z, 0);
    // Half of x: 16384 * 32767 = 0x1FFFC000 -> 0x1FFF0000 >> 15 = 16382.
    r = Q15MatVec(q, {16384, -16384, 1});
    EXPECT_EQ(r.x, 16382);
    EXPECT_EQ(r.y, -16384);  // -0x1FFFC000 cleared toward minus infinity: -0x20000000 >> 15
    // 1 * 32767 lies wholly in the low 16 bits that are cleared, so a component this small
    // vanishes.
    EXPECT_EQ(r.z, 0);
    // Sums past 2^31 for vectors that are not unit ones still saturate with the right sign.
    Q15Matrix full;
    // Three products of 32767^2 add up to 3221028867, which would wrap to a negative number in a
    // signed 32-bit sum.
    for (auto& e : full.m) e = 32767;
    r = Q15MatVec(full, {32767, 32767, 32767});
    EXPECT_EQ(r.x, 32767);
    r = Q15MatVec(full, {-32767, -32767, -32767});
    EXPECT_EQ(r.z, -32767);
    int16_t m[9], d[3] = {-32767, -32767, -32767}, out[3];
    for (auto& e : m) e = 32767;
    Q15RotateVector(d, m, out);
    EXPECT_EQ(out[1], -32767);
}

TEST_F(SkyMaths, DoubleProducts) {
    Matrix3 a{{1, 2, 3, 4, 5, 6, 7, 8, 10}}, b{{0, 1, 0, -1, 0, 0, 0, 0, 2}};
    Matrix3 c = MatMul(a, b);
    // The first row fixes the order as a times b: 2 * -1 = -2, 1 * 1 = 1, 3 * 2 = 6. The reverse
    // product would start with 4, 5, 6. Small integers are exact in double, hence the exact
    // comparison.
    const double expected[9] = {-2, 1, 6, -5, 4, 12, -8, 7, 20};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c.m[i], expected[i]) << i;
    Matrix3 t = Transpose(a);
    EXPECT_EQ(t.m[1], 4);
    EXPECT_EQ(t.m[5], 8);
    Vector3 v = MatVec(a, {1, -1, 2});
    EXPECT_EQ(v.x, 5);
    EXPECT_EQ(v.y, 11);
    EXPECT_EQ(v.z, 19);
}

TEST_F(SkyMaths, RotationFromAngles) {
    auto rows = [](Matrix3 m, const double e[9]) {
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], e[i], 1e-12) << i;
    };
    // The rows are the right, up and forward axes; at angles 0, 0 forward is +x and up is +z.
    const double atZero[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    rows(RotationFromAngles(0, 0), atZero);
    // At a pole the right axis is fixed along -x or +x and the longitude is ignored: an angle of
    // 1.0 would otherwise give (-sin 1, cos 1, 0).
    const double north[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1}, south[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    rows(RotationFromAngles(1.0, M_PI / 2), north);
    rows(RotationFromAngles(1.0, -M_PI / 2), south);
    // Forward axis at RA 90, Dec 30: (0, cos 30, sin 30); right axis (-1, 0, 0).
    Matrix3 m = RotationFromAngles(M_PI / 2, M_PI / 6);
    EXPECT_NEAR(m.m[6], 0, 1e-12);
    EXPECT_NEAR(m.m[7], std::sqrt(3) / 2, 1e-12);
    EXPECT_NEAR(m.m[8], 0.5, 1e-12);
    EXPECT_NEAR(m.m[0], -1, 1e-12);
}

TEST_F(SkyMaths, VectorsToFixedAngles) {
    FixAngle lon, lat;
    // The zero vector has no direction, yet it gets defined angles: longitude 0 and the north
    // pole's latitude. With x and y both zero, only a negative z selects the south pole.
    VectorToAnglesQ15({0, 0, 0}, &lon, &lat);
    EXPECT_EQ(lon, 0);
    EXPECT_EQ(lat, kFix90);
    VectorToAnglesQ15({0, 0, -3}, &lon, &lat);
    EXPECT_EQ(lat, -kFix90);
    VectorToAnglesQ15({0, -5, 0}, &lon, &lat);
    // Longitudes run upward from 0, so -y is 270 degrees and not -90.
    EXPECT_EQ(lon, kFix270);
    EXPECT_EQ(lat, 0);
    // pi/4 * 1877410.807305 = 1474514.98 and pi * 1877410.807305 = 5898059.9, truncated.
    VectorToAnglesQ15({1000, 1000, 0}, &lon, &lat);
    EXPECT_EQ(lon, 1474514);
    VectorToAnglesQ15({-32767, 0, 0}, &lon, &lat);
    EXPECT_EQ(lon, 5898059);
    // A direction at latitude 45 on either side of x/y dominance, and below the horizon.
    // t = (32766 * 23170) >> 15 = 23168; atan2(23168, 23170) is 45 degrees less 4.3e-5 rad.
    VectorToAnglesQ15({23170, 0, 23170}, &lon, &lat);
    // The latitude needs no square root: z is scaled by the cosine of the longitude and set
    // against x, or by the sine and set against y when y is the larger. The Q15 product costs the
    // 81 units allowed for here.
    EXPECT_NEAR(lat, 1474515 - 81, 2);
    VectorToAnglesQ15({0, 23170, -23170}, &lon, &lat);
    EXPECT_EQ(lon, kFix90);
    EXPECT_NEAR(lat, -1474515 + 41, 2);  // the shift floors -23168.6 to -23169
    VectorToAnglesQ15Exact({-32767, 0, 0}, &lon, &lat);
    EXPECT_EQ(lon, 5898059);
    VectorToAnglesQ15Exact({23170, 0, 23170}, &lon, &lat);
    EXPECT_EQ(lat, 1474514);  // atan2(23170, 23170): exactly 45 degrees
    VectorToAnglesQ15Coarse({0, 0, 5}, &lon, &lat);
    // Four times 2949030 is 11796120, the turn that the coarse variant adds below to make a
    // negative longitude positive.
    EXPECT_EQ(lat, 2949030);
    VectorToAnglesQ15Coarse({0, -5, 0}, &lon, &lat);
    EXPECT_EQ(lon, -kFix90 + 11796120);
}

TEST_F(SkyMaths, AxisSineAndCosineOfADirectionsLongitude) {
    // The longitude as a direction's angles take it, half a turn either way, and the table's
    // cosine near the x axis and sine near the y axis, on the axes, the diagonals and between.
    std::vector<int16_t> parts = {-32767, -23170, -23169, -12000, -1001, -1000, -2, -1, 0,
                                  1,      2,      1000,   1001,   12000, 23169, 23170, 32767};
    // k is an int because the step after 32385 is 32894, which an int16_t could not hold. The 129
    // values added here and the 17 above make 146 * 146 - 1 = 21315 pairs, enough for the count
    // checked at the end.
    for (int k = -32767; k <= 32767; k += 509) parts.push_back(static_cast<int16_t>(k));
    int tested = 0;
    for (int16_t x : parts)
        for (int16_t y : parts) {
            if (x == 0 && y == 0) continue;
            FixAngle lon, lat;
            VectorToAnglesQ15({x, y, 0}, &lon, &lat);
            if (lon > kFix180) lon -= kFix360;
            // On the diagonals, where both parts are equally large, the cosine is the one
            // expected.
            const int16_t expected = std::abs(y) <= std::abs(x) ? FixCos(lon) : FixSin(lon);
            ASSERT_EQ(FixAxisTrig(lon, x, y), expected) << x << " " << y << " longitude " << lon;
            ++tested;
        }
    EXPECT_GT(tested, 20000);
}

TEST(Atan2Fast, AgreesWithTheCLibraryInEveryOctant) {
    // Around the full turn, across the reduction's break at 15 degrees and the octant edges,
    // at integer and tiny magnitudes.
    double worst = 0;
    for (int step = 0; step <= 7200; ++step) {
        const double angle = -M_PI + step * (2 * M_PI / 7200);
        for (double r : {1.0, 32767.0, 1e-3}) {
            const double y = r * std::sin(angle), x = r * std::cos(angle);
            // Near plus and minus pi both functions must choose the same side, since a
            // disagreement would show as an error of a whole turn.
            worst = std::max(worst, std::abs(Atan2Fast(y, x) - std::atan2(y, x)));
        }
    }
    EXPECT_LT(worst, 2e-11);
    const double tan15 = std::tan(M_PI / 12);
    for (double t : {tan15 - 1e-12, tan15 + 1e-12, 1.0, 1 - 1e-9})
        EXPECT_NEAR(Atan2Fast(t, 1), std::atan(t), 2e-11) << t;
    struct Axis {
        double y, x, expected;
    };
    // The axes include a zero x, where y / x has no value, and the origin, which is defined as 0.
    for (const Axis& a : {Axis{0, 5, 0}, Axis{5, 0, M_PI / 2}, Axis{0, -5, M_PI}, Axis{-5, 0, -M_PI / 2}, Axis{0, 0, 0}})
        EXPECT_DOUBLE_EQ(Atan2Fast(a.y, a.x), a.expected) << a.y << "," << a.x;
}

TEST_F(SkyMaths, VectorsToDoubleAngles) {
    double lon, lat;
    VectorToAngles(-1, 0, 1, &lon, &lat);
    EXPECT_NEAR(lon, M_PI, 1e-12);
    EXPECT_NEAR(lat, M_PI / 4, 1e-12);
    VectorToAngles(0, -2, 0, &lon, &lat);
    EXPECT_NEAR(lon, 1.5 * M_PI, 1e-12);
    VectorToAngles(0.5, std::sqrt(3) / 2, 0, &lon, &lat);
    EXPECT_NEAR(lon, M_PI / 3, 1e-12);
    EXPECT_EQ(lat, 0);
    // Only the latitude is checked, as a pole has no meaningful longitude.
    VectorToAngles(0, 0, -1, &lon, &lat);
    EXPECT_NEAR(lat, -M_PI / 2, 1e-12);
}

TEST_F(SkyMaths, FieldOfView) {
    RasterContext.CentreX = 100;
    RasterContext.CentreY = 50;
    state_.ZoomRadius = 200;
    double x = -1, y = -1;
    state_.View.Projection = 1;
    GetFieldOfView(&x, &y);
    EXPECT_NEAR(x, M_PI / 3, 1e-12);  // 2 asin(1/2)
    EXPECT_NEAR(y, 2 * std::asin(0.25), 1e-12);
    state_.View.Projection = 3;
    GetFieldOfView(&x, &y);
    // This field is proportional to the size: pi * 100 / 200 across and pi * 50 / 200 down.
    EXPECT_NEAR(x, M_PI / 2, 1e-12);
    EXPECT_NEAR(y, M_PI / 4, 1e-12);
    RasterContext.CentreX = 401;  // wider than four zoom radii
    GetFieldOfView(&x, &y);
    EXPECT_NEAR(x, 2 * M_PI, 1e-12);
    // The centre is still 401, beyond the radius of 200; this projection stops at half a turn
    // where the previous one stops at a full turn.
    state_.View.Projection = 2;
    GetFieldOfView(&x, &y);
    EXPECT_NEAR(x, M_PI, 1e-12);
    state_.View.Projection = 4;
    RasterContext.CentreX = 100;
    GetFieldOfView(&x, &y);
    EXPECT_NEAR(x, M_PI / 2, 1e-12);
    state_.View.Projection = 7;
    // An unknown projection leaves both outputs untouched, which the -1 markers reveal.
    x = y = -1;
    GetFieldOfView(&x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
}

TEST_F(SkyMaths, ViewChangedSeesEachOfItsValues) {
    state_.CentreRA = 1.25;
    state_.CentreDec = -0.5;
    state_.ZoomRadius = 300;
    RasterContext.CentreX = 150;
    RasterContext.CentreY = 101;
    ViewKey key{1.25, -0.5, 300, 150, 101};
    EXPECT_EQ(ViewChanged(&key), 0);
    for (int i = 0; i < 5; ++i) {
        ViewKey k = key;
        switch (i) {
            // The comparison is exact: even the next representable double counts as a change.
            case 0: k.RA = std::nextafter(k.RA, 2.0); break;
            case 1: k.Dec = 0.5; break;
            case 2: k.ZoomRadius = 301; break;
            case 3: k.CentreX = 0; break;
            default: k.CentreY = 100; break;
        }
        EXPECT_EQ(ViewChanged(&k), 1) << i;
    }
}

TEST_F(SkyMaths, Helpers) {
    EXPECT_EQ(IsUnitQ15Vector({32767, 0, 0}), 1);
    EXPECT_EQ(IsUnitQ15Vector({23170, 23170, 0}), 1);  // 32767.0
    EXPECT_EQ(IsUnitQ15Vector({32000, 0, 0}), 0);
    // The squares sum to 3 * 2^30, past the signed 32-bit range; the overlong vector must still be
    // rejected.
    EXPECT_EQ(IsUnitQ15Vector({-32768, -32768, -32768}), 0);
    // One short row is enough to fail the whole matrix.
    EXPECT_EQ(IsUnitQ15Matrix({32767, 0, 0}, {0, 32767, 0}, {0, 0, 100}), 0);
    EXPECT_EQ(IsUnitVector(0.6, 0.8, 0), 1);
    EXPECT_EQ(IsUnitMatrix({1, 0, 0}, {0, 1, 0}, {0, 0, 0.5}), 0);
    Q15Vector v{-32767, 5, 6};
    SnapQ15Axis(&v);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.z, 0);
    v = {7, 8, 32767};
    SnapQ15Axis(&v);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(NearlyEqual(1.0, 1.0009, 3), 1);
    EXPECT_EQ(NearlyEqual(1.0, 1.0011, 3), 0);
    // 50.5 rounds up to 51, and 40000 saturates at 32767.
    Q15Vector w = Q15VectorTimesMatrix({{0.5, 0, 0, 0, -1, 0, 0, 0, 2}}, {101, 300, 20000});
    EXPECT_EQ(w.x, 51);
    EXPECT_EQ(w.y, -300);
    EXPECT_EQ(w.z, 32767);
}

TEST_F(SkyMaths, FrontRotations) {
    Q15Matrix id{{32767, 0, 0, 0, 32767, 0, 0, 0, 32767}};
    // A direction behind the viewer gets the marker -1000 in z instead of its real depth, here
    // about -100.
    EXPECT_EQ(Q15RotateFront(id, {0, 0, -100}).z, -1000);
    Q15Vector r = Q15RotateFront(id, {32767, 0, 0});
    EXPECT_EQ(r.x, 32766);
    Q15Matrix half{{16384, 0, 0, 0, 16384, 0, 0, 0, 16384}};
    r = Q15RotateFront(half, {0, 0, 32767});
    EXPECT_EQ(r.z, 16382);  // 16384 * 32767 = 0x1FFFC000 -> 0x1FFF0000 >> 15
    // Exactly 2^30 on the third row: 32767 * 32767 + 32767 * 1 + 16384 * 2.
    EXPECT_EQ(Q15RotateFront({{0, 0, 0, 0, 0, 0, 32767, 32767, 16384}}, {32767, 1, 2}).z, 32767);
    // Beyond it, a vector that is not a unit one saturates instead of leaving 16 bits.
    EXPECT_EQ(Q15RotateFront({{0, 0, 0, 0, 0, 0, 32767, 32767, 32767}}, {32767, 32767, 32767}).z, 32767);
    // A depth of exactly zero also counts as not in front.
    EXPECT_EQ(Q15RotateFrontTrunc(id, {0, 0, 0}).z, -1000);
    // Q15MatVec would clear -98301 down to -131072 and give -4 for the first component, so the two
    // kinds of rounding are not interchangeable.
    r = Q15RotateFrontTrunc(id, {-3, 5, 32767});
    EXPECT_EQ(r.x, -2);  // -98301 / 32768 truncates toward zero
    EXPECT_EQ(r.y, 4);  // 163835 / 32768
    EXPECT_EQ(r.z, 32766);
}

TEST_F(SkyMaths, AnglesThroughIdentityFrames) {
    Fract id[9] = {};
    id[0] = id[4] = id[8] = DoubleToFract(1.0);
    FixAngle lon, lat;
    TransformAnglesFix(1, id, id, id, 30 * 32768, 20 * 32768, &lon, &lat);
    // Angles are in units of 1/32768 degree, so 300 allows about 0.009 degree.
    EXPECT_NEAR(lat, 20 * 32768, 300);
    // Either sign of the longitude is accepted, with -30 also in its wrapped form of 330, so this
    // test fixes its size but not its direction.
    EXPECT_TRUE(std::abs(lon - 30 * 32768) < 300 || std::abs(lon + 30 * 32768) < 300 ||
                std::abs(lon - 330 * 32768) < 300)
        << lon;
}

}  // namespace
