// The interior walk-through over a small station built in the test, with scenes, VR scripts,
// sounds, pictures (ImageMagick), movies and videos (FFmpeg) of its own; the mission room; and
// the two screens that host them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/quicktime.h"
#include "framework/registry.h"
#include "framework/wave_sound.h"
#include "platform/renderware/rwl20.h"
#include "platform/winmm/wave_out.h"
#include "station/catalogue.h"
#include "station/interior_screen.h"
#include "station/interior_view.h"
#include "station/mission_room_screen.h"
#include "station/mission_room_view.h"
#include "station/station_services.h"
#include "station/tests/panorama_fixture.h"
#include "testing/movie_files.h"
#include "testing/pict_files.h"
#include "tools/shapes/shape_writer.h"

using namespace panorama_test;
using station::InteriorView;
using station::ModuleInstance;

namespace {

// The path comes from the running test binary, so the files beside it are found whatever the
// working directory. It relies on Linux's /proc, and read_symlink throws where that link can't be
// read.
std::string TestFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

// Stands in for the application around the view. It holds the station model by value, so the model
// lives as long as the fixture; an alert returns 0 at once without waiting for an answer.
struct FakeServices : station::StationServices {
    station::StationModel model;
    station::StationModel& Model() override { return model; }
    int32_t ShowAlert(int32_t) override { return 0; }
    station::RenderView* WorkAreaView() override { return nullptr; }
    int32_t DisplayDepth() override { return 16; }
};

// Runs `during` when a pop-up's modal loop starts, then the loop.
struct PopupApplication : framework::Application {
    // The order matters: a message posted by `during` is already queued when the loop starts, and
    // that message is what closes the pop-up. An empty `during` is skipped, as calling an empty
    // std::function would throw.
    int32_t RunModal(const bool& done) override {
        if (during) during();
        return Application::RunModal(done);
    }
    std::function<void()> during;
};

// A room whose hotspot map gives hotspot k the columns 10 (k - 10) to 10 (k - 10) + 9 of
// every row, for k = 11 to 30; views numbered from 0 look at yaw 0.1 x their number.
scenewriter::Scene InteriorScene(uint32_t colour) {
    scenewriter::Scene s;
    // The XORs derive two further colours from one, so each module's room is told apart in
    // pictures: 0xC08040 gives 0x80C000 and 0x4000C0.
    s.models = {Room({colour, colour ^ 0x404040, colour ^ 0x808080})};
    auto& h = s.models[0].hotspots;
    s.models[0].hasHotspots = true;
    h.width = 360;
    h.height = 180;
    // Must equal the number of spans built below: k from 11 to 30 makes 20.
    h.spansPerRow = 20;
    h.firstRow = 0;
    h.lastRow = 179;
    std::vector<scenewriter::HotspotSpan> spans;
    // Hotspot 11 covers columns 10 to 19 and hotspot 30 covers 200 to 209. Columns 0 to 9 and 210
    // to 359 carry no hotspot.
    for (int16_t k = 11; k <= 30; ++k)
        spans.push_back({static_cast<int16_t>(10 * (k - 10)), static_cast<int16_t>(10 * (k - 10) + 9), k});
    h.rows.assign(180, spans);
    // The yaw identifies the stored view: a test that reads 0.3 knows view 3 was taken. The last
    // value is the focal length as a share of the pane's width, so 640 pixels give 400.
    for (int i = 0; i < 5; ++i) s.views.push_back({1, 0.1 * i, 0.0, 0.625});
    return s;
}

// A mono 8-bit PCM wave of `n` samples.
std::string Wave(int n) {
    std::string data(static_cast<size_t>(n), '\0');
    // A square wave that changes level every 20 samples, between 68 and 188 around the 8-bit
    // midpoint of 128. One period is 40 samples, about 276 Hz at 11025 samples a second.
    for (int i = 0; i < n; ++i) data[static_cast<size_t>(i)] = static_cast<char>(128 + ((i / 20) % 2 ? 60 : -60));
    std::string out = "RIFF";
    // Copies the number's bytes as they lie in memory, which is the little-endian order RIFF
    // requires when the host is little-endian.
    auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and
    // 8 of the data header make 36, plus the samples. 4000 samples give 4036.
    u32(static_cast<uint32_t>(36 + data.size()));
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(11025);
    // Bytes per second: 11025 samples x 1 channel x 1 byte, hence the same number as the sample
    // rate.
    u32(11025);
    u16(1);
    u16(8);
    out += "data";
    u32(static_cast<uint32_t>(data.size()));
    return out + data;
}

class Interior : public PanoramaWindow {
protected:
    // The environment is built from the bottom up: sound device, strings, QuickTime and RenderWare
    // first, then the station and its media. The services are set before the station is built, and
    // each test opens its view itself, so it can change files or the clock first.
    void SetUp() override {
        PanoramaWindow::SetUp();
        win32::WaveOutputShutdown();
        // One headless device is in place before SelectWaveDevice looks for one; the sound checks
        // depend on its choice succeeding.
        win32::HeadlessSetWaveDevices({win32::HeadlessWaveDevice{}});
        ASSERT_TRUE(framework::SelectWaveDevice());
        ASSERT_TRUE(framework::LoadStrings());
        win32::SetProgramPathForTest((TestFolder() + "/../app/KV3").c_str());
        ASSERT_EQ(framework::QuickTimeInitialize(), 0);
        ASSERT_TRUE(framework::QuickTimeEnterMovies());
        ASSERT_TRUE(RwOpen("MSWindows", nullptr));
        Clock(10000);
        // This is a global that outlives a test. A value left by an earlier one would point at a
        // freed module, and the view starts from it when it is set.
        station::lastInteriorModule = nullptr;
        station::SetServices(&services);
        BuildStation();
        WriteMedia();
    }
    // Takes things down in reverse order of dependence. The view goes before the modules it points
    // at, the instances in the tree before the types they were copied from, and the descriptors
    // after the types loaded from them. RenderWare and QuickTime close once their users are gone.
    void TearDown() override {
        // Null in tests that opened no view or deleted theirs already, which delete accepts.
        delete interior;
        interior = nullptr;
        station::StationModel& m = services.model;
        station::FreeStationModules(m.tree, m.tree->first, 0);
        station::StationTree::Free(m.tree);
        m.tree = nullptr;
        for (auto& t : types) t.Free();
        for (station::ModuleDescriptor* d : descriptors) framework::FreePtr(d);
        station::SetServices(nullptr);
        // Deleting the view records the module it showed, so the global is cleared again after the
        // modules are freed.
        station::lastInteriorModule = nullptr;
        RwClose();
        framework::QuickTimeExitMovies();
        framework::QuickTimeTerminate();
        win32::SetProgramPathForTest(nullptr);
        win32::WaveOutputShutdown();
        PanoramaWindow::TearDown();
    }

    // Hub A with six ports; B docked by its third port on A's second; C (no VR model) on A's
    // first; A's third port empty.
    void BuildStation() {
        using shapes::Vec;
        auto block = [](Vec at, Vec size) {
            shapes::Body body;
            body.at = at;
            body.size = size;
            return body;
        };
        shapes::Module hub, lab, plain;
        hub.bodies = {block({0, 0, 0}, {1, 1, 1})};
        // The order fixes the port indices used by Dock: index 0 faces +x, 1 faces -x, and so on.
        // The VR scripts count the same ports from 1, so "NODE 2" means index 1.
        const Vec faces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        // Each port stands 0.05 beyond half the body's size, here 0.55 against 0.5. The other two
        // modules keep the same gap: 1.05 and 0.35 for the laboratory, 0.3 for the plain one.
        for (const Vec& f : faces) hub.ports.push_back({1030, {f.x * 0.55, f.y * 0.55, f.z * 0.55}, f});
        lab.bodies = {block({0, 0, 0}, {2, 0.6, 0.6})};
        lab.ports = {{1040, {0, 0.35, 0}, {0, 1, 0}}, {1040, {1.05, 0, 0}, {1, 0, 0}}, {1040, {-1.05, 0, 0}, {-1, 0, 0}}};
        plain.bodies = {block({0, 0, 0}, {0.5, 0.5, 0.5})};
        plain.ports = {{1040, {-0.3, 0, 0}, {-1, 0, 0}}};
        const struct {
            const char* code;
            shapes::Module* shape;
            const char* scene;
            const char* script;
            const char* name;
        } kinds[] = {{"HUB", &hub, "A.PVX", "A.TXT", "Node One"},
                     {"LAB", &lab, "B.PVX", "B.TXT", "Laboratory"},
                     {"PLAIN", &plain, "NONE", "", "Stowage"}};
        const std::string listFolder = win32::WindowsPath(folder.path()) + "\\";
        for (int i = 0; i < 3; ++i) {
            std::string text, error;
            ASSERT_TRUE(shapes::WriteModule(*kinds[i].shape, text, error)) << error;
            folder.Write(std::string(kinds[i].code) + ".SHP", text);
            station::ModuleDescriptor* d = station::CreateModuleDescriptor(
                kinds[i].code, (std::string(kinds[i].code) + ".SHP").c_str(), "", kinds[i].scene, kinds[i].script,
                listFolder.c_str());
            ASSERT_NE(d, nullptr);
            // The display name is what a doorway's tooltip shows for the neighbour. snprintf cuts
            // it to the field and ends it with a 0.
            std::snprintf(d->displayName, sizeof d->displayName, "%s", kinds[i].name);
            // Recorded before the load is tried, so TearDown frees the descriptor even when the
            // load fails.
            descriptors.push_back(d);
            ASSERT_TRUE(types[i].Load(d));
        }
        station::StationModel& m = services.model;
        m.tree = station::StationTree::CreateHolder();
        station::StationNode* root_node = station::AddModuleNode(m.tree, nullptr);
        a = station::NodeModule(root_node);
        ASSERT_TRUE(types[0].CopyTo(a));
        // The laboratory's port index 2 faces -x in its own frame and meets the hub's index 1. Its
        // script therefore names port 3 for the way back, while the hub's script names port 2 for
        // the way in.
        b = Dock(1, 2, root_node, 1);
        c = Dock(2, 0, root_node, 0);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(c, nullptr);
    }
    // Adds a node under `parent`, fills its module from the loaded type, then turns and moves it
    // so that port `own` meets `parentPort`; both count from 0. The copy comes first because the
    // alignment needs the module's ports. Returns null if either step fails.
    ModuleInstance* Dock(int type, int own, station::StationNode* parent, int parentPort) {
        station::StationNode* node = station::AddModuleNode(services.model.tree, parent);
        ModuleInstance* m = station::NodeModule(node);
        if (!types[type].CopyTo(m) || !m->AlignPorts(station::NodeModule(parent), own, parentPort)) return nullptr;
        return m;
    }

    // Writes the files the scripts name, except MISSING.WAV and MISSING.PIC, which stay absent so
    // that the tests can see how a failed load is handled.
    void WriteMedia() {
        WriteScene("A.PVX", InteriorScene(0xC08040));
        WriteScene("B.PVX", InteriorScene(0x4080C0));
        folder.Write("MEDIA/SOUNDS/HUM.WAV", Wave(4000));
        folder.Write("MEDIA/SOUNDS/HISS.WAV", Wave(2000));
        testing_pict::Rgb picture = testing_pict::Gradient(200, 120);
        ASSERT_TRUE(testing_pict::WritePng(folder / "pop.png", picture));
        // The picture converter and the movie writer put their output straight into this folder,
        // so it is made before they run.
        std::filesystem::create_directories(folder / "MEDIA/POPUPS");
        ASSERT_TRUE(testing_pict::ConvertToPict(folder / "pop.png", folder / "MEDIA/POPUPS/BOARD.PIC",
                                                {"-type", "TrueColor"}));
        ASSERT_TRUE(testing_support::WriteMovie(folder / "MEDIA/POPUPS", {"CLIP.MOV", {"-c:v", "qtrle"}, {}}));
        ASSERT_TRUE(testing_support::WriteMovie(folder / "MEDIA/POPUPS", {"CLIP.AVI", {"-c:v", "msvideo1"}, {}}));
        folder.Write("MEDIA/POPUPS/NOTE.TXT", "The laboratory holds racks of experiments.\r");
        // The hub: doorways to B (port 2), to C without VR model (port 1 and, as 0, the
        // first again), to the empty port 3, to a port beyond the slots; one pop-up of each
        // kind; a screen change; rows with missing or non-numeric fields.
        folder.Write("MEDIA/VRMODELS/A.TXT",
                     "# the hub\r"
                     "SND\t:MEDIA:SOUNDS:MISSING.WAV\r"
                     "SND\t:MEDIA:SOUNDS:HUM.WAV\r"
                     "SND\t:MEDIA:SOUNDS:HISS.WAV\r"
                     "11\tNODE\t2\r"
                     "12\tNODE\t1\r"
                     "13\tNODE\t3\r"
                     "14\tNODE\t13\r"
                     "15\tNODE\t0\r"
                     "16\tNODE\tTWO\r"
                     "20\tPICT\t:MEDIA:POPUPS:BOARD.PIC\t100\t80\t200\t120\r"
                     "21\tMOOV\t:MEDIA:POPUPS:CLIP.MOV\t100\t80\t64\t48\tLOOP\r"
                     "22\tMVBKGR\t:MEDIA:POPUPS:BOARD.PIC\t100\t80\t200\t120\t:MEDIA:POPUPS:CLIP.MOV\t20\t30\t64\t48\tONCE\r"
                     "23\tAVBKGR\t:MEDIA:POPUPS:BOARD.PIC\t100\t80\t200\t120\t:MEDIA:POPUPS:CLIP.AVI\t20\t30\t64\t48\tLOOP\r"
                     "24\tTXBKGR\t:MEDIA:POPUPS:BOARD.PIC\t100\t80\t200\t120\t:MEDIA:POPUPS:NOTE.TXT\t10\t10\t180\t100\r"
                     "25\tGOSCR\t32006\tOrbit view\r"
                     "26\tPICT\t:MEDIA:POPUPS:BOARD.PIC\tleft\t80\t200\t120\r"
                     "26\tGOSCR\t32003\tModules\r"
                     "27\tPICT\t:MEDIA:POPUPS:MISSING.PIC\t100\t80\t200\t120\r"
                     "28\tPICT\t:MEDIA:POPUPS:BOARD.PIC\t100\t80\t200\r"
                     "x\tGOSCR\t32005\tNothing\r"
                     "29\tGOSCR\t32008\t" + std::string(300, 'L') + "\r");
        // The laboratory: back to the hub through its third port; id 13, a dead doorway in
        // the hub, is a screen change here.
        folder.Write("MEDIA/VRMODELS/B.TXT",
                     "SND\t:MEDIA:SOUNDS:HISS.WAV\r"
                     "12\tNODE\t3\r"
                     "13\tGOSCR\t32007\tLaunches\r");
    }

    // The interior view laid out over the pane's place.
    void OpenInterior() {
        // The pane is 640 by 460 with its top at 20, as the interior screen places its own view.
        // OnHotspot adds the same 20 to reach window coordinates.
        interior = new InteriorView(0, window, &commands, 0, 20, 640, 460, -1);
        Add(interior);
        ASSERT_TRUE(interior->Layout());
    }
    // The pointer on hotspot k of the module shown, for the view's current aim.
    std::pair<int32_t, int32_t> OnHotspot(int k) {
        // Aims at the middle of the hotspot's columns, halfway down the map: hotspot 11 gives
        // column 15, row 90.
        const Direction d = CellCentre(10 * (k - 10) + 5, 90, 360, 180);
        // Turns the view to face the hotspot, so it lies near the pane's centre even if it was out
        // of sight. The stored view's yaw is lost, so a test must read that before calling this.
        interior->yaw = std::atan2(d.z, d.x);
        interior->pitch = 0;
        auto [x, y] = PixelOf(d, interior->yaw, 0, interior->focal, 640, 460);
        return {x, y + 20};
    }
    // Goes through the pane's own mouse handling, with the pointer on the hotspot before the
    // press. Tests that call HotspotClicked directly skip that part and need no aim.
    void ClickHotspot(int k) {
        auto [x, y] = OnHotspot(k);
        Move(x, y);
        Move(x, y);
        Press(x, y);
        Release(x, y);
    }
    // No sound counts as not playing.
    bool SoundPlaying() { return interior->sound && interior->sound->IsPlaying(); }

    FakeServices services;
    ModuleInstance types[3];
    std::vector<station::ModuleDescriptor*> descriptors;
    // Set by BuildStation and owned by the station tree. Once a test frees the station's modules
    // these pointers dangle and must not be followed.
    ModuleInstance *a = nullptr, *b = nullptr, *c = nullptr;
    InteriorView* interior = nullptr;
    controls_test::Commands commands;
};

TEST_F(Interior, LayoutShowsTheFirstModuleWithItsDoorwaysAndSound) {
    ASSERT_NO_FATAL_FAILURE(OpenInterior());
    EXPECT_EQ(interior->module, a);
    EXPECT_EQ(interior->NeighbourAt(2), b);
    EXPECT_EQ(interior->NeighbourAt(1), c);
    // Port 0 falls back to the first port, so it finds the same neighbour as port 1.
    EXPECT_EQ(interior->NeighbourAt(0), c);
    EXPECT_EQ(interior->NeighbourAt(3), nullptr);
    EXPECT_EQ(interior->NeighbourAt(13), nullptr);
    EXPECT_EQ(interior->NeighbourAt(-1), nullptr);
    // Doorways: to B open; to C (no VR model), the empty port, beyond the slots, closed.
    EXPECT_TRUE(interior->IsHotspotEnabled(11));
    for (int k : {12, 13, 14, 15}) EXPECT_FALSE(interior->IsHotspotEnabled(k)) << k;
    EXPECT_TRUE(interior->IsHotspotEnabled(16));  // its port is no number: the row is ignored
    EXPECT_DOUBLE_EQ(interior->yaw, 0.0);         // stored view 0
    EXPECT_DOUBLE_EQ(interior->focal, 640 * 0.625);
    // The first sound that loads, looping and playing.
    ASSERT_NE(interior->sound, nullptr);
    // The script's first sound row names a file that is absent, so the second is taken; HISS.WAV,
    // in the third, is not reached.
    EXPECT_STREQ(interior->sound->name, ":MEDIA:SOUNDS:HUM.WAV");
    EXPECT_TRUE(interior->sound->loop);
    EXPECT_TRUE(SoundPlaying());
}

TEST_F(Interior, AModuleWithoutSceneOrScriptDoesNotLoad) {
    ASSERT_NO_FATAL_FAILURE(OpenInterior());
    EXPECT_FALSE(interior->LoadModule(c, a));  // no VR model
    // A failed load also ends the sound of the module shown before.
    EXPECT_EQ(interior->sound, nullptr);
    EXPECT_FALSE(interior->LoadModule(nullptr, nullptr));
    // B's script gone: no walk into B; its scene gone too: nothing shown.
    std::filesystem::remove(folder / "MEDIA/VRMODELS/B.TXT");
    EXPECT_FALSE(interior->LoadModule(b, a));
    std::filesystem::remove(folder / "MEDIA/VRMODELS/B.PVX");
    EXPECT_FALSE(interior->LoadModule(b, a));
    // The scene object itself remains after the failure; it just holds no model.
    EXPECT_EQ(interior->scene->modelBlock, nullptr);
    // A station without modules lays out no view.
    delete interior;
    interior = nullptr;
    // Deleting the view has just recorded a module. Clearing it makes the new view look for the
    // station's first module, which the next lines remove.
    station::lastInteriorModule = nullptr;
    station::StationModel& m = services.model;
    m.FreeStationModules(m.tree->first, 0);
    interior = new InteriorView(0, window, &commands, 0, 20, 640, 460, -1);
    Add(interior);
    EXPECT_FALSE(interior->Layout());
}

TEST_F(Interior, TooltipsNameTheNeighbourOrTheScreenAndDeadDoorwaysShowNone) {
    ASSERT_NO_FATAL_FAILURE(OpenInterior());
    char text[256];
    // The result is the cursor for the hotspot: 6 for a doorway or a screen change, as cursorId
    // confirms below, and 7 for a pop-up, which has no text.
    EXPECT_EQ(interior->GetHotspotText(11, text, sizeof text), 6);
    EXPECT_STREQ(text, " Laboratory ");
    EXPECT_EQ(interior->GetHotspotText(25, text, sizeof text), 6);
    EXPECT_STREQ(text, " Orbit view ");
    EXPECT_EQ(interior->GetHotspotText(26, text, sizeof text), 6);  // its PICT row is ignored
    EXPECT_STREQ(text, " Modules ");
    EXPECT_EQ(interior->GetHotspotText(20, text, sizeof text), 7);
    EXPECT_STREQ(text, "");
    // 300 characters cut to fit the buffer with both blanks.
    EXPECT_EQ(interior->GetHotspotText(29, text, sizeof text), 6);
    // The buffer holds 256 bytes: a blank, 253 letters, a blank and the closing 0.
    EXPECT_EQ(std::strlen(text), 255u);
    EXPECT_EQ(text[0], ' ');
    EXPECT_EQ(text[254], ' ');
    EXPECT_EQ(std::string(text + 1, 253), std::string(253, 'L'));
    // The empty port: no text, and the hotspot goes dead.
    interior->EnableHotspot(13, true);
    EXPECT_EQ(interior->GetHotspotText(13, text, sizeof text), -1);
    EXPECT_FALSE(interior->IsHotspotEnabled(13));
    // Hovering dead doorways: no hotspot, no tooltip.
    for (int k : {12, 13, 14}) {
        SCOPED_TRACE(k);
        auto [x, y] = OnHotspot(k);
        Move(x, y);
        Move(x, y);
        EXPECT_EQ(interior->hoverHotspot, -1);
        Clock(20000);
        interior->Poll();
        EXPECT_FALSE(interior->tooltipShown);
    }
    auto [x, y] = OnHotspot(11);
    // The clock is set before the pointer arrives, so the hover starts at 30000. The poll at
    // 31001, just over a second later, finds the tooltip due.
    Clock(30000);
    Move(x, y);
    Move(x, y);
    EXPECT_EQ(interior->hoverHotspot, 11);
    EXPECT_EQ(interior->cursorId, 6);
    Clock(31001);
    interior->Poll();
    EXPECT_TRUE(interior->tooltipShown);
    EXPECT_STREQ(interior->tooltip, " Laboratory ");
}

TEST_F(Interior, ADoorwayLeadsToTheNeighbourAtTheViewOfThePortBack) {
    ASSERT_NO_FATAL_FAILURE(OpenInterior());
    Clock(40000);
    ClickHotspot(11);
    // A real click took the walk from the hub's "NODE 2" row to the laboratory. The tests that
    // follow call HotspotClicked for the same step.
    EXPECT_EQ(interior->module, b);
    // B's row back to A names port 3: stored view 3.
    EXPECT_DOUBLE_EQ(interior->yaw, 0.3);
    EXPECT_TRUE(interior->IsHotspotEnabled(12));
    // Dead in the hub as a doorway, a screen change here.
    EXPECT_TRUE(interior->IsHotspotEnabled(13));
    ASSERT_NE(interior->sound, nullptr);
    EXPECT_STREQ(interior->sound->name, ":MEDIA:SOUNDS:HISS.WAV");
    EXPECT_TRUE(SoundPlaying());
    interior->HotspotClicked(13);
    // The log holds each command as its number and its value: command 4 carries the screen to go
    // to.
    EXPECT_EQ(commands.log, std::vector<std::string>{"4 32007"});
    // And back: the hub's row to B names port 2: stored view 2.
    interior->HotspotClicked(12);
    EXPECT_EQ(interior->module, a);
    EXPECT_DOUBLE_EQ(interior->yaw, 0.2);
    // Enabling belongs to the module shown: 13 was live in the laboratory and is dead again in the
    // hub, whose port 3 is empty.
    EXPECT_FALSE(interior->IsHotspotEnabled(13));
}

TEST_F(Interior, AScreenChangeGoesToTheListener) {
    ASSERT_NO_FATAL_FAILURE(OpenInterior());
    interior->HotspotClicked(25);
    interior->HotspotClicked(26);  // its first row is ignored; the second acts
    interior->HotspotClicked(30);  // no row
    EXPECT_EQ(commands.log, (std::vector<std::string>{"4 32006", "4 32003"}));
}

TEST_F(Interior, LeavingAndReturningContinuesInTheModuleAndViewLeft) {
    ASSERT_NO_FATAL_FAILURE(OpenInterior());
    interior->HotspotClicked(11);
    ASSERT_EQ(interior->module, b);
    // No stored view has these values; the yaws run from 0 to 0.4 and the focal length is 400.
    // Finding them again proves the view was remembered and not just reset.
    interior->yaw = 1.25;
    interior->pitch = -0.2;
    interior->focal = 500;
    delete interior;
    interior = nullptr;
    EXPECT_EQ(station::lastInteriorModule, b);
    ASSERT_NO_FATAL_FAILURE(OpenInterior());
    EXPECT_EQ(interior->module, b);
    EXPECT_DOUBLE_EQ(interior->yaw, 1.25);
    EXPECT_DOUBLE_EQ(interior->pitch, -0.2);
    EXPECT_DOUBLE_EQ(interior->focal, 500);
    EXPECT_TRUE(SoundPlaying());
    // The station frees the module remembered: the next view starts at the first module.
    delete interior;
    interior = nullptr;
    station::StationModel& m = services.model;
    m.FreeStationModules(m.tree->first, 0);
    // Freeing the modules must clear the remembered one, or the next view would start from freed
    // memory.
    EXPECT_EQ(station::lastInteriorModule, nullptr);
}

TEST_F(Interior, EveryPopupOpensPausesTheSoundAndClosesByAClickOutsideOrEscape) {
    ASSERT_NO_FATAL_FAILURE(OpenInterior());
    PopupApplication app;
    struct Case {
        int hotspot;
        const char* what;
        int children;  // of the pop-up's root: 0 a single pane
        bool escape;
    } cases[] = {
        {20, "picture", 0, false}, {21, "movie", 0, false},      {22, "movie on a picture", 2, false},
        {23, "video on a picture", 2, true}, {24, "text on a picture", 2, false}, {20, "picture by Escape", 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Both start at the value that fails, so a pop-up whose loop never runs can't pass the
        // checks after the click.
        bool opened = false, soundDuring = true;
        framework::Pane* root = nullptr;
        app.during = [&] {
            opened = true;
            soundDuring = SoundPlaying();
            // The pop-up holds the mouse capture while it is open, and that is how the test finds
            // it.
            framework::Window* popup = framework::captureWindow;
            ASSERT_NE(popup, nullptr);
            root = popup->rootPane;
            ASSERT_NE(root, nullptr);
            // A lone movie is as wide as its own row says, 64. The picture is 200 wide, and so is
            // each pop-up built on it.
            EXPECT_EQ(root->Width(), k.children ? 200 : (k.hotspot == 21 ? 64 : 200));
            if (k.children) {
                // The cast is valid just for pop-ups of two parts, whose root is a group; a single
                // picture or movie is itself the root.
                auto* group = static_cast<framework::PaneGroup*>(root);
                EXPECT_NE(group->FindChild(1), nullptr);
                EXPECT_NE(group->FindChild(2), nullptr);
            }
            win32::RECT area;
            win32::GetWindowRect(popup->hwnd, &area);
            // The position comes from the row's first two numbers, 100 and 80.
            EXPECT_EQ(area.left, 100);
            EXPECT_EQ(area.top, 80);
            // The movie of hotspot 21 loops ("LOOP"), that of 22 plays once.
            if (k.hotspot == 21) {
                EXPECT_TRUE(root->media && root->media->loop);
            }
            if (k.hotspot == 22) {
                framework::Pane* frame = static_cast<framework::PaneGroup*>(root)->FindChild(2);
                EXPECT_TRUE(frame && frame->media && !frame->media->loop);
            }
            // The click lands at x 500, y 400, packed with y in the high word. A 200 by 120 pop-up
            // at 100, 80 ends at 300, 200, so the point is well outside.
            if (k.escape)
                win32::PostMessage(framework::desktopWindow, win32::WM_KEYDOWN, win32::VK_ESCAPE, 0);
            else
                win32::PostMessage(window->hwnd, win32::WM_LBUTTONDOWN, 1, (400 << 16) | 500);
        };
        // Returns once the pop-up has closed, so the checks below see the state afterwards: sound
        // resumed and capture released.
        interior->HotspotClicked(k.hotspot);
        EXPECT_TRUE(opened);
        EXPECT_FALSE(soundDuring);
        EXPECT_TRUE(SoundPlaying());
        EXPECT_EQ(framework::captureWindow, nullptr);
    }
    // Pop-ups whose media do not load, or whose row lacks a field, show nothing.
    for (int k : {27, 28}) {
        bool opened = false;
        app.during = [&] { opened = true; };
        // Hotspot 27 names a picture that does not exist, and the row of 28 ends before the
        // height. Neither may reach the modal loop.
        interior->HotspotClicked(k);
        EXPECT_FALSE(opened) << k;
    }
}

TEST_F(Interior, TheInteriorScreenRebuildsItsViewWhenAStationOpensAndBeeps) {
    auto* screen = static_cast<station::InteriorScreen*>(station::InteriorScreen::Create(nullptr));
    screen->SetWindow(window);
    screen->listener = &commands;
    // The rectangle is set before the panes are made, and the view takes what lies below the top
    // 20 pixels.
    screen->SetRect(0, 0, 640, 480);
    ASSERT_TRUE(screen->CreatePanes());
    ASSERT_NE(screen->view, nullptr);
    EXPECT_EQ(screen->view->rect.top, 20);
    EXPECT_EQ(screen->view->Height(), 460);
    root->AddChild(screen);
    screen->SetVisible(true, 0);
    screen->SetEnabled(true, 0);
    ASSERT_TRUE(screen->Layout());
    ASSERT_TRUE(screen->PrepareShow());
    ASSERT_TRUE(screen->Activate());
    screen->view->HotspotClicked(11);
    ASSERT_EQ(screen->view->module, b);
    // The view's screen changes and every other command go on to the application.
    screen->view->HotspotClicked(13);
    // The count runs on across tests in the process, so the checks compare with its value here.
    const int beeps = win32::HeadlessBeepCount();
    // The screen lays its view out afresh, beeps and still passes the command on to the listener,
    // as the log below shows.
    screen->Command(3600, 0);
    EXPECT_EQ(win32::HeadlessBeepCount(), beeps + 1);
    EXPECT_EQ(screen->view->module, a);  // laid out again from the first module
    EXPECT_EQ(commands.log, (std::vector<std::string>{"4 32007", "3600 0"}));
    // Without modules, no new layout; still a beep.
    station::StationModel& m = services.model;
    // The view is handed over as a watcher, so it lets go of its module as the modules are freed.
    // The cast picks the view's StationWatcher base.
    station::FreeStationModules(m.tree, m.tree->first, 0, {static_cast<station::StationWatcher*>(screen->view)});
    EXPECT_EQ(screen->view->module, nullptr);
    screen->Command(3600, 0);
    EXPECT_EQ(win32::HeadlessBeepCount(), beeps + 2);
    // The screen is deleted here, while the services and RenderWare are still up; TearDown would
    // come to it after both.
    root->DeleteChild(screen);
}

TEST_F(Interior, GoldenPicturesOfTwoStoredViewsAndAPopup) {
    ASSERT_NO_FATAL_FAILURE(OpenInterior());
    root->Redraw(nullptr);
    ExpectScreenMatchesGolden("interior_view_0.png");
    interior->GoToView(3);
    // GoToView changes the aim, Render draws the room from it, and Redraw puts that picture on the
    // screen.
    interior->Render();
    interior->Redraw(nullptr);
    ExpectScreenMatchesGolden("interior_view_3.png");
    PopupApplication app;
    app.during = [&] {
        framework::Window* popup = framework::captureWindow;
        ASSERT_NE(popup, nullptr);
        popup->rootPane->Redraw(nullptr);
        // The pop-up is painted and its messages handled before the comparison, since its loop has
        // not started yet when `during` runs.
        popup->Update();
        Pump();
        ExpectScreenMatchesGolden("interior_popup.png");
        win32::PostMessage(framework::desktopWindow, win32::WM_KEYDOWN, win32::VK_ESCAPE, 0);
    };
    interior->HotspotClicked(24);
}

class MissionRoom : public PanoramaWindow {
protected:
    // A test that failed before making its screen leaves the pointer null. Otherwise the screen
    // goes before the window it was given.
    void TearDown() override {
        if (screen) root->DeleteChild(screen);
        PanoramaWindow::TearDown();
    }
    // Takes the screen through the steps of being shown, in order. The scene file must be written
    // first, as Layout loads it. Its assertions leave just this method, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void OpenScreen() {
        screen = static_cast<station::MissionRoomScreen*>(station::MissionRoomScreen::Create(nullptr));
        screen->SetWindow(window);
        screen->listener = &commands;
        screen->SetRect(0, 0, 640, 480);
        ASSERT_TRUE(screen->CreatePanes());
        root->AddChild(screen);
        screen->SetVisible(true, 0);
        screen->SetEnabled(true, 0);
        ASSERT_TRUE(screen->Layout());
        ASSERT_TRUE(screen->PrepareShow());
        ASSERT_TRUE(screen->Activate());
    }
    station::MissionRoomScreen* screen = nullptr;
    controls_test::Commands commands;
};

TEST_F(MissionRoom, SixHotspotsLeadToSixScreensAndOthersNowhere) {
    WriteScene("MISSROOM.PVX", InteriorScene(0x808080));
    ASSERT_NO_FATAL_FAILURE(OpenScreen());
    // Eight clicks give six commands: hotspots 11 to 16 lead to a screen each, while 10 and 17,
    // just outside that range, add nothing to the log.
    for (int k = 10; k <= 17; ++k) screen->view->HotspotClicked(k);
    EXPECT_EQ(commands.log, (std::vector<std::string>{"4 32003", "4 32007", "4 32004", "4 32008", "4 32006",
                                                      "4 32005"}));
}

TEST_F(MissionRoom, GoldenPictureOfTheStartView) {
    // The golden picture depends on this colour, as the room's other two are derived from it.
    WriteScene("MISSROOM.PVX", InteriorScene(0x60A0A0));
    ASSERT_NO_FATAL_FAILURE(OpenScreen());
    root->Redraw(nullptr);
    ExpectScreenMatchesGolden("mission_room.png");
}

TEST_F(MissionRoom, WithoutItsSceneTheViewDoesNotLayOut) {
    // No scene is written here and the screen is never shown. It is kept in the fixture's field
    // and added to the root so that TearDown deletes it.
    screen = static_cast<station::MissionRoomScreen*>(station::MissionRoomScreen::Create(nullptr));
    screen->SetWindow(window);
    ASSERT_TRUE(screen->CreatePanes());
    root->AddChild(screen);
    EXPECT_FALSE(screen->Layout());
}

}  // namespace
