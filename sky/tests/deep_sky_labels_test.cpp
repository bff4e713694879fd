// Deep-sky labels: the limits that follow the zoom and thin in crowded frames, the filters and
// texts of each mode, and the proper-name table, whole, damaged and read again.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "sky/engine/deep_sky.h"
#include "sky/engine/star_labels.h"
#include "sky/tests/sky_fixture.h"
#include "testing/temp_folder.h"

namespace {

using namespace sky;

class DeepSkyLabels : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        Sky->View.ShowDeepSky = 1;
        for (uint16_t& l : DeepSkyLabelLimits) l = 255;
    }
    static DeepSkyRecord Object(uint16_t number, uint8_t code, uint8_t messier, uint16_t ngc, uint8_t flags) {
        DeepSkyRecord r{};
        r.Number = number;
        r.MagnitudeCode = code;
        r.Messier = messier;
        r.Ngc = ngc;
        r.Suffix = flags;
        r.Type = 2;
        return r;
    }
    // The text QueueDeepSkyLabel builds in a mode, or "-" when it makes no label.
    std::string Text(uint8_t mode, const DeepSkyRecord& r, int32_t x = 100, int32_t y = 100) {
        Sky->View.DeepSkyLabelMode = mode;
        CurrentLabel = {};
        CurrentLabel.Text[0] = '-';
        QueueDeepSkyLabel(&r, x, y);
        return std::string(CurrentLabel.Text, strnlen(CurrentLabel.Text, 52));
    }
};

TEST_F(DeepSkyLabels, LimitsFollowTheZoomAndThinInCrowdedFrames) {
    Sky->View.DeepSkyLabelMode = 3;
    struct {
        int32_t radius;
        uint16_t limit;
    } zooms[] = {{640, 225}, {800, 252}, {1000, 255}, {99, 81}, {0, 0}};  // 9 x isqrt, at most 255
    for (const auto& z : zooms) {
        Sky->ZoomRadius = z.radius;
        ComputeDeepSkyLabelLimits();
        for (uint16_t l : DeepSkyLabelLimits) EXPECT_EQ(l, z.limit) << z.radius;
    }
    struct {
        uint32_t drawn, eligible;
        uint16_t limit;
    } counts[] = {{400, 70, 75}, {49, 29, 255}, {150, 55, 112}, {301, 60, 112},
                  {100, 51, 225}, {50, 29, 225}, {40, 40, 225}};
    for (const auto& c : counts) {
        Sky->ZoomRadius = 640;
        ComputeDeepSkyLabelLimits();
        FrameCounters[kDeepSkyDrawn] = c.drawn;
        FrameCounters[kDeepSkyLabelEligible] = c.eligible;
        ThinDeepSkyLabelLimits();
        for (uint16_t l : DeepSkyLabelLimits) EXPECT_EQ(l, c.limit) << c.drawn << " " << c.eligible;
    }
    ResetFrameCounters();
}

TEST_F(DeepSkyLabels, FiltersOfEachMode) {
    struct {
        uint8_t mode;
        DeepSkyRecord record;
        int eligible;
    } cases[] = {
        {1, Object(5, 60, 0, 0, 0x80), 1}, {1, Object(5, 60, 31, 224, 0x7F), 0}, {2, Object(5, 60, 31, 0, 0), 1},
        {2, Object(5, 60, 0, 224, 0x80), 0}, {3, Object(5, 60, 0, 0x8000 | 434, 0), 1}, {3, Object(5, 60, 31, 0, 0x80), 0},
        {4, Object(5, 60, 0, 0, 0), 1},    {0, Object(5, 60, 31, 224, 0x80), 0},   {5, Object(5, 60, 31, 224, 0x80), 0},
    };
    for (const auto& c : cases) {
        Sky->View.DeepSkyLabelMode = c.mode;
        EXPECT_EQ(DeepSkyLabelEligible(&c.record), c.eligible) << +c.mode;
    }
    // Every mode first requires the magnitude code within its limit.
    Sky->View.DeepSkyLabelMode = 4;
    DeepSkyLabelLimits[3] = 60;
    EXPECT_EQ(DeepSkyLabelEligible(&cases[0].record), 1);
    DeepSkyLabelLimits[3] = 59;
    EXPECT_EQ(DeepSkyLabelEligible(&cases[0].record), 0);
}

TEST_F(DeepSkyLabels, TextsOfEachMode) {
    EXPECT_EQ(Text(2, Object(0, 34, 31, 224, 0)), "M31");
    EXPECT_EQ(CurrentLabel.Group, 4);
    EXPECT_EQ(CurrentLabel.Class, 5);
    EXPECT_EQ(CurrentLabel.Font, 1);
    EXPECT_EQ(CurrentLabel.Colour, 68);
    EXPECT_EQ(CurrentLabel.Rich, 0);
    EXPECT_EQ(CurrentLabel.X, 100);
    EXPECT_EQ(Text(3, Object(0, 40, 0, 7000, 0)), "NGC7000");
    EXPECT_EQ(Text(3, Object(0, 70, 0, 0x8000 | 434, 0)), "IC434");
    EXPECT_EQ(Text(3, Object(0, 70, 0, 2237, 0x81)), "NGC2237A");
    EXPECT_EQ(Text(3, Object(0, 70, 0, 0x8000 | 2118, 0x23)), "IC2118C");
    EXPECT_EQ(Text(4, Object(0, 34, 0, 0, 0)), "3.4 ");
    EXPECT_EQ(Text(4, Object(0, 125, 0, 0, 0)), "12.5");
    // Anchors up to one raster size off the raster get labels.
    const auto w = static_cast<int32_t>(RasterContext.Width), h = static_cast<int32_t>(RasterContext.Height);
    EXPECT_EQ(Text(2, Object(0, 34, 31, 0, 0), -w, h), "M31");
    EXPECT_EQ(Text(2, Object(0, 34, 31, 0, 0), w + 1, 0), "-");
    EXPECT_EQ(Text(2, Object(0, 34, 31, 0, 0), 0, -h - 1), "-");
    // Proper names from the shipped table, keyed by the object's number + 1: a name of 26
    // characters shows its first 24.
    Sky->View.DeepSkyLabelMode = 1;
    ASSERT_EQ(PrepareNameTables(1, 2), 1);
    EXPECT_EQ(Text(1, Object(32, 80, 0, 0, 0x80)), "Bow-Tie Nebula");
    EXPECT_EQ(Text(1, Object(1235, 80, 0, 0, 0x80)), "Great Barred Spiral Gala");
    EXPECT_EQ(Text(1, Object(0, 80, 0, 0, 0x80)), "-");  // no entry for object 1
    // Another mode makes the table releasable; its names are not shown meanwhile.
    Sky->View.DeepSkyLabelMode = 2;
    EXPECT_EQ(PrepareNameTables(0, 2), 1);
    EXPECT_EQ(Text(1, Object(32, 80, 0, 0, 0x80)), "-");
    Sky->View.DeepSkyLabelMode = 1;
    ASSERT_EQ(PrepareNameTables(1, 2), 1);
    EXPECT_EQ(Text(1, Object(32, 80, 0, 0, 0x80)), "Bow-Tie Nebula");
}

TEST_F(DeepSkyLabels, ADamagedNameTableGivesNoNamesAndIsReadAgain) {
    std::ifstream in(std::string(KV3_APP_DIR) + "/CATALOGS/NS_NINDX.DAT", std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    testing_support::TempFolder folder;
    sky_host::TheHost().folders = {folder.path(), KV3_APP_DIR};
    Sky->View.DeepSkyLabelMode = 1;
    for (const std::string& damaged : {whole.substr(0, 28 * 3 + 5), whole.substr(0, 27), std::string()}) {
        folder.Write("CATALOGS/NS_NINDX.DAT", damaged);
        EXPECT_EQ(PrepareNameTables(1, 2), 0) << damaged.size();
        EXPECT_EQ(Text(1, Object(32, 80, 0, 0, 0x80)), "-") << damaged.size();
        PrepareNameTables(0, 2);
    }
    // A table cut after whole entries holds what it holds.
    folder.Write("CATALOGS/NS_NINDX.DAT", whole.substr(0, 28));
    EXPECT_EQ(PrepareNameTables(1, 2), 1);
    EXPECT_EQ(Text(1, Object(32, 80, 0, 0, 0x80)), "Bow-Tie Nebula");
    EXPECT_EQ(Text(1, Object(45, 80, 0, 0, 0x80)), "-");
}

}  // namespace
