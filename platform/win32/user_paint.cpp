// Window device contexts and painting onto the screen surface.
#include <algorithm>

#include "platform/win32/user.h"
#include "platform/win32/user_internal.h"

namespace win32 {

namespace {

// Windows draw straight onto the one screen bitmap, with no buffer of their own, so what keeps
// them apart is the clip region of each device context. GetDC and BeginPaint find the client area
// in screen coordinates, cut away what lies in front, and make a context whose origin is the
// client corner. BeginPaint also narrows the clip to the pending update area and validates it.
// PaintFrame does the same for the border and caption outside the client area. Contexts from GetDC
// and BeginPaint are freed by ReleaseDC and EndPaint.
RECT ScreenRectOfClient(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

// Cuts out the whole window rectangle, frame included, not just its client area.
void Subtract(HRGN region, HWND window) {
    RECT area;
    GetWindowRect(window, &area);
    HRGN cut = CreateRectRgnIndirect(&area);
    CombineRgn(region, region, cut, RGN_DIFF);
    DeleteObject(cut);
}

void Intersect(HRGN region, const RECT& rect) {
    HRGN limit = CreateRectRgnIndirect(&rect);
    CombineRgn(region, region, limit, RGN_AND);
    DeleteObject(limit);
}

// Screen coordinates of what the window may draw on.
HRGN VisibleRegion(HWND window) {
    RECT area = ScreenRectOfClient(window);
    // The caller owns the returned region and must delete it.
    HRGN region = CreateRectRgnIndirect(&area);
    if (!IsWindowVisible(window)) {
        // A hidden window gets an empty region, so its context exists but drawing through it
        // changes nothing.
        SetRectRgn(region, 0, 0, 0, 0);
        return region;
    }
    // Without WS_CLIPCHILDREN a parent's drawing can cover its children, which is why
    // InvalidateUnder repaints siblings too.
    if (window->style & WS_CLIPCHILDREN)
        for (WindowRecord* child : window->children)
            if (child->visible) Subtract(region, child);
    // Each ancestor level matters: the parent's client area limits the window, and anything in
    // front of an ancestor also covers the window. With siblings listed front, middle, back, the
    // middle one loses the front one's area and keeps the part over the back one.
    for (WindowRecord* w = window; w; w = w->parent) {
        if (w->parent) Intersect(region, ScreenRectOfClient(w->parent));
        auto& siblings = w->parent ? w->parent->children : TopLevels();
        for (WindowRecord* sibling : siblings) {
            if (sibling == w) break;  // the ones before it lie in front
            if (sibling->visible && !sibling->minimized) Subtract(region, sibling);
        }
    }
    return region;
}

}  // namespace

HDC GetDC(HWND window) {
    if (!window) return GetScreenDC();
    if (!IsLiveWindow(window)) return nullptr;
    RECT area = ScreenRectOfClient(window);
    HRGN visible = VisibleRegion(window);
    // With the client corner as origin, a program's 0,0 lands on the first client pixel.
    HDC dc = CreateTargetDC(GetScreenBitmap(), area.left, area.top, visible);
    // The region was made for this call, so it is deleted even when no context could be created.
    DeleteObject(visible);
    return dc;
}

int ReleaseDC(HWND window, HDC dc) {
    if (!window) return 1;  // the screen context is shared
    return DeleteDC(dc);
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!IsLiveWindow(window) || !paint) return nullptr;
    *paint = {};
    // With no update pending this stays empty, and so does the clip: painting then draws nothing.
    RECT update{0, 0, 0, 0};
    // Must be read before ValidateRect, which resets it.
    bool erase = window->eraseNeeded;
    if (window->updatePending) update = window->update;
    // Validating before any drawing means an invalidation made during the paint survives and
    // brings another WM_PAINT.
    ValidateRect(window, nullptr);
    RECT area = ScreenRectOfClient(window);
    HRGN visible = VisibleRegion(window);
    // The update is in client coordinates. With the client area at 100,50, an update from 10,10 to
    // 30,20 clips to 110,60 to 130,70 on the screen.
    Intersect(visible, {area.left + update.left, area.top + update.top, area.left + update.right,
                        area.top + update.bottom});
    HDC dc = CreateTargetDC(GetScreenBitmap(), area.left, area.top, visible);
    DeleteObject(visible);
    paint->hdc = dc;
    paint->rcPaint = update;
    paint->fErase = erase && dc && SendMessage(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (paint && paint->hdc) DeleteDC(paint->hdc);
    return TRUE;
}

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase) {
    if (!region) return InvalidateRect(window, nullptr, erase);
    RECT box;
    // A window keeps one update rectangle, so a region is reduced to its bounding box: an L shape
    // invalidates its empty corner too.
    if (GetRgnBox(region, &box) == 0) return FALSE;
    return InvalidateRect(window, &box, erase);
}

int GetUpdateRgn(HWND window, HRGN out, BOOL) {
    RECT update;
    if (!GetUpdateRect(window, &update, FALSE)) {
        // The output region is set on this path too, so the caller never reads stale contents.
        SetRectRgn(out, 0, 0, 0, 0);
        return 1;  // NULLREGION
    }
    SetRectRgn(out, update.left, update.top, update.right, update.bottom);
    return 2;  // SIMPLEREGION
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    const ImageTemplate* image = CursorImage(icon);
    if (!dc || !image || !image->argb) return FALSE;
    // The mask is the top bit of each pixel's alpha; through it the colour is copied as it
    // stands, and the context's clip and origin apply as for any other drawing.
    for (int row = 0; row < image->height; ++row)
        for (int column = 0; column < image->width; ++column) {
            uint32_t argb = image->argb[row * image->width + column];
            // Alpha is a yes-or-no mask: 0x80 and above draws the pixel at full strength, 0x7F and
            // below skips it.
            if (!(argb & 0x80000000u)) continue;
            SetPixel(dc, x + column, y + row,
                     RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb)));
        }
    return TRUE;
}

// The default answers that draw: the class background, and a paint that only validates.
LRESULT DefaultPaintMessage(HWND window, UINT message, WPARAM wParam) {
    if (message == WM_ERASEBKGND) {
        HBRUSH brush = window->windowClass->info.hbrBackground;
        // Returning 0 reports that the background was not erased.
        if (!brush || brush == reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH))) return 0;
        RECT client;
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    PAINTSTRUCT paint;
    // A handler that left the update pending would make PeekMessage report WM_PAINT again and
    // again.
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
}

// The non-client frame: a grey bevelled border and, with a caption, the title bar.
void PaintFrame(HWND window) {
    if (!window->frameDirty) return;
    // PeekMessage calls this for each paint message it reports, so clearing the flag avoids
    // redrawing an unchanged frame.
    window->frameDirty = false;
    if (!(window->style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME))) return;
    RECT outer;
    GetWindowRect(window, &outer);
    POINT client{0, 0};
    ClientToScreen(window, &client);
    RECT clientRect;
    GetClientRect(window, &clientRect);
    RECT inner{client.x, client.y, client.x + clientRect.right, client.y + clientRect.bottom};

    // Everything the window covers on the screen except its client area and what lies in front.
    HRGN visible = CreateRectRgnIndirect(&outer);
    // Cutting out the client area lets the fill below cover the full rectangle without wiping the
    // window's contents.
    HRGN hole = CreateRectRgnIndirect(&inner);
    CombineRgn(visible, visible, hole, RGN_DIFF);
    DeleteObject(hole);
    for (WindowRecord* w = window; w; w = w->parent) {
        auto& siblings = w->parent ? w->parent->children : TopLevels();
        for (WindowRecord* sibling : siblings) {
            if (sibling == w) break;
            if (!sibling->visible || sibling->minimized) continue;
            RECT area;
            GetWindowRect(sibling, &area);
            HRGN cut = CreateRectRgnIndirect(&area);
            CombineRgn(visible, visible, cut, RGN_DIFF);
            DeleteObject(cut);
        }
    }
    // The origin is the outer corner, so the coordinates below start at 0,0 on the frame itself.
    HDC dc = CreateTargetDC(GetScreenBitmap(), outer.left, outer.top, visible);
    DeleteObject(visible);
    if (!dc) return;
    int width = outer.right - outer.left, height = outer.bottom - outer.top;
    RECT all{0, 0, width, height};
    HBRUSH face = CreateSolidBrush(RGB(192, 192, 192));
    FillRect(dc, &all, face);
    DeleteObject(face);
    HPEN light = CreatePen(PS_SOLID, 1, RGB(255, 255, 255)), dark = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
    HGDIOBJ old = SelectObject(dc, light);
    // White runs up the left side and along the top, dark grey down the right side and back along
    // the bottom. LineTo leaves out its end point, so the last line aims at -1 to include column
    // 0.
    MoveToEx(dc, 0, height - 1, nullptr);
    LineTo(dc, 0, 0);
    LineTo(dc, width - 1, 0);
    SelectObject(dc, dark);
    LineTo(dc, width - 1, height - 1);
    LineTo(dc, -1, height - 1);
    // The old pen goes back first, because a GDI object must not be deleted while selected.
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(dark);
    // WS_CAPTION consists of two bits that are also border styles, so both must be set to mean a
    // title bar.
    if ((window->style & WS_CAPTION) == WS_CAPTION) {
        int edge = GetSystemMetrics(SM_CXDLGFRAME);
        // With an edge of 3 and a caption height of 19, the bar spans rows 3 to 20, 18 in all,
        // leaving one grey row above the client area or menu.
        RECT bar{edge, edge, width - edge, edge + GetSystemMetrics(SM_CYCAPTION) - 1};
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 128));
        FillRect(dc, &bar, blue);
        DeleteObject(blue);
        HFONT font = CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        TEXTMETRIC metrics{};
        GetTextMetrics(dc, &metrics);
        // Centres the text in the bar: a text height of 14 leaves 4 spare rows, so it starts 2
        // below the bar's top.
        TextOut(dc, bar.left + 4, bar.top + (bar.bottom - bar.top - metrics.tmHeight) / 2,
                window->title.c_str(), static_cast<int>(window->title.size()));
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    DeleteDC(dc);
}

// What a top-level window leaves behind on the screen when it goes: black, until the
// windows under it repaint.
void ClearScreenArea(const RECT& area) {
    // The screen context is shared, so it is not deleted here. The area is in screen coordinates.
    HDC screen = GetScreenDC();
    FillRect(screen, &area, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

}  // namespace win32
