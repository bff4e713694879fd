// Saturn's rings and Jupiter's axis in a north-up equatorial view built here from ERFA's
// geocentric vectors and the IAU poles (IAU WGCCRE 2015): the rings' outer ellipse, the halves
// in front of and behind the disk, the planet's shadow on them, the face of the ring image, and
// the axis stub.
#include <array>
#include <cmath>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/engine/raster_primitives.h"
#include "sky/solar/solar_system.h"
#include "sky/solar/sphere_raster.h"
#include "sky/tests/disk_raster.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

using Vec = std::array<double, 3>;
Vec Unit(Vec v) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct View {
    PlanetDiskParams params;
    double B;            // the viewer's latitude over the ring plane, degrees
    double polePA;       // position angle of the north pole, degrees
    Vec sunOnScreen;
};

// The body at its geocentric place (no light time), seen north up with east to the left.
View ViewOf(int planet, double jdTT, double a0, double d0, int32_t x, int32_t y, int32_t r) {
    double earthH[2][3], earthB[2][3], pv[2][3];
    eraEpv00(jdTT, 0, earthH, earthB);
    eraPlan94(jdTT, 0, planet, pv);
    const Vec body = {pv[0][0] - earthH[0][0], pv[0][1] - earthH[0][1], pv[0][2] - earthH[0][2]};
    const Vec sun = {-earthH[0][0], -earthH[0][1], -earthH[0][2]};
    const Vec zs = Unit({-body[0], -body[1], -body[2]});
    const Vec ys = Unit({-zs[2] * zs[0], -zs[2] * zs[1], 1 - zs[2] * zs[2]});
    const Vec xs = Cross(ys, zs);
    const Vec pole = {std::cos(d0) * std::cos(a0), std::cos(d0) * std::sin(a0), std::sin(d0)};
    const Vec xb = Unit(Cross({0, 0, 1}, pole)), yb = Cross(pole, xb);
    View v{};
    const Vec rows[3] = {xb, yb, pole};
    for (int i = 0; i < 3; ++i) {
        v.params.orientation[3 * i] = Dot(rows[i], xs);
        v.params.orientation[3 * i + 1] = Dot(rows[i], ys);
        v.params.orientation[3 * i + 2] = Dot(rows[i], zs);
    }
    const Vec toSun = Unit({sun[0] - body[0], sun[1] - body[1], sun[2] - body[2]});
    for (int i = 0; i < 3; ++i) v.params.sunDirection[i] = Dot(rows[i], toSun);
    v.sunOnScreen = {Dot(toSun, xs), Dot(toSun, ys), Dot(toSun, zs)};
    v.params.x = x, v.params.y = y, v.params.radius = r;
    v.params.nightIndex = 255;
    v.B = std::asin(Dot(pole, zs)) * 180 / M_PI;
    double a, d;
    double b[3] = {body[0], body[1], body[2]};
    eraC2s(b, &a, &d);
    v.polePA = std::atan2(std::cos(d0) * std::sin(a0 - a),
                          std::sin(d0) * std::cos(d) - std::cos(d0) * std::sin(d) * std::cos(a0 - a)) * 180 / M_PI;
    return v;
}

double Centuries(double jdTT) { return (jdTT - 2451545.0) / 36525; }
View SaturnView(double jdTT, int32_t x, int32_t y, int32_t r) {
    const double T = Centuries(jdTT);
    return ViewOf(6, jdTT, (40.589 - 0.036 * T) * M_PI / 180, (83.537 - 0.004 * T) * M_PI / 180, x, y, r);
}

constexpr int kSaturn = 5;
constexpr int W = 320, H = 240;

class Rings : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        SetupRasterContext(1);
        ASSERT_EQ(PlanetRingKind(kSaturn), 0);
        ASSERT_GT(PlanetRingCount(kSaturn), 0);
    }
};

double AxisDifference(double a, double b) { return std::fabs(std::remainder(a - b, 180.0)); }

// 2017-10-16, the rings open by about 27 degrees; 2025-03-23, the Earth in the ring plane.
TEST_F(Rings, TheOuterEllipseFollowsTheRingOpeningAndThePole) {
    for (double jd : {2458042.5, 2460757.5}) {
        View v = SaturnView(jd, W / 2, H / 2, 40);
        sky_test::GuardedRaster raster(W, H, 8);
        for (int half : {1, 0}) DrawTexturedRing(kSaturn, 0, half, &v.params);
        EXPECT_TRUE(raster.GuardIntact());
        // The second moments of an elliptical annulus are those of its axes, in proportion.
        double n = 0, sxx = 0, syy = 0, sxy = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (!raster.Written(x, y)) continue;
                const double dx = x - (v.params.x - 0.5), dy = -(y - (v.params.y + 0.5));
                ++n, sxx += dx * dx, syy += dy * dy, sxy += dx * dy;
            }
        ASSERT_GT(n, 20) << jd;  // edge-on, a line of a pixel a row
        const double tr = (sxx + syy) / n, det = (sxx * syy - sxy * sxy) / (n * n);
        const double l1 = tr / 2 + std::sqrt(tr * tr / 4 - det), l2 = std::max(0.0, tr / 2 - std::sqrt(tr * tr / 4 - det));
        const double ratio = std::sqrt(l2 / l1);
        const double major = 0.5 * std::atan2(2 * sxy, sxx - syy);  // from screen x toward y
        const double majorPA = std::atan2(-std::cos(major), std::sin(major)) * 180 / M_PI;
        EXPECT_NEAR(ratio, std::fabs(std::sin(v.B * M_PI / 180)), 0.02) << jd << " B " << v.B;
        EXPECT_LT(AxisDifference(majorPA, v.polePA + 90), 1.0) << jd << " " << majorPA << " pole " << v.polePA;
    }
}

// The near half over the disk, the far half behind it; the planet's shadow on the anti-Sun side.
TEST_F(Rings, HalvesInFrontAndBehindAndThePlanetsShadow) {
    View v = SaturnView(2458042.5, W / 2, H / 2, 40);
    v.params.phaseMode = 0;
    v.params.nightIndex = 12;  // in neither ring image
    auto draw = [&](auto how) {
        auto raster = std::make_unique<sky_test::GuardedRaster>(W, H, 8);
        PlanetDiskParams p = v.params;
        how(p);
        std::vector<int> out(W * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out[y * W + x] = raster->At(x, y);
        EXPECT_TRUE(raster->GuardIntact());
        return out;
    };
    const auto nearHalf = draw([](PlanetDiskParams& p) { DrawTexturedRing(kSaturn, 0, 0, &p); });
    const auto farHalf = draw([](PlanetDiskParams& p) { DrawTexturedRing(kSaturn, 0, 1, &p); });
    const auto disk = draw([](PlanetDiskParams& p) {
        p.ringsShown = 0;
        DrawPlanetWithRings(RasterContext.MemoryDC, kSaturn, &p, nullptr);
    });
    const auto whole = draw([](PlanetDiskParams& p) {
        p.ringsShown = 1;
        DrawPlanetWithRings(RasterContext.MemoryDC, kSaturn, &p, nullptr);
    });
    int nearOver = 0, farUnder = 0, wrong = 0, shadow = 0, sunward = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int i = y * W + x;
            const double dx = x - (v.params.x - 0.5), dy = -(y - (v.params.y + 0.5));
            if (nearHalf[i] == 12 || farHalf[i] == 12) {
                // Back onto the ring plane, then against the shadow's cylinder of one radius.
                const double* m = v.params.orientation;
                const double dz = -(m[6] * dx + m[7] * dy) / m[8];
                const Vec b = {m[0] * dx + m[1] * dy + m[2] * dz, m[3] * dx + m[4] * dy + m[5] * dz,
                               m[6] * dx + m[7] * dy + m[8] * dz};
                const Vec sun = {v.params.sunDirection[0], v.params.sunDirection[1], v.params.sunDirection[2]};
                const double along = Dot(b, sun), across = std::sqrt(std::max(0.0, Dot(b, b) - along * along));
                ++shadow;
                sunward += along > 1.5 || across > v.params.radius + 2;
            }
            if (std::hypot(dx, dy) > v.params.radius - 1) continue;
            if (nearHalf[i] != -1) ++nearOver, wrong += whole[i] != nearHalf[i];
            else if (farHalf[i] != -1) ++farUnder, wrong += whole[i] != disk[i];
        }
    EXPECT_GT(nearOver, 100);
    EXPECT_GT(farUnder, 100);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(shadow, 20);
    EXPECT_EQ(sunward, 0);
}

// The lit face of the ring image when the Sun and the viewer share a side of the ring plane,
// the unlit one (RingS) otherwise.
TEST_F(Rings, TheImageFaceFollowsTheSidesOfTheSunAndTheViewer) {
    for (double sunZ : {0.3, -0.3}) {
        View v = SaturnView(2458042.5, W / 2, H / 2, 40);
        v.params.sunDirection[2] = sunZ;
        sky_test::GuardedRaster raster(W, H, 8);
        DrawTexturedRing(kSaturn, 0, 0, &v.params);
        const auto* first = static_cast<const RingEntry*>(LockPlanetRingList(kSaturn));
        ASSERT_NE(first, nullptr);
        const uint32_t face = first->ImageFace;
        EXPECT_EQ(face, (sunZ * v.params.orientation[8] > 0) ? 1u : 0u) << sunZ;
        UnlockPlanetRingList(kSaturn);
    }
}

// Edge-on rings and the Sun in the ring plane divide by nothing.
TEST_F(Rings, EdgeOnAndTheSunInTheRingPlane) {
    View v = SaturnView(2458042.5, W / 2, H / 2, 40);
    const double m[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};  // the pole straight up, the plane edge-on
    std::memcpy(v.params.orientation, m, sizeof m);
    v.params.sunDirection[0] = 1, v.params.sunDirection[1] = 0, v.params.sunDirection[2] = 0;
    v.params.ringsShown = 1;
    v.params.phaseMode = 1;
    for (int bits : {8, 16}) {
        sky_test::GuardedRaster raster(W, H, bits);
        PlanetDiskParams p = v.params;
        DrawPlanetWithRings(RasterContext.MemoryDC, kSaturn, &p, nullptr);
        EXPECT_TRUE(raster.GuardIntact());
        EXPECT_DOUBLE_EQ(std::fabs(p.orientation[6]), 0.01);
    }
}

// Jupiter's north stub points along the position angle of its IAU pole.
TEST_F(Rings, JupitersAxisStubPointsAlongItsPole) {
    for (double jd : {2460310.5, 2461000.5}) {
        const double T = Centuries(jd);
        View v = ViewOf(5, jd, (268.056595 - 0.006499 * T) * M_PI / 180, (64.495303 + 0.002413 * T) * M_PI / 180, W / 2,
                        H / 2, 90);
        sky_test::GuardedRaster raster(W, H, 8);
        v.params.gridMode = 1;
        DrawPlanetAxis(v.params.orientation[8] < 0 ? 1 : 0, &v.params);
        double sx = 0, sy = 0, n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (raster.At(x, y) == 210) sx += x - v.params.x, sy += -(y - v.params.y), ++n;
        ASSERT_GT(n, 10);
        const double pa = std::atan2(-sx, sy) * 180 / M_PI;
        EXPECT_LT(std::fabs(std::remainder(pa - v.polePA, 360.0)), 1.0) << jd << " " << pa << " " << v.polePA;
    }
}

}  // namespace

namespace {

// Uranus' line rings: each half an ellipse through the ring's circle in the equator plane, the
// far half behind the viewer's side of the plane, the near half in front.
TEST_F(Rings, UranusLineRingsAreHalfEllipses) {
    constexpr int kUranus = 6;
    ASSERT_EQ(PlanetRingKind(kUranus), 1);
    View v = ViewOf(7, 2460676.5, 257.311 * M_PI / 180, -15.175 * M_PI / 180, 150, 100, 30);
    const int w = static_cast<int>(RasterContext.Width), h = static_cast<int>(RasterContext.Height);
    const auto* radii = static_cast<const double*>(LockPlanetRingList(kUranus));
    ASSERT_NE(radii, nullptr);
    const double outer = radii[PlanetRingCount(kUranus) - 1];
    UnlockPlanetRingList(kUranus);
    const double* m = v.params.orientation;
    for (int farHalf : {1, 0}) {
        ClearRaster();
        const uint8_t background = *RasterPixel(0, 0);
        DrawRingEllipse(RasterContext.MemoryDC, kUranus, PlanetRingCount(kUranus) - 1, farHalf, &v.params);
        int n = 0, wrongSide = 0, offRing = 0;
        const RGBQUAD ring = PaletteQuads[254];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const RGBQUAD q = PaletteQuads[*RasterPixel(x, y)];
                if (*RasterPixel(x, y) == background || q.rgbRed != ring.rgbRed || q.rgbGreen != ring.rgbGreen) continue;
                ++n;
                const double dx = x - v.params.x, dy = -(y - v.params.y);
                const double dz = -(m[6] * dx + m[7] * dy) / m[8];  // on the equator plane
                const double bx = m[0] * dx + m[1] * dy + m[2] * dz, by = m[3] * dx + m[4] * dy + m[5] * dz;
                wrongSide += farHalf ? dz > 1.5 : dz < -1.5;
                offRing += std::fabs(std::hypot(bx, by) - outer * v.params.radius) > 2.5 / std::fabs(m[8]) + 1;
            }
        EXPECT_GT(n, 60) << farHalf;
        EXPECT_EQ(wrongSide, 0) << farHalf;
        EXPECT_EQ(offRing, 0) << farHalf;
    }
}

}  // namespace
