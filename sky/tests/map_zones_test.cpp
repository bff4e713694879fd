// The zone maps of the Mercator and polar views: every resident catalogue star that the map
// formulas written here put on the raster lies in a zone the pipeline marked. At J2000.0 the
// map frame is the catalogue's to within nutation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/projection.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

constexpr double kDegree = M_PI / 180;
// The raster size, shared by the frame rectangle and the bounds tests on computed star positions.
constexpr int kWidth = 600, kHeight = 432;

struct Star {
    double ra, dec;  // degrees
    int zone;
};

// Visitor for VisitResidentZones: turns a star's direction vector into degrees and appends it,
// with its zone, to the vector passed as context. The record is copied out with memcpy, so its
// address need not be aligned.
int Collect(const void* record, int zone, void* context) {
    StarRecord s;
    std::memcpy(&s, record, sizeof s);
    const double x = s.Direction[0], y = s.Direction[1], z = s.Direction[2];
    double ra = std::atan2(y, x) / kDegree;
    // atan2 gives -180 to 180; a direction along -y comes out as -90 and becomes 270.
    if (ra < 0) ra += 360;
    static_cast<std::vector<Star>*>(context)->push_back(
        {ra, std::atan2(z, std::hypot(x, y)) / kDegree, zone});
    return 1;
}

class MapZones : public sky_test::SkyLibrary {
  protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(0, frame_), 0);
        saved_ = Layers;
        Layers.DrawBodies = nullptr;
        Layers.DrawMinorBodies = nullptr;
        SkyState* sky = GetSkyDataPtr();
        sky->Server.JDDay = 2451545;
        sky->Server.JDFraction = 0;
        sky_test::ObserveFromTheEarthsCentre();
        SkyViewPart& v = sky->View;
        v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowReferenceMarks = v.ShowSkyGrid =
            0;
        v.StarLabelMode = v.DeepSkyLabelMode = 0;
    }
    void TearDown() override {
        Layers = saved_;
        SkyLibrary::TearDown();
    }
    // The marked zones of a frame about (ra, dec), and every resident star with its zone.
    void Frame(uint8_t projection, double ra, double dec, int32_t zoom, uint8_t map[kZoneCount],
               std::vector<Star>* stars) {
        SkyState* sky = GetSkyDataPtr();
        sky->View.Projection = sky->View.PreviousProjection = projection;
        sky->CentreRA = ra * kDegree;
        sky->CentreDec = dec * kDegree;
        sky->ZoomRadius = zoom;
        Vestra(nullptr, dc_, &frame_);
        // The engine switches between the two maps at 1 radian of declination (57.3 degrees). A
        // centre on the wrong side would be drawn by the other pipeline, and its zones would be
        // compared with the wrong formula.
        ASSERT_EQ(sky->View.Projection, projection);
        ASSERT_TRUE(LockBlock(&ZoneMap, 1) && ZoneMap.Data);
        auto* live = static_cast<uint8_t*>(ZoneMap.Data);
        // The pipeline's marks must be copied before the next line overwrites them.
        std::memcpy(map, live, kZoneCount);
        // Marks all zones for the visit, so that stars in zones the pipeline left out are
        // collected too. Those are the stars the tests look for.
        std::memset(live, 1, kZoneCount);
        stars->clear();
        VisitResidentZones(ZoneCatalogue::Stars, Collect, stars);
        // Puts the pipeline's own marks back in the live map.
        std::memcpy(live, map, kZoneCount);
    }

    win32::RECT frame_{0, 0, kWidth, kHeight};
    LayerHooks saved_{};
};

// Declinations stay within 57 degrees, below the switch to the polar map. Centres at 0, 0.1 and
// 359.9 degrees put the wrap of right ascension inside the view.
const struct {
    double ra, dec;
    int32_t zoom;
} kMercatorCentres[] = {{0, 0, 400},     {180, 50, 400}, {359.9, -55, 300}, {90, 10, 3000},
                        {270, -30, 130}, {0.1, 57, 900}, {200, -5, 12000},  {45, 20, 1500},
                        {180, 0, 130},   {0, -57, 250},  {120, 40, 6000},   {330, 5, 700}};
// Declinations start at 58 degrees, just past the switch, and include both poles exactly.
const struct {
    double ra, dec;
    int32_t zoom;
} kPolarCentres[] = {{0, 89, 400},      {200, 60, 400}, {0, -89, 300},    {100, -60, 500},
                     {359.9, 70, 2000}, {45, 58, 130},  {300, -75, 9000}, {10, 85, 1200},
                     {180, 90, 250},    {0, -90, 250},  {0.1, -58, 160},  {250, 65, 5000}};

TEST_F(MapZones, EveryStarOnTheMercatorMapLiesInAMarkedZone) {
    uint8_t map[kZoneCount];
    std::vector<Star> stars;
    for (const auto& c : kMercatorCentres) {
        Frame(3, c.ra, c.dec, c.zoom, map, &stars);
        // With hardly any stars loaded, the count of missed ones would be 0 whatever the zone map
        // held.
        ASSERT_GT(stars.size(), 1000u);
        const int cx = RasterContext.CentreX, cy = RasterContext.CentreY;
        int on = 0, missed = 0;
        for (const Star& s : stars) {
            double d = c.ra - s.ra;
            // Takes the short way round: centre 359.9 and star 0.1 give 359.8, which becomes -0.2
            // degrees.
            d -= 360 * std::round(d / 360);
            // 90 degrees span the zoom radius, so at zoom 400 a star 9 degrees from the centre
            // lies 40 pixels away.
            const double x = cx + c.zoom * d / 90, y = cy + c.zoom * (c.dec - s.dec) / 90;
            if (!(x >= 1 && x < kWidth - 1 && y >= 1 && y < kHeight - 1)) continue;
            ++on;
            // The check runs one way: a marked zone without a visible star is not counted against
            // the pipeline.
            missed += !map[s.zone];
        }
        EXPECT_EQ(missed, 0) << c.ra << " " << c.dec << " " << c.zoom << " of " << on;
    }
}

TEST_F(MapZones, EveryStarOnThePolarDiskLiesInAMarkedZone) {
    uint8_t map[kZoneCount];
    std::vector<Star> stars;
    for (const auto& c : kPolarCentres) {
        Frame(4, c.ra, c.dec, c.zoom, map, &stars);
        const bool north = c.dec >= 0;
        const int cx = RasterContext.CentreX;
        // At declination 60 and zoom 400 the pole is 30/90 * 400 = 133 pixels above the centre; at
        // -60 it is as far below.
        const double poleY =
            RasterContext.CentreY + (north ? c.dec - 90 : c.dec + 90) / 90 * c.zoom;
        int on = 0, missed = 0;
        for (const Star& s : stars) {
            // The disk shows the centre's hemisphere; a star exactly on the equator is counted
            // with the north.
            if (north ? s.dec < 0 : s.dec >= 0) continue;
            // Distance from the pole as a fraction of the zoom radius: 0 at the pole, 1 at the
            // equator.
            const double rho = north ? (90 - s.dec) / 90 : (90 + s.dec) / 90;
            const double e = (s.ra - c.ra) * kDegree;
            const double x = cx - c.zoom * rho * std::sin(e);
            // A star at the centre's own right ascension and declination has e = 0, and its offset
            // cancels the pole's, which brings it back to the raster's centre.
            const double y = poleY + (north ? 1 : -1) * c.zoom * rho * std::cos(e);
            if (!(x >= 1 && x < kWidth - 1 && y >= 1 && y < kHeight - 1)) continue;
            ++on;
            missed += !map[s.zone];
        }
        EXPECT_EQ(missed, 0) << c.ra << " " << c.dec << " " << c.zoom << " of " << on;
    }
}

}  // namespace
