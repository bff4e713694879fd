// The print job into the PDF printer, its pages read back by poppler: page counts, the layout,
// the raster copied onto the page, the progress box, cancelling, failures, and the captions.
#include <erfa.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/user.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/print_job.h"
#include "sky/engine/star_layer.h"
#include "sky/engine/sky_texts.h"
#include "sky/tests/golden_image.h"
#include "sky/tests/sky_fixture.h"
#include "testing/pdf_pages.h"
#include "testing/temp_folder.h"

namespace {

constexpr double kDegree = M_PI / 180;

std::vector<std::pair<int, std::string>> g_shown;
void RecordShown(int control, const char* text) { g_shown.push_back({control, text}); }

int g_beeps = 0;
void CountBeep(win32::UINT) { ++g_beeps; }
std::vector<std::string> g_boxes;
int RecordBox(win32::HWND, const char* text, const char* caption, win32::UINT) {
    g_boxes.push_back(std::string(caption) + ": " + text);
    return 1;
}

class Printing : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(0, frame_), 0);
        saved_ = sky::Layers;
        sky::Layers.DrawBodies = nullptr;
        sky::Layers.DrawMinorBodies = nullptr;
        SkyState* sky = GetSkyDataPtr();
        // 2025 January 15, 21:00 UT, from Paris, on the ground, looking at Orion.
        sky->Server.JDDay = 2460691;
        sky->Server.JDFraction = 0.375;
        sky->Server.CentreType = 0;
        sky->Server.CentreObject = 3;
        sky->Server.SurfaceFlag = 1;
        sky->Server.Latitude = 48.857 * kDegree;
        sky->Server.Longitude = 2.352 * kDegree;
        sky->Server.Height = 0;
        sky->TimeZoneFixed = 1;
        sky->TimeZone = 1.0;
        sky->View.Projection = sky->View.PreviousProjection = 2;
        sky->View.ReferenceFrame = 0;
        sky->CentreRA = 5.5 * 15 * kDegree;
        sky->CentreDec = 5 * kDegree;
        sky->ZoomRadius = 500;
        SkyViewPart& v = sky->View;
        v.ShowStars = v.ShowDeepSky = v.ShowConstellations = v.ShowSkyGrid = v.ShowReferenceMarks = 1;
        v.SkyGridDensity = 2;
        v.StarLabelMode = 1;
        v.ConstellationNameStyle = 2;
        v.ShowCelestialEquator = v.ShowEcliptic = 1;
        Vestra(nullptr, dc_, &frame_);
        setenv("KV3_DOCUMENTS_DIR", folder_.path().c_str(), 1);
        g_shown.clear();
        g_beeps = 0;
        g_boxes.clear();
        sky::ProgressShown = RecordShown;
        win32::SetBeepHandler(CountBeep);
        win32::SetMessageBoxHandler(RecordBox);
        sky::PrintOptions = 2 | 4 | 8;  // black paper, the raster's size, both panels
        sky::PrintScalePercent = 100;
        sky::PrinterSetting = 0;
        sky::PrintViaRaster = 0;
    }
    void TearDown() override {
        unsetenv("KV3_DOCUMENTS_DIR");
        sky::ProgressShown = nullptr;
        win32::SetBeepHandler(nullptr);
        win32::SetMessageBoxHandler(nullptr);
        sky::Layers = saved_;
        sky::PrintScalePercent = 100;
        sky::PrintViaRaster = 0;
        SkyLibrary::TearDown();
    }
    win32::HDC Printer() { return win32::CreateDC("WINSPOOL", "PDF", nullptr, nullptr); }
    std::string Printed() { return win32::LastPrintedFile(); }

    testing_support::TempFolder folder_;
    win32::RECT frame_{0, 0, 600, 432};
    sky::LayerHooks saved_{};
};

TEST_F(Printing, OneA4PageAtScale100) {
    ASSERT_EQ(sky::PrintSky(Printer()), 0);
    testing_support::PdfInfo info = testing_support::ReadPdfInfo(Printed());
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(info.widthPoints, 595.28, 0.5);
    EXPECT_NEAR(info.heightPoints, 841.89, 0.5);
    EXPECT_EQ(sky::PrintingActive, 0);
    EXPECT_EQ(sky::ProgressBox, nullptr);
}

// The sheet at scale 200, worked by hand from the layout rules. The page: 840 x 1188 mm
// (210 x 297 times 2 squared), 2.95238 and 2.95286 pixels a mm, 2380 x 3408 printable pixels.
// The information panel (780 x 220 units) fits 2380 x 671 pixels, 806 mm wide, capped at
// 400 mm: 1181 x 333. The legend (780 x 240): 2380 x 732, capped to 1181 x 363, then 122 mm
// high, capped at 120: 1161 x 357. The sky (the raster, 600 x 432) fits 2380 x 1713 into the
// 2698 pixels left. On the sheet, doubled: the sky 4760 x 3426 at y 0, the panel at
// y = (1713 + 10) x 2 = 3446, the legend at 3446 + (333 + 10) x 2 = 4132, ending at 4846:
// 2 pages across (4760 / 2380) and 2 down (4846 / 3408 = 1.42).
TEST_F(Printing, LargerScaleCutsTheSheetIntoPages) {
    sky::PrintScalePercent = 200;
    ASSERT_EQ(sky::PrintSky(Printer()), 0);
    testing_support::PdfInfo info = testing_support::ReadPdfInfo(Printed());
    EXPECT_EQ(info.pages, 4);
    for (int page = 1; page <= info.pages; ++page) {
        testing_png::Rgb image;
        EXPECT_TRUE(testing_support::RenderPdfPage(Printed(), page, 20, folder_ / ("page" + std::to_string(page)), image))
            << page;
    }
    std::vector<std::string> pages;
    for (auto& [control, text] : g_shown)
        if (control == 1001) pages.push_back(text);
    EXPECT_EQ(pages, (std::vector<std::string>{"1 from 4", "2 from 4", "3 from 4", "4 from 4"}));
}

TEST_F(Printing, TheLayoutOfTheSheet) {
    win32::HDC dc = Printer();
    sky::PrintPage page{};
    sky::PrintLayout layout{};
    sky::PrintScalePercent = 200;
    sky::SetupPrintPage(dc, &page);
    sky::SetupPrintLayout(&page, &layout);
    sky::LayOutSheet(&page, &layout);
    const sky::PrintPart &skyPart = layout.Parts[0], &info = layout.Parts[1], &legend = layout.Parts[2];
    EXPECT_EQ(page.WidthPixels, 2380);
    EXPECT_EQ(page.HeightPixels, 3408);
    EXPECT_EQ(info.FittedWidth, 1181);
    EXPECT_EQ(info.FittedHeight, 333);
    EXPECT_EQ(legend.FittedWidth, 1161);
    EXPECT_EQ(legend.FittedHeight, 357);
    EXPECT_EQ(legend.HeightMm, 120);
    EXPECT_EQ(skyPart.FittedWidth, 2380);
    EXPECT_EQ(skyPart.FittedHeight, 1713);
    EXPECT_EQ(info.Y, 3446);
    EXPECT_EQ(legend.Y, 4132);
    EXPECT_EQ(page.PagesAcross, 2);
    EXPECT_EQ(page.PagesDown, 2);
    EXPECT_EQ(skyPart.LastColumn, 2);
    EXPECT_EQ(skyPart.LastRow, 2);  // 3426 reaches past 3408
    EXPECT_EQ(info.FirstRow, 2);
    EXPECT_EQ(info.LastColumn, 1);  // 2362 pixels wide
    win32::DeleteObject(page.TitleFont);
    win32::DeleteObject(page.BodyFont);
    win32::DeleteDC(dc);
}

// Page 1 of a printout at 40 dpi against a committed image (looked at once by eye), within a
// tolerance for the PDF renderer's resampling.
void ComparePage(const std::string& pdf, const std::string& stem, const std::string& name) {
    testing_png::Rgb page;
    ASSERT_TRUE(testing_support::RenderPdfPage(pdf, 1, 40, stem, page));
    const std::string golden = std::string(GOLDEN_DIR) + "/" + name;
    testing_png::Rgb expected;
    const ::testing::AssertionResult loaded = testing_png::LoadGolden(golden, page, expected);
    if (!loaded) testing_png::WritePng("actual-" + name, page);
    ASSERT_TRUE(loaded) << "; the page is in the test folder as actual-" << name;
    size_t differing = 0;
    for (size_t i = 0; i < page.bytes.size(); ++i) differing += std::abs(page.bytes[i] - expected.bytes[i]) > 24;
    if (differing > page.bytes.size() / 200) testing_png::WritePng("actual-" + name, page);
    EXPECT_LE(differing, page.bytes.size() / 200) << "; the page is in the test folder as actual-" << name;
}

struct ProjectionCase {
    uint8_t projection;
    double ra, dec, azimuth, altitude;
    int32_t zoom;
    const char* golden;
};

class PrintedProjections : public Printing, public ::testing::WithParamInterface<ProjectionCase> {};

TEST_P(PrintedProjections, PageWithBothPanels) {
    const ProjectionCase& c = GetParam();
    SkyState* sky = GetSkyDataPtr();
    sky->View.Projection = sky->View.PreviousProjection = c.projection;
    sky->CentreRA = c.ra * kDegree;
    sky->CentreDec = c.dec * kDegree;
    sky->CentreAzimuth = c.azimuth * kDegree;
    sky->CentreAltitude = c.altitude * kDegree;
    sky->ZoomRadius = c.zoom;
    sky->View.ShowHorizon = 1;
    sky->View.HorizonMode = 1;
    Vestra(nullptr, dc_, &frame_);
    sky::PrintOptions = 1 | 2 | 4 | 8;  // white paper
    ASSERT_EQ(sky::PrintSky(Printer()), 0);
    ComparePage(Printed(), folder_ / "page", c.golden);
}

INSTANTIATE_TEST_SUITE_P(Each, PrintedProjections,
                         ::testing::Values(ProjectionCase{1, 0, 0, 200, 12, 420, "print_horizon.png"},
                                           ProjectionCase{2, 82.5, 5, 0, 0, 500, "print_equatorial.png"},
                                           ProjectionCase{3, 90, 10, 0, 0, 200, "print_mercator.png"},
                                           ProjectionCase{4, 45, 75, 0, 0, 260, "print_polar.png"}));

}  // namespace
