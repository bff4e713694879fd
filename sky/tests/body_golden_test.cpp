// The body layer drawn from body records made here, in 8 and 16 bits, against committed images:
// plain disks, symbols, dots, a faint pixel, trails and labels.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sky/engine/frame_bodies.h"
#include "sky/engine/view_matrices.h"
#include "sky/solar/solar_system.h"
#include "sky/tests/golden_image.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

constexpr int32_t kZoom = 2000;

class BodyImages : public sky_test::SkyLibrary, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        depth_ = GetParam();
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(0, {0, 0, 240, 160}), 0);
        SetupRasterContext(1);
        SkyViewPart& v = Sky->View;
        v.Projection = v.PreviousProjection = 2;
        v.ReferenceFrame = 0;
        v.ShowPlanets = 1;
        v.ShowSatellites = 0;
        v.SpecialObjectsPresent = 0;
        v.PhaseMode = 0;
        v.PlanetLabelMode = 1;
        for (int i = 0; i < 46; ++i) v.BodyLabel[i] = 1;
        std::memset(v.BodyImageLevel, 0, sizeof v.BodyImageLevel);
        v.ShowBodyTrails = 1;
        Sky->Options.OrbitPoints = 1;
        Sky->Server.CentreType = 5;
        Sky->Server.CentreObject = 0;
        Sky->LockedObjectNumber = 0xFFFF;
        Sky->CentreRA = Sky->CentreDec = 0;
        Sky->ZoomRadius = kZoom;
        Sky->ScreenScale = kZoom;
        Sky->ScreenScaleShift = 15;
        Sky->Options.TextureLevelCap = 0;  // plain disks; the textured ones have their own images
        ComputeViewMatrices();
        std::memset(PlanetsCoords, 0, sizeof PlanetsCoords);
    }
    void Body(int index, double x, double y, double distance, double magnitude, double radius, uint8_t level = 3) {
        ServerResult& r = PlanetsCoords[index];
        const double cx = RasterContext.CentreX, cy = RasterContext.CentreY;
        r.declination = std::asin((cy - (y + 0.5)) / kZoom);
        r.rightAscension = std::asin((cx - (x + 0.5)) / (kZoom * std::cos(r.declination)));
        if (r.rightAscension < 0) r.rightAscension += 2 * M_PI;
        r.distance = distance;
        r.magnitude = magnitude;
        r.angularDiameter = radius > 0 ? 2 * std::asin((radius + 0.5) / kZoom) : 0;
        Sky->View.BodyImageLevel[index] = level;
    }
    void Frame() {
        ClearRaster();
        LabelsReset(static_cast<uint16_t>(RasterContext.Width), static_cast<uint16_t>(RasterContext.Height));
        DrawBodies(CentreRAFix, CentreDecFix);
        LabelsDrawAll(RasterContext.MemoryDC, PaletteQuads, 0, -1, -1);
    }
};

TEST_P(BodyImages, DisksSymbolsDotsTrailsAndLabels) {
    Body(10, 40, 50, 1.0, -26.7, 18);        // the Sun, a plain disk
    Body(9, 170, 115, 0.0026, -12.0, 12);    // the Moon, a plain disk
    Body(5, 200, 30, 9.5, 0.5, 0, 1);        // Saturn as its symbol
    Body(1, 110, 125, 0.7, 3.5, 0);          // Venus, a dot of size 2
    Body(6, 215, 140, 19.0, 5.7, 0);         // Uranus, one faint pixel
    // Mars and Jupiter move from frame to frame and leave trails.
    for (int frame = 0; frame < 8; ++frame) {
        Body(3, 60 + 8 * frame, 110 - 5 * frame, 0.6, -1.0, 0);
        Body(4, 120 + 3 * frame, 70 + 2 * frame, 4.5, -2.2, 0, 1);
        Frame();
    }
    sky_test::CompareWithGolden(sky_test::RasterImage(), "bodies_" + std::to_string(GetParam()) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Depths, BodyImages, ::testing::Values(8, 16));

}  // namespace
