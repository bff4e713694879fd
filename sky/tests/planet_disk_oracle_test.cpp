// Phases of the Moon and Venus drawn as lit spheres and as plain disks with their phase polygon,
// against the phase angle and the bright limb's position angle from ERFA's geocentric vectors.
#include <cmath>
#include <cstring>
#include <string>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/engine/raster_primitives.h"
#include "sky/solar/solar_system.h"
#include "sky/solar/sphere_raster.h"
#include "sky/tests/disk_raster.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

void Unit(double v[3]) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= n;
}
double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct Phase {
    double litShare;        // (1 + cos i) / 2
    double brightLimb;      // position angle of the bright limb, degrees
    double sunOnScreen[3];  // the Sun's direction from the body, in a north-up view (x right, y up, z to us)
};

// Geocentric, equatorial (ICRS axes), no light time: the body's vector and the Sun's.
Phase PhaseOf(const double body[3], const double sun[3]) {
    double toSun[3] = {sun[0] - body[0], sun[1] - body[1], sun[2] - body[2]};
    double z[3] = {-body[0], -body[1], -body[2]};
    Unit(toSun);
    Unit(z);
    const double pole[3] = {0, 0, 1};
    double y[3] = {pole[0] - z[2] * z[0], pole[1] - z[2] * z[1], pole[2] - z[2] * z[2]};
    Unit(y);
    const double x[3] = {y[1] * z[2] - y[2] * z[1], y[2] * z[0] - y[0] * z[2], y[0] * z[1] - y[1] * z[0]};
    Phase p{};
    p.litShare = (1 + Dot(toSun, z)) / 2;
    // Meeus, Astronomical Algorithms, eq. 48.5, with the Sun's and the body's places.
    double a0, d0, a, d;
    eraC2s(const_cast<double*>(sun), &a0, &d0);
    eraC2s(const_cast<double*>(body), &a, &d);
    const double chi = std::atan2(std::cos(d0) * std::sin(a0 - a),
                                  std::sin(d0) * std::cos(d) - std::cos(d0) * std::sin(d) * std::cos(a0 - a));
    p.brightLimb = std::fmod(chi * 180 / M_PI + 360, 360);
    p.sunOnScreen[0] = Dot(toSun, x), p.sunOnScreen[1] = Dot(toSun, y), p.sunOnScreen[2] = Dot(toSun, z);
    return p;
}

struct Case {
    const char* body;
    double jdTT;
};
// A lunation from the new Moon of 2024-04-08, and Venus before and after its inferior conjunction
// of 2025-03-23.
const Case kCases[] = {
    {"Moon", 2460412.5}, {"Moon", 2460416.5}, {"Moon", 2460420.5},  {"Moon", 2460428.5},
    {"Moon", 2460432.5}, {"Moon", 2460435.5}, {"Venus", 2460735.5}, {"Venus", 2460827.5},
};

Phase CasePhase(const Case& c) {
    double earthH[2][3], earthB[2][3], pv[2][3];
    eraEpv00(c.jdTT, 0, earthH, earthB);
    const double sun[3] = {-earthH[0][0], -earthH[0][1], -earthH[0][2]};
    double body[3];
    if (std::string(c.body) == "Moon") {
        eraMoon98(c.jdTT, 0, pv);
        std::memcpy(body, pv[0], sizeof body);
    } else {
        eraPlan94(c.jdTT, 0, 2, pv);
        for (int i = 0; i < 3; ++i) body[i] = pv[0][i] - earthH[0][i];
    }
    return PhaseOf(body, sun);
}

// The share of the lit pixels and the direction of their centroid from the disk's centre.
struct Measured {
    double share, angle;
};
template <typename Lit>
Measured Measure(int width, int height, const PlanetDiskParams& p, Lit lit, double* count) {
    double n = 0, litCount = 0, sx = 0, sy = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int state = lit(x, y);  // -1 not the disk, 0 night, 1 lit
            if (state < 0) continue;
            ++n;
            if (state == 0) continue;
            ++litCount;
            sx += x - (p.x - 0.5);
            sy += -(y - (p.y + 0.5));
        }
    *count = n;
    // Position angles from north toward the east, which lies to the left.
    return {litCount / n, std::fmod(std::atan2(-sx, sy) * 180 / M_PI + 360, 360)};
}

double AngleDifference(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

class Phases : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(0, {0, 0, 320, 240}), 0);
        SetupRasterContext(1);
        TwilightThreshold = 0;
        DitherWidth = 0;
    }
    static PlanetDiskParams Disk(const Phase& ph, int32_t x, int32_t y, int32_t r) {
        PlanetDiskParams p{};
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(p.orientation, identity, sizeof identity);
        std::memcpy(p.sunDirection, ph.sunOnScreen, sizeof p.sunDirection);
        p.x = x, p.y = y, p.radius = r;
        p.phaseMode = 1;
        p.nightIndex = 255;
        return p;
    }
};

TEST_F(Phases, LitSpheresShowTheShareAndTheBrightLimbOfTheirPhase) {
    const auto texture = sky_test::OneColourTexture(3, 200);
    for (const auto& c : kCases) {
        const Phase ph = CasePhase(c);
        const PlanetDiskParams p = Disk(ph, 152, 151, 150);
        sky_test::GuardedRaster raster(304, 304, 16);
        RasterizeSphereAt(p, 3, SphereShading::Lit, false, nullptr, texture.data());
        double n;
        const Measured m = Measure(304, 304, p, [&](int x, int y) {
            const int v = raster.At(x, y);
            return v == -1 ? -1 : v == 200 ? 1 : 0;
        }, &n);
        // The light term floors: the band below 1/64 of the cosine is night, about 0.01 of
        // the disk at quarter phase.
        EXPECT_NEAR(m.share, ph.litShare - 0.005, 0.0075) << c.body << " " << c.jdTT;
        if (ph.litShare > 0.02 && ph.litShare < 0.98) {
            EXPECT_LT(AngleDifference(m.angle, ph.brightLimb), 2.0) << c.body << " " << c.jdTT << " " << m.angle;
        }
    }
}

TEST_F(Phases, PlainDisksWithThePhasePolygon) {
    const int body = 9;
    for (const auto& c : kCases) {
        const Phase ph = CasePhase(c);
        PlanetDiskParams p = Disk(ph, 160, 120, 100);
        p.nightIndex = 35;
        const RGBQUAD night = PaletteQuads[35], plain = PaletteQuads[PlanetPlainColour(body)];
        ASSERT_NE(night.rgbRed * 65536 + night.rgbGreen * 256 + night.rgbBlue,
                  plain.rgbRed * 65536 + plain.rgbGreen * 256 + plain.rgbBlue);
        ClearRaster();
        DrawPlainDisk(RasterContext.MemoryDC, body, &p);
        double n;
        int other = 0;
        // The pixels well inside the limb: the night's colour or the plain one.
        const Measured m = Measure(320, 240, p, [&](int x, int y) {
            if (std::hypot(x - (p.x - 0.5), y - (p.y + 0.5)) > p.radius - 1) return -1;
            const RGBQUAD q = PaletteQuads[*RasterPixel(x, y)];
            auto is = [&](const RGBQUAD& e) {
                return q.rgbRed == e.rgbRed && q.rgbGreen == e.rgbGreen && q.rgbBlue == e.rgbBlue;
            };
            other += !is(night) && !is(plain);
            return is(night) ? 0 : 1;
        }, &n);
        EXPECT_EQ(other, 0);
        EXPECT_NEAR(m.share, ph.litShare, 0.02) << c.body << " " << c.jdTT;
        if (ph.litShare > 0.02 && ph.litShare < 0.98) {
            EXPECT_LT(AngleDifference(m.angle, ph.brightLimb), 3.0) << c.body << " " << c.jdTT << " " << m.angle;
        }
    }
}

// The Earth seen from the Sun: the centre of the disk is the subsolar point, longitude
// alpha(Sun) - GAST and latitude delta(Sun), from ERFA. The body frame turns with GAST about the
// pole of date (precession left out: well inside a 5-degree band).
TEST_F(Phases, TheEarthFromTheSunShowsTheSubsolarBandAtItsCentre) {
    const double dates[] = {2460483.0, 2460666.25, 2460745.625, 2460570.9};  // UT, near solstices and equinoxes
    const auto texture = sky_test::LongitudeBandTexture(3);
    for (double jd : dates) {
        const double tt = jd + 69.2 / 86400;
        double earthH[2][3], earthB[2][3];
        eraEpv00(tt, 0, earthH, earthB);
        double sun[3] = {-earthH[0][0], -earthH[0][1], -earthH[0][2]}, alpha, delta;
        eraC2s(sun, &alpha, &delta);
        const double gast = eraGst06a(jd, 0, tt, 0);
        double z[3] = {sun[0], sun[1], sun[2]};  // toward the viewer at the Sun
        Unit(z);
        double y[3] = {-z[2] * z[0], -z[2] * z[1], 1 - z[2] * z[2]};
        Unit(y);
        const double x[3] = {y[1] * z[2] - y[2] * z[1], y[2] * z[0] - y[0] * z[2], y[0] * z[1] - y[1] * z[0]};
        const double xb[3] = {std::cos(gast), std::sin(gast), 0}, yb[3] = {-std::sin(gast), std::cos(gast), 0},
                     zb[3] = {0, 0, 1};
        const double* rows[3] = {xb, yb, zb};
        PlanetDiskParams p{};
        for (int i = 0; i < 3; ++i)
            p.orientation[3 * i] = Dot(rows[i], x), p.orientation[3 * i + 1] = Dot(rows[i], y),
            p.orientation[3 * i + 2] = Dot(rows[i], z);
        p.x = 152, p.y = 151, p.radius = 150;
        sky_test::GuardedRaster raster(304, 304, 8);
        RasterizeSphereAt(p, 3, SphereShading::Unlit, false, nullptr, texture.data());
        double longitude = std::fmod((alpha - gast) * 180 / M_PI + 720, 360);
        const int expected = (delta >= 0 ? 20 : 110) + static_cast<int>(longitude / 5);
        const int got = raster.At(p.x, p.y);
        const int base = got >= 110 ? 110 : 20;
        EXPECT_EQ(base, delta >= 0 ? 20 : 110) << jd << " hemisphere";
        const int band = (got - base - (expected - (delta >= 0 ? 20 : 110)) + 72) % 72;
        EXPECT_TRUE(band == 0 || band == 1 || band == 71) << jd << " band " << got - base << " longitude " << longitude;
    }
}

}  // namespace
