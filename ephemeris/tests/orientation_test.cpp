// Disk orientation of a drawn body: geometric properties the drawing relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "ephemeris/tests/fixture_files.h"

namespace {

constexpr double kAuKm = 149597870.66;
constexpr double kPi = 3.14159265358979323846;

struct Disk {
    double axes[9], sun[3], frame[9];
};

Disk Read(const ServerResult& r) {
    Disk d;
    std::memcpy(d.axes, r.diskOrientation, sizeof d.axes);
    std::memcpy(d.sun, r.diskSunDirection, sizeof d.sun);
    std::memcpy(d.frame, r.bodyFrameMatrix, sizeof d.frame);
    return d;
}

double Column(const Disk& d, int c, int k) {
    return d.axes[k * 3 + c];
}

void ExpectOrthonormal(const Disk& d, double tol, const char* what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double dot = 0;
            for (int k = 0; k < 3; ++k) dot += Column(d, i, k) * Column(d, j, k);
            EXPECT_NEAR(dot, i == j ? 1 : 0, tol) << what << " columns " << i << j;
        }
}

class Orientation : public ::testing::Test {
  protected:
    void SetUp() override {
        PlanetShuts();
        fixtures::ServedFolder() = KV3_SOURCE_DIR "/data";
        SetCheckOnHDProc(fixtures::OpenServed);
        ASSERT_EQ(load_planet_globals(), 1);
        ASSERT_EQ(load_ET_UT(), 1);
        std::memset(&settings, 0, sizeof settings);
        settings.JDDay = 2460000;
        settings.JDFraction = 0.25;
        const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(settings.EquatorToEcliptic, I, sizeof I);
        std::memcpy(settings.EquatorToGalacticMatrix, I, sizeof I);
        std::memcpy(settings.PrecessionMatrix, I, sizeof I);
        std::memcpy(settings.RNBMatrix, I, sizeof I);
        std::memset(&result, 0, sizeof result);
    }
    void TearDown() override { PlanetShuts(); }
    void Place(const double helio[3], const double apparent[3]) {
        std::memcpy(result.heliocentricPosition, helio, 3 * sizeof(double));
        std::memcpy(result.apparentVector, apparent, 3 * sizeof(double));
    }
    ServerSettings settings;
    ServerResult result;
};

// With the equator as the frame of the view, the disk's third axis points from the body to
// the observer and the Sun's direction is the body-fixed image of -helio.
TEST_F(Orientation, GeneralViewFacesTheObserverAndTheSun) {
    const double helio[3] = {-3.1, 4.0, 0.1}, apparent[3] = {-2.0, 3.5, 1.2};
    Place(helio, apparent);
    PlanetOrientation(5, 0, 0, 2.0, 0.3, 0, 0, settings, &result);
    const Disk d = Read(result);

    double B[9];
    Fract BF[9];
    PlanetographicalToEquator(0, 5, settings.JDDay, settings.JDFraction, B, BF);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(d.frame[i], B[i]);

    ExpectOrthonormal(d, 1e-5, "Jupiter");
    const double l = std::sqrt(4.0 + 12.25 + 1.44), h = std::sqrt(9.61 + 16.0 + 0.01);
    for (int k = 0; k < 3; ++k) {
        double toObserver = 0, toSun = 0;  // B transposed carries the equator into the body
        for (int i = 0; i < 3; ++i) {
            toObserver += B[i * 3 + k] * -apparent[i] / l;
            toSun += B[i * 3 + k] * -helio[i] / h;
        }
        EXPECT_NEAR(Column(d, 2, k), toObserver, 1e-5) << k;
        EXPECT_NEAR(d.sun[k], toSun, 1e-5) << k;
    }
}

TEST_F(Orientation, InvertedEquatorNegatesTheTwoDiskAxes) {
    const double helio[3] = {1.2, -0.4, 0.0}, apparent[3] = {0.3, 0.9, -0.2};
    Place(helio, apparent);
    PlanetOrientation(4, 0, 0, 1.0, -0.2, 0, 0, settings, &result);
    const Disk plain = Read(result);
    PlanetOrientation(4, 0, -1, 1.0, -0.2, 0, 0, settings, &result);
    const Disk inverted = Read(result);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(inverted.axes[k * 3 + 0], -plain.axes[k * 3 + 0]);
        EXPECT_EQ(inverted.axes[k * 3 + 1], -plain.axes[k * 3 + 1]);
        EXPECT_EQ(inverted.axes[k * 3 + 2], plain.axes[k * 3 + 2]);
    }
}

TEST_F(Orientation, TheSunHasNoSunDirection) {
    const double helio[3] = {0, 0, 0}, apparent[3] = {0.7, 0.7, 0.1};
    Place(helio, apparent);
    std::memset(result.diskSunDirection, 0x7F, sizeof result.diskSunDirection);
    for (int16_t frame : {0, 3, 4}) {
        PlanetOrientation(11, 11, frame, 1.0, 0.2, 0.0, 0.1, settings, &result);
        const Disk d = Read(result);
        for (double v : d.sun) EXPECT_EQ(v, 0.0) << frame;
    }
}

// Close orbit: the second disk axis is the limb point in the direction of view, where the line
// of sight from the observer grazes the sphere, and the third points back along that line.
TEST_F(Orientation, CloseOrbitFramesTheLimb) {
    const double R = GetPlanetRadius(2);
    const double earth[3] = {0.6, 0.8, 0.0};
    // The observer one radius above the surface, along the equatorial x axis.
    const double observer[3] = {earth[0] + 2 * R / kAuKm, earth[1], earth[2]};
    std::memcpy(settings.ObserverVector, observer, sizeof observer);
    const double apparent[3] = {-2 * R / kAuKm, 0, 0};
    Place(earth, apparent);
    PlanetOrientation(3, 3, 3, kPi, 0.4, 0.0, 0.0, settings, &result);
    const Disk d = Read(result);
    ExpectOrthonormal(d, 1e-9, "close orbit");

    double p[3] = {0, 0, 0};  // the observer in body-fixed radii
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) p[k] += d.frame[i * 3 + k] * (i == 0 ? 2.0 : 0.0);
    double limbDotSight = 0, sightDotBack = 0, sightLength = 0;
    for (int k = 0; k < 3; ++k) {
        const double sight = Column(d, 1, k) - p[k];
        limbDotSight += Column(d, 1, k) * sight;
        sightDotBack += sight * Column(d, 2, k);
        sightLength += sight * sight;
    }
    EXPECT_NEAR(limbDotSight, 0, 1e-9);  // tangent to the sphere
    EXPECT_NEAR(sightDotBack, -std::sqrt(sightLength), 1e-9);
    // From two radii out the horizon lies 60 degrees from the sub-observer point.
    double cosine = 0;
    for (int k = 0; k < 3; ++k) cosine += Column(d, 1, k) * p[k] / 2;
    EXPECT_NEAR(cosine, 0.5, 1e-9);

    // Looking straight down (altitude -90 degrees) the general view is used instead.
    PlanetOrientation(3, 3, 3, kPi, 0.4, 0.0, -kPi / 2, settings, &result);
    const Disk down = Read(result);
    double plainDot = 0;
    for (int k = 0; k < 3; ++k) plainDot += Column(down, 2, k) * p[k] / 2;
    EXPECT_NEAR(plainDot, 1, 1e-5);  // the disk faces the observer
}

}  // namespace
