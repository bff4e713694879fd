// The wsprintf subset. Integers are read as 32-bit values whatever their size prefix,
// which is how the callers pass them.
#include <cstring>
#include <string>

#include "platform/win32/kernel.h"

namespace win32 {

namespace {

// Formats into a growing string and copies it to the caller's buffer at the end, cut to the limit.
// wvsprintf walks the format once, reading flags, width, precision and one size letter in that
// order, then turns the argument into a body that Pad fits to the width. wsprintf only wraps its
// arguments for it. No buffer size is passed in, so the caller must provide kLimit bytes unless it
// knows the result is shorter.
constexpr size_t kLimit = 1024;  // bytes, the terminator included

// A body as wide as the field or wider is added whole, never cut. Zeros go between the sign and
// the digits: -42 in width 5 with fill '0' has a padding of 2 and gives "-0042".
void Pad(std::string& out, const std::string& body, int width, bool left, char fill) {
    int padding = width - static_cast<int>(body.size());
    if (padding <= 0) {
        out += body;
    } else if (left) {
        out += body;
        out.append(padding, ' ');
    } else if (fill == '0' && !body.empty() && body[0] == '-') {
        out += '-';
        out.append(padding, '0');
        out.append(body, 1);
    } else {
        out.append(padding, fill);
        out += body;
    }
}

// Remainders come lowest digit first, so each goes in at the front: 255 in base 16 yields f, then
// f. The loop runs once even for zero, which therefore prints as "0".
std::string Digits(uint32_t value, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % base]);
        value /= base;
    } while (value);
    return text;
}

}  // namespace

int wvsprintf(char* out, const char* format, va_list args) {
    std::string text;
    for (const char* p = format; *p && text.size() < kLimit; ++p) {
        if (*p != '%') {
            text += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            text += '%';
            continue;
        }
        bool left = false;
        char fill = ' ';
        for (; *p == '-' || *p == '0'; ++p) {
            if (*p == '-') left = true;
            else fill = '0';
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        int precision = -1;
        if (*p == '.') {
            precision = 0;
            for (++p; *p >= '0' && *p <= '9'; ++p) precision = precision * 10 + (*p - '0');
        }
        bool half = false;
        if (*p == 'l') ++p;
        else if (*p == 'h') half = true, ++p;
        if (left) fill = ' ';
        std::string body;
        switch (*p) {
            case 'd':
            case 'i': {
                int32_t value = va_arg(args, int32_t);
                if (half) value = static_cast<int16_t>(value);
                // Negating in unsigned arithmetic keeps the lowest int32_t defined: its magnitude
                // comes out as 2147483648, which a signed negation could not hold.
                uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : value;
                body = Digits(magnitude, 10, false);
                // Precision counts digits, not the sign, so the zeros go in before the '-': -5
                // with precision 3 becomes "005", then "-005".
                if (precision > static_cast<int>(body.size()))
                    body.insert(0, precision - body.size(), '0');
                if (value < 0) body.insert(body.begin(), '-');
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                uint32_t value = va_arg(args, uint32_t);
                // Drops the upper half of the argument: 0x12345 prints as 2345 under %hx.
                if (half) value = static_cast<uint16_t>(value);
                body = Digits(value, *p == 'u' ? 10 : 16, *p == 'X');
                if (precision > static_cast<int>(body.size()))
                    body.insert(0, precision - body.size(), '0');
                break;
            }
            case 'c':
                body = static_cast<char>(va_arg(args, int));
                fill = ' ';
                break;
            case 's': {
                const char* s = va_arg(args, const char*);
                if (!s) s = "(null)";
                // The length is taken before the precision shortens it, so the string must be
                // terminated even when a precision is given.
                size_t n = std::strlen(s);
                if (precision >= 0 && static_cast<size_t>(precision) < n) n = precision;
                body.assign(s, n);
                fill = ' ';
                break;
            }
            case '\0':
                // Steps back so that the loop's own ++p lands on the terminator again and ends the
                // loop instead of running past it.
                --p;  // a lone '%' at the end
                continue;
            default:  // unknown conversions print as they stand
                body = *p;
                break;
        }
        Pad(text, body, width, left, fill);
    }
    if (text.size() > kLimit - 1) text.resize(kLimit - 1);
    // Copies by length because %c may have put a zero byte in the middle; the returned count
    // includes such bytes but not the terminator.
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

int wsprintf(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintf(out, format, args);
    va_end(args);
    return n;
}

}  // namespace win32
