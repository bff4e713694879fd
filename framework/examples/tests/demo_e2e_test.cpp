// The demonstration program run as a whole, in the headless display with a script of input.
#include "framework/examples/tests/demo_support.h"

using namespace demo_test;
using testing_support::Lines;


TEST_F(Demo, WalksItsScreensAndShutsDownInOrder) {
    auto run = Run("wait 500\n"
                   "click 150 150\n"       // the button: to the second screen
                   "wait 500\n"
                   "key Backspace\n"       // back through the history
                   "wait 500\n"
                   "click 450 350\n"       // a failure shown by its string id
                   "key Ctrl+M\n"          // an accelerator of the menu
                   "key Alt+F4\n");        // the system's close
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> expected = {
        "check windows version", "check display", "init quicktime", "register classes", "load resources",
        "init settings", "init sound", "open", "screen 1", "request 32002", "screen 2", "back 32001", "screen 1",
        "message 1021", "message box: Application Error: There is no Internet Document for this application",
        "view command 203", "close", "term", "exit 0"};
    EXPECT_EQ(Lines(run.output), expected);
}

TEST_F(Demo, PrintsTheScreenIntoThePicturesFolder) {
    auto run = Run("wait 500\nclick 150 150\nwait 500\nkey P\nwait 100\nkey Alt+F4\n");
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::filesystem::path> files;
    for (auto& entry : std::filesystem::directory_iterator(dir / "pictures")) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".png");
    Picture printed = ReadPng(files[0].string());
    ASSERT_EQ(printed.width, 640);
    ASSERT_EQ(printed.height, 480);
    EXPECT_TRUE(Near(printed.At(10, 10), 0x008000, 8));   // the second screen's background
    EXPECT_TRUE(Near(printed.At(150, 150), 0xFFFF00, 8)); // its button
}

TEST_F(Demo, AStartScreenWithoutAFactoryIsReportedAndEndsTheProgram) {
    dir.Write("windows/ZANOR.INI", "[KOVA 1.0]\nStartScreen=12345\n");
    auto run = Run("wait 2000\n");
    EXPECT_EQ(run.exitCode, 0);
    auto lines = Lines(run.output);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "message box: Application Error: Cannot show screen 12345"),
              lines.end());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"close", "term", "exit 0"}));
}

