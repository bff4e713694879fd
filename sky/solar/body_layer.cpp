// The body layer: the Sun, the Moon, the planets, their satellites and the special objects,
// farthest first, as disks, symbols, dots or single pixels, with trails of earlier places, the
// screen table that other layers read, and the bodies' labels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sky/engine/projection.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/sky_maths.h"
#include "sky/solar/ecliptic_overlays.h"
#include "sky/solar/orbit_curves.h"
#include "sky/solar/solar_system.h"
#include "sky/solar/sphere_raster.h"

namespace sky {

// One trail per body index, the same index as PlanetsCoords. A block holds points of three
// int16_t, 6 bytes each, oldest first, and Count says how many are filled.
BodyTrail BodyTrails[kBodyTableSize];
// While this is 0, the next PrepareTrails sets the counts back to zero but keeps the blocks, then
// sets it to 1.
int16_t TrailsValid = 0;

namespace {

// These split the body index: 0 to 10 are drawn from the planet tables, 11 to 45 are satellites,
// and from 46 on each index is a special object slot plus 46.
constexpr int kBodies = 46, kPlanetsEnd = 11;
// Scale from radians to the fixed-point angles that AnglesToQ15 takes; pi comes to about 5898060.
constexpr double kToFixAngle = 1877410.807305;
constexpr double kPi = 3.14159265358979, kTwoPi = 6.28318530717958, kHalfPi = 1.570796326794895;
// Largest radius in pixels for a body, except the close-orbit planet while its own view is on.
constexpr int32_t kMaxFlatRadius = 3000;

constexpr uint8_t kBodyColour[kPlanetsEnd] = {94, 174, 168, 64, 52, 46, 165, 193, 169, 129, 5};
constexpr uint8_t kTrailColour[kPlanetsEnd] = {93, 87, 168, 100, 51, 87, 172, 194, 170, 130, 3};
constexpr uint8_t kSatelliteColour = 225;

// SetLabel copies these crosswise: style goes to the label's Font and font to its Class.
struct LabelStyle {
    uint8_t style, colour, font, group;
};
constexpr LabelStyle kBodyStyle{1, 156, 3, 2};
constexpr LabelStyle kAsteroidStyle{2, 28, 8, 5};
constexpr LabelStyle kCometStyle{2, 192, 8, 5};
constexpr LabelStyle kUserObjectStyle{1, 156, 3, 2};

// The fields of the description records that name an object.
struct TextField {
    // A field has a fixed width and may fill it without a terminating zero, so its length must
    // always travel with it.
    uint16_t offset, length;
};
constexpr TextField kUserObjectName{0, 80}, kAsteroidName{86, 16}, kCometName{40, 30}, kCometDesignation{197, 16};

// One brush per colour for the dots, made when first needed and kept until the drawing data
// is freed, so that a frame allocates nothing.
HBRUSH DotBrushes[256] = {};

// The dc is used just to create a brush. A failed creation leaves the entry null, so the caller
// gets null and the next call for that index tries again.
HBRUSH DotBrush(HDC dc, uint16_t index) {
    HBRUSH& brush = DotBrushes[index & 0xFF];
    if (!brush) {
        BrushRecord made{};
        if (CreatePaletteBrush(dc, index, &made)) brush = made.Brush;
    }
    return brush;
}

// The palette entries nearest to dimmed colours, remembered by the colour: a frame asks for
// the same few again, and the palette does not change while it is loaded. Forgotten with the
// brushes.
struct DimmedEntry {
    // The palette is compared by address, so a palette altered in place needs FreeBodyBrushes
    // before its remembered entries are right again.
    const RGBQUAD* palette;
    // The packed colour plus one, so that 0 can mark an empty entry even though black packs to 0.
    uint32_t rgb;
    uint8_t index;
};
DimmedEntry DimmedEntries[64] = {};

uint8_t NearestDimmed(uint8_t red, uint8_t green, uint8_t blue) {
    const uint32_t rgb = (uint32_t{red} << 16 | uint32_t{green} << 8 | blue) + 1;
    // The product wraps at 32 bits and its top 6 bits pick one of the 64 entries. Two colours that
    // share an entry just replace each other.
    DimmedEntry& e = DimmedEntries[(rgb * 2654435761u) >> 26];
    if (e.palette != PaletteQuads || e.rgb != rgb) e = {PaletteQuads, rgb, NearestPaletteIndex(PaletteQuads, red, green, blue)};
    return e.index;
}

// Where the layer's marks go: the raster, or the printer while a printing job draws (its
// branch comes with printing).
struct Canvas {
    int32_t width, height;
    void Symbol(int32_t x, int32_t y, const uint8_t* glyph, uint8_t colour) const {
        Glyph g;
        // Glyphs lie at 12-byte steps in a plain byte array, so the bytes are copied out rather
        // than read through a cast pointer.
        std::memcpy(&g, glyph, sizeof g);
        BlitGlyph(0, 0, width, height, x, y, g, RasterContext.ColourMap[colour]);
    }
    void Dot(int32_t x, int32_t y, int32_t size, uint8_t colour) const {
        HDC dc = RasterContext.MemoryDC;
        if (!dc) return;
        HBRUSH brush = DotBrush(dc, RasterContext.ColourMap[colour]);
        if (!brush) return;
        HGDIOBJ old = SelectObject(dc, brush);
        SelectObject(dc, GetStockObject(NULL_PEN));
        // Halving makes sizes 2 and 3 alike: both give h = 1 and a box from x - 1 to x + 2.
        const int32_t h = size >> 1;
        Ellipse(dc, x - h, y - h, x + h + 1, y + h + 1);
        // The brush is kept in DotBrushes and deleted later by FreeBodyBrushes, so it must not
        // stay selected in the DC.
        SelectObject(dc, old);
    }
    void Pixel(int32_t x, int32_t y, uint8_t colour, double magnitude) const {
        uint8_t index = colour;
        // Without a palette the colour is plotted undimmed.
        if (PaletteQuads) {
            const RGBQUAD& q = PaletteQuads[colour];
            // One magnitude is a factor of 2.512: magnitude 6 gives about 0.4 and 7.5 about 0.1.
            // Handle comes here only when the magnitude is not 5 or brighter, so a real magnitude
            // keeps f below 1 and the products inside a byte.
            const double f = 1.0 / std::pow(2.512, magnitude - 5.0);
            index = NearestDimmed(static_cast<uint8_t>(q.rgbRed * f), static_cast<uint8_t>(q.rgbGreen * f),
                                  static_cast<uint8_t>(q.rgbBlue * f));
        }
        PutPixel(x, y, RasterContext.ColourMap[index]);
    }
};

// Working state of a single frame: DrawBodies makes it zeroed, DecideShown and PrepareTrails fill
// it, and the drawing steps read it.
struct LayerState {
    bool shown[kBodyTableSize];
    bool tracked[kBodyTableSize];
    // Set for bodies already handled and, from the start, for hidden ones, so the farthest-first
    // search passes over both.
    bool drawn[kBodyTableSize];
    int16_t kind[kBodyTableSize];  // special objects by slot: 5, 6, 7; 0 for a free slot
    // The index range of this frame, with last excluded.
    int first, last;
    int trackedCount;
    // Points each trail may hold this frame; it stays 0 when nothing is tracked.
    int32_t perBody;
    // Set only for projection 1 with trails on: store turns a new point into the frame the trails
    // are kept in, and draw turns kept points into the view.
    Q15Matrix store, draw;
    Canvas canvas;
};

// The centre and observer the present trails were gathered for; PrepareTrails compares them with
// the current settings to decide whether the trails still hold.
int16_t TrailCentreType = 0, TrailCentreObject = 0;
double TrailObserver[3] = {0, 0, 0};

// CentreObject counts from 1, and 0 means that no body is chosen.
bool ObserverOnBody(const ServerSettings& s) { return (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0; }

// CloseOrbitPlanet counts from 1 while index counts from 0, hence the + 1.
bool IsCloseOrbitPlanet(int index) {
    const SkyViewPart& v = Sky->View;
    return v.CloseOrbitPlanet == index + 1 && (v.ReferenceFrame == 3 || v.ReferenceFrame == 4);
}

uint8_t SpecialColour(int16_t kind) { return kind == kAsteroidKind ? 24 : kind == kCometKind ? 108 : 100; }

int32_t SaturateToInt32(double v) {
    // Written as a negated comparison so that NaN lands here too and becomes 0. Converting NaN or
    // an out-of-range double straight to an integer is undefined in C++.
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

int16_t SaturateToInt16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

// Gives 0 while the block has no data pointer, which stops both drawing and appending.
uint32_t TrailCapacity(const BodyTrail& t) { return t.Block.Data ? t.Block.Size / 6 : 0; }

void EmptyTrail(BodyTrail& t) {
    if (t.Block.Handle) FreeBlock(&t.Block);
    t.Count = 0;
}

// Appends text to a label, never past its field nor the label.
void AppendField(char* label, size_t size, const char* field, size_t length) {
    // One byte is held back for the terminator: a 16-byte label already holding 9 characters takes
    // at most 6 more. The label must be terminated or zeroed beforehand, and size must be at least
    // 1.
    const size_t used = strnlen(label, size - 1);
    const size_t n = std::min(strnlen(field, length), size - 1 - used);
    std::memcpy(label + used, field, n);
    label[used + n] = 0;
}

void AppendRecordField(char* label, size_t size, const MemBlock& record, TextField field) {
    // A record too short for the whole field adds nothing, so the later read stays inside the
    // block; the comet designation, for example, needs at least 197 + 16 = 213 bytes.
    if (!record.Handle || record.Size < static_cast<uint32_t>(field.offset) + field.length) return;
    const char* data = static_cast<const char*>(GlobalLock(record.Handle));
    if (!data) return;
    AppendField(label, size, data + field.offset, field.length);
    GlobalUnlock(record.Handle);
}

// A special object's label text by its kind and the label modes; false when it gets none.
bool SpecialObjectText(int slot, int16_t kind, bool centre, char* text, size_t size) {
    // Text is appended, so the caller must pass a cleared or already started label.
    const SpecialObjectSlot* slots = SpecialObjectSlots();
    if (!slots) return false;
    const MemBlock& record = slots[slot].Track;
    const SkyViewPart& v = Sky->View;
    if (kind == kUserObjectKind) {
        AppendRecordField(text, size, record, kUserObjectName);
    } else if (kind == kAsteroidKind) {
        // A label for the centre of the object ignores the user's label switch.
        if (!centre && !v.AsteroidLabels) return false;
        AppendRecordField(text, size, record, kAsteroidName);
    } else if (kind == kCometKind) {
        // Mode 1 gives the name, 3 the designation and 2 both, name first. A centre label counts
        // as mode 1.
        const uint16_t mode = centre ? 1 : v.CometLabels;
        if (mode == 1 || mode == 2) AppendRecordField(text, size, record, kCometName);
        if (mode == 2 || mode == 3) AppendRecordField(text, size, record, kCometDesignation);
        if (mode < 1 || mode > 3) return false;
    } else {
        return false;
    }
    return true;
}

void SetLabel(const LabelStyle& style, int32_t x, int32_t y) {
    CurrentLabel.Group = style.group;
    CurrentLabel.Class = style.font;
    CurrentLabel.Font = style.style;
    CurrentLabel.Colour = style.colour;
    CurrentLabel.Rich = 0;
    // Screen places can be far outside 16 bits for bodies off the screen, so they are clamped
    // rather than wrapped to a false place.
    CurrentLabel.X = SaturateToInt16(x);
    CurrentLabel.Y = SaturateToInt16(y);
}

// 1: what is shown, with the observer's own body or object hidden.
void DecideShown(LayerState& L) {
    SkyViewPart& v = Sky->View;
    const ServerSettings& s = Sky->Server;
    SpecialObjectSlot* slots = SpecialObjectSlots();
    for (int i = 0; i < kBodyTableSize; ++i) {
        // The kind is cleared first, so a free slot keeps 0 and is later given neither symbol nor
        // trail mark.
        L.kind[i] = 0;
        if (i < kPlanetsEnd) {
            L.shown[i] = v.ShowPlanets && v.BodyImageLevel[i];
        } else if (i < kBodies) {
            L.shown[i] = v.ShowSatellites && v.BodyImageLevel[i];
        } else {
            const int slot = i - kBodies;
            const bool occupied = slots && slots[slot].Order != 0;
            // This goes back into the shared view settings, where Handle reads it again before
            // drawing the symbol.
            v.SpecialSlotShown[slot] = occupied ? 1 : 0;
            if (occupied) L.kind[i] = slots[slot].Kind;
            L.shown[i] = v.SpecialObjectsPresent && v.SpecialSlotShown[slot];
        }
    }
    if (ObserverOnBody(s)) {
        // CentreObject 1 to 46 names indices 0 to 45, so an observer on object 3 hides index 2.
        if (s.CentreObject >= 1 && s.CentreObject <= kBodies) L.shown[s.CentreObject - 1] = false;
    } else if (s.CentreObject != 0 && s.CentreType != 5) {
        const int16_t kind = s.CentreType == 2 ? kAsteroidKind : s.CentreType == 3 ? kCometKind
                             : s.CentreType == 4 ? kUserObjectKind : 0;
        uint16_t slot;
        // The slot is read only after the search succeeds; an object that is not loaded hides
        // nothing.
        if (kind && FindSpecialObject(kind, s.CentreObject - 1, &slot)) L.shown[kBodies + slot] = false;
    }
}

// 2: the trails' blocks, their validity, and their points drawn. False when the host disposed
// the library while hearing of a failure.
bool PrepareTrails(LayerState& L, FixAngle viewLongitude, FixAngle viewLatitude) {
    const SkyViewPart& v = Sky->View;
    const ServerSettings& s = Sky->Server;
    L.trackedCount = 0;
    for (int i = 0; i < kBodyTableSize; ++i) {
        // Satellites, indices 11 to 45, never get trails. A body that stops being tracked loses
        // its block at once, so switching it back on starts a new trail.
        L.tracked[i] = v.ShowBodyTrails && L.shown[i] && (i < kPlanetsEnd || i >= kBodies);
        if (L.tracked[i]) ++L.trackedCount;
        else EmptyTrail(BodyTrails[i]);
    }
    if (L.trackedCount == 0) {
        TrailsValid = 0;
        return true;
    }
    // Only checked while no motion mode runs, so an observer moved by the motion mode keeps the
    // trails.
    if (TrailsValid && v.MotionMode == 0) {
        bool same = s.CentreType == TrailCentreType && s.CentreObject == TrailCentreObject;
        // On a body only the centre type and object are compared, because the observer's vector
        // changes there as the body turns. Elsewhere a shift above 1e-5 in a component makes the
        // trails invalid.
        if (same && !ObserverOnBody(s))
            for (int k = 0; k < 3; ++k) same = same && std::fabs(s.ObserverVector[k] - TrailObserver[k]) <= 1e-5;
        if (!same) TrailsValid = 0;
    }
    // All trails share one budget of points: with OrbitPoints at 200 and three tracked bodies each
    // gets 6200 / 3 = 2066 points, or 12396 bytes. Showing or hiding a body therefore resizes the
    // others' blocks.
    L.perBody = Sky->Options.OrbitPoints * 31 / L.trackedCount;
    const uint32_t bytes = static_cast<uint32_t>(L.perBody) * 6;
    for (int i = L.first; i < L.last; ++i) {
        if (!L.tracked[i]) continue;
        BodyTrail& t = BodyTrails[i];
        if (!TrailsValid) t.Count = 0;
        // Happens when the budget is smaller than the number of tracked bodies.
        if (bytes == 0) {
            EmptyTrail(t);
            continue;
        }
        if (!t.Block.Handle) {
            t.Count = 0;
            if (!AllocBlock(&t.Block, 2, bytes, 1)) {
                // Reporting an error can let the host dispose the library. A changed counter means
                // the trails and Sky must not be touched again, so the frame is abandoned.
                const uint32_t disposals = DisposalCount;
                ReportSkyError(1005, 0);
                if (DisposalCount != disposals) return false;
            }
            // A fresh block has nothing to draw yet; its first point is added by Handle later in
            // this frame.
            continue;
        }
        // Locked for the whole frame, as Handle appends to the block too; DrawBodies unlocks it at
        // the end.
        LockBlock(&t.Block, 1);
        if (t.Block.Size == bytes) continue;
        // A shrinking trail keeps its newest points: with 100 points and room for 60, points 40 to
        // 99 move to the front before the copy below cuts the rest off.
        if (t.Count > L.perBody) {
            auto* points = static_cast<int16_t*>(t.Block.Data);
            std::memmove(points, points + 3 * (t.Count - L.perBody), bytes);
            t.Count = static_cast<int16_t>(L.perBody);
        }
        // The new block is made before the old one is freed, so a failed allocation leaves the
        // trail usable at its old size.
        MemBlock resized{};
        if (AllocBlock(&resized, 2, bytes, 1)) {
            std::memcpy(resized.Data, t.Block.Data, std::min(bytes, t.Block.Size));
            FreeBlock(&t.Block);
            t.Block = resized;
        } else {
            const uint32_t disposals = DisposalCount;
            ReportSkyError(1005, 0);
            if (DisposalCount != disposals) return false;
        }
    }
    if (!TrailsValid) {
        TrailsValid = 1;
        TrailCentreType = s.CentreType;
        TrailCentreObject = s.CentreObject;
        std::memcpy(TrailObserver, s.ObserverVector, sizeof TrailObserver);
    }
    // In projection 1 the points are kept relative to the horizon. The transpose of the rotation H
    // undoes it when a point is stored, and draw applies the current H and the view when it is
    // shown, so old points stay put in the observer's sky while the equatorial frame turns.
    if (v.Projection == 1) {
        Matrix3 b, h, planet;
        std::memcpy(b.m, s.PlanetographicToEquator, sizeof b.m);
        std::memcpy(h.m, s.HorizonToPlanetographic, sizeof h.m);
        std::memcpy(planet.m, Sky->PlanetMatrix, sizeof planet.m);
        const Matrix3 H = MatMul(b, h);
        L.store = MatrixToQ15(Transpose(H));
        L.draw = MatrixToQ15(MatMul(planet, H));
    }
    // The point number is the outer loop, so the k-th points of all trails are drawn before any
    // point after them, and newer marks cover older ones across bodies too.
    for (int32_t k = 0; k < L.perBody; ++k)
        for (int i = L.first; i < L.last; ++i) {
            const BodyTrail& t = BodyTrails[i];
            // The capacity is tested as well because a block that could not be enlarged is smaller
            // than perBody.
            if (!L.tracked[i] || t.Count <= k || static_cast<uint32_t>(k) >= TrailCapacity(t)) continue;
            const int16_t* point = static_cast<const int16_t*>(t.Block.Data) + 3 * k;
            int32_t x = 0, y = 0;
            if (v.Projection == 1 || v.Projection == 2) {
                int16_t r[3];
                Q15RotateVector(point, v.Projection == 1 ? L.draw.m : Sky->HorizonMatrixQ15, r);
                // A negative third component lies behind the viewer.
                if (r[2] < 0) continue;
                const auto shift = static_cast<uint8_t>(Sky->ScreenScaleShift);
                // The components are negated because Place also subtracts them from the centre;
                // trail and body must share one sign convention.
                y = ScaleToScreen(RasterContext.CentreY, static_cast<int16_t>(-r[1]), Sky->ScreenScale, shift);
                x = ScaleToScreen(RasterContext.CentreX, static_cast<int16_t>(-r[0]), Sky->ScreenScale, shift);
                if (!(y > 0 && y < L.canvas.height && x > 0 && x < L.canvas.width)) continue;
            } else if (v.Projection == 3 || v.Projection == 4) {
                const Q15Vector q{point[0], point[1], point[2]};
                const int32_t visible = v.Projection == 3 ? ProjectMercator(viewLongitude, viewLatitude, q, &x, &y, 1, 1)
                                                          : ProjectPolar(viewLongitude, viewLatitude, q, &x, &y, 1, 1);
                if (!visible) continue;
            } else {
                continue;
            }
            // Symbols are 12 bytes each. Planet glyphs go by index, special ones by kind counted
            // from kAsteroidKind.
            if (i < kPlanetsEnd) L.canvas.Symbol(x, y, GlyphGroups[5] + 12 * i, kTrailColour[i]);
            else if (L.kind[i]) L.canvas.Symbol(x, y, GlyphGroups[8] + 12 * (L.kind[i] - kAsteroidKind), SpecialColour(L.kind[i]));
        }
    return true;
}

void AppendTrailPoint(const LayerState& L, int index, const ServerResult& r) {
    BodyTrail& t = BodyTrails[index];
    // The smaller of the frame's allowance and the real block size, so a block that kept its old
    // size is never overrun.
    const int32_t capacity = std::min<int32_t>(L.perBody, static_cast<int32_t>(TrailCapacity(t)));
    if (capacity <= 0) return;
    int16_t point[3];
    AnglesToQ15(point, static_cast<FixAngle>(r.rightAscension * kToFixAngle),
                static_cast<FixAngle>(r.declination * kToFixAngle));
    // Must match the matrix choice in PrepareTrails; the other projections keep equatorial
    // vectors.
    if (Sky->View.Projection == 1) {
        int16_t rotated[3];
        Q15RotateVector(point, L.store.m, rotated);
        std::memcpy(point, rotated, sizeof point);
    }
    auto* points = static_cast<int16_t*>(t.Block.Data);
    // A full trail drops its oldest point by moving the rest down one place: with capacity 2066,
    // 2065 points move and the new one goes in at 2065.
    if (t.Count >= capacity) {
        std::memmove(points, points + 3, static_cast<size_t>(capacity - 1) * 6);
        t.Count = static_cast<int16_t>(capacity - 1);
    }
    std::memcpy(points + 3 * t.Count, point, sizeof point);
    ++t.Count;
}

// 7: the screen place; false when the body is skipped.
bool Place(int index, const ServerResult& r, FixAngle viewLatitude, int32_t* px, int32_t* py) {
    const SkyState& sky = *Sky;
    const double ra = r.rightAscension, dec = r.declination;
    const double cx = RasterContext.CentreX, cy = RasterContext.CentreY, zoom = sky.ZoomRadius;
    // The locked object is put exactly on the centre, with no rounding and without the visibility
    // tests below.
    if (sky.LockedObjectNumber == index && (sky.LockedObjectType == 0 || sky.LockedObjectType == 4)) {
        *px = RasterContext.CentreX;
        *py = RasterContext.CentreY;
        return true;
    }
    switch (sky.View.Projection) {
        case 1:
        case 2: {
            Matrix3 planet;
            std::memcpy(planet.m, sky.PlanetMatrix, sizeof planet.m);
            // The unit vector towards the body, turned into the view: z is 1 at the centre of the
            // view, 0 at 90 degrees from it and negative behind.
            const Vector3 p = MatVec(planet, {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)});
            const bool closeOrbit = IsCloseOrbitPlanet(index);
            if (std::fabs(p.z - 1) < 1e-5 && closeOrbit) return false;
            // A close-orbit planet can fill the view with its centre behind the viewer. It is kept
            // when its angular radius reaches the edge of the field: with radius 70, separation
            // 100 and half field 40 degrees, 70 is at least 100 - 40, so it stays.
            if (p.z < 0) {
                if (!closeOrbit) return false;
                const double centre[3] = {1, sky.CentreRA, sky.CentreDec}, body[3] = {1, ra, dec};
                double a[3], b[3];
                sfp(centre, a);
                sfp(body, b);
                if (!(r.angularDiameter / 2 >= VectorsAngle(0, a, b) - sky.FieldOfViewY / 2)) return false;
            }
            *px = SaturateToInt32(cx - zoom * p.x);
            *py = SaturateToInt32(cy - zoom * p.y);
            // Bodies far off the screen are dropped here and get no place in the screen table; the
            // close-orbit planet is exempt since its centre may lie far out while its disk is in
            // sight.
            if (!closeOrbit && !(*px > -5000 && *px < 5000 && *py > -5000 && *py < 5000)) return false;
            return true;
        }
        case 3: {
            double a = ra;
            // Takes the short way round the circle: with the centre at 0.1 and the body at 6.2 the
            // difference is -6.1, so the body becomes about -0.083 and is placed 0.183 from the
            // centre.
            if (sky.CentreRA - a < -kPi) a -= kTwoPi;
            if (sky.CentreRA - a > kPi) a += kTwoPi;
            *py = SaturateToInt32(cy + (sky.CentreDec - dec) / kHalfPi * zoom);
            *px = SaturateToInt32(cx + (sky.CentreRA - a) / kHalfPi * zoom);
            return true;
        }
        case 4: {
            const double d = ra - sky.CentreRA, degrees = dec * 57.29577951308238;
            double radius;
            // The sign of the view latitude picks the pole, and bodies in the other hemisphere are
            // skipped. Declination 60 gives radius 1/3 in the north; -60 gives -1/3 in the south,
            // where the sign of x is turned to match.
            if (viewLatitude >= 0) {
                if (dec < 0) return false;
                radius = (90 - degrees) / 90;
                *px = SaturateToInt32(cx - std::trunc(std::sin(d) * zoom * radius));
            } else {
                if (dec >= 0) return false;
                radius = -(degrees + 90) / 90;
                *px = SaturateToInt32(cx + std::trunc(std::sin(d) * zoom * radius));
            }
            *py = SaturateToInt32(PoleScreenY + std::trunc(std::cos(d) * zoom * radius));
            return true;
        }
        default: return false;
    }
}

void Eclipse(int index, PlanetDiskParams* params, EclipseShadow* shadow) {
    const ServerSettings& s = Sky->Server;
    const SkyViewPart& v = Sky->View;
    const bool onBody = s.CentreType == 0 || s.CentreType == 1;
    const ServerResult &earth = PlanetsCoords[kEarthIndex], &moon = PlanetsCoords[kMoonIndex];
    double caster[3], target[3], frame[9];
    BodyNumber casterBody, targetBody;
    // The shadow is worked out only if the observer is on the casting body or that body's image is
    // switched on. Body numbers count from 1, so 3 and 10 go with the Earth and Moon records.
    if (index == kMoonIndex && ((onBody && s.CentreObject == 3) || v.BodyImageLevel[kEarthIndex])) {
        casterBody = 3, targetBody = 10;
        std::memcpy(caster, earth.ownPosition, sizeof caster);
        std::memcpy(target, moon.heliocentricPosition, sizeof target);
        std::memcpy(frame, moon.bodyFrameMatrix, sizeof frame);
    } else if (index == kEarthIndex && ((onBody && s.CentreObject == 10) || v.BodyImageLevel[kMoonIndex])) {
        casterBody = 10, targetBody = 3;
        std::memcpy(caster, moon.heliocentricPosition, sizeof caster);
        std::memcpy(target, earth.heliocentricPosition, sizeof target);
        std::memcpy(frame, earth.bodyFrameMatrix, sizeof frame);
    } else {
        return;
    }
    ShadowTest out{};
    // With no shadow the parameters stay untouched, so the caller must have set eclipseFlag to 0
    // before.
    if (!is_shadow(1, casterBody, targetBody, caster, target, frame, &out)) return;
    params->eclipseFlag = 255;
    std::memcpy(shadow->axis, out.axis, sizeof shadow->axis);
    std::memcpy(shadow->point, out.axisOffset, sizeof shadow->point);
    shadow->penumbraRadius = out.penumbraRadius;
    shadow->umbraRadius = out.umbraRadius;
}

// 11: the disk of a body.
void Disk(int index, ServerResult& r, int32_t x, int32_t y, int32_t radius) {
    SkyState& sky = *Sky;
    const SkyViewPart& v = sky.View;
    // The orientation is computed even when the flat disk is not drawn, since the record r carries
    // the result on. It must run before the fields below are copied from r.
    const bool closeOrbitView = v.ShowCloseOrbitView && IsCloseOrbitPlanet(index);
    if (closeOrbitView && v.ReferenceFrame == 4)
        ComputeCloseOrbitOrientation(static_cast<int16_t>(index + 1), sky.Server, &r);
    else
        PlanetOrientation(static_cast<int16_t>(index + 1), static_cast<int16_t>(v.CloseOrbitPlanet), v.ReferenceFrame,
                          sky.CentreRA, sky.CentreDec, sky.CentreAzimuth, sky.CentreAltitude, sky.Server, &r);
    PlanetDiskParams p{};
    std::memcpy(p.orientation, r.diskOrientation, sizeof p.orientation);
    std::memcpy(p.sunDirection, r.diskSunDirection, sizeof p.sunDirection);
    p.radius = radius;
    p.x = x;
    p.y = y;
    p.phaseMode = index == kSunIndex ? 0 : v.PhaseMode;
    p.gridMode = index == 11 || index == 12 ? 0 : v.ShowPlanetGrid;
    // The order of these two tests counts: a radius of 5 to 9 lowers a finer grid to mode 1, and a
    // radius under 5 then removes it altogether.
    if (radius < 10 && v.ShowPlanetGrid > 1) p.gridMode = 1;
    if (radius < 5 && v.ShowPlanetGrid != 0) p.gridMode = 0;
    p.plainOnly = v.BodyImageLevel[index] == 2 ? 1 : 0;
    // Index 5 gets its rings whatever the detail setting.
    p.ringsShown = v.BodyDetailAll || index == 5 ? 1 : 0;
    switch (index) {
        // For index 1: 2 with the atmosphere off, 1 with it on but AtmosphereSet off, 0 with both
        // on.
        case 1: p.textureVariant = !v.ShowAtmosphere ? 2 : !v.AtmosphereSet ? 1 : 0; break;
        case 2: p.textureVariant = static_cast<uint8_t>(v.ShowAtmosphere & 0xFF); break;
        case 4:
        case 7: p.textureVariant = !v.AtmosphereSet ? 1 : 0; break;
        default: p.textureVariant = 0; break;
    }
    p.eclipseFlag = 0;
    p.nightIndex = 255;
    EclipseShadow shadow{};
    Eclipse(index, &p, &shadow);
    if (closeOrbitView) return;  // the host draws it in 3D
    DrawPlanetWithRings(RasterContext.MemoryDC, index, &p, &shadow);
}

// 5 to 11: one body, farthest first.
void Handle(LayerState& L, int index, int16_t counter, FixAngle viewLatitude) {
    SkyState& sky = *Sky;
    const SkyViewPart& v = sky.View;
    ServerResult& r = PlanetsCoords[index];
    // Defaults for bodies that end up as a symbol, dot or pixel, so the record does not keep an
    // orientation from an earlier frame. Disk replaces them.
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, east[3] = {1, 0, 0};
    std::memcpy(r.diskOrientation, identity, sizeof identity);
    std::memcpy(r.diskSunDirection, east, sizeof east);
    // Done before Place, so a body outside the view still extends its trail. PrepareTrails has
    // already drawn the older points, so the body lands on top of them.
    if (TrailsValid && L.tracked[index]) AppendTrailPoint(L, index, r);
    int32_t x, y;
    if (!Place(index, r, viewLatitude, &x, &y)) return;
    int32_t radius = 1;
    // Truncated to whole pixels: an angular diameter of 0.01 radians, factor 1 and zoom 2000 give
    // 9.99, so 9. Special objects have no size here and keep 1.
    if (index < kBodies) radius = SaturateToInt32(std::sin(r.angularDiameter / 2) * v.BodySizeFactor[index] * sky.ZoomRadius);
    if (!(v.ShowCloseOrbitView && IsCloseOrbitPlanet(index)) && radius > kMaxFlatRadius) radius = kMaxFlatRadius;
    // Only 1 is raised; 0 stays 0 and leads to the dot or pixel branch below.
    if (radius == 1) radius = 2;
    // Replaces the -2 that marks an unplaced body, which lets QueueLabels find it. The branches
    // below correct the radius to the size of the mark actually drawn.
    ScrPlnCrd[index] = {x, y, radius, counter};
    // A negative diameter asks for a label at the body's centre instead of a picture.
    if (r.angularDiameter < 0) {
        std::memset(CurrentLabel.Text, 0, sizeof CurrentLabel.Text);
        AppendField(CurrentLabel.Text, sizeof CurrentLabel.Text, "Center of", 9);
        if (index < kBodies) {
            char name[16];
            GetPlanetName(static_cast<int16_t>(index), name);
            AppendField(CurrentLabel.Text, sizeof CurrentLabel.Text, name, sizeof name);
        } else {
            SpecialObjectText(index - kBodies, L.kind[index], true, CurrentLabel.Text, sizeof CurrentLabel.Text);
        }
        SetLabel(kBodyStyle, x, y);
        LabelsAdd();
        return;
    }
    const uint8_t colour = index < kPlanetsEnd ? kBodyColour[index] : kSatelliteColour;
    if (index >= kBodies) {
        if (!v.SpecialSlotShown[index - kBodies] || !L.kind[index]) return;
        L.canvas.Symbol(x, y, GlyphGroups[8] + 12 * (L.kind[index] - kAsteroidKind), SpecialColour(L.kind[index]));
        ScrPlnCrd[index].radius = 4;
    } else if (index < kPlanetsEnd && v.BodyImageLevel[index] == 1) {
        L.canvas.Symbol(x, y, GlyphGroups[5] + 12 * index, colour);
        ScrPlnCrd[index].radius = 4;
    } else if (radius != 0) {
        Disk(index, r, x, y, radius);
    } else if (r.magnitude <= 5.0) {
        // Brighter bodies get larger dots: magnitude 5 gives 1, 3.5 gives 2, and 2 or brighter
        // gives the limit of 4.
        const int32_t size = std::min<int32_t>(static_cast<int32_t>(6.0 - r.magnitude), 4);
        if (x >= 4 && x <= L.canvas.width - 4 && y >= 4 && y <= L.canvas.height - 4) {
            L.canvas.Dot(x, y, size, colour);
            ScrPlnCrd[index].radius = size;
        }
    } else if (y > 0 && y < L.canvas.height && x > 0 && x < L.canvas.width) {
        L.canvas.Pixel(x, y, colour, r.magnitude);
        ScrPlnCrd[index].radius = 1;
    }
}

// 13: the name labels, for every index that was placed.
void QueueLabels(const LayerState& L) {
    const SkyViewPart& v = Sky->View;
    if (!v.PlanetLabelMode && !v.SatelliteLabelMode && !v.SpecialObjectLabels) return;
    for (int i = 0; i < kBodyTableSize; ++i) {
        // A product serves as a logical and: both the body's own switch and the mode of its group
        // must be non-zero.
        const uint32_t on = i < kPlanetsEnd ? v.BodyLabel[i] * v.PlanetLabelMode
                            : i < kBodies  ? v.BodyLabel[i] * v.SatelliteLabelMode
                                           : v.SpecialSlotLabel[i - kBodies] * v.SpecialObjectLabels;
        // A negative radius means the body was not placed. Indices outside this frame's range are
        // not reset in the table, but shown is false for them.
        if (!on || !L.shown[i] || ScrPlnCrd[i].radius < 0) continue;
        const LabelStyle& style = i < kBodies ? kBodyStyle
                                  : L.kind[i] == kAsteroidKind ? kAsteroidStyle
                                  : L.kind[i] == kCometKind    ? kCometStyle
                                                               : kUserObjectStyle;
        int32_t x = ScrPlnCrd[i].x, y = ScrPlnCrd[i].y;
        // The label sits on the diagonal, 5 pixels beyond the edge: radius 4 gives 9 * 0.7071, so
        // 6 pixels right and 6 up.
        const auto d = static_cast<int32_t>((ScrPlnCrd[i].radius + 5) * 0.7071);
        // Computed in 64 bits because Place may return saturated coordinates that would overflow.
        // Without room at the right or top the label stays on the body's own point.
        if (static_cast<int64_t>(x) + d + 30 < L.canvas.width && static_cast<int64_t>(y) - d > 10) x += d, y -= d;
        std::memset(CurrentLabel.Text, 0, sizeof CurrentLabel.Text);
        if (i < kBodies) {
            char name[16];
            GetPlanetName(static_cast<int16_t>(i), name);
            AppendField(CurrentLabel.Text, sizeof CurrentLabel.Text, name, sizeof name);
        } else if (!SpecialObjectText(i - kBodies, L.kind[i], false, CurrentLabel.Text, sizeof CurrentLabel.Text)) {
            continue;
        }
        SetLabel(style, x, y);
        // Overrides what SetLabel has just written, so it must follow it. A body drawn as a symbol
        // keeps the common label colour, others take their own.
        if (i < kPlanetsEnd) CurrentLabel.Colour = v.BodyImageLevel[i] == 1 ? kBodyStyle.colour : kBodyColour[i];
        else if (i < kBodies) CurrentLabel.Colour = kSatelliteColour;
        CurrentLabel.Font = i >= kPlanetsEnd && i < kBodies ? 2 : kBodyStyle.style;
        LabelsAdd();
    }
}

}  // namespace

// Picks a round grid step from a fifth of the distance: 30 gives s = 6, then f = 0.6 and e = 1, so
// the step is 0.5 * 10 = 5.
double EclipticGridStep(double sunDistance) {
    double s = sunDistance / 5;
    // A distance near zero would send the logarithm to minus infinity; taking 1.0 instead gives a
    // step of 0.5.
    if (s < 1e-5) s = 1.0;
    double e = std::trunc(std::log10(s));
    double f = s / std::pow(10.0, e);
    // Truncation goes towards zero, so s above 1 leaves f between 1 and 10. One more power of ten
    // brings f to 1 or below, the range the choice below expects.
    if (f > 1.0) {
        f /= 10;
        e += 1;
    }
    f = f > 0.5 ? 0.5 : f > 0.2 ? 0.2 : 0.1;
    return f * std::pow(10.0, e);
}

void FreeBodyTrails() {
    for (BodyTrail& t : BodyTrails) EmptyTrail(t);
    TrailsValid = 0;
}

// Clearing the pointers as well lets DotBrush make the brushes afresh if drawing goes on.
void FreeBodyBrushes() {
    for (HBRUSH& brush : DotBrushes) {
        if (brush) DeleteObject(brush);
        brush = nullptr;
    }
    for (DimmedEntry& e : DimmedEntries) e = {};
}

void DrawBodies(FixAngle viewLongitude, FixAngle viewLatitude) {
    const SkyViewPart& v = Sky->View;
    SeedDiskNoise(1);  // the same frame gives the same dithered terminators
    LayerState L{};
    L.canvas = {static_cast<int32_t>(RasterContext.Width), static_cast<int32_t>(RasterContext.Height)};
    CurrentLabel.Group = 0;
    DecideShown(L);
    const bool any = v.ShowPlanets || v.ShowSatellites || v.SpecialObjectsPresent;
    // The range spans every group between the first and last one switched on. With planets and
    // special objects on, satellites fall inside it but are marked hidden.
    L.first = v.ShowPlanets ? 0 : v.ShowSatellites ? kPlanetsEnd : kBodies;
    L.last = v.SpecialObjectsPresent ? kBodyTableSize : v.ShowSatellites ? kBodies : kPlanetsEnd;
    if (!any) {
        // Still called with nothing to show, because it frees the trails of bodies that are no
        // longer tracked.
        PrepareTrails(L, viewLongitude, viewLatitude);
        return;
    }
    if (!PrepareTrails(L, viewLongitude, viewLatitude)) return;
    for (int i = L.first; i < L.last; ++i) {
        ScrPlnCrd[i] = {0, 0, -2, 0};
        L.drawn[i] = !L.shown[i];
    }
    // Each pass picks the farthest body left, so nearer ones are painted over it. At equal
    // distances the lower index goes first.
    for (int counter = L.first; counter < L.last; ++counter) {
        int pick = -1;
        double farthest = 0.0;
        for (int i = L.first; i < L.last; ++i)
            if (!L.drawn[i] && PlanetsCoords[i].distance > farthest) {
                farthest = PlanetsCoords[i].distance;
                pick = i;
            }
        // Reached when no undrawn body has a distance above zero; a record with distance 0 is
        // therefore never drawn.
        if (pick < 0) break;
        L.drawn[pick] = true;
        Handle(L, pick, static_cast<int16_t>(counter), viewLatitude);
    }
    double o[3];  // the body table is packed: copied out
    std::memcpy(o, PlanetsCoords[kSunIndex].observerPosition, sizeof o);
    const double step = EclipticGridStep(std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]));
    // Each of the three calls below may end in an error report to the host, so the counter is
    // compared after every one before shared state is used again.
    const uint32_t disposals = DisposalCount;
    DrawEclipticGrid(viewLongitude, viewLatitude, 5, step);
    if (DisposalCount != disposals) return;  // the host disposed the library on an error
    DrawEclipticAxes(viewLongitude, viewLatitude, 20, step);
    if (DisposalCount != disposals) return;
    DrawOrbits(viewLongitude, viewLatitude);
    if (DisposalCount != disposals) return;
    // Ends the locks taken in PrepareTrails, once the last use of the points in this frame is
    // over.
    for (BodyTrail& t : BodyTrails)
        if (t.Block.Handle) LockBlock(&t.Block, 0);
    // Labels come last because they read the screen places and mark sizes that Handle left in
    // ScrPlnCrd.
    QueueLabels(L);
}

}  // namespace sky
