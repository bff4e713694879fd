// Calendar conversions, epochs, ET-UT, sidereal time, the clock's display fields, angle
// formatting and the library-wide time arguments.
#include <cmath>
#include <cstdlib>

#include "ephemeris/core/library_state.h"

namespace ephemeris {

// Converts between calendar dates and Julian dates split into a whole day and a fraction, and
// derives ET-UT, sidereal time and clock fields from them. dj and jd do the calendar arithmetic;
// from_julian, from_universal and from_local build on them and add the zone and sidereal time in
// mode 3 alone. siderial_time expects ephemeris time, so code holding UT adds ET_UT first. gTime
// is shared, and each SaveAndSet function has a single save slot: restore before saving again, or
// the first values are lost.
TimeArguments gTime = {};

namespace {

constexpr double kTwoPi = 6.28318530717958;
constexpr double kDegrees = 57.29577951308238;

struct SavedDoubles {
    double U, Up[8], T, T1900;
};
SavedDoubles gSavedDoubles = {};

struct SavedFracts {
    double U, T, T1900;
    Fract Uf, UfCopy, Ufp[8];
};
SavedFracts gSavedFracts = {};

double Trunc(double x) { return std::trunc(x); }

// fmod(x, m) for m > 0, without the library call where one subtraction is exact (Sterbenz).
double Fmod(double x, double m) {
    if (x < m && x > -m) return x;
    if (x < 2 * m && x > -2 * m) return x > 0 ? x - m : x + m;
    return std::fmod(x, m);
}

// For JD 2488070, one Julian century after 2451545, T is 1, U is 0.01 and T1900 is 2.
void SetDoubleArguments(double julianDate) {
    gTime.U = (julianDate - 2451545.0) / 3652500.0;
    gTime.T = (julianDate - 2451545.0) / 36525.0;
    gTime.T1900 = (julianDate - 2415020.0) / 36525.0;
}

// Universal calendar fields of a split date, the minute rounded.
void CalendarFields(int32_t day, double fraction, CalendarTime* out) {
    int16_t year, month, dayOfMonth, hour, minute;
    double dayFraction, seconds;
    jd(day, fraction, &year, &month, &dayOfMonth, &dayFraction, &hour, &minute, &seconds);
    // 12:59:40 gives 59.67, which rounds to 60 and has to carry into the hour.
    minute = static_cast<int16_t>(Trunc(round_double(minute + seconds / 60)));
    if (minute == 60) {
        minute = 0;
        ++hour;
    }
    // Hour 24 comes from the carry above or straight from jd. dj takes it as the next midnight, so
    // the ends of months and years need no case of their own.
    if (hour == 24) {
        int32_t nextDay;
        double nextFraction;
        dj(&nextDay, &nextFraction, year, month, dayOfMonth, 24, 0, 0.0);
        jd(nextDay, nextFraction, &year, &month, &dayOfMonth, &dayFraction, &hour, &minute, &seconds);
        minute = static_cast<int16_t>(Trunc(round_double(minute + seconds / 60)));
    }
    *out = {year, month, dayOfMonth, hour, minute};
}

double NormaliseLongitude(double longitude) {
    if (std::fabs(longitude) > kTwoPi) longitude = std::fmod(longitude, kTwoPi);
    // A longitude past half a turn becomes negative, 6.0 giving about -0.2832, because Zone takes
    // its sign from it.
    if (longitude > 3.14159265358979) longitude -= kTwoPi;
    return longitude;
}

// A nonzero zoneGiven keeps the caller's zone. Otherwise it is the nearest whole hour of
// longitude, half a zone being 7.5 degrees or 0.1309 rad: 0.3 rad is 17.19 degrees, (17.19 + 7.5)
// / 15 = 1.65, so zone 1.
void Zone(int16_t zoneGiven, double* zone, double longitude) {
    if (zoneGiven) return;
    if (std::fabs(longitude) <= 0.1308996938995746) *zone = 0;
    else *zone = sign(1, longitude) * Trunc((std::fabs(longitude) + 0.1308996938995746) * kDegrees / 15);
}

void SiderealFields(int32_t day, double fraction, double longitude, SiderealTime* out) {
    // The date is UT here; ET_UT is added because siderial_time subtracts it again.
    double theta = siderial_time(1, day, fraction + ET_UT(day, fraction) / 86400) + longitude;
    int16_t hour, minute, seconds;
    rad_to_hour(theta, &hour, &minute, &seconds);
    // Whole tenths of a minute, split without the representation error of a difference.
    int32_t count = static_cast<int32_t>(round_double((minute + seconds / 60.0) * 10));
    // 12 min 34 s is 125.67 tenths, rounded to 126: minute 12, tenths 6.
    minute = static_cast<int16_t>(count / 10);
    int16_t tenths = static_cast<int16_t>(count % 10);
    if (tenths == 10) {
        tenths = 0;
        ++minute;
    }
    // 59 min 58 s rounds to 600 tenths, a full hour.
    if (minute == 60) {
        minute = 0;
        ++hour;
    }
    if (hour == 24) hour = 0;
    out->hour = hour;
    out->minute = minute;
    out->tenths = tenths;
}

}  // namespace

// Sets U, its Fract copies and the long-period argument only. T, T1900 and the power tables keep
// their earlier instant, and nothing is saved for a later restore.
void SetRotationTimeArguments(double julianDate) {
    gTime.U = (julianDate - 2451545.0) / 3652500.0;
    gTime.Uf = DoubleToFract(gTime.U);
    gTime.UfCopy = gTime.Uf;
    gTime.longPeriod = (julianDate - 2433282.5) / 3652500.0;
    gTime.longPeriodF = DoubleToFract(gTime.longPeriod);
}

}  // namespace ephemeris

using namespace ephemeris;

extern "C" {

// Inverse of jd. The sum passes through one double, so the fraction is good to about 0.04 ms. For
// 2000 January 1, 12h: y = 1999, m = 13, and 428 + 730134 + 1 - 13 + 0.5 + 1720994.5 = 2451545.0.
void dj(int32_t* day, double* fraction, int16_t year, int16_t month, int16_t dayOfMonth, int16_t hour,
        int16_t minute, double seconds) {
    // Historical years have no year 0: -1 is counted as 0 here, and jd undoes the shift.
    int y = year <= 0 ? year + 1 : year;
    int m = month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    // The Gregorian calendar starts on 1582 October 15 (compared on the historical date).
    bool gregorian = year > 1582 || (year == 1582 && (month > 10 || (month == 10 && dayOfMonth >= 15)));
    double b = 0;
    if (gregorian) {
        double a = std::floor(y / 100.0);
        b = 2 - a + std::floor(a / 4);
    }
    // Makes Trunc round down for negative years: for y = -1, -365.25 - 0.75 gives -366.
    double k = y < 0 ? -0.75 : 0;
    double julian = Trunc(30.6001 * (m + 1)) + Trunc(365.25 * y + k) + dayOfMonth + b +
                    (3600.0 * hour + 60.0 * minute + seconds) / 86400 + 1720994.5;
    *day = static_cast<int32_t>(Trunc(julian));
    *fraction = julian - *day;
}

void jd(int32_t day, double fraction, int16_t* year, int16_t* month, int16_t* dayOfMonth, double* dayFraction,
        int16_t* hour, int16_t* minute, double* seconds) {
    // Borrows whole days until the fraction is positive: day 10 with -1.25 becomes day 8 with
    // 0.75.
    if (fraction < 0) {
        double k = Trunc(fraction);
        day = static_cast<int32_t>(day + k - 1);
        fraction = fraction - k + 1;
    }
    // Julian days begin at noon; the half day moves the boundary to midnight.
    double s = day + fraction + 0.5;
    double z = Trunc(s);
    double f = s - z;
    double a = z;
    // Day 2299161 is 1582 October 15, the same change of calendar as in dj. From there on, the
    // century leap days dropped by the Gregorian rule are put back before the Julian arithmetic
    // below.
    if (z >= 2299161) {
        double alpha = Trunc((z - 1867216.25) / 36524.25);
        a = z + 1 + alpha - std::floor(alpha / 4);
    }
    // For JD 2451545.0, a = 2451558, b = 2453082, k = 6715, d = 2452653 and e = 14; the day comes
    // out as 1.5, the month as 1 and the year as 2000.
    double b = a + 1524;
    double k = Trunc((b - 122.1) / 365.25);
    double d = Trunc(365.25 * k);
    double e = Trunc((b - d) / 30.6001);
    double withFraction = b - d - Trunc(30.6001 * e) + f;
    int m = e < 13.5 ? static_cast<int>(e - 1) : static_cast<int>(e - 13);
    int y = m > 2.5 ? static_cast<int>(k - 4716) : static_cast<int>(k - 4715);
    if (y <= 0) y -= 1;
    int dom = static_cast<int>(Trunc(withFraction));
    double rest = withFraction - dom;
    double h = rest * 24;
    int hr = static_cast<int>(Trunc(h));
    double mm = (h - hr) * 60;
    int mi = static_cast<int>(Trunc(mm));
    double sec = (mm - mi) * 60;
    // Rounding can leave 59.99999 s where a whole minute is meant. The carry stops at the hour,
    // which may reach 24 with the date unmoved; CalendarFields resolves that case.
    if (std::fabs(sec - 60) <= 0.0001) {
        sec = 0;
        ++mi;
        if (mi == 60) {
            mi = 0;
            ++hr;
        }
    }
    *year = static_cast<int16_t>(y);
    *month = static_cast<int16_t>(m);
    *dayOfMonth = static_cast<int16_t>(dom);
    *dayFraction = rest;
    *hour = static_cast<int16_t>(hr);
    *minute = static_cast<int16_t>(mi);
    *seconds = sec;
}

// Brings a fraction outside 0 to 1 back into range for positive dates: (2451545, -0.25) becomes
// (2451544, 0.75).
void adjust_JD(int32_t* day, double* fraction) {
    double s = *day + *fraction;
    *day = static_cast<int32_t>(Trunc(s));
    *fraction = s - *day;
}

// J or j selects a Julian epoch, any other kind a Besselian one: J 2000 gives 2451545.0, B 1950
// about 2433282.4235.
void bj(char kind, int16_t year, int32_t* day, double* fraction) {
    double julian = (kind == 'J' || kind == 'j') ? (year - 2000) * 365.25 + 2451545.0
                                                 : (year - 1900) * 365.242198781 + 2415020.31352;
    *day = static_cast<int32_t>(Trunc(julian));
    *fraction = julian - *day;
}

// Result in seconds. The first table record containing the date is used, its start excluded and
// its end included.
double ET_UT(int32_t day, double fraction) {
    double julian = day + fraction;
    for (int16_t i = 0; i < gDeltaTCount; ++i) {
        const DeltaTRecord& r = gDeltaT[i];
        if (r.startDate < julian && julian <= r.endDate) {
            // Only the whole day enters the interpolation, so within a record the value steps once
            // per Julian day.
            return r.startValue + (r.endValue - r.startValue) * (day - r.startDate) / (r.endDate - r.startDate);
        }
    }
    // Dates outside the table follow a parabola in centuries: JD 2451547 is 2 centuries on, so
    // 32.5 * 1.9 * 1.9 - 15 = 102.3 s.
    return 32.5 * SafePow((julian - 2378497.0) / 36525.0 - 0.1, 2) - 15.0;
}

// Takes ephemeris time and returns radians. The angle at midnight UT comes from a polynomial in
// t0, and the time since that midnight is added at the sidereal rate.
double siderial_time(int16_t kind, int32_t day, double fraction) {
    constexpr double kSecondsToDays = 1.0 / 86400;
    constexpr double kCentury = 1.0 / 36525;
    constexpr double kRate = 628.3319706884623;  // rad per Julian century
    // UT in days from the midnight at day + 0.5, negative before it.
    double u = fraction - 0.5 - ET_UT(day, fraction) * kSecondsToDays;
    double d0 = day + Trunc(u) - 2451545;
    double t0 = (d0 + 0.5) * kCentury;
    // The rate's hundred whole turns a century are taken modulo one turn exactly, which is
    // what fmod of the whole angle gives, without its long division.
    double turns = 100 * t0;
    turns -= Trunc(turns);
    double g = 1.753368559232412 + (kRate - 100 * kTwoPi) * t0 + 6.7707139449e-06 * t0 * t0 -
               4.50876723431649e-10 * t0 * t0 * t0 + turns * kTwoPi;
    double theta = Fmod(Fmod(u, 1.0) * 1.002737879753 * kTwoPi + Fmod(g, kTwoPi), kTwoPi);
    if (kind == 1) {
        // The equation of the equinoxes.
        double eps, de, dp;
        TwoTermNutation(day + fraction, &eps, &de, &dp);
        theta += dp * std::cos(eps + de);
    }
    // The reduced angle lies within one turn of zero, so a single added turn is enough.
    if (theta < 0) theta += kTwoPi;
    return theta;
}

// Takes a UT date. Outside mode 3, zone and sidereal are left unwritten.
void from_julian(int16_t mode, int16_t zoneGiven, double* zone, int32_t day, double fraction, double longitude,
                 CalendarTime* universal, CalendarTime* local, SiderealTime* sidereal) {
    longitude = NormaliseLongitude(longitude);
    CalendarFields(day, fraction, universal);
    if (mode == 3) {
        Zone(zoneGiven, zone, longitude);
        SiderealFields(day, fraction, longitude, sidereal);
        // A western zone can make the fraction negative; jd borrows the day.
        CalendarFields(day, fraction + *zone / 24, local);
    } else {
        *local = *universal;
    }
}

void from_universal(int16_t mode, int16_t zoneGiven, double* zone, CalendarTime universal, double longitude,
                    int32_t* day, double* fraction, CalendarTime* local, SiderealTime* sidereal) {
    longitude = NormaliseLongitude(longitude);
    dj(day, fraction, universal.year, universal.month, universal.day, universal.hour, universal.minute, 0.0);
    if (mode == 3) {
        SiderealFields(*day, *fraction, longitude, sidereal);
        Zone(zoneGiven, zone, longitude);
        CalendarFields(*day, *fraction + *zone / 24, local);
    } else {
        // Reading the date back normalises impossible input: 2001 February 30 returns as March 2.
        CalendarFields(*day, *fraction, local);
    }
}

// The zone is subtracted to reach UT, and other receives the universal fields in mode 3.
void from_local(int16_t mode, int16_t zoneGiven, double* zone, CalendarTime local, double longitude,
                int32_t* day, double* fraction, CalendarTime* other, SiderealTime* sidereal) {
    longitude = NormaliseLongitude(longitude);
    dj(day, fraction, local.year, local.month, local.day, local.hour, local.minute, 0.0);
    if (mode == 3) {
        Zone(zoneGiven, zone, longitude);
        *fraction -= *zone / 24;
        SiderealFields(*day, *fraction, longitude, sidereal);
    }
    CalendarFields(*day, *fraction, other);
    // At 15h in zone 9 the fraction is 0.125 - 0.375 = -0.25; the split is put right only here,
    // since the calls above work from the sum.
    adjust_JD(day, fraction);
}

// Rounding once, on the total of seconds, means no field can show 60. Each field carries the sign,
// so -0.5 degrees gives 0, -30, 0.
void rad_to_degree(double angle, int16_t wrap, int16_t* degrees, int16_t* minutes, int16_t* seconds) {
    if (wrap && angle < 0) angle += kTwoPi;
    long long s = static_cast<long long>(Trunc(std::fabs(angle * kDegrees) * 3600 + 0.5));
    int16_t sec = static_cast<int16_t>(s % 60);
    int16_t min = static_cast<int16_t>((s / 60) % 60);
    int16_t deg = static_cast<int16_t>((s / 3600) % 360);
    if (angle < 0) {
        sec = static_cast<int16_t>(-sec);
        min = static_cast<int16_t>(-min);
        deg = static_cast<int16_t>(-deg);
    }
    *degrees = deg;
    *minutes = min;
    *seconds = sec;
}

void rad_to_degree_fract(double angle, int16_t* degrees, int16_t* minutes, int16_t* seconds,
                         int16_t* thousandths) {
    double d = angle * kDegrees;
    int deg = static_cast<int>(Trunc(d));
    double m = (d - deg) * 60;
    int min = static_cast<int>(Trunc(m));
    // Seconds and thousandths from one whole count of thousandths, so that no thousandth is
    // lost to the representation error of a difference.
    long long total = static_cast<long long>(round_double((m - min) * 60000));
    min = std::abs(min);
    int sec = static_cast<int>(total / 1000);
    int thou = static_cast<int>(total % 1000);
    // Seconds keep the angle's sign, so a full minute may be 60 or -60.
    if (sec == 60 || sec == -60) {
        sec = 0;
        ++min;
    }
    if (min == 60) {
        min = 0;
        // With degrees at 0 the sign is known only from the angle, so just under zero the carry
        // goes to -1.
        deg += deg < 0 || (deg == 0 && angle < 0) ? -1 : 1;
    }
    if (deg == 360 || deg == -360) deg = 0;
    *degrees = static_cast<int16_t>(deg);
    *minutes = static_cast<int16_t>(min);
    *seconds = static_cast<int16_t>(sec);
    *thousandths = static_cast<int16_t>(thou);
}

void rad_to_hour(double angle, int16_t* hours, int16_t* minutes, int16_t* seconds) {
    if (std::fabs(angle) > kTwoPi) angle = std::fmod(angle, kTwoPi);
    if (angle < 0) angle += kTwoPi;
    double h = angle * kDegrees / 15;
    int hr = static_cast<int>(Trunc(h));
    double m = (h - hr) * 60;
    int min = static_cast<int>(Trunc(m));
    int sec = static_cast<int>(Trunc(round_double((m - min) * 60)));
    // An angle just short of a full turn carries through all three fields and ends as 0h 0m 0s.
    if (sec == 60) {
        sec = 0;
        ++min;
    }
    if (min == 60) {
        min = 0;
        ++hr;
    }
    if (hr == 24) hr = 0;
    *hours = static_cast<int16_t>(hr);
    *minutes = static_cast<int16_t>(min);
    *seconds = static_cast<int16_t>(sec);
}

// The fields are summed with their own signs, so the output of rad_to_degree converts back
// directly.
double degree_to_rad(int16_t useHemisphere, int16_t degrees, int16_t minutes, int16_t seconds, char hemisphere) {
    double r = (3600.0 * degrees + 60.0 * minutes + seconds) / 3600 / kDegrees;
    if (useHemisphere && (hemisphere == 'S' || hemisphere == 'W')) r = -r;
    return r;
}

double hour_to_rad(int16_t hours, int16_t minutes, int16_t seconds) {
    return (3600.0 * hours + 60.0 * minutes + seconds) * 15 / 3600 / kDegrees;
}

// Halves go away from zero: 2.5 gives 3, -2.5 gives -3.
double round_double(double x) {
    double r = x > 0 ? Trunc(x + 0.5) : Trunc(x - 0.5);
    // The whole number passes through 32 bits; beyond that range it saturates.
    if (r >= 2147483647.0) return 2147483647.0;
    if (r <= -2147483648.0) return -2147483648.0;
    // The integer step also turns a negative zero into plain zero.
    return static_cast<double>(static_cast<int32_t>(r));
}

// A zero b counts as positive; a keeps its own sign, so sign(-1, -1) is 1.
double sign(double a, double b) { return b >= 0 ? a : -a; }

void SaveAndSetTimeArguments(int32_t day, double fraction, double offset) {
    gSavedDoubles.U = gTime.U;
    for (int i = 0; i < 8; ++i) gSavedDoubles.Up[i] = gTime.Up[i];
    gSavedDoubles.T = gTime.T;
    gSavedDoubles.T1900 = gTime.T1900;
    SetDoubleArguments(day + offset + fraction);
    // The index is the power of U; Up[0] is left as it was.
    gTime.Up[1] = gTime.U;
    for (int i = 2; i <= 7; ++i) gTime.Up[i] = gTime.Up[i - 1] * gTime.U;
}

void RestoreTimeArguments(void) {
    gTime.U = gSavedDoubles.U;
    for (int i = 0; i < 8; ++i) gTime.Up[i] = gSavedDoubles.Up[i];
    gTime.T = gSavedDoubles.T;
    gTime.T1900 = gSavedDoubles.T1900;
}

// Uses a slot apart from the double version's, so the pairs may nest if restored in reverse order.
// Up is not recomputed here.
void SaveAndSetTimeArgumentsFract(int32_t day, double fraction, double offset) {
    gSavedFracts.U = gTime.U;
    gSavedFracts.T = gTime.T;
    gSavedFracts.T1900 = gTime.T1900;
    gSavedFracts.Uf = gTime.Uf;
    gSavedFracts.UfCopy = gTime.UfCopy;
    for (int i = 0; i < 8; ++i) gSavedFracts.Ufp[i] = gTime.Ufp[i];
    SetDoubleArguments(day + offset + fraction);
    gTime.Uf = DoubleToFract(gTime.U);
    gTime.UfCopy = gTime.Uf;
    gTime.Ufp[1] = gTime.Uf;
    for (int i = 2; i <= 7; ++i) gTime.Ufp[i] = FractMul(gTime.Ufp[i - 1], gTime.Uf);
}

void RestoreTimeArgumentsFract(void) {
    gTime.U = gSavedFracts.U;
    gTime.T = gSavedFracts.T;
    gTime.T1900 = gSavedFracts.T1900;
    gTime.Uf = gSavedFracts.Uf;
    gTime.UfCopy = gSavedFracts.UfCopy;
    for (int i = 0; i < 8; ++i) gTime.Ufp[i] = gSavedFracts.Ufp[i];
}

}  // extern "C"
