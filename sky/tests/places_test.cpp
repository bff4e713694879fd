// Place names of a body's surface: small files written here, damaged copies of them, and the
// files the project ships.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/sky_texts.h"
#include "sky/tests/sky_host.h"

namespace {

using namespace sky;
namespace fs = std::filesystem;

struct Place {
    std::string name;
    int16_t x, y;
};

void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v >> 16);
    Put16(s, v & 0xFFFF);
}

std::string EntryBytes(const Place& p) {
    std::string e;
    e += static_cast<char>(6 + p.name.size() + 1);
    e += '\0';
    Put16(e, static_cast<uint16_t>(p.x));
    Put16(e, static_cast<uint16_t>(p.y));
    return e + p.name + '\0';
}

// A file of n = 1 whose six cells all hold the same places, so that the lookup finds them
// whichever cell it picks.
std::string EveryCell(const std::vector<Place>& places) {
    std::string list;
    for (const Place& p : places) list += EntryBytes(p);
    std::string file = "PLACES";
    Put16(file, 1);
    Put16(file, 0);
    Put16(file, 0);
    for (int c = 0; c < 6; ++c) Put32(file, static_cast<uint32_t>(12 + 24 + c * list.size()));
    for (int c = 0; c < 6; ++c) file += list;
    return file;
}

class Places : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("places_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "CATALOGS");
        auto& host = sky_host::TheHost();
        host = {};
        host.folders = {folder_.string()};
        sky_host::Install();
    }
    void TearDown() override {
        FreePlaces();
        fs::remove_all(folder_);
    }
    void Write(const std::string& name, const std::string& bytes) {
        FreePlaces();
        std::ofstream(folder_ / "CATALOGS" / name, std::ios::binary) << bytes;
    }
    std::string Nearest(int32_t x, int32_t y) {
        char text[40];
        FindNearestPlace(x, y, text, sizeof text);
        return text;
    }
    fs::path folder_;
};

// Coordinates in arc minutes from tzdata's zone1970.tab: Paris +4852+00220, Madrid +4024-00341.
TEST_F(Places, NearestPlaceWithinItsDistance) {
    Write("PLC_EART.DAT", EveryCell({{"Madrid", -221, 2424}, {"Paris", 140, 2932},
                                     {"Aaaaaaaaaabbbbbbbbbb", 1000, 1000}, {"Sixteen letters.", 2000, 2000}}));
    ASSERT_EQ(LoadPlaces(3), 0);
    EXPECT_EQ(Nearest(141, 2931), "Paris");       // the observer a kilometre or two from the city
    EXPECT_EQ(Nearest(140 + 14, 2932 + 14), "Paris");  // 392 square arc minutes away: still near
    EXPECT_EQ(Nearest(140 + 15, 2932 + 15), "no known place");  // 450: not below the limit
    EXPECT_EQ(Nearest(-1800, 1800), "no known place");  // mid-Atlantic
    EXPECT_EQ(Nearest(1000, 1000), "Aaaaaaaaaabbb.");   // 20 letters: the first 13 and a stop
    EXPECT_EQ(Nearest(2000, 2000), "Sixteen letters.");
}

TEST_F(Places, NoPlacesLoadedGivesTheNoPlaceText) {
    FreePlaces();
    EXPECT_EQ(Nearest(140, 2932), "no known place");
    EXPECT_EQ(LoadPlaces(5), -1);  // Jupiter has no file
    EXPECT_EQ(LoadPlaces(3), -1);  // none written yet
    EXPECT_EQ(Nearest(140, 2932), "no known place");
}

TEST_F(Places, TheCellOfADirection) {
    // Worked by hand for n = 2 (cells 256 x 256 on a face edge of 512).
    struct Case {
        int32_t x, y, cell;
    } cases[] = {
        {0, 0, 3},          // (1, 0, 0): face +x, both components 0 lie on the cell edge 256
        {10800, 0, 7},      // (-1, 0, 0): face -x
        {0, 5400, 19},      // the north pole: face +z
        {0, -5400, 23},     // the south pole: face -z
        {5400, -1800, 9},   // (0, 0.866, -0.5): face +y, row from -0.577: 108 -> 0
        {-5400, 1800, 15},  // (0, -0.866, 0.5): face -y, row from 0.577: 403 -> 1
    };
    for (const Case& c : cases) EXPECT_EQ(CubeCell(c.x, c.y, 2), c.cell) << c.x << " " << c.y;
}

TEST_F(Places, DamagedFilesAreRefused) {
    std::string good = EveryCell({{"Paris", 140, 2932}});
    ASSERT_EQ(good.size(), 36u + 6 * 12);
    auto with = [&](size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"wrong magic", with(0, "PLACEZ")},
        {"too short for its header", good.substr(0, 10)},
        {"no cells", with(6, std::string("\0\0", 2))},
        {"an offset table that does not fit", with(6, std::string("\0\x09", 2))},
        {"offsets out of order", with(12, std::string("\0\0\0\x40", 4))},
        {"an offset before the table's end", with(12, std::string("\0\0\0\x10", 4))},
        {"an offset beyond the file", with(32, std::string("\0\0\x10\0", 4))},
        {"an entry shorter than its fixed part", with(36, std::string("\x05", 1))},
        {"an entry running into the next list", with(36, std::string("\x0D", 1))},
        {"a name without its terminator", with(47, std::string("s", 1))},
        {"the last entry running past the file", good.substr(0, good.size() - 1)},
    };
    for (const Case& c : cases) {
        Write("PLC_EART.DAT", c.bytes);
        EXPECT_EQ(LoadPlaces(3), -1) << c.what;
        EXPECT_EQ(Nearest(140, 2932), "no known place") << c.what;
    }
    Write("PLC_EART.DAT", good);
    EXPECT_EQ(LoadPlaces(3), 0);
    // A zero length ends a list early.
    std::string emptied = good;
    for (size_t c = 0; c < 6; ++c) emptied[36 + 12 * c] = '\0';
    Write("PLC_EART.DAT", emptied);
    EXPECT_EQ(LoadPlaces(3), 0);
    EXPECT_EQ(Nearest(140, 2932), "no known place");
}

TEST_F(Places, EveryShippedFileLoads) {
    sky_host::TheHost().folders = {KV3_APP_DIR};
    for (int16_t body : {2, 3, 4, 10}) EXPECT_EQ(LoadPlaces(body), 0) << body;
    ASSERT_EQ(LoadPlaces(3), 0);
    EXPECT_EQ(Nearest(141, 2931), "Paris");
    EXPECT_EQ(Nearest(-1800, 1800), "no known place");
    ASSERT_EQ(LoadPlaces(4), 0);
    EXPECT_EQ(Nearest(-7986, 1104), "Olympus Mons");  // 18.4 N, 226.9 E (133.1 W)
    ASSERT_EQ(LoadPlaces(10), 0);
    EXPECT_EQ(Nearest(1410, 39), "Apollo 11");  // 0.647 N, 23.505 E
}

}  // namespace
