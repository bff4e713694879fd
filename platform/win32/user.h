// USER half of the Win32-shaped layer: window classes, windows, the message queue, focus,
// activation, capture, cursors, keyboard state, the clipboard and accelerators.
// Windows are records in one tree whose top-level windows lie on the screen surface.
#pragma once

#include "platform/export.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"

#include <string>
#include <utility>
#include <vector>

namespace win32 {

using LONG_PTR = intptr_t;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Messages ----------------------------------------------------------------------------

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_MINIMIZE = 0xF020;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

inline WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline WPARAM MAKEWPARAM(WORD low, WORD high) { return low | (static_cast<WPARAM>(high) << 16); }
// Client coordinates of a mouse message, signed.
inline LPARAM MAKELPARAM_POINT(int x, int y) {
    return static_cast<LPARAM>(static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
inline int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
inline int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct CREATESTRUCT {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy, cx, y, x;
    LONG style;
    const char* lpszName;
    const char* lpszClass;
};

struct MINMAXINFO {
    POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

struct WINDOWPOS {
    HWND hwnd, hwndInsertAfter;
    int x, y, cx, cy;
    UINT flags;
};

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

KV_API BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
KV_API BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KV_API LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KV_API void PostQuitMessage(int exitCode);
KV_API LRESULT DispatchMessage(const MSG* msg);
// Posts WM_CHAR for a key-down of a key that types a character.
KV_API BOOL TranslateMessage(const MSG* msg);
KV_API int TranslateAccelerator(HWND window, HACCEL table, const MSG* msg);
KV_API LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KV_API LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Classes -----------------------------------------------------------------------------

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

// Returns a nonzero atom, or 0 when the name is taken.
KV_API WORD RegisterClass(const WNDCLASS* windowClass);
KV_API BOOL UnregisterClass(const char* className, HINSTANCE instance);
KV_API BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out);
KV_API int GetClassName(HWND window, char* out, int size);

// ---- Windows -----------------------------------------------------------------------------

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Window longs. Extra bytes are reached at offsets 0, 4, 8...: each 4-byte word the callers
// address holds a whole pointer-sized value, since the owners stored there are pointers.
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_HINSTANCE = -6;
constexpr int GWL_HWNDPARENT = -8;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
constexpr int GWL_ID = -12;

KV_API HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                         void* parameter);
KV_API BOOL DestroyWindow(HWND window);
// The window's system menu (WS_SYSMENU windows): greying its Close entry stops SC_CLOSE.
KV_API HMENU GetSystemMenu(HWND window, BOOL revert);
KV_API BOOL IsWindow(HWND window);
KV_API LONG_PTR GetWindowLong(HWND window, int index);
KV_API LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value);

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline HWND const HWND_TOP = nullptr;

// Positions are in the parent's client coordinates (screen coordinates at the top level);
// the rectangle includes the non-client frame of the window's style.
KV_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
KV_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
KV_API BOOL GetWindowRect(HWND window, RECT* out);  // screen coordinates
KV_API BOOL GetClientRect(HWND window, RECT* out);  // (0, 0, width, height)
KV_API BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
KV_API BOOL ClientToScreen(HWND window, POINT* point);
KV_API BOOL ScreenToClient(HWND window, POINT* point);
KV_API int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
KV_API HWND GetParent(HWND window);
KV_API HWND GetDesktopWindow();
// The deepest visible, enabled-or-not window whose area holds the screen point.
KV_API HWND WindowFromPoint(POINT point);
KV_API HWND GetWindow(HWND window, UINT relation);
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_CHILD = 5;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
KV_API int GetSystemMetrics(int index);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
KV_API BOOL ShowWindow(HWND window, int command);  // the previous visibility
KV_API BOOL IsWindowVisible(HWND window);  // the window and all its ancestors
KV_API BOOL IsIconic(HWND window);
KV_API BOOL EnableWindow(HWND window, BOOL enable);  // whether it was disabled
KV_API BOOL IsWindowEnabled(HWND window);
KV_API BOOL SetWindowText(HWND window, const char* text);
KV_API int GetWindowText(HWND window, char* out, int size);
using WNDENUMPROC = BOOL (*)(HWND window, LPARAM parameter);
KV_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM parameter);
KV_API BOOL SetMenu(HWND window, HMENU menu);
KV_API HMENU GetMenu(HWND window);

// ---- Invalidation ------------------------------------------------------------------------

// The update area of a window is kept as its bounding rectangle; a paint message is
// generated for it when the queue holds nothing else.
KV_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
KV_API BOOL ValidateRect(HWND window, const RECT* rect);
KV_API BOOL GetUpdateRect(HWND window, RECT* out, BOOL erase);
KV_API BOOL UpdateWindow(HWND window);

// ---- Painting ----------------------------------------------------------------------------

// Windows draw straight onto the screen surface, each through a context limited to the part
// of its client area that no window in front of it covers (nor its children, with
// WS_CLIPCHILDREN).
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore, fIncUpdate;
    BYTE rgbReserved[32];
};
KV_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
KV_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
KV_API HDC GetDC(HWND window);  // null: the whole screen
KV_API int ReleaseDC(HWND window, HDC dc);
KV_API BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);
// The update area as a rectangular region (client coordinates); the region type, or 0.
KV_API int GetUpdateRgn(HWND window, HRGN out, BOOL erase);

// The icon's image through its mask, top-left at (x, y), at the image's size (32 x 32 for
// the program's icons); FALSE for a null context or icon.
KV_API BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// ---- Activation, focus, capture ----------------------------------------------------------

KV_API HWND SetActiveWindow(HWND window);
KV_API HWND GetActiveWindow();
KV_API HWND SetForegroundWindowTo(HWND window);
KV_API HWND SetFocus(HWND window);
KV_API HWND GetFocus();
KV_API HWND SetCapture(HWND window);
KV_API BOOL ReleaseCapture();
KV_API HWND GetCapture();

// ---- Cursor and keyboard -----------------------------------------------------------------

KV_API HCURSOR SetCursor(HCURSOR cursor);
KV_API HCURSOR GetCursor();
KV_API int ShowCursor(BOOL show);
KV_API BOOL GetCursorPos(POINT* out);
KV_API BOOL SetCursorPos(int x, int y);
// Bit 15 while the key is down (as of the last key message taken from the queue), bit 0
// toggled by each press.
KV_API short GetKeyState(int virtualKey);
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_F1 = 0x70;
constexpr int VK_F4 = 0x73;
// The punctuation keys of a US keyboard: ;= ,-./` [\]'
constexpr int VK_OEM_1 = 0xBA;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_3 = 0xC0;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_5 = 0xDC;
constexpr int VK_OEM_6 = 0xDD;
constexpr int VK_OEM_7 = 0xDE;

// ---- Input from the display backend ------------------------------------------------------

// A key went down or up: a key message for the focus window (or the active window), and the
// asynchronous state. `character` is what the key types (0 for none).
KV_API void InjectKey(int virtualKey, bool down, char character);
// The pointer moved to a screen point, with the left and right button states: mouse
// messages for the window under the point, or for the capture window.
KV_API void InjectMouse(int screenX, int screenY, bool left, bool right);
// The program's window gained or lost the desktop's focus.
KV_API void SetApplicationActive(bool active);
// The screen size that windows and metrics see.
KV_API void SetScreenSize(int width, int height);

// ---- Dialogs from templates --------------------------------------------------------------

// A modal dialog of static texts, one-line edit fields and push buttons, drawn by the layer.
// Enter presses the default button, Escape sends IDCANCEL. In the headless display the
// dialog plays the steps queued with HeadlessDialogSteps; when they run out it gets IDCANCEL.
using DLGPROC = intptr_t (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
KV_API intptr_t DialogBoxParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure,
                               LPARAM parameter);
KV_API BOOL EndDialog(HWND dialog, intptr_t result);
// A modeless dialog: shown at once, its messages reaching it through IsDialogMessage from the
// caller's loop; it lives until DestroyWindow.
KV_API HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure, LPARAM parameter);
// Dispatches a message for the dialog or one of its controls (Enter and Escape as its
// buttons); FALSE for another window's message.
KV_API BOOL IsDialogMessage(HWND dialog, MSG* msg);
KV_API HWND GetDlgItem(HWND dialog, int id);
KV_API BOOL SetDlgItemText(HWND dialog, int id, const char* text);
KV_API UINT GetDlgItemText(HWND dialog, int id, char* out, int size);
KV_API LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT BN_CLICKED = 0;

struct DialogStep {
    enum Kind { Type, Click, Screenshot } kind;
    int id;            // the item
    std::string text;  // Type: the item's new text; Screenshot: the PNG file to write
};
struct ShownDialog {
    int id;
    std::string title;
    std::vector<std::pair<int, std::string>> items;  // each item's text once the dialog opened
};
KV_API void HeadlessDialogSteps(const std::vector<DialogStep>& steps);
KV_API std::vector<ShownDialog> HeadlessShownDialogs();

// ---- Clipboard ---------------------------------------------------------------------------

constexpr UINT CF_TEXT = 1;
KV_API BOOL OpenClipboard(HWND owner);
KV_API BOOL CloseClipboard();
KV_API BOOL EmptyClipboard();
// The clipboard takes the block; it is freed when replaced.
KV_API HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
KV_API HGLOBAL GetClipboardData(UINT format);
KV_API BOOL IsClipboardFormatAvailable(UINT format);
// The backend's system clipboard, when it has one.
struct ClipboardBackend {
    void (*put)(const char* text);
    bool (*get)(std::string& text);
};
KV_API void SetClipboardBackend(const ClipboardBackend* backend);

}  // namespace win32
