// Date, clock-time and angle texts of the printed chart's captions, and the place names of a
// body's surface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sky/engine/engine.h"

namespace sky {

#pragma pack(push, 1)
// One angle in three forms; bit 0 of Forms: degrees valid, bit 1: hours, bit 2: radians.
struct AngleValue {
    uint16_t Forms;
    int16_t Degrees, ArcMinutes, ArcSeconds;
    float ArcSecondFraction;
    int16_t Hours, Minutes, Seconds;
    float SecondFraction;
    double Radians;
    uint32_t Sign;  // 1: 0 or more; 0: negative, the degree and hour fields holding magnitudes
};

// Shown switches (1 = shown) and the sign style: 0 "-" prefix, 1 none, 2 "N"/"S", 3 "E"/"W";
// 100 more selects the hour form.
struct AngleTextOptions {
    int16_t DegreesShown, MinutesShown, SecondsShown, FractionShown, Style;
};
#pragma pack(pop)

// Each writes a zero-terminated text of at most size - 1 characters into out.
int FormatDate(KeyedStringTable* table, char* out, size_t size, int16_t day, int16_t month, int16_t year,
               int32_t dayFirst);
int FormatClockTime(KeyedStringTable* table, char* out, size_t size, int16_t hour, int16_t minute,
                    int32_t twelveHour);
int FormatAngle(char* out, size_t size, AngleValue* value, AngleTextOptions options);
int AngleSync(AngleValue* value);
int AngleRound(AngleValue* value, int16_t level);
int AngleSign(AngleValue* value, int32_t direction);

}  // namespace sky

namespace sky {

// Place names of a body's surface (2 Venus, 3 the Earth, 4 Mars, 10 the Moon): 0 loaded, -1
// no file for the body or a file that does not hold together.
int LoadPlaces(int16_t body);
void FreePlaces();
// The cell of longitude x and latitude y (arc minutes, east and north positive) on a cube of
// n x n cells a face: face x n x n + row x n + column.
int CubeCell(int32_t x, int32_t y, int32_t n);
// The name of the place nearest to (x, y) in arc minutes, or the text for no place near.
void FindNearestPlace(int32_t x, int32_t y, char* text, size_t size);

}  // namespace sky
