// Modal dialogs built from dialog templates: static texts, edit fields and push buttons.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "platform/win32/display.h"
#include "platform/win32/user.h"
#include "platform/win32/user_internal.h"

namespace win32 {

namespace {

constexpr const char* kDialogClass = "KV:Dialog";
constexpr const char* kStaticClass = "KV:Static";
constexpr const char* kEditClass = "KV:Edit";
constexpr const char* kButtonClass = "KV:Button";

// State kept in the dialog window's slot 0. For a modal dialog it lives on DialogBoxParam's stack;
// for a modeless one it is on the heap and DialogProc deletes it.
struct DialogState {
    DLGPROC procedure;
    intptr_t result = 0;
    bool ended = false;
    bool modeless = false;  // owned by its window, released when the window goes
    HFONT font = nullptr;
    HWND defaultButton = nullptr;
};

// One per control, allocated by BuildDialog and deleted when the control gets WM_DESTROY.
struct ControlState {
    DialogItemKind kind;
    size_t limit = 255;
    bool pressed = false;
};

std::deque<DialogStep> g_steps;
std::vector<ShownDialog> g_shown;

// Null once the slot is cleared during teardown, so callers test the result before using it.
DialogState* StateOf(HWND dialog) { return reinterpret_cast<DialogState*>(GetWindowLong(dialog, 0)); }
ControlState* ControlOf(HWND control) { return reinterpret_cast<ControlState*>(GetWindowLong(control, 0)); }

const COLORREF kFace = RGB(192, 192, 192), kShadow = RGB(128, 128, 128), kLight = RGB(255, 255, 255);

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    // The old pen goes back first, because a pen must not be deleted while it is selected.
    SelectObject(dc, old);
    DeleteObject(pen);
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Light comes from the top left: a raised box has light top and left edges, and a sunken one swaps
// the two colours.
void Bevel(HDC dc, const RECT& r, bool raised) {
    COLORREF a = raised ? kLight : kShadow, b = raised ? kShadow : kLight;
    Line(dc, r.left, r.bottom - 1, r.left, r.top, a);
    Line(dc, r.left, r.top, r.right - 1, r.top, a);
    Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, b);
    Line(dc, r.right - 1, r.bottom - 1, r.left, r.bottom - 1, b);
}

// The font belongs to the dialog's state, so a control whose dialog has already dropped its state
// gets null.
HFONT DialogFont(HWND control) {
    HWND dialog = GetParent(control);
    DialogState* state = dialog ? StateOf(dialog) : nullptr;
    return state ? state->font : nullptr;
}

// Draws the whole control, background included, because ControlProc answers WM_ERASEBKGND without
// drawing.
void PaintControl(HWND control) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(control, &paint);
    if (!dc) return;
    RECT r;
    GetClientRect(control, &r);
    ControlState* state = ControlOf(control);
    char text[256];
    int length = GetWindowText(control, text, sizeof text);
    HGDIOBJ oldFont = SelectObject(dc, DialogFont(control));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TEXTMETRIC metrics{};
    GetTextMetrics(dc, &metrics);
    SIZE extent{0, 0};
    GetTextExtentPoint32(dc, text, length, &extent);
    // The client area starts at 0, so bottom is its height: 24 pixels with a 16-pixel font puts
    // the text at 4.
    int y = (r.bottom - metrics.tmHeight) / 2;
    switch (state->kind) {
        case DLG_EDITTEXT:
            Fill(dc, r, kLight);
            Bevel(dc, r, false);
            TextOut(dc, 3, y, text, length);
            // The caret is a plain line just after the text. Typing and deleting happen at the end
            // of the text, so it needs no position of its own.
            if (GetFocus() == control) Line(dc, 3 + extent.cx, y, 3 + extent.cx, y + metrics.tmHeight, 0);
            break;
        case DLG_DEFPUSHBUTTON:
        case DLG_PUSHBUTTON: {
            Fill(dc, r, kFace);
            RECT inner = r;
            if (state->kind == DLG_DEFPUSHBUTTON) {
                HBRUSH black = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
                FrameRect(dc, &r, black);
                // The default button's black frame takes the outermost pixel, so the bevel moves
                // in by one to leave it visible.
                inner = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
            }
            // A pressed button gets the sunken bevel, and its text moves one pixel right and down
            // with it.
            Bevel(dc, inner, !state->pressed);
            TextOut(dc, (r.right - extent.cx) / 2 + (state->pressed ? 1 : 0), y + (state->pressed ? 1 : 0),
                    text, length);
            break;
        }
        default: {
            Fill(dc, r, kFace);
            int x = state->kind == DLG_CTEXT ? (r.right - extent.cx) / 2
                    : state->kind == DLG_RTEXT ? r.right - extent.cx
                                               : 0;
            TextOut(dc, x, 0, text, length);
            break;
        }
    }
    SelectObject(dc, oldFont);
    EndPaint(control, &paint);
}

// Reports a click to the dialog as WM_COMMAND, the id in the low word and BN_CLICKED in the high
// word. SendMessage returns after the dialog's procedure has run, and that procedure may have
// ended or destroyed the dialog.
void Command(HWND control) {
    HWND dialog = GetParent(control);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetWindowLong(control, GWL_ID)), BN_CLICKED),
                reinterpret_cast<LPARAM>(control));
}

// Keys typed anywhere in a dialog: Enter and Escape for the dialog, the rest for the field.
bool DialogKey(HWND dialog, UINT message, WPARAM key) {
    // Enter acts as a click on the default button, whichever control has the focus. A template
    // without one sends IDOK. The null lParam shows that no control sent the command.
    if (message == WM_KEYDOWN && key == VK_RETURN) {
        DialogState* state = StateOf(dialog);
        int id = state && state->defaultButton ? static_cast<int>(GetWindowLong(state->defaultButton, GWL_ID)) : IDOK;
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
        return true;
    }
    if (message == WM_KEYDOWN && key == VK_ESCAPE) {
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    }
    return false;
}

// One procedure serves the static, edit and button classes; the kind in ControlState decides what
// a message does. The state is attached after CreateWindow returns, so messages sent during
// creation must not need it.
LRESULT ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlState* state = ControlOf(control);
    switch (message) {
        case WM_PAINT:
            PaintControl(control);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased. PaintControl fills it, which avoids drawing it
            // twice.
            return 1;
        case WM_DESTROY:
            delete state;
            // Clearing the slot keeps a later message from finding the deleted state.
            SetWindowLong(control, 0, 0);
            return 0;
        case WM_SETTEXT:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Focus changes need a repaint as well as new text, because an edit field shows its
            // caret only while focused.
            InvalidateRect(control, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN:
            if (state->kind == DLG_EDITTEXT) SetFocus(control);
            if (state->kind == DLG_PUSHBUTTON || state->kind == DLG_DEFPUSHBUTTON) {
                state->pressed = true;
                // With the mouse captured, the release arrives here even when the pointer has left
                // the button.
                SetCapture(control);
                InvalidateRect(control, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (state->pressed) {
                state->pressed = false;
                ReleaseCapture();
                InvalidateRect(control, nullptr, FALSE);
                RECT r;
                GetClientRect(control, &r);
                int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
                // A release outside the button cancels the click: on a 50-pixel-wide button x = 49
                // still counts and x = 50 does not. Coordinates are signed, so a drag to the left
                // gives negative values. Command comes last because the dialog's procedure may
                // destroy this control and its state.
                if (x >= 0 && y >= 0 && x < r.right && y < r.bottom) Command(control);
            }
            return 0;
        case WM_KEYDOWN:
            // The result makes no difference here: a key that is not Enter or Escape is dropped,
            // since text arrives through WM_CHAR.
            if (DialogKey(GetParent(control), message, wParam)) return 0;
            return 0;
        case WM_CHAR:
            if (state->kind != DLG_EDITTEXT) return 0;
            {
                char text[256];
                std::string value(text, static_cast<size_t>(GetWindowText(control, text, sizeof text)));
                // Backspace removes the last byte. Other codes below 32, such as Enter's 13, leave
                // the value as it was, and a character beyond the limit beeps.
                if (wParam == '\b') {
                    if (!value.empty()) value.pop_back();
                } else if (wParam >= 32 && value.size() < state->limit) {
                    value += static_cast<char>(wParam);
                } else if (wParam >= 32) {
                    MessageBeep(MB_OK);
                }
                SetWindowText(control, value.c_str());
            }
            return 0;
        case EM_LIMITTEXT:
            // Zero brings back the default of 255.
            state->limit = wParam ? wParam : 255;
            return 0;
        default:
            return DefWindowProc(control, message, wParam, lParam);
    }
}

LRESULT DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The dialog's own procedure sees a message first, and a nonzero return ends its handling.
    // Painting and erasing bypass it and go to the default handling.
    DialogState* state = StateOf(dialog);
    if (state && state->procedure && message != WM_PAINT && message != WM_ERASEBKGND &&
        state->procedure(dialog, message, wParam, lParam))
        return 0;
    // The procedure may have destroyed its own modeless dialog.
    if (!IsWindow(dialog)) return 0;
    // Read again because the procedure may have changed the slot while it ran.
    state = StateOf(dialog);
    // Modal state is left alone here, since it belongs to DialogBoxParam's stack frame. The slot
    // is cleared before the delete, so messages still to come find null.
    if (message == WM_DESTROY && state && state->modeless) {
        SetWindowLong(dialog, 0, 0);
        DeleteObject(state->font);
        delete state;
        return 0;
    }
    // Reached when the dialog itself has the focus, as it does when the template has no edit
    // field.
    if (state && DialogKey(dialog, message, wParam)) return 0;
    if (message == WM_CLOSE) {  // the close box cancels
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    return DefWindowProc(dialog, message, wParam, lParam);
}

void RegisterDialogClasses() {
    // The classes need registering once per process, however many dialogs are built.
    static bool registered = false;
    if (registered) return;
    registered = true;
    WNDCLASS dialog{};
    dialog.lpfnWndProc = DialogProc;
    dialog.cbWndExtra = 4;
    dialog.hbrBackground = CreateSolidBrush(kFace);
    dialog.lpszClassName = kDialogClass;
    RegisterClass(&dialog);
    // These classes share ControlProc and have no background brush, because each control fills its
    // own area when it paints.
    for (const char* name : {kStaticClass, kEditClass, kButtonClass}) {
        WNDCLASS control{};
        control.lpfnWndProc = ControlProc;
        control.cbWndExtra = 4;
        control.lpszClassName = name;
        RegisterClass(&control);
    }
}

// Runs one headless step; false when there was none left.
bool PlayStep(HWND dialog) {
    if (g_steps.empty()) return false;
    DialogStep step = g_steps.front();
    // The step leaves the queue before it runs, because a click may open another dialog whose loop
    // takes the following steps from the same queue.
    g_steps.pop_front();
    if (step.kind == DialogStep::Type) {
        SetDlgItemText(dialog, step.id, step.text.c_str());
    } else if (step.kind == DialogStep::Screenshot) {
        WriteScreenPng(step.text.c_str());
    } else {
        // A click is sent straight as WM_COMMAND, without mouse messages, so the button is never
        // drawn pressed.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(step.id), BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(dialog, step.id)));
    }
    return true;
}

}  // namespace

namespace {

// The window and controls of a template, its state attached; null when the window fails.
HWND BuildDialog(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND owner, DialogState& state,
                 HWND* firstEditOut) {
    // The caller's state must outlive the window, which keeps a pointer to it. Adding 36 before
    // dividing by 72 rounds to the nearest pixel: 8 points give 804 / 72 = 11. The negative height
    // asks for character height without internal leading.
    RegisterDialogClasses();

    // Dialog units from the font: a quarter of the average character width, an eighth of
    // the character height.
    state.font = CreateFont(-(dialogTemplate->pointSize * 96 + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0,
                            0, 0, 0, dialogTemplate->fontFace);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, state.font);
    TEXTMETRIC metrics{};
    GetTextMetrics(screen, &metrics);
    SIZE alphabet{0, 0};
    GetTextExtentPoint32(screen, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alphabet);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    // 52 letters measuring 312 pixels give 312 / 26 = 12 and (12 + 1) / 2 = 6, the rounded average
    // width. With a height of 13, a 50 by 14 button becomes 75 by 22 pixels. The minimum of 1
    // keeps sizes from collapsing to zero if measuring fails.
    int baseX = std::max<int>(1, (alphabet.cx / 26 + 1) / 2), baseY = std::max<int>(1, metrics.tmHeight);
    auto px = [&](int du) { return du * baseX / 4; };
    auto py = [&](int du) { return du * baseY / 8; };

    RECT frame{0, 0, px(dialogTemplate->cx), py(dialogTemplate->cy)};
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // The template gives the client size, so the frame and caption are added around it.
    AdjustWindowRect(&frame, style, FALSE);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    HWND dialog = CreateWindow(kDialogClass, dialogTemplate->caption, style,
                               (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, owner, nullptr,
                               instance, nullptr);
    if (!dialog) {
        // The font is released here on failure, so callers have just their state to deal with.
        DeleteObject(state.font);
        state.font = nullptr;
        return nullptr;
    }
    // Attached before the controls exist, so they can find the font. Messages sent while the
    // dialog window was being created do not reach the procedure.
    SetWindowLong(dialog, 0, reinterpret_cast<LONG_PTR>(&state));
    HWND firstEdit = nullptr;
    for (int i = 0; i < dialogTemplate->itemCount; ++i) {
        const DialogItemTemplate& item = dialogTemplate->items[i];
        const char* cls = item.kind == DLG_EDITTEXT                                        ? kEditClass
                          : item.kind == DLG_PUSHBUTTON || item.kind == DLG_DEFPUSHBUTTON ? kButtonClass
                                                                                           : kStaticClass;
        HWND control = CreateWindow(cls, item.text, WS_CHILD | WS_VISIBLE, px(item.x), py(item.y), px(item.cx),
                                    py(item.cy), dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)),
                                    instance, nullptr);
        // A control that cannot be created is left out and the rest of the dialog is still built.
        if (!control) continue;
        SetWindowLong(control, 0, reinterpret_cast<LONG_PTR>(new ControlState{item.kind}));
        // With several default buttons the last one wins, whereas for the first focus the first
        // edit field wins.
        if (item.kind == DLG_DEFPUSHBUTTON) state.defaultButton = control;
        if (item.kind == DLG_EDITTEXT && !firstEdit) firstEdit = control;
    }

    *firstEditOut = firstEdit;
    return dialog;
}

}  // namespace

intptr_t DialogBoxParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure, LPARAM parameter) {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(instance, name);
    if (!dialogTemplate) return -1;
    DialogState state{procedure};
    HWND firstEdit = nullptr;
    HWND dialog = BuildDialog(instance, dialogTemplate, owner, state, &firstEdit);
    if (!dialog) return -1;
    // Remembered so that an owner already disabled, for instance by another modal dialog, is not
    // enabled at the end.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (owner) EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    // Focus is set before WM_INITDIALOG, so the procedure can move it elsewhere. Its return value
    // is not used for that.
    SetFocus(firstEdit ? firstEdit : dialog);
    if (procedure) procedure(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstEdit), parameter);

    bool headless = !CurrentDisplay() || std::strcmp(CurrentDisplay()->name, "headless") == 0;
    if (headless) {
        // Recorded after WM_INITDIALOG, so the title and item texts include what the procedure has
        // set. The number is the one MAKEINTRESOURCE put into the name.
        ShownDialog shown{static_cast<int>(reinterpret_cast<uintptr_t>(name)), {}, {}};
        char text[256];
        GetWindowText(dialog, text, sizeof text);
        shown.title = text;
        for (int i = 0; i < dialogTemplate->itemCount; ++i) {
            GetDlgItemText(dialog, dialogTemplate->items[i].id, text, sizeof text);
            shown.items.emplace_back(dialogTemplate->items[i].id, text);
        }
        g_shown.push_back(shown);
    }

    MSG msg;
    // EndDialog just sets a flag, so the loop tests it between messages. The IsWindow test covers
    // a dialog destroyed by other means.
    while (!state.ended && IsWindow(dialog)) {
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
                break;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        } else if (headless && !PlayStep(dialog)) {
            // The queue is empty and no steps remain, so the dialog is cancelled; otherwise a
            // headless run would wait forever.
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            if (!state.ended) break;  // a dialog that ignores its cancel still ends
        }
    }
    // The owner is enabled before the dialog goes, so that it can take the activation back.
    if (owner && ownerWasEnabled) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) {
        // With the slot cleared, WM_DESTROY does not reach the procedure or the state on this
        // stack frame.
        SetWindowLong(dialog, 0, 0);
        DestroyWindow(dialog);
    }
    // Deleted after the window, whose controls draw with it.
    DeleteObject(state.font);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    // -1 also covers a loop that stopped without EndDialog: a quit message, a destroyed window or
    // an ignored cancel.
    return state.ended ? state.result : -1;
}

HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure, LPARAM parameter) {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(instance, name);
    if (!dialogTemplate) return nullptr;
    // On the heap because the dialog outlives this call. Once the window exists, DialogProc
    // deletes the state on WM_DESTROY.
    auto* state = new DialogState{procedure};
    state->modeless = true;
    HWND firstEdit = nullptr;
    HWND dialog = BuildDialog(instance, dialogTemplate, owner, *state, &firstEdit);
    if (!dialog) {
        delete state;
        return nullptr;
    }
    // Unlike DialogBoxParam, this leaves the owner enabled and runs no loop: the caller's message
    // loop serves the dialog.
    ShowWindow(dialog, SW_SHOW);
    SetFocus(firstEdit ? firstEdit : dialog);
    if (procedure) procedure(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstEdit), parameter);
    return dialog;
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog) || !msg->hwnd) return FALSE;
    // The dialog and its direct children count; a message for a window nested deeper is left to
    // the caller.
    if (msg->hwnd != dialog && GetParent(msg->hwnd) != dialog) return FALSE;
    // TRUE means the message has been dealt with, so the caller must not dispatch it again.
    if (!DialogKey(dialog, msg->message, msg->wParam)) DispatchMessage(msg);
    return TRUE;
}

BOOL EndDialog(HWND dialog, intptr_t result) {
    DialogState* state = IsWindow(dialog) ? StateOf(dialog) : nullptr;
    if (!state) return FALSE;
    // The window stays until DialogBoxParam's loop sees the flag, so a procedure can go on using
    // the dialog after this call. A second call before then replaces the result.
    state->result = result;
    state->ended = true;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    if (!IsLiveWindow(dialog)) return nullptr;
    // With duplicate ids the first child in the list is found, so texts sharing an id such as -1
    // cannot be told apart here.
    for (WindowRecord* child : dialog->children)
        if (child->id == id) return child;
    return nullptr;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) { return SetWindowText(GetDlgItem(dialog, id), text); }

UINT GetDlgItemText(HWND dialog, int id, char* out, int size) {
    return static_cast<UINT>(GetWindowText(GetDlgItem(dialog, id), out, size));
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

// Replaces steps left over from an earlier script. Dialogs opened one after another or nested draw
// on this same list.
void HeadlessDialogSteps(const std::vector<DialogStep>& steps) { g_steps.assign(steps.begin(), steps.end()); }

std::vector<ShownDialog> HeadlessShownDialogs() { return g_shown; }

}  // namespace win32
