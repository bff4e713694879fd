/*
 * Serves a model's textures from the image chunk of an open file, decoding a JPEG stream only when
 * its texture is first asked for. Opening checks the chunk's directory and copies it into one
 * movable block, a header followed by the entries; the file stays in use and must remain open for
 * later fetches. A fetch finds the entry by binary search, reuses or decodes its raster, and
 * returns with it locked; the matching release unlocks it and lets the system discard it. Models
 * refer to a library by a small key, resolved through a process-wide table that also checks the
 * model's handle.
 */
#include "modelrender/texture_library.h"

#include <cstring>
#include <vector>

#include "modelrender/jpeg_decoder.h"
#include "platform/win32/kernel.h"

namespace kx3d {

namespace {

// Start of the library block, with count TextureEntry records straight after it. The file is
// borrowed, and closing the library leaves it open; the decoder is owned and destroyed there.
struct LibraryHeader {
    uint32_t magic;
    int32_t count;
    win32::HMMIO file;
    int32_t base;         // file offset of the "_img" chunk data
    uint32_t chunkSize;   // its size, from the chunk's own header
    JpegDecoder* decoder;
};

// Size of an entry in the file, which is not the size of TextureEntry: the fields are picked out
// one by one, and bytes 16 to 19 are not read.
constexpr size_t kEntryBytes = 28;
// Counts streams handed to the decoder, including those that fail; a reused raster or a failed
// read adds nothing.
uint32_t g_decodes = 0;

// The result holds only while the library block is locked.
TextureEntry* Entries(LibraryHeader* header) { return reinterpret_cast<TextureEntry*>(header + 1); }

// Works byte by byte, so neither alignment nor host byte order matters. The casts come before the
// shifts so that a top byte of 0x80 or more does not shift into a sign bit.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Seeks from the start of the file, so earlier users' position does not matter, though it is
// moved. The range checks come before the casts to LONG, and a short read counts as failure.
bool ReadExactly(win32::HMMIO file, void* out, int64_t offset, uint32_t count) {
    if (offset < 0 || offset > INT32_MAX) return false;
    if (win32::mmioSeek(file, static_cast<win32::LONG>(offset), 0) != offset) return false;
    if (count > INT32_MAX) return false;
    return win32::mmioRead(file, static_cast<char*>(out), static_cast<win32::LONG>(count)) ==
           static_cast<win32::LONG>(count);
}

// Rounds a row up to whole 32-bit units: 5 pixels of 16 bits are 80 bits, rounded to 96, so 12
// bytes.
int32_t RowBytes(int32_t width, int32_t bitsPerPixel) {
    return static_cast<int32_t>(((static_cast<int64_t>(width) * bitsPerPixel + 31) & ~int64_t{31}) / 8);
}

// The code stored with a raster to tell whether it suits a later request; is565 does not matter at
// 8 bits.
int32_t FormatOf(const TextureRequest& r) { return r.bitsPerPixel == 16 ? (r.is565 ? 2 : 1) : 3; }

// A null library marks a free slot. A key is the slot's index plus 1, which leaves 0 to mean none.
struct KeyEntry {
    win32::HGLOBAL library;
    win32::HGLOBAL model;
};
std::vector<KeyEntry>& Keys() {
    static std::vector<KeyEntry> keys;
    return keys;
}

}  // namespace

uint32_t DecodeCount() { return g_decodes; }

// The offset is that of the chunk's data, so at least 8 bytes must precede it for the tag and
// size. A directory with no entries still opens; any failure returns null with nothing left
// allocated.
win32::HGLOBAL OpenTextureLibrary(win32::HMMIO file, int32_t offset) {
    if (!file || offset < 8) return nullptr;
    // The chunk's own header tells how far the directory and the streams may reach.
    uint8_t head[12];
    if (!ReadExactly(file, head, static_cast<int64_t>(offset) - 8, sizeof head)) return nullptr;
    if (std::memcmp(head, "_img", 4) != 0) return nullptr;
    const uint32_t chunkSize = Le32(head + 4);
    const uint16_t magic = static_cast<uint16_t>(head[8] | (head[9] << 8));
    const int32_t count = head[10] | (head[11] << 8);
    if (magic != kImageMagic) return nullptr;
    // The 4 bytes are the magic and count, which belong to the chunk's data. Two entries, for
    // example, need a chunk of at least 4 + 56 = 60 bytes.
    const uint64_t directoryEnd = 4 + kEntryBytes * static_cast<uint64_t>(count);
    if (directoryEnd > chunkSize) return nullptr;

    std::vector<uint8_t> directory(kEntryBytes * static_cast<size_t>(count));
    if (count > 0 && !ReadExactly(file, directory.data(), static_cast<int64_t>(offset) + 4,
                                  static_cast<uint32_t>(directory.size())))
        return nullptr;

    win32::HGLOBAL block = win32::GlobalAlloc(win32::GHND, sizeof(LibraryHeader) +
                                                             sizeof(TextureEntry) * static_cast<size_t>(count));
    if (!block) return nullptr;
    auto* header = static_cast<LibraryHeader*>(win32::GlobalLock(block));
    if (!header) {
        win32::GlobalFree(block);
        return nullptr;
    }
    TextureEntry* entries = Entries(header);
    bool sound = true;
    // Stops at the first bad entry. Strictly ascending ids also rule out duplicates, and the
    // 64-bit sum keeps a huge offset plus size from wrapping back into the chunk. A stream of size
    // 0 passes here and fails when fetched.
    for (int32_t i = 0; i < count && sound; ++i) {
        const uint8_t* e = &directory[kEntryBytes * static_cast<size_t>(i)];
        TextureEntry& t = entries[i];
        t.id = static_cast<int32_t>(Le32(e));
        t.offset = Le32(e + 4);
        t.width = static_cast<int32_t>(Le32(e + 8));
        t.height = static_cast<int32_t>(Le32(e + 12));
        t.jpegSize = Le32(e + 20);
        t.reserved = Le32(e + 24);
        t.raster = nullptr;
        t.broken = 0;
        // The search needs ascending ids; every stream must lie inside the chunk.
        sound = (i == 0 || t.id > entries[i - 1].id) && t.width >= 1 && t.height >= 1 &&
                t.width <= kMaxTextureSide && t.height <= kMaxTextureSide &&
                static_cast<uint64_t>(t.offset) + t.jpegSize <= chunkSize;
    }
    // Made last, so that a failure up to this point has only the block to undo.
    JpegDecoder* decoder = sound ? CreateJpegDecoder() : nullptr;
    if (!decoder) {
        win32::GlobalUnlock(block);
        win32::GlobalFree(block);
        return nullptr;
    }
    header->magic = kImageMagic;
    header->count = count;
    header->file = file;
    header->base = offset;
    header->chunkSize = chunkSize;
    header->decoder = decoder;
    win32::GlobalUnlock(block);
    return block;
}

// Leaves the key table alone: a key to this library has to be dropped separately with ForgetKey.
void CloseTextureLibrary(win32::HGLOBAL library) {
    if (!library) return;
    auto* header = static_cast<LibraryHeader*>(win32::GlobalLock(library));
    if (!header) {
        win32::GlobalFree(library);
        return;
    }
    if (header->magic == kImageMagic) {
        DestroyJpegDecoder(header->decoder);
        TextureEntry* entries = Entries(header);
        for (int32_t i = 0; i < header->count; ++i) {
            // Rasters are blocks of their own, and their handles are lost once the library block
            // is freed.
            if (entries[i].raster) win32::GlobalFree(entries[i].raster);
        }
    }
    win32::GlobalUnlock(library);
    win32::GlobalFree(library);
}

// Needs ascending ids. Searching 1, 3, 5, 7, 9 for 9 moves lo to 2, then 3; mid then equals lo,
// and since lo can advance no further, the last candidate, hi, is tested after the loop.
int32_t FindTextureEntry(const TextureEntry* entries, int32_t count, int32_t id) {
    if (!entries || count <= 0) return -1;
    int32_t lo = 0, hi = count - 1;
    for (;;) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (entries[mid].id == id) return mid;
        if (mid == lo) break;
        // Widened to 64 bits because the difference of two 32-bit ids may not fit in 32.
        if (static_cast<int64_t>(id) - entries[mid].id >= 0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return entries[hi].id == id ? hi : -1;
}

// Returns 1 with the raster locked and request->pixels valid until ReleaseTexture, so each success
// needs one release. On 0 there is nothing to release.
uint16_t FetchTexture(win32::HGLOBAL library, TextureRequest* request) {
    if (!library || !request) return 0;
    if (request->bitsPerPixel != 16 && request->bitsPerPixel != 8) return 0;
    if (request->bitsPerPixel == 8 && !request->colorTable) return 0;
    auto* header = static_cast<LibraryHeader*>(win32::GlobalLock(library));
    if (!header) return 0;
    // For failures once the library is locked; a raster allocated by then must be released first.
    auto fail = [&]() -> uint16_t {
        win32::GlobalUnlock(library);
        return 0;
    };
    if (header->magic != kImageMagic) return fail();
    const int32_t index = FindTextureEntry(Entries(header), header->count, request->id);
    if (index < 0) return fail();
    TextureEntry& entry = Entries(header)[index];
    if (entry.broken) return fail();
    const int32_t rowBytes = RowBytes(entry.width, request->bitsPerPixel);
    request->width = entry.width;
    request->height = entry.height;
    request->rowBytes = rowBytes;
    request->pixels = nullptr;

    if (entry.raster) {
        // A raster decoded for another pixel format is not this request's: its rows are
        // of another length.
        // A discarded block (no contents, or none left) is decoded again.
        const size_t needed = static_cast<size_t>(rowBytes) * static_cast<size_t>(entry.height);
        // A discarded block reports too small a size, so it is not locked and falls through to a
        // new decode.
        void* pixels = entry.rasterFormat == FormatOf(*request) && win32::GlobalSize(entry.raster) >= needed
                           ? win32::GlobalLock(entry.raster)
                           : nullptr;
        if (pixels) {
            request->pixels = pixels;
            win32::GlobalUnlock(library);
            return 1;
        }
        // Freed and cleared before the new one is made, so a failure below leaves no stale handle
        // in the entry.
        win32::GlobalFree(entry.raster);
        entry.raster = nullptr;
    }

    win32::HGLOBAL raster = win32::GlobalAlloc(win32::GHND, static_cast<size_t>(rowBytes) * entry.height);
    void* pixels = raster ? win32::GlobalLock(raster) : nullptr;
    if (!pixels) {
        if (raster) win32::GlobalFree(raster);
        return fail();
    }
    std::vector<uint8_t> stream;
    // An empty stream or a failed read does not mark the entry broken, so a later fetch tries
    // again; only a failed decode is final.
    bool ok = entry.jpegSize > 0;
    if (ok) {
        stream.resize(entry.jpegSize);
        ok = ReadExactly(header->file, stream.data(), static_cast<int64_t>(header->base) + entry.offset,
                         entry.jpegSize);
    }
    if (ok) {
        ++g_decodes;
        // The decoder takes the row step in pixels: a 12-byte row is 6 pixels at 16 bits, 12 at 8
        // bits.
        ok = DecodeTexture(header->decoder, stream.data(), entry.jpegSize, pixels,
                           rowBytes / (request->bitsPerPixel / 8), entry.width, entry.height,
                           request->bitsPerPixel == 8 ? request->colorTable : nullptr,
                           request->is565 != 0);
        // A stream that does not decode stays blank: it is not read again.
        if (!ok) entry.broken = 1;
    }
    if (!ok) {
        win32::GlobalUnlock(raster);
        win32::GlobalFree(raster);
        return fail();
    }
    // Recorded only after a complete decode, so the entry does not hold a half-made picture.
    entry.raster = raster;
    entry.rasterFormat = FormatOf(*request);
    request->pixels = pixels;
    win32::GlobalUnlock(library);
    return 1;
}

// Finds the raster by the request's id alone; request->pixels is not looked at.
void ReleaseTexture(win32::HGLOBAL library, const TextureRequest* request) {
    if (!library || !request) return;
    auto* header = static_cast<LibraryHeader*>(win32::GlobalLock(library));
    if (!header) return;
    if (header->magic == kImageMagic) {
        const int32_t index = FindTextureEntry(Entries(header), header->count, request->id);
        if (index >= 0 && Entries(header)[index].raster) {
            win32::HGLOBAL raster = Entries(header)[index].raster;
            // A release without a lock to match is ignored. GMEM_MODIFY changes only the
            // attributes, so the size of 0 does not empty the block.
            if (win32::GlobalFlags(raster) & win32::GMEM_LOCKCOUNT) {
                win32::GlobalUnlock(raster);
                win32::GlobalReAlloc(raster, 0, win32::GMEM_MODIFY | win32::GMEM_DISCARDABLE);
            }
        }
    }
    win32::GlobalUnlock(library);
}

// Takes the first free slot before growing the table, so keys are reused: after keys 1 and 2,
// forgetting 1 makes the next library's key 1 again.
uint32_t RegisterLibrary(win32::HGLOBAL library, win32::HGLOBAL model) {
    auto& keys = Keys();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i].library) {
            keys[i] = {library, model};
            return static_cast<uint32_t>(i + 1);
        }
    }
    keys.push_back({library, model});
    return static_cast<uint32_t>(keys.size());
}

// The model check matters because a forgotten key may since have been given to another model's
// library.
win32::HGLOBAL LibraryForKey(uint32_t key, win32::HGLOBAL model) {
    auto& keys = Keys();
    if (key == 0 || key > keys.size()) return nullptr;
    const KeyEntry& e = keys[key - 1];
    return e.model == model ? e.library : nullptr;
}

// Does not close the library, so its handle must be looked up before the key is forgotten. Keys
// out of range, 0 included, are ignored.
void ForgetKey(uint32_t key) {
    auto& keys = Keys();
    if (key >= 1 && key <= keys.size()) keys[key - 1] = {nullptr, nullptr};
}

}  // namespace kx3d
