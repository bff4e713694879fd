// Overlay line drawing: the segment clippers against exact clips in doubles, the subdivision of
// a segment, the occluder list, the hiding of lines behind disks and the projections of the
// overlay points against the projection formulas written again here.
#include <cmath>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "sky/engine/frame_bodies.h"
#include "sky/engine/projection.h"
#include "sky/solar/overlay_lines.h"
#include "sky/tests/sky_fixture.h"
#include "sky/tests/small_raster.h"

namespace {

using namespace sky;

constexpr double kDeg = M_PI / 180;

struct Seg {
    double x0, y0, x1, y1;
};

// Liang-Barsky in doubles: the part of the segment inside the closed box, ends in order.
std::optional<Seg> ExactBoxClip(Seg s, double l, double t, double r, double b) {
    double u0 = 0, u1 = 1;
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {s.x0 - l, r - s.x0, s.y0 - t, b - s.y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return std::nullopt;
            continue;
        }
        const double u = q[k] / p[k];
        if (p[k] < 0) u0 = std::max(u0, u);
        else u1 = std::min(u1, u);
    }
    if (u0 > u1) return std::nullopt;
    return Seg{s.x0 + u0 * dx, s.y0 + u0 * dy, s.x0 + u1 * dx, s.y0 + u1 * dy};
}

// The chord of a segment inside an open disk, ends in order.
std::optional<Seg> ExactCircleClip(Seg s, double cx, double cy, double r) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, fx = s.x0 - cx, fy = s.y0 - cy;
    const double a = dx * dx + dy * dy, b = 2 * (fx * dx + fy * dy), c = fx * fx + fy * fy - r * r;
    const double disc = b * b - 4 * a * c;
    if (disc <= 0) return std::nullopt;
    const double u0 = std::max(0.0, (-b - std::sqrt(disc)) / (2 * a)), u1 = std::min(1.0, (-b + std::sqrt(disc)) / (2 * a));
    if (u0 >= u1) return std::nullopt;
    return Seg{s.x0 + u0 * dx, s.y0 + u0 * dy, s.x0 + u1 * dx, s.y0 + u1 * dy};
}

TEST(ClipSegmentToBox, AgreesWithAnExactClipWithinAPixel) {
    const int32_t l = 10, t = 20, r = 110, b = 90;
    const Seg cases[] = {
        {0, 30, 50, 60},       // enters through the left edge
        {-40, 25, 160, 85},    // through left and right
        {60, -30, 60, 50},     // vertical, one end above: moved to the top edge
        {60, 0, 60, 200},      // vertical through both
        {-20, 50, 300, 50},    // horizontal through both
        {50, 40, 200, 40},     // horizontal, one end right
        {10, 20, 110, 90},     // ends on the corners
        {10, 50, 110, 50},     // ends on the edges
        {50, 10, 70, 120},     // steep through top and bottom
        {0, 0, 200, 150},      // diagonal through the top-left region
        {-30, 100, 40, -20},   // crosses the corner region
        {0, 25, 25, 0},        // passes by the top-left corner outside
        {-10, 10, -5, 100},    // wholly left
        {120, 0, 200, 95},     // wholly right
        {20, 95, 100, 140},    // wholly below
        {105, 95, 130, 70},    // by the bottom-right corner outside
    };
    for (const Seg& s : cases) {
        SCOPED_TRACE(::testing::Message() << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1);
        int32_t x0 = static_cast<int32_t>(s.x0), y0 = static_cast<int32_t>(s.y0);
        int32_t x1 = static_cast<int32_t>(s.x1), y1 = static_cast<int32_t>(s.y1);
        const auto expected = ExactBoxClip(s, l, t, r, b);
        const int16_t got = ClipSegmentToBox(&x0, &y0, &x1, &y1, l, t, r, b);
        ASSERT_EQ(got, expected ? 1 : 0);
        if (!expected) {
            EXPECT_EQ(x0, s.x0);
            EXPECT_EQ(y0, s.y0);
            EXPECT_EQ(x1, s.x1);
            EXPECT_EQ(y1, s.y1);
            continue;
        }
        EXPECT_NEAR(x0, expected->x0, 1.0);
        EXPECT_NEAR(y0, expected->y0, 1.0);
        EXPECT_NEAR(x1, expected->x1, 1.0);
        EXPECT_NEAR(y1, expected->y1, 1.0);
    }
}

TEST(ClipSegmentToBox, VerticalEndAboveMovesToTheTop) {
    int32_t x0 = 60, y0 = -30, x1 = 60, y1 = 50;
    ASSERT_EQ(ClipSegmentToBox(&x0, &y0, &x1, &y1, 10, 20, 110, 90), 1);
    EXPECT_EQ(x0, 60);
    EXPECT_EQ(y0, 20);
    EXPECT_EQ(y1, 50);
}

TEST(ClipSegmentToCircle, AgreesWithTheExactChordWithinAPixel) {
    struct Case {
        Seg s;
        int32_t cx, cy, r;
    };
    const Case cases[] = {
        {{0, 50, 100, 50}, 50, 50, 20},      // through the centre
        {{0, 60, 100, 60}, 50, 50, 20},      // a chord off the centre
        {{50, 50, 100, 80}, 50, 50, 20},     // starting inside
        {{100, 90, 10, 5}, 50, 50, 20},      // diagonal, right to left
        {{50, 0, 50, 100}, 50, 50, 20},      // vertical
        {{40, 45, 60, 55}, 50, 50, 20},      // wholly inside: unchanged
        {{0, 70, 100, 70}, 50, 50, 20},      // tangent
        {{0, 80, 100, 80}, 50, 50, 20},      // disjoint
        {{0, 50, 20, 50}, 50, 50, 20},       // stops before the disk
        {{80, 50, 120, 50}, 50, 50, 20},     // starts after it
        // A radius beyond 16 bits, as the close-orbit planet has: its limb crosses y = 60.
        {{0, 60, 300, 60}, 150, 70050, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.s.x0 << "," << c.s.y0 << " " << c.s.x1 << "," << c.s.y1 << " r " << c.r);
        int32_t x0 = static_cast<int32_t>(c.s.x0), y0 = static_cast<int32_t>(c.s.y0);
        int32_t x1 = static_cast<int32_t>(c.s.x1), y1 = static_cast<int32_t>(c.s.y1);
        const auto expected = ExactCircleClip(c.s, c.cx, c.cy, c.r);
        ASSERT_EQ(ClipSegmentToCircle(&x0, &y0, &x1, &y1, &c.cx, &c.cy, &c.r), expected ? 1 : 0);
        if (!expected) continue;
        EXPECT_NEAR(x0, expected->x0, 1.0);
        EXPECT_NEAR(y0, expected->y0, 1.0);
        EXPECT_NEAR(x1, expected->x1, 1.0);
        EXPECT_NEAR(y1, expected->y1, 1.0);
    }
}

TEST(MakeDirectionPoint, UnitVectorAndDistanceOrTheDegenerateRecord) {
    const double view[3] = {1, 2, 3};
    const double p[3] = {1 + 3, 2 + 4, 3};
    const DirectionPoint d = MakeDirectionPoint(p, view);
    EXPECT_EQ(d.x, static_cast<int16_t>(0.6 * 32767.0));
    EXPECT_EQ(d.y, static_cast<int16_t>(0.8 * 32767.0));
    EXPECT_EQ(d.z, 0);
    EXPECT_DOUBLE_EQ(d.distance, 5.0);
    const double near[3] = {1, 2, 3 + 1e-15};
    const DirectionPoint z = MakeDirectionPoint(near, view);
    EXPECT_EQ(z.x, 32767);
    EXPECT_EQ(z.y, 0);
    EXPECT_EQ(z.z, 0);
    EXPECT_EQ(z.distance, 1e-14);
}

class Overlay : public sky_test::SkyLibrary {
protected:
    static constexpr int kW = 301, kH = 203;
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        raster_.emplace(kW, kH, 8);
        RasterContext.CentreX = 150;
        RasterContext.CentreY = 101;
        sky::FrameRect = {0, 0, kW, kH};
        Sky->View.Projection = 2;
        Sky->ZoomRadius = 100000;
        std::memset(Sky->View.BodyImageLevel, 0, sizeof Sky->View.BodyImageLevel);
        std::memset(PlanetsCoords, 0, sizeof PlanetsCoords);
        for (auto& s : ScrPlnCrd) s = {0, 0, -2, 0};
        // A palette entry's own colour, so that every drawn pixel takes that entry.
        const RGBQUAD q = PaletteQuads[200];
        const uint16_t rgb[3] = {q.rgbRed, q.rgbGreen, q.rgbBlue};
        SetPenColour(rgb);
    }
    void TearDown() override {
        raster_.reset();
        SkyLibrary::TearDown();
    }
    bool Lit(int x, int y) const { return raster_->At(x, y) != 0; }
    bool LitNear(int x, int y, int within) const {
        for (int dy = -within; dy <= within; ++dy)
            if (y + dy >= 0 && y + dy < kH && Lit(x, y + dy)) return true;
        return false;
    }
    std::optional<sky_test::SmallRaster> raster_;
};

TEST_F(Overlay, TwelveDegreesAtAFiveDegreeLimitAreTwoPieces) {
    // A 12-degree arc over the top of a great circle inclined 88 degrees to the map's equator, in
    // the Mercator map: its middle lies at latitude 88, the vertices of three pieces at 87.17.
    Sky->View.Projection = 3;
    Sky->ScreenScale = 400;
    Sky->ScreenScaleShift = 15;  // 400 pixels per 90 degrees
    const double i = 88 * kDeg;
    auto at = [&](double phi) {
        const double u[3] = {std::sin(phi), std::cos(phi) * std::cos(i), std::cos(phi) * std::sin(i)};
        const double zero[3] = {0, 0, 0};
        DirectionPoint d = MakeDirectionPoint(u, zero);
        d.distance = 1;
        return d;
    };
    const int16_t identity[9] = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
    const FixAngle lon = kFix90, lat = 86 * 32768;
    DrawOverlaySegment(at(-6 * kDeg), at(6 * kDeg), FixCos(5 * 32768), lon, lat, identity, identity, nullptr, 0);
    const int column = RasterContext.CentreX;
    const double pixelsPerDegree = 400.0 / 90;
    const int twoPieces = static_cast<int>(RasterContext.CentreY + (86 - 88) * pixelsPerDegree);
    const int threePieces = static_cast<int>(RasterContext.CentreY + (86 - 87.17) * pixelsPerDegree);
    const int onePiece = static_cast<int>(RasterContext.CentreY + (86 - 83.7) * pixelsPerDegree);
    EXPECT_TRUE(LitNear(column, twoPieces, 1));
    EXPECT_FALSE(LitNear(column, threePieces, 1));
    EXPECT_FALSE(LitNear(column, onePiece, 1));
}

TEST_F(Overlay, MercatorSegmentsAZoomRadiusWideAreNotDrawn) {
    Sky->View.Projection = 3;
    Sky->ZoomRadius = 100;
    const ClipRect frame{0, 0, kW, kH};
    EXPECT_EQ(DrawClippedSegment({10, 50, 1}, {110, 50, 1}, frame, nullptr, 0), 0);
    EXPECT_FALSE(Lit(60, 50));
    EXPECT_EQ(DrawClippedSegment({10, 50, 1}, {109, 50, 1}, frame, nullptr, 0), 1);
    EXPECT_TRUE(Lit(60, 50));
}

TEST_F(Overlay, HiddenSideEndsAreNotDrawn) {
    const ClipRect frame{0, 0, kW, kH};
    EXPECT_EQ(DrawClippedSegment({10, 50, 1}, {110, 50, -1}, frame, nullptr, 0), 0);
    EXPECT_EQ(DrawClippedSegment({-500, 50, 1}, {-10, 50, 1}, frame, nullptr, 0), 0);
    for (int x = 0; x < kW; ++x) EXPECT_FALSE(Lit(x, 50));
}

TEST_F(Overlay, OccludersNearestFirstWithinFiveHundredAu) {
    struct B {
        int index;
        double distance;
        int32_t x, y, r;
    };
    const B bodies[] = {
        {3, 2.0, 100, 100, 10},     // in
        {4, 1.0, 150, 80, 5},       // in, nearest
        {5, 500.0, 30, 30, 3},      // in: the limit itself, at the minimum radius
        {6, 500.01, 40, 40, 30},    // beyond the limit
        {7, 0.5, 60, 60, 2},        // below the minimum radius
        {8, 0.3, 0, 0, 40},         // no screen place
        {0, 0.2, -100, 50, 50},     // its box misses the frame
        {1, 0.9, 300, 100, 20},     // box overlaps the right edge
    };
    for (const B& b : bodies) {
        Sky->View.BodyImageLevel[b.index] = 3;
        Sky->View.BodySizeFactor[b.index] = 1;
        PlanetsCoords[b.index].distance = b.distance;
        ScrPlnCrd[b.index] = {b.x, b.y, b.r, 0};
    }
    Sky->Server.CentreType = 5;
    Occluder list[kMaxOccluders];
    ASSERT_EQ(BuildOccluderList(3, list), 4);
    const int order[] = {1, 4, 3, 5};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(list[k].body, order[k]);
        const double d = PlanetsCoords[order[k]].distance, r = GetPlanetRadius(static_cast<int16_t>(order[k])) / 149597870.66;
        EXPECT_DOUBLE_EQ(list[k].nearDistance, d - r);
        EXPECT_DOUBLE_EQ(list[k].tangentDistance, std::sqrt(d * d - r * r));
    }
    // The body the observer stands on hides nothing.
    Sky->Server.CentreType = 0;
    Sky->Server.CentreObject = 5;
    ASSERT_EQ(BuildOccluderList(3, list), 3);
    EXPECT_EQ(list[0].body, 1);
    EXPECT_EQ(list[1].body, 3);
}

TEST_F(Overlay, OverlappingDisksHideTheUnionOfTheirChords) {
    ScrPlnCrd[0] = {100, 100, 30, 0};
    ScrPlnCrd[1] = {130, 100, 30, 0};
    ScrPlnCrd[2] = {250, 100, 20, 0};
    const Occluder list[] = {{0, 1.0, 1.0}, {1, 2.0, 2.0}, {2, 10.0, 10.0}};
    const ClipRect frame{0, 0, kW, kH};
    ASSERT_EQ(DrawClippedSegment({290, 100, 5}, {10, 100, 5}, frame, list, 3), 1);
    for (int x = 12; x < 69; ++x) EXPECT_TRUE(Lit(x, 100)) << x;
    for (int x = 72; x < 159; ++x) EXPECT_FALSE(Lit(x, 100)) << x;
    // The third disk lies beyond both ends and hides nothing.
    for (int x = 162; x < 288; ++x) EXPECT_TRUE(Lit(x, 100)) << x;
}

TEST_F(Overlay, TheWholeRadiusOfALargeDiskHides) {
    // The disk's limb lies 30 pixels below its centre's row 70000 below: the whole segment is
    // inside it; the radius's low 16 bits would leave it all visible.
    ScrPlnCrd[0] = {150, 100 + 70000, 70030, 0};
    const Occluder list[] = {{0, 1.0, 1.0}};
    const ClipRect frame{0, 0, kW, kH};
    DrawClippedSegment({20, 100, 5}, {280, 100, 5}, frame, list, 1);
    for (int x = 0; x < kW; ++x) EXPECT_FALSE(Lit(x, 100)) << x;
}

TEST_F(Overlay, NoSegmentWritesOutsideTheRaster) {
    const ClipRect wide{-100000, -100000, 100000, 100000};
    const ProjectedPoint ends[] = {{-90000, -5000, 1}, {90000, 7000, 1}, {150, 101, 1}, {-3, 400, 1}, {301, 203, 1}};
    for (const auto& a : ends)
        for (const auto& b : ends) DrawClippedSegment(a, b, wide, nullptr, 0);
    EXPECT_TRUE(Lit(150, 101) || Lit(151, 101) || Lit(149, 101));
}

// The Mercator and polar places of overlay points, by the projection formulas in doubles.
TEST_F(Overlay, MercatorAndPolarPlacesFollowTheirFormulas) {
    Sky->ScreenScale = 300;
    Sky->ScreenScaleShift = 15;
    PoleScreenY = RasterContext.CentreY + 20;
    const int16_t identity[9] = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
    const double perRight = 300.0 / (M_PI / 2);  // pixels per radian
    const FixAngle viewLon = 30 * 32768, viewLatN = 40 * 32768, viewLatS = -40 * 32768;
    const double directions[][2] = {{10, 20}, {50, 45}, {200, -10}, {-170, 70}, {35, -60}, {350, 5}};
    for (const auto& d : directions) {
        SCOPED_TRACE(::testing::Message() << d[0] << " " << d[1]);
        const double lon = d[0] * kDeg, lat = d[1] * kDeg;
        const double u[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
        const double zero[3] = {0, 0, 0};
        DirectionPoint p = MakeDirectionPoint(u, zero);
        p.distance = 2;
        // The angles of the stored Q15 vector.
        const double qx = p.x, qy = p.y, qz = p.z;
        double l = std::atan2(qy, qx), b = std::atan2(qz, std::hypot(qx, qy));
        if (l < 0) l += 2 * M_PI;

        Sky->View.Projection = 3;
        ProjectedPoint m = ProjectDirectionPoint(p, viewLon, viewLatN, identity, identity);
        double dl = 30 * kDeg - l;
        if (dl < -M_PI) dl += 2 * M_PI;
        if (dl > M_PI) dl -= 2 * M_PI;
        EXPECT_NEAR(m.x, RasterContext.CentreX + dl * perRight, 1.5);
        EXPECT_NEAR(m.y, RasterContext.CentreY + (40 * kDeg - b) * perRight, 1.5);
        EXPECT_EQ(m.distance, 2);

        Sky->View.Projection = 4;
        ProjectedPoint n = ProjectDirectionPoint(p, viewLon, viewLatN, identity, identity);
        double rho = (M_PI / 2 - b) / (M_PI / 2);
        EXPECT_NEAR(n.x, RasterContext.CentreX - std::sin(l - 30 * kDeg) * 300 * rho, 1.5);
        EXPECT_NEAR(n.y, PoleScreenY + std::cos(l - 30 * kDeg) * 300 * rho, 1.5);
        EXPECT_EQ(n.distance, b < 0 ? -2 : 2);
        ProjectedPoint s = ProjectDirectionPoint(p, viewLon, viewLatS, identity, identity);
        rho = -(b + M_PI / 2) / (M_PI / 2);
        EXPECT_NEAR(s.x, RasterContext.CentreX + std::sin(l - 30 * kDeg) * 300 * rho, 1.5);
        EXPECT_NEAR(s.y, PoleScreenY + std::cos(l - 30 * kDeg) * 300 * rho, 1.5);
        EXPECT_EQ(s.distance, b >= 0 ? -2 : 2);
    }
    PoleScreenY = 0;
}

}  // namespace
