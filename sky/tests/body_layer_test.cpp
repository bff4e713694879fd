// The body layer on body records made here: the order of drawing, the screen table in each of
// its cases, the labels, the trails and the special-object slots; and the bad inputs.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/frame_bodies.h"
#include "sky/engine/projection.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/view_matrices.h"
#include "sky/solar/solar_system.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

constexpr int32_t kZoom = 8000;

// The screen table is packed: its fields are read by value.
int32_t Radius(int index) { return ScrPlnCrd[index].radius; }
int32_t Order(int index) { return ScrPlnCrd[index].drawOrder; }

struct Queued {
    std::string text;
    int x, y;
    uint8_t colour, font, group, style;
};
std::vector<Queued> queued;

class BodyLayer : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        SetupRasterContext(1);
        SkyViewPart& v = Sky->View;
        v.Projection = v.PreviousProjection = 2;
        v.ReferenceFrame = 0;
        v.ShowPlanets = 1;
        v.ShowSatellites = 0;
        v.SpecialObjectsPresent = 0;
        v.ShowBodyTrails = 0;
        v.PlanetLabelMode = v.SatelliteLabelMode = v.SpecialObjectLabels = 0;
        Sky->Server.CentreType = 5;
        Sky->Server.CentreObject = 0;
        Sky->LockedObjectNumber = 0xFFFF;
        Sky->CentreRA = Sky->CentreDec = 0;
        Sky->ZoomRadius = kZoom;
        ComputeViewMatrices();
        cx_ = RasterContext.CentreX;
        cy_ = RasterContext.CentreY;
        Reset();
    }
    void Reset() {
        std::memset(Sky->View.BodyImageLevel, 0, sizeof Sky->View.BodyImageLevel);
        std::memset(PlanetsCoords, 0, sizeof PlanetsCoords);
        for (auto& r : ScrPlnCrd) r = {7, 7, 7, 7};
        ClearRaster();
        queued.clear();
    }
    void TearDown() override {
        LabelPlacements = nullptr;
        SkyLibrary::TearDown();
    }
    // A body whose centre falls in pixel (x, y), drawn at level 3 unless told.
    void Body(int index, double x, double y, double distance, double magnitude = 0, double diameter = 0,
              uint8_t level = 3) {
        ServerResult& r = PlanetsCoords[index];
        // Inside the pixel, so that truncation towards zero lands on it.
        const double px = x + (x < 0 ? -0.5 : 0.5), py = y + (y < 0 ? -0.5 : 0.5);
        const double dec = std::asin((cy_ - py) / kZoom);
        double ra = std::asin((cx_ - px) / (kZoom * std::cos(dec)));
        if (ra < 0) ra += 2 * M_PI;
        r.rightAscension = ra;
        r.declination = dec;
        r.distance = distance;
        r.magnitude = magnitude;
        r.angularDiameter = diameter;
        if (index < 46) Sky->View.BodyImageLevel[index] = level;
    }
    void Draw() { DrawBodies(CentreRAFix, CentreDecFix); }
    // The labels queued by the layer, as the label pass places them on an empty raster.
    void DrawLabels() {
        static LabelObserver observer{[](const LabelRecord& r, int, int, int, int) {
                                          queued.push_back({r.Text, r.X, r.Y, r.Colour, r.Class, r.Group, r.Font});
                                      },
                                      nullptr};
        LabelPlacements = &observer;
        LabelsDrawAll(RasterContext.MemoryDC, PaletteQuads, 1, -1, -1);
        LabelPlacements = nullptr;
    }
    bool HasColourNear(int x, int y, int colour, int reach) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const uint8_t* p = RasterPixel(x + dx, y + dy);
                if (p && *p == colour) return true;
            }
        return false;
    }
    int cx_ = 0, cy_ = 0;
};

TEST_F(BodyLayer, FarthestFirstWithTiesInIndexOrder) {
    Body(4, 20, 20, 5.0);
    Body(0, 40, 20, 1.2);
    Body(7, 60, 20, 30.0);
    Body(3, 80, 20, 1.2);
    Body(9, 100, 20, 0.0025);
    Draw();
    // Counter values from the start of the range: Neptune, Jupiter, Mercury, Mars, the Moon.
    EXPECT_EQ(Order(7), 0);
    EXPECT_EQ(Order(4), 1);
    EXPECT_EQ(Order(0), 2);
    EXPECT_EQ(Order(3), 3);
    EXPECT_EQ(Order(9), 4);
}

// The screen table in each case of the layer (the raster is 301 x 203, the zoom 8000 pixels a
// radian; a diameter d gives the radius trunc(sin(d/2) x 8000)).
TEST_F(BodyLayer, ScreenTableCases) {
    struct Case {
        const char* what;
        double x, y, magnitude, diameter;
        uint8_t level;
        int32_t radius;  // expected
        bool placed;     // x and y written
    } cases[] = {
        {"hidden", 50, 50, 0, 0, 0, -2, false},
        {"off the raster beyond 5000", -5100, 50, 0, 0, 3, -2, false},
        {"symbol", 50, 50, 0, 0.01, 1, 4, true},
        {"dot of magnitude 1", 50, 50, 1.0, 0, 3, 4, true},
        {"dot of magnitude 4.5", 50, 50, 4.5, 0, 3, 1, true},
        {"dot 3 pixels from the edge", 3, 50, 1.0, 0, 3, 0, true},
        {"dot 4 pixels from the edge", 4, 50, 1.0, 0, 3, 4, true},
        {"pixel of magnitude 6", 50, 50, 6.0, 0, 3, 1, true},
        {"pixel in column 0", 0, 50, 6.0, 0, 3, 0, true},
        {"pixel off the raster", -3, 50, 6.0, 0, 3, 0, true},
        {"disk", 50, 50, 0, 2 * std::asin(10.5 / kZoom), 3, 10, true},
        {"radius 1 becomes 2", 50, 50, 0, 2 * std::asin(1.5 / kZoom), 3, 2, true},
        {"radius capped at 3000", 50, 50, 0, 2 * std::asin(0.5), 3, 3000, true},
        {"observer inside", 50, 50, 0, -1.0, 3, static_cast<int32_t>(std::sin(-0.5) * kZoom), true},
    };
    for (const Case& c : cases) {
        Reset();
        Body(5, c.x, c.y, 9.5, c.magnitude, c.diameter, c.level);
        Draw();
        const ScreenCoordRecord r = ScrPlnCrd[5];
        EXPECT_EQ(r.radius, c.radius) << c.what;
        if (c.placed) {
            EXPECT_EQ(r.x, static_cast<int32_t>(c.x)) << c.what;
            EXPECT_EQ(r.y, static_cast<int32_t>(c.y)) << c.what;
        } else {
            EXPECT_EQ(r.x, 0) << c.what;
        }
        // Entries outside the layer's range keep what they had.
        EXPECT_EQ(Radius(20), 7) << c.what;
    }
}

// The close-orbit planet in the host's camera frames: never capped, skipped at the very centre,
// and kept behind the viewer while its disk reaches into the field.
TEST_F(BodyLayer, TheCloseOrbitPlanet) {
    SkyViewPart& v = Sky->View;
    v.CloseOrbitPlanet = 3;
    v.ShowCloseOrbitView = 1;
    Sky->FieldOfViewY = 0.02;
    for (int8_t frame : {int8_t(3), int8_t(4)}) {
        v.ReferenceFrame = frame;
        Reset();
        Body(2, 50, 50, 4e-5, 0, 2 * std::asin(0.5));
        Draw();
        EXPECT_GT(Radius(2), 3998) << "not capped in frame " << int(frame);
        Reset();
        Body(2, 150, 101, 4e-5, 0, 1.0);
        PlanetsCoords[2].rightAscension = PlanetsCoords[2].declination = 0;  // the view's centre
        Draw();
        EXPECT_EQ(Radius(2), -2) << "at the centre, frame " << int(frame);
        // Behind the viewer, 100 degrees from the centre: kept while half its diameter reaches
        // the field, whose half height is 0.01: 1.7453 - 0.01 = 1.7353.
        for (const auto& [diameter, kept] : {std::pair{3.48, true}, std::pair{3.46, false}, std::pair{3.0, false}}) {
            Reset();
            Body(2, 50, 50, 4e-5, 0, diameter);
            PlanetsCoords[2].rightAscension = 100 * M_PI / 180;
            PlanetsCoords[2].declination = 0;
            Draw();
            EXPECT_EQ(Radius(2) != -2, kept) << diameter;
        }
    }
    // In another frame it is a body like any other.
    v.ReferenceFrame = 0;
    Reset();
    Body(2, 50, 50, 4e-5, 0, 2 * std::asin(0.5));
    Draw();
    EXPECT_EQ(Radius(2), 3000);
}

// The Mercator and polar places, by hand: 1000 pixels for 90 degrees.
TEST_F(BodyLayer, MercatorAndPolarPlaces) {
    Sky->ZoomRadius = 1000;
    PoleScreenY = 60;
    struct {
        uint8_t projection;
        double centreRA, centreDec, ra, dec;
        FixAngle viewLatitude;
        bool placed;
        double x, y;  // from the raster's centre (Mercator) or the centre column and pole row (polar)
    } cases[] = {
        {3, 1.0, 0.2, 0.9, 0.25, 0, true, 63, -31.83},
        {3, 0.05, 0.0, 2 * M_PI - 0.05, 0.0, 0, true, 63.66, 0},  // across 0h
        {3, 2 * M_PI - 0.05, 0.0, 0.05, 0.0, 0, true, -63.66, 0},
        {4, 1.0, 1.3, 1.3, 80 * M_PI / 180, 1, true, -32, 106},    // sin and cos of 0.3 by 1000 / 9
        {4, 1.0, -1.3, 1.3, -80 * M_PI / 180, -1, true, -32, -106},
        {4, 1.0, 1.3, 1.3, -0.1, 1, false, 0, 0},  // the other hemisphere
        {4, 1.0, -1.3, 1.3, 0.0, -1, false, 0, 0},
    };
    for (const auto& c : cases) {
        Reset();
        Sky->View.Projection = c.projection;
        Sky->CentreRA = c.centreRA;
        Sky->CentreDec = c.centreDec;
        Body(4, 0, 0, 5.0, 1.0);
        PlanetsCoords[4].rightAscension = c.ra;
        PlanetsCoords[4].declination = c.dec;
        DrawBodies(0, c.viewLatitude);
        const ScreenCoordRecord r = ScrPlnCrd[4];
        EXPECT_EQ(r.radius != -2, c.placed) << int(c.projection) << " " << c.ra;
        if (!c.placed) continue;
        const double y0 = c.projection == 3 ? cy_ : PoleScreenY;
        EXPECT_EQ(r.x, static_cast<int32_t>(cx_ + c.x)) << int(c.projection) << " " << c.ra;
        EXPECT_EQ(r.y, static_cast<int32_t>(y0 + c.y)) << int(c.projection) << " " << c.ra;
    }
}

TEST_F(BodyLayer, WhatIsDrawnForSymbolsDotsPixelsAndDisks) {
    Body(5, 40, 40, 9.5, 0, 0, 1);                            // Saturn as its symbol
    Body(4, 100, 40, 5.0, -2.0, 0);                           // Jupiter as a dot
    Body(2, 160, 40, 1.0, 6.0, 0);                            // the Earth as a faint pixel
    Body(0, 220, 100, 1.1, 0, 2 * std::asin(20.5 / kZoom));  // Mercury as a disk of radius 20
    Sky->Options.TextureLevelCap = 0;                         // a plain one
    Draw();
    EXPECT_TRUE(HasColourNear(40, 40, RasterContext.ColourMap[46], 4)) << "Saturn's symbol";
    EXPECT_TRUE(HasColourNear(100, 40, RasterContext.ColourMap[52], 1)) << "Jupiter's dot";
    const uint8_t* pixel = RasterPixel(160, 40);
    ASSERT_NE(pixel, nullptr);
    EXPECT_NE(*pixel, BackgroundIndex) << "the Earth's pixel";
    const RGBQUAD plain = PaletteQuads[PlanetPlainColour(0)], drawn = PaletteQuads[*RasterPixel(220, 100)];
    EXPECT_EQ(drawn.rgbRed, plain.rgbRed);
    EXPECT_EQ(drawn.rgbGreen, plain.rgbGreen);
    EXPECT_EQ(drawn.rgbBlue, plain.rgbBlue);
    EXPECT_NE(*RasterPixel(220 + 22, 100), *RasterPixel(220, 100)) << "the disk ends at its radius";
}

// A faint body's pixel takes the palette entry nearest to its colour dimmed by 2.512 a
// magnitude beyond 5; frame after frame, the colour of each frame, not one remembered.
TEST_F(BodyLayer, FaintPixelsTakeTheNearestEntryToTheirDimmedColour) {
    const RGBQUAD earth = PaletteQuads[168];  // the Earth's colour
    for (double magnitude : {6.0, 7.5, 6.0, 9.0, 5.5, 7.5}) {
        Reset();
        Body(2, 160, 40, 1.0, magnitude, 0);
        Draw();
        const double f = std::pow(2.512, 5.0 - magnitude);
        const uint8_t nearest = NearestPaletteIndex(PaletteQuads, static_cast<uint8_t>(earth.rgbRed * f),
                                                    static_cast<uint8_t>(earth.rgbGreen * f),
                                                    static_cast<uint8_t>(earth.rgbBlue * f));
        const uint8_t* pixel = RasterPixel(160, 40);
        ASSERT_NE(pixel, nullptr);
        EXPECT_EQ(*pixel, RasterContext.ColourMap[nearest]) << "magnitude " << magnitude;
    }
}

TEST_F(BodyLayer, TheObserversOwnBodyIsHidden) {
    Body(2, 50, 50, 1.0, 1.0);
    Sky->Server.CentreType = 0;
    Sky->Server.CentreObject = 3;
    Draw();
    EXPECT_EQ(Radius(2), -2);
    // A centre object that names no body hides nothing.
    for (int16_t centre : {int16_t(0), int16_t(47), int16_t(300), int16_t(-5)}) {
        Sky->Server.CentreObject = centre;
        Draw();
        EXPECT_EQ(Radius(2), 4) << centre;
    }
}

TEST_F(BodyLayer, ABodyNeverComputedIsNeverDrawn) {
    Body(3, 50, 50, 0.0, 1.0);
    Body(6, 70, 50, std::nan(""), 1.0);
    Draw();
    EXPECT_EQ(Radius(3), -2);
    EXPECT_EQ(Radius(6), -2);
}

TEST_F(BodyLayer, AllMasterSwitchesOffKeepsTheTable) {
    Body(3, 50, 50, 1.0, 1.0);
    Sky->View.ShowPlanets = 0;
    Draw();
    EXPECT_EQ(Radius(3), 7);
    // Satellites alone: the range is 11 to 45.
    Sky->View.ShowSatellites = 1;
    Body(20, 50, 50, 5.0, 1.0);
    Draw();
    EXPECT_EQ(Radius(3), 7);
    EXPECT_EQ(Radius(20), 4);
}

TEST_F(BodyLayer, LabelsOfBodiesAndAnchors) {
    Sky->View.PlanetLabelMode = 1;
    Sky->View.BodyLabel[3] = Sky->View.BodyLabel[4] = Sky->View.BodyLabel[5] = Sky->View.BodyLabel[7] = 1;
    Body(3, 100, 100, 1.0, 1.0);             // a dot of size 4: anchor up and right by trunc(9 x 0.7071)
    Body(4, 280, 100, 5.0, 1.0);             // too near the right edge: at the centre
    Body(5, 100, 12, 9.5, 1.0, 0, 1);        // too near the top: at the centre
    Body(7, 160, 100, 30.0, 0, -1.0);        // the observer inside: "Center of"
    Draw();
    DrawLabels();
    ASSERT_EQ(queued.size(), 4u);
    auto find = [](const std::string& text) {
        for (const Queued& q : queued)
            if (q.text == text) return q;
        return Queued{"missing", -1, -1, 0, 0, 0, 0};
    };
    const Queued mars = find("Mars"), jupiter = find("Jupiter"), saturn = find("Saturn"), centre = find("Center ofNeptune");
    EXPECT_EQ(mars.x, 106);
    EXPECT_EQ(mars.y, 94);
    EXPECT_EQ(mars.colour, 64);
    EXPECT_EQ(jupiter.x, 280);
    EXPECT_EQ(jupiter.y, 100);
    EXPECT_EQ(saturn.x, 100);
    EXPECT_EQ(saturn.y, 12);
    EXPECT_EQ(saturn.colour, 156) << "a symbol takes the style's colour";
    EXPECT_EQ(centre.x, 160);
    EXPECT_EQ(centre.y, 100);
    for (const Queued& q : queued) {
        EXPECT_EQ(q.group, 2) << q.text;
        EXPECT_EQ(q.font, 3) << q.text;
        EXPECT_EQ(q.style, 1) << q.text;
    }
}

TEST_F(BodyLayer, EclipticGridStep) {
    struct {
        double distance, step;
    } cases[] = {{1.5, 0.2}, {3.7, 0.5}, {30, 5}, {0.4, 0.05}, {1.0, 0.1}, {0.0, 0.5}};
    for (const auto& c : cases) EXPECT_NEAR(EclipticGridStep(c.distance), c.step, 1e-12) << c.distance;
}

// ---- Plain disks -------------------------------------------------------------------------------

TEST(PlainDisks, CircleInRectByOutcode) {
    struct {
        int32_t x, y, r;
        bool touches;
    } cases[] = {
        {-10, 50, 10, false}, {-10, 50, 11, true},   // left of the raster
        {310, 50, 10, false}, {310, 50, 11, true},   // right (width 300)
        {50, -5, 5, false},   {50, 205, 6, true},    // above, below (height 200)
        {-3, -4, 5, false},   {-3, -4, 6, true},     // a corner: 9 + 16 against r squared
        {303, 204, 5, false}, {303, 204, 6, true},
        {150, 100, 1, true},
        // Far off the raster: 32-bit places and 64-bit squares, nothing wraps into view.
        {65536 + 10, 50, 10, false}, {-65536 - 150, -65536 - 100, 3000, false},
        {2000000000, 2000000000, 2000000000, false}, {-46341, -46341, 65537, true},
    };
    for (const auto& c : cases) EXPECT_EQ(CircleInRect(c.x, c.y, c.r, 300, 200), c.touches) << c.x << "," << c.y << " r " << c.r;
}

class Disks : public BodyLayer {};

TEST_F(Disks, ALargeDiskScalesWithItsCentreAndAPhaseDarkensTheFarSide) {
    PlanetDiskParams p{};
    p.radius = 5000;
    p.x = 1000;
    p.y = 500;
    DrawPlanetWithRings(RasterContext.MemoryDC, 3, &p, nullptr);
    EXPECT_EQ(p.radius, 3000);
    EXPECT_EQ(p.x, 600);
    EXPECT_EQ(p.y, 300);
    // The Sun to the right of a disk seen face on: its left half is the night's colour.
    ClearRaster();
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(p.orientation, identity, sizeof identity);
    p.sunDirection[0] = 1;
    p.radius = 30;
    p.x = 150;
    p.y = 100;
    p.phaseMode = 1;
    p.nightIndex = 255;
    p.plainOnly = 1;
    DrawPlanetWithRings(RasterContext.MemoryDC, 3, &p, nullptr);
    const RGBQUAD night = PaletteQuads[255], plain = PaletteQuads[PlanetPlainColour(3)];
    for (int dx : {-25, -15, -5}) {
        const RGBQUAD c = PaletteQuads[*RasterPixel(150 + dx, 100)];
        EXPECT_EQ(c.rgbRed, night.rgbRed) << dx;
        EXPECT_EQ(c.rgbGreen, night.rgbGreen) << dx;
    }
    for (int dx : {5, 15, 25}) {
        const RGBQUAD c = PaletteQuads[*RasterPixel(150 + dx, 100)];
        EXPECT_EQ(c.rgbRed, plain.rgbRed) << dx;
        EXPECT_EQ(c.rgbGreen, plain.rgbGreen) << dx;
    }
    EXPECT_EQ(*RasterPixel(150 - 34, 100), BackgroundIndex) << "nothing beyond the limb";
}

TEST_F(Disks, APolygonEdgeWhollyLeftOfTheRasterEndsOneLeftOfIt) {
    POINT points[3] = {{-40, 10}, {-20, 60}, {100, 80}};
    ClipPolygonToRaster(points, 3);
    EXPECT_EQ(points[0].x, -1);
    EXPECT_EQ(points[0].y, 10);
    // Far off the raster the edges are cut in 64 bits.
    POINT far[2] = {{-2000000000, 100}, {2000000000, 100}};
    ClipPolygonToRaster(far, 2);
    EXPECT_EQ(far[0].x, -1);
    EXPECT_EQ(far[1].x, static_cast<LONG>(RasterContext.Width) + 1);
}

// ---- Trails -----------------------------------------------------------------------------------

class Trails : public BodyLayer {
protected:
    void SetUp() override {
        BodyLayer::SetUp();
        Sky->View.ShowBodyTrails = 1;
        Sky->Options.OrbitPoints = 1;  // 31 points shared by the tracked bodies
        const double observer[3] = {1, 0, 0};
        std::memcpy(Sky->Server.ObserverVector, observer, sizeof observer);
    }
    // The stored direction of point k of a trail, as right ascension in degrees.
    double PointRA(int index, int k) {
        const auto* p = static_cast<const int16_t*>(BodyTrails[index].Block.Data) + 3 * k;
        return std::atan2(p[1], p[0]) * 180 / M_PI;
    }
};

TEST_F(Trails, CapacityOldestDroppedAndClearedWhenTheObserverMoves) {
    Body(3, 50, 50, 1.0, 1.0);
    for (int frame = 0; frame < 40; ++frame) {
        PlanetsCoords[3].rightAscension = (frame + 1) * M_PI / 180;
        Draw();
    }
    EXPECT_EQ(BodyTrails[3].Count, 31);
    EXPECT_EQ(BodyTrails[3].Block.Size, 31u * 6);
    EXPECT_NEAR(PointRA(3, 0), 10, 0.05) << "the oldest nine were dropped";
    EXPECT_NEAR(PointRA(3, 30), 40, 0.05);
    // A second tracked body halves the room; each trail keeps its newest points.
    Body(5, 80, 50, 9.5, 1.0);
    Draw();
    EXPECT_EQ(BodyTrails[3].Block.Size, 15u * 6);
    EXPECT_EQ(BodyTrails[3].Count, 15);
    EXPECT_NEAR(PointRA(3, 14), 40, 0.05);
    // The observer moves by more than 1e-5 au: every trail starts again.
    Sky->Server.ObserverVector[1] = 2e-5;
    Draw();
    EXPECT_EQ(BodyTrails[3].Count, 1);
    EXPECT_EQ(BodyTrails[5].Count, 1);
    // Trails off: their blocks go.
    Sky->View.ShowBodyTrails = 0;
    Draw();
    EXPECT_EQ(BodyTrails[3].Block.Handle, nullptr);
    EXPECT_EQ(TrailsValid, 0);
}

TEST_F(Trails, ABlockThatCannotBeHadReports1005AndStoresNothing) {
    Body(3, 50, 50, 1.0, 1.0);
    AllocationsUntilFailure = 0;
    Draw();
    AllocationsUntilFailure = -1;
    ASSERT_EQ(sky_host::TheHost().errors.size(), 1u);
    EXPECT_EQ(sky_host::TheHost().errors[0].first, 1005);
    EXPECT_EQ(sky_host::TheHost().errors[0].second, 0u);
    EXPECT_EQ(BodyTrails[3].Count, 0);
    EXPECT_EQ(Radius(3), 4) << "the body is drawn all the same";
    // A resize that fails keeps the old block, and its points stay inside it.
    Draw();
    Draw();
    ASSERT_EQ(BodyTrails[3].Count, 2);
    Sky->Options.OrbitPoints = 3;
    for (int frame = 0; frame < 40; ++frame) {
        AllocationsUntilFailure = 0;
        Draw();
    }
    AllocationsUntilFailure = -1;
    EXPECT_EQ(BodyTrails[3].Block.Size, 31u * 6);
    EXPECT_LE(BodyTrails[3].Count, 31);
}

TEST_F(Trails, TheHostDisposingInItsErrorProcedureLeavesNothingTouched) {
    Body(3, 50, 50, 1.0, 1.0);
    Body(5, 80, 50, 9.5, 1.0);
    sky_host::TheHost().disposeOnError = true;
    AllocationsUntilFailure = 0;
    Draw();
    AllocationsUntilFailure = -1;
    EXPECT_EQ(VestraInitialised, 0);
    EXPECT_EQ(BodyTrails[3].Block.Handle, nullptr);
    EXPECT_EQ(BodyTrails[5].Block.Handle, nullptr);
}

// The same inside a whole frame: the pipeline goes on after the body layer, and must touch
// nothing that the disposal released.
TEST_F(Trails, DisposedInsideAWholeFrame) {
    win32::RECT frame{0, 0, 301, 203};
    Sky->Server.CentreType = 0;
    Sky->Server.CentreObject = 3;
    Sky->Server.SurfaceFlag = 1;
    std::memset(Sky->View.BodyImageLevel, 3, 11);
    Sky->View.PlanetLabelMode = 1;
    Sky->View.BodyLabel[4] = 1;
    Sky->View.ShowBodyTrails = 0;
    Vestra(nullptr, dc_, &frame);
    Sky->View.ShowBodyTrails = 1;
    sky_host::TheHost().disposeOnError = true;
    AllocationsUntilFailure = 0;
    Vestra(nullptr, dc_, &frame);
    AllocationsUntilFailure = -1;
    ASSERT_FALSE(sky_host::TheHost().errors.empty());
    EXPECT_EQ(sky_host::TheHost().errors[0].first, 1005);
    EXPECT_EQ(VestraInitialised, 0);
}

// ---- Special objects ----------------------------------------------------------------------------

class SpecialSlots : public BodyLayer {
protected:
    void SetUp() override {
        BodyLayer::SetUp();
        Sky->View.SpecialObjectsPresent = 1;
        Sky->View.SpecialObjectLabels = 1;
    }
    // Slot s holds an object of a kind with its description record; its body record places it.
    void Slot(int s, int16_t kind, int32_t number, uint16_t order, const std::vector<std::pair<int, std::string>>& texts,
              double x, double y, double distance, double diameter = 0.0001) {
        SpecialObjectSlot& slot = SpecialObjectSlots()[s];
        slot.Kind = kind;
        slot.ObjectNumber = number;
        slot.Order = static_cast<int16_t>(order);
        const uint32_t size = kind == kAsteroidKind ? 164 : kind == kCometKind ? 222 : 290;
        ASSERT_TRUE(AllocBlock(&slot.Track, 2, size, 1));
        for (const auto& [offset, text] : texts) std::memcpy(static_cast<char*>(slot.Track.Data) + offset, text.data(), text.size());
        LockBlock(&slot.Track, 0);
        Sky->View.SpecialSlotLabel[s] = 1;
        Body(46 + s, x, y, distance, 9.0, diameter);
    }
};

TEST_F(SpecialSlots, FoundByKindAndNumber) {
    Slot(3, kCometKind, 17, 1, {}, 50, 50, 2.0);
    uint16_t slot = 0;
    EXPECT_EQ(FindSpecialObject(kCometKind, 17, &slot), 1);
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(HasSpecialObject(kCometKind, 17), 1);
    EXPECT_EQ(HasSpecialObject(kAsteroidKind, 17), 0);
    EXPECT_EQ(FindSpecialObject(kCometKind, 18, &slot), 0);
    EXPECT_EQ(slot, 0xFFFF);
    SpecialObjectSlots()[3].Order = 0;  // a free slot matches nothing
    EXPECT_EQ(HasSpecialObject(kCometKind, 17), 0);
}

TEST_F(SpecialSlots, SymbolsLabelsAndNamesBoundToTheirFields) {
    Sky->View.AsteroidLabels = 1;
    Sky->View.CometLabels = 2;
    // Text fields filled to their last byte, without a terminator.
    const std::string asteroid(16, 'A'), comet(30, 'C'), designation(16, 'D');
    Slot(0, kAsteroidKind, 4, 1, {{86, asteroid}, {102, "overflow"}}, 60, 60, 2.0);
    Slot(1, kCometKind, 9, 2, {{40, comet}, {70, "overflow"}, {197, designation}}, 200, 60, 3.0);
    Slot(2, kUserObjectKind, 0, 3, {{0, "Station"}}, 60, 150, 0.5);
    Draw();
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(Sky->View.SpecialSlotShown[s], 1) << s;
        EXPECT_EQ(Radius(46 + s), 4) << s;
    }
    EXPECT_EQ(Sky->View.SpecialSlotShown[3], 0);
    EXPECT_TRUE(HasColourNear(60, 60, RasterContext.ColourMap[24], 4)) << "the asteroid's symbol";
    EXPECT_TRUE(HasColourNear(200, 60, RasterContext.ColourMap[108], 4)) << "the comet's symbol";
    DrawLabels();
    ASSERT_EQ(queued.size(), 3u);
    std::vector<std::string> texts;
    for (const Queued& q : queued) texts.push_back(q.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), asteroid), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), comet + designation), texts.end()) << "name and designation joined";
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Station"), texts.end());
    for (const Queued& q : queued) {
        if (q.text == asteroid) {
            EXPECT_EQ(q.colour, 28);
        }
        EXPECT_EQ(q.group, q.text == "Station" ? 2 : 5) << q.text;
    }
}

TEST_F(SpecialSlots, AsteroidLabelsOffAndTheObserversOwnObject) {
    Sky->View.AsteroidLabels = 0;
    Slot(0, kAsteroidKind, 4, 1, {{86, "Vesta"}}, 60, 60, 2.0);
    Slot(1, kCometKind, 9, 2, {{40, "Encke"}}, 200, 60, 3.0);
    // The observer rides with the comet (record number 10): its slot is not drawn.
    Sky->Server.CentreType = 3;
    Sky->Server.CentreObject = 10;
    Draw();
    EXPECT_EQ(Radius(46), 4);
    EXPECT_EQ(Radius(47), -2);
    DrawLabels();
    EXPECT_TRUE(queued.empty());
}

TEST_F(SpecialSlots, CentreOfASpecialObjectNamesItFromItsRecord) {
    Slot(0, kUserObjectKind, 0, 1, {{0, std::string(79, 'S')}}, 60, 60, 0.5, -1.0);
    Sky->View.SpecialSlotLabel[0] = 0;
    Draw();
    DrawLabels();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].text, "Center of" + std::string(51 - 9, 'S'));
}

}  // namespace
