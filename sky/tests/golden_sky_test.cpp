// Whole frames of the shipped catalogue through the library's frame exports, against committed
// images: a horizon view and an equatorial view of one evening.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/engine/raster_primitives.h"
#include "sky/tests/golden_image.h"
#include "testing/rgb_png.h"
#include "sky/engine/star_layer.h"
#include "sky/tests/sky_fixture.h"

namespace {

using testing_png::Rgb;

constexpr double kDegree = M_PI / 180;

// The catalogue star nearest to a direction.
struct Nearest {
    double direction[3];
    sky::StarRecord star;
    double cosine;
    static int Visit(const void* record, int, void* context) {
        auto& n = *static_cast<Nearest*>(context);
        sky::StarRecord s;
        std::memcpy(&s, record, sizeof s);
        const double c = (s.Direction[0] * n.direction[0] + s.Direction[1] * n.direction[1] +
                          s.Direction[2] * n.direction[2]) / 32767.0;
        if (c > n.cosine) {
            n.cosine = c;
            n.star = s;
        }
        return 1;
    }
};

class GoldenSky : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        depth_ = 16;
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(0, frame_), 0);
        SkyState* sky = GetSkyDataPtr();
        // 2025 January 15, 21:00 UT, from Paris (48.857 N, 2.352 E), on the ground.
        sky->Server.JDDay = 2460691;
        sky->Server.JDFraction = 0.375;
        sky->Server.CentreType = 0;
        sky->Server.CentreObject = 3;
        sky->Server.SurfaceFlag = 1;
        sky->Server.Latitude = 48.857 * kDegree;
        sky->Server.Longitude = 2.352 * kDegree;
        sky->Server.Height = 0;
        sky->View.StarLabelMode = 1;
    }

    Rgb Render() {
        Vestra(nullptr, dc_, &frame_);
        return sky_test::RasterImage();
    }

    void Compare(const Rgb& actual, const std::string& name) { sky_test::CompareWithGolden(actual, name); }

    win32::RECT frame_{0, 0, 600, 432};
};

TEST_F(GoldenSky, HorizonViewToTheSouth) {
    SkyState* sky = GetSkyDataPtr();
    sky->View.Projection = sky->View.PreviousProjection = 1;
    sky->CentreAzimuth = M_PI;  // azimuth from the north
    sky->CentreAltitude = 30 * kDegree;
    sky->ZoomRadius = 320;
    Compare(Render(), "horizon_south.png");
}

TEST_F(GoldenSky, EquatorialViewOfOrion) {
    SkyState* sky = GetSkyDataPtr();
    sky->View.Projection = sky->View.PreviousProjection = 2;
    sky->View.ReferenceFrame = 0;
    sky->CentreRA = 5.5 * 15 * kDegree;
    sky->CentreDec = 5 * kDegree;
    sky->ZoomRadius = 640;
    Compare(Render(), "equatorial_orion.png");
}

// Bright stars of the horizon view where ERFA's topocentric place (refraction off) and the
// orthographic image of the view put them: positions at J2000 from the Hipparcos catalogue.
TEST_F(GoldenSky, BrightStarsOfTheHorizonViewWhereErfaPutsThem) {
    SkyState* sky = GetSkyDataPtr();
    sky->View.Projection = sky->View.PreviousProjection = 1;
    const double a0 = M_PI, h0 = 30 * kDegree;
    sky->CentreAzimuth = a0;
    sky->CentreAltitude = h0;
    sky->ZoomRadius = 320;
    sky->View.StarLabelMode = 0;
    Render();
    struct {
        const char* name;
        double ra, dec;  // degrees
    } stars[] = {{"Sirius", 101.28715533, -16.71611586},  {"Betelgeuse", 88.79293899, 7.40706400},
                 {"Rigel", 78.63446707, -8.20163836},     {"Aldebaran", 68.98016279, 16.50930235},
                 {"Procyon", 114.82549791, 5.22498756},   {"Bellatrix", 81.28276356, 6.34970326},
                 {"Alnilam", 84.05338894, -1.20191914},   {"Saiph", 86.93912017, -9.66960491}};
    int found = 0;
    for (const auto& s : stars) {
        double aob, zob, hob, dob, rob, eo;
        ASSERT_EQ(eraAtco13(s.ra * kDegree, s.dec * kDegree, 0, 0, 0, 0, 2460691, 0.375, 0.0, 2.352 * kDegree,
                            48.857 * kDegree, 0, 0, 0, 0, 0, 0, 0.55, &aob, &zob, &hob, &dob, &rob, &eo),
                  0);
        const double h = M_PI / 2 - zob;
        const double u[3] = {std::cos(h) * std::cos(aob), std::cos(h) * std::sin(aob), std::sin(h)};  // N, E, up
        const double right[3] = {-std::sin(a0), std::cos(a0), 0};  // azimuth grows to the right
        const double up[3] = {-std::sin(h0) * std::cos(a0), -std::sin(h0) * std::sin(a0), std::cos(h0)};
        const double x = 300 + 320 * (u[0] * right[0] + u[1] * right[1]);
        const double y = 216 - 320 * (u[0] * up[0] + u[1] * up[1] + u[2] * up[2]);
        ASSERT_TRUE(x > 3 && x < 596 && y > 3 && y < 428) << s.name << " off the view";
        // The catalogue record nearest to the star, placed by the star layer.
        const double d[3] = {std::cos(s.dec * kDegree) * std::cos(s.ra * kDegree),
                             std::cos(s.dec * kDegree) * std::sin(s.ra * kDegree), std::sin(s.dec * kDegree)};
        Nearest nearest{{d[0], d[1], d[2]}, {}, -2};
        sky::VisitResidentZones(sky::ZoneCatalogue::Stars, Nearest::Visit, &nearest);
        ASSERT_GT(nearest.cosine, std::cos(0.5 * kDegree)) << s.name;
        const win32::RECT rect{0, 0, 599, 431};
        int32_t gx = 0, gy = 0;
        ASSERT_EQ(sky::StarPassesFilters(&nearest.star, &rect, 0, 0, &gx, &gy), 1) << s.name;
        EXPECT_NEAR(gx, x, 1.0) << s.name;
        EXPECT_NEAR(gy, y, 1.0) << s.name;
        ++found;
    }
    EXPECT_EQ(found, 8);
}

// The daylight colour through the whole frame: the Sun's altitude from ERFA's Earth and
// topocentric place (refraction off) chooses the expected colour of the daylight table.
double ErfaSunAltitude(int32_t day, double fraction) {
    double pvh[2][3], pvb[2][3], ra, dec, aob, zob, hob, dob, rob, eo;
    eraEpv00(day, fraction + 69.0 / 86400.0, pvh, pvb);
    double sun[3] = {-pvh[0][0], -pvh[0][1], -pvh[0][2]};
    eraC2s(sun, &ra, &dec);
    eraAtco13(eraAnp(ra), dec, 0, 0, 0, 0, day, fraction, 0.0, 2.352 * kDegree, 48.857 * kDegree, 0, 0, 0, 0, 0, 0,
              0.55, &aob, &zob, &hob, &dob, &rob, &eo);
    return 90.0 - zob / kDegree;
}

TEST_F(GoldenSky, DaylightColourOfTheSunsAltitude) {
    SkyState* sky = GetSkyDataPtr();
    sky->View.Projection = sky->View.PreviousProjection = 1;
    sky->CentreAzimuth = M_PI;
    sky->CentreAltitude = 30 * kDegree;
    sky->ZoomRadius = 640;  // the sphere covers the raster
    sky->View.StarLabelMode = 0;
    sky->Options.HorizonOption = 1;
    // At dusk: the minute whose Sun stands nearest 2.9 degrees below the horizon, inside step 4
    // (altitudes -3.31 to -2.54) of the Earth's table.
    double dusk = 0.2, best = 1e9;  // (Julian days begin at noon: 16:00 UT is 4 / 24)
    for (int minute = 0; minute < 120; ++minute) {
        const double f = (4 * 60 + minute) / 1440.0, a = ErfaSunAltitude(2460691, f);
        if (std::fabs(a + 2.9) < best) best = std::fabs(a + 2.9), dusk = f;
    }
    ASSERT_LT(best, 0.1);
    struct {
        double fraction;
        int colour;  // palette index, -1 the background
    } cases[] = {{0.0, 186}, {dusk, 240}, {0.375, -1}};  // noon, dusk, 21:00 UT
    for (const auto& c : cases) {
        sky->Server.JDFraction = c.fraction;
        const Rgb image = Render();
        const uint16_t colour = sky::PaletteRgb565[c.colour < 0 ? sky::BackgroundIndex : c.colour];
        size_t same = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                uint16_t p;
                std::memcpy(&p, sky::RasterPixel(x, y), 2);
                same += p == colour;
            }
        // Stars are drawn over the sky's colour.
        EXPECT_GT(same, static_cast<size_t>(image.width) * image.height * 9 / 10) << c.fraction;
    }
}

}  // namespace
