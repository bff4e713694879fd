// The print job: the current view, an information panel and a legend laid out on one virtual
// sheet and cut into printer pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sky/engine/engine.h"
#include "platform/win32/user.h"

namespace sky {

extern uint32_t PrintCancelled;
extern HWND ProgressBox;
extern int32_t PrintScalePercent;  // 100: the page's own size
extern uint16_t PrinterSetting;    // 0xFFFF: a missing device context is not reported
extern uint32_t PrintViaRaster;    // draw the sky into the raster and copy it onto the page
extern uint8_t PaperGrey;

struct PrintPage {
    HDC Dc;
    int32_t WidthPixels, HeightPixels;  // printable, less 50 pixels each side
    double WidthMm, HeightMm;           // printable, times PrintScale squared
    double Scale;
    uint16_t Setting;
    double PixelsPerMmX, PixelsPerMmY;
    int16_t CellX, CellY;  // the text cell in panel units
    int32_t PanelExtent;
    int16_t TwoColumnLegend;
    int32_t PagesAcross, PagesDown;
    int16_t Columns[6];
    int16_t DottedOffset;
    HFONT TitleFont, BodyFont;
};

struct PrintPart {
    int32_t X, Y;                    // on the virtual sheet, page pixels
    int32_t Width, Height;           // the part's own units
    int32_t FittedWidth, FittedHeight;  // page pixels before PrintScale
    int32_t WidthMm, HeightMm;
    int32_t MaxWidthMm, MaxHeightMm;
    int32_t FirstColumn, LastColumn, FirstRow, LastRow;
};

struct PrintLayout {
    PrintPart Parts[3];  // the sky, the information panel, the legend
};

// Told of every text the progress box shows (control 1000 or 1001); null in the library's own
// use.
extern void (*ProgressShown)(int control, const char* text);

extern PrintPage* CurrentPrintPage;
extern PrintLayout* CurrentPrintLayout;

// 0 after printing; non-zero when cancelled or the document could not be started. Owns the
// context and deletes it.
int PrintSky(HDC dc);
void SetupPrintPage(HDC dc, PrintPage* page);
void SetupPrintLayout(const PrintPage* page, PrintLayout* layout);
int FitPart(const PrintPage* page, int32_t width, int32_t height, PrintPart* part, int32_t maxWidthMm,
            int32_t maxHeightMm);
// Steps 4 and 5 of the job: the parts on the sheet, the page counts and each part's pages.
void LayOutSheet(PrintPage* page, PrintLayout* layout);
void SetPrintProgress(uint16_t key);
void SetPrintProgressText(const char* text);
void ShowPrintPage(int32_t column, int32_t row);
int PrintRaster(HDC dc, const BITMAPINFO* header, const void* pixels);

// The information panel's boxes: a title, rows of a label and a value.
struct InfoRow {
    const char* Label;
    char Value[64];
};
struct InfoBox {
    const char* Title;
    int16_t Count;
    InfoRow Rows[5];
};
constexpr int kInfoBoxes = 7;
int BuildInfoBoxes(InfoBox boxes[kInfoBoxes]);
void DrawInfoPage(HDC dc, int32_t column, int32_t row);
void DrawLegendPage(HDC dc, int32_t column, int32_t row);
// The caption of the centre object; 1 when the observer stands on a surface.
uint16_t BuildCenterCaption(char* text, size_t size);

}  // namespace sky
