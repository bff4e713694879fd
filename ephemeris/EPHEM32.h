// EPHEM32: the astronomical library. Exported functions and the records it shares with
// its hosts. Angles are radians (Fixed radians in the drawing twins); 3 x 3 matrices are
// row-major and map a vector v of their source frame to M . v. Julian dates travel as an
// int32 day and a double fraction.
#pragma once

#include <cstdint>

#ifndef EPHEM32_API
#define EPHEM32_API __attribute__((visibility("default")))
#endif

// 16.16 and 2.30 signed fixed point.
typedef int32_t Fixed;
typedef int32_t Fract;

// 1 Mercury ... 9 Pluto, 10 the Moon, 11 the Sun, 12 to 46 the satellites.
typedef int16_t BodyNumber;

// Host callbacks: open a data file by relative path (-1 on failure); receive an error code.
typedef int (*CheckOnHDProc)(const char* path, int mode);
typedef void (*ErrorHandlerProc)(int16_t code, int32_t detail);

enum : int16_t {
    errNoMemory = 1005,
    errDataFileRead = 1006,
};

// The shared records are byte-packed: copy a field out (memcpy) rather than pass a pointer
// to it, since its doubles need not be aligned.
#pragma pack(push, 1)

// Historical years: no year 0, -1 is the year before 1.
struct CalendarTime {
    int16_t year, month, day, hour, minute;
};
static_assert(sizeof(CalendarTime) == 10);

// Laid out like CalendarTime, then tenths of a minute; only hour, minute and tenths are written.
struct SiderealTime {
    int16_t year, month, day, hour, minute, tenths;
};
static_assert(sizeof(SiderealTime) == 12);

// One interval of the ET-UT table: Julian dates and ET-UT in seconds at both ends.
struct DeltaTRecord {
    double startDate, startValue, endDate, endValue;
};
static_assert(sizeof(DeltaTRecord) == 32);

// The sky library's observer and instant record; a binary contract between the libraries.
struct ServerSettings {
    int32_t JDDay;                            // universal time
    double JDFraction;
    int32_t EpochDay;                         // epoch of the reduction
    double EpochFraction;
    double ObserverVector[3];                 // au
    double Latitude;                          // radians
    double Longitude;                         // radians, east positive
    double Height;
    int16_t CentreType;                       // 0, 1 on a body; 2 asteroid, 3 comet, 4 user object, 5 free point
    int16_t CentreObject;                     // BodyNumber of the observer's body
    int16_t ComputeFlags[46];
    int16_t BodyFlags2[46];
    int16_t HorizonOption0;
    int16_t SurfaceFlag;
    int16_t HorizonOption2;
    int16_t HorizonOption3;                   // true-obliquity option
    int16_t HorizonOption4;                   // precession flag
    int16_t HorizonOption5;                   // horizon-screen flag
    int16_t HorizonOption6;
    int16_t TimeIsET;
    double HorizonToPlanetographic[9];
    Fract HorizonToPlanetographicFract[9];
    double PlanetographicToEquator[9];
    Fract PlanetographicToEquatorFract[9];
    double NutationMatrix[9];
    double PrecessionMatrix[9];
    double ReductionMatrix[9];                // nutation x precession
    Fract ReductionMatrixFract[9];
    double EquatorToEcliptic[9];
    double EquatorToGalacticMatrix[9];
    double RNBMatrix[9];                      // camera matrix, written by the host's library
    double ReductionScalars[3];               // mean obliquity, nutation in obliquity, in longitude
};
static_assert(sizeof(ServerSettings) == 984);
static_assert(__builtin_offsetof(ServerSettings, JDFraction) == 4);
static_assert(__builtin_offsetof(ServerSettings, ObserverVector) == 24);
static_assert(__builtin_offsetof(ServerSettings, HorizonOption0) == 260);
static_assert(__builtin_offsetof(ServerSettings, HorizonToPlanetographic) == 276);
static_assert(__builtin_offsetof(ServerSettings, ReductionMatrixFract) == 708);
static_assert(__builtin_offsetof(ServerSettings, RNBMatrix) == 888);
static_assert(__builtin_offsetof(ServerSettings, ReductionScalars) == 960);

// One body's data for display, filled by the position servers.
struct ServerResult {
    double apparentVector[3];
    double velocityVector[3];
    double distance;
    double magnitude;
    double angularDiameter;
    double rightAscension;
    double declination;
    double illuminatedFraction;
    double phaseAngle;
    int16_t diameterDms[4];
    int16_t eclipticLongitudeDms[3];
    int16_t eclipticLatitudeDms[3];
    int16_t rightAscensionHms[3];
    int16_t declinationDms[3];
    int16_t azimuthDms[3];
    int16_t altitudeDms[3];
    double diskOrientation[9];
    double diskSunDirection[3];
    double sunElongation;
    double moonElongation;
    double bodyFrameMatrix[9];
    double ownPosition[3];
    double eclipticVelocity[3];
    double heliocentricPosition[3];
    double observerPosition[3];
};
static_assert(sizeof(ServerResult) == 428);
static_assert(__builtin_offsetof(ServerResult, distance) == 48);
static_assert(__builtin_offsetof(ServerResult, illuminatedFraction) == 88);
static_assert(__builtin_offsetof(ServerResult, diskOrientation) == 148);
static_assert(__builtin_offsetof(ServerResult, diskSunDirection) == 220);
static_assert(__builtin_offsetof(ServerResult, bodyFrameMatrix) == 260);
static_assert(__builtin_offsetof(ServerResult, heliocentricPosition) == 380);

// Two-body elements of kepler and the result of VectorToElements: axis is the semi-major axis,
// or the perihelion distance for e >= 1; angles radians; n radians per day; M0 radians (for a
// parabola s + s^3/3) at the epoch.
struct KeplerElements {
    double axis, e, i, node, peri, n, M0;
    int32_t epochDay;
    double epochFraction;
};
static_assert(sizeof(KeplerElements) == 68);

// The drawing element block of kepler_screen. For e below 0.999999999 motion is a Fixed count
// of revolutions per 3652500 days and anomaly a Fixed angle; otherwise both are floats
// (radians per day, radians).
struct ScreenElements {
    int16_t id;
    int16_t skyUse;
    Fixed axis;
    Fract e;
    Fract P[3];
    Fract Q[3];
    int32_t motion;
    int32_t anomaly;
    int32_t unused;
    int32_t epochDay;
    double epochFraction;
};
static_assert(sizeof(ScreenElements) == 60);

// The element block of kepler_screen_sat: n in revolutions per day, M0 in revolutions.
struct SatScreenElements {
    Fract axis;
    Fract e;
    Fixed i, node, peri;
    double n, M0;
    int32_t epochDay;
    double epochFraction;
};
static_assert(sizeof(SatScreenElements) == 48);

// Written by is_shadow: radii in target radii, vectors in the target's body-fixed frame.
struct ShadowTest {
    int16_t status;                           // 0 outside, 1 umbra or antumbra, 2 penumbra
    double umbraRadius;
    double penumbraRadius;
    double axis[3];                           // Sun through the caster
    double axisOffset[3];                     // target centre to the shadow axis
};
static_assert(sizeof(ShadowTest) == 66);
static_assert(__builtin_offsetof(ShadowTest, umbraRadius) == 2);
static_assert(__builtin_offsetof(ShadowTest, axisOffset) == 42);

#pragma pack(pop)

// ---- Numerical integration of one orbit --------------------------------------------------
// These records hold pointers, so they keep their natural layout (read them by sizeof and
// offsetof, never by fixed offsets). Units: days, au, au/day, au^3/day^2.

struct ForceModel {
    int16_t forceCount;
    int16_t gravityFieldOn;
    int16_t forceCentreType;
    BodyNumber forceCentre;
    int16_t fieldDegree;
    int16_t fieldOrder;
    int16_t nonGravOn;
    int16_t nonGravRequest;
    double nonGravA1;
    double nonGravA2;
    int16_t radiationPressureOn;
    double radiationFactor;
    int16_t dragOn;
    double centralRadius;
    double centralRotationRate;
    double dragCoefficient;
    double centralFlattening;
    int16_t perturbersOn;
    int16_t perturberSwitch[46];
    int16_t perturberCount;
    double perturberGM[46];
};

// Adds one force's acceleration at (epochDay + time) for a state relative to the central body.
typedef void (*ForceFunction)(int32_t epochDay, double time, ForceModel* forces, const double state[6],
                              double* ax, double* ay, double* az);

enum : int16_t {
    kForceGravityField = 1,
    kForcePerturbations = 2,
    kForceNonGravitational = 3,
    kForceDrag = 4,
};

// Element 0 is the object (series 0 x, 1 y, 2 z, 3 r^2, 4 r^-3); the others are bodies.
struct SeriesElement {
    double series[10][15];
    BodyNumber bodyNumber;
    double gm;
};

struct IntegrationData {
    int16_t objectType;
    int32_t targetDay;
    double targetFraction;
    double previousTime;
    double currentTime;
    int16_t seriesOrder;
    void* seriesBlockHandle;  // a movable block of SeriesElement records
    SeriesElement* seriesBlock;
    double perturbationX[15];
    double perturbationY[15];
    double perturbationZ[15];
    double tolerance;
    double inverseCubeTerm[3];
    double state[6];
    double centralGM;
    ForceFunction forceFunctions[10];
    int16_t forceKinds[10];
    int16_t startPending;
    int16_t stepRejected;
    int16_t adaptiveStep;
    double coefficientStep;
    double step;
    double stepRatio;
    double rejectionFactor;
    double direction;
    BodyNumber centralBody;
    int32_t epochDay;
    double epochFraction;
    double initialPosition[3];
    double initialVelocity[3];
    ForceModel forces;
};

extern "C" {

// ---- Fixed and Fract arithmetic, byte order ----------------------------------------------

EPHEM32_API Fixed DoubleToFixed(double x);
EPHEM32_API Fract DoubleToFract(double x);
EPHEM32_API double FixedToDouble(Fixed x);
EPHEM32_API double FractToDouble(Fract x);
EPHEM32_API Fixed LongToFixed(int32_t n);
EPHEM32_API int32_t FixedToLong(Fixed x);
EPHEM32_API Fixed FractToFixed(Fract x);
EPHEM32_API Fract FixedToFract(Fixed x);
EPHEM32_API Fract FractOfFixed(Fixed x);
EPHEM32_API Fixed FixedMul(Fixed a, Fixed b);
EPHEM32_API Fixed FixedMulRounded(Fixed a, Fixed b);
EPHEM32_API Fract FractMul(Fract a, Fract b);
EPHEM32_API Fract FractDiv(int32_t a, int32_t b);
EPHEM32_API Fixed FixedDiv(int32_t a, int32_t b);
EPHEM32_API Fract FractSqrt(Fract x);
EPHEM32_API int32_t Mul32To64(int32_t a, int32_t b, int32_t out[2]);
EPHEM32_API Fract FractSin(Fixed angle);
EPHEM32_API Fract FractCos(Fixed angle);
EPHEM32_API Fixed FixedAtan2(int32_t x, int32_t y);
EPHEM32_API uint16_t SwapBytes16(uint16_t value);
EPHEM32_API uint32_t SwapBytes32(uint32_t value);
EPHEM32_API void SwapBytes32InPlace(void* value);
EPHEM32_API void SwapBytes32Array(void* values, uint16_t count);
EPHEM32_API void SwapDoubleInPlace(void* value);
EPHEM32_API void SwapInt16Array(void* values, uint32_t count);

// ---- Host callbacks, data files and physical data ----------------------------------------

EPHEM32_API void SetCheckOnHDProc(CheckOnHDProc proc);
EPHEM32_API void SetErrorHandlerProc(ErrorHandlerProc proc);
EPHEM32_API int16_t load_coefficients(void);
EPHEM32_API int16_t load_planet_globals(void);
EPHEM32_API int16_t load_ET_UT(void);
EPHEM32_API void PlanetShuts(void);
EPHEM32_API double GetPlanetPeriod(int16_t index);
EPHEM32_API double GetPlanetOblateness(int16_t index);
EPHEM32_API double GetPlanetRadius(int16_t index);
EPHEM32_API double GetPlanetAngularVelocity(int16_t index);
EPHEM32_API double GetPlanetGravity(int16_t index);
EPHEM32_API int32_t GetSatelliteIndex(int16_t index);
EPHEM32_API int FileCreate(const char* path);
EPHEM32_API void RgbToHsv(uint16_t red, uint16_t green, uint16_t blue, uint16_t* hue,
                          uint16_t* saturation, uint16_t* value);
EPHEM32_API void FrameworkAssert(const char* format, int32_t a, int32_t b, int32_t c);

// ---- Time scales and calendar ------------------------------------------------------------

EPHEM32_API void dj(int32_t* day, double* fraction, int16_t year, int16_t month, int16_t dayOfMonth,
                    int16_t hour, int16_t minute, double seconds);
EPHEM32_API void jd(int32_t day, double fraction, int16_t* year, int16_t* month, int16_t* dayOfMonth,
                    double* dayFraction, int16_t* hour, int16_t* minute, double* seconds);
EPHEM32_API void adjust_JD(int32_t* day, double* fraction);
EPHEM32_API void bj(char kind, int16_t year, int32_t* day, double* fraction);
EPHEM32_API double ET_UT(int32_t day, double fraction);
EPHEM32_API double siderial_time(int16_t kind, int32_t day, double fraction);
EPHEM32_API void from_julian(int16_t mode, int16_t zoneGiven, double* zone, int32_t day, double fraction,
                             double longitude, CalendarTime* universal, CalendarTime* local,
                             SiderealTime* sidereal);
EPHEM32_API void from_universal(int16_t mode, int16_t zoneGiven, double* zone, CalendarTime universal,
                                double longitude, int32_t* day, double* fraction, CalendarTime* local,
                                SiderealTime* sidereal);
EPHEM32_API void from_local(int16_t mode, int16_t zoneGiven, double* zone, CalendarTime local,
                            double longitude, int32_t* day, double* fraction, CalendarTime* other,
                            SiderealTime* sidereal);
EPHEM32_API void rad_to_degree(double angle, int16_t wrap, int16_t* degrees, int16_t* minutes,
                               int16_t* seconds);
EPHEM32_API void rad_to_degree_fract(double angle, int16_t* degrees, int16_t* minutes, int16_t* seconds,
                                     int16_t* thousandths);
EPHEM32_API void rad_to_hour(double angle, int16_t* hours, int16_t* minutes, int16_t* seconds);
EPHEM32_API double degree_to_rad(int16_t useHemisphere, int16_t degrees, int16_t minutes, int16_t seconds,
                                 char hemisphere);
EPHEM32_API double hour_to_rad(int16_t hours, int16_t minutes, int16_t seconds);
EPHEM32_API double round_double(double x);
EPHEM32_API double sign(double a, double b);
EPHEM32_API void SaveAndSetTimeArguments(int32_t day, double fraction, double offset);
EPHEM32_API void RestoreTimeArguments(void);
EPHEM32_API void SaveAndSetTimeArgumentsFract(int32_t day, double fraction, double offset);
EPHEM32_API void RestoreTimeArgumentsFract(void);

// ---- Vector and matrix helpers -----------------------------------------------------------

EPHEM32_API void mprod(const double* a, const double* b, double* c, int16_t n, int16_t m, int16_t p);
EPHEM32_API void mprodFract(const Fract* a, const Fract* b, Fract* c, int16_t n, int16_t m, int16_t p);
EPHEM32_API void mtrans(const double* a, double* b, int16_t r, int16_t q);
EPHEM32_API void mtransFract(const Fract* a, Fract* b, int16_t r, int16_t q);
EPHEM32_API double* vprod(const double a[3], const double b[3], double w[3]);
EPHEM32_API Fract* vprodFract(const Fract a[3], const Fract b[3], Fract w[3]);
EPHEM32_API double svprod(const double* a, const double* b, int16_t n);
EPHEM32_API Fract svprodFract(const Fract* a, const Fract* b, int16_t n);
EPHEM32_API double vmod(const double* a, int16_t n);
EPHEM32_API Fract vmodFract(const Fract* a, int16_t n);
EPHEM32_API void norm(const double* a, double* u, int16_t n, double* length);
EPHEM32_API void normFract(const Fract* a, Fract* u, int16_t n);
EPHEM32_API double VectorsAngle(int16_t directed, const double a[3], const double b[3]);
EPHEM32_API double SafePow(double x, double y);
EPHEM32_API void minmax(const double* a, int16_t n, double* min, double* max, int16_t* iMin, int16_t* iMax);

// ---- Coordinate conversions --------------------------------------------------------------

EPHEM32_API void psf(const double v[3], double r, double s[3]);
EPHEM32_API void sfp(const double s[3], double v[3]);
EPHEM32_API void psfScreen(const Fract v[3], Fixed* longitude, Fixed* latitude);
EPHEM32_API void psfScreenFixed(const Fixed v[3], Fixed* longitude, Fixed* latitude);
EPHEM32_API void sfpScreen(Fixed longitude, Fixed latitude, Fixed r, double v[3]);
EPHEM32_API void FromRAToAzm(int16_t useR, const double A[9], const double B[9], const double R[9], double ra,
                             double dec, double* azimuth, double* altitude);
EPHEM32_API void FromAzmToRA(int16_t useR, const double A[9], const double B[9], const double R[9],
                             double azimuth, double altitude, double* ra, double* dec);
EPHEM32_API void FromRAToAzmScreen(const Fract A[9], const Fract B[9], Fixed ra, Fixed dec, Fixed* azimuth,
                                   Fixed* altitude);
EPHEM32_API void FromAzmToRAScreen(int16_t useR, const Fract A[9], const Fract B[9], const Fract R[9],
                                   double azimuth, double altitude, double* ra, double* dec);

// ---- Precession, nutation, aberration ----------------------------------------------------

EPHEM32_API void precession(int32_t day1, double fraction1, int32_t day2, double fraction2, double P[9],
                            double* zeta, double* z, double* theta);
EPHEM32_API void precession_matrix(char kind1, int16_t year1, char kind2, int16_t year2, double P[9]);
EPHEM32_API void precession_to_spherical(double longitude, double latitude, const double M[9],
                                         double* longitudeOut, double* latitudeOut);
EPHEM32_API void precession_screen(int32_t day1, double fraction1, int32_t day2, double fraction2, Fract P[9],
                                   Fixed* zeta, Fixed* z, Fixed* theta);
EPHEM32_API void nutation(int32_t day, double fraction, double N[9], double* meanObliquity,
                          double* nutationObliquity, double* nutationLongitude);
EPHEM32_API void reduction_matrix(int16_t flag, int16_t kind, int32_t day1, double fraction1, int32_t day2,
                                  double fraction2, double N[9], double P[9], double NP[9], Fract NPF[9],
                                  double* meanObliquity, double* nutationObliquity,
                                  double* nutationLongitude);
EPHEM32_API void aberration(int16_t body, double* longitude, double* latitude);
EPHEM32_API void aberration_screen(int16_t body, Fixed* longitude, Fixed* latitude);

// ---- Frame matrices and observer position ------------------------------------------------

EPHEM32_API void InitTransformationMatrix(double azimuth, double altitude, double S[9],
                                          ServerSettings* settings);
EPHEM32_API void HorizonToPlanetographical(double latitude, double longitude, double H[9], Fract HF[9]);
EPHEM32_API void PlanetographicalToEquator(int16_t centreType, int16_t body, int32_t day, double fraction,
                                           double B[9], Fract BF[9]);
EPHEM32_API void ScreenToHorizon(double azimuth, double altitude, double S[9]);
EPHEM32_API void ScreenToHorizonMatrix(Fixed azimuth, Fixed altitude, Fract S[9]);
EPHEM32_API void ScreenToEquatorMatrix(Fixed ra, Fixed dec, Fract S[9]);
EPHEM32_API void InitHorizon(double azimuth, double altitude, const double H[9], const double B[9],
                             double S[9]);
EPHEM32_API void EquatorToEcliptical(double obliquity, double E[9]);
EPHEM32_API void EquatorToGalactic(int32_t day, double fraction, double G[9]);
EPHEM32_API void ecliptic_to_equator(const double in[3], double out[3]);
EPHEM32_API void equator_to_ecliptic(const double in[3], double out[3]);
EPHEM32_API void planetographical_to_equator(const Fract M[9], const double in[3], double out[3]);
EPHEM32_API void equator_to_planetographical(const Fract M[9], const double in[3], double out[3]);
EPHEM32_API void equator(int16_t body, double latitude, double longitude, double height, double v[3]);
EPHEM32_API void geogr(int16_t body, double v[3], double* geodeticLatitude, double* geocentricLatitude,
                       double* longitude, double* height);

// ---- Planet rotation models --------------------------------------------------------------

EPHEM32_API void planetographical_matrix(int32_t day, double fraction, int16_t body, const Fract A[9],
                                         Fract transposed[9], Fract matrix[9]);
EPHEM32_API double visible_radius(int16_t body, double distance);

// ---- Polynomial planetary ephemeris ------------------------------------------------------

EPHEM32_API void load_polynomials_header(int16_t which);
EPHEM32_API int16_t DE102(int16_t what, int32_t day, double fraction, int16_t body, double position[3],
                          double velocity[3]);

// ---- Kepler orbits and orbital elements --------------------------------------------------

EPHEM32_API int16_t kepler(int16_t withVelocity, double gm, int32_t day, double fraction, KeplerElements elements,
                           double position[3], double velocity[3]);
EPHEM32_API int16_t kepler_screen(int32_t day, double fraction, ScreenElements block, Fixed position[3],
                                  Fixed* radius);
EPHEM32_API int16_t kepler_screen_sat(int16_t withVelocity, double gm, int32_t day, double fraction,
                                      SatScreenElements block, Fract position[3], Fract velocity[3]);
EPHEM32_API void ElementsToVector(int16_t withVelocity, double gm, double a, double e, double i, double node,
                                  double longitudeOfPerihelion, double meanLongitude, double position[3],
                                  double* radius, double velocity[3]);
EPHEM32_API void ElementsToVectorScreen(int16_t withVelocity, double gm, Fixed a, Fract e, Fixed i, Fixed node,
                                        Fixed longitudeOfPerihelion, Fixed meanLongitude, Fixed position[3],
                                        Fixed* radius, Fixed velocity[3]);
EPHEM32_API void ElementsToVectorFract(int16_t withVelocity, double gm, Fract a, Fract e, Fixed i, Fixed node,
                                       Fixed longitudeOfPerihelion, Fixed meanLongitude, Fract position[3],
                                       Fract* radius, Fract velocity[3]);
EPHEM32_API void VectorToElements(double gm, const double position[3], const double velocity[3],
                                  KeplerElements* elements);
EPHEM32_API double Zeroin(double ax, double bx, double (*f)(double), double tol);

// ---- Satellites of Jupiter (18 to 29), Saturn, Uranus, Neptune and Pluto ----------------
// Planetocentric position (au) and, with a non-zero velocityFlag, velocity (au/day) in the
// ecliptic of the date; nothing is written for another body. reuseFrames 0 rebuilds the
// theory's frame matrices for the instant. The Screen twins work in fixed point.

EPHEM32_API void JupiterSatellites(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                                   double fraction, double position[3], double velocity[3]);
EPHEM32_API void JupiterSatellitesScreen(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                                         double fraction, double position[3], double velocity[3]);
EPHEM32_API void SaturnSatellites(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                                  double fraction, double position[3], double velocity[3]);
EPHEM32_API void SaturnSatellitesScreen(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                                        double fraction, double position[3], double velocity[3]);
EPHEM32_API void UranusSatellites(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                                  double fraction, double position[3], double velocity[3]);
EPHEM32_API void UranusSatellitesScreen(int16_t reuseFrames, int16_t velocityFlag, int16_t body, int32_t day,
                                        double fraction, double position[3], double velocity[3]);
EPHEM32_API void NeptuneSatellites(int16_t velocityFlag, int16_t body, int32_t day, double fraction,
                                   double position[3], double velocity[3]);
EPHEM32_API void NeptuneSatellitesScreen(int16_t velocityFlag, int16_t body, int32_t day, double fraction,
                                         double position[3], double velocity[3]);
EPHEM32_API void PlutoSatellites(int16_t velocityFlag, int16_t body, int32_t day, double fraction,
                                 double position[3], double velocity[3]);
EPHEM32_API void PlutoSatellitesScreen(int16_t velocityFlag, int16_t body, int32_t day, double fraction,
                                       double position[3], double velocity[3]);

// ---- Magnitudes and lunar phases ---------------------------------------------------------

EPHEM32_API double star_magnitude_screen(int16_t body, const double A[3], double distance, const double B[3],
                                         double sunDistance, double* fraction);
EPHEM32_API void MoonPhase(int16_t phase, double year, double* jde, double* M, double* Mprime, double* F,
                           double* T);

// ---- Body dispatchers --------------------------------------------------------------------

EPHEM32_API int16_t planets(int16_t frame, int16_t order, BodyNumber body, int32_t day, double fraction,
                            int16_t* status, double position[3], double velocity[3], double* longitude,
                            double* latitude, double* radius, double planetocentric[3]);
EPHEM32_API int16_t planets_screen(int16_t frame, int16_t order, BodyNumber body, int32_t day, double fraction,
                                   int16_t* status, double position[3], double velocity[3], Fixed* longitude,
                                   Fixed* latitude, Fixed* radius, double planetocentric[3]);
EPHEM32_API int16_t PlanetEphemeris(int32_t day, double fraction, BodyNumber body, int16_t order,
                                    double position[3], double velocity[3]);

// ---- Sun, Moon and planet theories -------------------------------------------------------
// No date: they read the time arguments that their caller has set.

EPHEM32_API void sun(double position[3], double* longitude, double* latitude, double* radius);
EPHEM32_API void sun_screen(double position[3], Fixed* longitude, Fixed* latitude, Fract* radius);
EPHEM32_API void moon(double position[3], double* longitude, double* latitude, double* radius);
EPHEM32_API void moon_screen(double position[3], Fixed* longitude, Fixed* latitude, Fract* radius);
EPHEM32_API void mercury(double position[3], double* longitude, double* latitude, double* radius);
EPHEM32_API void venus(double position[3], double* longitude, double* latitude, double* radius);
EPHEM32_API void mars(double position[3], double* longitude, double* latitude, double* radius);
EPHEM32_API void mercury_screen(double position[3], Fixed* longitude, Fixed* latitude, Fract* radius);
EPHEM32_API void venus_screen(double position[3], Fixed* longitude, Fixed* latitude, Fract* radius);
EPHEM32_API void mars_screen(double position[3], Fixed* longitude, Fixed* latitude, Fract* radius);
EPHEM32_API void pluto(double position[3], double* longitude, double* latitude, double* radius);
EPHEM32_API void pluto_screen(double position[3], Fixed* longitude, Fixed* latitude, Fixed* radius);
EPHEM32_API void OuterPlanets(int16_t order, int16_t body, double position[3], double velocity[3],
                              double* longitude, double* latitude, double* radius);
EPHEM32_API void OuterPlanetsScreen(int16_t order, int16_t body, double position[3], double velocity[3],
                                    Fixed* longitude, Fixed* latitude, Fixed* radius);

// Satellite series files: load (1 loaded, 0 missing, unreadable or inconsistent counts),
// then index once.
EPHEM32_API int16_t load_GalSatcoefficients(void);
EPHEM32_API void AllocGalSatCoefficients(void);
EPHEM32_API int16_t load_MarSatcoefficients(void);
EPHEM32_API void AllocMarSatCoefficients(void);

// Satellites relative to their planet, ecliptic of the date (au, au/day); the instant in the
// theories' time scale. Phobos and Deimos (12, 13): velocity written when velocityFlag is not
// 0. The four Galilean satellites (Io, Europa, Ganymede, Callisto): velocities written only
// when velocityFlag is 2.
EPHEM32_API void MartianSatellites(int16_t velocityFlag, int16_t body, int32_t day, double fraction,
                                   double position[3], double velocity[3]);
EPHEM32_API void MartianSatellitesScreen(int16_t velocityFlag, int16_t body, int32_t day, double fraction,
                                         double position[3], double velocity[3]);
EPHEM32_API void GalileanSatellites(int16_t velocityFlag, int32_t day, double fraction, double positions[4][3],
                                    double velocities[4][3]);
EPHEM32_API void GalileanSatellitesScreen(int16_t velocityFlag, int32_t day, double fraction,
                                          double positions[4][3], double velocities[4][3]);

// Full-precision visual magnitude; A observer-to-body, B Sun-to-body (au, one frame, the
// ecliptic for Saturn's rings). 0 and no outputs for an observer inside the body.
EPHEM32_API double star_magnitude(int16_t body, const double* A, double distance, const double* B,
                                  double sunDistance, double* phaseAngle, double* fraction);

// ---- Position servers --------------------------------------------------------------------

// Apparent places of the flagged bodies (and the Sun, the centre body, a flagged satellite's
// planet, the Moon with elongations) for the settings' instant and observer, into record b - 1
// of a table of at least 46; observerPosition of all 46. Drawing precision, and full precision
// with the phase angle, the sexagesimal fields and azimuth and altitude.
EPHEM32_API void planets_server_screen(ServerSettings settings, ServerResult* table);
EPHEM32_API void planets_server(ServerSettings settings, ServerResult* table);

// ---- Shadow and phase geometry ----------------------------------------------------------

EPHEM32_API int16_t is_shadow(int16_t mode, BodyNumber caster, BodyNumber target, const double* casterPosition,
                              const double* targetPosition, const double* targetFrame, ShadowTest* result);
// mode 0: the screen set by viewCentre in the frame of equatorToReference; 1: by two horizon angles.
EPHEM32_API void phases(BodyNumber body, int16_t mode, const double* position, const Fract* horizonToBodyFixed,
                        const Fract* bodyFixedToEquator, const Fract* equatorToTarget,
                        const Fract* equatorToReference, const Fract* viewCentre, Fixed viewRightAscension,
                        Fixed viewDeclination, Fixed centreAngle1, Fixed centreAngle2,
                        const Fract* sunDirection, double* orientation, double* sunInTarget);
// frame: -1 inverted equatorial, 0 equatorial, 1 ecliptic, 2 galactic, 3 and 4 the close-orbit
// camera frames. Writes diskOrientation, diskSunDirection and bodyFrameMatrix.
EPHEM32_API void PlanetOrientation(int16_t body, int16_t closeOrbitPlanet, int16_t frame, double centreRA,
                                   double centreDec, double azimuth, double altitude, ServerSettings settings,
                                   ServerResult* result);
EPHEM32_API void PlanetOrientationGeometry(int16_t body, double centreRA, double centreDec,
                                           const double sunDirection[3], const ServerSettings* settings,
                                           ServerResult* result);

// ---- Numerical integration ---------------------------------------------------------------

// A new zero-filled record, with the integrator parameters loaded; null on failure.
EPHEM32_API IntegrationData* InitIntegration(void);
EPHEM32_API int16_t InitDefaultIntegrationData(IntegrationData* data);
// 1 when the record is ready for Integr, 0 on failure.
EPHEM32_API int16_t FillIntegrationData(IntegrationData* data);
// Integrates to the target; 1 with the target's state in data->state, 0 when the state is not
// finite or the integration needs more steps, or shorter ones, than it allows (prepare the
// record again before the next Integr).
EPHEM32_API int16_t Integr(IntegrationData* data);
// Frees the record (null allowed) and the library's integration data.
EPHEM32_API void IntegrationShuts(IntegrationData* data);
// Display data of an integrated user object (its record brought to the settings' instant by
// Integr) for the settings' observer: cleared first, then vectors, distance and places.
EPHEM32_API void UserObjectServer(ServerSettings settings, const IntegrationData* data, ServerResult* result);

}  // extern "C"

// ---- Solar and lunar eclipses ------------------------------------------------------------
// Besselian elements: x, y of the shadow axis in the fundamental plane (Earth equatorial radii;
// x toward increasing right ascension in the equator of date, y north), d the declination of
// the axis (Moon to Sun), mu its hour angle on the ephemeris meridian, l1 the penumbral radius,
// l2 the umbral term (positive for a total eclipse), f1, f2 the cone half-angles. Instants are
// a whole Julian day and a fraction; ephemeris time where named so, universal time in the
// eclipse records.

#pragma pack(push, 1)

struct SplitJD {
    int32_t day;
    double fraction;
};
static_assert(sizeof(SplitJD) == 12);

// The elements in drawing precision, by value to the eclipse-map functions.
struct EclipseElements {
    Fract x, y, sinD, cosD;
    Fixed mu;
    Fract l2, l1, tanF1, tanF2;
};
static_assert(sizeof(EclipseElements) == 36);

// A solar eclipse found by EclipseCircumstances (universal time; latitudes geographic and
// longitudes east positive, radians), or the circumstances at one place by EclipseAtLocation.
struct SolarEclipse {
    SplitJD greatest;
    SplitJD firstContact;
    SplitJD lastContact;
    double firstContactLatitude;
    double firstContactLongitude;
    double greatestLatitude;
    double greatestLongitude;
    double lastContactLatitude;
    double lastContactLongitude;
    int16_t occurs;
    int16_t shadowClass;                      // 0 central, 1 not central; 3 partial at the place
    int16_t kind;                             // 0 annular, 1 total, 2 annular or total, 3 partial
    double gamma;                             // Earth radii
    double umbralRadius;
    double penumbralRadius;
    double magnitude;                         // kind 3 only
};
static_assert(sizeof(SolarEclipse) == 122);
static_assert(__builtin_offsetof(SolarEclipse, occurs) == 84);
static_assert(__builtin_offsetof(SolarEclipse, gamma) == 90);

// A lunar eclipse (universal time; radii in Earth radii at the Moon's distance).
struct LunarEclipse {
    SplitJD greatest;
    SplitJD partialBegin;
    SplitJD totalBegin;
    SplitJD totalEnd;
    SplitJD partialEnd;
    int16_t kind;                             // 0 penumbral, 1 total, 3 partial
    double gamma;
    double umbraRadius;
    double penumbraRadius;
    double magnitude;                         // umbral; penumbral for kind 0
};
static_assert(sizeof(LunarEclipse) == 94);

#pragma pack(pop)

// ---- Minor bodies, identified objects, rising and setting, part of the day, conjunctions --

#pragma pack(push, 1)

// The leading part of an asteroid or comet description record: f32 elements of the ecliptic
// and equinox J2000 (radians; axis the semi-major axis, or the perihelion distance for
// e >= 1 within 1e-9; n radians per day), the epoch, the asteroid's number, H, G and its
// diameter in km. A comet's record holds text at `number`: its 1-based number is the i16 at
// kCometNumberOffset.
struct OrbitalElements {
    float meanAnomaly;
    float axis;
    float inclination;
    float eccentricity;
    float perihelion;
    float node;
    float meanMotion;
    int32_t epochDay;
    double epochFraction;
    int16_t number;
    float absoluteMagnitude;
    float slope;
    float diameter;
};
static_assert(sizeof(OrbitalElements) == 54);
static_assert(__builtin_offsetof(OrbitalElements, epochFraction) == 32);
static_assert(__builtin_offsetof(OrbitalElements, number) == 40);
static_assert(__builtin_offsetof(OrbitalElements, diameter) == 50);
enum : int32_t { kCometNumberOffset = 70 };

// A minor body's drawing place: diameter a Fract of radians; ra and dec degrees x 32768 for
// asteroids, radians x 1877410.8073051702 for comets.
struct MinorBodyScreenPlace {
    int16_t number;
    int32_t diameter;
    int32_t ra;
    int32_t dec;
};
static_assert(sizeof(MinorBodyScreenPlace) == 14);

// An object the sky library identified: kind 0 body, 1 sky place, 2 asteroid, 3 comet,
// 4 user object; instants UT; angles radians; height and observer vector au.
struct IdentifiedObject {
    int16_t kind;
    int16_t surfaceFlag;
    int32_t day;
    double fraction;
    int32_t epochDay;
    double epochFraction;
    int16_t cataloguePlace;
    int16_t centreType;
    int16_t centreObject;
    BodyNumber bodyNumber;
    int16_t zoneSwitch;
    double zoneHours;
    double latitude;
    double longitude;
    double height;
    double observerVector[3];
    double rightAscension;
    double declination;
};
static_assert(sizeof(IdentifiedObject) == 110);
static_assert(__builtin_offsetof(IdentifiedObject, zoneHours) == 38);

typedef CalendarTime DateTimeRecord;

// What IDParams writes: au, radians, local times; a, e and the angles osculating elements.
struct ObjectParameters {
    double distance;
    double heliocentricDistance;
    double rightAscension;
    int16_t rightAscensionHms[3];
    double declination;
    int16_t declinationDms[3];
    int16_t azimuthDms[3];
    int16_t altitudeDms[3];
    int16_t diameterDms[4];
    int16_t eclipticLongitudeDms[3];
    int16_t eclipticLatitudeDms[3];
    double magnitude;
    int16_t illuminatedPercent;
    int16_t moonPhase;
    int16_t moonAge;
    DateTimeRecord riseTime;
    DateTimeRecord transitTime;
    DateTimeRecord setTime;
    DateTimeRecord twilightStartTime;
    DateTimeRecord twilightEndTime;
    int16_t risingCode;
    double semiMajorAxis;
    double eccentricity;
    int16_t inclinationDms[3];
    int16_t nodeDms[3];
    int16_t perihelionDms[3];
    int16_t meanAnomalyDms[3];
    double periodYears;
};
static_assert(sizeof(ObjectParameters) == 190);
static_assert(__builtin_offsetof(ObjectParameters, riseTime) == 90);
static_assert(__builtin_offsetof(ObjectParameters, semiMajorAxis) == 142);

// One day's search of rising, transit and setting: kinds as IdentifiedObject; angles
// radians; height au.
struct RisingRequest {
    int16_t centreType;
    int16_t centreObject;
    int16_t kind;
    BodyNumber bodyNumber;
    DateTimeRecord localDate;
    int16_t zoneSwitch;
    double zoneHours;
    double latitude;
    double longitude;
    double height;
    double rightAscension;
    double declination;
};
static_assert(sizeof(RisingRequest) == 68);

// Days Julian (twilight days as doubles), fractions UT, angles radians, distance au.
struct RisingResult {
    int32_t riseDay;
    double riseFraction;
    int32_t transitDay;
    double transitFraction;
    int32_t setDay;
    double setFraction;
    double twilightStartDay;
    double twilightStartFraction;
    double twilightEndDay;
    double twilightEndFraction;
    DateTimeRecord riseLocal, transitLocal, setLocal, twilightStartLocal, twilightEndLocal;
    double magnitude;
    int16_t moonPhase;
    int16_t moonAge;
    double sunElongation;
    double moonElongation;
    double startAzimuth, startAltitude;
    double nextDayAzimuth, nextDayAltitude;
    double riseAzimuth, riseAltitude;
    double transitAzimuth, transitAltitude;
    double setAzimuth, setAltitude;
    int16_t illuminatedPercent;
    double distance;
    double angularDiameter;
};
static_assert(sizeof(RisingResult) == 244);
static_assert(__builtin_offsetof(RisingResult, magnitude) == 118);
static_assert(__builtin_offsetof(RisingResult, illuminatedPercent) == 226);

// Order triples: events 1 rising, 2 transit, 3 setting from the earliest on, 0 for none.
struct VisibilityResult {
    RisingResult sun;
    RisingResult objects[2];
    int16_t sunCode;
    int16_t objectCodes[2];
    int16_t sunOrder[3];
    int16_t objectOrders[2][3];
};
static_assert(sizeof(VisibilityResult) == 756);

// One body's vectors for conjunctions, ecliptic of date: direction observer to body; rate
// (au/day) the body's minus the observer's; position heliocentric (au).
struct ConjunctionCoords {
    Fract direction[3];
    Fract relativeRate[3];
    double position[3];
};
static_assert(sizeof(ConjunctionCoords) == 48);

#pragma pack(pop)

extern "C" {

// Besselian elements at an instant (day, fraction; ephemeris time) from the apparent geocentric
// Sun and Moon of planets_server (aberration, light time and nutation on). Writes all nine, or
// nothing when its work block cannot be allocated (reported as errNoMemory). Needs the
// ephemeris, the physical data and the ET-UT table loaded.
EPHEM32_API void BesselianElements(int32_t day, double fraction, double* x, double* y, double* sinD,
                                   double* cosD, double* mu, double* l1, double* l2, double* tanF1,
                                   double* tanF2);
// The eclipse at the new moon (kind 0) or full moon (kind 1) nearest to a year with fraction
// (historical count: -1 is the year before 1). 1 when there is one and its record is filled, 0
// otherwise. A solar eclipse found sets the reference elements of EclipsePath and
// EclipseAtLocation.
EPHEM32_API int16_t EclipseCircumstances(int16_t kind, double year, SolarEclipse* solar, LunarEclipse* lunar);
// Where the shadow axis meets the Earth: geographic latitude, longitude on the ephemeris
// meridian (Fixed radians).
EPHEM32_API void TotalEclipseLimits(EclipseElements elements, Fixed* latitude, Fixed* longitude);
// The two points where a shadow circle of radius squared radiusSquared crosses the Earth's limb:
// fundamental-plane coordinates and geography (ephemeris meridian). Both instants in one scale.
EPHEM32_API void PartialEclipseLimits(int32_t day, double fraction, int32_t greatestDay, double greatestFraction,
                                      EclipseElements elements, Fixed xSquared, Fixed ySquared,
                                      Fract radiusSquared, Fract xi[2], Fract eta[2], Fixed latitude[2],
                                      Fixed longitude[2]);
// The outline of the umbra (shadow 0) or penumbra (3) on the Earth as n points (n >= 8): the
// limb arc, then the shadow arc, between the crossing points xi, eta or, when whole is not 0,
// full circles. Longitudes include the Earth's rotation during ET-UT. Writes at most n points.
EPHEM32_API void EclipsePhase(int16_t shadow, int16_t whole, int16_t n, int32_t day, double fraction,
                              int32_t greatestDay, double greatestFraction, EclipseElements elements,
                              const Fract xi[2], const Fract eta[2], double* latitudes, double* longitudes);
// One frame of an eclipse map at an instant (universal time) of the eclipse of the last
// successful solar search: two limit points and n outline points (radians, longitudes east).
// 1 when written; 0, writing nothing, for another eclipse, n below 8 or an unknown shadowClass.
EPHEM32_API int16_t EclipsePath(int16_t n, SolarEclipse eclipse, int32_t day, double fraction,
                                double latitude[2], double longitude[2], double* outlineLatitudes,
                                double* outlineLongitudes);
// The eclipse of the last successful solar search seen from a place (radians, east positive):
// 1 with the local maximum, contacts (universal time) and shadowClass (3 partial, 0 central) in
// *local; 0, writing nothing, when it is not seen there or is another eclipse.
EPHEM32_API int16_t EclipseAtLocation(double latitude, double longitude, SolarEclipse eclipse,
                                      SolarEclipse* local);

// Display data of an asteroid (kind 2) or comet (any other kind) from its two-body orbit.
//   settings  instant (UT unless TimeIsET), observer, options, matrices of
//             InitTransformationMatrix; used by value
//   elements  the description record; result one record, written in part (not cleared)
// Geometric: no aberration, no light time. Elements not finite, a distance not above 0 or
// e below 0 leave the record untouched.
EPHEM32_API void asteroids_server(int16_t kind, ServerSettings settings, const OrbitalElements* elements,
                                  ServerResult* result);
// The frame, observer and time arguments shared by the drawing places of one layer and frame.
EPHEM32_API void calc_asteroids_global_data(int16_t kind, ServerSettings settings);
// A drawing place (equator of date, or of the epoch) for the instant as given; kind 2 or 3.
EPHEM32_API void asteroids_server_screen(int32_t day, double fraction, int16_t kind, ScreenElements elements,
                                         MinorBodyScreenPlace* place);

// Rising, transit and setting of one object on one local day; returns the code 0, +-1, +-2.
EPHEM32_API int16_t rising(RisingRequest request, const void* data, RisingResult* result);
// The Sun and two objects (number, kind, ra, dec arrays of two), each with its event order.
EPHEM32_API void visibility(RisingRequest request, const int16_t numbers[2], const int16_t kinds[2],
                            const double rightAscensions[2], const double declinations[2], const void* data,
                            VisibilityResult* result);
// The information of an identified object; data its OrbitalElements or IntegrationData.
EPHEM32_API void IDParams(IdentifiedObject object, const void* data, ObjectParameters* params);

// 0 evening twilight, 1 night, 2 day, 3 dawn for the observer of the settings.
EPHEM32_API int16_t WhichPartOfDay(ServerSettings settings);

// Directions and rates of the flagged bodies 1 to 11 (flags[b - 1]) at a UT Julian date.
EPHEM32_API void GetConjunctionPlanetCoords(int16_t centreObject, int16_t centreType, int16_t onSurface,
                                            const int16_t* flags, const double* observerVector,
                                            double julianDate, double* observerPosition,
                                            ConjunctionCoords* records);

}  // extern "C"
