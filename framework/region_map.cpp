/*
 * Turns an 8-bit bitmap into a table of horizontal runs of equal pixel values, then answers which
 * value lies under a point and cuts a one-bit mask for one value. Load scans the pixels twice,
 * first to count the runs and then to store them, and drops the bitmap; RegionAt and
 * BuildRegionMask work from the table. The table is one global block, mapHeight + 1 row starts
 * followed by the runs, and is locked just for the length of a call. While there is no table, both
 * queries report nothing found.
 */
#include <cstring>

#include "framework/bitmaps.h"
#include "framework/report.h"
#include "framework/settings.h"

namespace framework {

namespace {

// Both ends are inclusive pixel columns; `id` is the pixel value, 1 to 255.
struct Run {
    int32_t first, last, id;
};

// The runs of one row of pixels; value 0 is no region.
template <typename Emit>
void ScanRow(const uint8_t* pixels, int32_t width, Emit&& emit) {
    // Pixels 0 0 5 5 5 7 give the runs {2, 4, 5} and {5, 5, 7}.
    int32_t x = 0;
    while (x < width) {
        int32_t first = x;
        uint8_t value = pixels[x];
        while (x < width && pixels[x] == value) ++x;
        if (value) emit(Run{first, x - 1, value});
    }
}

}  // namespace

RegionMap::~RegionMap() { RegionMap::Unload(); }

void RegionMap::Unload() {
    if (runTable) FreeHandle(runTable);
    runTable = nullptr;
}

bool RegionMap::Load() {
    Unload();
    // With no name the load succeeds and leaves no table, so every point reads as region 0.
    if (!name[0]) return true;
    char path[kPathSize];
    if (!CallMediaPathResolver(name, path)) {
        ShowErrorArg(1015, name);
        return false;
    }
    HGLOBAL dib = LoadDib(path);
    BITMAPINFOHEADER header;
    auto* bytes = dib ? static_cast<const uint8_t*>(LockHandle(dib)) : nullptr;
    if (!bytes || !GetDibHeader(dib, header)) {
        if (dib) FreeHandle(dib);
        return false;
    }
    // The map keeps only its runs, never the bitmap.
    auto release = [&] {
        // It returns false so that a failing path can return it directly; the successful path
        // ignores the value.
        UnlockHandle(dib);
        FreeHandle(dib);
        return false;
    };
    // A top-down map (negative height) has no rows to scan.
    if (header.biPlanes != 1 || header.biBitCount != 8 || header.biHeight <= 0) return release();

    // The colour table ends where the loader put it; its entries are not used.
    const uint8_t* pixels = bytes + sizeof header + DibPaletteBytes(header);
    const int32_t width = header.biWidth, height = header.biHeight;
    // Bitmap rows are padded to four bytes: a width of 10 gives 4 * ((80 + 31) / 32) = 12.
    const int32_t rowBytes = 4 * ((8 * width + 31) / 32);
    // Rows are stored bottom-up, so with a height of 100 the top row 0 is stored row 99.
    auto row = [&](int32_t top) { return pixels + static_cast<size_t>(height - 1 - top) * rowBytes; };
    uint64_t runs = 0;
    for (int32_t y = 0; y < height; ++y) ScanRow(row(y), width, [&](const Run&) { ++runs; });
    // Counted in 64 bits so that a huge map cannot wrap to a small block. Two rows with three runs
    // need 3 * 4 + 3 * 12 = 48 bytes. A map with no region at all fails to load.
    uint64_t tableBytes = (uint64_t{static_cast<uint32_t>(height)} + 1) * 4 + runs * sizeof(Run);
    if (runs == 0 || tableBytes > UINT32_MAX) return release();

    mapHeight = height;
    mapWidth = width;
    runTable = AllocHandle(static_cast<uint32_t>(tableBytes));
    auto* table = runTable ? static_cast<int32_t*>(LockHandle(runTable)) : nullptr;
    if (!table) {
        Unload();
        return release();
    }
    auto* out = reinterpret_cast<Run*>(table + height + 1);
    int32_t total = 0;
    table[0] = 0;
    for (int32_t y = 0; y < height; ++y) {
        ScanRow(row(y), width, [&](const Run& run) { out[total++] = run; });
        // Row y owns the runs from table[y] up to, not including, table[y + 1]; a row without
        // regions has two equal starts.
        table[y + 1] = total;
    }
    UnlockHandle(runTable);
    release();
    return true;
}

// Gives 0 for a point outside the map: y is checked here, and an x out of range falls in no run.
int32_t RegionMap::RegionAt(int32_t x, int32_t y) {
    if (!runTable || y < 0 || y >= mapHeight) return 0;
    const auto* table = static_cast<const int32_t*>(LockHandle(runTable));
    if (!table) return 0;
    const auto* runs = reinterpret_cast<const Run*>(table + mapHeight + 1);
    int32_t id = 0;
    for (int32_t i = table[y], end = table[y + 1]; i < end; ++i)
        if (runs[i].first <= x && x <= runs[i].last) {
            id = runs[i].id;
            break;
        }
    UnlockHandle(runTable);
    return id;
}

// Finds the bounds of the region in one pass over the runs and sets its bits in a second. `box` is
// written once the region is found, with right and bottom exclusive; an id that does not occur
// leaves it untouched and gives null.
HGLOBAL RegionMap::BuildRegionMask(int32_t id, Rect& box) {
    if (id == 0 || !runTable) return nullptr;
    const auto* table = static_cast<const int32_t*>(LockHandle(runTable));
    if (!table) return nullptr;
    const auto* runs = reinterpret_cast<const Run*>(table + mapHeight + 1);
    // The bounds start inside out, so an absent id ends with a width and height that are not
    // positive.
    int32_t left = mapWidth, top = mapHeight, right = 0, bottom = 0;
    for (int32_t y = 0; y < mapHeight; ++y)
        for (int32_t i = table[y]; i < table[y + 1]; ++i) {
            if (runs[i].id != id) continue;
            if (runs[i].first < left) left = runs[i].first;
            if (runs[i].last + 1 > right) right = runs[i].last + 1;
            if (y < top) top = y;
            bottom = y + 1;
        }
    const int32_t width = right - left, height = bottom - top;
    HGLOBAL mask = nullptr;
    if (width > 0 && height > 0) {
        box = {left, top, right, bottom};
        // Mask rows are padded to two bytes: a width of 10 takes 2 bytes, a width of 17 takes 3
        // and is rounded up to 4.
        const int32_t rowBytes = ((width + 7) / 8 + 1) & ~1;
        mask = AllocHandle(static_cast<uint32_t>(sizeof(HitMaskHeader) + static_cast<size_t>(rowBytes) * height));
        auto* header = mask ? static_cast<HitMaskHeader*>(LockHandle(mask)) : nullptr;
        if (header) {
            *header = {width, height, rowBytes, 0, 0, 0};
            auto* bits = reinterpret_cast<uint8_t*>(header + 1);
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t i = table[y]; i < table[y + 1]; ++i) {
                    if (runs[i].id != id) continue;
                    uint8_t* rowBits = bits + static_cast<size_t>(y - top) * rowBytes;
                    const int32_t from = runs[i].first - left, to = runs[i].last - left;
                    const int32_t firstByte = from / 8, lastByte = to / 8;
                    // The leftmost pixel is the highest bit. A run from 3 to 12 sets 0x1F in byte
                    // 0 (pixels 3 to 7) and 0xF8 in byte 1 (pixels 8 to 12); the fill between them
                    // then has length 0.
                    const auto head = static_cast<uint8_t>(0xFF >> (from % 8));
                    const auto tail = static_cast<uint8_t>(0xFF << (7 - to % 8));
                    if (firstByte == lastByte) {
                        rowBits[firstByte] |= head & tail;
                    } else {
                        rowBits[firstByte] |= head;
                        std::memset(rowBits + firstByte + 1, 0xFF, static_cast<size_t>(lastByte - firstByte - 1));
                        rowBits[lastByte] |= tail;
                    }
                }
            UnlockHandle(mask);
        } else if (mask) {
            FreeHandle(mask);
            mask = nullptr;
        }
    }
    UnlockHandle(runTable);
    return mask;
}

}  // namespace framework
