// GDI objects and device contexts: the handle registry, stock objects, the screen surface,
// palettes, pens, brushes, selection, clipping and colour mapping.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include <strings.h>

#include "platform/win32/gdi_internal.h"

namespace win32::gdi {

namespace {

// Holds the address of each registered GDI object; a handle is that address, and it counts as
// valid just while it is in this set. The set is created on first use and never destroyed, so
// objects made or deleted during static initialisation or at exit still find it.
std::unordered_set<const void*>& Live() {
    static auto* live = new std::unordered_set<const void*>;
    return *live;
}

// Device contexts have their own set because a DcRecord is not looked up through Live(). Besides
// checking handles, the set lets SetScreenMode mark every context's clip stale and lets Forget
// reach every context that may hold a deleted object.
std::unordered_set<DcRecord*>& Dcs() {
    static auto* dcs = new std::unordered_set<DcRecord*>;
    return *dcs;
}

// The twenty static colours of a palette display: ten at each end.
constexpr BYTE kStatic[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// Maps the static colour number 0-19 to its system palette slot: 0-9 stay where they are and 10-19
// go to 246-255, so 10 gives 246 and 19 gives 255. Slots 10-245 between them are left for
// RealizePalette to hand out.
int StaticSlot(int i) { return i < 10 ? i : 236 + i; }

}  // namespace

// Numbers start at 1 and are not reused, so a cache keyed by them cannot take a new bitmap for a
// deleted one that had the same address.
uint64_t NextBitmapUid() {
    static uint64_t next = 0;
    return ++next;
}

void Register(GdiObject* o) { Live().insert(o); }
void Unregister(GdiObject* o) { Live().erase(o); }
// Contexts are found by address alone, so dc is not dereferenced until it is known to be in the
// set. The public functions call this before touching the record.
bool LiveDc(HDC dc) { return dc && Dcs().count(dc); }

// Turns a handle into its record, or null for a null, unregistered or deleted handle or one of
// another kind. Callers use the null result both as validation and as a type test, as SelectObject
// does when it tries one kind after another.
template <class T>
T* Cast(GdiObject* object, Kind kind) {
    // The order matters: the registry lookup uses only the address, and kind is read after it
    // succeeds, so a handle to freed memory is rejected without being read.
    if (!object || !Live().count(object) || object->kind != kind) return nullptr;
    return static_cast<T*>(object);
}
BitmapData* AsBitmap(GdiObject* o) { return Cast<BitmapData>(o, kBitmap); }
PaletteData* AsPalette(GdiObject* o) { return Cast<PaletteData>(o, kPalette); }
RegionData* AsRegion(GdiObject* o) { return Cast<RegionData>(o, kRegion); }
PenData* AsPen(GdiObject* o) { return Cast<PenData>(o, kPen); }
BrushData* AsBrush(GdiObject* o) { return Cast<BrushData>(o, kBrush); }
FontData* AsFont(GdiObject* o) { return Cast<FontData>(o, kFont); }

// Builds the palette once, with the static colours at both ends and black in slots 10-245. The
// record has no other copy: bitmaps with systemColours read it directly through Colours(), so a
// change here changes how their existing pixels look.
SystemPalette& System() {
    static SystemPalette* palette = [] {
        auto* p = new SystemPalette;
        for (int i = 0; i < 20; ++i)
            p->colours[StaticSlot(i)] = {kStatic[i][2], kStatic[i][1], kStatic[i][0], 0};
        return p;
    }();
    return *palette;
}

// System-palette bitmaps ignore their own colours array, so their pixels follow each realisation
// without being rewritten.
const RGBQUAD* BitmapData::Colours() const { return systemColours ? System().colours.data() : colours.data(); }

namespace {

// What the display driver claims when it is not what the surface is: set by a test, or by
// KV3_DISPLAY_BPP naming a depth below 8 (a driver the program must refuse).
int g_reportedDepth = [] {
    const char* bpp = std::getenv("KV3_DISPLAY_BPP");
    int depth = bpp ? std::atoi(bpp) : 0;
    return depth > 0 && depth < 8 ? depth : 0;
}();

// Only the value 8 selects a palette surface; a missing or different value gives 16 bits. A value
// of 4, for example, leaves the surface at 16 bits while g_reportedDepth makes GetDeviceCaps claim
// 4.
int DisplayDepth() {
    const char* bpp = std::getenv("KV3_DISPLAY_BPP");
    return bpp && std::atoi(bpp) == 8 ? 8 : 16;
}

// Needs width, height and bitsPerPixel to be set first. Rows are padded to a multiple of four
// bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so the stride is 12. The old
// pixels are discarded and the new ones are zero.
void Allocate(BitmapData& b) {
    b.stride = ((b.width * b.bitsPerPixel + 31) / 32) * 4;
    b.storage.assign(static_cast<size_t>(b.stride) * b.height, 0);
    // assign may move the storage, so bits has to be taken again after it; pointers kept from
    // before the call are stale.
    b.bits = b.storage.data();
}

// Changes the surface in place, so the address of the screen record, its handle and the contexts
// drawing on it stay valid while format, size and pixels change together. Depths other than 8
// become 16-bit 5-6-5.
void ShapeScreen(BitmapData& s, int width, int height, int depth) {
    s.width = width;
    s.height = height;
    s.bitsPerPixel = depth == 8 ? 8 : 16;
    s.format = depth == 8 ? Format::Indexed8 : Format::Rgb565;
    s.systemColours = depth == 8;
    s.colourCount = depth == 8 ? 256 : 0;
    Allocate(s);
}

}  // namespace

// The one screen record is made on first use and kept for the life of the program. Being stock, it
// can be neither selected into a memory context nor deleted, and being registered, its handle
// passes AsBitmap in CreateTargetDC.
BitmapData& Screen() {
    static BitmapData* screen = [] {
        auto* s = new BitmapData;
        s->kind = kBitmap;
        s->stock = true;
        ShapeScreen(*s, 640, 480, DisplayDepth());
        Register(s);
        return s;
    }();
    return *screen;
}

// Compares squared distances over the three channels, which keep the order of true distances
// without a root. The first of several equal entries wins because the test is strict, and an exact
// match ends the search. A count of zero returns 0, so the caller has to make sure that entry 0
// means something.
int NearestIndex(const RGBQUAD* table, int count, uint32_t rgb) {
    int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < count; ++i) {
        int dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

// Shifting a 32-bit value by 32 is undefined in C++, so that depth is handled apart. For 16 bits
// the result is 0xFFFF.
uint32_t PixelMask(const BitmapData& b) {
    return b.bitsPerPixel >= 32 ? 0xFFFFFFFFu : (1u << b.bitsPerPixel) - 1;
}

uint32_t PixelToRgb(const BitmapData& b, uint32_t p) {
    // Copies the top bits of a five-bit channel into the low ones so that the full range is
    // reached: 31 becomes 248 | 7 = 255 and 0 stays 0, where a plain shift would stop at 248. The
    // six-bit green below does the same with its top two bits.
    auto widen5 = [](uint32_t v) { return (v << 3) | (v >> 2); };
    switch (b.format) {
        case Format::Mono:
        case Format::Indexed4:
        case Format::Indexed8: {
            // The mask keeps the index inside the 256-entry table whatever the caller passes.
            const RGBQUAD& q = b.Colours()[p & 255];
            return (static_cast<uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
        }
        case Format::Rgb555:
            return (widen5((p >> 10) & 31) << 16) | (widen5((p >> 5) & 31) << 8) | widen5(p & 31);
        case Format::Rgb565: {
            uint32_t g = (p >> 5) & 63;
            return (widen5((p >> 11) & 31) << 16) | (((g << 2) | (g >> 4)) << 8) | widen5(p & 31);
        }
        default:
            return p & 0xFFFFFF;
    }
}

uint32_t RgbToPixel(const BitmapData& b, uint32_t rgb) {
    uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, bl = rgb & 255;
    switch (b.format) {
        case Format::Mono:
            // With a two-entry colour table the nearer entry decides, so a mono bitmap with
            // unusual colours still maps well. Without one the channel sum is compared with half
            // of the range: grey 128 gives 384 and becomes 1, grey 127 gives 381 and becomes 0.
            if (b.colourCount == 2) return NearestIndex(b.Colours(), 2, rgb);
            return r + g + bl >= 384 ? 1 : 0;
        case Format::Indexed4:
        case Format::Indexed8:
            // A bitmap with no recorded colours is searched with a count of 1, which gives index
            // 0.
            return NearestIndex(b.Colours(), b.colourCount ? b.colourCount : 1, rgb);
        // The low bits of each channel are dropped rather than rounded. A colour that PixelToRgb
        // widened comes back as the same pixel, because widening leaves the original bits on top.
        case Format::Rgb555: return ((r >> 3) << 10) | ((g >> 3) << 5) | (bl >> 3);
        case Format::Rgb565: return ((r >> 3) << 11) | ((g >> 2) << 5) | (bl >> 3);
        default: return rgb;
    }
}

// Does no bounds check: x and y must lie inside the bitmap, which the drawing code gets by cutting
// spans with the clip first. Row() hides whether rows are stored top-down or bottom-up.
uint32_t ReadPixel(const BitmapData& b, int x, int y) {
    const uint8_t* row = b.Row(y);
    switch (b.bitsPerPixel) {
        // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted right by
        // 7 - 2 = 5. With four bits a pixel, even x takes the high half of the byte.
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
        case 8: return row[x];
        case 16: return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
        case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
        default: {
            uint32_t v;
            std::memcpy(&v, row + 4 * x, 4);
            // The top byte of a 32-bit pixel carries no colour and is masked off, so comparisons
            // and raster operations see just 0x00RRGGBB.
            return v & 0xFFFFFF;
        }
    }
}

// The counterpart of ReadPixel, with the same unchecked coordinates. Below eight bits a pixel
// shares its byte with neighbours, so the byte is read, changed in part and written back.
void WritePixel(BitmapData& b, int x, int y, uint32_t v) {
    uint8_t* row = b.Row(y);
    switch (b.bitsPerPixel) {
        case 1: {
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            row[x >> 3] = static_cast<uint8_t>((v & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
            break;
        }
        case 4: {
            int shift = (x & 1) ? 0 : 4;
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15 << shift)) | ((v & 15) << shift));
            break;
        }
        case 8: row[x] = static_cast<uint8_t>(v); break;
        case 16:
            row[2 * x] = static_cast<uint8_t>(v);
            row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            break;
        case 24:
            row[3 * x] = static_cast<uint8_t>(v);
            row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
            break;
        default: {
            // The unused top byte is written as zero, so what it held before is lost.
            uint32_t w = v & 0xFFFFFF;
            std::memcpy(row + 4 * x, &w, 4);
        }
    }
}

// The binary raster modes run from 1 to 16 in such an order that mode - 1 is a truth table, one
// bit for each combination of pen and destination. R2_COPYPEN is 13, so t = 12 sets the two terms
// that have p and the result is p; R2_XORPEN is 7, so t = 6 leaves the two terms where p and d
// differ.
uint32_t Rop2(int mode, uint32_t p, uint32_t d) {
    uint32_t t = static_cast<uint32_t>(mode - 1);
    uint32_t out = 0;
    if (t & 1) out |= ~p & ~d;
    if (t & 2) out |= ~p & d;
    if (t & 4) out |= p & ~d;
    if (t & 8) out |= p & d;
    return out;
}

// Each bit of code answers for one combination of pattern, source and destination, whose values
// are bits 2, 1 and 0 of i. For the code 0xCC, bits 2, 3, 6 and 7 are set, exactly those where i
// has the source bit, so the result is s. As in Rop2, the inverted terms set bits above the
// pixel's depth, which the caller has to mask.
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(code & (1 << i))) continue;
        out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return out;
}

// Rebuilds the clip lazily as bitmap bounds, cut by the visible region, cut by the selected clip.
// Code that changes one of these inputs must set clipStale, or drawing goes on with the old
// region. The reference points into the context and its content changes at the next rebuild.
const Region& Clip(HDC dc) {
    if (dc->clipStale) {
        BitmapData* b = dc->bitmap;
        // A context without a bitmap gets an empty rectangle, so nothing can be drawn through it.
        Region r = Region::FromRect(0, 0, b ? b->width : 0, b ? b->height : 0);
        if (dc->hasVisible) r = Region::Combine(r, dc->visible, RGN_AND);
        if (dc->state.hasClip) {
            // The selected clip is kept in device coordinates, so a copy is shifted and the state
            // stays untouched. With originX 100, a clip over columns 0-50 becomes 100-150 in the
            // bitmap. This is also why moving a context needs just a stale flag.
            Region clip = dc->state.clip;
            clip.Offset(dc->originX, dc->originY);
            r = Region::Combine(r, clip, RGN_AND);
        }
        dc->effectiveClip = std::move(r);
        dc->clipStale = false;
    }
    return dc->effectiveClip;
}

uint32_t ColourToRgb(HDC dc, COLORREF c) {
    PaletteData* pal = dc->state.palette;
    // A high byte of 1 marks a palette index, held in the low 16 bits. An index past the end of
    // the palette gives black; with no palette selected the value is read as plain RGB.
    if ((c & 0xFF000000) == 0x01000000 && pal) {
        size_t i = c & 0xFFFF;
        if (i < pal->entries.size()) {
            const PALETTEENTRY& e = pal->entries[i];
            return (static_cast<uint32_t>(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue;
        }
        return 0;
    }
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

uint32_t ColourToPixel(HDC dc, COLORREF c) {
    BitmapData* b = dc->bitmap;
    if (!b) return 0;
    PaletteData* pal = dc->state.palette;
    // On a device bitmap of a palette display, a palette colour goes through the selected
    // palette's realisation.
    if (b->systemColours && pal && (c & 0x03000000)) {
        size_t index;
        if ((c & 0xFF000000) == 0x01000000) {
            index = c & 0xFFFF;
        } else {
            // The colour table is rebuilt when its size differs from that of the entries. A change
            // of colours alone would go unnoticed here, which is why SetPaletteEntries clears the
            // table.
            if (pal->quads.size() != pal->entries.size()) {
                pal->quads.resize(pal->entries.size());
                for (size_t i = 0; i < pal->quads.size(); ++i)
                    pal->quads[i] = {pal->entries[i].peBlue, pal->entries[i].peGreen, pal->entries[i].peRed, 0};
            }
            index = pal->quads.empty() ? 0 : NearestIndex(pal->quads.data(), static_cast<int>(pal->quads.size()), ColourToRgb(dc, c & 0xFFFFFF));
        }
        // Once realised, an entry already has a system slot, and that slot is the pixel value.
        // This keeps animated or duplicate colours on their own slots, where a search by colour
        // could pick another one. An unrealised palette falls through to the nearest system
        // colour.
        if (pal->realised && index < pal->mapping.size()) return pal->mapping[index];
        if (index < pal->entries.size()) {
            const PALETTEENTRY& e = pal->entries[index];
            return RgbToPixel(*b, (static_cast<uint32_t>(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue);
        }
    }
    return RgbToPixel(*b, ColourToRgb(dc, c));
}

// Cuts the span against each clip span in turn, so the row passed in must belong to y and lie
// inside the bitmap. Copying a solid pixel at 8 or 16 bits is done in bulk; other depths and modes
// go pixel by pixel through read, combine and write.
void FillSpanInRow(BitmapData& b, const std::vector<Span>& clipRow, int y, int left, int right, uint32_t pixel,
                   int rop2) {
    if (rop2 == R2_NOP) return;
    uint32_t mask = PixelMask(b);
    for (const Span& s : clipRow) {
        int l = std::max(left, s.left), r = std::min(right, s.right);
        if (l >= r) continue;
        if (rop2 == R2_COPYPEN && b.bitsPerPixel == 16) {
            uint16_t* p = reinterpret_cast<uint16_t*>(b.Row(y)) + l;
            std::fill(p, p + (r - l), static_cast<uint16_t>(pixel));
        } else if (rop2 == R2_COPYPEN && b.bitsPerPixel == 8) {
            std::memset(b.Row(y) + l, static_cast<int>(pixel), static_cast<size_t>(r - l));
        } else {
            // The complements in Rop2 also set bits above the pixel's depth: inverting an 8-bit
            // 0x0F gives 0xFFFFFFF0, and the mask brings it back to 0xF0.
            for (int x = l; x < r; ++x) WritePixel(b, x, y, Rop2(rop2, pixel, ReadPixel(b, x, y)) & mask);
        }
    }
}

// Row() returns null for a row that the clip leaves empty, including rows outside the bitmap, so
// callers may pass any y.
void FillSpan(HDC dc, int y, int left, int right, uint32_t pixel, int rop2) {
    BitmapData* b = dc->bitmap;
    if (!b || rop2 == R2_NOP) return;
    const std::vector<Span>* row = Clip(dc).Row(y);
    if (!row) return;
    FillSpanInRow(*b, *row, y, left, right, pixel, rop2);
}

void FillRegion(HDC dc, const Region& region, uint32_t pixel, int rop2) {
    for (const Band& band : region.Bands())
        for (int y = band.top; y < band.bottom; ++y)
            for (const Span& s : band.spans) FillSpan(dc, y, s.left, s.right, pixel, rop2);
}

}  // namespace win32::gdi

namespace win32 {

using namespace gdi;

namespace {

// The index must be WHITE_PEN, BLACK_PEN or NULL_PEN, since it is used as an array offset without
// a check; GetStockObject tests the range first. Each pen is made once, so the same index gives
// the same handle every time.
PenData* StockPen(int index) {
    static PenData* pens[3] = {};
    PenData*& p = pens[index - WHITE_PEN];
    if (!p) {
        p = new PenData;
        p->kind = kPen;
        p->stock = true;
        p->style = index == NULL_PEN ? PS_NULL : PS_SOLID;
        p->colour = index == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0);
        Register(p);
    }
    return p;
}

BrushData* StockBrush(int index) {
    static BrushData* brushes[6] = {};
    static const BYTE grey[5] = {255, 192, 128, 64, 0};
    BrushData*& b = brushes[index];
    if (!b) {
        b = new BrushData;
        b->kind = kBrush;
        b->stock = true;
        b->style = index == NULL_BRUSH ? BS_NULL : BS_SOLID;
        // The five solid brushes run from white down to black in index order, so index 2 has level
        // 128. The null brush lies past the end of the table and keeps the default colour.
        if (index < NULL_BRUSH) b->colour = RGB(grey[index], grey[index], grey[index]);
        Register(b);
    }
    return b;
}

// Its entries are the static colours, whose system slots do not change, so it can be marked
// realised from the start: entry 10 maps to slot 246. A new context can therefore use palette
// colours without calling RealizePalette.
PaletteData* DefaultPalette() {
    static PaletteData* p = [] {
        auto* d = new PaletteData;
        d->kind = kPalette;
        d->stock = true;
        for (int i = 0; i < 20; ++i) d->entries.push_back({kStatic[i][0], kStatic[i][1], kStatic[i][2], 0});
        for (int i = 0; i < 20; ++i) d->mapping.push_back(static_cast<uint8_t>(StaticSlot(i)));
        d->realised = true;
        Register(d);
        return d;
    }();
    return p;
}

// Makes the one-pixel mono bitmap that a new memory context starts with; entry 0 stays black and
// entry 1 is white. Each context owns its own, since a bitmap can be selected into just one
// context at a time, and DeleteDC frees it.
BitmapData* NewDefaultBitmap() {
    auto* b = new BitmapData;
    b->kind = kBitmap;
    b->width = b->height = 1;
    b->format = Format::Mono;
    b->bitsPerPixel = 1;
    b->colourCount = 2;
    b->colours[1] = {255, 255, 255, 0};
    Allocate(*b);
    Register(b);
    return b;
}

DcState DefaultState() {
    DcState s;
    s.pen = StockPen(BLACK_PEN);
    s.brush = StockBrush(WHITE_BRUSH);
    s.font = SystemFont();
    s.palette = DefaultPalette();
    return s;
}

// The caller owns the new context and releases it with DeleteDC. The clip starts out stale, so a
// caller may still set origin, visible region or bitmap before the first drawing.
HDC NewDc(DcKind kind, BitmapData* target) {
    auto* dc = new DcRecord;
    dc->kind = kind;
    dc->bitmap = target;
    dc->state = DefaultState();
    Dcs().insert(dc);
    return dc;
}

}  // namespace

// The pointer and the layout are a snapshot: SetScreenMode reallocates the pixels, after which
// this has to be called again.
ScreenSurface GetScreenSurface() {
    BitmapData& s = Screen();
    return {s.width, s.height, s.bitsPerPixel, s.stride, s.bits};
}

// Affects just what GetDeviceCaps reports for BITSPIXEL; the surface keeps its depth. Zero goes
// back to reporting the real one.
void SetReportedScreenDepth(int bitsPerPixel) { g_reportedDepth = bitsPerPixel; }

// A depth of 0 keeps the current one. The picture is cleared even when size and depth do not
// change, and every context's clip is marked stale because the bitmap bounds it was built from may
// be gone.
BOOL SetScreenMode(int width, int height, int bitsPerPixel) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return FALSE;
    if (bitsPerPixel != 0 && bitsPerPixel != 8 && bitsPerPixel != 16) return FALSE;
    BitmapData& s = Screen();
    ShapeScreen(s, width, height, bitsPerPixel ? bitsPerPixel : s.bitsPerPixel);
    for (DcRecord* dc : Dcs()) dc->clipStale = true;
    return TRUE;
}

void GetScreenPalette(RGBQUAD out[256]) { std::copy(System().colours.begin(), System().colours.end(), out); }

// out needs room for width * height values, written top row first with no padding between rows.
void ReadScreenRgb(uint32_t* out) {
    BitmapData& s = Screen();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) out[static_cast<size_t>(y) * s.width + x] = PixelToRgb(s, ReadPixel(s, x, y));
}

HBITMAP GetScreenBitmap() { return &Screen(); }

HDC CreateTargetDC(HBITMAP target, int originX, int originY, HRGN visible) {
    BitmapData* b = AsBitmap(target);
    if (!b) return nullptr;
    HDC dc = NewDc(DcKind::Target, b);
    SetTargetDCPlacement(dc, originX, originY, visible);
    return dc;
}

// The visible region is copied, so the caller keeps its handle and may delete it, but later
// changes to it need another call here. A null or invalid handle means that only the bitmap's
// bounds limit the drawing.
BOOL SetTargetDCPlacement(HDC dc, int originX, int originY, HRGN visible) {
    if (!LiveDc(dc) || dc->kind != DcKind::Target) return FALSE;
    dc->originX = originX;
    dc->originY = originY;
    RegionData* v = AsRegion(visible);
    dc->hasVisible = v != nullptr;
    dc->visible = v ? v->region : Region();
    dc->clipStale = true;
    return TRUE;
}

HDC GetScreenDC() { return NewDc(DcKind::Target, &Screen()); }

// The context passed in is not used: the result starts with a mono bitmap whatever the screen's
// depth, and gets colour when a colour bitmap is selected into it.
HDC CreateCompatibleDC(HDC) {
    HDC dc = NewDc(DcKind::Memory, nullptr);
    dc->defaultBitmap = NewDefaultBitmap();
    dc->bitmap = dc->defaultBitmap;
    dc->bitmap->selectedInto = dc;
    return dc;
}

HDC CreateDC(const char* driver, const char* device, const char*, const void*) {
    if (driver && strcasecmp(driver, "WINSPOOL") == 0) return CreatePrinterDC(device);
    if (!driver || strcasecmp(driver, "DISPLAY") != 0) return nullptr;
    return GetScreenDC();
}

// An information context has no bitmap, so its clip is empty and ColourToPixel gives 0; it serves
// for queries such as GetDeviceCaps.
HDC CreateIC(const char* driver, const char*, const char*, const void*) {
    if (!driver || strcasecmp(driver, "DISPLAY") != 0) return nullptr;
    return NewDc(DcKind::Info, nullptr);
}

BOOL DeleteDC(HDC dc) {
    if (!LiveDc(dc)) return FALSE;
    if (dc->printer) FreePrinterJob(dc);
    // A bitmap the program selected is not freed here, just released, so that it can be deleted or
    // selected elsewhere afterwards. Without this its selectedInto would name a dead context and
    // DeleteObject would refuse it for good.
    if (dc->bitmap && dc->bitmap->selectedInto == dc) dc->bitmap->selectedInto = nullptr;
    if (dc->defaultBitmap) {
        Unregister(dc->defaultBitmap);
        delete dc->defaultBitmap;
    }
    Dcs().erase(dc);
    delete dc;
    return TRUE;
}

// Returns the new depth of the stack, counted from 1, which is the number RestoreDC takes. The
// selected bitmap is not part of DcState and so is neither saved nor restored.
int SaveDC(HDC dc) {
    if (!LiveDc(dc)) return 0;
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
    if (!LiveDc(dc)) return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // A negative number counts back from the latest save: with 3 levels, -1 gives 3 and -3 gives
    // 1. Restoring level 2 of 3 takes saved[1] and then drops levels 2 and 3, so a level can be
    // restored once.
    if (saved < 0) saved = n + 1 + saved;
    if (saved < 1 || saved > n) return FALSE;
    dc->state = dc->saved[saved - 1];
    dc->saved.resize(saved - 1);
    // Objects deleted meanwhile fall back to the stock ones.
    if (!AsPen(dc->state.pen)) dc->state.pen = StockPen(BLACK_PEN);
    if (!AsBrush(dc->state.brush)) dc->state.brush = StockBrush(WHITE_BRUSH);
    if (!AsFont(dc->state.font)) dc->state.font = SystemFont();
    if (!AsPalette(dc->state.palette)) dc->state.palette = DefaultPalette();
    dc->clipStale = true;
    return TRUE;
}

namespace {
void (*g_flushHook)() = nullptr;
}  // namespace

BOOL GdiFlush() {
    if (g_flushHook) g_flushHook();
    return TRUE;
}

void SetGdiFlushHook(void (*hook)()) { g_flushHook = hook; }

int GetDeviceCaps(HDC dc, int index) {
    if (!LiveDc(dc)) return 0;
    if (dc->printer) return PrinterDeviceCaps(*dc->printer, index);
    const BitmapData& s = Screen();
    bool palette = s.bitsPerPixel == 8;
    switch (index) {
        case TECHNOLOGY: return DT_RASDISPLAY;
        // Millimetres at 96 pixels an inch: 25.4 / 96 is written as 254 / 960 to stay in integers,
        // so 640 pixels give 169.
        case HORZSIZE: return s.width * 254 / 960;
        case VERTSIZE: return s.height * 254 / 960;
        case HORZRES: return s.width;
        case VERTRES: return s.height;
        case BITSPIXEL:
            // A memory context reports its own bitmap's depth, and the override for the screen
            // does not touch it.
            if (dc->kind == DcKind::Memory && dc->bitmap) return dc->bitmap->bitsPerPixel;
            return g_reportedDepth ? g_reportedDepth : s.bitsPerPixel;
        case PLANES: return 1;
        case NUMCOLORS: return palette ? 20 : -1;
        case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHDIB | (palette ? RC_PALETTE : 0);
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        case SIZEPALETTE: return palette ? 256 : 0;
        case NUMRESERVED: return palette ? 20 : 0;
        case COLORRES: return palette ? 18 : 16;
        default: return 0;
    }
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!LiveDc(dc) || !object) return nullptr;
    // Pens, brushes and fonts are exchanged for the previous one, which the caller usually selects
    // back later. The context does not own them.
    if (PenData* p = AsPen(object)) return std::exchange(dc->state.pen, p);
    if (BrushData* b = AsBrush(object)) return std::exchange(dc->state.brush, b);
    if (FontData* f = AsFont(object)) return std::exchange(dc->state.font, f);
    if (RegionData* r = AsRegion(object)) {
        // For a region the result is not the old object but the complexity code of the new clip,
        // packed into the handle type; it must not be used as a handle.
        int kind = SelectClipRgn(dc, r);
        return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(kind));
    }
    if (BitmapData* b = AsBitmap(object)) {
        // Only memory contexts take bitmaps, and one bitmap can be in just one of them at a time.
        // selectedInto records this on the bitmap's side, so both sides have to be updated
        // together, and the new bounds make the clip stale.
        if (dc->kind != DcKind::Memory || b->stock) return nullptr;
        if (b->selectedInto && b->selectedInto != dc) return nullptr;
        BitmapData* old = dc->bitmap;
        if (old) old->selectedInto = nullptr;
        dc->bitmap = b;
        b->selectedInto = dc;
        dc->clipStale = true;
        return old;
    }
    return nullptr;
}

namespace {

// Contexts that still hold a deleted object get the stock one back, so that no context
// is left pointing at freed memory.
void Forget(const GdiObject* object) {
    auto fix = [&](DcState& s) {
        if (s.pen == object) s.pen = StockPen(BLACK_PEN);
        if (s.brush == object) s.brush = StockBrush(WHITE_BRUSH);
        if (s.font == object) s.font = SystemFont();
        if (s.palette == object) s.palette = DefaultPalette();
    };
    for (DcRecord* dc : Dcs()) {
        fix(dc->state);
        // Saved states need the same repair as the current one, or a later RestoreDC could bring
        // the deleted object back.
        for (DcState& saved : dc->saved) fix(saved);
    }
}

template <class T>
BOOL DeleteUnlessStock(T* object) {
    // Deleting a stock object is allowed and does nothing.
    if (object->stock) return TRUE;
    // References are replaced before the memory is freed, and the handle leaves the registry
    // before its address can be reused by a new object.
    Forget(object);
    Unregister(object);
    delete object;
    return TRUE;
}

}  // namespace

BOOL DeleteObject(HGDIOBJ object) {
    if (!object || !Live().count(object)) return FALSE;
    switch (object->kind) {
        case kBitmap: {
            auto* b = static_cast<BitmapData*>(object);
            // A selected bitmap is refused rather than replaced, unlike a selected pen or brush.
            // The caller has to select another one first.
            if (b->stock || b->selectedInto) return FALSE;
            return DeleteUnlessStock(b);
        }
        case kPalette: return DeleteUnlessStock(static_cast<PaletteData*>(object));
        case kRegion: return DeleteUnlessStock(static_cast<RegionData*>(object));
        case kPen: return DeleteUnlessStock(static_cast<PenData*>(object));
        case kBrush: return DeleteUnlessStock(static_cast<BrushData*>(object));
        case kFont: {
            auto* f = static_cast<FontData*>(object);
            if (f->stock) return TRUE;
            Forget(f);
            Unregister(f);
            // Fonts are released through DestroyFont instead of a plain delete, so they cannot
            // share DeleteUnlessStock, but the order of steps is the same.
            DestroyFont(f);
            return TRUE;
        }
        default: return FALSE;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
    if (!LiveDc(dc)) return nullptr;
    switch (kind) {
        case OBJ_PEN: return dc->state.pen;
        case OBJ_BRUSH: return dc->state.brush;
        case OBJ_FONT: return dc->state.font;
        case OBJ_PAL: return dc->state.palette;
        case OBJ_BITMAP: return dc->bitmap;
        default: return nullptr;
    }
}

DWORD GetObjectType(HGDIOBJ object) {
    if (!object || !Live().count(object)) return 0;
    switch (object->kind) {
        case kBitmap: return OBJ_BITMAP;
        case kPalette: return OBJ_PAL;
        case kRegion: return OBJ_REGION;
        case kPen: return OBJ_PEN;
        case kBrush: return OBJ_BRUSH;
        case kFont: return OBJ_FONT;
        default: return 0;
    }
}

int GetObject(HGDIOBJ object, int size, void* out) {
    if (!out || size <= 0) return 0;
    if (BitmapData* b = AsBitmap(object)) {
        DIBSECTION ds{};
        ds.dsBm = {0, b->width, b->height, b->stride, 1, static_cast<WORD>(b->bitsPerPixel),
                   b->dib ? b->bits : nullptr};
        if (b->dib) {
            // The sign of the height tells the row order: positive for bottom-up, negative for
            // top-down.
            ds.dsBmih = {sizeof(BITMAPINFOHEADER), b->width, b->bottomUp ? b->height : -b->height, 1,
                         static_cast<WORD>(b->bitsPerPixel), BI_RGB,
                         static_cast<DWORD>(b->stride * b->height), 0, 0,
                         static_cast<DWORD>(b->colourCount), 0};
            if (b->format == Format::Rgb565) {
                ds.dsBmih.biCompression = BI_BITFIELDS;
                ds.dsBitfields[0] = 0xF800, ds.dsBitfields[1] = 0x07E0, ds.dsBitfields[2] = 0x001F;
            } else if (b->format == Format::Rgb555) {
                ds.dsBmih.biCompression = BI_BITFIELDS;
                ds.dsBitfields[0] = 0x7C00, ds.dsBitfields[1] = 0x03E0, ds.dsBitfields[2] = 0x001F;
            }
        }
        // A buffer large enough for DIBSECTION gets the full record when the bitmap is a DIB;
        // otherwise just the leading BITMAP is given. The return value tells the caller which one
        // was written.
        if (size >= static_cast<int>(sizeof(DIBSECTION)) && b->dib) {
            std::memcpy(out, &ds, sizeof ds);
            return sizeof ds;
        }
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        std::memcpy(out, &ds.dsBm, sizeof(BITMAP));
        return sizeof(BITMAP);
    }
    if (PaletteData* p = AsPalette(object)) {
        if (size < 2) return 0;
        WORD n = static_cast<WORD>(p->entries.size());
        std::memcpy(out, &n, 2);
        // For a palette just the number of entries is given, as a 16-bit value; the colours come
        // from GetPaletteEntries.
        return 2;
    }
    if (PenData* p = AsPen(object)) {
        if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
        LOGPEN lp{static_cast<UINT>(p->style), {p->width, 0}, p->colour};
        std::memcpy(out, &lp, sizeof lp);
        return sizeof lp;
    }
    if (BrushData* b = AsBrush(object)) {
        if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
        LOGBRUSH lb{b->style, b->colour, 0};
        std::memcpy(out, &lb, sizeof lb);
        return sizeof lb;
    }
    if (FontData* f = AsFont(object)) {
        if (size < static_cast<int>(sizeof(LOGFONT))) return 0;
        std::memcpy(out, &f->logFont, sizeof(LOGFONT));
        return sizeof(LOGFONT);
    }
    return 0;
}

HGDIOBJ GetStockObject(int index) {
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return StockBrush(index);
    if (index >= WHITE_PEN && index <= NULL_PEN) return StockPen(index);
    if (index == SYSTEM_FONT) return SystemFont();
    if (index == DEFAULT_PALETTE) return DefaultPalette();
    return nullptr;
}

namespace gdi {

namespace {

// The scale of each axis; the isotropic mode keeps the smaller magnitude on both, each with its
// own direction.
void MappingScale(HDC dc, double* sx, double* sy) {
    // The setters refuse zero extents and the defaults are 1, so the divisions have a nonzero
    // divisor.
    const DcState& s = dc->state;
    *sx = static_cast<double>(s.viewportExtent.cx) / s.windowExtent.cx;
    *sy = static_cast<double>(s.viewportExtent.cy) / s.windowExtent.cy;
    // With extents that give 2 across and -3 down, m is 2 and the scales become 2 and -2: shapes
    // keep their proportions and the vertical flip survives.
    if (s.mapMode == MM_ISOTROPIC) {
        double m = std::min(std::fabs(*sx), std::fabs(*sy));
        *sx = *sx < 0 ? -m : m;
        *sy = *sy < 0 ? -m : m;
    }
}

// Limits the value to 2^30 either way before the cast, since converting a double that does not fit
// the integer type is undefined.
LONG ClampCoordinate(double v) { return static_cast<LONG>(std::clamp(v, -1073741824.0, 1073741824.0)); }

}  // namespace

POINT ScaleLogical(HDC dc, int64_t x, int64_t y) {
    // Text mode is one to one and ignores the extents, even those left over from another mode.
    if (dc->state.mapMode == MM_TEXT)
        return {ClampCoordinate(static_cast<double>(x)), ClampCoordinate(static_cast<double>(y))};
    double sx, sy;
    MappingScale(dc, &sx, &sy);
    return {ClampCoordinate(std::round(x * sx)), ClampCoordinate(std::round(y * sy))};
}

SIZE ScaleExtent(HDC dc, int x, int y, int width, int height) {
    // Scales both corners and subtracts, so adjacent rectangles meet without gaps. At a scale of
    // 1.5, x = 1 with width 1 runs from 2 to 3 and gives 1, where scaling the width alone would
    // give 2. The sums are made in 64 bits so that they cannot overflow.
    POINT a = ScaleLogical(dc, x, y), e = ScaleLogical(dc, int64_t{x} + width, int64_t{y} + height);
    return {e.x - a.x, e.y - a.y};
}

}  // namespace gdi

int SetMapMode(HDC dc, int mode) {
    if (!LiveDc(dc) || (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)) return 0;
    return std::exchange(dc->state.mapMode, mode);
}

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous) {
    if (!LiveDc(dc) || x == 0 || y == 0) return FALSE;
    if (previous) *previous = dc->state.windowExtent;
    // In text mode the call succeeds and leaves the extents alone, so the mapping mode has to be
    // set before them.
    if (dc->state.mapMode != MM_TEXT) dc->state.windowExtent = {x, y};
    return TRUE;
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous) {
    if (!LiveDc(dc) || x == 0 || y == 0) return FALSE;
    if (previous) *previous = dc->state.viewportExtent;
    if (dc->state.mapMode != MM_TEXT) dc->state.viewportExtent = {x, y};
    return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
    if (!LiveDc(dc)) return FALSE;
    if (previous) *previous = dc->state.viewport;
    // The origin is in device units and is not scaled. It is added after ScaleLogical, and the
    // selected clip does not move with it, so the clip is not made stale.
    dc->state.viewport = {x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* out) {
    if (!LiveDc(dc) || !out) return FALSE;
    *out = dc->state.viewport;
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF c) {
    return LiveDc(dc) ? std::exchange(dc->state.textColour, c) : CLR_INVALID;
}
COLORREF GetTextColor(HDC dc) { return LiveDc(dc) ? dc->state.textColour : CLR_INVALID; }
COLORREF SetBkColor(HDC dc, COLORREF c) { return LiveDc(dc) ? std::exchange(dc->state.bkColour, c) : CLR_INVALID; }
COLORREF GetBkColor(HDC dc) { return LiveDc(dc) ? dc->state.bkColour : CLR_INVALID; }

int SetBkMode(HDC dc, int mode) {
    if (!LiveDc(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->state.bkMode, mode);
}
int GetBkMode(HDC dc) { return LiveDc(dc) ? dc->state.bkMode : 0; }

int SetROP2(HDC dc, int mode) {
    if (!LiveDc(dc) || mode < R2_BLACK || mode > R2_WHITE) return 0;
    return std::exchange(dc->state.rop2, mode);
}
int GetROP2(HDC dc) { return LiveDc(dc) ? dc->state.rop2 : 0; }

int SetStretchBltMode(HDC dc, int mode) {
    if (!LiveDc(dc) || mode < BLACKONWHITE || mode > 4) return 0;
    return std::exchange(dc->state.stretchMode, mode);
}

// ---- Palettes ----------------------------------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* lp) {
    // 0x300 is the version number that the Windows API requires in a LOGPALETTE. The entries are
    // copied, so the caller may free its structure.
    if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) return nullptr;
    auto* p = new PaletteData;
    p->kind = kPalette;
    p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    Register(p);
    return p;
}

// Selecting does not touch the system palette; RealizePalette has to follow before the entries get
// slots of their own.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    PaletteData* p = AsPalette(palette);
    if (!LiveDc(dc) || !p) return nullptr;
    return std::exchange(dc->state.palette, p);
}

// Gives each entry a system slot in three steps: an equal static colour, then the next free slot
// from 10 to 245, then the nearest colour present. The return value counts slots whose colour
// really changed, so realising the same palette twice in a row gives 0 the second time.
UINT RealizePalette(HDC dc) {
    if (!LiveDc(dc)) return 0;
    PaletteData* p = dc->state.palette;
    SystemPalette& sys = System();
    bool paletteDisplay = Screen().bitsPerPixel == 8;
    p->mapping.assign(p->entries.size(), 0);
    UINT changed = 0;
    int next = 10;
    for (size_t i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        uint32_t rgb = (static_cast<uint32_t>(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue;
        int slot = -1;
        if (!(e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED))) {
            // An entry that a static colour already shows maps onto it.
            for (int s = 0; s < 20 && slot < 0; ++s) {
                const RGBQUAD& q = sys.colours[StaticSlot(s)];
                if (q.rgbRed == e.peRed && q.rgbGreen == e.peGreen && q.rgbBlue == e.peBlue) slot = StaticSlot(s);
            }
        }
        // Slots are handed out from 10 again at every call, so the palette realised last takes
        // them over. There are 236; further entries share the nearest colour. On a 16-bit screen,
        // and for the stock palette, no slot is written.
        if (slot < 0 && paletteDisplay && next <= 245 && !p->stock) {
            slot = next++;
            RGBQUAD q{e.peBlue, e.peGreen, e.peRed, 0};
            RGBQUAD& cur = sys.colours[slot];
            if (cur.rgbRed != q.rgbRed || cur.rgbGreen != q.rgbGreen || cur.rgbBlue != q.rgbBlue) {
                cur = q;
                ++changed;
            }
        }
        if (slot < 0) slot = NearestIndex(sys.colours.data(), 256, rgb);
        p->mapping[i] = static_cast<uint8_t>(slot);
    }
    p->realised = true;
    // The version moves just when a colour did, so tables derived from the system palette can be
    // kept until then.
    if (changed) ++sys.version;
    return changed;
}

UINT GetPaletteEntries(HPALETTE palette, UINT first, UINT count, PALETTEENTRY* out) {
    PaletteData* p = AsPalette(palette);
    if (!p) return 0;
    if (!out) return static_cast<UINT>(p->entries.size());
    UINT n = 0;
    for (; n < count && first + n < p->entries.size(); ++n) out[n] = p->entries[first + n];
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT first, UINT count, const PALETTEENTRY* in) {
    PaletteData* p = AsPalette(palette);
    if (!p || !in || p->stock) return 0;
    UINT n = 0;
    for (; n < count && first + n < p->entries.size(); ++n) p->entries[first + n] = in[n];
    // The old mapping no longer fits the new colours. Until the palette is realised again,
    // ColourToPixel matches its entries by colour.
    p->realised = false;
    p->quads.clear();
    return n;
}

UINT GetSystemPaletteEntries(HDC dc, UINT first, UINT count, PALETTEENTRY* out) {
    if (!LiveDc(dc) || Screen().bitsPerPixel != 8) return 0;
    if (!out) return 256;
    UINT n = 0;
    for (; n < count && first + n < 256; ++n) {
        const RGBQUAD& q = System().colours[first + n];
        out[n] = {q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    return n;
}

// Searches the palette's own entries, not the system palette, so the result is a logical index.
// Just the RGB bytes of c are used, and an empty palette gives CLR_INVALID.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF c) {
    PaletteData* p = AsPalette(palette);
    if (!p || p->entries.empty()) return CLR_INVALID;
    std::vector<RGBQUAD> table(p->entries.size());
    for (size_t i = 0; i < table.size(); ++i) table[i] = {p->entries[i].peBlue, p->entries[i].peGreen, p->entries[i].peRed, 0};
    uint32_t rgb = (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    return static_cast<UINT>(NearestIndex(table.data(), static_cast<int>(table.size()), rgb));
}

// ---- Pens and brushes --------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF colour) {
    if (style != PS_SOLID && style != PS_NULL) style = PS_SOLID;
    auto* p = new PenData;
    p->kind = kPen;
    p->style = style;
    // A width of 0 or less becomes one pixel, so a pen always covers something unless its style is
    // PS_NULL.
    p->width = std::clamp(width, 1, 4096);
    p->colour = colour;
    Register(p);
    return p;
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto* b = new BrushData;
    b->kind = kBrush;
    b->colour = colour;
    Register(b);
    return b;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    HBRUSH b = CreateSolidBrush(lb->lbColor);
    static_cast<BrushData*>(b)->style = lb->lbStyle == BS_NULL ? BS_NULL : BS_SOLID;
    return b;
}

// ---- Clip --------------------------------------------------------------------------------

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

// A null or invalid region is accepted with RGN_COPY alone, where it removes the clip. The result
// describes the effective clip after bounds and visible region, so it can be NULLREGION although
// the region passed in is not empty.
int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
    if (!LiveDc(dc)) return ERROR;
    RegionData* r = AsRegion(region);
    if (!r) {
        if (mode != RGN_COPY) return ERROR;
        dc->state.hasClip = false;
        dc->state.clip = Region();
    } else if (mode == RGN_OR && !dc->state.hasClip) {
        // Without a clip everything is drawable already.
    } else if (mode == RGN_COPY || !dc->state.hasClip) {
        if (mode == RGN_COPY || mode == RGN_AND) {
            dc->state.clip = r->region;
        } else {
            // Combining with "no clip" means combining with everything the bitmap shows.
            BitmapData* b = dc->bitmap;
            // The bitmap's bounds are shifted by the origin into device coordinates, because that
            // is how the selected clip is stored. With originX 100 and a width of 640 the columns
            // run from -100 to 540.
            Region all = Region::FromRect(-dc->originX, -dc->originY, (b ? b->width : 0) - dc->originX,
                                          (b ? b->height : 0) - dc->originY);
            dc->state.clip = Region::Combine(all, r->region, mode);
        }
        dc->state.hasClip = true;
    } else {
        dc->state.clip = Region::Combine(dc->state.clip, r->region, mode);
    }
    dc->clipStale = true;
    return Clip(dc).Complexity();
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (!LiveDc(dc)) return ERROR;
    POINT v = dc->state.viewport;
    POINT a = ScaleLogical(dc, left, top), e = ScaleLogical(dc, right, bottom);
    RegionData r;
    r.kind = kRegion;
    r.region = Region::FromRect(a.x + v.x, a.y + v.y, e.x + v.x, e.y + v.y);
    // ExtSelectClipRgn accepts registered handles only, so this local region is registered for the
    // length of the call. It has to be taken out again before returning, or the registry would
    // hold the address of a dead stack object.
    Register(&r);
    int result = ExtSelectClipRgn(dc, &r, RGN_AND);
    Unregister(&r);
    return result;
}

// Gives the clip the program selected, not the effective one. The result is 1 for a clip, 0 for
// none, with out left unchanged, and -1 for a bad handle.
int GetClipRgn(HDC dc, HRGN out) {
    RegionData* r = AsRegion(out);
    if (!LiveDc(dc) || !r) return -1;
    if (!dc->state.hasClip) return 0;
    r->region = dc->state.clip;
    return 1;
}

int GetClipBox(HDC dc, RECT* out) {
    if (!LiveDc(dc) || !out) return ERROR;
    const Region& clip = Clip(dc);
    RECT box = clip.Box();
    // The effective clip is in bitmap coordinates, so both the context's origin and the viewport
    // origin are taken off. With originX 100 and viewport x 10, a left edge at 150 is reported as
    // 40.
    int dx = dc->originX + dc->state.viewport.x, dy = dc->originY + dc->state.viewport.y;
    if (!clip.Empty()) *out = {box.left - dx, box.top - dy, box.right - dx, box.bottom - dy};
    else *out = {0, 0, 0, 0};
    return clip.Complexity();
}

}  // namespace win32
