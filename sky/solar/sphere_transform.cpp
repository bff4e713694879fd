// Per-disk set-up of the sphere rasterisers: circle tables, and the texture, light, eclipse and
// ring-shadow coefficients, computed once in floating point and truncated.
#include <cmath>
#include <cstring>

#include "sky/solar/sphere_raster.h"

namespace sky {

// Prepares the numbers that the sphere pixel loops add up, and holds the dither settings and noise
// state they share. SetupSphere checks its input, builds the circle tables in the caller's buffer,
// then scales orientation, light and shadow to integers for the chosen texture level.
int16_t TwilightThreshold = 0, DitherWidth = 0;

namespace {

constexpr TextureGeometry kLevels[3] = {
    {89, 7921, 122, 44, 64, {6298, 15463, 16351, 20920}},
    {181, 32761, 250, 90, 128, {25192, 61853, 65404, 83682}},
    {361, 130321, 508, 180, 256, {100768, 247414, 261619, 334731}},
};

uint32_t NoiseState = 1;

}  // namespace

const TextureGeometry* TextureLevelGeometry(int level) {
    return level >= 1 && level <= 3 ? &kLevels[level - 1] : nullptr;
}

void SeedDiskNoise(uint32_t seed) { NoiseState = seed; }
uint32_t& DiskNoiseState() { return NoiseState; }
int32_t NextDiskNoise() { return StepDiskNoise(NoiseState); }

void BuildCircleTable(int16_t* t, int32_t radius) {
    t[0] = static_cast<int16_t>(radius);
    t[radius + 1] = 0;
    // Midpoint walk over one octant, mirrored into the other by writing t[x] and t[y] together.
    // Radius 3 gives 3, 3, 2, 1, 0.
    int32_t x = 0, y = radius, d = -4 * radius, dd = 8 * radius, e = 0, lastX = 0, lastY = 0;
    while (x < y) {
        lastX = x, lastY = y;
        d += e + 8;
        t[x] = static_cast<int16_t>(y);
        t[y] = static_cast<int16_t>(x);
        if (d > 0) {
            d += 4 - dd;
            --y;
            dd -= 8;
        }
        e += 8;
        ++x;
    }
    // When the walk ends with x equal to y, that diagonal row has not been written yet; for radius
    // 3 it is t[2] = 2.
    if (lastY - lastX > 1) t[x] = static_cast<int16_t>(x);
}

void SlopeMantissa(double k, int32_t* mantissa, int32_t* shift) {
    if (std::fabs(k) >= 4096) {
        *shift = 0;
        *mantissa = static_cast<int32_t>(k);
        return;
    }
    // The floor only keeps the logarithm finite; the mantissa still uses k itself, so a slope of 0
    // gives 0. A slope of 3 has f = 1, hence shift 13 and a mantissa of about 24576.
    double magnitude = std::fabs(k) < 1e-6 ? 1e-6 : std::fabs(k);
    double e = std::log(magnitude) / 0.69314718056;
    int32_t f = static_cast<int32_t>(e);
    if (e < 0) --f;
    if (f < 0) {
        *shift = 15;
        *mantissa = static_cast<int32_t>(32768 * k);
    } else {
        *shift = 14 - f;
        *mantissa = static_cast<int32_t>(std::exp(*shift * 0.69314718056) * k);
    }
}

bool SetupSphere(const PlanetDiskParams& p, int level, SphereShading shading, EclipseShadow* shadow,
                 const uint8_t* texture, int16_t* tables, SphereSetup* out) {
    const TextureGeometry* g = TextureLevelGeometry(level);
    const int64_t r = p.radius;
    // A circle of radius r - 1 fills r + 1 entries, and T and Z have kSpanTableEntries each.
    if (!g || !texture || !tables || r < 1 || r + 1 > static_cast<int64_t>(kSpanTableEntries)) return false;
    SphereSetup& s = *out;
    s = {};
    s.R = static_cast<int32_t>(r - 1);
    s.T = tables;
    s.Z = tables + kSpanTableEntries;
    BuildCircleTable(s.T, s.R);
    std::memcpy(s.Z, s.T, (s.R + 2) * sizeof(int16_t));
    s.texture = texture;
    s.geometry = g;
    s.threshold = TwilightThreshold;
    s.ditherWidth = DitherWidth;
    s.night = static_cast<uint8_t>(p.nightIndex);
    const double D = 2.0 * r;
    const double* m = p.orientation;
    const double* S = p.sunDirection;
    // Level 1, radius 50 and a matrix entry of 1 give 79953, so column 49 reaches 49.5 * 79953 /
    // 65536, about 60.
    for (int k = 0; k < 9; ++k) s.C[k] = static_cast<int32_t>(g->K * 65536.0 * m[k] / D);
    for (int k = 0; k < 3; ++k)
        s.L[k] = static_cast<int32_t>((m[k] * S[0] + m[3 + k] * S[1] + m[6 + k] * S[2]) * 8388352.0 / D);
    if (shading == SphereShading::Eclipse && shadow) {
        // The floor is written back to the caller's shadow. At level 1 it leaves inner2 at 6
        // instead of letting a tiny umbra truncate to 0, which no distance could be below.
        if (shadow->umbraRadius < 0.04) shadow->umbraRadius = 0.04;
        for (int j = 0; j < 3; ++j) {
            s.g[j] = static_cast<int32_t>(256.0 * shadow->axis[j]);
            s.o[j] = static_cast<int32_t>(g->S * shadow->point[j]);
        }
        const double scale2 = static_cast<double>(g->S) * g->S;
        s.outer2 = static_cast<int64_t>(shadow->penumbraRadius * shadow->penumbraRadius * scale2);
        s.inner2 = static_cast<int64_t>(shadow->umbraRadius * shadow->umbraRadius * scale2);
    }
    if (shading == SphereShading::RingShadow) {
        // With the Sun in the ring plane the rings' shadow falls along it, on no lit point.
        s.ringShadow = std::fabs(S[2]) >= 1e-6;
        if (s.ringShadow) {
            SlopeMantissa(S[0] / S[2], &s.mx, &s.nx);
            SlopeMantissa(S[1] / S[2], &s.my, &s.ny);
        }
        s.sunNorth = S[2] > 0;
    }
    return true;
}

}  // namespace sky
