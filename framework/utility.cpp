/*
 * Gathers small free functions for global memory, rectangles, byte order, text, colour and timing.
 * Pointer blocks and handle blocks are the same movable global memory: the pointer functions keep
 * a block locked and recover its handle from the address, while users of handles lock and unlock
 * for themselves. Text is handled as single bytes, and case conversion and case-blind comparison
 * share one mapping, so they agree on accented letters. Waiting is built on the wrapping tick
 * counter.
 */
#include "framework/utility.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win32/kernel.h"

namespace framework {

// ---- Memory ------------------------------------------------------------------------------

void FillBytes(void* destination, uint8_t byte, uint32_t count) {
    std::memset(destination, byte, count);
}

bool BytesEqual(const void* a, const void* b, uint32_t count) {
    // An empty range is equal without either pointer being touched, so both may be null.
    return count == 0 || std::memcmp(a, b, count) == 0;
}

// The block stays locked until ResizePtr or FreePtr unlocks it, so its address holds meanwhile.
// GHND makes it movable and zero-filled. If locking fails the block is freed here, since the
// caller would have no handle to free it by.
void* AllocPtr(uint32_t size) {
    HGLOBAL handle = win32::GlobalAlloc(win32::GHND, size);
    if (!handle) return nullptr;
    void* pointer = win32::GlobalLock(handle);
    if (!pointer) win32::GlobalFree(handle);
    return pointer;
}

void* ResizePtr(void* pointer, uint32_t size) {
    HGLOBAL handle = win32::GlobalHandle(pointer);
    if (!handle) return nullptr;
    // The lock from AllocPtr has to go first, because a locked block may be unable to move in
    // order to grow. After success only the returned address is valid, as the block may have
    // moved.
    win32::GlobalUnlock(handle);
    if (!win32::GlobalReAlloc(handle, size, 0)) {
        win32::GlobalLock(handle);  // the old contents stay valid for the caller
        return nullptr;
    }
    return win32::GlobalLock(handle);
}

void FreePtr(void* pointer) {
    HGLOBAL handle = win32::GlobalHandle(pointer);
    if (!handle) return;
    win32::GlobalUnlock(handle);
    win32::GlobalFree(handle);
}

HGLOBAL AllocHandle(uint32_t size) { return win32::GlobalAlloc(win32::GHND, size); }
HGLOBAL ResizeHandle(HGLOBAL handle, uint32_t size) { return win32::GlobalReAlloc(handle, size, 0); }
void FreeHandle(HGLOBAL handle) { win32::GlobalFree(handle); }
void* LockHandle(HGLOBAL handle) { return win32::GlobalLock(handle); }
void UnlockHandle(HGLOBAL handle) { win32::GlobalUnlock(handle); }

void MakeDiscardable(HGLOBAL handle) {
    // With GMEM_MODIFY the size is ignored and only the attributes change, so the 0 does not empty
    // the block.
    win32::GlobalReAlloc(handle, 0, win32::GMEM_MODIFY | win32::GMEM_MOVEABLE | win32::GMEM_DISCARDABLE);
}

void MakeNonDiscardable(HGLOBAL handle) {
    win32::GlobalReAlloc(handle, 0, win32::GMEM_MODIFY | win32::GMEM_MOVEABLE);
}

// ---- Rectangles --------------------------------------------------------------------------

void RectSet(Rect& rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    rect = {left, top, right, bottom};
}

void RectOffset(Rect& rect, int32_t dx, int32_t dy) {
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
}

bool RectContains(const Rect& rect, int32_t x, int32_t y) {
    return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
}

bool RectIntersect(const Rect& a, const Rect& b, Rect& out) {
    // Built in a local, so out may be the same object as a or b. Rectangles that only touch do not
    // intersect: {0, 0, 10, 10} and {10, 0, 20, 10} give left and right both 10.
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) {
        out = {0, 0, 0, 0};
        return false;
    }
    out = r;
    return true;
}

bool RectUnion(const Rect& a, const Rect& b, Rect& out) {
    // Only a rectangle collapsed in both directions counts as empty here.
    bool aEmpty = a.left == a.right && a.top == a.bottom;
    bool bEmpty = b.left == b.right && b.top == b.bottom;
    if (aEmpty && bEmpty) {
        out = {0, 0, 0, 0};
        return false;
    }
    if (aEmpty || bEmpty) {
        out = aEmpty ? b : a;
        return true;
    }
    // A rectangle flat in one direction still takes part: {0, 0, 10, 0} and {20, 0, 30, 0} write
    // {0, 0, 30, 0} to out, yet the result is false because it has no area.
    out = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
           std::max(a.bottom, b.bottom)};
    return out.right > out.left && out.bottom > out.top;
}

// Centres in target the largest rectangle with the proportions of source. If either has no area
// there is no proportion to keep, and out is the whole target.
void RectFit(const Rect& source, const Rect& target, Rect& out) {
    int64_t sw = source.right - source.left, sh = source.bottom - source.top;
    int64_t tw = target.right - target.left, th = target.bottom - target.top;
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) {
        out = target;
        return;
    }
    // sw / tw <= sh / th, without a division
    if (sw * th <= sh * tw) {
        // The height is the limit here. 100 x 200 into 300 x 300 gives a width of 300 * 100 / 200
        // = 150 and a left margin of 75.
        int32_t width = static_cast<int32_t>(th * sw / sh);
        int32_t left = target.left + static_cast<int32_t>((tw - width) / 2);
        out = {left, target.top, left + width, target.bottom};
    } else {
        int32_t height = static_cast<int32_t>(tw * sh / sw);
        int32_t top = target.top + static_cast<int32_t>((th - height) / 2);
        out = {target.left, top, target.right, top + height};
    }
}

// ---- Byte order --------------------------------------------------------------------------

int16_t ReadI16(const void* bytes, bool bigEndian) {
    auto* b = static_cast<const uint8_t*>(bytes);
    // Put together byte by byte, so the address need not be aligned and the machine's own order
    // does not matter. The bytes 0x12 0x34 read as 0x1234 big-endian and as 0x3412 otherwise.
    return static_cast<int16_t>(bigEndian ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0]);
}

int32_t ReadI32(const void* bytes, bool bigEndian) {
    auto* b = static_cast<const uint8_t*>(bytes);
    uint32_t v = bigEndian ? (uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3]
                           : (uint32_t{b[3]} << 24) | (b[2] << 16) | (b[1] << 8) | b[0];
    return static_cast<int32_t>(v);
}

namespace {
void Reverse(void* pointer, int n) {
    auto* b = static_cast<uint8_t*>(pointer);
    for (int i = 0; i < n / 2; ++i) std::swap(b[i], b[n - 1 - i]);
}
}  // namespace

void SwapI16InPlace(void* pointer) { Reverse(pointer, 2); }
void SwapI32InPlace(void* pointer) { Reverse(pointer, 4); }
void SwapI64InPlace(void* pointer) { Reverse(pointer, 8); }

// ---- Strings -----------------------------------------------------------------------------

void PStrToCStr(char* buffer) {
    // Read before the move overwrites it, and as unsigned so that lengths from 128 to 255 do not
    // turn negative.
    uint8_t length = static_cast<uint8_t>(buffer[0]);
    std::memmove(buffer, buffer + 1, length);
    buffer[length] = '\0';
}

void CStrToPStr(char* buffer) {
    size_t length = std::strlen(buffer);
    // The length must fit in one byte, so longer text is cut to 255 characters. The text moves up
    // over its own terminator and needs no extra room.
    if (length > 255) length = 255;
    std::memmove(buffer + 1, buffer, length);
    buffer[0] = static_cast<char>(length);
}

namespace {

// Windows-1252 letters: ASCII, Latin-1, and the few in 0x80-0x9F.
uint8_t UpperOf(uint8_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // These pairs lie 32 apart. 0xF7 is the division sign, not a letter, and LowerOf leaves out
    // the multiplication sign 0xD7 in the same way.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    switch (c) {
        case 0x9A: return 0x8A;
        case 0x9C: return 0x8C;
        case 0x9E: return 0x8E;
        case 0xFF: return 0x9F;
        default: return c;
    }
}

uint8_t LowerOf(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    switch (c) {
        case 0x8A: return 0x9A;
        case 0x8C: return 0x9C;
        case 0x8E: return 0x9E;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

}  // namespace

char ToUpper(char c) { return static_cast<char>(UpperOf(static_cast<uint8_t>(c))); }
char ToLower(char c) { return static_cast<char>(LowerOf(static_cast<uint8_t>(c))); }

void UpperInPlace(char* text, int32_t length) {
    for (int32_t i = 0; i < length; ++i) text[i] = ToUpper(text[i]);
}

void LowerInPlace(char* text, int32_t length) {
    for (int32_t i = 0; i < length; ++i) text[i] = ToLower(text[i]);
}

// The result is the difference of the first unequal bytes, taken as unsigned. A terminator reached
// in both texts ends the comparison with 0 before count runs out, which is what lets CompareText
// pass INT32_MAX.
int32_t CompareTextN(const char* a, const char* b, int32_t count, bool ignoreCase) {
    for (int32_t i = 0; i < count; ++i) {
        uint8_t ca = static_cast<uint8_t>(a[i]), cb = static_cast<uint8_t>(b[i]);
        if (ignoreCase) {
            ca = UpperOf(ca);
            cb = UpperOf(cb);
        }
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

int32_t CompareText(const char* a, const char* b, bool ignoreCase) {
    return CompareTextN(a, b, INT32_MAX, ignoreCase);
}

// Skips leading blanks, takes one optional sign and stops at the first other character: " -42px"
// gives -42, and text without digits gives 0. Only the first 255 characters are looked at.
int32_t ParseInt(const char* text) {
    // A bounded copy: the text may be any length and need not be terminated within it.
    char local[256];
    size_t n = 0;
    while (n < sizeof local - 1 && text[n]) {
        local[n] = text[n];
        ++n;
    }
    local[n] = '\0';
    const char* p = local;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t value = 0;  // overflow wraps instead of being undefined
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    // Negated while still unsigned, so "-2147483648" reaches the lowest int32_t without signed
    // overflow.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t ParseLong(const char* text) { return ParseInt(text); }

// Mac OS Roman to Windows-1252 (currency sign at 0xDB); characters without a Windows
// counterpart go to look-alikes or to a blank.
const uint8_t kMacToAnsi[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    // 0x80
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    // 0x90
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    // 0xA0
    0x86, 0xB0, 0xA2, 0xA3, 0xA7, 0x95, 0xB6, 0xDF, 0xAE, 0xA9, 0x99, 0xB4, 0xA8, 0xD7, 0xC6, 0xD8,
    // 0xB0
    0x20, 0xB1, 0x8B, 0x9B, 0xA5, 0xB5, 0xF0, 0x20, 0x20, 0x20, 0x20, 0xAA, 0xBA, 0x20, 0xE6, 0xF8,
    // 0xC0
    0xBF, 0xA1, 0xAC, 0x20, 0x83, 0xA4, 0xD0, 0xAB, 0xBB, 0x85, 0xA0, 0xC0, 0xC3, 0xD5, 0x8C, 0x9C,
    // 0xD0
    0x96, 0x97, 0x93, 0x94, 0x91, 0x92, 0xF7, 0x20, 0xFF, 0x9F, 0x2F, 0xA4, 0x8B, 0x9B, 0x20, 0x20,
    // 0xE0
    0x87, 0xB7, 0x82, 0x84, 0x89, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,
    // 0xF0
    0x20, 0xD2, 0xDA, 0xDB, 0xD9, 0xB9, 0x88, 0x98, 0xAF, 0x88, 0x27, 0xB0, 0xB8, 0x94, 0x20, 0x20,
};

void MacToAnsiChars(char* text, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(kMacToAnsi[static_cast<uint8_t>(text[i])]);
}

// ---- Other --------------------------------------------------------------------------------

void HsvToRgb(const HSV16& hsv, RGB16& rgb) {
    double h = hsv.hue / 65535.0, s = hsv.saturation / 65535.0, v = hsv.value / 65535.0;
    double r, g, b;
    if (s == 0.0) {
        r = g = b = v;
    } else {
        // Hue 65535 is the full circle and means the same as 0; folding it keeps i within 0 to 5.
        if (h >= 1.0) h = 0.0;
        double h6 = h * 6.0;
        int i = static_cast<int>(h6);
        double f = h6 - i;
        // Within one sixth of the circle, p is the lowest level, q falls and t rises as f grows.
        // Hue 21845 at full saturation and value gives i = 2 and f = 0, so p and t are 0 and the
        // colour is (0, 65535, 0).
        double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
        switch (i) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    rgb.red = static_cast<uint16_t>(r * 65535.0 + 0.5);
    rgb.green = static_cast<uint16_t>(g * 65535.0 + 0.5);
    rgb.blue = static_cast<uint16_t>(b * 65535.0 + 0.5);
}

int32_t LerpClamped(int32_t value, int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh) {
    // After these two tests value lies strictly between inLow and inHigh, so the divisor below is
    // positive; an empty or reversed input range has already returned.
    if (value <= inLow) return outLow;
    if (value >= inHigh) return outHigh;
    // Multiplied before dividing, so that exact halves (127.5) round up as they should.
    double scaled = (static_cast<double>(outHigh) - outLow) * (static_cast<double>(value) - inLow) /
                        (static_cast<double>(inHigh) - inLow) + 0.5;
    int64_t result = static_cast<int64_t>(scaled) + outLow;
    int64_t low = std::min(outLow, outHigh), high = std::max(outLow, outHigh);
    return static_cast<int32_t>(std::clamp(result, low, high));
}

// Spends the room character by character and remembers the latest blank that could end the line.
// With every width 10, "ab cd" in 35 pixels has 15 left at the blank; the c then takes the room to
// -5, so breakAt is 2, width becomes 15 and the code is 2.
int32_t BreakTextLine(const char* text, int32_t first, int32_t last, const int32_t widths[256],
                      int32_t& width, int32_t& breakAt) {
    int32_t room = width;
    int32_t candidate = -1, candidateRoom = 0;
    int32_t looked = first, lookedRoom = room;
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    for (int32_t i = first; i <= last; ++i) {
        char c = text[i];
        if (c == '\r') {
            // A carriage return and line feed are taken as one break, with breakAt on the line
            // feed.
            breakAt = (i < last && text[i + 1] == '\n') ? i + 1 : i;
            width = room;
            return i == last ? 0 : 2;
        }
        // The first blank of a run that follows a word is where the line may break.
        if (isBlank(c) && i > first && !isBlank(text[i - 1])) {
            candidate = i;
            candidateRoom = room;
        }
        // Noted before the character is charged, so the one that overflows is itself the cut:
        // "abcd" at 10 pixels each in 25 gives breakAt 2 and width 5.
        looked = i;
        lookedRoom = room;
        room -= widths[static_cast<uint8_t>(c)];
        if (room < 0) break;
    }
    if (room >= 0) {
        breakAt = last;
        width = room;
        return 0;
    }
    if (candidate >= 0) {
        breakAt = candidate;
        width = candidateRoom;
        return 2;
    }
    breakAt = looked;  // a single word wider than the line
    width = lookedRoom;
    return 1;
}

int32_t RandomInRange(int32_t low, int32_t high) {
    // In 64 bits, because the full int32_t range spans 2^32 values. A reversed range gives low.
    int64_t span = static_cast<int64_t>(high) - low + 1;
    if (span <= 0) return low;
    return static_cast<int32_t>(low + std::rand() % span);
}

uint32_t Ticks() { return win32::GetTickCount(); }

void WaitTicks(uint32_t milliseconds) {
    uint32_t end = Ticks() + milliseconds;
    // The signed difference keeps the deadline right across a wrap of the counter, for waits below
    // 2^31 milliseconds. The thread spins the whole time.
    while (static_cast<int32_t>(Ticks() - end) < 0) {
    }
}

void Beep() { win32::MessageBeep(win32::MB_OK); }

// The result is negative while the key is down, as GetAsyncKeyState reports that in the top bit.
int16_t KeyState(int32_t virtualKey) { return win32::GetAsyncKeyState(virtualKey); }

}  // namespace framework
