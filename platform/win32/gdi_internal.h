// Records behind the GDI handles, shared by the GDI sources of the layer.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/gdi.h"

namespace win32::gdi {

enum Kind : uint32_t { kBitmap = 0x47420001, kPalette, kRegion, kPen, kBrush, kFont };

// ---- Regions: bands of rows, each with sorted disjoint [left, right) spans -----------------

struct Span {
    int left, right;
    bool operator==(const Span&) const = default;
};
struct Band {
    int top, bottom;
    std::vector<Span> spans;
};

class Region {
public:
    Region() = default;
    static Region FromRect(int left, int top, int right, int bottom);
    bool Empty() const { return bands_.empty(); }
    RECT Box() const;
    bool Contains(int x, int y) const;
    void Offset(int dx, int dy);
    // The spans of row y, or null when the row is empty.
    const std::vector<Span>* Row(int y) const;
    const std::vector<Band>& Bands() const { return bands_; }
    // Appends the spans of row y (rows must come in increasing order); merges equal rows.
    void AppendRow(int y, std::vector<Span>&& spans);
    int Complexity() const;  // NULLREGION, SIMPLEREGION, COMPLEXREGION
    bool operator==(const Region& other) const;

    static Region Combine(const Region& a, const Region& b, int mode);
    static Region Polygon(const POINT* points, int count, int fillMode);
    static Region Ellipse(int left, int top, int right, int bottom);

private:
    std::vector<Band> bands_;
    mutable size_t lastBand_ = 0;
};

struct RegionData : RegionObject {
    Region region;
    bool stock = false;
};

// ---- Bitmaps -----------------------------------------------------------------------------

enum class Format { Mono, Indexed4, Indexed8, Rgb555, Rgb565, Rgb24, Rgb32 };

uint64_t NextBitmapUid();

struct BitmapData : BitmapObject {
    uint64_t uid = NextBitmapUid();  // names the bitmap in conversion caches
    int width = 0, height = 0;
    Format format = Format::Mono;
    int bitsPerPixel = 1;
    int stride = 0;
    bool bottomUp = false;
    bool dib = false;
    // Indexed pixels of device bitmaps are system-palette indices.
    bool systemColours = false;
    uint8_t* bits = nullptr;
    std::vector<uint8_t> storage;
    std::array<RGBQUAD, 256> colours{};
    int colourCount = 0;
    uint32_t coloursVersion = 0;
    HDC selectedInto = nullptr;
    bool stock = false;

    uint8_t* Row(int y) const { return bits + static_cast<ptrdiff_t>(bottomUp ? height - 1 - y : y) * stride; }
    const RGBQUAD* Colours() const;  // the table that indexed pixels refer to
};

// A bitmap record made over caller memory (StretchDIBits), or owned memory.
bool DescribeDib(const BITMAPINFO* info, BitmapData& out);

uint32_t ReadPixel(const BitmapData& b, int x, int y);
void WritePixel(BitmapData& b, int x, int y, uint32_t value);
uint32_t PixelToRgb(const BitmapData& b, uint32_t pixel);  // 0x00RRGGBB
uint32_t RgbToPixel(const BitmapData& b, uint32_t rgb);
uint32_t PixelMask(const BitmapData& b);
int NearestIndex(const RGBQUAD* table, int count, uint32_t rgb);

// ---- Palettes ----------------------------------------------------------------------------

struct PaletteData : PaletteObject {
    std::vector<PALETTEENTRY> entries;
    std::vector<RGBQUAD> quads;  // the entries as a colour table, made when first needed
    std::vector<uint8_t> mapping;  // logical entry -> system entry once realised
    bool realised = false;
    bool stock = false;
};

struct SystemPalette {
    std::array<RGBQUAD, 256> colours{};
    uint32_t version = 1;
};
SystemPalette& System();

// ---- Pens, brushes, fonts ----------------------------------------------------------------

struct PenData : PenObject {
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
    bool stock = false;
};

struct BrushData : BrushObject {
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    bool stock = false;
};

struct Glyph {
    int advance = 0;
    int left = 0, top = 0;  // bitmap offset from the pen position, top above the baseline
    int width = 0, rows = 0;
    std::vector<uint8_t> coverage;  // 0 or 1 a pixel
    std::vector<uint64_t> inkBits;  // glyphs up to 64 wide: bit x of row y set where coverage is
};

struct FontFace;  // FreeType face, text.cpp

struct FontData : FontObject {
    LOGFONT logFont{};
    std::shared_ptr<FontFace> face;
    TEXTMETRIC metrics{};
    int underlinePosition = 0, underlineThickness = 1;  // pixels below the baseline
    bool symbol = false;
    bool stock = false;
    // The font realised at a scaling mapping's size, made when a context first draws with it.
    FontData* mapped = nullptr;
    double mappedScale = 0;
    const Glyph& GlyphOf(uint8_t code);
};

// ---- Device contexts ---------------------------------------------------------------------

enum class DcKind { Target, Memory, Info };

struct DcState {
    PenData* pen = nullptr;
    BrushData* brush = nullptr;
    FontData* font = nullptr;
    PaletteData* palette = nullptr;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    UINT textAlign = TA_LEFT | TA_TOP;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    POINT position{0, 0};
    POINT viewport{0, 0};
    // Logical units scale by viewportExtent / windowExtent in the isotropic and anisotropic modes.
    int mapMode = MM_TEXT;
    SIZE windowExtent{1, 1}, viewportExtent{1, 1};
    bool hasClip = false;
    Region clip;  // device coordinates
};

}  // namespace win32::gdi

namespace win32 {

namespace gdi {
struct PrinterJob;
}

struct DcRecord {
    gdi::DcKind kind = gdi::DcKind::Memory;
    gdi::BitmapData* bitmap = nullptr;  // the target: screen, selected bitmap
    gdi::BitmapData* defaultBitmap = nullptr;
    int originX = 0, originY = 0;  // device (0, 0) in bitmap coordinates
    bool hasVisible = false;
    gdi::Region visible;  // bitmap coordinates
    gdi::DcState state;
    std::vector<gdi::DcState> saved;
    gdi::PrinterJob* printer = nullptr;  // a printer's page and document
    // Effective clip in bitmap coordinates, rebuilt when stale.
    mutable bool clipStale = true;
    mutable gdi::Region effectiveClip;
};

}  // namespace win32

namespace win32::gdi {

bool LiveDc(HDC dc);
template <class T>
T* Cast(GdiObject* object, Kind kind);
BitmapData* AsBitmap(GdiObject* o);
PaletteData* AsPalette(GdiObject* o);
RegionData* AsRegion(GdiObject* o);
PenData* AsPen(GdiObject* o);
BrushData* AsBrush(GdiObject* o);
FontData* AsFont(GdiObject* o);
void Register(GdiObject* o);
void Unregister(GdiObject* o);

BitmapData& Screen();
const Region& Clip(HDC dc);  // bitmap coordinates
// Device pixel of a colour in the context's bitmap.
uint32_t ColourToPixel(HDC dc, COLORREF colour);
uint32_t ColourToRgb(HDC dc, COLORREF colour);

// Span filling in bitmap coordinates through the clip: pixel op by a binary raster mode.
void FillSpan(HDC dc, int y, int left, int right, uint32_t pixel, int rop2);
// The same for a caller that holds row y of the clip, in the context's bitmap.
void FillSpanInRow(BitmapData& b, const std::vector<Span>& clipRow, int y, int left, int right, uint32_t pixel,
                   int rop2);
// A region in bitmap coordinates, clipped.
void FillRegion(HDC dc, const Region& region, uint32_t pixel, int rop2);
uint32_t Rop2(int mode, uint32_t pen, uint32_t dest);
uint32_t Rop3(uint8_t code, uint32_t pattern, uint32_t source, uint32_t dest);

FontData* SystemFont();
void DestroyFont(FontData* font);

// A logical point scaled by the context's mapping, before its viewport and device origins.
POINT ScaleLogical(HDC dc, int64_t x, int64_t y);
// A logical extent so scaled, measured from a logical point (so that both ends round alike).
SIZE ScaleExtent(HDC dc, int x, int y, int width, int height);

// The printer context: its page, its caps, and its release with the context.
HDC CreatePrinterDC(const char* device);
int PrinterDeviceCaps(const PrinterJob& job, int index);
void FreePrinterJob(HDC dc);

}  // namespace win32::gdi
