// The asteroid and comet layers: candidates filtered from the sphere files when positions
// change, one pixel and a label per candidate every frame.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ephemeris/EPHEM32.h"
#include "sky/engine/projection.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/star_layer.h"
#include "sky/solar/solar_system.h"

namespace sky {

// Draws the asteroids (kind 0) and comets (kind 1) in two stages that share a MinorBodyCatalogue
// per kind. Rebuild filters the sphere records, has the screen server compute a size and direction
// for those that pass, and stores them as candidates. Draw then projects the candidates for the
// current view, records where they landed in the position block and adds labels from the name
// block. DrawMinorBodies decides whether the first stage is needed, and a failure there goes to
// Fail, which switches the layer off. Blocks are locked only while in use. This block holds the
// index that ties together the several records of one comet.
MemBlock CometNameIndexBlock;

namespace {

constexpr Fract kFractOne = 0x3FFFFFFF;
constexpr Fixed kNearEarthQ = 0x11998;  // 1.0999755859375 au
// In 16.16 fixed point these are 10 and 10000; a limit set at or beyond them counts as no limit in
// CometPasses.
constexpr Fixed kInverseLowFloor = 0xA0000, kInverseHighCeiling = 0x27100000;
// This group number is tested against the switch after the ten numbered groups.
constexpr uint8_t kNoGroup = 0xFF;
constexpr int kGroups = 10, kCometKinds = 3;
constexpr uint32_t kCandidateBytes = 14, kPositionBytes = 8, kSphereBytes = 60, kIndexRecordBytes = 34;
constexpr int kLabelSpacing = 5;
// The screen server gives comet places in 1/32767 degree (radians x 1877410.807), the layer
// reads 1/32768 degree.
constexpr double kCometToFixAngle = 32768.0 / 32767.0;
const SwapTemplate kCometNameIndexTemplate[] = {2, 30, 1, 4, 2};

// serverKind goes to the screen server and specialKind to HasSpecialObject. SetStyle puts style
// into CurrentLabel.Font and font into CurrentLabel.Class.
struct LayerKind {
    int16_t serverKind, specialKind;
    uint8_t colour;
    uint8_t style, labelColour, font, group;
};
constexpr LayerKind kKinds[2] = {{2, kAsteroidKind, 24, 2, 28, 8, 5}, {3, kCometKind, 108, 2, 192, 8, 5}};
constexpr uint8_t kMarkedStyle = 1;
constexpr int kSpecialGlyphs = 56;  // the asteroid's symbol, then the comet's

#pragma pack(push, 1)
// index is the record's id, not its place in the sphere file; ra and dec are in 1/32768 degree for
// both kinds.
struct Candidate {
    int16_t index;
    int32_t size, ra, dec;
};
// One entry per object that reached the screen, packed from the start of the block; drawnCount
// tells how many are valid.
struct Position {
    int16_t index, x, y, size;
};
// first and last are record numbers in the sphere file, counted from 1, both included.
struct CometNameIndexRecord {
    char name[30];
    uint16_t first, last;
};
#pragma pack(pop)
static_assert(sizeof(Candidate) == kCandidateBytes && sizeof(Position) == kPositionBytes);
static_assert(sizeof(CometNameIndexRecord) == kIndexRecordBytes);

MinorBodyCatalogue& CatalogueOf(int16_t kind) { return kind == 0 ? AsteroidCatalogue : CometCatalogue; }
uint32_t ObjectCount(int16_t kind) { return kind == 0 ? AsteroidCount : CometCount; }

// The bytes per name in the name block. For comets it depends on the label mode, and 0 for an
// unknown mode makes Draw go without labels.
uint32_t NameWidth(int16_t kind) {
    if (kind == 0) return 16;
    switch (Sky->View.CometLabels) {
        case 1: return 30;
        case 2: return 50;
        case 3: return 16;
        default: return 0;
    }
}

// For an ellipse this is a(1 - e): an axis of 2 au and e = 0.5 give about 1 au. From e = 1 on, the
// axis field itself is taken as the perihelion distance.
Fixed PerihelionDistance(const ScreenElements& r) { return r.e < kFractOne ? FractMul(r.axis, kFractOne - r.e) : r.axis; }

bool AsteroidPasses(const ScreenElements& r) {
    const SkyViewPart& v = Sky->View;
    // A near-Earth orbit only bypasses the group switches; the range and eccentricity limits below
    // still apply. An axis of 1.5 au with e = 0.3 gives 1.05 au and qualifies.
    const bool nearEarth = v.AsteroidNearAlwaysShown && FractMul(r.axis, kFractOne - r.e) < kNearEarthQ;
    if (!nearEarth) {
        const uint8_t group = static_cast<uint8_t>(r.skyUse & 0xFF);
        // Groups beyond the ten named ones fail rather than read past the switches.
        if (group == kNoGroup ? !v.AsteroidGroupShown[kGroups] : group >= kGroups || !v.AsteroidGroupShown[group])
            return false;
    }
    return v.AsteroidRangeLow <= r.unused && r.unused <= v.AsteroidRangeHigh && v.AsteroidEccLow <= r.e &&
           r.e <= v.AsteroidEccHigh;
}

// The apparition of a several-apparition comet nearest the date (ties: the earlier), in place
// of `r`; the records it spans are skipped. Index records reversed or outside the sphere file
// are ignored.
void NearestApparition(const ScreenElements* sphere, uint32_t count, ScreenElements* r, uint32_t* i) {
    if (!CometNameIndexBlock.Data) return;
    const auto* index = static_cast<const CometNameIndexRecord*>(CometNameIndexBlock.Data);
    const uint32_t records = CometNameIndexBlock.Size / kIndexRecordBytes;
    const double now = Sky->Server.JDDay + Sky->Server.JDFraction;
    for (uint32_t k = 0; k < records; ++k) {
        const uint32_t first = index[k].first, last = index[k].last;
        // Only the record that starts a run matches, since first counts from 1 and *i from 0. The
        // bounds on last keep the search below inside the sphere block.
        if (first == 0 || first - 1 != *i || last < first || last > count) continue;
        uint32_t best = first - 1;
        double nearest = std::fabs(now - (sphere[best].epochDay + sphere[best].epochFraction));
        // With first = 5 and last = 8 the records 4 to 7 are compared. *i then moves from 4 to 7,
        // and the caller's ++i goes on at 8.
        for (uint32_t j = first; j < last; ++j) {
            const double d = std::fabs(now - (sphere[j].epochDay + sphere[j].epochFraction));
            if (d < nearest) nearest = d, best = j;
        }
        *r = sphere[best];
        *i += last - first;
    }
}

bool CometPasses(const ScreenElements& r) {
    const SkyViewPart& v = Sky->View;
    const uint8_t kind = static_cast<uint8_t>(r.skyUse & 0xFF);
    if (kind >= kCometKinds || !v.CometKindShown[kind]) return false;
    const Fixed q = PerihelionDistance(r);
    if (q < v.CometRangeLow || q > v.CometRangeHigh) return false;
    // The limits on motion apply to comet kind 0 alone.
    if (kind != 0) return true;
    // A low setting of 10 or less becomes 0 and a high one of 10000 or more becomes the largest
    // Fixed, which opens that end of the range.
    const Fixed low = v.CometInverseLow > kInverseLowFloor ? v.CometInverseLow : 0;
    const Fixed high = v.CometInverseHigh < kInverseHighCeiling ? v.CometInverseHigh : 0x7FFFFFFF;
    return low <= r.motion && r.motion <= high;
}

}  // namespace

bool LoadCometNameIndex() {
    MemBlock& b = CometNameIndexBlock;
    // An index already in memory is only locked again. If its handle no longer yields data, the
    // block is freed and the file read anew.
    if (b.Handle && (b.Data || (LockBlock(&b, 1) == 1 && b.Data))) return true;
    if (b.Handle) FreeBlock(&b);
    const uint32_t bytes = LoadWholeFile("INDEX\\FCOMNAM.IDX", &b, 0, 0);
    if (!bytes) return false;
    LockBlock(&b, 1);
    // Swapping happens once per load, because a second pass would turn the bytes back. The size is
    // rounded down to whole records, so a partial one at the end stays untouched.
    SwapRecords(kCometNameIndexTemplate, bytes / kIndexRecordBytes * kIndexRecordBytes, b.Data);
    return true;
}

namespace {

// Clearing the show switch keeps the next frame from repeating the failed load and its error
// report.
void Fail(int16_t kind, MinorBodyCatalogue& c) {
    FreeBlock(&c.sphereBlock);
    FreeBlock(&c.candidateBlock);
    FreeBlock(&c.positionBlock);
    if (kind == 1) FreeBlock(&CometNameIndexBlock);
    ReportSkyError(1005, 2);
    (kind == 0 ? Sky->View.ShowAsteroids : Sky->View.ShowComets) = 0;
}

bool Rebuild(int16_t kind, MinorBodyCatalogue& c) {
    if (!LoadMinorBodySphereFile(kind, &c)) return false;
    calc_asteroids_global_data(kKinds[kind].serverKind, Sky->Server);
    LockBlock(&c.sphereBlock, 1);
    if (kind == 1 && !LoadCometNameIndex()) return false;
    // The smaller count wins, so a sphere file shorter than the catalogue is not read past its
    // end.
    const uint32_t count = std::min<uint32_t>(ObjectCount(kind), c.sphereBlock.Size / kSphereBytes);
    // Sized for the case that all records pass; the minimum of one avoids a request for zero bytes
    // when there are none.
    if (!AllocBlock(&c.candidateBlock, 2, std::max<uint32_t>(count, 1) * kCandidateBytes, 1)) return false;
    c.candidateCount = 0;
    const auto* sphere = static_cast<const ScreenElements*>(c.sphereBlock.Data);
    auto* out = static_cast<Candidate*>(c.candidateBlock.Data);
    const ServerSettings& s = Sky->Server;
    const SkyViewPart& v = Sky->View;
    const int16_t centreType = kind == 0 ? 2 : 3;
    const uint16_t keep = kind == 0 ? v.KeepAsteroidTracks : v.KeepCometTracks;
    for (uint32_t i = 0; i < count; ++i) {
        // A copy, because NearestApparition may replace it with another record while the sphere
        // block must stay as loaded.
        ScreenElements r = sphere[i];
        if (r.id < 0) continue;
        // CentreObject counts from 1 and id from 0. The body the observer is centred on is left
        // out.
        if (s.CentreType == centreType && r.id + 1 == s.CentreObject) continue;
        if (kind == 0 ? !AsteroidPasses(r) : false) continue;
        if (kind == 1) {
            // Testing the kind switch first spares hidden comets the index search. CometPasses
            // repeats it, since the record may have been exchanged in between.
            const uint8_t comet = static_cast<uint8_t>(r.skyUse & 0xFF);
            if (comet >= kCometKinds || !v.CometKindShown[comet]) continue;
        }
        if (v.SpecialObjectsPresent && keep && HasSpecialObject(kKinds[kind].specialKind, r.id)) continue;
        if (kind == 1) {
            if ((r.skyUse & 0xFF) == 0) NearestApparition(sphere, count, &r, &i);
            // Must follow NearestApparition, so that the distance limits are applied to the
            // apparition that will be drawn.
            if (!CometPasses(r)) continue;
        }
        MinorBodyScreenPlace place{};
        asteroids_server_screen(s.JDDay, s.JDFraction, kKinds[kind].serverKind, r, &place);
        Candidate& cand = out[c.candidateCount++];
        cand.index = r.id;
        cand.size = place.diameter;
        // A place of 90 degrees arrives as 90 x 32767 = 2949030 and becomes about 2949120, which
        // is 90 x 32768.
        cand.ra = kind == 0 ? place.ra : static_cast<int32_t>(place.ra * kCometToFixAngle);
        cand.dec = kind == 0 ? place.dec : static_cast<int32_t>(place.dec * kCometToFixAngle);
    }
    // The index stays loaded but unlocked, and the next rebuild locks it again through
    // LoadCometNameIndex.
    if (kind == 1) LockBlock(&CometNameIndexBlock, 0);
    LockBlock(&c.sphereBlock, 0);
    LockBlock(&c.candidateBlock, 0);
    // Room for one position per candidate is enough, as Draw writes at most one for each. With no
    // candidates nothing is allocated and Draw's loop does not run.
    if (c.candidateCount && !AllocBlock(&c.positionBlock, 2, c.candidateCount * kPositionBytes, 0)) return false;
    return true;
}

// Turns a candidate's direction into a pixel. False means it is not to be drawn, and then x and y
// may be unset or outside the picture.
bool Place(const Candidate& cand, FixAngle viewLongitude, FixAngle viewLatitude, int32_t* x, int32_t* y) {
    const int16_t cd = FixCos(cand.dec);
    // The product of two Q15 numbers has 30 fraction bits; the shift by 15 brings it back to Q15.
    Q15Vector d{static_cast<Q15>(cd * FixCos(cand.ra) >> 15), static_cast<Q15>(cd * FixSin(cand.ra) >> 15),
                FixSin(cand.dec)};
    const int32_t w = static_cast<int32_t>(RasterContext.Width), h = static_cast<int32_t>(RasterContext.Height);
    if (ZoomFactor >= 50) {
        ScreenPoint p{};
        if (!ProjectToScreen(CentreRAFix, CentreDecFix, 5, d, d, 0, 1, &p)) return false;
        *x = p.x, *y = p.y;
        return true;
    }
    const int16_t scale = Sky->ScreenScale;
    const uint8_t shift = static_cast<uint8_t>(Sky->ScreenScaleShift);
    const int16_t in[3] = {d.x, d.y, d.z};
    int16_t r[3];
    switch (Sky->View.Projection) {
        case 1:
        case 2:
            Q15RotateVector(in, Sky->HorizonMatrixQ15, r);
            // A negative third component lies behind the view plane and would otherwise be
            // mirrored onto the picture.
            if (r[2] < 0) return false;
            *y = ScaleToScreen(RasterContext.CentreY, static_cast<int16_t>(-r[1]), scale, shift);
            // Both comparisons are strict, so row 0 is refused as well as row h.
            if (!(0 < *y && *y < h)) return false;
            *x = ScaleToScreen(RasterContext.CentreX, static_cast<int16_t>(-r[0]), scale, shift);
            return 0 < *x && *x < w;
        case 3:
        case 4: {
            Q15RotateVector(in, Sky->ProjectionMatrixQ15, r);
            FixAngle lon, lat;
            VectorToAnglesQ15({r[0], r[1], r[2]}, &lon, &lat);
            if (Sky->View.Projection == 3) {
                *y = ((viewLatitude - lat) / 90 * scale >> shift) + RasterContext.CentreY;
                if (!(0 < *y && *y < h)) return false;
                FixAngle dl = viewLongitude - lon;
                // Brings the difference into -180 to 180 degrees (0x5A0000 is 180), so objects
                // across the zero meridian stay near. A view at 350 and an object at 10 degrees
                // give 340, which becomes -20.
                if (dl < -0x5A0000) dl += 0xB40000;
                else if (dl > 0x5A0000) dl -= 0xB40000;
                *x = (scale * (dl / 90) >> shift) + RasterContext.CentreX;
                return 0 < *x && *x < w;
            }
            const FixAngle dl = lon - viewLongitude;
            int32_t radius;
            // The sign of the view latitude picks the pole at the centre, and objects of the other
            // hemisphere are refused. Latitude 0 counts as north.
            if (viewLatitude >= 0) {
                if (lat < 0) return false;
                // 0x2D0000 is 90 degrees, so the radius is 0 at the pole, 16384 at latitude 45 and
                // 32768 at the equator.
                radius = (0x2D0000 - lat) / 90;
                *x = RasterContext.CentreX - ((FixSin(dl) * radius >> 15) * scale >> shift);
            } else {
                if (lat >= 0) return false;
                // The radius is negative here, -16384 at latitude -45. With the plus sign in x,
                // the horizontal direction matches the northern chart and only the vertical one is
                // reversed.
                radius = -((lat + 0x2D0000) / 90);
                *x = RasterContext.CentreX + ((FixSin(dl) * radius >> 15) * scale >> shift);
            }
            if (!(0 < *x && *x < w)) return false;
            *y = PoleScreenY + ((FixCos(dl) * radius >> 15) * scale >> shift);
            return 0 < *y && *y < h;
        }
        default: return false;
    }
}

void SetStyle(const LayerKind& k) {
    CurrentLabel.Group = k.group;
    CurrentLabel.Class = k.font;
    CurrentLabel.Font = k.style;
    CurrentLabel.Colour = k.labelColour;
    CurrentLabel.Rich = 0;
}

void Draw(int16_t kind, MinorBodyCatalogue& c, FixAngle viewLongitude, FixAngle viewLatitude) {
    const LayerKind& k = kKinds[kind];
    const SkyViewPart& v = Sky->View;
    const uint32_t count = ObjectCount(kind);
    bool labels = (kind == 0 ? v.AsteroidLabels : v.CometLabels) != 0 && LoadMinorBodyIndexFile(kind, &c);
    const uint32_t width = NameWidth(kind);
    if (labels) {
        SetStyle(k);
        LockBlock(&c.nameBlock, 1);
        labels = c.nameBlock.Data != nullptr && width > 0;
    }
    MemBlock marks{};
    SpecialObjectSlot* slots = SpecialObjectSlots();
    // An empty first slot is taken to mean that there are no special objects to mark.
    if (labels && v.SpecialObjectLabels && slots && slots[0].Order != 0) {
        // One byte per object number. If it cannot be had, the error is reported and labels go on
        // in the normal style.
        if (!AllocBlock(&marks, 2, std::max<uint32_t>(count, 1), 1) || !marks.Data) {
            FreeBlock(&marks);
            ReportSkyError(1005, 1);
        } else {
            // Slot kinds 5 and 6 correspond to layer kinds 0 and 1. Numbers outside the catalogue
            // are passed over, as they would index beyond the marks.
            for (int s = 0; s < kSpecialSlots; ++s)
                if (slots[s].Order && slots[s].Kind - 5 == kind && slots[s].ObjectNumber >= 0 &&
                    static_cast<uint32_t>(slots[s].ObjectNumber) < count)
                    static_cast<uint8_t*>(marks.Data)[slots[s].ObjectNumber] = 1;
        }
    }
    c.drawnCount = 0;
    LockBlock(&c.candidateBlock, 1);
    LockBlock(&c.positionBlock, 1);
    const auto* candidates = static_cast<const Candidate*>(c.candidateBlock.Data);
    auto* positions = static_cast<Position*>(c.positionBlock.Data);
    const uint16_t keep = kind == 0 ? v.KeepAsteroidTracks : v.KeepCometTracks;
    const int32_t sizeFactor = v.BodySizeFactor[12] * (Sky->ZoomRadius >> 1);
    const RECT clip{0, 0, static_cast<LONG>(RasterContext.Width), static_cast<LONG>(RasterContext.Height) - 1};
    for (int32_t n = 0; candidates && positions && n < c.candidateCount; ++n) {
        const Candidate& cand = candidates[n];
        // Rebuild makes the same test, but special objects can change while the candidates are
        // kept.
        if (v.SpecialObjectsPresent && keep && HasSpecialObject(k.specialKind, cand.index)) continue;
        int32_t x, y;
        if (!Place(cand, viewLongitude, viewLatitude, &x, &y)) continue;
        positions[c.drawnCount] = {cand.index, static_cast<int16_t>(x), static_cast<int16_t>(y),
                                   static_cast<int16_t>(FractMul(cand.size, sizeFactor))};
        if (PrintingActive) {
            // On paper the object is its kind's symbol in the job's ink.
            Glyph g;
            if (RasterContext.PrinterDC && GlyphSetEntry(kSpecialGlyphs + kind, &g))
                DrawVectorSymbol(RasterContext.PrinterDC, &clip, x, y, g, PrintGrey, 1.0, 0);
        } else {
            PutPixel(x, y, RasterContext.ColourMap[k.colour]);
        }
        // Taken before the count goes up. For the first object CurrentLabel may still hold a place
        // from elsewhere, so the spacing test must not use it.
        const bool first = c.drawnCount == 0;
        ++c.drawnCount;
        // From here on only the label is at stake; the object is already drawn and counted.
        if (!labels || cand.index < 0 || static_cast<uint32_t>(cand.index) >= count) continue;
        // Name files shorter than the catalogue leave the objects past their end unlabelled.
        if ((static_cast<uint32_t>(cand.index) + 1) * width > c.nameBlock.Size) continue;
        if (marks.Data) {
            if (static_cast<const uint8_t*>(marks.Data)[cand.index]) {
                CurrentLabel.Font = kMarkedStyle;
                // Group 0 also serves as the sign that the last style set was the marked one, so
                // the layer's own group must not be 0.
                CurrentLabel.Group = 0;
            } else if (CurrentLabel.Group == 0) {
                CurrentLabel.Group = k.group;
                CurrentLabel.Font = k.style;
            }
        }
        // Compares with the last label's place, which is stored 2 pixels to the right. After a
        // label for x = 100 an object from x = 98 to 106 gets none if its y differs by less than
        // 5.
        if (!first && std::abs(CurrentLabel.X - x) < kLabelSpacing && std::abs(CurrentLabel.Y - y) < kLabelSpacing)
            continue;
        CurrentLabel.X = static_cast<int16_t>(x + 2);
        if (CurrentLabel.X > static_cast<int32_t>(RasterContext.Width)) continue;
        CurrentLabel.Y = static_cast<int16_t>(y);
        // One byte more than the name is cleared, because a name filling its whole field carries
        // no terminator.
        std::memset(CurrentLabel.Text, 0, std::min<size_t>(width + 1, sizeof CurrentLabel.Text));
        std::memcpy(CurrentLabel.Text, static_cast<const char*>(c.nameBlock.Data) + width * cand.index, width);
        ConvertCatalogText(CurrentLabel.Text, static_cast<int16_t>(strnlen(CurrentLabel.Text, width)));
        // Once a label is refused, the rest of the objects are drawn without. The name block is
        // unlocked here because the unlock at the end depends on labels.
        if (!LabelsAdd()) {
            labels = false;
            LockBlock(&c.nameBlock, 0);
        }
    }
    FreeBlock(&marks);
    LockBlock(&c.candidateBlock, 0);
    LockBlock(&c.positionBlock, 0);
    if (labels) LockBlock(&c.nameBlock, 0);
}

}  // namespace

void DrawMinorBodies(int16_t kind, FixAngle viewLongitude, FixAngle viewLatitude) {
    if (kind != 0 && kind != 1) return;
    MinorBodyCatalogue& c = CatalogueOf(kind);
    const SkyViewPart& v = Sky->View;
    // Blocks this frame does not need may be reclaimed, and are read again when needed.
    if ((kind == 0 ? v.AsteroidLabels : v.CometLabels) == 0 && c.nameBlock.Handle &&
        !(GlobalFlags(c.nameBlock.Handle) & GMEM_DISCARDABLE))
        GrowBlock(&c.nameBlock, static_cast<int16_t>(GMEM_MODIFY | GMEM_MOVEABLE | GMEM_DISCARDABLE), 0, 0);
    if ((kind == 0 ? v.ShowAsteroids : v.ShowComets) == 0) {
        if (c.candidateBlock.Handle) {
            // The sphere data are only made discardable, while the candidates are freed. Their
            // missing handle forces a rebuild when the layer is shown again.
            if (c.sphereBlock.Handle)
                GrowBlock(&c.sphereBlock, static_cast<int16_t>(GMEM_MODIFY | GMEM_MOVEABLE | GMEM_DISCARDABLE), 0, 0);
            FreeBlock(&c.candidateBlock);
            FreeBlock(&c.positionBlock);
            if (kind == 1) FreeBlock(&CometNameIndexBlock);
        }
        return;
    }
    const uint16_t recompute = Sky->Flags.RecomputeNeeded;
    // Asteroids rebuild for a value of 1 or one with bit 2 set, comets for any nonzero value. A
    // value of 4 therefore renews the comets and leaves the asteroids as they are.
    const bool rebuild = !c.candidateBlock.Handle || recompute == 1 || (recompute & 2) || (kind == 1 && recompute);
    if (rebuild && !Rebuild(kind, c)) {
        Fail(kind, c);
        return;
    }
    Draw(kind, c, viewLongitude, viewLatitude);
}

// Frees the comet index only; the blocks held in the two catalogues are not touched here.
void FreeMinorBodyLayers() { FreeBlock(&CometNameIndexBlock); }

}  // namespace sky
