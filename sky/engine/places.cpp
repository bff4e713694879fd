// Place names of a body's surface: a cube of cells over the sphere, each with its list of
// named points, looked up for the place nearest to an observer on the surface.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/win32/resources.h"
#include "sky/engine/sky_texts.h"

namespace sky {

namespace {

// Loads the place names of one body into a memory block and finds the name nearest to a surface
// point. LoadPlaces must succeed before FindNearestPlace can give a name; it checks the file,
// converts it in place and keeps it until another body is asked for. CubeCell maps a point to one
// of 6 * n * n cells, and only that cell's list is searched, so a place across a cell border is
// not considered. The block, its body, its size and the cells per edge are shared state that
// FreePlaces resets together.
constexpr size_t kHeaderSize = 12;
constexpr size_t kEntryFixed = 6;  // length, a spare byte, x, y
// The limit itself is excluded: offsets of 21 and 2 give 445 and pass, 21 and 3 give 450 and do
// not. The reach is about 21.2 arc minutes.
constexpr int32_t kNearEnough = 450;  // squared arc minutes

MemBlock PlacesBlock{};
int16_t PlacesBody = 0;
uint32_t PlacesSize = 0;
int32_t CellsPerEdge = 0;

uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t BigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
// Start-up sets the module; before it the library's resources are found by name.
HMODULE Module() { return ModuleHandle ? ModuleHandle : GetModuleHandle("VESTRA32"); }

void StoreNative16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void StoreNative32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t Native32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// Entry lengths may be odd, so a coordinate can lie at any address and is copied out bytewise.
int16_t NativeSigned16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Checks every length and offset against the block before converting it to the machine's
// order; the file's numbers are not trusted.
bool CheckAndConvert(uint8_t* data, uint32_t size) {
    if (size < kHeaderSize || std::memcmp(data, "PLACES", 6) != 0) return false;
    uint32_t n = BigEndian16(data + 6);
    if (n == 0) return false;
    // Needs 64 bits: n = 65535 gives about 25.8 billion cells. The comparison with size then
    // limits n enough for the 32-bit cell arithmetic used later. For n = 10 the table has 600
    // cells and ends at byte 2412.
    uint64_t cells = 6ull * n * n;
    uint64_t tableEnd = kHeaderSize + 4 * cells;
    if (tableEnd > size) return false;
    uint32_t previous = static_cast<uint32_t>(tableEnd);
    for (uint64_t c = 0; c < cells; ++c) {
        uint32_t offset = BigEndian32(data + kHeaderSize + 4 * c);
        // Offsets may not fall, so the lists cannot overlap and no entry is swapped twice. Two
        // equal offsets mean an empty cell.
        if (offset < previous || offset > size) return false;
        previous = offset;
    }
    for (uint64_t c = 0; c < cells; ++c) {
        uint32_t at = BigEndian32(data + kHeaderSize + 4 * c);
        uint32_t end = c + 1 < cells ? BigEndian32(data + kHeaderSize + 4 * (c + 1)) : size;
        while (at < end) {
            uint32_t length = data[at];
            if (length == 0) break;
            if (length < kEntryFixed + 1 || length > end - at) return false;
            // The name is later read as a C string, so its terminating zero must lie within the
            // entry.
            if (!std::memchr(data + at + kEntryFixed, 0, length - kEntryFixed)) return false;
            StoreNative16(data + at + 2, BigEndian16(data + at + 2));
            StoreNative16(data + at + 4, BigEndian16(data + at + 4));
            at += length;
        }
    }
    // The table is converted last because the loop above still reads its offsets, including the
    // next cell's, in the file's order.
    for (uint64_t c = 0; c < cells; ++c) StoreNative32(data + kHeaderSize + 4 * c, BigEndian32(data + kHeaderSize + 4 * c));
    StoreNative16(data + 6, static_cast<uint16_t>(n));
    CellsPerEdge = static_cast<int32_t>(n);
    return true;
}

}  // namespace

void FreePlaces() {
    if (PlacesBlock.Handle) FreeBlock(&PlacesBlock);
    PlacesBlock = {};
    PlacesBody = 0;
    PlacesSize = 0;
    CellsPerEdge = 0;
}

int LoadPlaces(int16_t body) {
    if (PlacesBody == body && PlacesBlock.Handle) return 0;
    // The old names go before the new body is looked up, so after a failure nothing is loaded.
    FreePlaces();
    UINT resource = 0;
    switch (body) {
        case 2: resource = 2000; break;
        case 3: resource = 2001; break;
        case 4: resource = 2002; break;
        case 10: resource = 2003; break;
        default: return -1;
    }
    char path[128];
    if (LoadString(Module(), resource, path, sizeof path) <= 0) return -1;
    uint32_t size = LoadWholeFile(path, &PlacesBlock, 0, 0);
    // A failed check may leave the data partly converted, so the block is dropped, not kept for
    // another try.
    if (size == 0 || !CheckAndConvert(static_cast<uint8_t*>(PlacesBlock.Data), size)) {
        FreePlaces();
        return -1;
    }
    PlacesBody = body;
    PlacesSize = size;
    return 0;
}

// Takes arc minutes. For (0, 0) with n = 4 the vector is (1, 0, 0): face 0, position 512 of 1024
// both ways, row 2 and column 2, so cell 2 * 4 + 2 = 10. At x = 5400 the face is 2 and the cell
// 42.
int CubeCell(int32_t x, int32_t y, int32_t n) {
    double longitude = x / 60.0 * M_PI / 180.0, latitude = y / 60.0 * M_PI / 180.0;
    double v[3] = {std::cos(latitude) * std::cos(longitude), std::cos(latitude) * std::sin(longitude),
                   std::sin(latitude)};
    int axis = 0;
    // On a tie the earlier axis wins, so a point on a cube edge still gets one definite face.
    for (int i = 1; i < 3; ++i)
        if (std::fabs(v[i]) > std::fabs(v[axis])) axis = i;
    int face = axis * 2 + (v[axis] < 0 ? 1 : 0);
    // The other two components, in axis order, scaled onto the face.
    double across = v[axis == 0 ? 1 : 0] / std::fabs(v[axis]);
    double down = v[axis == 2 ? 1 : 2] / std::fabs(v[axis]);
    int32_t edge = 256 * n;
    auto cell = [&](double u) {
        auto at = static_cast<int32_t>((u + 1.0) / 2.0 * edge);
        if (at < 0) at = 0;
        // A point on the far edge has u = 1 and would land on cell n; with n = 4, 1024 becomes
        // 1023 and stays in cell 3.
        if (at > edge - 1) at = edge - 1;
        return at / 256;
    };
    return face * n * n + cell(down) * n + cell(across);
}

void FindNearestPlace(int32_t x, int32_t y, char* text, size_t size) {
    if (size == 0) return;
    char none[29] = "";
    LoadString(Module(), 2004, none, sizeof none);
    // The text for no place is written first, so the early returns below leave a valid string.
    std::snprintf(text, size, "%s", none);
    if (!PlacesBlock.Handle || CellsPerEdge == 0) return;
    const auto* data = static_cast<const uint8_t*>(PlacesBlock.Data);
    int32_t cells = 6 * CellsPerEdge * CellsPerEdge;
    int32_t c = CubeCell(x, y, CellsPerEdge);
    uint32_t at = Native32(data + kHeaderSize + 4 * c);
    uint32_t end = c + 1 < cells ? Native32(data + kHeaderSize + 4 * (c + 1)) : PlacesSize;
    const char* best = nullptr;
    int64_t bestDistance = kNearEnough;
    while (at < end && data[at] != 0) {
        int64_t dx = x - NativeSigned16(data + at + 2), dy = y - NativeSigned16(data + at + 4);
        int64_t distance = dx * dx + dy * dy;
        // At equal distance the entry that comes first in the list is kept.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = reinterpret_cast<const char*>(data + at + kEntryFixed);
        }
        at += data[at];
    }
    if (!best) return;
    // A name of 17 or more characters is cut to 13 and a full stop; one of 16 is copied whole if
    // the buffer has room.
    if (std::strlen(best) >= 17)
        std::snprintf(text, size, "%.13s.", best);
    else
        std::snprintf(text, size, "%s", best);
}

}  // namespace sky
