// Library start-up and disposal, the host's three procedures, the library's resources and
// the release of the drawing data.
#include <cstring>

#include "platform/win32/resources.h"
#include "sky/engine/engine.h"
#include "sky/engine/star_labels.h"
#include "sky/engine/ephemeris_startup.h"
#include "sky/engine/frame_bodies.h"
#include "sky/engine/ground.h"
#include "sky/engine/polar.h"
#include "sky/engine/selection.h"
#include "sky/engine/horizon_equatorial.h"
#include "sky/solar/ecliptic_overlays.h"
#include "sky/solar/orbit_curves.h"
#include "sky/solar/solar_system.h"

namespace sky {

// Brings the library up and takes it down around one set of process-wide globals. The host's
// callbacks are kept here and reached through small wrappers, so they should be set before
// InitVestra. Init checks the display and system, then builds palette, images, raster, labels,
// strings, catalogues and tables in an order where later steps use earlier ones. A failing step
// goes through Fail, which runs the same disposal as DisposeVestra and returns a code. Disposal
// clears VestraInitialised, so start-up can run again, but keeps the Sky record.
static VestraOpenDataFileProc OpenProc = nullptr;
static VestraFindDataFileProc FindProc = nullptr;
static VestraErrorProc ErrorProc = nullptr;

uint16_t VestraInitialised = 0;
// Holds the flags given to InitVestra; with bit 0 set, start-up creates no raster.
uint8_t RasterInitFlags = 0;
HMODULE ModuleHandle = nullptr;
int16_t ScreenWidth = 0, ScreenHeight = 0, DisplayDepth = 0;
static int16_t AspectX, AspectY, AspectXY, BitsPerPixel, Planes;
static uint32_t PaletteDevice = 0;
static uint16_t WindowsVersion = 0;
uint16_t PrintOptions = 0;
KeyedStringTable SkyStrings, DateStrings;
// Points into MonthResource at 4-byte steps rather than holding copies, so the entries last only
// until disposal frees that resource.
const char* MonthNames[12];
const uint8_t* GlyphGroups[10];
// Counts each disposal, including the one a failed start-up runs to clean up after itself.
uint32_t DisposalCount = 0;

static HWND InitWindow = nullptr;
static HDC InitDC = nullptr;
static RECT ViewRect, ViewRectCopy;
static ResourceBlock MonthResource, GlyphResource;
static const char* GreekNames[24];
static const char* GreekKeyLetters = nullptr;
static const char* AsteroidGroupNames[10];
static const char* LuminosityNames[9];

// Blocks of the body and object layers that start-up makes; their layers come later.
static MemBlock BodyScreenCoords, BodyTable, CometApparitions;
void* IntegrationRecord = nullptr;
static HGLOBAL SkyStateBlock = nullptr;  // kept for the life of the process

// Shared by CheckOnHDOpen and CheckOnHD: a path handed to a callback keeps its text only until the
// next call of either.
static char PathBuffer[256];

// Returns the host procedure's answer unchanged, or -1 when none is set. A null path is passed on
// as an empty string.
int CheckOnHDOpen(const char* path, int mode) {
    if (!OpenProc) return -1;
    std::strncpy(PathBuffer, path ? path : "", 255);
    // strncpy writes no terminator when the path has 255 characters or more, so the last byte is
    // set by hand.
    PathBuffer[255] = 0;
    return OpenProc(PathBuffer, mode);
}

int CheckOnHD(const char* path, char* buffer) {
    if (!FindProc) return -1;
    std::strncpy(PathBuffer, path ? path : "", 255);
    PathBuffer[255] = 0;
    return FindProc(PathBuffer, buffer);
}

// Without a host procedure the report is dropped, so Init also returns a code of its own after
// each report.
void ReportSkyError(int16_t code, uint32_t flag) {
    if (ErrorProc) ErrorProc(code, flag);
}

// Uses an information context, which answers queries without drawing. If it cannot be made the old
// values stay; on a first start that leaves DisplayDepth at 0, and Init then stops at its depth
// test.
static void GetDisplayCaps() {
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (!ic) return;
    AspectX = static_cast<int16_t>(GetDeviceCaps(ic, 40));
    AspectY = static_cast<int16_t>(GetDeviceCaps(ic, 42));
    AspectXY = static_cast<int16_t>(GetDeviceCaps(ic, 44));
    ScreenWidth = static_cast<int16_t>(GetDeviceCaps(ic, HORZRES));
    ScreenHeight = static_cast<int16_t>(GetDeviceCaps(ic, VERTRES));
    BitsPerPixel = static_cast<int16_t>(GetDeviceCaps(ic, BITSPIXEL));
    Planes = static_cast<int16_t>(GetDeviceCaps(ic, PLANES));
    // Depth is bits per pixel times planes: 8 bits on 1 plane gives 8, the least Init accepts.
    DisplayDepth = static_cast<int16_t>(BitsPerPixel * Planes);
    PaletteDevice = (GetDeviceCaps(ic, RASTERCAPS) & RC_PALETTE) ? 1 : 0;
    DeleteDC(ic);
}

// Any x86-64 processor is good enough: only the system version is taken.
static void GetSystemFacts() {
    DWORD version = GetVersion();
    // GetVersion has the major number in the low byte and the minor above it. Swapping them gives
    // a value that compares in version order: 6.2 becomes 6 * 256 + 2 = 1538.
    WindowsVersion = static_cast<uint16_t>((version & 0xFF) << 8 | (version >> 8 & 0xFF));
}

// Walks the entries before building the table. Each entry is a two-byte key, low byte first, then
// a zero-terminated string. Returns 0 when the resource is missing, malformed or cannot be made
// into a table.
static int LoadKeyedStrings(uint16_t name, KeyedStringTable* table) {
    ResourceBlock block{};
    if (!LoadResourceBlock(ModuleHandle, &block, name, 777, 1)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(block.Data);
    // A table must end with its end entry inside the resource; one without it is refused.
    bool ended = false;
    // The bound leaves room for the key and at least one string byte. A key at 0 with a
    // three-letter string has its zero at 5, so the next key is at 6.
    for (uint32_t i = 0; i + 2 < block.Size;) {
        uint16_t key = static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
        uint32_t end = i + 2;
        while (end < block.Size && bytes[end]) ++end;
        // A string that reaches the end of the resource without its zero stops the scan with ended
        // still false.
        if (end >= block.Size) break;
        // The end entry needs a terminated string too, because the test above comes first.
        if (key == 32767) {
            ended = true;
            break;
        }
        i = end + 1;
    }
    int built = ended && StrTableLoadMemory(block.Data, block.Size, table, 1);
    FreeResourceBlock(&block);
    return built;
}

static int LoadLibraryResources(HMODULE module) {
    // The size test covers 12 names of 4 bytes, so the pointers set below stay inside the block.
    if (!LoadResourceBlock(module, &MonthResource, 3051, 305, 1) || MonthResource.Size < 48) return 0;
    for (int i = 0; i < 12; ++i) MonthNames[i] = static_cast<const char*>(MonthResource.Data) + 4 * i;
    if (!LoadResourceBlock(module, &GlyphResource, 3061, 306, 1) || GlyphResource.Size < 67 * 12) return 0;
    // First glyph of each group, at 12 bytes a glyph: group 1 starts at glyph 19, which is byte
    // 228.
    static const int kFirst[10] = {0, 19, 25, 32, 33, 34, 45, 52, 56, 60};
    for (int i = 0; i < 10; ++i) GlyphGroups[i] = static_cast<const uint8_t*>(GlyphResource.Data) + 12 * kFirst[i];
    if (!LoadKeyedStrings(3070, &SkyStrings)) return 0;
    if (!LoadKeyedStrings(3071, &DateStrings)) return 0;
    OpenSelectionFiles();
    // The lookups need SkyStrings loaded; these take the consecutive keys 10001 to 10024.
    for (int i = 0; i < 24; ++i) GreekNames[i] = StrTableGet(&SkyStrings, static_cast<uint16_t>(10001 + i));
    GreekKeyLetters = StrTableGet(&SkyStrings, 10000);
    for (int i = 0; i < 10; ++i) AsteroidGroupNames[i] = StrTableGet(&SkyStrings, static_cast<uint16_t>(5010 + i));
    for (int i = 0; i < 9; ++i) LuminosityNames[i] = StrTableGet(&SkyStrings, static_cast<uint16_t>(5020 + i));
    return 1;
}


void FreeSkyData() {
    FreePlanetImages();
    FreeOrbitTracks();
    FreeEclipticOverlays();
    FreeSpecialObjectList();
    FreeBodyTrails();
    FreeBodyBrushes();
    FreeRaster();
    FreeNameTables();
}

// Runs the whole disposal however far start-up got, so each release in Dispose must cope with data
// that was not made yet.
static uint16_t Fail(uint16_t code) {
    DisposeVestra();
    return code;
}

// Returns 0 on success. A call while the library is already started returns 1 and changes nothing.
static uint16_t Init(HWND window, HDC dc, const RECT* rect, uint8_t flags) {
    if (VestraInitialised) return 1;
    // GetModuleHandle adds no reference to the module, so there is no matching release in Dispose.
    if (!ModuleHandle) ModuleHandle = GetModuleHandle("VESTRA32");
    RasterInitFlags = flags;
    InitWindow = SavedWindow = window;
    InitDC = SavedDC = dc;
    ViewRect = ViewRectCopy = rect ? *rect : RECT{};
    FrameRect = ViewRect;
    SkippedStartupSteps = 0;
    GetDisplayCaps();
    GetSystemFacts();
    // 778 is 3 * 256 + 10, so version 3.10 is the lowest that passes.
    if (WindowsVersion < 778) {
        ReportSkyError(3014, 1);
        return Fail(7);
    }
    if (DisplayDepth < 8) {
        ReportSkyError(1008, 1);
        return Fail(6);
    }
    if (!LoadPalette()) {
        ReportSkyError(1004, 1);
        return Fail(3);
    }
    if (!LoadPlanetImages()) return Fail(1);
    // The record outlives disposal; a second start-up reuses it.
    if (!Sky) {
        SkyStateBlock = SkyGlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(SkyState));
        if (!SkyStateBlock) return Fail(2);
        Sky = static_cast<SkyState*>(GlobalLock(SkyStateBlock));
    } else {
        // Clearing in place keeps the address, so a pointer from GetSkyDataPtr stays good across a
        // restart.
        std::memset(Sky, 0, sizeof(SkyState));
    }
    RasterContext = {};
    if (!(flags & 1)) {
        CreateSkyRaster(0, static_cast<int16_t>(ViewRect.right - ViewRect.left),
                        static_cast<int16_t>(ViewRect.bottom - ViewRect.top));
        SetupRasterContext(0);
    }
    if (!LabelsInit(800, 800)) return Fail(2);
    if (!LabelsCreateFonts()) return Fail(4);
    ResetSelection();
    RasterOrigin = {ViewRect.left, ViewRect.top};
    if (!LoadLibraryResources(ModuleHandle)) return Fail(3);
    if (!AllocBlock(&ResidentDeepSkyIndex, 1, 968, 1) || !AllocBlock(&OnDemandDeepSkyIndex, 1, 968, 1) ||
        !AllocBlock(&ResidentStarIndex, 1, 968, 1) || !AllocBlock(&OnDemandStarIndex, 1, 1936, 1))
        return Fail(2);
    if (!AllocBlock(&ZoneMap, 2, 242, 0)) return Fail(2);
    if (!LoadStarCatalogue()) return Fail(4);
    if (!LoadDeepSkyCatalogue()) return Fail(4);
    FreeSineTable();
    // Success is 0 here, the reverse of the neighbouring calls.
    if (InitSineTable() != 0) return Fail(4);
    if (!AllocBlock(&BodyScreenCoords, 1, 924, 1)) return Fail(2);
    // Steps run in index order. One without a function is counted and passed over; a failure ends
    // start-up only where resultTested is set.
    for (int step = kLoadCoefficients; step <= kAllocMarSatCoefficients; ++step) {
        const StartupStep& s = EphemerisSteps[step];
        if (!s.run) {
            ++SkippedStartupSteps;
            continue;
        }
        if (!s.run() && s.resultTested) return Fail(1);
    }
    // The file name comes from SkyStrings, so the library resources must be loaded by now.
    uint16_t infoSize = LoadInfoFile(StrTableGet(&SkyStrings, 2401), &ConstellationInfo);
    if (!infoSize) return Fail(1);
    // Only whole 72-byte records are swapped: a size of 150 gives 150 / 72 * 72 = 144.
    SwapRecords(kConstellationInfoTemplate, infoSize / 72 * 72, ConstellationInfo.Data);
    infoSize = LoadInfoFile(StrTableGet(&SkyStrings, 2500), &BodyInfo);
    if (!infoSize) return Fail(1);
    SwapRecords(kBodyInfoTemplate, infoSize / 64 * 64, BodyInfo.Data);
    // The results of these steps are not looked at, so they cannot stop start-up.
    for (int step = kLoadPolynomialsInner; step <= kLoadPolynomialsOuter; ++step) {
        if (EphemerisSteps[step].run) EphemerisSteps[step].run();
        else ++SkippedStartupSteps;
    }
    if (!AllocBlock(&AsteroidDescBuffer, 2, 164, 1) || !AllocBlock(&CometDescBuffer, 2, 222, 1)) return Fail(2);
    if (InitIntegrationStep) {
        IntegrationRecord = InitIntegrationStep();
        if (!IntegrationRecord) return Fail(2);
        if (InitDefaultIntegrationDataStep) InitDefaultIntegrationDataStep(IntegrationRecord);
    } else {
        ++SkippedStartupSteps;
    }
    if (!AllocOrbitTracks()) return Fail(2);
    SetCatalogueRecordEmpty(&AsteroidCatalogue);
    SetCatalogueRecordEmpty(&CometCatalogue);
    CometApparitions = {};
    if (!AllocBlock(&BodyTable, 2, 66 * sizeof(ServerResult), 1)) return Fail(2);
    if (!AllocBlock(&FigureIndex, 2, 352, 1) || !AllocBlock(&BoundaryIndex, 2, 352, 1)) return Fail(2);
    // Emptied; a second start-up lets go of the data a layer loaded before.
    FreeBlock(&FigureData);
    FreeBlock(&BoundaryData);
    if (!AllocSpecialObjectList()) return Fail(2);
    SetDefaultOptions(&Sky->Options);
    SetDefaultView();
    if (!AllocBlock(&SpectralColours, 2, 504, 1)) return Fail(2);
    BuildStarColours();
    if (!AllocBlock(&DeepSkyRamp, 2, 125, 1)) return Fail(2);
    BuildDeepSkyColours();
    // Sets the two low bits and keeps the rest: 4 becomes 7.
    PrintOptions |= 3;
    CountAsteroids();
    CountComets();
    Layers.DrawBodies = DrawBodies;
    Layers.DrawMinorBodies = DrawMinorBodies;
    // Set last, so a start-up that failed on the way can be tried again.
    VestraInitialised = 1;
    return 0;
}

static void Dispose() {
    DeleteHorizonRegion();
    ResetPolarMask();
    ForgetGroundRegionFailure();
    ForgetPolarMaskFailure();
    ResetSelection();
    FreeSkyData();
    PlanetShuts();
    if (IntegrationRecord && IntegrationShutsStep) IntegrationShutsStep(IntegrationRecord);
    // Cleared so that a second disposal does not shut the same record twice.
    IntegrationRecord = nullptr;
    LabelsFree();
    LabelsDeleteFonts();
    FreeBlock(&SpectralColours);
    FreeBlock(&DeepSkyRamp);
    FreeCatalogueRecord(&AsteroidCatalogue);
    FreeCatalogueRecord(&CometCatalogue);
    FreeMinorBodyLayers();
    if (CurrentUserObject.Handle) FreeBlock(&CurrentUserObject);
    StrTableFree(&DateStrings);
    StrTableFree(&SkyStrings);
    FreeResourceBlock(&GlyphResource);
    FreeResourceBlock(&MonthResource);
    // These pointed into the two resources freed just above.
    for (auto& name : MonthNames) name = nullptr;
    for (auto& group : GlyphGroups) group = nullptr;
    VestraInitialised = 0;
    ++DisposalCount;
}

}  // namespace sky

extern "C" {

VESTRA32_API void SetCheckOnHDOpenDrawProc(VestraOpenDataFileProc proc) { sky::OpenProc = proc; }
VESTRA32_API void SetCheckOnHDDrawProc(VestraFindDataFileProc proc) { sky::FindProc = proc; }
VESTRA32_API void SetErrorHandlerDrawProc(VestraErrorProc proc) { sky::ErrorProc = proc; }

VESTRA32_API uint16_t InitVestra(win32::HWND window, win32::HDC dc, const win32::RECT* view, uint8_t flags) {
    return sky::Init(window, dc, view, flags);
}

VESTRA32_API void DisposeVestra(void) { sky::Dispose(); }

VESTRA32_API SkyState* GetSkyDataPtr(void) { return sky::Sky; }

}  // extern "C"
