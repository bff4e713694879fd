// A small program on the framework: two screens of coloured panes that switch by id with a
// block dissolve and go back through a history, the menu accelerators, a failure shown by
// string id, printing the screen. It writes what happens to standard output, one line an
// event, so that a test can follow it.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/application.h"
#include "framework/containers.h"
#include "framework/media.h"
#include "framework/pane_group.h"
#include "framework/registry.h"
#include "framework/report.h"
#include "platform/win32/kernel.h"

using namespace framework;

namespace {

// A value of -1 means there is no number to print. The flush makes each line visible to a reading
// process at once, in order with the events.
void Say(const char* what, int32_t value = -1) {
    if (value == -1) std::printf("%s\n", what);
    else std::printf("%s %d\n", what, value);
    std::fflush(stdout);
}

// A still picture of one colour.
class Colour : public TimedMedia {
public:
    // Needs no file or decoder: drawing fills the given rectangle and ignores the remaining
    // arguments.
    explicit Colour(RGB16 colour) : colour_(colour) {}
    bool Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t, int32_t, HGLOBAL) override {
        port.FillRect({x, y, x + width, y + height}, colour_);
        return true;
    }

private:
    RGB16 colour_;
};

// Screen 1: a background, a button to screen 2, and a pane that shows a failure.
// Screen 2: a background and a button back; Backspace goes back, P prints the screen.
class DemoScreen : public ResourcePaneGroup {
public:
    // The number, 1 or 2, selects the background colour, the panes and where the button leads.
    explicit DemoScreen(int32_t number) : number_(number) {}

    // The ids must equal the positions of the panes among the children, since PrepareShow finds a
    // pane's medium by that position.
    bool CreateResources() override {
        auto* background = new Colour(number_ == 1 ? RGB16{0, 0, 0x8000} : RGB16{0, 0x8000, 0});
        background->id = 1;
        auto* button = new Colour({0xFFFF, 0xFFFF, 0});
        button->id = 2;
        auto* alarm = new Colour({0xFFFF, 0, 0});
        alarm->id = 3;
        return AddResource(background) && AddResource(button) && AddResource(alarm);
    }

    // The order of the AddChild calls matters: it gives background, button and alarm the positions
    // 1, 2 and 3, while their own ids are 0, 1 and 2.
    bool CreatePanes() override {
        auto* background = new Pane(0, window, this, 0, 0, kFrameWidth, kFrameHeight, -1);
        auto* button = new Pane(1, window, this, 100, 100, 200, 100, -1);
        // One bit for each event code. Notify acts on mouse-up, so the panes that serve as buttons
        // ask for it.
        button->eventMask = 1 << kMouseUp;
        AddChild(background);
        AddChild(button);
        if (number_ == 1) {
            auto* alarm = new Pane(2, window, this, 400, 300, 100, 100, -1);
            alarm->eventMask = 1 << kMouseUp;
            AddChild(alarm);
        }
        return true;
    }

    bool PrepareShow() override {
        int32_t index = 1;
        Pane* pane = nullptr;
        // Positions start at 1, and Get fails just past the last child, which ends the loop for
        // two panes as well as three.
        while (children.Get(index, &pane)) {
            pane->SetMedia(static_cast<TimedMedia*>(FindResource(index)), 0, 0);
            pane->SetVisible(true, 0);
            pane->SetEnabled(true, 0);
            ++index;
        }
        if (window) window->SetTransition(13, 300);
        // Called last, when the panes already have their media and are visible and enabled.
        return ResourcePaneGroup::PrepareShow();
    }

    // Takes the focus so that key presses reach KeyDown of the screen now shown.
    bool Activate() override {
        if (window) window->SetFocusPane(this);
        Say("screen", number_);
        return ResourcePaneGroup::Activate();
    }

    // Tells the panes apart by their own ids, not by their positions: 1 is the button and 2 the
    // alarm.
    void Notify(int32_t code, Pane* sender) override {
        if (code != kMouseUp) return;
        if (sender->id == 1) listener->Command(4, number_ == 1 ? 32002 : -9);
        if (sender->id == 2) listener->Command(kShowError, 1021);
    }

    void KeyDown(int32_t key, int32_t) override {
        if (key == win32::VK_BACK) listener->Command(9, 0);
        if (key == 'P') listener->Command(kPrint, 0);
    }

private:
    int32_t number_;
};

Pane* MakeFirst(HGLOBAL) { return new DemoScreen(1); }
Pane* MakeSecond(HGLOBAL) { return new DemoScreen(2); }

// Wraps the base class's stages to report them, so the order of the printed lines is the order in
// which they are called.
class DemoApp : public Application {
public:
    // The base call is an argument of Step, so it has finished before its line is printed; Term
    // and Close print first and then work.
    bool CheckWindowsVersion() override { return Step("check windows version", Application::CheckWindowsVersion()); }
    bool CheckDisplay() override { return Step("check display", Application::CheckDisplay()); }
    bool InitQuickTime() override { return Step("init quicktime", Application::InitQuickTime()); }
    bool RegisterClasses() override { return Step("register classes", Application::RegisterClasses()); }
    bool LoadResources() override { return Step("load resources", Application::LoadResources()); }
    bool InitSettings() override { return Step("init settings", Application::InitSettings()); }
    bool InitSound() override { return Step("init sound", Application::InitSound()); }
    void Term() override {
        Say("term");
        Application::Term();
    }
    void Close() override {
        Say("close");
        Application::Close();
    }

    // The factories are registered before a screen is requested. Nothing is shown here: Idle sees
    // that the requested id differs from the current one and switches.
    bool Open() override {
        if (!Step("open", Application::Open())) return false;
        SetFullScreen(true);
        win32::ShowWindow(desktopWindow, win32::SW_SHOW);
        frameWindow->Show(true);
        RegisterFactory(32001, MakeFirst);
        RegisterFactory(32002, MakeSecond);
        // -1 stands for no configured start screen. Another id is taken unchecked, even one
        // without a factory.
        requestedScreenId = startScreenId == -1 ? 32001 : startScreenId;
        return true;
    }

    // A request only stores the id. The switch waits for Idle, so the screen that sent the command
    // is not replaced while its handler runs.
    void Command(int32_t cmd, int32_t arg) override {
        if (cmd == 4) {
            Say("request", arg);
            requestedScreenId = arg;
        } else if (cmd == 9) {
            int32_t previous = 0;
            // With an empty history Pop fails and the command does nothing.
            if (history_.Pop(&previous)) {
                Say("back", previous);
                // Keeps ScreenLeaving from recording the screen being left; otherwise repeated
                // Backspace would swap between the same two screens.
                going_back_ = true;
                requestedScreenId = previous;
            }
        } else {
            // Printed before the base class acts, so the line comes ahead of the message box; the
            // view commands are reported afterwards.
            if (cmd == kShowError) Say("message", arg);
            if (cmd == kPrint) Say("print");
            Application::Command(cmd, arg);
            if (cmd >= 201 && cmd <= 203) Say("view command", cmd);
        }
    }

    bool Idle() override {
        // When the base class returns true, the switch is left for a later call.
        if (Application::Idle()) return true;
        if (requestedScreenId != currentScreenId) SwitchScreen();
        return false;
    }

    // currentScreenId is still the old screen here: going from 32001 to 32002 stores 32001. The
    // flag covers one departure and is then cleared.
    void ScreenLeaving(Pane*) override {
        if (!going_back_) history_.Push(&currentScreenId);
        going_back_ = false;
    }

private:
    bool Step(const char* name, bool ok) {
        Say(ok ? name : (std::string(name) + " failed").c_str());
        return ok;
    }

    // Holds up to 50 screen ids; a further push drops the oldest.
    HistoryArray history_{sizeof(int32_t), 50};
    bool going_back_ = false;
};

DemoApp application;

}  // namespace

int main() {
    StartArgs args{win32::GetModuleHandle(nullptr), nullptr, "", 1};
    int code = RunApplication(application, args);
    Say("exit", code);
    return code;
}
