/*
 * Checks reading the INI settings, turning colon-separated media paths into Windows paths, finding
 * the media disc by its label and showing error messages. Three temporary folders stand for the
 * program folder, the Windows folder and drive D:, and hook functions record message boxes, beeps
 * and disc prompts in file-level variables that the tests read afterwards. The path tests call
 * ReadSettings first, because it fills programFolder and cdPath, on which the resolvers build.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/report.h"
#include "framework/settings.h"
#include "platform/win32/kernel.h"
#include "testing/temp_folder.h"

using namespace framework;
using testing_support::TempFolder;

namespace {

// What the message boxes and the media-disc prompt were asked to show.
std::vector<std::string> g_messages;
std::vector<std::string> g_entries;  // scripted answers to the prompt; none left means Abort
int g_prompts = 0;
char g_promptDrive = 0;
int g_beeps = 0;

int RecordMessage(win32::HWND, const char* text, const char* caption, win32::UINT) {
    g_messages.push_back(std::string(caption) + ": " + text);
    return win32::IDOK;
}

// Uses up one scripted entry per attempt, so accept sees them in order and a refused one is not
// offered again. g_prompts counts prompts opened, not entries tried.
int ScriptedPrompt(const char*, char drive, DriveEntryCheck accept) {
    ++g_prompts;
    g_promptDrive = drive;
    while (!g_entries.empty()) {
        std::string entry = g_entries.front();
        g_entries.erase(g_entries.begin());
        if (accept(entry.c_str())) return 1;
    }
    return 0;
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadStrings());
        // googletest builds a new fixture for each test, but these variables outlive it and would
        // carry over what the test before recorded.
        g_messages.clear();
        g_entries.clear();
        g_prompts = 0;
        g_beeps = 0;
        quitting = false;
        win32::SetMessageBoxHandler(RecordMessage);
        win32::SetBeepHandler([](win32::UINT) { ++g_beeps; });
        SetMediaDiscPrompt(ScriptedPrompt);
        program.Write("KV3", "");
        win32::SetProgramPathForTest((program / "KV3").c_str());
        setenv("KV3_WINDIR", (windows.path()).c_str(), 1);
        setenv("KV3_DISC_ROOTS", disc.path().c_str(), 1);  // drive D:
    }
    void TearDown() override {
        // The hooks, the environment and quitting belong to the whole process, so left set they
        // would reach tests that do not use this fixture.
        win32::SetProgramPathForTest(nullptr);
        win32::SetMessageBoxHandler(nullptr);
        win32::SetBeepHandler(nullptr);
        SetMediaDiscPrompt(nullptr);
        unsetenv("KV3_WINDIR");
        unsetenv("KV3_DISC_ROOTS");
        quitting = false;
    }

    std::string Win(const std::string& linux) { return win32::WindowsPath(linux); }
    std::string ProgramFolder() { return Win(program.path()) + "\\"; }
    void WriteIni(const std::string& body) { windows.Write("ZANOR.INI", "[KOVA 1.0]\n" + body); }
    void Label(const std::string& text) { disc.Write("DISC.LAB", text); }

    TempFolder program, windows, disc;
    int32_t startScreen = 0;
};

}  // namespace

TEST_F(Settings, NoIniFileGivesTheDefaultsAndMediaBesideTheProgram) {
    program.Write("MEDIA/SCRIPTS/MODULESN.LST", "x");
    ASSERT_TRUE(ReadSettings(startScreen));
    EXPECT_EQ(startScreen, -1);
    EXPECT_EQ(std::string(programFolder), ProgramFolder());
    EXPECT_EQ(std::string(cdPath), ProgramFolder());
    char out[kPathSize];
    // The colons become backslashes behind cdPath. The result keeps the letter case of the request
    // although the file on disk is in capitals; LinuxPath then finds it regardless of case.
    ASSERT_TRUE(CallMediaPathResolver(":MEDIA:SCRIPTS:ModulesN.LST", out));
    EXPECT_EQ(std::string(out), ProgramFolder() + "MEDIA\\SCRIPTS\\ModulesN.LST");
    EXPECT_EQ(win32::LinuxPath(out), program / "MEDIA/SCRIPTS/MODULESN.LST");
    EXPECT_EQ(g_prompts, 0);
}

TEST_F(Settings, ReadsTheThreeKeys) {
    WriteIni("CDPath=\nStartScreen=32005\nINetBrowser=C:\\usr\\bin\\firefox\n");
    ASSERT_TRUE(ReadSettings(startScreen));
    EXPECT_EQ(startScreen, 32005);
    // Room for seven characters and the terminator, so the path is cut after the second backslash.
    char browser[8];
    GetBrowserPath(browser, sizeof browser);
    EXPECT_STREQ(browser, "C:\\usr\\");  // cut to the buffer, always terminated
    EXPECT_EQ(std::string(browserPath), "C:\\usr\\bin\\firefox");
}

TEST_F(Settings, CdPathNamingTheProgramFolderInAnotherCaseNeedsNoDisc) {
    std::string folder = Win(program.path());
    for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    WriteIni("CDPath=" + folder + "\n");  // lower case, no trailing separator
    ASSERT_TRUE(ReadSettings(startScreen));
    // The program folder holds no DISC.LAB, so a path not recognised as that folder would have led
    // to the prompt.
    EXPECT_EQ(g_prompts, 0);
}

TEST_F(Settings, MediaDiscFoundByItsLabel) {
    Label("kova 1.0\r\nanything after the line end");  // compared without regard to case
    WriteIni("CDPath=D:\\\n");
    ASSERT_TRUE(ReadSettings(startScreen));
    EXPECT_STREQ(cdPath, "D:\\");
    disc.Write("MEDIA/BUTTON.WAV", "x");
    char out[kPathSize];
    ASSERT_TRUE(ResolveMediaPath(":MEDIA:BUTTON.WAV", out));
    EXPECT_STREQ(out, "D:\\MEDIA\\BUTTON.WAV");
    EXPECT_EQ(g_prompts, 0);
}

TEST_F(Settings, LabelComparison) {
    struct Case { const char* label; bool accepted; };
    // The whole first line has to match: a trailing blank or a shortened text is refused, while a
    // line feed ends the label and is not compared.
    const Case cases[] = {
        {"KOVA 1.0", true}, {"Kova 1.0\n", true}, {"KOVA 1.0 ", false},
        {"KOVA 1.0\xa0", true},  // a byte of 128 and above ends the label
        {"KOVA", false}, {"", false},
    };
    for (const Case& k : cases) {
        Label(k.label);
        EXPECT_EQ(CheckDiscLabel((Win(disc.path()) + "\\").c_str()), k.accepted) << k.label;
    }
    EXPECT_FALSE(CheckDiscLabel(""));
    EXPECT_FALSE(CheckDiscLabel("Q:\\"));
}

TEST_F(Settings, PromptAsksUntilADriveHoldsTheDiscAndThenRemembersIt) {
    Label("KOVA 1.0");
    WriteIni("CDPath=E:\\KV3\n");      // no disc at E:
    // The first three are each refused with a beep, giving 3 beeps within one prompt; d is then
    // accepted, since D: is the labelled folder.
    g_entries = {"7", "DE", "e", "d"};  // a digit, two letters, a drive without the disc
    ASSERT_TRUE(ReadSettings(startScreen));
    EXPECT_EQ(g_prompts, 1);
    EXPECT_EQ(g_promptDrive, 'E');
    EXPECT_EQ(g_beeps, 3);
    EXPECT_STREQ(cdPath, "d:\\");
    char written[kPathSize];
    // The accepted drive is written back to the INI file in the case it was typed, so the next
    // start can find the disc without asking.
    win32::GetPrivateProfileString("KOVA 1.0", "CDPath", "", written, sizeof written, "ZANOR.INI");
    EXPECT_STREQ(written, "d:\\");
}

TEST_F(Settings, AbortedPromptStopsStartUp) {
    WriteIni("CDPath=E:\\\n");
    EXPECT_FALSE(ReadSettings(startScreen));
    EXPECT_EQ(g_prompts, 1);
}

TEST_F(Settings, MissingMediaFileAsksForTheDiscAndQuitsWhenAborted) {
    ASSERT_TRUE(ReadSettings(startScreen));
    char out[kPathSize];
    EXPECT_FALSE(ResolveMediaPath(":MEDIA:NONE.PIC", out));
    EXPECT_EQ(g_prompts, 1);  // the program folder holds no label
    // The default media folder is the program folder, which lies on C: as a Windows path, hence
    // the drive offered.
    EXPECT_EQ(g_promptDrive, 'C');
    EXPECT_TRUE(quitting);
}

TEST_F(Settings, PathsLeavingTheMediaRootsAreRefused) {
    ASSERT_TRUE(ReadSettings(startScreen));
    TempFolder outside;
    outside.Write("SECRET", "x");
    const std::string escapes[] = {
        ":..:SECRET", ":MEDIA:..:..:SECRET", "::etc:passwd", "\\etc\\passwd", "/etc/passwd",
        ":MEDIA/../../SECRET"};
    char out[kPathSize];
    for (const auto& path : escapes) {
        EXPECT_FALSE(ResolveMediaPath(path.c_str(), out)) << path;
    }
    // A refused path is handled apart from a missing file: no disc is asked for and quitting stays
    // false.
    EXPECT_EQ(g_prompts, 0);
    EXPECT_FALSE(quitting);
}

TEST_F(Settings, ProgramPathWithoutAFolderReportsMessage1012) {
    win32::SetProgramPathForTest("KV3");
    EXPECT_FALSE(ReadSettings(startScreen));
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "Application Error: Path initialization Error");
}

TEST_F(Settings, DamagedIniFileGivesTheDefaults) {
    // The length is given because the literal has a zero byte after 11 characters, where a plain C
    // string would end; 33 also takes in the literal's own terminator. StartScreen has no equals
    // sign and so yields no value.
    windows.Write("ZANOR.INI", std::string("\xff\xfe[KOVA 1.0\0garbage\nStartScreen\n", 33));
    ASSERT_TRUE(ReadSettings(startScreen));
    EXPECT_EQ(startScreen, -1);
    EXPECT_EQ(std::string(cdPath), ProgramFolder());
}

TEST(Report, ErrorsAreShownByStringIdUntilQuitting) {
    g_messages.clear();
    win32::SetMessageBoxHandler(RecordMessage);
    ShowErrorArg(1015, ":MEDIA:X.PIC");
    ShowError(1005);
    std::string longName(400, 'n');
    // Longer than a message may be: the finished text is cut to 255 characters, counted without
    // the caption.
    ShowErrorArg(1006, longName.c_str());
    QuitApplication();
    ShowError(1004);
    // Undone before the assertions, since a failing ASSERT_EQ returns from the test at once and
    // would leave the handler and quitting set.
    win32::SetMessageBoxHandler(nullptr);
    quitting = false;
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_EQ(g_messages[0], "Application Error: Cannot find file: :MEDIA:X.PIC");
    EXPECT_EQ(g_messages[1], "Application Error: Insufficent memory for operation");
    EXPECT_EQ(g_messages[2].size(), std::string("Application Error: ").size() + 255);
}
