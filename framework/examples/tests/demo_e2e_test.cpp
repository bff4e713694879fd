// The demonstration program run as a whole, in the headless display with a script of input.
#include "framework/examples/tests/demo_support.h"

using namespace demo_test;
using testing_support::Lines;


// Compares the whole output, so an extra, missing or reordered line fails. The startup lines
// follow the stages that DemoApp wraps.
TEST_F(Demo, WalksItsScreensAndShutsDownInOrder) {
    // The point 150,150 lies in the button, which covers 100 to 300 across and 100 to 200 down;
    // 450,350 lies in the alarm pane. The waits let a switch finish before the next input.
    auto run = Run("wait 500\n"
                   "click 150 150\n"       // the button: to the second screen
                   "wait 500\n"
                   "key Backspace\n"       // back through the history
                   "wait 500\n"
                   "click 450 350\n"       // a failure shown by its string id
                   "key Ctrl+M\n"          // an accelerator of the menu
                   "key Alt+F4\n");        // the system's close
    EXPECT_EQ(run.exitCode, 0);
    // Backspace pops 32001, so screen 1 appears twice. The message line comes before its box
    // because Command prints before the base class shows it.
    const std::vector<std::string> expected = {
        "check windows version", "check display", "init quicktime", "register classes", "load resources",
        "init settings", "init sound", "open", "screen 1", "request 32002", "screen 2", "back 32001", "screen 1",
        "message 1021", "message box: Application Error: There is no Internet Document for this application",
        "view command 203", "close", "term", "exit 0"};
    EXPECT_EQ(Lines(run.output), expected);
}

// P is pressed on the second screen, so its green background tells a correct print from one of the
// blue first screen.
TEST_F(Demo, PrintsTheScreenIntoThePicturesFolder) {
    auto run = Run("wait 500\nclick 150 150\nwait 500\nkey P\nwait 100\nkey Alt+F4\n");
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::filesystem::path> files;
    for (auto& entry : std::filesystem::directory_iterator(dir / "pictures")) files.push_back(entry.path());
    // Must stop the test on failure, since files[0] is read next.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".png");
    Picture printed = ReadPng(files[0].string());
    // Also catches an unreadable file, which gives width 0; At does not check its coordinates.
    ASSERT_EQ(printed.width, 640);
    ASSERT_EQ(printed.height, 480);
    // The 16-bit green 0x8000 has the high byte 0x80, hence 0x008000; each channel may be off by
    // 8.
    EXPECT_TRUE(Near(printed.At(10, 10), 0x008000, 8));   // the second screen's background
    EXPECT_TRUE(Near(printed.At(150, 150), 0xFFFF00, 8)); // its button
}

// Open accepts the id 12345 from the settings file, and the failure shows only at the switch. The
// program still shuts down in order with code 0.
TEST_F(Demo, AStartScreenWithoutAFactoryIsReportedAndEndsTheProgram) {
    dir.Write("windows/ZANOR.INI", "[KOVA 1.0]\nStartScreen=12345\n");
    auto run = Run("wait 2000\n");
    EXPECT_EQ(run.exitCode, 0);
    auto lines = Lines(run.output);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "message box: Application Error: Cannot show screen 12345"),
              lines.end());
    // Guards the step back of three from the end, which needs that many lines.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"close", "term", "exit 0"}));
}

// Starts that cannot go on end at once with one line on standard error, instead of running
// until killed.
TEST_F(Demo, BadStartsEndWithOneLine) {
    using testing_support::kUnset;
    // The first step is valid and the second is not, so the expected message must name the faulty
    // step itself.
    std::string script = dir.Write("bad-step.txt", "wait 100\nfrobnicate 1\n");
    // said is a fragment looked for in standard error; name labels the case in a failure report.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        const char* said;
    } cases[] = {
        {"no display and no backend",
         {{"KV3_BACKEND", kUnset}, {"DISPLAY", kUnset}, {"WAYLAND_DISPLAY", kUnset}},
         "no display: set DISPLAY, or KV3_BACKEND=headless"},
        {"a window without a display",
         {{"KV3_BACKEND", "sdl"},
          {"DISPLAY", kUnset},
          {"WAYLAND_DISPLAY", kUnset},
          {"SDL_VIDEODRIVER", kUnset}},
         "cannot open a window: no display reachable"},
        {"a window on a display nobody serves",
         {{"KV3_BACKEND", "sdl"},
          {"DISPLAY", ":97"},
          {"WAYLAND_DISPLAY", kUnset},
          {"SDL_VIDEODRIVER", kUnset}},
         "cannot open a window: no display reachable"},
        {"an unknown backend", {{"KV3_BACKEND", "tty"}}, "KV3_BACKEND=tty: it is headless or sdl"},
        {"a script that does not exist",
         {{"KV3_BACKEND", "headless"}, {"KV3_HEADLESS_SCRIPT", dir / "none.txt"}},
         "headless script: cannot read"},
        {"a script with a step it cannot read",
         {{"KV3_BACKEND", "headless"}, {"KV3_HEADLESS_SCRIPT", script}},
         "headless script: cannot read \"frobnicate 1\""},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A copy, so the additions below do not alter the table of cases.
        auto env = k.env;
        env.push_back({"KV3_WINDIR", dir / "windows"});
        env.push_back(
            {"ASAN_OPTIONS", "detect_leaks=0"});  // the system's display libraries keep theirs
        auto started = std::chrono::steady_clock::now();
        // The limit is well above the two seconds checked below, so a hang shows as timedOut and a
        // slow start as a failed time check.
        auto run = testing_support::RunProgram({KV3_DEMO}, env, 10000);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_FALSE(run.timedOut);
        // Only failure is required, not a particular exit code.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.errors.find(k.said), std::string::npos) << run.errors;
        EXPECT_LT(seconds, 2.0);  // a second, with room for the sanitizers' start
    }
}

// The script has no closing key, so running out of steps must itself bring the normal close, with
// exit code 0 and no timeout.
TEST_F(Demo, AScriptThatEndsWithoutQuittingClosesTheProgram) {
    auto run = Run("wait 300\nclick 150 150\nwait 200\n");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    auto lines = Lines(run.output);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"close", "term", "exit 0"}));
    // Shows that the click was handled before the script's end closed the program.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "screen 2"), lines.end());
}
