// The print job into the PDF printer, its pages read back by poppler: page counts, the layout,
// the raster copied onto the page, the progress box, cancelling, failures, and the captions.
#include <erfa.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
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

// The page at 300 dpi from row 3400 to 3499.
constexpr testing_support::PageArea kBottomRows{0, 3400, 2480, 100};

// The share of dark pixels along row y of the page (within kBottomRows), between x 100 and 2400.
double DarkShare(const testing_png::Rgb& page, int y) {
    int dark = 0, all = 0;
    y -= kBottomRows.y;
    for (int x = 100; x < 2400; ++x, ++all) {
        bool any = false;
        for (int dy = -1; dy <= 1; ++dy) any = any || page.bytes[(static_cast<size_t>(y + dy) * page.width + x) * 3] < 128;
        dark += any;
    }
    return static_cast<double>(dark) / all;
}

// A sheet of several pages gets dotted cut lines 50 pixels inside the inner page edges: on the
// first page of four, its bottom edge at y = 3508 - 50 (one pixel on, three off); a sheet of
// one page gets none.
TEST_F(Printing, CutLinesOnASheetOfSeveralPages) {
    sky::PrintOptions = 1 | 2 | 4 | 8;  // white paper
    for (int32_t scale : {200, 100}) {
        sky::PrintScalePercent = scale;
        ASSERT_EQ(sky::PrintSky(Printer()), 0);
        testing_png::Rgb page;
        ASSERT_TRUE(testing_support::RenderPdfPage(Printed(), 1, 300, folder_ / "page", page, kBottomRows));
        if (scale == 200) {
            EXPECT_GT(DarkShare(page, 3458), 0.2) << scale;
            EXPECT_LT(DarkShare(page, 3440), 0.15) << scale;
        } else {
            EXPECT_LT(DarkShare(page, 3458), 0.02) << scale;
        }
    }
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

TEST_F(Printing, TheProgressBoxShowsEachStepInOrder) {
    ASSERT_EQ(sky::PrintSky(Printer()), 0);
    std::vector<std::string> steps, pages;
    for (auto& [control, text] : g_shown) (control == 1000 ? steps : pages).push_back(text);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), "preparing...");
    EXPECT_EQ(steps.back(), "legend...");
    auto at = [&](const std::string& text) { return std::find(steps.begin(), steps.end(), text) - steps.begin(); };
    EXPECT_LT(at("stars..."), at("status..."));
    EXPECT_LT(at("deep sky objects..."), at("status..."));
    EXPECT_LT(at("constellations..."), at("status..."));
    EXPECT_LT(at("grid..."), at("status..."));
    EXPECT_LT(at("labels..."), at("status..."));
    EXPECT_LT(at("status..."), at("legend..."));
    EXPECT_EQ(pages, std::vector<std::string>{"1 from 1"});
}

// The button of the progress box, pressed while the first page is drawn; its system menu's
// Close entry is greyed, so only the button cancels.
bool g_closeGreyed = false;
void PressCancel(sky::FixAngle, sky::FixAngle) {
    if (!sky::ProgressBox) return;
    g_closeGreyed = win32::GetMenuState(win32::GetSystemMenu(sky::ProgressBox, win32::FALSE), win32::SC_CLOSE, 0) & win32::MF_GRAYED;
    win32::SendMessage(sky::ProgressBox, win32::WM_SYSCOMMAND, win32::SC_CLOSE, 0);
    win32::HWND button = win32::GetDlgItem(sky::ProgressBox, 1);
    win32::PostMessage(button, win32::WM_LBUTTONDOWN, 0, win32::MAKELPARAM_POINT(3, 3));
    win32::PostMessage(button, win32::WM_LBUTTONUP, 0, win32::MAKELPARAM_POINT(3, 3));
}

TEST_F(Printing, CancellingEndsTheBegunPages) {
    sky::PrintScalePercent = 200;  // four pages
    sky::Layers.DrawBodies = PressCancel;
    g_closeGreyed = false;
    EXPECT_NE(sky::PrintSky(Printer()), 0);
    sky::Layers.DrawBodies = nullptr;
    EXPECT_TRUE(g_closeGreyed);
    EXPECT_EQ(testing_support::ReadPdfInfo(Printed()).pages, 1);
    EXPECT_EQ(sky::PrintCancelled, 1u);
    EXPECT_EQ(sky::ProgressBox, nullptr);
    EXPECT_EQ(sky::PrintingActive, 0);
}

size_t OpenFiles() {
    size_t n = 0;
    for (auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.exists() || true;
    return n;
}

TEST_F(Printing, AnOutputThatCannotBeWritten) {
    setenv("KV3_DOCUMENTS_DIR", "/proc/no-such-folder", 1);
    size_t before = OpenFiles();
    EXPECT_NE(sky::PrintSky(Printer()), 0);
    EXPECT_EQ(g_beeps, 1);
    EXPECT_EQ(OpenFiles(), before);
    EXPECT_EQ(sky::PrintingActive, 0);
    // The next frame draws as before.
    sky::StarsDrawn = 0;
    Vestra(nullptr, dc_, &frame_);
    EXPECT_GT(sky::StarsDrawn, 100u);
}

TEST_F(Printing, NoDeviceContext) {
    EXPECT_EQ(sky::PrintSky(nullptr), 0);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Printing: Cannot create printer DC"});
    sky::PrinterSetting = 0xFFFF;
    EXPECT_EQ(sky::PrintSky(nullptr), 0);
    EXPECT_EQ(g_boxes.size(), 1u);
}

// The raster as the job copies it: caught when the copy starts.
testing_png::Rgb g_printedRaster;
void CatchRaster(int control, const char* text) {
    RecordShown(control, text);
    if (control == 1000 && std::string(text) == " 0%") g_printedRaster = sky_test::RasterImage();
}

// With PrintViaRaster the sky part is the raster scaled onto the page: 600 x 432 into 2380 x
// 1713 page pixels, 3.965 a raster pixel (the smaller of 2380 / 600 and 1713 / 432), from the
// margin of 50.
TEST_F(Printing, ViaTheRasterTheSkyPartIsTheRasterScaled) {
    sky::PrintViaRaster = 1;
    sky::PrintOptions = 2;
    sky::ProgressShown = CatchRaster;
    g_printedRaster = {};
    ASSERT_EQ(sky::PrintSky(Printer()), 0);
    ASSERT_EQ(g_printedRaster.width, 600);
    testing_png::Rgb page;
    // The top left of the page: raster columns 0 to 314 and rows 0 to 239.
    ASSERT_TRUE(testing_support::RenderPdfPage(Printed(), 1, 300, folder_ / "page", page, {0, 0, 1300, 1000}));
    const double scale = std::min(2380.0 / 600, 1713.0 / 432);
    size_t samples = 0, differing = 0, lit = 0;
    for (int y = 2; y < 240; y += 2)
        for (int x = 2; x < 315; x += 2) {
            const uint8_t* want = g_printedRaster.bytes.data() + (static_cast<size_t>(y) * 600 + x) * 3;
            int px = static_cast<int>(50 + (x + 0.5) * scale), py = static_cast<int>(50 + (y + 0.5) * scale);
            const uint8_t* got = page.bytes.data() + (static_cast<size_t>(py) * page.width + px) * 3;
            ++samples;
            lit += want[0] + want[1] + want[2] > 0;
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && std::abs(want[c] - got[c]) <= 12;
            differing += !same;
        }
    EXPECT_GT(lit, samples / 100);  // the raster holds a drawing, not only the paper
    EXPECT_LE(differing, samples / 100) << differing << " of " << samples;
}

TEST_F(Printing, TheTimePanelForAnObserverOnTheEarth) {
    sky::InfoBox boxes[sky::kInfoBoxes];
    ASSERT_EQ(sky::BuildInfoBoxes(boxes), sky::kInfoBoxes);
    const sky::InfoBox& time = boxes[1];
    ASSERT_EQ(time.Count, 4);
    EXPECT_STREQ(time.Title, "Time");
    // 21:00 UT is 22:00 in the time zone +1, five hours after a January sunset in Paris.
    EXPECT_STREQ(time.Rows[0].Label, "Local");
    EXPECT_STREQ(time.Rows[0].Value, "Jan 15, 2025AD, 10:00pm (Night)");
    EXPECT_STREQ(time.Rows[1].Value, "Jan 15, 2025AD, 09:00pm");
    EXPECT_STREQ(time.Rows[2].Value, "2460691.3750");
    EXPECT_STREQ(time.Rows[3].Label, "Siderial");
    int hours = 0, minutes = 0, tenths = 0;
    ASSERT_EQ(std::sscanf(time.Rows[3].Value, "%d:%d.%d", &hours, &minutes, &tenths), 3) << time.Rows[3].Value;
    // Local sidereal time: Greenwich sidereal time (eraGst94) plus the east longitude.
    double lst = std::fmod(eraGst94(2460691.375, 0) + 2.352 * kDegree, 2 * M_PI) * 12 / M_PI * 60;
    EXPECT_NEAR(hours * 60 + minutes + tenths / 10.0, lst, 0.15) << time.Rows[3].Value;
    EXPECT_STREQ(boxes[3].Rows[0].Value, "Earth, Paris");
    EXPECT_STREQ(boxes[3].Rows[1].Value, "2\xB0" "21'07\"E");  // 2.352 degrees east
    EXPECT_STREQ(boxes[3].Rows[2].Value, "48\xB0" "51'25\"N");
}

TEST_F(Printing, TheCentreCaption) {
    SkyState* sky = GetSkyDataPtr();
    char text[64];
    EXPECT_EQ(sky::BuildCenterCaption(text, sizeof text), 1);
    EXPECT_STREQ(text, "Earth, Paris");
    sky->Server.Longitude = -30 * kDegree;  // mid-Atlantic
    sky->Server.Latitude = 30 * kDegree;
    EXPECT_EQ(sky::BuildCenterCaption(text, sizeof text), 1);
    EXPECT_STREQ(text, "Earth, no known place");
    sky->Server.SurfaceFlag = 0;
    EXPECT_EQ(sky::BuildCenterCaption(text, sizeof text), 0);
    EXPECT_STREQ(text, "Earth, center");
    sky->Server.CentreType = 1;
    sky->Server.CentreObject = 14;
    sky::BuildCenterCaption(text, sizeof text);
    EXPECT_STREQ(text, "Io, moon of Jupiter");
    sky->Server.CentreObject = 46;
    sky::BuildCenterCaption(text, sizeof text);
    EXPECT_STREQ(text, "Charon, moon of Pluto");
    sky->Server.CentreType = 5;
    sky::BuildCenterCaption(text, sizeof text);
    EXPECT_STREQ(text, "Heliocentric");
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

void PrintTo(const ProjectionCase& c, std::ostream* out) { *out << c.golden; }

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
