// Window classes and the window tree: creation, destruction, placement, coordinates,
// visibility, invalidation, activation, focus and capture.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/win32/display.h"
#include "platform/win32/user.h"
#include "platform/win32/user_internal.h"

namespace win32 {

namespace {

// Windows form a tree of heap records: top-level ones in TopLevels, children in their parent's
// list, both ordered front to back. A handle is the record's address, and a set of live addresses
// lets functions reject stale handles without touching freed memory. Rectangles are stored
// relative to the parent's client area and turned into screen coordinates on demand. Changes of
// place or visibility mark update rectangles, which NextWindowToPaint later finds for the message
// loop. Many functions send messages midway, and handlers may destroy windows, so liveness is
// tested again after such calls.
std::vector<std::unique_ptr<ClassRecord>>& Classes() {
    static std::vector<std::unique_ptr<ClassRecord>> classes;
    return classes;
}

// Names compare without regard to case. The pointer stays good while the class is registered,
// because the vector holds owning pointers and growing it does not move the records.
ClassRecord* FindClass(const char* name) {
    if (!name) return nullptr;
    for (auto& c : Classes())
        if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
    return nullptr;
}

std::unordered_set<WindowRecord*>& Live() {
    static std::unordered_set<WindowRecord*> live;
    return live;
}

int g_screenWidth = 640, g_screenHeight = 480;

// Leaves the record itself alone: SetWindowPos puts it back at the front, DestroyWindow goes on to
// free it.
void Unlink(WindowRecord* w) {
    auto& siblings = w->parent ? w->parent->children : TopLevels();
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
}

// Frame thickness of a style: left, top, right, bottom.
RECT Frame(DWORD style, bool menu) {
    // The thickest style present decides, and thicknesses do not add up: a window with both
    // WS_THICKFRAME and WS_BORDER gets 4, not 5.
    int t = 0;
    if (style & WS_THICKFRAME) t = GetSystemMetrics(SM_CXFRAME);
    else if (style & WS_DLGFRAME) t = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER) t = GetSystemMetrics(SM_CXBORDER);
    // Caption and menu add to the top alone. A dialog frame with both gives 3 + 19 + 19 = 41 there
    // and 3 on the other sides.
    int top = t;
    if ((style & WS_CAPTION) == WS_CAPTION) top += GetSystemMetrics(SM_CYCAPTION);
    if (menu) top += GetSystemMetrics(SM_CYMENU);
    return {t, top, t, t};
}

// A child has no menu row.
RECT FrameOf(const WindowRecord* w) { return Frame(w->style, !(w->style & WS_CHILD) && w->menu); }

// Recurses up to the top-level window. One at 100,50 with a dialog frame and caption has its
// client origin at 103,72; a borderless child placed at 10,10 then starts at 113,82.
POINT ClientOrigin(const WindowRecord* w) {
    RECT f = FrameOf(w);
    POINT p{w->rect.left + f.left, w->rect.top + f.top};
    if (w->parent) {
        POINT base = ClientOrigin(w->parent);
        p.x += base.x;
        p.y += base.y;
    }
    return p;
}

// InvalidateRect marks a single window, so the children need their own visit.
void InvalidateTree(WindowRecord* w) {
    w->frameDirty = true;
    RECT all{0, 0, 0, 0};
    GetClientRect(w, &all);
    InvalidateRect(w, &all, TRUE);
    for (WindowRecord* child : w->children) InvalidateTree(child);
}

// What lay under a window that moved away or disappeared: its parent, or for a top-level
// window every other top-level window it covered.
void InvalidateUnder(WindowRecord* w) {
    RECT area;
    GetWindowRect(w, &area);
    if (w->parent) {
        POINT origin = ClientOrigin(w->parent);
        // The area is in screen coordinates, while the parent's update rectangle is in its client
        // coordinates.
        RECT local{area.left - origin.x, area.top - origin.y, area.right - origin.x,
                   area.bottom - origin.y};
        InvalidateRect(w->parent, &local, TRUE);
        // Repainting the parent can draw over its other children, so they are redrawn as well.
        for (WindowRecord* sibling : w->parent->children)
            if (sibling != w && sibling->visible) InvalidateTree(sibling);
        return;
    }
    // No window stands for the desktop, so without this the old pixels would stay where nothing
    // else repaints.
    ClearScreenArea(area);
    for (WindowRecord* other : TopLevels())
        if (other != w && other->visible) InvalidateTree(other);
}

// Follows parents but not owners, so an owned pop-up is its own top level. Null gives null.
WindowRecord* TopLevelOf(WindowRecord* w) {
    while (w && w->parent) w = w->parent;
    return w;
}

// A null first argument gives false, so an unset focus or capture can be passed directly.
bool InSubtree(WindowRecord* w, WindowRecord* root) {
    for (; w; w = w->parent)
        if (w == root) return true;
    return false;
}

WindowRecord* Deepest(WindowRecord* w, POINT screen) {
    if (!w->visible || w->minimized) return nullptr;
    RECT area;
    GetWindowRect(w, &area);
    // Left and top edges are inside, right and bottom outside, so adjoining windows never both
    // claim a point.
    if (screen.x < area.left || screen.x >= area.right || screen.y < area.top ||
        screen.y >= area.bottom)
        return nullptr;
    // Children are tried front to back before the window itself. They are reached only when the
    // point is inside this window, so parts of a child that stick out cannot be hit.
    for (WindowRecord* child : w->children)
        if (WindowRecord* hit = Deepest(child, screen)) return hit;
    return w;
}

}  // namespace

UserState& User() {
    static UserState state;
    return state;
}

// The first entry is the frontmost window. Painting, hit testing and clipping all rely on that
// order.
std::vector<WindowRecord*>& TopLevels() {
    static std::vector<WindowRecord*> windows;
    return windows;
}

// Looks up the address without dereferencing it, so a handle to a destroyed window may be passed.
bool IsLiveWindow(const WindowRecord* w) { return w && Live().count(const_cast<WindowRecord*>(w)); }

// ---- Classes -----------------------------------------------------------------------------

WORD RegisterClass(const WNDCLASS* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc ||
        FindClass(windowClass->lpszClassName))
        return 0;
    auto record = std::make_unique<ClassRecord>();
    record->info = *windowClass;
    record->name = windowClass->lpszClassName;
    // The caller's string may not outlive this call, so the stored info points at the record's own
    // copy.
    record->info.lpszClassName = record->name.c_str();
    Classes().push_back(std::move(record));
    // The first class gives 0xC001; 0 is kept for failure.
    return static_cast<WORD>(0xC000 + Classes().size());
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
    ClassRecord* record = FindClass(className);
    if (!record) return FALSE;
    // Windows hold a plain pointer to their class record, which would dangle if it were freed
    // under them.
    for (WindowRecord* w : Live())
        if (w->windowClass == record) return FALSE;  // still in use
    auto& all = Classes();
    all.erase(std::remove_if(all.begin(), all.end(), [&](auto& c) { return c.get() == record; }),
              all.end());
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, const char* className, WNDCLASS* out) {
    ClassRecord* record = FindClass(className);
    if (!record) return FALSE;
    // With a null output this is just a test for existence. The copied name pointer belongs to the
    // record and lasts until the class is unregistered.
    if (out) *out = record->info;
    return TRUE;
}

int GetClassName(HWND window, char* out, int size) {
    if (!IsLiveWindow(window) || !out || size <= 0) return 0;
    const std::string& name = window->windowClass->name;
    // Leaves room for the terminator: "Button" into 4 bytes gives "But" and returns 3.
    int n = std::min<int>(static_cast<int>(name.size()), size - 1);
    std::memcpy(out, name.data(), static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

// ---- Creation and destruction ------------------------------------------------------------

HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* parameter) {
    ClassRecord* cls = FindClass(className);
    if (!cls) return nullptr;
    if ((style & WS_CHILD) && !IsLiveWindow(parent)) return nullptr;
    if (parent && !IsLiveWindow(parent)) return nullptr;
    // The default marker in x overrides y too, and the one in width overrides height.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;

    auto* w = new WindowRecord;
    w->windowClass = cls;
    w->procedure = cls->info.lpfnWndProc;
    // Visibility is kept in its own field and starts false, so the ShowWindow call at the end sees
    // a real change and sends its messages.
    w->style = style & ~WS_VISIBLE;
    w->instance = instance;
    w->title = title ? title : "";
    w->rect = {x, y, x + width, y + height};
    // The class asks for bytes, and every four bytes get one slot, rounded up: 10 bytes give 3
    // slots. GetWindowLong finds them by index / 4.
    w->extra.assign(static_cast<size_t>(std::max(0, cls->info.cbWndExtra) + 3) / 4, 0);
    if (style & WS_CHILD) {
        w->parent = parent;
        // The same argument is a number for a child and a menu for other windows.
        w->id = static_cast<int>(reinterpret_cast<intptr_t>(menuOrId));
        parent->children.insert(parent->children.begin(), w);
    } else {
        // For a window that is not a child the parent argument becomes the owner: it bounds the
        // window's lifetime but not its position or clipping.
        w->owner = parent;
        w->menu = menuOrId;
        TopLevels().insert(TopLevels().begin(), w);
    }
    w->enabled = !(style & WS_DISABLED);
    // Must come before WM_CREATE, because SendMessage ignores a window that is not in the set.
    Live().insert(w);

    // The structure lists height before width and y before x. Its strings are the window's and
    // class's own copies.
    CREATESTRUCT create{parameter, instance, menuOrId, parent, height, width, y, x,
                        static_cast<LONG>(style), w->title.c_str(), cls->name.c_str()};
    // A handler returning -1 cancels the creation. If it has already destroyed the window, the
    // call below finds it dead and does nothing.
    if (SendMessage(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    if (IsLiveWindow(w) && (style & WS_VISIBLE)) ShowWindow(w, SW_SHOW);
    return IsLiveWindow(w) ? w : nullptr;
}

BOOL DestroyWindow(HWND window) {
    if (!IsLiveWindow(window)) return FALSE;
    // A handler that calls DestroyWindow again while this is under way gets TRUE and causes no
    // second deletion.
    if (window->destroying) return TRUE;
    window->destroying = true;
    UserState& user = User();

    // Owned pop-ups go first, as the owner's lifetime bounds theirs.
    std::vector<WindowRecord*> owned;
    // Collected first, because destroying a window removes it from the list being walked.
    for (WindowRecord* top : TopLevels())
        if (top->owner == window) owned.push_back(top);
    for (WindowRecord* w : owned) DestroyWindow(w);

    // Needs the window still live and linked, since its rectangle is worked out through its
    // parents.
    if (window->visible) InvalidateUnder(window);
    if (InSubtree(user.capture, window)) user.capture = nullptr;
    // The window hears of its end before its children do, so its handler can still reach them.
    SendMessage(window, WM_DESTROY, 0, 0);
    while (!window->children.empty()) DestroyWindow(window->children.front());
    if (InSubtree(user.focus, window)) user.focus = nullptr;
    // The record must leave its list, the live set and the message queue before it is deleted, or
    // one of them would hand out a dangling pointer.
    Unlink(window);
    Live().erase(window);
    PurgeMessages(window);
    if (user.active == window) {
        user.active = nullptr;
        // Closing a dialog hands activation back to its owner. The active window was cleared
        // first, so the dying one is sent nothing.
        if (window->owner && IsLiveWindow(window->owner)) SetActiveWindow(window->owner);
    }
    if (window->systemMenu) DestroyMenu(window->systemMenu);
    delete window;
    return TRUE;
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
    if (!IsLiveWindow(window) || !(window->style & WS_SYSMENU)) return nullptr;
    if (revert) {
        // Reverting discards a changed menu and returns null; the next call without it builds a
        // fresh one.
        if (window->systemMenu) DestroyMenu(window->systemMenu);
        window->systemMenu = nullptr;
        return nullptr;
    }
    // Created on first request. Until then DefWindowProc finds no menu and treats Close as
    // available.
    if (!window->systemMenu) window->systemMenu = NewSystemMenu();
    return window->systemMenu;
}

BOOL IsWindow(HWND window) { return IsLiveWindow(window); }

LONG_PTR GetWindowLong(HWND window, int index) {
    if (!IsLiveWindow(window)) return 0;
    switch (index) {
        case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(window->procedure);
        case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(window->instance);
        case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(window->parent ? window->parent : window->owner);
        // Visibility and enabling live in separate fields, so they are folded back into the style
        // bits here.
        case GWL_STYLE: return static_cast<LONG>(window->style | (window->visible ? WS_VISIBLE : 0) |
                                                 (window->enabled ? 0 : WS_DISABLED));
        case GWL_EXSTYLE: return 0;
        case GWL_USERDATA: return window->userData;
        case GWL_ID: return window->id;
        default:
            // The index is a byte offset and must be a multiple of four: 8 reads slot 2. Others
            // give 0.
            if (index >= 0 && index % 4 == 0 && static_cast<size_t>(index / 4) < window->extra.size())
                return window->extra[index / 4];
            return 0;
    }
}

LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value) {
    if (!IsLiveWindow(window)) return 0;
    LONG_PTR previous = GetWindowLong(window, index);
    switch (index) {
        case GWL_WNDPROC: window->procedure = reinterpret_cast<WNDPROC>(value); break;
        case GWL_STYLE:
            // The reverse of the folding in GetWindowLong. No message is sent and nothing is
            // invalidated here, so a frame change is redrawn once SetWindowPos is called with
            // SWP_FRAMECHANGED.
            window->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED);
            window->visible = (value & WS_VISIBLE) != 0;
            window->enabled = !(value & WS_DISABLED);
            break;
        case GWL_USERDATA: window->userData = value; break;
        case GWL_ID: window->id = static_cast<int>(value); break;
        default:
            if (index >= 0 && index % 4 == 0 && static_cast<size_t>(index / 4) < window->extra.size())
                window->extra[index / 4] = value;
            else
                return 0;
    }
    return previous;
}

// ---- Placement ---------------------------------------------------------------------------

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    if (!IsLiveWindow(window)) return FALSE;
    WINDOWPOS pos{window, insertAfter, x, y, width, height, flags};
    // The handler may edit this structure, so the code below reads pos and not the original
    // arguments.
    SendMessage(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!IsLiveWindow(window)) return FALSE;
    bool wasVisible = window->visible;
    RECT old = window->rect;
    if (!(pos.flags & SWP_NOMOVE)) {
        // The right and bottom edges shift first, as the distance needs the old left and top. With
        // left 10, right 110 and a new x of 30, right becomes 130 and the width stays 100.
        window->rect.right += pos.x - window->rect.left;
        window->rect.bottom += pos.y - window->rect.top;
        window->rect.left = pos.x;
        window->rect.top = pos.y;
    }
    if (!(pos.flags & SWP_NOSIZE)) {
        // Runs after the move, so the size is measured from the new corner. Negative sizes become
        // zero.
        window->rect.right = window->rect.left + std::max(0, pos.cx);
        window->rect.bottom = window->rect.top + std::max(0, pos.cy);
    }
    // HWND_TOP is null, so a null insertAfter raises the window unless SWP_NOZORDER is given.
    if (!(pos.flags & SWP_NOZORDER) && pos.hwndInsertAfter == HWND_TOP) {
        auto& siblings = window->parent ? window->parent->children : TopLevels();
        Unlink(window);
        siblings.insert(siblings.begin(), window);
    }
    bool moved = std::memcmp(&old, &window->rect, sizeof old) != 0;
    if (wasVisible && (moved || (pos.flags & SWP_FRAMECHANGED))) {
        RECT now = window->rect;
        // InvalidateUnder reads the window's current rectangle, so the old one is put back briefly
        // to uncover the place it left.
        window->rect = old;
        InvalidateUnder(window);
        window->rect = now;
    }
    if (pos.flags & SWP_SHOWWINDOW) window->visible = true;
    if (pos.flags & SWP_HIDEWINDOW) {
        if (window->visible) InvalidateUnder(window);
        window->visible = false;
    }
    // Newly shown windows are included, as nothing of theirs is on the screen yet.
    if (window->visible && (moved || !wasVisible || (pos.flags & SWP_FRAMECHANGED)))
        InvalidateTree(window);
    SendMessage(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (IsLiveWindow(window) && moved) {
        RECT client;
        // Read before WM_MOVE is sent, whose handler could destroy the window. A change of either
        // place or size sends both messages.
        GetClientRect(window, &client);
        SendMessage(window, WM_MOVE, 0, MAKELPARAM_POINT(window->rect.left, window->rect.top));
        SendMessage(window, WM_SIZE, 0, MAKELPARAM_POINT(client.right, client.bottom));
    }
    User().mouseLayoutChanged = true;
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND window, RECT* out) {
    if (!IsLiveWindow(window) || !out) return FALSE;
    *out = window->rect;
    // A child's rectangle is relative to its parent's client area; a top-level one is already in
    // screen coordinates.
    if (window->parent) {
        POINT base = ClientOrigin(window->parent);
        out->left += base.x;
        out->right += base.x;
        out->top += base.y;
        out->bottom += base.y;
    }
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* out) {
    if (!IsLiveWindow(window) || !out) return FALSE;
    RECT f = FrameOf(window);
    // A 200 by 100 window with dialog frame and caption has a client area of 194 by 75. A window
    // smaller than its frame gets zero, not a negative size.
    int width = window->rect.right - window->rect.left - f.left - f.right;
    int height = window->rect.bottom - window->rect.top - f.top - f.bottom;
    *out = {0, 0, std::max(0, width), std::max(0, height)};
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect) return FALSE;
    // The inverse of GetClientRect: 0,0 to 194,75 with WS_CAPTION becomes -3,-22 to 197,78, which
    // is 200 by 100.
    RECT f = Frame(style, menu != 0);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    if (!IsLiveWindow(window) || !point) return FALSE;
    POINT origin = ClientOrigin(window);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (!IsLiveWindow(window) || !point) return FALSE;
    POINT origin = ClientOrigin(window);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    // A null or dead window counts as the screen, with its origin at 0,0.
    POINT a = from && IsLiveWindow(from) ? ClientOrigin(from) : POINT{0, 0};
    POINT b = to && IsLiveWindow(to) ? ClientOrigin(to) : POINT{0, 0};
    for (UINT i = 0; i < count; ++i) {
        points[i].x += a.x - b.x;
        points[i].y += a.y - b.y;
    }
    // Packs the shift with y in the high word and x in the low one: 3 across and 22 down gives
    // 0x00160003. The 16-bit cast keeps a negative x from spilling into the y half.
    return static_cast<int>((static_cast<uint32_t>(a.y - b.y) << 16) | static_cast<uint16_t>(a.x - b.x));
}

HWND GetParent(HWND window) {
    if (!IsLiveWindow(window)) return nullptr;
    // For a top-level window this is the owner, which may be null.
    return window->parent ? window->parent : window->owner;
}

// Null stands for the desktop throughout: GetDC(null) gives the screen context and MapWindowPoints
// takes null as screen coordinates.
HWND GetDesktopWindow() { return nullptr; }

HWND WindowFromPoint(POINT point) {
    for (WindowRecord* top : TopLevels())
        if (WindowRecord* hit = Deepest(top, point)) return hit;
    return nullptr;
}

HWND GetWindow(HWND window, UINT relation) {
    if (!IsLiveWindow(window)) return nullptr;
    if (relation == GW_CHILD) return window->children.empty() ? nullptr : window->children.front();
    if (relation == GW_HWNDNEXT) {
        auto& siblings = window->parent ? window->parent->children : TopLevels();
        auto it = std::find(siblings.begin(), siblings.end(), window);
        // The next window is the one directly behind; the last in the list gives null.
        return it != siblings.end() && it + 1 != siblings.end() ? *(it + 1) : nullptr;
    }
    return nullptr;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN: return g_screenWidth;
        case SM_CYSCREEN: return g_screenHeight;
        // The frame sizes below feed both the layout in Frame and the drawing in PaintFrame, so
        // changing one alters client areas as well.
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return 3;
        case SM_CXFRAME:
        case SM_CYFRAME: return 4;
        case SM_CYCAPTION: return 19;
        case SM_CYMENU: return 19;
        default: return 0;
    }
}

void SetScreenSize(int width, int height) {
    g_screenWidth = width;
    g_screenHeight = height;
}

// ---- State -------------------------------------------------------------------------------

BOOL ShowWindow(HWND window, int command) {
    if (!IsLiveWindow(window)) return FALSE;
    bool was = window->visible;
    // Minimizing counts as showing: the window stays visible with its minimized flag set, and
    // painting and hit testing skip it.
    bool show = command != SW_HIDE;
    window->minimized = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED;
    if (show != was) {
        SendMessage(window, WM_SHOWWINDOW, show, 0);
        // The WM_SHOWWINDOW handler may have destroyed the window, so the answer comes from the
        // saved value.
        if (!IsLiveWindow(window)) return was;
        if (!show) InvalidateUnder(window);
        window->visible = show;
        if (show) InvalidateTree(window);
        User().mouseLayoutChanged = true;
    }
    // Showing a top-level window also activates it, except with SW_SHOWNA or when minimized.
    if (show && !window->parent && command != SW_SHOWNA && !window->minimized) SetActiveWindow(window);
    return was;
}

BOOL IsWindowVisible(HWND window) {
    if (!IsLiveWindow(window)) return FALSE;
    // A window whose own flag is set still counts as hidden when one of its ancestors is.
    for (WindowRecord* w = window; w; w = w->parent)
        if (!w->visible) return FALSE;
    return TRUE;
}

BOOL IsIconic(HWND window) { return IsLiveWindow(window) && window->minimized; }

BOOL EnableWindow(HWND window, BOOL enable) {
    if (!IsLiveWindow(window)) return FALSE;
    bool wasDisabled = !window->enabled;
    if (window->enabled != (enable != 0)) {
        window->enabled = enable != 0;
        // Keyboard focus is taken away even from a descendant, while capture is dropped only when
        // this very window holds it.
        if (!enable && InSubtree(User().focus, window)) SetFocus(nullptr);
        if (!enable && User().capture == window) ReleaseCapture();
        SendMessage(window, WM_ENABLE, enable, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) { return IsLiveWindow(window) && window->enabled; }

BOOL SetWindowText(HWND window, const char* text) {
    if (!IsLiveWindow(window)) return FALSE;
    window->title = text ? text : "";
    // The desktop's title shows on the real window.
    if (!window->parent && !window->owner && CurrentDisplay()) CurrentDisplay()->setTitle(window->title.c_str());
    window->frameDirty = true;
    SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(window->title.c_str()));
    return TRUE;
}

int GetWindowText(HWND window, char* out, int size) {
    if (!out || size <= 0) return 0;
    // Emptied before the liveness test, so a failed call still leaves a valid string.
    out[0] = '\0';
    if (!IsLiveWindow(window)) return 0;
    int n = std::min<int>(static_cast<int>(window->title.size()), size - 1);
    std::memcpy(out, window->title.data(), static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

namespace {
bool EnumTree(WindowRecord* parent, WNDENUMPROC procedure, LPARAM parameter) {
    std::vector<WindowRecord*> children = parent->children;  // the callback may change them
    for (WindowRecord* child : children) {
        // The list is a copy, so an earlier callback may already have destroyed this child.
        if (!IsLiveWindow(child)) continue;
        // One false from the callback ends the whole enumeration, through every level of the
        // recursion.
        if (!procedure(child, parameter)) return false;
        if (IsLiveWindow(child) && !EnumTree(child, procedure, parameter)) return false;
    }
    return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM parameter) {
    if (!IsLiveWindow(parent) || !procedure) return FALSE;
    return EnumTree(parent, procedure, parameter);
}

BOOL SetMenu(HWND window, HMENU menu) {
    if (!IsLiveWindow(window) || (window->style & WS_CHILD)) return FALSE;
    window->menu = menu;
    // The menu row changes the client area, so the frame flag forces a repaint. The zeros are
    // ignored because of the other flags.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU GetMenu(HWND window) {
    return IsLiveWindow(window) && !(window->style & WS_CHILD) ? window->menu : nullptr;
}

// ---- Invalidation ------------------------------------------------------------------------

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (!window) {
        for (WindowRecord* top : TopLevels()) InvalidateTree(top);
        return TRUE;
    }
    if (!IsLiveWindow(window)) return FALSE;
    RECT client;
    GetClientRect(window, &client);
    RECT r = rect ? *rect : client;
    // The request is clipped to the client area, and one that falls wholly outside succeeds
    // without marking anything.
    r.left = std::max(r.left, client.left);
    r.top = std::max(r.top, client.top);
    r.right = std::min(r.right, client.right);
    r.bottom = std::min(r.bottom, client.bottom);
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    if (window->updatePending) {
        // Updates merge into one bounding box: 0,0 to 10,10 and 90,90 to 100,100 become 0,0 to
        // 100,100.
        window->update.left = std::min(window->update.left, r.left);
        window->update.top = std::min(window->update.top, r.top);
        window->update.right = std::max(window->update.right, r.right);
        window->update.bottom = std::max(window->update.bottom, r.bottom);
    } else {
        window->update = r;
        window->updatePending = true;
    }
    // Once one caller asks for erasing, later requests without it do not cancel that.
    window->eraseNeeded = window->eraseNeeded || erase;
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
    if (!IsLiveWindow(window)) return FALSE;
    if (!rect) {
        window->updatePending = false;
        window->eraseNeeded = false;
        return TRUE;
    }
    // A bounding rectangle can only shrink when the validated part covers whole sides.
    RECT& u = window->update;
    // With an update of 0,0 to 100,100, validating 0,0 to 100,40 moves the top to 40. Validating
    // 0,0 to 50,50 covers no whole side and changes nothing.
    if (rect->left <= u.left && rect->right >= u.right) {
        if (rect->top <= u.top) u.top = std::max(u.top, rect->bottom);
        if (rect->bottom >= u.bottom) u.bottom = std::min(u.bottom, rect->top);
    } else if (rect->top <= u.top && rect->bottom >= u.bottom) {
        if (rect->left <= u.left) u.left = std::max(u.left, rect->right);
        if (rect->right >= u.right) u.right = std::min(u.right, rect->left);
    }
    // Covering everything moves top and bottom past each other, which reads as empty here.
    if (u.right <= u.left || u.bottom <= u.top) window->updatePending = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* out, BOOL) {
    if (!IsLiveWindow(window) || !window->updatePending) {
        if (out) *out = {0, 0, 0, 0};
        return FALSE;
    }
    if (out) *out = window->update;
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    if (!IsLiveWindow(window)) return FALSE;
    // Sent directly, so the paint happens before this returns and does not wait for the message
    // loop.
    if (window->updatePending && IsWindowVisible(window)) SendMessage(window, WM_PAINT, 0, 0);
    // Copied because a paint handler may create or destroy children.
    std::vector<WindowRecord*> children = window->children;
    for (WindowRecord* child : children)
        if (IsLiveWindow(child)) UpdateWindow(child);
    return TRUE;
}

WindowRecord* NextWindowToPaint() {
    // Parents before children, front to back.
    std::vector<WindowRecord*> stack(TopLevels().rbegin(), TopLevels().rend());
    while (!stack.empty()) {
        WindowRecord* w = stack.back();
        stack.pop_back();
        // Skips the whole subtree. Its updates stay pending and are found once the window shows
        // again.
        if (!w->visible || w->minimized) continue;
        if (w->updatePending) return w;
        // The last one pushed is popped first, so pushing in reverse order visits the front child
        // first.
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

// ---- Activation, focus, capture ----------------------------------------------------------

HWND SetActiveWindow(HWND window) {
    UserState& user = User();
    HWND old = user.active;
    // Activation belongs to top-level windows, so a child stands for the one that contains it.
    window = TopLevelOf(window);
    if (window == old) return old;
    if (window && !IsLiveWindow(window)) return nullptr;
    // Sent before the change, so the handler still sees the old window as active.
    if (old && IsLiveWindow(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
    user.active = window;
    if (window) {
        if (!user.applicationActive) {
            user.applicationActive = true;
            // Copied, since a WM_ACTIVATEAPP handler may change the list.
            std::vector<WindowRecord*> tops = TopLevels();
            for (WindowRecord* top : tops)
                if (IsLiveWindow(top)) SendMessage(top, WM_ACTIVATEAPP, TRUE, 0);
        }
        if (IsLiveWindow(window)) SendMessage(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    }
    return old;
}

HWND GetActiveWindow() { return User().active; }

void SetApplicationActive(bool active) {
    UserState& user = User();
    // Repeated reports of the same state send nothing.
    if (user.applicationActive == active) return;
    user.applicationActive = active;
    std::vector<WindowRecord*> tops = TopLevels();
    for (WindowRecord* top : tops)
        if (IsLiveWindow(top)) SendMessage(top, WM_ACTIVATEAPP, active, 0);
}

HWND SetFocus(HWND window) {
    UserState& user = User();
    HWND previous = user.focus;
    if (window && !IsLiveWindow(window)) return nullptr;
    if (window == previous) return previous;
    // Activation may move the focus itself (to the top-level window) before it reaches here.
    if (window && TopLevelOf(window) != user.active) SetActiveWindow(window);
    // Read again because activation can move it. Focusing a button in an inactive dialog may first
    // focus the dialog through DefWindowProc; the dialog then gets WM_KILLFOCUS and the button
    // WM_SETFOCUS.
    HWND old = user.focus;
    if (window == old) return previous;
    if (old && IsLiveWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    user.focus = window;
    if (window && IsLiveWindow(window)) SendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    // The handlers may have destroyed the earlier window, so a dead handle is not returned.
    return IsLiveWindow(previous) ? previous : nullptr;
}

HWND GetFocus() { return User().focus; }

HWND SetCapture(HWND window) {
    HWND old = User().capture;
    // A null or dead window releases the capture.
    User().capture = IsLiveWindow(window) ? window : nullptr;
    return old;
}

BOOL ReleaseCapture() {
    User().capture = nullptr;
    return TRUE;
}

HWND GetCapture() { return User().capture; }

}  // namespace win32
