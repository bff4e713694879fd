// Host callbacks, the data-file loaders and the library's memory blocks.
// Every file is read whole into one block and converted from big-endian in place; a file
// whose size does not match its layout is refused before anything is read.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "ephemeris/core/library_state.h"
#include "ephemeris/core/polynomial_ephemeris.h"
#include "ephemeris/services/satellite_files.h"
#include "framework/files.h"
#include "framework/utility.h"
#include "platform/win32/kernel.h"

namespace ephemeris {

namespace {

// Both callbacks are set by the host and dropped by PlanetShuts, so they must be set again before
// loading after a shutdown.
CheckOnHDProc gOpenProc = nullptr;
ErrorHandlerProc gErrorProc = nullptr;

// The prefix takes 9 characters and the terminator one, which leaves 54 for the file name;
// snprintf cuts off anything longer. The buffer is shared, so the path handed to the host callback
// is overwritten by the next load.
char gPathBuffer[64];

// These blocks own the memory. The typed tables (gCoefficientBases, gPhysical, gKepler, gDeltaT,
// gWork) only point into them, so whoever releases a block must also clear its table.
void* gCoefficientBlock = nullptr;
const void* gCoefficientBases[kCoefficientArrays] = {};
void* gPhysicalBlock = nullptr;
void* gKeplerBlock = nullptr;
void* gDeltaTBlock = nullptr;
void* gWorkBlock[5] = {};

// 1280 bytes are 160 doubles; 1572 bytes are 131 doubles (1048 bytes) followed by 131 32-bit words
// (524 bytes). The swaps in load_planet_globals rely on these counts.
constexpr int32_t kPhysicalFileSize = 1280;
constexpr int32_t kKeplerFileSize = 1572;
// The Galilean states: one set of 24 doubles for each dispatcher, so that neither reads the
// other's values.
constexpr int32_t kWorkBlockSizes[5] = {384, 324, 108, 216, 240};

enum class Element { Double, Int32, Int16 };

// The offset is in bytes from the start of the file, the count in elements.
struct ArrayLayout {
    int32_t offset;
    int16_t count;
    Element element;
};

// BINCOEF.DAT, in file order: per theory a double group and its fixed-point twin.
constexpr ArrayLayout kCoefficientLayout[kCoefficientArrays] = {
    // mercury
    {0, 25, Element::Double}, {200, 25, Element::Double}, {400, 25, Element::Double},
    {600, 18, Element::Double}, {744, 18, Element::Double}, {888, 18, Element::Double},
    {1032, 14, Element::Double}, {1144, 14, Element::Double}, {1256, 14, Element::Double},
    // mercury_screen
    {1368, 25, Element::Int32}, {1468, 25, Element::Int32}, {1568, 25, Element::Int32},
    {1668, 18, Element::Int32}, {1740, 18, Element::Int32}, {1812, 18, Element::Int32},
    {1884, 14, Element::Int32}, {1940, 14, Element::Int32}, {1996, 14, Element::Int32},
    // venus
    {2052, 20, Element::Double}, {2212, 20, Element::Double}, {2372, 20, Element::Double},
    {2532, 6, Element::Double}, {2580, 6, Element::Double}, {2628, 6, Element::Double},
    {2676, 5, Element::Double}, {2716, 5, Element::Double}, {2756, 5, Element::Double},
    // venus_screen
    {2796, 20, Element::Int32}, {2876, 20, Element::Int32}, {2956, 20, Element::Int32},
    {3036, 6, Element::Int32}, {3060, 6, Element::Int32}, {3084, 6, Element::Int32},
    {3108, 5, Element::Int32}, {3128, 5, Element::Int32}, {3148, 5, Element::Int32},
    // mars
    {3168, 60, Element::Double}, {3648, 60, Element::Double}, {4128, 60, Element::Double},
    {4608, 7, Element::Double}, {4664, 7, Element::Double}, {4720, 7, Element::Double},
    {4776, 29, Element::Double}, {5008, 29, Element::Double}, {5240, 29, Element::Double},
    // mars_screen
    {5472, 60, Element::Int32}, {5712, 60, Element::Int32}, {5952, 60, Element::Int32},
    {6192, 7, Element::Int32}, {6220, 7, Element::Int32}, {6248, 7, Element::Int32},
    {6276, 29, Element::Int32}, {6392, 29, Element::Int32}, {6508, 29, Element::Int32},
    // pluto
    {6624, 30, Element::Double}, {6864, 30, Element::Double}, {7104, 21, Element::Double},
    {7272, 21, Element::Double}, {7440, 31, Element::Double}, {7688, 31, Element::Double},
    // pluto_screen
    {7936, 30, Element::Int32}, {8056, 30, Element::Int32}, {8176, 21, Element::Int32},
    {8260, 21, Element::Int32}, {8344, 31, Element::Int32}, {8468, 31, Element::Int32},
    // moon
    {8592, 240, Element::Int16}, {9072, 280, Element::Int16}, {9632, 280, Element::Int16},
    {10192, 60, Element::Double}, {10672, 70, Element::Double}, {11232, 70, Element::Double},
    // moon_screen
    {11792, 240, Element::Int16}, {12272, 280, Element::Int16}, {12832, 280, Element::Int16},
    {13392, 60, Element::Int32}, {13632, 70, Element::Int32}, {13912, 70, Element::Int32},
    // sun
    {14192, 50, Element::Double}, {14592, 50, Element::Double}, {14992, 50, Element::Double},
    {15392, 50, Element::Double},
    // sun_screen
    {15792, 50, Element::Int32}, {15992, 50, Element::Int32}, {16192, 50, Element::Int32},
    {16392, 50, Element::Int32},
};

constexpr int32_t ElementSize(Element e) { return e == Element::Double ? 8 : e == Element::Int32 ? 4 : 2; }

// Walks the arrays in order and requires each to start where the last one ended. The first holds
// 25 doubles from 0, so the second must start at 200; the final end must equal the file size.
constexpr bool LayoutFitsFile() {
    int32_t next = 0;
    for (const ArrayLayout& a : kCoefficientLayout) {
        if (a.offset != next) return false;
        next = a.offset + a.count * ElementSize(a.element);
    }
    return next == kCoefficientFileSize;
}
// Since this is settled at compile time, load_coefficients can swap by offset and count without
// bounds checks, once the file size has been accepted.
static_assert(LayoutFitsFile(), "coefficient arrays must tile the file exactly");

// A second swap would restore the file's byte order, so each block is converted exactly once,
// right after it is read.
void SwapDoubles(void* base, int32_t count) {
    auto* bytes = static_cast<unsigned char*>(base);
    for (int32_t i = 0; i < count; ++i) SwapDoubleInPlace(bytes + 8 * i);
}

// The words are copied out and back with memcpy, which needs no alignment and breaks no aliasing
// rule. Signed values can go through the unsigned swaps because only their bytes are moved.
template <class Word, Word (*Swap)(Word)>
void SwapWords(void* base, int32_t count) {
    auto* bytes = static_cast<unsigned char*>(base);
    for (int32_t i = 0; i < count; ++i) {
        Word v;
        std::memcpy(&v, bytes + sizeof(Word) * i, sizeof(Word));
        v = Swap(v);
        std::memcpy(bytes + sizeof(Word) * i, &v, sizeof(Word));
    }
}

void Swap32s(void* base, int32_t count) { SwapWords<uint32_t, SwapBytes32>(base, count); }
void Swap16s(void* base, int32_t count) { SwapWords<uint16_t, SwapBytes16>(base, count); }

// Takes the pointer by reference so the owner is nulled along with the free; a later call on the
// same owner then does nothing.
void Release(void*& block) {
    if (block) framework::FreePtr(block);
    block = nullptr;
}

// These tests are passed to LoadDataFile, which applies them before it allocates or reads.
bool IsCoefficientSize(int32_t size) { return size == kCoefficientFileSize; }
bool IsPhysicalSize(int32_t size) { return size == kPhysicalFileSize; }
bool IsKeplerSize(int32_t size) { return size == kKeplerFileSize; }
// The record count is kept in 16 signed bits.
bool IsDeltaTSize(int32_t size) { return size >= 0 && size % 32 == 0 && size / 32 <= 32767; }

// The tables are emptied together with the blocks, so the getters find null and answer 0 instead
// of reading freed memory.
void ClearPhysical() {
    Release(gPhysicalBlock);
    Release(gKeplerBlock);
    gPhysical = {};
    gKepler = {};
}

void ClearWork() {
    for (void*& block : gWorkBlock) Release(block);
    gWork = {};
}

// Linux lists the process id of the tracer in this file, 0 when there is none. If the file cannot
// be opened, the answer is no debugger.
bool DebuggerAttached() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[128];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1) break;
    std::fclose(status);
    return tracer != 0;
}

// The body number counts from 1, and rows is the table's real length, 11 or 46 for the callers
// here, whatever the name suggests. A null table means nothing is loaded and gives 0.
double Element46(const double* array, int body, int rows) {
    if (!array || body < 1 || body > rows) return 0.0;
    return array[body - 1];
}

}  // namespace

// Goes up whenever the coefficient block is replaced or dropped, so a changed value tells a holder
// that its CoefficientArray pointers are stale.
uint32_t gCoefficientGeneration = 0;
PhysicalData gPhysical = {};
KeplerTables gKepler = {};
WorkBlocks gWork = {};
void* gGalileanBlock = nullptr;
void* gMartianBlock = nullptr;
const DeltaTRecord* gDeltaT = nullptr;
int16_t gDeltaTCount = 0;

// Without a callback this gives −1, which LoadDataFile treats like any failed open.
int HostOpenDataFile(const char* path, int mode) {
    if (!gOpenProc) return -1;
    return gOpenProc(path, mode);
}

void HostReportError(int16_t code, int32_t detail) {
    if (gErrorProc) gErrorProc(code, detail);
}

// Returns a block the caller owns and must release, or null on any failure. The size is written
// only on success.
void* LoadDataFile(const char* name, bool (*acceptSize)(int32_t size), int32_t* size) {
    std::snprintf(gPathBuffer, sizeof gPathBuffer, "PLANDATA\\%s", name);
    int opened = HostOpenDataFile(gPathBuffer, 0);
    // The handle is narrowed to 16 signed bits below, so larger values are refused along with zero
    // and negatives.
    if (opened <= 0 || opened > 0x7FFF) return nullptr;
    auto file = static_cast<framework::FileHandle>(static_cast<int16_t>(opened));
    int32_t length = framework::FileSize(file);
    void* block = nullptr;
    if (length >= 0 && acceptSize(length)) {
        // A zero-length file still gets a block, so that "loaded" and "empty" differ.
        block = framework::AllocPtr(static_cast<uint32_t>(length > 0 ? length : 1));
        if (block && length > 0) {
            // The seek makes the read start at the first byte wherever the host left the file. A
            // short read frees the block, so callers never see a partly filled one.
            bool read = framework::FileSeek(file, 0, 0) == 0 &&
                        framework::FileRead(file, length, block) == length;
            if (!read) Release(block);
        }
    }
    // Reached after every successful open, whether the size was refused, memory ran out or the
    // read failed.
    framework::FileClose(file);
    if (block) *size = length;
    return block;
}

// Null stands both for an index out of range and for coefficients that are not loaded.
const void* CoefficientArray(int index) {
    if (index < 0 || index >= kCoefficientArrays) return nullptr;
    return gCoefficientBases[index];
}

// Bodies count from 1 here but from 0 in the GetPlanet functions: BodyRadius(4) and
// GetPlanetRadius(3) read the same entry.
double BodyFlattening(int body) { return Element46(gPhysical.flattenings, body, 46); }
double BodyRadius(int body) { return Element46(gPhysical.radii, body, 46); }

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

void SetCheckOnHDProc(CheckOnHDProc proc) { gOpenProc = proc; }
void SetErrorHandlerProc(ErrorHandlerProc proc) { gErrorProc = proc; }

int16_t load_coefficients(void) {
    // The generation moves before the load is tried, because the old block is gone even if the new
    // file fails.
    ++gCoefficientGeneration;
    Release(gCoefficientBlock);
    for (const void*& base : gCoefficientBases) base = nullptr;
    int32_t size = 0;
    void* block = LoadDataFile("BINCOEF.DAT", IsCoefficientSize, &size);
    if (!block) return 0;
    gCoefficientBlock = block;
    auto* bytes = static_cast<unsigned char*>(block);
    // Each array is swapped with its own element width; the wrong width would scramble the values.
    // The entry {1368, 25, Int32}, for example, converts bytes 1368 to 1467.
    for (int i = 0; i < kCoefficientArrays; ++i) {
        const ArrayLayout& a = kCoefficientLayout[i];
        void* base = bytes + a.offset;
        gCoefficientBases[i] = base;
        switch (a.element) {
            case Element::Double: SwapDoubles(base, a.count); break;
            case Element::Int32: Swap32s(base, a.count); break;
            case Element::Int16: Swap16s(base, a.count); break;
        }
    }
    return 1;
}

// Drops the old data first, then loads in three stages: physical data, Kepler tables, work blocks.
// Gives 1 only if all succeed.
int16_t load_planet_globals(void) {
    ClearPhysical();
    ClearWork();
    int32_t size = 0;
    void* physical = LoadDataFile("PHYSDATA.DAT", IsPhysicalSize, &size);
    if (!physical) return 0;
    gPhysicalBlock = physical;
    SwapDoubles(physical, 160);
    auto* p = static_cast<const double*>(physical);
    // Five consecutive tables of 11, 46, 46, 11 and 46 doubles, 160 in all; the getters pass these
    // lengths as their bounds.
    gPhysical = {p, p + 11, p + 57, p + 103, p + 114};

    void* kepler = LoadDataFile("KEPLTABL.DAT", IsKeplerSize, &size);
    // The two files count as a pair, so the physical data already loaded is released too.
    if (!kepler) {
        ClearPhysical();
        return 0;
    }
    gKeplerBlock = kepler;
    auto* k = static_cast<unsigned char*>(kepler);
    // Doubles fill the first 1048 bytes and their 32-bit counterparts the rest. Each half splits
    // into 10 and 121 entries, hence the offsets 80 and 1088.
    SwapDoubles(k, 131);
    Swap32s(k + 1048, 131);
    gKepler = {reinterpret_cast<const double*>(k), reinterpret_cast<const double*>(k + 80),
               reinterpret_cast<const int32_t*>(k + 1048), reinterpret_cast<const int32_t*>(k + 1088)};

    for (int i = 0; i < 5; ++i) {
        gWorkBlock[i] = framework::AllocPtr(static_cast<uint32_t>(kWorkBlockSizes[i]));
        // ClearWork also frees the blocks obtained in earlier rounds. The physical and Kepler
        // tables stay loaded, and the host is told of the shortage.
        if (!gWorkBlock[i]) {
            ClearWork();
            HostReportError(errNoMemory, 0);
            return 0;
        }
    }
    // Filled only once all five blocks exist, so gWork is either complete or empty.
    gWork = {static_cast<double*>(gWorkBlock[0]), static_cast<unsigned char*>(gWorkBlock[1]),
             static_cast<unsigned char*>(gWorkBlock[2]), static_cast<unsigned char*>(gWorkBlock[3]),
             static_cast<unsigned char*>(gWorkBlock[4])};
    return 1;
}

int16_t load_ET_UT(void) {
    Release(gDeltaTBlock);
    gDeltaT = nullptr;
    gDeltaTCount = 0;
    int32_t size = 0;
    void* block = LoadDataFile("BINETUT.DAT", IsDeltaTSize, &size);
    if (!block) return 0;
    gDeltaTBlock = block;
    // Each record is 32 bytes, four doubles: a 96-byte file gives 12 swaps and 3 records.
    // IsDeltaTSize has capped the count at 32767, so the cast below cannot overflow. An empty file
    // succeeds with a count of 0.
    SwapDoubles(block, size / 8);
    gDeltaT = static_cast<const DeltaTRecord*>(block);
    gDeltaTCount = static_cast<int16_t>(size / 32);
    return 1;
}

// Releases the blocks and clears the tables that point into them. The callbacks go last; after
// that no data file can be opened until the host sets a new one.
void PlanetShuts(void) {
    ReleasePolynomialEphemeris();
    ++gCoefficientGeneration;
    Release(gCoefficientBlock);
    for (const void*& base : gCoefficientBases) base = nullptr;
    Release(gDeltaTBlock);
    gDeltaT = nullptr;
    gDeltaTCount = 0;
    Release(gGalileanBlock);
    Release(gMartianBlock);
    ResetSatelliteTables();
    ClearPhysical();
    ClearWork();
    gOpenProc = nullptr;
    gErrorProc = nullptr;
}

// Out-of-range indices and unloaded data give 0 rather than a read outside the tables.
double GetPlanetPeriod(int16_t index) { return Element46(gPhysical.periods, index + 1, 11); }
// The index counts from 0 and is shifted to the 1-based number Element46 expects, so −1 becomes 0
// and is refused. The sum is formed in int and cannot overflow at 32767.
double GetPlanetOblateness(int16_t index) { return Element46(gPhysical.flattenings, index + 1, 46); }
double GetPlanetRadius(int16_t index) { return Element46(gPhysical.radii, index + 1, 46); }
double GetPlanetAngularVelocity(int16_t index) { return Element46(gPhysical.rotationRates, index + 1, 11); }
double GetPlanetGravity(int16_t index) { return Element46(gPhysical.gravity, index + 1, 46); }

int32_t GetSatelliteIndex(int16_t index) {
    // First satellite's body number, number of satellites; Mercury to the Sun.
    static const uint16_t kTable[11][2] = {{0, 0},  {0, 0},  {10, 1}, {12, 2}, {14, 16}, {30, 9},
                                           {39, 5}, {44, 2}, {46, 1}, {3, 1},  {0, 0}};
    if (index < 0 || index > 10) return 0;
    // The first body number sits in the low 16 bits and the count in the high 16. Index 4 gives 14
    // + 16 · 65536 = 1048590.
    return static_cast<int32_t>(kTable[index][0] | (static_cast<uint32_t>(kTable[index][1]) << 16));
}

// An existing file of that name is truncated; attribute 0 makes a normal file.
int FileCreate(const char* path) { return win32::_lcreat(path, 0); }

void RgbToHsv(uint16_t red, uint16_t green, uint16_t blue, uint16_t* hue, uint16_t* saturation,
              uint16_t* value) {
    double r = red / 65535.0, g = green / 65535.0, b = blue / 65535.0;
    double largest = r > g ? (r > b ? r : b) : (g > b ? g : b);
    double smallest = r < g ? (r < b ? r : b) : (g < b ? g : b);
    double delta = largest - smallest;
    // Black has no largest channel to divide by, so its saturation is 0.
    double s = largest > 0 ? delta / largest : 0.0;
    double h = 0.0;
    // A positive saturation means delta is positive too, so the divisions below are defined. Greys
    // skip this and keep hue 0.
    if (s > 0) {
        if (r == largest) h = (g - b) / delta;
        else if (g == largest) h = 2 + (b - r) / delta;
        else h = 4 + (r - g) / delta;
        // The sector value, 60 degrees to a unit, becomes a fraction of a turn. Pure green gives
        // 2, then 120 degrees, then 1/3, stored as 21845. Magenta gives −1, or −60 degrees, which
        // wraps to 300.
        h *= 60;
        if (h < 0) h += 360;
        h /= 360;
    }
    *hue = static_cast<uint16_t>(h * 65535 + 0.5);
    *saturation = static_cast<uint16_t>(s * 65535 + 0.5);
    *value = static_cast<uint16_t>(largest * 65535 + 0.5);
}

// The format may use at most three conversions, each for a 32-bit integer, since only a, b and c
// are passed on.
void FrameworkAssert(const char* format, int32_t a, int32_t b, int32_t c) {
    char message[1100];
    win32::wsprintf(message, format, a, b, c);
    win32::MessageBox(nullptr, message, "Frame Work Assertion", win32::MB_TASKMODAL);
    // Break into the debugger only when one is attached: without one the trap would end
    // the program.
    if (DebuggerAttached()) std::raise(SIGTRAP);
}

}  // extern "C"
