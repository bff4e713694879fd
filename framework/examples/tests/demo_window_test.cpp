// The demonstration program in a real window under a virtual X server.
#include "framework/examples/tests/demo_support.h"

using namespace demo_test;
using testing_support::RunProgram;

// The same program in a real window: a click switches screens, and the X display shows what
// the headless run shows.
TEST_F(Demo, RealWindowUnderAVirtualXServer) {
    if (system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    auto headless = Run("wait 500\nclick 150 150\nwait 600\nscreenshot " + (dir / "headless.png") + "\nkey Alt+F4\n");
    ASSERT_EQ(headless.exitCode, 0);

    std::string shot = dir / "x.png";
    std::string command =
        "KV3_BACKEND=sdl KV3_WINDIR='" + (dir / "windows") + "' '" + std::string(KV3_DEMO) + "' > '" +
        (dir / "x.log") + "' 2>/dev/null & demo=$!; "
        "sleep 2; xdotool mousemove 150 150 click 1; sleep 1.5; import -window root '" + shot + "'; "
        "xdotool key alt+F4; sleep 1; kill $demo 2>/dev/null; wait $demo";
    std::vector<std::pair<std::string, std::string>> env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    auto x = RunProgram({"xvfb-run", "-a", "-s", "-screen 0 640x480x24", "sh", "-c", command}, env);
    Picture real = ReadPng(shot), expected = ReadPng(dir / "headless.png");
    ASSERT_EQ(real.width, 640) << x.output;
    ASSERT_EQ(expected.width, 640);
    int differing = 0;
    for (int y = 0; y < 480; y += 4)
        for (int x2 = 0; x2 < 640; x2 += 4)
            if (!Near(real.At(x2, y), expected.At(x2, y), 12)) ++differing;
    EXPECT_LT(differing, 40) << "of " << (640 / 4) * (480 / 4) << " sampled pixels";
    std::string log = dir.Read("x.log");
    EXPECT_NE(log.find("screen 2"), std::string::npos) << log;
}

// A message box runs its own event loop; a signal while it is open still ends the program.
TEST_F(Demo, ASignalWhileAMessageBoxIsOpenEndsTheProgram) {
    if (system("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    dir.Write("windows/ZANOR.INI", "[KOVA 1.0]\nStartScreen=12345\n");  // a start that shows a box
    for (const char* signal : {"TERM", "INT"}) {
        SCOPED_TRACE(signal);
        std::string command = "KV3_BACKEND=sdl KV3_WINDIR='" + (dir / "windows") + "' '" +
                              std::string(KV3_DEMO) + "' > '" + (dir / "box.log") +
                              "' 2>/dev/null & demo=$!; sleep 2; kill -" + signal +
                              " $demo; "
                              "for i in 1 2 3 4 5 6 7 8 9 10; do sleep 0.1; kill -0 $demo "
                              "2>/dev/null || { echo ended; exit 0; }; done; "
                              "echo running; kill -KILL $demo";
        std::vector<std::pair<std::string, std::string>> env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
        auto x = RunProgram({"xvfb-run", "-a", "-s", "-screen 0 640x480x24", "sh", "-c", command},
                            env, 30000);
        EXPECT_EQ(x.output, "ended\n");
        std::string log = dir.Read("box.log");
        // Ended inside the box: opened, never closed.
        EXPECT_NE(log.find("open\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("close"), std::string::npos) << log;
    }
}
