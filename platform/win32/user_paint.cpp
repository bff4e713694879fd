// Window device contexts and painting onto the screen surface.
#include <algorithm>

#include "platform/win32/user.h"
#include "platform/win32/user_internal.h"

namespace win32 {

namespace {

RECT ScreenRectOfClient(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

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
    HRGN region = CreateRectRgnIndirect(&area);
    if (!IsWindowVisible(window)) {
        SetRectRgn(region, 0, 0, 0, 0);
        return region;
    }
    if (window->style & WS_CLIPCHILDREN)
        for (WindowRecord* child : window->children)
            if (child->visible) Subtract(region, child);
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
    HDC dc = CreateTargetDC(GetScreenBitmap(), area.left, area.top, visible);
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
    RECT update{0, 0, 0, 0};
    bool erase = window->eraseNeeded;
    if (window->updatePending) update = window->update;
    ValidateRect(window, nullptr);
    RECT area = ScreenRectOfClient(window);
    HRGN visible = VisibleRegion(window);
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
    if (GetRgnBox(region, &box) == 0) return FALSE;
    return InvalidateRect(window, &box, erase);
}

int GetUpdateRgn(HWND window, HRGN out, BOOL) {
    RECT update;
    if (!GetUpdateRect(window, &update, FALSE)) {
        SetRectRgn(out, 0, 0, 0, 0);
        return 1;  // NULLREGION
    }
    SetRectRgn(out, update.left, update.top, update.right, update.bottom);
    return 2;  // SIMPLEREGION
}

// The default answers that draw: the class background, and a paint that only validates.
LRESULT DefaultPaintMessage(HWND window, UINT message, WPARAM wParam) {
    if (message == WM_ERASEBKGND) {
        HBRUSH brush = window->windowClass->info.hbrBackground;
        if (!brush || brush == reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH))) return 0;
        RECT client;
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    return 0;
}

// What a top-level window leaves behind on the screen when it goes: black, until the
// windows under it repaint.
void ClearScreenArea(const RECT& area) {
    HDC screen = GetScreenDC();
    FillRect(screen, &area, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

}  // namespace win32
