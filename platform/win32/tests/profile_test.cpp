/*
 * Checks the settings files, clocks, system folders and key state of the win32 layer. The profile
 * tests write an INI file through the API and compare its exact bytes, or plant a file and read it
 * through the API, in a temporary folder chosen by an environment variable. The remaining tests
 * drive process-wide state such as environment variables, the clock source and the program path,
 * so what one of them leaves set can reach the tests after it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <string>

#include "platform/win32/kernel.h"
#include "testing/temp_folder.h"

using namespace win32;
using testing_support::TempFolder;

namespace {

// Points the Windows folder at a subfolder of a fresh temporary folder for each test. SetUp does
// not create the subfolder, which lets the first test see the write create it.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KV3_WINDIR", (dir.path() + "/windows").c_str(), 1);
    }
    void TearDown() override { unsetenv("KV3_WINDIR"); }

    // The fallback "none" tells a missing key from one that is present but empty. Values longer
    // than 255 characters come back cut.
    std::string Get(const char* section, const char* key, const char* fallback = "none") {
        char out[256];
        GetPrivateProfileString(section, key, fallback, out, sizeof out, "ZANOR.INI");
        return out;
    }

    TempFolder dir;
};

}  // namespace

TEST_F(Profile, MissingFileGivesTheDefaultsAndTheFirstWriteCreatesFolderAndFile) {
    EXPECT_EQ(Get("Prod 1.0", "CDPath", ""), "");
    // The function returns an unsigned value, so the default -1 arrives as 4294967295 and needs
    // the cast to compare as -1.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("Prod 1.0", "StartScreen", -1, "ZANOR.INI")), -1);
    EXPECT_TRUE(WritePrivateProfileString("Prod 1.0", "CDPath", "D:\\", "ZANOR.INI"));
    EXPECT_EQ(dir.Read("windows/ZANOR.INI"), "[Prod 1.0]\nCDPath=D:\\\n");
    EXPECT_EQ(Get("prod 1.0", "cdpath"), "D:\\");
}

TEST_F(Profile, WritingAKeyKeepsTheRestOfTheFile) {
    dir.Write("windows/ZANOR.INI",
              "; settings\r\n[Other]\r\nCDPath=X\r\n\r\n[Prod 1.0]\r\nStartScreen = 32005\r\n");
    EXPECT_TRUE(WritePrivateProfileString("Prod 1.0", "CDPath", "E:\\KV3\\", "ZANOR.INI"));
    EXPECT_TRUE(WritePrivateProfileString("Prod 1.0", "STARTSCREEN", "32002", "ZANOR.INI"));
    // An existing key is replaced in its place with the caller's spelling and without the spaces
    // around the equals sign. A new key goes to the end of its section, not to the CDPath of the
    // other one. Both lines take the file's CR LF endings, where a newly created file gets plain
    // LF.
    EXPECT_EQ(dir.Read("windows/ZANOR.INI"),
              "; settings\r\n[Other]\r\nCDPath=X\r\n\r\n[Prod 1.0]\r\nSTARTSCREEN=32002\r\n"
              "CDPath=E:\\KV3\\\r\n");
    EXPECT_EQ(Get("Other", "CDPath"), "X");
    EXPECT_EQ(GetPrivateProfileInt("Prod 1.0", "StartScreen", -1, "ZANOR.INI"), 32002u);
}

TEST_F(Profile, ValuesLongerThanTheBufferAreCut) {
    std::string longValue(300, 'v');
    WritePrivateProfileString("S", "K", longValue.c_str(), "ZANOR.INI");
    char out[256];
    // The result counts the characters copied without the closing zero: 256 - 1 = 255.
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", out, sizeof out, "ZANOR.INI"), 255u);
    EXPECT_EQ(std::string(out), longValue.substr(0, 255));
}

TEST_F(Profile, DamagedFileReadsAsFarAsItMakesSense) {
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The count of 43 also takes in the literal's closing zero. A section header without its
    // bracket still opens S, and a line without an equals sign defines no key.
    dir.Write("windows/ZANOR.INI", std::string("\x01\xff garbage\0\n[S\nK=1\n=novalue\n[T]\nbroken\nK=2", 43));
    EXPECT_EQ(Get("S", "K"), "1");
    EXPECT_EQ(Get("T", "K"), "2");
    EXPECT_EQ(Get("T", "broken"), "none");
    EXPECT_EQ(GetPrivateProfileInt("T", "missing", 7, "ZANOR.INI"), 7u);
    EXPECT_EQ(GetPrivateProfileInt("T", "broken", 7, "ZANOR.INI"), 7u);
}

TEST_F(Profile, AWriteReplacesTheFileInsteadOfRewritingItInPlace) {
    // The old file is never truncated: a reader that holds it open keeps the whole old text,
    // which is what a crash or a full disk in the middle of a write would leave behind.
    std::string path = dir.Write("windows/ZANOR.INI", "[S]\nK=old\n");
    // Opened before the write, so this handle stays with the old file even when the name comes to
    // stand for a new one.
    FILE* old = std::fopen(path.c_str(), "rb");
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "new", "ZANOR.INI"));
    char text[64] = {};
    std::fread(text, 1, sizeof text - 1, old);
    std::fclose(old);
    EXPECT_STREQ(text, "[S]\nK=old\n");
    EXPECT_EQ(dir.Read("windows/ZANOR.INI"), "[S]\nK=new\n");
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path() + "/windows")->path().filename(),
              "ZANOR.INI");  // no temporary copy left behind
}

TEST(Clock, SteppingClockAdvancesOnEveryRead) {
    // A read returns the current count and then adds the step: 0xFFFFFFF0, 0xFFFFFFFA, then
    // 0x100000004 cut to 32 bits, which is 4.
    SetSteppingClock(0xFFFFFFF0u, 10);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFAu);
    EXPECT_EQ(GetTickCount(), 4u);  // wraps like the real count
    SetRealClock();
    DWORD a = GetTickCount(), b = GetTickCount();
    // Unsigned subtraction gives the elapsed time even if the real count wraps between the two
    // reads.
    EXPECT_LE(b - a, 1000u);
}

// The local time: the headless backend's fixed setting, or the real clock (against the C
// library's localtime) with the setting absent, damaged or in the other backend. 2025-03-20
// is a Thursday (weekday 4).
TEST(Clock, LocalTimeFixedInTheHeadlessBackend) {
    // A null fixed time stands for the variable being unset.
    struct Case {
        const char* backend;
        const char* fixed;
        bool isFixed;
    };
    const Case cases[] = {{"headless", "2025-03-20 21:30", true},  {"headless", "2025-03-20 21:30:45", true},
                          {"headless", "2025-13-01 00:00", false}, {"headless", "noon", false},
                          {"sdl", "2025-03-20 21:30", false},      {"headless", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.backend) + " " + (c.fixed ? c.fixed : "(none)"));
        setenv("KV3_BACKEND", c.backend, 1);
        if (c.fixed) setenv("KV3_HEADLESS_CLOCK", c.fixed, 1);
        else unsetenv("KV3_HEADLESS_CLOCK");
        SYSTEMTIME t{};
        // Taken just before the call under test, so the two times can differ by a minute when the
        // minute turns in between.
        std::time_t before = std::time(nullptr);
        GetLocalTime(&t);
        if (c.isFixed) {
            EXPECT_EQ(t.wYear, 2025);
            EXPECT_EQ(t.wMonth, 3);
            EXPECT_EQ(t.wDay, 20);
            EXPECT_EQ(t.wDayOfWeek, 4);
            EXPECT_EQ(t.wHour, 21);
            EXPECT_EQ(t.wMinute, 30);
            // The form without seconds is 16 characters long and reads as second 0; a longer one
            // carries the 45.
            EXPECT_EQ(t.wSecond, std::strlen(c.fixed) > 16 ? 45 : 0);
        } else {
            std::tm now{};
            localtime_r(&before, &now);
            EXPECT_EQ(t.wYear, now.tm_year + 1900);
            EXPECT_EQ(t.wDayOfWeek, now.tm_wday);
            EXPECT_NEAR(t.wHour * 60 + t.wMinute, now.tm_hour * 60 + now.tm_min, 1);
        }
    }
    unsetenv("KV3_HEADLESS_CLOCK");
    unsetenv("KV3_BACKEND");
}

TEST(System, ReportsAnNtFamilyVersionFourOrLater) {
    DWORD version = GetVersion();
    // The low byte holds the major version, and a clear top bit marks the NT family.
    EXPECT_GE(version & 0xFF, 4u);
    EXPECT_EQ(version & 0x80000000u, 0u);
}

TEST(System, WindowsFolderFollowsTheSettingsFolderConvention) {
    char out[260];
    // With the direct setting gone, the folder comes from XDG_CONFIG_HOME, and without that from
    // .config under HOME. The Unix path is reported as if it lay on drive C, with backslashes.
    unsetenv("KV3_WINDIR");
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    GetWindowsDirectory(out, sizeof out);
    EXPECT_STREQ(out, "C:\\tmp\\cfg\\kv3");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/u", 1);
    GetWindowsDirectory(out, sizeof out);
    EXPECT_STREQ(out, "C:\\home\\u\\.config\\kv3");
}

TEST(System, ProgramPathIsInWindowsForm) {
    char out[260];
    ASSERT_GT(GetModuleFileName(nullptr, out, sizeof out), 0u);
    EXPECT_EQ(std::string(out).substr(0, 3), "C:\\");
    SetProgramPathForTest("/opt/kv3/KV3");
    GetModuleFileName(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "C:\\opt\\kv3\\KV3");
    SetProgramPathForTest(nullptr);
}

TEST(System, AsyncKeyStateRemembersAPressUntilAsked) {
    ReportKeyTransition(VK_SHIFT, true);
    ReportKeyTransition(VK_SHIFT, false);
    // Bit 0 reports a press since the last query and bit 15 a key that is down now. The query
    // clears bit 0, so the second one gives 0.
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 1);  // pressed since the last query, now up
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    ReportKeyTransition(VK_SHIFT, true);
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    // Leaves the key up for later tests, as its state outlives this one.
    ReportKeyTransition(VK_SHIFT, false);
}
