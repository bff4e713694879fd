// PICT decoding. A picture is a frame and a stream of opcodes; the pixel opcodes are decoded
// row by row straight into the frame's surface, through the clip region and a copy's mask
// region, scaled from their source to their destination rectangle by nearest pixels.
// Every length is checked against the data before it is read.
#include "platform/quicktime/pict_decoder.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace qtim {

namespace {

constexpr int64_t kMaxPixels = int64_t{1} << 24;
constexpr uint32_t kWhite = 0xFFFFFF;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    bool Skip(size_t n) {
        if (n > Remaining()) return false;
        pos_ += n;
        return true;
    }
    bool Bytes(size_t n, const uint8_t*& out) {
        if (n > Remaining()) return false;
        out = data_ + pos_;
        pos_ += n;
        return true;
    }
    bool U8(uint8_t& v) {
        if (Remaining() < 1) return false;
        v = data_[pos_++];
        return true;
    }
    bool U16(uint16_t& v) {
        if (Remaining() < 2) return false;
        v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    bool I16(int16_t& v) {
        uint16_t u;
        if (!U16(u)) return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    bool U32(uint32_t& v) {
        uint16_t hi, lo;
        if (!U16(hi) || !U16(lo)) return false;
        v = uint32_t{hi} << 16 | lo;
        return true;
    }
    // Version 2 opcodes start on even offsets from the start of the picture.
    bool Align() { return (pos_ & 1) == 0 || Skip(1); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct Box {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

bool ReadBox(Reader& r, Box& out) {
    int16_t t, l, b, rt;
    if (!r.I16(t) || !r.I16(l) || !r.I16(b) || !r.I16(rt)) return false;
    out = {t, l, b, rt};
    return true;
}

// Spans of a row as sorted boundaries: [b0, b1), [b2, b3), ...
using Boundaries = std::vector<int32_t>;

// A region as bands of rows that share their spans.
struct Region {
    std::vector<int32_t> starts;      // first row of each band, increasing
    std::vector<Boundaries> spans;    // the band's spans; the last band runs to the end
    const Boundaries* Row(int32_t y) const {
        auto it = std::upper_bound(starts.begin(), starts.end(), y);
        if (it == starts.begin()) return nullptr;
        return &spans[static_cast<size_t>(it - starts.begin()) - 1];
    }
};

// The symmetric difference of two boundary lists is the exclusive-or of their spans.
Boundaries Toggle(const Boundaries& a, const Boundaries& b) {
    Boundaries out;
    out.reserve(a.size() + b.size());
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i] < b[j])) {
            out.push_back(a[i++]);
        } else if (i == a.size() || b[j] < a[i]) {
            out.push_back(b[j++]);
        } else {
            ++i, ++j;
        }
    }
    return out;
}

Boundaries Intersect(const Boundaries& a, const Boundaries& b) {
    Boundaries out;
    size_t i = 0, j = 0;
    while (i + 1 < a.size() && j + 1 < b.size()) {
        int32_t l = std::max(a[i], b[j]), r = std::min(a[i + 1], b[j + 1]);
        if (l < r) out.insert(out.end(), {l, r});
        if (a[i + 1] < b[j + 1]) i += 2; else j += 2;
    }
    return out;
}

// A QuickDraw region: its size (with the size word), its box, and for a complex region the
// inversion points of each row where the spans change, each list and the whole ended by
// 0x7FFF.
bool ReadRegion(Reader& r, Region& out) {
    uint16_t size;
    Box box;
    if (!r.U16(size) || size < 10 || !ReadBox(r, box)) return false;
    out = {};
    const uint8_t* body;
    if (!r.Bytes(size - 10u, body)) return false;
    if (size == 10) {
        if (box.Width() > 0 && box.Height() > 0) {
            out.starts = {box.top, box.bottom};
            out.spans = {{box.left, box.right}, {}};
        }
        return true;
    }
    Reader rows(body, size - 10u);
    Boundaries current;
    for (;;) {
        int16_t y;
        if (!rows.I16(y)) return false;
        if (y == 0x7FFF) break;
        if (!out.starts.empty() && y <= out.starts.back()) return false;
        Boundaries points;
        for (;;) {
            int16_t x;
            if (!rows.I16(x)) return false;
            if (x == 0x7FFF) break;
            if (!points.empty() && x <= points.back()) return false;
            points.push_back(x);
        }
        if (points.size() % 2) return false;
        current = Toggle(current, points);
        out.starts.push_back(y);
        out.spans.push_back(current);
    }
    return true;
}

// Where a source image lands in the frame, and through what.
struct Placement {
    Box source;       // in the image's own coordinates
    Box destination;  // in picture coordinates
    Box image;        // the image's bounds, in its own coordinates
    const Region* mask = nullptr;
};

class Canvas {
public:
    Canvas(const Box& frame, PictImage& out) : frame_(frame), out_(out) {}

    void SetClip(const Region& clip) {
        clip_ = clip;
        clipped_ = true;
    }

    void Begin(const Placement& p) {
        place_ = p;
        int64_t sw = p.source.Width(), sh = p.source.Height(), dw = p.destination.Width(), dh = p.destination.Height();
        active_ = sw > 0 && sh > 0 && dw > 0 && dh > 0;
        if (!active_) return;
        // Columns of the frame that the destination covers, with their image column.
        x0_ = std::max(p.destination.left, frame_.left);
        x1_ = std::min(p.destination.right, frame_.right);
        columns_.clear();
        for (int32_t x = x0_; x < x1_; ++x) {
            int64_t sx = p.source.left + (int64_t{x} - p.destination.left) * sw / dw - p.image.left;
            columns_.push_back(sx >= 0 && sx < p.image.Width() ? static_cast<int32_t>(sx) : -1);
        }
        used_.clear();
        for (int32_t c : columns_)
            if (c >= 0 && (used_.empty() || used_.back() != c)) used_.push_back(c);
    }

    // Whether any row of the frame comes from row `index` of the image.
    bool Wants(int32_t index) const {
        int64_t first, end;
        return active_ && !used_.empty() && Rows(index, first, end);
    }

    // The image columns that land in the frame, when they are few beside the row's width.
    const std::vector<int32_t>* FewColumns(int32_t width) const {
        return used_.size() * 2 < static_cast<size_t>(width) ? &used_ : nullptr;
    }

    // Row `index` of the image (from its top), `pixels` its image.Width() colours.
    void Row(int32_t index, const uint32_t* pixels) {
        int64_t first, end;
        if (!active_ || x0_ >= x1_ || !Rows(index, first, end)) return;
        const Placement& p = place_;
        for (int64_t y = first; y < end; ++y) {
            uint32_t* line = out_.pixels.data() + (y - frame_.top) * out_.width - frame_.left;
            if (!clipped_ && !p.mask) {
                Span(line, pixels, x0_, x1_);
                continue;
            }
            Boundaries allowed{x0_, x1_};
            if (clipped_) allowed = Intersect(allowed, Spans(clip_, static_cast<int32_t>(y)));
            if (p.mask) allowed = Intersect(allowed, Spans(*p.mask, static_cast<int32_t>(y)));
            for (size_t s = 0; s + 1 < allowed.size(); s += 2) Span(line, pixels, allowed[s], allowed[s + 1]);
        }
    }

private:
    // The frame rows [first, end) whose nearest image row is `index`; false when none.
    bool Rows(int32_t index, int64_t& first, int64_t& end) const {
        const Placement& p = place_;
        int64_t k = int64_t{p.image.top} + index - p.source.top;
        int64_t sh = p.source.Height(), dh = p.destination.Height();
        if (k < 0 || k >= sh) return false;
        first = std::max<int64_t>(p.destination.top + (k * dh + sh - 1) / sh, frame_.top);
        end = std::min<int64_t>(p.destination.top + ((k + 1) * dh + sh - 1) / sh, frame_.bottom);
        return first < end;
    }

    void Span(uint32_t* line, const uint32_t* pixels, int32_t left, int32_t right) const {
        const int32_t* column = columns_.data() - x0_;
        for (int32_t x = left; x < right; ++x)
            if (column[x] >= 0) line[x] = pixels[column[x]];
    }

    static const Boundaries& Spans(const Region& region, int32_t y) {
        static const Boundaries kNone;
        const Boundaries* row = region.Row(y);
        return row ? *row : kNone;
    }

    Box frame_;
    PictImage& out_;
    Region clip_;
    bool clipped_ = false;
    Placement place_;
    bool active_ = false;
    int32_t x0_ = 0, x1_ = 0;
    std::vector<int32_t> columns_;
    std::vector<int32_t> used_;  // distinct image columns of columns_, increasing
};

uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t{r} << 16 | uint32_t{g} << 8 | b; }

uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// PackBits: a flag-counter byte n, then n + 1 literal items or, for n < 0, one item
// repeated 1 - n times; items of `item` bytes. What would overrun `out` is dropped.
bool Unpack(const uint8_t* in, size_t size, size_t item, uint8_t* out, size_t capacity) {
    size_t i = 0, o = 0;
    while (i < size) {
        int8_t n = static_cast<int8_t>(in[i++]);
        if (n == -128) continue;
        if (n >= 0) {
            size_t bytes = (static_cast<size_t>(n) + 1) * item;
            if (bytes > size - i) return false;
            size_t keep = std::min(bytes, capacity - o);
            std::memcpy(out + o, in + i, keep);
            o += keep;
            i += bytes;
        } else {
            if (item > size - i) return false;
            for (int c = 0; c < 1 - n && capacity - o >= item; ++c, o += item) std::memcpy(out + o, in + i, item);
            i += item;
        }
    }
    return true;
}

struct PixelFormat {
    bool pixmap = false;
    uint16_t rowBytes = 0;
    Box bounds;
    uint16_t packType = 0;
    uint16_t pixelSize = 1;
    uint16_t cmpCount = 1;
    uint32_t colours[256];
};

bool ReadColourTable(Reader& r, uint32_t (&table)[256]) {
    uint32_t seed;
    uint16_t flags, size;
    if (!r.U32(seed) || !r.U16(flags) || !r.U16(size)) return false;
    size_t count = size_t{size} + 1;
    if (count * 8 > r.Remaining()) return false;
    // The device flag: entries are in index order and their values mean nothing.
    bool device = flags & 0x8000;
    for (size_t i = 0; i < count; ++i) {
        uint16_t value = 0, red = 0, green = 0, blue = 0;
        r.U16(value), r.U16(red), r.U16(green), r.U16(blue);
        size_t index = device ? i : value;
        if (index < 256) table[index] = Rgb(static_cast<uint8_t>(red >> 8), static_cast<uint8_t>(green >> 8),
                                            static_cast<uint8_t>(blue >> 8));
    }
    return true;
}

// The fields of a pixel map after its row bytes and bounds.
bool ReadPixMapFields(Reader& r, PixelFormat& f) {
    uint16_t version, pixelType, cmpSize;
    uint32_t packSize, hRes, vRes, planeBytes, table, reserved;
    return r.U16(version) && r.U16(f.packType) && r.U32(packSize) && r.U32(hRes) && r.U32(vRes) && r.U16(pixelType) &&
           r.U16(f.pixelSize) && r.U16(f.cmpCount) && r.U16(cmpSize) && r.U32(planeBytes) && r.U32(table) &&
           r.U32(reserved);
}

// How a row of pixels is stored once unpacked.
enum class Layout { Indexed, Words, Xrgb, Rgb, Planes };

// The colour of pixel x of a row of stored pixels.
inline uint32_t ColourAt(const PixelFormat& f, Layout layout, const uint8_t* row, int32_t width, int32_t x) {
    switch (layout) {
        case Layout::Indexed: {
            int bits = f.pixelSize;
            int64_t at = int64_t{x} * bits;
            uint32_t index = (row[at >> 3] >> (8 - bits - (at & 7))) & ((1u << bits) - 1);
            // A bitmap's set bits are black.
            return f.pixmap ? f.colours[index] : (index ? 0 : kWhite);
        }
        case Layout::Words: {
            uint32_t w = uint32_t{row[2 * x]} << 8 | row[2 * x + 1];
            return Rgb(Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31));
        }
        case Layout::Xrgb: return Rgb(row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]);
        case Layout::Rgb: return Rgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        case Layout::Planes: {
            // Component planes, alpha first when there are four.
            const uint8_t* red = row + static_cast<size_t>(f.cmpCount - 3) * width;
            return Rgb(red[x], red[x + width], red[x + 2 * width]);
        }
    }
    return 0;
}

// The rows of a pixel opcode, each to the canvas. Rows of fewer than 8 bytes are never
// packed; packed rows carry a byte count of one byte up to 250 row bytes, two beyond.
bool ReadRows(Reader& r, const PixelFormat& f, bool packed, Canvas* canvas) {
    int32_t width = f.bounds.Width(), height = f.bounds.Height();
    if (width <= 0 || height <= 0) return false;
    if (int64_t{width} * f.pixelSize > int64_t{f.rowBytes} * 8) return false;
    bool unpacked = !packed || f.rowBytes < 8;
    Layout layout = Layout::Indexed;
    size_t stored = f.rowBytes;
    size_t item = 1;
    if (f.pixelSize == 16) {
        layout = Layout::Words;
        unpacked = unpacked || f.packType == 1;
        item = 2;
    } else if (f.pixelSize == 32) {
        if (unpacked || f.packType == 1) {
            layout = Layout::Xrgb;
            unpacked = true;
        } else if (f.packType == 2) {
            layout = Layout::Rgb;
            stored = static_cast<size_t>(width) * 3;
            unpacked = true;
        } else {
            layout = Layout::Planes;
            stored = static_cast<size_t>(f.cmpCount) * width;
        }
    }
    std::vector<uint8_t> row(std::max<size_t>(stored, f.rowBytes));
    std::vector<uint32_t> colours(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* bytes;
        if (unpacked) {
            if (!r.Bytes(stored, bytes)) return false;
            std::memcpy(row.data(), bytes, stored);
        } else {
            uint16_t count;
            uint8_t shortCount;
            if (f.rowBytes > 250) {
                if (!r.U16(count)) return false;
            } else {
                if (!r.U8(shortCount)) return false;
                count = shortCount;
            }
            if (!r.Bytes(count, bytes)) return false;
            std::fill(row.begin(), row.end(), 0);
            if (!Unpack(bytes, count, item, row.data(), stored)) return false;
        }
        // Only the pixels that land somewhere are looked at.
        if (canvas && canvas->Wants(y)) {
            if (const std::vector<int32_t>* few = canvas->FewColumns(width)) {
                for (int32_t x : *few) colours[x] = ColourAt(f, layout, row.data(), width, x);
            } else {
                for (int32_t x = 0; x < width; ++x) colours[x] = ColourAt(f, layout, row.data(), width, x);
            }
            canvas->Row(y, colours.data());
        }
    }
    return true;
}

// Opcodes 0x90, 0x91, 0x98, 0x99, 0x9A and 0x9B, drawn unless `canvas` is null.
bool ReadPixels(Reader& r, uint16_t op, bool version2, Canvas* canvas) {
    bool direct = op >= 0x9A;
    bool packed = op >= 0x98;
    bool masked = op & 1;
    PixelFormat f;
    std::fill(std::begin(f.colours), std::end(f.colours), 0);
    if (direct && !r.Skip(4)) return false;  // base address
    uint16_t rowWord;
    if (!r.U16(rowWord) || !ReadBox(r, f.bounds)) return false;
    f.pixmap = version2 && (rowWord & 0x8000);
    f.rowBytes = rowWord & 0x3FFF;
    if (direct && !f.pixmap) return false;
    if (f.pixmap) {
        if (!ReadPixMapFields(r, f)) return false;
        if (direct) {
            if (f.pixelSize == 16) {
                if (f.packType == 0) f.packType = 3;
                if (f.packType != 1 && f.packType != 3) return false;
            } else if (f.pixelSize == 32) {
                if (f.packType == 0) f.packType = 4;
                if (f.packType != 1 && f.packType != 2 && f.packType != 4) return false;
                if (f.packType == 4 && f.cmpCount != 3 && f.cmpCount != 4) return false;
            } else {
                return false;
            }
        } else {
            if (f.pixelSize != 1 && f.pixelSize != 2 && f.pixelSize != 4 && f.pixelSize != 8) return false;
            if (!ReadColourTable(r, f.colours)) return false;
        }
    }
    Placement place;
    uint16_t mode;
    if (!ReadBox(r, place.source) || !ReadBox(r, place.destination) || !r.U16(mode)) return false;
    Region mask;
    if (masked) {
        if (!ReadRegion(r, mask)) return false;
        place.mask = &mask;
    }
    place.image = f.bounds;
    if (canvas) canvas->Begin(place);
    return ReadRows(r, f, packed, canvas);
}

struct JpegJob {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jmp_buf escape;
    // Owned here, not by the frames that an error jumps out of.
    std::vector<uint8_t> row;
    std::vector<uint32_t> colours;
};

[[noreturn]] void JpegFailed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegJob*>(reinterpret_cast<j_decompress_ptr>(info))->escape, 1);
}
void JpegQuiet(j_common_ptr) {}

void RunJpeg(JpegJob& job, const uint8_t* data, size_t size, const Box& destination, Canvas& canvas) {
    jpeg_decompress_struct& info = job.info;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // A few bytes can claim an image far larger than any picture.
    if (int64_t{info.image_width} * info.image_height > kMaxPixels) std::longjmp(job.escape, 1);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    int32_t width = static_cast<int32_t>(info.output_width), height = static_cast<int32_t>(info.output_height);
    std::vector<uint8_t>& row = job.row;
    std::vector<uint32_t>& colours = job.colours;
    row.resize(static_cast<size_t>(width) * 3);
    colours.resize(static_cast<size_t>(width));
    Placement place;
    place.image = {0, 0, height, width};
    place.source = place.image;
    place.destination = {destination.top, destination.left, destination.top + height, destination.left + width};
    canvas.Begin(place);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        int32_t y = static_cast<int32_t>(info.output_scanline);
        jpeg_read_scanlines(&info, rows, 1);
        for (int32_t x = 0; x < width; ++x) colours[x] = Rgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        canvas.Row(y, colours.data());
    }
    jpeg_finish_decompress(&info);
}

// libjpeg's default decode to RGB; the rows go to the canvas as they come.
bool DecodeJpeg(const uint8_t* data, size_t size, const Box& destination, Canvas& canvas) {
    auto job = std::make_unique<JpegJob>();
    job->info.err = jpeg_std_error(&job->errors);
    job->errors.error_exit = JpegFailed;
    job->errors.output_message = JpegQuiet;
    jpeg_create_decompress(&job->info);
    if (setjmp(job->escape)) {
        jpeg_destroy_decompress(&job->info);
        return false;
    }
    RunJpeg(*job, data, size, destination, canvas);
    jpeg_destroy_decompress(&job->info);
    return true;
}

// Opcode 0x8200 after its length: a transform, the source rectangle, the matte and mask,
// then an image description and its compressed data. Images of other codecs are skipped
// (false in `drawn`).
bool ReadCompressed(const uint8_t* data, size_t size, Canvas& canvas, bool& drawn) {
    drawn = false;
    Reader r(data, size);
    uint16_t version, mode;
    uint32_t matrix[9], matteSize, accuracy, maskSize;
    Box matte, source;
    if (!r.U16(version)) return false;
    for (uint32_t& m : matrix)
        if (!r.U32(m)) return false;
    if (!r.U32(matteSize) || !ReadBox(r, matte) || !r.U16(mode) || !ReadBox(r, source) || !r.U32(accuracy) ||
        !r.U32(maskSize) || !r.Skip(matteSize) || !r.Skip(maskSize))
        return false;
    size_t start = r.Position();
    uint32_t descriptionSize, codec, dataSize;
    if (!r.U32(descriptionSize) || descriptionSize < 86 || descriptionSize - 4 > r.Remaining() || !r.U32(codec) ||
        !r.Skip(36) || !r.U32(dataSize))
        return false;
    r = Reader(data, size);
    r.Skip(start + descriptionSize);
    if (dataSize == 0) dataSize = static_cast<uint32_t>(r.Remaining());
    const uint8_t* stream;
    if (!r.Bytes(dataSize, stream)) return false;
    if (codec != 0x6A706567) return true;  // 'jpeg'
    // The translation of the transform places the image.
    Box at = source;
    at.left += static_cast<int32_t>(matrix[6]) >> 16;
    at.top += static_cast<int32_t>(matrix[7]) >> 16;
    if (!DecodeJpeg(stream, dataSize, at, canvas)) return false;
    drawn = true;
    return true;
}

bool SkipPattern(Reader& r) {
    uint16_t type;
    if (!r.U16(type) || !r.Skip(8)) return false;
    if (type == 2) return r.Skip(6);
    if (type != 1) return false;
    // A colour pattern: a pixel map with its colour table and rows, as a copy carries.
    PixelFormat f;
    uint16_t rowWord;
    if (!r.U16(rowWord) || !ReadBox(r, f.bounds) || !ReadPixMapFields(r, f) || !ReadColourTable(r, f.colours))
        return false;
    f.pixmap = true;
    f.rowBytes = rowWord & 0x3FFF;
    if (f.pixelSize != 1 && f.pixelSize != 2 && f.pixelSize != 4 && f.pixelSize != 8) return false;
    return ReadRows(r, f, true, nullptr);
}

bool SkipText(Reader& r, size_t before) {
    uint8_t count;
    return r.Skip(before) && r.U8(count) && r.Skip(count);
}

bool SkipSized(Reader& r, size_t sizeBytes) {
    uint32_t n;
    if (sizeBytes == 2) {
        uint16_t s;
        if (!r.U16(s)) return false;
        n = s;
    } else if (!r.U32(n)) {
        return false;
    }
    return r.Skip(n);
}

// Opcodes that draw nothing here (lines, shapes, text, patterns, comments, reserved ones), by
// their lengths.
bool SkipOpcode(Reader& r, uint16_t op, bool version2) {
    if (op <= 0x00FF) {
        switch (op) {
            case 0x00: case 0x17: case 0x18: case 0x19: case 0x1C: case 0x1E: return true;
            case 0x04: return r.Skip(1);
            case 0x03: case 0x05: case 0x08: case 0x0D: case 0x15: case 0x16: case 0x23: case 0xA0: return r.Skip(2);
            case 0x06: case 0x07: case 0x0B: case 0x0C: case 0x0E: case 0x0F: case 0x21: return r.Skip(4);
            case 0x1A: case 0x1B: case 0x1D: case 0x1F: case 0x22: return r.Skip(6);
            case 0x02: case 0x09: case 0x0A: case 0x10: case 0x20: return r.Skip(8);
            case 0x11: return r.Skip(version2 ? 2 : 1);
            case 0x12: case 0x13: case 0x14: return SkipPattern(r);
            case 0x28: return SkipText(r, 4);
            case 0x29: case 0x2A: return SkipText(r, 1);
            case 0x2B: return SkipText(r, 2);
            case 0xA1: return r.Skip(2) && SkipSized(r, 2);
            default: break;
        }
        if (op >= 0x24 && op <= 0x2F) return SkipSized(r, 2);
        if (op >= 0x30 && op <= 0x57) return r.Skip((op & 0x0F) < 8 ? 8 : 0);
        if (op >= 0x58 && op <= 0x5F) return true;
        if (op >= 0x60 && op <= 0x6F) return r.Skip((op & 0x0F) < 8 ? 12 : 4);
        if (op >= 0x70 && op <= 0x8F) {
            if ((op & 0x0F) >= 8) return true;
            uint16_t size;  // polygons and regions carry their size, the size word included
            return r.U16(size) && size >= 2 && r.Skip(size - 2u);
        }
        if ((op >= 0x92 && op <= 0x97) || (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF))
            return SkipSized(r, 2);
        if (op >= 0xB0 && op <= 0xCF) return true;
        if (op >= 0xD0 && op <= 0xFE) return SkipSized(r, 4);
        return false;
    }
    if (!version2) return false;
    if (op == 0x0200) return r.Skip(4);
    if (op == 0x0C00) return r.Skip(24);
    if (op <= 0x7EFF) return r.Skip(size_t{static_cast<uint16_t>(op >> 8)} * 2);
    if (op <= 0x7FFF) return r.Skip(254);
    if (op <= 0x80FF) return true;
    return SkipSized(r, 4);
}

bool ReadHeader(Reader& r, Box& frame, bool& version2) {
    uint16_t size;
    if (!r.U16(size) || !ReadBox(r, frame)) return false;
    // Sizes are told as 16-bit values.
    if (frame.Width() <= 0 || frame.Height() <= 0 || frame.Width() > INT16_MAX || frame.Height() > INT16_MAX ||
        int64_t{frame.Width()} * frame.Height() > kMaxPixels)
        return false;
    uint8_t a, b;
    if (!r.U8(a) || !r.U8(b)) return false;
    if (a == 0x11 && b == 0x01) {
        version2 = false;
        return true;
    }
    uint16_t version;
    if (a != 0x00 || b != 0x11 || !r.U16(version) || version != 0x02FF) return false;
    version2 = true;
    return true;
}

bool Decode(const uint8_t* data, size_t size, PictImage& out) {
    Reader r(data, size);
    Box frame;
    bool version2;
    if (!ReadHeader(r, frame, version2)) return false;
    out.width = frame.Width();
    out.height = frame.Height();
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, kWhite);
    Canvas canvas(frame, out);
    // The writers of JPEG pictures follow each image with a black stand-in for readers
    // without JPEG: the one copy after a drawn image is read past.
    bool skipNextCopy = false;
    for (;;) {
        uint16_t op;
        if (version2) {
            if (!r.Align() || !r.U16(op)) return false;
        } else {
            uint8_t byte;
            if (!r.U8(byte)) return false;
            op = byte;
        }
        if (op == 0x00FF) return true;
        if (op == 0x0001) {
            Region clip;
            if (!ReadRegion(r, clip)) return false;
            canvas.SetClip(clip);
        } else if ((op >= 0x90 && op <= 0x91) || (op >= 0x98 && op <= 0x9B)) {
            if (!ReadPixels(r, op, version2, skipNextCopy ? nullptr : &canvas)) return false;
            skipNextCopy = false;
        } else if (op == 0x8200 && version2) {
            uint32_t length;
            const uint8_t* body;
            bool drawn;
            if (!r.U32(length) || !r.Bytes(length, body) || !ReadCompressed(body, length, canvas, drawn)) return false;
            if (drawn) skipNextCopy = true;
        } else if (!SkipOpcode(r, op, version2)) {
            return false;
        }
    }
}

}  // namespace

bool ReadPictFrame(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
    Reader r(data, size);
    Box frame;
    bool version2;
    if (!ReadHeader(r, frame, version2)) return false;
    width = frame.Width();
    height = frame.Height();
    return true;
}

bool DecodePict(const uint8_t* data, size_t size, PictImage& out) {
    if (Decode(data, size, out)) return true;
    out = {};
    return false;
}

}  // namespace qtim
