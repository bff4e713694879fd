// Textured spheres painted straight into the raster: the per-disk set-up (sphere_transform),
// the ranges of a disk across the raster's edge (sphere_clip) and the pixel loops
// (sphere_spans).
#pragma once

#include <cstdint>

#include "sky/solar/solar_system.h"

namespace sky {

enum class SphereShading { Unlit, Lit, Eclipse, RingShadow };

// The face size and scales of a texture level (1 to 3).
struct TextureGeometry {
    int32_t N;          // face side
    int32_t FaceBytes;  // N * N
    int32_t K;          // face scale: components are about K/2 times the unit vector's
    int32_t Half;       // N / 2
    int32_t S;          // shadow scale
    int32_t RingBand[4];  // squared ring radii scaled by S^2
};
const TextureGeometry* TextureLevelGeometry(int level);

// Everything a disk's pixel loops read, computed once per disk in floating point.
struct SphereSetup {
    int32_t R;        // largest row and column offset, radius - 1
    int32_t C[9];     // texture coefficients, 16.16
    int32_t L[3];     // light coefficients, 16.16 (about 64 times the cosine)
    int16_t* T;       // circle table of radius R, R + 2 entries
    int16_t* Z;       // depth table of the current row, R + 2 entries
    const uint8_t* texture;
    const TextureGeometry* geometry;
    int32_t threshold, ditherWidth;
    uint8_t night;
    int32_t g[3];     // eclipse: 256 times the shadow axis
    int32_t o[3];     // eclipse: S times a point of the axis
    int64_t outer2, inner2;
    bool ringShadow;  // the Sun stands off the ring plane
    int32_t mx, my, nx, ny;
    bool sunNorth;
};

// The circle of a radius by the integer midpoint method: t[a] is the half-width of row a,
// for a = 0 to radius; t[radius + 1] is 0.
void BuildCircleTable(int16_t* t, int32_t radius);
// Coefficients of the disk; false when there is nothing to draw.
bool SetupSphere(const PlanetDiskParams& params, int level, SphereShading shading, EclipseShadow* shadow,
                 const uint8_t* texture, int16_t* tables, SphereSetup* out);
// The 16-bit mantissa and shift of a slope of the ring shadow.
void SlopeMantissa(double k, int32_t* mantissa, int32_t* shift);

// The face, row and column of a body-frame point (p, q, s); the texel's offset in the block.
// The order of the tests decides the cube's edges and corners.
inline int32_t TexelOffset(int32_t p, int32_t q, int32_t s, const TextureGeometry& g) {
    int32_t face, row, column;
    if (s >= q) {
        if (s >= -q) {
            if (p > s) face = 2, row = s, column = q;
            else if (-p > s) face = 3, row = s, column = q;
            else face = 0, row = p, column = q;
        } else {
            if (p > -q) face = 2, row = s, column = q;
            else if (p <= q) face = 3, row = s, column = q;
            else face = 5, row = s, column = p;
        }
    } else {
        if (s <= -q) {
            if (s > p) face = 3, row = s, column = q;
            else if (p > -s) face = 2, row = s, column = q;
            else face = 1, row = p, column = q;
        } else {
            if (p > q) face = 2, row = s, column = q;
            else if (-p > q) face = 3, row = s, column = q;
            else face = 4, row = s, column = p;
        }
    }
    row = row < -g.Half ? -g.Half : row > g.Half ? g.Half : row;
    column = column < -g.Half ? -g.Half : column > g.Half ? g.Half : column;
    return face * g.FaceBytes + (g.N + 1) * g.Half + row * g.N + column;
}

// Offsets of the quadrants that lie inside the raster; -1, -1 marks a half wholly outside.
struct SphereRanges {
    int32_t rightFirst, rightLast, leftFirst, leftLast;
    int32_t upperFirst, upperLast, lowerFirst, lowerLast;
};
SphereRanges ClipSphereRanges(int32_t x, int32_t y, int32_t R, int32_t width, int32_t height);

// The dithered terminator's noise: 0 to 32767, one value per column step, from a linear
// congruential generator whose state the pixel loops carry in a register.
void SeedDiskNoise(uint32_t seed);
int32_t NextDiskNoise();
uint32_t& DiskNoiseState();
inline int32_t StepDiskNoise(uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return static_cast<int32_t>(state >> 16 & 0x7fff);
}

// A column's noise offset n * width / 32767 - width / 2 (n from StepDiskNoise) without a
// division: with n at most 32767 and a 16-bit width the product x stays below 2^30, and
// x * ceil(2^47 / 32767) >> 47 is exactly x / 32767 (the multiplier exceeds 2^47 / 32767 by
// less than one, times x less than 2^47 / 32767). The sign mask truncates a negative width's
// quotient toward zero as the signed division does.
struct DiskNoiseScale {
    uint64_t scale;
    int32_t sign, half;
};
inline DiskNoiseScale MakeDiskNoiseScale(int32_t width) {
    const auto magnitude = static_cast<uint64_t>(width < 0 ? -int64_t{width} : width);
    return {magnitude * ((uint64_t{1} << 47) / 32767 + 1), width < 0 ? -1 : 0, width >> 1};
}
inline int32_t ScaleDiskNoise(int32_t n, const DiskNoiseScale& k) {
    const auto quotient = static_cast<int32_t>(static_cast<uint64_t>(n) * k.scale >> 47);
    return ((quotient ^ k.sign) - k.sign) - k.half;
}

// The pixel loops at a texture level, inside the raster or clipped to it.
void RasterizeSphereAt(const PlanetDiskParams& params, int level, SphereShading shading, bool clipped,
                       EclipseShadow* shadow, const uint8_t* texture);

void RasterizeSphereUnlit(int bodyIndex, const PlanetDiskParams* params, const uint8_t* texture);
void RasterizeSphere(int bodyIndex, const PlanetDiskParams* params, const uint8_t* texture);
void RasterizeSphereEclipse(int bodyIndex, const PlanetDiskParams* params, EclipseShadow* shadow,
                            const uint8_t* texture);
void RasterizeSphereRingShadow(int bodyIndex, const PlanetDiskParams* params, const uint8_t* texture);
void RasterizeSphereClippedUnlit(int bodyIndex, const PlanetDiskParams* params, const uint8_t* texture);
void RasterizeSphereClipped(int bodyIndex, const PlanetDiskParams* params, const uint8_t* texture);
void RasterizeSphereClippedEclipse(int bodyIndex, const PlanetDiskParams* params, EclipseShadow* shadow,
                                   const uint8_t* texture);
void RasterizeSphereClippedRingShadow(int bodyIndex, const PlanetDiskParams* params, const uint8_t* texture);

// Twilight threshold and dither width of the lit rasterisers (sharp 0, 0; dithered 10, 15).
extern int16_t TwilightThreshold, DitherWidth;

}  // namespace sky
