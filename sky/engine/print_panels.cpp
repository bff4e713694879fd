// The printed chart's information panel (projection, time, epoch, location, centre, zoom,
// field of view), its legend, and the caption of the centre object.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sky/engine/print_job.h"
#include "sky/engine/sky_texts.h"
#include "sky/engine/star_layer.h"

namespace sky {

namespace {

// Gathers the chart's settings from Sky into boxes of text and draws them, and draws a key of
// symbols with their names, onto printer pages. BuildInfoBoxes fills the boxes without touching a
// device context and DrawInfoPage lays them out in two rows; the legend comes from a fixed table
// of string keys. Both drawing methods go through MapPanel, which shifts the panel's origin to
// suit the page, so the same drawing code serves each page. CurrentPrintPage and
// CurrentPrintLayout must be set, with cell size, fonts and fitted sizes, before either is called.
constexpr double kAuMetres = 1.495978707e11;

const char* Sky3070(uint16_t key) {
    const char* text = StrTableGet(&SkyStrings, key);
    return text ? text : "";
}

void AddRow(InfoBox& box, const char* label, const char* format, ...) __attribute__((format(printf, 3, 4)));
void AddRow(InfoBox& box, const char* label, const char* format, ...) {
    // A box has room for five rows and a sixth is dropped without notice. The location box,
    // outside centre type 5, and a locked centre seen from a surface both fill all five, so one
    // more row there also needs a larger InfoBox::Rows and more height in DrawInfoPage.
    if (box.Count >= 5) return;
    InfoRow& row = box.Rows[box.Count++];
    // Only the pointer is kept, so the label's text must outlive the box; the value is formatted
    // into the row itself and cut at 63 characters.
    row.Label = label;
    va_list args;
    va_start(args, format);
    std::vsnprintf(row.Value, sizeof row.Value, format, args);
    va_end(args);
}

// "date, time" of a calendar record.
void DateAndTime(const CalendarTime& t, char* out, size_t size) {
    char date[32], time[16];
    FormatDate(&DateStrings, date, sizeof date, t.day, t.month, t.year, 0);
    FormatClockTime(&DateStrings, time, sizeof time, t.hour, t.minute, 1);
    std::snprintf(out, size, "%s, %s", date, time);
}

void Angle(double radians, int16_t style, char* out, size_t size) {
    AngleValue v{};
    v.Forms = 4;
    v.Radians = radians;
    FormatAngle(out, size, &v, {1, 1, 1, 0, style});
}

bool OnTheEarth() {
    const ServerSettings& s = Sky->Server;
    return s.CentreType == 0 && s.CentreObject == 3 && s.SurfaceFlag;
}

bool OnASurface() {
    const ServerSettings& s = Sky->Server;
    return (s.CentreType == 0 || s.CentreType == 1) && s.CentreObject != 0 && s.SurfaceFlag;
}

void MapPanel(HDC dc, const PrintPart& part, int32_t column, int32_t row) {
    const PrintPage& page = *CurrentPrintPage;
    SetMapMode(dc, MM_ISOTROPIC);
    // In MM_ISOTROPIC the window extent has to be set before the viewport extent, because GDI
    // adjusts the viewport to keep both axes at one scale.
    SetWindowExtEx(dc, part.Width, part.Height, nullptr);
    SetViewportExtEx(dc, static_cast<int>(part.FittedWidth * page.Scale), static_cast<int>(part.FittedHeight * page.Scale),
                     nullptr);
    // The 50 is the page margin in pixels, and column and row count from 1. With WidthPixels 2000
    // and part.X 300, column 1 puts the origin at 350 and column 2 at -1650, so the panel's left
    // 1650 pixels fall off the second page.
    SetViewportOrgEx(dc, part.X + 50 - (column - 1) * page.WidthPixels, part.Y + 50 - (row - 1) * page.HeightPixels,
                     nullptr);
}

void Frame(HDC dc, int left, int top, int right, int bottom) {
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, left, top, right, bottom);
    SelectObject(dc, pen);
    SelectObject(dc, brush);
}

// A box of a title and rows at (x, y) in text cells, `width` cells wide.
struct Fonts {
    HFONT title, body;
};
// Text is placed by its baseline, so the caller must have set TA_BASELINE. The title sits on cell
// row y + 1 and the rows follow from y + 2: three rows at y 0 have baselines at 2, 3 and 4, and
// the frame closes half a cell lower, at 4.5.
void DrawBox(HDC dc, const Fonts& fonts, int x, int y, int width, const char* title, const InfoRow* rows, int count,
             int valueColumn) {
    const PrintPage& page = *CurrentPrintPage;
    const int cx = page.CellX, cy = page.CellY;
    Frame(dc, x * cx, y * cy, (x + width) * cx, (y + count + 1) * cy + cy / 2);
    HGDIOBJ old = SelectObject(dc, fonts.title);
    TextOut(dc, (x + 2) * cx, (y + 1) * cy, title, static_cast<int>(std::strlen(title)));
    SelectObject(dc, fonts.body);
    for (int i = 0; i < count; ++i) {
        int baseline = (y + 2 + i) * cy;
        if (rows[i].Label && *rows[i].Label)
            TextOut(dc, (x + 2) * cx, baseline, rows[i].Label, static_cast<int>(std::strlen(rows[i].Label)));
        int at = rows[i].Label && *rows[i].Label ? valueColumn : 2;
        TextOut(dc, (x + at) * cx, baseline, rows[i].Value, static_cast<int>(std::strlen(rows[i].Value)));
    }
    SelectObject(dc, old);
}

}  // namespace

uint16_t BuildCenterCaption(char* text, size_t size) {
    if (size == 0) return 0;
    text[0] = '\0';
    const ServerSettings& s = Sky->Server;
    uint16_t surface = 0;
    switch (s.CentreType) {
        case 0: {
            std::snprintf(text, size, "%s", Sky3070(static_cast<uint16_t>(20019 + s.CentreObject)));
            int16_t body = s.CentreObject;
            // Only these four bodies have a place name looked up; another body, even with
            // SurfaceFlag set, is captioned as its center and leaves the result 0.
            if (s.SurfaceFlag && (body == 2 || body == 3 || body == 4 || body == 10)) {
                surface = 1;
                char place[32];
                // Arc minutes, cut toward zero. The remainder first folds the longitude into half
                // a turn either way: 350 degrees becomes -10, about -600 minutes.
                auto minutes = [](double radians) { return static_cast<int32_t>(radians * 180.0 / M_PI * 60.0); };
                int32_t x = minutes(std::remainder(s.Longitude, 2 * M_PI)), y = minutes(s.Latitude);
                LoadPlaces(body);
                FindNearestPlace(x, y, place, sizeof place);
                // The offset is measured with strlen because snprintf's result also counts text
                // that was cut and could exceed size; this way size - used is at least 1.
                size_t used = std::strlen(text);
                std::snprintf(text + used, size - used, ", %s", place);
            } else {
                size_t used = std::strlen(text);
                std::snprintf(text + used, size - used, ", center");
            }
            break;
        }
        case 1: {
            // The highest moon number of each planet in turn. Moon 20 is past 13 but not past 29,
            // so planet is 1 and the key 20024. The search stops at index 5, so a number above 46
            // also lands on the last planet.
            static const int16_t limits[] = {13, 29, 38, 43, 45, 46};
            int planet = 0;
            while (planet < 5 && limits[planet] < s.CentreObject) ++planet;
            std::snprintf(text, size, "%s, moon of %s", Sky3070(static_cast<uint16_t>(1588 + s.CentreObject)),
                          Sky3070(static_cast<uint16_t>(20023 + planet)));
            surface = s.SurfaceFlag ? 1 : 0;
            break;
        }
        case 2:
        case 3: {
            uint8_t record[222] = {};
            bool asteroid = s.CentreType == 2;
            char name[32] = {};
            // Records count from 0, the object from 1. If the read fails the name stays empty, and
            // a comet then falls back to Heliocentric.
            if (ReadDescriptionRecord(s.CentreType, s.CentreObject - 1, record)) {
                std::memcpy(name, record + (asteroid ? 86 : 40), asteroid ? 16 : 30);
                ConvertCatalogText(name, static_cast<int16_t>(std::strlen(name)));
                TrimSpaces(name);
            }
            if (!asteroid && !name[0])
                std::snprintf(text, size, "Heliocentric");
            else
                std::snprintf(text, size, "%s, %s", name, asteroid ? "asteroid" : "comet");
            break;
        }
        case 4: std::snprintf(text, size, "Special Object"); break;
        default: std::snprintf(text, size, "Heliocentric"); break;
    }
    return surface;
}

int BuildInfoBoxes(InfoBox boxes[kInfoBoxes]) {
    for (int i = 0; i < kInfoBoxes; ++i) boxes[i] = {};
    ServerSettings& s = Sky->Server;
    char text[128];

    InfoBox& projection = boxes[0];
    projection.Title = Sky3070(7100);
    text[0] = '\0';
    ProjectionName(text);
    AddRow(projection, "", "%s", text);

    InfoBox& time = boxes[1];
    time.Title = Sky3070(7110);
    CalendarTime universal{}, local{};
    SiderealTime sidereal{};
    double zone = Sky->TimeZone;
    from_julian(s.CentreObject, static_cast<int16_t>(Sky->TimeZoneFixed), &zone, s.JDDay, s.JDFraction, s.Longitude,
                &universal, &local, &sidereal);
    if (OnTheEarth()) {
        DateAndTime(local, text, sizeof text);
        AddRow(time, Sky3070(7111), "%s (%s)", text, Sky3070(static_cast<uint16_t>(7115 + WhichPartOfDay(s))));
    }
    DateAndTime(universal, text, sizeof text);
    AddRow(time, Sky3070(7112), "%s", text);
    AddRow(time, Sky3070(7105), "%12.4f", s.JDDay + s.JDFraction);
    if (OnTheEarth()) AddRow(time, Sky3070(7113), "%2.2d:%2.2d.%d", sidereal.hour, sidereal.minute, sidereal.tenths);

    InfoBox& epoch = boxes[2];
    epoch.Title = Sky3070(7120);
    CalendarTime epochUt{}, epochLocal{};
    SiderealTime epochSidereal{};
    from_julian(s.CentreObject, static_cast<int16_t>(Sky->TimeZoneFixed), &zone, s.EpochDay, s.EpochFraction,
                s.Longitude, &epochUt, &epochLocal, &epochSidereal);
    DateAndTime(epochUt, text, sizeof text);
    AddRow(epoch, Sky3070(7112), "%s", text);
    AddRow(epoch, Sky3070(7105), "%12.4f", s.EpochDay + s.EpochFraction);

    InfoBox& location = boxes[3];
    location.Title = Sky3070(7125);
    BuildCenterCaption(text, sizeof text);
    AddRow(location, "", "%s", text);
    char angle[32];
    if (s.CentreType == 5) {
        Angle(s.Longitude, 1, angle, sizeof angle);
        AddRow(location, Sky3070(7163), "%s", angle);
        Angle(s.Latitude, 0, angle, sizeof angle);
        AddRow(location, Sky3070(7162), "%s", angle);
        // Height is in astronomical units. Below 0.01, about 1.5 million km, it is shown in km:
        // 0.002 gives 299195.741 km.
        if (s.Height < 0.01)
            AddRow(location, Sky3070(7156), "%-12.3f km", s.Height * kAuMetres / 1000.0);
        else
            AddRow(location, Sky3070(7156), "%-15.6f au", s.Height);
    } else {
        Angle(s.Longitude, 3, angle, sizeof angle);
        AddRow(location, Sky3070(7127), "%s", angle);
        Angle(s.Latitude, 2, angle, sizeof angle);
        AddRow(location, Sky3070(7126), "%s", angle);
        AddRow(location, Sky3070(7128), "%-12.0f mtr", s.Height * kAuMetres);
        if (zone != 0)
            AddRow(location, Sky3070(7129), "%+02.2f", zone);
        else
            AddRow(location, Sky3070(7129), "%02.2f", zone);
    }

    InfoBox& centre = boxes[4];
    centre.Title = Sky3070(7140);
    // LockedObjectNumber counts from 0, so its key base is 20020, where the caption uses 20019 for
    // a CentreObject that counts from 1. With 0xFFFF the name row is left out.
    if (Sky->LockState && Sky->LockedObjectType == 0 && Sky->LockedObjectNumber != 0xFFFF)
        AddRow(centre, "", "%s", Sky3070(static_cast<uint16_t>(20020 + Sky->LockedObjectNumber)));
    Angle(Sky->CentreRA, 100, angle, sizeof angle);
    AddRow(centre, Sky3070(7141), "%s", angle);
    Angle(Sky->CentreDec, 0, angle, sizeof angle);
    AddRow(centre, Sky3070(7142), "%s", angle);
    if (OnASurface()) {
        Angle(Sky->CentreAzimuth, 1, angle, sizeof angle);
        AddRow(centre, Sky3070(7143), "%s", angle);
        Angle(Sky->CentreAltitude, 0, angle, sizeof angle);
        AddRow(centre, Sky3070(7144), "%s", angle);
    }

    InfoBox& zoom = boxes[5];
    zoom.Title = Sky3070(7135);
    AddRow(zoom, "", "%-9.3f", ScreenWidth ? static_cast<double>(Sky->ZoomRadius) / ScreenWidth : 0.0);

    InfoBox& field = boxes[6];
    field.Title = Sky3070(7150);
    char across[32], down[32];
    Angle(Sky->FieldOfViewX, 1, across, sizeof across);
    Angle(Sky->FieldOfViewY, 1, down, sizeof down);
    AddRow(field, "", "%s x %s", across, down);
    return kInfoBoxes;
}

void DrawInfoPage(HDC dc, int32_t column, int32_t row) {
    SetPrintProgress(7210);
    const PrintPart& part = CurrentPrintLayout->Parts[1];
    MapPanel(dc, part, column, row);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE);
    SetTextColor(dc, RGB(0, 0, 0));
    const int16_t columns[7] = {8, 21, 48, 60, 8, 2, 6};
    std::memcpy(CurrentPrintPage->Columns, columns, sizeof CurrentPrintPage->Columns);
    InfoBox boxes[kInfoBoxes];
    BuildInfoBoxes(boxes);
    Fonts fonts{CurrentPrintPage->TitleFont, CurrentPrintPage->BodyFont};
    // Time, location and centre across the top; projection, epoch, zoom and field below.
    const int top[3] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
        const InfoBox& b = boxes[top[i]];
        DrawBox(dc, fonts, i * 43 + 1, 0, 42, b.Title, b.Rows, b.Count, 12);
    }
    // These widths, with gaps of one cell, start the boxes at 1, 34, 77 and 92 and end at 128, one
    // short of the top row's 129. Row 7 is clear of the boxes above because five rows, the limit,
    // end at 6.5 cells.
    const int bottom[4] = {0, 2, 5, 6}, widths[4] = {32, 42, 14, 36};
    // x has to move on before ++i, since it needs the width of the box just drawn; the other way
    // round the last step would read past the end of widths.
    for (int i = 0, x = 1; i < 4; x += widths[i] + 1, ++i) {
        const InfoBox& b = boxes[bottom[i]];
        DrawBox(dc, fonts, x, 7, widths[i], b.Title, b.Rows, b.Count, 12);
    }
}

void DrawLegendPage(HDC dc, int32_t column, int32_t row) {
    SetPrintProgress(7211);
    const PrintPart& part = CurrentPrintLayout->Parts[2];
    MapPanel(dc, part, column, row);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE);
    SetTextColor(dc, RGB(0, 0, 0));
    const int16_t columns[7] = {6, 24, 32, 30, 5, 2, 6};
    std::memcpy(CurrentPrintPage->Columns, columns, sizeof CurrentPrintPage->Columns);
    const PrintPage& page = *CurrentPrintPage;
    const int cx = page.CellX, cy = page.CellY;
    Fonts fonts{CurrentPrintPage->TitleFont, CurrentPrintPage->BodyFont};
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    enum Symbol { kDisc, kStar, kDeepSky, kMark, kDots };
    struct Group {
        uint16_t title;
        uint16_t first, last;
        Symbol symbol;
    };
    // Title key, first and last name key, symbol. The deep-sky keys run without a gap from 20050
    // to 20068 and become glyph entries 0 to 18 below, so these names cannot be reordered apart
    // from the glyphs.
    const Group groups[] = {
        {20001, 20020, 20030, kDisc},   {20005, 7001, 7008, kStar},      {20006, 20050, 20055, kDeepSky},
        {20007, 20056, 20061, kDeepSky}, {20008, 20062, 20064, kDeepSky}, {20009, 20065, 20068, kDeepSky},
        {7010, 7011, 7018, kMark},     {7020, 7021, 7023, kDots},
    };
    // Columns of a title and up to ten names each; a long group runs on into the next column.
    int x = 1, y = 0;
    const int columnWidth = 18, rowsPerColumn = 10;
    auto nextColumn = [&]() {
        x += columnWidth;
        y = 0;
    };
    for (const Group& g : groups) {
        // A title may stand no lower than row 8, which leaves room for at least two names under it
        // before the column ends.
        if (y > rowsPerColumn - 2) nextColumn();
        SelectObject(dc, fonts.title);
        const char* title = Sky3070(g.title);
        TextOut(dc, x * cx, (y + 1) * cy, title, static_cast<int>(std::strlen(title)));
        ++y;
        SelectObject(dc, fonts.body);
        for (uint16_t key = g.first; key <= g.last; ++key) {
            // Rows 0 to 10 hold a title and ten names. The first group has eleven names, so its
            // last, 20030, opens the next column at row 0, and after the blank row the second
            // title stands at row 2.
            if (y >= rowsPerColumn + 1) nextColumn();
            int baseline = (y + 1) * cy, sx = x * cx + cx, sy = baseline - cy / 3;
            // Integer division steps the star radii down as 6, 6, 5, 5, 4, 3, 3, 2 over the eight
            // keys; the plain discs keep 4.
            int r = g.symbol == kStar ? 6 - (key - g.first) * 5 / 8 : 4;
            switch (g.symbol) {
                case kDisc:
                // GDI leaves out the right and bottom edges of the bounding box, so the extra 1
                // keeps the disc centred on the point.
                case kStar: Ellipse(dc, sx - r, sy - r, sx + r + 1, sy + r + 1); break;
                case kDeepSky: {
                    // The deep-sky layer's own symbol of the type (the names follow the types).
                    Glyph glyph;
                    // When the type has no glyph the symbol is left out, but its name is still
                    // printed and takes its row.
                    if (GlyphSetEntry(key - 20050, &glyph)) DrawVectorSymbol(dc, nullptr, sx, sy, glyph, 0, 1.0, 0);
                    break;
                }
                case kMark:
                    MoveToEx(dc, sx - 4, sy, nullptr);
                    LineTo(dc, sx + 5, sy);
                    MoveToEx(dc, sx, sy - 4, nullptr);
                    LineTo(dc, sx, sy + 5);
                    break;
                case kDots:
                    for (int d = -6; d <= 6; d += 3) SetPixel(dc, sx + d, sy, RGB(0, 0, 0));
                    break;
            }
            const char* name = Sky3070(key);
            TextOut(dc, x * cx + 3 * cx, baseline, name, static_cast<int>(std::strlen(name)));
            ++y;
        }
        ++y;
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    Frame(dc, 0, 0, part.Width, part.Height);
}

}  // namespace sky
