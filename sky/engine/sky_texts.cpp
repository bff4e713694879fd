// Date, clock-time and angle texts for the printed chart.
#include "sky/engine/sky_texts.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sky {

namespace {

// Builds date, clock and angle captions in a caller's buffer, by appending pieces that are cut at
// its end. FormatAngle relies on the other angle methods: AngleSync derives the forms that are not
// valid, AngleRound drops the units that will not be shown, and the text is then put together from
// the parts. An angle keeps its sign apart from its magnitudes, and AngleSign converts between
// that and signed fields. Wording such as month names comes from a keyed string table.
constexpr double kPi = 3.14159265358979;
constexpr double kNudge = 1e-7;  // so that 0.9999999 of a unit counts as the whole unit

const char* Text(KeyedStringTable* table, int key) {
    const char* text = StrTableGet(table, static_cast<uint16_t>(key));
    // A missing string becomes an empty one, because the result is handed to a %s format, which
    // must not receive null.
    return text ? text : "";
}

// Appends to a zero-terminated text, cutting at the buffer's end.
void Append(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(char* out, size_t size, const char* format, ...) {
    // The text so far marks where to continue, so out must be terminated before the first call;
    // the formatters store a zero in out[0] for this.
    size_t used = std::strlen(out);
    if (used + 1 >= size) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(out + used, size - used, format, args);
    va_end(args);
}

// The nudge suits values of 0 or more: 29.99999995 becomes 30 instead of 29. The remainder the
// caller then computes can be slightly below 0.
int16_t TruncNudged(double v) { return static_cast<int16_t>(v + kNudge); }

// Seconds into minutes into the top unit; a full circle of the degree form wraps, except that
// exactly 360 00 00 stays as it stands.
void Carry(int16_t* top, int16_t* minutes, int16_t* seconds, int16_t circle) {
    // Each unit gives up one carry at most, so seconds and minutes must come in below 120. 23 59
    // 60 becomes 23 60 0, then 24 0 0, and with a circle of 24 it ends as 0 0 0.
    if (*seconds >= 60) {
        *seconds = static_cast<int16_t>(*seconds - 60);
        ++*minutes;
    }
    if (*minutes >= 60) {
        *minutes = static_cast<int16_t>(*minutes - 60);
        ++*top;
    }
    if (circle == 24) {
        if (*top >= 24) *top = static_cast<int16_t>(*top - 24);
    } else if (*top >= 360 && !(*top == 360 && *minutes == 0 && *seconds == 0)) {
        *top = static_cast<int16_t>(*top - 360);
    }
}

// The record is packed, so its fields are worked on as copies.
struct Parts {
    int16_t top, minutes, seconds;
    float fraction;
};
Parts DegreeParts(const AngleValue& v) { return {v.Degrees, v.ArcMinutes, v.ArcSeconds, v.ArcSecondFraction}; }
Parts HourParts(const AngleValue& v) { return {v.Hours, v.Minutes, v.Seconds, v.SecondFraction}; }
void SetDegreeParts(AngleValue* v, const Parts& p) {
    v->Degrees = p.top;
    v->ArcMinutes = p.minutes;
    v->ArcSeconds = p.seconds;
    v->ArcSecondFraction = p.fraction;
}
void SetHourParts(AngleValue* v, const Parts& p) {
    v->Hours = p.top;
    v->Minutes = p.minutes;
    v->Seconds = p.seconds;
    v->SecondFraction = p.fraction;
}

void RoundForm(int16_t* top, int16_t* minutes, int16_t* seconds, float* fraction, int16_t level, int16_t circle) {
    bool negative = false;
    if (*fraction >= 0.5f) ++*seconds;
    *fraction = 0;
    if (level >= 2) {
        if (*seconds > 30) ++*minutes;
        *seconds = 0;
    }
    if (level >= 3) {
        // Rounding works on the magnitude, so that -12 45 goes to 12, then 13, and comes back as
        // -13. Adding 1 to -12 directly would give -11.
        if (*top < 0) {
            negative = true;
            *top = static_cast<int16_t>(-*top);
        }
        if (*minutes > 30) ++*top;
        *minutes = 0;
    }
    Carry(top, minutes, seconds, circle);
    if (negative && *top != 0) *top = static_cast<int16_t>(-*top);
}

// The first non-zero part negated, else the fraction.
void NegateFirst(int16_t* top, int16_t* minutes, int16_t* seconds, float* fraction) {
    for (int16_t* part : {top, minutes, seconds}) {
        // One negative part is enough to mark the whole angle: 0 5 20 becomes 0 -5 20. AngleSign
        // with direction 1 finds it there and makes every part positive again.
        if (*part != 0) {
            *part = static_cast<int16_t>(-*part);
            return;
        }
    }
    *fraction = -*fraction;
}

}  // namespace

int FormatDate(KeyedStringTable* table, char* out, size_t size, int16_t day, int16_t month, int16_t year,
               int32_t dayFirst) {
    if (size == 0) return 1;
    out[0] = '\0';
    int era = 1005;
    // Held as int, so that negating the lowest 16-bit year does not overflow. Year 0 takes the
    // text of key 1005, and only negative years take 1006.
    int shownYear = year;
    if (shownYear < 0) {
        shownYear = -shownYear;
        era = 1006;
    }
    // Months 1 to 12 use keys 1042 to 1053. Any other month leaves the name empty and the rest of
    // the date is still written.
    const char* monthText = month >= 1 && month <= 12 ? Text(table, 1041 + month) : "";
    if (dayFirst == 0)
        Append(out, size, "%s %d, %4d", monthText, day, shownYear);
    else
        Append(out, size, "%d %s %4d", day, monthText, shownYear);
    Append(out, size, "%s", Text(table, era));
    return 1;
}

int FormatClockTime(KeyedStringTable* table, char* out, size_t size, int16_t hour, int16_t minute,
                    int32_t twelveHour) {
    if (size == 0) return 1;
    out[0] = '\0';
    int key = 0;
    int shownHour = hour;
    if (twelveHour) {
        // Hours 12 to 23 take key 1008, but only from 13 on are 12 subtracted, so noon stays 12.
        // Midnight stays 0 and is shown as 00.
        key = hour >= 12 ? 1008 : 1007;
        if (hour >= 13) shownHour -= 12;
    }
    Append(out, size, "%2d:%2d", shownHour, minute);
    // The %2d fields pad with blanks, which become zeros here: hour 0, minute 5 gives " 0: 5" and
    // then "00:05". The size tests make sure that the two positions lie inside the buffer.
    if (size > 1 && out[0] == ' ') out[0] = '0';
    if (size > 4 && out[3] == ' ') out[3] = '0';
    if (key) Append(out, size, "%s", Text(table, key));
    return 1;
}

// Needs valid degrees or radians and returns 0 without them; valid hours alone are not enough, and
// the hour fields are recomputed every time. Forms is not updated, so a caller that relies on the
// new fields has to set the bits itself.
int AngleSync(AngleValue* v) {
    if (!(v->Forms & 4)) {
        if (!(v->Forms & 1)) return 0;
        v->Radians = ((v->ArcSeconds + v->ArcSecondFraction) / 3600.0 + v->ArcMinutes / 60.0 + v->Degrees) * kPi / 180.0;
        if (v->Sign == 0) v->Radians = -v->Radians;
    }
    if (!(v->Forms & 1)) {
        double r = v->Radians;
        v->Sign = 1;
        if (r < 0) {
            v->Sign = 0;
            r = -r;
        }
        double d = r * 180.0 / kPi;
        v->Degrees = TruncNudged(d);
        double rest = (d - v->Degrees) * 60.0;
        v->ArcMinutes = TruncNudged(rest);
        rest = (rest - v->ArcMinutes) * 60.0;
        v->ArcSeconds = TruncNudged(rest);
        // Can come out slightly negative after a nudge. From 29.99999995 degrees the parts are 30
        // 0 0 and the fraction is about -0.00018.
        v->ArcSecondFraction = static_cast<float>(rest - v->ArcSeconds);
        Parts p = DegreeParts(*v);
        Carry(&p.top, &p.minutes, &p.seconds, 360);
        SetDegreeParts(v, p);
    }
    // One hour is 15 degrees, so the minutes collect the rest of the hours plus a fifteenth of the
    // arc minutes. 100 30 0 gives 6 hours, then 40 + 2 = 42 minutes and 0 seconds.
    double h = v->Degrees / 15.0;
    v->Hours = TruncNudged(h);
    double rest = (h - v->Hours) * 60.0 + v->ArcMinutes / 15.0;
    v->Minutes = TruncNudged(rest);
    rest = (rest - v->Minutes) * 60.0 + v->ArcSeconds / 15.0;
    v->Seconds = TruncNudged(rest);
    v->SecondFraction = static_cast<float>(rest - v->Seconds);
    Parts p = HourParts(*v);
    Carry(&p.top, &p.minutes, &p.seconds, 24);
    SetHourParts(v, p);
    return 1;
}

// Rounds only the forms marked valid and never the radians, which keep the exact value. A level of
// 0 or less changes nothing and returns 0.
int AngleRound(AngleValue* v, int16_t level) {
    if (level <= 0) return 0;
    if (v->Forms & 1) {
        Parts p = DegreeParts(*v);
        RoundForm(&p.top, &p.minutes, &p.seconds, &p.fraction, level, 360);
        SetDegreeParts(v, p);
    }
    if (v->Forms & 2) {
        Parts p = HourParts(*v);
        RoundForm(&p.top, &p.minutes, &p.seconds, &p.fraction, level, 24);
        SetHourParts(v, p);
    }
    return 1;
}

// Direction 1 moves the sign into Sign and leaves magnitudes, looking at one form only, radians
// before hours before degrees. Any other direction puts the sign back into each valid form when
// Sign is 0. Sign itself stays, so a second such call would flip the values again.
int AngleSign(AngleValue* v, int32_t direction) {
    if (direction == 1) {
        if (v->Forms & 4) {
            v->Sign = v->Radians >= 0 ? 1 : 0;
            v->Radians = std::fabs(v->Radians);
        } else if (v->Forms & 2) {
            v->Sign = v->Hours >= 0 && v->Minutes >= 0 && v->Seconds >= 0 && v->SecondFraction >= 0 ? 1 : 0;
            v->Hours = static_cast<int16_t>(std::abs(v->Hours));
            v->Minutes = static_cast<int16_t>(std::abs(v->Minutes));
            v->Seconds = static_cast<int16_t>(std::abs(v->Seconds));
            v->SecondFraction = std::fabs(v->SecondFraction);
        } else if (v->Forms & 1) {
            v->Sign = v->Degrees >= 0 && v->ArcMinutes >= 0 && v->ArcSeconds >= 0 && v->ArcSecondFraction >= 0 ? 1 : 0;
            v->Degrees = static_cast<int16_t>(std::abs(v->Degrees));
            v->ArcMinutes = static_cast<int16_t>(std::abs(v->ArcMinutes));
            v->ArcSeconds = static_cast<int16_t>(std::abs(v->ArcSeconds));
            v->ArcSecondFraction = std::fabs(v->ArcSecondFraction);
        }
    } else if (v->Sign == 0) {
        if (v->Forms & 4) v->Radians = -v->Radians;
        if (v->Forms & 2) {
            Parts p = HourParts(*v);
            NegateFirst(&p.top, &p.minutes, &p.seconds, &p.fraction);
            SetHourParts(v, p);
        }
        if (v->Forms & 1) {
            Parts p = DegreeParts(*v);
            NegateFirst(&p.top, &p.minutes, &p.seconds, &p.fraction);
            SetDegreeParts(v, p);
        }
    }
    return 1;
}

// Changes the caller's record: the parts come back rounded, and only Forms is restored. The
// fraction is never printed; FractionShown only affects the rounding.
int FormatAngle(char* out, size_t size, AngleValue* v, AngleTextOptions options) {
    if (size == 0) return 1;
    out[0] = '\0';
    bool hourForm = options.Style >= 100;
    int style = hourForm ? options.Style - 100 : options.Style;
    uint16_t savedForms = v->Forms;
    AngleSync(v);
    // Marks all forms valid so that AngleRound treats degrees and hours alike, whichever the
    // caller supplied.
    v->Forms = 7;
    // The number of hidden units is the rounding level, which fits when units are hidden from the
    // smallest up. With degrees and minutes shown the level is 2, so -12.5 degrees in style 2
    // gives 12 and 30 followed by S.
    AngleRound(v, static_cast<int16_t>((options.MinutesShown == 0) + (options.SecondsShown == 0) +
                                       (options.FractionShown == 0)));
    bool negative = false;
    const char* suffix = "";
    if (!hourForm) {
        // The parts hold magnitudes after AngleSync has split the radians, so the sign is read
        // from Radians. It also survives when the degrees are 0.
        bool below = v->Radians < 0;
        if (style == 0 && below) Append(out, size, "-");
        if (style == 2) suffix = below ? "S" : "N";
        if (style == 3) suffix = below ? "W" : "E";
        negative = below && style != 1;
        if (options.DegreesShown) Append(out, size, "%d\xB0", negative ? std::abs(v->Degrees) : v->Degrees);
        if (options.MinutesShown) Append(out, size, "%2.2d'", v->ArcMinutes);
        if (options.SecondsShown) Append(out, size, "%2.2d\"", v->ArcSeconds);
    } else {
        Append(out, size, "%dh%2.2dm%2.2ds", v->Hours, v->Minutes, v->Seconds);
    }
    Append(out, size, "%s", suffix);
    if (negative) {
        v->Degrees = static_cast<int16_t>(-v->Degrees);
        v->Hours = static_cast<int16_t>(-v->Hours);
    }
    v->Forms = savedForms;
    return 1;
}

}  // namespace sky
