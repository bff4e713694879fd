// Internal state and routines of the sky engine, shared by its source files.
#pragma once

#include <cstdint>

#include "platform/win32/gdi.h"
#include "platform/win32/kernel.h"
#include "sky/VESTRA32.h"

namespace sky {

using namespace win32;

// ---- Memory blocks, data files, text ----------------------------------------------------

struct MemBlock {
    HGLOBAL Handle;
    void* Data;
    uint32_t Size;
    uint16_t Locked;
};
using SmallBlock = MemBlock;

struct ResourceBlock {
    HGLOBAL Handle;
    void* Data;
    uint32_t Size;
    uint16_t Locked;
};

extern uint32_t BytesInUse;

// Every allocation of the library goes through here, so that a test can make the n-th fail.
HGLOBAL SkyGlobalAlloc(UINT flags, SIZE_T bytes);
extern int AllocationsUntilFailure;  // -1: never fail; n: the n-th allocation from now fails

int AllocBlock(MemBlock* block, uint16_t kind, uint32_t size, int32_t lock);
int FreeBlock(MemBlock* block);
int GrowBlock(MemBlock* block, int16_t flags, uint32_t size, int32_t lock);
int LockBlock(MemBlock* block, uint32_t lock);
int AllocSmallBlock(SmallBlock* block, uint16_t kind, uint32_t size, int32_t lock);
int FreeSmallBlock(SmallBlock* block);
int LockSmallBlock(SmallBlock* block, uint32_t lock);
int LoadResourceBlock(HMODULE module, ResourceBlock* block, uint16_t name, uint16_t type, uint32_t lock);
int LockResourceBlock(ResourceBlock* block);
int FreeResourceBlock(ResourceBlock* block);

#pragma pack(push, 1)
struct DescriptionFile {
    char Path[52];
    uint32_t Open;
    int32_t File;
    int32_t Position;
    uint8_t Reserved[16];
};
#pragma pack(pop)
static_assert(sizeof(DescriptionFile) == 80);

bool ReadFileAt(DescriptionFile* file, void* buffer, int32_t offset, int32_t count);
long HugeReadChecked(HFILE file, const MemBlock* block, uint32_t count);

extern const uint8_t CatalogueCodeTable[128];
void ConvertCatalogText(char* buffer, int16_t length);
char FoldAccent(char c);
char ToLowerLatin1(char c);
char ToUpperLatin1(char c);
int32_t CompareNames(const char* a, const char* b, int32_t mode);
void TrimSpaces(char* text);
void PadToLength(char* text, int32_t length);
void FoldAccentString(char* buffer, int32_t length);
char* ToUpperString(char* buffer, int32_t length);
char* ToLowerString(char* buffer, int32_t length);
void AlignText(char* text, int32_t mode);
void Substring(const char* source, char* destination, int32_t start, int32_t count);
void ApplyMask(char* text, const char* mask, uint8_t fill);
void UIntToDecimal(uint32_t value, char* buffer);
void ToggleBit(uint32_t* bits, uint16_t bitNumber, uint8_t bytes[32], uint32_t apply);

// ---- Keyed string table and byte order --------------------------------------------------

struct KeyedStringTable {
    HGLOBAL IndexHandle;
    uint16_t* Index;  // {key, offset} pairs sorted by key
    HGLOBAL TextHandle;
    char* Text;
    uint16_t Count;
};

int StrTableLoadMemory(const void* data, uint32_t size, KeyedStringTable* table, int16_t keepLocked);
const char* StrTableGet(KeyedStringTable* table, uint16_t key);
int StrTableLock(KeyedStringTable* table, int16_t lock);
int StrTableFree(KeyedStringTable* table);

// A count of groups, then {byte count, element width} per group.
using SwapTemplate = uint8_t;
void SwapRecords(const SwapTemplate* tmpl, uint32_t total, void* data);

extern const SwapTemplate kZoneSpan16Template[];
extern const SwapTemplate kZoneSpan32Template[];
extern const SwapTemplate kStarRecordTemplate[];
extern const SwapTemplate kDeepSkyRecordTemplate[];
extern const SwapTemplate kBoundaryPointTemplate[];
extern const SwapTemplate kFigureRecordTemplate[];
extern const SwapTemplate kBodyInfoTemplate[];
extern const SwapTemplate kStarNameIndexTemplate[];
extern const SwapTemplate kObjectDescriptionTemplate[];
extern const SwapTemplate kAsteroidDescTemplate[];
extern const SwapTemplate kCometDescTemplate[];
extern const SwapTemplate kUserObjectTemplate[];
extern const SwapTemplate kConstellationInfoTemplate[];
extern const SwapTemplate kHeaderWordTemplate[];

// ---- Host procedures and start-up state -------------------------------------------------

int CheckOnHDOpen(const char* path, int mode);
int CheckOnHD(const char* path, char* buffer);
void ReportSkyError(int16_t code, uint32_t flag);

extern SkyState* Sky;
extern uint16_t VestraInitialised;
extern uint8_t RasterInitFlags;
extern HMODULE ModuleHandle;
extern int16_t ScreenWidth, ScreenHeight, DisplayDepth;
extern uint16_t PrintOptions;
extern uint16_t AsteroidCount, CometCount;
extern KeyedStringTable SkyStrings, DateStrings;
extern const char* MonthNames[12];
extern const uint8_t* GlyphGroups[10];
// Bumped by every disposal, so that a frame can tell that the host disposed the library
// from inside a callback and must not touch what was released.
extern uint32_t DisposalCount;

// ---- Fixed-point trigonometry -----------------------------------------------------------

using FixAngle = int32_t;
constexpr FixAngle kFix90 = 2949120, kFix180 = 5898240, kFix270 = 8847360, kFix360 = 11796480;
int16_t InitSineTable();
int16_t FillSineTable();
int32_t SineTableEntry(FixAngle a);
int16_t FreeSineTable();
int16_t FixSin(FixAngle a);
int16_t FixCos(FixAngle a);
FixAngle FixAtan2(int16_t y, int16_t x);
int Q15RotateVector(const int16_t direction[3], const int16_t matrix[9], int16_t out[3]);
void AnglesToQ15(int16_t out[3], FixAngle longitude, FixAngle latitude);
void AnglesToViewQ15(int16_t out[3], FixAngle longitude, FixAngle latitude, const int16_t matrix[9]);
void AnglesToVector(double out[3], double longitude, double latitude);
// Inline: the star and zone passes call it for every point they place.
inline int32_t ScaleToScreen(int16_t centre, int16_t value, int16_t multiplier, uint8_t shift) {
    return centre + ((static_cast<int32_t>(value) * multiplier) >> shift);
}
int32_t ScaleMagnitudeToScreen(int16_t centre, uint16_t magnitude, int16_t multiplier, uint8_t shift,
                               int32_t nonNegative);

// ---- Raster -----------------------------------------------------------------------------

struct RasterContextRecord {
    HWND Window;
    HDC DeviceContext;
    HDC MemoryDC;
    HDC PrinterDC;
    HBITMAP Bitmap;
    uint8_t* Bits;
    uint8_t* FirstRow;
    uint32_t Width;
    uint32_t Height;
    int16_t CentreX;
    int16_t CentreY;
    uint8_t ColourMap[256];
    BITMAPINFO* Header;
    HPALETTE Palette;
    uint8_t RowDirection;
};

extern RasterContextRecord RasterContext;
extern const uint16_t PaletteRgb565[256];
extern HPALETTE SkyPalette;
extern RGBQUAD* PaletteQuads;
extern BITMAPINFO* RasterHeader;
extern HBITMAP RasterSection;
extern void* SectionBits;
extern int32_t RasterWidth, RasterHeight;
extern RECT FrameRect;
extern HWND SavedWindow;
extern HDC SavedDC;
extern uint8_t BackgroundIndex;

int LoadPalette();
void FreePalette();
int16_t CreateSkyRaster(int32_t onlyIfChanged, int16_t width, int16_t height);
void SetupRasterContext(int32_t withMemoryDC);
void WrapHostPixels(const RasterDesc* desc);
void ChooseBackgroundIndex();
void ClearRaster();
void FillRasterIndex(uint8_t index);  // the whole raster in one palette colour
void FillRaster16(uint8_t* p, uint32_t width, int32_t rows, uint16_t colour, uint32_t rowLength);
int BlitSkyRaster(const RECT* rect);
// The same rectangle of the raster onto a device context, unscaled.
void CopyRasterToDC(HDC dc, const RECT& rect);
void FreeRaster();

// ---- Catalogues -------------------------------------------------------------------------

#pragma pack(push, 1)
struct ZoneSpan16 {
    uint16_t First, Count;
};
struct ZoneSpan32 {
    uint32_t First, Count;
};
struct StarRecord {
    uint32_t Description;
    uint32_t Sao;
    int16_t Yale;
    int16_t Direction[3];
    int16_t Motion[3];
    int16_t Parallax;
    uint8_t MagnitudeCode;
    int8_t Spectral;
    uint8_t Flags;
    uint8_t SizeAndMarks;
};
struct DeepSkyRecord {
    uint16_t Number;
    int16_t Direction[3];
    uint8_t MagnitudeCode;
    uint8_t Type;
    uint8_t Suffix;
    uint8_t Messier;
    uint16_t Ngc;
};
#pragma pack(pop)
static_assert(sizeof(StarRecord) == 28);
static_assert(sizeof(DeepSkyRecord) == 14);

constexpr int kZoneCount = 242;
int SkyZoneOf(double raDegrees, double decDegrees);

extern MemBlock ResidentDeepSkyIndex, OnDemandDeepSkyIndex, ResidentStarIndex, OnDemandStarIndex;
extern MemBlock ResidentStars, ResidentDeepSky;
extern MemBlock ZoneMap;
extern SmallBlock ConstellationInfo, BodyInfo;
extern MemBlock SpectralColours, DeepSkyRamp;

// The records of the zones whose ZoneMap byte is set, each copied before it is handed on;
// a visitor gives 0 to end its zone (the rest of the zone is fainter).
enum class ZoneCatalogue { Stars, DeepSky };
using ZoneVisitor = int (*)(const void* record, int zone, void* context);
int VisitResidentZones(ZoneCatalogue which, ZoneVisitor visit, void* context);
int VisitOnDemandZones(ZoneCatalogue which, ZoneVisitor visit, void* context);
void ResetMissingFileBeeps();

int LoadStarCatalogue();
int LoadResidentStars();
int LoadDeepSkyCatalogue();
int LoadResidentDeepSky();
uint32_t LoadWholeFile(const char* path, MemBlock* block, int32_t offset, int32_t limit);
uint16_t LoadInfoFile(const char* path, SmallBlock* block);
struct MinorBodyCatalogue {
    int32_t candidateCount;
    int32_t drawnCount;
    MemBlock sphereBlock, nameBlock, spareBlock, positionBlock, candidateBlock;
    uint32_t reloadRequest;
};
extern MinorBodyCatalogue AsteroidCatalogue, CometCatalogue;
extern MemBlock FigureIndex, BoundaryIndex, FigureData, BoundaryData;
extern MemBlock AsteroidDescBuffer, CometDescBuffer, CurrentUserObject;
// The orbital elements of an asteroid or comet centre: seven doubles, then the epoch.
#pragma pack(push, 1)
struct OrbitalElements {
    double values[7];
    int32_t epochDay;
    double epochFraction;
};
#pragma pack(pop)
extern OrbitalElements CentreElements;
int LoadConstellationFigures();
int LoadConstellationBoundaries();
int LoadMinorBodySphereFile(int16_t kind, MinorBodyCatalogue* catalogue);
int LoadMinorBodyIndexFile(int16_t kind, MinorBodyCatalogue* catalogue);
int LoadObjectElements(int16_t kind, int16_t number);
int ReadObjectDescription(int16_t kind, int16_t number);
// Record `index` (0-based) of the description file of kind 2, 3 or 4, byte order converted, into
// `out` (room for DescriptionRecordSize); 0 when the file cannot be opened or fully read.
int ReadDescriptionRecord(int16_t kind, int32_t index, void* out);
uint32_t DescriptionRecordSize(int16_t kind);  // 0 for another kind
int SetCatalogueRecordEmpty(MinorBodyCatalogue* catalogue);
int FreeCatalogueRecord(MinorBodyCatalogue* catalogue);
int CountAsteroids();
int CountComets();
void BuildStarColours();
void BuildDeepSkyColours();
uint8_t NearestPaletteIndex(const RGBQUAD palette[256], uint8_t red, uint8_t green, uint8_t blue);
void Hsv16ToRgb8(const uint16_t hsv[3], uint16_t rgb[3]);

// ---- Planet images ----------------------------------------------------------------------

#pragma pack(push, 1)
struct RingEntry {
    double Outer;  // planet radii
    double Inner;  // fraction of Outer
    double Scale;
    uint8_t Lit;
    uint8_t Unlit;
    HGLOBAL Image;  // the ring image, kept in the first entry
    uint32_t ImageFace;
};
#pragma pack(pop)

// The sphere rasterisers' circle and depth tables: two of radius + 2 entries each (the depth
// step after a row's last column reads one past the row's half-width), up to radius 3000.
constexpr size_t kSpanTableEntries = 3001;
constexpr size_t kSpanBufferBytes = 2 * kSpanTableEntries * sizeof(int16_t);

int LoadPlanetImages();
void FreePlanetImages();
int32_t RoundHalfAway(double v);
extern uint8_t TwilightMap[256];
// The texture of a body (index BodyNumber - 1) at a level, read when it is not held yet,
// locked until UnlockPlanetTexture; null when there is none. Levels are lowered when the
// available memory is short.
const uint8_t* LoadPlanetTexture(int bodyIndex, uint16_t level, uint8_t variant);
void UnlockPlanetTexture(int bodyIndex);
int ReadPlanetTextureFile(int bodyIndex, uint16_t level, uint8_t variant, void* buffer);
int LoadRingTexture(void* buffer, int litFace);
extern uint64_t (*AvailableMemory)();
uint16_t PlanetMaxLevel(int bodyIndex);
uint16_t PlanetLoadedLevel(int bodyIndex);
uint8_t PlanetRingCount(int bodyIndex);
uint16_t PlanetPlainColour(int bodyIndex);
uint8_t PlanetRingKind(int bodyIndex);
void SetPlanetLoadedLevel(int bodyIndex, uint16_t level);
// The body's ring list (RingEntry records, or f64 radii for line rings); null when there is none.
void* LockPlanetRingList(int bodyIndex);
void UnlockPlanetRingList(int bodyIndex);
// The span buffer, locked; null when there is none.
int16_t* SpanBufferData();
void ReleaseSpanBuffer();
// 256 sin(k pi/72) for k = 1 to 72, then 256 cos(k pi/72); null when there is none.
const int16_t* LockHalfCircleTable();
void UnlockHalfCircleTable();

// ---- Labels -----------------------------------------------------------------------------

#pragma pack(push, 1)
struct LabelRecord {
    uint16_t Next;
    uint8_t Group;
    uint8_t Class;
    int16_t X, Y;
    uint8_t Font;
    uint8_t Colour;
    uint16_t Rich;
    char Text[52];
};
#pragma pack(pop)
static_assert(sizeof(LabelRecord) == 64);

extern LabelRecord CurrentLabel;
// Told of every label placed (its block of grid cells) and of every leader line drawn (from the
// label's anchor to the given end); null in the library's own use.
struct LabelObserver {
    void (*placed)(const LabelRecord& label, int cellX, int cellY, int cellsWide, int cellsHigh);
    void (*leader)(const LabelRecord& label, int toX, int toY);
};
extern LabelObserver* LabelPlacements;
int LabelsInit(uint16_t width, uint16_t height);
int LabelsReset(uint16_t width, uint16_t height);
int LabelsFree();
int LabelsAdd();
// The labels waiting in group `group` (0 to 15) since the last reset.
int LabelsQueued(uint8_t group);
int AppendLabelControl(char* buffer, uint8_t control, uint8_t font, uint8_t colour, uint16_t* position);
int LabelsDrawAll(HDC dc, const RGBQUAD* colours, int16_t clearGrid, int16_t classFilter, int16_t groupFilter);
int LabelsDrawMono(HDC dc, uint8_t grey, int16_t clearGrid, int16_t classFilter, int16_t groupFilter);
int LabelsCreateFonts();
int LabelsDeleteFonts();
int FindFreePlace(int gridWidth, int gridHeight, int cellX, int cellY, int w, int h, const uint8_t* grid,
                  int* outX, int* outY);
HFONT LabelFont(uint8_t index);
void MeasureRichLabel(HDC dc, const LabelRecord& r, int* width, int* height, int* firstHeight);
int DrawLeaderLine(HDC dc, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void MarkOccupied(int gridWidth, int gridHeight, int cellX, int cellY, int w, int h, uint8_t* grid);

// ---- State and frame --------------------------------------------------------------------

void SetDefaultView();
void SetDefaultViewPart(SkyViewPart* view);
void SetDefaultFrameFlags(SkyFrameFlags* flags);
void SetDefaultOptions(SkyOptions* options);
void SetClockDate(SkyState* sky);
extern double CameraLTM[9];
extern int32_t ZoomFactor;
extern double PixelsPerRadian;
extern int32_t CentreRAFix, CentreDecFix;
extern uint32_t FrameBusy;

void RenderSkyFrame(HWND window, int16_t blit);
void BeginFrame();
int AdjustProjectionKind();
void ProjectionName(char* buffer);
void FreeSkyData();

}  // namespace sky

namespace sky {
// ---- Window and bitmap helpers ----------------------------------------------------------
int SetAppCursor(int16_t number, HMODULE module, const char* name);
BOOL PlaceWindow(HWND window, int32_t mode);
int AskYesNo(HWND window, const char* title, const char* text);
uint32_t BusyWaitTicks(uint32_t start, uint32_t milliseconds);
void RevealSpiral(HDC dest, HDC source, int16_t left, int16_t top, int16_t right, int16_t bottom);
int RevealStrips(HDC dest, HDC source, int16_t left, int16_t top, int16_t right, int16_t bottom);
uint16_t ReverseBytes16(uint16_t value);
uint32_t ReverseBytes32(uint32_t value);
uint32_t ReverseBytes32Direct(uint32_t value);
}  // namespace sky
