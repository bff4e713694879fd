// The print job: lays the sky, the information panel and the legend out on one virtual sheet,
// cuts it into printer pages and draws each page, with a progress box that can cancel.
#include "sky/engine/print_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/engine/mercator.h"
#include "sky/engine/polar.h"
#include "sky/engine/star_layer.h"

namespace sky {

// Prints the current sky view over one or more pages. PrintSky opens the progress box, measures
// the page, fits the sky and the chosen panels onto a sheet, then draws on each page the parts
// that touch it, shifting the origin so that the page shows its own piece. PrintCancelled is the
// shared stop flag: the dialog procedure sets it, and the abort procedure, page loops, raster
// bands and layer hook poll it. The page and layout pointers and the layer hooks are set for the
// job and restored or cleared at its end.
uint32_t PrintCancelled = 0;
HWND ProgressBox = nullptr;
// 100 is normal size; 200 doubles both sides, so the sheet can spread over more pages.
int32_t PrintScalePercent = 100;
uint16_t PrinterSetting = 0;
// When nonzero, the sky is drawn into the memory DC and copied to the page as a bitmap rather than
// drawn on the printer directly.
uint32_t PrintViaRaster = 0;
uint8_t PaperGrey = 255;
PrintPage* CurrentPrintPage = nullptr;
PrintLayout* CurrentPrintLayout = nullptr;
// Optional observer, told of each progress text just before the box shows it.
void (*ProgressShown)(int control, const char* text) = nullptr;

namespace {

constexpr int kProgressDialog = 2100;
constexpr int kStepText = 1000, kPageText = 1001;
constexpr int32_t kMargin = 50;  // page pixels on each side
// The height of one raster strip; progress and cancellation are handled between strips.
constexpr int32_t kBandLines = 10;

HMODULE Module() { return ModuleHandle ? ModuleHandle : GetModuleHandle("VESTRA32"); }

int CancelledNow() { return PrintCancelled != 0; }

void ShowText(int id, const char* text) {
    if (!ProgressBox) return;
    if (ProgressShown) ProgressShown(id, text);
    SetDlgItemText(ProgressBox, id, text);
    // Repaints at once, since the print loop may be busy for long stretches without handling paint
    // messages.
    UpdateWindow(ProgressBox);
}

// The isotropic mapping of a part onto the page (column, row), its origin the part's corner.
void MapPart(HDC dc, const PrintPage& page, const PrintPart& part, int32_t column, int32_t row) {
    // The mode has to come first, because extents have no effect in fixed modes, and an isotropic
    // mapping needs the window extent before the viewport extent.
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, part.Width, part.Height, nullptr);
    SetViewportExtEx(dc, static_cast<int>(part.FittedWidth * page.Scale), static_cast<int>(part.FittedHeight * page.Scale),
                     nullptr);
    // Each further column moves the origin one page to the left: with pages 2000 pixels wide, a
    // part at X = 0 starts at -1950 on column 2, which brings its second piece into view.
    SetViewportOrgEx(dc, part.X + kMargin - (column - 1) * page.WidthPixels,
                     part.Y + kMargin - (row - 1) * page.HeightPixels, nullptr);
}

bool Touches(const PrintPart& part, int32_t column, int32_t row) {
    return column >= part.FirstColumn && column <= part.LastColumn && row >= part.FirstRow && row <= part.LastRow;
}

// Draws in the part's own units, so MapPart's mapping must still be in force. The empty brush
// leaves the picture inside untouched.
void FramePart(HDC dc, const PrintPart& part) {
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, 0, 0, part.Width, part.Height);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void PrintSkyPart(HDC dc, const PrintPage& page, const PrintPart& part, int32_t column, int32_t row) {
    MapPart(dc, page, part, column, row);
    RECT paper{1, 1, static_cast<LONG>(RasterContext.Width), static_cast<LONG>(RasterContext.Height) - 1};
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // Option 1 prints dark on white paper, otherwise light on black. The line grey, paper grey and
    // background index change together so that the layers contrast with the paper.
    if (PrintOptions & 1) {
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        Rectangle(dc, paper.left, paper.top, paper.right, paper.bottom);
        SelectObject(dc, oldBrush);
        PrintGrey = 0;
        PaperGrey = 255;
        BackgroundIndex = 255;
    } else {
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        Rectangle(dc, paper.left, paper.top, paper.right, paper.bottom);
        SelectObject(dc, oldBrush);
        PrintGrey = 255;
        PaperGrey = 0;
        BackgroundIndex = 0;
    }
    SelectObject(dc, oldPen);
    // The clip is given in the part's units and so follows MapPart; it is lifted again before
    // returning.
    IntersectClipRect(dc, 0, 0, part.Width, part.Height);
    // Run after each BeginFrame, so the drawing goes to the intended device whatever BeginFrame
    // left in PrinterDC.
    auto chooseDevice = [dc]() { RasterContext.PrinterDC = PrintViaRaster ? RasterContext.MemoryDC : dc; };
    BeginFrame();
    chooseDevice();
    FillRasterIndex(BackgroundIndex);
    BeginFrame();
    chooseDevice();
    switch (Sky->View.Projection) {
        case 1:
        case 2: DrawHorizonEquatorialView(CentreRAFix, CentreDecFix); break;
        case 3: DrawMercatorView(CentreRAFix, CentreDecFix); break;
        case 4: DrawPolarView(CentreRAFix, CentreDecFix); break;
        default: break;
    }
    if (PrintViaRaster && RasterContext.Header && RasterContext.Bits) {
        // GDI may batch its drawing, so it is flushed before the bitmap's bits are read directly.
        GdiFlush();
        PrintRaster(dc, RasterContext.Header, RasterContext.Bits);
    }
    // The caller deletes dc later, so the shared context must not keep it.
    RasterContext.PrinterDC = nullptr;
    FramePart(dc, part);
    SelectClipRgn(dc, nullptr);
}

// Dotted lines 50 units inside the inner edges of a page of a sheet of several.
void DrawCutLines(HDC dc, const PrintPage& page, int32_t column, int32_t row) {
    // Works in device pixels, undoing the mapping left by the parts. Only edges shared with a
    // neighbouring page get a line: the middle page of three across gets left and right.
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    int32_t left = kMargin, top = kMargin, right = page.WidthPixels + kMargin, bottom = page.HeightPixels + kMargin;
    auto dotted = [dc](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        // One pixel on, three off: the pen of a 1-pixel dotted line.
        for (int32_t x = x0, y = y0; x <= x1 && y <= y1; x += (x1 > x0) * 4, y += (y1 > y0) * 4) {
            SetPixel(dc, x, y, RGB(0, 0, 0));
            // A line of zero length advances in neither direction and would otherwise loop for
            // ever.
            if (x1 == x0 && y1 == y0) break;
        }
    };
    if (column > 1) dotted(left, top, left, bottom);
    if (column < page.PagesAcross) dotted(right, top, right, bottom);
    if (row > 1) dotted(left, top, right, top);
    if (row < page.PagesDown) dotted(left, bottom, right, bottom);
}

}  // namespace

void SetPrintProgressText(const char* text) { ShowText(kStepText, text); }

void SetPrintProgress(uint16_t key) {
    if (!ProgressBox) return;
    const char* text = StrTableGet(&SkyStrings, key);
    // A key without a string blanks the text instead of leaving the previous step on show.
    ShowText(kStepText, text ? text : "");
}

void ShowPrintPage(int32_t column, int32_t row) {
    if (!ProgressBox || !CurrentPrintPage) return;
    const PrintPage& p = *CurrentPrintPage;
    char text[48];
    // Pages count along the rows: column 2 of row 3 on a sheet four across is 2 + 2 * 4 = 10.
    std::snprintf(text, sizeof text, "%d from %d", column + (row - 1) * p.PagesAcross, p.PagesAcross * p.PagesDown);
    ShowText(kPageText, text);
}

void SetupPrintPage(HDC dc, PrintPage* page) {
    double s = PrintScalePercent / 100.0;
    page->Dc = dc;
    page->Scale = s;
    page->Setting = PrinterSetting;
    // The square of s cancels out later. A panel limit of 200 * s mm, divided by s * s here and
    // multiplied by s in MapPart, comes to 200 mm on paper at any scale up to 200 percent.
    page->WidthMm = GetDeviceCaps(dc, HORZSIZE) * s * s;
    page->HeightMm = GetDeviceCaps(dc, VERTSIZE) * s * s;
    page->WidthPixels = GetDeviceCaps(dc, HORZRES);
    page->HeightPixels = GetDeviceCaps(dc, VERTRES);
    // Taken before the margins come off, while pixels and millimetres still describe the same
    // width. It stays 0 at a scale of 0, which makes FitPart refuse.
    page->PixelsPerMmX = page->WidthMm > 0 ? page->WidthPixels / page->WidthMm : 0;
    page->PixelsPerMmY = page->HeightMm > 0 ? page->HeightPixels / page->HeightMm : 0;
    // Removes the margins' share from the millimetres: 100 of 2000 pixels leaves 95 percent. It
    // needs the full pixel width, so it precedes the subtraction below.
    if (page->WidthPixels > 0) page->WidthMm *= 1.0 - 100.0 / page->WidthPixels;
    if (page->HeightPixels > 0) page->HeightMm *= 1.0 - 100.0 / page->HeightPixels;
    page->WidthPixels -= 2 * kMargin;
    page->HeightPixels -= 2 * kMargin;
    // Differs from the body font only in being underlined. PrintSky deletes both fonts when the
    // job ends.
    page->TitleFont = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 1, 0, 0, 0, 0, PROOF_QUALITY, 0, "Arial");
    page->BodyFont = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, PROOF_QUALITY, 0, "Arial");
    page->CellX = 6;
    page->CellY = 20;
    page->PanelExtent = 0;
    const int16_t columns[6] = {4, 18, 28, 5, 2, 6};
    std::memcpy(page->Columns, columns, sizeof columns);
    page->DottedOffset = 10;
}

// Part 0 is the sky, part 1 the information panel and part 2 the legend. Positions and the sky's
// page range wait for LayOutSheet.
void SetupPrintLayout(const PrintPage* page, PrintLayout* layout) {
    *layout = {};
    PrintPart& sky = layout->Parts[0];
    sky.Width = ScreenWidth;
    sky.Height = ScreenHeight;
    // Option 2 prints just the raster's area, unless the raster is more than 200 pixels smaller
    // both ways: a 1000 by 700 raster on a 1280 by 1024 screen keeps the screen size.
    if ((PrintOptions & 2) && !(ScreenWidth - RasterWidth > 200 && ScreenHeight - RasterHeight > 200)) {
        sky.Width = RasterWidth;
        sky.Height = RasterHeight;
    }
    sky.FittedWidth = RasterWidth;
    sky.FittedHeight = RasterHeight;
    // Panel sizes in character cells: 130 by 11 cells of 6 by 20 make 780 by 220 units.
    const int32_t cells[2][2] = {{130, 11}, {130, 12}};
    for (int i = 1; i <= 2; ++i) {
        PrintPart& panel = layout->Parts[i];
        panel.Width = cells[i - 1][0] * page->CellX;
        panel.Height = cells[i - 1][1] * page->CellY;
        panel.MaxWidthMm = std::min(static_cast<int32_t>(200 * page->Scale), 400);
        panel.MaxHeightMm = std::min(static_cast<int32_t>(60 * page->Scale), 120);
        panel.FirstColumn = panel.LastColumn = panel.FirstRow = panel.LastRow = 1;
    }
}

// Scales the part to the given box with its proportions kept, then shrinks it to the millimetre
// limits. Returns 0 and changes nothing when a size is unusable.
int FitPart(const PrintPage* page, int32_t width, int32_t height, PrintPart* part, int32_t maxWidthMm,
            int32_t maxHeightMm) {
    // A page without a physical size (a scale of 0) has no millimetres to fit into.
    if (part->Width <= 0 || part->Height <= 0 || page->PixelsPerMmX <= 0 || page->PixelsPerMmY <= 0) return 0;
    part->FittedWidth = width;
    part->FittedHeight = static_cast<int32_t>(static_cast<int64_t>(part->Height) * width / part->Width);
    // An 800 by 600 part in a 2000 by 1200 box first becomes 2000 by 1500, is too tall, and ends
    // as 1600 by 1200.
    if (part->FittedHeight > height) {
        part->FittedHeight = height;
        part->FittedWidth = static_cast<int32_t>(static_cast<int64_t>(part->Width) * height / part->Height);
    }
    part->WidthMm = static_cast<int32_t>(part->FittedWidth / page->PixelsPerMmX);
    part->HeightMm = static_cast<int32_t>(part->FittedHeight / page->PixelsPerMmY);
    // Two zero limits mean no limit, which is how the sky is fitted.
    if (maxWidthMm != 0 || maxHeightMm != 0) {
        if (part->WidthMm > maxWidthMm && part->WidthMm > 0) {
            // Both sides shrink by the same ratio before WidthMm is overwritten, as the old value
            // is the divisor: 1000 pixels at 250 mm with a limit of 200 become 800.
            part->FittedWidth = static_cast<int32_t>(static_cast<int64_t>(part->FittedWidth) * maxWidthMm / part->WidthMm);
            part->FittedHeight = static_cast<int32_t>(static_cast<int64_t>(part->FittedHeight) * maxWidthMm / part->WidthMm);
            part->WidthMm = maxWidthMm;
            part->HeightMm = static_cast<int32_t>(part->FittedHeight / page->PixelsPerMmY);
        }
        if (part->HeightMm > maxHeightMm && part->HeightMm > 0) {
            part->FittedWidth = static_cast<int32_t>(static_cast<int64_t>(part->FittedWidth) * maxHeightMm / part->HeightMm);
            part->FittedHeight = static_cast<int32_t>(static_cast<int64_t>(part->FittedHeight) * maxHeightMm / part->HeightMm);
            part->HeightMm = maxHeightMm;
            part->WidthMm = static_cast<int32_t>(part->FittedWidth / page->PixelsPerMmX);
        }
    }
    return 1;
}

// Fitted sizes are for a scale of 1, while positions and page ranges are in scaled pixels, hence
// the factor s below.
void LayOutSheet(PrintPage* page, PrintLayout* layout) {
    const double s = page->Scale;
    const bool info = PrintOptions & 4, legend = PrintOptions & 8;
    PrintPart& sky = layout->Parts[0];
    PrintPart& infoPart = layout->Parts[1];
    PrintPart& legendPart = layout->Parts[2];
    // The chosen panels reserve their height and a 10-pixel gap first; the sky gets what remains.
    int32_t freeHeight = page->HeightPixels;
    for (int i = 1; i <= 2; ++i) {
        if (!(i == 1 ? info : legend)) continue;
        PrintPart& panel = layout->Parts[i];
        FitPart(page, page->WidthPixels, freeHeight, &panel, panel.MaxWidthMm, panel.MaxHeightMm);
        freeHeight -= panel.FittedHeight + 10;
    }
    FitPart(page, page->WidthPixels, std::max(freeHeight, 1), &sky, 0, 0);
    sky.X = sky.Y = 0;
    infoPart.X = legendPart.X = 0;
    // A sky 900 pixels high at 200 percent puts the next part at (900 + 10) * 2 = 1820.
    infoPart.Y = sky.Y + static_cast<int32_t>((sky.FittedHeight + 10) * s);
    // Without the information panel the legend moves up into its place.
    legendPart.Y = info ? infoPart.Y + static_cast<int32_t>((infoPart.FittedHeight + 10) * s) : infoPart.Y;

    int32_t widest = sky.FittedWidth, bottom = sky.Y + static_cast<int32_t>(sky.FittedHeight * s);
    for (int i = 1; i <= 2; ++i) {
        if (!(i == 1 ? info : legend)) continue;
        const PrintPart& panel = layout->Parts[i];
        widest = std::max(widest, panel.FittedWidth);
        bottom = std::max(bottom, panel.Y + static_cast<int32_t>(panel.FittedHeight * s));
    }
    // Adding 0.9999 rounds up without opening a new page for an exact fit: 1.0 stays 1 and 1.2
    // becomes 2.
    page->PagesAcross = std::max(1, static_cast<int32_t>(widest * s / page->WidthPixels + 0.9999));
    page->PagesDown = std::max(1, static_cast<int32_t>(static_cast<double>(bottom) / page->HeightPixels + 0.9999));
    for (PrintPart& part : layout->Parts) {
        int32_t w = std::max(1, static_cast<int32_t>(part.FittedWidth * s));
        int32_t h = std::max(1, static_cast<int32_t>(part.FittedHeight * s));
        part.FirstColumn = part.X / page->WidthPixels + 1;
        // The last pixel is at X + w - 1, so a part exactly one page wide stays in column 1.
        // Panels not chosen get ranges too, but PrintSky checks the options before drawing them.
        part.LastColumn = (part.X + w - 1) / page->WidthPixels + 1;
        part.FirstRow = part.Y / page->HeightPixels + 1;
        part.LastRow = (part.Y + h - 1) / page->HeightPixels + 1;
    }
}

// Copies the bitmap to dc in strips and returns the last StretchDIBits result, or 0 if cancelled
// before the first strip.
int PrintRaster(HDC dc, const BITMAPINFO* header, const void* pixels) {
    const BITMAPINFOHEADER& h = header->bmiHeader;
    const int32_t width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const int32_t bytes = (h.biBitCount == 16 ? 2 : 1);
    // Copies a full 256-colour table whatever the bit depth, so the caller's header must have that
    // much behind it.
    const size_t headerBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
    // No row padding is added, so a row's bytes must already be a multiple of four, as DIB rows
    // require.
    const size_t rowBytes = static_cast<size_t>(width) * bytes;
    HGLOBAL block = SkyGlobalAlloc(GMEM_MOVEABLE, headerBytes + kBandLines * rowBytes);
    if (!block) {
        // Without memory for a strip the whole picture goes out in one call, with no progress or
        // cancellation on the way.
        return StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, pixels, header, DIB_RGB_COLORS, SRCCOPY);
    }
    auto* band = static_cast<uint8_t*>(GlobalLock(block));
    std::memcpy(band, header, headerBytes);
    auto* bandHeader = reinterpret_cast<BITMAPINFO*>(band);
    bandHeader->bmiHeader.biHeight = kBandLines;
    uint8_t* bandPixels = band + headerBytes;
    const auto* rows = static_cast<const uint8_t*>(pixels);
    int result = 0;
    // The raster is bottom-up: the last lines in memory are the top of the picture.
    for (int32_t done = 0; done < height && !CancelledNow();) {
        int32_t lines = std::min(kBandLines, height - done);
        char percent[16];
        std::snprintf(percent, sizeof percent, "%2d%%", 100 - (height - done) * 100 / height);
        SetPrintProgressText(percent);
        // For a height of 400 the first strip starts at row 390 in memory, the next at 380, so the
        // page fills from the top down.
        const uint8_t* from = rows + static_cast<size_t>(height - done - lines) * rowBytes;
        std::memcpy(bandPixels, from, static_cast<size_t>(lines) * rowBytes);
        // The final strip may be shorter than ten lines, and the header has to say so.
        bandHeader->bmiHeader.biHeight = lines;
        result = StretchDIBits(dc, 0, done, width, lines, 0, 0, width, lines, bandPixels, bandHeader, DIB_RGB_COLORS,
                               SRCCOPY);
        if (result == 0) break;
        done += lines;
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return result;
}

// Takes ownership of dc and deletes it at the end. Returns 1 when the document could not start or
// was cancelled, and 0 when it finished or dc was null.
int PrintSky(HDC dc) {
    if (!dc) {
        if (PrinterSetting != 0xFFFF) MessageBox(SavedWindow, "Cannot create printer DC", "Printing", MB_ICONEXCLAMATION);
        return 0;
    }
    DOCINFO info{sizeof(DOCINFO), "QUINTARA: Printing", nullptr, nullptr, 0};
    PrintCancelled = 0;
    HWND host = SavedWindow;
    ProgressBox = CreateDialogParam(Module(), MAKEINTRESOURCE(kProgressDialog), host, PrinterDlgProc, 0);
    // Disabling the main window makes the progress box act as modal while messages keep being
    // handled.
    if (ProgressBox && host) EnableWindow(host, FALSE);
    void (*savedProgress)(uint16_t) = Layers.SetPrintProgress;
    int (*savedCancelled)() = Layers.PrintCancelled;
    Layers.SetPrintProgress = SetPrintProgress;
    Layers.PrintCancelled = CancelledNow;
    SetPrintProgress(7200);
    SetAbortProc(dc, AbortProc);

    auto* page = new PrintPage{};
    auto* layout = new PrintLayout{};
    CurrentPrintPage = page;
    CurrentPrintLayout = layout;
    SetupPrintPage(dc, page);
    SetupPrintLayout(page, layout);
    LayOutSheet(page, layout);

    bool started = StartDoc(dc, &info) > 0;
    if (!started) {
        MessageBeep(0);
    } else {
        // Set only once the document has started, since the drawing code turns to printer output
        // on this flag.
        PrintingActive = 1;
        // Cancelling stops further pages, but the page in hand is still closed with EndPage and
        // the document with EndDoc.
        for (int32_t row = 1; row <= page->PagesDown && !PrintCancelled; ++row) {
            for (int32_t column = 1; column <= page->PagesAcross && !PrintCancelled; ++column) {
                StartPage(dc);
                ShowPrintPage(column, row);
                if (Touches(layout->Parts[0], column, row)) PrintSkyPart(dc, *page, layout->Parts[0], column, row);
                if ((PrintOptions & 4) && Touches(layout->Parts[1], column, row)) DrawInfoPage(dc, column, row);
                if ((PrintOptions & 8) && Touches(layout->Parts[2], column, row)) DrawLegendPage(dc, column, row);
                if (page->PagesAcross > 1 || page->PagesDown > 1) DrawCutLines(dc, *page, column, row);
                // Parts leave their own mapping behind, so the DC goes back to plain pixels before
                // the page ends.
                SetMapMode(dc, MM_TEXT);
                SetViewportOrgEx(dc, 0, 0, nullptr);
                EndPage(dc);
            }
        }
        EndDoc(dc);
    }
    DeleteDC(dc);
    // Enabled before the box is destroyed, so that activation can return to this window rather
    // than pass to another program.
    if (host) EnableWindow(host, TRUE);
    // On cancellation the dialog procedure has already destroyed the box.
    if (!PrintCancelled && ProgressBox) DestroyWindow(ProgressBox);
    ProgressBox = nullptr;
    DeleteObject(page->TitleFont);
    DeleteObject(page->BodyFont);
    delete layout;
    delete page;
    CurrentPrintPage = nullptr;
    CurrentPrintLayout = nullptr;
    PrintingActive = 0;
    Layers.SetPrintProgress = savedProgress;
    Layers.PrintCancelled = savedCancelled;
    // PrintSkyPart changed the background index for paper, so the screen's choice is made again
    // before the view is redrawn.
    ChooseBackgroundIndex();
    if (started) RenderSkyFrame(host, 1);
    return !started || PrintCancelled ? 1 : 0;
}

}  // namespace sky

using namespace sky;

// Keeps the progress box responsive during printing. A dispatched message can set PrintCancelled,
// which ends the loop and returns 0 to stop the job.
BOOL AbortProc(HDC, int) {
    MSG msg;
    while (!PrintCancelled && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (ProgressBox && IsDialogMessage(ProgressBox, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return !PrintCancelled;
}

intptr_t PrinterDlgProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        // Only the button cancels.
        EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_GRAYED);
        SetFocus(GetDlgItem(dialog, 1));
        return 1;
    }
    // Any command counts as cancel, without a look at its identifier.
    if (message == WM_COMMAND) {
        PrintCancelled = 1;
        if (SavedWindow) EnableWindow(SavedWindow, TRUE);
        // ProgressBox is still null while the dialog is being created, hence the fallback.
        // Clearing it afterwards stops later progress texts and a second destruction by PrintSky.
        DestroyWindow(ProgressBox ? ProgressBox : dialog);
        ProgressBox = nullptr;
        return 1;
    }
    return 0;
}
