// The marker of the selected object: a glyph above and one below it, drawn on the window over
// the copied raster and erased by copying the raster back.
#include <algorithm>
#include <cstring>

#include "platform/win32/user.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/selection.h"
#include "sky/engine/star_layer.h"
#include "sky/solar/solar_system.h"
#include "sky/solar/user_object.h"

namespace sky {

// Finds where the two glyphs of the selected object belong and draws or removes them directly on
// the window. DrawSelectionMarker takes both anchor points from Place for drawing and erasing
// alike, so an erase has to come before the screen positions or the stored marker position change.
// Bodies and special objects read their place from ScrPlnCrd on each call. Stars, deep-sky objects
// and the remaining asteroids and comets are projected by LocateSelectionMarker while MarkerStale
// is set, and afterwards reuse the position kept in SelectionState.
HDC MarkerDC = nullptr;
RECT LastCopiedRect{0, 0, 0, 0};

namespace {

constexpr int kUpperGlyph = 60, kLowerGlyph = 61;
constexpr uint8_t kMarkerColour = 31;

// xt and yt place the upper glyph, xb and yb the lower one, in raster pixels.
struct Anchors {
    int32_t xt, yt, xb, yb;
};

// Erasing copies the raster back over the marker, inside the raster only.
void RestoreFromRaster(HDC dc, RECT r) {
    // A marker near an edge reaches past the raster. A rectangle wholly outside comes out of the
    // clipping empty or inverted, and the copy is then skipped.
    r = {std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0),
         std::min<LONG>(r.right, static_cast<LONG>(RasterContext.Width)),
         std::min<LONG>(r.bottom, static_cast<LONG>(RasterContext.Height))};
    if (r.right > r.left && r.bottom > r.top) CopyRasterToDC(dc, r);
}

// CentreObject counts from 1, with 0 for none, while index counts from 0: index 2 is the centre
// when CentreObject is 3.
bool OnCentreBody(int32_t index) {
    const ServerSettings& s = Sky->Server;
    return (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0 && s.CentreObject == index + 1;
}

// A body or special-object slot from the frame's screen positions.
bool FromScreenPosition(int32_t index, Anchors* a) {
    const ScreenCoordRecord& p = ScrPlnCrd[index];
    const int32_t w = static_cast<int32_t>(RasterContext.Width), h = static_cast<int32_t>(RasterContext.Height);
    // The lower edge of the disc is tested, not its centre: y -5 with radius 20 gives 15 and
    // passes, with anchors at y -33 and 23. A position exactly on the border fails.
    if (!(0 < p.x && p.x < w && 0 < p.y + p.radius && p.y + p.radius < h)) return false;
    *a = {p.x, p.y - p.radius - 8, p.x, p.y + p.radius + 8};
    return true;
}

bool FromMarker(int32_t dy, Anchors* a) {
    *a = {SelectionState.MarkerX, SelectionState.MarkerY - dy, SelectionState.MarkerX, SelectionState.MarkerY + dy};
    return SelectionState.MarkerInside != 0;
}

bool MinorBody(SelectionKind kind, Anchors* a) {
    const ServerSettings& s = Sky->Server;
    if (s.CentreType == (kind == 5 ? 2 : 3) && s.CentreObject == IdentifiedNumber + 1) return false;
    uint16_t slot = 0;
    // An object in a special slot already has a screen position, stored after the 46 bodies in
    // ScrPlnCrd, so the candidate list is not searched.
    if (FindSpecialObject(kind, SelectionState.Number, &slot) && slot < kSpecialSlots)
        return FromScreenPosition(46 + slot, a);
    MinorBodyCatalogue& c = kind == 5 ? AsteroidCatalogue : CometCatalogue;
    const uint16_t shown = kind == 5 ? Sky->View.ShowAsteroids : Sky->View.ShowComets;
    if (!shown || c.candidateCount <= 0 || !c.candidateBlock.Handle) return false;
    if (SelectionState.MarkerStale) {
        LockBlock(&c.candidateBlock, 1);
        const auto* entries = static_cast<const MinorBodyScreenPlace*>(c.candidateBlock.Data);
        // Bounding the count by the block's size keeps the scan inside the memory the block holds.
        const auto count = std::min<uint32_t>(static_cast<uint32_t>(c.candidateCount),
                                              c.candidateBlock.Size / sizeof(MinorBodyScreenPlace));
        const MinorBodyScreenPlace* found = nullptr;
        for (uint32_t i = 0; entries && i < count && !found; ++i)
            if (entries[i].number == SelectionState.Number) found = &entries[i];
        // The entry is copied while the block is locked, because the projection below runs after
        // the lock is dropped.
        MinorBodyScreenPlace place{};
        if (found) place = *found;
        LockBlock(&c.candidateBlock, 0);
        // MarkerStale stays set here, so the next call searches again.
        if (!found) {
            SelectionState.MarkerInside = 0;
            return false;
        }
        // The two angles become a Q15 direction. Each product of two Q15 values is shifted back by
        // 15, so 32767 times 32767 gives 32766.
        const int16_t cd = FixCos(place.dec);
        const int16_t v[3] = {static_cast<int16_t>(cd * FixCos(place.ra) >> 15),
                              static_cast<int16_t>(cd * FixSin(place.ra) >> 15), FixSin(place.dec)};
        SelectionState.MarkerInside = LocateSelectionMarker(v, v, 0);
        SelectionState.MarkerStale = 0;
    }
    return FromMarker(7, a);
}

bool UserObject(Anchors* a) {
    const ServerSettings& s = Sky->Server;
    if (!Sky->View.IntegrationRunning || (s.CentreType == 4 && s.CentreObject == IdentifiedNumber + 1)) return false;
    if (!CurrentUserObject.Handle) return false;
    LockBlock(&CurrentUserObject, 1);
    if (!CurrentUserObject.Data || CurrentUserObject.Size < sizeof(UserObjectRecord)) return false;
    UserObjectRecord record;
    std::memcpy(&record, CurrentUserObject.Data, sizeof record);
    const int32_t number = record.Number;
    uint16_t slot = 0;
    // The record's number counts from 1, the slot search from 0.
    if (!FindSpecialObject(7, number - 1, &slot) || slot >= kSpecialSlots) return false;
    const ScreenCoordRecord& p = ScrPlnCrd[46 + slot];
    const int32_t w = static_cast<int32_t>(RasterContext.Width), h = static_cast<int32_t>(RasterContext.Height);
    // Unlike FromScreenPosition, this leaves the radius out: the centre itself must be on the
    // raster, and the glyphs sit 8 pixels from it.
    if (!(0 < p.x && p.x < w && 0 < p.y && p.y < h)) return false;
    *a = {p.x, p.y - 8, p.x, p.y + 8};
    return true;
}

// Where the marker goes, and whether it lies on the raster.
bool Place(Anchors* a) {
    const SelectionKind kind = SelectionState.Kind;
    switch (kind) {
        case 1: {
            const int32_t n = SelectionState.Number;
            // This check has to precede the indexing of BodyImageLevel, here and in
            // DrawSelectionMarker, which relies on it.
            if (n < 0 || n >= 46) return false;
            // Cleared first, so that a hidden body or the centre body leaves 0 behind.
            SelectionState.MarkerInside = 0;
            if (!Sky->View.ShowPlanets || !Sky->View.BodyImageLevel[n] || OnCentreBody(n)) return false;
            SelectionState.MarkerInside = FromScreenPosition(n, a);
            return SelectionState.MarkerInside != 0;
        }
        case 2:
            if (SelectionState.MarkerStale) {
                SelectionState.MarkerInside =
                    LocateSelectionMarker(SelectedStar.Direction, SelectedStar.Motion, SelectedStar.Parallax);
                SelectionState.MarkerStale = 0;
            }
            return FromMarker(10, a);
        case 3:
            if (SelectionState.MarkerStale) {
                SelectionState.MarkerInside =
                    LocateSelectionMarker(SelectedDeepSky.Direction, SelectedDeepSky.Direction, 0);
                SelectionState.MarkerStale = 0;
            }
            return FromMarker(9, a);
        case 5:
        case 6: return MinorBody(kind, a);
        case 7: return UserObject(a);
        default: return false;
    }
}

}  // namespace

int32_t LocateSelectionMarker(const int16_t vector[3], const int16_t motion[3], int16_t parallax) {
    const auto ra = static_cast<FixAngle>(Sky->CentreRA * 1877410.807305);
    const auto dec = static_cast<FixAngle>(Sky->CentreDec * 1877410.807305);
    // The margin applies above and below only: with a height of 600, y from -30 to 630 passes,
    // while x must lie within 0 and the width.
    int32_t margin = 30;
    if (SelectionState.Kind == 1 && SelectionState.Number >= 0 && SelectionState.Number < 66)
        margin = ScrPlnCrd[SelectionState.Number].radius;
    ScreenPoint p{};
    ProjectToScreen(ra, dec, SelectionState.Kind, {vector[0], vector[1], vector[2]}, {motion[0], motion[1], motion[2]},
                    parallax, 0, &p);
    // The position is stored even when it is outside, so only the returned flag tells whether it
    // can be used.
    SelectionState.MarkerX = p.x;
    SelectionState.MarkerY = p.y;
    const auto w = static_cast<int32_t>(RasterContext.Width), h = static_cast<int32_t>(RasterContext.Height);
    return -margin <= p.y && p.y <= h + margin && 0 <= p.x && p.x <= w ? 1 : 0;
}

void DrawSelectionMarker(int32_t draw) {
    if (!Sky) return;
    // Erasing skips this test, so a marker can still be removed after the selection has become
    // inactive.
    if (draw && !SelectionState.Active) return;
    Anchors a{};
    if (!Place(&a)) return;
    HDC dc = MarkerDC ? MarkerDC : RasterContext.DeviceContext;
    const bool borrowed = !dc;
    if (borrowed) dc = GetDC(RasterContext.Window);
    if (!dc) return;
    if (draw) {
        Glyph upper, lower;
        // Both glyphs must be found before either is plotted, so half a marker is not drawn.
        if (GlyphSetEntry(kLowerGlyph, &lower) && GlyphSetEntry(kUpperGlyph, &upper)) {
            const RECT& c = LastCopiedRect;
            PlotGlyph(dc, c.left, c.top, c.right, c.bottom, a.xb, a.yb, lower, kMarkerColour);
            PlotGlyph(dc, c.left, c.top, c.right, c.bottom, a.xt, a.yt, upper, kMarkerColour);
        }
    } else if (SelectionState.Kind == 1 && Sky->View.BodyImageLevel[SelectionState.Number] > 1) {
        RestoreFromRaster(dc, {a.xt - 3, a.yt - 3, a.xt + 5, a.yt + 5});
        RestoreFromRaster(dc, {a.xb - 3, a.yb - 3, a.xb + 5, a.yb + 5});
    } else {
        // One strip covers both glyphs: a star's lower anchor is 20 below the upper one, so its
        // glyph's square ends at 25, within the 37 copied.
        RestoreFromRaster(dc, {a.xt - 3, a.yt - 3, a.xt + 5, a.yt + 37});
    }
    if (borrowed) ReleaseDC(RasterContext.Window, dc);
}

void SelectionAfterFrame() {
    // The flag stays set for as long as SelectionFollowCheck returns nonzero.
    if (SelectionState.Kind > 0 && SelectionState.CentringPending)
        SelectionState.CentringPending = SelectionFollowCheck();
    const ServerSettings& s = Sky->Server;
    // Number counts from 0 and CentreObject from 1. Clearing Active stops further drawing but
    // keeps the selection itself.
    if (SelectionState.Kind == KindOfCentreType(s.CentreType) && SelectionState.Number + 1 == s.CentreObject)
        SelectionState.Active = 0;
}

}  // namespace sky
