// Small window helpers the library offers: cursor switch, window placement, a yes/no
// question, a busy wait, two copy transitions and byte-order swaps.
#include <algorithm>

#include "platform/win32/resources.h"
#include "platform/win32/user.h"
#include "sky/engine/engine.h"

namespace sky {

// Offers independent window and drawing helpers. SetAppCursor alone keeps state between calls: the
// cursor it set and the one it replaced, which a later call with a negative number puts back. The
// two reveal functions copy the same rectangle from a source to a destination context, in cells or
// in strips. The remaining helpers place a window, ask a question, wait, or swap byte order, and
// work from their arguments.
static HCURSOR SetCursorHandle = nullptr;
static HCURSOR ReplacedCursor = nullptr;

int SetAppCursor(int16_t number, HMODULE module, const char* name) {
    if (number < 0) {
        if (!ReplacedCursor) return 0;
        // The old cursor is put back first, so the one being destroyed is no longer in use.
        SetCursor(ReplacedCursor);
        if (SetCursorHandle) DestroyCursor(SetCursorHandle);
        SetCursorHandle = nullptr;
        ReplacedCursor = nullptr;
        return 1;
    }
    static const uint16_t kStandard[11] = {32512, 32514, 32515, 32513, 32641, 32640,
                                           32643, 32645, 32642, 32644, 32516};
    // A named resource wins over the number. Numbers above 10 fall back to entry 0, which keeps
    // the index inside the table.
    HCURSOR cursor = module && name ? LoadCursor(module, name)
                                    : LoadCursor(nullptr, MAKEINTRESOURCE(kStandard[number > 10 ? 0 : number]));
    HCURSOR previous = SetCursor(cursor);
    SetCursorHandle = cursor;
    ReplacedCursor = previous;
    return 1;
}

BOOL PlaceWindow(HWND window, int32_t mode) {
    RECT own{}, owner{};
    GetWindowRect(window, &own);
    HWND parent = GetParent(window);
    GetWindowRect(parent, &owner);
    int w = own.right - own.left, h = own.bottom - own.top;
    int x, y;
    if (mode == 0) {
        POINT centre{(owner.right - owner.left) / 2, (owner.bottom - owner.top) / 2};
        ClientToScreen(parent, &centre);
        x = centre.x - w / 2;
        y = centre.y - h / 2;
    } else {
        x = 3;
        // The lower edge lands 42 pixels below the owner's: with the owner's bottom at 600 and a
        // height of 100, y is 542 and the edge 642.
        y = owner.bottom - h + 42;
    }
    return MoveWindow(window, x, y, w, h, FALSE);
}

int AskYesNo(HWND window, const char* title, const char* text) {
    return MessageBox(window, text, title, MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
}

uint32_t BusyWaitTicks(uint32_t start, uint32_t milliseconds) {
    if (start == 0) start = GetTickCount();
    for (;;) {
        // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is
        // 32. Waits end after 65535 ms at the latest, yet the return value is the requested time.
        uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds || elapsed >= 65535) break;
    }
    return milliseconds;
}

void RevealSpiral(HDC dest, HDC source, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    int width = right - left, height = bottom - top;
    int cw = width / 23, ch = height / 23;
    // Below 23 pixels in either direction a cell would have no size, so the rectangle is copied in
    // one go.
    if (cw <= 0 || ch <= 0) {
        BitBlt(dest, left, top, width, height, source, left, top, SRCCOPY);
        return;
    }
    auto cell = [&](int x, int y) { BitBlt(dest, x, y, cw, ch, source, x, y, SRCCOPY); };
    int x = left + ((width - cw) >> 1) + cw, y = top + ((height - ch) >> 1) + ch;
    for (int ring = 1; ring <= 12; ++ring) {
        x -= cw;
        y -= ch;
        cell(x, y);
        if (ring < 2) continue;
        int n = 2 * ring - 2;
        for (int i = 0; i < n; ++i) cell(x += cw, y);
        for (int i = 0; i < n; ++i) cell(x, y += ch);
        for (int i = 0; i < n; ++i) cell(x -= cw, y);
        for (int i = 0; i < n - 1; ++i) cell(x, y -= ch);
    }
    // Cells of whole pixels leave a remainder: 640 / 23 gives 27, and 23 * 27 = 621 is 19 short.
    // These copies lay one cell's breadth along each edge.
    BitBlt(dest, left, top, width, ch, source, left, top, SRCCOPY);
    BitBlt(dest, left, top, cw, height, source, left, top, SRCCOPY);
    BitBlt(dest, left, bottom - ch, width, ch, source, left, bottom - ch, SRCCOPY);
    BitBlt(dest, right - cw, top, cw, height, source, right - cw, top, SRCCOPY);
}

int RevealStrips(HDC dest, HDC source, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    // Rounded up so that 20 strips suffice: height 101 gives strips of 6, sixteen full ones, then
    // one of 5. The rest come out empty and are skipped.
    int height = bottom - top, strip = (height + 19) / 20;
    for (int i = 0; i < 20; ++i) {
        int y = top + i * strip;
        int h = std::min(strip, bottom - y);
        if (h > 0) BitBlt(dest, left, y, right - left, h, source, left, y, SRCCOPY);
    }
    return 20;
}

// The shift widens to int, and the cast cuts the surplus: 0x1234 becomes 0x123412, then 0x3412.
uint16_t ReverseBytes16(uint16_t value) { return static_cast<uint16_t>(value << 8 | value >> 8); }

// Swaps each half and exchanges the halves: 0x12345678 gives 0x7856 and 0x3412, joined as
// 0x78563412.
uint32_t ReverseBytes32(uint32_t value) {
    return static_cast<uint32_t>(ReverseBytes16(static_cast<uint16_t>(value))) << 16 |
           ReverseBytes16(static_cast<uint16_t>(value >> 16));
}

uint32_t ReverseBytes32Direct(uint32_t value) {
    return value >> 24 | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | value << 24;
}

}  // namespace sky
