// Date, clock-time and angle texts against worked examples and hand calculations.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sky/engine/sky_texts.h"

namespace {

using namespace sky;

// The key is stored low byte first and a zero byte ends the text: key 1005 (0x03ED) with "AD"
// becomes the bytes ED 03 41 44 00.
std::string Entry(uint16_t key, const std::string& text) {
    std::string out;
    out += static_cast<char>(key & 0xFF);
    out += static_cast<char>(key >> 8);
    return out + text + '\0';
}

// The date words the formatters read, built here rather than taken from the library's resources.
struct DateWords {
    KeyedStringTable table{};
    DateWords() {
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        std::string data = Entry(1005, "AD") + Entry(1006, "BC") + Entry(1007, "am") + Entry(1008, "pm") +
                           Entry(1041, "December");
        // Month n gets key 1041 + n, so January is 1042 and December 1053. Key 1041 above holds a
        // word as a trap: a month 0 looked up without a range check would print "December".
        for (int m = 0; m < 12; ++m) data += Entry(static_cast<uint16_t>(1042 + m), months[m]);
        data += Entry(32767, "END OF STRING BUFFER");
        // ASSERT_EQ returns from the function it is in, which a constructor does not allow, so a
        // failed load is recorded here and the test body still runs.
        EXPECT_EQ(StrTableLoadMemory(data.data(), static_cast<uint32_t>(data.size()), &table, 1), 1);
    }
    ~DateWords() { StrTableFree(&table); }
};

TEST(SkyTexts, Dates) {
    DateWords words;
    // dayFirst picks "month day, year" or "day month year" without the comma. The day is not
    // padded but the year fills four places, so 44 after ", " shows three spaces in a row.
    struct Case {
        int16_t day, month, year;
        int32_t dayFirst;
        const char* expected;
    } cases[] = {
        {5, 1, 1997, 0, "Jan 5, 1997AD"},   // the worked example
        {15, 3, -44, 0, "Mar 15,   44BC"},  // a negative year is before the era, padded to four places
        {15, 3, -44, 1, "15 Mar   44BC"},
        {31, 12, 2000, 1, "31 Dec 2000AD"},
        {1, 0, 2000, 0, " 1, 2000AD"},      // no month 0: no text, not the key before January
        {1, 13, 2000, 0, " 1, 2000AD"},
    };
    for (const Case& c : cases) {
        char out[40];
        EXPECT_EQ(FormatDate(&words.table, out, sizeof out, c.day, c.month, c.year, c.dayFirst), 1);
        EXPECT_STREQ(out, c.expected) << c.day << " " << c.month << " " << c.year;
    }
}

TEST(SkyTexts, ClockTimes) {
    DateWords words;
    // With twelve set, hours above 12 lose 12 (23 gives 11), hour 0 stays "00" instead of turning
    // into 12, and 12 itself is pm. Without it the hour is printed as given and no suffix follows.
    struct Case {
        int16_t hour, minute;
        int32_t twelve;
        const char* expected;
    } cases[] = {
        {0, 5, 1, "00:05am"}, {12, 30, 1, "12:30pm"}, {13, 0, 1, "01:00pm"},
        {5, 7, 1, "05:07am"}, {23, 59, 1, "11:59pm"}, {17, 4, 0, "17:04"},
    };
    for (const Case& c : cases) {
        char out[16];
        EXPECT_EQ(FormatClockTime(&words.table, out, sizeof out, c.hour, c.minute, c.twelve), 1);
        EXPECT_STREQ(out, c.expected) << c.hour << ":" << c.minute;
    }
}

TEST(SkyTexts, TextsStayInsideTheirBuffers) {
    DateWords words;
    char out[8];
    std::memset(out, 'x', sizeof out);
    // A size of 6 holds five characters and the terminator, so "Jan 5, 1997AD" is cut after the
    // day and the filler at index 6 must survive.
    FormatDate(&words.table, out, 6, 5, 1, 1997, 0);
    EXPECT_STREQ(out, "Jan 5");
    EXPECT_EQ(out[6], 'x');
    FormatClockTime(&words.table, out, 3, 5, 7, 1);
    EXPECT_STREQ(out, "05");
    AngleValue v{};
    v.Forms = 1;
    v.Degrees = 123;
    v.ArcMinutes = 45;
    v.Sign = 1;
    // Index 5 still holds the terminator of the date text, so the filler is renewed before that
    // byte is checked again.
    std::memset(out, 'x', sizeof out);
    // The degree sign is the single byte B0, so three digits, the sign and the terminator use up
    // the five bytes exactly.
    FormatAngle(out, 5, &v, {1, 1, 1, 1, 0});
    EXPECT_STREQ(out, "123\xB0");
    EXPECT_EQ(out[5], 'x');
}

// Forms 1 marks the degree fields as the ones holding the value. The sign is a flag, not a factor:
// 1 is positive and 0 negative, so a zeroed record would print with a minus.
AngleValue Degrees(int16_t d, int16_t m, int16_t s, float fraction, uint32_t sign = 1) {
    AngleValue v{};
    v.Forms = 1;
    v.Degrees = d;
    v.ArcMinutes = m;
    v.ArcSeconds = s;
    v.ArcSecondFraction = fraction;
    v.Sign = sign;
    return v;
}

// Sign stays 0 here, yet Radians(0.5) is expected to print as positive: in this form the sign
// comes from the radian value itself.
AngleValue Radians(double r) {
    AngleValue v{};
    v.Forms = 4;
    v.Radians = r;
    return v;
}

TEST(SkyTexts, Angles) {
    // Radian cases worked by hand: 0.5 rad = 28.6478898 deg = 28 deg 38' 52.40";
    // 1 rad = 57.2957795 deg = 3.8197186 h = 3h 49m 10.99s.
    struct Case {
        AngleValue value;
        // The last option picks the style: 0 writes a minus, 1 drops the sign, 2 adds N or S, 3
        // adds E or W, and 100 writes hours.
        AngleTextOptions options;
        // The literals are split after \xB0 because a hex escape swallows every hex digit that
        // follows; "\xB038" would be read as one escape.
        const char* expected;
    } cases[] = {
        {Degrees(359, 59, 59, 0.6f), {1, 1, 1, 0, 0}, "360\xB0" "00'00\""},  // rounds up to 360, not 0
        {Degrees(10, 20, 30, 0.0f), {1, 1, 0, 0, 0}, "10\xB0" "20'"},       // 30" rounds down
        {Degrees(10, 20, 31, 0.0f), {1, 1, 0, 0, 0}, "10\xB0" "21'"},       // 31" rounds up
        {Degrees(10, 59, 31, 0.0f), {1, 1, 0, 0, 0}, "11\xB0" "00'"},
        {Degrees(10, 31, 0, 0.0f), {1, 0, 0, 0, 0}, "11\xB0"},
        {Degrees(360, 0, 0, 0.0f), {1, 1, 1, 1, 100}, "0h00m00s"},           // a full circle is 0 hours
        {Radians(-0.5), {1, 1, 1, 0, 0}, "-28\xB0" "38'52\""},
        {Radians(-0.5), {1, 1, 1, 0, 1}, "28\xB0" "38'52\""},
        {Radians(-0.5), {1, 1, 1, 0, 2}, "28\xB0" "38'52\"S"},
        {Radians(0.5), {1, 1, 1, 0, 2}, "28\xB0" "38'52\"N"},
        {Radians(-0.5), {1, 1, 1, 0, 3}, "28\xB0" "38'52\"W"},
        {Radians(0.5), {1, 1, 1, 0, 3}, "28\xB0" "38'52\"E"},
        {Radians(1.0), {1, 1, 1, 0, 100}, "3h49m11s"},
        {Degrees(5, 0, 0, 0.0f, 0), {1, 1, 1, 0, 0}, "-5\xB0" "00'00\""},   // sign field 0: negative
    };
    // The cases are not const because FormatAngle writes its results back into the record it is
    // given.
    for (Case& c : cases) {
        char out[32];
        EXPECT_EQ(FormatAngle(out, sizeof out, &c.value, c.options), 1);
        EXPECT_STREQ(out, c.expected) << c.options.Style;
    }
}

TEST(SkyTexts, FormattingHandsBackTheSignedRecord) {
    AngleValue v = Radians(-0.5);
    char out[32];
    FormatAngle(out, sizeof out, &v, {1, 1, 1, 0, 2});
    EXPECT_EQ(uint16_t{v.Forms}, 4);
    // The minus returns on the leading part alone: the degrees are -28 while the minutes stay 38.
    // Sign 0 records the negative value even though the text showed "S".
    EXPECT_EQ(int16_t{v.Degrees}, -28);
    EXPECT_EQ(int16_t{v.ArcMinutes}, 38);
    EXPECT_EQ(uint32_t{v.Sign}, 0u);
}

TEST(SkyTexts, SyncNeedsRadiansOrDegrees) {
    AngleValue v{};
    // Forms 2 marks the hour form alone, which AngleSync refuses as a source.
    v.Forms = 2;
    v.Hours = 3;
    EXPECT_EQ(AngleSync(&v), 0);
    // The whole record is replaced, so the 3 hours set above cannot leak into the result; 90 / 15
    // gives 6 hours.
    v = Degrees(90, 0, 0, 0.0f);
    EXPECT_EQ(AngleSync(&v), 1);
    EXPECT_NEAR(double{v.Radians}, 1.5707963267949, 1e-12);
    EXPECT_EQ(int16_t{v.Hours}, 6);
    EXPECT_EQ(int16_t{v.Minutes}, 0);
    EXPECT_EQ(int16_t{v.Seconds}, 0);
}

TEST(SkyTexts, RoundLevels) {
    AngleValue v = Degrees(-10, 45, 40, 0.7f);
    v.Forms = 1;
    // Level 0 does no rounding and returns 0: the seconds stay 40 despite the fraction of 0.7.
    EXPECT_EQ(AngleRound(&v, 0), 0);
    EXPECT_EQ(int16_t{v.ArcSeconds}, 40);
    EXPECT_EQ(AngleRound(&v, 3), 1);  // 45' rounds the magnitude up, the sign comes back
    EXPECT_EQ(int16_t{v.Degrees}, -11);
    EXPECT_EQ(int16_t{v.ArcMinutes}, 0);
    EXPECT_EQ(int16_t{v.ArcSeconds}, 0);
}

TEST(SkyTexts, SignOutAndBack) {
    AngleValue v{};
    v.Forms = 3;
    v.Degrees = 0;
    // A zero cannot carry a minus, so the sign sits on the first part that is not zero: here the
    // minutes, in both forms.
    v.ArcMinutes = -30;
    v.ArcSeconds = 15;
    v.Hours = 0;
    v.Minutes = -2;
    v.Seconds = 0;
    EXPECT_EQ(AngleSign(&v, 1), 1);  // the hour form ranks above the degree form
    EXPECT_EQ(uint32_t{v.Sign}, 0u);
    EXPECT_EQ(int16_t{v.Minutes}, 2);
    // Passing 0 puts the sign back by negating the first non-zero part of both forms.
    EXPECT_EQ(AngleSign(&v, 0), 1);
    EXPECT_EQ(int16_t{v.Minutes}, -2);
    EXPECT_EQ(int16_t{v.ArcMinutes}, 30);  // was never made a magnitude: negated again as the first non-zero part
}

}  // namespace
