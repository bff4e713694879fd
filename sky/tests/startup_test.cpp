// Start-up and disposal of the sky library, its frames into its own raster and into the
// host's pixels, and its failures.
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/resources.h"
#include "sky/tests/sky_fixture.h"
#include "testing/temp_folder.h"

namespace {

using namespace sky_test;
using sky_host::TheHost;

constexpr double kDegree = M_PI / 180.0;

TEST_F(SkyLibrary, WithEveryStartUpStepOfTheAstronomicalLibrary) {
    std::string missing;
    for (auto& step : sky::EphemerisSteps)
        if (!step.run) missing += std::string(" ") + step.name;
    if (!sky::InitIntegrationStep) missing += " InitIntegration";
    if (!HaveFile("PLANDATA/BINCOEF.DAT")) missing += " (and the file PLANDATA\\BINCOEF.DAT)";
    if (!missing.empty()) GTEST_SKIP() << "not in this build of EPHEM32:" << missing;
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(sky::SkippedStartupSteps, 0);
}

TEST_F(SkyLibrary, MissingIntegrationParameters) {
    TheHost().refused = {"PLANDATA/INTPARAM.DAT"};
    EXPECT_EQ(Start(), 2);
}

// The start-up defaults of the view part, the frame flags and the options, as the record's
// table gives them.
TEST_F(SkyLibrary, StartUpDefaultsOfTheViewAndTheOptions) {
    ASSERT_EQ(Start(), 0);
    const SkyState& sky = *GetSkyDataPtr();
    const SkyViewPart& v = sky.View;
    auto D = [](auto x) { return static_cast<double>(x); };
    struct Field {
        const char* name;
        double got, def;
    } fields[] = {
        {"ReferenceFrame", D(v.ReferenceFrame), 0},          {"TrackingStep", D(v.TrackingStep), 1.0 / 24},
        {"ShowHorizonLine", D(v.ShowHorizonLine), 1},        {"ShowEclipticGrid", D(v.ShowEclipticGrid), 0},
        {"ShowZenith", D(v.ShowZenith), 1},                  {"StarSubset", D(v.StarSubset), 0},
        {"StarMagCodeMin", D(v.StarMagCodeMin), 0},          {"StarSpectralMax", D(v.StarSpectralMax), 72},
        {"StarSpectralMin", D(v.StarSpectralMin), 2},        {"StarLuminosityMax", D(v.StarLuminosityMax), 9},
        {"StarLuminosityMin", D(v.StarLuminosityMin), 1},    {"StarColourFade", D(v.StarColourFade), 1},
        {"StarFaintLimitByZoom", D(v.StarFaintLimitByZoom), 1}, {"ShowDeepSky", D(v.ShowDeepSky), 1},
        {"DeepSkyMagCodeMax", D(v.DeepSkyMagCodeMax), 62},   {"DeepSkySymbols", D(v.DeepSkySymbols), 1},
        {"BodyDetailAll", D(v.BodyDetailAll), 1},            {"AsteroidNearAlwaysShown", D(v.AsteroidNearAlwaysShown), 1},
        {"SkyGridDensity", D(v.SkyGridDensity), 2},          {"SkyGridLabels", D(v.SkyGridLabels), 1},
        {"ShowConstellations", D(v.ShowConstellations), 0},  {"ShowConstellationFigures", D(v.ShowConstellationFigures), 1},
        {"ConstellationNameStyle", D(v.ConstellationNameStyle), 2}, {"ShowSatellites", D(v.ShowSatellites), 1},
        {"AutomaticMode", D(v.AutomaticMode), 1},            {"KeepCometTracks", D(v.KeepCometTracks), 1},
        {"TrackingMultiplier", D(sky.Flags.TrackingMultiplier), 1}, {"TextureLevelCap", D(sky.Options.TextureLevelCap), 3},
        {"OrbitPoints", D(sky.Options.OrbitPoints), 50},     {"IdentifyOption3", D(sky.Options.IdentifyOption3), 0},
        {"IdentifyOption4", D(sky.Options.IdentifyOption4), 1},
        {"ProperMotionCorrection", D(sky.Options.ProperMotionCorrection), 1},
    };
    for (const Field& f : fields) EXPECT_EQ(f.got, f.def) << f.name;
    const uint16_t classes[20] = {0, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(+v.DeepSkyClassShown[i], classes[i]) << "deep-sky type " << i + 1;
    for (int i = 0; i < 46; ++i) {
        EXPECT_EQ(+v.BodyImageLevel[i], 3) << i;
        EXPECT_EQ(+v.BodySizeFactor[i], 1) << i;
    }
    for (int i = 0; i < 11; ++i) EXPECT_EQ(+v.AsteroidGroupShown[i], 1) << i;
    EXPECT_EQ(+v.CometKindShown[0], 1);
    EXPECT_EQ(+v.CometKindShown[1], 0);
    EXPECT_EQ(+v.CometKindShown[2], 0);
    for (int i = 0; i < 88; ++i) EXPECT_EQ(+v.ConstellationShown[i], 1) << i;
}

TEST_F(SkyLibrary, HostSequenceIntoTheLibrarysOwnRaster) {
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Start(), 1);  // already initialised
    SkyState* sky = GetSkyDataPtr();
    ASSERT_NE(sky, nullptr);
    // The default view: the Earth at 51.5 degrees north, 10 minutes east, looking at
    // azimuth 0 and altitude 19 degrees, in the horizon projection.
    EXPECT_EQ(+(sky->View.Projection), 1);
    EXPECT_NEAR(+(sky->Server.Latitude), 51.5 * kDegree, 1e-15);
    EXPECT_NEAR(+(sky->Server.Longitude), kDegree / 6, 1e-15);
    EXPECT_NEAR(+(sky->CentreAltitude), 19 * kDegree, 1e-15);
    EXPECT_EQ(+(sky->Server.CentreObject), 3);
    EXPECT_EQ(+(sky->ZoomRadius), 640);
    EXPECT_EQ(+(sky->View.StarMagCodeMax), 82);
    EXPECT_EQ(+(sky->LockedObjectNumber), 0xFFFF);
    // The observer lies on the Earth's surface: about 6371 km from its centre, in au.
    double r = std::sqrt(sky->Server.ObserverVector[0] * sky->Server.ObserverVector[0] +
                         sky->Server.ObserverVector[1] * sky->Server.ObserverVector[1] +
                         sky->Server.ObserverVector[2] * sky->Server.ObserverVector[2]);
    EXPECT_NEAR(r * 149597870.7, 6365.0, 15.0);
    // The instant is the PC clock's: within a day of now (Julian date of the Unix epoch 2440587.5).
    double now = 2440587.5 + static_cast<double>(std::time(nullptr)) / 86400.0;
    EXPECT_NEAR(+(sky->Server.JDDay) + +(sky->Server.JDFraction), now, 1.0);
    EXPECT_EQ(VestraGetUpdateStatus(), 1);

    // A 301 x 203 view gives a 304 x 204 section.
    EXPECT_EQ(sky::RasterWidth, 304);
    EXPECT_EQ(sky::RasterHeight, 204);
    EXPECT_EQ(sky::RasterContext.CentreX, 152);
    EXPECT_EQ(sky::RasterContext.CentreY, 102);
    EXPECT_EQ(VestraGetDDBitmap(), nullptr);  // before the first frame

    win32::RECT frame{0, 0, 301, 203};
    // The cleared sky: no layer draws, whatever the clock puts in the view.
    VestraSetShowStars(0);
    VestraSetShowDeepSky(0);
    const uint16_t noBodies[11] = {};
    VestraSetShowPlanets(noBodies);
    Vestra(nullptr, dc_, &frame);
    EXPECT_EQ(VestraGetUpdateStatus(), 0);
    ASSERT_NE(VestraGetDDBitmap(), nullptr);
    const uint8_t* pixels = sky::RasterContext.Bits;
    ASSERT_NE(pixels, nullptr);
    for (int i = 0; i < 304 * 204; ++i) ASSERT_EQ(pixels[i], 255) << i;  // cleared to black
    uint32_t data[6];
    VestraGetRasterData(data);
    EXPECT_EQ(data[0], 304u);
    EXPECT_EQ(data[3], 8u);
    EXPECT_EQ(sky::RasterHeader->bmiHeader.biCompression, win32::BI_RGB);
    EXPECT_EQ(std::memcmp(sky::RasterHeader->bmiColors, sky::PaletteQuads, 1024), 0);

    // The same rectangle does not re-create the raster; another one does.
    win32::HBITMAP section = sky::RasterSection;
    Vestra(nullptr, dc_, &frame);
    EXPECT_EQ(sky::RasterSection, section);
    win32::RECT wider{0, 0, 305, 203};
    Vestra(nullptr, dc_, &wider);
    EXPECT_EQ(sky::RasterWidth, 308);

    win32::RECT outside{400, 400, 420, 420}, inside{10, 10, 20, 20};
    EXPECT_EQ(VestraUpdate(nullptr, dc_, &outside), 0);
    EXPECT_EQ(VestraUpdate(nullptr, dc_, &inside), 1);

    DisposeVestra();
    EXPECT_EQ(VestraGetDDBitmap(), nullptr);
    EXPECT_EQ(sky::SkyPalette, nullptr);
    // Start-up again works, and a frame after it too.
    sky_host::Install();
    ASSERT_EQ(Start(), 0);
    Vestra(nullptr, dc_, &frame);
    EXPECT_NE(VestraGetDDBitmap(), nullptr);
}

TEST_F(SkyLibrary, FramesIntoHostPixelsAtEightAndSixteenBits) {
    for (int depth : {16, 8})
    for (int w : {64, 63}) {  // an odd width is cleared to its last pixel too
        SCOPED_TRACE(testing::Message() << depth << " bits, width " << w);
        win32::SetScreenMode(640, 480, depth);
        sky_host::Install();
        ASSERT_EQ(Start(1), 0);
        EXPECT_EQ(sky::RasterSection, nullptr);
        EXPECT_EQ(VestraGetDDBitmap(), nullptr);
        const int h = 48, bytes = depth / 8;
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * bytes, 0x5A);
        // 16 bits: rows bottom-up with the pointer at the top row; 8 bits: the lowest address.
        RasterDesc desc{w, h, depth == 16 ? -w * bytes : w * bytes, depth, 0,
                        depth == 16 ? pixels.data() + static_cast<size_t>(h - 1) * w * bytes : pixels.data(), dc_};
        win32::RECT frame{0, 0, w, h};
        VestraSetShowStars(0);
        VestraCreateRaster(nullptr, dc_, &frame, &desc);
        EXPECT_EQ(sky::RasterContext.Bits, pixels.data());
        for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], depth == 16 ? 0x00 : 0xFF) << i;
        EXPECT_EQ(VestraGetUpdateStatus(), 0);
        EXPECT_EQ(VestraGetDDBitmap(), nullptr);
        EXPECT_EQ(sky::RasterHeader->bmiHeader.biBitCount, depth);
        DisposeVestra();
    }
}

TEST_F(SkyLibrary, TheFrameStart) {
    ASSERT_EQ(Start(), 0);
    SkyState* sky = GetSkyDataPtr();
    win32::RECT frame{0, 0, 301, 203};
    struct Row {
        int32_t zoom, expectedZoom;
        int16_t scale;
        uint16_t shift;
    };
    // ScreenWidth 640: the zoom radius stays within 640 / 5 and 640 * 9999.
    for (Row row : {Row{10, 128, 128, 15}, Row{640 * 10000, 6399360, 24997, 7}, Row{40000, 40000, 20000, 14}}) {
        sky->ZoomRadius = row.zoom;
        Vestra(nullptr, dc_, &frame);
        EXPECT_EQ(+(sky->ZoomRadius), row.expectedZoom);
        EXPECT_EQ(+(sky->ScreenScale), row.scale);
        EXPECT_EQ(+(sky->ScreenScaleShift), row.shift);
    }
    // Mercator beyond one radian of declination turns polar within the frame.
    sky->View.Projection = 3;
    sky->CentreDec = 1.0000001;
    Vestra(nullptr, dc_, &frame);
    EXPECT_EQ(+(sky->View.Projection), 4);
    sky->CentreDec = 1.0;
    Vestra(nullptr, dc_, &frame);
    EXPECT_EQ(+(sky->View.Projection), 3);
    // One radian exactly is still Mercator's, at either pole.
    for (double edge : {1.0, -1.0}) {
        sky->CentreDec = edge;
        Vestra(nullptr, dc_, &frame);
        EXPECT_EQ(+(sky->View.Projection), 3) << edge;
    }
    // An observer at no body is lifted to 1e-5; one on the Earth keeps height 0.
    sky->Server.CentreObject = 0;
    sky->Server.Height = 0;
    Vestra(nullptr, dc_, &frame);
    EXPECT_EQ(+(sky->Server.Height), 1e-5);
    sky->Server.CentreObject = 3;
    sky->Server.Height = 0;
    Vestra(nullptr, dc_, &frame);
    EXPECT_EQ(+(sky->Server.Height), 0);
    // A lock on the observer's own body is released.
    sky->LockedObjectType = 0;
    sky->LockedObjectNumber = 2;
    sky->LockState = 1;
    Vestra(nullptr, dc_, &frame);
    EXPECT_EQ(+(sky->LockedObjectNumber), 0xFFFF);
    EXPECT_EQ(+(sky->LockState), 0);
    // Time tracking asks for the next frame at once.
    sky->View.TimeTracking = 1;
    Vestra(nullptr, dc_, &frame);
    EXPECT_EQ(VestraGetUpdateStatus(), 1);
    // Grid steps by density.
    sky->View.SkyGridDensity = 3;
    Vestra(nullptr, dc_, &frame);
    EXPECT_EQ(+(sky->View.SkyGridStepA), 10);
    EXPECT_EQ(+(sky->View.SkyGridStepB), 15);
    char name[64] = "";
    sky->View.Projection = 4;
    sky->CentreDec = -1.2;
    sky::ProjectionName(name);
    EXPECT_STREQ(name, "Polar Projection (Southern hemisphere)");
}

TEST_F(SkyLibrary, EachStartUpFailureGivesItsCode) {
    struct Row {
        const char* what;
        std::function<void()> arrange;
        uint16_t code;
        int16_t reported;  // 0: nothing reported by the sky library itself
    };
    const Row rows[] = {
        {"star catalogue missing", [] { TheHost().refused = {"CATALOGS/ST_RAM.DAT"}; }, 4, 0},
        {"on-demand stars missing", [] { TheHost().refused = {"CATALOGS/ST_SPH.DAT"}; }, 4, 0},
        {"deep-sky catalogue missing", [] { TheHost().refused = {"CATALOGS/NS_RAM.DAT"}; }, 4, 0},
        {"EPHEM32 data file missing", [] { TheHost().refused = {"PLANDATA/PHYSDATA.DAT"}; }, 1, 0},
        {"Galilean satellite series missing", [] { TheHost().refused = {"PLANDATA/GALSBIN.DAT"}; }, 1, 0},
        {"Martian satellite series missing", [] { TheHost().refused = {"PLANDATA/MARSBIN.DAT"}; }, 1, 0},
        {"body information missing", [] { TheHost().refused = {"CATALOGS/PL_INFO.DAT"}; }, 1, 0},
        {"constellation information missing", [] { TheHost().refused = {"CATALOGS/CS_INFO.DAT"}; }, 1, 0},
        {"planet image index missing", [] { TheHost().refused = {"PLANETBM/PLIBM"}; }, 1, 0},
        {"twilight map missing", [] { TheHost().refused = {"PLANETBM/RGB_2"}; }, 1, 0},
        {"display below 8 bits", [] { win32::SetReportedScreenDepth(4); }, 6, 1008},
        {"no open procedure", [] { SetCheckOnHDOpenDrawProc(nullptr); }, 1, 0},
        {"label fonts cannot be made", [] { win32::SetFontFilesMissingForTest(true); }, 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TheHost().refused.clear();
        TheHost().errors.clear();
        win32::SetReportedScreenDepth(0);
        sky_host::Install();
        row.arrange();
        EXPECT_EQ(Start(), row.code);
        win32::SetFontFilesMissingForTest(false);
        EXPECT_EQ(sky::VestraInitialised, 0);
        bool heard = false;
        for (auto& [message, flag] : TheHost().errors)
            if (message == row.reported && flag == 1) heard = true;
        if (row.reported) {
            EXPECT_TRUE(heard);
        }
        EXPECT_EQ(sky::SkyPalette, nullptr);  // what was built is freed
    }
    win32::SetReportedScreenDepth(0);
    TheHost().refused.clear();
    sky_host::Install();
    EXPECT_EQ(Start(), 0);
}

TEST_F(SkyLibrary, OutOfMemoryAtEachAllocation) {
    ASSERT_EQ(Start(), 0);
    DisposeVestra();
    const uint32_t settled = sky::BytesInUse;
    int failures = 0, n = 0;
    for (;; ++n) {
        sky_host::Install();
        sky::AllocationsUntilFailure = n;
        uint16_t code = Start();
        bool reached = sky::AllocationsUntilFailure < 0;  // the n-th allocation happened
        sky::AllocationsUntilFailure = -1;
        DisposeVestra();
        if (!reached) break;
        // A few allocations may fail without failing the start-up (the raster's, whose
        // failure is reported and drawn around); every other gives a failure code.
        if (code != 0) {
            ++failures;
            EXPECT_TRUE(code == 1 || code == 2 || code == 3 || code == 4) << "allocation " << n << " gave " << code;
        }
        EXPECT_EQ(sky::VestraInitialised, 0);
        EXPECT_LE(sky::BytesInUse, settled) << "allocation " << n;
    }
    EXPECT_GT(n, 30);
    EXPECT_GT(failures, 25);
    EXPECT_GT(failures, 30);
    DisposeVestra();
    sky_host::Install();
    EXPECT_EQ(Start(), 0);
}

TEST_F(SkyLibrary, TheHostMayDisposeInsideItsErrorProcedure) {
    depth_ = 16;
    win32::SetScreenMode(640, 480, 16);
    ASSERT_EQ(Start(1), 0);
    TheHost().disposeOnError = true;
    std::vector<uint16_t> pixels(32 * 32, 0x1234);
    RasterDesc desc{32, 32, -64, 16, 0, pixels.data() + 31 * 32, dc_};
    win32::RECT frame{0, 0, 32, 32};
    sky::AllocationsUntilFailure = 0;  // the raster header of this frame
    VestraCreateRaster(nullptr, dc_, &frame, &desc);
    sky::AllocationsUntilFailure = -1;
    ASSERT_FALSE(TheHost().errors.empty());
    EXPECT_EQ(TheHost().errors.back().first, 1005);
    EXPECT_EQ(sky::VestraInitialised, 0);
    EXPECT_EQ(pixels[0], 0x1234);  // nothing drawn after the disposal
    TheHost().disposeOnError = false;
    VestraCreateRaster(nullptr, dc_, &frame, &desc);  // a frame of a disposed library does nothing
    sky_host::Install();
    EXPECT_EQ(Start(1), 0);
}

TEST_F(SkyLibrary, DamagedCataloguesAreRefused) {
    testing_support::TempFolder folder;
    std::ifstream in(std::string(KV3_APP_DIR) + "/CATALOGS/ST_RAM.DAT", std::ios::binary);
    std::string good((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(good.size(), 968u);
    struct Row {
        const char* what;
        std::string bytes;
    };
    std::string overlong = good;
    overlong[4 * 241 + 2] = '\x7F';  // the last zone's count reaches beyond the file
    std::string truncated = good.substr(0, good.size() - 3);
    const Row rows[] = {{"zone index beyond the file", overlong},
                        {"file cut inside a record", truncated},
                        {"file shorter than its index", good.substr(0, 500)},
                        {"index without records", good.substr(0, 968)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        folder.Write("CATALOGS/ST_RAM.DAT", row.bytes);
        TheHost().folders = {folder.path(), KV3_APP_DIR};
        sky_host::Install();
        EXPECT_EQ(Start(), 4);
    }
}

TEST_F(SkyLibrary, AStringTableWithoutItsEndMarkerIsRefused) {
    using namespace win32;
    HMODULE library = GetModuleHandle("VESTRA32");
    auto bytes = [library](uint16_t type, uint16_t name) {
        HRSRC found = FindResource(library, MAKEINTRESOURCE(name), MAKEINTRESOURCE(type));
        return std::string(static_cast<const char*>(LockResource(LoadResource(library, found))),
                           SizeofResource(library, found));
    };
    static std::string palette = bytes(300, 100), months = bytes(305, 3051), glyphs = bytes(306, 3061),
                       dates = bytes(777, 3071), strings = bytes(777, 3070);
    // The sky strings without their last entry, 32767.
    static std::string cut = strings.substr(0, strings.rfind(std::string("\xFF\x7F", 2) + "END OF STRING BUFFER"));
    static const ResourceEntry entries[] = {
        {300, 100, palette.data(), static_cast<uint32_t>(palette.size())},
        {305, 3051, months.data(), static_cast<uint32_t>(months.size())},
        {306, 3061, glyphs.data(), static_cast<uint32_t>(glyphs.size())},
        {777, 3070, cut.data(), static_cast<uint32_t>(cut.size())},
        {777, 3071, dates.data(), static_cast<uint32_t>(dates.size())},
    };
    static const ResourceTable table = {"SKYDAMAGED", false, entries, 5};
    RegisterResourceTable(&table);
    sky::ModuleHandle = GetModuleHandle("SKYDAMAGED");
    ASSERT_NE(sky::ModuleHandle, nullptr);
    EXPECT_EQ(Start(), 3);
    EXPECT_TRUE(TheHost().errors.empty());  // only the palette is reported
    // Without its palette the library reports 1004 and gives 3 as well.
    static const ResourceTable noPalette = {"SKYNOPALETTE", false, entries + 1, 4};
    RegisterResourceTable(&noPalette);
    sky::ModuleHandle = GetModuleHandle("SKYNOPALETTE");
    sky_host::Install();
    EXPECT_EQ(Start(), 3);
    ASSERT_EQ(TheHost().errors.size(), 1u);
    EXPECT_EQ(TheHost().errors[0].first, 1004);
    EXPECT_EQ(TheHost().errors[0].second, 1u);
    sky::ModuleHandle = library;
    sky_host::Install();
    EXPECT_EQ(Start(), 0);
}

TEST_F(SkyLibrary, ColourTablesOfStarsAndDeepSky) {
    ASSERT_EQ(Start(), 0);
    const auto* stars = static_cast<const uint8_t*>(sky::SpectralColours.Data);
    const auto* ramp = static_cast<const uint8_t*>(sky::DeepSkyRamp.Data);
    // Saturation 0 and fade 1: every row grey, the value falling by 1 - 8191/65536 per level:
    // 65535 * 0.875 = 57343 (223 of 255, nearest grey 225, index 246), then 50175 (195, index 247).
    for (int row = 0; row < 72; ++row) {
        EXPECT_EQ(stars[row * 7], 246) << row;
        EXPECT_EQ(stars[row * 7 + 1], 247) << row;
    }
    // Nearest palette colours by hand: (136, 0, 0) is red 135 (index 220); (102, 0, 153) is the
    // cube's (120, 0, 165) (index 140); (102, 255, 255) the cube's (120, 255, 255) (index 108).
    for (int code = 0; code < 25; ++code) {
        EXPECT_EQ(ramp[3 * 25 + code], 220) << code;
        EXPECT_EQ(ramp[4 * 25 + code], 140) << code;
    }
    EXPECT_EQ(ramp[25 + 0], 108);
}

TEST_F(SkyLibrary, ResourcesOfTheLibrary) {
    ASSERT_EQ(Start(), 0);
    EXPECT_STREQ(sky::MonthNames[0], "Jan");
    EXPECT_STREQ(sky::MonthNames[11], "Dec");
    // The palette by its rule: white, the cube, the ramps and black.
    struct Row {
        int index;
        uint8_t r, g, b;
    };
    for (Row row : {Row{0, 255, 255, 255}, Row{1, 255, 255, 210}, Row{44, 210, 210, 165}, Row{214, 0, 0, 75},
                    Row{215, 240, 0, 0}, Row{234, 0, 45, 0}, Row{240, 0, 0, 135}, Row{250, 135, 135, 135},
                    Row{255, 0, 0, 0}}) {
        EXPECT_EQ(sky::PaletteQuads[row.index].rgbRed, row.r) << row.index;
        EXPECT_EQ(sky::PaletteQuads[row.index].rgbGreen, row.g) << row.index;
        EXPECT_EQ(sky::PaletteQuads[row.index].rgbBlue, row.b) << row.index;
        uint16_t rgb565 = static_cast<uint16_t>((row.r >> 3) << 11 | (row.g >> 2) << 5 | (row.b >> 3));
        EXPECT_EQ(sky::PaletteRgb565[row.index], rgb565) << row.index;
    }
    // Every glyph fits its 8 x 8 cell, keeps its hot spot inside and has a pixel.
    const uint8_t* glyphs = sky::GlyphGroups[0];
    for (int g = 0; g < 67; ++g) {
        const uint8_t* glyph = glyphs + 12 * g;
        EXPECT_LE(glyph[2], 7) << g;
        EXPECT_LE(glyph[3], 7) << g;
        EXPECT_LE(glyph[0], glyph[2]) << g;
        EXPECT_LE(glyph[1], glyph[3]) << g;
        int set = 0;
        for (int row = 0; row < 8; ++row) set += glyph[4 + row] != 0;
        EXPECT_GT(set, 0) << g;
    }
    EXPECT_EQ(sky::GlyphGroups[9], glyphs + 12 * 60);
}

}  // namespace
