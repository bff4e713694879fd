// GDI half of the Win32-shaped layer: the screen surface, device contexts, bitmaps and DIB
// sections, palettes, regions, pens, brushes, fonts, text, lines, shapes and blits.
// Everything draws into memory; a display backend shows the screen surface.
#pragma once

#include "platform/export.h"
#include "platform/win32/types.h"

namespace win32 {

// ---- Handles -----------------------------------------------------------------------------

// Every GDI object starts with this header; the records behind the handles are the layer's
// own. A handle of one kind converts to HGDIOBJ, and back with a cast, as in Win32.
struct GdiObject {
    uint32_t kind;
};
struct BitmapObject : GdiObject {};
struct PaletteObject : GdiObject {};
struct RegionObject : GdiObject {};
struct PenObject : GdiObject {};
struct BrushObject : GdiObject {};
struct FontObject : GdiObject {};
struct DcRecord;

using HGDIOBJ = GdiObject*;
using HBITMAP = BitmapObject*;
using HPALETTE = PaletteObject*;
using HRGN = RegionObject*;
using HPEN = PenObject*;
using HBRUSH = BrushObject*;
using HFONT = FontObject*;
using HDC = DcRecord*;

using COLORREF = DWORD;

// ---- Basic records -----------------------------------------------------------------------

struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};
struct RECT {
    LONG left, top, right, bottom;
};

inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
// The nearest entry of the selected palette.
inline constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000 | RGB(r, g, b); }
inline constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000 | i; }
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // positive: bottom-up rows
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// With BI_BITFIELDS the three colour masks take the first three colour slots.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    void* dshSection;
    DWORD dsOffset;
};

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};
constexpr BYTE PC_RESERVED = 0x01;
constexpr BYTE PC_EXPLICIT = 0x02;
constexpr BYTE PC_NOCOLLAPSE = 0x04;

struct LOGPALETTE {
    WORD palVersion;  // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

constexpr int LF_FACESIZE = 32;
struct LOGFONT {
    LONG lfHeight;  // negative: character height; positive: cell height
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    uintptr_t lbHatch;
};

// ---- Screen surface ----------------------------------------------------------------------

// The one display surface: 16-bit 5-6-5 by default, 8-bit palette indices with
// KV3_DISPLAY_BPP=8. Rows are top-down. It exists from the first use, 640 x 480.
struct ScreenSurface {
    int width, height;
    int bitsPerPixel;  // 8 or 16
    int pitch;         // bytes from one row to the next
    void* pixels;
};
KV_API ScreenSurface GetScreenSurface();
// Re-creates the surface (black); bitsPerPixel 0 keeps the current depth. Device contexts of
// the screen stay valid.
KV_API BOOL SetScreenMode(int width, int height, int bitsPerPixel);
// Tests: the depth the display driver reports (0: the surface's own), as an old 16-colour
// driver would report 4 while the surface stays as it is.
KV_API void SetReportedScreenDepth(int bitsPerPixel);
// The system palette for an 8-bit screen (its colours for a 16-bit one are unused).
KV_API void GetScreenPalette(RGBQUAD out[256]);
// Top-down 0x00RRGGBB pixels of the whole screen, width x height.
KV_API void ReadScreenRgb(uint32_t* out);
// The screen as a bitmap handle, for the window layer's device contexts.
KV_API HBITMAP GetScreenBitmap();
// A device context drawing onto `target` (a bitmap, normally the screen), whose device
// point (0, 0) lies at (originX, originY) of the bitmap, limited to `visible` (bitmap
// coordinates, copied; null: the whole bitmap). The window layer makes window DCs with it.
KV_API HDC CreateTargetDC(HBITMAP target, int originX, int originY, HRGN visible);
KV_API BOOL SetTargetDCPlacement(HDC dc, int originX, int originY, HRGN visible);

// ---- PNG ---------------------------------------------------------------------------------

// 8-bit RGB PNG files.
KV_API BOOL WriteScreenPng(const char* linuxPath);
KV_API BOOL WriteBitmapPng(HBITMAP bitmap, const char* linuxPath);
// The bitmap selected into the context (the screen for screen and window contexts).
KV_API BOOL WriteDCPng(HDC dc, const char* linuxPath);
// Top-down 0x00RRGGBB pixels, `stride` pixels a row.
KV_API BOOL WriteRgbPng(const char* linuxPath, int width, int height, const uint32_t* pixels, int stride);

// ---- Device contexts ---------------------------------------------------------------------

KV_API HDC CreateCompatibleDC(HDC dc);  // a memory context holding a 1 x 1 mono bitmap
// "DISPLAY", and the driver "WINSPOOL" with the device "PDF": a printer of A4 pages at 300 dpi
// whose documents become PDF files (see Printing below).
KV_API HDC CreateDC(const char* driver, const char* device, const char* output, const void* mode);
KV_API HDC CreateIC(const char* driver, const char* device, const char* output, const void* mode);
KV_API BOOL DeleteDC(HDC dc);
// A new context on the whole screen, to be deleted with DeleteDC; the window layer makes
// the contexts of real windows.
KV_API HDC GetScreenDC();
KV_API int SaveDC(HDC dc);
KV_API BOOL RestoreDC(HDC dc, int saved);
// Drawing is immediate; a flush shows the screen as it is now on a real display (the display
// installs the hook), so that a drawing loop such as a transition is seen step by step.
KV_API BOOL GdiFlush();
KV_API void SetGdiFlushHook(void (*hook)());

constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_STRETCHDIB = 0x2000;
KV_API int GetDeviceCaps(HDC dc, int index);

KV_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // not for regions of a clip: SelectClipRgn
KV_API BOOL DeleteObject(HGDIOBJ object);
KV_API HGDIOBJ GetCurrentObject(HDC dc, UINT kind);
constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_DC = 3;
constexpr UINT OBJ_PAL = 5;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;
constexpr UINT OBJ_REGION = 8;
constexpr UINT OBJ_MEMDC = 10;
KV_API DWORD GetObjectType(HGDIOBJ object);
// BITMAP or DIBSECTION for bitmaps, a WORD entry count for palettes, LOGPEN, LOGBRUSH,
// LOGFONT. Returns the bytes written, 0 on failure.
KV_API int GetObject(HGDIOBJ object, int size, void* out);

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_PALETTE = 15;
KV_API HGDIOBJ GetStockObject(int index);

// Mapping modes: MM_TEXT one logical unit a device pixel; MM_ISOTROPIC scales both axes by the
// smaller of viewport extent / window extent; MM_ANISOTROPIC each axis by its own ratio.
constexpr int MM_TEXT = 1;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;
KV_API int SetMapMode(HDC dc, int mode);  // the previous mode, 0 for a bad one
KV_API BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
KV_API BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);

// Viewport origin: logical point (0, 0) lands on device point (x, y).
KV_API BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
KV_API BOOL GetViewportOrgEx(HDC dc, POINT* out);

KV_API COLORREF SetTextColor(HDC dc, COLORREF colour);
KV_API COLORREF GetTextColor(HDC dc);
KV_API COLORREF SetBkColor(HDC dc, COLORREF colour);
KV_API COLORREF GetBkColor(HDC dc);
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
KV_API int SetBkMode(HDC dc, int mode);
KV_API int GetBkMode(HDC dc);

constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;
KV_API int SetROP2(HDC dc, int mode);  // the previous mode, 0 for a bad one
KV_API int GetROP2(HDC dc);

// ---- Palettes ----------------------------------------------------------------------------

KV_API HPALETTE CreatePalette(const LOGPALETTE* palette);
KV_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Maps the selected palette's entries into the system palette of an 8-bit screen; the
// number of system entries that changed.
KV_API UINT RealizePalette(HDC dc);
KV_API UINT GetPaletteEntries(HPALETTE palette, UINT first, UINT count, PALETTEENTRY* out);
KV_API UINT SetPaletteEntries(HPALETTE palette, UINT first, UINT count, const PALETTEENTRY* in);
// 0 unless the screen is a palette device.
KV_API UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, PALETTEENTRY* out);
KV_API UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);

// ---- Bitmaps -----------------------------------------------------------------------------

// Rows of `bits` (or zeros) are padded to 16 bits; 1 bit per pixel (mono) or the screen's.
KV_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// The format of the context's bitmap: the screen's for screen contexts, mono for a memory
// context that holds its default bitmap. Pixels start black.
KV_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 1, 4, 8 (with colour tables), 16 (5-5-5, or BI_BITFIELDS 5-5-5 / 5-6-5), 24 and 32 bits.
KV_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                void* section, DWORD offset);
// The colour table of the 8-bit (or smaller) DIB section selected into the context.
KV_API UINT SetDIBColorTable(HDC dc, UINT first, UINT count, const RGBQUAD* colours);
KV_API UINT GetDIBColorTable(HDC dc, UINT first, UINT count, RGBQUAD* out);
KV_API COLORREF GetPixel(HDC dc, int x, int y);
KV_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);

// Raster operations of three operands (pattern, source, destination).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Between formats: colour to mono gives 1 (white) where the source equals the source
// context's background colour; mono to colour gives the destination's text colour for 0
// and its background colour for 1.
KV_API BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop);
KV_API BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                       int sourceY, int sourceWidth, int sourceHeight, DWORD rop);
KV_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// Nearest-pixel scaling. For a bottom-up DIB the source point counts from its bottom row.
// Returns the number of rows copied, 0 on failure.
KV_API int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info,
                         UINT usage, DWORD rop);
// Rows `startScan` to `startScan + lines` of a DIB (counted from its bottom row when it is
// bottom-up), copied 1:1; the source point counts as in StretchDIBits. Returns `lines`.
KV_API int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
                             UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
constexpr DWORD CBM_INIT = 4;
// A device bitmap compatible with the context, its pixels from the DIB with CBM_INIT.
KV_API HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage);
KV_API int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                     UINT usage);
// Rows of the bitmap in the format `info` describes (16 bits with BI_BITFIELDS masks, 24 or
// 32; 8 bits only from an 8-bit bitmap, whose colour table is written after the header).
// With null bits only the header is filled in. Returns the rows copied, 0 on failure.
KV_API int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
KV_API int SetStretchBltMode(HDC dc, int mode);

// ---- Regions (device coordinates) --------------------------------------------------------

constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

KV_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
// Tests: every new region fails, as when memory is short.
KV_API void SetRegionsFailForTest(bool fail);
KV_API HRGN CreateRectRgnIndirect(const RECT* rect);
// A pixel belongs to a polygon or ellipse when its centre lies inside.
KV_API HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
KV_API HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
KV_API HRGN CreateEllipticRgnIndirect(const RECT* rect);
KV_API int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
KV_API BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
KV_API int OffsetRgn(HRGN region, int dx, int dy);
KV_API BOOL PtInRegion(HRGN region, int x, int y);
KV_API BOOL RectInRegion(HRGN region, const RECT* rect);
KV_API BOOL EqualRgn(HRGN a, HRGN b);
KV_API int GetRgnBox(HRGN region, RECT* out);
// Fill and paint take the region in logical coordinates, like the other drawing calls.
KV_API BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
KV_API BOOL PaintRgn(HDC dc, HRGN region);  // current brush and drawing mode
KV_API BOOL InvertRgn(HDC dc, HRGN region);
// A border `width` x `height` pixels thick along the inside of the region's edge.
KV_API BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
// The clip region is copied; null removes it.
KV_API int SelectClipRgn(HDC dc, HRGN region);
KV_API int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
KV_API int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// 1 with a copy of the clip region in `out`, 0 without a clip region.
KV_API int GetClipRgn(HDC dc, HRGN out);
KV_API int GetClipBox(HDC dc, RECT* out);  // logical coordinates

// ---- Pens, brushes, lines, shapes --------------------------------------------------------

constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
KV_API HPEN CreatePen(int style, int width, COLORREF colour);
KV_API HPEN CreatePenIndirect(const LOGPEN* pen);
KV_API HBRUSH CreateSolidBrush(COLORREF colour);
KV_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

KV_API BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
KV_API BOOL GetCurrentPositionEx(HDC dc, POINT* out);
// The end point is not drawn.
KV_API BOOL LineTo(HDC dc, int x, int y);
KV_API BOOL Polyline(HDC dc, const POINT* points, int count);
KV_API int SetPolyFillMode(HDC dc, int mode);
KV_API BOOL Polygon(HDC dc, const POINT* points, int count);
// Outline with the pen inside the rectangle, interior with the brush.
KV_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
KV_API BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
KV_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
KV_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
KV_API BOOL InvertRect(HDC dc, const RECT* rect);
// A dotted frame of inverted pixels (every other pixel of the border): drawn twice, it leaves the
// pixels as they were.
KV_API BOOL DrawFocusRect(HDC dc, const RECT* rect);

// ---- Fonts and text (Windows character set) ----------------------------------------------

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE TMPF_FIXED_PITCH = 0x01;  // set for proportional fonts, as in Windows
constexpr BYTE TMPF_TRUETYPE = 0x04;

// "Arial", "MS Sans Serif", "Helvetica" and "System" use Liberation Sans, "Symbol" the
// URW symbol font; other faces fall back to Liberation Sans. Null when the font files are
// missing (a message on standard error says which).
KV_API HFONT CreateFont(int height, int width, int escapement, int orientation, int weight,
                        DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                        DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                        DWORD pitchAndFamily, const char* face);
KV_API HFONT CreateFontIndirect(const LOGFONT* font);
// Tests: font files that cannot be opened, as on a machine without the fonts installed; new
// fonts then fail (the stock fonts still answer, without glyphs).
KV_API void SetFontFilesMissingForTest(bool missing);
KV_API BOOL GetTextMetrics(HDC dc, TEXTMETRIC* out);
KV_API BOOL GetCharWidth(HDC dc, UINT first, UINT last, int* out);
KV_API BOOL GetCharWidth32(HDC dc, UINT first, UINT last, int* out);
KV_API BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* out);
KV_API BOOL GetTextExtentPoint(HDC dc, const char* text, int count, SIZE* out);
KV_API int GetTextFace(HDC dc, int size, char* out);

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_UPDATECP = 1;
KV_API UINT SetTextAlign(HDC dc, UINT align);
KV_API UINT GetTextAlign(HDC dc);
KV_API BOOL TextOut(HDC dc, int x, int y, const char* text, int count);

// ---- Printing ----------------------------------------------------------------------------

// Each page is drawn into a white page bitmap and added to the document's PDF file at the
// page's physical size by EndPage. EndDoc closes the file and, when `lpstat -d` names a
// default printer, hands it to lp.
struct DOCINFO {
    int cbSize;
    const char* lpszDocName;
    const char* lpszOutput;  // the PDF file (Linux path); null: the user's documents folder
    const char* lpszDatatype;
    DWORD fwType;
};
using ABORTPROC = BOOL (*)(HDC dc, int error);
constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;
// A job number above 0, SP_ERROR when the file cannot be written.
KV_API int StartDoc(HDC dc, const DOCINFO* info);
KV_API int StartPage(HDC dc);
// Calls the abort procedure once; SP_APPABORT when it says stop (the page is still added).
KV_API int EndPage(HDC dc);
KV_API int EndDoc(HDC dc);
// Ends the document without keeping its file.
KV_API int AbortDoc(HDC dc);
KV_API int SetAbortProc(HDC dc, ABORTPROC procedure);
// Tests: the file that the last document of any printer context went to.
KV_API const char* LastPrintedFile();

}  // namespace win32
