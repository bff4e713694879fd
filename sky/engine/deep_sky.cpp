// The deep-sky layer.
#include "sky/engine/deep_sky.h"

#include "sky/engine/projection.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/star_layer.h"

namespace sky {

namespace {

// Hot spot, size less one, mask rows (bit 7 leftmost) and two-bit shade rows (shade 0 the fill),
// top first; the rows below a symbol's height are zero.
constexpr ColorGlyph kOrdinarySymbols[19] = {
    {2, 3, 7, 3, {0x7E, 0xAB, 0xD5, 0x7E}, {0x1514, 0x4044, 0x1101, 0x1454}},  // 1
    {2, 3, 7, 4, {0x7E, 0xE7, 0xBD, 0xE7, 0x7E}, {0x1144, 0x1414, 0x4141, 0x1414, 0x1144}},  // 2
    {3, 3, 7, 6, {0x38, 0x44, 0x9C, 0x3C, 0x39, 0x22, 0x1C}, {0x0440, 0x0000, 0x4110, 0x0140, 0x0441, 0x0000, 0x0110}},  // 3
    {3, 2, 7, 5, {0x07, 0x01, 0x3F, 0xFC, 0x80, 0xE0}, {0x0012, 0x0000, 0x0451, 0x4110, 0x0000, 0x4400}},  // 4
    {3, 2, 7, 4, {0x66, 0xAB, 0xDB, 0xD5, 0x66}, {0x0410, 0x4405, 0x1144, 0x5011, 0x0410}},  // 5
    {3, 3, 6, 6, {0x60, 0x8C, 0x92, 0x72, 0x08, 0x48, 0x30}, {0x1000, 0x0040, 0x4004, 0x0500, 0x0000, 0x0040, 0x0400}},  // 6
    {3, 3, 6, 6, {0x38, 0x54, 0xAA, 0xC6, 0xAA, 0x54, 0x38}, {0x0440, 0x1110, 0x4004, 0x1010, 0x4004, 0x1110, 0x0440}},  // 7
    {3, 3, 6, 6, {0x28, 0x38, 0xEE, 0x54, 0xEE, 0x38, 0x28}, {0x0440, 0x0100, 0x4444, 0x1010, 0x4444, 0x0100, 0x0440}},  // 8
    {3, 3, 6, 6, {0x54, 0xCE, 0x64, 0xF6, 0x4C, 0xE6, 0x54}, {0x1110, 0x4044, 0x1010, 0x4404, 0x1010, 0x4404, 0x1110}},  // 9
    {3, 2, 6, 4, {0x38, 0x44, 0xFE, 0x44, 0x38}, {0x0100, 0x1010, 0x4444, 0x1010, 0x0100}},  // 10
    {3, 3, 6, 6, {0x10, 0x54, 0x6C, 0xBA, 0x6C, 0x54, 0x10}, {0x0100, 0x1010, 0x0440, 0x4544, 0x0440, 0x1010, 0x0100}},  // 11
    {3, 3, 6, 6, {0x92, 0x54, 0x28, 0xC6, 0x28, 0x54, 0x92}, {0x4104, 0x0000, 0x0000, 0x4004, 0x0000, 0x0000, 0x4104}},  // 12
    {3, 3, 6, 6, {0x28, 0x54, 0xAA, 0x44, 0xAA, 0x54, 0x28}, {0x0000, 0x1110, 0x0000, 0x1010, 0x0000, 0x1110, 0x0000}},  // 13
    {3, 3, 6, 6, {0x10, 0x6C, 0x54, 0xBA, 0x54, 0x6C, 0x10}, {0x0000, 0x0440, 0x1110, 0x0440, 0x1110, 0x0440, 0x0000}},  // 14
    {3, 3, 6, 6, {0x10, 0x54, 0x28, 0xC6, 0x28, 0x54, 0x10}, {0x0100, 0x1010, 0x0000, 0x4004, 0x0000, 0x1010, 0x0100}},  // 15
    {2, 2, 5, 5, {0x20, 0xA8, 0x70, 0xA8, 0x28, 0x04}, {0x0000, 0x0400, 0x1100, 0x0400, 0x0040, 0x0000}},  // 16
    {3, 1, 4, 4, {0xD0, 0x38, 0xD0, 0x10, 0x88}, {0x1100, 0x0440, 0x1100, 0x0100, 0x0000}},  // 17
    {2, 2, 4, 4, {0xD8, 0x20, 0x70, 0x20, 0xD8}, {0x1100, 0x0400, 0x1100, 0x0400, 0x1100}},  // 18
    {1, 2, 4, 4, {0xE0, 0x40, 0xE0, 0x48, 0xF8}, {0x4400, 0x1000, 0x4400, 0x1040, 0x4500}},  // 19
};
// Used in place of the first six ordinary symbols when a record's suffix carries the switched
// group flag; indexed by type - 1.
constexpr ColorGlyph kSwitchedSymbols[6] = {
    {3, 1, 6, 2, {0x5C, 0xBA, 0x74}, {0x1140, 0x0440, 0x0510}},  // 1
    {3, 1, 6, 2, {0x7C, 0xC6, 0x7C}, {0x1122, 0x4004, 0x1110}},  // 2
    {2, 3, 5, 5, {0x60, 0x90, 0xB0, 0x34, 0x24, 0x18}, {0x1000, 0x0100, 0x4400, 0x0110, 0x0400, 0x0040}},  // 3
    {2, 2, 5, 4, {0x08, 0x64, 0xFC, 0x98, 0x40}, {0x0000, 0x1400, 0x0808, 0x0000, 0x0000}},  // 4
    {2, 2, 5, 4, {0x48, 0xDC, 0xB4, 0xEC, 0x48}, {0x1040, 0x1110, 0x4510, 0x4440, 0x1040}},  // 5
    {2, 2, 5, 5, {0xC0, 0xEA, 0x64, 0x10, 0x50, 0x60}, {0x1000, 0x4050, 0x0400, 0x0100, 0x1000, 0x0400}},  // 6
};

// The flag is the suffix bit just above the five letter bits. Class 20 is no record type, only the
// switch that shows or hides the flagged objects.
constexpr int kSwitchedGroupFlag = 0x20, kSwitchedGroupClass = 20, kGlyphColour = 157;
constexpr int kFirstSwitchedGlyph = 19;
constexpr uint8_t kUnknownMagnitude = 240;  // codes above it pass the magnitude test

// Carried through the zone visitors as their untyped context, so it must outlive both walks. The
// rectangle's right and bottom are the last pixels inside, not one past them.
struct Walk {
    RECT rect;
    FixAngle longitude, latitude;
    int16_t pass;
};

// Type 0 has no switch of its own and follows the whole layer. Types 1 to 20 use the switch at
// type - 1, and anything higher is hidden.
bool ClassShown(int type) {
    if (type == 0) return Sky->View.ShowDeepSky != 0;
    return type <= kSwitchedGroupClass && Sky->View.DeepSkyClassShown[type - 1] != 0;
}

// The ramp group of a type: types 18 and 19 share the last group with the radio galaxies.
int RampGroup(int type) {
    if (type <= 6) return 0;
    if (type <= 9) return 1;
    if (type <= 15) return 2;
    return type == 16 ? 3 : 4;
}

// Two ways lead to the screen: one-colour glyphs for printing or the plain symbol setting, and
// shaded symbols coloured by magnitude otherwise. A flagged object needs class 20 switched on as
// well as its own type, which the filters have already tested.
void DrawOne(const DeepSkyRecord& r, const Walk& w, int32_t x, int32_t y) {
    const int type = r.Type;
    const bool switched = (r.Suffix & kSwitchedGroupFlag) != 0;
    if (switched && !(ClassShown(kSwitchedGroupClass) && type >= 1 && type <= 6)) return;
    const ColorGlyph* shaded = DeepSkyShadedSymbol(type, switched);
    if (!shaded) return;  // type 0 has no symbol
    const RECT& c = w.rect;
    if (PrintingActive || Sky->View.DeepSkySymbols != 0) {
        Glyph g;
        // The glyph set holds the 19 ordinary symbols first and the switched ones after them:
        // ordinary type 1 is glyph 0, switched type 1 is glyph 19 and switched type 6 is glyph 24.
        if (!GlyphSetEntry(switched ? kFirstSwitchedGlyph + type - 1 : type - 1, &g)) return;
        if (PrintingActive) DrawVectorSymbol(RasterContext.PrinterDC, &c, x, y, g, PrintGrey, 1.0, 0);
        else BlitGlyph(c.left, c.top, c.right, c.bottom, x, y, g, RasterContext.ColourMap[kGlyphColour]);
        return;
    }
    const auto* ramp = static_cast<const uint8_t*>(DeepSkyRamp.Data);
    // The ramp is five groups of 25 steps, and the indices below can reach its last byte, 124.
    if (!ramp || DeepSkyRamp.Size < 125) return;
    int step = r.MagnitudeCode / 10;
    if (step > 24) step = 24;
    if (type >= 12 && type <= 15) step = 16;  // dark nebulae and clusters: one shade whatever their magnitude
    // The fill comes from the type's own group, the edge from the last seven entries of the second
    // group for all types. Type 16 with code 85 has step 8, so its fill is ramp[3 * 25 + 8] =
    // ramp[83] and its edge ramp[49 - 4] = ramp[45].
    const uint8_t fill = ramp[RampGroup(type) * 25 + step], edge = ramp[49 - ((24 - step) >> 2)];
    const uint8_t colours[4] = {fill, edge, edge, edge};
    BlitColorGlyph(c.left, c.top, c.right, c.bottom, x, y, *shaded, colours);
}

// Serves both passes: pass 1 queues labels and any other pass draws. An object passed over answers
// 1 like one handled; the sole 0 is for a known magnitude beyond the faint limit.
int VisitObject(const void* record, int, void* context) {
    const auto& r = *static_cast<const DeepSkyRecord*>(record);
    const Walk& w = *static_cast<const Walk*>(context);
    const SkyViewPart& v = Sky->View;
    if (r.MagnitudeCode <= kUnknownMagnitude) {
        if (r.MagnitudeCode < v.DeepSkyMagCodeMin) return 1;
        if (r.MagnitudeCode > v.DeepSkyMagCodeMax) return 0;
    }
    // Tested ahead of the filters so that objects without a label cost no projection.
    if (w.pass == 1 && !DeepSkyLabelEligible(&r)) return 1;
    int32_t x, y;
    if (!DeepSkyPassesFilters(&r, &w.rect, w.longitude, w.latitude, &x, &y, w.pass)) return 1;
    if (w.pass == 1) {
        QueueDeepSkyLabel(&r, x + 3, y + 3);
        return 1;
    }
    DrawOne(r, w, x, y);
    // Only the drawing pass reaches these counters. The label pass reads them to decide how far to
    // thin its labels, so it has to come after the drawing.
    ++FrameCounters[kDeepSkyDrawn];
    if (DeepSkyLabelEligible(&r)) ++FrameCounters[kDeepSkyLabelEligible];
    return 1;
}

}  // namespace

const ColorGlyph* DeepSkyShadedSymbol(int type, bool switchedGalaxy) {
    if (switchedGalaxy) return type >= 1 && type <= 6 ? &kSwitchedSymbols[type - 1] : nullptr;
    return type >= 1 && type <= 19 ? &kOrdinarySymbols[type - 1] : nullptr;
}

// Returns 1 with the screen position in x and y when the object's class is shown and the
// projection accepts it. The rectangle and the pass play no part in the result.
int DeepSkyPassesFilters(const DeepSkyRecord* record, const RECT*, FixAngle viewLongitude, FixAngle viewLatitude,
                         int32_t* x, int32_t* y, int16_t) {
    // Type 20 must be refused here, since ClassShown would accept it as the switched group.
    if (record->Type > 19 || !ClassShown(record->Type)) return 0;
    // A working copy, so that aberration shifts this vector and leaves the catalogue record as it
    // was.
    Q15Vector d{record->Direction[0], record->Direction[1], record->Direction[2]};
    if (ZoomFactor >= 50) {
        ScreenPoint p{};
        if (!ProjectToScreen(viewLongitude, viewLatitude, 3, d, d, 0, 1, &p)) return 0;
        *x = p.x;
        *y = p.y;
        return 1;
    }
    // Deep-sky objects have no proper motion; only the observer's motion moves them.
    const ServerSettings& s = Sky->Server;
    if (Sky->Options.AberrationCorrection && (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0)
        ApplyAberration(&d);
    return ProjectFixedPoint(d, viewLongitude, viewLatitude, x, y);
}

// Pass 0 has to run before pass 1 in a frame: it sets the label limits and fills the counts from
// which pass 1 thins them.
void DrawDeepSky(FixAngle viewLongitude, FixAngle viewLatitude, int16_t pass) {
    Walk w{{0, 0, static_cast<LONG>(RasterContext.Width) - 1, static_cast<LONG>(RasterContext.Height) - 1},
           viewLongitude, viewLatitude, pass};
    // Must precede the walk, because drawing an object also checks it against these limits for the
    // eligible count.
    if (pass == 0 && Sky->View.DeepSkyLabelMode != 0) ComputeDeepSkyLabelLimits();
    if (pass == 1) {
        PrepareNameTables(1, 2);
        ThinDeepSkyLabelLimits();
    }
    VisitResidentZones(ZoneCatalogue::DeepSky, VisitObject, &w);
    // Codes are tenths of a magnitude, so the on-demand zones are visited only at high zoom with a
    // faint limit beyond 14.0.
    if (Sky->ZoomRadius > 1800 && Sky->View.DeepSkyMagCodeMax > 140)
        VisitOnDemandZones(ZoneCatalogue::DeepSky, VisitObject, &w);
    if (pass == 1) PrepareNameTables(0, 2);
}

}  // namespace sky
