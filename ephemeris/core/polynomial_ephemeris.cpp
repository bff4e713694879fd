// The polynomial ephemeris: power polynomials per body and sub-interval in records of
// INNER.BIN (Mercury, Venus, Earth via the Sun, Mars, Moon, Sun) and OUTER.BIN (Jupiter to
// Pluto, values divided by 32), mean equator and equinox of J2000. One record per file is
// held in memory. Headers whose counts, offsets or lengths do not fit their file are refused.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ephemeris/core/polynomial_ephemeris.h"
#include "ephemeris/core/series_data.h"
#include "framework/files.h"
#include "framework/utility.h"

namespace ephemeris {

namespace {

constexpr int kHeaderBytes = 18;

struct PolynomialFile {
    int32_t first = 0, last = 0, span = 0;
    int16_t count = 0;
    int32_t recordWords = 0;
    int32_t records = 0;          // records the covered days need
    int32_t headerLength = 0;
    uint16_t* bodies = nullptr;
    uint16_t* coefficients = nullptr;
    uint16_t* subintervals = nullptr;
    uint32_t* offsets = nullptr;
    framework::FileHandle file = -1;
    int32_t* buffer = nullptr;
    int32_t held = -1;
};

PolynomialFile gFiles[2];
bool gLoadedOnce = false;
bool gLoadFailed = false;
Fract gScale[12] = {};

void ForgetBuffer(PolynomialFile& f) {
    if (f.buffer) framework::FreePtr(f.buffer);
    f.buffer = nullptr;
    f.held = -1;
}

void ReleaseFile(PolynomialFile& f) {
    ForgetBuffer(f);
    for (void* p : {static_cast<void*>(f.bodies), static_cast<void*>(f.coefficients),
                    static_cast<void*>(f.subintervals), static_cast<void*>(f.offsets)})
        if (p) framework::FreePtr(p);
    if (f.file > 0) framework::FileClose(f.file);
    f = PolynomialFile{};
}

bool ReadExactly(framework::FileHandle file, void* out, int32_t bytes) {
    return framework::FileRead(file, bytes, out) == bytes;
}

int32_t BigEndian32(const unsigned char* b) {
    return static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
}
uint16_t BigEndian16(const unsigned char* b) { return static_cast<uint16_t>((b[0] << 8) | b[1]); }

// Reads and checks the header and tables of an open file; false when anything does not fit.
bool ReadHeader(PolynomialFile& f, int32_t fileSize) {
    unsigned char h[kHeaderBytes];
    if (!ReadExactly(f.file, h, kHeaderBytes)) return false;
    f.first = BigEndian32(h);
    f.last = BigEndian32(h + 4);
    f.span = BigEndian32(h + 8);
    f.count = static_cast<int16_t>(BigEndian16(h + 12));
    f.recordWords = BigEndian32(h + 14);
    if (f.count < 1 || f.count > 11 || f.span < 1 || f.last < f.first || f.recordWords < 1) return false;
    const int n = f.count;
    f.headerLength = kHeaderBytes + 10 * n;
    f.bodies = static_cast<uint16_t*>(framework::AllocPtr(2 * n));
    f.coefficients = static_cast<uint16_t*>(framework::AllocPtr(2 * n));
    f.subintervals = static_cast<uint16_t*>(framework::AllocPtr(2 * n));
    f.offsets = static_cast<uint32_t*>(framework::AllocPtr(4 * n));
    if (!f.bodies || !f.coefficients || !f.subintervals || !f.offsets) return false;
    unsigned char tables[10 * 11];
    if (!ReadExactly(f.file, tables, 10 * n)) return false;
    for (int k = 0; k < n; ++k) {
        f.bodies[k] = BigEndian16(tables + 2 * k);
        f.coefficients[k] = BigEndian16(tables + 2 * n + 2 * k);
        f.subintervals[k] = BigEndian16(tables + 4 * n + 2 * k);
        f.offsets[k] = static_cast<uint32_t>(BigEndian32(tables + 6 * n + 4 * k));
    }
    for (int k = 0; k < n; ++k) {
        int64_t N = f.coefficients[k], sub = f.subintervals[k];
        if (f.bodies[k] < 1 || f.bodies[k] > 11 || N < 1 || sub < 1 || f.span / sub < 1) return false;
        if (static_cast<int64_t>(f.offsets[k]) + 3 * N * sub > f.recordWords) return false;
    }
    int64_t days = static_cast<int64_t>(f.last) - f.first;
    int64_t records = days / f.span + 1;
    // A last day that ends the last record is served by that record's end.
    if (days > 0 && days % f.span == 0) records -= 1;
    // Divided, not multiplied: a damaged count and length would overflow the product.
    int64_t bodyWords = (static_cast<int64_t>(fileSize) - f.headerLength) / 4;
    if (bodyWords < f.recordWords || records > bodyWords / f.recordWords) return false;
    f.records = static_cast<int32_t>(records);
    return true;
}

}  // namespace

void ReleasePolynomialEphemeris() {
    ReleaseFile(gFiles[0]);
    ReleaseFile(gFiles[1]);
    gLoadedOnce = false;
    gLoadFailed = false;
    for (Fract& s : gScale) s = 0;
}

bool PolynomialEphemerisAvailable() { return gLoadedOnce && !gLoadFailed; }

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Reads the header of INNER.BIN (which 0) or OUTER.BIN (which 1) and keeps the file open for
// DE102. A failure leaves the polynomial ephemeris unavailable until PlanetShuts; nothing is
// reported.
void load_polynomials_header(int16_t which) {
    if (which != 0 && which != 1) return;
    PolynomialFile& f = gFiles[which];
    ReleaseFile(f);
    // What serves the planets changes: vectors cached for the current instant are stale.
    ++gCoefficientGeneration;
    char path[32];
    std::snprintf(path, sizeof path, "PLANDATA\\%s", which == 0 ? "INNER.BIN" : "OUTER.BIN");
    int opened = HostOpenDataFile(path, 0);
    bool ok = opened > 0 && opened <= 0x7FFF;
    if (ok) {
        f.file = static_cast<framework::FileHandle>(static_cast<int16_t>(opened));
        int32_t size = framework::FileSize(f.file);
        ok = size >= kHeaderBytes && framework::FileSeek(f.file, 0, 0) == 0 && ReadHeader(f, size);
    }
    if (!ok) {
        ReleaseFile(f);
        gLoadFailed = true;
        return;
    }
    for (int k = 0; k < f.count; ++k)
        gScale[f.bodies[k]] = DoubleToFract(1.0 / ((f.span / f.subintervals[k]) / 2.0));
    gLoadedOnce = true;
}

// Position and velocity of a body 1 to 11 from the polynomial ephemeris.
//   what      0 position, 1 velocity, 2 both, w > 2 the derivative of order w - 1 (velocity)
//   day, fraction  Julian date (ET)
//   position  au, velocity au/day (or au/day^m), mean equator and equinox of J2000
//   returns   0 computed; 1 body outside 1 to 11; 2 date outside the file (or its record could
//             not be had: 1005 or 1006 reported); 3 body not in the file; 4 order too high
int16_t DE102(int16_t what, int32_t day, double fraction, int16_t body, double position[3], double velocity[3]) {
    for (int c = 0; c < 3; ++c) position[c] = velocity[c] = 0.0;
    if (body < 1 || body > 11) return 1;
    bool outer = body >= 5 && body <= 9;
    bool negate = body == 3;
    int16_t lookup = negate ? 11 : body;
    PolynomialFile& f = gFiles[outer ? 1 : 0];
    int k = -1;
    for (int j = 0; j < f.count; ++j)
        if (f.bodies[j] == lookup) k = j;
    if (k < 0) return 3;
    double t = day + fraction - 0.5;
    if (!(t >= f.first && t <= f.last)) {
        ForgetBuffer(f);
        return 2;
    }
    const int N = f.coefficients[k];
    if (what < 0 || (what > 2 && N <= what - 1)) return 4;
    if (!f.buffer) {
        f.buffer = static_cast<int32_t*>(framework::AllocPtr(static_cast<uint32_t>(f.recordWords) * 4));
        f.held = -1;
        if (!f.buffer) {
            // The host's callback may release the library: nothing is touched afterwards.
            HostReportError(errNoMemory, 0);
            return 2;
        }
    }
    double q = (t - f.first) / f.span;
    int32_t record = static_cast<int32_t>(std::trunc(q));
    double within = q - record;
    if (record >= f.records) {
        record = f.records - 1;
        within = 1.0;
    }
    if (f.held != record) {
        f.held = -1;
        int64_t offset = f.headerLength + static_cast<int64_t>(record) * f.recordWords * 4;
        int32_t bytes = f.recordWords * 4;
        bool read = offset <= 0x7FFFFFFF && framework::FileSeek(f.file, 0, static_cast<int32_t>(offset)) == offset &&
                    framework::FileRead(f.file, bytes, f.buffer) == bytes;
        if (!read) {
            HostReportError(errDataFileRead, 0);
            return 2;
        }
        for (int32_t w = 0; w < f.recordWords; ++w) f.buffer[w] = static_cast<int32_t>(SwapBytes32(static_cast<uint32_t>(f.buffer[w])));
        f.held = record;
    }
    const int sub = f.subintervals[k];
    double s = within * sub;
    int i = static_cast<int>(std::trunc(s));
    if (i >= sub) i = sub - 1;
    Fract X = DoubleToFract((s - i) * 2.0 - 1.0);
    const int32_t* block = f.buffer + f.offsets[k] + N * i * 3;
    const double unit = outer ? 32.0 : 1.0;
    const Fract scale = gScale[lookup];
    if (what == 2 && N >= 2) {
        // The six Horner chains of position and velocity side by side, each with the steps of
        // the loops below: one chain alone waits on every product before the next.
        const int32_t* cj[3] = {block, block + N, block + 2 * N};
        Fract p[3] = {0, 0, 0}, v[3] = {0, 0, 0};
        for (int j = N - 1; j >= 2; --j)
            for (int c = 0; c < 3; ++c) {
                p[c] = fixed::Mul(WrapAdd(cj[c][j], p[c]), X);
                v[c] = fixed::Mul(WrapAdd(WrapMul(fixed::Mul(cj[c][j], scale), j), v[c]), X);
            }
        for (int c = 0; c < 3; ++c) {
            p[c] = WrapAdd(fixed::Mul(WrapAdd(cj[c][1], p[c]), X), cj[c][0]);
            v[c] = WrapAdd(v[c], fixed::Mul(cj[c][1], scale));
            position[c] = FractToDouble(p[c]) * unit;
            velocity[c] = FractToDouble(v[c]) * unit;
        }
    }
    for (int c = 0; c < 3 && !(what == 2 && N >= 2); ++c) {
        const int32_t* cj = block + N * c;
        if (what == 0 || what == 2) {
            Fract acc = 0;
            for (int j = N - 1; j >= 1; --j) acc = fixed::Mul(WrapAdd(cj[j], acc), X);
            acc = WrapAdd(acc, cj[0]);
            position[c] = FractToDouble(acc) * unit;
        }
        if ((what == 1 || what == 2) && N >= 2) {
            Fract acc = 0;
            for (int j = N - 1; j >= 2; --j) acc = fixed::Mul(WrapAdd(WrapMul(fixed::Mul(cj[j], scale), j), acc), X);
            acc = WrapAdd(acc, fixed::Mul(cj[1], scale));
            velocity[c] = FractToDouble(acc) * unit;
        }
        if (what > 2) {
            const int m = what - 1;
            double F = 1, K = std::pow(FractToDouble(scale), m), x = FractToDouble(X);
            for (int j = 2; j <= m; ++j) F *= j;
            double v = 0;
            for (int j = N - 1; j >= m + 1; --j) {
                double falling = 1;
                for (int r = 0; r < m; ++r) falling *= j - r;
                v = (K * FractToDouble(cj[j]) * falling + v) * x;
            }
            v += FractToDouble(cj[m]) * F * K;
            velocity[c] = v * unit;
        }
    }
    if (negate)
        for (int c = 0; c < 3; ++c) {
            position[c] = -position[c];
            velocity[c] = -velocity[c];
        }
    return 0;
}

}  // extern "C"
