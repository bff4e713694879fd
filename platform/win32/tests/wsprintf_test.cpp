/*
 * Checks wsprintf's formatted text against literal expectations, then its returned length and
 * truncation on oversized output.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/kernel.h"

using namespace win32;

TEST(Wsprintf, FormatsTheSubsetLikeWindows) {
    char out[1100];
    struct Row { std::string got, expected; };
    // Every call reuses the one buffer, so the result is copied into a string before the next row
    // overwrites it.
    auto f = [&](const char* format, auto... args) {
        wsprintf(out, format, args...);
        return std::string(out);
    };
    // The h size keeps the low 16 bits: 70000 - 65536 = 4464. In %05d the sign counts toward the
    // width, giving -0042.
    const Row rows[] = {
        {f("Cannot find file: %s", "MEDIA\\A.PIC"), "Cannot find file: MEDIA\\A.PIC"},
        {f("%s %s", "KOVA", "1.0"), "KOVA 1.0"},
        {f("%d|%5d|%-5d|%05d|%ld", -42, 42, 42, -42, int32_t{-7}), "-42|   42|42   |-0042|-7"},
        {f("%u %x %X %04x", 4000000000u, 0xBEEFu, 0xBEEFu, 0xAu), "4000000000 beef BEEF 000a"},
        {f("%c%c%%", 'o', 'k'), "ok%"},
        {f("%.3s|%6s|%-6s|", "abcdef", "ab", "ab"), "abc|    ab|ab    |"},
        {f("%hd %hu", 70000, 70000u), "4464 4464"},
        {f("%d from %d", 1, 12), "1 from 12"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.expected);
}

TEST(Wsprintf, OutputStopsAt1024Bytes) {
    std::string big(2000, 'x');
    char out[1100];
    // The 1024 bytes include the terminator, leaving 1023 characters.
    EXPECT_EQ(wsprintf(out, "%s", big.c_str()), 1023);
    EXPECT_EQ(std::string(out), big.substr(0, 1023));
}
