// Deep-sky objects placed by the layer's filter and projection, against their apparent place by
// ERFA (annual aberration, IAU 1976 precession and 1980 nutation; no proper motion) and the map
// formulas of the orthographic, Mercator and polar projections, written here.
#include <cmath>
#include <cstring>
#include <vector>

#include <erfa.h>
#include <gtest/gtest.h>

#include "sky/engine/deep_sky.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/projection.h"
#include "sky/engine/view_matrices.h"
#include "sky/tests/erfa_places.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

constexpr double kDegree = M_PI / 180;
constexpr int32_t kRadius = 3000;  // about a minute of arc a pixel

// Objects by their Messier or NGC number, with their J2000 place (degrees; Messier and NGC
// catalogues) to tell that the record found is the right one.
struct Object {
    const char* name;
    int messier, ngc;
    double ra, dec;
} kObjects[] = {
    {"M1", 1, 0, 83.633, 22.015},    {"M8", 8, 0, 270.92, -24.38},    {"M13", 13, 0, 250.42, 36.46},
    {"M27", 27, 0, 299.90, 22.72},   {"M31", 31, 0, 10.685, 41.269},  {"M42", 42, 0, 83.82, -5.39},
    {"M51", 51, 0, 202.47, 47.20},   {"M57", 57, 0, 283.40, 33.03},   {"M81", 81, 0, 148.89, 69.07},
    {"M104", 104, 0, 190.00, -11.62}, {"NGC 5139", 0, 5139, 201.70, -47.48}, {"NGC 104", 0, 104, 6.02, -72.08},
};

struct Found {
    const Object* wanted;
    DeepSkyRecord record;
    int count;
    static int Visit(const void* record, int, void* context) {
        auto& f = *static_cast<Found*>(context);
        DeepSkyRecord r;
        std::memcpy(&r, record, sizeof r);
        const bool ngc = (r.Ngc & 0x8000) == 0 && (r.Ngc & 0x7FFF) == f.wanted->ngc;
        if ((f.wanted->messier && r.Messier == f.wanted->messier) || (!f.wanted->messier && ngc)) {
            f.record = r;
            ++f.count;
        }
        return 1;
    }
};

class DeepSkyPositions : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        ASSERT_EQ(LockBlock(&ZoneMap, 1), 1);
        std::memset(ZoneMap.Data, 1, kZoneCount);
        Sky->View.ShowDeepSky = 1;
        for (int i = 0; i < 20; ++i) Sky->View.DeepSkyClassShown[i] = 1;
        sky_test::ObserveFromTheEarthsCentre();
        Sky->ZoomRadius = Sky->ScreenScale = kRadius;
        Sky->ScreenScaleShift = 15;
        ZoomFactor = 0;
    }
    void Date(int32_t day, double fraction) {
        Sky->Server.JDDay = Sky->Server.EpochDay = day;
        Sky->Server.JDFraction = Sky->Server.EpochFraction = fraction;
        Sky->Flags.RecomputeNeeded = 1;
        PrepareFrameBodies();
    }
    int32_t gx = 0, gy = 0;
    int Place(const DeepSkyRecord& r, FixAngle longitude, FixAngle latitude) {
        const RECT rect{0, 0, static_cast<LONG>(RasterContext.Width) - 1, static_cast<LONG>(RasterContext.Height) - 1};
        return DeepSkyPassesFilters(&r, &rect, longitude, latitude, &gx, &gy, 0);
    }
};

const double kDates[][2] = {{2460321, 0.4}, {2434003, 0.1}, {2486619, 0.7}};

TEST_F(DeepSkyPositions, WithinAPixelInTheThreeProjections) {
    int checked = 0;
    for (size_t i = 0; i < std::size(kObjects); ++i) {
        const Object& o = kObjects[i];
        Found f{&o, {}, 0};
        VisitResidentZones(ZoneCatalogue::DeepSky, Found::Visit, &f);
        VisitOnDemandZones(ZoneCatalogue::DeepSky, Found::Visit, &f);
        ASSERT_EQ(f.count, 1) << o.name;
        double u[3] = {f.record.Direction[0] / 32767.0, f.record.Direction[1] / 32767.0,
                       f.record.Direction[2] / 32767.0}, j2000[3], length;
        eraPn(u, &length, j2000);
        double ra, dec;
        eraC2s(j2000, &ra, &dec);
        EXPECT_LT(eraSeps(ra, dec, o.ra * kDegree, o.dec * kDegree), 0.3 * kDegree) << o.name;
        const double offset[2] = {i % 2 ? 0.02 : -0.03, dec < 0 ? -0.01 : 0.015};
        for (const auto& date : kDates) {
            const auto day = static_cast<int32_t>(date[0]);
            Date(day, date[1]);
            double aberrated[3], rnp[3][3], rp[3][3], p[3], q[3];
            sky_test::ErfaAberrated(j2000, day, date[1], aberrated);
            sky_test::ErfaReduction(day, date[1], true, rnp);
            sky_test::ErfaReduction(day, date[1], false, rp);
            eraRxp(rnp, aberrated, p);  // the true equator of date: the equatorial view
            eraRxp(rp, aberrated, q);   // the mean equator of date: the maps
            const double cx = RasterContext.CentreX, cy = RasterContext.CentreY;
            // Orthographic: east to the left, north up, R pixels for a unit vector.
            {
                double a, d;
                eraC2s(p, &a, &d);
                const double a0 = a + offset[0], d0 = d + offset[1];
                Sky->View.Projection = 2;
                Sky->CentreRA = a0;
                Sky->CentreDec = d0;
                ComputeViewMatrices();
                const double east = -std::sin(a0) * p[0] + std::cos(a0) * p[1];
                const double north = -std::sin(d0) * std::cos(a0) * p[0] - std::sin(d0) * std::sin(a0) * p[1] +
                                     std::cos(d0) * p[2];
                ASSERT_EQ(Place(f.record, 0, 0), 1) << o.name;
                EXPECT_NEAR(gx, cx - kRadius * east, 1.0) << o.name << " orthographic " << day;
                EXPECT_NEAR(gy, cy - kRadius * north, 1.0) << o.name << " orthographic " << day;
            }
            double a, d;
            eraC2s(q, &a, &d);
            a = eraAnp(a);
            const double a0 = a + offset[0], d0 = d + offset[1];
            const auto fix = [](double radians) { return static_cast<FixAngle>(radians / kDegree * 32768); };
            // The map formulas truncate their scaled offsets, as the layer's integer steps do.
            // Mercator: R pixels for 90 degrees of longitude or latitude from the view centre.
            Sky->View.Projection = 3;
            Sky->CentreRA = a0;
            Sky->CentreDec = d0;
            ComputeViewMatrices();
            ASSERT_EQ(Place(f.record, fix(a0), fix(d0)), 1) << o.name;
            EXPECT_NEAR(gx, cx + std::floor(kRadius * (a0 - a) / (M_PI / 2)), 1.0) << o.name << " Mercator " << day;
            EXPECT_NEAR(gy, cy + std::floor(kRadius * (d0 - d) / (M_PI / 2)), 1.0) << o.name << " Mercator " << day;
            // Polar: the distance from the pole's row grows as R for 90 degrees of polar distance;
            // the pole row puts the view centre on the raster's centre.
            Sky->View.Projection = 4;
            ComputeViewMatrices();
            const bool north = d0 >= 0;
            const double rho = north ? kRadius * (M_PI / 2 - d) / (M_PI / 2) : -kRadius * (d + M_PI / 2) / (M_PI / 2);
            const double rho0 = north ? kRadius * (M_PI / 2 - d0) / (M_PI / 2) : -kRadius * (d0 + M_PI / 2) / (M_PI / 2);
            PoleScreenY = static_cast<int32_t>(std::lround(cy - rho0));
            const double x = north ? cx - std::floor(std::sin(a - a0) * rho) : cx + std::floor(std::sin(a - a0) * rho);
            const double y = PoleScreenY + std::floor(std::cos(a - a0) * rho);
            ASSERT_EQ(Place(f.record, fix(a0), fix(d0)), 1) << o.name;
            EXPECT_NEAR(gx, x, 1.0) << o.name << " polar " << day;
            EXPECT_NEAR(gy, y, 1.0) << o.name << " polar " << day;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 36);
    PoleScreenY = 0;
}

}  // namespace
