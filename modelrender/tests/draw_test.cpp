#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "modelrender/kx3dr.h"
#include "modelrender/span_fillers.h"
#include "modelrender/tests/fixture.h"

using namespace scenewriter;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A target raster with a guard band on every side, so that a stray write shows.
struct Target {
    static constexpr int G = 8;
    int W, H, bpp, bytes;
    std::vector<uint8_t> memory;
    framework::RGB16 palette[256];
    SurfaceDesc desc{};

    Target(int w, int h, int bitsPerPixel) : W(w), H(h), bpp(bitsPerPixel), bytes(bitsPerPixel == 8 ? 1 : 2) {
        const int rowBytes = (W + 2 * G) * bytes;
        memory.assign(static_cast<size_t>(rowBytes) * (H + 2 * G), 0xA5);
        // The 6 x 6 x 6 colour cube, index 36 r + 6 g + b; the rest repeat black.
        for (int i = 0; i < 256; ++i) {
            const int c = i < 216 ? i : 0;
            auto level = [](int l) { return static_cast<uint16_t>(51 * l * 257); };
            palette[i] = {level(c / 36), level(c / 6 % 6), level(c % 6)};
        }
        desc = {W, H, rowBytes, bpp, 0, palette, &memory[static_cast<size_t>(G) * rowBytes + G * bytes]};
    }
    uint32_t At(int x, int y) const {  // x, y may lie in the guard band
        const uint8_t* p = static_cast<const uint8_t*>(desc.bits) + static_cast<ptrdiff_t>(y) * desc.rowBytes + x * bytes;
        return bytes == 1 ? p[0] : static_cast<uint32_t>(p[0] | (p[1] << 8));
    }
    uint32_t Background() const { return bytes == 1 ? 0xA5u : 0xA5A5u; }
    // The colour as this target stores it, worked out by hand from the formats.
    uint32_t Expected(uint32_t rgb) const {
        const uint32_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        if (bpp == 15) return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        if (bpp == 16) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        return 36 * (r / 51) + 6 * (g / 51) + b / 51;
    }
    bool GuardUntouched() const {
        for (int y = -G; y < H + G; ++y) {
            for (int x = -G; x < W + G; ++x) {
                if (x >= 0 && x < W && y >= 0 && y < H) continue;
                if (At(x, y) != Background()) return false;
            }
        }
        return true;
    }
};

// The view: identity rotation with a translation.
struct ViewMatrix {
    double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    ViewMatrix(double tx = 0, double ty = 0, double tz = 0) {
        m[3] = tx;
        m[7] = ty;
        m[11] = tz;
    }
};

// A square of half-size h at z = -20, outline TL, BL, BR, TR; its texture's (0, 0) at TL,
// (16, 0) at TR, (0, 16) at BL. Facing the eye.
Model Square(double h, int texture, std::vector<int32_t> outline = {0, 1, 2, 3}) {
    Model m;
    m.vertices = {{-h, h, -20}, {-h, -h, -20}, {h, -h, -20}, {h, h, -20}};
    Polygon p;
    p.textureId = texture;
    p.vertices = std::move(outline);
    p.ref[0] = {0, 0, 0};
    p.ref[1] = {1, 0, 16};
    p.ref[2] = {static_cast<int32_t>(p.vertices.size()) - 1, 16, 0};
    m.polygons.push_back(p);
    return m;
}

Texture Quadrants(int id = 1) { return fixture::BlockTexture(id, 16, 16, 8, 8, {kRed, kGreen, kBlue, kWhite}); }

Scene OneModel(Model m) {
    Scene s;
    s.models.push_back(std::move(m));
    return s;
}

// W = H = 64 and f = 32 make the view's scaling 1: a point (x, y, z) lands at column
// trunc(32 (1 + x / -z) + 0.5) and row trunc(32 (1 - y / -z) + 0.5).
constexpr int kSide = 64;
constexpr double kFocal = 32;

struct Fillers {
    bool mmx;
    explicit Fillers(bool use) : mmx(use) { kx3d::ForceSpanFillers(use); }
    ~Fillers() { kx3d::SelectSpanFillers(); }
};


// The entry of 0 .. T a pixel s of 0 .. S takes: the one nearest to the perspective map
// through (0, 0), (sm, tm) and (S, T), t*(s) = (S - sm) T tm s / ((T - tm) S sm -
// (T sm - tm S) s), a tie going to the lower entry.
int Entry(int S, int sm, int T, int tm, int s) {
    const double num = static_cast<double>(S - sm) * T * tm * s;
    const double den = static_cast<double>(T - tm) * S * sm - (static_cast<double>(T) * sm - static_cast<double>(tm) * S) * s;
    if (s == 0) return 0;
    if (den <= 0) return T;
    const int t = static_cast<int>(std::ceil(num / den - 0.5));
    return t < 0 ? 0 : t > T ? T : t;
}

// The texel column a span from xL to xR gives pixel x when the texture's u along the row is
// the straight function u(sx): the samples at both ends and at the real midpoint, truncated
// and kept in 0 .. 15, then the map above.
int ExpectedU(double (*u)(double, double), double c, int xL, int xR, int x) {
    auto sample = [&](double sx) {
        const int v = static_cast<int>(u(sx, c));
        return v < 0 ? 0 : v > 15 ? 15 : v;
    };
    const int uL = sample(xL), uR = sample(xR), uM = sample((xL + xR) / 2.0);
    const int S = xR - xL, sm = (xL + xR) / 2 - xL;
    // u grows along the row in these fixtures.
    return uL + Entry(S, sm, uR - uL, uM - uL, x - xL);
}

// u(sx) = 32 sx / 63 + c: see the derivation above the square's test.
double SquareU(double sx, double c) { return 32 * sx / 63 + c; }

}  // namespace

// The square spans columns and rows 16 .. 47 when centred. The gradients' ray through pixel
// (sx, sy) meets the square's plane at x' / 20 = 2 sx / 63 - 1 and y' / 20 = 1 - 2 sy / 63,
// so with the square moved by (tx, ty) its texel coordinates are u = 32 sx / 63 - 8 - 0.8 tx
// and v = 32 sy / 63 - 8 + 0.8 ty. A row has one v: rows turn to the lower blocks where v
// reaches 8 (centred between rows 31 at 7.75 and 32 at 8.25; moved up by 16, between 6 and
// 7; down by 16, between 56 and 57). Along a row the filler samples u at the span's ends and
// middle and spreads the texels over the pixels (ExpectedU). The centred cases are moved by
// 0.3 so that no sample falls on a whole texel. Moved by 16 to the left the square is clipped
// at column 0 and ends at column 21 (x = -6 projects to 22.9); moved right it covers 42 .. 63.
TEST(DrawModel, TexturedSquareExactPixelsAtEveryDepthAndClippedAtEachEdge) {
    struct Case {
        double tx, ty;
        int x0, x1, y0, ySplit, y1;
        framework::Rect box;
    } cases[] = {
        {0.3, 0, 16, 47, 16, 32, 47, {16, 16, 48, 48}},
        {-16, 0, 0, 21, 16, 32, 47, {0, 16, 22, 48}},
        {16, 0, 42, 63, 16, 32, 47, {42, 16, 64, 48}},
        {0.3, 16, 16, 47, 0, 7, 21, {16, 0, 48, 22}},
        {0.3, -16, 16, 47, 42, 57, 63, {16, 42, 48, 64}},
    };
    Model m = Square(10, 1);
    m.textures.push_back(Quadrants());
    for (bool mmx : {false, true}) {
        Fillers fillers(mmx);
        for (int bpp : {15, 16, 8}) {
            fixture::OpenScene s(OneModel(m));
            ASSERT_EQ(s.Init(), 1);
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "bpp " << bpp << " mmx " << mmx << " at " << c.tx << "," << c.ty);
                Target t(kSide, kSide, bpp);
                ViewMatrix v(c.tx, c.ty);
                framework::Rect box{};
                kx3dMarkAllDirty(s.block);
                kx3dDrawModel(s.block, &t.desc, v.m, kFocal, &box);
                EXPECT_EQ(box.left, c.box.left);
                EXPECT_EQ(box.top, c.box.top);
                EXPECT_EQ(box.right, c.box.right);
                EXPECT_EQ(box.bottom, c.box.bottom);
                EXPECT_TRUE(t.GuardUntouched());
                int wrong = 0;
                for (int y = 0; y < kSide; ++y) {
                    for (int x = 0; x < kSide; ++x) {
                        uint32_t want = t.Background();
                        if (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1) {
                            const bool right = ExpectedU(SquareU, -8 - 0.8 * c.tx, c.x0, c.x1, x) >= 8;
                            const bool lower = y >= c.ySplit;
                            want = t.Expected(lower ? (right ? kWhite : kBlue) : (right ? kGreen : kRed));
                        }
                        if (t.At(x, y) != want && wrong++ < 5) {
                            ADD_FAILURE() << "pixel " << x << "," << y << " is " << t.At(x, y) << " not " << want;
                        }
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

// The same square with u twice as fast, 0 at TL and 32 at TR, on the 16-texel texture: the
// right half's samples lie beyond it and must keep to its last column, 15.
double DoubleSquareU(double sx, double c) { return 2 * SquareU(sx, c); }

TEST(DrawModel, SamplesBeyondTheTextureKeepToItsLastTexel) {
    Model m = Square(10, 1);
    m.polygons[0].ref[2].u = 32;
    m.textures.push_back(Quadrants());
    for (bool mmx : {false, true}) {
        Fillers fillers(mmx);
        fixture::OpenScene s(OneModel(m));
        ASSERT_EQ(s.Init(), 1);
        Target t(kSide, kSide, 16);
        ViewMatrix v(0.3);
        kx3dDrawModel(s.block, &t.desc, v.m, kFocal, nullptr);
        EXPECT_TRUE(t.GuardUntouched());
        for (int y = 16; y <= 47; ++y) {
            for (int x = 16; x <= 47; ++x) {
                const bool right = ExpectedU(DoubleSquareU, -8 - 0.8 * 0.3, 16, 47, x) >= 8;
                const uint32_t want = t.Expected(y >= 32 ? (right ? kWhite : kBlue) : (right ? kGreen : kRed));
                ASSERT_EQ(t.At(x, y), want) << "mmx " << mmx << " pixel " << x << "," << y;
            }
        }
    }
}

// Triangles with a side from column 29 to column 16 over the 32 rows 16 .. 48, one toward the
// bottom right (x falling as y grows) and one toward the top right (x growing). An edge from
// (ax, ay) down to (bx, by) crosses row y at the column nearest its line, ties going right:
// ax + floor((2 (bx - ax) (y - ay) + dy) / 2 dy) for growing x, ax - floor((2 |bx - ax| (y - ay)
// + dy) / 2 dy) for falling x, dy = by - ay. A row covers the vertical side's column 16 up to,
// not including, the slanted side's column. x = -1.875 projects to 32 (1 - 1.875 / 20) = 29.
TEST(DrawModel, SlantedSidesCrossEachRowAtTheNearestColumn) {
    for (bool towardBottom : {true, false}) {
        SCOPED_TRACE(towardBottom ? "side falls" : "side grows");
        Model m;
        m.vertices = {{-10, 10, -20}, {-10, -10, -20}, {-1.875, towardBottom ? 10.0 : -10.0, -20}};
        Polygon p;
        p.textureId = 1;
        p.vertices = {0, 1, 2};
        p.ref[0] = {0, 0, 0};
        p.ref[1] = {1, 0, 16};
        p.ref[2] = {2, 6, towardBottom ? 0 : 16};
        m.polygons.push_back(p);
        m.textures.push_back(fixture::BlockTexture(1, 16, 16, 16, 16, {kWhite}));
        fixture::OpenScene s(OneModel(m));
        ASSERT_EQ(s.Init(), 1);
        Target t(kSide, kSide, 16);
        ViewMatrix v;
        kx3dDrawModel(s.block, &t.desc, v.m, kFocal, nullptr);
        EXPECT_TRUE(t.GuardUntouched());
        for (int y = 0; y < kSide; ++y) {
            const int n = y - 16, carried = (2 * 13 * n + 32) / 64;
            const int end = y < 16 || y >= 48 ? 16 : towardBottom ? 29 - carried : 16 + carried;
            for (int x = 0; x < kSide; ++x) {
                const uint32_t want = x >= 16 && x < end ? 0xFFFFu : t.Background();
                ASSERT_EQ(t.At(x, y), want) << x << "," << y;
            }
        }
    }
}

// A triangle TL, BL, TR, moved by 0.3 as the square: its long side runs from (48, 16) down
// to (16, 48), one column a row, so row y covers columns 16 .. 63 - y.
TEST(DrawModel, TriangleAndFiftyVertexPolygon) {
    Model tri = Square(10, 1, {0, 1, 3});
    tri.polygons[0].ref[2] = {2, 16, 0};
    tri.textures.push_back(Quadrants());
    fixture::OpenScene s(OneModel(tri));
    ASSERT_EQ(s.Init(), 1);
    Target t(kSide, kSide, 16);
    ViewMatrix v(0.3);
    kx3dDrawModel(s.block, &t.desc, v.m, kFocal, nullptr);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint32_t want = t.Background();
            if (y >= 16 && y <= 47 && x >= 16 && x <= 63 - y) {
                const bool right = ExpectedU(SquareU, -8 - 0.24, 16, 63 - y, x) >= 8;
                want = t.Expected(y >= 32 ? (right ? kWhite : kBlue) : (right ? kGreen : kRed));
            }
            ASSERT_EQ(t.At(x, y), want) << x << "," << y;
        }
    }

    // A regular 50-gon of radius 12 at z = -20 covers the disc of radius 19.2 pixels around
    // (32, 32); moved into a corner it is clipped by two planes at once.
    Model round;
    Polygon p;
    p.textureId = 1;
    for (int i = 0; i < 50; ++i) {
        const double a = 2 * M_PI * i / 50;
        round.vertices.push_back({12 * std::cos(a), 12 * std::sin(a), -20});
        p.vertices.push_back(i);
    }
    p.ref[0] = {0, 0, 0};
    p.ref[1] = {12, 16, 0};
    p.ref[2] = {25, 16, 16};
    round.polygons.push_back(p);
    Texture white = fixture::BlockTexture(1, 16, 16, 16, 16, {kWhite});
    round.textures.push_back(white);
    fixture::OpenScene r(OneModel(round));
    ASSERT_EQ(r.Init(), 1);
    for (double shift : {0.0, 14.0}) {
        Target d(kSide, kSide, 16);
        ViewMatrix at(-shift, shift);
        framework::Rect box{};
        kx3dMarkAllDirty(r.block);
        kx3dDrawModel(r.block, &d.desc, at.m, kFocal, &box);
        EXPECT_TRUE(d.GuardUntouched());
        const double cx = 32 - shift * 1.6, cy = 32 - shift * 1.6, radius = 12 * 1.6;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const double dist = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (dist < radius * std::cos(M_PI / 50) - 1.5) {
                    ASSERT_EQ(d.At(x, y), 0xFFFFu) << x << "," << y << " shift " << shift;
                }
                if (dist > radius + 1.5) {
                    ASSERT_EQ(d.At(x, y), d.Background()) << x << "," << y;
                }
            }
        }
        if (shift > 0) {
            EXPECT_EQ(box.left, 0);
            EXPECT_EQ(box.top, 0);
        }
    }
}

TEST(DrawModel, BackFacesAndTheDeterminantRule) {
    // Seen from behind, the texture's corners (0, 0), (16, 0), (0, 16) run the other way round
    // (TL, TR, BL: a determinant of +8000): the square paints nothing and is no longer dirty.
    Model back = Square(10, 1);
    back.polygons[0].ref[0] = {0, 0, 0};
    back.polygons[0].ref[1] = {3, 16, 0};
    back.polygons[0].ref[2] = {1, 0, 16};
    back.textures.push_back(Quadrants());
    fixture::OpenScene s(OneModel(back));
    ASSERT_EQ(s.Init(), 1);
    Target t(kSide, kSide, 16);
    ViewMatrix v;
    framework::Rect box{};
    kx3dDrawModel(s.block, &t.desc, v.m, kFocal, &box);
    EXPECT_EQ(t.At(32, 32), t.Background());
    EXPECT_EQ(box.left, kSide);
    EXPECT_EQ(box.top, kSide);
    EXPECT_EQ(box.right, 0);
    EXPECT_EQ(box.bottom, 0);
    // Turned half round about y (x and z negated) it faces the eye from z = +20: behind it,
    // outside the view. Turned so that it stands at z = -20 again, it paints.
    double turned[12] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -40};
    kx3dMarkAllDirty(s.block);
    kx3dDrawModel(s.block, &t.desc, turned, kFocal, &box);
    EXPECT_NE(t.At(32, 32), t.Background());

    // The determinant of the square's reference points is -80 h^2 here: h = 1.1 gives
    // -96.8, not below -100; h = 1.2 gives -115.2.
    for (double h : {1.1, 1.2}) {
        Model small = Square(h, 1);
        small.textures.push_back(Quadrants());
        fixture::OpenScene q(OneModel(small));
        ASSERT_EQ(q.Init(), 1);
        Target d(kSide, kSide, 16);
        kx3dDrawModel(q.block, &d.desc, v.m, kFocal, &box);
        EXPECT_EQ(d.At(32, 32) != d.Background(), h > 1.15) << h;
    }
}

TEST(DrawModel, DirtyMarkingOrderMissingTexturesAndFrames) {
    Model m = Square(10, 1);
    m.polygons.push_back(Square(10, 2).polygons[0]);   // on top of the first
    m.polygons.push_back(Square(10, 9).polygons[0]);   // no such texture
    m.polygons[2].flags = kVisible;
    m.vertices.push_back({0, 0, 0});
    m.textures.push_back(fixture::BlockTexture(1, 16, 16, 16, 16, {kRed}));
    m.textures.push_back(fixture::BlockTexture(2, 16, 16, 16, 16, {kGreen}));
    fixture::OpenScene s(OneModel(m));
    ASSERT_EQ(s.Init(), 1);
    ViewMatrix v;
    Target t(kSide, kSide, 16);
    framework::Rect box{};
    kx3dDrawModel(s.block, &t.desc, v.m, kFocal, &box);
    EXPECT_EQ(t.At(20, 20), t.Expected(kGreen));  // the later record is on top
    // Nothing dirty now: the raster stays as it is and the box is empty.
    Target u(kSide, kSide, 16);
    kx3dDrawModel(s.block, &u.desc, v.m, kFocal, &box);
    EXPECT_EQ(u.At(20, 20), u.Background());
    EXPECT_EQ(box.left, kSide);
    EXPECT_EQ(box.right, 0);
    // Only the polygon with the missing texture made dirty: it paints nothing but counts.
    kx3dAnimVisible(s.block, 0, 1);  // no animation 0: nothing changes
    kx3dMarkAllDirty(s.block);
    kx3dAnimNeedUpdate(s.block, 0);
    {
        // Hide the first two by clearing visible through a copy of the block.
        std::string bytes = fixture::Contents(s.block);
        uint32_t at;
        std::memcpy(&at, bytes.data(), 4);
        for (int i = 0; i < 2; ++i) {
            uint32_t size, flags;
            std::memcpy(&size, bytes.data() + at, 4);
            std::memcpy(&flags, bytes.data() + at + 4, 4);
            flags &= ~kVisible;
            void* p = win32::GlobalLock(s.block);
            std::memcpy(static_cast<uint8_t*>(p) + at + 4, &flags, 4);
            win32::GlobalUnlock(s.block);
            at += size;
        }
    }
    Target w(kSide, kSide, 16);
    kx3dDrawModel(s.block, &w.desc, v.m, kFocal, &box);
    EXPECT_EQ(w.At(20, 20), w.Background());
    EXPECT_EQ(box.left, 16);
    EXPECT_EQ(box.right, 48);
}

TEST(DrawModel, PolygonsOutsideTheViewOrBehindTheEyePaintNothingAndAreNoLongerDirty) {
    for (double tz : {40.0, 0.0}) {          // behind the eye; straddling it
        for (double tx : {0.0, -200.0}) {    // in front; wholly to the left
            if (tz == 0.0 && tx == 0.0) continue;
            SCOPED_TRACE(testing::Message() << tx << "," << tz);
            Model m = Square(10, 1);
            m.textures.push_back(Quadrants());
            fixture::OpenScene s(OneModel(m));
            ASSERT_EQ(s.Init(), 1);
            Target t(kSide, kSide, 16);
            ViewMatrix v(tx, 0, tz);
            framework::Rect box{};
            kx3dDrawModel(s.block, &t.desc, v.m, kFocal, &box);
            EXPECT_EQ(box.left, kSide);
            EXPECT_EQ(box.top, kSide);
            EXPECT_EQ(box.right, 0);
            EXPECT_EQ(box.bottom, 0);
            EXPECT_EQ(std::count(t.memory.begin(), t.memory.end(), 0xA5), static_cast<long>(t.memory.size()));
            // No longer dirty: moved into view it stays unpainted until marked again.
            ViewMatrix front;
            kx3dDrawModel(s.block, &t.desc, front.m, kFocal, &box);
            EXPECT_EQ(t.At(32, 32), t.Background());
            kx3dMarkAllDirty(s.block);
            kx3dDrawModel(s.block, &t.desc, front.m, kFocal, &box);
            EXPECT_NE(t.At(32, 32), t.Background());
        }
    }
}

// Three frames of 32 rows stacked in a 16 x 96 texture: red, green, blue.
TEST(DrawModel, AnimationFramesSampleTheirOwnRowsOnly) {
    Model m = Square(10, 1);
    Polygon& p = m.polygons[0];
    p.flags |= kAnimated;
    p.animId = 3;
    p.frameCount = 3;
    p.frameHeight = 32;
    p.currentFrame = 3;
    p.ref[1].v = 32;  // the whole frame over the square
    m.textures.push_back(fixture::BlockTexture(1, 16, 96, 16, 32, {kRed, kGreen, kBlue}));
    fixture::OpenScene s(OneModel(m));
    ASSERT_EQ(s.Init(), 1);
    ViewMatrix v;
    Target t(kSide, kSide, 16);
    kx3dDrawModel(s.block, &t.desc, v.m, kFocal, nullptr);
    for (int y = 16; y < 48; ++y) {
        for (int x = 16; x < 48; ++x) ASSERT_EQ(t.At(x, y), t.Expected(kBlue)) << x << "," << y;
    }
    kx3dAnimSetFrame(s.block, 3, 2);
    kx3dDrawModel(s.block, &t.desc, v.m, kFocal, nullptr);
    EXPECT_EQ(t.At(20, 46), t.Expected(kGreen));
    EXPECT_EQ(t.At(20, 17), t.Expected(kGreen));
}

namespace {

// A 1-row texture whose texel i holds i, so the filler's choice of texels reads back.
struct SpanCase {
    int S, sm, T, tm;
};

std::vector<uint16_t> RunSpan(kx3d::SpanFiller fill, int xL, int xR, int xM, int uL, int uM, int uR) {
    static uint16_t texels[2048];
    for (int i = 0; i < 2048; ++i) texels[i] = static_cast<uint16_t>(i);
    std::vector<uint16_t> row(4096, 0xFFFF);
    kx3d::SpanRecord s{xL, xM, xR, uL, 0, uM, 0, uR, 0, 4096, reinterpret_cast<uint8_t*>(row.data()),
                       reinterpret_cast<const uint8_t*>(texels)};
    fill(s);
    return row;
}

}  // namespace

TEST(SpanFillers, PixelsTakeTheNearestEntryOfThePerspectiveMap) {
    // S = T gives t = s; S = 2T doubles each texel (ties low); the rest follow the hyperbola.
    const SpanCase cases[] = {{10, 5, 10, 5}, {20, 10, 10, 5}, {9, 4, 30, 13}, {10, 5, 10, 3},
                              {10, 5, 10, 7}, {40, 20, 255, 60}, {200, 100, 255, 200}, {3, 1, 3, 1}};
    for (const SpanCase& c : cases) {
        for (kx3d::SpanFiller fill : {kx3d::DrawSpan16, kx3d::DrawSpan16MMX}) {
            SCOPED_TRACE(testing::Message() << c.S << " " << c.sm << " " << c.T << " " << c.tm
                                            << (fill == kx3d::DrawSpan16 ? " plain" : " MMX"));
            std::vector<uint16_t> row = RunSpan(fill, 100, 100 + c.S, 100 + c.sm, 7, 7 + c.tm, 7 + c.T);
            for (int s = 0; s <= c.S; ++s) EXPECT_EQ(row[100 + s], 7 + Entry(c.S, c.sm, c.T, c.tm, s)) << "pixel " << s;
            EXPECT_EQ(row[99], 0xFFFF);
            EXPECT_EQ(row[101 + c.S], 0xFFFF);
        }
    }
}

// Magnified spans, as a panorama's are: fewer texels than pixels, runs of one texel from none
// to hundreds of pixels long, a middle sample anywhere on the line, lines climbing rows either
// way, on both depths. A texture of 600 x 600 texels, texel (u, v) holding 600 v + u (the
// 8-bit one its low byte).
TEST(SpanFillers, BothPairsAgreeOnMagnifiedSpans) {
    constexpr int kSide = 600;
    static uint16_t texels16[kSide * kSide];
    static uint8_t texels8[kSide * kSide];
    for (int i = 0; i < kSide * kSide; ++i) {
        texels16[i] = static_cast<uint16_t>(i);
        texels8[i] = static_cast<uint8_t>(i);
    }
    auto agree = [&](const kx3d::SpanRecord& base) {
        auto run16 = [&](kx3d::SpanFiller fill) {
            std::vector<uint16_t> row(1024, 0xFFFF);
            kx3d::SpanRecord s = base;
            s.texRowBytes = 2 * kSide;
            s.destRow = reinterpret_cast<uint8_t*>(row.data());
            s.texPixels = reinterpret_cast<const uint8_t*>(texels16);
            fill(s);
            return row;
        };
        auto run8 = [&](kx3d::SpanFiller fill) {
            std::vector<uint8_t> row(1024, 0xEE);
            kx3d::SpanRecord s = base;
            s.texRowBytes = kSide;
            s.destRow = row.data();
            s.texPixels = texels8;
            fill(s);
            return row;
        };
        const auto where = testing::Message() << base.xL << " " << base.xM << " " << base.xR << " " << base.uL << ","
                                              << base.vL << " " << base.uM << "," << base.vM << " " << base.uR << ","
                                              << base.vR;
        EXPECT_EQ(run16(kx3d::DrawSpan16), run16(kx3d::DrawSpan16MMX)) << where;
        EXPECT_EQ(run8(kx3d::DrawSpan8), run8(kx3d::DrawSpan8MMX)) << where;
        return !testing::Test::HasFailure();
    };
    // Spans where some texel's first pixel lies within a few parts in 10^8 of a whole pixel
    // (found by search), on either side: S, sm, T, tm along u.
    const SpanCase near[] = {{506, 253, 39, 0}, {159, 79, 146, 25}, {245, 127, 217, 119}, {277, 138, 259, 189}, {701, 570, 75, 54}};
    for (const SpanCase& c : near) agree({10, 10 + c.sm, 10 + c.S, 5, 7, 5 + c.tm, 7, 5 + c.T, 7, 0, nullptr, nullptr});
    std::mt19937 random(2024);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int i = 0; i < 3000; ++i) {
        const int S = 3 + pick(i % 3 == 0 ? 40 : 700), xL = pick(100);
        const int T = pick(std::min(S, kSide - 1) + 1);
        const int u0 = pick(kSide - T), v0 = pick(kSide - T);
        // The major axis along u or v, each way; the minor one moving by any amount up to T.
        const int minor = pick(T + 1), dir = pick(4);
        int uL = u0, vL = v0, uR = u0 + T, vR = v0 + minor;
        if (dir & 1) uR = u0 + minor, vR = v0 + T;
        if (dir & 2) std::swap(uL, uR), std::swap(vL, vR);
        const int sm = pick(S + 1), tm = pick(T + 1);
        const int uM = uL + (uR - uL) * tm / std::max(T, 1), vM = vL + (vR - vL) * tm / std::max(T, 1);
        ASSERT_TRUE(agree({xL, xL + sm, xL + S, uL, vL, uM, vM, uR, vR, 0, nullptr, nullptr}));
    }
}

TEST(SpanFillers, BothPairsAgreeOnLongSpansAndShortSpansShowTheirSamples) {
    std::mt19937 random(12345);
    for (int i = 0; i < 2000; ++i) {
        const int xL = static_cast<int>(random() % 300), S = 3 + static_cast<int>(random() % 600);
        const int uL = static_cast<int>(random() % 2048), uR = static_cast<int>(random() % 2048);
        const int xM = xL + S / 2;
        const int lo = std::min(uL, uR), hi = std::max(uL, uR);
        const int uM = lo + static_cast<int>(random() % (hi - lo + 1));
        ASSERT_EQ(RunSpan(kx3d::DrawSpan16, xL, xL + S, xM, uL, uM, uR),
                  RunSpan(kx3d::DrawSpan16MMX, xL, xL + S, xM, uL, uM, uR))
            << xL << " " << S << " " << uL << " " << uM << " " << uR;
    }
    // Spans of one to three pixels under the MMX pair: the samples themselves.
    std::vector<uint16_t> two = RunSpan(kx3d::DrawSpan16MMX, 10, 11, 10, 5, 300, 900);
    EXPECT_EQ(two[10], 5);
    EXPECT_EQ(two[11], 900);
    std::vector<uint16_t> three = RunSpan(kx3d::DrawSpan16MMX, 10, 12, 11, 5, 300, 900);
    EXPECT_EQ(three[11], 300);
    EXPECT_EQ(three[12], 900);
    // An end before the start writes nothing, with either pair and either depth.
    for (kx3d::SpanFiller fill : {kx3d::DrawSpan16, kx3d::DrawSpan16MMX}) {
        std::vector<uint16_t> none = RunSpan(fill, 10, 9, 9, 5, 5, 5);
        EXPECT_EQ(std::count(none.begin(), none.end(), 0xFFFF), 4096);
    }
    uint8_t tex[5] = {1, 2, 3, 4, 5}, row[16];
    for (kx3d::SpanFiller fill : {kx3d::DrawSpan8, kx3d::DrawSpan8MMX}) {
        std::memset(row, 0xEE, sizeof row);
        fill({5, 4, 4, 0, 0, 0, 0, 0, 0, 4, row, tex});
        EXPECT_EQ(std::count(row, row + 16, 0xEE), 16);
        // Nine pixels over five texels: each texel twice, the tie at every odd pixel going low.
        fill({4, 8, 12, 0, 0, 2, 0, 4, 0, 5, row, tex});
        EXPECT_EQ(std::string(reinterpret_cast<char*>(row) + 4, 9), std::string("\1\1\2\2\3\3\4\4\5"));
    }
}

// A line through the texture that climbs rows as it goes: texel (u, v) holds 16 v + u, and the
// spans map pixels to texels one to one (S = T, the middle at the middle), so each pixel shows
// the texel Bresenham's rule picks, worked out by hand for both a u-major and a v-major line.
TEST(SpanFillers, TheTexelLineStepsAlongItsMinorAxis) {
    uint16_t texels16[8 * 16];
    uint8_t texels8[8 * 16];
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 16; ++u) texels16[16 * v + u] = texels8[16 * v + u] = static_cast<uint8_t>(16 * v + u);
    struct Line {
        int uL, vL, uR, vR;
        std::vector<std::pair<int, int>> texels;  // (u, v) of each pixel
    } lines[] = {
        // u major, T = 10, |Δv| = 4: the error falls by 8 a step and gains 20 on each row change.
        {0, 0, 10, 4, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {9, 4}, {10, 4}}},
        // v major, T = 6, |Δu| = 2, travelling toward smaller u.
        {5, 0, 3, 6, {{5, 0}, {5, 1}, {4, 2}, {4, 3}, {4, 4}, {3, 5}, {3, 6}}},
    };
    for (const Line& l : lines) {
        const int S = static_cast<int>(l.texels.size()) - 1, xL = 3;
        const auto& mid = l.texels[S / 2];
        for (bool mmx : {false, true}) {
            SCOPED_TRACE(testing::Message() << (mmx ? "MMX" : "plain") << " line to " << l.uR << "," << l.vR);
            std::vector<uint16_t> row16(32, 0xFFFF);
            std::vector<uint8_t> row8(32, 0xEE);
            kx3d::SpanRecord s16{xL, xL + S / 2, xL + S, l.uL, l.vL, mid.first, mid.second, l.uR, l.vR, 32,
                                 reinterpret_cast<uint8_t*>(row16.data()), reinterpret_cast<const uint8_t*>(texels16)};
            kx3d::SpanRecord s8 = s16;
            s8.texRowBytes = 16;
            s8.destRow = row8.data();
            s8.texPixels = texels8;
            (mmx ? kx3d::DrawSpan16MMX : kx3d::DrawSpan16)(s16);
            (mmx ? kx3d::DrawSpan8MMX : kx3d::DrawSpan8)(s8);
            for (int p = 0; p <= S; ++p) {
                const int expected = 16 * l.texels[p].second + l.texels[p].first;
                EXPECT_EQ(row16[xL + p], expected) << "pixel " << p;
                EXPECT_EQ(row8[xL + p], expected) << "pixel " << p;
            }
            EXPECT_EQ(row16[xL - 1], 0xFFFF);
            EXPECT_EQ(row16[xL + S + 1], 0xFFFF);
        }
    }
}

TEST(SpanFillers, TheProcessorCheckPicksTheMMXPair) {
    // Every x86-64 processor has the multimedia extension.
    EXPECT_TRUE(kx3d::HasMMX());
    kx3d::SelectSpanFillers();
    EXPECT_TRUE(kx3d::UsingMMXFillers());
    kx3d::ForceSpanFillers(false);
    EXPECT_FALSE(kx3d::UsingMMXFillers());
    kx3d::SelectSpanFillers();
}
