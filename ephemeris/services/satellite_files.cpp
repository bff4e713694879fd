// GALSBIN.DAT and MARSBIN.DAT: loaded whole, checked against their counts, then swapped from
// big-endian in place and indexed. A file whose counts do not fit its length is refused, so
// that no theory reads beyond the terms loaded.
#include "ephemeris/services/satellite_files.h"

#include <cstring>

#include "ephemeris/core/library_state.h"
#include "framework/utility.h"

namespace ephemeris {

namespace {

// Turns two big-endian series files into native tables that are read through index records. Each
// file takes two calls in order: the load function reads and checks the raw image, then the
// matching Alloc function swaps it in place and fills the record. Until both have run,
// GalileanTables and MartianTables return null. The records own nothing: they point into
// gGalileanBlock and gMartianBlock, so they last only as long as those blocks.
GalSatTables gGalSat = {};
MarSatTables gMarSat = {};
bool gGalSatIndexed = false;
bool gMarSatIndexed = false;
int32_t gGalSatSize = 0;
int32_t gMarSatSize = 0;

// Reads without changing the image, so the checks can run before any swap. Bytes FF FE give -2,
// which is how a negative count shows up.
int16_t BigEndian16(const unsigned char* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

// Goes through memcpy because the fields sit at odd alignments, such as doubles starting at byte
// 2.
void Swap16At(unsigned char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    v = SwapBytes16(v);
    std::memcpy(p, &v, 2);
}

void Swap32At(unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = SwapBytes32(v);
    std::memcpy(p, &v, 4);
}

void SwapDoubleAt(unsigned char* p) {
    SwapDoubleInPlace(p);
}

// Offsets of the format are signed 16-bit numbers: files up to 32767 bytes of tables.
bool AnySize(int32_t size) {
    // The two count bytes must be present, since GalSatFits reads them before it compares any
    // length.
    return size >= 2 && size <= 0x7FFF + 478;
}

bool GalSatFits(const unsigned char* image, int32_t size) {
    const int32_t n = BigEndian16(image);
    // The 478 bytes are the count (2), 46 constants (368) and 27 matrix entries (108); each term
    // adds 24 + 16. With 809 terms the matrices start at 370 + 32360 = 32730, while 810 would put
    // them at 32770, past a signed 16-bit offset.
    return n >= kGalSatMinimumTerms && n <= 809 && size == 478 + 40 * n;
}

// Both counts fit the length, and every term names one of the six elements.
bool MarSatFits(const unsigned char* image, int32_t size) {
    int32_t offset = 0;
    int32_t counts[2];
    for (int32_t& n : counts) {
        if (offset + 2 > size) return false;
        n = BigEndian16(image + offset);
        if (n < 0) return false;
        const int32_t end = offset + 2 + 44 * n;
        // Must precede the loop: 44 is 26 + 18, one record of each kind, so this bounds every read
        // below.
        if (end > size) return false;
        for (int32_t k = 0; k < n; ++k) {
            const int16_t element = BigEndian16(image + offset + 2 + kMarSatTermSize * k);
            // Screen records follow all n series records: with n = 10 the first lies at offset +
            // 262.
            const int16_t screenElement =
                BigEndian16(image + offset + 2 + kMarSatTermSize * n + kMarSatScreenTermSize * k);
            if (element < 0 || element > 5 || screenElement < 0 || screenElement > 5) return false;
        }
        offset = end;
    }
    // Refuses trailing bytes, then keeps the start of the second moon's screen records within a
    // signed 16-bit offset.
    return size == 4 + 44 * (counts[0] + counts[1]) &&
           4 + 44 * counts[0] + 26 * counts[1] <= 0x7FFF;
}

int16_t Load(const char* name, void*& block, int32_t& size, bool& indexed,
             bool (*fits)(const unsigned char*, int32_t)) {
    // The old block goes first, so a failed load leaves a null block and no usable tables.
    if (block) framework::FreePtr(block);
    block = nullptr;
    indexed = false;
    int32_t length = 0;
    void* loaded = LoadDataFile(name, AnySize, &length);
    if (!loaded) return 0;
    if (!fits(static_cast<const unsigned char*>(loaded), length)) {
        framework::FreePtr(loaded);
        return 0;
    }
    block = loaded;
    size = length;
    return 1;
}

void IndexMarSatSeries(unsigned char* base, MarSatSeries& s) {
    // The count is swapped before it is read, because every later position depends on it.
    Swap16At(base);
    int16_t n;
    std::memcpy(&n, base, 2);
    s.count = n;
    unsigned char* series = base + 2;
    unsigned char* screen = series + kMarSatTermSize * n;
    for (int k = 0; k < n; ++k) {
        unsigned char* t = series + kMarSatTermSize * k;
        Swap16At(t);
        for (int d = 0; d < 3; ++d) SwapDoubleAt(t + 2 + 8 * d);
        unsigned char* u = screen + kMarSatScreenTermSize * k;
        Swap16At(u);
        Swap32At(u + 2);
        SwapDoubleAt(u + 6);
        Swap32At(u + 14);
    }
    s.series = series;
    s.screenSeries = screen;
}

}  // namespace

const GalSatTables* GalileanTables() {
    return gGalSatIndexed && gGalileanBlock ? &gGalSat : nullptr;
}
const MarSatTables* MartianTables() {
    return gMarSatIndexed && gMartianBlock ? &gMarSat : nullptr;
}

// Frees nothing. Clearing the flags while a swapped block stays loaded would let the next Alloc
// call swap it back.
void ResetSatelliteTables() {
    gGalSat = {};
    gMarSat = {};
    gGalSatIndexed = gMarSatIndexed = false;
    gGalSatSize = gMarSatSize = 0;
}

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

int16_t load_GalSatcoefficients(void) {
    return Load("GALSBIN.DAT", gGalileanBlock, gGalSatSize, gGalSatIndexed, GalSatFits);
}

int16_t load_MarSatcoefficients(void) {
    return Load("MARSBIN.DAT", gMartianBlock, gMarSatSize, gMarSatIndexed, MarSatFits);
}

// Once per load: a second call would swap the numbers back, so it does nothing.
void AllocGalSatCoefficients(void) {
    if (!gGalileanBlock || gGalSatIndexed) return;
    auto* image = static_cast<unsigned char*>(gGalileanBlock);
    Swap16At(image);
    int16_t n;
    std::memcpy(&n, image, 2);
    gGalSat.count = n;
    unsigned char* series = image + 2;
    // A term is three doubles with no gaps, so one flat loop covers all terms.
    for (int k = 0; k < 3 * n; ++k) SwapDoubleAt(series + 8 * k);
    unsigned char* constants = image + 2 + kGalSatTermSize * n;
    for (int k = 0; k < kGalSatConstants; ++k) SwapDoubleAt(constants + 8 * k);
    unsigned char* screen = image + 370 + kGalSatTermSize * n;
    for (int k = 0; k < 4 * n; ++k) Swap32At(screen + 4 * k);
    unsigned char* matrices = image + 370 + 40 * n;
    for (int k = 0; k < 27; ++k) Swap32At(matrices + 4 * k);
    gGalSat.series = series;
    gGalSat.constants = reinterpret_cast<const double*>(constants);
    gGalSat.screenSeries = screen;
    gGalSat.screenMatrices = matrices;
    gGalSatIndexed = true;
}

void AllocMarSatCoefficients(void) {
    if (!gMartianBlock || gMarSatIndexed) return;
    auto* image = static_cast<unsigned char*>(gMartianBlock);
    IndexMarSatSeries(image, gMarSat.phobos);
    // Phobos must be indexed first: its count, now in native order, locates Deimos.
    IndexMarSatSeries(image + 2 + 44 * gMarSat.phobos.count, gMarSat.deimos);
    gMarSatIndexed = true;
}

}  // extern "C"
