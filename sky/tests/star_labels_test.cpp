// Star labels: the limits that follow the zoom, the texts of each mode, and a crowded frame in
// which no two labels share a cell and every leader line runs from a drawn star.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/raster_primitives.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;

class StarLabels : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        depth_ = 16;
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(0, frame_), 0);
    }
    void TearDown() override {
        LabelPlacements = nullptr;
        SkyLibrary::TearDown();
    }

    // A table block holding `bytes`, as the name files are held after loading.
    static void Hold(MemBlock* block, const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(AllocBlock(block, 2, static_cast<uint32_t>(bytes.size()), 1), 1);
        std::memcpy(block->Data, bytes.data(), bytes.size());
    }
    void Tables(uint8_t mode, const std::vector<uint8_t>& index, const std::vector<uint8_t>& table) {
        Sky->View.StarLabelMode = mode;
        FreeNameTables();
        Hold(&StarNameTables.Index, index);
        Hold(&StarNameTables.PerMode, table);
        StarNameTables.State = 1;
        StarNameTables.Mode = mode;
    }
    // The text QueueStarLabel builds for a star, or "-" when it makes no label.
    std::string Text(const StarRecord& star) {
        CurrentLabel = {};
        CurrentLabel.Text[0] = '-';
        QueueStarLabel(&star, 100, 100);
        return std::string(CurrentLabel.Text, strnlen(CurrentLabel.Text, 52));
    }
    static int ConstellationNumber(const char* abbreviation) {
        for (int i = 0; i < 88; ++i)
            if (std::strcmp(static_cast<const char*>(ConstellationInfo.Data) + i * 72, abbreviation) == 0) return i;
        return -1;
    }

    win32::RECT frame_{0, 0, 600, 432};
};

TEST_F(StarLabels, LimitsFollowTheZoomRadius) {
    struct Case {
        int32_t radius;
        uint16_t limits[8];
    } cases[] = {
        {640, {68, 51, 34, 51, 51, 34, 34, 34}},            // k = 17
        {20000, {146, 146, 146, 146, 146, 146, 146, 146}},  // k = 100: 3 k > 146, mode 1 too
        {3200, {160, 120, 80, 120, 120, 80, 80, 80}},       // k = 40: mode 1 above the others' cap
        {3361, {160, 120, 80, 120, 120, 80, 80, 80}},
        {20000 / 2, {146, 146, 140, 146, 146, 140, 140, 140}},  // k = 70
    };
    for (const Case& c : cases) {
        Sky->ZoomRadius = c.radius;
        ComputeStarLabelLimits(0);
        for (int m = 0; m < 8; ++m) EXPECT_EQ(StarLabelLimits[m], c.limits[m]) << c.radius << " mode " << m + 1;
    }
    // A sparse label pass (fewer than 50 eligible stars) widens k by half: 17 becomes 25.
    Sky->ZoomRadius = 640;
    FrameCounters[kStarsLabelEligible] = 49;
    ComputeStarLabelLimits(1);
    EXPECT_EQ(StarLabelLimits[0], 100);
    EXPECT_EQ(StarLabelLimits[2], 50);
    FrameCounters[kStarsLabelEligible] = 50;
    ComputeStarLabelLimits(1);
    EXPECT_EQ(StarLabelLimits[0], 68);
}

TEST_F(StarLabels, EligibilityByMode) {
    Sky->ZoomRadius = 640;
    ComputeStarLabelLimits(0);
    StarRecord s{};
    s.Yale = 1;
    s.MagnitudeCode = 34;
    s.Spectral = 12;
    s.SizeAndMarks = 0x08 | 0x20;  // proper name, Bayer/Flamsteed, no FK5
    s.Flags = 7 << 2;
    const int expected[9] = {0, 1, 1, 1, 0, 1, 1, 1, 1};
    for (uint8_t mode = 0; mode <= 8; ++mode) {
        Sky->View.StarLabelMode = mode;
        EXPECT_EQ(StarLabelEligible(&s), expected[mode]) << +mode;
    }
    s.MagnitudeCode = 35;  // one code past the limit of modes 3, 6, 7 and 8
    for (uint8_t mode : {3, 6, 7, 8}) {
        Sky->View.StarLabelMode = mode;
        EXPECT_EQ(StarLabelEligible(&s), 0) << +mode;
    }
    Sky->ZoomRadius = 20000;
    ComputeStarLabelLimits(0);
    s.MagnitudeCode = 146;  // the code of a star without a magnitude never gets a magnitude label
    Sky->View.StarLabelMode = 6;
    EXPECT_EQ(StarLabelEligible(&s), 0);
    Sky->View.StarLabelMode = 3;
    EXPECT_EQ(StarLabelEligible(&s), 1);
}

TEST_F(StarLabels, TextsOfTheModesWithoutTables) {
    StarRecord s{};
    s.Sao = 113271;
    s.Yale = 2061;
    s.MagnitudeCode = 70;  // (70 - 20) / 10 = 5.0
    s.Spectral = 2 + 10 * 6 + 2;  // M2
    s.Flags = 3 << 2;            // Ib
    Sky->View.StarLabelMode = 3;
    EXPECT_EQ(Text(s), "SAO 113271");
    Sky->View.StarLabelMode = 5;
    EXPECT_EQ(Text(s), "BSC2061");
    Sky->View.StarLabelMode = 6;
    EXPECT_EQ(Text(s), "5.0 ");
    s.MagnitudeCode = 4;  // -1.6, rounded up by the half tenth: -1.55 shows as -1.6
    EXPECT_EQ(Text(s), "-1.6");
    Sky->View.StarLabelMode = 7;
    EXPECT_EQ(Text(s), std::string("M\x01\x02" "2"));
    EXPECT_EQ(CurrentLabel.Rich, 1);
    Sky->View.StarLabelMode = 8;
    EXPECT_EQ(Text(s), "Ib");
    EXPECT_EQ(CurrentLabel.Group, 4);
    EXPECT_EQ(CurrentLabel.Class, 4);
    EXPECT_EQ(CurrentLabel.Font, 1);
    EXPECT_EQ(CurrentLabel.Colour, 26);
    EXPECT_EQ(CurrentLabel.X, 100);
    // An anchor beyond the raster by more than its size makes no label.
    CurrentLabel = {};
    QueueStarLabel(&s, 0, -433);
    EXPECT_EQ(CurrentLabel.Text[0], 0);
}

TEST_F(StarLabels, TextsFromTheNameTables) {
    const int cygnus = ConstellationNumber("Cyg"), orion = ConstellationNumber("Ori");
    ASSERT_GE(cygnus, 0);
    ASSERT_GE(orion, 0);
    // Three stars: entry 0 names the first, the Bayer table has a Flamsteed-only entry, a
    // Greek letter with a superscript, and an entry with neither.
    // (As held after loading: converted to the machine's order.)
    const std::vector<uint8_t> index = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 0, 0xFF, 0xFF,
                                        0xFF, 0xFF, 2, 0, 0xFF, 0xFF};
    StarRecord s{};
    s.Yale = 1;
    std::vector<uint8_t> names(26, 0);
    std::memcpy(names.data(), "Betelgeuse", 10);
    Tables(1, index, names);
    EXPECT_EQ(Text(s), "Betelgeuse");
    s.Yale = 2;  // no proper name in its entry
    EXPECT_EQ(Text(s), "-");
    s.Yale = 4;  // beyond the index
    EXPECT_EQ(Text(s), "-");
    // A damaged index whose entry lies beyond the names, or a half entry at the file's end.
    Tables(1, {5, 0, 0, 0, 0, 0, 0, 0}, names);
    s.Yale = 1;
    EXPECT_EQ(Text(s), "-");
    s.Yale = 2;
    EXPECT_EQ(Text(s), "-");
    // A 26-character name has no terminator in its file.
    std::memcpy(names.data(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26);
    Tables(1, index, names);
    s.Yale = 1;
    EXPECT_EQ(Text(s), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");

    const std::vector<uint8_t> bayer = {255, 0, 61, static_cast<uint8_t>(cygnus), 0, 2, 0, static_cast<uint8_t>(orion),
                                        255, 0, 0, static_cast<uint8_t>(orion)};
    Tables(2, index, bayer);
    s.Yale = 1;
    EXPECT_EQ(Text(s), "61Cyg");
    s.Yale = 2;  // alpha with superscript 2: the Greek font, the letter, back, "2Ori"
    EXPECT_EQ(Text(s), std::string("\x03\x05\x3C" "a\x08" "2Ori"));
    EXPECT_EQ(CurrentLabel.Rich, 1);
    s.Yale = 3;  // neither a Greek letter nor a Flamsteed number
    EXPECT_EQ(Text(s), "-");

    Tables(4, index, {0xD2, 0x04});  // as held after loading: converted to the machine's order
    s.Yale = 1;
    EXPECT_EQ(Text(s), "FK1234");
    // Without loaded tables the modes that need them make no label.
    StarNameTables.State = 2;
    EXPECT_EQ(Text(s), "-");
}

TEST_F(StarLabels, ShippedNameTablesLoadForTheLabelPass) {
    Sky->View.StarLabelMode = 1;
    EXPECT_EQ(PrepareNameTables(1, 1), 1);
    EXPECT_EQ(StarNameTables.State, 1);
    ASSERT_NE(StarNameTables.Index.Data, nullptr);
    ASSERT_NE(StarNameTables.PerMode.Data, nullptr);
    // Another mode without tables makes the set releasable; a mode of the empty FK5 file fails.
    Sky->View.StarLabelMode = 3;
    EXPECT_EQ(PrepareNameTables(0, 1), 1);
    EXPECT_EQ(StarNameTables.State, 2);
    Sky->View.StarLabelMode = 4;
    EXPECT_EQ(PrepareNameTables(1, 1), 0);
    Sky->View.StarLabelMode = 2;
    EXPECT_EQ(PrepareNameTables(1, 1), 1);
    EXPECT_EQ(StarNameTables.State, 1);
}

struct Placement {
    LabelRecord label;
    int cellX, cellY, w, h;
};
std::vector<Placement> placements;
struct LeaderLine {
    int fromX, fromY, toX, toY;
};
std::vector<LeaderLine> leaders;

TEST_F(StarLabels, CrowdedFrameLabelsNeverOverlapAndLeadersStartAtStars) {
    // A wide equatorial view of the Milky Way in Cygnus, every star labelled with its number.
    Sky->View.Projection = Sky->View.PreviousProjection = 2;
    Sky->View.ReferenceFrame = 0;
    Sky->Server.SurfaceFlag = 0;
    Sky->CentreRA = 20.5 * 15 * M_PI / 180;
    Sky->CentreDec = 40 * M_PI / 180;
    Sky->ZoomRadius = 400;
    Sky->View.StarLabelMode = 0;
    Vestra(nullptr, dc_, &frame_);
    std::vector<uint16_t> stars(600 * 432);
    for (int y = 0; y < 432; ++y)
        for (int x = 0; x < 600; ++x) std::memcpy(&stars[y * 600 + x], RasterPixel(x, y), 2);

    placements.clear();
    leaders.clear();
    LabelObserver observer{
        [](const LabelRecord& r, int cx, int cy, int w, int h) { placements.push_back({r, cx, cy, w, h}); },
        [](const LabelRecord& r, int toX, int toY) { leaders.push_back({r.X, r.Y, toX, toY}); }};
    LabelPlacements = &observer;
    Sky->View.StarLabelMode = 5;
    Sky->Flags.RedrawNeeded = 1;
    Vestra(nullptr, dc_, &frame_);
    LabelPlacements = nullptr;

    ASSERT_GT(placements.size(), 40u);
    ASSERT_GT(leaders.size(), 5u);
    std::vector<uint8_t> cells(150 * 108, 0);
    for (const Placement& p : placements) {
        EXPECT_EQ(p.label.Group, 4);
        for (int r = p.cellY; r < p.cellY + p.h; ++r)
            for (int c = p.cellX; c < p.cellX + p.w; ++c) {
                ASSERT_TRUE(c >= 0 && c < 150 && r > 0 && r < 108) << c << "," << r;
                ASSERT_EQ(cells[r * 150 + c], 0) << "two labels share cell " << c << "," << r;
                cells[r * 150 + c] = 1;
            }
        // Each label hangs at a drawn star: its anchor is the star's pixel plus (3, 3).
        const int sx = p.label.X - 3, sy = p.label.Y - 3;
        ASSERT_TRUE(sx >= 0 && sx < 600 && sy >= 0 && sy < 432);
        EXPECT_NE(stars[sy * 600 + sx], 0) << "no star under the label " << p.label.Text;
        // A label moved further than twice its height has a leader line back to its anchor.
        const int drawnY = 4 * (p.cellY + p.h);  // the text stands on its block's bottom
        const int toX = p.label.X > 4 * p.cellX ? 4 * p.cellX + 4 * p.w : 4 * p.cellX;
        const int n = std::max(std::abs(toX - p.label.X), std::abs(drawnY - p.label.Y));
        if (std::abs(drawnY - p.label.Y) > 2 * p.h && n >= 10) {
            auto line = std::find_if(leaders.begin(), leaders.end(), [&](const LeaderLine& l) {
                return l.fromX == p.label.X && l.fromY == p.label.Y && l.toX == toX && l.toY == drawnY;
            });
            EXPECT_NE(line, leaders.end()) << "moved label without a leader: " << p.label.Text;
        }
    }
    // The lines are in the raster: the middle of each differs from the frame without labels.
    int visible = 0;
    for (const LeaderLine& l : leaders) {
        const int mx = (l.fromX + l.toX) / 2, my = (l.fromY + l.toY) / 2;
        bool drawn = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                uint16_t p;
                std::memcpy(&p, RasterPixel(mx + dx, my + dy), 2);
                drawn |= p != stars[(my + dy) * 600 + mx + dx];
            }
        visible += drawn;
    }
    EXPECT_GE(visible, static_cast<int>(leaders.size()) * 9 / 10);
}

}  // namespace
