/*
 * Runs the program from start-up to exit: it checks the system, creates the windows, pumps
 * messages and puts screens on show. RunApplication calls Init, Open and Run in that order, then
 * Close and Term even when Init or Open fails. Run dispatches messages and calls Idle when the
 * queue is empty, which delivers the pointer and polls media and panes. SwitchScreen replaces the
 * screen in the main frame, while the modal and popup calls build theirs in windows of their own.
 * The screen calls share argumentBlock, which goes to the factory and is freed afterwards.
 */
#include "framework/application.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/media.h"
#include "framework/movie_media.h"
#include "framework/pane_group.h"
#include "framework/quicktime.h"
#include "framework/registry.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/wave_sound.h"
#include "platform/shell/file_dialogs.h"
#include "platform/shell/shell.h"
#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"

namespace framework {

using namespace win32;

Application* theApplication = nullptr;
HINSTANCE instanceHandle = nullptr;
HINSTANCE previousInstanceHandle = nullptr;
// While this is true, Idle returns at once: no pointer delivery, no hints and no polling.
bool inactive = false;
HCURSOR cursorTable[10];
HCURSOR arrowCursor = nullptr;
// Sevenths of 65535, rounded: step 4 is 4 * 65535 / 7 = 37448.57, stored as 37449. NextVolumeStep
// relies on the ascending order.
const uint16_t kVolumeSteps[8] = {0, 9362, 18724, 28086, 37449, 46811, 56173, 65535};

namespace {

// Null until a hook is set, so the volume command tests it; InitQuickTime installs SetMovieVolume
// here.
void (*g_controllersVolume)(uint16_t volume) = nullptr;

void QuitHook() {
    // Posted, not sent: the close request waits in the queue and is handled by the message loop,
    // as if chosen from the system menu. Before the desktop window exists, nothing happens.
    if (desktopWindow) PostMessage(desktopWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// The volume step after (up) or before (down) the current one, or -1.
int NextVolumeStep(uint16_t current, bool up) {
    // The comparison is strict, so a volume that sits on a step moves to its neighbour. From
    // 20000, up gives index 3 (28086) and down gives index 2 (18724); from 65535, up gives -1.
    if (up) {
        for (int i = 0; i < 8; ++i)
            if (kVolumeSteps[i] > current) return i;
    } else {
        for (int i = 7; i >= 0; --i)
            if (kVolumeSteps[i] < current) return i;
    }
    return -1;
}

// Covers a window with a "Zanor:Hide Window" so that a change underneath is not seen.
HWND Cover(HWND owner, const RECT& area) {
    // The caller owns the cover and must destroy it once the change underneath is complete.
    return CreateWindow(kHideClass, "", WS_POPUP | WS_VISIBLE, area.left, area.top, area.right - area.left,
                        area.bottom - area.top, owner, nullptr, instanceHandle, nullptr);
}

// A screen that has no factory, or that its factory or its own panes could not make: the
// program says so and ends.
void ReportFailedScreen(int32_t id) {
    // Sixteen bytes hold the longest 32-bit number, -2147483648, which takes 11 characters and the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", id);
    ShowErrorArg(1013, text);
    QuitApplication();
}

// Puts a screen that a factory made into the window inside a modal or popup frame: the frame's
// client area takes the screen's size, at (x, y) of the anchor or centred, and the screen is
// built and installed in the order of the screen switch.
void InstallScreen(ResourcePaneGroup* screen, Window* window, HWND frame, int32_t screenId,
                   CommandTarget* listener, HWND anchor, int32_t x, int32_t y) {
    screen->id = screenId;
    screen->SetWindow(window);
    screen->listener = listener;
    // The size is read before SetRect, because it determines the frame, the window and the
    // rectangle alike.
    int32_t width = screen->Width(), height = screen->Height();
    SetWindowClientRect(frame, 0, 0, width, height);
    // An x of -1 asks for centring even when there is an anchor; y is not tested.
    if (anchor && x != -1) MoveWindowTo(frame, anchor, x, y);
    else CentreOnScreen(frame);
    screen->SetRect(0, 0, width, height);
    MoveWindow(window->hwnd, 0, 0, width, height, FALSE);
    window->SetPalette(&mainColorTable);
    // The window has its final size and palette by now, which the back buffer is made after.
    window->CreateBackBuffer();
    ShowWaitCursor();
    screen->CreatePanes();
    screen->CreateResources();
    screen->LoadResources();
    screen->PrepareShow();
    screen->Layout();
    screen->SetVisible(true, 0);
    screen->SetEnabled(true, 0);
    // The screen becomes the root pane only once it is built, laid out and enabled. From then on
    // the window owns it, and deleting the window deletes the screen too.
    window->SetRootPane(screen);
}

}  // namespace

void SetControllersVolumeHook(void (*hook)(uint16_t volume)) { g_controllersVolume = hook; }

void SetCursorById(int32_t id) {
    // Ids outside 0 to 9 would index past the table, so they select the arrow.
    SetCursor(id >= 0 && id <= 9 ? cursorTable[id] : arrowCursor);
}

bool GetDisplayFormat(int32_t& planes, int32_t& bitsPerPixel) {
    planes = bitsPerPixel = 0;
    // An information context is enough to query the device and cannot be drawn on. If it is
    // refused, both results stay 0, which CheckDisplay rejects without looking at the return
    // value.
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (!ic) return false;
    planes = GetDeviceCaps(ic, PLANES);
    // The depth counts all planes: four planes of one bit each give 4.
    bitsPerPixel = GetDeviceCaps(ic, BITSPIXEL) * planes;
    DeleteDC(ic);
    return true;
}

bool IsDisplayDepth(int32_t bits) {
    int32_t planes, depth;
    // The plane test matters because the depth is a total: four planes of two bits would also give
    // 8.
    return GetDisplayFormat(planes, depth) && planes == 1 && depth == bits;
}

void GetScreenSize(int32_t& width, int32_t& height) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
}

Application::Application() {
    theApplication = this;
    // QuitHook reads the global desktopWindow at the time of the call, so it can be installed
    // before there is a window.
    SetQuitHook(QuitHook);
}

Application::~Application() {
    // The qualified names run this class's own versions: a derived part is already destroyed here,
    // so its overrides can no longer be reached.
    Application::Close();
    Application::Term();
    if (theApplication == this) theApplication = nullptr;
}

void Application::Notify(int32_t, Pane*) {}
void Application::ScreenShown(Pane*) {}

// ---- Start-up ------------------------------------------------------------------------------

bool Application::Init(const StartArgs& args) {
    // Both handles are stored before the chain starts, since class registration and resource
    // loading read them.
    instanceHandle = args.instance;
    previousInstanceHandle = args.previousInstance;
    // The chain stops at the first stage that returns false, and later stages do not run. A stage
    // may therefore rely on those to its left, as the class registration and the resources may on
    // the display check.
    return CheckWindowsVersion() && CheckDisplay() && InitQuickTime() && InitExtra() && RegisterClasses() &&
           LoadResources() && InitSettings() && InitSound() && InitFinal();
}

void Application::Term() {
    // Term also runs after a start-up that stopped halfway, and again from the destructor. The
    // class and QuickTime steps test their own flags, so they undo only what was done and only
    // once.
    UnregisterClasses();
    FreeResources();
    TermSound();
    TermQuickTime();
    TermExtra();
    TermFinal();
}

bool Application::CheckWindowsVersion() {
    DWORD version = GetVersion();
    // GetVersion sets the top bit on systems outside the NT line and keeps the major version in
    // the low byte. Major version 3 is refused only with that bit set; an NT system of the same
    // number passes.
    bool notNt = (version & 0x80000000u) != 0;
    if (notNt && (version & 0xFF) < 4) {
        ShowError(1019);
        return false;
    }
    return true;
}

bool Application::CheckDisplay() {
    int32_t planes = 0, bits = 0;
    GetDisplayFormat(planes, bits);
    // The depth is recorded even when the display is then refused.
    depth = bits;
    if (planes != 1 || bits < 8) {
        ShowError(1008);
        return false;
    }
    return true;
}

bool Application::InitQuickTime() {
    if (quickTimeOpen) return true;
    int32_t status = QuickTimeInitialize();
    if (status != 0) {
        // Statuses 1 to 4 map to messages 3000 to 3003, so status 2 shows 3001; any other failure
        // shows 3004.
        ShowError(status >= 1 && status <= 4 ? 2999 + status : 3004);
        return false;
    }
    if (!QuickTimeEnterMovies()) {
        // The first of the two opening steps has succeeded, so it is undone here. The flag is
        // still false, and TermQuickTime would not do it.
        QuickTimeTerminate();
        ShowError(3005);
        return false;
    }
    quickTimeOpen = true;
    SetControllersVolumeHook(SetMovieVolume);
    return true;
}

void Application::TermQuickTime() {
    if (!quickTimeOpen) return;
    QuickTimeExitMovies();
    QuickTimeTerminate();
    quickTimeOpen = false;
}

bool Application::InitExtra() { return true; }
void Application::TermExtra() {}

bool Application::RegisterClasses() {
    // With a previous instance the classes are taken as present. The flag stays false, so
    // UnregisterClasses leaves them alone.
    if (previousInstanceHandle) return true;
    classesRegistered_ = RegisterWindowClasses(instanceHandle);
    return classesRegistered_;
}

void Application::UnregisterClasses() {
    if (!classesRegistered_) return;
    UnregisterWindowClasses(instanceHandle);
    classesRegistered_ = false;
}

bool Application::LoadResources() {
    if (!LoadCursors() || !SetupPalettes() || !LoadStrings()) return false;
    accelerators = LoadAccelerators(instanceHandle, MAKEINTRESOURCE(100));
    // The menu is not tried once the accelerators have failed; either failure leads to the same
    // message.
    menu = accelerators ? LoadMenu(instanceHandle, MAKEINTRESOURCE(100)) : nullptr;
    if (!accelerators || !menu) {
        ShowError(1004);
        return false;
    }
    return true;
}

void Application::FreeResources() {}

bool Application::LoadCursors() {
    arrowCursor = LoadCursor(nullptr, IDC_ARROW);
    cursorTable[0] = LoadCursor(nullptr, IDC_WAIT);
    return arrowCursor && cursorTable[0];
}

bool Application::SetupPalettes() { return framework::SetupPalettes(instanceHandle); }
bool Application::LoadStrings() { return framework::LoadStrings(); }
bool Application::InitSettings() { return ReadSettings(); }
bool Application::ReadSettings() { return framework::ReadSettings(startScreenId); }

bool Application::InitSound() {
    // A machine without a wave device still starts: the result is only recorded, and InitSound
    // returns true either way.
    waveOutputPresent = waveOutGetNumDevs() > 0;
    SelectWaveDevice();
    SetClickSoundMaker(MakeWaveSound);
    return true;
}

void Application::TermSound() {
    if (waveOutputPresent) waveOutputPresent = false;
}

bool Application::InitFinal() { return true; }
void Application::TermFinal() {}

bool Application::Open() { return CreateDesktopWindow() && CreateFrameWindow(); }

void Application::Close() { DeleteClickSound(); }

bool Application::CreateDesktopWindow() {
    if (!StartDisplay()) {
        ShowError(1002);
        return false;
    }
    // The window starts with no size and without WS_VISIBLE; SetFullScreen is one place that gives
    // it real bounds.
    HWND hwnd = CreateWindow(kDesktopClass, "", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 0, 0, 0, 0, nullptr,
                             nullptr, instanceHandle, nullptr);
    if (!hwnd) {
        ShowError(1002);
        return false;
    }
    // The object's address goes into the window's extra bytes at offset 0. Messages sent during
    // CreateWindow arrive before this, so their handler cannot find it there yet.
    SetWindowLong(hwnd, 0, reinterpret_cast<LONG_PTR>(this));
    desktopWindow = hwnd;
    return true;
}

bool Application::CreateFrameWindow() {
    auto* window = new Window;
    // The frame is a child of the desktop window, which is why Open creates that window first.
    if (!window->Create(kFrameClass, "Main", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, kFrameWidth, kFrameHeight,
                        desktopWindow, 1, instanceHandle, nullptr)) {
        delete window;
        ShowError(1003);
        return false;
    }
    window->SetPalette(&mainColorTable);
    if (!window->CreateBackBuffer()) {
        delete window;
        ShowError(1005);
        return false;
    }
    // Registration waits until the window and its back buffer exist, so the failure paths above
    // can simply delete the object.
    RegisterWindow(window);
    window->id = -1;
    frameWindow = window;
    return true;
}

// ---- The loop ------------------------------------------------------------------------------

int32_t Application::Run() {
    MSG msg;
    for (;;) {
        // PeekMessage returns at once on an empty queue, which gives Idle its turn. Idle runs
        // again and again while no messages arrive, and a steady flow of messages holds it back.
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return static_cast<int32_t>(msg.wParam);
            if (!TranslateAccelerator(desktopWindow, accelerators, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        } else {
            Idle();
        }
    }
}

int32_t Application::RunModal(const bool& doneFlag) {
    MSG msg;
    // The flag is a reference and is read anew each round, so a handler or a poll called from this
    // loop can end it. The return value is 0 however the loop ends; a result has to be kept
    // elsewhere.
    while (!doneFlag) {
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop must end too
                return 0;
            }
            if (!TranslateAccelerator(desktopWindow, accelerators, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        } else {
            Idle();
        }
    }
    return 0;
}

bool Application::Idle() {
    if (inactive) return false;
    // During tracking the pointer is delivered on every idle pass, moved or not, and media and
    // panes are not polled.
    if (tracking) {
        DeliverPointer();
        return false;
    }
    UpdateHoverHint();
    if (mouseMoved) {
        // Cleared before delivery, so a movement noted while the pointer is being delivered is
        // kept for the next pass.
        mouseMoved = false;
        DeliverPointer();
    }
    // The pass ends at the first Poll that returns true, and the remaining entries wait for a
    // later pass. Media come before panes, and null entries in either list are skipped.
    for (TimedMedia* media : playingMedia)
        if (media && media->Poll()) return true;
    for (Pane* pane : activePanes)
        if (pane && pane->Poll()) return true;
    return false;
}

// ---- Commands ------------------------------------------------------------------------------

void Application::Command(int32_t cmd, int32_t arg) {
    switch (cmd) {
        case kShowError: ShowError(arg); break;
        case kQuit:
        case kQuitFromMenu: QuitApplication(); break;
        case kVolumeUp:
        case kVolumeDown: {
            int step = NextVolumeStep(GetWaveVolume(), cmd == kVolumeUp);
            // Already at the loudest or quietest step: no volume is set and no click is heard.
            if (step < 0) break;
            SetWaveVolume(kVolumeSteps[step]);
            if (g_controllersVolume) g_controllersVolume(kVolumeSteps[step]);
            // The click lets the user hear the new volume, and is left out while the device is
            // busy with another sound.
            if (!IsWaveDeviceBusy()) PlayClickSound();
            break;
        }
        case kOpenStartPage:
            if (!startPage[0]) ShowError(1021);
            else LaunchBrowser(startPage);
            break;
        // A title cannot travel in a 32-bit argument on this platform; the menu sends 0, which
        // means the product name.
        case kPrint: PrintScreen(productName); break;
        case kMinimise: Minimise(); break;
        case kToggleFullScreen: SetFullScreen(!fullScreen); break;
        case kToggleMenuBar: ShowMenuBar(!menuBarShown); break;
        default: break;
    }
}

void Application::SetMainTitle(const char* text) {
    if (desktopWindow) SetWindowText(desktopWindow, text);
}

void Application::SetFullScreen(bool flag) {
    if (!desktopWindow) return;
    int32_t sw, sh;
    GetScreenSize(sw, sh);
    RECT screenRect{0, 0, sw, sh};
    // The cover hides the intermediate states: new style, new bounds and the moved frame each show
    // separately otherwise.
    HWND cover = Cover(desktopWindow, screenRect);
    int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    DWORD style = static_cast<DWORD>(GetWindowLong(desktopWindow, GWL_STYLE));
    RECT r;
    if (flag) {
        // The window exceeds the screen by its border on each side, so the border falls outside.
        // On an 800 by 600 screen with a border of 1, it runs from (-1, -1) to (801, 601).
        r = {-bx, -by, sw + bx, sh + by};
        style &= ~(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
        style |= WS_BORDER;
    } else {
        int left = (sw - kFrameWidth) / 2, top = (sh - kFrameHeight) / 2;
        r = {left, top, left + kFrameWidth, top + kFrameHeight};
        // The frame grows only as far as the screen allows.
        if (r.left - bx >= 0) r.left -= bx;
        if (r.right + bx <= sw) r.right += bx;
        if (r.bottom + by <= sh) r.bottom += by;
        int caption = GetSystemMetrics(SM_CYCAPTION);
        // The title bar is added above the frame only if it fits; otherwise the top edge stays
        // where it was.
        if (r.top - caption >= 0) r.top -= caption;
        style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    }
    // The calls below send messages while they run. A handler that reads the flag meanwhile finds
    // false in both directions; the new value is stored once the window has its bounds.
    fullScreen = false;
    SetWindowLong(desktopWindow, GWL_STYLE, style);
    // SWP_FRAMECHANGED makes the system recompute the frame; without it the changed style bits may
    // not take effect.
    SetWindowPos(desktopWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED);
    fullScreen = flag;
    if (frameWindow && frameWindow->hwnd) {
        // The frame is centred in screen coordinates and then converted to the parent's client
        // coordinates, which MoveWindow expects for a child. This must follow SetWindowPos, as the
        // conversion depends on where the parent now lies.
        POINT at{(sw - kFrameWidth) / 2, (sh - kFrameHeight) / 2};
        ScreenToClient(desktopWindow, &at);
        MoveWindow(frameWindow->hwnd, at.x, at.y, kFrameWidth, kFrameHeight, TRUE);
    }
    DestroyWindow(cover);
}

void Application::ShowMenuBar(bool flag) {
    if (!desktopWindow) return;
    RECT area;
    GetWindowRect(desktopWindow, &area);
    HWND cover = Cover(desktopWindow, area);
    // Taken before SetMenu, while the frame still stands at its old place on the screen.
    POINT origin = frameWindow ? frameWindow->GetScreenOrigin() : POINT{0, 0};
    SetMenu(desktopWindow, flag ? menu : nullptr);
    if (frameWindow && frameWindow->hwnd) {
        // The menu's height would shift the frame; put it back where it was on the screen.
        ScreenToClient(desktopWindow, &origin);
        MoveWindow(frameWindow->hwnd, origin.x, origin.y, kFrameWidth, kFrameHeight, TRUE);
    }
    DestroyWindow(cover);
    menuBarShown = flag;
}

void Application::Minimise() {
    if (desktopWindow) ShowWindow(desktopWindow, SW_MINIMIZE);
}

bool Application::PrintScreen(const char* title) {
    if (!frameWindow || !frameWindow->backBuffer) return false;
    // Pending changes are drawn first, because the printout is taken from the back buffer and not
    // from the screen.
    frameWindow->RedrawDirty();
    if (!frameWindow->backBuffer->BeginDraw()) return false;
    char text[256];
    std::snprintf(text, sizeof text, "%s", title && *title ? title : "PrintScreen");
    // Code is loaded only from the program's own folder, never from the media disc.
    std::string library = std::string(programFolder) + "PAGOUT32.DLL";
    HMODULE module = LoadLibrary(library.c_str());
    bool printed = false;
    if (module) {
        using Print = int16_t (*)(HMODULE, HWND, HDC, HBITMAP, const char*, const char*);
        // The function is looked up by ordinal 3, not by name. A missing library or entry leaves
        // printed false, and control still reaches EndDraw, which must match BeginDraw.
        if (auto print = reinterpret_cast<Print>(GetProcAddress(module, MAKEINTRESOURCE(3))))
            printed = print(module, frameWindow->hwnd, frameWindow->backBuffer->dc, frameWindow->backBuffer->bitmap,
                            text, text) != 0;
        FreeLibrary(module);
    }
    frameWindow->backBuffer->EndDraw();
    return printed;
}

bool Application::LaunchBrowser(const char* mediaPath) {
    char document[kPathSize];
    if (!CallMediaPathResolver(mediaPath, document)) {
        ShowErrorArg(1022, mediaPath);
        return false;
    }
    // Launch reads browserPath when it is called, so the call at the end uses the program just
    // chosen in the dialog.
    auto launch = [&] {
        if (RunProgram(browserPath, document)) return true;
        ShowErrorArg(1023, browserPath);
        return false;
    };
    // The configured browser comes first, but only while its file exists; a stale path falls
    // through to the file association.
    if (browserPath[0] && GetFileAttributes(browserPath) != INVALID_FILE_ATTRIBUTES) return launch();
    char program[260];
    // FindExecutable reports success with a value above 32. Only that answer is used; the program
    // name it fills in is not.
    if (FindExecutable(document, nullptr, program) > 32) {
        if (OpenWithAssociation(mediaPath)) return true;
        ShowErrorArg(1024, mediaPath);
        return false;
    }
    // The filter list must end in two null characters: one is written out and the literal's own
    // terminator is the second.
    char filter[] = "Executables\0*.EXE\0";
    // An empty first character tells the dialog to start without a file name.
    char chosen[256] = "";
    char windowsFolder[256];
    GetWindowsDirectory(windowsFolder, sizeof windowsFolder);
    OPENFILENAME dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = desktopWindow;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = sizeof chosen;
    dialog.lpstrInitialDir = windowsFolder;
    dialog.lpstrTitle = "Point your Internet Browser";
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // Cancelling is the user's decision, so it returns false without a message.
    if (!GetOpenFileName(&dialog)) return false;
    SetBrowserPath(chosen);
    char ini[kPathSize];
    // The choice is saved only to an ini file that already exists; otherwise it lasts for this
    // run.
    if (GetIniFilePath(ini) && GetFileAttributes(ini) != INVALID_FILE_ATTRIBUTES) {
        std::string section = std::string(productName) + " " + versionText;
        WritePrivateProfileString(section.c_str(), "INetBrowser", browserPath, ini);
    }
    return launch();
}

// ---- Screens -------------------------------------------------------------------------------

void Application::ScreenLeaving(Pane*) {}

bool Application::SwitchScreen() {
    if (!frameWindow) return true;
    if (frameWindow->rootPane) {
        // Called while the old screen is still whole; the next line deletes it. The old screen is
        // gone before the factory makes the new one.
        ScreenLeaving(frameWindow->rootPane);
        frameWindow->DeleteRootPane();
    }
    Pane* screen = CreateFromFactory(requestedScreenId, argumentBlock);
    auto* group = dynamic_cast<ResourcePaneGroup*>(screen);
    // A pane of another type cannot be built in the steps below, so it is deleted and treated like
    // a screen without a factory.
    if (screen && !group) {
        delete screen;
        screen = nullptr;
    }
    if (group) {
        group->id = requestedScreenId;
        group->SetWindow(frameWindow);
        group->listener = this;
        group->SetRect(0, 0, kFrameWidth, kFrameHeight);
        ShowWaitCursor();
        // If CreatePanes fails, no resources are created or loaded. The remaining steps still run,
        // and the failure is reported at the end.
        bool made = group->CreatePanes() && group->CreateResources();
        if (made) group->LoadResources();  // each resource reports its own failure
        ScreenShown(group);
        group->PrepareShow();
        group->Layout();
        group->SetVisible(true, 0);
        group->SetEnabled(true, 0);
        frameWindow->SetRootPane(group);
        currentScreenId = requestedScreenId;
        group->Activate();
        // Input queued while the screen was loading was meant for the old one and must not reach
        // the new one.
        DiscardPendingInput();
        frameWindow->AttachToParent();
        // A screen that could not build itself is a reported failure, not a half-made screen.
        if (!made) ReportFailedScreen(requestedScreenId);
    } else {
        ReportFailedScreen(requestedScreenId);
    }
    // The block stays valid through the whole build and Activate; a screen must not keep using it
    // after this. Clearing the pointer stops the next screen from receiving it.
    if (argumentBlock) {
        FreeHandle(argumentBlock);
        argumentBlock = nullptr;
    }
    return true;
}

int32_t Application::RunScreenModal(int32_t screenId, CommandTarget* screenListener, HWND anchor, int32_t x,
                                    int32_t y) {
    // The run owns the pending argument block on every path, those that show nothing too.
    auto dropArgument = [this] {
        if (argumentBlock) FreeHandle(argumentBlock);
        argumentBlock = nullptr;
    };
    if (quitting) {
        dropArgument();
        return -1;
    }
    // A dialog opened from another dialog is owned by that one, so nested runs disable and restore
    // their owners one by one.
    HWND owner = currentModalDialog ? currentModalDialog : desktopWindow;
    HWND frame = CreateDialogFrame(owner);
    if (!frame) {
        dropArgument();
        return 0;
    }
    auto* window = new Window;
    if (!window->Create(kFrameClass, "Screen", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, frame, 1, instanceHandle,
                        nullptr)) {
        delete window;
        DestroyWindow(frame);
        dropArgument();
        return 0;
    }
    Pane* pane = CreateFromFactory(screenId, argumentBlock);
    auto* screen = dynamic_cast<ResourcePaneGroup*>(pane);
    // The results tell the cases apart only in part: -1 means the program is quitting, 0 that
    // nothing could be shown, and a finished run returns the screen's own result, which may be 0
    // as well.
    if (!screen) {
        delete pane;
        delete window;
        DestroyWindow(frame);
        dropArgument();
        return 0;
    }
    InstallScreen(screen, window, frame, screenId, screenListener, anchor, x, y);
    ShowWindow(frame, SW_SHOW);
    EnableWindow(owner, FALSE);
    window->Show(true);
    screen->Activate();
    DiscardPendingInput();
    window->AttachToParent();
    currentModalDialog = frame;
    int32_t result = screen->RunModal();
    // Restores the state before this run: null for the outermost dialog, the enclosing frame for a
    // nested one.
    currentModalDialog = owner == desktopWindow ? nullptr : owner;
    // The owner is enabled before the frame is destroyed; a disabled owner could not take the
    // activation, and the system might bring another program forward.
    EnableWindow(owner, TRUE);
    delete window;
    DestroyWindow(frame);
    dropArgument();
    return result;
}

Window* Application::OpenPopupScreen(int32_t windowId, int32_t screenId, CommandTarget* screenListener, HWND anchor,
                                     int32_t x, int32_t y, DWORD style) {
    // Unlike RunScreenModal, this disables no owner and runs no loop: it returns as soon as the
    // screen is shown, with null if it could not be made.
    HWND frame = CreatePopupFrame(desktopWindow, style);
    if (!frame) return nullptr;
    auto* window = new Window;
    window->id = windowId;
    RegisterWindow(window);
    if (!window->Create(kFrameClass, "Screen", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, frame, 1, instanceHandle,
                        nullptr)) {
        delete window;
        DestroyWindow(frame);
        return nullptr;
    }
    // The factory has read the arguments by the next lines, so they are freed before the pane is
    // checked and both outcomes are covered.
    Pane* pane = CreateFromFactory(screenId, argumentBlock);
    auto* screen = dynamic_cast<ResourcePaneGroup*>(pane);
    if (argumentBlock) FreeHandle(argumentBlock);
    argumentBlock = nullptr;
    if (!screen) {
        delete pane;
        delete window;
        DestroyWindow(frame);
        return nullptr;
    }
    InstallScreen(screen, window, frame, screenId, screenListener, anchor, x, y);
    ShowWindow(frame, SW_SHOW);
    window->Show(true);
    screen->Activate();
    DiscardPendingInput();
    window->AttachToParent();
    return window;
}

int32_t Application::RunPaneModal(Window* owner, CommandTarget* paneListener, Pane* pane, int32_t x, int32_t y) {
    if (quitting || !owner || !owner->hwnd) return -1;
    HWND parentWindow = GetParent(owner->hwnd);
    auto* window = new Window;
    if (!window->Create(kFrameClass, "Modal View", WS_CHILD, 0, 0, 0, 0, parentWindow, 2, instanceHandle,
                        nullptr)) {
        delete window;
        delete pane;
        return -1;
    }
    pane->SetWindow(window);
    pane->listener = paneListener;
    // The pane determines the size; SetRect then moves it to the corner of its new window, which
    // takes over the position.
    int32_t width = pane->Width(), height = pane->Height();
    pane->SetRect(0, 0, width, height);
    // The position is given in the owner's client area, but the new window is a sibling of the
    // owner. It is converted to the screen and from there to the common parent.
    POINT at = owner->ClientToScreen({x, y});
    if (parentWindow) ScreenToClient(parentWindow, &at);
    MoveWindow(window->hwnd, at.x, at.y, width, height, FALSE);
    window->CreateBackBuffer();
    ShowWaitCursor();
    pane->SetVisible(true, 0);
    pane->SetEnabled(true, 0);
    pane->PrepareShow();
    pane->Layout();
    window->SetRootPane(pane);
    window->Show(true);
    pane->Activate();
    DiscardPendingInput();
    window->SetFocusPane(pane);
    window->AttachToParent();
    BeginCapture(window);
    // Set before RunModal starts, so the pane is marked as modal for the whole run.
    pane->modal = true;
    int32_t result = pane->RunModal();
    EndCapture();
    // The owner is attached again before the modal window is deleted.
    owner->AttachToParent();
    delete window;  // and the pane with it
    return result;
}

int RunApplication(Application& application, const StartArgs& args) {
    // The one thing the system always has and this platform may lack: without a display the
    // program ends before it starts, with the line the display layer printed.
    if (!StartDisplay()) return 1;
    int exitCode = 0;
    // Run is reached only if both steps succeed. A failed start-up returns 0, the value that
    // exitCode starts with; 1 stands for a missing display.
    if (application.Init(args) && application.Open()) exitCode = application.Run();
    application.Close();
    application.Term();
    return exitCode;
}

}  // namespace framework
