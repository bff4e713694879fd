// The media generator as a program: what it refuses, with the file and line, without leaving a
// partial tree; and the same bytes from every run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// 1 + the number of line ends before `text` in the file's own text.
int LineOf(const std::string& file, const std::string& text) {
    size_t at = file.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return 1 + static_cast<int>(std::count(file.begin(), file.begin() + static_cast<long>(at), '\n'));
}

testing_support::ProgramRun Generate(const std::string& sources, const std::string& output) {
    return testing_support::RunProgram({KVMEDIA_PATH, sources, output},
                                       {{"KV3_BACKEND", "headless"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
}

struct BadInput {
    const char* what;
    const char* file;     // under media/
    const char* find;     // replaced in it
    const char* replace;
    const char* lineOf;   // the text whose line the message names, in the changed file
    const char* reason;
};

const BadInput kBadInputs[] = {
    {"a missing source", "pictures.txt", "photo 64 96 512 256 earth_1024.jpg", "photo 64 96 512 256 earth_2048.jpg",
     "photo 64 96 512 256 earth_2048.jpg", "missing source: earth_2048.jpg"},
    {"an unknown keyword", "tree/MEDIA/SCREENS/LAUN_SIT/SITES/SITE0.LST", "TEXT\t", "TEXTE\t", "TEXTE\t",
     "unknown keyword: TEXTE"},
    // The menu's faces are three stacked frames of 20 rows: 62 rows in all.
    {"a picture smaller than its frame layout", "pictures.txt", "MENU.PIC 640 62", "MENU.PIC 640 61",
     "button 0 0 30 20", "need 30 x 62, the picture is 640 x 61"},
    {"a region without its HOT row", "tree/MEDIA/SCREENS/LAUN_SIT/SITES/SITE0.LST", "HOT\t2\t", "# HOT\t2\t", "MASK\t",
     "region 2 has no HOT row"},
    {"a script naming a file the tree lacks", "tree/MEDIA/SCREENS/MOD_INF/MOD_INF.LST", "ITEMS:LAB.LST",
     "ITEMS:LABS.LST", "ITEMS:LABS.LST", "missing file: :MEDIA:SCREENS:MOD_INF:ITEMS:LABS.LST"},
    {"a model reaching beyond 3 units", "modules/lab.txt", "cylinder 4.4 1.1 16 0 -2.2 0", "cylinder 6.4 1.1 16 0 -3.2 0",
     "cylinder 6.4", "a module reaches at most 3 units from its origin"},
    // The laboratory has two ports.
    {"a NODE port the module does not have", "tree/MEDIA/VRMODELS/LAB.LST", "2\tNODE\t2", "2\tNODE\t3", "2\tNODE\t3",
     "LAB has no port 3"},
    {"a pop-up reaching out of the window", "tree/MEDIA/VRMODELS/DOCK.LST", "\t120\t90\t400\t300\t", "\t120\t190\t400\t300\t",
     "\t120\t190\t", "the pop-up does not fit inside 640 x 480"},
};

class Refusals : public ::testing::TestWithParam<BadInput> {};

TEST_P(Refusals, NameTheFileAndLineAndLeaveTheEarlierTree) {
    const BadInput& c = GetParam();
    testing_support::TempFolder dir;
    fs::path sources = fs::path(dir.path()) / "media", output = fs::path(dir.path()) / "app";
    fs::copy(KV3_SOURCE_DIR "/media", sources, fs::copy_options::recursive);
    std::string text = Read(sources / c.file);
    size_t at = text.find(c.find);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen(c.find), c.replace);
    Write(sources / c.file, text);
    // An earlier tree, which a refused run must leave as it was.
    dir.Write("app/MEDIA/EARLIER.TXT", "earlier");

    auto run = Generate(sources.string(), output.string());
    EXPECT_EQ(run.exitCode, 1);
    std::string expected = "media/" + std::string(c.file) + ":" + std::to_string(LineOf(text, c.lineOf)) + ": ";
    EXPECT_NE(run.errors.find(expected), std::string::npos) << run.errors << "\nexpected " << expected;
    EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    EXPECT_EQ(Read(output / "MEDIA/EARLIER.TXT"), "earlier");
    EXPECT_FALSE(fs::exists(output / "STATIONS"));
    int entries = 0;
    for (auto& e : fs::directory_iterator(output)) entries += e.path().filename() != "MEDIA";
    EXPECT_EQ(entries, 0) << "a work folder was left behind";
}

INSTANTIATE_TEST_SUITE_P(Sources, Refusals, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// A second run from the same sources gives the build's tree byte for byte, and replaces an
// earlier tree whole; the tree stays under 60 MB.
TEST(Generator, TwoRunsGiveTheSameBytes) {
    testing_support::TempFolder dir;
    dir.Write("app/MEDIA/EARLIER.TXT", "earlier");
    auto run = Generate(KV3_SOURCE_DIR "/media", dir / "app");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_FALSE(fs::exists(dir / "app/MEDIA/EARLIER.TXT"));
    int files = 0;
    uintmax_t bytes = 0;
    for (const char* top : {"MEDIA", "STATIONS"}) {
        fs::path mine = fs::path(dir / "app") / top, built = fs::path(KV3_APP_DIR) / top;
        for (auto& e : fs::recursive_directory_iterator(mine)) {
            fs::path relative = fs::relative(e.path(), mine);
            ASSERT_TRUE(fs::exists(built / relative)) << relative;
            if (!e.is_regular_file()) continue;
            ++files;
            bytes += e.file_size();
            EXPECT_TRUE(Read(e.path()) == Read(built / relative)) << relative << " differs";
        }
        for (auto& e : fs::recursive_directory_iterator(built))
            EXPECT_TRUE(fs::exists(mine / fs::relative(e.path(), built))) << e.path();
    }
    EXPECT_GT(files, 100);
    EXPECT_LT(bytes, 60u << 20) << "the tree is kept under 60 MB";
}

}  // namespace
