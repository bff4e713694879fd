// The star layer.
#include "sky/engine/star_layer.h"

#include <cstring>

#include "sky/engine/projection.h"
#include "sky/engine/raster_primitives.h"
#include "sky/engine/star_corrections.h"
#include "sky/engine/star_images.h"
#include "sky/engine/star_labels.h"

namespace sky {

// Draws the stars and queues their labels in two passes over the star catalogue. DrawStars walks
// the resident zones and, for faint limits, the on-demand ones, handing each star to VisitStar,
// which filters and projects it and then either draws it or queues its label. Pass 0 has to come
// first: it counts the stars eligible for a label, and pass 1 uses that count to decide whether to
// reach for fainter ones. Output goes to the raster, or to the printer's device context while
// PrintingActive is set.
uint32_t StarsDrawn = 0;

// While nonzero, DrawOne sends every star to PrintStarDisc and leaves the raster untouched.
uint16_t PrintingActive = 0;
uint8_t PrintGrey = 0;

namespace {

constexpr uint8_t kImageLimit = 70;  // magnitude 5.0: brighter resident stars get an image
constexpr int kDoubleMark = 33, kVariableMark = 32;

// What VisitStar needs besides the record, passed through the visitors' untyped context pointer.
// Pass 0 draws and pass 1 labels; `resident` is cleared before the on-demand zones are walked.
struct Walk {
    RECT rect;
    FixAngle longitude, latitude;
    bool resident;
    int16_t pass;
};

void DrawOne(const StarRecord& s, const Walk& w, int32_t x, int32_t y) {
    if (PrintingActive) {
        PrintStarDisc(&s, &w.rect, x, y);
        return;
    }
    const auto* colours = static_cast<const uint8_t*>(SpectralColours.Data);
    const int spectral = s.Spectral;
    // Codes from 72 up would read past the last seven-byte row of the colour table.
    if (!colours || spectral < 0 || spectral >= kStarColourRows) return;
    const int sizeClass = s.SizeAndMarks & 7;
    // Fainter stars, and all those from on-demand zones, become a single point in entry 6 of the
    // row, the same entry that gives the images their shade 3.
    if (w.resident && s.MagnitudeCode <= kImageLimit) {
        DrawStarImage(w.rect.left, w.rect.top, w.rect.right, w.rect.bottom, x, y, static_cast<int16_t>(sizeClass),
                      static_cast<int16_t>(spectral));
    } else {
        PutPixel(x, y, RasterContext.ColourMap[colours[spectral * 7 + 6]]);
    }
    // The size class picks the entry for the marks. Class 7 is held at 6, because entry 7 would
    // already belong to the next spectral code.
    const uint8_t markColour = RasterContext.ColourMap[colours[spectral * 7 + (sizeClass < 7 ? sizeClass : 6)]];
    Glyph g;
    if ((s.Flags & 1) && Sky->View.ShowDoubleMarks && GlyphSetEntry(kDoubleMark, &g))
        BlitGlyph(w.rect.left, w.rect.top, w.rect.right, w.rect.bottom, x - 2, y, g, markColour);
    if ((s.Flags & 2) && Sky->View.ShowVariableMarks && GlyphSetEntry(kVariableMark, &g))
        BlitGlyph(w.rect.left, w.rect.top, w.rect.right, w.rect.bottom, x - 2, y, g, markColour);
}

// Returns 0 only for a star beyond the faint limit and 1 in every other case, skipped stars
// included. The subset tests come first, so a star they reject returns 1 however faint it is.
int VisitStar(const void* record, int, void* context) {
    const auto& s = *static_cast<const StarRecord*>(record);
    const Walk& w = *static_cast<const Walk*>(context);
    const SkyViewPart& v = Sky->View;
    if (v.StarSubset == 1 && !(s.SizeAndMarks & 0x10)) return 1;
    if (v.StarSubset == 2 && s.Yale == 0) return 1;
    if (s.MagnitudeCode > v.StarMagCodeMax) return 0;
    // In the label pass this cheap test spares ineligible stars the filters and the projection.
    if (w.pass == 1 && !StarLabelEligible(&s)) return 1;
    int32_t x, y;
    if (!StarPassesFilters(&s, &w.rect, w.longitude, w.latitude, &x, &y)) return 1;
    if (w.pass == 1) {
        // The label's anchor lies 3 pixels right of and 3 below the star.
        if (!Sky->Flags.PrintColours) QueueStarLabel(&s, x + 3, y + 3);
        return 1;
    }
    DrawOne(s, w, x, y);
    ++StarsDrawn;
    ++FrameCounters[kStarsDrawn];
    // Counted against the limits set for pass 0; DrawStars reads the total at the start of pass 1.
    if (StarLabelEligible(&s)) ++FrameCounters[kStarsLabelEligible];
    return 1;
}

}  // namespace

namespace {

// The orthographic views' case of ProjectFixedPoint, inline in the star pass (a direction
// handed over by value goes through memory and stalls the loads that follow).
inline int ProjectOrthographicFixed(const Q15Vector& d, int32_t* x, int32_t* y) {
    // Coordinates run from 1 to limit - 1, so a width of 640 admits 1 to 639 and column 0 is left
    // out.
    const auto inside = [](int32_t value, uint32_t limit) { return value >= 1 && value <= static_cast<int32_t>(limit) - 1; };
    // Row by row, each only when the tests before it pass: most stars fail one.
    Q15 m[9];
    std::memcpy(m, Sky->StarMatrixQ15, sizeof m);
    // The third row gives the component along the line of sight; a negative value is on the far
    // half of the sphere. As y is stored before x is tested, the outputs count only when the
    // result is 1.
    if (Q15MatRow(m + 6, d) < 0) return 0;
    *y = ScaleToScreen(RasterContext.CentreY, static_cast<int16_t>(-Q15MatRow(m + 3, d)), Sky->ScreenScale,
                       static_cast<uint8_t>(Sky->ScreenScaleShift));
    if (!inside(*y, RasterContext.Height)) return 0;
    *x = ScaleToScreen(RasterContext.CentreX, static_cast<int16_t>(-Q15MatRow(m, d)), Sky->ScreenScale,
                       static_cast<uint8_t>(Sky->ScreenScaleShift));
    return inside(*x, RasterContext.Width) ? 1 : 0;
}

}  // namespace

bool GlyphSetEntry(int number, Glyph* out) {
    // The glyph set groups start at known glyphs; the marks lie at their absolute numbers.
    if (!GlyphGroups[0] || number < 0 || number >= 67) return false;
    // Entries are 12 bytes apart, so mark 33 is read at offset 396. The glyph is copied, and the
    // caller's copy does not depend on the set.
    std::memcpy(out, GlyphGroups[0] + 12 * number, sizeof *out);
    return true;
}

// Returns 1 and the screen position when the star passes the view's filters and projects onto the
// screen, otherwise 0. The faint limit is not tested here; VisitStar has done that.
int StarPassesFilters(const StarRecord* star, const RECT* rect, FixAngle viewLongitude, FixAngle viewLatitude,
                      int32_t* x, int32_t* y) {
    const SkyViewPart& v = Sky->View;
    if (star->MagnitudeCode < v.StarMagCodeMin) return 0;
    // The spectral and luminosity classes vary from star to star: their tests are combined
    // without branches, so that only the outcome is a branch.
    const int s = star->Spectral;
    // Codes 0 and 1 have switches of their own and ignore the range, so a range starting at 0 does
    // not bring them in.
    const bool spectral = (s == 1 && v.StarSpectralCode1Shown) | (s == 0 && v.StarSpectralNoneShown) |
                          (s != 1 && s != 0 && s >= v.StarSpectralMin && s <= v.StarSpectralMax);
    // The two low bits are the double and variable marks, the rest a signed class. Flags of 0x16
    // give class 5 with the variable mark set.
    const int l = static_cast<int8_t>(star->Flags) >> 2;
    const bool luminosity = (l == 0 && v.StarLuminosityNoneShown) |
                            (l != 0 && l >= v.StarLuminosityMin && l <= v.StarLuminosityMax);
    if (!(spectral & luminosity)) return 0;
    Q15Vector d{star->Direction[0], star->Direction[1], star->Direction[2]};
    // At high zoom the stored direction goes to ProjectToScreen along with motion and parallax.
    // The branch leaves before CorrectStarDirection, so that routine's corrections are not added
    // on top.
    if (ZoomFactor >= 50) {
        const Q15Vector motion{star->Motion[0], star->Motion[1], star->Motion[2]};
        ScreenPoint p{};
        if (!ProjectToScreen(viewLongitude, viewLatitude, 2, d, motion, star->Parallax, 1, &p)) return 0;
        *x = p.x;
        *y = p.y;
        return 1;
    }
    if (Sky->Options.ProperMotionCorrection || AberrationApplies()) {
        const int16_t motion[3] = {star->Motion[0], star->Motion[1], star->Motion[2]};
        // Works on the local copy, so the catalogue record keeps its stored direction and each
        // frame starts from it again.
        CorrectStarDirection(&d, motion, star->Parallax);
    }
    (void)rect;
    const uint16_t projection = Sky->View.Projection;
    if (projection == 1 || projection == 2) return ProjectOrthographicFixed(d, x, y);
    return ProjectFixedPoint(d, viewLongitude, viewLatitude, x, y);
}

// Expects a direction that is already corrected, as it passes no motion or parallax on.
// Projections other than 1 to 4 show nothing.
int ProjectFixedPoint(Q15Vector d, FixAngle viewLongitude, FixAngle viewLatitude, int32_t* x, int32_t* y) {
    const int32_t w = static_cast<int32_t>(RasterContext.Width), h = static_cast<int32_t>(RasterContext.Height);
    const auto inside = [](int32_t value, int32_t limit) { return value >= 1 && value <= limit - 1; };
    switch (Sky->View.Projection) {
        case 1:
        case 2: return ProjectOrthographicFixed(d, x, y);
        case 3:
        case 4: {
            // The map projections share the routine of the bodies, with the same integer steps.
            ScreenPoint p{};
            if (!ProjectToScreen(viewLongitude, viewLatitude, 1, d, {}, 0, 0, &p)) return 0;
            if (!inside(p.y, h) || !inside(p.x, w)) return 0;
            *x = p.x;
            *y = p.y;
            return 1;
        }
        default: return 0;
    }
}

int PrintStarDisc(const StarRecord* star, const RECT* rect, int32_t x, int32_t y) {
    HDC dc = RasterContext.PrinterDC;
    if (!dc) return 1;
    // Class 0 gives a disc 16 units across and class 7 one of 2, the size also used for every star
    // fainter than the image limit.
    const int d = star->MagnitudeCode <= kImageLimit ? 16 - 2 * (star->SizeAndMarks & 7) : 2;
    const bool inverted = PrintOptions & 1;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(inverted ? BLACK_BRUSH : WHITE_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(inverted ? WHITE_PEN : BLACK_PEN));
    // The disc is centred by half its diameter: with d = 16 and x = 100 it spans 92 to 108.
    const int left = static_cast<int16_t>(x) - d / 2, top = static_cast<int16_t>(y) - d / 2;
    Ellipse(dc, left, top, left + d, top + d);
    Glyph g;
    const int32_t exact = PrintingActive ? 0 : 1;
    if ((star->Flags & 1) && Sky->View.ShowDoubleMarks && GlyphSetEntry(kDoubleMark, &g))
        DrawVectorSymbol(dc, rect, x - 2, y, g, PrintGrey, 1.0, exact);
    if ((star->Flags & 2) && Sky->View.ShowVariableMarks && GlyphSetEntry(kVariableMark, &g))
        DrawVectorSymbol(dc, rect, x - 2, y, g, PrintGrey, 1.0, exact);
    // The context outlives this call, so its own brush and pen are put back. The stock objects
    // need no deletion.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    return 1;
}

void DrawStars(FixAngle viewLongitude, FixAngle viewLatitude, int16_t pass) {
    // The right and bottom edges are the last column and row, not the size: the unclipped path of
    // the star images requires right < width and bottom < height.
    Walk w{{0, 0, static_cast<LONG>(RasterContext.Width) - 1, static_cast<LONG>(RasterContext.Height) - 1},
           viewLongitude, viewLatitude, true, pass};
    // Pass 1 computes the limits again only when fewer than 50 stars were eligible; otherwise
    // those of pass 0 stand, and the labels match the stars counted.
    if ((pass == 0 && Sky->View.StarLabelMode != 0) || (pass == 1 && FrameCounters[kStarsLabelEligible] < 50))
        ComputeStarLabelLimits(pass);
    // Must precede the walk, because QueueStarLabel drops stars whose mode needs tables that are
    // not loaded.
    if (pass == 1) PrepareNameTables(1, 1);
    VisitResidentZones(ZoneCatalogue::Stars, VisitStar, &w);
    // Code 90 is magnitude 7.0. Beyond it the on-demand zones are walked too, but only above a
    // zoom radius of 1800 unless the limit by zoom is switched off.
    if (Sky->View.StarMagCodeMax > 90 && (Sky->ZoomRadius > 1800 || Sky->View.StarFaintLimitByZoom == 0)) {
        w.resident = false;
        VisitOnDemandZones(ZoneCatalogue::Stars, VisitStar, &w);
    }
    // Request 0 leaves tables the mode still needs in state 1, so the next label pass need not
    // read the files again.
    if (pass == 1) PrepareNameTables(0, 1);
}

}  // namespace sky
