// The disk of one body: its texture level, its texture and the rasteriser that paints it.
#include <algorithm>
#include <cstring>

#include "sky/engine/raster_primitives.h"
#include "sky/solar/sphere_raster.h"

namespace sky {

// Chooses how the disk of a body is painted and keeps its texture locked while that happens.
// DrawPlanetDisk falls back to a plain disk when the body is small or no image is available;
// otherwise it uses a sphere rasteriser, or the flat copy here for bodies whose maximum level is
// 255. The flat copy stretches a 256-texel square over the disk's bounding box, clips it to the
// raster and skips texels of value 0.
void DrawFlatImageDisk(const PlanetDiskParams* p, const uint8_t* image) {
    const RasterContextRecord& rc = RasterContext;
    const int64_t r = p->radius, x = p->x, y = p->y, W = rc.Width, H = rc.Height;
    if (!image || !rc.FirstRow || r < 1) return;
    const int64_t rowFirst = std::max<int64_t>(0, r - y), rowEnd = std::min<int64_t>(2 * r, r - y + H);
    const int64_t columnFirst = std::max<int64_t>(0, r - x), columnEnd = std::min<int64_t>(2 * r, r - x + W);
    // A 16.16 step of 256 texels over 2r pixels. For r = 100 it is 83886, and the last column,
    // 199, reads texel 254; rounding down keeps the index below 256.
    const int64_t step = 8388608 / r;
    const int bytes = Raster16() ? 2 : 1;
    const ptrdiff_t rowStep = (rc.RowDirection == 2 ? -1 : 1) * static_cast<ptrdiff_t>(W) * bytes;
    for (int64_t j = rowFirst; j < rowEnd; ++j) {
        const uint8_t* source = image + ((j * step) >> 16) * 256;
        uint8_t* row = rc.FirstRow + (y - r + j) * rowStep;
        for (int64_t i = columnFirst; i < columnEnd; ++i) {
            const uint8_t t = source[(i * step) >> 16];
            if (t == 0) continue;
            const int64_t column = x - r + i;
            if (bytes == 1) row[column] = t;
            else std::memcpy(row + 2 * column, &PaletteRgb565[t], 2);
        }
    }
}

void DrawPlanetDisk(HDC dc, int bodyIndex, PlanetDiskParams* p, EclipseShadow* shadow) {
    if (bodyIndex < 0 || bodyIndex >= 46) return;
    // These are shared variables: a phase mode other than 1 or 2 leaves them as an earlier body
    // set them.
    if (p->phaseMode == 1) TwilightThreshold = 0, DitherWidth = 0;
    else if (p->phaseMode == 2) TwilightThreshold = 10, DitherWidth = 15;
    if (p->plainOnly) {
        SetPlanetLoadedLevel(bodyIndex, 0);
        DrawPlainDisk(dc, bodyIndex, p);
        return;
    }
    if (p->radius < 5) {
        DrawPlainDisk(dc, bodyIndex, p);
        return;
    }
    const uint16_t maxLevel = PlanetMaxLevel(bodyIndex);
    const int cap = Sky ? Sky->Options.TextureLevelCap : 3;
    int level;
    if (maxLevel == 255) {
        level = cap == 0 ? 0 : 255;
        p->textureVariant = 0;
    } else {
        // A radius of 60 asks for level 2, but a body whose maximum is 1 gets 1. A cap of 0 leads
        // to the plain disk.
        level = p->radius < 20 ? 1 : p->radius < 120 ? 2 : 3;
        level = std::min<int>(std::min<int>(level, maxLevel), cap);
    }
    const uint8_t* image = level > 0 ? LoadPlanetTexture(bodyIndex, static_cast<uint16_t>(level), p->textureVariant)
                                     : nullptr;
    // No texture is held on this path, so it returns without the unlock at the end.
    if (!image) {
        DrawPlainDisk(dc, bodyIndex, p);
        return;
    }
    if (maxLevel == 255) {
        DrawFlatImageDisk(p, image);
    } else {
        const RasterContextRecord& rc = RasterContext;
        const int64_t x = p->x, y = p->y, r = p->radius, W = rc.Width, H = rc.Height;
        // Strict on all four sides. With radius 50 and width 640 the centre must lie at x from 51
        // to 589 to use the unclipped rasterisers.
        const bool inside = r < x && x + r < W && r < y && y + r < H;
        const bool ringShadow = p->ringsShown && PlanetRingCount(bodyIndex) != 0 && PlanetRingKind(bodyIndex) == 0;
        // The order sets priority: an unlit body ignores shadows, and a textured ring shadow takes
        // precedence over an eclipse.
        if (p->phaseMode == 0)
            (inside ? RasterizeSphereUnlit : RasterizeSphereClippedUnlit)(bodyIndex, p, image);
        else if (ringShadow)
            (inside ? RasterizeSphereRingShadow : RasterizeSphereClippedRingShadow)(bodyIndex, p, image);
        else if (p->eclipseFlag == 255 && shadow)
            (inside ? RasterizeSphereEclipse : RasterizeSphereClippedEclipse)(bodyIndex, p, shadow, image);
        else
            (inside ? RasterizeSphere : RasterizeSphereClipped)(bodyIndex, p, image);
    }
    UnlockPlanetTexture(bodyIndex);
}

}  // namespace sky
