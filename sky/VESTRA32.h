// VESTRA32: the sky-drawing library. Exported functions and the records it shares with its
// host. The library draws through the platform layer's GDI and reaches its data files only
// through the host's procedures.
#pragma once

#include <cstdint>

#include "ephemeris/EPHEM32.h"
#include "platform/win32/gdi.h"

#ifndef VESTRA32_API
#define VESTRA32_API __attribute__((visibility("default")))
#endif

// Host procedures: open a data file by relative path (mode 32; a handle of 0 or below is a
// failure), resolve a data path into a buffer of at least 256 bytes, hear of an error.
typedef int (*VestraOpenDataFileProc)(const char* path, int mode);
typedef int (*VestraFindDataFileProc)(const char* path, char* fullPath);
typedef void (*VestraErrorProc)(int16_t message, uint32_t flag);

#pragma pack(push, 1)

// The host's pixels for one frame: rows without padding, drawn as a bottom-up image.
struct RasterDesc {
    int32_t width;
    int32_t height;
    int32_t stride;  // negative: rows run bottom-up and pixels addresses the top row
    int32_t depth;   // 8 or 16
    uint32_t unused;
    void* pixels;
    win32::HDC dc;
};

// The view part: what a view-settings file replaces.
struct SkyViewPart {
    uint32_t ViewTagLoaded;
    uint32_t ViewTag;
    uint16_t ReservedWord;  // carried by view-settings files, read by nothing
    uint8_t Projection;
    uint8_t PreviousProjection;
    int8_t ReferenceFrame;
    uint8_t ReservedByte;
    uint16_t TimeTracking;
    double TrackingStep;
    uint16_t ShowBodyTrails;
    uint8_t MotionMode;
    uint8_t MotionCentre;
    uint16_t ShowHorizon;
    uint8_t HorizonMode;
    uint16_t ShowReferenceMarks;
    uint16_t ShowHorizonLine;
    uint16_t ShowCelestialEquator;
    uint16_t ShowEcliptic;
    uint16_t ShowEclipticGrid;
    uint16_t ShowEclipticAxes;
    uint16_t ShowVernalEquinox;
    uint16_t ShowCelestialPole;
    uint16_t ShowEclipticPole;
    uint16_t ShowZenith;
    uint16_t ShowScales;
    uint16_t ShowStars;
    uint8_t StarSubset;
    uint16_t ShowVariableMarks;
    uint16_t ShowDoubleMarks;
    uint8_t StarLabelMode;
    uint8_t StarMagCodeMin;
    uint8_t StarMagCodeMax;
    uint8_t StarSpectralMax;
    uint8_t StarSpectralMin;
    uint16_t StarSpectralCode1Shown;
    uint16_t StarSpectralNoneShown;
    uint8_t StarLuminosityMax;
    uint8_t StarLuminosityMin;
    uint16_t StarLuminosityNoneShown;
    uint16_t StarColourSaturation;
    uint16_t StarColourFade;
    uint16_t StarFaintLimitByZoom;
    uint16_t ShowDeepSky;
    uint16_t DeepSkyClassShown[20];
    uint8_t DeepSkyMagCodeMin;
    uint8_t DeepSkyMagCodeMax;
    uint8_t DeepSkyLabelMode;
    uint8_t DeepSkySymbols;
    uint16_t ShowPlanets;
    uint8_t BodyImageLevel[46];
    uint16_t ShowAtmosphere;
    uint16_t BodyDetailAll;
    uint16_t AtmosphereSet;
    uint16_t PlanetLabelMode;
    uint16_t BodyLabel[46];
    uint16_t ShowPlanetOrbits;
    uint16_t BodyOrbitShown[46];
    uint8_t ShowPlanetGrid;
    uint8_t PhaseMode;
    uint16_t BodySizeFactor[46];
    uint16_t ShowCloseOrbitView;
    uint16_t CloseOrbitPlanet;
    uint16_t EdgeView;
    uint16_t ShowAsteroids;
    uint16_t AsteroidGroupShown[11];
    uint16_t AsteroidNearAlwaysShown;
    Fixed AsteroidRangeHigh;
    Fixed AsteroidRangeLow;
    Fract AsteroidEccHigh;
    Fract AsteroidEccLow;
    uint16_t AsteroidLabels;
    uint16_t ShowComets;
    uint16_t CometLabels;
    uint16_t CometKindShown[3];
    Fixed CometRangeHigh;
    Fixed CometRangeLow;
    Fixed CometInverseHigh;
    Fixed CometInverseLow;
    uint16_t ShowSkyGrid;
    uint8_t SkyGridDensity;
    uint16_t SkyGridLabels;
    int32_t SkyGridStepA;
    int32_t SkyGridStepB;
    uint16_t ShowConstellations;
    uint16_t ConstellationShown[88];
    uint16_t ShowConstellationFigures;
    uint16_t ShowConstellationBoundaries;
    uint8_t ConstellationNameStyle;
    uint16_t ShowSatellites;
    uint8_t SatelliteImageLevel[35];
    uint16_t SatelliteLabelMode;
    uint16_t SatelliteLabel[35];
    uint16_t ShowSatelliteOrbits;
    uint16_t SatelliteOrbitShown[35];
    uint8_t SatelliteGrid;
    uint8_t SatellitePhaseMode;
    uint16_t SatelliteSizeFactor[35];
    uint16_t IntegrationRunning;
    uint16_t ShowUserObjectName;
    uint16_t ShowUserObjectOrbit;
    uint16_t AutomaticMode;
    uint16_t UserObjectNumber;
    uint16_t SpecialObjectsPresent;
    uint16_t KeepAsteroidTracks;
    uint16_t KeepCometTracks;
    uint16_t SpecialObjectLabels;
    uint16_t SpecialObjectOrbits;
    uint8_t SpecialSlotShown[20];
    uint16_t SpecialSlotLabel[20];
    uint16_t SpecialSlotOrbit[20];
    double ViewObserverVector[3];
    double ViewLatitude;
    double ViewLongitude;
    double ViewHeight;
    uint16_t ViewCentreType;
    uint16_t ViewCentreObject;
    uint16_t ViewTimeZoneFixed;
    double ViewTimeZone;
};

struct SkyFrameFlags {
    uint16_t RedrawNeeded;
    uint16_t RecomputeNeeded;
    uint16_t PrintColours;
    int16_t TrackingMultiplier;
    uint16_t SavedOptions[3];
    uint16_t HideSelection;
    uint16_t LoadingViewFile;
};

struct SkyOptions {
    int8_t TextureLevelCap;
    uint8_t OrbitPoints;
    uint16_t IdentifyOption1;
    uint16_t IdentifyOption2;
    uint16_t IdentifyOption3;
    uint16_t IdentifyOption4;
    uint16_t HorizonOption;
    uint16_t AberrationCorrection;
    uint16_t ProperMotionCorrection;
};

// The library's one central record: view geometry, the observer and instant handed to
// EPHEM32, the view part, the frame flags and the options.
struct SkyState {
    double CentreRA;
    double CentreDec;
    double CentreAzimuth;
    double CentreAltitude;
    double ViewOffset;
    uint16_t TimeZoneFixed;
    double TimeZone;
    uint16_t EpochOfDate;
    uint16_t ObjectPartWord;
    int32_t ZoomRadius;
    double FieldOfViewX;
    double FieldOfViewY;
    double PanStep;
    int16_t ScreenScale;
    uint16_t ScreenScaleShift;
    double EquatorialMatrix[9];
    int16_t HorizonMatrixQ15[9];
    double StarMatrix[9];
    int16_t StarMatrixQ15[9];
    double PlanetMatrix[9];
    double ScreenMatrix[9];
    int16_t ProjectionMatrixQ15[9];
    double PrecessionNutationMatrix[9];
    int16_t AuxMatrixQ15[9];
    double AuxMatrix[9];
    double CameraMatrix[9];
    uint16_t LockState;
    uint16_t LockedObjectType;
    uint16_t LockedObjectNumber;
    char ObjectPartText[256];
    ServerSettings Server;
    SkyViewPart View;
    SkyFrameFlags Flags;
    SkyOptions Options;
};

// The screen place of one entry of the body table, as the body layer leaves it.
struct ScreenCoordRecord {
    int32_t x;
    int32_t y;
    int32_t radius;  // pixels; 0 placed but not drawn; negative: not drawn (-2 not placed)
    int16_t drawOrder;
};

// The close-orbit planet of the last frame, for the host that draws it as a model.
struct CloseOrbitParams {
    int32_t planet;  // BodyNumber; 0 or less: none, and nothing else is written
    int32_t radius;  // pixels; negative when the planet is not visible
    int32_t x;
    int32_t y;
    double orientation[9];
    double sunDirection[3];  // in the planet's own frame
};

#pragma pack(pop)
static_assert(sizeof(ScreenCoordRecord) == 14);
static_assert(sizeof(CloseOrbitParams) == 112);

// The view part as the version-2 view-settings file carries it: all of it but the three
// close-orbit words; the object part runs from CentreRA through the galactic matrix.
static_assert(sizeof(SkyViewPart) == 1168);
static_assert(__builtin_offsetof(SkyViewPart, ShowCloseOrbitView) == 461);
static_assert(__builtin_offsetof(SkyViewPart, ShowAsteroids) == 467);
static_assert(__builtin_offsetof(SkyViewPart, ViewTimeZone) == 1154 + 6);
static_assert(__builtin_offsetof(SkyState, LockState) == 662);
static_assert(__builtin_offsetof(SkyState, Server) == 924);
static_assert(__builtin_offsetof(SkyState, Server) + __builtin_offsetof(ServerSettings, RNBMatrix) == 1812);
static_assert(__builtin_offsetof(SkyState, View) == 1908);
static_assert(__builtin_offsetof(SkyState, Flags) == 3076);
static_assert(sizeof(SkyFrameFlags) == 18);
static_assert(sizeof(SkyOptions) == 16);
static_assert(sizeof(SkyState) == 3110);

extern "C" {

// ---- Start-up and disposal --------------------------------------------------------------
VESTRA32_API void SetCheckOnHDOpenDrawProc(VestraOpenDataFileProc proc);
VESTRA32_API void SetCheckOnHDDrawProc(VestraFindDataFileProc proc);
VESTRA32_API void SetErrorHandlerDrawProc(VestraErrorProc proc);
// 0 initialised; 1 already initialised or a data file; 2 memory; 3 resources; 4 fonts,
// catalogues or sine table; 5 processor; 6 display below 8 bits; 7 system version.
VESTRA32_API uint16_t InitVestra(win32::HWND window, win32::HDC dc, const win32::RECT* view, uint8_t flags);
VESTRA32_API void DisposeVestra(void);

// ---- Frames and the raster --------------------------------------------------------------
VESTRA32_API void Vestra(win32::HWND window, win32::HDC dc, const win32::RECT* frame);
VESTRA32_API void VestraCreateRaster(win32::HWND window, win32::HDC dc, const win32::RECT* frame,
                                     const RasterDesc* desc);
VESTRA32_API int16_t VestraUpdate(win32::HWND window, win32::HDC dc, const win32::RECT* rect);
VESTRA32_API void VestraGetRasterData(uint32_t out[6]);
VESTRA32_API void VestraLockRasterData(void);
VESTRA32_API win32::HBITMAP VestraGetDDBitmap(void);

// ---- Input from the host's window: pans and zooms the view; the host draws the next frame --
VESTRA32_API void VestraKeyDown(win32::HWND window, uint16_t key);
VESTRA32_API void VestraDoMouseDown(win32::HWND window, const win32::POINT* point);
VESTRA32_API void VestraDoMouseMove(win32::HWND window, const win32::POINT* point);
VESTRA32_API void VestraDoMouseUp(win32::HWND window);
VESTRA32_API void VestraDoDoubleClick(const win32::POINT* point);

// ---- State ------------------------------------------------------------------------------
VESTRA32_API SkyState* GetSkyDataPtr(void);
VESTRA32_API uint16_t VestraGetUpdateStatus(void);

// ---- View state -------------------------------------------------------------------------
VESTRA32_API uint16_t VestraGetCenterObject(void);
VESTRA32_API void VestraSetCenterObject(uint16_t value);
VESTRA32_API uint16_t VestraGetCenterType(void);
VESTRA32_API void VestraSetCenterType(uint16_t value);
VESTRA32_API uint16_t VestraGetSurfaceFlag(void);
VESTRA32_API void VestraSetSurfaceFlag(uint16_t value);
VESTRA32_API double VestraGetObserverLongitude(void);
VESTRA32_API void VestraSetObserverLongitude(double value);
VESTRA32_API double VestraGetObserverLatitude(void);
VESTRA32_API void VestraSetObserverLatitude(double value);
VESTRA32_API double VestraGetObserverHeight(void);
VESTRA32_API void VestraSetObserverHeight(double value);
VESTRA32_API double VestraGetRA(void);
VESTRA32_API void VestraSetRA(double value);
VESTRA32_API double VestraGetDec(void);
VESTRA32_API void VestraSetDec(double value);
VESTRA32_API double VestraGetAzm(void);
VESTRA32_API void VestraSetAzm(double value);
VESTRA32_API double VestraGetAlt(void);
VESTRA32_API void VestraSetAlt(double value);
VESTRA32_API double VestraGetZoomFactor(void);
VESTRA32_API void VestraSetZoomFactor(double factor);
VESTRA32_API double VestraGetTimeZone(void);
VESTRA32_API void VestraSetTimeZone(double value);
VESTRA32_API int16_t VestraGetProjection(void);
VESTRA32_API void VestraSetProjection(uint8_t value);
VESTRA32_API int16_t VestraGetProjectionRF(void);
VESTRA32_API void VestraSetProjectionRF(int8_t value);
VESTRA32_API void VestraGetRNBMatrix(double out[9]);
VESTRA32_API void VestraSetCameraMatrix(const double m[9]);
VESTRA32_API void VestraSetShowStars(int8_t value);
VESTRA32_API void VestraGetStarMtr(double out[9]);
VESTRA32_API void VestraGetPlanetMtr(double out[9]);
VESTRA32_API void VestraGetPNT(double out[9]);
VESTRA32_API void VestraGetEqEcMtr(double out[9]);
VESTRA32_API void VestraGetRObs(double out[3]);
VESTRA32_API void VestraSetCameraDirectionVector(const double v[3]);
VESTRA32_API void VestraSetCameraLTM(const double m[9]);
// mode 1: the date in Ephemeris Time.
VESTRA32_API double VestraGetJD(int16_t mode);
VESTRA32_API void VestraSetJD(int16_t mode, double date);
VESTRA32_API void VestraStartTimeTracking(int16_t multiplier);
VESTRA32_API void VestraStopTimeTracking(void);
VESTRA32_API void VestraSetTimeTrackingStep(double days);
VESTRA32_API double VestraGetTimeTrackingStep(void);
VESTRA32_API uint16_t VestraIsTimeTracking(void);
VESTRA32_API uint16_t VestraGetObjectCenteredTo(void);
VESTRA32_API void VestraSetObjectCenteredTo(uint16_t value);
VESTRA32_API uint16_t VestraGetObjectTypeCenteredTo(void);
VESTRA32_API void VestraSetObjectTypeCenteredTo(uint16_t value);
VESTRA32_API void VestraSetLockState(uint16_t value);
VESTRA32_API void VestraShowPlanetOrbits(uint16_t on, const uint16_t flags[46]);
VESTRA32_API void VestraShowUserObjectName(uint16_t value);
VESTRA32_API void VestraShowUserObjectOrbit(uint16_t value);
VESTRA32_API void VestraSetCloseOrbitPlanetNumber(uint16_t value);
VESTRA32_API uint16_t VestraGetCloseOrbitPlanetNumber(void);
VESTRA32_API void VestraShowCloseOrbitView(uint16_t value);
VESTRA32_API void* GetScrPlnCrdPtr(void);  // 66 ScreenCoordRecord
VESTRA32_API ServerResult* VestraGetPlanetsCoords(void);
VESTRA32_API void VestraGetCloseOrbitParams(CloseOrbitParams* out);
// The user object: a 290-byte description record in the machine's byte order.
VESTRA32_API int32_t VestraStartIntegration(const void* record);
VESTRA32_API void VestraStopIntegration(void);
VESTRA32_API int32_t VestraStartAutoIntegration(const void* record, int16_t which);
VESTRA32_API void VestraStopAutoIntegration(void);
VESTRA32_API void VestraSetAuto(uint16_t value);
VESTRA32_API void VestraSetUsOrb(int16_t flag, int16_t number);
VESTRA32_API double VestraGetIntegrationStep(void);  // days
// Kind 2 asteroid (164 bytes), 3 comet (222), 4 user object (290); number 1-based.
VESTRA32_API int16_t VestraLoadObjectData(int16_t kind, int16_t number, void* out);
VESTRA32_API int16_t GetSpecialObjectData(int16_t number, ServerResult* out);
VESTRA32_API uint16_t GetClosestCometByName(uint16_t first, uint16_t last);
VESTRA32_API char* GetPlanetName(int16_t index, char* out);
VESTRA32_API void VestraSetEdgeView(uint16_t value);
VESTRA32_API uint16_t VestraGetEdgeView(void);
VESTRA32_API void VestraSetImage(int16_t index, uint8_t level);
VESTRA32_API void VestraSetAtmosphere(uint16_t value);
// A negative argument leaves its labels as they are.
VESTRA32_API void VestraSetLabels(int16_t stars, int16_t planets, int16_t satellites, int16_t asteroids,
                                  int16_t comets);
VESTRA32_API void VestraGetLabels(int16_t* stars, int16_t* planets, int16_t* satellites, int16_t* asteroids,
                                  int16_t* comets);
VESTRA32_API void VestraSetPlnGrid(uint8_t value);
VESTRA32_API void VestraSetEclipticGrid(uint16_t on);
VESTRA32_API void VestraSetEcliptic(uint16_t value);
VESTRA32_API void VestraSetEclipticAxes(uint16_t value);
VESTRA32_API void VestraSetShowScales(uint16_t value);
VESTRA32_API void VestraSetShowPlanets(const uint16_t values[11]);
VESTRA32_API void VestraSetShowDeepSky(int8_t value);
VESTRA32_API void VestraSetShowConstell(uint16_t on, const uint16_t flags[88], uint16_t figures,
                                        uint16_t boundaries, uint8_t nameStyle);
VESTRA32_API void VestraSetEclipticPole(uint16_t value);
VESTRA32_API void VestraSetVernalEquinox(uint16_t value);
VESTRA32_API void VestraSetCelestialPole(uint16_t value);
VESTRA32_API void VestraSetCelestialEquator(uint16_t value);
VESTRA32_API void VestraGetPlEqMtr(int16_t index, double out[9]);
VESTRA32_API void VestraSetMotionMode(uint8_t value);
VESTRA32_API int16_t VestraGetMotionMode(void);
VESTRA32_API void VestraSetMotionCenter(uint8_t value);
VESTRA32_API int16_t VestraGetMotionCenter(void);
VESTRA32_API void VestraSetOffset(double value);
VESTRA32_API double VestraGetOffset(void);
VESTRA32_API void VestraSetPPhase(uint8_t value);
VESTRA32_API int16_t VestraGetPPhase(void);
VESTRA32_API int32_t VestraGetLongR(void);
// x in the low half, y in the high half.
VESTRA32_API uint64_t VestraGetPlnScrCrd(int16_t index);
VESTRA32_API void VestraSetRObs(const double v[3]);  // height, longitude, latitude
VESTRA32_API void VestraSetShowAsteroids(uint16_t value);
VESTRA32_API void VestraSetAsteroidsFilter(double a, double b, double c, double d);
VESTRA32_API void VestraSetShowComets(uint16_t value);
VESTRA32_API void VestraSetCometsFilter(double a, double b, double c, double d);
VESTRA32_API void VestraShowSkyGrid(uint16_t on, uint8_t density, uint16_t labels);
VESTRA32_API void VestraGetFOV(double* across, double* down);
VESTRA32_API void VestraGetPlanetOrientationMatrix(int16_t body, double out[9]);
VESTRA32_API void VestraShowPlanetMoons(int16_t planet, uint8_t level, uint16_t labels);

// The print job's abort procedure and its progress box's dialog procedure.
VESTRA32_API win32::BOOL AbortProc(win32::HDC dc, int error);
VESTRA32_API intptr_t PrinterDlgProc(win32::HWND dialog, win32::UINT message, win32::WPARAM wParam,
                                     win32::LPARAM lParam);

}  // extern "C"
