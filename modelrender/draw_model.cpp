// Transform, texture gradients, edge walking and span set-up of kx3dDrawModel.
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "modelrender/clipper.h"
#include "modelrender/kx3dr.h"
#include "modelrender/model_block.h"
#include "modelrender/span_fillers.h"
#include "modelrender/texture_library.h"

namespace kx3d {

namespace {

// Targets beyond this are refused: the span arithmetic stays well inside 64 bits.
constexpr int32_t kMaxTargetSide = 16384;

struct Edge {
    int32_t yEnd;
    int32_t x;
    int32_t q;
    int16_t direction;  // 1 when x grows downwards
    int32_t error, errorInc, errorDec;
    int32_t next;
};

struct Gradients {
    double aU, bU, cU, aV, bV, cV, aD, bD, cD;
};

// Working storage, kept between calls.
std::vector<Point3> g_transformed;
std::vector<int32_t> g_rowHeads;
Edge g_edges[kMaxClipped];

// Truncation toward zero of a value that may be out of range or not a number.
int32_t Trunc(double v, int32_t lo, int32_t hi) {
    if (!(v >= lo)) return lo;  // also NaN
    if (v > hi) return hi;
    return static_cast<int32_t>(v);
}

// The texel (nu / d, nv / d), each truncated into 0 .. W - 1 and 0 .. H - 1 as Trunc does.
// Both quotients in one division: each lane is the scalar's own operation, so the same bits.
inline void TexelOf(double nu, double nv, double d, int32_t W, int32_t H, int32_t& u, int32_t& v) {
#if defined(__SSE2__)
    const __m128d q = _mm_div_pd(_mm_setr_pd(nu, nv), _mm_set1_pd(d));
    // max takes its second operand for a NaN, which Trunc sends to the low end.
    const __m128d kept = _mm_min_pd(_mm_max_pd(q, _mm_setzero_pd()), _mm_setr_pd(W - 1, H - 1));
    const __m128i i = _mm_cvttpd_epi32(kept);
    u = _mm_cvtsi128_si32(i);
    v = _mm_cvtsi128_si32(_mm_srli_si128(i, 4));
#else
    u = Trunc(nu / d, 0, W - 1);
    v = Trunc(nv / d, 0, H - 1);
#endif
}

// Determinant and inverse of a 3 x 3 matrix by LU decomposition with partial pivoting.
// A pivot below 1e-6 in magnitude makes the determinant 0.
bool DecomposeLU(const double a[3][3], double& determinant, double inverse[3][3]) {
    double lu[3][3];
    int perm[3] = {0, 1, 2};
    std::memcpy(lu, a, sizeof lu);
    double det = 1.0;
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r) {
            if (std::fabs(lu[r][c]) > std::fabs(lu[pivot][c])) pivot = r;
        }
        if (!(std::fabs(lu[pivot][c]) >= 1e-6)) {
            determinant = 0.0;
            return false;
        }
        if (pivot != c) {
            for (int k = 0; k < 3; ++k) std::swap(lu[pivot][k], lu[c][k]);
            std::swap(perm[pivot], perm[c]);
            det = -det;
        }
        det *= lu[c][c];
        for (int r = c + 1; r < 3; ++r) {
            lu[r][c] /= lu[c][c];
            for (int k = c + 1; k < 3; ++k) lu[r][k] -= lu[r][c] * lu[c][k];
        }
    }
    determinant = det;
    // Solve for each column of the identity.
    for (int col = 0; col < 3; ++col) {
        double y[3];
        for (int r = 0; r < 3; ++r) {
            y[r] = perm[r] == col ? 1.0 : 0.0;
            for (int k = 0; k < r; ++k) y[r] -= lu[r][k] * y[k];
        }
        for (int r = 2; r >= 0; --r) {
            for (int k = r + 1; k < 3; ++k) y[r] -= lu[r][k] * y[k];
            y[r] /= lu[r][r];
        }
        for (int r = 0; r < 3; ++r) inverse[r][col] = y[r];
    }
    return true;
}

bool ComputeTextureGradients(const Record& r, int32_t W, int32_t H, Gradients& g) {
    double a[3][3];
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) {
        const Point3& p = g_transformed[static_cast<size_t>(r.vertex(r.refSlot(i)))];
        a[0][i] = p.x;
        a[1][i] = p.y;
        a[2][i] = p.z;
        u[i] = r.refU(i);
        v[i] = r.refV(i);
    }
    double det, b[3][3];
    if (!DecomposeLU(a, det, b)) return false;
    // Faces turned away, and those too small or too near edge-on, go.
    if (!(det < -100.0)) return false;
    double U[3], V[3], S[3];
    for (int j = 0; j < 3; ++j) {
        U[j] = u[0] * b[0][j] + u[1] * b[1][j] + u[2] * b[2][j];
        V[j] = v[0] * b[0][j] + v[1] * b[1][j] + v[2] * b[2][j];
        S[j] = b[0][j] + b[1][j] + b[2][j];
    }
    const double sx = 2.0 / (W - 1), sy = 2.0 / (1 - H);
    g = {sx * U[0], sy * U[1], U[1] - U[2] - U[0], sx * V[0], sy * V[1], V[1] - V[2] - V[0],
         sx * S[0], sy * S[1], S[1] - S[2] - S[0]};
    return true;
}

// Inserts edge e into the list at head, sorted by x, after entries of equal x.
void Insert(int32_t& head, int32_t e) {
    int32_t* link = &head;
    while (*link >= 0 && g_edges[*link].x <= g_edges[e].x) link = &g_edges[*link].next;
    g_edges[e].next = *link;
    *link = e;
}

}  // namespace

}  // namespace kx3d

using namespace kx3d;

extern "C" void kx3dDrawModel(win32::HGLOBAL model, const SurfaceDesc* surface, const double* view,
                              double focalLength, framework::Rect* changed) {
    if (!surface || !view || !surface->bits) return;
    const int32_t W = surface->width, H = surface->height;
    if (W < 2 || H < 2 || W > kMaxTargetSide || H > kMaxTargetSide) return;
    ModelLock m(model);
    if (!m.ok()) return;
    const bool sixteen = surface->bitsPerPixel == 15 || surface->bitsPerPixel == 16;

    double M[12];
    std::memcpy(M, view, sizeof M);
    for (int i = 0; i < 4; ++i) {
        M[i] *= 2.0 * focalLength / W;
        M[4 + i] *= 2.0 * focalLength / H;
    }
    const int32_t vertexCount = m.vertexCount();
    g_transformed.resize(static_cast<size_t>(vertexCount));
    for (int32_t i = 0; i < vertexCount; ++i) {
        const uint8_t* p = m.vertices() + 24 * static_cast<size_t>(i);
        const double x = LoadF64(p), y = LoadF64(p + 8), z = LoadF64(p + 16);
        g_transformed[static_cast<size_t>(i)] = {M[0] * x + M[1] * y + M[2] * z + M[3],
                                                 M[4] * x + M[5] * y + M[6] * z + M[7],
                                                 M[8] * x + M[9] * y + M[10] * z + M[11]};
    }
    g_rowHeads.assign(static_cast<size_t>(H), -1);

    win32::HGLOBAL library = LibraryForKey(m.librarySlot(), model);
    int32_t minX = W, minY = H, maxX = 0, maxY = 0;
    Point3 outline[kMaxPolygonVertices];
    static Point3 clipped[kMaxClipped];
    struct Screen {
        int32_t x, y;
    };
    static Screen projected[kMaxClipped + 1];

    m.ForEach([&](Record& r) {
        const uint32_t flags = r.flags();
        if (!(flags & kVisible) || !(flags & kDirty)) return true;
        r.setFlags(flags & ~kDirty);
        const int32_t n = r.vertexCount();
        for (int32_t i = 0; i < n; ++i) outline[i] = g_transformed[static_cast<size_t>(r.vertex(i))];
        const size_t count = ClipPolygon(outline, static_cast<size_t>(n), clipped);
        if (count == 0) return true;
        Gradients g;
        if (!ComputeTextureGradients(r, W, H, g)) return true;

        TextureRequest request{};
        request.id = r.textureId();
        request.bitsPerPixel = sixteen ? 16 : 8;
        request.is565 = surface->bitsPerPixel == 16 ? 1 : 0;
        request.colorTable = surface->colorTable;
        const uint8_t* texPixels = nullptr;
        int32_t Wt = 0, Hf = 0;
        if (library && FetchTexture(library, &request) && request.pixels) {
            // The animation frame: a frame outside the texture paints nothing.
            const int64_t skip = (static_cast<int64_t>(r.currentFrame()) - 1) * r.frameHeight();
            if (skip >= 0 && skip < request.height) {
                texPixels = static_cast<const uint8_t*>(request.pixels) + skip * request.rowBytes;
                Wt = request.width;
                Hf = static_cast<int32_t>(request.height - skip);
            }
        }

        for (size_t i = 0; i < count; ++i) {
            const Point3& p = clipped[i];
            projected[i] = {Trunc((1.0 - p.x / p.z) * W * 0.5 + 0.5, 0, W),
                            Trunc((1.0 + p.y / p.z) * H * 0.5 + 0.5, 0, H)};
            if (projected[i].x < minX) minX = projected[i].x;
            if (projected[i].y < minY) minY = projected[i].y;
            if (projected[i].x > maxX) maxX = projected[i].x;
            if (projected[i].y > maxY) maxY = projected[i].y;
        }
        projected[count] = projected[0];

        if (texPixels) {
            int32_t edges = 0, top = H, bottom = 0;
            for (size_t i = 0; i < count; ++i) {
                Screen a = projected[i], b = projected[i + 1];
                if (a.y == b.y) continue;
                if (a.y > b.y) std::swap(a, b);
                const int32_t dy = b.y - a.y, dx = std::abs(b.x - a.x), rem = dx % dy;
                Edge& e = g_edges[edges];
                e = {b.y - 1, a.x, dx / dy, static_cast<int16_t>(b.x >= a.x ? 1 : 0),
                     2 * rem - dy, 2 * rem, 2 * (rem - dy), -1};
                Insert(g_rowHeads[static_cast<size_t>(a.y)], edges);
                ++edges;
                if (a.y < top) top = a.y;
                if (b.y > bottom) bottom = b.y;
            }
            // Spans are set up a batch at a time and then filled: each one's set-up is a chain
            // of divisions, and those of many rows overlap. The rows of one polygon never share
            // a pixel, so the order of their fills is free.
            const SpanFiller fill = sixteen ? g_span16 : g_span8;
            constexpr int kBatch = 16;
            SpanRecord batch[kBatch];
            int batched = 0;
            auto flush = [&] {
                for (int i = 0; i < batched; ++i) fill(batch[i]);
                batched = 0;
            };
            int32_t active = -1;
            for (int32_t y = top; y < bottom; ++y) {
                for (int32_t e = g_rowHeads[static_cast<size_t>(y)]; e >= 0;) {
                    const int32_t next = g_edges[e].next;
                    Insert(active, e);
                    e = next;
                }
                g_rowHeads[static_cast<size_t>(y)] = -1;
                const double fy = y;
                for (int32_t e = active; e >= 0 && g_edges[e].next >= 0; e = g_edges[g_edges[e].next].next) {
                    int32_t xL = g_edges[e].x, xR = g_edges[g_edges[e].next].x - 1;
                    if (xL < 0) xL = 0;
                    if (xR > W - 1) xR = W - 1;
                    if (xR < xL) continue;
                    const double nuL = g.aU * xL + g.bU * fy + g.cU, nvL = g.aV * xL + g.bV * fy + g.cV,
                                 dL = g.aD * xL + g.bD * fy + g.cD;
                    const double nuR = g.aU * xR + g.bU * fy + g.cU, nvR = g.aV * xR + g.bV * fy + g.cV,
                                 dR = g.aD * xR + g.bD * fy + g.cD;
                    SpanRecord& s = batch[batched];
                    s.xL = xL;
                    s.xR = xR;
                    s.xM = (xL + xR) / 2;
                    TexelOf(nuL, nvL, dL, Wt, Hf, s.uL, s.vL);
                    TexelOf(nuR, nvR, dR, Wt, Hf, s.uR, s.vR);
                    TexelOf(nuL + nuR, nvL + nvR, dL + dR, Wt, Hf, s.uM, s.vM);
                    s.texRowBytes = request.rowBytes;
                    s.destRow = static_cast<uint8_t*>(surface->bits) +
                                static_cast<intptr_t>(y) * surface->rowBytes;
                    s.texPixels = texPixels;
                    if (++batched == kBatch) flush();
                }
                // Step the active edges; finished ones leave, the rest are re-sorted.
                int32_t list = active;
                active = -1;
                while (list >= 0) {
                    const int32_t e = list;
                    list = g_edges[e].next;
                    Edge& d = g_edges[e];
                    if (y >= d.yEnd) continue;
                    // Bresenham's step by a mask: whether the error carries follows no pattern.
                    const int32_t carry = ~(d.error >> 31);  // all ones when error >= 0
                    const int32_t move = d.q + (carry & 1);
                    d.x += d.direction ? move : -move;
                    d.error += d.errorInc + ((d.errorDec - d.errorInc) & carry);
                    Insert(active, e);
                }
            }
            flush();
            // Edges of rows never reached (none in practice) are dropped with the rows.
            for (int32_t y = top; y < bottom; ++y) g_rowHeads[static_cast<size_t>(y)] = -1;
        }
        if (library) ReleaseTexture(library, &request);
        return true;
    });

    if (changed) *changed = {minX, minY, maxX, maxY};
}
