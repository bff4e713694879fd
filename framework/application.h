// The application base class: start-up steps, the two top-level windows, the message loop,
// the idle step that drives everything time-based, the framework's commands, shut-down.
#pragma once

#include <cstdint>

#include "framework/pane.h"
#include "framework/window.h"
#include "platform/win32/user.h"

namespace framework {

// The four fields follow the parameters of WinMain in order. On Win32 previousInstance is null, so
// it can't tell whether another copy is running. The struct holds only a pointer to the command
// line, so that text must stay alive for as long as the struct is used.
struct StartArgs {
    win32::HINSTANCE instance;
    win32::HINSTANCE previousInstance;
    const char* commandLine;
    int showCommand;
};

// Framework commands.
enum AppCommand : int32_t {
    // The enumerators convert to int32_t without a cast, so they pass straight into Command as its
    // cmd value.
    kShowError = 1,
    kQuit = 2,
    kVolumeUp = 6,
    kVolumeDown = 7,
    kOpenStartPage = 8,
    kPrint = 101,
    kQuitFromMenu = 102,
    kMinimise = 201,
    kToggleFullScreen = 202,
    kToggleMenuBar = 203,
};

// Start-up stages are virtual methods, so a derived class can replace one and keep the rest. Being
// a CommandTarget, the object can also be handed to panes and windows as their listener.
class Application : public CommandTarget {
public:
    Application();
    ~Application() override;

    void Command(int32_t cmd, int32_t arg) override;
    void Notify(int32_t code, Pane* sender) override;
    virtual void ScreenShown(Pane* pane);
    virtual bool Init(const StartArgs& args);
    virtual void Term();
    virtual bool CheckWindowsVersion();
    virtual bool CheckDisplay();
    virtual bool InitQuickTime();
    virtual void TermQuickTime();
    virtual bool InitExtra();
    virtual void TermExtra();
    virtual bool RegisterClasses();
    virtual void UnregisterClasses();
    virtual bool LoadResources();
    virtual void FreeResources();
    virtual bool InitSettings();
    virtual bool InitSound();
    virtual void TermSound();
    virtual bool InitFinal();
    virtual void TermFinal();
    virtual bool Open();
    virtual void Close();
    virtual bool CreateDesktopWindow();
    virtual bool CreateFrameWindow();
    // The flag comes by reference so that a change made while the loop runs can be seen from
    // inside it. Pass a variable that outlives the call; a temporary could never change.
    virtual int32_t RunModal(const bool& doneFlag);
    virtual int32_t Run();
    virtual bool Idle();
    virtual Window* OpenPopupScreen(int32_t windowId, int32_t screenId, CommandTarget* listener,
                                    win32::HWND anchor, int32_t x, int32_t y, win32::DWORD style);
    virtual bool SwitchScreen();
    virtual void ScreenLeaving(Pane* oldRootPane);
    virtual bool SetupPalettes();
    virtual bool LoadCursors();
    virtual bool LoadStrings();
    virtual bool ReadSettings();

    int32_t RunScreenModal(int32_t screenId, CommandTarget* listener, win32::HWND anchor, int32_t x,
                           int32_t y);
    int32_t RunPaneModal(Window* owner, CommandTarget* listener, Pane* pane, int32_t x, int32_t y);
    void SetMainTitle(const char* text);
    void SetFullScreen(bool flag);
    void ShowMenuBar(bool flag);
    void Minimise();
    bool PrintScreen(const char* title);
    bool LaunchBrowser(const char* mediaPath);

    int32_t depth = 8;
    win32::HMENU menu = nullptr;
    win32::HACCEL accelerators = nullptr;
    bool menuBarShown = false;
    bool fullScreen = false;
    bool quickTimeOpen = false;
    bool waveOutputPresent = false;
    Window* frameWindow = nullptr;
    // All three ids start at -1 rather than 0, so a test for "not set yet" must compare with -1.
    int32_t currentScreenId = -1;
    int32_t requestedScreenId = -1;
    int32_t startScreenId = -1;
    // A bare handle: destroying the member does not release the memory behind it.
    HGLOBAL argumentBlock = nullptr;

private:
    // Private, so a derived class that overrides RegisterClasses or UnregisterClasses can't read
    // or set it directly.
    bool classesRegistered_ = false;
};

// The one application object, of the derived class.
extern Application* theApplication;

extern win32::HINSTANCE instanceHandle;
extern win32::HINSTANCE previousInstanceHandle;
extern bool inactive;
// Valid indexes run from 0 to 9.
extern win32::HCURSOR cursorTable[10];
extern win32::HCURSOR arrowCursor;
constexpr int32_t kFrameWidth = 640;
constexpr int32_t kFrameHeight = 480;
// Indexes run from 0 to 7. The entries have the same 16-bit range as the volume passed to the
// controllers' hook.
extern const uint16_t kVolumeSteps[8];

void SetCursorById(int32_t id);
inline void ShowWaitCursor() { SetCursorById(0); }

// Windows gives the colour depth as the product of the two results: 1 plane of 8 bits is 8, 4
// planes of 1 bit are 4.
bool GetDisplayFormat(int32_t& planes, int32_t& bitsPerPixel);
bool IsDisplayDepth(int32_t bits);
void GetScreenSize(int32_t& width, int32_t& height);

// The movie layer's controllers follow the wave-output volume (0-65535).
void SetControllersVolumeHook(void (*hook)(uint16_t volume));

// The entry point's work: Init, Open, Run, then Close and Term whatever happened.
int RunApplication(Application& application, const StartArgs& args);

}  // namespace framework
