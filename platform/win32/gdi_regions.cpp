// Regions as bands of rows with sorted spans, and the region calls.
#include <algorithm>
#include <cmath>

#include "platform/win32/gdi_internal.h"

namespace win32::gdi {

namespace {
// Keeps a pixel set as bands sorted from top to bottom, each holding half-open row and column
// ranges, and builds, combines and queries such sets behind HRGN handles. FromRect, Polygon,
// Ellipse and Combine produce new Region values; the handle calls resolve their arguments through
// AsRegion, then read or replace the region inside. The builders store no empty rows, and they
// join touching spans and touching bands with equal spans. Equality, complexity and the row search
// all rely on that form, so new code that edits bands must keep it.
constexpr int kRowLimit = 1 << 16;
}

// Corners may come in any order. A rectangle with zero width or height leaves the region without
// bands, which is how emptiness is represented throughout.
Region Region::FromRect(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    Region r;
    if (left < right && top < bottom) r.bands_.push_back({top, bottom, {{left, right}}});
    return r;
}

// Top and bottom come straight from the first and last band because bands are sorted; left and
// right need the scan, since any band may be the widest. An empty region gives an all-zero box.
RECT Region::Box() const {
    if (bands_.empty()) return {0, 0, 0, 0};
    RECT box{bands_.front().spans.front().left, bands_.front().top,
             bands_.front().spans.back().right, bands_.back().bottom};
    for (const Band& b : bands_) {
        box.left = std::min<LONG>(box.left, b.spans.front().left);
        box.right = std::max<LONG>(box.right, b.spans.back().right);
    }
    return box;
}

// Returns the spans covering row y, or null when y falls above, below or in a gap between bands.
// The pointer refers into bands_, so it is good only until the region changes.
const std::vector<Span>* Region::Row(int y) const {
    if (bands_.empty()) return nullptr;
    // Rows are mostly asked for in order: try the band of the previous answer first.
    size_t i = lastBand_ < bands_.size() ? lastBand_ : 0;
    // The remembered index is only a hint: it is checked against the size and the row range before
    // use, so edits to the bands need not reset it.
    if (y >= bands_[i].top && y < bands_[i].bottom) return &bands_[i].spans;
    if (i + 1 < bands_.size() && y >= bands_[i + 1].top && y < bands_[i + 1].bottom) {
        lastBand_ = i + 1;
        return &bands_[i + 1].spans;
    }
    // Finds the first band that ends below y. With bands 0-5 and 8-10, row 6 lands on the second
    // one, and the test against its top then reports the gap.
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int v, const Band& b) { return v < b.bottom; });
    if (it == bands_.end() || y < it->top) return nullptr;
    lastBand_ = static_cast<size_t>(it - bands_.begin());
    return &it->spans;
}

bool Region::Contains(int x, int y) const {
    const std::vector<Span>* row = Row(y);
    if (!row) return false;
    for (const Span& s : *row)
        if (x >= s.left && x < s.right) return true;
    return false;
}

void Region::Offset(int dx, int dy) {
    for (Band& b : bands_) {
        b.top += dy;
        b.bottom += dy;
        for (Span& s : b.spans) {
            s.left += dx;
            s.right += dx;
        }
    }
}

// Rows must arrive in ascending order, because bands are only added at the end. A row equal to the
// band just above extends it: row 3 after a band 0-3 with the same spans makes it 0-4. Empty rows
// are dropped and so leave a gap.
void Region::AppendRow(int y, std::vector<Span>&& spans) {
    if (spans.empty()) return;
    if (!bands_.empty() && bands_.back().bottom == y && bands_.back().spans == spans) {
        bands_.back().bottom = y + 1;
        return;
    }
    bands_.push_back({y, y + 1, std::move(spans)});
}

int Region::Complexity() const {
    if (bands_.empty()) return NULLREGION;
    return bands_.size() == 1 && bands_[0].spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Comparing band by band is enough because equal pixel sets are stored with the same bands and
// spans.
bool Region::operator==(const Region& other) const {
    if (bands_.size() != other.bands_.size()) return false;
    for (size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].top != other.bands_[i].top || bands_[i].bottom != other.bands_[i].bottom ||
            bands_[i].spans != other.bands_[i].spans)
            return false;
    return true;
}

namespace {

// Every mode yields false when both inputs are false, so gaps outside both regions never become
// spans.
bool Apply(int mode, bool a, bool b) {
    switch (mode) {
        case RGN_AND: return a && b;
        case RGN_OR: return a || b;
        case RGN_XOR: return a != b;
        case RGN_DIFF: return a && !b;
        // RGN_COPY does not get this far, since Combine returns early for it.
        default: return a;
    }
}

// Cuts the row at every span edge of both inputs. Membership cannot change between two
// neighbouring edges, so testing the left one decides the whole piece. For 0-10 and 5-15 the edges
// are 0, 5, 10, 15: RGN_XOR keeps 0-5 and 10-15, while RGN_OR keeps all three pieces and joins
// them into 0-15. A null input counts as an empty row.
std::vector<Span> CombineSpans(const std::vector<Span>* a, const std::vector<Span>* b, int mode) {
    static const std::vector<Span> none;
    const std::vector<Span>& sa = a ? *a : none;
    const std::vector<Span>& sb = b ? *b : none;
    std::vector<int> edges;
    edges.reserve(2 * (sa.size() + sb.size()));
    for (const Span& s : sa) edges.insert(edges.end(), {s.left, s.right});
    for (const Span& s : sb) edges.insert(edges.end(), {s.left, s.right});
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<Span> out;
    // Both indexes only move forward, which works because the edges and each span list are
    // ascending.
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        int x = edges[i];
        while (ia < sa.size() && sa[ia].right <= x) ++ia;
        while (ib < sb.size() && sb[ib].right <= x) ++ib;
        bool inA = ia < sa.size() && sa[ia].left <= x;
        bool inB = ib < sb.size() && sb[ib].left <= x;
        if (!Apply(mode, inA, inB)) continue;
        if (!out.empty() && out.back().right == x)
            out.back().right = edges[i + 1];
        else
            out.push_back({x, edges[i + 1]});
    }
    return out;
}

}  // namespace

// Does for rows what CombineSpans does for columns: between two neighbouring band edges neither
// input changes, so one sampled row stands for the whole strip. The result is built in a separate
// region, leaving both inputs intact.
Region Region::Combine(const Region& a, const Region& b, int mode) {
    if (mode == RGN_COPY) return a;
    std::vector<int> ys;
    for (const Band& band : a.bands_) ys.insert(ys.end(), {band.top, band.bottom});
    for (const Band& band : b.bands_) ys.insert(ys.end(), {band.top, band.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        std::vector<Span> spans = CombineSpans(a.Row(ys[i]), b.Row(ys[i]), mode);
        if (spans.empty()) continue;
        // Strips split by an edge of one input may come out alike, so they are joined again here.
        // The comparison has to come before spans is moved from.
        if (!out.bands_.empty() && out.bands_.back().bottom == ys[i] && out.bands_.back().spans == spans)
            out.bands_.back().bottom = ys[i + 1];
        else
            out.bands_.push_back({ys[i], ys[i + 1], std::move(spans)});
    }
    return out;
}

// Scan conversion: for each row, finds where the outline crosses the line through the pixel
// centres, sorts those crossings and fills between them. Fewer than three points enclose nothing
// and give an empty region.
Region Region::Polygon(const POINT* points, int count, int fillMode) {
    Region out;
    if (!points || count < 3) return out;
    int top = points[0].y, bottom = points[0].y;
    for (int i = 1; i < count; ++i) {
        top = std::min<int>(top, points[i].y);
        bottom = std::max<int>(bottom, points[i].y);
    }
    // Rows far beyond any bitmap are not made.
    top = std::max(top, -kRowLimit);
    // A polygon wholly outside the limit ends with top at or past bottom, so the loop below does
    // not run.
    bottom = std::min(bottom, kRowLimit);
    struct Crossing {
        double x;
        int direction;
    };
    std::vector<Crossing> crossings;
    for (int y = top; y < bottom; ++y) {
        // Sample at the pixel centres of the row.
        double yc = y + 0.5;
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            const POINT& p = points[i];
            // The modulo joins the last point back to the first, so callers need not repeat it.
            const POINT& q = points[(i + 1) % count];
            // A horizontal edge would divide by zero below, and it never meets a centre line
            // because vertices have whole coordinates.
            if (p.y == q.y) continue;
            bool down = p.y < q.y;
            double y0 = down ? p.y : q.y, y1 = down ? q.y : p.y;
            if (yc < y0 || yc >= y1) continue;
            // The differences are taken in double so that distant points cannot overflow. For an
            // edge from (0,0) to (10,10), row 3 gives yc 3.5 and x 3.5, and pixel 3 is the first
            // one to its right.
            double x = p.x + (yc - p.y) * (static_cast<double>(q.x) - p.x) / (static_cast<double>(q.y) - p.y);
            crossings.push_back({x, down ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        std::vector<Span> spans;
        auto add = [&](double from, double to) {
            // Pixels whose centre x + 0.5 lies in [from, to).
            int left = static_cast<int>(std::ceil(from - 0.5));
            int right = static_cast<int>(std::ceil(to - 0.5));
            if (left >= right) return;
            // Neighbouring intervals can meet at the same pixel; joining them keeps the spans
            // sorted and apart.
            if (!spans.empty() && spans.back().right >= left)
                spans.back().right = std::max(spans.back().right, right);
            else
                spans.push_back({left, right});
        };
        // With crossings at 0, 2, 8, 10 and directions 1, 1, -1, -1, the winding runs 1, 2, 1 and
        // fills 0-10. The other branch pairs them up and fills 0-2 and 8-10, leaving a hole. Any
        // value other than WINDING takes that branch.
        if (fillMode == WINDING) {
            int winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].direction;
                if (winding != 0) add(crossings[i].x, crossings[i + 1].x);
            }
        } else {
            for (size_t i = 0; i + 1 < crossings.size(); i += 2) add(crossings[i].x, crossings[i + 1].x);
        }
        out.AppendRow(y, std::move(spans));
    }
    return out;
}

// Solves the ellipse equation at each row's centre for the half width. In a 4 by 4 box, row 0 has
// dy -0.75 and half about 1.32, giving columns 1-3; rows 1 and 2 both give 0-4 and share one band.
Region Region::Ellipse(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    Region out;
    // The subtraction is widened to 64 bits because the distance between two int coordinates may
    // not fit in an int.
    if (int64_t{right} - left < 1 || int64_t{bottom} - top < 1) return out;
    double cx = (left + static_cast<double>(right)) / 2.0, cy = (top + static_cast<double>(bottom)) / 2.0;
    double rx = (static_cast<double>(right) - left) / 2.0, ry = (static_cast<double>(bottom) - top) / 2.0;
    for (int y = std::max(top, -kRowLimit); y < std::min(bottom, kRowLimit); ++y) {
        double dy = (y + 0.5 - cy) / ry;
        double k = 1.0 - dy * dy;
        if (k < 0) continue;
        double half = rx * std::sqrt(k);
        // Pixels whose centre lies within the ellipse, edge included.
        int l = static_cast<int>(std::ceil(cx - half - 0.5));
        int r = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
        // Keeps rounding from pushing a span outside the requested box.
        l = std::max(l, left);
        r = std::min(r, right);
        if (l < r) out.AppendRow(y, {{l, r}});
    }
    return out;
}

}  // namespace win32::gdi

namespace win32 {

using gdi::AsRegion;
using gdi::Region;
using gdi::RegionData;

namespace {

bool g_regionsFail = false;

// All region creation passes through here, so the test switch makes every create call return null
// before anything is allocated. Calls that change an existing region are not affected.
HRGN NewRegion(Region&& region) {
    if (g_regionsFail) return nullptr;
    auto* r = new RegionData;
    r->kind = gdi::kRegion;
    r->region = std::move(region);
    gdi::Register(r);
    return r;
}

}  // namespace

void SetRegionsFailForTest(bool fail) { g_regionsFail = fail; }

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return NewRegion(Region::FromRect(left, top, right, bottom));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    // Two points are accepted and yield a handle to an empty region, not null.
    if (!points || count < 2) return nullptr;
    return NewRegion(Region::Polygon(points, count, fillMode));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    return NewRegion(Region::Ellipse(left, top, right, bottom));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
    return rect ? CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

// The destination may also be one of the sources, since the result is complete before it is
// assigned. On ERROR the destination keeps its old contents.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    RegionData* d = AsRegion(dest);
    RegionData* ra = AsRegion(a);
    // RGN_COPY ignores b, so it may be null; ra stands in to pass the check below.
    RegionData* rb = mode == RGN_COPY ? ra : AsRegion(b);
    if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    d->region = Region::Combine(ra->region, rb->region, mode);
    return d->region.Complexity();
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    RegionData* r = AsRegion(region);
    if (!r) return FALSE;
    r->region = Region::FromRect(left, top, right, bottom);
    return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
    RegionData* r = AsRegion(region);
    if (!r) return ERROR;
    r->region.Offset(dx, dy);
    return r->region.Complexity();
}

BOOL PtInRegion(HRGN region, int x, int y) {
    RegionData* r = AsRegion(region);
    return r && r->region.Contains(x, y) ? TRUE : FALSE;
}

// Needs at least one shared pixel: a rectangle starting at column 10 does not touch a region
// ending at 10. An empty rectangle gives FALSE.
BOOL RectInRegion(HRGN region, const RECT* rect) {
    RegionData* r = AsRegion(region);
    if (!r || !rect) return FALSE;
    Region box = Region::FromRect(rect->left, rect->top, rect->right, rect->bottom);
    return Region::Combine(r->region, box, RGN_AND).Empty() ? FALSE : TRUE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    RegionData* ra = AsRegion(a);
    RegionData* rb = AsRegion(b);
    return ra && rb && ra->region == rb->region ? TRUE : FALSE;
}

// An empty region is a success here, with a zero rectangle and NULLREGION; on ERROR out is not
// written.
int GetRgnBox(HRGN region, RECT* out) {
    RegionData* r = AsRegion(region);
    if (!r || !out) return ERROR;
    *out = r->region.Box();
    return r->region.Complexity();
}

}  // namespace win32
