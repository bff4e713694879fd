/*
 * Connects platform windows to Window objects and their panes: window procedures look up the
 * object in the window's extra bytes and turn mouse, key, focus, palette and paint messages into
 * calls on it. Mouse input goes to the capturing window if there is one, which finds the pane
 * under the pointer, while keys go to the focus pane of the Window attached to a top-level window.
 * Drawing usually collects a dirty rectangle, redraws that part of a back buffer and copies it to
 * the screen. Hover, capture, tracking and hint state is global and shared by all windows, so a
 * pane or window that goes away must be removed from it.
 */
#include "framework/window.h"

#include <cstring>
#include <iterator>
#include <string>

#include "framework/application.h"
#include "framework/registry.h"
#include "framework/report.h"
#include "framework/text_controls.h"
#include "platform/win32/resources.h"

namespace framework {

using namespace win32;

// While set, this window receives the mouse messages that arrive at any frame or popup window.
// EndCapture clears it whichever window holds it, so captures do not nest.
Window* captureWindow = nullptr;
// The last pane found under the pointer, in whichever window; it may be disabled, in which case it
// gets no mouse calls. While tracking it is the tracked pane, even with the pointer elsewhere.
Pane* hoverPane = nullptr;
// Remembers a press so that MouseMove can notice a release whose button-up message never reached
// the program.
bool buttonDown = false;
bool tracking = false;
// Also raised when capture, tracking or a pane's state changes, as the pane under a still pointer
// may then be a different one.
bool mouseMoved = true;
int32_t hintDelayMs = 500;
int32_t hintLifetimeMs = 60000;
// Both times are Ticks() values and are compared by signed difference, which stays right when the
// counter wraps.
uint32_t hintOpenedAt = 0;
uint32_t hoverSince = 0;
// A hint is due once the pointer has rested long enough. Cleared by a press or release, by leaving
// for no pane or a disabled one, and when the hint is tried, so each entry into a pane gives at
// most one attempt.
bool hintPending = false;
// Tells UpdateHoverHint to close an open hint; reset only when a new hint opens.
bool hoverChanged = true;
Window* hintWindow = nullptr;

const char* const kDesktopClass = "Zanor:Desktop Window";
const char* const kFrameClass = "Zanor:FrameWork Window";
const char* const kPopupClass = "Zanor:FrameWork Popup Window";
const char* const kHideClass = "Zanor:Hide Window";
const char* const kDialogClass = "Zanor:Dialog Window";

namespace {

// What RealizePalette returns on failure; it must not be taken for a count of changed entries.
constexpr UINT kGdiError = 0xFFFFFFFF;
bool g_classesRegistered = false;
HICON g_desktopIcon = nullptr;

// The high bit of GetKeyState means the key is down; the low bit is only the toggle state, so it
// is masked out.
int32_t Modifiers() {
    return ((GetKeyState(VK_SHIFT) & 0x8000) ? kShift : 0) | ((GetKeyState(VK_CONTROL) & 0x8000) ? kCtrl : 0) |
           ((GetKeyState(VK_MENU) & 0x8000) ? kAlt : 0);
}

// The event of a mouse message: the point on the screen, the keyboard's modifiers and the
// left button from the message.
MouseEvent EventOf(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // The coordinates are read as signed values: with the mouse captured, a pointer left of or
    // above the window gives negative ones. The pane-relative x and y stay 0 here until ToLocal
    // fills them.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    win32::ClientToScreen(hwnd, &p);
    return {p.x, p.y, 0, 0, Modifiers(), (wParam & MK_LBUTTON) ? 1 : 0};
}

// The window whose focus pane takes the keys of this platform window (its extra word 4).
void RouteKey(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only classes registered with 8 extra bytes have a word at offset 4. AttachToParent fills it
    // and the Window destructor clears it, so the pointer does not outlive its object.
    auto* attached = reinterpret_cast<Window*>(GetWindowLong(hwnd, 4));
    if (!attached || !attached->focusPane) return;
    Pane* pane = attached->focusPane;
    if (message == WM_CHAR) {
        pane->Char(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam & 0xFFFF));
        return;
    }
    // Bit 30 of lParam is the key's previous state. It is set on repeated key-downs but also on
    // every key-up, so it counts as auto-repeat only for WM_KEYDOWN.
    int32_t modifiers = Modifiers() | ((lParam & (1 << 30)) && message == WM_KEYDOWN ? kAutoRepeat : 0);
    if (message == WM_KEYDOWN) pane->KeyDown(static_cast<int32_t>(wParam), modifiers);
    else pane->KeyUp(static_cast<int32_t>(wParam), modifiers);
}

void FocusToAttached(HWND hwnd, bool focused) {
    auto* attached = reinterpret_cast<Window*>(GetWindowLong(hwnd, 4));
    if (attached && attached->focusPane) attached->focusPane->SetFocused(focused);
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR;
}

// Selects the main palette into a window's context, realises it and puts the old one back;
// when entries changed, the window and its children are drawn again.
LRESULT RealiseMainPalette(HWND hwnd, bool background, HWND except, bool eraseSelf) {
    // Without a palette there is nothing to realise, and 0 tells the system that no entries
    // changed.
    HPALETTE palette = mainColorTable.palette;
    if (!palette) return 0;
    HDC dc = GetDC(hwnd);
    HPALETTE old = SelectPalette(dc, palette, background);
    UINT changed = RealizePalette(dc);
    SelectPalette(dc, old, background);
    RealizePalette(dc);
    ReleaseDC(hwnd, dc);
    if (changed && changed != kGdiError) {
        InvalidateRect(hwnd, nullptr, eraseSelf);
        // The lambda captures nothing so that it can serve as a plain callback; the window to skip
        // travels through the LPARAM. With a null `except` every child is invalidated.
        EnumChildWindows(
            hwnd,
            [](HWND child, LPARAM skip) {
                if (child != reinterpret_cast<HWND>(skip)) InvalidateRect(child, nullptr, FALSE);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(except));
    }
    return changed == kGdiError ? 0 : static_cast<LRESULT>(changed);
}

// Shared by the frame and popup classes. Mouse, erase, create and destroy messages are handled
// before the message filters are asked; paint and everything else is offered to the filters first.
LRESULT FrameworkMouseAndPaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null while CreateWindow is still running, because Window::Create stores the pointer only
    // afterwards, and null again once the destructor has cleared it. Each case must allow for
    // that.
    Window* own = WindowOf(hwnd);
    switch (message) {
        case WM_ERASEBKGND:
            // Claims the background is erased, since the root pane paints over it; letting the
            // class brush fill it black first would flicker.
            if (own && own->rootPane) return 1;
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_CREATE:
            return 0;
        case WM_DESTROY:
            if (own) {
                // The platform window is going but the Window object stays. Clearing both links
                // keeps its destructor from destroying the window a second time.
                SetWindowLong(hwnd, 0, 0);
                own->hwnd = nullptr;
            }
            return 0;
        case WM_MOUSEMOVE: {
            // Moves are ignored while the application is in the background, so panes do not light
            // up under a passing pointer. Button messages are not held back.
            if (inactive || !own) return 0;
            MouseEvent event = EventOf(hwnd, wParam, lParam);
            (captureWindow ? captureWindow : own)->MouseMove(event);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            if (!own) return 0;
            MouseEvent event = EventOf(hwnd, wParam, lParam);
            Window* target = captureWindow ? captureWindow : own;
            // Under capture the press may lie anywhere. Right and bottom are exclusive: for a
            // window spanning 100 to 200, x = 200 is outside. The capturing window is told of the
            // outside click first and then still gets MouseDown.
            if (target == captureWindow && target->hwnd) {
                RECT area;
                GetWindowRect(target->hwnd, &area);
                if (event.screenX < area.left || event.screenX >= area.right || event.screenY < area.top ||
                    event.screenY >= area.bottom)
                    target->ClickedOutside();
            }
            target->MouseDown(event);
            return 0;
        }
        case WM_LBUTTONUP: {
            if (!own) return 0;
            MouseEvent event = EventOf(hwnd, wParam, lParam);
            (captureWindow ? captureWindow : own)->MouseUp(event);
            return 0;
        }
        default:
            break;
    }
    if (OfferToMessageFilters(hwnd, message, wParam, lParam)) return 0;
    if (message == WM_PAINT) {
        if (own) own->Paint();
        else return DefWindowProc(hwnd, message, wParam, lParam);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT FrameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return FrameworkMouseAndPaint(hwnd, message, wParam, lParam);
}

LRESULT PopupWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Keys are taken before the shared handler, so message filters do not see them for popups.
    if (IsKeyMessage(message)) {
        RouteKey(hwnd, message, wParam, lParam);
        return 0;
    }
    return FrameworkMouseAndPaint(hwnd, message, wParam, lParam);
}

// Word 0 of this class is compared with the application object and does not hold a Window, so
// WindowOf must not be used on a desktop window. Word 4 holds the attached Window, as in the popup
// and dialog classes.
LRESULT DesktopWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            SetWindowLong(hwnd, 4, 0);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_ACTIVATE:
        case WM_WINDOWPOSCHANGED:
            DefWindowProc(hwnd, message, wParam, lParam);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            FocusToAttached(hwnd, message == WM_SETFOCUS);
            return 0;
        case WM_ACTIVATEAPP:
            // Only the application's own main window may switch the flag; wParam is 0 when another
            // program becomes active.
            if (GetWindowLong(hwnd, 0) == reinterpret_cast<LONG_PTR>(theApplication)) inactive = wParam == 0;
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
            // Lets the maximised window exceed the screen by its border on each side, so that the
            // client area covers the screen. With a 640 by 480 screen and 1-pixel borders it is
            // 642 by 482, placed at -1, -1.
            info->ptMaxSize = {GetSystemMetrics(SM_CXSCREEN) + 2 * bx, GetSystemMetrics(SM_CYSCREEN) + 2 * by};
            info->ptMaxTrackSize = info->ptMaxSize;
            info->ptMaxPosition = {-bx, -by};
            return 0;
        }
        case WM_WINDOWPOSCHANGING:
            // In full screen, position and size are frozen by adding the no-move and no-size flags
            // before the change takes effect.
            if (theApplication && theApplication->fullScreen)
                reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOMOVE | SWP_NOSIZE;
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_DISPLAYCHANGE:
            if (theApplication && theApplication->fullScreen) theApplication->SetFullScreen(true);
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_COMMAND:
            if (theApplication) theApplication->Command(LOWORD(wParam), 0);
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            RouteKey(hwnd, message, wParam, lParam);
            return 0;
        case WM_QUERYNEWPALETTE:
            return RealiseMainPalette(hwnd, false, nullptr, true);
        case WM_PALETTECHANGED:
            // The message also reaches the window that caused it; answering that one by realising
            // again could go on without end.
            if (reinterpret_cast<HWND>(wParam) == hwnd) return 0;
            // Realised as a background palette, so it takes only what the foreground palette
            // leaves.
            return RealiseMainPalette(hwnd, true, nullptr, true);
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Handles the outer window of a modal screen. Closing only asks the screen to end its run and does
// not reach DefWindowProc, which would destroy the window at once.
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // The screen in the framework window with child id 1 ends its modal run.
            for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                if (GetWindowLong(child, GWL_ID) != 1) continue;
                if (Window* window = WindowOf(child); window && window->rootPane) window->rootPane->EndModal(0);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            FocusToAttached(hwnd, message == WM_SETFOCUS);
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            RouteKey(hwnd, message, wParam, lParam);
            return 0;
        case WM_COMMAND:
            return 0;
        case WM_QUERYNEWPALETTE:
            return RealiseMainPalette(hwnd, false, nullptr, false) ? 1 : 0;
        case WM_PALETTECHANGED:
            if (reinterpret_cast<HWND>(wParam) == hwnd) return 0;
            // The window that changed the palette is skipped among the children, as it has already
            // realised its own colours.
            RealiseMainPalette(hwnd, true, reinterpret_cast<HWND>(wParam), false);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// Valid only for windows whose word 0 holds a Window, which Window::Create stores. A null handle
// gives null.
Window* WindowOf(HWND hwnd) { return hwnd ? reinterpret_cast<Window*>(GetWindowLong(hwnd, 0)) : nullptr; }

// ---- Window ------------------------------------------------------------------------------

Window::~Window() {
    // Both links to this object are cut first, so that messages sent during the rest of the
    // teardown, including WM_DESTROY from DestroyWindow, no longer find it. The parent's word is
    // cleared only if it still names this window, as another may have attached since.
    if (hwnd) {
        HWND parentWindow = GetParent(hwnd);
        if (parentWindow && GetWindowLong(parentWindow, 4) == reinterpret_cast<LONG_PTR>(this))
            SetWindowLong(parentWindow, 4, 0);
        SetWindowLong(hwnd, 0, 0);
    }
    // Open drawing is closed and the panes are deleted while the platform window still exists,
    // because releasing the context needs its handle.
    if (captureWindow == this) EndCapture();
    while (nesting > 0) EndDraw();
    delete backBuffer;
    backBuffer = nullptr;
    DeleteRootPane();
    if (hwnd) DestroyWindow(hwnd);
    hwnd = nullptr;
    // The hint may be deleted from several places; clearing the global here keeps it from
    // dangling.
    if (hintWindow == this) hintWindow = nullptr;
    UnregisterWindow(this);
}

// Calls nest: only the outermost one fetches a context and realises the palette. On false the
// count is unchanged, so EndDraw belongs only after a true result. Inside Paint the count is
// already 1, so nested drawing uses the paint context.
bool Window::BeginDraw() {
    if (!hwnd) return false;
    if (nesting == 0) {
        dc = GetDC(hwnd);
        if (!dc) return false;
        if (colorTable && colorTable->palette) {
            SelectPalette(dc, colorTable->palette, TRUE);
            RealizePalette(dc);
        }
    }
    ++nesting;
    return true;
}

void Window::EndDraw() {
    if (nesting <= 0) return;
    if (nesting == 1 && dc) {
        Port::EndDraw();  // drops the pens, brushes and fonts made while drawing
        // The palette must be deselected before the context is released, or it could not be
        // deleted later while still selected.
        SelectPalette(dc, reinterpret_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), TRUE);
        ReleaseDC(hwnd, dc);
        dc = nullptr;
        return;
    }
    --nesting;
}

void Window::SetPalette(ColorTable* table) { Port::SetPalette(table); }

bool Window::Create(const char* className, const char* title, DWORD style, int32_t x, int32_t y, int32_t width,
                    int32_t height, HWND parentWindow, int32_t childId, HINSTANCE instance, void* parameter) {
    hwnd = CreateWindow(className, title, style, x, y, width, height, parentWindow,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(childId)), instance, parameter);
    if (!hwnd) return false;
    // Stored only after creation, so messages sent during CreateWindow are handled without an
    // object.
    SetWindowLong(hwnd, 0, reinterpret_cast<LONG_PTR>(this));
    SetPalette(&mainColorTable);
    return true;
}

// The old buffer is replaced only once the new one exists, so a failure leaves the window as it
// was. The new buffer is black and nothing is marked dirty here; make it before SetRootPane, which
// then marks it all.
bool Window::CreateBackBuffer() {
    if (!hwnd) return false;
    int32_t width, height;
    GetClientSize(width, height);
    if (width <= 0 || height <= 0) return false;
    auto* buffer = new OffscreenPort;
    buffer->SetPalette(colorTable);
    if (!buffer->Create(width, height)) {
        delete buffer;
        return false;
    }
    buffer->FillAll({0, 0, 0});
    delete backBuffer;
    backBuffer = buffer;
    return true;
}

// Takes ownership of the pane and deletes the previous root, so passing the current root again
// would install a deleted pane. Update paints at once if the window is visible, so the pane must
// be ready to draw.
void Window::SetRootPane(Pane* pane) {
    DeleteRootPane();
    rootPane = pane;
    if (backBuffer) AddDirtyRect(nullptr);
    Invalidate(nullptr);
    Update();
}

void Window::DeleteRootPane() {
    // The member is cleared before the delete, so code run by the pane's destructor finds no root
    // instead of one half destroyed.
    Pane* old = rootPane;
    rootPane = nullptr;
    // Only a root that goes takes the focus with it: a screen being installed has set its own.
    if (old) focusPane = nullptr;
    delete old;
}

// Keeps one rectangle, not a list: separate areas grow into the box around both. Corners 0,0,10,10
// and 90,90,100,100 become 0,0,100,100. Null means the whole buffer, and without a back buffer the
// call does nothing.
void Window::AddDirtyRect(const Rect* rect) {
    if (!backBuffer) return;
    Rect whole = backBuffer->GetRect();
    if (!rect) {
        dirtyRect = whole;
        dirtyPending = true;
        return;
    }
    Rect clipped;
    if (!RectIntersect(*rect, whole, clipped)) return;
    if (dirtyPending) {
        Rect joined;
        RectUnion(dirtyRect, clipped, joined);
        dirtyRect = joined;
    } else {
        dirtyRect = clipped;
        dirtyPending = true;
    }
}

// `rect` is in window coordinates, while the root draws in its own. With the root at 10,20, the
// area 15,25,50,60 becomes 5,5,40,40, and the port's origin moves to the root to match. The caller
// must have checked that there is a root.
void Window::DrawRootInto(Port& port, const Rect& rect) {
    Rect local = rect;
    RectOffset(local, -rootPane->rect.left, -rootPane->rect.top);
    port.SetOrigin(rootPane->rect);
    rootPane->Draw(port, local);
    port.ResetOrigin();
}

void Window::RedrawDirty() {
    if (dirtyPending && backBuffer && rootPane && backBuffer->BeginDraw()) {
        DrawRootInto(*backBuffer, dirtyRect);
        backBuffer->EndDraw();
    }
    // Cleared even when there was no root or buffer to draw; SetRootPane marks the whole buffer
    // again for a new root.
    dirtyPending = false;
}

// Runs for WM_PAINT and uses the context from BeginPaint instead of BeginDraw's. Setting the count
// to 1 by hand makes BeginDraw calls from panes nest on that context instead of fetching another.
void Window::Paint() {
    PAINTSTRUCT paint;
    HDC paintDc = BeginPaint(hwnd, &paint);
    dc = paintDc;
    nesting = 1;
    HPALETTE old = nullptr;
    if (dc && colorTable && colorTable->palette) {
        old = SelectPalette(dc, colorTable->palette, FALSE);
        RealizePalette(dc);
    }
    const RECT& r = paint.rcPaint;
    if (dc && backBuffer && backBuffer->BeginDraw()) {
        RedrawDirty();
        // A transition is used once: the next paint shows the buffer through it, then plain copies
        // resume.
        if (transitionEffect) {
            backBuffer->CopyWithTransition(*this, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left,
                                           r.top, transitionEffect, transitionMs);
            transitionEffect = 0;
            transitionMs = 0;
        } else {
            backBuffer->CopyTo(*this, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left, r.top);
        }
        backBuffer->EndDraw();
    } else if (dc && rootPane) {
        DrawRootInto(*this, {r.left, r.top, r.right, r.bottom});
    }
    if (dc) Port::EndDraw();
    nesting = 0;
    if (old) SelectPalette(dc, old, FALSE);
    // Needed even if nothing was drawn, since BeginPaint and EndPaint together validate the area;
    // otherwise WM_PAINT would keep coming.
    EndPaint(hwnd, &paint);
    dc = nullptr;
}

// Draws at once without waiting for WM_PAINT. With a back buffer, the dirty part is brought up to
// date first and then `rect` is copied; without one, the root draws straight to the window. Null
// means the whole client area.
void Window::Redraw(const Rect* rect) {
    if (!BeginDraw()) return;
    Rect client = GetClientRect();
    Rect area = rect ? *rect : client;
    if (backBuffer && backBuffer->BeginDraw()) {
        RedrawDirty();
        backBuffer->CopyTo(*this, area.left, area.top, area.right - area.left, area.bottom - area.top, area.left,
                           area.top);
        backBuffer->EndDraw();
    } else if (rootPane) {
        DrawRootInto(*this, area);
    }
    EndDraw();
}

// Unlike Redraw, leaves pending dirty areas undrawn and shows the buffer just as it is.
void Window::CopyBackBuffer(const Rect* rect) {
    if (!backBuffer || !BeginDraw()) return;
    Rect area = rect ? *rect : GetClientRect();
    if (backBuffer->BeginDraw()) {
        backBuffer->CopyTo(*this, area.left, area.top, area.right - area.left, area.bottom - area.top, area.left,
                           area.top);
        backBuffer->EndDraw();
    }
    EndDraw();
}

void Window::SetTransition(int32_t effect, int32_t milliseconds) {
    transitionEffect = effect;
    transitionMs = milliseconds;
}

void Window::SetFocusPane(Pane* pane) {
    if (focusPane) focusPane->SetFocused(false);
    focusPane = pane;
}

// Makes this window the receiver of its parent's key and focus messages, replacing any window
// attached before. The parent's class needs the word at offset 4, which the frame class lacks.
void Window::AttachToParent() {
    if (!hwnd) return;
    if (HWND parentWindow = GetParent(hwnd)) SetWindowLong(parentWindow, 4, reinterpret_cast<LONG_PTR>(this));
}

void Window::Show(bool flag) {
    if (hwnd) ShowWindow(hwnd, flag ? SW_SHOW : SW_HIDE);
}
void Window::Enable(bool flag) {
    if (hwnd) EnableWindow(hwnd, flag);
}
bool Window::IsVisible() { return hwnd && IsWindowVisible(hwnd); }
bool Window::IsEnabled() { return hwnd && IsWindowEnabled(hwnd); }
void Window::Update() {
    if (hwnd) UpdateWindow(hwnd);
}

void Window::Invalidate(const Rect* rect) {
    if (!hwnd) return;
    if (!rect) {
        // No erase is requested, because the next paint covers the area itself.
        InvalidateRect(hwnd, nullptr, FALSE);
        return;
    }
    RECT r{rect->left, rect->top, rect->right, rect->bottom};
    InvalidateRect(hwnd, &r, FALSE);
}

void Window::Validate(const Rect* rect) {
    if (!hwnd) return;
    if (!rect) {
        ValidateRect(hwnd, nullptr);
        return;
    }
    RECT r{rect->left, rect->top, rect->right, rect->bottom};
    ValidateRect(hwnd, &r);
}

Rect Window::GetClientRect() {
    RECT r{0, 0, 0, 0};
    if (hwnd) win32::GetClientRect(hwnd, &r);
    return {r.left, r.top, r.right, r.bottom};
}

void Window::GetClientSize(int32_t& width, int32_t& height) {
    Rect r = GetClientRect();
    // A client rectangle starts at 0,0, so its right and bottom are the width and height. Without
    // a platform window both are 0.
    width = r.right;
    height = r.bottom;
}

POINT Window::GetScreenOrigin() {
    POINT p{0, 0};
    if (hwnd) win32::ClientToScreen(hwnd, &p);
    return p;
}

POINT Window::ClientToScreen(POINT point) {
    if (hwnd) win32::ClientToScreen(hwnd, &point);
    return point;
}

POINT Window::ScreenToClient(POINT point) {
    if (hwnd) win32::ScreenToClient(hwnd, &point);
    return point;
}

void Window::Clear() { Fill({0, 0, 0}); }

void Window::Fill(const RGB16& colour) {
    if (!BeginDraw()) return;
    Port::FillRect(GetClientRect(), colour);
    EndDraw();
}

void Window::SetParentTitle(const char* text) {
    if (hwnd)
        if (HWND parentWindow = GetParent(hwnd)) SetWindowText(parentWindow, text);
}

void Window::SetClipboardText(const char* text, int32_t length) {
    if (!hwnd || !text || length < 0 || !OpenClipboard(hwnd)) return;
    // The clipboard needs a movable block. It is filled before EmptyClipboard, so a failed
    // allocation leaves the old contents in place.
    HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(length) + 1);
    char* bytes = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!bytes) {
        if (block) GlobalFree(block);
        CloseClipboard();
        return;
    }
    std::memcpy(bytes, text, static_cast<size_t>(length));
    bytes[length] = '\0';
    GlobalUnlock(block);
    EmptyClipboard();
    // The system owns the block once it is accepted, so it is not freed here.
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

bool Window::HasClipboardText() { return IsClipboardFormatAvailable(CF_TEXT); }

// Copies only the first line, at most size - 1 characters, and always ends it with a zero when
// `out` is usable. With size 8, "Hello\r\nWorld" gives "Hello" and returns 5; with size 4 it gives
// "Hel" and returns 3.
int32_t Window::GetClipboardText(char* out, int32_t size) {
    if (!out || size <= 0) return 0;
    out[0] = '\0';
    if (!OpenClipboard(hwnd)) return 0;
    int32_t length = 0;
    if (HGLOBAL block = GetClipboardData(CF_TEXT)) {
        if (auto* text = static_cast<const char*>(GlobalLock(block))) {
            // Bounds the scan by the block's size in case another program's text has no closing
            // zero.
            size_t limit = GlobalSize(block);
            while (length < size - 1 && static_cast<size_t>(length) < limit && text[length] &&
                   text[length] != '\r' && text[length] != '\n') {
                out[length] = text[length];
                ++length;
            }
            out[length] = '\0';
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return length;
}

// ---- Mouse to panes ----------------------------------------------------------------------

namespace {
// Fills x and y from the screen point, relative to the pane or, with a null pane, to the window's
// client area. Pane rectangles are in window coordinates.
void ToLocal(MouseEvent& event, Window* window, Pane* pane) {
    POINT p = window->ScreenToClient({event.screenX, event.screenY});
    event.x = p.x - (pane ? pane->rect.left : 0);
    event.y = p.y - (pane ? pane->rect.top : 0);
}
}  // namespace

void Window::MouseMove(MouseEvent& event) {
    // The button was down at the last event but is up now, so the release was missed and is made
    // good here. MouseUp clears buttonDown before calling back into MouseMove, which ends the
    // recursion.
    if (buttonDown && !event.leftButton) {
        event.x = event.y = -1;  // released outside every window of the program
        MouseUp(event);
        return;
    }
    // A tracked pane gets every move, wherever the pointer is, and no other pane is entered or
    // left.
    if (tracking) {
        if (hoverPane && hoverPane->window) {
            ToLocal(event, hoverPane->window, hoverPane);
            hoverPane->OnMouseMove(event);
            hoverPane->SetCursor(event);
        }
        return;
    }
    if (!rootPane) return;
    ToLocal(event, this, nullptr);
    // The search gets a copy, so `event` keeps the window coordinates from which the found pane's
    // corner is subtracted below.
    MouseEvent search = event;
    Pane* found = rootPane->FindPaneAt(search);
    if (found != hoverPane) {
        hoverChanged = true;
        // The old pane may belong to another window, as hoverPane is shared, so moving between
        // windows also sends the leave call.
        if (hoverPane && hoverPane->enabled) hoverPane->OnMouseLeave();
        hoverPane = found;
        if (found && found->enabled) {
            event.x -= found->rect.left;
            event.y -= found->rect.top;
            found->SetCursor(event);
            found->OnMouseEnter(event);
            hintPending = true;
            hoverSince = Ticks();
        } else {
            SetCursorById(-1);
            hintPending = false;
        }
    } else if (found && found->enabled) {
        event.x -= found->rect.left;
        event.y -= found->rect.top;
        found->OnMouseMove(event);
        found->SetCursor(event);
        // Each move restarts the delay, so a hint appears only after the pointer has rested.
        if (hintPending) hoverSince = Ticks();
    } else {
        SetCursorById(-1);
        hintPending = false;
    }
}

void Window::MouseDown(MouseEvent& event) {
    hoverChanged = true;
    hintPending = false;
    // Run first so that hoverPane and the event's local coordinates are current before the press
    // is delivered. buttonDown is set only at the end, so this move cannot take the press for a
    // missed release.
    MouseMove(event);
    if (hoverPane && hoverPane->enabled) {
        if (hoverPane->takesFocus) SetFocusPane(hoverPane);
        hoverPane->OnMouseDown(event);
    }
    buttonDown = true;
}

void Window::MouseUp(MouseEvent& event) {
    hoverChanged = true;
    hintPending = false;
    // Must come before MouseMove, which would otherwise see a button still held and call MouseUp
    // again.
    buttonDown = false;
    MouseMove(event);
    if (hoverPane && hoverPane->enabled) hoverPane->OnMouseUp(event);
}

void Window::ClickedOutside() {
    hoverChanged = true;
    hintPending = false;
    if (rootPane) rootPane->CancelModal();
}

// Sends all further moves to one pane until EndPaneTracking. Refuses a null, hidden or disabled
// pane and then changes nothing; otherwise an open hint is closed at once.
bool BeginPaneTracking(Pane* pane) {
    if (!pane || !pane->visible || !pane->enabled) return false;
    delete hintWindow;
    hintWindow = nullptr;
    hintPending = false;
    hoverPane = pane;
    tracking = true;
    mouseMoved = true;
    return true;
}

void EndPaneTracking() {
    if (!tracking) return;
    tracking = false;
    hintPending = false;
    mouseMoved = true;
}

void ReleasePane(Pane* pane) {
    if (tracking && hoverPane == pane) EndPaneTracking();
    mouseMoved = true;
}

// For a pane that is going away: drops it from the hover state without a leave call and ends its
// tracking. The pane must not be null.
void ForgetPane(Pane* pane) {
    pane->visible = false;
    if (hoverPane == pane) {
        hoverPane = nullptr;
        tracking = false;
        hoverChanged = true;
    }
    mouseMoved = true;
}

void BeginCapture(Window* window) {
    if (!window || !window->hwnd) return;
    SetCapture(window->hwnd);
    captureWindow = window;
    mouseMoved = true;
}

void EndCapture() {
    ReleaseCapture();
    captureWindow = nullptr;
    mouseMoved = true;
}

void SetMouseMovedFlag(bool flag) { mouseMoved = flag; }
bool MouseMovedFlag() { return mouseMoved; }
bool IsTracking() { return tracking; }

// Reads the pointer and button as they are now, not as of the last message, so a release outside
// the program's windows shows up too.
void GetMouseState(MouseEvent& event) {
    POINT p{0, 0};
    GetCursorPos(&p);
    event = {p.x, p.y, 0, 0, Modifiers(), (GetAsyncKeyState(VK_LBUTTON) & 0x8000) ? 1 : 0};
}

// Makes a move event without a mouse message, so hover state follows when windows or panes change
// under a still pointer. The receiver is the capturing window, then the tracked pane's, then the
// one under the pointer.
void DeliverPointer() {
    MouseEvent event;
    GetMouseState(event);
    Window* target = captureWindow;
    if (!target && tracking && hoverPane) target = hoverPane->window;
    if (!target) {
        HWND under = WindowFromPoint({event.screenX, event.screenY});
        char name[64] = "";
        if (under) GetClassName(under, name, sizeof name);
        // The class is checked before WindowOf, because word 0 of another program's window or of a
        // desktop window is not a Window.
        if (std::strcmp(name, kFrameClass) == 0) target = WindowOf(under);
    }
    if (target) target->MouseMove(event);
}

// Meant to be called repeatedly: one call closes a hint that is out of date or too old, or opens
// one that is due, but never both.
void UpdateHoverHint() {
    uint32_t now = Ticks();
    if (hintWindow) {
        if (hoverChanged || static_cast<int32_t>(now - hintOpenedAt) > hintLifetimeMs) {
            delete hintWindow;
            hintWindow = nullptr;
        }
        return;
    }
    if (!hintPending || !hoverPane || static_cast<int32_t>(now - hoverSince) <= hintDelayMs) return;
    hintPending = false;
    int32_t hint = hoverPane->GetHintId();
    if (hint == -1) return;
    char text[256];
    HintText(hint, text, 254);
    if (!text[0] || !hoverPane->window) return;
    std::string padded = std::string(" ") + text + " ";
    Window* owner = hoverPane->window;
    auto* pane = new BevelTextPane(0, owner);
    pane->SetText(padded.c_str());
    win32::SIZE size = pane->FitToText(*owner);
    int32_t width = size.cx, height = size.cy;
    Rect client = owner->GetClientRect();
    int32_t top;
    // Prefers the space above the pane, then below it, and gives up if neither fits. For a hint 20
    // high and a pane from 30 to 60, the top is 30 - 20 = 10; with the pane's top at 5 it goes
    // below, at 60.
    if (hoverPane->rect.top - client.top >= height) top = hoverPane->rect.top - height;
    else if (client.bottom - hoverPane->rect.bottom >= height) top = hoverPane->rect.bottom;
    else {
        delete pane;
        return;
    }
    POINT pointer{0, 0};
    GetCursorPos(&pointer);
    int32_t left = owner->ScreenToClient(pointer).x;
    // Starts at the pointer but is pushed left to stay inside the client area: with a right edge
    // of 640 and a width of 100, a pointer at 600 gives 540. A hint wider than the client area is
    // dropped.
    if (left + width > client.right) left = client.right - width;
    if (left < client.left || width == 0 || height == 0) {
        delete pane;
        return;
    }
    hintOpenedAt = now;
    auto* window = new Window;
    HWND parentWindow = GetParent(owner->hwnd);
    // The hint is a sibling of its owner, so the position goes through screen coordinates into the
    // parent's client area.
    POINT at = owner->ClientToScreen({left, top});
    if (parentWindow) win32::ScreenToClient(parentWindow, &at);
    if (!window->Create(kFrameClass, "Modal View", WS_CHILD, at.x, at.y, width, height, parentWindow, 2,
                        instanceHandle, nullptr)) {
        delete window;
        // Until SetRootPane hands the pane to the window, it must be deleted separately on each
        // early return.
        delete pane;
        return;
    }
    pane->SetWindow(window);
    pane->SetRect(0, 0, width, height);
    // Comes before SetRootPane, which marks the buffer dirty only if there is one.
    window->CreateBackBuffer();
    pane->SetVisible(true, 0);
    pane->SetEnabled(true, 0);
    pane->PrepareShow();
    pane->Layout();
    window->SetRootPane(pane);
    window->Show(true);
    pane->Activate();
    window->id = -3;
    RegisterWindow(window);
    hintWindow = window;
    // Without this reset the next call would close the hint at once.
    hoverChanged = false;
}

// ---- Classes and placement ---------------------------------------------------------------

bool RegisterWindowClasses(HINSTANCE instance) {
    // Repeated calls succeed without registering again.
    if (g_classesRegistered) return true;
    HBRUSH black = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    HBRUSH hollow = reinterpret_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    g_desktopIcon = LoadIcon(instance, MAKEINTRESOURCE(1));
    // `extra` is the bytes kept per window: 4 hold the word at offset 0, 8 add the one at offset
    // 4. Frame and popup windows have no class cursor, because the system would restore it on
    // every move and undo the one a pane sets.
    struct Class {
        const char* name;
        WNDPROC procedure;
        int extra;
        HICON icon;
        HCURSOR cursor;
        HBRUSH background;
    } classes[] = {
        {kDesktopClass, DesktopWindowProc, 8, g_desktopIcon, arrow, black},
        {kFrameClass, FrameWindowProc, 4, nullptr, nullptr, black},
        {kPopupClass, PopupWindowProc, 8, nullptr, nullptr, black},
        {kHideClass, DefWindowProc, 0, nullptr, arrow, hollow},
        {kDialogClass, DialogWindowProc, 8, nullptr, arrow, hollow},
    };
    for (size_t i = 0; i < std::size(classes); ++i) {
        WNDCLASS wc{0, classes[i].procedure, 0, classes[i].extra, instance, classes[i].icon,
                    classes[i].cursor, classes[i].background, nullptr, classes[i].name};
        // On failure the classes registered so far are undone: if index 2 fails, 1 and then 0 are
        // removed. Nothing stays half registered, and a later call can start afresh.
        if (!RegisterClass(&wc)) {
            while (i-- > 0) UnregisterClass(classes[i].name, instance);
            DestroyIcon(g_desktopIcon);
            g_desktopIcon = nullptr;
            return false;
        }
    }
    g_classesRegistered = true;
    return true;
}

// All windows of these classes must be destroyed first, as the system refuses to unregister a
// class still in use.
void UnregisterWindowClasses(HINSTANCE instance) {
    if (!g_classesRegistered) return;
    for (const char* name : {kDesktopClass, kFrameClass, kPopupClass, kHideClass, kDialogClass})
        UnregisterClass(name, instance);
    DestroyIcon(g_desktopIcon);
    g_desktopIcon = nullptr;
    g_classesRegistered = false;
}

// Created hidden and with no size; the caller must place and show it.
HWND CreateDialogFrame(HWND owner) {
    return CreateWindow(kDialogClass, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr, instanceHandle, nullptr);
}

HWND CreatePopupFrame(HWND owner, DWORD style) {
    return CreateWindow(kPopupClass, "", style, 0, 0, 0, 0, owner, nullptr, instanceHandle, nullptr);
}

// Takes the wanted client area and adds the frame that the window's style calls for, without a
// menu. With a 1-pixel border, 100,100,300,200 becomes 99,99,301,201.
void SetWindowClientRect(HWND window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    RECT r{left, top, right, bottom};
    AdjustWindowRect(&r, static_cast<DWORD>(GetWindowLong(window, GWL_STYLE)), FALSE);
    MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// For top-level windows only, since a child's position would be read relative to its parent. A
// window larger than the screen gets a negative position: 800 wide on 640 starts at -80.
void CentreOnScreen(HWND window) {
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    int width = r.right - r.left, height = r.bottom - r.top;
    MoveWindow(window, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
               width, height, TRUE);
}

// The point is in the anchor's client coordinates, or the screen's if the anchor is null; the size
// is kept.
void MoveWindowTo(HWND window, HWND anchor, int32_t x, int32_t y) {
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    POINT p{x, y};
    if (anchor) win32::ClientToScreen(anchor, &p);
    // Only a child is positioned relative to its parent. The style is tested because GetParent
    // returns the owner for a popup, whose position must stay in screen coordinates.
    if (HWND parentWindow = (GetWindowLong(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr)
        win32::ScreenToClient(parentWindow, &p);
    MoveWindow(window, p.x, p.y, r.right - r.left, r.bottom - r.top, TRUE);
}

}  // namespace framework
