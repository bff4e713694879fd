// Identification under a point with screen positions and catalogue records set by the test,
// the selected object's places against ERFA, the marker and the view lock.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <erfa.h>
#include <gtest/gtest.h>

#include "platform/win32/display.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/selection.h"
#include "sky/engine/star_layer.h"
#include "sky/solar/solar_system.h"
#include "sky/tests/description_files.h"
#include "sky/tests/erfa_places.h"
#include "sky/tests/host_frame.h"
#include "sky/tests/layer_view.h"

namespace {

using namespace sky;

// Fixture that lets a test control what lies under a press. SetUp draws one frame with fixed
// centre, zoom and corrections. A test then sets body positions in ScrPlnCrd or plants star
// records, calls Press, and reads the outcome from the global SelectionState. A press that finds
// nothing leaves SelectionState as it was, so a test for a miss compares with the previous
// selection or counts beeps.
class Selection : public sky_test::HeadlessLayerView {
protected:
    void SetUp() override {
        HeadlessLayerView::SetUp();
        if (HasFatalFailure()) return;
        sky_ = GetSkyDataPtr();
        sky_->View.Projection = sky_->View.PreviousProjection = 2;
        sky_->CentreRA = 1.0;
        sky_->CentreDec = 0.2;
        sky_->ZoomRadius = 320;
        sky_->Options.ProperMotionCorrection = 0;
        sky_->Options.AberrationCorrection = 0;
        Draw();
        // Done after the frame, so that whatever positions it left are replaced and presses meet
        // just the bodies a test places itself. A disk needs a positive third value to be hit; -2
        // takes the entry out of play.
        for (auto& p : ScrPlnCrd) p = {0, 0, -2, 0};
        HeadlessClearShown();
    }
    void Draw() {
        // Tests write view fields directly, so both flags are raised to have the next frame work
        // from the new values.
        sky_->Flags.RedrawNeeded = sky_->Flags.RecomputeNeeded = 1;
        Vestra(nullptr, dc_, &frame_);
    }
    // IdentifyAtPoint takes no arguments: the point goes in through PressX and PressY, and the
    // result comes back in SelectionState.
    void Press(int32_t x, int32_t y) {
        PressX = x;
        PressY = y;
        IdentifyAtPoint();
    }
    // A record of the resident zone under a raster point made to lie at that point; its pixel
    // as the library projects it.
    ScreenPoint Plant(int slot, int32_t x, int32_t y, uint32_t number, int* zone = nullptr) {
        double ra = 0, dec = 0;
        EXPECT_TRUE(ScreenToSky(x, y, 0, &ra, &dec));
        const int z = SkyZoneOf(ra, dec);
        if (zone) *zone = z;
        const auto* spans = static_cast<const ZoneSpan16*>(ResidentStarIndex.Data);
        // The record is overwritten in place, so the zone must already hold more than slot
        // records; otherwise the write would land in the next zone's span.
        EXPECT_GT(spans[z].Count, slot) << "zone " << z;
        LockBlock(&ResidentStars, 1);
        auto* star = static_cast<StarRecord*>(ResidentStars.Data) + spans[z].First + slot;
        *star = {};
        // ScreenToSky gives degrees and the direction cosines need radians, hence the division by
        // 180/pi.
        const double a = ra / 57.29577951308238, d = dec / 57.29577951308238;
        star->Direction[0] = static_cast<int16_t>(std::lround(std::cos(d) * std::cos(a) * 32767));
        star->Direction[1] = static_cast<int16_t>(std::lround(std::cos(d) * std::sin(a) * 32767));
        star->Direction[2] = static_cast<int16_t>(std::lround(std::sin(d) * 32767));
        star->Description = number;
        // These three values let the record through the star filters: the refined-place test sets
        // the same ones before it expects StarPassesFilters to return 1.
        star->MagnitudeCode = 40;
        star->Spectral = 30;
        star->Flags = 5 << 2;
        ScreenPoint p{};
        // Rounding the direction to 16 bits can move the star slightly from (x, y), so callers
        // must aim at the returned pixel and not at the one they asked for. The projection uses
        // the fixed-point centre of the view, so a test that moves the view draws before it
        // plants.
        EXPECT_TRUE(ProjectToScreen(CentreRAFix, CentreDecFix, 2, {star->Direction[0], star->Direction[1],
                                                                  star->Direction[2]},
                                    {}, 0, 1, &p));
        LockBlock(&ResidentStars, 0);
        return p;
    }
    // With both layers off, a press can match only solar-system bodies and special objects,
    // whatever stars happen to lie at the point.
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
    // The point is 5 pixels from both centres, inside the radii 20 and 10, so the drawing order in
    // the fourth value decides: 7 is over 5.
    Press(305, 200);
    EXPECT_EQ(SelectionState.Kind, 1);
    EXPECT_EQ(SelectionState.Number, 9);
    EXPECT_EQ(SelectionState.Info.Size, 260u);
    // 12 pixels from Jupiter's centre and 22 from the Moon's: inside the radius 20, outside the
    // radius 10.
    Press(288, 200);
    EXPECT_EQ(SelectionState.Number, 4);
    // The observer's own body is never taken.
    ScrPlnCrd[2] = {100, 100, 30, 9};
    // The press is at the very centre of a disk of radius 30 and still counts as a miss. The
    // single beep also shows that the two hits before it were silent.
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
    // Entry 46 holds the screen position of special object slot 0, so the slot and this entry must
    // be filled together.
    ScrPlnCrd[46] = {100, 100, 3, 3};
    // Two pixels off along both axes is still a hit, while three along one axis, tried next, is
    // not.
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
    // Each entry starts with the object's number, then its x and y. Four 16-bit values make the 8
    // bytes per entry allocated above.
    const int16_t entries[3][4] = {{7, 200, 150, 1}, {8, 201, 151, 1}, {9, 400, 300, 1}};
    std::memcpy(c.positionBlock.Data, entries, sizeof entries);
    LockBlock(&c.positionBlock, 0);
    c.drawnCount = 3;
    Press(201, 151);
    // The press is one pixel off entry 7 on each axis and exactly on entry 8, yet the earlier
    // entry wins.
    EXPECT_EQ(SelectionState.Kind, 5);
    EXPECT_EQ(SelectionState.Number, 7);  // the first within a pixel, not the nearest
    // Now entry 7 is two pixels off in x and entry 8 is one off on each axis, so 8 is taken. The
    // press at (402, 300) is two pixels from entry 9 and changes nothing.
    Press(202, 150);
    EXPECT_EQ(SelectionState.Number, 8);
    Press(402, 300);
    EXPECT_EQ(SelectionState.Number, 8);
    // The catalogue is global, so it is left with no drawn entries for whatever runs next.
    c.drawnCount = 0;
}

TEST_F(Selection, AStarWithinTheThresholdOfTheZoom) {
    sky_->View.ShowDeepSky = 0;
    // At zoom radius 320 the threshold is 4: squared distance 2 is taken, 4 is not.
    const ScreenPoint p = Plant(0, 250, 180, 4242);
    // The offset (2, 0) has squared distance 4, which equals the threshold and is refused: the
    // comparison is strict. The offset (1, -1) below gives 2 and is taken.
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
    // The zoom changed after SetUp, so the view is drawn again before ScreenToSky and the
    // projection are used.
    Draw();
    const ScreenPoint first = Plant(0, 250, 180, 1111);
    // Slot 1 follows slot 0 in the same zone, so the search meets the first star first. Its
    // squared distance of 9 is under the threshold 11 and is enough to stop there, so the nearer
    // second star is not reached.
    const ScreenPoint second = Plant(1, first.x + 3, first.y, 2222);
    ASSERT_EQ(second.y, first.y);
    ASSERT_GE(second.x - first.x, 2);
    // Squared distance 9 from the first, 0 to 1 from the second.
    Press(first.x + 3, first.y);
    EXPECT_EQ(SelectionState.Number, 1111);
}

TEST_F(Selection, AnUnopenableFilePartLeavesTheResidentStars) {
    sky_->View.ShowDeepSky = 0;
    sky_->View.StarMagCodeMax = 120;
    sky_->ZoomRadius = 2420;
    Draw();
    // Refused only after the frame is drawn, so just the search in the press meets the failure.
    // The planted record sits in ResidentStars, in memory, and must still be found without the
    // file.
    sky_host::TheHost().refused.insert("CATALOGS/ST_SPH.DAT");
    const ScreenPoint p = Plant(0, 250, 180, 5151);
    Press(p.x, p.y);
    EXPECT_EQ(SelectionState.Kind, 2);
    EXPECT_EQ(SelectionState.Number, 5151);
}

TEST_F(Selection, FarFromJ2000TheNeighbourZonesAreSearched) {
    sky_->View.ShowDeepSky = 0;
    int zoneOfStar = 0, zoneOfPress = 0;
    // A star near a zone's edge, pressed from across the edge.
    double ra = 0, dec = 0;
    // Walks left while the next pixel is still in the starting zone. At the end x is the zone's
    // last pixel and x - 1 belongs to the neighbour. The loop can also stop at x = 2 without
    // reaching an edge, which the check that the two zones differ would catch.
    int32_t x = 300;
    ASSERT_TRUE(ScreenToSky(x, 216, 0, &ra, &dec));
    const int start = SkyZoneOf(ra, dec);
    while (x > 2 && ScreenToSky(x - 1, 216, 0, &ra, &dec) && SkyZoneOf(ra, dec) == start) --x;
    const ScreenPoint p = Plant(0, x, 216, 3333, &zoneOfStar);
    ASSERT_TRUE(ScreenToSky(x - 1, 216, 0, &ra, &dec));
    zoneOfPress = SkyZoneOf(ra, dec);
    ASSERT_NE(zoneOfStar, zoneOfPress);
    // The view is not redrawn, so the star keeps its pixel, one away from the press and within the
    // threshold. Only the choice of zones can change the result: 767025 / 365.25 is 2,100 years,
    // and the neighbour zone is searched.
    sky_->Server.JDDay = 2451545 + 767025;  // 2,100 years on
    Press(x - 1, p.y);
    EXPECT_EQ(SelectionState.Number, 3333);
    // A miss keeps the old selection, so 3333 would still be there after the second press.
    // Clearing it makes 0 mean that nothing was found.
    SelectionState.Kind = 0;
    SelectionState.Number = 0;
    sky_->Server.JDDay = 2451545 - 730134;  // 1,999 years before
    Press(x - 1, p.y);
    EXPECT_EQ(SelectionState.Number, 0);
}

TEST_F(Selection, AbovePlusSeventyFiveOnlyThePolarCapIsSearched) {
    sky_->View.ShowDeepSky = 0;
    sky_->CentreDec = 75.0 * M_PI / 180;
    sky_->ZoomRadius = 2420;
    Draw();
    // Far from J2000 for the search; the view's matrices stay those of J2000.
    sky_->Server.JDDay = 2451545 + 767025;
    // The last row of the zone below the cap, and the first of the cap above it.
    double ra = 0, dec = 0;
    // Climbs until the row above lies in zone 241, the polar cap, so y ends on the last row of the
    // zone below it.
    int32_t y = 300;
    while (y > 2 && ScreenToSky(300, y - 1, 0, &ra, &dec) && SkyZoneOf(ra, dec) != 241) --y;
    int below = 0, cap = 0;
    const ScreenPoint p = Plant(0, 300, y, 4444, &below);
    ASSERT_NE(below, 241);
    ASSERT_TRUE(ScreenToSky(300, y - 2, 0, &ra, &dec));
    ASSERT_EQ(SkyZoneOf(ra, dec), 241);
    // The star is two rows below the press, squared distance about 4 against a threshold of 11 at
    // this zoom. It is missed because a press inside the cap does not look at the zones around it,
    // even at this distant date.
    Press(p.x, y - 2);
    EXPECT_EQ(SelectionState.Kind, 0);
    // Planted after the first press, so that this star could not have answered it. Finding it
    // shows that the cap itself is searched.
    const ScreenPoint q = Plant(0, 300, y - 3, 4545, &cap);
    ASSERT_EQ(cap, 241);
    Press(q.x, q.y);
    EXPECT_EQ(SelectionState.Number, 4545);
}

TEST_F(Selection, AFailedWorkBlockOrAPressBesideTheRasterKeepsTheSelection) {
    ScrPlnCrd[4] = {300, 200, 20, 5};
    Press(300, 200);
    ASSERT_EQ(SelectionState.Number, 4);
    ScrPlnCrd[4] = {0, 0, -2, 0};
    const ScreenPoint p = Plant(0, 250, 180, 4242);
    // Zero makes the next allocation fail and -1 switches the failure off again. It is switched
    // off right after the press so that later steps can allocate.
    AllocationsUntilFailure = 0;
    Press(p.x, p.y);
    AllocationsUntilFailure = -1;
    EXPECT_EQ(SelectionState.Kind, 1);
    EXPECT_EQ(SelectionState.Number, 4);
    // The information record cannot be had.
    ScrPlnCrd[5] = {400, 300, 20, 6};
    AllocationsUntilFailure = 0;
    // The body is found this time, but there is no memory for its record. Number and Info must
    // stay a matching pair, so both keep the values of body 4.
    Press(400, 300);
    AllocationsUntilFailure = -1;
    EXPECT_EQ(SelectionState.Number, 4);
    EXPECT_EQ(SelectionState.Info.Size, 260u);
    // The raster's columns run from 0 to 599, so -3 and 600 lie outside it on either side.
    Press(-3, 100);
    Press(600, 100);
    EXPECT_EQ(SelectionState.Number, 4);
    // While an identification runs, another is not started.
    IdentifyBusy = 1;
    // The planted star lies exactly at this point and would give Kind 2 if the busy flag did not
    // turn the press away.
    Press(p.x, p.y);
    IdentifyBusy = 0;
    EXPECT_EQ(SelectionState.Kind, 1);
}

// 61 Cygni A (Hipparcos, ESA 1997): J2000 place, proper motion (mas a year, in right ascension
// times cos(dec)), parallax (mas); radial velocity -64 km/s (the record keeps whole km/s).
constexpr double kCygRa = 316.72474802, kCygDec = 38.74941596, kCygPmRa = 4107.40, kCygPmDec = 3143.72,
                 kCygParallax = 287.18;
constexpr int16_t kCygVelocity = -64;
constexpr uint32_t kCygNumber = 8085;
// Radians in one milliarcsecond, about 4.85e-9.
constexpr double kMas = M_PI / 180 / 3600 / 1000;
// Pairs of byte count and field width, in record order: 16 bytes of doubles, 52 of 4-byte fields,
// 10 of 2-byte fields and 66 single bytes, 144 in all. The fields written in CygniRecord fall in
// the matching runs: floats at 40 to 51, the number at 60, the velocity at 68 and the name at 115.
const sky_test::Layout kStarDescLayout = {{16, 8}, {52, 4}, {10, 2}, {66, 1}};

std::string CygniRecord() {
    // Zeroed first, so fields not set below read as 0 and the name ends in a zero byte.
    uint8_t r[144] = {};
    const double ra = kCygRa * M_PI / 180, dec = kCygDec * M_PI / 180;
    const float parallax = static_cast<float>(kCygParallax / 1000);
    // The published motion includes the factor cos(dec) and the record's does not. 4107.40 mas
    // divided by cos(38.75 degrees) is about 5267 mas, or 5.267 arcseconds, and a fifteenth of
    // that is 0.351 seconds of time.
    const float pmRa = static_cast<float>(kCygPmRa / std::cos(dec) / 1000 / 15);  // seconds of time a year
    const float pmDec = static_cast<float>(kCygPmDec / 1000);
    std::memcpy(r, &ra, 8);
    std::memcpy(r + 8, &dec, 8);
    std::memcpy(r + 40, &parallax, 4);
    std::memcpy(r + 44, &pmRa, 4);
    std::memcpy(r + 48, &pmDec, 4);
    std::memcpy(r + 60, &kCygNumber, 4);
    std::memcpy(r + 68, &kCygVelocity, 2);
    std::memcpy(r + 115, "61 Cyg", 6);
    // The record is built in the host's byte order; the swap goes by field width, so a field moved
    // to another offset needs the layout changed as well.
    return sky_test::BigEndian(r, kStarDescLayout);
}

// ERFA's apparent place for an observer at the Earth's centre: space motion to the date, the
// Earth's offset from the barycentre, annual aberration, IAU 1976 precession and 1980 nutation.
void ErfaCygni(int32_t day, double* ra, double* dec) {
    const double a = kCygRa * M_PI / 180, d = kCygDec * M_PI / 180;
    double a2, d2, pmr2, pmd2, px2, rv2;
    // eraStarpm wants the change of right ascension itself, in radians a year, so the published
    // value is divided by cos(dec). The parallax goes in as arcseconds and the velocity as km/s.
    eraStarpm(a, d, kCygPmRa * kMas / std::cos(d), kCygPmDec * kMas, kCygParallax / 1000, kCygVelocity, 2451545.0, 0,
              day, 0, &a2, &d2, &pmr2, &pmd2, &px2, &rv2);
    double pvh[2][3], pvb[2][3];
    eraEpv00(day, 64.0 / 86400.0, pvh, pvb);
    double u[3], g[3], n[3], length, apparent[3], v[3], v2 = 0;
    eraS2c(a2, d2, u);
    // The parallax in radians is the inverse of the star's distance in astronomical units.
    // Multiplied by the Earth's barycentric position it gives the offset on the scale where the
    // star is at distance 1, so subtracting it yields the direction from the Earth.
    const double p = px2 / 206264.80624709636;
    for (int k = 0; k < 3; ++k) g[k] = u[k] - p * pvb[0][k];
    eraPn(g, &length, n);
    for (int k = 0; k < 3; ++k) {
        // Astronomical units a day over the speed of light in the same unit, giving the velocity
        // as a fraction of it, as eraAb expects.
        v[k] = pvb[1][k] / 173.1446326846693;
        v2 += v[k] * v[k];
    }
    // Besides the direction and velocity, eraAb takes the distance from the Sun, for its
    // light-bending term, and the inverse Lorentz factor sqrt(1 - v^2).
    eraAb(n, v, eraPm(pvh[0]), std::sqrt(1 - v2), apparent);
    double rp[3][3], rn[3][3], rnp[3][3], out[3];
    eraPmat76(day, 0, rp);
    eraNutm80(day, 0, rn);
    // The product applies precession first and nutation second. The order matters, since the
    // nutation matrix refers to the mean equator of the date.
    eraRxr(rn, rp, rnp);
    eraRxp(rnp, apparent, out);
    eraC2s(out, ra, dec);
    *ra = eraAnp(*ra);
}

// Adds a star description file whose contents the test knows and an observer at the Earth's
// centre, so that FillObjectInfo can be compared with ERFA. Tests are skipped when the planetary
// theory data is absent.
class Information : public Selection {
protected:
    void SetUp() override {
        Selection::SetUp();
        if (HasFatalFailure()) return;
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        folder_ = sky_test::MakeDataFolder("selection");
        // Two empty records come first, so 61 Cygni is record 3; numbers count from 1.
        sky_test::WriteFile(folder_ + "/CATALOGS/ST_DESC.DAT", std::string(2 * 144, '\0') + CygniRecord());
        // Put at the front of the search list so this file is found before any shipped one. The
        // files are opened again afterwards, because SetUp of the base class ran before the folder
        // existed.
        sky_host::TheHost().folders.insert(sky_host::TheHost().folders.begin(), folder_);
        OpenSelectionFiles();
        sky_test::ObserveFromTheEarthsCentre();
        sky_->ZoomRadius = 3000;
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        Selection::TearDown();
    }
    // Makes a star the selection without a press. It also allocates the 358-byte information
    // block, which must exist before the tests call FillObjectInfo to fill it.
    void SelectStar(int32_t number, int32_t day) {
        sky_->Server.JDDay = day;
        sky_->Server.JDFraction = 0;
        Draw();
        SelectionState.Kind = 2;
        SelectionState.Number = number;
        ASSERT_EQ(AllocBlock(&SelectionState.Info, 66, 358, 1), 1);
    }
    std::string folder_;
};

TEST_F(Information, TheRefinedPlaceOfAStarAgreesWithErfa) {
    for (int32_t day : {2433283, 2469808}) {  // 1950 and 2050
        double ra, dec;
        ErfaCygni(day, &ra, &dec);
        sky_->CentreRA = ra;
        sky_->CentreDec = dec;
        SelectStar(3, day);
        FillObjectInfo();
        // The limit is 2 arcseconds in radians. The right ascension is scaled by cos(dec) so that
        // the limit means the same arc on the sky in both directions.
        EXPECT_NEAR(SelectionState.RefinedRA * std::cos(dec), ra * std::cos(dec), 2.0 / 206265) << day;
        EXPECT_NEAR(SelectionState.RefinedDec, dec, 2.0 / 206265) << day;
        // The header: catalogue number, observer, the refined place; the record behind the block.
        const auto* info = static_cast<const uint8_t*>(SelectionState.Info.Data);
        uint32_t number;
        uint16_t centre[2];
        // A star's block has a 24-byte header: the number in 4 bytes, two 16-bit observer values,
        // two doubles. Then come 190 bytes and the 144-byte record, together the 358 allocated.
        double place[2];
        std::memcpy(&number, info, 4);
        std::memcpy(centre, info + 4, 4);
        std::memcpy(place, info + 8, 16);
        EXPECT_EQ(number, kCygNumber);
        EXPECT_EQ(centre[0], 0);
        EXPECT_EQ(centre[1], 3);
        EXPECT_DOUBLE_EQ(place[0], SelectionState.RefinedRA);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + 24 + 190 + 115)), "61 Cyg");
        // The display place lies where the star layer draws the rebuilt record.
        Draw();
        double p[3], x, y;
        eraS2c(SelectionState.DisplayRA, SelectionState.DisplayDec, p);
        sky_test::OrthographicPixel(p, sky_->CentreRA, sky_->CentreDec, sky_->ZoomRadius, RasterContext.CentreX,
                                    RasterContext.CentreY, &x, &y);
        int32_t gx = 0, gy = 0;
        const RECT rect{0, 0, 599, 431};
        // A copy, so that setting the fields the filters look at leaves the rebuilt record in
        // SelectedStar as it is.
        StarRecord star = SelectedStar;
        star.MagnitudeCode = 40;
        star.Spectral = 30;
        star.Flags = 5 << 2;
        ASSERT_EQ(StarPassesFilters(&star, &rect, CentreRAFix, CentreDecFix, &gx, &gy), 1);
        EXPECT_NEAR(gx, x, 1.0) << day;
        EXPECT_NEAR(gy, y, 1.0) << day;
    }
}

TEST_F(Information, AStarNumberOutsideItsFileOrAnUnreadableRecordIsReportedOnce) {
    // The file holds three records numbered from 1, so 0 and 4 are the nearest numbers outside it,
    // and -7 tests a negative one.
    for (int32_t number : {0, 4, -7}) {
        SelectStar(number, 2451545);
        // Marker values: finding them unchanged after the call shows that a failed read leaves the
        // places alone.
        SelectionState.RefinedRA = 1.25;
        SelectionState.DisplayDec = -0.5;
        sky_host::TheHost().errors.clear();
        FillObjectInfo();
        ASSERT_EQ(sky_host::TheHost().errors.size(), 1u) << number;
        EXPECT_EQ(sky_host::TheHost().errors[0], (std::pair<int16_t, uint32_t>{1006, 0})) << number;
        EXPECT_EQ(SelectionState.RefinedRA, 1.25);
        EXPECT_EQ(SelectionState.DisplayDec, -0.5);
    }
    // The same for deep-sky numbers; the shipped file holds 10,653 records.
    for (int32_t number : {0, 10654}) {
        SelectionState.Kind = 3;
        SelectionState.Number = number;
        ASSERT_EQ(AllocBlock(&SelectionState.Info, 66, 274, 1), 1);
        SelectionState.RefinedRA = 1.25;
        sky_host::TheHost().errors.clear();
        FillObjectInfo();
        EXPECT_EQ(sky_host::TheHost().errors.size(), 1u) << number;
        EXPECT_EQ(SelectionState.RefinedRA, 1.25) << number;
    }
    // The test's own copy is deleted and the name is refused by the host, so reopening cannot fall
    // back to another folder's file.
    sky_host::TheHost().refused.insert("CATALOGS/ST_DESC.DAT");
    std::filesystem::remove(folder_ + "/CATALOGS/ST_DESC.DAT");
    OpenSelectionFiles();
    ASSERT_LE(SelectionFiles[kStarDescFile].File, 0);
    SelectStar(3, 2451545);
    sky_host::TheHost().errors.clear();
    FillObjectInfo();
    EXPECT_EQ(sky_host::TheHost().errors.size(), 1u);
}

TEST_F(Information, TheObserversVelocityIsTheMoonsAndTheEarthsAndNoneOffThePlanets) {
    // Scales a velocity vector to a fraction of the speed of light. The factor is about 0.005775,
    // so 0.0175 becomes about 1.01e-4.
    const double k = 149597870.66 / 86340.862423 / 300000.0;
    PlanetsCoords[9].velocityVector[0] = 0.0005;
    PlanetsCoords[2].velocityVector[0] = 0.017;
    PlanetsCoords[2].velocityVector[1] = -0.002;
    PlanetsCoords[9].velocityVector[1] = PlanetsCoords[9].velocityVector[2] = PlanetsCoords[2].velocityVector[2] = 0;
    double beta[3];
    // Object 10 is the Moon, entry 9 of PlanetsCoords. Its vector is relative to the Earth, so the
    // Earth's is added: 0.0005 + 0.017 = 0.0175 in x, and the Earth's -0.002 alone in y.
    sky_->Server.CentreObject = 10;
    ASSERT_TRUE(ObserverVelocity(beta));
    EXPECT_NEAR(beta[0], 0.0175 * k, 1e-15);
    EXPECT_NEAR(beta[1], -0.002 * k, 1e-15);
    sky_->Server.CentreObject = 3;
    ASSERT_TRUE(ObserverVelocity(beta));
    EXPECT_NEAR(beta[0], 0.017 * k, 1e-15);
    for (int16_t off : {11, 13}) {  // the Sun, a satellite
        sky_->Server.CentreObject = off;
        EXPECT_FALSE(ObserverVelocity(beta)) << off;
    }
    sky_->Server.CentreType = 2;
    sky_->Server.CentreObject = 5;
    EXPECT_FALSE(ObserverVelocity(beta));
}

TEST_F(Information, FromTheSunTheRefinedPlaceHasNoAberration) {
    sky_->Server.CentreObject = 11;
    const int32_t day = 2469808;
    SelectStar(3, day);
    FillObjectInfo();
    // ERFA's place without the aberration step, referred to the mean equator of the date: the
    // nutation belongs to an observer at the Earth.
    const double a = kCygRa * M_PI / 180, d = kCygDec * M_PI / 180;
    double a2, d2, pmr2, pmd2, px2, rv2, u[3], rp[3][3], out[3], ra, dec;
    eraStarpm(a, d, kCygPmRa * kMas / std::cos(d), kCygPmDec * kMas, kCygParallax / 1000, kCygVelocity, 2451545.0, 0,
              day, 0, &a2, &d2, &pmr2, &pmd2, &px2, &rv2);
    // No offset for the observer is taken off here: the Sun stays so near the barycentre that the
    // star's parallax does not matter at 2 arcseconds. Annual aberration, about 20 arcseconds,
    // would exceed that limit and be noticed.
    eraS2c(a2, d2, u);
    eraPmat76(day, 0, rp);
    eraRxp(rp, u, out);
    eraC2s(out, &ra, &dec);
    EXPECT_NEAR(eraAnp(SelectionState.RefinedRA) * std::cos(dec), eraAnp(ra) * std::cos(dec), 2.0 / 206265);
    EXPECT_NEAR(SelectionState.RefinedDec, dec, 2.0 / 206265);
}

TEST_F(Information, EachKindGetsARecordOfItsSize) {
    sky_->Flags.SavedOptions[0] = sky_->Flags.SavedOptions[1] = sky_->Flags.SavedOptions[2] = 0;
    // Indexed by kind; kind 4 has no record. Each size includes a header, 190 bytes and the
    // object's own record, for example 6 + 190 + 64 = 260 for a body and 24 + 190 + 144 = 358 for
    // a star.
    const uint32_t sizes[8] = {0, 260, 358, 274, 0, 374, 432, 500};
    const int32_t numbers[8] = {0, 4, 3, 1, 0, 0, 0, 0};
    for (int16_t kind = 1; kind <= 7; ++kind) {
        SelectObject(kind, numbers[kind]);
        EXPECT_EQ(SelectionState.Info.Size, sizes[kind]) << kind;
    }
    // The loop ended on kind 7, so the body is selected again before its block is read.
    SelectObject(1, 4);
    const auto* info = static_cast<const uint8_t*>(SelectionState.Info.Data);
    uint16_t header[3];
    std::memcpy(header, info, sizeof header);
    EXPECT_EQ(header[0], 4);
    EXPECT_EQ(header[2], 3);
    EXPECT_EQ(std::memcmp(info + 6 + 190, static_cast<const uint8_t*>(BodyInfo.Data) + 4 * 64, 64), 0);
}

// The library drawing its frames onto a host's 16-bit context, so that the window's pixels can
// be read back.
class Marker : public Selection {
protected:
    void SetUp() override {
        Selection::SetUp();
        if (HasFatalFailure()) return;
        window_ = std::make_unique<sky_host::HostFrame>();
        sky_host::HostFrame& f = *window_;
        f.dc = CreateCompatibleDC(nullptr);
        struct {
            BITMAPINFOHEADER header;
            uint32_t masks[3];
        } info{};
        // The negative height makes the bitmap top-down, so row y in memory is row y of the
        // raster. A row is 600 * 2 = 1200 bytes, a multiple of 4, so there is no padding and
        // Window can copy the pixels as one run.
        info.header = {40, 600, -432, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
        f.section = CreateDIBSection(f.dc, reinterpret_cast<BITMAPINFO*>(&info), 0, &f.bits, nullptr, 0);
        // The Windows call, picked by its handle arguments; the library's own SelectObject takes a
        // kind and a number.
        SelectObject(f.dc, f.section);
        Frame();
    }
    void TearDown() override {
        if (window_) {
            // The library keeps the context in a global that outlives this test, so it is cleared
            // before the context is deleted.
            RasterContext.DeviceContext = nullptr;
            DeleteObject(window_->section);
            DeleteDC(window_->dc);
        }
        Selection::TearDown();
    }
    void Frame() {
        sky_->Flags.RedrawNeeded = sky_->Flags.RecomputeNeeded = 1;
        Vestra(nullptr, window_->dc, &frame_);
    }
    std::vector<uint16_t> Window() const {
        const auto* p = static_cast<const uint16_t*>(window_->bits);
        return std::vector<uint16_t>(p, p + 600 * 432);
    }
    // Selects a body without drawing anything, so a window copied right after the call still shows
    // no marker.
    void SelectBody(int32_t index, ScreenCoordRecord at) {
        ScrPlnCrd[index] = at;
        SelectionState.Kind = 1;
        SelectionState.Number = index;
        SelectionState.Active = 1;
    }
    std::unique_ptr<sky_host::HostFrame> window_;
};

TEST_F(Marker, ErasingCopiesTheRasterBackOverTheMarker) {
    const std::vector<uint16_t> before = Window();
    SelectBody(4, {300, 200, 6, 5});
    DrawSelectionMarker(1);
    const std::vector<uint16_t> marked = Window();
    size_t changed = 0;
    for (size_t i = 0; i < marked.size(); ++i) changed += marked[i] != before[i];
    EXPECT_GT(changed, 4u);
    // Only above and below the body: its top anchor is 14 pixels above the centre.
    for (int y = 0; y < 432; ++y)
        for (int x = 0; x < 600; ++x)
            if (marked[y * 600 + x] != before[y * 600 + x]) {
                // The marker is two parts centred 14 pixels above and below the body, each
                // reaching at most 8 pixels: rows 178 to 194 and 206 to 222, columns 292 to 308.
                EXPECT_LE(std::abs(x - 300), 8) << x << "," << y;
                EXPECT_TRUE((y >= 200 - 14 - 8 && y <= 200 - 14 + 8) || (y >= 200 + 14 - 8 && y <= 200 + 14 + 8))
                    << x << "," << y;
            }
    DrawSelectionMarker(0);
    EXPECT_EQ(Window(), before);
}

TEST_F(Marker, TheBlitterRedrawsTheMarkerAfterACopy) {
    SelectBody(4, {300, 200, 6, 5});
    const std::vector<uint16_t> plain = Window();
    const RECT all{0, 0, 600, 432};
    EXPECT_EQ(VestraUpdate(nullptr, window_->dc, &all), 1);
    EXPECT_NE(Window(), plain);
    // The marker is painted on the window and not into the raster, so one more copy with the
    // marker hidden brings back the plain picture.
    sky_->Flags.HideSelection = 1;
    EXPECT_EQ(VestraUpdate(nullptr, window_->dc, &all), 1);
    EXPECT_EQ(Window(), plain);
}

TEST_F(Marker, NeverOnTheObserversOwnBodyNorOnTheAsteroidTheViewIsCentredOn) {
    const std::vector<uint16_t> before = Window();
    SelectBody(2, {300, 200, 6, 5});  // the Earth, where the observer is
    // DrawSelectionMarker is given no context, so one is set here. An unchanged window then means
    // that the marker was withheld, not that there was nowhere to paint.
    RasterContext.DeviceContext = window_->dc;
    DrawSelectionMarker(1);
    EXPECT_EQ(Window(), before);

    SpecialObjectSlot* slots = SpecialObjectSlots();
    slots[0].Kind = kAsteroidKind;
    slots[0].ObjectNumber = 7;
    slots[0].Order = 1;
    ScrPlnCrd[46] = {300, 200, 3, 3};
    SelectionState.Kind = 5;
    SelectionState.Number = 7;
    IdentifiedNumber = 7;
    // The same asteroid is marked first while the observer is on the Earth. This proves that the
    // later refusal comes from the change of centre. The marker is erased in between because the
    // last comparison is with the unmarked window.
    DrawSelectionMarker(1);
    EXPECT_NE(Window(), before);
    DrawSelectionMarker(0);
    sky_->Server.CentreType = 2;
    // A centre on an asteroid counts from one: CentreObject 8 is the asteroid with number 7.
    // Bodies work the same way, with CentreObject 3 for body 2.
    sky_->Server.CentreObject = 8;
    DrawSelectionMarker(1);
    EXPECT_EQ(Window(), before);
    // A frame centred on the selected object hides its marker.
    sky_->Server.CentreType = 0;
    sky_->Server.CentreObject = 3;
    SelectionState.Kind = 1;
    SelectionState.Number = 2;
    Frame();
    EXPECT_EQ(SelectionState.Active, 0);
}

TEST_F(Marker, AStarMarkerCountsThirtyPixelsBeyondTheRaster) {
    SelectionState.Kind = 2;
    bool sawInside = false, sawOutside = false;
    // Rounding may shift the projected row, so the loop runs over a range and checks the result
    // only when the marker lands on row -25 or -31. The two flags make the test fail if either row
    // was not met.
    for (int32_t y = -20; y >= -40; --y) {
        double ra = 0, dec = 0;
        ASSERT_TRUE(ScreenToSky(300, y, 0, &ra, &dec));
        const double a = ra / 57.29577951308238, d = dec / 57.29577951308238;
        const int16_t v[3] = {static_cast<int16_t>(std::lround(std::cos(d) * std::cos(a) * 32767)),
                              static_cast<int16_t>(std::lround(std::cos(d) * std::sin(a) * 32767)),
                              static_cast<int16_t>(std::lround(std::sin(d) * 32767))};
        const int16_t none[3] = {0, 0, 0};
        const int32_t inside = LocateSelectionMarker(v, none, 0);
        if (SelectionState.MarkerY == -25) {
            EXPECT_EQ(inside, 1);
            sawInside = true;
        }
        if (SelectionState.MarkerY == -31) {
            EXPECT_EQ(inside, 0);
            sawOutside = true;
        }
    }
    EXPECT_TRUE(sawInside);
    EXPECT_TRUE(sawOutside);
}

class Lock : public Selection {};

TEST_F(Lock, TheCentredFlagHoldsWhileTheCentreStays) {
    sky_->Options.ProperMotionCorrection = 1;
    sky_->Options.AberrationCorrection = 1;
    SelectionState.Kind = 2;
    SelectionState.Number = 1;
    SelectionState.RefinedRA = sky_->CentreRA;
    SelectionState.RefinedDec = sky_->CentreDec;
    // The centre equals the refined place, so the flag survives a frame. A shift of 2e-7 radians,
    // about 0.04 arcseconds and far below a pixel, is enough to clear it: the places are compared
    // as numbers, not as pixels.
    SelectionState.CentringPending = 1;
    Draw();
    EXPECT_EQ(SelectionState.CentringPending, 1);
    sky_->CentreRA += 2e-7;
    Draw();
    EXPECT_EQ(SelectionState.CentringPending, 0);
    // Without proper motion a star's centring is not followed.
    sky_->CentreRA = SelectionState.RefinedRA;
    sky_->Options.ProperMotionCorrection = 0;
    EXPECT_EQ(SelectionFollowCheck(), 0);
}

TEST_F(Lock, CentringOnTheObserversOwnAsteroidOnlyRedraws) {
    sky_->Server.CentreType = 2;
    sky_->Server.CentreObject = 8;
    SelectionState.Kind = 5;
    SelectionState.Number = 7;
    ASSERT_EQ(AllocBlock(&SelectionState.Info, 66, 374, 1), 1);
    const double ra = sky_->CentreRA, dec = sky_->CentreDec;
    // Cleared first, so that finding it set afterwards can only come from CentreOnSelection.
    sky_->Flags.RedrawNeeded = 0;
    EXPECT_EQ(CentreOnSelection(0), 1);
    // The unary plus passes a copy of the field: EXPECT_EQ takes references, which cannot bind to
    // a member of a packed record.
    EXPECT_EQ(+sky_->Flags.RedrawNeeded, 1);
    EXPECT_EQ(+sky_->CentreRA, ra);
    EXPECT_EQ(+sky_->CentreDec, dec);
    // 0xFFFF stands for no locked object.
    EXPECT_EQ(+sky_->LockedObjectNumber, 0xFFFF);
}

TEST_F(Lock, CentringLocksOnABodyAndMovesToAStar) {
    sky_->Flags.SavedOptions[2] = 0;
    SelectionState.Kind = 1;
    SelectionState.Number = 4;
    ASSERT_EQ(AllocBlock(&SelectionState.Info, 66, 260, 1), 1);
    EXPECT_EQ(CentreOnSelection(0), 1);
    EXPECT_EQ(+sky_->LockedObjectNumber, 4);
    EXPECT_EQ(+sky_->LockedObjectType, 0);
    EXPECT_EQ(+sky_->LockState, 1);
    // Already locked on it: nothing to do.
    EXPECT_EQ(CentreOnSelection(0), 0);
    // A star: the lock is released by the pan rule and the centre moves to its refined place.
    SelectionState.Kind = 3;
    SelectionState.Number = 0;  // no record: the places stay as set
    // Record number 0 is outside the file, so filling the information fails and keeps these
    // values. The centre can then be compared with them exactly.
    SelectionState.RefinedRA = 1.3;
    SelectionState.RefinedDec = 0.4;
    EXPECT_EQ(CentreOnSelection(0), 1);
    EXPECT_EQ(+sky_->CentreRA, 1.3);
    EXPECT_EQ(+sky_->CentreDec, 0.4);
    EXPECT_EQ(+sky_->LockedObjectNumber, 0xFFFF);
}

TEST_F(Lock, CanCentreAndLockOnBody) {
    EXPECT_EQ(CanCentreOnSelection(), 1);
    LockOnBody(5);
    EXPECT_EQ(+sky_->LockedObjectNumber, 5);
    EXPECT_EQ(+sky_->LockState, 1);
    // LockedObjectNumber still holds 5. With that body remembered, a star or body 6 is refused and
    // body 5 is accepted.
    sky_->LockState = 0;
    SelectionState.Kind = 2;
    EXPECT_EQ(CanCentreOnSelection(), 0);
    SelectionState.Kind = 1;
    SelectionState.Number = 5;
    EXPECT_EQ(CanCentreOnSelection(), 1);
    SelectionState.Number = 6;
    EXPECT_EQ(CanCentreOnSelection(), 0);
    sky_->View.MotionMode = 7;
    // Back to the body accepted a moment ago, so the refusal is due to the motion mode alone.
    SelectionState.Number = 5;
    EXPECT_EQ(CanCentreOnSelection(), 0);
}

// Published J2000 places (Hipparcos; M31 from the NGC/IC project), degrees.
struct Known {
    const char* name;
    double ra, dec;
    SelectionKind kind;
};
const Known kKnown[] = {
    {"Betelgeuse", 88.79293899, 7.40706399, 2},
    {"Vega", 279.23473479, 38.78368896, 2},
    {"M31", 10.684708, 41.268750, 3},
};

// Uses the current view through the global Sky, so the centre and zoom must be set and drawn
// before it is called.
void ErfaPixel(const double p[3], double* x, double* y) {
    sky_test::OrthographicPixel(p, Sky->CentreRA, Sky->CentreDec, Sky->ZoomRadius, RasterContext.CentreX,
                                RasterContext.CentreY, x, y);
}

// Uses the shipped catalogues with an observer at the Earth's centre on a fixed date. SetUp draws
// no frame after these changes; each test draws once its own view is set.
class Identification : public Selection {
protected:
    void SetUp() override {
        Selection::SetUp();
        if (HasFatalFailure()) return;
        if (!sky_test::HaveFile("PLANDATA/BINCOEF.DAT")) GTEST_SKIP() << "no planetary theories in the build tree";
        sky_test::ObserveFromTheEarthsCentre();
        sky_->Server.JDDay = 2460691;
        sky_->Server.JDFraction = 0.375;
        sky_->ZoomRadius = 3000;
    }
};

TEST_F(Identification, APressWhereErfaPutsAnObjectSelectsIt) {
    for (const Known& k : kKnown) {
        // Only the layer of the wanted kind is shown, so an object of the other kind near the
        // point cannot take the press.
        sky_->View.ShowStars = k.kind == 2;
        sky_->View.ShowDeepSky = k.kind == 3;
        double place[3], p[3];
        eraS2c(k.ra * M_PI / 180, k.dec * M_PI / 180, place);
        sky_test::ErfaApparentOfDate(place, sky_->Server.JDDay, sky_->Server.JDFraction, p);
        double ra, dec;
        eraC2s(p, &ra, &dec);
        // The view is centred a little away from the object, so a result that simply used the
        // centre would fail. At zoom 3000 the 0.008 radians of declination are about 24 pixels.
        sky_->CentreRA = eraAnp(ra + 0.01);
        sky_->CentreDec = dec - 0.008;
        Draw();
        double x, y;
        ErfaPixel(p, &x, &y);
        Press(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)));
        ASSERT_EQ(SelectionState.Kind, k.kind) << k.name;
        const auto* info = static_cast<const uint8_t*>(SelectionState.Info.Data);
        if (k.kind == 2) {
            uint32_t number;
            std::memcpy(&number, info, sizeof number);
            EXPECT_EQ(number, std::string(k.name) == "Vega" ? 91262u : 27989u) << k.name;  // HIP numbers
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + 24 + 190 + 115)), k.name);
        } else {
            // The deep-sky block has a 20-byte header, 4 shorter than a star's, followed by the
            // same 190 bytes; the name starts at byte 49 of the record.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + 20 + 190 + 49)), "NGC 224");
        }
    }
}

TEST_F(Identification, AMinorBodysDrawingPlaceAgreesWithItsFullPlace) {
    sky_->Flags.SavedOptions[0] = sky_->Flags.SavedOptions[1] = sky_->Flags.SavedOptions[2] = 0;
    for (int16_t kind : {5, 6}) {  // Ceres and Halley, the first records of their files
        // The display place comes from the screen positions of the last frame, so one is drawn
        // before each selection.
        Draw();
        SelectObject(kind, 0);
        const double refined = SelectionState.RefinedRA, display = SelectionState.DisplayRA;
        EXPECT_NE(refined, 0.0) << kind;
        // The screen positions are of drawing precision: a minute of arc or so.
        EXPECT_NEAR(eraAnpm(refined - display) * std::cos(SelectionState.DisplayDec), 0.0, 3.0 / 60 * M_PI / 180) << kind;
        EXPECT_NEAR(SelectionState.RefinedDec, SelectionState.DisplayDec, 3.0 / 60 * M_PI / 180) << kind;
        // The header carries the drawing place too.
        double header[2];
        // The number takes the first 4 bytes and the two doubles the next 16, which makes the
        // 20-byte header skipped below. The right ascension differences go through eraAnpm so that
        // places on either side of 0 hours still compare as close.
        std::memcpy(header, static_cast<const uint8_t*>(SelectionState.Info.Data) + 4, sizeof header);
        EXPECT_NEAR(eraAnpm(header[0] - refined), 0.0, 1e-3) << kind;
        const char* name = reinterpret_cast<const char*>(SelectionState.Info.Data) + 20 + 190 + (kind == 5 ? 86 : 40);
        EXPECT_STREQ(name, kind == 5 ? "Ceres" : "Halley");
    }
}

}  // namespace
