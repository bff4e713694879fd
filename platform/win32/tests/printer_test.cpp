// The PDF printer: its page, its documents read back by poppler, and the isotropic mapping.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/pdf_pages.h"
#include "testing/temp_folder.h"

#include "platform/win32/gdi.h"

using namespace win32;

namespace {

// Owns the device context, so a test that leaves early through a failed ASSERT still releases it.
// The null check covers a printer that could not be created.
struct Printer {
    HDC dc = CreateDC("WINSPOOL", "PDF", nullptr, nullptr);
    ~Printer() {
        if (dc) DeleteDC(dc);
    }
};

// Pixels are three bytes each in rows without padding, and the pointer is to the first channel. In
// a page 249 pixels wide, (90, 90) starts at byte (90 * 249 + 90) * 3 = 67500. There is no range
// check, so the caller keeps x and y inside the image.
const uint8_t* PixelAt(const testing_png::Rgb& image, int x, int y) {
    return image.bytes.data() + (static_cast<size_t>(y) * image.width + x) * 3;
}

TEST(Printer, AnA4PageAt300Dots) {
    Printer printer;
    ASSERT_NE(printer.dc, nullptr);
    // A4 is 210 x 297 mm; at 300 dpi 2480.3 x 3507.9 pixels.
    EXPECT_EQ(GetDeviceCaps(printer.dc, HORZSIZE), 210);
    EXPECT_EQ(GetDeviceCaps(printer.dc, VERTSIZE), 297);
    EXPECT_EQ(GetDeviceCaps(printer.dc, HORZRES), 2480);
    EXPECT_EQ(GetDeviceCaps(printer.dc, VERTRES), 3508);
    EXPECT_EQ(GetDeviceCaps(printer.dc, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(printer.dc, LOGPIXELSY), 300);
    EXPECT_EQ(GetDeviceCaps(printer.dc, TECHNOLOGY), DT_RASPRINTER);
    // Only the device name differs from the call in Printer, so it is the name that gets this one
    // refused.
    EXPECT_EQ(CreateDC("WINSPOOL", "Laser", nullptr, nullptr), nullptr);
}

TEST(Printer, PagesReadBackByAnotherProgram) {
    testing_support::TempFolder folder;
    std::string file = folder / "chart.pdf";
    Printer printer;
    DOCINFO info{sizeof(DOCINFO), "Chart", file.c_str(), nullptr, 0};
    ASSERT_GT(StartDoc(printer.dc, &info), 0);
    ASSERT_GT(StartPage(printer.dc), 0);
    SelectObject(printer.dc, GetStockObject(BLACK_BRUSH));
    // Without a pen the filled area ends one unit earlier, so the right edge 1501 fills up to
    // 1500, which is 5 inches at 300 dpi, and 1201 up to 1200, which is 4 inches.
    SelectObject(printer.dc, GetStockObject(NULL_PEN));
    Rectangle(printer.dc, 300, 600, 1501, 1201);  // 1 to 5 inches across, 2 to 4 down
    ASSERT_GT(EndPage(printer.dc), 0);
    ASSERT_GT(StartPage(printer.dc), 0);  // a second page, blank again
    ASSERT_GT(EndPage(printer.dc), 0);
    ASSERT_GT(EndDoc(printer.dc), 0);
    EXPECT_EQ(std::string(LastPrintedFile()), file);

    // The file is read back after EndDoc has succeeded, when the document is complete.
    testing_support::PdfInfo pdf = testing_support::ReadPdfInfo(file);
    EXPECT_EQ(pdf.pages, 2);
    EXPECT_NEAR(pdf.widthPoints, 595.28, 0.5);  // A4 in points: 210 / 25.4 x 72
    EXPECT_NEAR(pdf.heightPoints, 841.89, 0.5);
    testing_png::Rgb page;
    // At 30 dpi one rendered pixel stands for ten printer pixels. The rectangle covers about 30 to
    // 150 across and 60 to 120 down, so column 160 lies just right of it.
    ASSERT_TRUE(testing_support::RenderPdfPage(file, 1, 30, folder / "page1", page));
    EXPECT_EQ(page.width, 249);  // pdftoppm rounds 248.03 up
    EXPECT_EQ(page.height, 351);
    EXPECT_LT(PixelAt(page, 90, 90)[0], 40);    // 3 inches across, 3 down: inside the rectangle
    EXPECT_GT(PixelAt(page, 20, 20)[0], 215);   // the paper
    EXPECT_GT(PixelAt(page, 160, 90)[0], 215);  // right of it
    ASSERT_TRUE(testing_support::RenderPdfPage(file, 2, 30, folder / "page2", page));
    // The same spot was dark on page 1, so white here shows that the drawing did not carry over to
    // the next page.
    EXPECT_GT(PixelAt(page, 90, 90)[0], 215);
}

TEST(Printer, AFileThatCannotBeWritten) {
    Printer printer;
    DOCINFO info{sizeof(DOCINFO), "Chart", "/nonexistent-folder/chart.pdf", nullptr, 0};
    // When the output cannot be opened no document is started, and the later page and end calls
    // have to fail as well instead of working on nothing.
    EXPECT_EQ(StartDoc(printer.dc, &info), SP_ERROR);
    EXPECT_EQ(StartPage(printer.dc), SP_ERROR);
    EXPECT_EQ(EndDoc(printer.dc), SP_ERROR);
}

// The abort procedure is a plain function without a user argument, so the test passes its answer
// in and gets the call count out through these globals.
BOOL g_abortAnswer = TRUE;
int g_abortCalls = 0;
BOOL AnswerAbort(HDC, int) {
    ++g_abortCalls;
    return g_abortAnswer;
}

TEST(Printer, TheAbortProcedureAndAnAbortedDocument) {
    testing_support::TempFolder folder;
    std::string file = folder / "aborted.pdf";
    Printer printer;
    DOCINFO info{sizeof(DOCINFO), "Chart", file.c_str(), nullptr, 0};
    ASSERT_GT(SetAbortProc(printer.dc, AnswerAbort), 0);
    ASSERT_GT(StartDoc(printer.dc, &info), 0);
    // Reset after StartDoc, so that the count checked below covers the two pages alone: one call
    // from each EndPage.
    g_abortCalls = 0;
    g_abortAnswer = TRUE;
    StartPage(printer.dc);
    EXPECT_GT(EndPage(printer.dc), 0);
    g_abortAnswer = FALSE;
    StartPage(printer.dc);
    EXPECT_EQ(EndPage(printer.dc), SP_APPABORT);
    EXPECT_EQ(g_abortCalls, 2);
    // The job still has to be ended after SP_APPABORT. No file may remain, although the first page
    // had gone through.
    EXPECT_GT(AbortDoc(printer.dc), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(Printer, DocumentsFolderWithoutAnOutputFile) {
    testing_support::TempFolder folder;
    // Names the folder for documents whose DOCINFO gives no output file. It stays set until EndDoc
    // has finished and is then removed so that later tests don't inherit it.
    setenv("KV3_DOCUMENTS_DIR", folder.path().c_str(), 1);
    Printer printer;
    DOCINFO info{sizeof(DOCINFO), "Sky chart", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(printer.dc, &info), 0);
    StartPage(printer.dc);
    EndPage(printer.dc);
    ASSERT_GT(EndDoc(printer.dc), 0);
    unsetenv("KV3_DOCUMENTS_DIR");
    std::string file = LastPrintedFile();
    // The space in the title becomes an underscore and a suffix follows the dash. Searching
    // backwards from position 0 can match just at the start, so the result 0 means the path has
    // this prefix.
    EXPECT_EQ(file.rfind(folder.path() + "/Sky_chart-", 0), 0u) << file;
    EXPECT_EQ(testing_support::ReadPdfInfo(file).pages, 1);
}

TEST(Mapping, IsotropicScalesBothAxesByTheSmallerRatio) {
    std::vector<uint32_t> pixels(64 * 64, 0xFFFFFF);
    BITMAPINFO bi{};
    // The negative height makes the bitmap top-down, so pixel (x, y) is at y * 64 + x in the bits.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 64, 64, WHITENESS);
    EXPECT_EQ(SetMapMode(dc, MM_ISOTROPIC), MM_TEXT);
    // The window extent is set before the viewport extent because isotropic mode adjusts the
    // viewport to the window's proportions.
    SetWindowExtEx(dc, 10, 10, nullptr);
    SetViewportExtEx(dc, 40, 20, nullptr);  // 4 across, 2 down: both axes take 2
    SetViewportOrgEx(dc, 3, 5, nullptr);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 1, 1, 6, 6);  // without a pen one unit smaller: logical 1..5, device 2..10
    PatBlt(dc, 10, 10, 2, 3, BLACKNESS);  // device 20..24 across, 20..26 down
    auto at = [&](int x, int y) { return static_cast<uint32_t*>(bits)[y * 64 + x] & 0xFFFFFF; };
    // With the origin at (3, 5) the rectangle's corner pixels are (5, 7) and (12, 14). The checks
    // sit on both sides of its edges, so a scale of 4 across or an edge off by one pixel would
    // show.
    EXPECT_EQ(at(3 + 2, 5 + 2), 0u);
    EXPECT_EQ(at(3 + 9, 5 + 9), 0u);
    EXPECT_EQ(at(3 + 10, 5 + 5), 0xFFFFFFu);
    EXPECT_EQ(at(3 + 1, 5 + 5), 0xFFFFFFu);
    EXPECT_EQ(at(3 + 23, 5 + 25), 0u);
    EXPECT_EQ(at(3 + 24, 5 + 25), 0xFFFFFFu);
    EXPECT_EQ(at(3 + 23, 5 + 26), 0xFFFFFFu);
    SetMapMode(dc, MM_TEXT);
    // The bitmap has to be out of the device context before it can be deleted.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace

namespace {

// Rows and columns of ink of "H" drawn at (10, 10) in a 20-pixel font, and the extent GDI
// reports, with the mapping scaled `scale` times.
struct Ink {
    // Counts of the bitmap rows and columns that hold at least one fully black pixel.
    int rows, columns;
    SIZE extent;
};
Ink InkOfH(int scale) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 200, -200, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 200, 200, WHITENESS);
    // A negative height asks for the character height without the internal leading. At scale 3 the
    // 20 logical units become 60 device pixels, which still fit the 200-pixel bitmap.
    HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, PROOF_QUALITY, 0, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 100, 100, nullptr);
    SetViewportExtEx(dc, 100 * scale, 100 * scale, nullptr);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 5, 5, "H", 1);
    Ink ink{0, 0, {}};
    GetTextExtentPoint32(dc, "HHHH", 4, &ink.extent);
    auto* p = static_cast<uint32_t*>(bits);
    for (int y = 0; y < 200; ++y) {
        bool any = false;
        // Just pure black counts as ink, so grey pixels from smoothed edges add no rows or
        // columns.
        for (int x = 0; x < 200; ++x) any = any || (p[y * 200 + x] & 0xFFFFFF) == 0;
        ink.rows += any;
    }
    for (int x = 0; x < 200; ++x) {
        bool any = false;
        for (int y = 0; y < 200; ++y) any = any || (p[y * 200 + x] & 0xFFFFFF) == 0;
        ink.columns += any;
    }
    // The font and the bitmap are taken out of the context before they are deleted; deleting a
    // selected object could fail and leak it.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return ink;
}

// A font's height counts in logical units: three times the scale, three times the letter, and
// the same extent in logical units.
TEST(Mapping, FontsAreRealisedAtTheMappedSize) {
    Ink plain = InkOfH(1), scaled = InkOfH(3);
    // Guards the ratios below: if nothing were drawn, both counts would be 0 and the comparison
    // would pass.
    ASSERT_GT(plain.rows, 10);
    // The tolerance is 3 because one pixel of rounding in the plain letter counts three times
    // after scaling.
    EXPECT_NEAR(scaled.rows, 3 * plain.rows, 3);
    EXPECT_NEAR(scaled.columns, 3 * plain.columns, 3);
    EXPECT_NEAR(scaled.extent.cx, plain.extent.cx, 2);
    EXPECT_NEAR(scaled.extent.cy, plain.extent.cy, 1);
}

}  // namespace
