// The constellation layers.
#include "sky/engine/constellations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "sky/engine/projection.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"

namespace sky {

namespace {

// kTwoParts is a 0-based constellation index; the boundary of that one consists of two separate
// outlines, told apart by the Part marks of its points.
constexpr int kConstellations = 88, kTwoParts = 75;
constexpr uint8_t kFigureColour = 53, kBoundaryColour = 2;
constexpr uint32_t kInfoBytes = 72;
constexpr uint8_t kNameGroup = 3, kNameFilterFont = 2, kNameStyle = 4, kNameColour = 3;

#pragma pack(push, 1)
// Laid directly over the loaded file data, so its size and field order must match the 8-byte
// records that kBoundaryPointTemplate converts.
struct BoundaryPoint {
    int16_t Direction[3], Part;
};
#pragma pack(pop)
static_assert(sizeof(BoundaryPoint) == 8);

bool OnBody() {
    const ServerSettings& s = Sky->Server;
    return (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0;
}

// A null context is what DrawLine gets when the target is the screen raster.
HDC LineContext() { return PrintingActive ? RasterContext.PrinterDC : nullptr; }

// A block of a constellation file, locked for the layer's run; false when it cannot be had.
bool Held(MemBlock* data, int (*load)()) {
    // Loads only when no block exists yet. Every successful call must be paired with a
    // LockBlock(data, 0) at the end of the layer.
    if (!data->Handle && !load()) return false;
    return LockBlock(data, 1) == 1 && data->Data;
}

ZoneSpan16 Span(const MemBlock& index, int constellation) {
    ZoneSpan16 s{};
    // With no index loaded the span stays zero, so the constellation simply has nothing to draw.
    if (index.Data) std::memcpy(&s, static_cast<const uint8_t*>(index.Data) + 4 * constellation, sizeof s);
    return s;
}

// Places a corrected figure end: false behind the viewer or in the hidden hemisphere.
bool PlaceFigureEnd(Q15Vector d, FixAngle longitude, FixAngle latitude, int32_t* x, int32_t* y) {
    // These two views work from the direction vector alone; the others also need the longitude and
    // latitude of the view.
    if (Sky->View.Projection == 1 || Sky->View.Projection == 2) return ProjectOrthographic(d, x, y, 1, 0, 1) != 0;
    ScreenPoint p{};
    if (!ProjectToScreen(longitude, latitude, 0, d, {}, 0, 0, &p)) return false;
    *x = p.x;
    *y = p.y;
    return true;
}

bool PlaceCorrectedEnd(const FigureEnd& e, FixAngle longitude, FixAngle latitude, int32_t* x, int32_t* y) {
    Q15Vector d{e.Direction[0], e.Direction[1], e.Direction[2]};
    // Aberration matters here only when the view is centred on a body; with both corrections out
    // of play the stored direction is used as it is.
    if (Sky->Options.ProperMotionCorrection || (Sky->Options.AberrationCorrection && OnBody()))
        ApplyStarCorrections(&d, {e.Motion[0], e.Motion[1], e.Motion[2]}, e.Parallax);
    return PlaceFigureEnd(d, longitude, latitude, x, y);
}

// The first point and the count of a boundary part; the second part of a constellation
// begins at its first point marked 2.
bool PartPoints(int constellation, int part, uint32_t* first, uint32_t* count) {
    const ZoneSpan16 span = Span(BoundaryIndex, constellation);
    const auto* points = static_cast<const BoundaryPoint*>(BoundaryData.Data);
    *first = span.First;
    *count = span.Count;
    // Part 0 is the whole span. With First 10 and marks 1, 1, 1, 2, 2, part 1 gives first 10 and
    // count 3, and part 2 gives first 13 and count 2. If no mark 2 is found, part 2 is empty and
    // the result is false.
    if (part == 0) return span.Count > 0;
    uint32_t n = 0;
    if (part == 1) {
        while (n < span.Count && points[span.First + n].Part == 1) ++n;
        *count = n;
    } else {
        while (n < span.Count && points[span.First + n].Part != 2) ++n;
        *first = span.First + n;
        *count = span.Count - n;
    }
    return *count > 0;
}

Q15Vector PointDirection(uint32_t n) {
    const BoundaryPoint& p = static_cast<const BoundaryPoint*>(BoundaryData.Data)[n];
    return {p.Direction[0], p.Direction[1], p.Direction[2]};
}

// Turns a stored direction into the frame that the Mercator and polar projections expect;
// DrawBoundariesPlain uses StarMatrixQ15 instead.
Q15Vector MapFrame(Q15Vector d) {
    Q15Matrix m;
    std::memcpy(m.m, Sky->ProjectionMatrixQ15, sizeof m.m);
    return Q15MatVec(m, d);
}

// A boundary point is stored once for each constellation it bounds, most of them twice: a run
// of the layer in the map views places each direction once and gives its later visits the
// same place. Entry n holds the place of point n's direction in the run its stamp names.
struct PlacedPoint {
    int32_t x, y;
    uint32_t run;
    bool seen;
};
std::vector<uint32_t> FirstWithDirection;  // by point: the first point of the same direction
std::vector<PlacedPoint> Placed;
// Address of the data the twin table was built from; a different address or point count makes
// FindTwins rebuild it.
const void* TwinsFoundIn = nullptr;
uint32_t LastRun = 0;
uint32_t PlacingRun = 0;  // 0 outside a run of the layer: each point is placed afresh

// Each component passes through uint16_t first, or the sign bits of a negative one would spread
// over its neighbours in the key.
uint64_t DirectionKey(uint32_t n) {
    const Q15Vector d = PointDirection(n);
    return static_cast<uint64_t>(static_cast<uint16_t>(d.x)) << 32 |
           static_cast<uint64_t>(static_cast<uint16_t>(d.y)) << 16 | static_cast<uint16_t>(d.z);
}

void FindTwins() {
    const uint32_t count = BoundaryData.Size / sizeof(BoundaryPoint);
    if (TwinsFoundIn == BoundaryData.Data && FirstWithDirection.size() == count) return;
    std::vector<std::pair<uint64_t, uint32_t>> keys(count);
    for (uint32_t n = 0; n < count; ++n) keys[n] = {DirectionKey(n), n};
    // Sorting by key and then by point number puts equal directions side by side with the lowest
    // number first. If points 4, 9 and 20 share a direction, all three end up referring to 4.
    std::sort(keys.begin(), keys.end());
    FirstWithDirection.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        FirstWithDirection[keys[i].second] = i > 0 && keys[i].first == keys[i - 1].first
                                                 ? FirstWithDirection[keys[i - 1].second]
                                                 : keys[i].second;
    // Fresh entries carry run 0, which no run uses as its stamp, so none of them can pass for a
    // placed point.
    Placed.assign(count, {});
    LastRun = 0;
    TwinsFoundIn = BoundaryData.Data;
}

void BeginPlacing() {
    FindTwins();
    // A new stamp makes all earlier places stale without touching them. When the counter wraps to
    // 0, old stamps could match again, so they are cleared and counting restarts at 1.
    if (++LastRun == 0) {
        for (PlacedPoint& p : Placed) p.run = 0;
        LastRun = 1;
    }
    PlacingRun = LastRun;
}

// The points may have changed since their twins were found: a twin's place is taken only
// while the two directions still agree.
template <typename Place>
bool PlaceOnce(uint32_t n, int32_t* x, int32_t* y, Place place) {
    // Outside a run, or for a point the twin table does not cover, nothing is cached.
    if (PlacingRun == 0 || n >= FirstWithDirection.size()) return place(n, x, y);
    uint32_t slot = FirstWithDirection[n];
    // On a mismatch the point falls back to its own slot.
    if (slot != n && DirectionKey(slot) != DirectionKey(n)) slot = n;
    PlacedPoint& p = Placed[slot];
    if (p.run != PlacingRun) {
        p.x = p.y = 0;
        // The visibility is kept with the place, so a point rejected by the projection is not
        // tried again in the same run.
        p.seen = place(n, &p.x, &p.y);
        p.run = PlacingRun;
    }
    *x = p.x;
    *y = p.y;
    return p.seen;
}

void Line(uint8_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The hook, when set, sees every line of these layers in addition to the drawing, not in place
    // of it.
    if (ConstellationLines) ConstellationLines(x1, y1, x2, y2);
    DrawLine(LineContext(), x1, y1, x2, y2, PrintingActive ? PrintGrey : colour, 0);
}

}  // namespace

void (*ConstellationLines)(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = nullptr;

bool PlaceFigureSegment(const FigureSegment& s, FixAngle viewLongitude, FixAngle viewLatitude, int32_t* x1,
                        int32_t* y1, int32_t* x2, int32_t* y2) {
    // The exact path keeps the fixed-point path's rejections, or a segment with an end behind
    // the viewer or beyond the map's seam would be drawn across the view.
    if (!PlaceCorrectedEnd(s.A, viewLongitude, viewLatitude, x1, y1) ||
        !PlaceCorrectedEnd(s.B, viewLongitude, viewLatitude, x2, y2))
        return false;
    // Only in the Mercator view can a short figure line have ends on opposite sides of the map.
    // With a ZoomRadius of 400, ends at x -390 and 380 are 770 apart, so the segment is dropped.
    return Sky->View.Projection != 3 ||
           (std::abs(*x1 - *x2) <= Sky->ZoomRadius && std::abs(*y1 - *y2) <= Sky->ZoomRadius);
}

void DrawConstellationFigures(FixAngle viewLongitude, FixAngle viewLatitude) {
    const SkyViewPart& v = Sky->View;
    // Held comes last so that the file is loaded and locked only when the layer is switched on.
    if (!v.ShowConstellationFigures || !Held(&FigureData, LoadConstellationFigures)) return;
    const auto* segments = static_cast<const FigureSegment*>(FigureData.Data);
    const uint8_t colour = RasterContext.ColourMap[kFigureColour];
    for (int c = 0; c < kConstellations; ++c) {
        if (!v.ConstellationShown[c]) continue;
        const ZoneSpan16 span = Span(FigureIndex, c);
        // The bound is computed in 32 bits, because First plus Count can exceed the 16 bits of
        // either field.
        for (uint32_t i = span.First; i < static_cast<uint32_t>(span.First) + span.Count; ++i) {
            FigureSegment s;
            std::memcpy(&s, &segments[i], sizeof s);
            int32_t x1, y1, x2, y2;
            if (PlaceFigureSegment(s, viewLongitude, viewLatitude, &x1, &y1, &x2, &y2)) Line(colour, x1, y1, x2, y2);
        }
    }
    LockBlock(&FigureData, 0);
}

// Draws a line only between two neighbouring points that are both on the front side, so a boundary
// breaks off at the last visible point before the limb. There is no closing line back to the first
// point.
void DrawBoundariesPlain(int constellation, int part) {
    uint32_t first, count;
    if (!PartPoints(constellation, part, &first, &count)) return;
    Q15Matrix m;
    std::memcpy(m.m, Sky->StarMatrixQ15, sizeof m.m);
    int32_t px = 0, py = 0;
    bool previousFront = false;
    for (uint32_t n = first; n < first + count; ++n) {
        const Q15Vector r = Q15MatVec(m, PointDirection(n));
        const int32_t x = ScaleToScreen(RasterContext.CentreX, static_cast<int16_t>(-r.x), Sky->ScreenScale,
                                        static_cast<uint8_t>(Sky->ScreenScaleShift));
        const int32_t y = ScaleToScreen(RasterContext.CentreY, static_cast<int16_t>(-r.y), Sky->ScreenScale,
                                        static_cast<uint8_t>(Sky->ScreenScaleShift));
        const bool front = r.z >= 0;
        if (n > first && front && previousFront) Line(kBoundaryColour, px, py, x, y);
        px = x, py = y, previousFront = front;
    }
}

void DrawBoundariesMercator(int constellation, int part, FixAngle viewLongitude, FixAngle viewLatitude) {
    uint32_t first, count;
    if (!PartPoints(constellation, part, &first, &count)) return;
    // W pixels span 180 degrees of longitude.
    const int shift = Sky->ScreenScaleShift;
    const int32_t scale = Sky->ScreenScale;
    // The scale is a fixed-point number with ScreenScaleShift fraction bits relative to 16: a
    // scale of 20000 with shift 18 gives 5000, with shift 14 it gives 80000.
    const int32_t w = shift <= 16 ? scale << (16 - shift) : scale >> (shift - 16);
    const int32_t cx = RasterContext.CentreX;
    // The seam columns are held inside the raster, since a magnified map can be wider than the
    // screen.
    const int32_t right = std::min(cx + w - 1, static_cast<int32_t>(RasterContext.Width) - 1);
    const int32_t left = std::max(cx - w + 3, 1);
    auto place = [&](uint32_t n, int32_t* x, int32_t* y) {
        ProjectMercator(viewLongitude, viewLatitude, MapFrame(PointDirection(n)), x, y, 0, 0);
        *x = std::clamp(*x, -32767, 32766);
        *y = std::clamp(*y, -32767, 32766);
        return true;
    };
    int32_t px = 0, py = 0;
    for (uint32_t n = first; n < first + count; ++n) {
        int32_t x, y;
        PlaceOnce(n, &x, &y, place);
        if (n > first) {
            // Two neighbouring points more than 180 degrees apart on the map are really close
            // together across the seam. With w 400, cx 500 and a raster 1000 wide, a step from x
            // 120 to 880 becomes a line from 120 to 103 and another from 899 to 880.
            if (std::abs(px - x) > w) {
                // Across the seam: to the edge on this side, then on from the other edge.
                if (px <= cx) {
                    Line(kBoundaryColour, px, py, left, y);
                    px = right;
                } else {
                    Line(kBoundaryColour, px, py, right, y);
                    px = left;
                }
            }
            Line(kBoundaryColour, px, py, x, y);
        }
        px = x, py = y;
    }
}

void DrawBoundariesPolar(int constellation, int part, FixAngle viewLongitude, FixAngle viewLatitude) {
    uint32_t first, count;
    if (!PartPoints(constellation, part, &first, &count)) return;
    // Unlike the Mercator projection, this one can reject a point, and lines at either side of a
    // rejected point are left out.
    auto place = [&](uint32_t n, int32_t* x, int32_t* y) {
        return ProjectPolar(viewLongitude, viewLatitude, MapFrame(PointDirection(n)), x, y, 0, 0) != 0;
    };
    int32_t px = 0, py = 0;
    bool previous = false;
    for (uint32_t k = 0; k <= count; ++k) {
        // The last visit returns to the first point, closing the path.
        const uint32_t n = first + (k == count ? 0 : k);
        int32_t x = 0, y = 0;
        const bool seen = PlaceOnce(n, &x, &y, place);
        if (k > 0 && seen && previous) Line(kBoundaryColour, px, py, x, y);
        px = x, py = y, previous = seen;
    }
}

void DrawConstellationBoundaries(FixAngle viewLongitude, FixAngle viewLatitude) {
    const SkyViewPart& v = Sky->View;
    if (!v.ShowConstellationBoundaries || !Held(&BoundaryData, LoadConstellationBoundaries)) return;
    // Must follow Held, because the twin search reads the loaded points. The plain views never use
    // PlaceOnce and skip the search.
    if (v.Projection == 3 || v.Projection == 4) BeginPlacing();
    for (int c = 0; c < kConstellations; ++c) {
        if (!v.ConstellationShown[c]) continue;
        // Runs once with part 0 for an ordinary constellation, and with parts 1 and 2 for
        // kTwoParts, so that no line joins its two outlines.
        for (int part = c == kTwoParts ? 1 : 0; part <= (c == kTwoParts ? 2 : 0); ++part) {
            switch (v.Projection) {
                case 1:
                case 2: DrawBoundariesPlain(c, part); break;
                case 3: DrawBoundariesMercator(c, part, viewLongitude, viewLatitude); break;
                case 4: DrawBoundariesPolar(c, part, viewLongitude, viewLatitude); break;
                default: break;
            }
        }
    }
    // Ends the caching, so a later direct call of a boundary function does not pick up places from
    // this view.
    PlacingRun = 0;
    LockBlock(&BoundaryData, 0);
}

void DrawConstellationNames(FixAngle viewLongitude, FixAngle viewLatitude) {
    const SkyViewPart& v = Sky->View;
    const uint8_t style = v.ConstellationNameStyle;
    if (style < 1 || style > 3 || !ConstellationInfo.Data) return;
    // The style picks one of three text fields in the 72-byte record: 4 bytes at 0, 40 at 4 or 20
    // at 44. The anchor direction follows at 64.
    static const uint32_t kOffset[3] = {0, 4, 44}, kLength[3] = {4, 40, 20};
    const auto* info = static_cast<const uint8_t*>(ConstellationInfo.Data);
    // A short information file yields fewer names, and records beyond the 88 constellations are
    // ignored.
    const int records = static_cast<int>(std::min<uint32_t>(ConstellationInfo.Size / kInfoBytes, kConstellations));
    for (int c = 0; c < records; ++c) {
        if (!v.ConstellationShown[c]) continue;
        const uint8_t* record = info + c * kInfoBytes;
        int16_t anchor[3];
        std::memcpy(anchor, record + 64, sizeof anchor);
        int32_t x, y;
        if (!PlaceFigureEnd({anchor[0], anchor[1], anchor[2]}, viewLongitude, viewLatitude, &x, &y)) continue;
        if (std::abs(x) > static_cast<int32_t>(RasterContext.Width) ||
            std::abs(y) > static_cast<int32_t>(RasterContext.Height))
            continue;
        char text[52] = {};
        std::memcpy(text, record + kOffset[style - 1], kLength[style - 1]);
        // The last byte of the field is overwritten, so a field filled to the end is still
        // terminated; style 2 shows at most 39 characters.
        text[kLength[style - 1] - 1] = 0;
        ConvertCatalogText(text, static_cast<int16_t>(std::strlen(text)));
        QueueLabel(kNameGroup, kNameFilterFont, kNameStyle, kNameColour, x, y, false, text);
    }
}

}  // namespace sky
