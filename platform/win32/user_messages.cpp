// The message queue, dispatch and the default procedure; keyboard and mouse input from the
// backend; accelerators, cursors and the clipboard.
#include <array>
#include <cstring>
#include <deque>

#include "platform/win32/display.h"
#include "platform/win32/user.h"
#include "platform/win32/user_internal.h"

namespace win32 {

namespace {

// Messages wait in one process-wide deque, filled by PostMessage and by the two Inject functions
// that turn backend input into window messages. PeekMessage searches the deque first, then the
// pending quit, then the window tree for something to paint. A retrieved message goes through
// TranslateAccelerator or TranslateMessage to DispatchMessage, which calls the window procedure,
// and DefWindowProc answers what that leaves over. Key state advances as key messages are removed,
// so it matches what the program has read. The clipboard must be opened before its data is set,
// read or emptied.
std::deque<MSG>& Queue() {
    static std::deque<MSG> queue;
    return queue;
}

// Quitting is a flag, not a queue entry, so PeekMessage reports it after matching posted messages
// have run out. A second post before then just replaces the exit code.
struct Quit {
    bool posted = false;
    int code = 0;
} g_quit;

// Synchronous key state: bit 15 down, bit 0 toggled by each press.
std::array<uint16_t, 256> g_keys{};
// InjectKey fills this on a press and TranslateMessage reads it; zero means the key types nothing.
std::array<char, 256> g_typed{};  // the character each key types
POINT g_cursorPos{0, 0};
// The last reported button states, against which InjectMouse detects a press or release.
bool g_left = false, g_right = false;
HCURSOR g_cursor = nullptr;
// A count, not a flag: at zero or above the cursor shows, so two hides need two shows.
int g_cursorShown = 0;

// A range of 0 to 0 means no filter; otherwise both ends are included.
bool InRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A null window accepts messages for any window and for none. A given window must match exactly;
// its children's messages do not count.
bool Matches(const MSG& msg, HWND window, UINT first, UINT last) {
    return (!window || msg.hwnd == window) && InRange(msg.message, first, last);
}

void NoteKey(const MSG& msg) {
    bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    if (!down && !up) return;
    auto vk = static_cast<size_t>(msg.wParam & 0xFF);
    if (down) {
        // The toggle flips only when the key was up, so auto-repeat leaves it alone. Two full
        // strokes run 0x8001, 0x0001, 0x8000, 0x0000.
        if (!(g_keys[vk] & 0x8000)) g_keys[vk] ^= 1;
        g_keys[vk] |= 0x8000;
    } else {
        g_keys[vk] &= 0x0001;
    }
}

bool Down(int vk) { return (g_keys[static_cast<size_t>(vk)] & 0x8000) != 0; }

// Reads the button states at the moment of the call, so InjectMouse must store a new state before
// it posts the button's message.
WPARAM MouseFlags() {
    return (g_left ? MK_LBUTTON : 0) | (g_right ? MK_RBUTTON : 0) |
           (AsyncKeyDown(VK_SHIFT) ? MK_SHIFT : 0) | (AsyncKeyDown(VK_CONTROL) ? MK_CONTROL : 0);
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Queue().push_back({window, message, wParam, lParam, GetTickCount(), g_cursorPos});
}

}  // namespace

// DestroyWindow needs this before the record is freed: a later window could get the same address
// and would receive the old window's messages.
void PurgeMessages(WindowRecord* window) {
    auto& queue = Queue();
    for (auto it = queue.begin(); it != queue.end();)
        it = it->hwnd == window ? queue.erase(it) : it + 1;
}

// ---- Queue -------------------------------------------------------------------------------

BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
    DisplayIdle();
    auto& queue = Queue();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!Matches(*it, window, first, last)) continue;
        *msg = *it;
        // A peek without PM_REMOVE leaves both the queue and the key state as they were.
        if (remove & PM_REMOVE) {
            // The erase invalidates the iterator, so the loop must not go on after it; the message
            // has already been copied out.
            queue.erase(it);
            NoteKey(*msg);
        }
        return TRUE;
    }
    // The quit respects the message range but ignores the window filter.
    if (g_quit.posted && InRange(WM_QUIT, first, last)) {
        *msg = {nullptr, WM_QUIT, static_cast<WPARAM>(g_quit.code), 0, GetTickCount(), g_cursorPos};
        if (remove & PM_REMOVE) g_quit.posted = false;
        return TRUE;
    }
    // Paint messages come last and stay until the window is validated.
    if (InRange(WM_PAINT, first, last)) {
        WindowRecord* dirty = NextWindowToPaint();
        if (dirty && (!window || window == dirty)) {
            // The frame is drawn here, before the program paints the client area; it returns at
            // once when the frame is not dirty.
            PaintFrame(dirty);
            *msg = {dirty, WM_PAINT, 0, 0, GetTickCount(), g_cursorPos};
            return TRUE;
        }
    }
    return FALSE;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is accepted. DispatchMessage drops such a message, so the program's loop has
    // to handle it itself.
    if (window && !IsLiveWindow(window)) return FALSE;
    Post(window, message, wParam, lParam);
    return TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is a direct call that bypasses the queue. The procedure may destroy the window before
    // it returns, which is why callers test IsLiveWindow again afterwards.
    if (!IsLiveWindow(window) || !window->procedure) return 0;
    return window->procedure(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    g_quit.posted = true;
    g_quit.code = exitCode;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    char c = g_typed[msg->wParam & 0xFF];
    if (!c) return FALSE;
    // The character joins the back of the queue, behind messages already waiting. The cast to
    // unsigned char keeps a code such as 0xE9 from being sign-extended in wParam.
    Post(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<unsigned char>(c),
         msg->lParam);
    return TRUE;
}

int TranslateAccelerator(HWND window, HACCEL table, const MSG* msg) {
    if (!window || !table || !msg) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    ACCEL entries[64];
    int count = CopyAcceleratorTable(table, entries, 64);
    for (int i = 0; i < count; ++i) {
        const ACCEL& a = entries[i];
        if (!(a.fVirt & FVIRTKEY) || a.key != (msg->wParam & 0xFFFF)) continue;
        // Modifiers must match exactly: with Control and Shift held, an entry for Control alone
        // does not fire. Down reads the state as of the last removed key message.
        if (Down(VK_CONTROL) != ((a.fVirt & FCONTROL) != 0) ||
            Down(VK_SHIFT) != ((a.fVirt & FSHIFT) != 0) || Down(VK_MENU) != ((a.fVirt & FALT) != 0))
            continue;
        // The 1 in the high word marks the command as coming from an accelerator. The caller
        // should then neither translate nor dispatch the key.
        SendMessage(window, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (!IsLiveWindow(window)) return 0;
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved, so they are masked off: 0xF063
            // still counts as 0xF060, SC_CLOSE.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                // A greyed Close entry of the system menu closes nothing.
                if (window->systemMenu && (GetMenuState(window->systemMenu, SC_CLOSE, 0) & MF_GRAYED)) return 0;
                // Sending WM_CLOSE instead of destroying directly lets the window's own procedure
                // refuse.
                SendMessage(window, WM_CLOSE, 0, 0);
            }
            else if ((wParam & 0xFFF0) == SC_MINIMIZE) ShowWindow(window, SW_MINIMIZE);
            return 0;
        case WM_SYSKEYDOWN:
            // Posted, so the close runs from the message loop and passes the greyed-entry test
            // above.
            if (wParam == VK_F4 && !window->parent) PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_PAINT:
        case WM_ERASEBKGND:
            return DefaultPaintMessage(window, message, wParam);
        case WM_ACTIVATE:
            // SetActiveWindow stores the new active window before sending this, so SetFocus does
            // not activate it again.
            if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(window)) SetFocus(window);
            return 0;
        case WM_SETCURSOR:
            if (window->windowClass->info.hCursor) SetCursor(window->windowClass->info.hCursor);
            return window->windowClass->info.hCursor != nullptr;
        default:
            return 0;
    }
}

// ---- Input -------------------------------------------------------------------------------

void InjectKey(int virtualKey, bool down, char character) {
    if (virtualKey <= 0 || virtualKey > 255) return;
    // Must be read before the transition is reported, since bit 30 needs the earlier state.
    bool wasDown = AsyncKeyDown(virtualKey);
    ReportKeyTransition(virtualKey, down);
    if (down) g_typed[static_cast<size_t>(virtualKey)] = character;
    // Without a focus the active window gets the key. With neither, the transition is recorded but
    // no message is posted.
    HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
    if (!target) return;
    // When Alt itself is released it already reads as up, so the second test is what makes its
    // release a WM_SYSKEYUP.
    bool alt = AsyncKeyDown(VK_MENU) || virtualKey == VK_MENU;
    UINT message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1; bit 30 the previous state; bit 31 set for a release.
    LPARAM flags = 1 | (wasDown ? (1 << 30) : 0) | (down ? 0 : static_cast<LPARAM>(1u << 31));
    // In the low 32 bits a first press carries 1, a repeat 0x40000001 and a release 0xC0000001.
    Post(target, message, static_cast<WPARAM>(virtualKey), flags);
}

void InjectMouse(int screenX, int screenY, bool left, bool right) {
    bool moved = screenX != g_cursorPos.x || screenY != g_cursorPos.y;
    g_cursorPos = {screenX, screenY};
    // A capturing window gets the input wherever the pointer is, without the enabled tests below.
    HWND target = GetCapture();
    if (!target) {
        target = WindowFromPoint(g_cursorPos);
        while (target && !IsWindowEnabled(target) && target->parent) target = target->parent;
        if (target && !IsWindowEnabled(target)) target = nullptr;
        // Nor do the children of a disabled window take it: the owner of a modal dialog.
        for (HWND up = target ? target->parent : nullptr; up; up = up->parent)
            if (!IsWindowEnabled(up)) target = nullptr;
    }
    // Client coordinates are worked out per message and can be negative while the mouse is
    // captured.
    auto send = [&](UINT message) {
        if (!target) return;
        POINT client = g_cursorPos;
        ScreenToClient(target, &client);
        Post(target, message, MouseFlags(), MAKELPARAM_POINT(client.x, client.y));
    };
    // The move goes first and still carries the old button flags, so a press arrives after the
    // pointer has reached its place.
    if (moved) send(WM_MOUSEMOVE);
    if (left != g_left) {
        ReportKeyTransition(VK_LBUTTON, left);
        g_left = left;
        if (left && target) {
            HWND top = target;
            while (top->parent) top = top->parent;
            // Activation messages are sent at once, so they are handled before the posted button
            // press is retrieved. A right press does not activate.
            if (top != GetActiveWindow()) SetActiveWindow(top);
        }
        send(left ? WM_LBUTTONDOWN : WM_LBUTTONUP);
    }
    if (right != g_right) {
        ReportKeyTransition(VK_RBUTTON, right);
        g_right = right;
        send(right ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    }
}

short GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    // Mouse buttons produce no key messages for NoteKey, so they come from their own flags and
    // have no toggle bit.
    if (virtualKey == VK_LBUTTON) return g_left ? static_cast<short>(0x8000) : 0;
    if (virtualKey == VK_RBUTTON) return g_right ? static_cast<short>(0x8000) : 0;
    return static_cast<short>(g_keys[static_cast<size_t>(virtualKey)]);
}

// ---- Cursor ------------------------------------------------------------------------------

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    if (cursor != old && CurrentDisplay()) CurrentDisplay()->setCursor(CursorImage(cursor));
    return old;
}

HCURSOR GetCursor() { return g_cursorShown >= 0 ? g_cursor : nullptr; }

int ShowCursor(BOOL show) { return show ? ++g_cursorShown : --g_cursorShown; }

BOOL GetCursorPos(POINT* out) {
    if (!out) return FALSE;
    *out = g_cursorPos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Passing the current buttons makes this a pure move: WM_MOUSEMOVE is posted if the position
    // changed, and no button message.
    InjectMouse(x, y, g_left, g_right);
    return TRUE;
}

// ---- Clipboard ---------------------------------------------------------------------------

namespace {
struct Clipboard {
    bool open = false;
    HGLOBAL text = nullptr;
    const ClipboardBackend* backend = nullptr;
} g_clipboard;

void ReplaceText(HGLOBAL block) {
    // The clipboard owns its block. Setting the same handle again must not free it, or the stored
    // handle would dangle.
    if (g_clipboard.text && g_clipboard.text != block) GlobalFree(g_clipboard.text);
    g_clipboard.text = block;
}
}  // namespace

BOOL OpenClipboard(HWND) {
    if (g_clipboard.open) return FALSE;
    g_clipboard.open = true;
    return TRUE;
}

BOOL CloseClipboard() {
    bool was = g_clipboard.open;
    g_clipboard.open = false;
    return was;
}

BOOL EmptyClipboard() {
    if (!g_clipboard.open) return FALSE;
    ReplaceText(nullptr);
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
    if (!g_clipboard.open || format != CF_TEXT) return nullptr;
    // From here the block belongs to the clipboard, and the caller must not free it.
    ReplaceText(data);
    if (g_clipboard.backend && data) {
        if (auto* text = static_cast<const char*>(GlobalLock(data))) {
            // The block size bounds the search for the terminator, so unterminated text is not
            // read past its end.
            std::string copy(text, strnlen(text, GlobalSize(data)));
            g_clipboard.backend->put(copy.c_str());
        }
        GlobalUnlock(data);
    }
    return data;
}

HGLOBAL GetClipboardData(UINT format) {
    if (!g_clipboard.open || format != CF_TEXT) return nullptr;
    std::string text;
    if (g_clipboard.backend && g_clipboard.backend->get(text)) {
        HGLOBAL block = GlobalAlloc(GHND, text.size() + 1);
        if (!block) return nullptr;
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        // Backend text replaces the stored block, so a handle from an earlier call may be freed
        // here. If the backend yields nothing, the stored block is returned.
        ReplaceText(block);
    }
    return g_clipboard.text;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    std::string text;
    if (format != CF_TEXT) return FALSE;
    if (g_clipboard.backend) return g_clipboard.backend->get(text);
    return g_clipboard.text != nullptr;
}

// The pointer is kept, not the object, so the backend must stay alive while it is set.
void SetClipboardBackend(const ClipboardBackend* backend) { g_clipboard.backend = backend; }

}  // namespace win32
