// The satellite series files in memory: index records into the loaded blocks. Records keep
// their packed file layout; read each field at its offset within the record (memcpy).
#pragma once

#include <cstdint>

namespace ephemeris {

constexpr int kGalSatTermSize = 24;  // A, phase, frequency: f64
constexpr int kGalSatScreenTermSize =
    16;  // A (Fract), phase (Fixed), frequency (i32), rate (Fract)
constexpr int kGalSatConstants = 46;
constexpr int kGalSatMinimumTerms = 425;  // the Galilean theory reads terms 0 to 424
constexpr int kMarSatTermSize = 26;       // element (i16), amplitude, frequency, phase: f64
constexpr int kMarSatScreenTermSize =
    18;  // element (i16), amplitude (Fract), frequency (f64), phase (Fixed)

struct GalSatTables {
    int16_t count;
    const unsigned char* series;
    const double* constants;  // unaligned: read with memcpy
    const unsigned char* screenSeries;
    const unsigned char* screenMatrices;  // 27 Fract, unaligned
};

struct MarSatSeries {
    int16_t count;
    const unsigned char* series;
    const unsigned char* screenSeries;
};

struct MarSatTables {
    MarSatSeries phobos, deimos;
};

// Null until the file is loaded and indexed, and again after PlanetShuts. Visible outside
// the library for its tests.
__attribute__((visibility("default"))) const GalSatTables* GalileanTables();
__attribute__((visibility("default"))) const MarSatTables* MartianTables();
// Forgets the index records; PlanetShuts calls it when it frees the blocks.
void ResetSatelliteTables();

}  // namespace ephemeris
