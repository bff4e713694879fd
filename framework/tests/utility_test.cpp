/*
 * Exercises the framework's free helper functions for rectangles, scaling, colour, line breaking,
 * text, byte order, the Mac character table and memory blocks. Where many inputs matter, a local
 * table pairs them with results worked by hand and a loop feeds them through the helper; shorter
 * checks call it directly. The character table is mostly compared with what iconv gives. The tests
 * share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "framework/utility.h"

using namespace framework;

namespace {
// The tests write EXPECT_TRUE(a == b) so that the comparison is compiled here, where this operator
// is visible. A failure then prints no rectangle, which is why the fit test streams the edges
// itself.
bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

TEST(Rectangles, IntersectAndUnion) {
    struct Case { Rect a, b; bool meets; Rect overlap; bool joined; Rect both; };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}, true, {0, 0, 20, 20}},
        // touching edges do not overlap
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}, true, {0, 0, 20, 10}},
        {{3, 3, 3, 3}, {1, 2, 4, 5}, false, {0, 0, 0, 0}, true, {1, 2, 4, 5}},
        {{0, 0, 0, 0}, {7, 7, 7, 7}, false, {0, 0, 0, 0}, false, {0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        // Starts as nines so that a helper leaving its output alone is caught: without an overlap
        // the result must be cleared to zeros. RectUnion then gets the same variable and must
        // overwrite the overlap.
        Rect out{9, 9, 9, 9};
        EXPECT_EQ(RectIntersect(k.a, k.b, out), k.meets);
        EXPECT_TRUE(out == k.overlap);
        EXPECT_EQ(RectUnion(k.a, k.b, out), k.joined);
        EXPECT_TRUE(out == k.both);
    }
}

// The ranges are half open: in {10, 20, 30, 40} x runs from 10 to 29 and y from 20 to 39.
TEST(Rectangles, ContainsExcludesRightAndBottom) {
    Rect r{10, 20, 30, 40};
    EXPECT_TRUE(RectContains(r, 10, 20));
    EXPECT_TRUE(RectContains(r, 29, 39));
    EXPECT_FALSE(RectContains(r, 30, 25));
    EXPECT_FALSE(RectContains(r, 15, 40));
    RectOffset(r, -10, 5);
    EXPECT_TRUE(r == (Rect{0, 25, 20, 45}));
}

TEST(Rectangles, FitKeepsTheSourceShapeCentred) {
    struct Case { Rect source, target, expected; };
    // The smaller of the two scale factors counts: 200 x 100 into 100 x 100 becomes 100 x 50,
    // which leaves 25 rows above and below. Small sources are enlarged too, as 3 x 3 into 7 x 4
    // becomes 4 x 4.
    const Case cases[] = {
        {{0, 0, 200, 100}, {0, 0, 100, 100}, {0, 25, 100, 75}},
        {{0, 0, 100, 200}, {0, 0, 100, 100}, {25, 0, 75, 100}},
        {{0, 0, 640, 480}, {10, 10, 110, 110}, {10, 22, 110, 97}},  // 100 x 75 at 12.5 -> 12
        {{0, 0, 3, 3}, {0, 0, 7, 4}, {1, 0, 5, 4}},                 // (7 - 4) / 2 truncates
    };
    for (const Case& k : cases) {
        Rect out;
        RectFit(k.source, k.target, out);
        EXPECT_TRUE(out == k.expected) << out.left << "," << out.top << "," << out.right << ","
                                       << out.bottom;
    }
}

// The arguments are a value, its range and the output range. 1 in 0 to 3 lies a third of the way,
// 3.33 of the 10 units from 10 to 20, hence 13.
TEST(Scaling, LerpClampedRoundsAndClamps) {
    EXPECT_EQ(LerpClamped(50, 0, 100, 0, 255), 128);  // 127.5 + 0.5
    EXPECT_EQ(LerpClamped(-5, 0, 100, 0, 255), 0);
    EXPECT_EQ(LerpClamped(100, 0, 100, 0, 255), 255);
    EXPECT_EQ(LerpClamped(500, 0, 100, 0, 255), 255);
    EXPECT_EQ(LerpClamped(1, 0, 3, 10, 20), 13);  // 3.33 + 0.5 -> 3
}

// Hue, saturation and value span 0 to 65535, and the hue circle has six sectors. For 13107, 6h =
// 1.2 gives sector 1 with f = 0.2; red falls as 1 - f, and 0.8 x 65535 = 52428.
TEST(Colour, HsvToRgbByHand) {
    struct Case { HSV16 hsv; RGB16 rgb; };
    const Case cases[] = {
        {{0, 65535, 65535}, {65535, 0, 0}},
        {{21845, 65535, 65535}, {0, 65535, 0}},       // h = 1/3 exactly
        {{13107, 65535, 65535}, {52428, 65535, 0}},   // h = 0.2: sector 1, f = 0.2
        {{65535, 65535, 65535}, {65535, 0, 0}},       // h = 1 counts as 0
        {{40000, 0, 32768}, {32768, 32768, 32768}},   // no saturation: grey
        // 65535 × the rising or falling part, by hand: sector 3 at h = 0.6 (q = 1 - f = 0.4),
        // sector 4 at h = 0.8 (t = f = 0.8), sector 5 at 58982 / 65535 (q: 65535 - 26217).
        {{39321, 65535, 65535}, {0, 26214, 65535}},
        {{52428, 65535, 65535}, {52428, 0, 65535}},
        {{58982, 65535, 65535}, {65535, 0, 39318}},
    };
    for (const Case& k : cases) {
        RGB16 out;
        HsvToRgb(k.hsv, out);
        EXPECT_EQ(out.red, k.rgb.red);
        EXPECT_EQ(out.green, k.rgb.green);
        EXPECT_EQ(out.blue, k.rgb.blue);
    }
}

// At 10 units a character, 75 units hold seven characters and leave 5. The expected code is 0 when
// the range is used up, 1 when a word had to be cut, and 2 when the line ends at a blank or
// carriage return with text still to come.
TEST(LineBreaking, BreaksAtBlanksCutsLongWordsAndStopsAtCarriageReturns) {
    int32_t widths[256];
    for (int32_t& w : widths) w = 10;
    struct Case { const char* text; int32_t room; int32_t code, breakAt, roomLeft; };
    const Case cases[] = {
        {"one two three", 75, 2, 7, 5},      // at the blank before the third word
        {"one two", 75, 0, 6, 5},            // fits
        {"abcdefghij", 45, 1, 4, 5},         // one word wider than the line
        {"ab\rcd", 100, 2, 2, 80},           // carriage return inside the range
        {"ab\r\ncd", 100, 2, 3, 80},         // ... followed by a line feed
        {"abc\r", 100, 0, 3, 70},            // carriage return as the last character
        {"one   two", 55, 2, 3, 25},         // first blank of the run is the candidate
    };
    for (const Case& k : cases) {
        // The room goes in as the width available and comes back as what is left, so it is copied
        // for each case. -1 is no valid index and exposes a break position that was not written.
        int32_t room = k.room, at = -1;
        // The range ends at the index of the last character, 12 for the 13 characters of the first
        // case.
        int32_t last = static_cast<int32_t>(std::strlen(k.text)) - 1;
        EXPECT_EQ(BreakTextLine(k.text, 0, last, widths, room, at), k.code) << k.text;
        EXPECT_EQ(at, k.breakAt) << k.text;
        EXPECT_EQ(room, k.roomLeft) << k.text;
    }
}

// The flag asks for case folding. Without it 'a' (97) against 'A' (65) already decides; with it
// the decision falls at c against d.
TEST(Strings, CompareText) {
    EXPECT_LT(CompareText("abc", "ABD", true), 0);
    EXPECT_GT(CompareText("abc", "ABD", false), 0);
    EXPECT_EQ(CompareText("K\xe9y", "K\xc9Y", true), 0);  // Windows-1252 letters fold too
    EXPECT_LT(CompareText("ab", "abc", false), 0);
    EXPECT_EQ(CompareTextN("abcX", "abcY", 3, false), 0);
    EXPECT_EQ(CompareTextN("a", "b", 0, false), 0);
}

TEST(Strings, PascalAndCStringsInPlace) {
    char buffer[16] = "Hello";
    CStrToPStr(buffer);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(std::memcmp(buffer + 1, "Hello", 5), 0);
    PStrToCStr(buffer);
    EXPECT_STREQ(buffer, "Hello");
}

TEST(Strings, ParseIntReadsAnyLengthOfText) {
    EXPECT_EQ(ParseInt("  -42abc"), -42);
    EXPECT_EQ(ParseInt("\t+17"), 17);
    EXPECT_EQ(ParseInt("x1"), 0);
    EXPECT_EQ(ParseLong("2147483647"), 2147483647);
    std::string huge(5000, '7');  // far beyond any fixed buffer
    // The number overflows, so no value is expected; the call just has to return.
    ParseInt(huge.c_str());
    std::string padded = std::string(300, ' ') + "5";
    EXPECT_EQ(ParseInt(padded.c_str()), 0);  // only the first 255 characters are read
}

TEST(Strings, UpperAndLowerInWindowsCharacterSet) {
    char text[] = "abc\xe0\xff\x9a";
    UpperInPlace(text, 6);
    EXPECT_STREQ(text, "ABC\xc0\x9f\x8a");
    LowerInPlace(text, 3);
    EXPECT_STREQ(text, "abc\xc0\x9f\x8a");
    EXPECT_EQ(ToUpper('\xdf'), '\xdf');  // sharp s has no capital here
}

TEST(ByteOrder, ReadsAndSwaps) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    EXPECT_EQ(ReadI16(bytes, true), 0x1234);
    EXPECT_EQ(ReadI16(bytes, false), 0x3412);
    EXPECT_EQ(ReadI32(bytes, true), 0x12345678);
    EXPECT_EQ(ReadI32(bytes + 4, true), static_cast<int32_t>(0x9ABCDEF0u));
    EXPECT_EQ(ReadI32(bytes, false), 0x78563412);
    uint8_t copy[8];
    std::memcpy(copy, bytes, 8);
    SwapI64InPlace(copy);
    const uint8_t reversed[] = {0xF0, 0xDE, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(std::memcmp(copy, reversed, 8), 0);
    SwapI16InPlace(copy);
    EXPECT_EQ(copy[0], 0xDE);
}

// Checked against the system's own converter: Mac OS Roman to Windows-1252 wherever the
// character exists in both; the others as the program's table gives them.
TEST(MacCharacters, TableAgreesWithThePublishedMapping) {
    const std::pair<int, int> lookAlikes[] = {
        {173, 215}, {178, 139}, {179, 155}, {182, 240}, {197, 164}, {198, 208}, {218, 47},
        {219, 164}, {245, 185}, {249, 136}, {250, 39}, {251, 176}, {253, 148},
        {176, 32}, {183, 32}, {184, 32}, {185, 32}, {186, 32}, {189, 32}, {195, 32},
        {215, 32}, {222, 32}, {223, 32}, {240, 32}, {254, 32}, {255, 32}};
    // The offset of 1000 keeps a listed entry apart from the zeros of the unlisted ones, whatever
    // its Windows value.
    int special[256] = {};
    for (auto [mac, ansi] : lookAlikes) special[mac] = ansi + 1000;

    iconv_t convert = iconv_open("CP1252", "MACINTOSH");
    ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1));
    for (int mac = 0; mac < 256; ++mac) {
        if (special[mac]) {
            EXPECT_EQ(kMacToAnsi[mac], special[mac] - 1000) << mac;
            continue;
        }
        char in = static_cast<char>(mac), out = 0;
        char* inp = &in;
        char* outp = &out;
        size_t inLeft = 1, outLeft = 1;
        // Null buffers put the converter back into its initial state, so one byte cannot influence
        // the next.
        iconv(convert, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(iconv(convert, &inp, &inLeft, &outp, &outLeft), static_cast<size_t>(-1))
            << "byte " << mac << " has no Windows counterpart";
        EXPECT_EQ(kMacToAnsi[mac], static_cast<uint8_t>(out)) << "byte " << mac;
    }
    iconv_close(convert);

    char text[] = "\x80\x8e\xa5\xca\xd2\xd5";
    MacToAnsiChars(text, 6);
    EXPECT_STREQ(text, "\xc4\xe9\x95\xa0\x93\x92");
}

TEST(Memory, PointerBlocksResizeAndFree) {
    auto* p = static_cast<uint8_t*>(AllocPtr(10));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(p[i], 0);
    FillBytes(p, 0xAB, 10);
    // The block may move when it grows, so the old pointer is replaced. Its ten bytes must survive
    // and the added ones must be zero.
    p = static_cast<uint8_t*>(ResizePtr(p, 5000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[9], 0xAB);
    EXPECT_EQ(p[10], 0);
    uint8_t same[11];
    std::memset(same, 0xAB, 11);
    EXPECT_TRUE(BytesEqual(p, same, 10));
    EXPECT_FALSE(BytesEqual(p, same, 11));  // the grown part is zero
    EXPECT_TRUE(BytesEqual(p, nullptr, 0));
    FreePtr(p);
}
