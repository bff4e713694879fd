// The program KV3 run whole in the headless display with a script of a user's steps, one
// screenshot at each stop, and what it shows checked stop by stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/golden.h"
#include "testing/rgb_png.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

const std::string kGoldenFolder = std::string(KV3_SOURCE_DIR) + "/station/tests/golden/";

// Pixels whose largest channel difference passes `tolerance`.
int Differing(const testing_png::Rgb& a, const testing_png::Rgb& b, int tolerance) {
    int n = 0;
    for (size_t i = 0; i + 2 < a.bytes.size(); i += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a.bytes[i + c] - b.bytes[i + c]));
        if (d > tolerance) ++n;
    }
    return n;
}

double DarkFraction(const testing_png::Rgb& shot, int left, int top, int right, int bottom) {
    int dark = 0, all = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x, ++all) {
            const uint8_t* p = &shot.bytes[(static_cast<size_t>(y) * shot.width + x) * 3];
            if (std::max({p[0], p[1], p[2]}) < 16) ++dark;
        }
    return all ? static_cast<double>(dark) / all : 0;
}

::testing::AssertionResult MatchesGolden(const testing_png::Rgb& shot, const std::string& name) {
    testing_png::Rgb expected;
    if (auto loaded = testing_png::LoadGolden(kGoldenFolder + name, shot, expected); !loaded) return loaded;
    int differing = Differing(shot, expected, 24);
    if (differing > shot.width * shot.height / 200)
        return ::testing::AssertionFailure() << differing << " pixels differ from " << name;
    return ::testing::AssertionSuccess();
}

// One stop of the session: the steps that lead there, then what its screenshot must show.
struct Stop {
    const char* name;
    const char* steps;
    std::function<void(const testing_png::Rgb&)> check;
};

class Session : public ::testing::Test {
protected:
    // The stops in order, then `after`: the steps past the last stop.
    testing_support::ProgramRun Run(const std::vector<Stop>& stops, const std::string& after) {
        std::string script;
        for (const Stop& stop : stops) script += std::string(stop.steps) + "screenshot " + (dir / stop.name) + ".png\n";
        script += after;
        return testing_support::RunProgram(
            {KV3_PROGRAM},
            {{"KV3_BACKEND", "headless"},
             {"KV3_HEADLESS_SCRIPT", dir.Write("session.txt", script)},
             {"KV3_HEADLESS_ECHO", "1"},
             {"KV3_WINDIR", dir / "windows"},
             {"KV3_PICTURES_DIR", dir / "pictures"},
             {"ASAN_OPTIONS", "detect_leaks=1"}},
            180000);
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
    testing_support::TempFolder dir;
};

}  // namespace

// As far as the screens of this program go: the logo, the start-up movie and, after the
// catalogue and the default station have loaded, the mission room, which has no screen yet
// and is reported as any screen without a factory, ending the run.
TEST_F(Session, LogoThenStartUpMovieThenTheMissingMissionRoomIsReported) {
    const std::vector<Stop> stops = {
        // The logo's ring has reached its full size and its title is shown from 2.4 s to the
        // end of the 4-second movie.
        {"logo", "wait 3500\n",
         [](const testing_png::Rgb& shot) {
             EXPECT_TRUE(MatchesGolden(shot, "kv3_logo.png"));
             EXPECT_GT(DarkFraction(shot, 0, 0, 170, 480), 0.99);  // left of the movie's square
         }},
        // A click anywhere, inside the movie's square too, leads to the start-up movie, which
        // fills the window.
        {"startup", "click 320 240\nwait 1500\n",
         [](const testing_png::Rgb& shot) { EXPECT_LT(DarkFraction(shot, 0, 0, 640, 480), 0.5); }},
    };
    // A click on the start-up movie loads the catalogue and the default station and asks for
    // the mission room.
    auto run = Run(stops, "click 320 240\nwait 3000\n");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    Check(stops);
    EXPECT_NE(run.output.find("message box: Application Error: Cannot show screen 32002"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.errors.find("LeakSanitizer"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("AddressSanitizer"), std::string::npos) << run.errors;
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
