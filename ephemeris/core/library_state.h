// Process-wide state of the library: host callbacks, data-file blocks, work blocks, time
// arguments and the obliquity of the date. One thread; nothing here is guarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ephemeris/EPHEM32.h"

namespace ephemeris {

// ---- Host callbacks ----------------------------------------------------------------------

// The host's open procedure for (path, mode); -1 when none is installed.
int HostOpenDataFile(const char* path, int mode);
// Passes (code, detail) to the host's error procedure when one is installed.
void HostReportError(int16_t code, int32_t detail);

// Reads "PLANDATA\" + name whole into a new library block. Returns the block (its size in
// *size) or null when the file cannot be opened, sized, allocated or read, or when its size
// is not one that `acceptSize` allows. Reports nothing.
void* LoadDataFile(const char* name, bool (*acceptSize)(int32_t size), int32_t* size);

// ---- Series coefficients (BINCOEF.DAT) ---------------------------------------------------

constexpr int kCoefficientArrays = 86;
constexpr int32_t kCoefficientFileSize = 16592;
// Base of the array `index` in file order, null before load_coefficients.
const void* CoefficientArray(int index);
// Changes whenever the coefficient block is loaded or released, so that results kept for a
// date are not reused across a reload.
extern uint32_t gCoefficientGeneration;

// ---- Physical data (PHYSDATA.DAT) and Kepler starting values (KEPLTABL.DAT) --------------

struct PhysicalData {
    const double* periods;           // 11, days
    const double* flattenings;       // 46
    const double* radii;             // 46, km
    const double* rotationRates;     // 11, radians per day
    const double* gravity;           // 46, au^3 / day^2
};
extern PhysicalData gPhysical;  // all null before load_planet_globals

struct KeplerTables {
    const double* startAnomalies;    // 10
    const double* meanAnomalies;     // 11 x 11
    const int32_t* startAnomaliesFixed;
    const int32_t* meanAnomaliesFixed;
};
extern KeplerTables gKepler;

// Flattening and equatorial radius (km) of a body 1 to 46; 0 when unknown or not loaded.
double BodyFlattening(int body);
double BodyRadius(int body);

struct WorkBlocks {
    double* galileanStates;          // 2 x 24 doubles, double then drawing dispatcher: positions,
                                     // then velocities of bodies 14-17
    unsigned char* jupiterMatrices;  // 3 double 3x3, then 3 Fract 3x3
    unsigned char* uranusMatrices;   // 1 double 3x3, 1 Fract 3x3
    unsigned char* saturnMatrices;   // 2 double 3x3, 2 Fract 3x3
    unsigned char* dispatcherSlots;  // ten 24-byte slots
};
extern WorkBlocks gWork;

// Satellite series blocks, loaded by the satellite theories and freed by PlanetShuts.
extern void* gGalileanBlock;
extern void* gMartianBlock;

// ---- ET-UT table (BINETUT.DAT) -----------------------------------------------------------

extern const DeltaTRecord* gDeltaT;
extern int16_t gDeltaTCount;

// ---- Time arguments ----------------------------------------------------------------------

struct TimeArguments {
    double U;            // (JD - 2451545) / 3652500
    double Up[8];        // Up[1] = U ... Up[7] = U^7
    double T;            // Julian centuries from J2000
    double T1900;        // Julian centuries from 1900 January 0.5
    double longPeriod;   // (JD - 2433282.5) / 3652500
    Fract Uf;
    Fract UfCopy;
    Fract Ufp[8];        // Ufp[2] ... Ufp[7]
    Fract longPeriodF;
};
extern TimeArguments gTime;

// Whether two sets of time arguments are the same, compared up to the tail padding, which a
// copy need not carry.
inline bool SameTimeArguments(const TimeArguments& a, const TimeArguments& b) {
    return std::memcmp(&a, &b, offsetof(TimeArguments, longPeriodF) + sizeof(Fract)) == 0;
}

// planets and planets_screen for callers that read only the vectors: the angles and radius of
// a satellite are not formed.
int16_t PlanetVectors(int16_t order, int16_t body, int32_t day, double fraction, int16_t* status,
                      double position[3], double velocity[3], double planetocentric[3]);
int16_t PlanetVectorsScreen(int16_t order, int16_t body, int32_t day, double fraction, int16_t* status,
                            double position[3], double velocity[3], double planetocentric[3]);

// Sets U, its Fract copies and the long-period argument with its Fract copy for JD.
void SetRotationTimeArguments(double julianDate);

// The library's two-term nutation for a Julian date (ET): mean obliquity, nutation in
// obliquity and in longitude, radians.
void TwoTermNutation(double julianDate, double* meanObliquity, double* nutationObliquity,
                     double* nutationLongitude);

// ---- Obliquity of the date, set by the position servers ----------------------------------

extern double gObliquityCos;
extern double gObliquitySin;

// The equator-to-ecliptic matrix of the date, which the satellite theories read; set by
// PlanetEphemeris and the position servers.
extern double gEquatorToEclipticDate[9];
// Its Fract copy, set by the drawing-precision position server; read by the drawing twins of
// the satellite theories.
extern Fract gEquatorToEclipticDateFract[9];

}  // namespace ephemeris
