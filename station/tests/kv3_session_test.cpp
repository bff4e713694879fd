// The program KV3 run whole in the headless display with a script of a user's steps, one
// screenshot at each stop, and what it shows checked stop by stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "testing/golden.h"
#include "testing/rgb_png.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"
#include "station/tests/real_window_script.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kGoldenFolder = std::string(KV3_SOURCE_DIR) + "/station/tests/golden/";

double DarkFraction(const testing_png::Rgb& shot, int left, int top, int right, int bottom) {
    int dark = 0, all = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x, ++all) {
            const uint8_t* p = &shot.bytes[(static_cast<size_t>(y) * shot.width + x) * 3];
            if (std::max({p[0], p[1], p[2]}) < 16) ++dark;
        }
    return all ? static_cast<double>(dark) / all : 0;
}

// The fraction of the area's pixels whose blue stands out over their red and green.
double BlueFraction(const testing_png::Rgb& shot, int left, int top, int right, int bottom) {
    int blue = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint8_t* p = &shot.bytes[(static_cast<size_t>(y) * shot.width + x) * 3];
            blue += p[2] > std::max(p[0], p[1]) + 40;
        }
    return static_cast<double>(blue) / ((right - left) * (bottom - top));
}

// The fraction of the area's pixels that differ between two screenshots by more than 24.
double DifferingRegion(const testing_png::Rgb& a, const testing_png::Rgb& b, int left, int top, int right, int bottom) {
    int differing = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a.bytes[i + c] - b.bytes[i + c]));
            differing += d > 24;
        }
    return static_cast<double>(differing) / ((right - left) * (bottom - top));
}

// A real window's clock is the machine's, not a fixed date: its orbit view shows today's sky,
// Earth and station. There only what lies around the view, the title and the camera panel, is
// compared with the orbit view's goldens.
bool g_realClock = false;

// The orbit view's area in `shot` taken from `golden`: what is left does not depend on the date.
testing_png::Rgb AroundTheOrbitView(const testing_png::Rgb& shot, const std::string& golden) {
    testing_png::Rgb expected, around = shot;
    if (!testing_png::ReadPng(golden, expected) || expected.bytes.size() != shot.bytes.size()) return shot;
    for (int y = 47; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            if (x >= 570 && y >= 50 && y < 166) continue;
            size_t at = (static_cast<size_t>(y) * shot.width + x) * 3;
            std::copy_n(&expected.bytes[at], 3, &around.bytes[at]);
        }
    return around;
}

// At most one pixel in `per` may differ by more than 24 in a channel. The orbit view's clock
// runs while the walk goes on, so by a screenshot the station has moved over the Earth by as
// much as the build's speed allows: around the view the orbit stops are held to the same share,
// the view itself, headless, to one pixel in ten (a missing Earth, sky or station fails that).
::testing::AssertionResult MatchesGolden(const testing_png::Rgb& shot, const std::string& name, int per = 200) {
    if (name.find("orbit") == std::string::npos) return testing_png::MatchesGolden(kGoldenFolder + name, shot, 24, per);
    if (auto around = testing_png::MatchesGolden(kGoldenFolder + name, AroundTheOrbitView(shot, kGoldenFolder + name),
                                                 24, per);
        !around || g_realClock)
        return around;
    return testing_png::MatchesGolden(kGoldenFolder + name, shot, 24, 10);
}

// One stop of the session: the steps that lead there, then what its screenshot must show.
struct Stop {
    const char* name;
    std::string steps;
    std::function<void(const testing_png::Rgb&)> check;
};

class Session : public ::testing::Test {
protected:
    // The stops in order, then `after`: the steps past the last stop.
    std::string Script(const std::vector<Stop>& stops, const std::string& after) {
        std::string script;
        for (const Stop& stop : stops) script += stop.steps + "screenshot " + (dir / stop.name) + ".png\n";
        return script + after;
    }
    testing_support::ProgramRun Run(const std::vector<Stop>& stops, const std::string& after) {
        return testing_support::RunProgram(
            {KV3_PROGRAM},
            {{"KV3_BACKEND", "headless"},
             {"KV3_HEADLESS_SCRIPT", dir.Write("session.txt", Script(stops, after))},
             {"KV3_HEADLESS_ECHO", "1"},
             {"KV3_WINDIR", dir / "windows"},
             {"KV3_PICTURES_DIR", dir / "pictures"},
             {"KV3_HEADLESS_CLOCK", "2026-06-21 12:00"},
             {"PATH", (dir / "bin") + ":" + std::getenv("PATH")},
             {"ASAN_OPTIONS", "detect_leaks=1"}},
            480000);
    }
    // The same steps in a real window under a virtual X server, given through its pointer and
    // keyboard. The output ends with "exit N", N the program's exit code. The headless script's
    // clock starts with the program's first screen; here the steps start once the window shows
    // more than black, however long the start-up before it took.
    testing_support::ProgramRun RealWindowRun(const std::vector<Stop>& stops, const std::string& after) {
        real_window::Translation steps = real_window::Translate(Script(stops, after));
        EXPECT_EQ(steps.error, "");
        std::string command =
            "'" + std::string(KV3_PROGRAM) + "' > '" + (dir / "x.log") + "' 2>&1 & kv3=$!; "
            "timeout 60 xdotool search --sync --pid $kv3 > /dev/null || echo no window; "
            "for i in $(seq 600); do "
            "[ \"$(import -window root -colorspace gray -format '%[max]' info: 2>/dev/null)\" = 0 ] || break; "
            "sleep 0.05; done; . '" +
            dir.Write("steps.sh", steps.commands) +
            "'; for i in $(seq 100); do kill -0 $kv3 2>/dev/null || break; sleep 0.2; done; "
            "kill -0 $kv3 2>/dev/null && { echo still running; kill -KILL $kv3; }; wait $kv3; echo exit $?";
        return testing_support::RunProgram({"xvfb-run", "-a", "-s", "-screen 0 640x480x24", "sh", "-c", command},
                                           {{"KV3_BACKEND", "sdl"},
                                            {"KV3_HEADLESS_SCRIPT", testing_support::kUnset},
                                            {"KV3_WINDIR", dir / "windows"},
                                            {"KV3_PICTURES_DIR", dir / "pictures"},
                                            {"PATH", (dir / "bin") + ":" + std::getenv("PATH")},
                                            {"ASAN_OPTIONS", "detect_leaks=0"}},
                                           480000);
    }
    // Help goes to the shell's browser opener: this one only writes down the topics it is given.
    void SetUp() override {
        dir.Write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + (dir / "opened.txt") + "'\n");
        chmod((dir / "bin/xdg-open").c_str(), 0755);
    }
    // The help topics opened, in order. The opener runs on its own: wait a little for the last.
    std::vector<std::string> Topics(size_t expected) {
        std::vector<std::string> topics;
        for (int i = 0; i < 100; ++i) {
            topics.clear();
            std::istringstream in(dir.Read("opened.txt"));
            for (std::string line; std::getline(in, line);) topics.push_back(std::filesystem::path(line).filename());
            if (topics.size() >= expected) break;
            usleep(20000);
        }
        return topics;
    }
    void Check(const std::vector<Stop>& stops) {
        for (const Stop& stop : stops) {
            SCOPED_TRACE(stop.name);
            testing_png::Rgb shot;
            ASSERT_TRUE(testing_png::ReadPng(dir / (std::string(stop.name) + ".png"), shot)) << "no screenshot";
            ASSERT_EQ(shot.width, 640);
            ASSERT_EQ(shot.height, 480);
            stop.check(shot);
        }
    }
    std::vector<Stop> EveryScreen();
    static std::vector<std::string> EveryScreensTopics();
    testing_support::TempFolder dir;
};

// An Alt drag on a spot with no hotspot, the pointer still: the view zooms out to its widest.
const char kZoomOut[] = "hold Alt\ndown X Y\nwait 2000\nup X Y\nrelease Alt\nwait 300\n";

std::string ZoomOutAt(int x, int y) {
    std::string steps = kZoomOut, at = std::to_string(x) + " " + std::to_string(y);
    for (size_t p; (p = steps.find("X Y")) != std::string::npos;) steps.replace(p, 3, at);
    return steps;
}

// At the widest view, a drag of 463 pixels turns a panorama by 60 degrees: the turn as many
// sixths of a full turn.
std::string Turn(int sixths) {
    std::string steps;
    for (int i = 0; i < sixths; ++i) steps += "drag 551 150 88 150\nwait 150\n";
    return steps;
}

// The golden image inside or outside `box` (left, top, right, bottom): the other part is not
// compared, and at most one pixel in 200 of the part compared may differ.
::testing::AssertionResult MatchesGoldenPart(const testing_png::Rgb& shot, const std::string& name,
                                             std::array<int, 4> box, bool inside) {
    testing_png::Rgb golden, masked = shot;
    if (auto loaded = testing_png::LoadGolden(kGoldenFolder + name, shot, golden); !loaded) return loaded;
    int compared = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const bool in = x >= box[0] && x < box[2] && y >= box[1] && y < box[3];
            if (in == inside) {
                ++compared;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * shot.width + x) * 3 + c;
                masked.bytes[i] = golden.bytes[i];
            }
        }
    const int differing = testing_png::DifferingPixels(masked, golden, 24);
    if (differing > compared / 200) return ::testing::AssertionFailure() << differing << " pixels differ from " << name;
    return ::testing::AssertionSuccess();
}
// Around the box where a movie plays; within the box of an alert.
::testing::AssertionResult MatchesGoldenAround(const testing_png::Rgb& shot, const std::string& name,
                                               std::array<int, 4> box) {
    return MatchesGoldenPart(shot, name, box, false);
}
::testing::AssertionResult MatchesGoldenIn(const testing_png::Rgb& shot, const std::string& name,
                                           std::array<int, 4> box) {
    return MatchesGoldenPart(shot, name, box, true);
}

// Station files as the program writes them: 32-bit little-endian words, a name one character
// a word with a 0 after.
struct StationBytes {
    std::string bytes;
    void Word(uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(v >> (8 * k)));
    }
    void Text(const char* s) {
        for (; *s; ++s) Word(static_cast<uint32_t>(*s));
        Word(0);
    }
    // The root's matrix (the identity), its model's name and state.
    void Root(const char* model) {
        for (int i = 0; i < 16; ++i) Word(i % 5 == 0 ? 0x3F800000u : 0);  // 1.0f on the diagonal
        Text(model);
        Word(0);
    }
};

// A station file of one module: the root, the end of its children.
std::string OneModuleStation(const char* model) {
    StationBytes file;
    file.Root(model);
    file.Text("#EChild");
    return file.bytes;
}

// A station file of a node with modules docked on it, each by its port 0 on the node's port
// given: a child block of names, port pairs and states.
std::string NodeStation(std::initializer_list<std::pair<const char*, uint32_t>> children) {
    StationBytes file;
    file.Root("NODE");
    file.Text("#BChild");
    for (const auto& [model, port] : children) {
        file.Text(model);
        file.Word(port);
        file.Word(0);
        file.Word(0);
    }
    file.Text("#EChild");
    file.Text("#EChild");
    return file.bytes;
}

// The menu bar's buttons and the file menu's rows, in screen coordinates.
constexpr char kAbout[] = "click 15 10\n", kFile[] = "click 55 10\n", kMissionRoom[] = "click 149 10\n",
               kConstruction[] = "click 280 10\n", kInterior[] = "click 387 10\n", kOrbit[] = "click 487 10\n",
               kBack[] = "click 562 10\n", kHelp[] = "click 613 10\n";
constexpr char kOpenRow[] = "click 85 28\n", kSaveRow[] = "click 85 45\n", kPrintRow[] = "click 85 62\n",
               kQuitRow[] = "click 85 96\n";
const std::string kQuitFromTheFileMenu = std::string(kFile) + "wait 500\n" + kQuitRow + "wait 1000\n";

// Whether the menu bar's button over `x` shows disabled: its face is grey, the others blue.
bool ButtonDisabled(const testing_png::Rgb& shot, int x) {
    const uint8_t* p = &shot.bytes[(static_cast<size_t>(4) * shot.width + x) * 3];
    return std::abs(p[0] - p[2]) < 24;
}

}  // namespace

// A user's first session: the logo, the start-up movie and the loading picture, the mission
// room, the interior and a walk into the neighbouring module, the about box paged round, help
// on two screens, saving and opening the station, a damaged station file, printing, Back and
// Quit from the file menu.
TEST_F(Session, FromTheLogoThroughTheStationAboutBoxAndFileMenuToQuit) {
    dir.Write("stations/damaged.kvs", std::string(300, '\x7f'));
    auto golden = [](const char* name) {
        return [name](const testing_png::Rgb& shot) { EXPECT_TRUE(MatchesGolden(shot, name)); };
    };
    const std::string node = ZoomOutAt(320, 420) + "click 560 200\nwait 3000\n";
    const std::vector<Stop> stops = {
        {"logo", "wait 3500\n",
         [](const testing_png::Rgb& shot) {
             EXPECT_TRUE(MatchesGolden(shot, "kv3_logo.png"));
             EXPECT_GT(DarkFraction(shot, 0, 0, 170, 480), 0.99);  // left of the movie's square
         }},
        {"startup", "click 320 240\nwait 1500\n",
         [](const testing_png::Rgb& shot) { EXPECT_LT(DarkFraction(shot, 0, 0, 640, 480), 0.5); }},
        // The picture stays up while the catalogue and the default station load.
        {"loading", "click 320 240\n", golden("kv3_loading.png")},
        {"room", std::string("wait 3000\n") + kHelp + "wait 300\n",
         [](const testing_png::Rgb& shot) {
             EXPECT_TRUE(MatchesGolden(shot, "kv3_mission_room.png"));
             EXPECT_TRUE(ButtonDisabled(shot, 149));
             EXPECT_FALSE(ButtonDisabled(shot, 387));
         }},
        {"interior", std::string(kInterior) + "wait 2500\n" + kHelp + "wait 300\n",
         [](const testing_png::Rgb& shot) {
             EXPECT_TRUE(MatchesGolden(shot, "kv3_interior.png"));
             EXPECT_TRUE(ButtonDisabled(shot, 387));
             EXPECT_FALSE(ButtonDisabled(shot, 149));
         }},
        // Through the core's port 1 into the node, which shows the port it was entered by.
        {"node", node, golden("kv3_node.png")},
        {"about", std::string(kAbout) + "wait 800\n", golden("kv3_about.png")},
        {"about_2", "click 580 70\nwait 600\n", golden("kv3_about_2.png")},
        {"about_6", "click 580 70\nwait 600\nclick 580 70\nwait 600\nclick 580 70\nwait 600\nclick 580 70\nwait 600\n",
         golden("kv3_about_6.png")},
        {"about_again", "click 580 70\nwait 600\n", golden("kv3_about_2.png")},
        {"back_in_node", "click 460 70\nwait 800\n", golden("kv3_node.png")},
        {"file_menu", std::string(kFile) + "wait 500\n", golden("kv3_file_menu.png")},
        // Saved under a name without extension, then opened again: the same node comes back.
        {"saved", "file " + (dir / "stations/mine") + "\n" + kSaveRow + "wait 1500\n", golden("kv3_node.png")},
        {"opened", std::string(kFile) + "wait 500\nfile " + (dir / "stations/mine.kvs") + "\n" + kOpenRow + "wait 2500\n",
         [](const testing_png::Rgb&) {}},
        {"damaged", std::string(kFile) + "wait 500\nfile " + (dir / "stations/damaged.kvs") + "\n" + kOpenRow + "wait 2500\n",
         [](const testing_png::Rgb&) {}},
        {"printed", std::string(kFile) + "wait 500\n" + kPrintRow + "wait 2500\n", [](const testing_png::Rgb&) {}},
        {"back", std::string(kBack) + "wait 2500\n", golden("kv3_mission_room.png")},
    };
    auto run = Run(stops, std::string(kFile) + "wait 500\n" + kQuitRow + "wait 1000\n");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    Check(stops);
    EXPECT_EQ(run.errors.find("LeakSanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("AddressSanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(Topics(2), (std::vector<std::string>{"3000.htm", "2000.htm"}));

    // The saved station took the extension and loads again with no message; the damaged one
    // is reported and the station shown stays.
    EXPECT_TRUE(std::filesystem::exists(dir / "stations/mine.kvs"));
    EXPECT_FALSE(std::filesystem::exists(dir / "stations/mine"));
    const std::string damaged = "message box: Application Error: Failed to restore station shape from file: ";
    EXPECT_EQ(run.output.find("message box:"), run.output.find(damaged)) << run.output;
    EXPECT_NE(run.output.find(damaged), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("message box:", run.output.find(damaged) + 1), std::string::npos) << run.output;
    testing_png::Rgb opened, kept;
    ASSERT_TRUE(testing_png::ReadPng(dir / "opened.png", opened));
    ASSERT_TRUE(testing_png::ReadPng(dir / "damaged.png", kept));
    EXPECT_TRUE(MatchesGolden(opened, "kv3_station_opened.png"));
    EXPECT_TRUE(MatchesGolden(kept, "kv3_station_opened.png"));

    // Print wrote the screen as it stood into the pictures folder.
    std::vector<std::filesystem::path> prints;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "pictures")) prints.push_back(entry.path());
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].extension(), ".png");
    testing_png::Rgb print, printed;
    ASSERT_TRUE(testing_png::ReadPng(prints[0], print));
    ASSERT_TRUE(testing_png::ReadPng(dir / "printed.png", printed));
    ASSERT_EQ(print.width, 640);
    EXPECT_LT(testing_png::DifferingPixels(print, printed, 8), 640 * 480 / 200);
}

// Every screen of the program in one run, each shown and screenshotted, help asked on each
// that has a topic, and Back through the history to the mission room.
std::vector<Stop> Session::EveryScreen() {
    dir.Write("node.kvs", OneModuleStation("NODE"));
    dir.Write("truss.kvs", OneModuleStation("TRUSS"));
    dir.Write("three.kvs", NodeStation({{"CUPOLA", 4}, {"LOGI", 2}}));
    auto golden = [](const char* name) {
        return [name](const testing_png::Rgb& shot) { EXPECT_TRUE(MatchesGolden(shot, name)); };
    };
    auto disabled = [](const char* name, int x) {
        return [name, x](const testing_png::Rgb& shot) {
            EXPECT_TRUE(MatchesGolden(shot, name));
            EXPECT_TRUE(ButtonDisabled(shot, x));
            for (int other : {149, 280, 387, 487}) {
                if (other != x) {
                    EXPECT_FALSE(ButtonDisabled(shot, other)) << other;
                }
            }
        };
    };
    const std::string help = std::string(kHelp) + "wait 300\n";
    // The widest view of the mission room shows consoles 11, 12 and 16 side by side.
    const std::string wideRoom = std::string("wait 2500\n") + ZoomOutAt(100, 150);
    const std::string zoomOut = ZoomOutAt(320, 420);
    return {
        {"logo", "wait 3500\n", golden("kv3_logo.png")},
        {"startup", "click 320 240\nwait 1500\n",
         [](const testing_png::Rgb& shot) { EXPECT_LT(DarkFraction(shot, 0, 0, 640, 480), 0.5); }},
        {"loading", "click 320 240\n", golden("kv3_loading.png")},
        {"room", "wait 3000\n" + help, disabled("kv3_mission_room.png", 149)},
        {"room_wide", ZoomOutAt(100, 150), golden("kv3_mission_room_wide.png")},
        // Console 11: the view turns to it, then module information, in movie mode.
        {"module_info", "click 320 330\nwait 3000\n" + help, golden("kv3_walk_module_info.png")},
        {"module_info_picture", "click 527 341\nwait 1000\n", golden("kv3_walk_module_info_picture.png")},
        {"construction", std::string(kConstruction) + "wait 3000\n" + help, disabled("kv3_walk_construction.png", 280)},
        {"construction_modules", "click 505 464\nwait 1000\n", golden("kv3_walk_construction_modules.png")},
        {"orbit", std::string(kOrbit) + "wait 3000\n" + help, disabled("kv3_walk_orbit.png", 487)},
        {"orbit_moved", "click 584 108\nwait 500\nclick 627 85\nwait 500\nclick 627 152\nwait 1000\n",
         [](const testing_png::Rgb& shot) { EXPECT_TRUE(MatchesGolden(shot, "kv3_walk_orbit_moved.png")); }},
        {"orbit_later", "wait 4000\n", [](const testing_png::Rgb&) {}},
        {"interior", std::string(kInterior) + "wait 2500\n" + help, disabled("kv3_interior.png", 387)},
        {"interior_plan", "click 320 250\nwait 1500\n", golden("kv3_walk_interior_plan.png")},
        {"interior_closed", "key Escape\nwait 1000\n", golden("kv3_interior.png")},
        // Through the core's port into the node, on into the laboratory and its film, which loops;
        // back into the node, into the habitation module and its film in a frame.
        {"interior_node", zoomOut + "click 560 200\nwait 2500\n", golden("kv3_node.png")},
        {"interior_lab", zoomOut + Turn(1) + "click 130 250\nwait 2500\n", golden("kv3_walk_lab.png")},
        {"interior_lab_movie", zoomOut + Turn(4) + "click 150 280\nwait 2500\n",
         [](const testing_png::Rgb& shot) {
             EXPECT_TRUE(MatchesGoldenAround(shot, "kv3_walk_lab_movie.png", {120, 90, 520, 390}));
             EXPECT_GT(DarkFraction(shot, 120, 90, 520, 390), 0.5);  // the film's black ground
         }},
        {"interior_lab_closed", "key Escape\nwait 1000\n", golden("kv3_walk_lab_experiment.png")},
        {"interior_node_again", Turn(2) + "click 320 200\nwait 2500\n", golden("kv3_walk_node_from_lab.png")},
        // The pointer leaves the doorway it came through before its tooltip would show.
        {"interior_hab", zoomOut + Turn(3) + "click 320 230\nwait 400\nmove 320 470\nwait 2100\n",
         golden("kv3_walk_hab.png")},
        {"interior_hab_movie", zoomOut + Turn(4) + "click 150 260\nwait 2500\n",
         [](const testing_png::Rgb& shot) {
             EXPECT_TRUE(MatchesGoldenAround(shot, "kv3_walk_hab_movie.png", {120, 100, 520, 400}));
             EXPECT_GT(DarkFraction(shot, 130, 110, 510, 390), 0.5);
         }},
        {"interior_hab_closed", "key Escape\nwait 1000\n", golden("kv3_walk_hab_quarters.png")},
        // Console 12: launch information, then its site button.
        {"launch_info", std::string(kMissionRoom) + wideRoom + "click 600 330\nwait 2000\n" + help,
         golden("kv3_walk_launch_info.png")},
        {"launch_sites", "click 522 211\nwait 2000\n" + help, golden("kv3_walk_launch_sites.png")},
        {"launch_site_popup", "click 180 172\nwait 1500\n", golden("kv3_walk_launch_site_popup.png")},
        {"launch_site_map", "click 180 172\nwait 1000\n", golden("kv3_walk_launch_sites.png")},
        // Turned half round, the widest view shows consoles 13, 14 and 15: launch sites, the
        // interior where it was left, and the orbit view after the globe has turned once.
        {"room_turned", std::string(kMissionRoom) + wideRoom + Turn(3), golden("kv3_walk_room_turned.png")},
        {"launch_sites_console", "click 320 330\nwait 2000\n", golden("kv3_walk_launch_sites_console.png")},
        {"interior_console", std::string(kMissionRoom) + wideRoom + Turn(3) + "click 30 330\nwait 3000\n",
         disabled("kv3_walk_interior_console.png", 387)},
        {"orbit_console", std::string(kMissionRoom) + wideRoom + Turn(3) + "click 600 330\nwait 4000\n",
         [](const testing_png::Rgb& shot) { EXPECT_TRUE(ButtonDisabled(shot, 487)); }},
        // The station as it stands is kept; a node with the cupola on its top port and the
        // logistics module beside is opened, whose interior starts in the node facing the way to
        // construction. Through it to the construction screen and back; into the logistics
        // module and its manifest, back into the node, up into the cupola and its film of the
        // Earth in a frame. Then the station kept is opened again.
        {"interior_three", std::string(kFile) + "wait 500\nfile " + (dir / "kept.kvs") + "\n" + kSaveRow +
                               "wait 1500\n" + kFile + "wait 500\nfile " + (dir / "three.kvs") + "\n" + kOpenRow +
                               "wait 2500\n" + kInterior + "wait 2500\n",
         golden("kv3_walk_three.png")},
        {"construction_from_node", "click 320 250\nwait 3000\n", golden("kv3_walk_construction_three.png")},
        {"interior_logi", std::string(kInterior) + "wait 2500\n" + zoomOut + Turn(3) + "click 93 253\nwait 2500\n",
         golden("kv3_walk_logi.png")},
        {"interior_logi_manifest", zoomOut + Turn(4) + "click 150 300\nwait 2500\n",
         golden("kv3_walk_logi_manifest.png")},
        {"interior_cupola",
         "key Escape\nwait 1000\n" + Turn(2) + "click 320 240\nwait 2500\n" + zoomOut +
             "drag 320 400 320 100\nwait 300\ndrag 320 400 320 100\nwait 300\nclick 320 187\nwait 2500\n" + zoomOut,
         golden("kv3_walk_cupola.png")},
        {"interior_cupola_movie", Turn(3) + "click 320 96\nwait 2500\n",
         [](const testing_png::Rgb& shot) {
             EXPECT_TRUE(MatchesGoldenAround(shot, "kv3_walk_cupola_movie.png", {240, 185, 400, 305}));
             EXPECT_GT(BlueFraction(shot, 240, 185, 400, 305), 0.25);  // the film's oceans
         }},
        {"interior_cupola_closed", "key Escape\nwait 1000\n", golden("kv3_walk_cupola_earth_view.png")},
        {"kept_opened", std::string(kFile) + "wait 500\nfile " + (dir / "kept.kvs") + "\n" + kOpenRow + "wait 2500\n",
         [](const testing_png::Rgb&) {}},
        // Console 16: construction again.
        {"construction_again", std::string(kMissionRoom) + wideRoom + "click 30 330\nwait 3000\n",
         golden("kv3_walk_construction.png")},
        // A station of one node, opened; Ctrl drags move it and the laboratory's preview away.
        // The laboratory docks on the node's left port: the ports stand off the faces, so the
        // two touch only there.
        {"construction_docked_lab",
         std::string(kFile) + "wait 500\nfile " + (dir / "node.kvs") + "\n" + kOpenRow +
             "wait 2500\nclick 505 422\nwait 500\nclick 450 83\nwait 1500\n" + "hold Ctrl\n" +
             "drag 200 400 200 200\ndrag 520 400 520 240\ndrag 520 400 520 240\ndrag 520 400 520 240\n" +
             "release Ctrl\nwait 500\n" +
             "click 502 253\nwait 500\nclick 135 310\nwait 500\nclick 619 422\nwait 1500\n",
         golden("kv3_walk_construction_docked_lab.png")},
        // A second laboratory on the node's top port would pass through the first (each 2.2
        // across beside a node 1.6 across): refused with the collision alert, the station stays.
        // The preview's body is clicked first, as the port picked last is picked again.
        {"construction_collision",
         "click 520 330\nwait 300\nclick 502 253\nwait 500\nclick 180 200\nwait 500\nclick 619 422\nwait 1500\n",
         [](const testing_png::Rgb& shot) {
             EXPECT_TRUE(MatchesGoldenIn(shot, "alert_collision.png", {170, 165, 470, 315}));
             EXPECT_TRUE(MatchesGolden(shot, "kv3_walk_construction_collision.png"));
         }},
        {"construction_refused", "click 319 289\nwait 1000\n", golden("kv3_walk_construction_refused.png")},
        // In module mode a click on the laboratory selects it and the remove button takes it off.
        {"construction_removed_lab", "click 505 464\nwait 500\nclick 60 330\nwait 800\nclick 619 464\nwait 1500\n",
         golden("kv3_walk_construction_removed_lab.png")},
        // A station of one truss segment: a solar array docks by its mast on the truss's middle
        // port; in module mode a click on its panel selects it and the remove button takes it off.
        {"construction_docked",
         std::string(kFile) + "wait 500\nfile " + (dir / "truss.kvs") + "\n" + kOpenRow +
             "wait 2500\nclick 505 422\nwait 500\nclick 450 183\nwait 1500\nhold Ctrl\ndrag 150 320 150 20\n" +
             "drag 520 400 520 240\ndrag 520 400 520 240\ndrag 520 400 520 240\ndrag 520 400 520 240\n" +
             "drag 520 400 520 240\nrelease Ctrl\nwait 500\n" +
             "click 546 380\nwait 500\nclick 196 246\nwait 500\nclick 619 422\nwait 1500\n",
         golden("kv3_walk_construction_docked.png")},
        {"construction_removed", "click 505 464\nwait 500\nclick 180 170\nwait 800\nclick 619 464\nwait 1500\n",
         golden("kv3_walk_construction_removed.png")},
        {"about", std::string(kAbout) + "wait 800\n", golden("kv3_about.png")},
        // Its pages, More after the last going round to the second.
        {"about_2", "click 580 70\nwait 600\n", golden("kv3_about_2.png")},
        {"about_6", "click 580 70\nwait 600\nclick 580 70\nwait 600\nclick 580 70\nwait 600\nclick 580 70\nwait 600\n",
         golden("kv3_about_6.png")},
        {"about_again", "click 580 70\nwait 600\n", golden("kv3_about_2.png")},
        {"about_back", "click 460 70\nwait 800\n", golden("kv3_walk_construction_removed.png")},
        {"file_menu", std::string(kFile) + "wait 500\n", [](const testing_png::Rgb&) {}},
        {"saved", "file " + (dir / "walk") + "\n" + kSaveRow + "wait 1500\n", golden("kv3_walk_construction_removed.png")},
        {"opened", std::string(kFile) + "wait 500\nfile " + (dir / "walk.kvs") + "\n" + kOpenRow + "wait 2500\n",
         [](const testing_png::Rgb&) {}},
        // Back through the history: the mission room, construction, launch sites.
        {"back_1", std::string(kBack) + "wait 2500\n", disabled("kv3_mission_room.png", 149)},
        {"back_2", std::string(kBack) + "wait 2500\n", [](const testing_png::Rgb&) {}},
        {"back_3", std::string(kBack) + "wait 2500\n", [](const testing_png::Rgb&) {}},
    };
}

// The help topics the walk through every screen opens, in order.
std::vector<std::string> Session::EveryScreensTopics() {
    return {"3000.htm", "5000.htm", "1000.htm", "4000.htm", "2000.htm", "6000.htm", "7000.htm"};
}

TEST_F(Session, AWalkThroughEveryScreen) {
    const std::vector<Stop> stops = EveryScreen();
    auto run = Run(stops, kQuitFromTheFileMenu);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    Check(stops);
    EXPECT_EQ(run.errors.find("LeakSanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("AddressSanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.output.find("message box:"), std::string::npos) << run.output;
    EXPECT_EQ(Topics(EveryScreensTopics().size()), EveryScreensTopics());
    EXPECT_TRUE(std::filesystem::exists(dir / "walk.kvs"));

    // Four seconds on, the clock has moved the Earth under the station; the camera panel stays.
    testing_png::Rgb moved, later;
    ASSERT_TRUE(testing_png::ReadPng(dir / "orbit_moved.png", moved));
    ASSERT_TRUE(testing_png::ReadPng(dir / "orbit_later.png", later));
    EXPECT_GT(DifferingRegion(moved, later, 0, 400, 640, 480), 0.01);
    EXPECT_EQ(DifferingRegion(moved, later, 570, 50, 640, 165), 0);
}

// The walk through every screen in a real window: each screen shows there what it shows
// headless, and the program ends with code 0. Its stops answer no message box: SDL shows those
// in a window of their own that the pointer and keyboard of a virtual X server cannot be relied
// on to reach, so a stop that answers one is left out. The loading picture is walked past but
// not compared: the real window never showed it, in screenshots 100 ms apart, before the
// mission room replaced it.
TEST_F(Session, AWalkThroughEveryScreenInARealWindow) {
    if (system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    if (testing_png::UpdatingGolden()) GTEST_SKIP() << "the goldens are the headless run's";
    std::vector<Stop> stops;
    for (Stop& stop : EveryScreen()) {
        if (stop.steps.find("answer ") != std::string::npos) continue;
        if (std::string(stop.name) == "loading") stop.check = [](const testing_png::Rgb&) {};
        stops.push_back(std::move(stop));
    }
    auto x = RealWindowRun(stops, kQuitFromTheFileMenu);
    EXPECT_FALSE(x.timedOut);
    EXPECT_TRUE(x.output.ends_with("exit 0\n")) << x.output << dir.Read("x.log");
    EXPECT_EQ(dir.Read("x.log").find("Sanitizer"), std::string::npos) << dir.Read("x.log");
    g_realClock = true;
    Check(stops);
    g_realClock = false;
    EXPECT_EQ(Topics(EveryScreensTopics().size()), EveryScreensTopics());
    EXPECT_TRUE(std::filesystem::exists(dir / "walk.kvs"));
}

// The file dialogs of a real window, drawn by the program: while one is up the screen behind
// takes no clicks, and a path typed into it whole, slashes, dashes, underscores and dots, is
// the one used.
TEST_F(Session, ARealWindowsFileDialogsTakeTheKeysAndHoldTheScreen) {
    if (system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null") != 0)
        GTEST_SKIP() << "xvfb-run, xdotool or ImageMagick's import is not installed";
    const std::string start = "wait 3500\nclick 320 240\nwait 1500\nclick 320 240\nwait 3000\n";
    const std::vector<Stop> stops = {
        // Back, clicked while the open dialog is up, does nothing; Escape cancels it.
        {"interior", start + kInterior + "wait 2500\n" + kFile + "wait 500\n" + kOpenRow + "wait 1500\n" + kBack +
                         "wait 1500\nkey Escape\nwait 1000\n",
         [](const testing_png::Rgb& shot) { EXPECT_TRUE(MatchesGolden(shot, "kv3_interior.png")); }},
        {"saved", kFile + ("wait 500\nfile " + (dir / "saved_copy-v2.kvs") + "\n") + kSaveRow + "wait 1500\n",
         [](const testing_png::Rgb& shot) { EXPECT_TRUE(MatchesGolden(shot, "kv3_interior.png")); }},
    };
    auto x = RealWindowRun(stops, kQuitFromTheFileMenu);
    EXPECT_TRUE(x.output.ends_with("exit 0\n")) << x.output << dir.Read("x.log");
    EXPECT_EQ(dir.Read("x.log").find("Sanitizer"), std::string::npos) << dir.Read("x.log");
    Check(stops);
    EXPECT_TRUE(std::filesystem::exists(dir / "saved_copy-v2.kvs"));
}

// The click pane lies over the movie's square: a click inside it goes on at once, long
// before the 4-second logo would end by itself.
TEST_F(Session, AClickInsideTheLogosSquareGoesOnAtOnce) {
    const std::vector<Stop> stops = {
        {"startup", "wait 800\nclick 320 240\nwait 1400\n",
         [](const testing_png::Rgb& shot) { EXPECT_LT(DarkFraction(shot, 0, 0, 640, 480), 0.5); }},
    };
    auto run = Run(stops, "");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    Check(stops);
}
