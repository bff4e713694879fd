// The label engine: labels queued by the layers during a frame, placed at its end in group
// order on a grid of 4 x 4-pixel cells so that no two overlap, with leader lines to moved ones.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sky/engine/engine.h"

namespace sky {

// Queues text labels in a fixed store and draws them on request so that they keep clear of each
// other. LabelsAdd copies CurrentLabel into the next record and chains it to its group;
// LabelsDrawAll walks the groups from 0 up, measures a label, finds free cells for it, marks them
// and draws the text. Group 0 is drawn where it asks to be but still marks its cells, so later
// groups move round it. LabelsInit must succeed before labels are added, and LabelsCreateFonts
// makes the fonts separately. Drawing leaves the queue as it is; LabelsReset empties it.
constexpr int kMaxLabels = 1000;
constexpr uint32_t kStoreBytes = kMaxLabels * sizeof(LabelRecord);
constexpr int kGroups = 16;

// The chain of one group's labels through the store. First and Last are record indices and mean
// something only while Count is above 0, since index 0 is a real record.
struct GroupEntry {
    uint16_t First, Last, Count;
};

LabelRecord CurrentLabel;
LabelObserver* LabelPlacements = nullptr;
static LabelRecord* Store = nullptr;
static uint32_t StoreUsed = 0;
static GroupEntry* GroupTable = nullptr;
static uint8_t* Grid = nullptr;
static int GridWidth = 0, GridHeight = 0;
static char* CurrentLabelText = nullptr;
// The font and colour last selected by DrawLabel; 255 stands for none, so that the next plain
// label selects its own.
static uint8_t CachedFont = 255, CachedColour = 255;
static bool MonoMode = false;
static HFONT LabelFonts[8];

static void ClearPending() {
    CurrentLabel = {};
    CachedFont = CachedColour = 255;
}

// The leader lines' pens by palette index.
static HPEN LeaderPens[256];

// Works on a half-built state too, since std::free accepts null; LabelsInit relies on this when an
// allocation fails. The fonts are not touched here.
int LabelsFree() {
    for (HPEN& pen : LeaderPens) {
        if (pen) DeleteObject(pen);
        pen = nullptr;
    }
    std::free(CurrentLabelText);
    std::free(Store);
    std::free(Grid);
    std::free(GroupTable);
    CurrentLabelText = nullptr;
    Store = nullptr;
    Grid = nullptr;
    GroupTable = nullptr;
    GridWidth = GridHeight = 0;
    StoreUsed = 0;
    return 1;
}

// Label memory is the library's own heap, not global blocks; the allocation hook still
// covers it so that a failed start-up can be tested at each step.
static void* Allocate(size_t bytes) {
    // The probe takes one step of the hook's countdown per buffer: with AllocationsUntilFailure at
    // 2 the store and the group table succeed and the grid fails.
    HGLOBAL probe = SkyGlobalAlloc(GMEM_FIXED, 1);
    if (!probe) return nullptr;
    GlobalFree(probe);
    return std::calloc(1, bytes);
}

int LabelsInit(uint16_t width, uint16_t height) {
    if (width == 0 || height == 0) return 0;
    LabelsFree();
    GridWidth = width / 4;
    GridHeight = height / 4;
    Store = static_cast<LabelRecord*>(Allocate(kStoreBytes));
    GroupTable = static_cast<GroupEntry*>(Allocate(sizeof(GroupEntry) * kGroups));
    // The extra byte keeps the request above zero when the raster is under 4 pixels wide or high
    // and has no cells, where calloc might return null.
    Grid = static_cast<uint8_t*>(Allocate(static_cast<size_t>(GridWidth) * GridHeight + 1));
    CurrentLabelText = static_cast<char*>(Allocate(52));
    if (!Store || !GroupTable || !Grid || !CurrentLabelText) {
        LabelsFree();
        return 0;
    }
    ClearPending();
    return 1;
}

int LabelsReset(uint16_t width, uint16_t height) {
    if (width == 0 || height == 0) return 0;
    // Sizes are compared in cells, so widths 1024 and 1027 both count as 256 and keep the buffers.
    if (Store && width / 4 == GridWidth && height / 4 == GridHeight) {
        std::memset(GroupTable, 0, sizeof(GroupEntry) * kGroups);
        std::memset(Grid, 0, static_cast<size_t>(GridWidth) * GridHeight);
        StoreUsed = 0;
        ClearPending();
        return 1;
    }
    LabelsFree();
    return LabelsInit(width, height);
}

int LabelsQueued(uint8_t group) { return GroupTable ? GroupTable[group & 15].Count : 0; }

// Returns 0 without buffers or once 1000 records are in use. A non-null Store vouches for the
// other buffers, because LabelsInit frees the lot if one is missing. CurrentLabel is not cleared
// afterwards, so its fields carry over to the next label unless the caller sets them.
int LabelsAdd() {
    if (!Store || StoreUsed >= kStoreBytes) return 0;
    uint16_t index = static_cast<uint16_t>(StoreUsed / sizeof(LabelRecord));
    GroupEntry& g = GroupTable[CurrentLabel.Group & 15];
    if (g.Count == 0) g.First = index;
    else Store[g.Last].Next = index;
    LabelRecord& r = Store[index];
    std::memcpy(&r, &CurrentLabel, 12);
    // Zero is also a valid index, so it cannot mark the end of a chain; LabelsDrawAll goes by
    // Count instead.
    r.Next = 0;
    if (CurrentLabel.Rich) {
        // A rich text is copied whole, because a font or colour byte after a control may be zero
        // and a string copy would stop there.
        std::memcpy(r.Text, CurrentLabel.Text, 52);
    } else {
        // A plain text longer than 51 characters is cut there.
        std::memset(r.Text, 0, 52);
        std::memcpy(r.Text, CurrentLabel.Text, strnlen(CurrentLabel.Text, 51));
    }
    g.Last = index;
    ++g.Count;
    StoreUsed += sizeof(LabelRecord);
    return 1;
}

// Writes the control byte, then the font if bit 0 is set and the colour if bit 1 is set, the order
// in which the rich text is read back. Control 7 at position 10 leaves the position at 13. The
// caller must have room for the bytes, and no terminator is added.
int AppendLabelControl(char* buffer, uint8_t control, uint8_t font, uint8_t colour, uint16_t* position) {
    buffer[(*position)++] = static_cast<char>(control);
    if (control & 1) buffer[(*position)++] = static_cast<char>(font);
    if (control & 2) buffer[(*position)++] = static_cast<char>(colour);
    return 1;
}

int LabelsCreateFonts() {
    struct FontSpec {
        const char* face;
        int height, width, weight;
        BYTE pitch;
    };
    static const FontSpec kFonts[8] = {
        {"Courier", 21, 13, 400, 0x30}, {"Arial", -12, 0, 400, 0x20},     {"Arial", -11, 0, 400, 0x20},
        {"System", -12, 0, 400, 0x20},  {"Arial", -15, 0, 700, 0x20},     {"Symbol", 13, 0, 400, 0x20},
        {"Times new", -14, 0, 700, 0x10}, {"Arial", -12, 0, 400, 0x20},
    };
    for (int i = 0; i < 8; ++i) {
        LOGFONT f{};
        f.lfHeight = kFonts[i].height;
        f.lfWidth = kFonts[i].width;
        f.lfWeight = kFonts[i].weight;
        f.lfOutPrecision = 4;
        f.lfQuality = 2;
        f.lfPitchAndFamily = kFonts[i].pitch;
        std::strncpy(f.lfFaceName, kFonts[i].face, sizeof f.lfFaceName - 1);
        LabelFonts[i] = CreateFontIndirect(&f);
        if (!LabelFonts[i]) {
            LabelsDeleteFonts();
            return 0;
        }
    }
    return 1;
}

int LabelsDeleteFonts() {
    for (auto& font : LabelFonts) {
        if (font) DeleteObject(font);
        font = nullptr;
    }
    return 1;
}

void MarkOccupied(int gridWidth, int gridHeight, int cellX, int cellY, int w, int h, uint8_t* grid) {
    if (cellX < 0 || cellY < 0 || cellX >= gridWidth || cellY >= gridHeight) return;
    if (cellX + w >= gridWidth) w = gridWidth - cellX - 1;
    if (cellY + h >= gridHeight) h = gridHeight - cellY - 1;
    for (int y = cellY; y < cellY + h; ++y)
        for (int x = cellX; x < cellX + w; ++x) grid[y * gridWidth + x] = 1;
}

// Whether cells x to x + w - 1 of a row are all free and on the grid, eight at a time.
static bool RowFree(const uint8_t* cells, int x, int w, int gridWidth) {
    if (w <= 0) return true;
    if (x + w > gridWidth) return false;
    int c = x;
    // Runs of eight stop before x + w, so the read stays within the row: a width of 11 takes one
    // run and three single cells.
    for (; c + 8 <= x + w; c += 8) {
        uint64_t eight;
        std::memcpy(&eight, cells + c, sizeof eight);
        if (eight) return false;
    }
    for (; c < x + w; ++c)
        if (cells[c]) return false;
    return true;
}

// Tries the cells right of the point, if they fit, then those left of it, at eight heights on each
// side. Offset o puts the bottom row at cellY + 8 - o, and the rows are tested upwards, so the row
// that completes h is the top one and is returned. With cellY 21 and h 4, offset 3 tests rows 26
// to 23 and returns 23. On failure outX and outY are left alone.
int FindFreePlace(int gridWidth, int gridHeight, int cellX, int cellY, int w, int h, const uint8_t* grid,
                  int* outX, int* outY) {
    // Offset 3 is tried first; 2 and 1 lie one and two rows lower, and 4 to 8 climb a row at a
    // time.
    static const int kOffsets[8] = {3, 2, 1, 4, 5, 6, 7, 8};
    bool right = cellX + 1 + w < gridWidth;
    for (int side = right ? 0 : 1; side < 2; ++side) {
        int x = side == 0 ? cellX + 1 : cellX - w - 2;
        if (x < 0) return 0;
        // Scratch rows kept from call to call: a frame places every label through here.
        static std::vector<uint8_t> tested, free;
        // Neighbouring offsets share rows, so a row's result is remembered, but it holds for one x
        // and is cleared for each side. The index r reaches at most h + 7.
        tested.assign(static_cast<size_t>(h) + 9, 0);
        free.assign(static_cast<size_t>(h) + 9, 0);
        for (int o : kOffsets) {
            int counted = 0;
            for (int j = 0; j < h; ++j) {
                int r = o + j;
                int row = cellY + 8 - r;
                if (row >= gridHeight || row <= 0) {
                    tested[r] = 1;
                    free[r] = 0;
                    break;
                }
                if (!tested[r]) {
                    tested[r] = 1;
                    free[r] = RowFree(grid + row * gridWidth, x, w, gridWidth);
                }
                if (!free[r]) break;
                if (++counted == h) {
                    *outX = x;
                    *outY = row;
                    return 1;
                }
            }
        }
    }
    return 0;
}

static void SetLabelColour(HDC dc, uint8_t colour, const RGBQUAD* colours) {
    if (MonoMode) return;
    if (colours)
        SetTextColor(dc, PALETTERGB(colours[colour].rgbRed, colours[colour].rgbGreen, colours[colour].rgbBlue));
    else
        SetTextColor(dc, PALETTEINDEX(colour));
}

// Reports the placed label, then joins it to its point if it moved vertically by more than 2 * h
// pixels; as h counts cells of 4 pixels, that is half its height. With h 4 a shift of 8 draws no
// line and 12 does. The line ends at the side of the label that faces the point.
static void Leader(HDC dc, const LabelRecord& r, int cellX, int cellY, int drawnX, int drawnY, int w, int h) {
    if (LabelPlacements && LabelPlacements->placed) LabelPlacements->placed(r, cellX, cellY, w, h);
    if (std::abs(drawnY - r.Y) > 2 * h) {
        int toX = r.X > drawnX ? drawnX + 4 * w : drawnX;
        if (DrawLeaderLine(dc, r.X, r.Y, static_cast<int16_t>(toX), static_cast<int16_t>(drawnY), r.Colour) &&
            LabelPlacements && LabelPlacements->leader)
            LabelPlacements->leader(r, toX, drawnY);
    }
}

// Splits a rich text into pieces; calls piece(text, length, newLine-before-next?) etc.
struct RichState {
    uint8_t font, colour;
};

HFONT LabelFont(uint8_t index) { return LabelFonts[index & 7]; }
static HFONT FontOf(uint8_t index) { return LabelFont(index); }

// Adds up the widths of the pieces between controls and takes the tallest piece as the line's
// height. Controls 1 to 8 split pieces; 4 to 7 also end the line, and 8 returns to the label's own
// font. DrawRichLabel needs firstHeight to set the baseline. Another font may be left selected in
// dc.
void MeasureRichLabel(HDC dc, const LabelRecord& r, int* width, int* height, int* firstHeight) {
    SelectObject(dc, FontOf(r.Font));
    int lineW = 0, lineH = 0, blockW = 0, blockH = 0, first = -1;
    const char* t = r.Text;
    int i = 0, start = 0;
    auto addPiece = [&](int end) {
        if (end > start) {
            SIZE s{};
            GetTextExtentPoint32(dc, t + start, end - start, &s);
            // Pieces stand 3 pixels apart here and in DrawRichLabelText, so the two must change
            // together.
            lineW += s.cx + 3;
            lineH = std::max<int>(lineH, s.cy);
        }
    };
    auto closeLine = [&]() {
        blockW = std::max(blockW, lineW);
        blockH += lineH;
        if (first < 0) first = lineH;
        lineW = lineH = 0;
    };
    int lines = 1;
    while (i < 52 && t[i]) {
        auto c = static_cast<uint8_t>(t[i]);
        if (c >= 1 && c <= 8) {
            addPiece(i);
            ++i;
            uint8_t font = 0;
            if (c != 8 && (c & 1) && i < 52) font = static_cast<uint8_t>(t[i++]);
            if (c != 8 && (c & 2) && i < 52) ++i;
            if (c >= 4 && c <= 7) {
                closeLine();
                if (++lines > 10) break;
            }
            // A font byte of 0 leaves the font as it is.
            if (font) SelectObject(dc, FontOf(font));
            if (c == 8) SelectObject(dc, FontOf(r.Font));
            start = i;
        } else {
            ++i;
        }
    }
    addPiece(i);
    closeLine();
    *width = blockW;
    *height = blockH;
    *firstHeight = first < 0 ? 0 : first;
}

static void DrawRichLabelText(HDC dc, const LabelRecord& r, const RGBQUAD* colours, int x, int y) {
    SelectObject(dc, FontOf(r.Font));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    int descent = tm.tmDescent;
    SetLabelColour(dc, r.Colour, colours);
    const char* t = r.Text;
    int i = 0, start = 0, cx = x, cy = y, lines = 1;
    auto output = [&](int end) {
        if (end <= start) return;
        // Text is aligned by its bottom, so adding the descent puts the baseline on cy, and pieces
        // in fonts of different sizes line up.
        TextOut(dc, cx, cy + descent, t + start, end - start);
        SIZE s{};
        GetTextExtentPoint32(dc, t + start, end - start, &s);
        cx += s.cx + 3;
    };
    while (i < 52 && t[i]) {
        auto c = static_cast<uint8_t>(t[i]);
        if (c < 1 || c > 8) {
            ++i;
            continue;
        }
        output(i);
        ++i;
        uint8_t font = 0, colour = 0;
        bool hasColour = false;
        if (c != 8 && (c & 1) && i < 52) font = static_cast<uint8_t>(t[i++]);
        if (c != 8 && (c & 2) && i < 52) {
            colour = static_cast<uint8_t>(t[i++]);
            hasColour = true;
        }
        if (c == 8) {
            font = r.Font;
            colour = r.Colour;
            hasColour = true;
        }
        if (font) {
            SelectObject(dc, FontOf(font));
            GetTextMetrics(dc, &tm);
            descent = tm.tmDescent;
        }
        if (hasColour) SetLabelColour(dc, colour, colours);
        if (c >= 4 && c <= 7) {
            // Ten lines are drawn at most; the rest of the text is dropped.
            if (++lines > 10) return;
            // The next line's height: the current font's, the best available before measuring it.
            SIZE s{};
            GetTextExtentPoint32(dc, "X", 1, &s);
            cy += s.cy;
            cx = x;
        }
        start = i;
    }
    output(i);
}

static void DrawRichLabel(HDC dc, const LabelRecord& r, const RGBQUAD* colours) {
    int saved = SaveDC(dc);
    int W = 0, H = 0, first = 0;
    MeasureRichLabel(dc, r, &W, &H, &first);
    if (W == 0 || H == 0) {
        RestoreDC(dc, saved);
        return;
    }
    // Moves the baseline down by the lines after the first: with H 30 and first 15, an r.Y of 100
    // becomes 115.
    int yPrime = r.Y + H - first;
    // The text's first line stands its ascent above the drawn y: the cells searched and marked
    // start there (the search from as many rows higher keeps the text where the worked rule puts
    // it), with a free column after them.
    SelectObject(dc, FontOf(r.Font));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const int ascent = std::max(0, first - static_cast<int>(tm.tmDescent));
    int w = (W + 3) / 4 + 1, h = (H + 3) / 4;
    int cellX, cellY, drawX, drawY;
    if (r.Group != 0) {
        if (!FindFreePlace(GridWidth, GridHeight, r.X / 4, yPrime / 4 - (ascent + 3) / 4, w, h, Grid, &cellX,
                           &cellY)) {
            RestoreDC(dc, saved);
            return;
        }
        drawX = 4 * cellX;
        drawY = 4 * cellY + ascent;
    } else {
        cellX = r.X / 4;
        cellY = std::max(0, yPrime - ascent) / 4;
        drawX = r.X;
        drawY = yPrime;
    }
    MarkOccupied(GridWidth, GridHeight, cellX, cellY, w, h, Grid);
    DrawRichLabelText(dc, r, colours, drawX, drawY);
    Leader(dc, r, cellX, cellY, drawX, drawY, w, h);
    RestoreDC(dc, saved);
}

static void DrawLabel(HDC dc, const LabelRecord& r, const RGBQUAD* colours) {
    if (!(r.X > 0 && r.X / 4 < GridWidth && r.Y > 0 && r.Y / 4 < GridHeight)) return;
    if (r.Rich) {
        DrawRichLabel(dc, r, colours);
        CachedFont = CachedColour = 255;
        return;
    }
    if (r.Font != CachedFont) {
        SelectObject(dc, FontOf(r.Font));
        CachedFont = r.Font;
    }
    if (r.Colour != CachedColour && !MonoMode) {
        SetLabelColour(dc, r.Colour, colours);
        CachedColour = r.Colour;
    }
    int length = static_cast<int>(strnlen(r.Text, 51));
    SIZE s{};
    GetTextExtentPoint32(dc, r.Text, length, &s);
    // The cells searched and marked are those the text covers, above its bottom on the drawn y
    // (the search from h rows higher gives the text its place of the worked rule); a column more
    // keeps the next label from running into this one.
    int w = (s.cx + 3) / 4 + 1, h = (s.cy + 3) / 4;
    int cellX, cellY, drawX, drawY;
    if (r.Group == 0) {
        cellX = r.X / 4;
        cellY = std::max(0, static_cast<int>(r.Y - s.cy) / 4);
        drawX = r.X;
        drawY = r.Y;
    } else {
        // With r.Y 100 and h 4 the search gets row 21, and if offset 3 is free it returns top row
        // 23, so the text's bottom is drawn at 4 * 27 = 108.
        if (!FindFreePlace(GridWidth, GridHeight, r.X / 4, r.Y / 4 - h, w, h, Grid, &cellX, &cellY)) return;
        drawX = 4 * cellX;
        drawY = 4 * (cellY + h);
    }
    MarkOccupied(GridWidth, GridHeight, cellX, cellY, w, h, Grid);
    TextOut(dc, drawX, drawY, r.Text, length);
    Leader(dc, r, cellX, cellY, drawX, drawY, w, h);
}

// A filter of -1 lets everything through. With clearGrid 0, cells marked by an earlier pass stay
// taken. Labels for which no place is found are left out, and the result is still 1.
int LabelsDrawAll(HDC dc, const RGBQUAD* colours, int16_t clearGrid, int16_t classFilter, int16_t groupFilter) {
    if (!Store) return 0;
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
    if (clearGrid) std::memset(Grid, 0, static_cast<size_t>(GridWidth) * GridHeight);
    for (int g = 0; g < kGroups; ++g) {
        const GroupEntry& entry = GroupTable[g];
        if (entry.Count == 0 || (groupFilter != -1 && groupFilter != g)) continue;
        CachedFont = CachedColour = 255;
        uint16_t index = entry.First;
        for (int n = 0; n < entry.Count; ++n) {
            const LabelRecord& r = Store[index];
            if (classFilter == -1 || r.Class == classFilter) DrawLabel(dc, r, colours);
            index = r.Next;
        }
    }
    // A font still selected in a device context cannot be deleted, so a stock font takes its place
    // before LabelsDeleteFonts may run.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    return 1;
}

// The grey is set once, and MonoMode then keeps the labels' own text colours from replacing it.
// The flag must be cleared before returning, or later screen labels would lose their colours.
int LabelsDrawMono(HDC dc, uint8_t grey, int16_t clearGrid, int16_t classFilter, int16_t groupFilter) {
    MonoMode = true;
    SetTextColor(dc, RGB(grey, grey, grey));
    int result = LabelsDrawAll(dc, nullptr, clearGrid, classFilter, groupFilter);
    MonoMode = false;
    return result;
}

// Returns 0 and draws nothing if the longer side is under 10 pixels. Both ends are pulled in by 4
// pixels along that side, which leaves a gap at the point and at the text: for dx 20 and dy 10 the
// start moves by 4 and 2.
int DrawLeaderLine(HDC dc, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    int dx = x2 - x1, dy = y2 - y1;
    int n = std::max(std::abs(dx), std::abs(dy));
    if (n < 10) return 0;
    // One pen per colour, made at its first leader and kept until the labels are freed.
    HPEN& pen = LeaderPens[colour];
    if (!pen) pen = CreatePen(PS_SOLID, 0, PALETTEINDEX(colour));
    if (!pen) return 0;
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1 + 4 * dx / n, y1 + 4 * dy / n, nullptr);
    LineTo(dc, x2 - 4 * dx / n, y2 - 4 * dy / n);
    SelectObject(dc, old);
    return 1;
}

}  // namespace sky
