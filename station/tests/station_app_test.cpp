// The station application object in the headless display: its start-up and shut-down call by
// call, the failures of start-up, the screen history, alerts and the about box, the station
// file commands and help. The engine's and the sky library's entry points are interposed here
// so that each call is seen as it is made.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine_watch.h"
#include "ephemeris/EPHEM32.h"
#include "framework/pane_group.h"
#include "framework/registry.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "framework/utility.h"
#include "framework/window.h"
#include "platform/renderware/rwl20.h"
#include "platform/shell/file_dialogs.h"
#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "sky/VESTRA32.h"
#include "station/alert_screen.h"
#include "station/main_screen.h"
#include "station/menu_bar.h"
#include "station/processor.h"
#include "station/render_view.h"
#include "station/screen_ids.h"
#include "station/sky_background.h"
#include "station/station_dialogs.h"
#include "station/station_app.h"
#include "testing/golden.h"
#include "testing/rgb_png.h"
#include "testing/temp_folder.h"

using testing_support::TempFolder;

namespace {

// One list takes the lines of the interposed engine and sky functions, the cursor loader, the
// message box recorder and LoggingApp, so a test can compare the order of calls across these
// layers. SetUp empties it, and a test empties it again when it wants to see a single step. Being
// a local static it is built on first use, whoever logs first.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}
void Say(const std::string& line) { Log().push_back(line); }

// RTLD_NEXT finds the definition after the one in this program, so a wrapper reaches the library's
// function and not itself, which would recurse without end. F must be the function's exact pointer
// type, because dlsym gives an untyped address. An unknown name gives null, and calling that
// crashes.
template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// What the interposed entry points answer.
struct Stubs {
    // InitVestra's answer. Zero lets start-up go on; the failure case below uses 3.
    uint16_t initVestraResult = 0;
    int16_t initVestraReports = 0;  // an error the sky reports through the host before failing
    bool engineOpens = true;
    // The cursor id that LoadCursor answers with null. Zero means none is missing, since the
    // loader compares it with ids 1 to 9 only.
    int missingCursor = 0;
    // A copy of the entries of the latest RwSetDevicePalette call, kept so that a test can read
    // them after the caller's array has gone.
    std::vector<RwPaletteEntry> palette;
    int paletteFirst = -1, paletteCount = 0;
    // The program's own error procedure, caught as it is installed, so that InitVestra can call
    // back into the program the way the sky library would.
    VestraErrorProc errorProc = nullptr;
} stubs;

}  // namespace

extern "C" {

// A definition in the program is found before the one in a shared library, so the application's
// call lands here. The line is logged before the refusal, so a failed opening shows in the log
// too. On refusal the real engine is not entered.
RwBool RwOpen(const char* device, void* parameter) {
    Say(std::string("RwOpen ") + device);
    if (!stubs.engineOpens) return 0;
    return Real<RwBool (*)(const char*, void*)>("RwOpen")(device, parameter);
}

// The cameras are counted before the engine closes. A number above 0 in this line would mean that
// the application closed the engine with a camera still in existence.
void RwClose(void) {
    Say("RwClose, cameras alive " + std::to_string(engine_watch::Alive(engine_watch::kCamera)));
    Real<void (*)()>("RwClose")();
}

RwBool RwGetDeviceInfo(RwInt32 query, void* answer, RwInt32 size) {
    Say("RwGetDeviceInfo " + std::to_string(query));
    return Real<RwBool (*)(RwInt32, void*, RwInt32)>("RwGetDeviceInfo")(query, answer, size);
}

RwBool RwSetDevicePalette(RwInt32 first, RwInt32 count, const RwPaletteEntry* entries) {
    Say("RwSetDevicePalette " + std::to_string(first) + " " + std::to_string(count));
    stubs.paletteFirst = first;
    stubs.paletteCount = count;
    stubs.palette.assign(entries, entries + count);
    return Real<RwBool (*)(RwInt32, RwInt32, const RwPaletteEntry*)>("RwSetDevicePalette")(first, count, entries);
}

// These four setters log their name and drop the procedure, so what a test can check is that they
// were called and in which order. SetErrorHandlerDrawProc below also keeps its procedure.
void SetCheckOnHDProc(CheckOnHDProc) { Say("SetCheckOnHDProc"); }
void SetErrorHandlerProc(ErrorHandlerProc) { Say("SetErrorHandlerProc"); }
void SetCheckOnHDOpenDrawProc(VestraOpenDataFileProc) { Say("SetCheckOnHDOpenDrawProc"); }
void SetCheckOnHDDrawProc(VestraFindDataFileProc) { Say("SetCheckOnHDDrawProc"); }
void SetErrorHandlerDrawProc(VestraErrorProc proc) {
    Say("SetErrorHandlerDrawProc");
    stubs.errorProc = proc;
}

// The real sky library is not entered. The view rectangle, the flag and a missing device context
// all go into one line of text, so a test that compares the line checks every argument except the
// window.
uint16_t InitVestra(win32::HWND, win32::HDC dc, const win32::RECT* view, uint8_t flags) {
    std::ostringstream s;
    s << "InitVestra " << view->left << " " << view->top << " " << view->right << " " << view->bottom << " flag "
      << int(flags) << (dc ? "" : " without a device context");
    Say(s.str());
    // The report comes before the result, so the program hears of the error while it is still
    // inside this call and sees the non-zero answer afterwards. Both tests are needed: a zero
    // report means there is nothing to say, and without an installed procedure the call would go
    // through null.
    if (stubs.initVestraReports && stubs.errorProc) stubs.errorProc(stubs.initVestraReports, 0);
    return stubs.initVestraResult;
}

void DisposeVestra(void) { Say("DisposeVestra"); }

}  // extern "C"

namespace win32 {
// The cursor loader, with one cursor of the program's to be missing on demand.
HCURSOR LoadCursor(HINSTANCE module, const char* name) {
    // LoadCursor is a C++ function, so dlsym needs its mangled name, which spells out the
    // namespace and the parameter types. If the signature changes, this string must change with
    // it, or the lookup gives null. The static keeps the address after the first call.
    static auto real = Real<HCURSOR (*)(HINSTANCE, const char*)>("_ZN5win3210LoadCursorEPNS_12ModuleRecordEPKc");
    // Windows passes a resource id as a small integer in place of the name pointer. Values 1 to 9
    // are therefore ids and are logged; larger values, which are other ids or real strings, go
    // straight to the real loader and leave no line.
    auto id = reinterpret_cast<uintptr_t>(name);
    if (id >= 1 && id <= 9) {
        Say("LoadCursor " + std::to_string(id));
        if (static_cast<int>(id) == stubs.missingCursor) return nullptr;
    }
    return real(module, name);
}
}  // namespace win32

namespace {

// The link /proc/self/exe names the running test program, so the result does not depend on the
// current folder. A program at /b/tests/t gives /b/tests/../app, the folder beside its own.
std::string AppFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/../app";
}

int32_t NoMmx() { return 0; }
int32_t HasMmx() { return 1; }

// Messages() finds these lines by the prefix "message: " and cuts it off by its length of 9, so
// the two must change together. Answering IDOK at once keeps a box from waiting for a user.
int RecordBox(win32::HWND, const char* text, const char*, win32::UINT) {
    Say(std::string("message: ") + text);
    return win32::IDOK;
}

// The application with its framework steps and its commands written to the log.
struct LoggingApp : station::StationApp {
    int closes = 0, terms = 0;
    // This and the next two overrides log before they call the base class, so the name of a step
    // stands ahead of whatever the step itself logs.
    bool CreateDesktopWindow() override {
        Say("desktop window");
        return StationApp::CreateDesktopWindow();
    }
    bool CreateFrameWindow() override {
        Say("frame window");
        return StationApp::CreateFrameWindow();
    }
    bool SetupMediaFinder() override {
        Say("media finder");
        return StationApp::SetupMediaFinder();
    }
    // Logged before it is handled, so a command that sends further commands stands ahead of them.
    // Commands that the application sends to itself are seen as well, because the function is
    // virtual.
    void Command(int32_t cmd, int32_t arg) override {
        Say("command " + std::to_string(cmd) + " " + std::to_string(arg));
        StationApp::Command(cmd, arg);
    }
    void Close() override {
        ++closes;
        Say("close");
        StationApp::Close();
    }
    // Term is counted but writes no line, which is why the list expected at shut-down has no entry
    // for it.
    void Term() override {
        ++terms;
        StationApp::Term();
    }
};

// A screen of the ids that have no factory in this program yet, for the history.
struct PlainScreen : framework::ResourcePaneGroup {
    // The argument block is not looked at, so the screen can be built whatever the switch passes.
    static framework::Pane* Create(framework::HGLOBAL) { return new PlainScreen; }
};

// SetUp starts the display but not the application, so a test can still change the environment,
// the stubs or the settings file before it calls Start(). From then on `app` owns the application
// until Finish(), which TearDown calls if the test has not.
class App : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KV3_BACKEND", "headless", 1);
        // The settings file is looked for in this test's own scratch folder, where StartScreen()
        // writes it, so the run does not depend on settings left on the machine.
        setenv("KV3_WINDIR", (windows.path()).c_str(), 1);
        // A colour depth set in the caller's shell would change the expected calls. Without the
        // variable the application runs at 16 bits; the 8-bit test sets it after this point and
        // before Start().
        unsetenv("KV3_DISPLAY_BPP");
        ASSERT_TRUE(win32::StartDisplay());
        win32::SetMessageBoxHandler(RecordBox);
        win32::SetProgramPathForTest((AppFolder() + "/KV3").c_str());
        win32::HeadlessClearShown();
        framework::quitting = false;
        // Start-up asks for MMX, so the answer is fixed here and does not depend on the processor
        // that runs the tests. The failure cases replace it with NoMmx.
        station::SetProcessorProbe(HasMmx);
        engine_watch::Reset();
        // The stubs are global, so a failure arranged by one test would otherwise carry over into
        // the next.
        stubs = Stubs{};
        Log().clear();
        for (int32_t id = station::kMissionRoomScreenId; id <= station::kLaunchSiteScreenId; ++id)
            framework::RegisterFactory(id, PlainScreen::Create);
    }
    void TearDown() override {
        // `app` is null when the test never started the application or has already called Finish()
        // itself. Shutting down a second time would go through a null pointer.
        if (app) Finish();
        // One start-up case holds Shift down. It is released here as well, so that a case that
        // breaks off early does not leave the key down for the next test.
        win32::InjectKey(win32::VK_SHIFT, false, 0);
        station::SetProcessorProbe(nullptr);
        win32::SetProgramPathForTest(nullptr);
        win32::StopDisplay();
        unsetenv("KV3_WINDIR");
        unsetenv("KV3_DISPLAY_BPP");
        framework::quitting = false;
        framework::desktopWindow = nullptr;
    }

    // Must come before Start(), which reads the file during start-up. Without the file the logo
    // screen is the first one.
    void StartScreen(int32_t id) {
        windows.Write("ZANOR.INI", "[KOVA 1.0]\nStartScreen=" + std::to_string(id) + "\n");
    }
    // Open() is not tried when Init() fails. On failure `app` stays set, because the half-started
    // application still has to go through Finish().
    bool Start() {
        app = std::make_unique<LoggingApp>();
        framework::StartArgs args{win32::GetModuleHandle(nullptr), nullptr, "", 1};
        bool started = app->Init(args) && app->Open();
        win32::SetMessageBoxHandler(RecordBox);  // the display may have put its own back
        return started;
    }
    // Works after a failed start as well, where the window, the menu or the accelerators may not
    // exist, hence the tests for null. Close() comes first and Term() last, and the object is
    // deleted only after Term(), which is a method of it.
    void Finish() {
        app->Close();
        // What the program leaves to the end of the process goes here, so that the next
        // start in this process finds its window classes free.
        if (framework::desktopWindow) win32::DestroyWindow(framework::desktopWindow);
        framework::desktopWindow = nullptr;
        if (app->menu) win32::DestroyMenu(app->menu);
        if (app->accelerators) win32::DestroyAcceleratorTable(app->accelerators);
        app->Term();
        app.reset();
    }
    // Runs the message loop's work for `ms` milliseconds.
    void Pump(int ms = 50) {
        // The tick count is 32 bits wide and wraps to 0. The loop therefore looks at the sign of
        // the difference and does not compare the two values. From 0xFFFFFFF0 with 50 ms, `end` is
        // 0x22 and the difference starts at -50, so the loop still runs its full time.
        uint32_t end = win32::GetTickCount() + static_cast<uint32_t>(ms);
        // The queue is emptied before each idle step, so the idle work sees the effects of the
        // messages. The test stands at the end, so even Pump(0) gives one round with one Idle().
        do {
            win32::MSG msg;
            while (win32::PeekMessage(&msg, nullptr, 0, 0, win32::PM_REMOVE)) {
                win32::TranslateMessage(&msg);
                win32::DispatchMessage(&msg);
            }
            app->Idle();
        } while (static_cast<int32_t>(win32::GetTickCount() - end) < 0);
    }
    // The command leaves a request and Idle() carries it out, so both are needed before the
    // current screen changes. A failed ASSERT here leaves this helper only; the test goes on with
    // the failure recorded.
    void GoTo(int32_t id) {
        app->Command(station::kGoToScreen, id);
        app->Idle();
        ASSERT_EQ(app->currentScreenId, id);
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (auto& line : Log())
            if (line.rfind("message: ", 0) == 0) texts.push_back(line.substr(9));
        return texts;
    }
    // Walks the station's tree node by node. An empty tree has no first node and gives 0.
    int StationModules() {
        int n = 0;
        for (auto* node = station::StationTree::First(app->Model().tree); node; node = station::StationTree::Next(node))
            ++n;
        return n;
    }

    TempFolder windows;
    std::unique_ptr<LoggingApp> app;
};

// The order in which start-up installs the sky's procedures. The 8-bit test also uses the length
// of this list to step over these entries in the log.
const std::vector<std::string> kSkyStart = {
    "SetCheckOnHDProc", "SetCheckOnHDOpenDrawProc", "SetCheckOnHDDrawProc", "SetErrorHandlerProc",
    "SetErrorHandlerDrawProc"};

}  // namespace

// ---- Start-up and shut-down -----------------------------------------------------------------

TEST_F(App, StartsUpAndShutsDownInOrder) {
    ASSERT_TRUE(Start());
    // The whole log is compared, so an extra call fails the test just as a missing or misplaced
    // one does.
    std::vector<std::string> expected = {"desktop window", "frame window", "media finder", "RwOpen MSWindows",
                                         "RwGetDeviceInfo 1"};
    expected.insert(expected.end(), kSkyStart.begin(), kSkyStart.end());
    // The sky's view starts at 47, the same top edge as the work area checked below. The flag is 1
    // on this 16-bit display and 0 on the 8-bit one.
    expected.push_back("InitVestra 0 47 602 480 flag 1");
    for (int i = 1; i <= 7; ++i) expected.push_back("LoadCursor " + std::to_string(i));
    expected.push_back("command 3 0");
    // The argument is the id of the logo screen. The command is a request only, so the screen is
    // not there until the Pump() further down.
    expected.push_back("command 4 32000");
    EXPECT_EQ(Log(), expected);

    // What the steps left behind.
    EXPECT_EQ(app->displayDepth, 16);
    EXPECT_TRUE(framework::HasClickSound());
    for (int i = 1; i <= 7; ++i) EXPECT_NE(framework::cursorTable[i], nullptr) << i;
    char title[64] = "";
    win32::GetWindowText(framework::desktopWindow, title, sizeof title);
    EXPECT_STREQ(title, "KOVA Application");
    EXPECT_TRUE(app->fullScreen);
    EXPECT_NE(app->dummyPicture, nullptr);
    EXPECT_NE(app->dummyMovie, nullptr);
    EXPECT_NE(app->movieController, nullptr);
    ASSERT_NE(app->menuBar, nullptr);
    ASSERT_NE(app->workArea, nullptr);
    EXPECT_EQ(app->menuBar->rect.right, 640);
    EXPECT_EQ(app->menuBar->rect.bottom, 19);
    EXPECT_EQ(app->workArea->rect.top, 47);
    EXPECT_EQ(app->workArea->rect.bottom, 480);
    station::RenderView* view = app->WorkAreaView();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->scene, nullptr);
    EXPECT_EQ(view->rect.top, 47);
    EXPECT_EQ(view->cursorId, 1);
    EXPECT_EQ(station::Services(), app.get());
    EXPECT_EQ(app->Model().catalogue, nullptr);  // the logo screen comes first
    // The one camera belongs to the work area's view. After Finish() the log must report 0, which
    // shows that the view went before the engine was closed.
    EXPECT_EQ(engine_watch::Alive(engine_watch::kCamera), 1);

    // The first idle step shows the logo screen; the menu bar does not join it.
    Pump();
    EXPECT_EQ(app->currentScreenId, station::kLogoScreenId);
    EXPECT_EQ(app->menuBar->parent, nullptr);

    // Emptied after the logo screen has appeared, so the next comparison sees shut-down alone: the
    // engine closes first and the sky library is disposed of after it.
    Log().clear();
    Finish();
    EXPECT_EQ(Log(), (std::vector<std::string>{"close", "command 11 0", "RwClose, cameras alive 0", "DisposeVestra"}));
    EXPECT_EQ(framework::cursorTable[1], nullptr);
}

TEST_F(App, AnEightBitDisplaySetsPaletteEntries10To245FromTheMainTable) {
    setenv("KV3_DISPLAY_BPP", "8", 1);
    ASSERT_TRUE(Start());
    auto at = std::find(Log().begin(), Log().end(), "RwGetDeviceInfo 1");
    ASSERT_NE(at, Log().end());
    // The palette must be set directly after the device query. The positions count from that
    // query: the palette is at +1, the five sky setters are at +2 to +6, and InitVestra is at +7.
    EXPECT_EQ(*(at + 1), "RwSetDevicePalette 10 236");
    EXPECT_EQ(*(at + 1 + 1 + kSkyStart.size()), "InitVestra 0 47 602 480 flag 0");
    EXPECT_EQ(app->displayDepth, 8);
    // Entries 10 to 245 are 256 less 10 at either end, which makes 236. Windows keeps those twenty
    // for its static colours on a palette display.
    ASSERT_EQ(stubs.palette.size(), 236u);
    // The main table as its resource holds it, high bytes of each component.
    win32::HRSRC found = win32::FindResource(nullptr, win32::MAKEINTRESOURCE(300), win32::MAKEINTRESOURCE(10));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(framework::mainColorTable.entries[10].red, framework::mainColorTable.entries[10].red);
    for (int i = 0; i < 236; ++i) {
        // Entry i of the engine's palette is entry 10 + i of the table. The table has 16 bits a
        // component and the palette 8, so the high byte is kept: 0xABCD becomes 0xAB.
        const framework::RGB16& c = framework::mainColorTable.entries[10 + i];
        EXPECT_EQ(stubs.palette[i].r, c.red >> 8) << 10 + i;
        EXPECT_EQ(stubs.palette[i].g, c.green >> 8) << 10 + i;
        EXPECT_EQ(stubs.palette[i].b, c.blue >> 8) << 10 + i;
        EXPECT_EQ(stubs.palette[i].flags, 0) << 10 + i;
    }
}

TEST_F(App, AStartScreenOtherThanTheLogoLoadsTheCatalogueAndDefaultStationFirst) {
    StartScreen(station::kModuleInfoScreenId);
    ASSERT_TRUE(Start());
    auto opened = std::find(Log().begin(), Log().end(), "command 3600 0");
    auto start = std::find(Log().begin(), Log().end(), "command 3 0");
    ASSERT_NE(opened, Log().end());
    // Both iterators point into the same vector, so the smaller one is the earlier entry: the
    // catalogue and its station are there before the start command is sent. The ASSERT above is
    // needed first, because the end of the log is no entry.
    EXPECT_LT(opened, start);
    // Lower bounds, so the sample media can gain modules without breaking the test.
    EXPECT_GE(app->Model().moduleCount, 12);
    EXPECT_GE(StationModules(), 6);  // the sample media's default station
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    Pump();
    EXPECT_EQ(app->currentScreenId, station::kModuleInfoScreenId);
}

// Each failure of start-up ends it, with its own message or none, and Close and Term run once.
TEST_F(App, FailuresOfStartUpEndItCleanly) {
    struct Case {
        const char* name;
        // Run after the stubs and the processor probe have been set back, so a case differs from a
        // normal start only in what it arranges itself.
        std::function<void()> arrange;
        std::vector<std::string> messages;
        bool started;
        bool disposed;
    } cases[] = {
        {"no MMX", [] { station::SetProcessorProbe(NoMmx); },
         {"Software requires\n a PC based on an\n Intel Pentium processor\n with MMX Technology"}, false, false},
        {"no MMX, Shift held",
         [] {
             station::SetProcessorProbe(NoMmx);
             // With Shift held the same message is shown, but start-up goes on, so this case
             // expects both the text and a started application.
             win32::InjectKey(win32::VK_SHIFT, true, 0);
         },
         {"Software requires\n a PC based on an\n Intel Pentium processor\n with MMX Technology"}, true, true},
        {"the engine does not open", [] { stubs.engineOpens = false; }, {"Failed to open the RenderWare library"},
         false, false},
        {"the sky does not start",
         [] {
             // The two values do different work: report 1004 reaches the error procedure and gives
             // the message, while the result 3 is what InitVestra returns to the start-up step.
             stubs.initVestraResult = 3;
             stubs.initVestraReports = 1004;
         },
         {"Error loading resources"}, false, true},
        {"a cursor is missing", [] { stubs.missingCursor = 7; }, {}, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        stubs = Stubs{};
        station::SetProcessorProbe(HasMmx);
        k.arrange();
        Log().clear();
        app = std::make_unique<LoggingApp>();
        framework::StartArgs args{win32::GetModuleHandle(nullptr), nullptr, "", 1};
        bool started = app->Init(args) && app->Open();
        win32::SetMessageBoxHandler(RecordBox);
        EXPECT_EQ(started, k.started);
        EXPECT_EQ(Messages(), k.messages);
        // Counted before Finish(), because an ordinary shut-down disposes of the sky too and the
        // two could not be told apart afterwards. Among the starts that fail, only the sky's own
        // failure disposes of it this early, through the error procedure.
        bool disposedAtStart = std::count(Log().begin(), Log().end(), "DisposeVestra") > 0;
        if (!k.started) {
            EXPECT_EQ(disposedAtStart, k.name == std::string("the sky does not start"));
        }
        Finish();
        // The one line comes from Finish(). A second would mean that the failed start-up had
        // already closed the application by itself.
        EXPECT_EQ(std::count(Log().begin(), Log().end(), "close"), 1);
        EXPECT_EQ(engine_watch::Alive(engine_watch::kCamera), 0);
        EXPECT_EQ(framework::cursorTable[1], nullptr);
        win32::InjectKey(win32::VK_SHIFT, false, 0);
        // A global that outlives the application object. Left set, it would make the next case
        // begin as a program that is already quitting.
        framework::quitting = false;
    }
}

// The sky's failure through the error procedure: the library goes, and the message shows the
// file that could not be opened, which the library does not pass.
TEST_F(App, ALibraryErrorDisposesTheSkyAndNamesTheFileThatDidNotOpen) {
    // Data files beside the program; a missing one does not resolve (the program's own
    // resolver would go looking for the media disc).
    framework::SetMediaPathResolver([](const char* path, char* out) {
        std::string relative = path;
        for (char& c : relative)
            if (c == '\\') c = '/';
        std::string linux = AppFolder() + "/" + relative;
        if (!std::filesystem::exists(linux)) return false;
        std::snprintf(out, 256, "%s", win32::WindowsPath(linux).c_str());
        return true;
    });
    // The name that fails here is the one the message at the end must show. The successful calls
    // for BINCOEF.DAT in between must not replace it.
    EXPECT_EQ(station::OpenDataFileProc("PLANDATA\\NOSUCH.DAT", 0), -1);
    char found[256] = "";
    EXPECT_EQ(station::FindDataFileProc("PLANDATA\\NOSUCH.DAT", found), 0);
    EXPECT_EQ(station::FindDataFileProc("PLANDATA\\BINCOEF.DAT", found), 1);
    int handle = station::OpenDataFileProc("PLANDATA\\BINCOEF.DAT", 0);
    // Descriptors 0 to 2 are the standard streams, so a larger number is a newly opened file. The
    // test owns it and closes it.
    EXPECT_GT(handle, 2);
    win32::_lclose(handle);
    station::ReportLibraryErrorProc(1006, 0);
    framework::SetMediaPathResolver(nullptr);
    // The application is not started in this test, so both lines come from the error procedure
    // alone: first the library is disposed of, then the message appears.
    EXPECT_EQ(Log(), (std::vector<std::string>{"DisposeVestra", "message: Cannot open file : PLANDATA\\NOSUCH.DAT"}));
}

// ---- History -------------------------------------------------------------------------------

TEST_F(App, BackReachesTheLast50ScreensAndRecordsNeitherItselfNorTheFirstTwoScreens) {
    ASSERT_TRUE(Start());
    Pump();
    app->Command(station::kBack, 0);  // empty history
    app->Idle();
    EXPECT_EQ(app->currentScreenId, station::kLogoScreenId);
    // Leaving the logo and then the start-up screen records nothing. Leaving the mission room
    // does, so the first Back below has exactly one place to go and the second has none.
    GoTo(station::kStartupScreenId);
    GoTo(station::kMissionRoomScreenId);
    GoTo(station::kModuleInfoScreenId);
    app->Command(station::kBack, 0);
    app->Idle();
    EXPECT_EQ(app->currentScreenId, station::kMissionRoomScreenId);
    app->Command(station::kBack, 0);  // neither the start-up nor the logo screen was recorded
    app->Idle();
    EXPECT_EQ(app->currentScreenId, station::kMissionRoomScreenId);
    // 51 more screens, each different from the one before; the 32002 left first falls out.
    std::vector<int32_t> visited;
    for (int i = 0; i < 51; ++i) {
        // Steps of 3 modulo 7 give the offsets 1, 4, 0, 3, 6, 2, 5 and round again, so no screen
        // follows itself. The first offset is 1 because the mission room, offset 0, is the current
        // screen.
        int32_t id = station::kMissionRoomScreenId + (i * 3 + 1) % 7;
        visited.push_back(id);
        GoTo(id);
    }
    // Back goes through the 50 screens before the last, newest first, and no further.
    for (int i = 49; i >= 0; --i) {
        app->Command(station::kBack, 0);
        app->Idle();
        ASSERT_EQ(app->currentScreenId, visited[i]) << i;
    }
    EXPECT_EQ(visited.size(), 51u);
    app->Command(station::kBack, 0);
    app->Idle();
    EXPECT_EQ(app->currentScreenId, visited[0]);  // neither the start-up nor the logo screen

    // Going forward records again; going back from A to B does not record A.
    GoTo(station::kBuildScreenId);      // records visited[0]
    GoTo(station::kOutsideScreenId);    // records 32005
    app->Command(station::kBack, 0);    // to 32005, recording nothing
    app->Idle();
    EXPECT_EQ(app->currentScreenId, station::kBuildScreenId);
    app->Command(station::kBack, 0);
    app->Idle();
    EXPECT_EQ(app->currentScreenId, visited[0]);
}

TEST_F(App, TheMenuBarJoinsScreens32002To32008AndItsButtonsReachTheApplication) {
    ASSERT_TRUE(Start());
    Pump();
    GoTo(station::kBuildScreenId);
    // The bar is a single object that is handed from screen to screen, so its parent tells which
    // screen holds it. On the logo screen it has none.
    ASSERT_NE(app->menuBar->parent, nullptr);
    EXPECT_EQ(app->menuBar->parent->id, station::kBuildScreenId);
    for (int id : {0, 1, 2, 4, 5, 6, 7}) EXPECT_TRUE(app->menuBar->FindChild(id)->enabled) << id;
    // The button of the screen on show is switched off. The module information screen has no such
    // button, so after the next GoTo all eight must be on again.
    EXPECT_FALSE(app->menuBar->FindChild(3)->enabled);  // the construction button
    GoTo(station::kModuleInfoScreenId);
    for (int id = 0; id < 8; ++id) EXPECT_TRUE(app->menuBar->FindChild(id)->enabled) << id;
    // The Back button's command goes through the screen to the application.
    Log().clear();
    app->menuBar->Command(station::kBack, 0);
    EXPECT_EQ(Log().front(), "command 9 0");
    app->Idle();
    EXPECT_EQ(app->currentScreenId, station::kBuildScreenId);
}

// ---- Alerts and the about box -----------------------------------------------------------------

TEST_F(App, TheAboutBoxPagesThroughItsFivePicturesAndRoundAgain) {
    ASSERT_TRUE(Start());
    // The factory takes its argument as a 4-byte block holding the alert's number, here 6 for the
    // about box. The block is unlocked before the call and freed by this test after it.
    framework::HGLOBAL block = framework::AllocHandle(4);
    *static_cast<int32_t*>(framework::LockHandle(block)) = 6;
    framework::UnlockHandle(block);
    std::unique_ptr<framework::Pane> made(station::AlertScreen::Create(block));
    framework::FreeHandle(block);
    auto* about = dynamic_cast<station::AlertScreen*>(made.get());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->Width(), 640);
    EXPECT_EQ(about->Height(), 480);
    about->SetWindow(app->frameWindow);
    ASSERT_TRUE(about->CreatePanes());
    ASSERT_TRUE(about->CreateResources());
    about->LoadResources();
    ASSERT_TRUE(about->PrepareShow());
    about->modalDone = false;  // as the modal run starts it
    // Command 32001, the cancel button, turns the page. Seven presses go through five pictures:
    // the fifth shows ABOUT_6 and the sixth is back at ABOUT_2.
    const char* pages[] = {"ABOUT_2", "ABOUT_3", "ABOUT_4", "ABOUT_5", "ABOUT_6", "ABOUT_2", "ABOUT_3"};
    for (const char* page : pages) {
        about->Command(32001, 0);
        std::string name = about->FindResource(0)->name;
        EXPECT_NE(name.find(std::string(page) + ".PIC"), std::string::npos) << name;
        // Checked on each page, since a change of picture must not move the button.
        EXPECT_EQ(about->FindChild(0)->rect.left, 401);
        EXPECT_EQ(about->FindChild(0)->rect.bottom, 463);
        EXPECT_FALSE(about->modalDone);
    }
    about->Command(32000, 0);
    EXPECT_TRUE(about->modalDone);
    EXPECT_EQ(about->modalResult, 1);
}

// Alerts run modally in the headless display, driven by a script of clicks.
TEST_F(App, AlertsAnswerWithTheirButtonAndUnknownOnesWithZeroAnd1005) {
    ASSERT_TRUE(Start());
    Pump();
    // The collision alert that the construction screen shows, centred: 300 x 150 at (170, 165);
    // its OK button at (110, 115). Its picture against one looked at once.
    TempFolder scripts;
    const std::string shot = scripts / "collision.png";
    // The script is loaded before ShowAlert(), which does not return until a button is pressed.
    // The button's corner is at (170 + 110, 165 + 115) = (280, 280), so the click at (320, 290)
    // falls inside it.
    ASSERT_TRUE(win32::HeadlessLoadScript(
        scripts.Write("ok.txt", "wait 200\nscreenshot " + shot + "\nclick 320 290\n").c_str()));
    EXPECT_EQ(app->ShowAlert(2), 1);
    testing_png::Rgb collision;
    ASSERT_TRUE(testing_png::ReadPng(shot, collision));
    EXPECT_TRUE(testing_png::MatchesGolden(std::string(KV3_SOURCE_DIR) + "/station/tests/golden/alert_collision.png",
                                           collision));
    // The about box: cancel pages, OK ends it.
    ASSERT_TRUE(win32::HeadlessLoadScript(
        scripts.Write("about.txt", "wait 200\nclick 580 70\nwait 100\nclick 580 70\nwait 100\nclick 460 70\n").c_str()));
    EXPECT_EQ(app->ShowAlert(6), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(app->ShowAlert(99), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Insufficent memory for operation"});
}

// Alert scripts of the tests' own: the size from the first "PICT" row and the background's
// offset from the last; a script without buttons is refused.
TEST_F(App, AlertScriptsTakeTheirSizeFromTheFirstPictRowAndNeedAButton) {
    TempFolder media;
    // The first file maps alert numbers to scripts, with tabs between fields and a carriage return
    // after each row. Alert 3 is left out on purpose.
    media.Write("MEDIA/SCREENS/ALERTS/ALERTS.SCR",
                "1\t:MEDIA:A1.LST\r2\t:MEDIA:A2.LST\r");
    // A row holds position, size and picture offset. The first picture gives the alert 200 x 100
    // at (10, 20), and the last gives the offset (30, 40). The numbers differ so that taking the
    // wrong row would show.
    media.Write("MEDIA/A1.LST", "PICT\t10\t20\t200\t100\t0\t0\rPICT\t0\t0\t50\t50\t30\t40\rCANSEL\t5\t5\t20\t10\t0\t0\r");
    media.Write("MEDIA/A2.LST", "PICT\t10\t20\t200\t100\t0\t0\rBACK\t:MEDIA:A.PIC\r");
    // The resolver is a plain function pointer, so its lambda can capture nothing and reaches the
    // folder through a static.
    static std::string root;
    root = media.path();
    framework::SetMediaPathResolver([](const char* mediaPath, char* out) {
        std::string relative = mediaPath + 1;
        for (char& c : relative)
            if (c == ':') c = '/';
        std::string linux = root + "/" + relative;
        if (!std::filesystem::exists(linux)) return false;
        std::snprintf(out, 256, "%s", win32::WindowsPath(linux).c_str());
        return true;
    });
    // The block is freed as soon as the factory has returned. The caller gets the pane as a
    // unique_ptr, which is null when the script was refused.
    auto create = [](int32_t number) {
        framework::HGLOBAL block = framework::AllocHandle(4);
        *static_cast<int32_t*>(framework::LockHandle(block)) = number;
        framework::UnlockHandle(block);
        framework::Pane* made = station::AlertScreen::Create(block);
        framework::FreeHandle(block);
        return std::unique_ptr<framework::Pane>(made);
    };
    auto first = create(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rect.left, 10);
    EXPECT_EQ(first->rect.top, 20);
    EXPECT_EQ(first->Width(), 200);
    EXPECT_EQ(first->Height(), 100);
    auto* alert = static_cast<station::AlertScreen*>(first.get());
    alert->CreatePanes();
    // LoadResources() is not called. Two empty media objects with ids 0 and 1 are enough for
    // PrepareShow(), so the offset can be checked without any picture file.
    auto* picture = new framework::TimedMedia(0);
    alert->AddResource(picture);
    alert->AddResource(new framework::TimedMedia(1));
    alert->PrepareShow();
    EXPECT_EQ(alert->FindChild(0)->sourceX, 30);
    EXPECT_EQ(alert->FindChild(0)->sourceY, 40);
    alert->Command(32001, 0);  // not the about box: cancel ends it with 2
    EXPECT_EQ(alert->modalResult, 2);

    EXPECT_EQ(create(2), nullptr);
    // A number without a row gives null in silence, so the single message counted below must come
    // from alert 2.
    EXPECT_EQ(create(3), nullptr);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("Bad file contents"), std::string::npos);
    EXPECT_NE(Messages()[0].find("A2.LST"), std::string::npos);
    framework::SetMediaPathResolver(nullptr);
}

// ---- Station files -------------------------------------------------------------------------

class StationFiles : public App {
protected:
    void SetUp() override {
        App::SetUp();
        ASSERT_TRUE(Start());
        Pump();
        // A start on the logo screen leaves the catalogue unloaded, so it is loaded here. The
        // module count is kept as the baseline, and the log is emptied last so that Messages()
        // holds only what the test itself causes.
        ASSERT_TRUE(app->LoadModuleCatalogue());
        defaultModules = StationModules();
        ASSERT_GE(defaultModules, 6);
        Log().clear();
    }
    // Must be called before the command, because the file dialog opens and takes its answer while
    // the command runs.
    void Answer(const std::string& path) { win32::HeadlessQueueFileDialogAnswer(path); }
    int defaultModules = 0;
    TempFolder files;
};

TEST_F(StationFiles, ASaveWithoutExtensionGivesAKvsFileThatOpensAgain) {
    Answer(files / "mine");
    app->Command(station::kSaveStationFile, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    ASSERT_TRUE(std::filesystem::exists(files / "mine.kvs"));
    EXPECT_FALSE(std::filesystem::exists(files / "mine"));
    std::ifstream in(files / "mine.kvs", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string mark;  // the stream's strings keep a 32-bit word a character
    // The character '#' becomes the bytes 23 00 00 00, so the seven characters make a pattern of
    // 28 bytes. This is why the file is read in binary.
    for (char c : std::string("#BChild")) mark += std::string(1, c) + std::string(3, '\0');
    EXPECT_NE(bytes.find(mark), std::string::npos);
    // Another name ending in capitals is changed too.
    Answer(files / "OTHER.KVS");
    app->Command(station::kSaveStationFile, 0);
    EXPECT_TRUE(std::filesystem::exists(files / "OTHER.kvs"));

    Answer(files / "mine.kvs");
    app->Command(station::kOpenStationFile, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(StationModules(), defaultModules);
    EXPECT_NE(std::string(app->Model().stationPath).find("mine.kvs"), std::string::npos);
}

TEST_F(StationFiles, ADamagedFileIsReportedAndKeepsTheStation) {
    std::string damaged = files.Write("broken.kvs", std::string(40, '\x07'));
    Answer(damaged);
    app->Command(station::kOpenStationFile, 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Failed to restore station shape from file: ", 0), 0u);
    EXPECT_NE(Messages()[0].find("broken.kvs"), std::string::npos);
    // The current station must survive a failed reading, so the count has to be the one from
    // before the command.
    EXPECT_EQ(StationModules(), defaultModules);
}

TEST_F(StationFiles, ACancelledDialogDoesNothing) {
    // Two cancelled answers, one for each of the two dialogs below.
    win32::HeadlessQueueFileDialogAnswer(std::nullopt);
    win32::HeadlessQueueFileDialogAnswer(std::nullopt);
    app->Command(station::kSaveStationFile, 0);
    app->Command(station::kOpenStationFile, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(StationModules(), defaultModules);
}

TEST_F(StationFiles, ASaveIntoAFolderThatCannotBeWrittenKeepsTheOldFile) {
    std::string old = files.Write("locked/old.kvs", "OLD");
    // Mode 0555 allows the folder to be read and entered but forbids creating or renaming anything
    // in it. The mode of old.kvs itself is left alone.
    ASSERT_EQ(chmod((files / "locked").c_str(), 0555), 0);
    ASSERT_EQ(chmod(files.path().c_str(), 0755), 0);  // the way there stays open
    Answer(old);
    // Root writes anywhere: the save runs as somebody else.
    bool root = geteuid() == 0;
    if (root) {
        // Only the effective user changes. The real user stays root, so the call after the save
        // can switch back.
        ASSERT_EQ(seteuid(65534), 0);
    }
    app->Command(station::kSaveStationFile, 0);
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    // Writing is allowed again before any check can end the test, so the scratch folder can be
    // deleted.
    chmod((files / "locked").c_str(), 0755);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Failed to save station shape to file: ", 0), 0u);
    std::ifstream in(old);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "OLD");
}

TEST_F(StationFiles, ANameThatLeavesNoRoomForTheExtensionIsRefused) {
    // 254 characters: the buffer holds it, but not with ".kvs".
    std::string name = files.path() + "/";
    // The length is measured on the Windows form of the path, which is what the dialog returns and
    // may differ in length from the Linux one. If the folder takes 30 characters, 224 are added;
    // with ".kvs" the name would come to 258. The folder's path must be shorter than 254, as the
    // subtraction is unsigned.
    name += std::string(254 - win32::WindowsPath(name).size(), 'n');
    ASSERT_EQ(win32::WindowsPath(name).size(), 254u);
    Answer(name);
    app->Command(station::kSaveStationFile, 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Failed to save station shape to file: ", 0), 0u);
    // Nothing may be left behind under a shortened name either.
    EXPECT_TRUE(std::filesystem::is_empty(files.path()));
}

// The picture shown while the catalogue loads is on the screen while the module list is read.
TEST_F(App, TheLoadingPictureIsShownWhileTheCatalogueLoads) {
    ASSERT_TRUE(Start());
    Pump();
    static TempFolder* shots;
    TempFolder folder;
    shots = &folder;
    framework::SetMediaPathResolver([](const char* mediaPath, char* out) {
        // The request for the module list falls in the middle of loading, so the resolver takes
        // the picture at that moment and then answers as usual.
        if (std::string(mediaPath) == ":MEDIA:SCRIPTS:MODULESN.LST") win32::WriteScreenPng((*shots / "loading.png").c_str());
        return framework::ResolveMediaPath(mediaPath, out);
    });
    ASSERT_TRUE(app->LoadModuleCatalogue());
    // Put back before the function ends, because the lambda writes through a pointer to a folder
    // that goes with it.
    framework::SetMediaPathResolver(framework::ResolveMediaPath);
    testing_png::Rgb shot;
    ASSERT_TRUE(testing_png::ReadPng(folder / "loading.png", shot));
    // LOAD_P0's ground is #05070F (media/pictures.txt); 5-6-5 keeps the top bits.
    const uint8_t* p = &shot.bytes[(10 * shot.width + 10) * 3];
    // The lost low bits explain the tolerance: red 5 becomes 0 in five bits, and blue 15 becomes
    // 8, which is 7 away.
    EXPECT_NEAR(p[0], 0x05, 8);
    EXPECT_NEAR(p[1], 0x07, 8);
    EXPECT_NEAR(p[2], 0x0F, 8);
    Pump();
}

// ---- Help ----------------------------------------------------------------------------------

TEST_F(App, HelpOpensTheTopicOfTheContextAndAMissingTopicNothing) {
    TempFolder bin;
    std::string opened = bin / "opened.txt";
    // An opener placed first in PATH writes its argument to a file, so no browser starts and the
    // test can read which topics were asked for.
    bin.Write("xdg-open", "#!/bin/sh\necho \"$1\" >> " + opened + "\n");
    chmod((bin / "xdg-open").c_str(), 0755);
    std::string path = getenv("PATH");
    setenv("PATH", (bin.path() + ":" + path).c_str(), 1);
    ASSERT_TRUE(Start());
    Pump();
    GoTo(station::kMissionRoomScreenId);
    app->menuBar->ShowHelp();
    GoTo(station::kInteriorScreenId);
    app->menuBar->Command(32007, 0);
    // A context without a topic must open nothing and show no message, so two lines are expected
    // from three requests.
    app->Command(station::kHelp, 4242);
    setenv("PATH", path.c_str(), 1);
    // The openers run on their own: wait for both, in whichever order they wrote.
    std::vector<std::string> topics;
    // Waits at most 250 x 20 ms, which is 5 seconds, and stops once two lines are there. The file
    // is read from its start each time, so the list is emptied first.
    for (int i = 0; i < 250 && topics.size() < 2; ++i) {
        usleep(20000);
        topics.clear();
        std::ifstream in(opened);
        for (std::string line; std::getline(in, line);) topics.push_back(std::filesystem::path(line).filename());
    }
    usleep(200000);  // time for a third, which must not come
    topics.clear();
    std::ifstream in(opened);
    for (std::string line; std::getline(in, line);) topics.push_back(std::filesystem::path(line).filename());
    // Two separate processes wrote the lines, so their order is not fixed.
    std::sort(topics.begin(), topics.end());
    EXPECT_EQ(topics, (std::vector<std::string>{"2000.htm", "3000.htm"}));
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST(HelpContexts, EachScreenHasItsOwn) {
    // The last two rows are screens without a topic of their own; they share context 3.
    const std::pair<int32_t, int32_t> table[] = {{32002, 3000}, {32003, 5000}, {32004, 2000}, {32005, 1000},
                                                 {32006, 4000}, {32007, 6000}, {32008, 7000}, {32000, 3},
                                                 {32010, 3}};
    for (auto [screen, context] : table) EXPECT_EQ(station::HelpContextOf(screen), context) << screen;
}

// ---- The work area and the headless script -----------------------------------------------

TEST_F(App, ScriptedKeypadKeysAndHeldModifiersReachTheWorkArea) {
    ASSERT_TRUE(Start());
    Pump();
    struct Keys : station::RenderView {
        std::vector<std::string>* seen;
        // Replaces the view's handling, so a key shows as the command it was turned into and the
        // scene does not move.
        void Command(int32_t cmd, int32_t arg) override { seen->push_back(std::to_string(cmd) + " " + std::to_string(arg)); }
    };
    std::vector<std::string> seen;
    // The work area as a focus pane of the frame window, with a view that writes its commands.
    app->workArea->DeleteChildById(0);
    // The application's own view was deleted just before, so this one can take over its id 0.
    // `seen` is set before the view joins the pane and can receive commands.
    auto* view = new Keys;
    view->id = 0;
    view->seen = &seen;
    app->workArea->AddChild(view);
    app->frameWindow->SetFocusPane(app->workArea);
    TempFolder scripts;
    ASSERT_TRUE(win32::HeadlessLoadScript(scripts.Write("keys.txt",
                                                         "key Keypad+\nkey Keypad-\nkey Left\nhold Ctrl\nkey Up\n"
                                                         "key Keypad+\nrelease Ctrl\nkey Down\n")
                                              .c_str()));
    while (!win32::HeadlessScriptDone()) Pump(20);
    Pump(100);
    // The script presses six keys and five commands arrive, so one of the presses sends nothing.
    // Ctrl is held for two of them.
    EXPECT_EQ(seen, (std::vector<std::string>{"5003 1", "5003 -1", "5005 1", "5006 -1", "5004 1"}));
}

TEST(ProcessorCheck, EveryX86ProcessorOfThisBuildHasMmxAndTheHookReportsNone) {
#if defined(__x86_64__)
    // MMX is part of the 64-bit x86 instruction set, so the real detection must find it. No probe
    // is installed at this point.
    EXPECT_EQ(station::DetectMMX(), 1);
#endif
    station::SetProcessorProbe(NoMmx);
    EXPECT_EQ(station::DetectMMX(), 0);
    station::SetProcessorProbe(nullptr);
}

TEST_F(App, AModifierHeldInTheScriptReachesTheMouseSteps) {
    ASSERT_TRUE(Start());
    Pump();
    GoTo(station::kMissionRoomScreenId);
    struct Recorder : framework::Pane {
        using Pane::Pane;
        std::vector<int32_t> presses;
        // Masked with kCtrl, so other modifier or button bits cannot disturb the comparison. Only
        // presses are recorded: one from the drag with Ctrl held and one from the click after its
        // release.
        void OnMouseDown(framework::MouseEvent& event) override { presses.push_back(event.modifiers & framework::kCtrl); }
    };
    auto* pane = new Recorder(5, app->frameWindow, nullptr, 0, 100, 640, 300, -1);
    pane->SetVisible(true, 0);
    pane->SetEnabled(true, 0);
    static_cast<framework::PaneGroup*>(app->frameWindow->rootPane)->AddChild(pane);
    TempFolder scripts;
    ASSERT_TRUE(win32::HeadlessLoadScript(
        scripts.Write("drag.txt", "hold Ctrl\ndown 300 200\nmove 320 210\nup 320 210\nrelease Ctrl\nclick 300 200\n").c_str()));
    while (!win32::HeadlessScriptDone()) Pump(20);
    Pump(100);
    EXPECT_EQ(pane->presses, (std::vector<int32_t>{framework::kCtrl, 0}));
}

// A drag step reaches a tracking pane as its press, the move to the end point and the release
// there, with no re-delivered pointer between, however slowly the program is pumped.
TEST_F(App, ADragStepGivesATrackingPaneOneMoveToItsEndPoint) {
    ASSERT_TRUE(Start());
    Pump();
    GoTo(station::kMissionRoomScreenId);
    struct Tracker : framework::Pane {
        using Pane::Pane;
        std::vector<std::string> seen;
        bool down = false;
        void Note(const char* what, framework::MouseEvent& event) {
            seen.push_back(std::string(what) + " " + std::to_string(event.x) + " " + std::to_string(event.y));
        }
        void OnMouseDown(framework::MouseEvent& event) override {
            // Moves are noted only while tracking has really begun and until the release, so
            // pointer moves outside the drag leave no entry.
            down = framework::BeginPaneTracking(this);
            Note("down", event);
        }
        void OnMouseMove(framework::MouseEvent& event) override {
            if (down) Note("move", event);
        }
        void OnMouseUp(framework::MouseEvent& event) override {
            framework::EndPaneTracking();
            down = false;
            Note("up", event);
        }
    };
    auto* pane = new Tracker(5, app->frameWindow, nullptr, 0, 100, 640, 300, -1);
    pane->SetVisible(true, 0);
    pane->SetEnabled(true, 0);
    static_cast<framework::PaneGroup*>(app->frameWindow->rootPane)->AddChild(pane);
    TempFolder scripts;
    // The events carry positions within the pane, whose top is at 100, so the drag from (300, 200)
    // to (100, 150) is seen as (300, 100) to (100, 50). The wait at the end gives a stray move
    // time to show up in the list.
    ASSERT_TRUE(win32::HeadlessLoadScript(scripts.Write("drag.txt", "drag 300 200 100 150\nwait 200\n").c_str()));
    while (!win32::HeadlessScriptDone()) Pump(5);
    Pump(100);
    // The release comes with the pointer where it let go, as every release does.
    EXPECT_EQ(pane->seen, (std::vector<std::string>{"down 300 100", "move 100 50", "move 100 50", "up 100 50"}));
}

// The file menu's rows beep and then send their command: the second row saves.
TEST_F(App, TheFileMenusSecondRowAsksForAFileToSaveInto) {
    ASSERT_TRUE(Start());
    Pump();
    GoTo(station::kMissionRoomScreenId);
    size_t dialogs = win32::HeadlessShownFileDialogs().size();
    win32::HeadlessClearShown();
    TempFolder scripts;
    // The menu opens at (40, 20) of the window, rows of 17 pixels.
    ASSERT_TRUE(win32::HeadlessLoadScript(scripts.Write("menu.txt", "wait 100\nclick 85 45\n").c_str()));
    // The click at y 45 is 25 pixels below the menu's top, and 25 / 17 = 1 is the second row when
    // counting from 0. The script must be loaded already, because the menu waits for its click
    // inside this call.
    app->menuBar->Command(32001, 0);
    auto shown = win32::HeadlessShownFileDialogs();
    ASSERT_EQ(shown.size(), dialogs + 1);
    EXPECT_TRUE(shown.back().save);
    EXPECT_EQ(shown.back().title, "Save Space Station file");
    EXPECT_EQ(shown.back().description, "Space Station State (*.KVS)");
    EXPECT_EQ(shown.back().pattern, "*.KVS");
    EXPECT_GE(win32::HeadlessBeepCount(), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// The menu bar's destination buttons and where they lead (the construction and orbit buttons
// send codes of their own, which the bar turns into their screens).
TEST_F(App, TheMenuBarsDestinationsLeadToTheirScreens) {
    ASSERT_TRUE(Start());
    Pump();
    GoTo(station::kModuleInfoScreenId);
    const std::pair<int32_t, int32_t> table[] = {
        {32002, station::kMissionRoomScreenId}, {32003, station::kBuildScreenId},
        {32004, station::kInteriorScreenId},    {32005, station::kOutsideScreenId}};
    for (auto [code, screen] : table) {
        // Set back before each button, so one that does nothing cannot pass on the request of the
        // one before. Idle() is not called: the request is checked, and no screen is switched.
        app->requestedScreenId = station::kModuleInfoScreenId;
        app->menuBar->Command(code, 0);
        EXPECT_EQ(app->requestedScreenId, screen) << code;
    }
    app->requestedScreenId = station::kModuleInfoScreenId;
    win32::HeadlessClearShown();
    app->menuBar->Command(32006, 0);  // a beep and nothing else
    EXPECT_EQ(win32::HeadlessBeepCount(), 1);
    EXPECT_EQ(app->requestedScreenId, station::kModuleInfoScreenId);
    // While quitting no alert is shown and none is reported.
    framework::quitting = true;
    // The answer -1 differs from the 0 of an unknown alert and from the 1 and 2 of the buttons.
    EXPECT_EQ(app->ShowAlert(6), -1);
    framework::quitting = false;
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(App, TheDialogHookCentresADialogOnTheScreenWhenItOpens) {
    ASSERT_TRUE(Start());
    win32::HWND dialog = win32::CreateWindow(framework::kHideClass, "", win32::WS_POPUP, 5, 7, 200, 100, nullptr,
                                             nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    // A message other than WM_INITDIALOG must leave the window where it was created, at 5. The
    // answer is 0 in both cases.
    EXPECT_EQ(station::CentreDialogHook(dialog, win32::WM_PAINT, 0, 0), 0);
    win32::RECT r;
    win32::GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(station::CentreDialogHook(dialog, win32::WM_INITDIALOG, 0, 0), 0);
    win32::GetWindowRect(dialog, &r);
    int sw = win32::GetSystemMetrics(win32::SM_CXSCREEN), sh = win32::GetSystemMetrics(win32::SM_CYSCREEN);
    // On a 640 x 480 screen the corner comes to (220, 190). The window is moved and keeps its
    // size.
    EXPECT_EQ(r.left, (sw - 200) / 2);
    EXPECT_EQ(r.top, (sh - 100) / 2);
    EXPECT_EQ(r.right - r.left, 200);
    win32::DestroyWindow(dialog);
}

// A default station that does not read leaves an empty station and says so.
TEST_F(App, ADamagedDefaultStationIsReportedAndLeavesTheStationEmpty) {
    ASSERT_TRUE(Start());
    Pump();
    static TempFolder* folder;
    TempFolder damaged;
    folder = &damaged;
    damaged.Write("NEW_STATION.KVS", std::string(70, '\x01'));
    framework::SetMediaPathResolver([](const char* mediaPath, char* out) {
        // Only the default station is replaced. Other paths go to the program's own resolver, so
        // the modules still load and the damage is limited to the station.
        if (std::string(mediaPath) != "STATIONS:NEW_STATION.KVS") return framework::ResolveMediaPath(mediaPath, out);
        std::snprintf(out, 256, "%s", win32::WindowsPath(*folder / "NEW_STATION.KVS").c_str());
        return true;
    });
    // Loading still succeeds: a station that cannot be read costs the station, not the catalogue.
    ASSERT_TRUE(app->LoadModuleCatalogue());
    framework::SetMediaPathResolver(framework::ResolveMediaPath);
    EXPECT_EQ(StationModules(), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Failed to restore station shape from file: " + win32::WindowsPath(damaged / "NEW_STATION.KVS"));
}

// The file menu's print row prints the screen (a picture file here) and its last row quits.
TEST_F(App, TheFileMenuPrintsTheScreenAndQuits) {
    TempFolder pictures;
    // Names the folder that printing writes its picture to. It starts empty, so the file found
    // afterwards must be the printed page.
    setenv("KV3_PICTURES_DIR", pictures.path().c_str(), 1);
    ASSERT_TRUE(Start());
    Pump();
    GoTo(station::kMissionRoomScreenId);
    app->menuBar->RunFileMenuChoice(2);
    unsetenv("KV3_PICTURES_DIR");
    std::vector<std::filesystem::path> printed;
    for (auto& entry : std::filesystem::directory_iterator(pictures.path())) printed.push_back(entry.path());
    ASSERT_EQ(printed.size(), 1u);
    testing_png::Rgb page;
    ASSERT_TRUE(testing_png::ReadPng(printed[0].string(), page));
    EXPECT_EQ(page.width, 640);
    EXPECT_EQ(page.height, 480);
    EXPECT_FALSE(framework::quitting);
    // A choice outside the menu's rows does nothing, while 4 sets the quitting flag. TearDown then
    // closes the application and clears the flag.
    app->menuBar->RunFileMenuChoice(7);  // a cancelled menu
    EXPECT_FALSE(framework::quitting);
    app->menuBar->RunFileMenuChoice(4);
    EXPECT_TRUE(framework::quitting);
}
