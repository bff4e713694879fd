// The pixel loops of the textured spheres: four mirrored quadrants stepped by additions of
// 16.16 accumulators, one texel lookup and one shading rule a pixel.
#include <algorithm>
#include <cstring>

#include "sky/engine/raster_primitives.h"
#include "sky/solar/sphere_raster.h"

namespace sky {

namespace {

template <SphereShading Sh>
inline uint8_t ShadePixel(const SphereSetup& s, const TextureGeometry& g, int32_t p, int32_t q, int32_t z, int32_t light, int32_t noise) {
    if constexpr (Sh == SphereShading::Unlit) {
        return s.texture[TexelOffset(p, q, z, g)];
    } else {
        const int32_t v = noise + light;
        if (v <= 0) return s.night;
        const uint8_t t = s.texture[TexelOffset(p, q, z, g)];
        if constexpr (Sh == SphereShading::Eclipse) {
            const int64_t d = int64_t{q} * s.g[1] + int64_t{p} * s.g[0] + int64_t{z} * s.g[2];
            const int64_t e0 = p - ((s.g[0] * d) >> 16) - s.o[0];
            const int64_t e1 = q - ((s.g[1] * d) >> 16) - s.o[1];
            const int64_t e2 = z - ((s.g[2] * d) >> 16) - s.o[2];
            const int64_t dist = e0 * e0 + e1 * e1 + e2 * e2;
            if (dist < s.outer2) return dist < s.inner2 ? 254 : TwilightMap[t];
        }
        if (v > s.threshold) {
            if constexpr (Sh == SphereShading::RingShadow) {
                if (s.ringShadow && (z > 0) != s.sunNorth) {
                    // Where the ray toward the Sun meets the ring plane.
                    const int64_t pr = p - ((int64_t{s.mx} * z) >> s.nx);
                    const int64_t qr = q - ((int64_t{s.my} * z) >> s.ny);
                    const int64_t rr = pr * pr + qr * qr;
                    const int32_t* b = g.RingBand;
                    if ((rr > b[0] && rr < b[1]) || (rr > b[2] && rr < b[3])) return TwilightMap[t];
                }
            }
            return t;
        }
        return TwilightMap[t];
    }
}

template <int Bytes>
inline void PutIndex(uint8_t* base, ptrdiff_t offset, uint8_t index) {
    if constexpr (Bytes == 1) base[offset] = index;
    else std::memcpy(base + offset, &PaletteRgb565[index], 2);
}

// The four quadrants of one disk. Inside the raster every pixel is written; clipped, a pixel is
// written only where its row and column offsets lie in its half's range.
template <SphereShading Sh, bool Clip, int Bytes>
void Traverse(SphereSetup& setup, const SphereRanges& rg, int64_t x, int64_t y) {
    constexpr bool Lit = Sh != SphereShading::Unlit;
    const RasterContextRecord& rc = RasterContext;
    uint8_t* base = rc.FirstRow;
    const ptrdiff_t rowStep = (rc.RowDirection == 2 ? -1 : 1) * static_cast<ptrdiff_t>(rc.Width) * Bytes;
    // Local copies: the pixel stores go through a byte pointer, which may alias anything whose
    // address has escaped, and would reload every coefficient after each pixel.
    const SphereSetup s = setup;
    int32_t C[9], L[3];
    std::memcpy(C, s.C, sizeof C);
    std::memcpy(L, s.L, sizeof L);
    const TextureGeometry g = *s.geometry;
    int32_t a0 = 0, c0 = 0;
    if constexpr (Clip) {
        if (rg.lowerFirst < 0) a0 = rg.upperFirst;
        else if (rg.upperFirst < 0) a0 = rg.lowerFirst;
        if (rg.rightFirst < 0) c0 = rg.leftFirst;
        else if (rg.leftFirst < 0) c0 = rg.rightFirst;
        if (a0 > s.R || c0 > s.R) return;
        if (a0 > 0) BuildCircleTable(s.Z, s.T[a0]);
    }
    // The clipped rows start a sixteenth of a unit higher; the inside unlit depths round.
    const int32_t rowBias = Clip ? 0x1000 : 0;
    const int32_t depthBias = !Clip && !Lit ? 0x8000 : 0;
    int32_t Yacc[3], Yl = a0 * L[1] + (L[1] >> 1) + rowBias;
    for (int i = 0; i < 3; ++i) Yacc[i] = a0 * C[3 * i + 1] + (C[3 * i + 1] >> 1) + rowBias;
    const DiskNoiseScale noiseScale = MakeDiskNoiseScale(s.ditherWidth);
    const int32_t columnStep[4] = {C[0], C[3], C[6], L[0]}, depthStep[4] = {C[2], C[5], C[8], L[2]};
    const int32_t columnEnd = Clip ? std::max(rg.leftLast, rg.rightLast) : s.R;
    uint32_t noiseState = DiskNoiseState();
    for (int32_t a = a0;; ++a) {
        if (Clip && a > rg.upperLast && a > rg.lowerLast) break;
        const bool upperIn = !Clip || (a >= rg.upperFirst && a <= rg.upperLast);
        const bool lowerIn = !Clip || (a >= rg.lowerFirst && a <= rg.lowerLast);
        const ptrdiff_t upperRow = static_cast<ptrdiff_t>(y - a) * rowStep;
        const ptrdiff_t lowerRow = static_cast<ptrdiff_t>(y + 1 + a) * rowStep;
        const int32_t last = std::min<int32_t>(s.T[a], columnEnd);
        const int32_t rowTerm[4] = {Yacc[0], Yacc[1], Yacc[2], Yl};
        // A run of columns whose halves lie inside (Right, Left) throughout. Each of the four
        // pixels of a column keeps its own sums (three texture components and the light): the
        // depth term plus the column term for the right half, minus it for the left, plus the
        // row term for the upper half, minus it for the lower. Each visible half steps only its
        // own, and a run starts from their closed form at its first column.
        auto run = [&]<bool Right, bool Left>(int32_t from, int32_t to) __attribute__((always_inline)) {
            int32_t upperRight[4], lowerRight[4], upperLeft[4], lowerLeft[4];
            for (int i = 0; i < 4; ++i) {
                const int32_t cx = from * columnStep[i] + (columnStep[i] >> 1);
                const int32_t z = s.Z[from] * depthStep[i] + (depthStep[i] >> 1) + (i < 3 ? depthBias : 0);
                upperRight[i] = z + cx + rowTerm[i], lowerRight[i] = z + cx - rowTerm[i];
                upperLeft[i] = z - cx + rowTerm[i], lowerLeft[i] = z - cx - rowTerm[i];
            }
            auto shade = [&](const int32_t* t, int32_t noise) __attribute__((always_inline)) {
                return ShadePixel<Sh>(s, g, t[0] >> 16, t[1] >> 16, t[2] >> 16, t[3] >> 16, noise);
            };
            for (int32_t c = from; c <= to; ++c) {
                const int32_t noise = ScaleDiskNoise(StepDiskNoise(noiseState), noiseScale);
                const int64_t right = x + c, left = x - 1 - c;
                if (Right && upperIn) PutIndex<Bytes>(base, upperRow + right * Bytes, shade(upperRight, noise));
                if (Left && upperIn) PutIndex<Bytes>(base, upperRow + left * Bytes, shade(upperLeft, noise));
                if (Right && lowerIn) PutIndex<Bytes>(base, lowerRow + right * Bytes, shade(lowerRight, noise));
                if (Left && lowerIn) PutIndex<Bytes>(base, lowerRow + left * Bytes, shade(lowerLeft, noise));
                if (!Right && !Left) continue;
                const int32_t dz = s.Z[c] - s.Z[c + 1];
                for (int i = 0; i < 4; ++i) {
                    const int32_t depth = dz * depthStep[i];
                    if (Right) {
                        const int32_t step = columnStep[i] - depth;
                        upperRight[i] += step, lowerRight[i] += step;
                    }
                    if (Left) {
                        const int32_t step = -columnStep[i] - depth;
                        upperLeft[i] += step, lowerLeft[i] += step;
                    }
                }
            }
        };
        if constexpr (!Clip) {
            run.template operator()<true, true>(c0, last);
        } else {
            // The row's columns in runs between the ends of the two halves' ranges.
            for (int32_t c = c0; c <= last;) {
                int32_t end = last;
                for (int32_t bound : {rg.rightFirst - 1, rg.rightLast, rg.leftFirst - 1, rg.leftLast})
                    if (bound >= c && bound < end) end = bound;
                const bool r = c >= rg.rightFirst && c <= rg.rightLast, l = c >= rg.leftFirst && c <= rg.leftLast;
                if (r && l) run.template operator()<true, true>(c, end);
                else if (r) run.template operator()<true, false>(c, end);
                else if (l) run.template operator()<false, true>(c, end);
                else run.template operator()<false, false>(c, end);
                c = end + 1;
            }
        }
        if (a >= s.R) break;
        if (s.T[a + 1] < s.T[a]) BuildCircleTable(s.Z, s.T[a + 1]);
        for (int i = 0; i < 3; ++i) Yacc[i] += C[3 * i + 1];
        Yl += L[1];
    }
    DiskNoiseState() = noiseState;
}

template <SphereShading Sh>
void Dispatch(SphereSetup& s, const SphereRanges& rg, int64_t x, int64_t y, bool clipped, bool sixteen) {
    if (clipped) {
        if (sixteen) Traverse<Sh, true, 2>(s, rg, x, y);
        else Traverse<Sh, true, 1>(s, rg, x, y);
    } else {
        if (sixteen) Traverse<Sh, false, 2>(s, rg, x, y);
        else Traverse<Sh, false, 1>(s, rg, x, y);
    }
}

}  // namespace

void RasterizeSphereAt(const PlanetDiskParams& p, int level, SphereShading shading, bool clipped,
                       EclipseShadow* shadow, const uint8_t* texture) {
    GdiFlush();
    const RasterContextRecord& rc = RasterContext;
    if (!rc.FirstRow || rc.Width == 0 || rc.Height == 0) return;
    int16_t* tables = SpanBufferData();
    if (!tables) return;
    SphereSetup s;
    if (SetupSphere(p, level, shading, shadow, texture, tables, &s)) {
        const int64_t x = p.x, y = p.y, r = p.radius, W = rc.Width, H = rc.Height;
        // A disk that is not strictly inside takes the clipped loops, whoever called.
        if (!(r < x && x + r < W && r < y && y + r < H)) clipped = true;
        const SphereRanges rg = ClipSphereRanges(p.x, p.y, s.R, static_cast<int32_t>(W), static_cast<int32_t>(H));
        const bool sixteen = Raster16();
        switch (shading) {
            case SphereShading::Unlit: Dispatch<SphereShading::Unlit>(s, rg, x, y, clipped, sixteen); break;
            case SphereShading::Lit: Dispatch<SphereShading::Lit>(s, rg, x, y, clipped, sixteen); break;
            case SphereShading::Eclipse: Dispatch<SphereShading::Eclipse>(s, rg, x, y, clipped, sixteen); break;
            case SphereShading::RingShadow:
                Dispatch<SphereShading::RingShadow>(s, rg, x, y, clipped, sixteen);
                break;
        }
    }
    ReleaseSpanBuffer();
}

void RasterizeSphereUnlit(int bodyIndex, const PlanetDiskParams* p, const uint8_t* texture) {
    RasterizeSphereAt(*p, PlanetLoadedLevel(bodyIndex), SphereShading::Unlit, false, nullptr, texture);
}
void RasterizeSphere(int bodyIndex, const PlanetDiskParams* p, const uint8_t* texture) {
    RasterizeSphereAt(*p, PlanetLoadedLevel(bodyIndex), SphereShading::Lit, false, nullptr, texture);
}
void RasterizeSphereEclipse(int bodyIndex, const PlanetDiskParams* p, EclipseShadow* shadow, const uint8_t* texture) {
    RasterizeSphereAt(*p, PlanetLoadedLevel(bodyIndex), shadow ? SphereShading::Eclipse : SphereShading::Lit, false,
                      shadow, texture);
}
void RasterizeSphereRingShadow(int bodyIndex, const PlanetDiskParams* p, const uint8_t* texture) {
    RasterizeSphereAt(*p, PlanetLoadedLevel(bodyIndex), SphereShading::RingShadow, false, nullptr, texture);
}
void RasterizeSphereClippedUnlit(int bodyIndex, const PlanetDiskParams* p, const uint8_t* texture) {
    RasterizeSphereAt(*p, PlanetLoadedLevel(bodyIndex), SphereShading::Unlit, true, nullptr, texture);
}
void RasterizeSphereClipped(int bodyIndex, const PlanetDiskParams* p, const uint8_t* texture) {
    RasterizeSphereAt(*p, PlanetLoadedLevel(bodyIndex), SphereShading::Lit, true, nullptr, texture);
}
void RasterizeSphereClippedEclipse(int bodyIndex, const PlanetDiskParams* p, EclipseShadow* shadow,
                                   const uint8_t* texture) {
    RasterizeSphereAt(*p, PlanetLoadedLevel(bodyIndex), shadow ? SphereShading::Eclipse : SphereShading::Lit, true,
                      shadow, texture);
}
void RasterizeSphereClippedRingShadow(int bodyIndex, const PlanetDiskParams* p, const uint8_t* texture) {
    RasterizeSphereAt(*p, PlanetLoadedLevel(bodyIndex), SphereShading::RingShadow, true, nullptr, texture);
}

}  // namespace sky
