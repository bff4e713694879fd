/*
 * Turns bitmap files into single memory blocks and draws them with StretchDIBits. LoadDib opens
 * the file and lets ReadDibHeader build the header and colour table in one uniform layout, then
 * grows the block and reads the rows behind them. DibColourCount and DibPaletteBytes decide where
 * the rows begin for both the loader and DrawDib, so a change to either moves the pixels for both.
 * DibPicture owns one such block and frees it on Unload.
 */
#include "framework/bitmaps.h"

#include <cstring>

#include "framework/report.h"
#include "framework/settings.h"

namespace framework {

namespace {

constexpr uint16_t kFileMagic = 0x4D42;  // "BM"
constexpr int64_t kMaxRowsBytes = 64 << 20;

// The older 12-byte header, with 16-bit dimensions. It is copied out with memcpy because its
// fields lie at other offsets than those of the 40-byte header.
struct CoreHeader {
    uint32_t size;
    uint16_t width, height, planes, bitCount;
};

// Little-endian. The top byte is widened to unsigned before the shift, as shifting it by 24 as an
// int could run into the sign bit.
uint32_t ReadU32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (uint32_t{p[3]} << 24); }

// What the loader cannot hand to the stretching copy: compressed or bit-field pixels, more
// colours than the pixels can index (the count is a 16-bit value wherever it is used), and
// dimensions whose rows do not fit a block.
bool Usable(const BITMAPINFOHEADER& h) {
    // INT32_MIN is refused because a negative height, which marks top-down rows, gets negated
    // later and this one has no positive counterpart.
    if (h.biCompression != win32::BI_RGB || h.biWidth < 0 || h.biHeight == INT32_MIN) return false;
    // A 4-bit bitmap may name at most 1 << 4 = 16 colours.
    if (h.biClrUsed > 256 || (h.biBitCount <= 8 && h.biClrUsed > (1u << h.biBitCount))) return false;
    return DibRowsBytes(h) >= 0;
}

}  // namespace

int64_t DibRowsBytes(const BITMAPINFOHEADER& h) {
    if (h.biWidth < 0 || h.biHeight == INT32_MIN) return -1;
    // Rows are padded to 4 bytes. At 24 bits and width 5, (120 + 31) / 32 = 4, so a row takes 16
    // bytes for 15 bytes of pixels.
    int64_t rowBytes = 4 * ((int64_t{h.biBitCount} * h.biWidth + 31) / 32);
    int64_t height = h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight;
    // Dividing the limit keeps the test itself from overflowing; a height of 0 skips the division.
    if (height && rowBytes > kMaxRowsBytes / height) return -1;
    return rowBytes * height;
}

uint16_t DibColourCount(const BITMAPINFOHEADER& header) {
    uint16_t bits = header.biBitCount;
    if (header.biSize == sizeof(CoreHeader)) {
        CoreHeader core;
        std::memcpy(&core, &header, 12);
        bits = core.bitCount;
    } else if (header.biClrUsed != 0) {
        // A count given in the header wins over the bit depth, so even a 24-bit bitmap can carry a
        // colour table that must be stepped over.
        return static_cast<uint16_t>(header.biClrUsed);
    }
    switch (bits) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

uint16_t DibPaletteBytes(const BITMAPINFOHEADER& header) {
    // The short header goes with 3-byte colours, the long one with 4-byte entries: 256 colours
    // take 768 or 1024 bytes.
    return static_cast<uint16_t>(DibColourCount(header) * (header.biSize == 12 ? 3 : 4));
}

HGLOBAL ReadDibHeader(FileHandle file) {
    int32_t start = FileTell(file);
    if (start < 0) return nullptr;
    uint8_t fileHeader[14];
    if (FileRead(file, sizeof fileHeader, fileHeader) != static_cast<int32_t>(sizeof fileHeader)) return nullptr;
    bool hasFileHeader = (fileHeader[0] | (fileHeader[1] << 8)) == kFileMagic;
    uint32_t pixelOffset = hasFileHeader ? ReadU32(fileHeader + 10) : 0;
    // With no file header, the 14 bytes just read already belong to the bitmap header, so the
    // position goes back to the start.
    if (!hasFileHeader && FileSeek(file, 0, start) != start) return nullptr;

    BITMAPINFOHEADER header;
    if (FileRead(file, sizeof header, &header) != static_cast<int32_t>(sizeof header)) return nullptr;
    // Taken before the conversion below, while the header still has the form the file gave it.
    uint16_t n = DibColourCount(header);
    bool core = header.biSize == 12;
    if (core) {
        CoreHeader c;
        std::memcpy(&c, &header, sizeof c);
        header = {sizeof header, c.width, c.height, c.planes, c.bitCount, win32::BI_RGB, 0, 0, 0, n, n};
        // 40 bytes were read but the short header has only 12, so going back 28 puts the file on
        // the first colour.
        if (FileSeek(file, 1, -28) < 0) return nullptr;
    } else if (header.biSize != sizeof header) {
        return nullptr;
    }
    if (!Usable(header)) return nullptr;
    if (header.biSizeImage == 0) header.biSizeImage = static_cast<uint32_t>(DibRowsBytes(header));
    if (header.biClrUsed == 0) header.biClrUsed = DibColourCount(header);

    HGLOBAL block = AllocHandle(static_cast<uint32_t>(sizeof header + 4u * n));
    auto* bytes = static_cast<uint8_t*>(LockHandle(block));
    if (!bytes) {
        FreeHandle(block);
        return nullptr;
    }
    std::memcpy(bytes, &header, sizeof header);
    uint8_t* colours = bytes + sizeof header;
    bool read = true;
    if (n != 0 && core) {
        read = FileRead(file, 3 * n, colours) == 3 * n;
        // The triplets are widened in place. Of 256 colours the last moves from offset 765 to
        // 1020, clear of those still to be read.
        for (int i = n - 1; i >= 0; --i) {  // backwards, so that no triplet is overwritten unread
            uint8_t b = colours[3 * i], g = colours[3 * i + 1], r = colours[3 * i + 2];
            colours[4 * i] = b, colours[4 * i + 1] = g, colours[4 * i + 2] = r, colours[4 * i + 3] = 0;
        }
    } else if (n != 0) {
        read = FileRead(file, 4 * n, colours) == 4 * n;
    }
    UnlockHandle(block);
    // A short colour table is an unreadable file.
    if (!read || (hasFileHeader && FileSeek(file, 0, static_cast<int32_t>(start + pixelOffset)) < 0)) {
        FreeHandle(block);
        return nullptr;
    }
    return block;
}

bool GetDibHeader(HGLOBAL block, BITMAPINFOHEADER& out) {
    const void* bytes = block ? LockHandle(block) : nullptr;
    if (!bytes) return false;
    std::memcpy(&out, bytes, sizeof out);
    UnlockHandle(block);
    // Only the caller's copy is completed; the block stays as it was.
    if (out.biSizeImage == 0) {
        int64_t rows = DibRowsBytes(out);
        out.biSizeImage = rows < 0 ? 0 : static_cast<uint32_t>(rows);
    }
    if (out.biClrUsed == 0) out.biClrUsed = DibColourCount(out);
    return true;
}

HGLOBAL LoadDib(const char* path) {
    if (!path || !path[0]) return nullptr;
    FileHandle file = FileOpen(path, 0);
    if (file == -1) return nullptr;
    HGLOBAL block = ReadDibHeader(file);
    BITMAPINFOHEADER header;
    if (!block || !GetDibHeader(block, header)) {
        FileClose(file);
        return nullptr;
    }
    // The rows the dimensions need, whatever the image size says: everything that draws the
    // block reads whole rows. What the file does not hold stays zero.
    uint32_t colours = sizeof header + DibPaletteBytes(header);
    auto rows = static_cast<uint32_t>(DibRowsBytes(header));
    // The handle may change here, so from now on only grown is used. If resizing fails, the old
    // block is still there to be freed.
    HGLOBAL grown = ResizeHandle(block, colours + rows);
    auto* bytes = grown ? static_cast<uint8_t*>(LockHandle(grown)) : nullptr;
    if (!bytes) {
        FreeHandle(grown ? grown : block);
        FileClose(file);
        return nullptr;
    }
    int32_t got = FileRead(file, static_cast<int32_t>(rows), bytes + colours);
    // With 1000 bytes needed and 900 read, the last 100 are cleared. A failed read clears them
    // all, and the picture still loads.
    std::memset(bytes + colours + (got > 0 ? got : 0), 0, rows - (got > 0 ? static_cast<uint32_t>(got) : 0));
    UnlockHandle(grown);
    FileClose(file);
    return grown;
}

int32_t DrawDib(win32::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, HGLOBAL block, int32_t sourceX,
                int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, win32::DWORD rop) {
    if (!block) return win32::PatBlt(dc, x, y, width, height, rop);
    auto* bytes = static_cast<const uint8_t*>(LockHandle(block));
    if (!bytes) return 0;
    const auto* info = reinterpret_cast<const win32::BITMAPINFO*>(bytes);
    // For an 8-bit bitmap with a full table the rows start at 40 + 1024 = 1064.
    const uint8_t* pixels = bytes + info->bmiHeader.biSize + DibPaletteBytes(info->bmiHeader);
    int32_t result = win32::StretchDIBits(dc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight,
                                          pixels, info, win32::DIB_RGB_COLORS, rop);
    UnlockHandle(block);
    return result;
}

// ---- DibPicture ----------------------------------------------------------------------------

DibPicture::~DibPicture() { DibPicture::Unload(); }

// An empty name succeeds but leaves no block, and Draw then returns false.
bool DibPicture::Load() {
    Unload();
    if (!name[0]) return true;
    char path[kPathSize];
    if (!CallMediaPathResolver(name, path)) {
        ShowErrorArg(1015, name);
        return false;
    }
    dib = LoadDib(path);
    return dib != nullptr;
}

void DibPicture::Unload() {
    if (dib) FreeHandle(dib);
    dib = nullptr;
}

bool DibPicture::Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                      int32_t sourceY, HGLOBAL) {
    if (!dib) return false;
    // Source and destination sizes are equal, so the picture is never scaled.
    return DrawDib(port.dc, x, y, width, height, dib, sourceX, sourceY, width, height, win32::SRCCOPY) != 0;
}

}  // namespace framework
