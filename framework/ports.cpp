// Drawing ports.
#include "framework/ports.h"

#include <cstring>
#include <vector>

#include "framework/transitions.h"
#include "platform/win32/kernel.h"

namespace framework {

using namespace win32;

namespace {

// The caller must give the context back with DeleteDC, as the users below do once they have made
// what they need from it.
HDC ScreenContext() { return GetScreenDC(); }

// The outermost BeginDraw of a memory port: a context compatible with the screen holding
// the port's bitmap, with the colour table's palette realised in the background.
bool OpenMemoryContext(Port& port, HBITMAP bitmap, HGDIOBJ& previous) {
    HDC screen = ScreenContext();
    port.dc = CreateCompatibleDC(screen);
    DeleteDC(screen);
    if (!port.dc) return false;
    // The replaced bitmap is kept because it has to be selected again before the context is
    // deleted.
    previous = SelectObject(port.dc, bitmap);
    // The palette must be selected before it can be realised.
    if (port.colorTable && port.colorTable->palette) {
        SelectPalette(port.dc, port.colorTable->palette, TRUE);
        RealizePalette(port.dc);
    }
    return true;
}

void CloseMemoryContext(Port& port, HGDIOBJ& previous) {
    if (!port.dc) return;
    // A bitmap can be deleted only when no context holds it, so the port's own one is taken out
    // here.
    SelectObject(port.dc, previous);
    SelectPalette(port.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), TRUE);
    DeleteDC(port.dc);
    // The drawing calls take a null context as a closed port and do nothing.
    port.dc = nullptr;
    previous = nullptr;
}

RGBQUAD Quad(const RGB16& c) {
    // The high byte of each 16-bit channel is kept, so 0x8000 becomes 0x80. RGBQUAD stores blue
    // first.
    return {static_cast<BYTE>(c.blue >> 8), static_cast<BYTE>(c.green >> 8), static_cast<BYTE>(c.red >> 8), 0};
}

}  // namespace

// ---- Port --------------------------------------------------------------------------------

Port::~Port() {
    if (pen) DeleteObject(pen);
    if (brush) DeleteObject(brush);
    if (font) DeleteObject(font);
}

// Counts nesting and leaves `dc` alone; the derived ports open their context before they call
// this.
bool Port::BeginDraw() {
    ++nesting;
    return true;
}

void Port::EndDraw() {
    // A call without a matching BeginDraw is ignored.
    if (nesting <= 0) return;
    if (--nesting > 0 || !dc) return;
    // GDI objects must not be deleted while selected, so stock ones replace them first. Pen, brush
    // and font therefore last until the outermost EndDraw and must be set again for the next
    // drawing.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    if (pen) DeleteObject(pen);
    if (brush) DeleteObject(brush);
    if (font) DeleteObject(font);
    pen = nullptr;
    brush = nullptr;
    font = nullptr;
}

void Port::SetPalette(ColorTable* table) { colorTable = table; }

// After this, (0, 0) is the rectangle's corner and drawing outside the rectangle is cut off. The
// clip replaces the previous one and does not intersect with it.
void Port::SetOrigin(const Rect& rect) {
    if (!dc) return;
    SetViewportOrgEx(dc, rect.left, rect.top, nullptr);
    HRGN clip = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    SelectClipRgn(dc, clip);
    // SelectClipRgn works with a copy, so the region can go at once.
    DeleteObject(clip);
}

void Port::ResetOrigin() {
    if (!dc) return;
    SetViewportOrgEx(dc, 0, 0, nullptr);
    // A null region removes the clip altogether.
    SelectClipRgn(dc, nullptr);
}

void Port::CopyTo(Port& destination, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                  int32_t sourceY) {
    // Both ports must be between BeginDraw and EndDraw, or nothing is copied.
    if (!dc || !destination.dc) return;
    BitBlt(destination.dc, x, y, width, height, dc, sourceX, sourceY, SRCCOPY);
}

void Port::CopyWithTransition(Port& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t sourceX, int32_t sourceY, int32_t effect, int32_t duration) {
    if (!dc || !destination.dc) return;
    // The transition copies to the same place: shift the source so that its point lands there.
    POINT origin{0, 0};
    GetViewportOrgEx(dc, &origin);
    // With x 10, sourceX 40 and origin 0, the origin becomes 30, so the transition's column 10
    // reads device column 40.
    SetViewportOrgEx(dc, origin.x + sourceX - x, origin.y + sourceY - y, nullptr);
    RunTransition(dc, destination.dc, x, y, width, height, effect, duration);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

void Port::MoveTo(int32_t x, int32_t y) {
    if (dc) MoveToEx(dc, x, y, nullptr);
}

void Port::LineTo(int32_t x, int32_t y) {
    if (dc) win32::LineTo(dc, x, y);
}

void Port::Polyline(const POINT* points, int32_t count) {
    if (dc) win32::Polyline(dc, points, count);
}

POINT Port::GetPenPosition() {
    POINT p{0, 0};
    if (dc) GetCurrentPositionEx(dc, &p);
    return p;
}

void Port::SetPen(int32_t width, const RGB16& colour) {
    if (!dc) return;
    HPEN made = CreatePen(PS_SOLID, width, PlatformColour(colour));
    // If no pen can be made, the earlier one stays in use.
    if (!made) return;
    // The new pen is selected first, which releases the old one for deletion. SetBrush follows the
    // same order.
    SelectObject(dc, made);
    if (pen) DeleteObject(pen);
    pen = made;
}

void Port::SetBrush(const RGB16& colour) {
    if (!dc) return;
    HBRUSH made = CreateSolidBrush(PlatformColour(colour));
    if (!made) return;
    SelectObject(dc, made);
    if (brush) DeleteObject(brush);
    brush = made;
}

void Port::SetDrawMode(int32_t rop2) {
    if (dc) SetROP2(dc, rop2);
}

// The region is in device coordinates, whatever the origin is, and remains the caller's. Null
// removes the clip.
void Port::SetClip(HRGN region) {
    if (dc) SelectClipRgn(dc, region);
}

void Port::FrameRectangle(const Rect& rect) {
    // Rectangle draws the border with the current pen and also fills the inside with the current
    // brush.
    if (dc) Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

void Port::Polygon(const POINT* points, int32_t count) {
    if (dc) win32::Polygon(dc, points, count);
}

void Port::FrameRegionWithBrush(HRGN region) {
    if (!dc) return;
    // Uses the brush selected at the moment, for a frame one unit thick.
    FrameRgn(dc, region, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)), 1, 1);
}

void Port::FillRect(const Rect& rect, const RGB16& colour) {
    if (!dc) return;
    // A temporary brush is used, so the one chosen by SetBrush stays selected. The right and
    // bottom edges are not painted.
    HBRUSH b = CreateSolidBrush(PlatformColour(colour));
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    win32::FillRect(dc, &r, b);
    DeleteObject(b);
}

void Port::Erase(const Rect& rect) { FillRect(rect, RGB16{0, 0, 0}); }

void Port::FrameRect(const Rect& rect, const RGB16& colour) {
    if (!dc) return;
    HBRUSH b = CreateSolidBrush(PlatformColour(colour));
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    // Paints a border one unit wide and leaves the inside as it is.
    win32::FrameRect(dc, &r, b);
    DeleteObject(b);
}

void Port::FrameRegion(HRGN region, const RGB16& colour) {
    if (!dc) return;
    HBRUSH b = CreateSolidBrush(PlatformColour(colour));
    // The mode chosen by SetDrawMode is set aside for this call and put back afterwards.
    int previous = SetROP2(dc, R2_COPYPEN);
    FrameRgn(dc, region, b, 1, 1);
    SetROP2(dc, previous);
    DeleteObject(b);
}

void Port::PolylineInColour(const POINT* points, int32_t count, const RGB16& colour) {
    if (!dc) return;
    HPEN p = CreatePen(PS_SOLID, 1, PlatformColour(colour));
    HGDIOBJ previousPen = SelectObject(dc, p);
    int previous = SetROP2(dc, R2_COPYPEN);
    win32::Polyline(dc, points, count);
    SetROP2(dc, previous);
    // The earlier pen returns before the temporary one is deleted, because a selected pen must not
    // be deleted.
    SelectObject(dc, previousPen);
    DeleteObject(p);
}

void Port::FillEllipse(const Rect& rect, const RGB16& colour) {
    if (!dc) return;
    HBRUSH b = CreateSolidBrush(PlatformColour(colour));
    // The null pen leaves out the outline, so just the fill is drawn.
    HGDIOBJ previousPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ previousBrush = SelectObject(dc, b);
    Ellipse(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, previousBrush);
    SelectObject(dc, previousPen);
    DeleteObject(b);
}

void Port::SetFont(FontId id, uint32_t style, int32_t size) {
    if (!dc) return;
    HFONT made = nullptr;
    // Ids 2 to 5 give Arial and 6 gives Symbol; other ids, and a font that cannot be made, fall
    // back to the system font.
    if (id >= 2 && id <= 6) {
        bool symbol = id == 6;
        // A negative height asks for the size of the characters themselves, without the internal
        // leading.
        made = CreateFont(-size, 0, 0, 0, (style & kFontBold) ? FW_BOLD : FW_NORMAL, (style & kFontItalic) != 0,
                          (style & kFontUnderline) != 0, 0, symbol ? SYMBOL_CHARSET : ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | (symbol ? FF_ROMAN : FF_SWISS),
                          symbol ? "Symbol" : "Arial");
    }
    SelectObject(dc, made ? static_cast<HGDIOBJ>(made) : GetStockObject(SYSTEM_FONT));
    if (font) DeleteObject(font);
    // Null stands for the system font, a stock object that the port does not own and so does not
    // delete.
    font = made;
}

void Port::GetFontMetrics(FontMetrics& out) {
    // Without a context or metrics, all the fields stay zero.
    out = {};
    TEXTMETRIC tm{};
    if (!dc || !GetTextMetrics(dc, &tm)) return;
    out = {tm.tmAscent, tm.tmDescent, tm.tmInternalLeading, tm.tmAveCharWidth, tm.tmMaxCharWidth};
}

// Both ends are included, so `out` needs last - first + 1 places: 65 to 67 fills three.
void Port::GetCharWidths(int32_t first, int32_t last, int32_t* out) {
    if (!dc || !out || first > last) return;
    std::vector<int> widths(static_cast<size_t>(last - first + 1));
    if (GetCharWidth(dc, first, last, widths.data())) {
        for (size_t i = 0; i < widths.size(); ++i) out[i] = widths[i];
        return;
    }
    // Measured one by one where the platform cannot tell.
    for (int32_t c = first; c <= last; ++c) {
        char ch = static_cast<char>(c);
        SIZE s{0, 0};
        GetTextExtentPoint32(dc, &ch, 1, &s);
        out[c - first] = s.cx;
    }
}

int32_t Port::TextWidth(const char* text) { return text ? TextWidthN(text, static_cast<int32_t>(std::strlen(text))) : 0; }

int32_t Port::TextWidthN(const char* text, int32_t count) {
    SIZE s{0, 0};
    if (dc && text) GetTextExtentPoint32(dc, text, count, &s);
    return s.cx;
}

void Port::TextExtent(const char* text, int32_t& width, int32_t& height) {
    SIZE s{0, 0};
    if (dc && text) GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &s);
    width = s.cx;
    height = s.cy;
}

void Port::DrawText(int32_t x, int32_t y, const char* text, int32_t count, const RGB16& colour) {
    if (!dc || !text) return;
    // `y` is the baseline, not the top of the text. Alignment and background mode stay set
    // afterwards; the text colour is restored.
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    SetBkMode(dc, TRANSPARENT);
    COLORREF previous = SetTextColor(dc, PlatformColour(colour));
    TextOut(dc, x, y, text, count);
    SetTextColor(dc, previous);
}

void Port::DrawString(int32_t x, int32_t y, const char* text, const RGB16& colour) {
    if (text) DrawText(x, y, text, static_cast<int32_t>(std::strlen(text)), colour);
}

// ---- OffscreenPort -----------------------------------------------------------------------

OffscreenPort::~OffscreenPort() { Destroy(); }

bool OffscreenPort::Create(int32_t w, int32_t h) {
    // The old bitmap goes first, so a failed Create leaves the port empty.
    Destroy();
    if (w <= 0 || h <= 0) return false;
    // Set here because BeginDraw takes the palette to realise from this table.
    colorTable = &mainColorTable;
    HDC screen = ScreenContext();
    bitmap = CreateCompatibleBitmap(screen, w, h);
    // The layer has no heap to compact; a second try stands for the compaction step.
    if (!bitmap) bitmap = CreateCompatibleBitmap(screen, w, h);
    DeleteDC(screen);
    if (!bitmap) return false;
    // The size is stored only on success; until then it is the zero left by Destroy.
    width = w;
    height = h;
    return true;
}

// Open drawing is ended first, since the bitmap cannot be deleted while a context holds it.
void OffscreenPort::Destroy() {
    while (nesting > 0) EndDraw();
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
    width = height = 0;
}

bool OffscreenPort::BeginDraw() {
    // The outermost call opens the context and nested ones share it. A failed call does not count,
    // so it must not be matched by an EndDraw.
    if (!bitmap || (nesting == 0 && !OpenMemoryContext(*this, bitmap, previousBitmap))) return false;
    return Port::BeginDraw();
}

void OffscreenPort::EndDraw() {
    if (nesting <= 0) return;
    // The base needs the context to release pen, brush and font, so it runs before the context is
    // closed.
    Port::EndDraw();
    if (nesting == 0) CloseMemoryContext(*this, previousBitmap);
}

void OffscreenPort::FillAll(const RGB16& colour) {
    if (bitmap && dc) FillRect({0, 0, width, height}, colour);
}

// Copies the pixels whose mask bit is 1 and keeps the destination where it is 0. Without a usable
// mask or the means to apply it, falls back to a plain copy.
void OffscreenPort::CopyMasked(Port& destination, HGLOBAL mask, int32_t x, int32_t y, int32_t w, int32_t h,
                               int32_t sourceX, int32_t sourceY) {
    const auto* header = mask ? static_cast<const HitMaskHeader*>(GlobalLock(mask)) : nullptr;
    auto plain = [&] {
        if (header) GlobalUnlock(mask);
        if (BeginDraw()) {
            CopyTo(destination, x, y, w, h, sourceX, sourceY);
            EndDraw();
        }
    };
    if (!header || w <= 0 || h <= 0) return plain();
    // A mask whose header does not fit its block is not used.
    SIZE_T size = GlobalSize(mask);
    if (header->width <= 0 || header->height <= 0 || header->bytesPerRow < (header->width + 7) / 8 ||
        size < sizeof(HitMaskHeader) + static_cast<SIZE_T>(header->bytesPerRow) * header->height)
        return plain();
    // Device bitmap rows are padded to 16 bits.
    int32_t stride = ((header->width + 15) / 16) * 2;
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * header->height, 0);
    const auto* bitsIn = reinterpret_cast<const uint8_t*>(header + 1);
    for (int32_t row = 0; row < header->height; ++row) {
        // Rows stored from the bottom up are turned round, as CreateBitmap expects the top row
        // first.
        int32_t from = header->bottomUp ? header->height - 1 - row : row;
        std::memcpy(rows.data() + static_cast<size_t>(row) * stride, bitsIn + static_cast<size_t>(from) * header->bytesPerRow,
                    static_cast<size_t>(std::min(stride, header->bytesPerRow)));
    }
    // The mask may start inside the picture: one made from column 100 is read at 20 when the copy
    // starts at 120.
    int32_t maskX = sourceX - header->sourceX, maskY = sourceY - header->sourceY;
    int32_t maskWidth = header->width, maskHeight = header->height;
    HBITMAP maskBitmap = CreateBitmap(header->width, header->height, 1, 1, rows.data());
    GlobalUnlock(mask);
    // The block is unlocked by now, and null keeps `plain` from unlocking it again.
    header = nullptr;
    OffscreenPort scratch;
    HDC maskDc = maskBitmap ? CreateCompatibleDC(nullptr) : nullptr;
    // The scratch bitmap is two copies high: the upper half collects the result, the lower half
    // holds the source.
    if (!maskDc || !scratch.Create(w, 2 * h) || !scratch.BeginDraw()) {
        if (maskDc) DeleteDC(maskDc);
        if (maskBitmap) DeleteObject(maskBitmap);
        return plain();
    }
    HGDIOBJ previousMask = SelectObject(maskDc, maskBitmap);
    bool drawing = BeginDraw();
    bool destinationDrawing = destination.BeginDraw();
    if (drawing && destinationDrawing && destination.dc) {
        HDC s = scratch.dc;
        // Mono-to-colour: clear bits become black, set bits white (all ones).
        SetTextColor(s, RGB(0, 0, 0));
        SetBkColor(s, RGB(255, 255, 255));
        BitBlt(s, 0, h, w, h, dc, sourceX, sourceY, SRCCOPY);
        BitBlt(s, 0, 0, w, h, destination.dc, x, y, SRCCOPY);
        BitBlt(s, 0, h, w, h, maskDc, maskX, maskY, SRCAND);
        // The lower half now holds the source where the mask is 1 and black elsewhere. Inverting
        // the mask does the opposite for the destination above, so OR joins them: bit 1 gives
        // source OR 0, bit 0 gives 0 OR destination.
        PatBlt(maskDc, 0, 0, maskWidth, maskHeight, DSTINVERT);
        BitBlt(s, 0, 0, w, h, maskDc, maskX, maskY, SRCAND);
        BitBlt(s, 0, 0, w, h, s, 0, h, SRCPAINT);
        // The finished picture reaches the destination in one copy, so no half-done step is seen
        // there.
        BitBlt(destination.dc, x, y, w, h, s, 0, 0, SRCCOPY);
    }
    if (destinationDrawing) destination.EndDraw();
    if (drawing) EndDraw();
    scratch.EndDraw();
    // The mask bitmap has to leave its context before both are deleted.
    SelectObject(maskDc, previousMask);
    DeleteDC(maskDc);
    DeleteObject(maskBitmap);
}

// ---- DibPort -----------------------------------------------------------------------------

DibPort::~DibPort() { Destroy(); }

bool DibPort::Create(int32_t width, int32_t height) {
    Destroy();
    int32_t depth = requestedDepth > 16 ? 16 : requestedDepth;
    HDC screen = ScreenContext();
    int planes = GetDeviceCaps(screen, PLANES);
    int displayBits = GetDeviceCaps(screen, BITSPIXEL);
    // Displays with more than one colour plane are refused.
    if (planes != 1) {
        DeleteDC(screen);
        return false;
    }
    // A requested depth of 0 follows the display: below 16 bits it becomes 8, so a 32-bit display
    // gets 16.
    if (depth == 0) depth = displayBits < 16 ? 8 : 16;
    std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
    // Depth 15 is stored in 16-bit pixels and differs just in its masks. The positive height puts
    // the bottom row first, as GetSurfaceDesc reports.
    info->bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, static_cast<WORD>(depth == 15 ? 16 : depth),
                       depth == 8 ? BI_RGB : BI_BITFIELDS, 0, 0, 0, 0, 0};
    if (depth == 8) {
        info->bmiHeader.biClrUsed = 256;
        if (colorTable)
            for (int i = 0; i < 256; ++i) info->bmiColors[i] = Quad(colorTable->entries[i]);
    } else {
        // The masks give red 5, green 6 and blue 5 bits. At depth 15, red and green change to 5
        // bits each and the top bit is unused.
        DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        if (depth == 15) masks[0] = 0x7C00, masks[1] = 0x03E0;
        std::memcpy(info->bmiColors, masks, sizeof masks);
    }
    section = CreateDIBSection(screen, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    DeleteDC(screen);
    if (!section) bits = nullptr;
    return section != nullptr;
}

void DibPort::Destroy() {
    while (nesting > 0) EndDraw();
    if (section) DeleteObject(section);
    section = nullptr;
    // The pixel memory belongs to the section and goes with it, so the pointer must not outlive
    // it.
    bits = nullptr;
}

bool DibPort::BeginDraw() {
    if (!section || (nesting == 0 && !OpenMemoryContext(*this, section, previousBitmap))) return false;
    return Port::BeginDraw();
}

void DibPort::EndDraw() {
    if (nesting <= 0) return;
    Port::EndDraw();
    if (nesting == 0) CloseMemoryContext(*this, previousBitmap);
}

void DibPort::SetPalette(ColorTable* table) {
    colorTable = table;
    // Without a section the table is just remembered, and Create fills the colours from it.
    if (!section) return;
    RGBQUAD colours[256] = {};
    if (table)
        for (int i = 0; i < 256; ++i) colours[i] = Quad(table->entries[i]);
    bool opened = nesting == 0;
    if (opened && !BeginDraw()) return;
    // The colour table can be set only while the section is selected into a context, so one is
    // opened if necessary. A null table makes all the entries black.
    SetDIBColorTable(dc, 0, 256, colours);
    if (opened) EndDraw();
}

bool DibPort::CopyTo(Port& destination, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                     int32_t sourceY) {
    if (!section) return true;
    bool opened = nesting == 0;
    // Opens this port's context when needed, but the destination must already be open.
    if (opened && !BeginDraw()) return true;
    Port::CopyTo(destination, x, y, width, height, sourceX, sourceY);
    if (opened) EndDraw();
    return true;
}

bool DibPort::GetSurfaceDesc(SurfaceDesc& out) {
    DIBSECTION ds{};
    if (!section || GetObject(section, sizeof ds, &ds) != static_cast<int>(sizeof ds)) return false;
    int32_t bpp = ds.dsBm.bmBitsPixel;
    out.width = ds.dsBm.bmWidth;
    out.height = ds.dsBm.bmHeight;
    // Rows are padded to 4 bytes: 10 pixels of 8 bits are 80 bits, rounded up to 96, which is 12
    // bytes.
    out.rowBytes = ((out.width * bpp + 31) & ~31) / 8;
    out.bitsPerPixel = bpp;
    out.bottomUp = 1;
    out.colorTable = colorTable ? colorTable->entries : nullptr;
    // Points straight into the section, so it holds good only until the next Create or Destroy.
    out.bits = bits;
    return true;
}

void DibPort::Clear() {
    // Reading the colour table needs the section in a context, hence BeginDraw.
    if (!section || !BeginDraw()) return;
    SurfaceDesc desc{};
    if (GetSurfaceDesc(desc)) {
        uint8_t fill = 0;
        RGBQUAD first{};
        // With 8 bits per pixel the fill is a palette index: 0 if the first entry is black,
        // otherwise 255. At other depths zero bytes are black.
        if (desc.bitsPerPixel == 8 && GetDIBColorTable(dc, 0, 1, &first) == 1 &&
            (first.rgbRed || first.rgbGreen || first.rgbBlue))
            fill = 255;
        std::memset(desc.bits, fill, static_cast<size_t>(desc.rowBytes) * desc.height);
    }
    EndDraw();
}

}  // namespace framework
