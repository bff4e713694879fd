// The constellation layers over the shipped figures, boundaries and names: bright stars inside
// their own boundary and no other (point in polygon), the two parts of Serpens, the Mercator
// seam and the closed polar paths, figure segments refused across the seam or behind the
// viewer, and the names' anchors, styles and texts.
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/constellations.h"
#include "sky/engine/projection.h"
#include "sky/engine/view_matrices.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

constexpr double kDegree = M_PI / 180;

struct Segment {
    int32_t x1, y1, x2, y2;
};
std::vector<Segment> gLines;
void Capture(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { gLines.push_back({x1, y1, x2, y2}); }

FixAngle Fix(double radians) { return static_cast<FixAngle>(radians / kDegree * 32768); }

class Constellations : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(LoadConstellationBoundaries(), 1);
        ASSERT_EQ(LockBlock(&BoundaryData, 1), 1);
        Sky->Server.JDDay = Sky->Server.EpochDay = 2451545;
        Sky->Server.JDFraction = Sky->Server.EpochFraction = 0;
        Sky->Options.ProperMotionCorrection = Sky->Options.AberrationCorrection = 0;
        Sky->View.ReferenceFrame = 0;
        Sky->ScreenScaleShift = 15;
        ZoomFactor = 0;
        ConstellationLines = Capture;
        gLines.clear();
    }
    void TearDown() override {
        ConstellationLines = nullptr;
        PoleScreenY = 0;
        SkyLibrary::TearDown();
    }
    void View(int16_t projection, double ra, double dec, int32_t radius) {
        Sky->View.Projection = projection;
        Sky->CentreRA = ra;
        Sky->CentreDec = dec;
        Sky->ZoomRadius = Sky->ScreenScale = radius;
        PixelsPerRadian = radius / (M_PI / 2);  // as the frame sets it
        ComputeViewMatrices();
    }
    static int Number(const char* abbreviation) {
        for (int i = 0; i < 88; ++i)
            if (std::strcmp(static_cast<const char*>(ConstellationInfo.Data) + i * 72, abbreviation) == 0) return i;
        return -1;
    }
    static int Points(int c) { return static_cast<const ZoneSpan16*>(BoundaryIndex.Data)[c].Count; }
    void ShowOnly(int c) {
        for (int i = 0; i < 88; ++i) Sky->View.ConstellationShown[i] = i == c;
    }
};

// Ray casting from (px, py) to the right over a closed path of segments.
bool Inside(const std::vector<Segment>& path, double px, double py) {
    std::vector<Segment> closed = path;
    closed.push_back({path.back().x2, path.back().y2, path.front().x1, path.front().y1});
    bool inside = false;
    for (const Segment& s : closed) {
        if ((s.y1 > py) == (s.y2 > py)) continue;
        const double x = s.x1 + (py - s.y1) * (s.x2 - s.x1) / static_cast<double>(s.y2 - s.y1);
        if (x > px) inside = !inside;
    }
    return inside;
}

TEST_F(Constellations, BrightStarsLieInTheirOwnConstellationOnly) {
    // J2000 places (Hipparcos), degrees.
    struct Star {
        const char* name;
        double ra, dec;
        const char* constellation;
    } stars[] = {{"Sirius", 101.2872, -16.7161, "CMa"},   {"Betelgeuse", 88.7929, 7.4071, "Ori"},
                 {"Vega", 279.2347, 38.7837, "Lyr"},      {"Polaris", 37.9546, 89.2641, "UMi"},
                 {"Antares", 247.3519, -26.4320, "Sco"},  {"Acrux", 186.6496, -63.0991, "Cru"},
                 {"Fomalhaut", 344.4127, -29.6222, "PsA"}, {"Arcturus", 213.9153, 19.1824, "Boo"},
                 {"Deneb", 310.3580, 45.2803, "Cyg"},     {"Spica", 201.2983, -11.1613, "Vir"},
                 {"Canopus", 95.9880, -52.6957, "Car"},   {"Regulus", 152.0930, 11.9672, "Leo"},
                 {"Unukalhai", 236.0670, 6.4256, "Ser"},  {"eta Serpentis", 275.3275, -2.8988, "Ser"}};
    for (const Star& s : stars) {
        View(2, s.ra * kDegree, s.dec * kDegree, 300);
        std::set<int> containing;
        int wholePaths = 0;
        for (int c = 0; c < 88; ++c)
            for (int part = c == 75 ? 1 : 0; part <= (c == 75 ? 2 : 0); ++part) {
                gLines.clear();
                DrawBoundariesPlain(c, part);
                // Paths with a point behind the viewer lie far from the centre; they are left out.
                const bool whole = c == 75 ? !gLines.empty() : static_cast<int>(gLines.size()) == Points(c) - 1;
                if (!whole || gLines.empty()) continue;
                ++wholePaths;
                if (Inside(gLines, RasterContext.CentreX + 0.5, RasterContext.CentreY + 0.5)) containing.insert(c);
            }
        EXPECT_EQ(containing, std::set<int>{Number(s.constellation)}) << s.name;
        EXPECT_GT(wholePaths, 10) << s.name;
    }
}

TEST_F(Constellations, SerpensInTwoPathsWithNoLineBetweenThem) {
    const int ser = Number("Ser");
    ASSERT_EQ(ser, 75);
    View(2, 255 * kDegree, 0, 300);
    Sky->View.ShowConstellationBoundaries = 1;
    ShowOnly(ser);
    DrawConstellationBoundaries(0, 0);
    const int total = Points(ser);
    // Count of the first part: the points marked 1 at its start.
    auto* p = static_cast<int16_t*>(BoundaryData.Data) + 4 * static_cast<const ZoneSpan16*>(BoundaryIndex.Data)[ser].First;
    int first = 0;
    while (first < total && p[4 * first + 3] == 1) ++first;
    ASSERT_GT(first, 2);
    ASSERT_LT(first, total - 2);
    // Each part's points joined in order, and no segment from the first part's end to the second's start.
    ASSERT_EQ(static_cast<int>(gLines.size()), (first - 1) + (total - first - 1));
    const Segment& endOfFirst = gLines[static_cast<size_t>(first - 2)];
    const Segment& startOfSecond = gLines[static_cast<size_t>(first - 1)];
    EXPECT_FALSE(endOfFirst.x2 == startOfSecond.x1 && endOfFirst.y2 == startOfSecond.y1);
    // Without its mark 2 the constellation is one path of the first part, and no second.
    for (int n = 0; n < total; ++n) p[4 * n + 3] = 1;
    gLines.clear();
    DrawBoundariesPlain(ser, 2);
    EXPECT_TRUE(gLines.empty());
    DrawBoundariesPlain(ser, 1);
    EXPECT_EQ(static_cast<int>(gLines.size()), total - 1);
    FreeBlock(&BoundaryData);  // the changed points are not kept
}

TEST_F(Constellations, AcrossTheMercatorSeamTheBoundaryIsSplitAtTheMapsEdges) {
    // The view looks at right ascension 0: Virgo straddles the seam at 12 hours. W = 150 pixels
    // span 180 degrees; the map's edges are the centre + W - 1 and the centre - W + 3.
    View(3, 0, 0, 75);
    const int32_t cx = RasterContext.CentreX, w = 150;
    DrawBoundariesMercator(Number("Vir"), 0, Fix(0), Fix(0));
    ASSERT_FALSE(gLines.empty());
    int toRight = 0, toLeft = 0;
    for (const Segment& s : gLines) {
        EXPECT_LE(std::abs(s.x2 - s.x1), w) << s.x1 << " " << s.x2;
        toRight += s.x2 == cx + w - 1;
        toLeft += s.x2 == cx - w + 3;
    }
    EXPECT_GT(toRight, 0);
    EXPECT_GT(toLeft, 0);
}

TEST_F(Constellations, PolarPathsAreClosed) {
    const int umi = Number("UMi");
    View(4, 0, 80 * kDegree, 300);
    PoleScreenY = RasterContext.CentreY - 300 * 10 / 90;
    DrawBoundariesPolar(umi, 0, Fix(0), Fix(80 * kDegree));
    ASSERT_EQ(static_cast<int>(gLines.size()), Points(umi));
    EXPECT_EQ(gLines.back().x2, gLines.front().x1);
    EXPECT_EQ(gLines.back().y2, gLines.front().y1);
    // A south view shows none of the northern constellation.
    gLines.clear();
    View(4, 0, -80 * kDegree, 300);
    DrawBoundariesPolar(umi, 0, Fix(0), Fix(-80 * kDegree));
    EXPECT_TRUE(gLines.empty());
}

TEST_F(Constellations, AMapRunPlacesAMovedPointWhereItNowIs) {
    // The layer's run in a map view places each shared point once for both constellations it
    // bounds; a point moved in place since the last run must not take its old twin's place.
    Sky->View.ShowConstellationBoundaries = 1;
    for (int i = 0; i < 88; ++i) Sky->View.ConstellationShown[i] = 1;
    auto each = [&](int16_t projection, double dec) {
        std::vector<Segment> all;
        for (int c = 0; c < 88; ++c)
            for (int part = c == 75 ? 1 : 0; part <= (c == 75 ? 2 : 0); ++part) {
                gLines.clear();
                if (projection == 3) DrawBoundariesMercator(c, part, Fix(0), Fix(dec));
                else DrawBoundariesPolar(c, part, Fix(0), Fix(dec));
                all.insert(all.end(), gLines.begin(), gLines.end());
            }
        return all;
    };
    auto same = [](const std::vector<Segment>& a, const std::vector<Segment>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1 || a[i].x2 != b[i].x2 || a[i].y2 != b[i].y2) return false;
        return true;
    };
    auto* p = static_cast<int16_t*>(BoundaryData.Data) + 4 * static_cast<const ZoneSpan16*>(BoundaryIndex.Data)[Number("Ori")].First;
    for (auto [projection, dec] : {std::pair<int16_t, double>{3, 0.0}, {4, 70 * kDegree}}) {
        View(projection, 0, dec, 150);
        PoleScreenY = RasterContext.CentreY - 150 * 20 / 90;
        gLines.clear();
        DrawConstellationBoundaries(0, Fix(dec));
        const std::vector<Segment> run = gLines;
        ASSERT_TRUE(same(run, each(projection, dec))) << projection;
        // A quarter turn about the pole axis: the point stays in the polar view's hemisphere.
        const int16_t x = p[0];
        p[0] = static_cast<int16_t>(-p[1]);
        p[1] = x;
        const std::vector<Segment> moved = each(projection, dec);
        ASSERT_FALSE(same(run, moved));
        gLines.clear();
        DrawConstellationBoundaries(0, Fix(dec));
        EXPECT_TRUE(same(gLines, moved)) << projection;
    }
    FreeBlock(&BoundaryData);  // the changed points are not kept
}

FigureSegment Segment(double ra1, double dec1, double ra2, double dec2) {
    FigureSegment s{};
    const double ends[2][2] = {{ra1, dec1}, {ra2, dec2}};
    for (int k = 0; k < 2; ++k) {
        FigureEnd& e = k ? s.B : s.A;
        const double a = ends[k][0] * kDegree, d = ends[k][1] * kDegree;
        e.Direction[0] = static_cast<int16_t>(std::lround(32767 * std::cos(d) * std::cos(a)));
        e.Direction[1] = static_cast<int16_t>(std::lround(32767 * std::cos(d) * std::sin(a)));
        e.Direction[2] = static_cast<int16_t>(std::lround(32767 * std::sin(d)));
    }
    return s;
}

// A segment is drawn only when the projection can place both its ends side by side: in the
// fixed-point path and, mended, in the exact one of high zooms.
TEST_F(Constellations, FigureSegmentsAcrossTheSeamOrBehindTheViewerAreNotDrawn) {
    struct Case {
        const char* what;
        int16_t projection;
        double centreDec;
        FigureSegment segment;
        bool drawn;
    } cases[] = {
        {"Mercator, beside the seam", 3, 0, Segment(170, 0, 172, 1), true},
        {"Mercator, across the seam", 3, 0, Segment(179, 0, 181, 1), false},
        {"orthographic, in front", 2, 0, Segment(10, 0, 20, 5), true},
        {"orthographic, an end behind", 2, 0, Segment(10, 0, 120, 5), false},
        {"polar north, both north", 4, 80, Segment(10, 20, 40, 30), true},
        {"polar north, an end south", 4, 80, Segment(10, 20, 40, -3), false},
    };
    for (int32_t zoom : {0, 50}) {
        for (const Case& c : cases) {
            View(c.projection, 0, c.centreDec * kDegree, 75);
            ZoomFactor = zoom;
            int32_t x1, y1, x2, y2;
            EXPECT_EQ(PlaceFigureSegment(c.segment, Fix(0), Fix(c.centreDec * kDegree), &x1, &y1, &x2, &y2), c.drawn)
                << c.what << " at zoom factor " << zoom;
        }
    }
}

TEST_F(Constellations, NamesAtTheirAnchorsInThreeStyles) {
    const int ori = Number("Ori"), boo = Number("Boo");
    const auto* info = static_cast<const int16_t*>(ConstellationInfo.Data);
    auto text = [](int style, int c, FixAngle lon, FixAngle lat) {
        Sky->View.ConstellationNameStyle = static_cast<uint8_t>(style);
        for (int i = 0; i < 88; ++i) Sky->View.ConstellationShown[i] = i == c;
        CurrentLabel = {};
        CurrentLabel.Text[0] = '-';
        DrawConstellationNames(lon, lat);
        return std::string(CurrentLabel.Text);
    };
    // Orion's anchor by the orthographic formula: east to the left, north up, R pixels a unit.
    const double a0 = 5.5 * 15 * kDegree, d0 = 3 * kDegree;
    View(2, a0, d0, 300);
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = info[ori * 36 + 32 + k] / 32767.0;
    EXPECT_EQ(text(1, ori, 0, 0), "Ori");
    const double east = -std::sin(a0) * p[0] + std::cos(a0) * p[1];
    const double north = -std::sin(d0) * std::cos(a0) * p[0] - std::sin(d0) * std::sin(a0) * p[1] + std::cos(d0) * p[2];
    EXPECT_NEAR(CurrentLabel.X, RasterContext.CentreX - 300 * east, 1.0);
    EXPECT_NEAR(CurrentLabel.Y, RasterContext.CentreY - 300 * north, 1.0);
    EXPECT_EQ(CurrentLabel.Group, 3);
    EXPECT_EQ(CurrentLabel.Class, 2);
    EXPECT_EQ(CurrentLabel.Font, 4);
    EXPECT_EQ(CurrentLabel.Colour, 3);
    EXPECT_EQ(CurrentLabel.Rich, 0);
    EXPECT_EQ(text(2, ori, 0, 0), "Orion");
    EXPECT_EQ(text(0, ori, 0, 0), "-");
    // The catalogue's own character for o with diaeresis becomes the system's.
    View(2, 14.5 * 15 * kDegree, 30 * kDegree, 300);
    EXPECT_EQ(text(2, boo, 0, 0), "Bo\xF6tes");
    EXPECT_EQ(text(3, boo, 0, 0), "Herdsman");
    // Anchors up to one raster width or height off the raster are queued, not beyond. With an
    // identity view, one pixel a Q15 unit and the exact projection, x = centre x - X.
    ZoomFactor = 50;
    Sky->ScreenScale = 1;
    Sky->ScreenScaleShift = 0;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(StarMatrixCopy, identity, sizeof identity);
    auto* anchor = static_cast<int16_t*>(ConstellationInfo.Data) + ori * 36 + 32;
    const int32_t w = static_cast<int32_t>(RasterContext.Width), h = static_cast<int32_t>(RasterContext.Height);
    struct {
        int32_t x, y;
        bool queued;
    } edges[] = {{-w, 0, true}, {-w - 1, 0, false}, {w, h, true}, {w + 1, 0, false}, {0, -h - 1, false}};
    for (const auto& e : edges) {
        anchor[0] = static_cast<int16_t>(RasterContext.CentreX - e.x);
        anchor[1] = static_cast<int16_t>(RasterContext.CentreY - e.y);
        anchor[2] = 30000;
        EXPECT_EQ(text(1, ori, 0, 0) == "Ori", e.queued) << e.x << " " << e.y;
    }
}

}  // namespace
