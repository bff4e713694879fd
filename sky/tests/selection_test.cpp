// Identification under a point with screen positions and catalogue records set by the test,
// the selected object's places against ERFA, the marker and the view lock.
#include <cmath>
#include <cstring>

#include <erfa.h>
#include <gtest/gtest.h>

#include "platform/win32/display.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/selection.h"
#include "sky/solar/solar_system.h"
#include "sky/tests/description_files.h"
#include "sky/tests/erfa_places.h"
#include "sky/tests/layer_view.h"

namespace {

using namespace sky;

class Selection : public sky_test::LayerView {
protected:
    void SetUp() override {
        LayerView::SetUp();
        if (HasFatalFailure()) return;
        setenv("KV3_BACKEND", "headless", 1);
        ASSERT_TRUE(StartDisplay());
        sky_ = GetSkyDataPtr();
        sky_->View.Projection = sky_->View.PreviousProjection = 2;
        sky_->CentreRA = 1.0;
        sky_->CentreDec = 0.2;
        sky_->ZoomRadius = 320;
        sky_->Options.ProperMotionCorrection = 0;
        sky_->Options.AberrationCorrection = 0;
        Draw();
        for (auto& p : ScrPlnCrd) p = {0, 0, -2, 0};
        HeadlessClearShown();
    }
    void TearDown() override {
        StopDisplay();
        LayerView::TearDown();
    }
    void Draw() {
        sky_->Flags.RedrawNeeded = sky_->Flags.RecomputeNeeded = 1;
        Vestra(nullptr, dc_, &frame_);
    }
    void Press(int32_t x, int32_t y) {
        PressX = x;
        PressY = y;
        IdentifyAtPoint();
    }
    // A record of the resident zone under a raster point made to lie at that point; its pixel
    // as the library projects it.
    ScreenPoint Plant(int slot, int32_t x, int32_t y, uint32_t number, int* zone = nullptr) {
        double ra = 0, dec = 0;
        EXPECT_TRUE(ScreenToSky(x, y, &ra, &dec));
        const int z = SkyZoneOf(ra, dec);
        if (zone) *zone = z;
        const auto* spans = static_cast<const ZoneSpan16*>(ResidentStarIndex.Data);
        EXPECT_GT(spans[z].Count, slot) << "zone " << z;
        LockBlock(&ResidentStars, 1);
        auto* star = static_cast<StarRecord*>(ResidentStars.Data) + spans[z].First + slot;
        *star = {};
        const double a = ra / 57.29577951308238, d = dec / 57.29577951308238;
        star->Direction[0] = static_cast<int16_t>(std::lround(std::cos(d) * std::cos(a) * 32767));
        star->Direction[1] = static_cast<int16_t>(std::lround(std::cos(d) * std::sin(a) * 32767));
        star->Direction[2] = static_cast<int16_t>(std::lround(std::sin(d) * 32767));
        star->Description = number;
        star->MagnitudeCode = 40;
        star->Spectral = 30;
        star->Flags = 5 << 2;
        ScreenPoint p{};
        EXPECT_TRUE(ProjectToScreen(CentreRAFix, CentreDecFix, 2, {star->Direction[0], star->Direction[1],
                                                                  star->Direction[2]},
                                    {}, 0, 1, &p));
        LockBlock(&ResidentStars, 0);
        return p;
    }
    void Offstage() {
        sky_->View.ShowStars = 0;
        sky_->View.ShowDeepSky = 0;
    }

    SkyState* sky_ = nullptr;
};

TEST_F(Selection, APressOnOverlappingDisksTakesTheBodyDrawnOnTop) {
    Offstage();
    ScrPlnCrd[4] = {300, 200, 20, 5};  // Jupiter, drawn first
    ScrPlnCrd[9] = {310, 200, 10, 7};  // the Moon, drawn over it
    Press(305, 200);
    EXPECT_EQ(SelectionState.Kind, 1);
    EXPECT_EQ(SelectionState.Number, 9);
    EXPECT_EQ(SelectionState.Info.Size, 260u);
    Press(288, 200);
    EXPECT_EQ(SelectionState.Number, 4);
    // The observer's own body is never taken.
    ScrPlnCrd[2] = {100, 100, 30, 9};
    Press(100, 100);
    EXPECT_EQ(SelectionState.Number, 4);
    EXPECT_EQ(HeadlessBeepCount(), 1);
}

TEST_F(Selection, SpecialObjectsWithinTwoPixelsAndTheFirstSymbolWithinOne) {
    Offstage();
    SpecialObjectSlot* slots = SpecialObjectSlots();
    ASSERT_NE(slots, nullptr);
    slots[0].Kind = kAsteroidKind;
    slots[0].ObjectNumber = 17;
    slots[0].Order = 1;
    ScrPlnCrd[46] = {100, 100, 3, 3};
    Press(102, 98);
    EXPECT_EQ(SelectionState.Kind, 5);
    EXPECT_EQ(SelectionState.Number, 17);
    EXPECT_EQ(SelectionState.Info.Size, 374u);
    Press(103, 100);  // 3 pixels off: nothing
    EXPECT_EQ(SelectionState.Number, 17);
    EXPECT_EQ(HeadlessBeepCount(), 1);

    sky_->View.ShowAsteroids = 1;
    MinorBodyCatalogue& c = AsteroidCatalogue;
    ASSERT_EQ(AllocBlock(&c.positionBlock, 2, 3 * 8, 1), 1);
    const int16_t entries[3][4] = {{7, 200, 150, 1}, {8, 201, 151, 1}, {9, 400, 300, 1}};
    std::memcpy(c.positionBlock.Data, entries, sizeof entries);
    LockBlock(&c.positionBlock, 0);
    c.drawnCount = 3;
    Press(201, 151);
    EXPECT_EQ(SelectionState.Kind, 5);
    EXPECT_EQ(SelectionState.Number, 7);  // the first within a pixel, not the nearest
    Press(202, 150);
    EXPECT_EQ(SelectionState.Number, 8);
    Press(402, 300);
    EXPECT_EQ(SelectionState.Number, 8);
    c.drawnCount = 0;
}

TEST_F(Selection, AStarWithinTheThresholdOfTheZoom) {
    sky_->View.ShowDeepSky = 0;
    // At zoom radius 320 the threshold is 4: squared distance 2 is taken, 4 is not.
    const ScreenPoint p = Plant(0, 250, 180, 4242);
    Press(p.x + 2, p.y);
    EXPECT_EQ(SelectionState.Kind, 0);
    EXPECT_EQ(HeadlessBeepCount(), 1);
    Press(p.x + 1, p.y - 1);
    EXPECT_EQ(SelectionState.Kind, 2);
    EXPECT_EQ(SelectionState.Number, 4242);
    EXPECT_EQ(SelectionState.Info.Size, 358u);
}

TEST_F(Selection, ARecordNineAwayEndsTheSearchBeforeANearerOne) {
    sky_->View.ShowDeepSky = 0;
    sky_->ZoomRadius = 2420;  // threshold 11
    Draw();
    const ScreenPoint first = Plant(0, 250, 180, 1111);
    const ScreenPoint second = Plant(1, first.x + 3, first.y, 2222);
    ASSERT_EQ(second.y, first.y);
    ASSERT_GE(second.x - first.x, 2);
    // Squared distance 9 from the first, 0 to 1 from the second.
    Press(first.x + 3, first.y);
    EXPECT_EQ(SelectionState.Number, 1111);
}

TEST_F(Selection, FarFromJ2000TheNeighbourZonesAreSearched) {
    sky_->View.ShowDeepSky = 0;
    int zoneOfStar = 0, zoneOfPress = 0;
    // A star near a zone's edge, pressed from across the edge.
    double ra = 0, dec = 0;
    int32_t x = 300;
    ASSERT_TRUE(ScreenToSky(x, 216, &ra, &dec));
    const int start = SkyZoneOf(ra, dec);
    while (x > 2 && ScreenToSky(x - 1, 216, &ra, &dec) && SkyZoneOf(ra, dec) == start) --x;
    const ScreenPoint p = Plant(0, x, 216, 3333, &zoneOfStar);
    ASSERT_TRUE(ScreenToSky(x - 1, 216, &ra, &dec));
    zoneOfPress = SkyZoneOf(ra, dec);
    ASSERT_NE(zoneOfStar, zoneOfPress);
    sky_->Server.JDDay = 2451545 + 730501;  // 2000 years on
    Press(x - 1, p.y);
    EXPECT_EQ(SelectionState.Number, 3333);
    SelectionState.Kind = 0;
    SelectionState.Number = 0;
    sky_->Server.JDDay = 2451545 + 730499;
    Press(x - 1, p.y);
    EXPECT_EQ(SelectionState.Number, 0);
}

TEST_F(Selection, AFailedWorkBlockOrAPressBesideTheRasterKeepsTheSelection) {
    ScrPlnCrd[4] = {300, 200, 20, 5};
    Press(300, 200);
    ASSERT_EQ(SelectionState.Number, 4);
    ScrPlnCrd[4] = {0, 0, -2, 0};
    const ScreenPoint p = Plant(0, 250, 180, 4242);
    AllocationsUntilFailure = 0;
    Press(p.x, p.y);
    AllocationsUntilFailure = -1;
    EXPECT_EQ(SelectionState.Kind, 1);
    EXPECT_EQ(SelectionState.Number, 4);
    Press(-3, 100);
    Press(600, 100);
    EXPECT_EQ(SelectionState.Number, 4);
    // While an identification runs, another is not started.
    IdentifyBusy = 1;
    Press(p.x, p.y);
    IdentifyBusy = 0;
    EXPECT_EQ(SelectionState.Kind, 1);
}

}  // namespace
