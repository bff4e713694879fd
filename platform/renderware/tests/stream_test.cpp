// Binary file streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/renderware/rwl20.h"
#include "platform/win32/kernel.h"
#include "testing/temp_folder.h"

using testing_support::TempFolder;

// Writes a file through the Rw stream calls and reads it back, checking the raw bytes on disk in
// between, so that a matching error in writing and reading cannot hide. Streams work in one
// direction only, and a call in the wrong direction returns false. The second test covers opens
// that must return null and calls on a null stream.
TEST(Stream, ReadsBackExactlyTheBytesWritten) {
    TempFolder dir;
    std::string path = win32::WindowsPath(dir / "STATION.KVS");
    std::vector<uint8_t> block(64);
    // 37 is odd, so the 64 values modulo 256 all differ and a shifted or swapped byte shows up.
    for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i * 37 + 1);
    const int32_t items[3] = {-2, 65546, 0};
    RwStream* s = RwOpenStream(path.c_str(), rwSTREAMWRITE);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(RwWriteStream(s, block.data(), 64));
    EXPECT_TRUE(RwWriteStream(s, items, sizeof items));
    EXPECT_TRUE(RwWriteStream(s, items, 0));
    char buffer[4];
    EXPECT_FALSE(RwReadStream(s, buffer, 4));  // not a reading stream
    EXPECT_TRUE(RwCloseStream(s));
    std::string bytes = dir.Read("STATION.KVS");
    // 64 bytes of block and three 4-byte integers make 76; the zero-length write adds nothing.
    ASSERT_EQ(bytes.size(), 76u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 64), std::string(block.begin(), block.end()));
    EXPECT_EQ(bytes.substr(64, 4), std::string("\xfe\xff\xff\xff", 4));  // little-endian -2

    s = RwOpenStream(path.c_str(), rwSTREAMREAD);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> again(64);
    int32_t back[3];
    EXPECT_TRUE(RwReadStream(s, again.data(), 64));
    // Takes two of the three integers, leaving four bytes for the short read below.
    EXPECT_TRUE(RwReadStream(s, back, 8));
    EXPECT_EQ(again, block);
    EXPECT_EQ(back[0], -2);
    EXPECT_EQ(back[1], 65546);
    EXPECT_FALSE(RwWriteStream(s, back, 4));
    EXPECT_FALSE(RwReadStream(s, back, 8));  // only four bytes are left
    EXPECT_FALSE(RwReadStream(s, back, 4));  // and that read took them
    EXPECT_TRUE(RwCloseStream(s));
}

TEST(Stream, MissingFilesAndBadModesFail) {
    TempFolder dir;
    EXPECT_EQ(RwOpenStream(win32::WindowsPath(dir / "NONE.KVS").c_str(), rwSTREAMREAD), nullptr);
    // The parent folders do not exist, and opening for writing does not create them.
    EXPECT_EQ(RwOpenStream(win32::WindowsPath(dir / "NO/SUCH/FOLDER.KVS").c_str(), rwSTREAMWRITE), nullptr);
    EXPECT_EQ(RwOpenStream(win32::WindowsPath(dir / "X.KVS").c_str(), 3), nullptr);
    EXPECT_EQ(RwOpenStream(nullptr, rwSTREAMREAD), nullptr);
    EXPECT_FALSE(RwCloseStream(nullptr));
    EXPECT_FALSE(RwReadStream(nullptr, nullptr, 0));
}
