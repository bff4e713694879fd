/*
 * Checks the window side of the win32 layer: classes, windows, the message queue, input, painting,
 * the clipboard, dialogs and icons. Most window tests share a fixture whose window procedure
 * writes messages as text into a global log, so that a test can compare the order of messages as a
 * list. Input is injected into the queue and appears in the log once a message loop has dispatched
 * it, whereas creation, focus and destruction messages are logged during the call itself. The
 * painting and icon tests compare pixels, and the headless tests script the user's answers before
 * a dialog is opened.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/display.h"
#include "platform/shell/file_dialogs.h"
#include "platform/win32/user.h"
#include "testing/temp_folder.h"

using namespace win32;

namespace {

// Shared by the windows of the test class and appended to by Recorder. Tests clear it just before
// the step they look at.
std::vector<std::string> g_log;
// Recorder's answer to WM_CREATE; -1 makes the creation fail.
LRESULT g_createResult = 0;

std::string Name(HWND w) {
    char title[64];
    GetWindowText(w, title, sizeof title);
    return title;
}

// Logs the messages the tests ask about as the window's title and an event. Most cases return at
// once, which keeps default handling out of the log's order; messages not listed go to
// DefWindowProc unlogged.
LRESULT Recorder(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: g_log.push_back(Name(w) + " create"); return g_createResult;
        case WM_DESTROY: g_log.push_back(Name(w) + " destroy"); return 0;
        case WM_SETFOCUS: g_log.push_back(Name(w) + " setfocus"); return 0;
        case WM_KILLFOCUS: g_log.push_back(Name(w) + " killfocus"); return 0;
        // Breaks out to DefWindowProc instead of returning, because it is the default handling
        // that gives an activated window the focus. Returning 0 here would lose the setfocus
        // entries that the activation test expects.
        case WM_ACTIVATE:
            g_log.push_back(Name(w) + (LOWORD(wParam) ? " activate" : " deactivate"));
            break;
        case WM_ACTIVATEAPP: g_log.push_back(Name(w) + " app " + std::to_string(wParam)); return 0;
        case WM_COMMAND: g_log.push_back(Name(w) + " command " + std::to_string(LOWORD(wParam))); return 0;
        case WM_CHAR: g_log.push_back(Name(w) + " char " + std::string(1, static_cast<char>(wParam))); return 0;
        case WM_KEYDOWN: g_log.push_back(Name(w) + " keydown " + std::to_string(wParam)); return 0;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            // The coordinates are relative to the client area and are read as signed values, since
            // with the mouse captured they can lie left of or above the window.
            g_log.push_back(Name(w) + (message == WM_MOUSEMOVE ? " move " : message == WM_LBUTTONDOWN ? " down " : " up ") +
                            std::to_string(GET_X_LPARAM(lParam)) + "," + std::to_string(GET_Y_LPARAM(lParam)));
            return 0;
        default: break;
    }
    return DefWindowProc(w, message, wParam, lParam);
}

// Gives each test a registered class, an empty log, a 640 x 480 screen and an inactive
// application, and removes the windows and leftover messages afterwards.
class User : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASS wc{};
        wc.lpfnWndProc = Recorder;
        wc.cbWndExtra = 8;
        wc.lpszClassName = "Test:Window";
        RegisterClass(&wc);
        g_log.clear();
        g_createResult = 0;
        SetScreenSize(640, 480);
        // Starting inactive makes the first activation in a test send WM_ACTIVATEAPP.
        SetApplicationActive(false);
    }
    void TearDown() override {
        // A window the test has already destroyed does no harm here: DestroyWindow returns FALSE
        // for it. The windows have to go first, since a class in use cannot be unregistered.
        for (HWND w : windows) DestroyWindow(w);
        UnregisterClass("Test:Window", nullptr);
        MSG msg;
        // Stops at a paint message as well as at an empty queue. A paint message stays until its
        // window is validated, so waiting for it to go away would loop forever.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_PAINT) {
        }
        ReleaseCapture();
    }
    HWND Make(const char* name, DWORD style, int x, int y, int w, int h, HWND parent = nullptr, int id = 0) {
        // For a child window the menu argument carries the control id, hence the integer passed as
        // a handle.
        HWND window = CreateWindow("Test:Window", name, style, x, y, w, h, parent,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        // Windows with a parent or owner are left out because they are destroyed along with it. A
        // refused creation gives null and is not recorded either.
        if (window && !parent) windows.push_back(window);
        return window;
    }
    // Runs the queue until it is empty and returns what was logged meanwhile. The log is cleared
    // first, so entries from earlier direct calls are dropped. Paints are validated instead of
    // dispatched; otherwise they would keep coming back.
    std::vector<std::string> Pump() {
        g_log.clear();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_PAINT) {
                ValidateRect(msg.hwnd, nullptr);
                continue;
            }
            // Translating a key press posts its WM_CHAR, which a later turn of this same loop
            // picks up.
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return g_log;
    }
    std::vector<HWND> windows;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(User, ClassesRegisterOnceAndStayWhileInUse) {
    WNDCLASS wc{};
    wc.lpfnWndProc = Recorder;
    wc.lpszClassName = "test:window";  // names compare without regard to case
    // The fixture has registered the same name in other letter case, so this attempt returns 0.
    EXPECT_EQ(RegisterClass(&wc), 0);
    HWND w = Make("a", WS_POPUP, 0, 0, 10, 10);
    // Refused while a window of the class exists.
    EXPECT_FALSE(UnregisterClass("Test:Window", nullptr));
    char name[64];
    GetClassName(w, name, sizeof name);
    EXPECT_STREQ(name, "Test:Window");
    EXPECT_EQ(CreateWindow("No:Such", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(User, CreationCanBeRefusedAndExtraWordsHoldPointers) {
    g_createResult = -1;
    EXPECT_EQ(Make("refused", WS_POPUP, 0, 0, 10, 10), nullptr);
    // A refused window still gets its destroy message, so a procedure can release what it set up
    // before refusing.
    EXPECT_EQ(g_log, (Log{"refused create", "refused destroy"}));
    g_createResult = 0;
    HWND w = Make("a", WS_POPUP, 0, 0, 10, 10);
    int object = 0;
    SetWindowLong(w, 0, reinterpret_cast<LONG_PTR>(&object));
    // The two indexes are four bytes apart, but a pointer takes eight on a 64-bit system. Storing
    // 42 at index 4 must leave the pointer at index 0 whole.
    SetWindowLong(w, 4, 42);
    EXPECT_EQ(reinterpret_cast<int*>(GetWindowLong(w, 0)), &object);
    EXPECT_EQ(GetWindowLong(w, 4), 42);
    EXPECT_EQ(GetWindowLong(w, 8), 0);  // beyond the class's extra bytes
    HWND child = Make("c", WS_CHILD, 0, 0, 5, 5, w, 7);
    EXPECT_EQ(GetWindowLong(child, GWL_ID), 7);
    EXPECT_EQ(GetParent(child), w);
    // WS_CHILD without a parent is refused.
    EXPECT_EQ(Make("orphan", WS_CHILD, 0, 0, 5, 5), nullptr);
}

TEST_F(User, CoordinatesThroughFramesAndParents) {
    HWND top = Make("top", WS_POPUP | WS_CAPTION, 100, 50, 200, 150);
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, top);
    POINT p{0, 0};
    ClientToScreen(top, &p);
    EXPECT_EQ(p.x, 103);  // dialog frame 3
    EXPECT_EQ(p.y, 72);   // frame 3 + caption 19
    p = {0, 0};
    // The child's offset adds to the parent's client origin: 103 + 10 = 113 and 72 + 20 = 92.
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 113);
    EXPECT_EQ(p.y, 92);
    ScreenToClient(child, &p);
    EXPECT_EQ(p.x, 0);
    RECT client, window;
    GetClientRect(top, &client);
    // The frame takes 3 on both sides, 200 - 6 = 194. Down, the caption goes as well: 150 - 3 - 19
    // - 3 = 125.
    EXPECT_EQ(client.right, 194);
    EXPECT_EQ(client.bottom, 125);
    GetWindowRect(child, &window);
    EXPECT_EQ(window.left, 113);
    EXPECT_EQ(window.bottom, 132);
    RECT r{0, 0, 640, 480};
    // The same sums the other way round: from a wanted client area to the window around it, so the
    // top moves up by 3 + 19 = 22.
    AdjustWindowRect(&r, WS_CAPTION, FALSE);
    EXPECT_EQ(r.left, -3);
    EXPECT_EQ(r.top, -22);
    EXPECT_EQ(r.right, 643);
    POINT pts[1] = {{1, 1}};
    // The point goes from one client area to the other without passing through screen coordinates
    // in the test: (1, 1) plus the child's place (10, 20) is (11, 21).
    MapWindowPoints(child, top, pts, 1);
    EXPECT_EQ(pts[0].x, 11);
    EXPECT_EQ(pts[0].y, 21);
}

TEST_F(User, QueueOrderFiltersQuitAndPaint) {
    HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    HWND b = Make("b", WS_POPUP, 0, 0, 10, 10);
    // Clears away what creation has queued, including the first paint of the visible window, so
    // that the order below depends on the posts alone.
    Pump();
    // Posted in an order unlike the one expected back: the invalidation comes first and its paint
    // last, and the quit request comes before a command that must overtake it.
    InvalidateRect(a, nullptr, FALSE);
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(b, WM_USER + 2, 0, 0);
    PostQuitMessage(3);
    PostMessage(a, WM_COMMAND, 5, 0);
    MSG msg;
    // A window filter takes out b's message although one for a is ahead of it, and leaves that one
    // queued.
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    // Equal lower and upper bounds select a single message number.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);  // after the posted messages, before the paint
    EXPECT_EQ(msg.wParam, 3u);
    for (int i = 0; i < 2; ++i) {  // a paint message stays until the window is validated
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_PAINT);
        EXPECT_EQ(msg.hwnd, a);
    }
    ValidateRect(a, nullptr);
    // Validation removes the last reason for a paint, so the queue is empty.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    PostMessage(b, WM_USER, 0, 0);
    DestroyWindow(b);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // gone with its window
}

TEST_F(User, FocusAndActivationMessagesInOrder) {
    HWND a = Make("a", WS_POPUP, 0, 0, 10, 10);
    HWND b = Make("b", WS_POPUP, 0, 0, 10, 10);
    HWND child = Make("bc", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, b);
    g_log.clear();
    SetActiveWindow(a);
    // The application was inactive, so its top-level windows hear of the activation first, the
    // later created b before a. Then a is activated, and default handling gives it the focus.
    EXPECT_EQ(g_log, (Log{"b app 1", "a app 1", "a activate", "a setfocus"}));
    g_log.clear();
    SetFocus(child);
    // Focusing a child of an inactive window activates its top-level window first. Default
    // handling of that activation moves the focus from a to b, and the requested move to the child
    // follows, which is why b gains and loses it at once.
    EXPECT_EQ(g_log, (Log{"a deactivate", "b activate", "a killfocus", "b setfocus", "b killfocus", "bc setfocus"}));
    EXPECT_EQ(GetActiveWindow(), b);
    g_log.clear();
    DestroyWindow(child);
    // The focus is not handed on to the parent when its window is destroyed.
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(User, MouseGoesToTheWindowUnderThePointOrToTheCapture) {
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    HWND back = Make("back", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top);
    HWND front = Make("front", WS_CHILD | WS_VISIBLE, 50, 50, 100, 100, top);  // created last: on top
    HWND off = Make("off", WS_CHILD | WS_VISIBLE | WS_DISABLED, 160, 160, 30, 30, top);
    Pump();
    // The arguments are the screen position and the state of the buttons, not a press or release.
    // The layer derives those from the change, so going from true to false gives an up message
    // after the move.
    InjectMouse(60, 60, false, false);
    // (60, 60) lies in both children and goes to the front one, as 60 - 50 = 10 in its own
    // coordinates.
    EXPECT_EQ(Pump(), (Log{"front move 10,10"}));
    InjectMouse(20, 20, true, false);
    EXPECT_EQ(Pump(), (Log{"back move 10,10", "back down 10,10"}));
    // With the capture set, messages go to this window even for points outside it: 170 - 10 = 160,
    // although it is just 100 wide.
    SetCapture(back);
    InjectMouse(170, 170, false, false);
    EXPECT_EQ(Pump(), (Log{"back move 160,160", "back up 160,160"}));
    ReleaseCapture();
    InjectMouse(171, 171, false, false);
    EXPECT_EQ(Pump(), (Log{"top move 171,171"}));  // past the disabled child to its parent
    // A disabled window, as the owner of a modal dialog is, takes no input for its children.
    EnableWindow(top, FALSE);
    InjectMouse(60, 60, true, false);
    InjectMouse(61, 61, false, false);
    // Both the press and the release are dropped, not kept until the window is enabled again.
    EXPECT_EQ(Pump(), Log{});
    EnableWindow(top, TRUE);
    InjectMouse(60, 60, true, false);
    EXPECT_EQ(Pump(), (Log{"front move 10,10", "front down 10,10"}));
    (void)front;
    (void)off;
}

TEST_F(User, KeysTypeCharactersAndAcceleratorsBecomeCommands) {
    HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    SetFocus(w);
    Pump();
    InjectKey('A', true, 'a');
    InjectKey('A', false, 0);
    // 65 is the code of A. The release leaves no entry because Recorder does not log WM_KEYUP.
    EXPECT_EQ(Pump(), (Log{"w keydown 65", "w char a"}));
    EXPECT_EQ(GetKeyState('A') & 0x8000, 0);

    // The program's accelerators: Ctrl+W is command 202, a plain W is typed.
    HACCEL table = LoadAccelerators(GetModuleHandle(nullptr), MAKEINTRESOURCE(100));
    ASSERT_NE(table, nullptr);
    // The message loop of Pump with the accelerators tried first. A message they accept must not
    // be translated or dispatched, or the shortcut would be typed as well.
    auto run = [&] {
        g_log.clear();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_PAINT) {
                ValidateRect(msg.hwnd, nullptr);
                continue;
            }
            if (!TranslateAccelerator(w, table, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
        return g_log;
    };
    InjectKey(VK_CONTROL, true, 0);
    InjectKey('W', true, 'w');
    InjectKey('W', false, 0);
    InjectKey(VK_CONTROL, false, 0);
    // 17 is the Ctrl key itself, which is delivered as usual. The W shows up as a command, with
    // neither a keydown 87 nor a character.
    EXPECT_EQ(run(), (Log{"w keydown 17", "w command 202"}));
    // The top bit means down and makes the 16-bit result negative, so zero or more means released.
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    InjectKey('W', true, 'w');
    InjectKey('W', false, 0);
    EXPECT_EQ(run(), (Log{"w keydown 87", "w char w"}));
    DestroyAcceleratorTable(table);
}

TEST_F(User, DestructionOrderAndQuitFromTheDestroyMessage) {
    HWND owner = Make("owner", WS_POPUP, 0, 0, 10, 10);
    Make("child", WS_CHILD, 0, 0, 5, 5, owner);
    // For a WS_POPUP window the parent argument names an owner, which ties its lifetime to that
    // window without making it a child.
    HWND popup = CreateWindow("Test:Window", "popup", WS_POPUP, 0, 0, 5, 5, owner, nullptr, nullptr, nullptr);
    g_log.clear();
    EXPECT_TRUE(DestroyWindow(owner));
    // Owned windows go before their owner, and a parent hears of its destruction before its
    // children do, so it can still reach them from its destroy message.
    EXPECT_EQ(g_log, (Log{"popup destroy", "owner destroy", "child destroy"}));
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_FALSE(DestroyWindow(owner));
    // The handles are dead by now, so the fixture has nothing left to destroy.
    windows.clear();
}

TEST_F(User, ClipboardKeepsOneTextBlock) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The clipboard is opened by one caller at a time; a second open fails until it is closed.
    EXPECT_FALSE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GHND, 6);
    std::memcpy(GlobalLock(block), "hello", 6);
    GlobalUnlock(block);
    // Hands the block over to the clipboard. The test must not free it from here on, and
    // EmptyClipboard below releases it.
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    OpenClipboard(nullptr);
    HGLOBAL got = GetClipboardData(CF_TEXT);
    // Locking the block the clipboard returns gives access to the text without taking ownership,
    // so it is unlocked but not freed.
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "hello");
    GlobalUnlock(got);
    EmptyClipboard();  // frees the block
    CloseClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(GlobalLock(block), nullptr);
}

TEST_F(User, InvalidationCollectsABoundingRectangle) {
    HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    Pump();
    RECT a{10, 10, 20, 20}, b{50, 60, 70, 80}, u;
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u.left, 10);
    // The update area is one rectangle around both: left 10 from the first, bottom 80 from the
    // second, including the space between them.
    EXPECT_EQ(u.bottom, 80);
    RECT outside{200, 200, 300, 300};
    // Empties the area first, so that the next check sees the outside rectangle alone.
    ValidateRect(w, nullptr);
    InvalidateRect(w, &outside, FALSE);  // clipped away
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

namespace {

// Leaves everything to DefWindowProc, which fills the background with the class brush and
// validates the window on a paint message.
LRESULT Plain(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(w, message, wParam, lParam);
}

// Copies the whole screen for one pixel, so a value reflects the moment of the call. The result is
// 0xRRGGBB, and the position must lie on the screen.
uint32_t ScreenAt(int x, int y) {
    ScreenSurface screen = GetScreenSurface();
    std::vector<uint32_t> rgb(static_cast<size_t>(screen.width) * screen.height);
    ReadScreenRgb(rgb.data());
    return rgb[static_cast<size_t>(y) * screen.width + x];
}

// Ends because the default paint handling validates each window; with a procedure that ignored
// WM_PAINT it would run forever.
void PaintAll() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

}  // namespace

// Windows paint their class backgrounds onto the screen in z-order, children inside their
// parents, and the area a window leaves is painted again by what lies under it.
TEST(WindowPainting, BackgroundsInZOrderAndRepaintWhenUncovered) {
    // The brushes use just 0 and 255 per channel, which survive 16 bits per pixel unchanged, so
    // the checks can compare exact colours.
    SetScreenMode(640, 480, 16);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255)),
           white = CreateSolidBrush(RGB(255, 255, 255));
    const struct { const char* name; HBRUSH brush; } classes[] = {
        {"Paint:Red", red}, {"Paint:Blue", blue}, {"Paint:White", white}};
    for (auto& c : classes) {
        WNDCLASS wc{};
        wc.lpfnWndProc = Plain;
        wc.hbrBackground = c.brush;
        wc.lpszClassName = c.name;
        RegisterClass(&wc);
    }
    // WS_CLIPCHILDREN keeps the red background off the white child's area.
    HWND back = CreateWindow("Paint:Red", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 200,
                             nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindow("Paint:White", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, back, nullptr,
                              nullptr, nullptr);
    HWND front = CreateWindow("Paint:Blue", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr,
                              nullptr, nullptr, nullptr);
    PaintAll();
    EXPECT_EQ(ScreenAt(50, 50), 0xFF0000u);
    EXPECT_EQ(ScreenAt(15, 15), 0xFFFFFFu);   // the child, not covered by its parent
    EXPECT_EQ(ScreenAt(150, 150), 0x0000FFu); // the front window over the back one
    EXPECT_EQ(ScreenAt(250, 250), 0x0000FFu);
    EXPECT_EQ(ScreenAt(350, 350), 0x000000u);

    // Moves the blue window from 100..300 to 300..400 in both directions. Of the area it leaves,
    // (150, 150) lies over the red window and (250, 250) over nothing.
    MoveWindow(front, 300, 300, 100, 100, TRUE);
    PaintAll();
    EXPECT_EQ(ScreenAt(150, 150), 0xFF0000u); // uncovered and painted again
    EXPECT_EQ(ScreenAt(250, 250), 0x000000u); // nothing under it: black
    EXPECT_EQ(ScreenAt(350, 350), 0x0000FFu);

    ShowWindow(child, SW_HIDE);
    PaintAll();
    EXPECT_EQ(ScreenAt(15, 15), 0xFF0000u);
    DestroyWindow(front);
    PaintAll();
    EXPECT_EQ(ScreenAt(350, 350), 0x000000u);
    DestroyWindow(back);
    // The classes refer to the brushes, so they are unregistered, after their windows are gone,
    // before the brushes are deleted.
    for (auto& c : classes) UnregisterClass(c.name, nullptr);
    DeleteObject(red);
    DeleteObject(blue);
    DeleteObject(white);
}

TEST(HeadlessDisplay, MessageBoxesAreAnsweredFromTheScriptAndRecorded) {
    // Set before StartDisplay, which picks the backend by it.
    setenv("KV3_BACKEND", "headless", 1);
    ASSERT_TRUE(StartDisplay());
    EXPECT_STREQ(CurrentDisplay()->name, "headless");
    HeadlessClearShown();
    // One answer for two boxes: the first takes IDNO, and the second, with the script used up,
    // gets IDOK.
    HeadlessAnswerMessageBoxes({IDNO});
    EXPECT_EQ(MessageBox(nullptr, "Save?", "Question", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Cannot find file: X", "Application Error", MB_OK | MB_TASKMODAL), IDOK);
    MessageBeep(MB_ICONEXCLAMATION);
    auto shown = HeadlessShownMessageBoxes();
    // An ASSERT, because the lines after it index the second record.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].caption, "Application Error");
    EXPECT_EQ(shown[1].text, "Cannot find file: X");
    EXPECT_EQ(HeadlessBeepCount(), 1);
    StopDisplay();
    unsetenv("KV3_BACKEND");
}

TEST(FileDialogs, HeadlessAnswersFollowTheDialogsRules) {
    testing_support::TempFolder dir;
    std::string existing = dir.Write("STATIONS/MY.KVS", "x");
    setenv("KV3_BACKEND", "headless", 1);
    StartDisplay();
    // A description and its pattern, each closed by a zero. The literal's own closing zero makes
    // the second one that ends the list.
    char filter[] = "Space Station State (*.KVS)\0*.KVS\0";
    char path[260] = "C:\\STATIONS\\NEW_STATION.KVS";
    OPENFILENAME dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrCustomFilter = filter;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrTitle = "Open Space Station file";
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // One answer per dialog in this order: a cancel, a file that does not exist, and one that
    // does.
    HeadlessFileDialogAnswers({std::nullopt, dir / "STATIONS/NONE.KVS", existing});
    EXPECT_FALSE(GetOpenFileName(&dialog));  // cancelled
    EXPECT_FALSE(GetOpenFileName(&dialog));  // the file must exist
    ASSERT_TRUE(GetOpenFileName(&dialog));
    // The chosen path is returned in Windows form in the caller's buffer, so it is converted back
    // before it is compared.
    EXPECT_EQ(LinuxPath(path), existing);
    // The two offsets are indexes into that buffer: where the file name starts, and where its
    // extension starts after the dot.
    EXPECT_STREQ(path + dialog.nFileOffset, "MY.KVS");
    EXPECT_STREQ(path + dialog.nFileExtension, "KVS");
    auto shown = HeadlessShownFileDialogs();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.back().title, "Open Space Station file");
    EXPECT_EQ(shown.back().description, "Space Station State (*.KVS)");
    EXPECT_EQ(shown.back().pattern, "*.KVS");

    // Saving drops the demand that the file exists but keeps the one for the folder.
    dialog.Flags = OFN_PATHMUSTEXIST;
    // Room for seven characters and the closing zero, too few for the full path of the answer.
    char small[8] = "";
    dialog.lpstrFile = small;
    dialog.nMaxFile = sizeof small;
    HeadlessFileDialogAnswers({dir / "STATIONS/NEW.KVS"});
    EXPECT_FALSE(GetSaveFileName(&dialog));  // does not fit the caller's buffer
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    HeadlessFileDialogAnswers({dir / "NO_FOLDER/NEW.KVS", dir / "STATIONS/NEW.KVS"});
    EXPECT_FALSE(GetSaveFileName(&dialog));  // the folder must exist
    EXPECT_TRUE(GetSaveFileName(&dialog));   // a new file is fine for saving
    StopDisplay();
    unsetenv("KV3_BACKEND");
}

namespace {

// A 32 x 32 icon: a red frame around a white diagonal; elsewhere transparent, with colour
// bits that must not show through.
std::vector<uint32_t> FramedIconPixels() {
    // Alpha 0 over yellow: if the mask were ignored, the yellow would show in the checks.
    std::vector<uint32_t> argb(32 * 32, 0x00FFFF00u);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            // The frame is tested first, so the corners, which also lie on the diagonal, are red.
            if (r == 0 || r == 31 || c == 0 || c == 31) argb[r * 32 + c] = 0xFFFF0000u;
            else if (r == c) argb[r * 32 + c] = 0xFFFFFFFFu;
        }
    return argb;
}

// The pixels, image and table are static because the registered table is referred to by address
// and has to outlive the call. The flag keeps a second call from registering it again.
HICON FramedIcon() {
    static std::vector<uint32_t> pixels = FramedIconPixels();
    static const ImageTemplate image{32, 32, 0, 0, pixels.data()};
    static const ResourceEntry entries[] = {{RT_ICON, 1, &image, 1}};
    static const ResourceTable table = {"ICONTEST", false, entries, 1};
    static bool registered = false;
    if (!registered) RegisterResourceTable(&table), registered = true;
    return LoadIcon(GetModuleHandle("ICONTEST"), MAKEINTRESOURCE(1));
}

}  // namespace

TEST(IconDrawing, TheImageThroughItsMaskAtItsTopLeft) {
    BITMAPINFO info{};
    info.bmiHeader = {40, 40, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    SelectObject(dc, bitmap);
    auto* pixels = static_cast<uint32_t*>(bits);
    // A dark blue ground, so that a transparent pixel left alone differs from one painted black.
    for (int i = 0; i < 40 * 40; ++i) pixels[i] = 0x000080u;
    HICON icon = FramedIcon();
    ASSERT_NE(icon, nullptr);

    EXPECT_FALSE(DrawIcon(nullptr, 0, 0, icon));
    EXPECT_FALSE(DrawIcon(dc, 0, 0, nullptr));
    EXPECT_TRUE(DrawIcon(dc, 5, 3, icon));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // Back from bitmap to icon coordinates: (5, 3) is the icon's (0, 0) and (36, 34) its
            // (31, 31). Whatever falls outside 0..31 keeps the ground colour.
            int c = x - 5, r = y - 3;
            uint32_t want = 0x000080u;
            if (c >= 0 && c < 32 && r >= 0 && r < 32) {
                if (r == 0 || r == 31 || c == 0 || c == 31) want = 0xFF0000u;
                else if (r == c) want = 0xFFFFFFu;
            }
            ASSERT_EQ(pixels[y * 40 + x] & 0xFFFFFFu, want) << x << "," << y;
        }
    // Partly off the bitmap: the rest is clipped away.
    for (int i = 0; i < 40 * 40; ++i) pixels[i] = 0;
    // Here the icon column is x + 20 and the row y - 30, so 12 columns and 10 rows land on the
    // bitmap.
    EXPECT_TRUE(DrawIcon(dc, -20, 30, icon));
    EXPECT_EQ(pixels[30 * 40 + 0] & 0xFFFFFFu, 0xFF0000u);   // the top edge
    EXPECT_EQ(pixels[30 * 40 + 11] & 0xFFFFFFu, 0xFF0000u);  // the right edge, column 31
    EXPECT_EQ(pixels[39 * 40 + 0] & 0xFFFFFFu, 0u);          // icon row 9, column 20: clear
    EXPECT_EQ(pixels[30 * 40 + 12] & 0xFFFFFFu, 0u);

    EXPECT_TRUE(DestroyIcon(icon));
    // The bitmap is still selected, so the context goes first and releases it for deletion.
    DeleteDC(dc);
    DeleteObject(bitmap);
}

namespace {

std::vector<std::string> g_modeless;
// Records the two messages the test follows. It returns 1 for the one it has handled and 0 to
// leave the rest to the dialog's default handling.
intptr_t ModelessProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) g_modeless.push_back("init");
    if (message == WM_COMMAND) {
        g_modeless.push_back("command " + std::to_string(LOWORD(wParam)));
        DestroyWindow(dialog);  // the box goes from inside its own procedure, as a cancel button does
        return 1;
    }
    return 0;
}

// The media-disc prompt of the program's resources (dialog 100), opened without a modal loop.
TEST(ModelessDialog, MessagesThroughTheCallersLoopUntilItDestroysItself) {
    g_modeless.clear();
    HWND dialog = CreateDialogParam(GetModuleHandle("KV3"), MAKEINTRESOURCE(100), nullptr, ModelessProc, 0);
    ASSERT_NE(dialog, nullptr);
    // The init message is sent during creation, before any loop runs.
    EXPECT_EQ(g_modeless, std::vector<std::string>{"init"});
    EXPECT_TRUE(IsWindowVisible(dialog));
    // An unknown template gives null, and the procedure is not called: the log checked below has a
    // single init.
    EXPECT_EQ(CreateDialogParam(GetModuleHandle("KV3"), MAKEINTRESOURCE(999), nullptr, ModelessProc, 0), nullptr);

    MSG other{};
    other.hwnd = nullptr;
    other.message = WM_KEYDOWN;
    // The message belongs to no window of the dialog, so it is refused and left for the caller to
    // dispatch.
    EXPECT_FALSE(IsDialogMessage(dialog, &other));
    // Enter in its edit field presses its default button, OK (1).
    MSG enter{};
    // The key is addressed to the edit field, not to the dialog; IsDialogMessage has to recognise
    // it as one of the dialog's controls.
    enter.hwnd = GetDlgItem(dialog, 102);
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    // Still reports the message as handled although the dialog is destroyed during the call, so
    // the caller must not dispatch it afterwards.
    EXPECT_TRUE(IsDialogMessage(dialog, &enter));
    EXPECT_EQ(g_modeless, (std::vector<std::string>{"init", "command 1"}));
    EXPECT_FALSE(IsWindow(dialog));
    // With the dialog gone, the same message is no longer taken.
    EXPECT_FALSE(IsDialogMessage(dialog, &enter));
}

}  // namespace

namespace {

TEST(SystemMenu, AGreyedCloseEntryClosesNothing) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Test:Plain";
    RegisterClass(&wc);
    HWND window = CreateWindow("Test:Plain", "box", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
    HWND plain = CreateWindow("Test:Plain", "plain", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetSystemMenu(plain, FALSE), nullptr);  // no system menu without WS_SYSMENU
    // FALSE asks for the window's own menu instead of a reset to the default. Repeated calls give
    // the same handle, so a change made through it lasts.
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSystemMenu(window, FALSE), menu);
    // Returns the previous state: 0, as the entry was enabled. The call that enables it again
    // returns MF_GRAYED for the same reason.
    EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_GRAYED), 0u);
    EXPECT_EQ(GetMenuState(menu, SC_CLOSE, 0) & MF_GRAYED, MF_GRAYED);
    // The default procedure looks at the entry's state, so a close command sent directly is
    // ignored while the entry is greyed.
    SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, 0), MF_GRAYED);
    // Enabled again, the same command closes the window, and default handling of the close
    // destroys it. That leaves just the plain window to remove before the class.
    SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(window));
    DestroyWindow(plain);
    UnregisterClass("Test:Plain", nullptr);
}

}  // namespace
