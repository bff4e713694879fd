// Calendar, epochs, sidereal time, display conversions and angle formatting; the oracle
// cases against ERFA run over 1800 to 2200.
#include <cmath>

#include <erfa.h>
#include <gtest/gtest.h>

#include "ephemeris/EPHEM32.h"

namespace {

// Checks the library's calendar and sidereal-time routines against ERFA, published Julian Dates
// and hand-computed values. Instants travel as a whole day plus a fraction, so a test usually
// converts a date to that pair and back, or passes the same pair to the library and to ERFA. The
// library keeps state between calls, namely the loaded planet data and the saved time arguments.
// Tests that depend on it therefore call PlanetShuts first or pair each save with a restore.
constexpr double kPi = 3.14159265358979323846;

// Whole days from 1800 January 1 to 2200 December 31, every 37th day.
template <class F>
void ForEachOracleDay(F f) {
    double djm0, first, last;
    eraCal2jd(1800, 1, 1, &djm0, &first);
    eraCal2jd(2200, 12, 31, &djm0, &last);
    // ERFA returns the zero point 2400000.5 apart from the day count, so each date passed on ends
    // in .5, a midnight. Such sums are exact in a double, which lets callers compare with
    // equality. The last date visited may fall short of December 31.
    for (double mjd = first; mjd <= last; mjd += 37) f(djm0 + mjd);
}

TEST(Calendar, GregorianDatesAgreeWithErfaExactly) {
    ForEachOracleDay([](double julian) {
        int iy, im, id;
        double fd;
        ASSERT_EQ(eraJd2cal(julian, 0.0, &iy, &im, &id, &fd), 0);
        int32_t day;
        double fraction;
        dj(&day, &fraction, static_cast<int16_t>(iy), static_cast<int16_t>(im), static_cast<int16_t>(id), 0, 0,
           0.0);
        ASSERT_EQ(day + fraction, julian) << iy << "-" << im << "-" << id;
        int16_t y, m, d, h, mi;
        double df, s;
        jd(day, fraction, &y, &m, &d, &df, &h, &mi, &s);
        ASSERT_EQ(y, iy);
        ASSERT_EQ(m, im);
        ASSERT_EQ(d, id);
        ASSERT_EQ(h, 0);
        ASSERT_EQ(mi, 0);
    });
}

TEST(Calendar, JulianCalendarDatesAgreeWithPublishedExamples) {
    struct Row {
        int16_t year, month, day, hour, minute;
        double julian;
    };
    // Meeus, Astronomical Algorithms (2nd ed.), chapter 7 examples and table 7.a, in
    // historical years (Meeus's year -123 is 124 BC here).
    const Row rows[] = {
        {333, 1, 27, 12, 0, 1842713.0},  {837, 4, 10, 7, 12, 2026871.8}, {-124, 12, 31, 0, 0, 1676496.5},
        {-123, 1, 1, 0, 0, 1676497.5},   {-1001, 7, 12, 12, 0, 1356001.0}, {-1001, 2, 29, 0, 0, 1355866.5},
        {-1002, 8, 17, 21, 36, 1355671.4}, {-4713, 1, 1, 12, 0, 0.0},    {1582, 10, 4, 0, 0, 2299159.5},
        {1582, 9, 20, 0, 0, 2299145.5},  {1582, 10, 15, 0, 0, 2299160.5}, {2000, 1, 1, 12, 0, 2451545.0},
        {1600, 1, 1, 0, 0, 2305447.5},   {-585, 5, 28, 15, 7, 1507900.13},
    };
    for (const Row& r : rows) {
        int32_t day;
        double fraction;
        dj(&day, &fraction, r.year, r.month, r.day, r.hour, r.minute, 0.0);
        // The tolerance of 2e-4 day, about 17 seconds, covers the rounding of the printed values:
        // 15:07 is 0.12986 day after noon, while the table has 0.13.
        EXPECT_NEAR(day + fraction, r.julian, 2e-4) << r.year << "-" << r.month << "-" << r.day;
        int16_t y, m, d, h, mi;
        double df, s;
        jd(day, fraction, &y, &m, &d, &df, &h, &mi, &s);
        EXPECT_EQ(y, r.year);
        EXPECT_EQ(m, r.month);
        EXPECT_EQ(d, r.day);
    }
}

TEST(Calendar, EdgeCases) {
    int32_t day;
    double fraction;
    int16_t y, m, d, h, mi;
    double df, s;
    // 2299160.5 is the midnight where the calendar switches, so October 15 follows directly on
    // October 4; a hundredth of a day earlier must still give the 4th.
    jd(2299160, 0.5, &y, &m, &d, &df, &h, &mi, &s);
    EXPECT_EQ(y * 10000 + m * 100 + d, 15821015);
    jd(2299160, 0.49, &y, &m, &d, &df, &h, &mi, &s);
    EXPECT_EQ(y * 10000 + m * 100 + d, 15821004);
    // No year 0: 1 BC is -1, and year 0 is read as year 1.
    dj(&day, &fraction, -1, 1, 1, 0, 0, 0.0);
    jd(day, fraction, &y, &m, &d, &df, &h, &mi, &s);
    EXPECT_EQ(y, -1);
    int32_t day1;
    double fraction1;
    dj(&day1, &fraction1, 1, 1, 1, 0, 0, 0.0);
    dj(&day, &fraction, 0, 1, 1, 0, 0, 0.0);
    EXPECT_EQ(day + fraction, day1 + fraction1);
    // 0.1 ms before midnight: the carry stops at hour 24 on the same day.
    jd(2451545, 0.5 - 0.0001 / 86400, &y, &m, &d, &df, &h, &mi, &s);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h, 24);
    EXPECT_EQ(mi, 0);
    EXPECT_EQ(s, 0.0);
    // A negative fraction is carried into the day: JD 2451545.75 is January 2, 6h.
    jd(2451546, -0.25, &y, &m, &d, &df, &h, &mi, &s);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(h, 6);
}

TEST(Calendar, EpochsAndRenormalisation) {
    int32_t day;
    double fraction;
    bj('J', 2000, &day, &fraction);
    EXPECT_EQ(day, 2451545);
    EXPECT_EQ(fraction, 0.0);
    bj('B', 1950, &day, &fraction);
    EXPECT_EQ(day, 2433282);
    EXPECT_NEAR(fraction, 0.42345905, 1e-8);  // B1950.0 = JD 2433282.42345905 (Lieske 1979)
    // adjust_JD works in place on both arguments and must keep their sum: 2451545 + 1.75 becomes
    // 2451546 + 0.75.
    day = 2451545;
    fraction = 1.75;
    adjust_JD(&day, &fraction);
    EXPECT_EQ(day, 2451546);
    EXPECT_DOUBLE_EQ(fraction, 0.75);
}

class SiderealTimeOracle : public ::testing::Test {
protected:
    void SetUp() override { PlanetShuts(); }  // no table: the formula gives ET - UT
};

TEST_F(SiderealTimeOracle, MeanAndApparentAgreeWithErfa) {
    ForEachOracleDay([](double julian) {
        for (double part : {0.0, 0.3141, 0.75}) {
            // The truncated date leaves a fraction of 0.5, so adding 0.75 gives 1.25. Both
            // libraries thus also receive a fraction above one day.
            int32_t day = static_cast<int32_t>(julian);
            double fraction = julian - day + part;
            // siderial_time takes ephemeris time while the ERFA calls below take universal time.
            // ET_UT is in seconds, hence the division by 86400.
            double et = fraction + ET_UT(day, fraction) / 86400;
            double mean = siderial_time(0, day, et);
            double apparent = siderial_time(1, day, et);
            // Wrapping the difference to within half a turn of zero keeps two nearly equal angles
            // on either side of 0h from looking a full turn apart.
            double dMean = eraAnpm(mean - eraGmst82(day, fraction));
            double dApparent = eraAnpm(apparent - eraGst94(day, fraction));
            // 3e-7 rad is about 4 ms of time; the apparent value is allowed 6e-6 rad, about 80 ms.
            ASSERT_LT(std::fabs(dMean), 3e-7) << julian + part;
            ASSERT_LT(std::fabs(dApparent), 6e-6) << julian + part;
            ASSERT_GE(mean, 0.0);
            ASSERT_LT(mean, 2 * kPi);
        }
    });
}

TEST_F(SiderealTimeOracle, ApparentDiffersByTheEquationOfTheEquinoxes) {
    // Plain subtraction is enough here, since sidereal time at this instant is near 18.7h, far
    // from the wrap at 24h. The bound is 1.2 seconds of time, and the non-zero check shows that
    // the first argument has an effect.
    double difference = siderial_time(1, 2451545, 0.0) - siderial_time(0, 2451545, 0.0);
    EXPECT_LT(std::fabs(difference), 1.2 * 2 * kPi / 86400);
    EXPECT_NE(difference, 0.0);
}

TEST(DisplayConversions, ZoneFromLongitude) {
    struct Row {
        double longitude, zone;
    };
    // The zone is the longitude in hours rounded to the nearest whole one: 0.13 rad is 0.497h and
    // gives 0, 0.14 rad is 0.535h and gives 1, and 3.0 rad is 11.46h and gives 11.
    const Row rows[] = {{0.13, 0}, {0.14, 1}, {-3.0, -11}, {3.0, 11}, {-0.13, 0}};
    for (const Row& r : rows) {
        // Starting from an impossible zone proves that mode 3 writes it, even when the answer is
        // 0.
        double zone = 99;
        CalendarTime universal, local;
        SiderealTime sidereal{};
        from_julian(3, 0, &zone, 2451545, 0.0, r.longitude, &universal, &local, &sidereal);
        EXPECT_EQ(zone, r.zone) << r.longitude;
    }
}

TEST(DisplayConversions, LocalTimeAndSiderealFields) {
    PlanetShuts();
    double zone = 0;
    CalendarTime universal, local;
    SiderealTime sidereal{};
    // 2000 January 1, 12:00 UT at 0.14 rad east: zone +1, local 13:00.
    from_julian(3, 0, &zone, 2451545, 0.0, 0.14, &universal, &local, &sidereal);
    EXPECT_EQ(universal.year, 2000);
    EXPECT_EQ(universal.hour, 12);
    EXPECT_EQ(local.hour, 13);
    EXPECT_EQ(local.day, 1);
    // Local sidereal time: eraGst94 + 0.14 rad, in hours, minutes and tenths.
    double lst = eraAnp(eraGst94(2451545.0, 0.0) + 0.14) * 12 / kPi;
    double minutes = std::round((lst - std::floor(lst)) * 600) / 10;
    EXPECT_EQ(sidereal.hour, static_cast<int16_t>(std::floor(lst)));
    // The margin of 0.11 lets the two roundings differ by one tenth of a minute.
    EXPECT_NEAR(sidereal.minute + sidereal.tenths / 10.0, minutes, 0.11);

    // The same instant from the universal and from the local calendar time.
    int32_t day;
    double fraction;
    CalendarTime other;
    // The last calendar argument receives the opposite kind of time: local here, universal from
    // from_local below.
    from_universal(3, 0, &zone, CalendarTime{2000, 1, 1, 12, 0}, 0.14, &day, &fraction, &other, &sidereal);
    EXPECT_EQ(day + fraction, 2451545.0);
    EXPECT_EQ(other.hour, 13);
    from_local(3, 0, &zone, CalendarTime{2000, 1, 1, 13, 0}, 0.14, &day, &fraction, &other, &sidereal);
    EXPECT_EQ(day, 2451545);
    EXPECT_NEAR(fraction, 0.0, 1e-9);
    EXPECT_EQ(other.hour, 12);
    // Other modes leave local equal to universal.
    from_julian(0, 0, &zone, 2451545, 0.0, 0.14, &universal, &local, &sidereal);
    EXPECT_EQ(local.hour, 12);
}

TEST(DisplayConversions, RoundedMinuteCarriesIntoTheNextDay) {
    double zone = 0;
    CalendarTime universal, local;
    SiderealTime sidereal{};
    // 1999 December 31, 23:59:45 UT rounds to 2000 January 1, 0:00.
    from_julian(0, 1, &zone, 2451544, 0.5 - 15.0 / 86400, 0.0, &universal, &local, &sidereal);
    // Unlike jd, which stops at hour 24 on the old day, this carry runs through hour, day, month
    // and year, so all five fields are checked.
    EXPECT_EQ(universal.year, 2000);
    EXPECT_EQ(universal.month, 1);
    EXPECT_EQ(universal.day, 1);
    EXPECT_EQ(universal.hour, 0);
    EXPECT_EQ(universal.minute, 0);
}

TEST(AngleFormatting, DegreesHoursAndRounding) {
    int16_t d, m, s, t;
    // With zero degrees the sign has no place in the degree field, so the minutes carry it. With
    // the flag set to 1, the same angle is wrapped to 359° 30' instead.
    rad_to_degree(-0.5 / 57.29577951308232, 0, &d, &m, &s);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(m, -30);
    EXPECT_EQ(s, 0);
    rad_to_degree(-0.5 / 57.29577951308232, 1, &d, &m, &s);
    EXPECT_EQ(d, 359);
    EXPECT_EQ(m, 30);
    EXPECT_EQ(s, 0);
    // 12° 7' 12.123": thousandths must survive the subtraction.
    rad_to_degree_fract((12 + 7 / 60.0 + 12.123 / 3600) / 57.29577951308232, &d, &m, &s, &t);
    EXPECT_EQ(d, 12);
    EXPECT_EQ(m, 7);
    EXPECT_EQ(s, 12);
    EXPECT_EQ(t, 123);
    rad_to_degree_fract(-(3 + 0.5 / 3600) / 57.29577951308232, &d, &m, &s, &t);
    EXPECT_EQ(d, -3);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 0);
    // The sign goes on each non-zero field, down to the thousandths.
    EXPECT_EQ(t, -500);
    // This is 0.01 s short of a full turn; it rounds up to 24:00:00, which must come out as
    // 0:00:00.
    rad_to_hour(2 * kPi * (1 - 0.01 / 86400), &d, &m, &s);
    EXPECT_EQ(d * 10000 + m * 100 + s, 0);
    rad_to_hour(hour_to_rad(17, 42, 24), &d, &m, &s);
    EXPECT_EQ(d * 10000 + m * 100 + s, 174224);
    // The first argument decides whether the letter counts: with 1, 'S' negates the angle, with 0
    // it is ignored. The divisor ends in 238, not 232 as above; swapping them shifts the result by
    // about 7 units in the last place, and EXPECT_DOUBLE_EQ accepts only 4.
    EXPECT_DOUBLE_EQ(degree_to_rad(1, 10, 30, 0, 'S'), -10.5 / 57.29577951308238);
    EXPECT_DOUBLE_EQ(degree_to_rad(0, 10, 30, 0, 'S'), 10.5 / 57.29577951308238);
    // Halves round away from zero on both sides.
    EXPECT_EQ(round_double(-2.5), -3.0);
    EXPECT_EQ(round_double(2.5), 3.0);
    EXPECT_EQ(round_double(0.0), 0.0);
    // Negative zero counts as positive here, unlike in std::copysign.
    EXPECT_EQ(sign(2.0, -0.0), 2.0);
    EXPECT_EQ(sign(2.0, -1.0), -2.0);
}

TEST(TimeArguments, RestoreBringsBackTheSavedDate) {
    // The Sun's aberration reads U: 1e-7 (17 cos(3.1 + 62830.14 U) - 993) rad, by hand.
    auto sunAberration = [] {
        double lon = 0, lat = 0;
        aberration(11, &lon, &lat);
        return lon;
    };
    auto expected = [](double julian) {
        // U is counted from J2000 in units of 10,000 Julian years, 3652500 days.
        double u = (julian - 2451545.0) / 3652500.0;
        return 1e-7 * (17 * std::cos(3.1 + 62830.14 * u) - 993);
    };
    SaveAndSetTimeArguments(2451545, 0.0, 100.0);  // the offset counts like the fraction
    // The two dates used here give aberrations about 1.2e-6 rad apart, so a tolerance of 1e-18
    // cannot mistake one for the other.
    EXPECT_NEAR(sunAberration(), expected(2451645.0), 1e-18);
    SaveAndSetTimeArguments(2460000, 0.25, 0.0);
    EXPECT_NEAR(sunAberration(), expected(2460000.25), 1e-18);
    RestoreTimeArguments();
    EXPECT_NEAR(sunAberration(), expected(2451645.0), 1e-18);
    // The Fract set saves and restores its own copy of U.
    SaveAndSetTimeArgumentsFract(2460000, 0.25, 0.0);
    EXPECT_NEAR(sunAberration(), expected(2460000.25), 1e-18);
    RestoreTimeArgumentsFract();
    EXPECT_NEAR(sunAberration(), expected(2451645.0), 1e-18);
    // Balances the first save, still open since the start of the test.
    RestoreTimeArguments();
}

}  // namespace
