// Fixed-point angles (32768 units per degree), the Q15 sine table and screen scaling.
#include <cmath>
#include <cstdlib>

#include "sky/engine/engine.h"
#include "sky/engine/sky_maths.h"

namespace sky {

constexpr int kSineEntries = 5761;
static HGLOBAL SineTableBlock = nullptr;
static int16_t* SineTable = nullptr;
static int32_t SineTableReady = 0;

int32_t SineTableEntry(FixAngle a) {
    double d = a / 32767.0;
    double r = d * 3.1415926535 / 180.0;
    double s = std::sin(r) * 32767.0;
    if (s > 32767.0) s = 32767.0;
    return static_cast<int32_t>(s);
}

int16_t FillSineTable() {
    for (int i = 0; i < kSineEntries; ++i) SineTable[i] = static_cast<int16_t>(SineTableEntry(i * 512));
    return 0;
}

int16_t InitSineTable() {
    // A second start-up builds a new table; the old block stays, as the system expects.
    HGLOBAL block = SkyGlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kSineEntries * 2);
    if (!block) return -1;
    SineTableBlock = block;
    SineTable = static_cast<int16_t*>(GlobalLock(block));
    FillSineTable();
    SineTableReady = 1;
    return 0;
}

int16_t FreeSineTable() {
    if (!SineTableBlock) return 1;
    GlobalUnlock(SineTableBlock);
    GlobalFree(SineTableBlock);
    SineTableBlock = nullptr;
    SineTable = nullptr;
    SineTableReady = 0;
    return 0;
}

static FixAngle Wrap(FixAngle a) {
    while (a > kFix360) a -= kFix360;
    while (a < 0) a += kFix360;
    return a;
}

// Each quadrant reads the first quadrant's table directly; the map projections take several
// sines per star.
int16_t FixSin(FixAngle a) {
    a = Wrap(a);
    if (a <= kFix90) return SineTable[a >> 9];
    if (a <= kFix180) return SineTable[(kFix180 - a) >> 9];
    if (a < kFix270) return static_cast<int16_t>(-SineTable[(a - kFix180) >> 9]);
    return static_cast<int16_t>(-SineTable[(kFix360 - a) >> 9]);
}

int16_t FixCos(FixAngle a) {
    a = Wrap(a);
    if (a <= kFix90) return SineTable[(kFix90 - a) >> 9];
    if (a <= kFix180) return static_cast<int16_t>(-SineTable[(a - kFix90) >> 9]);
    if (a <= kFix270) return static_cast<int16_t>(-SineTable[(kFix270 - a) >> 9]);
    return SineTable[(a - kFix270) >> 9];
}

int16_t FixAxisTrig(FixAngle longitude, int16_t x, int16_t y) {
    // Within 45 degrees of the x axis the cosine is the entry at the angle's distance from
    // that axis, signed as x; else the sine, at the distance from the y axis, signed as y. No
    // branch on the quadrant, which a map's next point makes anyone's guess.
    const FixAngle a = std::abs(longitude);
    const bool nearX = std::abs(y) <= std::abs(x);
    const FixAngle offAxis = nearX ? std::abs(kFix90 - a) : kFix90 - std::abs(a - kFix90);
    const int16_t t = SineTable[offAxis >> 9];
    return static_cast<int16_t>((nearX ? x < 0 : y < 0) ? -t : t);
}

FixAngle FixAtan2(int16_t y, int16_t x) {
    double degrees = std::atan2(static_cast<double>(y), static_cast<double>(x)) * 180.0 / 3.1415926535;
    return static_cast<FixAngle>(static_cast<uint32_t>(static_cast<int32_t>(degrees)) << 15);
}

int Q15RotateVector(const int16_t d[3], const int16_t m[9], int16_t out[3]) {
    const Q15Vector v{d[0], d[1], d[2]};
    const Q15 x = Q15MatRow(m, v), y = Q15MatRow(m + 3, v), z = Q15MatRow(m + 6, v);
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return 0;
}

void AnglesToQ15(int16_t out[3], FixAngle longitude, FixAngle latitude) {
    int32_t c = FixCos(latitude);
    out[0] = static_cast<int16_t>((FixCos(longitude) * c) >> 15);
    out[1] = static_cast<int16_t>((FixSin(longitude) * c) >> 15);
    out[2] = FixSin(latitude);
}

void AnglesToViewQ15(int16_t out[3], FixAngle longitude, FixAngle latitude, const int16_t matrix[9]) {
    int16_t d[3];
    AnglesToQ15(d, longitude, latitude);
    Q15RotateVector(d, matrix, out);
}

void AnglesToVector(double out[3], double longitude, double latitude) {
    out[0] = std::cos(latitude) * std::cos(longitude);
    out[1] = std::cos(latitude) * std::sin(longitude);
    out[2] = std::sin(latitude);
}

int32_t ScaleMagnitudeToScreen(int16_t centre, uint16_t magnitude, int16_t multiplier, uint8_t shift,
                               int32_t nonNegative) {
    int32_t offset = (static_cast<int32_t>(magnitude) * multiplier) >> shift;
    return nonNegative == 1 ? centre + offset : centre - offset;
}

}  // namespace sky
