// The coordinate grids of the Mercator and polar maps where the maps' own formulas put the
// meridians and parallels: every grid pixel lies on one of them, and every line that crosses
// the view is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/raster_primitives.h"
#include "sky/tests/layer_view.h"

namespace {

using namespace sky;

constexpr double kDegree = M_PI / 180;

struct Segment {
    double x0, y0, x1, y1;
};

double Distance(const Segment& s, double x, double y) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((x - s.x0) * dx + (y - s.y0) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(s.x0 + t * dx - x, s.y0 + t * dy - y);
}

class MapGrid : public sky_test::LayerView {
  protected:
    void SetUp() override {
        LayerView::SetUp();
        if (HasFatalFailure()) return;
        SkyState* sky = GetSkyDataPtr();
        sky->Server.JDDay = 2451545;
        sky->Server.JDFraction = 0;
        sky_test::ObserveFromTheEarthsCentre();
        SkyViewPart& v = sky->View;
        v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowReferenceMarks = 0;
        v.ShowAsteroids = v.ShowComets = 0;
        v.StarLabelMode = v.DeepSkyLabelMode = 0;
        v.ShowSkyGrid = 1;
        v.SkyGridLabels = 0;
    }
    void Look(int projection, double ra, double dec, int32_t zoom, uint8_t density) {
        SkyState* sky = GetSkyDataPtr();
        sky->View.Projection = sky->View.PreviousProjection = static_cast<uint8_t>(projection);
        sky->View.SkyGridDensity = density;
        sky->CentreRA = ra * kDegree;
        sky->CentreDec = dec * kDegree;
        sky->ZoomRadius = zoom;
        Vestra(nullptr, dc_, &frame_);
        ASSERT_EQ(int32_t{sky->ZoomRadius}, zoom);
    }
    static bool IsGrid(int x, int y) {
        uint16_t value = 0;
        std::memcpy(&value, RasterPixel(x, y), 2);
        return value == PaletteRgb565[RasterContext.ColourMap[249]];
    }
    // Every grid pixel's centre within `reach` of a line, and at least a third of the
    // pixels along each line well inside the raster (the grid is dotted) on the grid.
    static void Check(const std::vector<Segment>& lines, double reach) {
        const int width = static_cast<int>(RasterContext.Width), height = static_cast<int>(RasterContext.Height);
        int pixels = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!IsGrid(x, y)) continue;
                ++pixels;
                double best = 1e9;
                for (const Segment& s : lines) best = std::min(best, Distance(s, x + 0.5, y + 0.5));
                EXPECT_LE(best, reach) << "stray grid pixel at " << x << ", " << y;
            }
        EXPECT_GT(pixels, 200);
        for (const Segment& s : lines) {
            const double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
            int inside = 0, drawn = 0;
            for (double t = 0; t <= 1; t += 0.5 / std::max(length, 1.0)) {
                const double x = s.x0 + t * (s.x1 - s.x0), y = s.y0 + t * (s.y1 - s.y0);
                if (!(x > 3 && x < width - 3 && y > 3 && y < height - 3)) continue;
                ++inside;
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = IsGrid(static_cast<int>(x) + dx, static_cast<int>(y) + dy);
                drawn += found;
            }
            if (inside > 20) {
                EXPECT_GE(drawn * 3, inside) << "line " << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
            }
        }
    }
};

// 90 degrees to the zoom radius; right ascension grows to the left, and the map ends at the
// poles and half a turn either side of the centre.
TEST_F(MapGrid, MercatorMeridiansAndParallels) {
    const struct {
        double ra, dec;
        int32_t zoom;
        uint8_t density;
    } views[] = {{180, 0, 130, 2}, {40, 30, 200, 1}, {300, -40, 260, 3}, {10, 20, 500, 2}};
    for (const auto& view : views) {
        SCOPED_TRACE(::testing::Message() << view.ra << ", " << view.dec << " at " << view.zoom);
        Look(3, view.ra, view.dec, view.zoom, view.density);
        const double cx = RasterContext.CentreX, cy = RasterContext.CentreY, k = view.zoom / 90.0;
        const double meridianStep = view.density == 1 ? 30 : 15;
        const double parallelStep = view.density == 1 ? 30 : view.density == 2 ? 15 : 10;
        // The lines reach the map's frame, 2 pixels beyond its edges.
        const double top = std::max(1.0, cy - k * (90 - view.dec) - 2), bottom = std::min(431.0, cy + k * (90 + view.dec) + 2);
        const double left = std::max(1.0, cx - k * 180 - 2), right = std::min(599.0, cx + k * 180 + 2);
        std::vector<Segment> lines;
        for (double l = 0; l < 360; l += meridianStep) {
            const double x = cx + k * std::remainder(view.ra - l, 360);
            lines.push_back({x, top, x, bottom});
        }
        for (double b = parallelStep - 90; b <= 90 - parallelStep; b += parallelStep) {
            const double y = cy + k * (view.dec - b);
            lines.push_back({left, y, right, y});
        }
        Check(lines, 1.5);
    }
}

// The pole sits the centre's polar distance above the centre (below it in the south); the
// meridians run out from the pole (every other one from the first parallel) to the equator,
// drawn at the zoom radius, and the parallels of the centre's hemisphere are circles about
// the pole, each a chain of 5-degree chords.
TEST_F(MapGrid, PolarMeridiansAndParallels) {
    const struct {
        double ra, dec;
        int32_t zoom;
        uint8_t density;
    } views[] = {{30, 70, 150, 3}, {200, 80, 250, 2}, {100, -65, 200, 1}, {330, -85, 300, 3}};
    for (const auto& view : views) {
        SCOPED_TRACE(::testing::Message() << view.ra << ", " << view.dec << " at " << view.zoom);
        Look(4, view.ra, view.dec, view.zoom, view.density);
        const bool north = view.dec >= 0;
        const double k = view.zoom / 90.0, cx = RasterContext.CentreX;
        const double poleY = RasterContext.CentreY + (north ? -1 : 1) * k * (90 - std::abs(view.dec));
        const double meridianStep = view.density == 1 ? 30 : 15;
        const double parallelStep = view.density == 1 ? 30 : view.density == 2 ? 15 : 10;
        auto at = [&](double hour, double rho, double* x, double* y) {
            const double a = (hour - view.ra) * kDegree;
            *x = cx + (north ? -1 : 1) * std::sin(a) * rho;
            *y = poleY + std::cos(a) * rho;
        };
        std::vector<Segment> lines;
        bool toPole = true;
        for (double l = 0; l < 360; l += meridianStep, toPole = !toPole) {
            Segment s;
            at(l, toPole ? 0 : k * parallelStep, &s.x0, &s.y0);
            at(l, view.zoom, &s.x1, &s.y1);
            lines.push_back(s);
        }
        for (double b = parallelStep - 90; b <= 90 - parallelStep; b += parallelStep) {
            if (north ? b <= 0 : b >= 0) continue;
            const double rho = k * (90 - std::abs(b));
            for (double l = 0; l < 360; l += 5) {
                Segment s;
                at(l, rho, &s.x0, &s.y0);
                at(l + 5, rho, &s.x1, &s.y1);
                lines.push_back(s);
            }
        }
        // The pole row, the Q15 sines and the radii are each truncated to whole pixels.
        Check(lines, 2.0);
    }
}

}  // namespace
