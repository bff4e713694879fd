// Fonts over FreeType and text output. Glyphs are rendered in one bit a pixel, as display
// fonts of the period were; advances are the font's own widths rounded to whole pixels.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "platform/win32/gdi_internal.h"

namespace win32::gdi {

namespace {

// Builds fonts from font files through FreeType, and measures and draws text with them. Creating a
// font picks a file, gets a face from a cache shared by path and pixel size, and derives the
// metrics; glyphs are rendered on first use and stay with the face. Measuring and drawing first
// ask for the font as the context's mapping scales it, a copy kept inside the selected font, and
// work in device pixels from there. TextOut settles alignment, paints any opaque background, inks
// the glyphs through the clip and adds underline and strike-out last.
const char* const kSansFiles[4] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf",
};
const char* const kSymbolFile = "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf";

// Windows-1252 bytes 0x80-0x9F; the rest of the set is Latin-1.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

FT_Library Library() {
    // Initialised once, on the first call. A failure is kept as null, and OpenFace then gives no
    // face for the rest of the run.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

}  // namespace

// One face at one pixel size, shared by every font that asks for it.
struct FontFace {
    FT_Face face = nullptr;
    int ppem = 0;
    bool symbol = false;
    // Indexed by character byte and null until that byte is first asked for. Each glyph has its
    // own allocation, so references to it hold as long as the face does.
    std::array<std::unique_ptr<Glyph>, 256> glyphs;
    ~FontFace() {
        if (face) FT_Done_Face(face);
    }
    const Glyph& GlyphOf(uint8_t code) {
        std::unique_ptr<Glyph>& g = glyphs[code];
        if (g) return *g;
        // The slot is filled before loading, so a glyph that fails to load or render stays as far
        // as it got and is not tried again.
        g = std::make_unique<Glyph>();
        uint32_t charCode = code;
        // Only 0x80-0x9F needs the table, as the other bytes equal their Unicode values: 0x80
        // becomes 0x20AC, while 0xE9 stays. Symbol fonts pass their bytes through unchanged.
        if (!symbol && code >= 0x80 && code < 0xA0) charCode = kWindows1252High[code - 0x80];
        // An unmapped character gives index 0, which is the font's missing-glyph shape, so it
        // still draws and advances.
        FT_UInt index = FT_Get_Char_Index(face, charCode);
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) return *g;
        // The linear advance is in 16.16 fixed point, and adding half rounds it: 7.5 becomes 8. It
        // is set before rendering so that a glyph whose rendering fails still moves the pen.
        g->advance = static_cast<int>((face->glyph->linearHoriAdvance + 0x8000) >> 16);
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return *g;
        // The bitmap belongs to the face's single glyph slot, which the next load overwrites, so
        // its contents are copied out below.
        const FT_Bitmap& bm = face->glyph->bitmap;
        g->left = face->glyph->bitmap_left;
        g->top = face->glyph->bitmap_top;
        g->width = static_cast<int>(bm.width);
        g->rows = static_cast<int>(bm.rows);
        g->coverage.assign(static_cast<size_t>(g->width) * g->rows, 0);
        for (int y = 0; y < g->rows; ++y) {
            // The pitch is the signed byte distance between rows and may exceed the width in
            // bytes. Within a byte the leftmost pixel is the highest bit: x = 10 is bit 5 of byte
            // 1.
            const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            for (int x = 0; x < g->width; ++x)
                g->coverage[static_cast<size_t>(y) * g->width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
        // A row of up to 64 pixels also fits one word, with column x at bit x, the reverse of
        // FreeType's bit order. Wider glyphs leave inkBits empty, which sends the drawing code to
        // the coverage bytes.
        if (g->width <= 64) {
            g->inkBits.assign(static_cast<size_t>(g->rows), 0);
            for (int y = 0; y < g->rows; ++y)
                for (int x = 0; x < g->width; ++x)
                    if (g->coverage[static_cast<size_t>(y) * g->width + x]) g->inkBits[y] |= uint64_t{1} << x;
        }
        return *g;
    }
};

const Glyph& FontData::GlyphOf(uint8_t code) {
    static const Glyph none;
    // A stock font may exist without a face; it then shares one default glyph for all codes.
    return face ? face->GlyphOf(code) : none;
}

namespace {

bool g_fontFilesMissing = false;

std::shared_ptr<FontFace> OpenFace(const char* path, int ppem, bool symbol, int cellHeight) {
    // Weak references let a face be freed with the last font that holds it, after which the next
    // request opens the file again.
    static std::map<std::pair<std::string, int>, std::weak_ptr<FontFace>> cache;
    FT_Library library = Library();
    if (!library || g_fontFilesMissing) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path, 0, &face) != 0) {
        // The message appears once per run, whichever file was the first to fail.
        static bool told = false;
        if (!told) std::fprintf(stderr, "kvwin: font file %s is missing (install fonts-liberation2 and fonts-urw-base35)\n", path);
        told = true;
        return nullptr;
    }
    // The file has to be open before the cache can be searched, because turning a cell height into
    // a pixel size needs the font's own units.
    if (ppem <= 0) {
        // A cell height: the character height is what remains of it after the leading.
        TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // FreeType's descender is negative below the baseline, so subtracting it adds. With 2048
        // units per em and a cell of 2560 units, a cell height of 16 gives 12.8, rounded to 13.
        int cell = os2 ? os2->usWinAscent + os2->usWinDescent : face->ascender - face->descender;
        ppem = std::max(1, static_cast<int>(std::lround(static_cast<double>(cellHeight) * face->units_per_EM / cell)));
    }
    // The size is capped before the key is made, so a cell height and a character height that end
    // at the same size share one face.
    ppem = std::min(ppem, 1000);
    auto key = std::make_pair(std::string(path), ppem);
    if (auto existing = cache[key].lock()) {
        // The cached face already has its glyphs, so the one just opened is closed again.
        FT_Done_Face(face);
        return existing;
    }
    auto f = std::make_shared<FontFace>();
    f->face = face;
    f->ppem = ppem;
    f->symbol = symbol;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
    cache[key] = f;
    return f;
}

// Font units to whole pixels, halves rounded away from zero: 1024 units at 13 pixels with 2048
// units per em is 6.5, so 7.
int Scale(int units, int ppem, int upm) { return static_cast<int>(std::lround(static_cast<double>(units) * ppem / upm)); }

FontData* MakeFont(const LOGFONT& lf, bool stock) {
    // A name that fills the whole array has no terminator, so its length is bounded.
    std::string faceName(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    bool symbol = strcasecmp(faceName.c_str(), "Symbol") == 0 || lf.lfCharSet == SYMBOL_CHARSET;
    bool bold = lf.lfWeight >= 600;
    bool italic = lf.lfItalic != 0;
    // Bold adds 1 and italic adds 2 to the index, so bold italic is entry 3. Apart from Symbol the
    // face name has no effect on the choice, and symbol fonts use one file for all styles.
    const char* path = symbol ? kSymbolFile : kSansFiles[(bold ? 1 : 0) + (italic ? 2 : 0)];
    int height = lf.lfHeight == 0 ? 16 : lf.lfHeight;
    // A negative height is a character height and becomes the pixel size directly, so -13 asks for
    // 13. A positive one is a cell height, passed with size 0 for OpenFace to convert; zero has
    // become a cell of 16.
    std::shared_ptr<FontFace> face = OpenFace(path, height < 0 ? -height : 0, symbol, height);
    // An ordinary font fails without its file, but a stock font is made regardless, so that
    // SystemFont has something to return.
    if (!face && !stock) return nullptr;
    auto* f = new FontData;
    f->kind = kFont;
    f->stock = stock;
    f->logFont = lf;
    f->face = face;
    f->symbol = symbol;
    TEXTMETRIC& tm = f->metrics;
    tm.tmWeight = bold ? FW_BOLD : FW_NORMAL;
    tm.tmItalic = italic;
    tm.tmUnderlined = lf.lfUnderline != 0;
    tm.tmStruckOut = lf.lfStrikeOut != 0;
    tm.tmFirstChar = 0x1E;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmCharSet = symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
    // In Windows' definition TMPF_FIXED_PITCH set means variable pitch, despite its name.
    tm.tmPitchAndFamily = TMPF_FIXED_PITCH | TMPF_TRUETYPE | (symbol ? FF_ROMAN : FF_SWISS);
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    if (face) {
        FT_Face ft = face->face;
        int upm = ft->units_per_EM, ppem = face->ppem;
        TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        TT_HoriHeader* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
        int ascent = os2 ? os2->usWinAscent : ft->ascender;
        int descent = os2 ? os2->usWinDescent : -ft->descender;
        tm.tmAscent = Scale(ascent, ppem, upm);
        tm.tmDescent = Scale(descent, ppem, upm);
        // The height is the sum of the two rounded parts, not a rounding of its own, so the rows
        // painted behind text in TextOut match it exactly.
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        tm.tmInternalLeading = std::max(0, static_cast<int>(tm.tmHeight) - ppem);
        if (hhea) {
            // The table's descender is negative, so this is the full line distance; what it has
            // beyond the cell height is the external leading.
            int line = Scale(hhea->Ascender - hhea->Descender + hhea->Line_Gap, ppem, upm);
            tm.tmExternalLeading = std::max(0, line - static_cast<int>(tm.tmHeight));
        }
        tm.tmAveCharWidth = os2 ? Scale(os2->xAvgCharWidth, ppem, upm) : ppem / 2;
        tm.tmMaxCharWidth = Scale(ft->max_advance_width, ppem, upm);
        // FreeType gives the position as negative below the baseline. It is negated to count
        // downwards, and both values stay at least 1 so that small fonts still show a line.
        f->underlinePosition = std::max(1, Scale(-ft->underline_position, ppem, upm));
        f->underlineThickness = std::max(1, Scale(ft->underline_thickness, ppem, upm));
    }
    Register(f);
    return f;
}

}  // namespace

FontData* SystemFont() {
    static FontData* font = [] {
        LOGFONT lf{};
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        std::snprintf(lf.lfFaceName, LF_FACESIZE, "System");
        return MakeFont(lf, true);
    }();
    return font;
}

void DestroyFont(FontData* font) {
    // The scaled copy belongs to this font and was registered by MakeFont, so it is unregistered
    // before it is deleted.
    if (font->mapped) {
        Unregister(font->mapped);
        delete font->mapped;
    }
    delete font;
}

namespace {

// The vertical scale of a context's mapping, 1 in MM_TEXT.
double MappingScale(HDC dc) {
    if (dc->state.mapMode == MM_TEXT) return 1.0;
    // ScaleLogical returns whole numbers, so a long distance is mapped to keep the fraction: 65536
    // mapped to 98304 gives 1.5. The absolute value covers mappings whose y axis points up.
    return std::fabs(static_cast<double>(ScaleLogical(dc, 0, 1 << 16).y)) / 65536.0;
}

// The selected font as the context realises it: under a scaling mapping its height counts in
// logical units, so it is drawn at that many device pixels times the scale.
FontData* RealisedFont(HDC dc, double scale) {
    FontData* font = dc->state.font;
    if (!font || std::fabs(scale - 1.0) < 1e-9 || scale <= 0) return font;
    // Only one scaled copy is kept, for the last scale used. A call with another scale deletes it,
    // so the returned pointer must not be held across such a call.
    if (!font->mapped || font->mappedScale != scale) {
        if (font->mapped) {
            Unregister(font->mapped);
            delete font->mapped;
            font->mapped = nullptr;
        }
        LOGFONT lf = font->logFont;
        int height = lf.lfHeight == 0 ? 16 : lf.lfHeight;
        int scaled = static_cast<int>(std::lround(height * scale));
        // A height rounded to 0 would be read as the default of 16, so it becomes 1 with its sign
        // kept: -1 at scale 0.25 stays -1.
        lf.lfHeight = scaled != 0 ? scaled : (height < 0 ? -1 : 1);
        font->mapped = MakeFont(lf, false);
        font->mappedScale = scale;
    }
    // If the scaled copy cannot be made, the unscaled font is used and the next call tries again.
    return font->mapped ? font->mapped : font;
}

int TextWidth(FontData* font, const char* text, int count) {
    int width = 0;
    // The cast matters where char is signed, since bytes from 0x80 up would otherwise be negative.
    for (int i = 0; i < count; ++i) width += font->GlyphOf(static_cast<uint8_t>(text[i])).advance;
    return width;
}

}  // namespace

}  // namespace win32::gdi

namespace win32 {

using namespace gdi;

namespace {

// Ink into pixels from .. to of glyph row gy, where its coverage is non-zero: by the row's ink
// bits, one store per inked pixel, for glyphs that have them.
template <typename Pixel>
void InkRow(Pixel* out, const Glyph& g, int gy, int from, int to, Pixel ink) {
    // Besides skipping empty ranges, this keeps from below 64 for glyphs with ink bits, so the
    // shift by it further down is valid.
    if (from >= to) return;
    if (g.inkBits.empty()) {
        const uint8_t* coverage = g.coverage.data() + static_cast<size_t>(gy) * g.width;
        for (int x = from; x < to; ++x)
            if (coverage[x]) out[x] = ink;
        return;
    }
    // Shifting a 64-bit value by 64 is undefined, so a full row gets all ones directly. For
    // columns 2 to 5 the mask is 11111 with the low two bits removed, 11100.
    const uint64_t below = to >= 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
    // Each round stores at the lowest set bit and then clears it, so blank pixels cost nothing.
    for (uint64_t bits = g.inkBits[gy] & below & ~((uint64_t{1} << from) - 1); bits; bits &= bits - 1)
        out[std::countr_zero(bits)] = ink;
}

// A glyph into a 16- or 8-bit raster whose clip is one rectangle: its rows and columns are
// cut to it once for the glyph.
template <typename Pixel>
void InkGlyph(BitmapData& b, const Glyph& g, int x0, int top, const Band& band, const Span& span, Pixel ink) {
    // The range is relative to the glyph: with x0 = 10, width 8 and a clip of 12..15, from is 2
    // and to is 5.
    const int from = std::max(x0, span.left) - x0, to = std::min(x0 + g.width, span.right) - x0;
    if (from >= to) return;
    const int first = std::max(0, band.top - top), last = std::min(g.rows, band.bottom - top);
    if (g.inkBits.empty()) {
        for (int gy = first; gy < last; ++gy) InkRow(reinterpret_cast<Pixel*>(b.Row(top + gy)) + x0, g, gy, from, to, ink);
        return;
    }
    const uint64_t columns = (to >= 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1) & ~((uint64_t{1} << from) - 1);
    for (int gy = first; gy < last; ++gy) {
        // The pointer stands at the glyph's column 0, which may lie left of the raster when the
        // glyph is cut; only columns inside the clip are written through it.
        Pixel* out = reinterpret_cast<Pixel*>(b.Row(top + gy)) + x0;
        for (uint64_t bits = g.inkBits[gy] & columns; bits; bits &= bits - 1) out[std::countr_zero(bits)] = ink;
    }
}

}  // namespace

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, const char* face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // The flags are compared with zero before narrowing, since a plain cast would turn 256 into 0.
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // A name that is too long is cut and still terminated.
    if (face) std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face);
    return CreateFontIndirect(&lf);
}

// Besides a null description, a font file that cannot be opened also gives null.
HFONT CreateFontIndirect(const LOGFONT* lf) { return lf ? MakeFont(*lf, false) : nullptr; }

void SetFontFilesMissingForTest(bool missing) { g_fontFilesMissing = missing; }

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* out) {
    // These are the selected font's own metrics, with no mapping applied, unlike the extents from
    // GetTextExtentPoint32.
    if (!LiveDc(dc) || !out || !dc->state.font) return FALSE;
    *out = dc->state.font->metrics;
    return TRUE;
}

BOOL GetCharWidth32(HDC dc, UINT first, UINT last, int* out) {
    // The limit of 255 keeps each code within a byte. The caller's array needs last - first + 1
    // entries.
    if (!LiveDc(dc) || !out || first > last || last > 255 || !dc->state.font) return FALSE;
    for (UINT c = first; c <= last; ++c) out[c - first] = dc->state.font->GlyphOf(static_cast<uint8_t>(c)).advance;
    return TRUE;
}

BOOL GetCharWidth(HDC dc, UINT first, UINT last, int* out) { return GetCharWidth32(dc, first, last, out); }

BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* out) {
    if (!LiveDc(dc) || !out || count < 0 || (count > 0 && !text) || !dc->state.font) return FALSE;
    double scale = MappingScale(dc);
    FontData* font = RealisedFont(dc, scale);
    int width = TextWidth(font, text, count), height = font->metrics.tmHeight;
    // A scaled copy measures in device pixels, so its sizes are divided back to logical units: 30
    // pixels at scale 1.5 is 20. The selected font's sizes are returned as they are.
    if (font != dc->state.font) {
        width = static_cast<int>(std::lround(width / scale));
        height = static_cast<int>(std::lround(height / scale));
    }
    *out = {width, height};
    return TRUE;
}

BOOL GetTextExtentPoint(HDC dc, const char* text, int count, SIZE* out) {
    return GetTextExtentPoint32(dc, text, count, out);
}

int GetTextFace(HDC dc, int size, char* out) {
    if (!LiveDc(dc) || !dc->state.font) return 0;
    const char* name = dc->state.font->logFont.lfFaceName;
    // Without a buffer the result counts the terminator; with one it is the length copied without
    // it. The name is the one asked for, not that of the font file in use.
    if (!out) return static_cast<int>(strnlen(name, LF_FACESIZE)) + 1;
    if (size <= 0) return 0;
    std::snprintf(out, static_cast<size_t>(size), "%s", name);
    return static_cast<int>(std::strlen(out));
}

UINT SetTextAlign(HDC dc, UINT align) { return LiveDc(dc) ? std::exchange(dc->state.textAlign, align) : 0xFFFFFFFF; }
UINT GetTextAlign(HDC dc) { return LiveDc(dc) ? dc->state.textAlign : 0xFFFFFFFF; }

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
    if (!LiveDc(dc) || count < 0 || (count > 0 && !text)) return FALSE;
    // Valid calls with no font or bitmap succeed without drawing, and the current position stays
    // where it was.
    if (!dc->state.font || !dc->bitmap) return TRUE;
    const double scale = MappingScale(dc);
    FontData* font = RealisedFont(dc, scale);
    UINT align = dc->state.textAlign;
    // In this mode the x and y passed in are ignored.
    if (align & TA_UPDATECP) x = dc->state.position.x, y = dc->state.position.y;
    // Device pixels from here on: the position through the mapping, the realised font's sizes.
    // The width is needed only to align, move the current position, or fill or line the text.
    const TEXTMETRIC& tm = font->metrics;
    const bool widthUsed = (align & (TA_RIGHT | TA_CENTER | TA_UPDATECP)) || dc->state.bkMode == OPAQUE ||
                           tm.tmUnderlined || tm.tmStruckOut;
    SIZE extent{widthUsed ? TextWidth(font, text, count) : 0, tm.tmHeight};
    POINT at = ScaleLogical(dc, x, y);
    int left = at.x;
    // TA_CENTER contains the TA_RIGHT bit, so the full value is compared first, or centred text
    // would be taken for right-aligned. TA_BASELINE contains TA_BOTTOM in the same way below.
    if ((align & TA_CENTER) == TA_CENTER) left = at.x - extent.cx / 2;
    else if (align & TA_RIGHT) left = at.x - extent.cx;
    // By default y is the top of the cell. With ascent 12, descent 3 and y = 100 the baseline is
    // 112; TA_BASELINE gives 100 and TA_BOTTOM 97.
    int baseline = at.y + tm.tmAscent;
    if ((align & TA_BASELINE) == TA_BASELINE) baseline = at.y;
    else if (align & TA_BOTTOM) baseline = at.y - tm.tmDescent;
    if (align & TA_UPDATECP) {
        // The current position is kept in logical units, so the device width is divided by the
        // scale. Right-aligned text moves it left, and centred text leaves it alone.
        int logical = static_cast<int>(std::lround(extent.cx / scale));
        if ((align & TA_CENTER) != TA_CENTER) dc->state.position.x = (align & TA_RIGHT) ? x - logical : x + logical;
    }
    int ox = dc->state.viewport.x + dc->originX, oy = dc->state.viewport.y + dc->originY;
    // The origins are added only after alignment, as ScaleLogical does not include them; from here
    // on the values are bitmap coordinates.
    left += ox;
    baseline += oy;
    if (dc->state.bkMode == OPAQUE) {
        uint32_t bk = ColourToPixel(dc, dc->state.bkColour);
        // The background covers the cell from ascent to descent over the summed advances, and must
        // come before the ink or it would hide it.
        for (int row = baseline - tm.tmAscent; row < baseline + tm.tmDescent; ++row)
            FillSpan(dc, row, left, left + extent.cx, bk, R2_COPYPEN);
    }
    uint32_t ink = ColourToPixel(dc, dc->state.textColour);
    // The clip is fetched once and its row once per glyph row, not once per run of ink.
    const Region& clip = Clip(dc);
    BitmapData& b = *dc->bitmap;
    // A clip of one rectangle, as a whole raster's is, is looked up once, not once a row.
    const std::vector<Band>& bands = clip.Bands();
    const bool oneRectangle = (b.bitsPerPixel == 16 || b.bitsPerPixel == 8) && bands.size() == 1 &&
                              bands[0].spans.size() == 1;
    int pen = left;
    for (int i = 0; i < count; ++i) {
        const Glyph& g = font->GlyphOf(static_cast<uint8_t>(text[i]));
        if (oneRectangle) {
            // The glyph's left offset may be negative, reaching back over the previous character,
            // and its top counts upwards from the baseline.
            const int x0 = pen + g.left, top = baseline - g.top;
            if (b.bitsPerPixel == 16)
                InkGlyph(b, g, x0, top, bands[0], bands[0].spans[0], static_cast<uint16_t>(ink));
            else
                InkGlyph(b, g, x0, top, bands[0], bands[0].spans[0], static_cast<uint8_t>(ink));
            pen += g.advance;
            continue;
        }
        for (int gy = 0; gy < g.rows; ++gy) {
            int py = baseline - g.top + gy;
            const std::vector<Span>* clipRow = clip.Row(py);
            if (!clipRow) continue;
            const uint8_t* row = g.coverage.data() + static_cast<size_t>(gy) * g.width;
            const int x0 = pen + g.left;
            // Ink in 16 or 8 bits goes straight into each clip span of the row; other depths go
            // by runs of ink.
            if (b.bitsPerPixel == 16 || b.bitsPerPixel == 8) {
                for (const Span& s : *clipRow) {
                    // The glyph row is cut to each clip span in turn, so one glyph may show in
                    // several pieces; a span that misses it gives an empty range, which InkRow
                    // skips.
                    const int from = std::max(x0, s.left) - x0, to = std::min(x0 + g.width, s.right) - x0;
                    if (b.bitsPerPixel == 16)
                        InkRow(reinterpret_cast<uint16_t*>(b.Row(py)) + x0, g, gy, from, to, static_cast<uint16_t>(ink));
                    else
                        InkRow(b.Row(py) + x0, g, gy, from, to, static_cast<uint8_t>(ink));
                }
                continue;
            }
            for (int gx = 0; gx < g.width;) {
                if (!row[gx]) {
                    ++gx;
                    continue;
                }
                int run = gx;
                while (run < g.width && row[run]) ++run;
                // This takes the clip row already looked up, so clipping does not search the
                // region again for each run.
                FillSpanInRow(b, *clipRow, py, pen + g.left + gx, pen + g.left + run, ink, R2_COPYPEN);
                gx = run;
            }
        }
        pen += g.advance;
    }
    if (tm.tmUnderlined)
        for (int k = 0; k < font->underlineThickness; ++k)
            FillSpan(dc, baseline + font->underlinePosition + k - font->underlineThickness / 2, left, left + extent.cx, ink,
                     R2_COPYPEN);
    if (tm.tmStruckOut)
        for (int k = 0; k < font->underlineThickness; ++k)
            FillSpan(dc, baseline - tm.tmAscent / 3 + k, left, left + extent.cx, ink, R2_COPYPEN);
    return TRUE;
}

}  // namespace win32
