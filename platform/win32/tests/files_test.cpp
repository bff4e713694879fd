/*
 * Checks path mapping and file calls against real files in temporary folders. Most tests write a
 * file under its Linux name, turn the path into the Windows form and pass that to the call under
 * test, so path mapping is exercised by the file tests too. The disc root test changes the
 * environment and the handle test closes standard input; both put things back at their end because
 * later tests share the process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/win32/kernel.h"
#include "testing/temp_folder.h"

using namespace win32;
using testing_support::TempFolder;

namespace {
std::string Win(const std::string& linux) { return WindowsPath(linux); }
}  // namespace

TEST(Paths, WindowsFormMapsOntoTheLinuxTreeWithoutRegardToCase) {
    TempFolder dir;
    std::string file = dir.Write("MEDIA/SCRIPTS/MODULESN.LST", "x");
    // The media tree and the program spell names in different cases.
    EXPECT_EQ(LinuxPath(Win(dir.path() + "/media/Scripts/ModulesN.LST").c_str()), file);
    // Here the tail is joined with backslashes after conversion, so both ways of forming a path
    // must reach the same file.
    EXPECT_EQ(LinuxPath((Win(dir.path()) + "\\MEDIA\\SCRIPTS\\modulesn.lst").c_str()), file);
    // A name that exists nowhere keeps its spelling, so it can be created.
    EXPECT_EQ(LinuxPath(Win(dir.path() + "/media/New.TXT").c_str()), dir.path() + "/MEDIA/New.TXT");
}

TEST(Paths, DriveLettersBeyondCAreTheDiscRoots) {
    TempFolder disc;
    setenv("KV3_DISC_ROOTS", disc.path().c_str(), 1);
    disc.Write("DISC.LAB", "x");
    EXPECT_EQ(DiscRoots().at(0), disc.path());
    EXPECT_EQ(LinuxPath("d:\\disc.lab"), disc.path() + "/DISC.LAB");
    // Bit 0 stands for A, so bit 3 is D, the first letter given to a disc root.
    EXPECT_NE(GetLogicalDrives() & (1u << 3), 0u);
    EXPECT_EQ(LinuxPath("Z:\\X"), "");  // no such drive
    unsetenv("KV3_DISC_ROOTS");
}

TEST(Files, ReadsWritesAndSeeksFromEveryOrigin) {
    TempFolder dir;
    std::string path = Win(dir / "DATA.BIN");
    HFILE file = _lcreat(path.c_str(), 0);
    ASSERT_GE(file, 3);
    EXPECT_EQ(_lwrite(file, "0123456789", 10), 10u);
    EXPECT_EQ(_lclose(file), 0);

    file = _lopen(path.c_str(), OF_READ);
    ASSERT_GE(file, 3);
    char c = 0;
    struct Case { LONG offset; int origin; LONG position; char next; };
    // Each read moves on one byte, and FILE_CURRENT counts from there: after reading at 3 the
    // position is 4, so +2 gives 6. After reading at 8 it is 9, so -5 gives 4.
    const Case cases[] = {
        {3, FILE_BEGIN, 3, '3'}, {2, FILE_CURRENT, 6, '6'}, {-2, FILE_END, 8, '8'},
        {-5, FILE_CURRENT, 4, '4'}, {0, FILE_BEGIN, 0, '0'},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(_llseek(file, k.offset, k.origin), k.position);
        EXPECT_EQ(_lread(file, &c, 1), 1u);
        EXPECT_EQ(c, k.next);
    }
    // The position is 1 after the last case, so -100 would land before the start of the file.
    EXPECT_EQ(_llseek(file, -100, FILE_CURRENT), HFILE_ERROR);
    EXPECT_EQ(_llseek(file, 0, 7), HFILE_ERROR);
    EXPECT_EQ(GetFileSize(file, nullptr), 10u);
    _lclose(file);
}

TEST(Files, AReadPastTheEndReturnsWhatWasThere) {
    TempFolder dir;
    dir.Write("SHORT.DAT", "abc");
    HFILE file = _lopen(Win(dir / "short.dat").c_str(), OF_READ);
    ASSERT_GE(file, 3);
    char buffer[16] = {};
    EXPECT_EQ(_hread(file, buffer, 16), 3);
    EXPECT_STREQ(buffer, "abc");
    // At the end of the file a read gives 0, not an error.
    EXPECT_EQ(_lread(file, buffer, 16), 0u);
    _lclose(file);
}

TEST(Files, HandlesAreNeverTheStandardStreams) {
    TempFolder dir;
    dir.Write("A.TXT", "a");
    int saved = dup(0);
    // The system hands out the lowest free descriptor, so with 0 closed a plain open would return
    // it.
    close(0);  // as when the program is started without standard input
    HFILE file = _lopen(Win(dir / "A.TXT").c_str(), OF_READ);
    EXPECT_GE(file, 3);
    _lclose(file);
    // Puts standard input back from the saved copy before that copy is closed.
    dup2(saved, 0);
    close(saved);
}

TEST(Files, OpenFileTestsExistenceAndMissingFilesFail) {
    TempFolder dir;
    dir.Write("THERE.TXT", "x");
    OFSTRUCT info;
    EXPECT_GT(OpenFile(Win(dir / "there.txt").c_str(), &info, OF_EXIST), 0);
    EXPECT_EQ(OpenFile(Win(dir / "missing.txt").c_str(), &info, OF_EXIST), HFILE_ERROR);
    // 2 is the Windows code for a file that was not found.
    EXPECT_EQ(info.nErrCode, 2);
    EXPECT_EQ(_lopen(Win(dir / "missing.txt").c_str(), OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lopen(Win(dir.path()).c_str(), OF_READ), HFILE_ERROR);  // a folder is no file
    EXPECT_TRUE(DeleteFile(Win(dir / "There.txt").c_str()));
    // The same call fails now because the line before removed the file, which also shows that the
    // first delete took effect.
    EXPECT_FALSE(DeleteFile(Win(dir / "There.txt").c_str()));
}
