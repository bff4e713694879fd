// Windows that show a tree of panes: a back buffer copied to the screen (through a transition
// when one is pending), mouse messages turned into pane events, keys for the focus pane; the
// five window classes and their procedures; the shared mouse state and the hover hint.
#pragma once

#include <cstdint>

#include "framework/pane.h"
#include "framework/ports.h"
#include "platform/win32/user.h"

namespace framework {

// Joins a platform window to a tree of panes. Window is itself a Port, so code that takes a Port&
// can be handed a window, and its mouse handlers are virtual so that derived windows can replace
// them. Construction only sets defaults and leaves the handle null; Create is a separate step that
// reports its outcome as a bool, and so is CreateBackBuffer. Capture, hover and hint state lives
// in namespace variables, so all windows share one set.
class Window : public Port {
public:
    Window() = default;
    ~Window() override;

    bool BeginDraw() override;
    void EndDraw() override;
    void SetPalette(ColorTable* table) override;
    virtual void MouseDown(MouseEvent& event);
    virtual void MouseUp(MouseEvent& event);
    virtual void MouseMove(MouseEvent& event);
    virtual void ClickedOutside();

    bool Create(const char* className, const char* title, win32::DWORD style, int32_t x, int32_t y,
                int32_t width, int32_t height, win32::HWND parentWindow, int32_t childId,
                win32::HINSTANCE instance, void* parameter);
    bool CreateBackBuffer();
    void SetRootPane(Pane* pane);
    void DeleteRootPane();
    void AddDirtyRect(const Rect* rect);
    void RedrawDirty();
    void Paint();
    void Redraw(const Rect* rect);
    void CopyBackBuffer(const Rect* rect);
    void SetTransition(int32_t effect, int32_t milliseconds);
    void SetFocusPane(Pane* pane);
    // Only drops the pointer: the pane itself is neither called nor read, so this works even while
    // that pane is being destroyed.
    void ClearFocusPane() { focusPane = nullptr; }
    void AttachToParent();

    void Show(bool flag);
    void Enable(bool flag);
    bool IsVisible();
    bool IsEnabled();
    void Update();
    void Invalidate(const Rect* rect);
    void Validate(const Rect* rect);
    Rect GetClientRect();
    void GetClientSize(int32_t& width, int32_t& height);
    win32::POINT GetScreenOrigin();
    win32::POINT ClientToScreen(win32::POINT point);
    win32::POINT ScreenToClient(win32::POINT point);
    void Clear();
    void Fill(const RGB16& colour);
    void SetParentTitle(const char* text);

    void SetClipboardText(const char* text, int32_t length);
    bool HasClipboardText();
    int32_t GetClipboardText(char* out, int32_t size);

    win32::HWND hwnd = nullptr;
    int32_t id = -1;
    OffscreenPort* backBuffer = nullptr;
    Rect dirtyRect{0, 0, 0, 0};
    bool dirtyPending = false;
    int32_t transitionEffect = 0;
    int32_t transitionMs = 0;
    Pane* focusPane = nullptr;
    Pane* rootPane = nullptr;

private:
    void DrawRootInto(Port& port, const Rect& rect);
};

// The window of a platform window, from its extra word 0.
Window* WindowOf(win32::HWND hwnd);

// Shared mouse state.
extern Window* captureWindow;
// A plain pointer: destroying the pane does not reset it, so it must be cleared or changed before
// the pane is freed, or the next use reads dead memory.
extern Pane* hoverPane;
extern bool buttonDown;
extern bool tracking;
extern bool mouseMoved;
// Signed, while the time stamps below are unsigned: compared directly with a difference of those,
// a negative delay would convert to a huge value, -1 to 4294967295.
extern int32_t hintDelayMs;
extern int32_t hintLifetimeMs;
// Unsigned, so the difference of two readings survives a wrap of the counter: opened at 0xFFFFFFF0
// and read at 0x10 gives 32.
extern uint32_t hintOpenedAt;
extern uint32_t hoverSince;
extern bool hintPending;
extern bool hoverChanged;
extern Window* hintWindow;

bool BeginPaneTracking(Pane* pane);
void EndPaneTracking();
void ReleasePane(Pane* pane);
void ForgetPane(Pane* pane);
void BeginCapture(Window* window);
void EndCapture();
void SetMouseMovedFlag(bool flag);
bool MouseMovedFlag();
bool IsTracking();
void DeliverPointer();
void GetMouseState(MouseEvent& event);
void UpdateHoverHint();

// The five classes.
bool RegisterWindowClasses(win32::HINSTANCE instance);
// Win32 keeps window classes per module instance, so this needs the same instance that
// RegisterWindowClasses was given.
void UnregisterWindowClasses(win32::HINSTANCE instance);
extern const char* const kDesktopClass;
extern const char* const kFrameClass;
extern const char* const kPopupClass;
extern const char* const kHideClass;
extern const char* const kDialogClass;

win32::HWND CreateDialogFrame(win32::HWND owner);
win32::HWND CreatePopupFrame(win32::HWND owner, win32::DWORD style);
void SetWindowClientRect(win32::HWND window, int32_t left, int32_t top, int32_t right, int32_t bottom);
void CentreOnScreen(win32::HWND window);
void MoveWindowTo(win32::HWND window, win32::HWND anchor, int32_t x, int32_t y);

}  // namespace framework
