// The reference points where ERFA puts them: the zenith, the compass points, the celestial
// pole, the vernal equinox and the ecliptic pole of the date, from Paris, through the
// orthographic image of a horizontal frame and through the Mercator and polar maps.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sky/engine/ground.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/reference_marks.h"
#include "sky/tests/layer_view.h"

namespace {

using namespace sky;

constexpr double kDegree = M_PI / 180;
constexpr double kLatitude = 48.857 * kDegree, kLongitude = 2.352 * kDegree;

std::map<std::string, std::pair<int, int>> anchors;

class Marks : public sky_test::LayerView {
  protected:
    void SetUp() override {
        LayerView::SetUp();
        if (HasFatalFailure()) return;
        SkyState* sky = GetSkyDataPtr();
        sky->Server.CentreType = 0;
        sky->Server.CentreObject = 3;
        sky->Server.SurfaceFlag = 1;
        sky->Server.Latitude = kLatitude;
        sky->Server.Longitude = kLongitude;
        sky->Server.Height = 0;
        SkyViewPart& v = sky->View;
        v.Projection = v.PreviousProjection = 1;
        v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowSkyGrid = 0;
        v.ShowAsteroids = v.ShowComets = 0;
        v.StarLabelMode = v.DeepSkyLabelMode = 0;
        v.ShowHorizon = 0;
        v.ShowReferenceMarks = 1;
        v.ShowHorizonLine = v.ShowCelestialEquator = v.ShowEcliptic = v.ShowZenith = 1;
        v.ShowVernalEquinox = v.ShowCelestialPole = v.ShowEclipticPole = 1;
        sky->Options.HorizonOption = 0;
    }
    void Look(double fraction, double azimuth, double altitude) {
        SkyState* sky = GetSkyDataPtr();
        sky->Server.JDDay = 2451545;
        sky->Server.JDFraction = fraction;
        fraction_ = fraction;
        a0_ = azimuth * kDegree;
        h0_ = altitude * kDegree;
        sky->CentreAzimuth = a0_;
        sky->CentreAltitude = h0_;
        sky->ZoomRadius = kZoom;
        anchors.clear();
        static LabelObserver observer{
            [](const LabelRecord& r, int, int, int, int) {
                anchors[std::string(r.Text, strnlen(r.Text, 52))] = {r.X - 4, r.Y};
            },
            [](const LabelRecord&, int, int) {}};
        LabelPlacements = &observer;
        Vestra(nullptr, dc_, &frame_);
        LabelPlacements = nullptr;
    }
    // The screen place of a horizontal direction and its cosine from the view centre.
    double Place(double azimuth, double altitude, double* x, double* y) const {
        const double u[3] = {std::cos(altitude) * std::cos(azimuth),
                             std::cos(altitude) * std::sin(azimuth), std::sin(altitude)};
        const double f[3] = {std::cos(h0_) * std::cos(a0_), std::cos(h0_) * std::sin(a0_),
                             std::sin(h0_)};
        const double right[3] = {-std::sin(a0_), std::cos(a0_), 0};
        const double up[3] = {-std::sin(h0_) * std::cos(a0_), -std::sin(h0_) * std::sin(a0_),
                              std::cos(h0_)};
        *x = RasterContext.CentreX + kZoom * (u[0] * right[0] + u[1] * right[1]);
        *y = RasterContext.CentreY - kZoom * (u[0] * up[0] + u[1] * up[1] + u[2] * up[2]);
        return u[0] * f[0] + u[1] * f[1] + u[2] * f[2];
    }
    // The local apparent sidereal time of the view's instant, computed once for it.
    double Last() const {
        if (lastFraction_ != fraction_) {
            const double tt = fraction_ + 63.83 / 86400;
            last_ = eraAnp(eraGst06a(2451545, fraction_, 2451545, tt) + kLongitude);
            lastFraction_ = fraction_;
        }
        return last_;
    }
    // The horizontal place of an equatorial direction of the date.
    void FromEquator(double ra, double dec, double* azimuth, double* altitude) const {
        const double last = Last();
        double el;
        eraHd2ae(last - ra, dec, kLatitude, azimuth, &el);
        *altitude = el;
    }

    // The equatorial place of a horizontal direction, of the date.
    void ToEquator(double azimuth, double altitude, double* ra, double* dec) const {
        const double last = Last();
        double ha;
        eraAe2hd(azimuth, altitude, kLatitude, &ha, dec);
        *ra = eraAnp(last - ha);
    }
    // Every reference point of a map and its place of the date.
    struct Point {
        std::string label;
        double ra, dec;
    };
    std::vector<Point> MapPoints() const {
        const double eps = eraObl80(2451545, 0.5);
        std::vector<Point> points;
        double ra, dec;
        ToEquator(0, M_PI / 2, &ra, &dec);
        points.push_back({"Zenith", ra, dec});
        ToEquator(0, -M_PI / 2, &ra, &dec);
        points.push_back({"Nadir", ra, dec});
        const char* compass[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
        for (int k = 0; k < 8; ++k) {
            ToEquator(k * 45 * kDegree, 0, &ra, &dec);
            points.push_back({compass[k], ra, dec});
        }
        points.push_back({"Vernal equinox", 0, 0});
        points.push_back({"HNP", 0, M_PI / 2});
        points.push_back({"HSP", 0, -M_PI / 2});
        points.push_back({"ENP", 1.5 * M_PI, M_PI / 2 - eps});
        points.push_back({"ESP", 0.5 * M_PI, -(M_PI / 2 - eps)});
        return points;
    }
    // Draws a map centred on (ra0, dec0) and checks every point that lies well inside it.
    int CheckMap(int projection, double ra0, double dec0) {
        SkyState* sky = GetSkyDataPtr();
        sky->View.Projection = sky->View.PreviousProjection = static_cast<uint8_t>(projection);
        sky->CentreRA = ra0;
        sky->CentreDec = dec0;
        Look(fraction_, 0, 30);
        const double cx = RasterContext.CentreX, cy = RasterContext.CentreY;
        int checked = 0;
        for (const Point& p : MapPoints()) {
            SCOPED_TRACE(::testing::Message() << p.label << " in projection " << projection << " at "
                                              << ra0 / kDegree << ", " << dec0 / kDegree << ", day "
                                              << fraction_);
            double x, y;
            if (projection == 3) {
                // 90 degrees to the zoom radius; right ascension grows to the left.
                x = cx + kZoom * eraAnpm(ra0 - p.ra) / (M_PI / 2);
                y = cy + kZoom * (dec0 - p.dec) / (M_PI / 2);
            } else {
                // The pole of the centre's hemisphere sits the centre's polar distance above
                // it (the north) or below it (the south); the other hemisphere is not drawn.
                const bool north = dec0 >= 0;
                // East and west lie on the equator, in either hemisphere by rounding.
                if (std::abs(p.dec) < 0.2 * kDegree) continue;
                if ((p.dec >= 0) != north) {
                    EXPECT_EQ(anchors.count(p.label), 0u);
                    continue;
                }
                const double rho = kZoom * (M_PI / 2 - std::abs(p.dec)) / (M_PI / 2);
                const double rho0 = kZoom * (M_PI / 2 - std::abs(dec0)) / (M_PI / 2);
                const double h = ra0 - p.ra;
                x = cx + rho * std::sin(h);
                y = north ? cy - rho0 + rho * std::cos(h) : cy + rho0 - rho * std::cos(h);
            }
            if (!(x > 4 && x < 595 && y > 4 && y < 427)) continue;
            const auto found = anchors.find(p.label);
            if (found == anchors.end()) {
                ADD_FAILURE() << "not drawn; expected at " << x << ", " << y;
                continue;
            }
            // The polar map's pole row and radius are each truncated to a whole pixel.
            const double tolerance = projection == 4 ? 1.5 : 1.0;
            EXPECT_NEAR(found->second.first, x, tolerance);
            EXPECT_NEAR(found->second.second, y, tolerance);
            ++checked;
        }
        return checked;
    }

    static constexpr int32_t kZoom = 250;
    double fraction_ = 0, a0_ = 0, h0_ = 0;
    mutable double last_ = 0, lastFraction_ = -1;
};

TEST_F(Marks, ReferencePointsWhereErfaPutsThem) {
    const double eps = eraObl80(2451545, 0.5);
    struct Expected {
        std::string label;
        double azimuth, altitude;
    };
    int checked = 0;
    for (double fraction : {0.0, 0.25, 0.5, 0.75})
        for (double azimuth : {0.0, 90.0, 180.0, 270.0}) {
            Look(fraction, azimuth, 30);
            std::vector<Expected> expected = {{"Zenith", 0, M_PI / 2}};
            const char* compass[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
            for (int k = 0; k < 8; ++k) expected.push_back({compass[k], k * 45 * kDegree, 0});
            double a, h;
            FromEquator(0, M_PI / 2, &a, &h);
            expected.push_back({"HNP", a, h});
            FromEquator(0, 0, &a, &h);
            expected.push_back({"Vernal equinox", a, h});
            FromEquator(1.5 * M_PI, M_PI / 2 - eps, &a, &h);
            expected.push_back({"ENP", a, h});
            FromEquator(0.5 * M_PI, -(M_PI / 2 - eps), &a, &h);
            expected.push_back({"ESP", a, h});
            for (const Expected& e : expected) {
                double x = 0, y = 0;
                // Points within a degree of the edge of the sphere are left out.
                const double front = Place(e.azimuth, e.altitude, &x, &y);
                const auto found = anchors.find(e.label);
                if (front < -0.02) {
                    EXPECT_EQ(found, anchors.end())
                        << e.label << " behind at " << fraction << ", " << azimuth;
                    continue;
                }
                if (front < 0.02 || !(x > 3 && x < 596 && y > 3 && y < 428)) continue;
                ASSERT_NE(found, anchors.end()) << e.label << " at " << fraction << ", " << azimuth;
                EXPECT_NEAR(found->second.first, x, 1.0)
                    << e.label << " at " << fraction << ", " << azimuth;
                EXPECT_NEAR(found->second.second, y, 1.0)
                    << e.label << " at " << fraction << ", " << azimuth;
                ++checked;
            }
        }
    EXPECT_GT(checked, 40);
}

TEST_F(Marks, MapReferencePointsWhereErfaPutsThem) {
    int checked = 0;
    for (double fraction : {0.0, 0.3, 0.6}) {
        fraction_ = fraction;
        for (double ra0 : {0.0, 100.0, 250.0}) {
            checked += CheckMap(3, ra0 * kDegree, 20 * kDegree);
            checked += CheckMap(3, ra0 * kDegree, -45 * kDegree);
            checked += CheckMap(4, ra0 * kDegree, 70 * kDegree);
            checked += CheckMap(4, ra0 * kDegree, -60 * kDegree);
        }
    }
    EXPECT_GT(checked, 100);
}

// The lines of the horizon, the equator and the ecliptic: every pixel of a line's colour lies
// within 1.5 pixels of the great circle that ERFA gives (the line is a chain of 5-degree
// chords), away from the pole marks drawn in the same colour, and the circle is drawn
// wherever it crosses the view.
TEST_F(Marks, HorizonEquatorAndEclipticLinesFollowTheirCircles) {
    SkyViewPart& v = GetSkyDataPtr()->View;
    v.ShowZenith = v.ShowVernalEquinox = 0;
    const double eps = eraObl80(2451545, 0.5);
    struct Circle {
        const char* name;
        uint8_t colour;
        int which;  // 0 horizon, 1 equator, 2 ecliptic
    };
    const Circle circles[] = {{"horizon", GroundColour(0, 3), 0}, {"equator", 108, 1}, {"ecliptic", 216, 2}};
    for (const auto& look : {std::pair{0.1, 200.0}, std::pair{0.4, 90.0}, std::pair{0.8, 300.0}}) {
        Look(look.first, look.second, 20);
        const int width = static_cast<int>(RasterContext.Width), height = static_cast<int>(RasterContext.Height);
        for (const Circle& c : circles) {
            SCOPED_TRACE(::testing::Message() << c.name << " at " << look.first << ", " << look.second);
            const uint16_t value = PaletteRgb565[RasterContext.ColourMap[c.colour]];
            // The circle's image (with the chord's length behind the limb, since a chord that
            // ends in front starts where the image folds back), and the places a whole chord in
            // front of the limb, where the line must be drawn.
            std::vector<std::pair<double, double>> samples, surely;
            for (double t = 0; t < 360; t += 0.05) {
                double azimuth = t * kDegree, altitude = 0;
                if (c.which != 0) {
                    const double l = t * kDegree;
                    const double ra = c.which == 1 ? l : std::atan2(std::cos(eps) * std::sin(l), std::cos(l));
                    const double dec = c.which == 1 ? 0 : std::asin(std::sin(eps) * std::sin(l));
                    FromEquator(ra, dec, &azimuth, &altitude);
                }
                double x, y;
                const double front = Place(azimuth, altitude, &x, &y);
                if (front > -0.1) samples.push_back({x, y});
                if (front > 0.1) surely.push_back({x, y});
            }
            // Pixels whose centre lies within 1.5 pixels of the circle's image.
            std::vector<uint8_t> nearMask(static_cast<size_t>(width * height));
            for (const auto& [x, y] : samples)
                for (int py = static_cast<int>(y) - 2; py <= static_cast<int>(y) + 2; ++py)
                    for (int px = static_cast<int>(x) - 2; px <= static_cast<int>(x) + 2; ++px)
                        if (px >= 0 && px < width && py >= 0 && py < height &&
                            std::hypot(px + 0.5 - x, py + 0.5 - y) <= 1.5)
                            nearMask[static_cast<size_t>(py * width + px)] = 1;
            int pixels = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    uint16_t p = 0;
                    std::memcpy(&p, RasterPixel(x, y), 2);
                    if (p != value) continue;
                    bool byMark = false;
                    for (const char* mark : {"HNP", "HSP", "ENP", "ESP"}) {
                        const auto found = anchors.find(mark);
                        if (found != anchors.end() &&
                            std::hypot(found->second.first - x, found->second.second - y) < 8)
                            byMark = true;
                    }
                    if (byMark) continue;
                    ++pixels;
                    EXPECT_TRUE(nearMask[static_cast<size_t>(y * width + x)]) << "stray pixel at " << x << ", " << y;
                }
            int drawn = 0, inside = 0;
            for (const auto& [x, y] : surely) {
                if (!(x > 3 && x < width - 3 && y > 3 && y < height - 3)) continue;
                ++inside;
                bool found = false;
                for (int dy = -2; dy <= 2 && !found; ++dy)
                    for (int dx = -2; dx <= 2 && !found; ++dx) {
                        uint16_t p = 0;
                        std::memcpy(&p, RasterPixel(static_cast<int>(x) + dx, static_cast<int>(y) + dy), 2);
                        found = p == value;
                    }
                drawn += found;
            }
            EXPECT_EQ(drawn, inside);
            EXPECT_GT(pixels, 100);
        }
    }
}

// Each switch takes its own marks away and leaves the others: a table of switches over one
// view from Paris, with what ERFA puts inside the view as the marks that must be there.
TEST_F(Marks, EachSwitchShowsItsOwnMarks) {
    struct Row {
        const char* name;
        void (*set)(SkyViewPart& v, uint16_t on);  // the view record is packed: no member pointers
        std::vector<std::string> marks;
    };
    const Row rows[] = {
        {"zenith and compass", [](SkyViewPart& v, uint16_t on) { v.ShowZenith = on; },
         {"Zenith", "Nadir", "N", "NE", "E", "SE", "S", "SW", "W", "NW"}},
        {"equinox", [](SkyViewPart& v, uint16_t on) { v.ShowVernalEquinox = on; }, {"Vernal equinox"}},
        {"celestial poles", [](SkyViewPart& v, uint16_t on) { v.ShowCelestialPole = on; }, {"HNP", "HSP"}},
        {"ecliptic poles", [](SkyViewPart& v, uint16_t on) { v.ShowEclipticPole = on; }, {"ENP", "ESP"}},
    };
    fraction_ = 0.3;
    for (const Row& off : rows) {
        SCOPED_TRACE(off.name);
        SkyViewPart& v = GetSkyDataPtr()->View;
        for (const Row& r : rows) r.set(v, 1);
        off.set(v, 0);
        Look(fraction_, 0, 20);
        int present = 0;
        for (const Point& p : MapPoints()) {
            bool switchedOff = false;
            for (const std::string& m : off.marks) switchedOff = switchedOff || m == p.label;
            double a, h, x, y;
            FromEquator(p.ra, p.dec, &a, &h);
            const bool inView = Place(a, h, &x, &y) > 0.02 && x > 3 && x < 596 && y > 3 && y < 428;
            if (switchedOff) {
                EXPECT_EQ(anchors.count(p.label), 0u) << p.label;
            } else if (inView) {
                EXPECT_EQ(anchors.count(p.label), 1u) << p.label;
                ++present;
            }
        }
        EXPECT_GE(present, 2);
    }
}

// Off the surface the view is equatorial and has no zenith, nadir or compass points, but the
// celestial pole still: here at the centre of a view on it.
TEST_F(Marks, AnObserverOffTheSurfaceGetsNoZenithOrCompassPoints) {
    SkyState* sky = GetSkyDataPtr();
    sky->Server.SurfaceFlag = 0;
    sky->CentreRA = 0;
    sky->CentreDec = 89.9 * kDegree;
    Look(0, 0, 30);
    EXPECT_EQ(sky->View.Projection, 2);
    EXPECT_EQ(anchors.count("Zenith") + anchors.count("Nadir"), 0u);
    for (const char* point : {"N", "NE", "E", "SE", "S", "SW", "W", "NW"})
        EXPECT_EQ(anchors.count(point), 0u) << point;
    ASSERT_EQ(anchors.count("HNP"), 1u);
    EXPECT_NEAR(anchors["HNP"].first, RasterContext.CentreX, 1.0);
    EXPECT_NEAR(anchors["HNP"].second, RasterContext.CentreY - kZoom * std::sin(0.1 * kDegree),
                1.0);
}

}  // namespace
