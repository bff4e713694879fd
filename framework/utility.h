// Plain helpers under everything else: memory blocks, rectangles, byte order, strings,
// colour, value scaling, line breaking, timing and starting programs.
// Regions (RgnNew and the others) come with the graphics layer.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace framework {

using win32::HGLOBAL;

// Right and bottom are exclusive.
struct Rect {
    int32_t left, top, right, bottom;
};

// 16 bits a channel.
struct RGB16 {
    uint16_t red, green, blue;
};

// 0-65535 for 0.0-1.0 each.
struct HSV16 {
    uint16_t hue, saturation, value;
};

// ---- Memory: zero-filled movable global blocks -------------------------------------------

void FillBytes(void* destination, uint8_t byte, uint32_t count);
bool BytesEqual(const void* a, const void* b, uint32_t count);
void* AllocPtr(uint32_t size);  // locked
void* ResizePtr(void* pointer, uint32_t size);
void FreePtr(void* pointer);
HGLOBAL AllocHandle(uint32_t size);
HGLOBAL ResizeHandle(HGLOBAL handle, uint32_t size);
void FreeHandle(HGLOBAL handle);
void* LockHandle(HGLOBAL handle);
void UnlockHandle(HGLOBAL handle);
void MakeDiscardable(HGLOBAL handle);
void MakeNonDiscardable(HGLOBAL handle);

// ---- Rectangles --------------------------------------------------------------------------

void RectSet(Rect& rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
void RectOffset(Rect& rect, int32_t dx, int32_t dy);
bool RectContains(const Rect& rect, int32_t x, int32_t y);
bool RectIntersect(const Rect& a, const Rect& b, Rect& out);
bool RectUnion(const Rect& a, const Rect& b, Rect& out);
void RectFit(const Rect& source, const Rect& target, Rect& out);

// ---- Byte order (big-endian when the flag is set) ----------------------------------------

int16_t ReadI16(const void* bytes, bool bigEndian);
int32_t ReadI32(const void* bytes, bool bigEndian);
void SwapI16InPlace(void* pointer);
void SwapI32InPlace(void* pointer);
void SwapI64InPlace(void* pointer);

// ---- Strings and characters (Windows character set) --------------------------------------

void PStrToCStr(char* buffer);
void CStrToPStr(char* buffer);
void UpperInPlace(char* text, int32_t length);
void LowerInPlace(char* text, int32_t length);
char ToUpper(char c);
char ToLower(char c);
int32_t CompareText(const char* a, const char* b, bool ignoreCase);
int32_t CompareTextN(const char* a, const char* b, int32_t count, bool ignoreCase);
int32_t ParseInt(const char* text);
int32_t ParseLong(const char* text);
void MacToAnsiChars(char* text, int32_t length);
// The 256-entry Macintosh-to-Windows table behind MacToAnsiChars.
extern const uint8_t kMacToAnsi[256];

// ---- Other --------------------------------------------------------------------------------

void HsvToRgb(const HSV16& hsv, RGB16& rgb);
int32_t LerpClamped(int32_t value, int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh);
// Where a line of text[first..last] must end in `width` pixels; `width` leaves as the room
// left at the break. Codes: 0 the range fits (or ends in a carriage return), 1 a word had to
// be cut, 2 broken at a blank or a carriage return.
int32_t BreakTextLine(const char* text, int32_t first, int32_t last, const int32_t widths[256],
                      int32_t& width, int32_t& breakAt);
int32_t RandomInRange(int32_t low, int32_t high);
uint32_t Ticks();
void WaitTicks(uint32_t milliseconds);
void Beep();
int16_t KeyState(int32_t virtualKey);
// Starts `program` with `argument` (or none) as its one argument; no shell is involved.
bool RunProgram(const char* program, const char* argument);
bool OpenWithAssociation(const char* mediaPath);

}  // namespace framework

// ---- Regions (over the platform's regions) ------------------------------------------------

#include "platform/win32/gdi.h"

namespace framework {

using win32::HRGN;

HRGN RgnNew();  // 1 x 1 at (0, 0)
HRGN RgnFromRect(const Rect& rect);
HRGN RgnFromPolygon(const win32::POINT* points, int32_t count);  // alternate fill
HRGN RgnFromOval(const Rect& bounds);
// Modes as the platform's: win32::RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY.
int32_t RgnCombine(HRGN destination, HRGN a, HRGN b, int32_t mode);
bool RgnContains(HRGN region, int32_t x, int32_t y);
void RgnFree(HRGN region);

}  // namespace framework
