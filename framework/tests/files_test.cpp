/*
 * Exercises the file helpers and the program launcher against real files in a TempFolder. The
 * seek, read and delete checks run in sequence on a single file, so their expected values depend
 * on the position or state left by the call before.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "framework/files.h"
#include "framework/utility.h"
#include "platform/win32/kernel.h"
#include "testing/temp_folder.h"

using namespace framework;
using testing_support::TempFolder;

TEST(FileHelpers, SeekOriginsAndSizeKeepThePosition) {
    TempFolder dir;
    std::string path = win32::WindowsPath(dir.Write("F.BIN", "abcdefgh"));
    FileHandle file = FileOpen(path.c_str(), 0);
    ASSERT_GE(file, 3);
    EXPECT_EQ(FileSeek(file, 0, 3), 3);
    EXPECT_EQ(FileSeek(file, 1, 2), 5);
    EXPECT_EQ(FileSeek(file, 2, -1), 7);
    EXPECT_EQ(FileSeek(file, 7, 1), 1);  // any other origin counts from the start
    EXPECT_EQ(FileSize(file), 8);
    // Asking for the size must not move the position: it stays at 1, so 7 of the 8 bytes are left
    // for the first read, and a read at the end gives 0.
    EXPECT_EQ(FileTell(file), 1);
    char buffer[16];
    EXPECT_EQ(FileRead(file, 16, buffer), 7);
    EXPECT_EQ(FileRead(file, 16, buffer), 0);
    FileClose(file);
    FileClose(-1);
    EXPECT_EQ(FileDelete(path.c_str()), 0);
    EXPECT_EQ(FileDelete(path.c_str()), -1);
    EXPECT_EQ(FileOpen(path.c_str(), 0), -1);
}

TEST(FileHelpers, SplitPath) {
    char drive[3], folder[256], name[256], ext[256];
    SplitPath("C:\\KV3\\STATIONS\\MY.STATION.KVS", drive, folder, name, ext);
    EXPECT_STREQ(drive, "C:");
    EXPECT_STREQ(folder, "\\KV3\\STATIONS\\");
    // The name runs to the last dot, so MY.STATION keeps its inner dot; the extension carries its
    // own dot.
    EXPECT_STREQ(name, "MY.STATION");
    EXPECT_STREQ(ext, ".KVS");
    SplitPath("NAME", drive, folder, name, ext);
    EXPECT_STREQ(drive, "");
    EXPECT_STREQ(folder, "");
    EXPECT_STREQ(name, "NAME");
    EXPECT_STREQ(ext, "");
}

TEST(FileHelpers, MediaFileExistsConvertsThePathInPlace) {
    TempFolder dir;
    dir.Write("MEDIA/A.PIC", "x");
    std::string root = win32::WindowsPath(dir.path());  // "C:\..."
    std::string media = ":" + root + ":MEDIA:A.PIC";
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", media.c_str());
    ASSERT_TRUE(MediaFileExists(buffer));
    EXPECT_EQ(std::string(buffer), ":" + root + "\\MEDIA\\A.PIC");
    std::string missing = ":" + root + ":MEDIA:B.PIC";
    std::snprintf(buffer, sizeof buffer, "%s", missing.c_str());
    EXPECT_FALSE(MediaFileExists(buffer));
    // A path that is not found keeps its colon form, unlike one that was found.
    EXPECT_EQ(std::string(buffer), missing);
}

TEST(Launch, ProgramArgumentStaysOneArgumentWhateverItHolds) {
    TempFolder dir;
    std::string awkward = dir / "a b;$(echo no)&.txt";
    ASSERT_TRUE(RunProgram("touch", awkward.c_str()));
    // RunProgram can return before the program has done its work, so the file is polled for, up to
    // 200 times 10 ms, or two seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(awkward); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(awkward));
    // A path split at the blank would have made touch create a file called a.
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_FALSE(RunProgram((dir / "no-such-program").c_str(), nullptr));
}
