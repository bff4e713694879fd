// Bitmaps, DIB sections, and the blits between them with raster operations and format
// conversion.
#include <algorithm>
#include <cstring>

#include "platform/win32/gdi_internal.h"

namespace win32::gdi {

namespace {

// Two to the 28th bytes, 268,435,456. The product of stride and height is tested against it in 64
// bits before the stride is narrowed to int, so with a height of at least 1 the narrowed stride
// fits.
constexpr int64_t kMaxBitmapBytes = int64_t{1} << 28;

// A raster code is a truth table whose index has the pattern in bit 2, the source in bit 1 and the
// destination in bit 0. Shifting by two lines up entries that differ only in the source, and any
// difference means the source matters: 0xCC gives 0x33, while 0x55 gives 0.
bool UsesSource(uint8_t rop) { return ((rop >> 2) ^ rop) & 0x33; }
// The same test for the pattern, whose two halves lie four bits apart: 0xF0 gives 0x0F, 0xCC gives
// 0.
bool UsesPattern(uint8_t rop) { return ((rop >> 4) ^ rop) & 0x0F; }

// Returns null for an empty or oversized bitmap, else a zero-filled, registered record. `bits`
// points into the record's own `storage`, so that vector must not be resized afterwards. Callers
// set the colours and the DIB flags themselves.
BitmapData* NewBitmap(int width, int height, Format format, int bpp) {
    if (width <= 0 || height <= 0) return nullptr;
    // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, which round up to 4 words, or
    // 16 bytes.
    int64_t stride = ((int64_t{width} * bpp + 31) / 32) * 4;
    if (stride * height > kMaxBitmapBytes) return nullptr;
    auto* b = new BitmapData;
    b->kind = kBitmap;
    b->width = width;
    b->height = height;
    b->format = format;
    b->bitsPerPixel = bpp;
    b->stride = static_cast<int>(stride);
    b->storage.assign(static_cast<size_t>(stride) * height, 0);
    b->bits = b->storage.data();
    Register(b);
    return b;
}

// Far-away points stay far away without overflowing.
LONG Clamp(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30)); }

// Applies the scale first, then the viewport and the context's origin. The sums are made in 64
// bits and clamped, so coordinates near the ends of the int range cannot wrap round to the other
// side.
POINT ToBitmap(HDC dc, int x, int y) {
    POINT p = ScaleLogical(dc, x, y);
    return {Clamp(int64_t{p.x} + dc->state.viewport.x + dc->originX), Clamp(int64_t{p.y} + dc->state.viewport.y + dc->originY)};
}

// Source pixels turned into destination pixels, as the formats require.
class Converter {
public:
    // Picks the cheapest mode that gives the right pixels, and the order of the tests matters:
    // equal formats win before the monochrome rules, and those win before the colour tables. Both
    // bitmaps are kept by reference and must outlive the converter.
    Converter(const BitmapData& src, HDC srcDc, const BitmapData& dst, HDC dstDc) : src_(src), dst_(dst) {
        bool srcMonoDevice = src.format == Format::Mono && !src.dib;
        bool dstMonoDevice = dst.format == Format::Mono && !dst.dib;
        // Above 8 bits an equal format is enough, because the pixel holds the colour itself.
        // Indexed pixels pass unchanged only when both colour tables agree.
        if (src.format == dst.format && (src.bitsPerPixel > 8 || SameColours(src, dst))) {
            mode_ = Mode::Same;
        } else if (srcMonoDevice && !dstMonoDevice) {
            mode_ = Mode::Table;
            table_.assign(2, 0);
            // A device monochrome source has no colours of its own: 0 becomes the destination
            // context's text colour and 1 its background colour.
            table_[0] = ColourToPixel(dstDc, dstDc->state.textColour);
            table_[1] = ColourToPixel(dstDc, dstDc->state.bkColour);
        } else if (dstMonoDevice && src.format != Format::Mono) {
            mode_ = Mode::ToMono;
            // Pixels equal to this key become 1 and the others 0. A source without a context, such
            // as rows in the caller's memory, borrows the destination's background colour,
            // expressed as a source pixel.
            key_ = srcDc ? ColourToPixel(srcDc, srcDc->state.bkColour)
                         : RgbToPixel(src, ColourToRgb(dstDc, dstDc->state.bkColour));
        } else if (src.bitsPerPixel <= 8 || (src.bitsPerPixel == 16 && dst.bitsPerPixel <= 8)) {
            // Tables towards indexed pixels are costly to make: the last ones are kept.
            mode_ = src.bitsPerPixel <= 8 ? Mode::Table : Mode::Memo;
            // The reference leads into static storage, so a table built or partly filled here
            // serves later converters with the same key.
            Cached& c = Cache(src, dst);
            if (c.table.empty()) {
                if (mode_ == Mode::Table) {
                    int n = 1 << src.bitsPerPixel;
                    c.table.resize(n);
                    for (int i = 0; i < n; ++i) c.table[i] = RgbToPixel(dst, PixelToRgb(src, i));
                } else {
                    // All ones marks an entry not yet worked out. Memo mode is only chosen for
                    // destinations of at most 8 bits, so the mark stays apart from their pixel
                    // values.
                    c.table.assign(65536, 0xFFFFFFFF);
                }
            }
            shared_ = &c.table;
        } else {
            mode_ = Mode::Rgb;
        }
    }
    bool Same() const { return mode_ == Mode::Same; }
    // In Table mode the pixel indexes the table directly, so it must not exceed the source's
    // depth. Memo mode fills its entry the first time a pixel value turns up.
    uint32_t operator()(uint32_t p) {
        switch (mode_) {
            case Mode::Same: return p;
            case Mode::Table: return shared_ ? (*shared_)[p] : table_[p];
            case Mode::ToMono: return p == key_ ? 1 : 0;
            case Mode::Memo: {
                uint32_t& v = (*shared_)[p & 0xFFFF];
                if (v == 0xFFFFFFFF) v = RgbToPixel(dst_, PixelToRgb(src_, p));
                return v;
            }
            default: return RgbToPixel(dst_, PixelToRgb(src_, p));
        }
    }

private:
    // The destination is known by its uid and colour version, but the source by format and colour
    // values. Short-lived sources, such as a wrapper over the caller's rows, can therefore find a
    // table made for an earlier one.
    struct Cached {
        uint64_t destination = 0;
        uint32_t destinationVersion = 0, systemVersion = 0;
        Format sourceFormat = Format::Mono;
        std::array<RGBQUAD, 256> sourceColours{};
        std::vector<uint32_t> table;
    };
    static Cached& Cache(const BitmapData& src, const BitmapData& dst) {
        static Cached entries[4];
        static int next = 0;
        // Unused slots stay zero, so the comparison over all 256 entries works for small tables
        // too. A 1-bit source fills only two of them.
        std::array<RGBQUAD, 256> colours{};
        if (src.bitsPerPixel <= 8) std::memcpy(colours.data(), src.Colours(), sizeof(RGBQUAD) << src.bitsPerPixel);
        uint32_t system = System().version;
        for (Cached& c : entries)
            if (c.destination == dst.uid && c.destinationVersion == dst.coloursVersion && c.systemVersion == system &&
                c.sourceFormat == src.format && std::memcmp(c.sourceColours.data(), colours.data(), sizeof colours) == 0)
                return c;
        // Without a match the four entries are replaced in turn, in order of creation and not of
        // use. The new entry's empty table tells the constructor to fill it.
        Cached& c = entries[next];
        next = (next + 1) % 4;
        c = {dst.uid, dst.coloursVersion, system, src.format, colours, {}};
        return c;
    }
    // Requires equal depths, which the caller has ensured by comparing formats. The reserved byte
    // of each colour is ignored.
    static bool SameColours(const BitmapData& a, const BitmapData& b) {
        if (a.systemColours && b.systemColours) return true;
        int n = 1 << a.bitsPerPixel;
        const RGBQUAD* ca = a.Colours();
        const RGBQUAD* cb = b.Colours();
        for (int i = 0; i < n; ++i)
            if (ca[i].rgbRed != cb[i].rgbRed || ca[i].rgbGreen != cb[i].rgbGreen || ca[i].rgbBlue != cb[i].rgbBlue)
                return false;
        return true;
    }
    enum class Mode { Same, Table, ToMono, Memo, Rgb } mode_;
    const BitmapData& src_;
    const BitmapData& dst_;
    // Holds the two colours for a device monochrome source. They depend on the context's current
    // colours, which the cache key does not cover, so they stay out of the shared tables.
    std::vector<uint32_t> table_;
    // Null in Table mode means that `table_` is to be used instead.
    std::vector<uint32_t>* shared_ = nullptr;
    uint32_t key_ = 0;
};

// `dc` is null when the pixels come from the caller's memory. The rectangle may reach beyond the
// bitmap: Blit leaves destination pixels alone where no source pixel exists.
struct SourceArea {
    const BitmapData* bitmap;
    HDC dc;
    int x, y, width, height;  // bitmap coordinates, top-down
};

// The core of every blit: destination rectangle in bitmap coordinates, optional source
// area scaled onto it by nearest pixels.
// An unscaled copy, AND or OR of one span onto 8- or 16-bit pixels, without the per-pixel
// accessors: the masked copies of the screens run several of these a frame. A 1-bit source
// (a mask) takes its two colours from `mono`.
template <typename Pixel>
void CombineSpan(uint8_t* to, const uint8_t* from, int sx, int n, int sourceBits, const uint32_t mono[2],
                 uint8_t rop, uint32_t mask) {
    for (int i = 0; i < n; ++i) {
        uint32_t sp;
        if (sourceBits == 1) {
            // The leftmost pixel is the highest bit of its byte: pixel 10 is in byte 1, shifted
            // down by 5.
            const int bit = sx + i;
            sp = mono[(from[bit >> 3] >> (7 - (bit & 7))) & 1];
        } else {
            Pixel v;
            // Copying through memcpy allows 16-bit pixels at any byte address.
            std::memcpy(&v, from + sizeof(Pixel) * static_cast<size_t>(sx + i), sizeof v);
            sp = v;
        }
        Pixel d;
        std::memcpy(&d, to + sizeof(Pixel) * static_cast<size_t>(i), sizeof d);
        // Blit sends only 0xCC, 0x88 and 0xEE here, so the last branch stands for OR alone.
        const uint32_t out = rop == 0xCC ? sp : rop == 0x88 ? (sp & d) : (sp | d);
        const Pixel written = static_cast<Pixel>(out & mask);
        std::memcpy(to + sizeof(Pixel) * static_cast<size_t>(i), &written, sizeof written);
    }
}

// Takes the destination in bitmap coordinates, already mapped and scaled. It tries the copy of
// whole bands first, then for each span a plain copy, the combining loop, and last the pixel loop
// that handles every remaining case. A null source is only for codes that do not use one.
void Blit(HDC dest, int x, int y, int width, int height, const SourceArea* source, uint8_t rop) {
    BitmapData* dst = dest->bitmap;
    if (!dst || width <= 0 || height <= 0) return;
    const Region& clip = Clip(dest);
    uint32_t mask = PixelMask(*dst);
    uint32_t pattern = 0;
    if (UsesPattern(rop)) {
        BrushData* brush = dest->state.brush;
        if (brush->style == BS_NULL) {
            // A hollow brush paints nothing: only the source and destination take part.
            if (rop == 0xF0) return;
        }
        pattern = ColourToPixel(dest, brush->colour);
    }
    // Declared at this level because the converter keeps a reference to it until the blit ends.
    BitmapData snapshot;
    const BitmapData* src = source ? source->bitmap : nullptr;
    if (src == dst) {
        // Overlapping copies within one bitmap read from a snapshot.
        snapshot.format = src->format;
        // Format and colours go along with the pixels, so the converter finds both sides equal and
        // passes the pixels through unchanged.
        snapshot.bitsPerPixel = src->bitsPerPixel;
        snapshot.width = src->width;
        snapshot.height = src->height;
        snapshot.stride = src->stride;
        snapshot.bottomUp = src->bottomUp;
        snapshot.dib = src->dib;
        snapshot.systemColours = src->systemColours;
        snapshot.colours = src->colours;
        snapshot.colourCount = src->colourCount;
        // Takes the whole bitmap, however small the rectangle, so the row and column arithmetic
        // below needs no offset.
        snapshot.storage.assign(src->bits, src->bits + static_cast<size_t>(src->stride) * src->height);
        snapshot.bits = snapshot.storage.data();
        src = &snapshot;
    }
    // Without a source the converter is built from the destination on both sides and is never
    // applied to a pixel.
    Converter convert = src ? Converter(*src, source->dc, *dst, dest) : Converter(*dst, nullptr, *dst, dest);
    bool scaled = source && (source->width != width || source->height != height);
    // A plain copy of bytes needs unchanged pixel values, no scaling, and pixels that fill whole
    // bytes, hence at least 8 bits.
    bool straight = src && !scaled && rop == 0xCC && convert.Same() && dst->bitsPerPixel >= 8;
    int bytesPerPixel = dst->bitsPerPixel / 8;
    // The depths match the two instances of CombineSpan, 8 and 16 bits. A 1-bit source qualifies
    // even when it needs conversion, as its two possible results can be worked out beforehand.
    const bool spanOps = src && !scaled && (rop == 0xCC || rop == 0x88 || rop == 0xEE) &&
                         (dst->bitsPerPixel == 8 || dst->bitsPerPixel == 16) &&
                         ((src->bitsPerPixel == dst->bitsPerPixel && convert.Same()) || src->bitsPerPixel == 1);
    uint32_t mono[2] = {0, 0};
    if (spanOps && src->bitsPerPixel == 1) {
        mono[0] = convert(0);
        mono[1] = convert(1);
    }
    // Only the rows and columns that the clip leaves can change.
    RECT box = clip.Box();
    // Rows are counted from the top of the rectangle: with y at -5, a height of 20 and a clip from
    // 0 to 10, rows 5 to 14 are visited. Nothing below compares the result with the destination's
    // size, so the blit relies on the clip for that.
    int64_t firstRow = std::max<int64_t>(0, int64_t{box.top} - y);
    int64_t endRow = std::min<int64_t>(height, int64_t{box.bottom} - y);
    int64_t right = std::min<int64_t>(int64_t{x} + width, box.right);
    // Whole rows of equal bitmaps lie back to back in memory: one copy a band.
    auto wholeRows = [&](const Band& band) {
        return band.spans.size() == 1 && band.spans[0].left <= 0 && band.spans[0].right >= dst->width;
    };
    // Stride and row direction must agree as well as the width, since the copy takes padding and
    // several rows in one piece.
    if (straight && x == 0 && source->x == 0 && width == dst->width && src->width == dst->width &&
        src->stride == dst->stride && src->bottomUp == dst->bottomUp && src->format == dst->format &&
        std::all_of(clip.Bands().begin(), clip.Bands().end(), wholeRows)) {
        for (const Band& band : clip.Bands()) {
            // y - source->y is the destination row on which source row 0 lands. With y at 10 and a
            // source y of -3 that is row 13, so rows 10 to 12 stay untouched.
            int64_t top = std::max<int64_t>({band.top, y, int64_t{y} - source->y});
            int64_t bottom = std::min<int64_t>({band.bottom, int64_t{y} + height, int64_t{y} - source->y + src->height});
            if (top >= bottom) continue;
            int rows = static_cast<int>(bottom - top), dy = static_cast<int>(top), sy = static_cast<int>(top - y + source->y);
            // In a bottom-up bitmap the last row of a block has the lowest address. For 3 rows
            // from row 4 the copy therefore starts at row 6.
            const uint8_t* from = src->bottomUp ? src->Row(sy + rows - 1) : src->Row(sy);
            uint8_t* to = dst->bottomUp ? dst->Row(dy + rows - 1) : dst->Row(dy);
            std::memcpy(to, from, static_cast<size_t>(rows) * dst->stride);
        }
        return;
    }
    for (int64_t r64 = firstRow; r64 < endRow; ++r64) {
        int row = static_cast<int>(r64);
        int dy = y + row;
        const std::vector<Span>* spans = clip.Row(dy);
        if (!spans) continue;
        int sy = 0;
        if (src) {
            // Scaling truncates, so 3 source rows stretched to 6 are read as 0, 0, 1, 1, 2, 2. The
            // product is made in 64 bits because two large heights would overflow an int.
            int64_t at = int64_t{source->y} + (scaled ? int64_t{row} * source->height / height : row);
            if (at < 0 || at >= src->height) continue;
            sy = static_cast<int>(at);
        }
        for (const Span& s : *spans) {
            int l = std::max(x, s.left), r = static_cast<int>(std::min<int64_t>(right, s.right));
            if (src && !scaled) {
                // Keep within the source bitmap.
                l = static_cast<int>(std::max<int64_t>(l, int64_t{x} - source->x));
                // The column x - source->x is where source column 0 lands: with x at 10 and a
                // source x of -4, drawing starts at 14. After this trimming the two fast paths
                // need no check per pixel.
                r = static_cast<int>(std::min<int64_t>(r, int64_t{x} - source->x + src->width));
            }
            if (l >= r) continue;
            if (straight) {
                int sx = source->x + (l - x);
                // Memcpy must not be given overlapping ranges; a copy within one bitmap meets that
                // by reading from the snapshot.
                std::memcpy(dst->Row(dy) + static_cast<size_t>(l) * bytesPerPixel,
                            src->Row(sy) + static_cast<size_t>(sx) * bytesPerPixel,
                            static_cast<size_t>(r - l) * bytesPerPixel);
                continue;
            }
            if (spanOps) {
                uint8_t* to = dst->Row(dy) + static_cast<size_t>(l) * bytesPerPixel;
                // Passed in pixels, not bytes, because a 1-bit source has to find the bit inside
                // its byte.
                const int sx = source->x + (l - x);
                if (bytesPerPixel == 2) CombineSpan<uint16_t>(to, src->Row(sy), sx, r - l, src->bitsPerPixel, mono, rop, mask);
                else CombineSpan<uint8_t>(to, src->Row(sy), sx, r - l, src->bitsPerPixel, mono, rop, mask);
                continue;
            }
            for (int dx = l; dx < r; ++dx) {
                uint32_t sp = 0;
                if (src) {
                    int64_t sx = int64_t{source->x} + (scaled ? int64_t{dx - x} * source->width / width : dx - x);
                    // Scaled spans were not trimmed to the source, so each column is tested here.
                    if (sx < 0 || sx >= src->width) continue;
                    sp = convert(ReadPixel(*src, static_cast<int>(sx), sy));
                }
                uint32_t d = ReadPixel(*dst, dx, dy);
                uint32_t out;
                switch (rop) {
                    case 0xCC: out = sp; break;
                    case 0x88: out = sp & d; break;
                    case 0xEE: out = sp | d; break;
                    case 0x33: out = ~sp; break;
                    case 0x55: out = ~d; break;
                    case 0xF0: out = pattern; break;
                    default: out = Rop3(rop, pattern, sp, d);
                }
                // Inverting sets the bits above the pixel's depth too, and the mask removes them:
                // with a mask of 0xFF, ~0x0F is stored as 0xF0.
                WritePixel(*dst, dx, dy, out & mask);
            }
        }
    }
}

}  // namespace

// Fills in the shape, format and colours but leaves `bits` to the caller. A refusal can come after
// some fields are set, so `out` must not be used when the result is false.
bool DescribeDib(const BITMAPINFO* info, BitmapData& out) {
    if (!info) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT32_MIN has no positive counterpart, so it is refused before the height is negated below.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        h.biHeight == INT32_MIN)
        return false;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    int64_t stride = ((int64_t{h.biWidth} * h.biBitCount + 31) / 32) * 4;
    if (stride * height > kMaxBitmapBytes) return false;
    // Located by the header's stated size, since longer header versions also pass the check above.
    const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    out.width = h.biWidth;
    out.height = height;
    out.bottomUp = h.biHeight > 0;
    out.bitsPerPixel = h.biBitCount;
    out.stride = static_cast<int>(stride);
    out.dib = true;
    switch (h.biBitCount) {
        case 1: out.format = Format::Mono; break;
        case 4: out.format = Format::Indexed4; break;
        case 8: out.format = Format::Indexed8; break;
        case 16: out.format = Format::Rgb555; break;
        case 24: out.format = Format::Rgb24; break;
        case 32: out.format = Format::Rgb32; break;
        default: return false;
    }
    if (h.biCompression == BI_BITFIELDS) {
        DWORD masks[3];
        std::memcpy(masks, after, sizeof masks);
        // With explicit masks only the 565 and 555 layouts at 16 bits and the usual 8-8-8 layout
        // at 32 bits are accepted. The last keeps the Rgb32 format set above.
        if (h.biBitCount == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
            out.format = Format::Rgb565;
        else if (h.biBitCount == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)
            out.format = Format::Rgb555;
        else if (!(h.biBitCount == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF))
            return false;
    } else if (h.biCompression != BI_RGB) {
        return false;
    }
    if (h.biBitCount <= 8) {
        int n = 1 << h.biBitCount;
        // Zero, or a count that is too large, means a full table. An 8-bit DIB that states 16
        // colours has 64 bytes copied, and its other 240 entries are zero.
        int used = h.biClrUsed && static_cast<int>(h.biClrUsed) < n ? static_cast<int>(h.biClrUsed) : n;
        out.colours = {};
        std::memcpy(out.colours.data(), after, sizeof(RGBQUAD) * used);
        out.colourCount = used;
    }
    return true;
}

}  // namespace win32::gdi

namespace win32 {

using namespace gdi;

// Accepts one plane, and either 1 bit or the screen's own depth; anything else gives null. With
// null `bits` the bitmap stays zero-filled.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (planes != 1) return nullptr;
    BitmapData* b;
    if (bitsPerPixel == 1) {
        b = NewBitmap(width, height, Format::Mono, 1);
        if (!b) return nullptr;
        b->colourCount = 2;
        b->colours[1] = {255, 255, 255, 0};
    } else if (static_cast<int>(bitsPerPixel) == Screen().bitsPerPixel) {
        b = NewBitmap(width, height, Screen().format, Screen().bitsPerPixel);
        if (!b) return nullptr;
        b->systemColours = Screen().systemColours;
        b->colourCount = Screen().colourCount;
    } else {
        return nullptr;
    }
    if (bits) {
        // Device bitmap rows come padded to 16 bits.
        int source = ((width * static_cast<int>(bitsPerPixel) + 15) / 16) * 2;
        // The two paddings differ, so the shorter length is copied. A monochrome row of 10 pixels
        // has 2 bytes in the input and 4 in the bitmap, and the last 2 stay zero.
        for (int y = 0; y < height; ++y)
            std::memcpy(b->Row(y), static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * source,
                        static_cast<size_t>(std::min(source, b->stride)));
    }
    return b;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (!LiveDc(dc)) return nullptr;
    const BitmapData* model = dc->kind == DcKind::Memory ? dc->bitmap : &Screen();
    // A memory context that still holds its default bitmap yields a monochrome bitmap, so a bitmap
    // in the display's format needs a screen context or one with another bitmap selected.
    if (!model || (dc->kind == DcKind::Memory && model == dc->defaultBitmap)) return CreateBitmap(width, height, 1, 1, nullptr);
    // A DIB section does not serve as the model; the result takes the screen's format.
    if (model->dib) model = &Screen();
    BitmapData* b = NewBitmap(width, height, model->format, model->bitsPerPixel);
    if (!b) return nullptr;
    b->systemColours = model->systemColours;
    b->colourCount = model->colourCount;
    b->colours = model->colours;
    return b;
}

// The context is consulted only for palette indices, so it may be null with plain RGB colours. The
// last two parameters are ignored, and the pixels live in the bitmap's own storage.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD) {
    // Cleared first, so every failure below leaves the caller a null pointer.
    if (bits) *bits = nullptr;
    BitmapData shape;
    if (!DescribeDib(info, shape)) return nullptr;
    if (usage == DIB_PAL_COLORS && shape.bitsPerPixel <= 8) {
        // The colour slots hold 16-bit indices into the context's palette.
        if (!LiveDc(dc)) return nullptr;
        const WORD* indices = reinterpret_cast<const WORD*>(reinterpret_cast<const uint8_t*>(info) + info->bmiHeader.biSize);
        const PaletteData* pal = dc->state.palette;
        for (int i = 0; i < shape.colourCount; ++i) {
            // An index beyond the palette's end becomes black.
            PALETTEENTRY e = indices[i] < pal->entries.size() ? pal->entries[indices[i]] : PALETTEENTRY{0, 0, 0, 0};
            shape.colours[i] = {e.peBlue, e.peGreen, e.peRed, 0};
        }
    }
    BitmapData* b = NewBitmap(shape.width, shape.height, shape.format, shape.bitsPerPixel);
    if (!b) return nullptr;
    b->bottomUp = shape.bottomUp;
    b->dib = true;
    b->colours = shape.colours;
    b->colourCount = shape.colourCount;
    // The caller gets a pointer into storage that the bitmap owns, so it must not be used after
    // the bitmap is gone.
    if (bits) *bits = b->bits;
    return b;
}

UINT SetDIBColorTable(HDC dc, UINT first, UINT count, const RGBQUAD* colours) {
    if (!LiveDc(dc) || !colours || !dc->bitmap || !dc->bitmap->dib || dc->bitmap->bitsPerPixel > 8) return 0;
    BitmapData* b = dc->bitmap;
    UINT n = 1u << b->bitsPerPixel;
    UINT done = 0;
    // Stops at the end of the table and returns the number written: 10 colours from slot 250 of an
    // 8-bit table store 6.
    for (; done < count && first + done < n; ++done) b->colours[first + done] = colours[done];
    // Conversion tables towards this bitmap are cached under its colour version. Without the
    // increase, later blits would go on using pixels chosen for the old colours.
    ++b->coloursVersion;
    return done;
}

// Slots of `out` past the returned count are left untouched.
UINT GetDIBColorTable(HDC dc, UINT first, UINT count, RGBQUAD* out) {
    if (!LiveDc(dc) || !out || !dc->bitmap || !dc->bitmap->dib || dc->bitmap->bitsPerPixel > 8) return 0;
    BitmapData* b = dc->bitmap;
    UINT n = 1u << b->bitsPerPixel;
    UINT done = 0;
    for (; done < count && first + done < n; ++done) out[done] = b->colours[first + done];
    return done;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    if (!LiveDc(dc) || !dc->bitmap) return CLR_INVALID;
    POINT p = ToBitmap(dc, x, y);
    if (!Clip(dc).Contains(p.x, p.y)) return CLR_INVALID;
    uint32_t rgb = PixelToRgb(*dc->bitmap, ReadPixel(*dc->bitmap, p.x, p.y));
    // The value from PixelToRgb has red in its high byte, whereas a COLORREF has it in the low
    // one: 0x112233 is returned as 0x332211.
    return RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    if (!LiveDc(dc) || !dc->bitmap) return CLR_INVALID;
    POINT p = ToBitmap(dc, x, y);
    if (!Clip(dc).Contains(p.x, p.y)) return CLR_INVALID;
    uint32_t pixel = ColourToPixel(dc, colour);
    WritePixel(*dc->bitmap, p.x, p.y, pixel);
    // The stored pixel is read back as a colour, so the result shows what the format could hold,
    // which may differ from the colour asked for.
    uint32_t rgb = PixelToRgb(*dc->bitmap, pixel);
    return RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

// Only the destination's extent goes through the mapping; the source's is taken in bitmap pixels.
// Zero and negative sizes are refused, so nothing is mirrored.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop) {
    if (!LiveDc(dest) || !dest->bitmap || width <= 0 || height <= 0) return FALSE;
    // The truth table is the third byte of the code: SRCCOPY, 0x00CC0020, gives 0xCC.
    uint8_t code = static_cast<uint8_t>(rop >> 16);
    POINT d = ToBitmap(dest, x, y);
    SIZE e = ScaleExtent(dest, x, y, width, height);
    width = e.cx;
    height = e.cy;
    // An extent that scales down to nothing counts as success with nothing to draw.
    if (width <= 0 || height <= 0) return TRUE;
    // Decided before the source context is examined, so that one may be null for codes such as
    // 0xF0.
    if (!UsesSource(code)) {
        Blit(dest, d.x, d.y, width, height, nullptr, code);
        return TRUE;
    }
    if (!LiveDc(source) || !source->bitmap || sourceWidth <= 0 || sourceHeight <= 0) return FALSE;
    POINT s = ToBitmap(source, sourceX, sourceY);
    SourceArea area{source->bitmap, source, s.x, s.y, sourceWidth, sourceHeight};
    Blit(dest, d.x, d.y, width, height, &area, code);
    return TRUE;
}

// Both sizes are the same before mapping. If the destination's mapping changes its extent, the
// copy is stretched.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    return StretchBlt(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    if (!LiveDc(dc) || !dc->bitmap) return FALSE;
    uint8_t code = static_cast<uint8_t>(rop >> 16);
    if (UsesSource(code)) return FALSE;
    // A negative extent runs left or up from the point: x of 10 with a width of -4 becomes x of 6
    // with a width of 4.
    if (width < 0) x += width, width = -width;
    if (height < 0) y += height, height = -height;
    POINT d = ToBitmap(dc, x, y);
    SIZE e = ScaleExtent(dc, x, y, width, height);
    if (e.cx > 0 && e.cy > 0) Blit(dc, d.x, d.y, e.cx, e.cy, nullptr, code);
    return TRUE;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (!LiveDc(dc) || !dc->bitmap || !bits || usage != DIB_RGB_COLORS) return 0;
    BitmapData dib;
    if (!DescribeDib(info, dib)) return 0;
    // The record borrows the caller's memory. Its pointer is not const, but the record serves only
    // as a source, so nothing is written through it.
    dib.bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return 0;
    // A bottom-up DIB counts the source point from its bottom row.
    int top = dib.bottomUp ? dib.height - sourceY - sourceHeight : sourceY;
    // In a bottom-up DIB of 100 rows, 20 rows from y 10 start at top-down row 100 - 10 - 20 = 70.
    SourceArea area{&dib, nullptr, sourceX, top, sourceWidth, sourceHeight};
    POINT d = ToBitmap(dc, x, y);
    SIZE e = ScaleExtent(dc, x, y, width, height);
    if (e.cx > 0 && e.cy > 0) Blit(dc, d.x, d.y, e.cx, e.cy, &area, static_cast<uint8_t>(rop >> 16));
    // Reports the height asked for, before scaling and whatever the clip left out.
    return height;
}

namespace {

// The DIB rows that a caller passes, as a bitmap record over its memory; `top` receives the
// wrapper's top-down row of the full picture's bottom-based row `sourceRow`.
bool WrapRows(const BITMAPINFO* info, const void* bits, UINT startScan, UINT lines, BitmapData& out) {
    if (!bits || !DescribeDib(info, out) || lines == 0) return false;
    if (startScan >= static_cast<UINT>(out.height)) return false;
    // Limits the record to rows the picture has: 20 lines from scan 90 of a 100-row picture leave
    // 10.
    out.height = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(out.height) - startScan));
    out.bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
    return true;
}

}  // namespace

// Only the position is mapped. Source and destination share one size, so Blit never scales here,
// and it skips the picture's rows that lie outside the band supplied.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    if (!LiveDc(dc) || !dc->bitmap || usage != DIB_RGB_COLORS || width == 0 || height == 0 ||
        width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return 0;
    BitmapData rows;
    if (!WrapRows(info, bits, startScan, lines, rows)) return 0;
    int w = static_cast<int>(width), h = static_cast<int>(height);
    // Bottom-based source rows ySrc .. ySrc + h of the picture lie in the wrapper counted
    // from its own bottom, startScan lower.
    int64_t top = rows.bottomUp ? int64_t{rows.height} - (int64_t{sourceY} - startScan) - h : int64_t{sourceY} - startScan;
    // For a 100-row bottom-up picture drawn whole, the 10 rows from scan 90 give a top of 10 + 90
    // - 100 = 0, and those from scan 0 give -90, so they land 90 rows down. Caller values can
    // exceed an int, hence the 64-bit sum and this test.
    if (top < INT32_MIN || top > INT32_MAX) return 0;
    SourceArea area{&rows, nullptr, sourceX, static_cast<int>(top), w, h};
    POINT d = ToBitmap(dc, x, y);
    Blit(dc, d.x, d.y, w, h, &area, 0xCC);
    return rows.height;
}

// Writes straight into the bitmap, without a clip or a mapping. Stock bitmaps are refused, and the
// header must describe a picture of exactly the bitmap's size even when only some rows are passed.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    BitmapData* b = AsBitmap(bitmap);
    if (!LiveDc(dc) || !b || b->stock || usage != DIB_RGB_COLORS) return 0;
    BitmapData rows;
    // WrapRows has to come first: it refuses a height of INT32_MIN, for which abs has no result.
    if (!WrapRows(info, bits, startScan, lines, rows) || rows.width != b->width || std::abs(info->bmiHeader.biHeight) != b->height)
        return 0;
    // The rows land where they belong in the full picture, whatever clips a context.
    int top = rows.bottomUp ? b->height - static_cast<int>(startScan) - rows.height : static_cast<int>(startScan);
    bool mono = b->format == Format::Mono && !b->dib;
    Converter convert(rows, nullptr, *b, dc);
    for (int row = 0; row < rows.height; ++row)
        for (int x = 0; x < rows.width; ++x) {
            uint32_t p = ReadPixel(rows, x, row);
            // A device monochrome bitmap gets each pixel from its own colour. The converter would
            // instead compare it with the context's background colour.
            WritePixel(*b, x, top + row, mono ? RgbToPixel(*b, PixelToRgb(rows, p)) : convert(p));
        }
    return rows.height;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
    if (!LiveDc(dc) || !header || header->biWidth <= 0 || header->biHeight == 0 || header->biHeight == INT32_MIN)
        return nullptr;
    // Compatible with the context, as a screen context makes them: the display's format.
    HDC screen = GetScreenDC();
    HBITMAP b = CreateCompatibleBitmap(dc->kind == DcKind::Memory && dc->bitmap == dc->defaultBitmap ? dc : screen,
                                       header->biWidth, std::abs(header->biHeight));
    // The screen context served only as a model for the format and is released before any early
    // return.
    DeleteDC(screen);
    if (!b) return nullptr;
    if ((init & CBM_INIT) && SetDIBits(dc, b, 0, static_cast<UINT>(std::abs(header->biHeight)), bits, info, usage) == 0) {
        // Nobody else holds the new bitmap yet, so it must be deleted when its rows cannot be set.
        DeleteObject(b);
        return nullptr;
    }
    return b;
}

// Works in three ways: with null `bits` and a zero depth it describes the bitmap in the header;
// with null `bits` and a depth it supplies colours and a row count; otherwise it copies rows.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    BitmapData* b = AsBitmap(bitmap);
    if (!LiveDc(dc) || !b || !info || usage != DIB_RGB_COLORS) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    if (!bits && h.biBitCount == 0) {
        // A negative height marks a top-down DIB section. Device bitmaps report a positive one.
        h = {sizeof(BITMAPINFOHEADER), b->width, b->bottomUp || !b->dib ? b->height : -b->height, 1,
             static_cast<WORD>(b->bitsPerPixel), BI_RGB, static_cast<DWORD>(b->stride * b->height), 0, 0, 0, 0};
        return 1;
    }
    // Indexed output is given only at the bitmap's own depth, so its colour table can be handed
    // over unchanged.
    if (h.biWidth != b->width || (h.biBitCount <= 8 && b->bitsPerPixel != h.biBitCount)) return 0;
    if (h.biBitCount <= 8) {
        // The bitmap's own colours follow the header.
        std::memcpy(info->bmiColors, b->Colours(), sizeof(RGBQUAD) << h.biBitCount);
        // Zero means a full table, so DescribeDib below reads back every colour just written. The
        // converter then finds equal tables and passes indices through unchanged.
        h.biClrUsed = 0;
    }
    if (!bits) return static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(b->height)));
    BitmapData out;
    if (!DescribeDib(info, out) || out.height != b->height || startScan >= static_cast<UINT>(b->height)) return 0;
    out.bits = static_cast<uint8_t*>(bits);
    int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(b->height) - startScan));
    // Bits hold rows startScan... of the picture, from the bottom when bottom-up.
    out.height = count;
    // With 100 rows, 10 lines from scan 0 of a bottom-up request start at top-down row 90.
    int firstRow = out.bottomUp ? b->height - static_cast<int>(startScan) - count : static_cast<int>(startScan);
    Converter convert(*b, nullptr, out, dc);
    for (int row = 0; row < count; ++row)
        for (int x = 0; x < b->width; ++x) WritePixel(out, x, row, convert(ReadPixel(*b, x, firstRow + row)));
    return count;
}

}  // namespace win32
