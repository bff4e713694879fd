// The textured sphere rasterisers and the disk drawers on rasters and textures made here:
// which pixels a disk covers, the cube's face choice, the pixels across the raster's edge,
// the shadows, the terminator bands, and the bad inputs.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/raster_primitives.h"
#include "sky/solar/solar_system.h"
#include "sky/solar/sphere_raster.h"
#include "sky/tests/disk_raster.h"
#include "sky/tests/sky_fixture.h"

namespace {

using namespace sky;
using sky_test::GuardedRaster;

class SphereDisks : public sky_test::SkyLibrary {
protected:
    void SetUp() override {
        SkyLibrary::SetUp();
        ASSERT_EQ(Start(), 0);
        TwilightThreshold = 0;
        DitherWidth = 0;
    }
    // Face on, the body's north up, the Sun along a screen direction.
    static PlanetDiskParams Disk(int32_t x, int32_t y, int32_t r, double sx = 0, double sy = 0, double sz = 1) {
        PlanetDiskParams p{};
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(p.orientation, identity, sizeof identity);
        const double n = std::sqrt(sx * sx + sy * sy + sz * sz);
        p.sunDirection[0] = sx / n, p.sunDirection[1] = sy / n, p.sunDirection[2] = sz / n;
        p.x = x, p.y = y, p.radius = r;
        p.nightIndex = 255;
        return p;
    }
};

int Level(int32_t r) { return r < 20 ? 1 : r < 120 ? 2 : 3; }

// Pixel centres at integer places; the disk's centre at (x - 1/2, y + 1/2).
double Distance(int px, int py, const PlanetDiskParams& p) { return std::hypot(px - (p.x - 0.5), py - (p.y + 0.5)); }

TEST_F(SphereDisks, EveryPixelWithinTheRadiusAndNoneBeyondIt) {
    for (int bits : {8, 16})
        for (int32_t r : {5, 17, 120, 2999}) {
            const int size = 2 * r + 6;
            GuardedRaster raster(size, size, bits);
            const auto texture = sky_test::OneColourTexture(Level(r), 200);
            const PlanetDiskParams p = Disk(r + 3, r + 2, r);
            RasterizeSphereAt(p, Level(r), SphereShading::Unlit, false, nullptr, texture.data());
            int outside = 0, missing = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const double d = Distance(x, y, p);
                    const bool written = raster.Written(x, y);
                    outside += written && d > r + 0.5;
                    missing += !written && d <= r - 1;
                }
            EXPECT_EQ(outside, 0) << "radius " << r << ", " << bits << " bits";
            EXPECT_EQ(missing, 0) << "radius " << r << ", " << bits << " bits";
            EXPECT_TRUE(raster.GuardIntact());
        }
}

TEST_F(SphereDisks, ARadiusFiveDiskIsTheTenByTenSquareOfItsCircleTable) {
    GuardedRaster raster(14, 14, 8);
    const auto texture = sky_test::OneColourTexture(1, 200);
    RasterizeSphereAt(Disk(7, 6, 5), 1, SphereShading::Unlit, false, nullptr, texture.data());
    std::string picture;
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 14; ++x) picture += raster.At(x, y) == 200 ? '#' : '.';
        picture += '\n';
    }
    // Rows y - 4 to y + 5, columns x - 5 to x + 4; half-widths 4, 4, 3, 2, 1 from the middle.
    EXPECT_EQ(picture,
              "..............\n"
              "..............\n"
              ".....####.....\n"
              "....######....\n"
              "...########...\n"
              "..##########..\n"
              "..##########..\n"
              "..##########..\n"
              "..##########..\n"
              "...########...\n"
              "....######....\n"
              ".....####.....\n"
              "..............\n"
              "..............\n");
}

TEST_F(SphereDisks, CircleTablesOfTheMidpointMethod) {
    struct Case {
        int32_t radius;
        std::vector<int16_t> table;  // by hand: the midpoint steps
    };
    const Case cases[] = {
        {4, {4, 4, 3, 2, 1, 0}},
        {1, {1, 0, 0}},
        {0, {0, 0}},
        {6, {6, 6, 6, 5, 4, 3, 2, 0}},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> t(c.table.size() + 2, -7);
        BuildCircleTable(t.data(), c.radius);
        EXPECT_EQ(std::vector<int16_t>(t.begin(), t.begin() + static_cast<long>(c.table.size())), c.table)
            << "radius " << c.radius;
    }
}

TEST_F(SphereDisks, TheCubeFaceOfAPointAndItsTiesAndCorners) {
    const TextureGeometry& g = *TextureLevelGeometry(1);
    struct Case {
        int32_t p, q, s;
        int face, row, column;
    };
    // Worked through the order of the tests by hand.
    const Case cases[] = {
        {0, 0, 40, 0, 0, 0},       {0, 0, -40, 1, 0, 0},     {40, 0, 0, 2, 0, 0},
        {-40, 0, 0, 3, 0, 0},      {0, 40, 0, 4, 0, 0},      {0, -40, 0, 5, 0, 0},
        {30, 30, 30, 0, 30, 30},   {-30, -30, 30, 0, -30, -30},  // corners with s > 0
        {30, -30, 30, 0, 30, -30}, {30, 30, -30, 1, 30, 30},
        {30, 30, 0, 4, 0, 30},     {30, -30, 0, 5, 0, 30},   {-30, 30, 0, 4, 0, -30},
        {-30, -30, 0, 3, 0, -30},  {0, -30, -30, 5, -30, 0}, {10, 20, 5, 4, 5, 10},
        {10, 300, 300, 0, 10, 44},  // the column clamped to the face's edge
        {-200, 5, -100, 3, -44, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TexelOffset(c.p, c.q, c.s, g), c.face * 7921 + 90 * 44 + c.row * 89 + c.column)
            << c.p << " " << c.q << " " << c.s;
}

// The noise offset of every generator value at the widths in use and the 16-bit extremes,
// against the division it stands for.
TEST_F(SphereDisks, TheNoiseOffsetIsTheScaledValueLessHalfTheWidth) {
    for (const int32_t width : {0, 1, 15, 10, 32767, -1, -15, -32768}) {
        const DiskNoiseScale k = MakeDiskNoiseScale(width);
        int wrong = 0;
        for (int32_t n = 0; n <= 32767; ++n)
            if (ScaleDiskNoise(n, k) != n * width / 32767 - (width >> 1) && ++wrong <= 3)
                ADD_FAILURE() << "width " << width << " n " << n << ": " << ScaleDiskNoise(n, k);
        EXPECT_EQ(wrong, 0) << "width " << width;
    }
}

// A disk over each edge and corner of a raster, against the inside rasteriser drawing it into a
// larger raster: the same pixels, cropped, and nearly all of the same colour.
TEST_F(SphereDisks, AcrossTheEdgeTheClippedDiskIsTheInsideOneCropped) {
    constexpr int W = 90, H = 70, M = 80;
    struct Case {
        int32_t x, y, r;
    };
    const Case cases[] = {{0, 35, 30},  {-10, 35, 30}, {89, 35, 30}, {95, 35, 30}, {45, 0, 30},  {45, -5, 30},
                          {45, 69, 30}, {45, 72, 30},  {3, 4, 40},   {85, 2, 25},  {2, 66, 30},  {88, 67, 35},
                          {45, 35, 60}};
    for (int bits : {8, 16})
        for (SphereShading shading : {SphereShading::Unlit, SphereShading::Lit})
            for (const auto& c : cases) {
                const auto texture = sky_test::LongitudeBandTexture(Level(c.r));
                PlanetDiskParams p = Disk(c.x, c.y, c.r, 0.6, 0.3, 0.5);
                p.orientation[0] = 0.8, p.orientation[2] = 0.6, p.orientation[6] = -0.6, p.orientation[8] = 0.8;
                std::vector<int> inside(static_cast<size_t>(W) * H);
                {
                    GuardedRaster big(W + 2 * M, H + 2 * M, bits);
                    PlanetDiskParams q = p;
                    q.x += M, q.y += M;
                    SeedDiskNoise(5);
                    RasterizeSphereAt(q, Level(c.r), shading, false, nullptr, texture.data());
                    for (int y = 0; y < H; ++y)
                        for (int x = 0; x < W; ++x) inside[static_cast<size_t>(y) * W + x] = big.At(x + M, y + M);
                }
                GuardedRaster raster(W, H, bits);
                SeedDiskNoise(5);
                RasterizeSphereAt(p, Level(c.r), shading, true, nullptr, texture.data());
                int written = 0, same = 0, differentSet = 0;
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        const int a = raster.At(x, y), b = inside[static_cast<size_t>(y) * W + x];
                        differentSet += (a == -1) != (b == -1);
                        if (a != -1) ++written, same += a == b;
                    }
                const std::string name = std::to_string(static_cast<int>(shading)) + " " + std::to_string(c.x) + "," + std::to_string(c.y) + " r " + std::to_string(c.r) +
                                         " " + std::to_string(bits) + " bits";
                EXPECT_EQ(differentSet, 0) << name;
                EXPECT_GT(written, 0) << name;
                // The clipped rows start 1/16 unit higher; the unlit pair also floors its depth
                // terms where the inside one rounds them, half a texel on every component.
                EXPECT_GE(same, (shading == SphereShading::Unlit ? 0.8 : 0.95) * written) << name;
                EXPECT_TRUE(raster.GuardIntact()) << name;
            }
}

TEST_F(SphereDisks, DisksFarOffOrTouchingACornerWriteNothingOutside) {
    struct Case {
        int32_t x, y, r;
    };
    const Case cases[] = {{-3000, -3000, 3000}, {40 + 3000, 30, 3000},       {-2999, 30, 3000}, {20, 2999 + 60, 3000},
                          {-2000000000, 5, 3000}, {5, 2000000000, 3000},    {0, 0, 3000},      {80, 60, 3000},
                          {-20, -20, 29},         {100, 80, 30}};
    for (int bits : {8, 16})
        for (SphereShading shading : {SphereShading::Unlit, SphereShading::Lit})
            for (const auto& c : cases) {
                GuardedRaster raster(80, 60, bits);
                const auto texture = sky_test::OneColourTexture(3, 200);
                RasterizeSphereAt(Disk(c.x, c.y, c.r), 3, shading, true, nullptr, texture.data());
                EXPECT_TRUE(raster.GuardIntact()) << c.x << "," << c.y;
            }
}

// The Sun along the line of sight: every pixel lit; behind the body: every pixel night.
TEST_F(SphereDisks, TheSunBehindTheViewerLightsAllAndBehindTheBodyNone) {
    const auto texture = sky_test::OneColourTexture(2, 200);
    struct Case {
        double sz;
        int expected;
    };
    for (const Case c : {Case{1, 200}, Case{-1, 255}}) {
        GuardedRaster raster(100, 100, 8);
        RasterizeSphereAt(Disk(50, 50, 40, 0, 0, c.sz), 2, SphereShading::Lit, false, nullptr, texture.data());
        int other = 0, count = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (raster.At(x, y) != -1) ++count, other += raster.At(x, y) != c.expected;
        EXPECT_GT(count, 4800);
        EXPECT_EQ(other, 0) << c.sz;
    }
}

// Sharp, the Sun at right angles: night left of the centre line, the texel right of it, no
// twilight; dithered, the three mix only within the band of light values -7 to 18.
TEST_F(SphereDisks, SharpAndDitheredTerminators) {
    const auto texture = sky_test::OneColourTexture(3, 200);
    const uint8_t twilight = TwilightMap[200];
    ASSERT_NE(twilight, 200);
    ASSERT_NE(twilight, 255);
    const int32_t r = 150;
    for (int dithered : {0, 1}) {
        TwilightThreshold = dithered ? 10 : 0;
        DitherWidth = dithered ? 15 : 0;
        GuardedRaster raster(2 * r + 4, 2 * r + 4, 8);
        const PlanetDiskParams p = Disk(r + 2, r + 1, r, 1, 0, 0);
        SeedDiskNoise(3);
        RasterizeSphereAt(p, 3, SphereShading::Lit, false, nullptr, texture.data());
        int wrong = 0, twilights = 0, nightsInBand = 0, daysInBand = 0;
        for (int y = 0; y < raster.height(); ++y)
            for (int x = 0; x < raster.width(); ++x) {
                const int v = raster.At(x, y);
                if (v == -1) continue;
                // About 64 times the cosine of the Sun's angle: the pixel's X over the radius.
                const double light = 64.0 * (x - (p.x - 0.5)) / r;
                twilights += v == twilight;
                if (!dithered) {
                    wrong += (light > 1 && v != 200) || (light < -1 && v != 255) || v == twilight;
                } else {
                    wrong += (light > 19 && v != 200) || (light < -8 && v != 255);
                    if (light > -6 && light < 17) nightsInBand += v == 255, daysInBand += v == 200;
                }
            }
        EXPECT_EQ(wrong, 0) << (dithered ? "dithered" : "sharp");
        if (dithered) {
            EXPECT_GT(twilights, 0);
            EXPECT_GT(nightsInBand, 0);
            EXPECT_GT(daysInBand, 0);
        } else {
            EXPECT_EQ(twilights, 0);
        }
    }
}

// The shadow's axis along the line of sight through the centre: the umbra a disk of its
// radius, the penumbra a ring around it of the twilight colour.
TEST_F(SphereDisks, EclipseUmbraAndPenumbraAroundTheAxis) {
    const auto texture = sky_test::OneColourTexture(3, 200);
    const int32_t r = 150;
    struct Case {
        double umbra, penumbra, expectedUmbra;
    };
    for (const Case c : {Case{0.3, 0.6, 0.3}, Case{0.0, 0.5, 0.04}}) {
        EclipseShadow shadow{{0, 0, 1}, {0, 0, 0}, c.penumbra, c.umbra};
        GuardedRaster raster(2 * r + 4, 2 * r + 4, 8);
        const PlanetDiskParams p = Disk(r + 2, r + 1, r, 0, 0, 1);
        RasterizeSphereAt(p, 3, SphereShading::Eclipse, false, &shadow, texture.data());
        EXPECT_DOUBLE_EQ(shadow.umbraRadius, c.expectedUmbra);
        int wrong = 0, umbra = 0;
        for (int y = 0; y < raster.height(); ++y)
            for (int x = 0; x < raster.width(); ++x) {
                const int v = raster.At(x, y);
                if (v == -1) continue;
                const double d = Distance(x, y, p) / r;  // the distance from the axis, planet radii
                const int expected = d < c.expectedUmbra - 0.01  ? 254
                                     : d > c.expectedUmbra + 0.01 && d < c.penumbra - 0.01 ? TwilightMap[200]
                                     : d > c.penumbra + 0.01 ? 200 : v;
                wrong += v != expected;
                umbra += v == 254;
            }
        EXPECT_EQ(wrong, 0) << c.umbra;
        EXPECT_NEAR(umbra, M_PI * std::pow(c.expectedUmbra * r, 2), 0.05 * M_PI * std::pow(c.expectedUmbra * r, 2) + 8);
    }
}

// The rings' shadow on the planet, seen from the ring plane with the north pole up: the Sun
// north of the plane at 45 degrees shades the southern points whose ray toward the Sun crosses
// a band; with the Sun in the plane nothing is shaded.
TEST_F(SphereDisks, RingShadowFallsWhereTheRayTowardTheSunMeetsTheBands) {
    const auto texture = sky_test::OneColourTexture(3, 200);
    const int32_t r = 200;
    for (double sz : {0.7071067811865476, 1e-9}) {
        PlanetDiskParams p = Disk(r + 2, r + 1, r);
        // Body x toward the viewer, y to the right, z (north) up.
        const double m[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
        std::memcpy(p.orientation, m, sizeof m);
        p.sunDirection[0] = std::sqrt(1 - sz * sz), p.sunDirection[1] = 0, p.sunDirection[2] = sz;
        GuardedRaster raster(2 * r + 4, 2 * r + 4, 8);
        RasterizeSphereAt(p, 3, SphereShading::RingShadow, false, nullptr, texture.data());
        int shaded = 0, wrong = 0, missed = 0;
        for (int y = 0; y < raster.height(); ++y)
            for (int x = 0; x < raster.width(); ++x) {
                const int v = raster.At(x, y);
                if (v == -1) continue;
                const double X = (x - (p.x - 0.5)) / r, Y = -(y - (p.y + 0.5)) / r;
                if (X * X + Y * Y > 0.98) continue;
                const double Z = std::sqrt(1 - X * X - Y * Y);
                const double bp = Z, bq = X, bs = Y;  // the body frame
                const double* S = p.sunDirection;
                const double t = -bs / S[2], pr = bp + t * S[0], qr = bq + t * S[1], rr = pr * pr + qr * qr;
                const bool band = bs < 0 && ((rr > 1.5376 && rr < 3.775249) || (rr > 3.992004 && rr < 5.1076));
                const bool nearEdge = std::fabs(bs) < 0.02 || std::fabs(rr - 1.5376) < 0.05 ||
                                      std::fabs(rr - 3.775249) < 0.05 || std::fabs(rr - 3.992004) < 0.05 ||
                                      std::fabs(rr - 5.1076) < 0.05;
                const bool isShaded = v == TwilightMap[200];
                shaded += isShaded;
                if (nearEdge || bp * S[0] + bs * S[2] < 0.05) continue;
                wrong += isShaded && !band;
                missed += !isShaded && band;
            }
        if (sz > 0.5) {
            EXPECT_GT(shaded, 1000);
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(missed, 0);
        } else {
            EXPECT_EQ(shaded, 0) << "the Sun in the ring plane";
        }
    }
}

}  // namespace

namespace {

class DiskLevels : public SphereDisks {
protected:
    void SetUp() override {
        SphereDisks::SetUp();
        SetupRasterContext(1);
    }
    void TearDown() override {
        AvailableMemory = savedMemory_;
        SphereDisks::TearDown();
    }
    uint64_t (*savedMemory_)() = AvailableMemory;
};

uint64_t NoMemory() { return 0; }

// The level of a radius, lowered to the body's highest and to the cap; small disks, a cap of 0
// and a texture that cannot be had give the plain disk (level 0).
TEST_F(DiskLevels, TheTextureLevelOfARadius) {
    struct Case {
        int body;
        int32_t radius;
        int8_t cap;
        uint16_t level;
    };
    const Case cases[] = {
        {9, 4, 3, 0},    {9, 5, 3, 1},     {9, 19, 3, 1},   {9, 20, 3, 2}, {9, 119, 3, 2}, {9, 120, 3, 3},
        {9, 120, 2, 2},  {9, 120, 13, 3},  {9, 120, 0, 0},  {8, 120, 3, 1},  // Pluto's highest is 1
        {5, 150, 3, 2},                                                     // Saturn's is 2
    };
    for (const auto& c : cases) {
        Sky->Options.TextureLevelCap = c.cap;
        SetPlanetLoadedLevel(c.body, 0);
        PlanetDiskParams p = Disk(150, 100, c.radius);
        DrawPlanetDisk(RasterContext.MemoryDC, c.body, &p, nullptr);
        EXPECT_EQ(PlanetLoadedLevel(c.body), c.level) << c.body << " r " << c.radius << " cap " << int(c.cap);
    }
}

TEST_F(DiskLevels, NoTextureGivesThePlainDiskWithItsPhase) {
    AvailableMemory = NoMemory;
    SetPlanetLoadedLevel(9, 0);
    ClearRaster();
    PlanetDiskParams p = Disk(150, 100, 60, 1, 0, 0);
    p.phaseMode = 1;
    p.nightIndex = 35;
    DrawPlanetDisk(RasterContext.MemoryDC, 9, &p, nullptr);
    EXPECT_EQ(PlanetLoadedLevel(9), 0);
    auto rgb = [](int index) {
        const RGBQUAD q = PaletteQuads[index];
        return q.rgbRed << 16 | q.rgbGreen << 8 | q.rgbBlue;
    };
    EXPECT_EQ(rgb(*RasterPixel(150 + 30, 100)), rgb(PlanetPlainColour(9))) << "the lit side";
    EXPECT_EQ(rgb(*RasterPixel(150 - 30, 100)), rgb(35)) << "the night side";
}

// A flat picture over the disk's square: index 0 is transparent, the rest lands where the
// picture's texel lies.
TEST_F(DiskLevels, AFlatPictureOverTheSquare) {
    std::vector<uint8_t> image(65536, 0);
    for (int row = 0; row < 256; ++row)
        for (int column = 128; column < 256; ++column) image[row * 256 + column] = static_cast<uint8_t>(row < 128 ? 200 : 210);
    for (int bits : {8, 16}) {
        GuardedRaster raster(60, 50, bits);
        PlanetDiskParams p = Disk(10, 45, 16);  // across the left and bottom edges
        DrawFlatImageDisk(&p, image.data());
        EXPECT_TRUE(raster.GuardIntact());
        int wrong = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x) {
                const bool inSquare = x >= 10 - 16 && x < 10 + 16 && y >= 45 - 16 && y < 45 + 16;
                const int expected = !inSquare || x < 10 ? -1 : y < 45 ? 200 : 210;
                wrong += raster.At(x, y) != expected;
            }
        EXPECT_EQ(wrong, 0) << bits;
    }
}

}  // namespace

namespace {

// Whole bodies, rings, grids and axes of radius 3000 far off the raster, across it and at its
// corners: nothing lands outside the raster's block.
TEST_F(DiskLevels, LargeRingedBodiesWriteNothingOutside) {
    struct Case {
        int32_t x, y, r;
    };
    const Case cases[] = {{-3000, -3000, 3000}, {40, 30, 3000},      {80 + 2999, 60, 3000}, {0, 0, 3000},
                          {80, 60, 3000},       {-2000000000, 5, 3000}, {5, 2000000000, 5000}, {40, 30, 25}};
    for (int bits : {8, 16})
        for (const auto& c : cases)
            for (int body : {5, 4, 6}) {  // Saturn's textured rings, Jupiter's and Uranus' line rings
                GuardedRaster raster(80, 60, bits);
                PlanetDiskParams p = Disk(c.x, c.y, c.r, 0.5, 0.2, 0.8);
                const double c8 = std::cos(0.3), s8 = std::sin(0.3);
                const double m[9] = {1, 0, 0, 0, c8, -s8, 0, s8, c8};
                std::memcpy(p.orientation, m, sizeof m);
                p.phaseMode = 2;
                p.ringsShown = 1;
                p.gridMode = 4;
                DrawPlanetWithRings(RasterContext.MemoryDC, body, &p, nullptr);
                EXPECT_TRUE(raster.GuardIntact()) << c.x << "," << c.y << " body " << body << " " << bits;
            }
}

}  // namespace
