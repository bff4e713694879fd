// Vector helpers and coordinate conversions; spherical and horizontal conversions against
// ERFA, and the fixed-point twins against their double functions.
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <erfa.h>
#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/core/spherical_fixed.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(Vectors, ProductsAndTranspose) {
    // A rotation by 90° about z applied to x gives y.
    const double rz[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const double x[3] = {1, 0, 0};
    double y[3];
    mprod(rz, x, y, 3, 3, 1);
    EXPECT_EQ(y[0], 0);
    EXPECT_EQ(y[1], 1);
    double square[9], back[9];
    mprod(rz, rz, square, 3, 3, 3);  // 180°
    EXPECT_EQ(square[0], -1);
    EXPECT_EQ(square[4], -1);
    mtrans(rz, back, 3, 3);
    EXPECT_EQ(back[1], 1);
    const double a[6] = {1, 2, 3, 4, 5, 6};
    double at[6];
    mtrans(a, at, 2, 3);
    EXPECT_EQ(at[1], 4);  // (0, 1) of the 3 x 2 transpose
    EXPECT_EQ(at[4], 3);
    const double b[3] = {0, 1, 0};
    double w[3];
    EXPECT_EQ(vprod(x, b, w), w);
    EXPECT_EQ(w[2], 1);
    EXPECT_EQ(svprod(a, a, 3), 14);
    EXPECT_DOUBLE_EQ(vmod(a, 3), std::sqrt(14.0));
}

TEST(Vectors, UnitVectorsAndTheirFallbacks) {
    const double zero[3] = {0, 0, 0};
    double u[3], length;
    norm(zero, u, 3, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(u[2], 1);
    const double v[3] = {3, 0, 4};
    norm(v, u, 3, &length);
    EXPECT_EQ(length, 5);
    EXPECT_DOUBLE_EQ(u[0], 0.6);
    const Fract small[3] = {0, 0, 4};
    Fract uf[3];
    normFract(small, uf, 3);
    EXPECT_EQ(uf[2], 0x3FFFFFFF);
    const Fract half[3] = {0x20000000, 0, 0};
    normFract(half, uf, 3);
    EXPECT_EQ(uf[0], 0x40000000);
    const Fract ex[3] = {0x40000000, 0, 0}, ey[3] = {0, 0x40000000, 0};
    Fract ez[3];
    vprodFract(ex, ey, ez);
    EXPECT_EQ(ez[0], 0);
    EXPECT_EQ(ez[1], 0);
    EXPECT_EQ(ez[2], 0x40000000);
}

TEST(Vectors, FractTwinsFollowTheDoubleHelpers) {
    // A rotation and a vector of norm below one: each FractMul rounds by 2^-31, so three-term
    // sums are good to 3e-9; the square root of a sum adds its own rounding (5e-10).
    const double angle = 0.7;
    const double M[9] = {std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0, 0, 0, 1};
    const double v[3] = {0.3, -0.55, 0.41}, w[3] = {-0.2, 0.1, 0.9};
    Fract MF[9], vf[3], wf[3], out[9];
    for (int i = 0; i < 9; ++i) MF[i] = DoubleToFract(M[i]);
    for (int i = 0; i < 3; ++i) {
        vf[i] = DoubleToFract(v[i]);
        wf[i] = DoubleToFract(w[i]);
    }
    double product[9], transposed[9];
    mprod(M, M, product, 3, 3, 3);
    mprodFract(MF, MF, out, 3, 3, 3);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(FractToDouble(out[i]), product[i], 3e-9);
    mtrans(M, transposed, 3, 3);
    mtransFract(MF, out, 3, 3);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], DoubleToFract(transposed[i]));
    double cross[3];
    vprod(v, w, cross);
    vprodFract(vf, wf, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(FractToDouble(out[i]), cross[i], 3e-9);
    EXPECT_NEAR(FractToDouble(svprodFract(vf, wf, 3)), svprod(v, w, 3), 3e-9);
    EXPECT_NEAR(FractToDouble(vmodFract(vf, 3)), vmod(v, 3), 3e-9);
    double unit[3], length;
    norm(v, unit, 3, &length);
    normFract(vf, out, 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(FractToDouble(out[i]), unit[i], 1e-8);
}

TEST(Vectors, AnglesPowersAndExtremes) {
    const double x[3] = {1, 0, 0}, mx[3] = {-1, 0, 0}, my[3] = {0, -1, 0};
    EXPECT_EQ(VectorsAngle(0, x, mx), 3.14159265358979);
    EXPECT_EQ(VectorsAngle(0, x, x), 0.0);
    EXPECT_NEAR(VectorsAngle(1, x, my), 1.5 * kPi, 1e-12);
    EXPECT_NEAR(VectorsAngle(0, x, my), 0.5 * kPi, 1e-12);
    EXPECT_NEAR(SafePow(-27, 1.0 / 3), -3, 1e-12);
    EXPECT_NEAR(SafePow(-2, 0.5), -std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(SafePow(2, 0.5), std::sqrt(2.0), 1e-15);
    EXPECT_EQ(SafePow(-2, 2), 4);
    const double a[3] = {3, 1, 3};
    double lo, hi;
    int16_t iLo, iHi;
    minmax(a, 3, &lo, &hi, &iLo, &iHi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(iLo, 1);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(iHi, 2);
    minmax(a, 1, &lo, &hi, &iLo, &iHi);
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(iLo, 0);
    EXPECT_EQ(iHi, 0);
    minmax(a, 0, &lo, &hi, &iLo, &iHi);  // nothing is read
    EXPECT_EQ(iLo, -1);
}

TEST(Spherical, AxisCases) {
    struct Row {
        double x, y, z, r, lon, lat;
    };
    const Row rows[] = {
        {-1, 0, 0, 1, kPi, 0},          {0, -1, 0, 1, -kPi / 2, 0},       {0, 0, -1, 1, 0, -kPi / 2},
        {1, 1, 0, std::sqrt(2.0), kPi / 4, 0}, {-1, -1, 0, std::sqrt(2.0), 1.25 * kPi, 0}, {0, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const double v[3] = {row.x, row.y, row.z};
        double s[3];
        psf(v, vmod(v, 3), s);
        EXPECT_NEAR(s[0], row.r, 1e-15);
        EXPECT_NEAR(s[1], row.lon, 1e-14) << row.x << row.y << row.z;
        EXPECT_NEAR(s[2], row.lat, 1e-14);
    }
    const double pole[3] = {2, 1.0, 1.5707963};
    double v[3];
    sfp(pole, v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[2], 2);
}

TEST(Spherical, AgreesWithErfaC2sAndS2c) {
    for (double lon = 0.01; lon < 2 * kPi; lon += 0.173) {
        for (double lat = -1.55; lat < 1.56; lat += 0.131) {
            double c[3], v[3], s[3];
            eraS2c(lon, lat, c);
            const double sph[3] = {1.0, lon, lat};
            sfp(sph, v);
            for (int i = 0; i < 3; ++i) ASSERT_NEAR(v[i], c[i], 1e-12);
            double theta, phi;
            eraC2s(c, &theta, &phi);
            psf(c, vmod(c, 3), s);
            ASSERT_NEAR(s[1], eraAnp(theta), 1e-12);
            ASSERT_NEAR(s[2], phi, 1e-12);
        }
    }
}

TEST(Horizontal, AgreesWithErfaHd2aeAndAe2hd) {
    // With B the identity and the observer at planetographic longitude 0, right ascension is
    // minus the hour angle.
    for (double phi : {-1.2, -0.4, 0.0, 0.8988445647770789, 1.4}) {
        double A[9], unused[9];
        Fract AF[9];
        HorizonToPlanetographical(phi, 0.0, A, AF);
        for (double ha = -3.0; ha < 3.1; ha += 0.37) {
            for (double dec = -1.3; dec < 1.4; dec += 0.29) {
                double az, alt, eAz, eAlt;
                FromRAToAzm(0, A, kIdentity, unused, -ha, dec, &az, &alt);
                eraHd2ae(ha, dec, phi, &eAz, &eAlt);
                ASSERT_NEAR(eraAnpm(az - eAz), 0.0, 1e-12) << phi << " " << ha << " " << dec;
                ASSERT_NEAR(alt, eAlt, 1e-12);
                double ra, back;
                FromAzmToRA(0, A, kIdentity, unused, eAz, eAlt, &ra, &back);
                double eHa, eDec;
                eraAe2hd(eAz, eAlt, phi, &eHa, &eDec);
                ASSERT_NEAR(eraAnpm(ra + eHa), 0.0, 1e-12);
                ASSERT_NEAR(back, eDec, 1e-12);
            }
        }
    }
}

TEST(Horizontal, RotationRIsAppliedAndUndone) {
    // R about z by 0.3: converting with R and back with R gives the original place.
    const double c = std::cos(0.3), s = std::sin(0.3);
    const double R[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    double A[9];
    Fract AF[9];
    HorizonToPlanetographical(0.7, 0.2, A, AF);
    double az, alt, ra, dec;
    FromRAToAzm(1, A, kIdentity, R, 1.1, 0.4, &az, &alt);
    FromAzmToRA(1, A, kIdentity, R, az, alt, &ra, &dec);
    EXPECT_NEAR(ra, 1.1, 1e-12);
    EXPECT_NEAR(dec, 0.4, 1e-12);
    FromRAToAzm(0, kIdentity, kIdentity, R, 0.0, 0.0, &az, &alt);
    EXPECT_EQ(az, 6.28318530717958);
    FromAzmToRA(0, kIdentity, kIdentity, R, kPi / 2, 0.0, &ra, &dec);
    EXPECT_EQ(ra, -1.570796326794895);  // the y-axis case of psf
}

TEST(DrawingTwins, SphericalFromFractAndFixedVectors) {
    // Bound 5e-5 rad: a Fract vector carries 1e-9, the arc tangent about 1e-5 rad and the
    // rounded fixed-point square root of the horizontal length adds a few raw units.
    for (double lon = 0.05; lon < 2 * kPi; lon += 0.31) {
        for (double lat = -1.5; lat < 1.5; lat += 0.23) {
            double v[3];
            eraS2c(lon, lat, v);
            const Fract vf[3] = {DoubleToFract(v[0]), DoubleToFract(v[1]), DoubleToFract(v[2])};
            Fixed l, b;
            psfScreen(vf, &l, &b);
            ASSERT_NEAR(eraAnpm(FixedToDouble(l) - lon), 0.0, 5e-5) << lon << " " << lat;
            ASSERT_NEAR(FixedToDouble(b), lat, 5e-5);
            const Fixed vx[3] = {DoubleToFixed(7 * v[0]), DoubleToFixed(7 * v[1]), DoubleToFixed(7 * v[2])};
            psfScreenFixed(vx, &l, &b);
            ASSERT_NEAR(eraAnpm(FixedToDouble(l) - lon), 0.0, 5e-5);
            ASSERT_NEAR(FixedToDouble(b), lat, 5e-5);
            // Back to rectangular: the Fract sine and cosine bound the error by 3e-5 per unit.
            double w[3];
            sfpScreen(DoubleToFixed(lon), DoubleToFixed(lat), DoubleToFixed(3.0), w);
            for (int i = 0; i < 3; ++i) ASSERT_NEAR(w[i], 3 * v[i], 3 * 3e-5);
        }
    }
    const Fixed v345[3] = {3 << 16, 4 << 16, 0};
    Fixed l, b;
    psfScreenFixed(v345, &l, &b);
    EXPECT_EQ(b, 0);
    EXPECT_NEAR(l, 60771, 3);
    const Fract zero[3] = {0, 0, 0};
    psfScreen(zero, &l, &b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(b, -102943);
}

TEST(DrawingTwins, HorizontalInFixedPoint) {
    const Fract one[9] = {0x40000000, 0, 0, 0, 0x40000000, 0, 0, 0, 0x40000000};
    Fixed az, alt;
    FromRAToAzmScreen(one, one, 0, 0, &az, &alt);
    EXPECT_EQ(az, 411774);
    EXPECT_EQ(alt, 0);
    double A[9];
    Fract AF[9];
    HorizonToPlanetographical(0.9, 0.0, A, AF);
    for (double ra = 0.1; ra < 6.2; ra += 0.7) {
        for (double dec = -1.2; dec < 1.3; dec += 0.4) {
            double dAz, dAlt, unused[9];
            FromRAToAzm(0, A, kIdentity, unused, ra, dec, &dAz, &dAlt);
            FromRAToAzmScreen(AF, one, DoubleToFixed(ra), DoubleToFixed(dec), &az, &alt);
            // Bound 1e-4 rad: three Fract rotations and the fixed-point trigonometry.
            ASSERT_NEAR(eraAnpm(FixedToDouble(az) - dAz), 0.0, 1e-4) << ra << " " << dec;
            ASSERT_NEAR(FixedToDouble(alt), dAlt, 1e-4);
            double ra2, dec2;
            FromAzmToRAScreen(0, AF, one, one, dAz, dAlt, &ra2, &dec2);
            ASSERT_NEAR(eraAnpm(ra2 - ra), 0.0, 1e-4);
            ASSERT_NEAR(dec2, dec, 1e-4);
        }
    }
}

// The drawing twins' Fixed angles of a double vector take a polynomial arc tangent where the
// rounding is certain: they must be psf's angles rounded, bit for bit, also next to a rounding
// boundary, at the turn through 0, on and near the axes and for vectors out of range.
TEST(DrawingTwins, FixedAnglesAreThoseOfPsfRounded) {
    std::vector<std::array<double, 3>> vectors;
    std::mt19937_64 random(40);
    std::uniform_real_distribution<double> unit(-1, 1), exponent(-15, 4);
    for (int i = 0; i < 20000; ++i) {
        std::array<double, 3> v;
        for (double& c : v) c = unit(random) * std::pow(10.0, exponent(random));
        vectors.push_back(v);
    }
    // Angles a hair from half a Fixed unit, where the approximation alone could round otherwise.
    std::uniform_int_distribution<int> units(-205887, 205887);
    for (int i = 0; i < 20000; ++i) {
        const double offsets[] = {0, 1e-12, -1e-12, 6e-12, -6e-12, 2e-11, -2e-11};
        const double a = (units(random) + 0.5) / 65536 + offsets[i % 7];
        const double other = 0.3 * unit(random), r = 40 * std::fabs(unit(random)) + 1e-3;
        double v[3];
        eraS2c(a, other, v);  // the longitude near a boundary
        vectors.push_back({r * v[0], r * v[1], r * v[2]});
        eraS2c(3 * other, std::fabs(a) < 1.5 ? a : 0.7, v);  // the latitude
        vectors.push_back({r * v[0], r * v[1], r * v[2]});
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::array<double, 3> edges[] = {
        {1, 1e-300, 0.5},  {1, -1e-300, 0.5}, {1, -1e-13, 0.5}, {1, 1e-13, 0.5},  {-1, 1e-13, 0.5},
        {-1, -1e-13, 0.5}, {1, 0, 0.5},       {1, -0.0, 0.5},   {0, 1, 0.5},      {-0.0, 1, 0.5},
        {0, 0, 1},         {0, 0, 0},         {5e-14, 5e-14, 1}, {1e120, 1, 1},   {1, 1e120, 1e-120},
        {-1e99, 1e-13, 1}, {inf, 1, 1},       {1, nan, 1},      {40, 2e-13, -3e-13}, {-3, -4, 1e-13}};
    vectors.insert(vectors.end(), std::begin(edges), std::end(edges));
    for (const auto& v : vectors) {
        const double r = vmod(v.data(), 3);
        double s[3];
        psf(v.data(), r, s);
        Fixed longitude, latitude;
        ephemeris::FixedSphericalAngles(v.data(), r, &longitude, &latitude);
        ASSERT_EQ(longitude, DoubleToFixed(s[1])) << v[0] << " " << v[1] << " " << v[2];
        ASSERT_EQ(latitude, DoubleToFixed(s[2])) << v[0] << " " << v[1] << " " << v[2];
    }
}

}  // namespace
