// Planet textures read on demand from the shipped PlanetBM folder, with the levels lowered
// when memory is short.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "sky/tests/sky_fixture.h"
#include "testing/temp_folder.h"

namespace {

using namespace sky_test;

// Global because AvailableMemory is a plain function pointer, so its replacement can carry no
// state of its own.
uint64_t gAvailable = 0;
uint64_t Available() { return gAvailable; }

class PlanetImages : public SkyLibrary {
protected:
    // Runs after a failed ASSERT too, so the replaced memory query can't leak into later tests.
    void TearDown() override {
        sky::AvailableMemory = saved_;
        SkyLibrary::TearDown();
    }
    // Initialised when the fixture is constructed, before a test body can swap the pointer.
    uint64_t (*saved_)() = sky::AvailableMemory;
};

TEST_F(PlanetImages, LevelsFollowTheMemoryLeft) {
    ASSERT_EQ(Start(), 0);
    sky::AvailableMemory = Available;
    struct Row {
        uint64_t available;
        uint16_t asked, loaded;  // 0: nothing loaded
    };
    // The rows share one library start, so order matters: 60000 leaves level 0 even after level 2
    // was loaded, and the next row still reaches 3. A shortage is therefore not remembered against
    // the body.
    const Row rows[] = {{150000, 3, 1}, {250000, 3, 2}, {60000, 3, 0}, {10000000, 3, 3}, {80000, 255, 0}};
    const int earth = 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.available);
        gAvailable = row.available;
        const uint8_t* texture = sky::LoadPlanetTexture(earth, row.asked, 0);
        EXPECT_EQ(texture != nullptr, row.loaded != 0);
        EXPECT_EQ(sky::PlanetLoadedLevel(earth), row.loaded);
        if (texture) sky::UnlockPlanetTexture(earth);
    }
    EXPECT_EQ(sky::PlanetMaxLevel(earth), 3);
    EXPECT_GT(sky::PlanetRingCount(5), 0);  // Saturn
}

TEST_F(PlanetImages, AnotherVariantReusesTheBlockAndAFailureDisablesTheBody) {
    ASSERT_EQ(Start(), 0);
    const int earth = 2;  // variants 0 (the surface) and 1 (under clouds)
    const auto file = [](const char* name) {
        std::ifstream in(std::string(KV3_APP_DIR) + "/PlanetBM/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string surface = file("03_10"), clouds = file("03_11");
    // Six cube faces of 89 by 89 texels: 6 * 7921 = 47526 bytes.
    ASSERT_EQ(surface.size(), 47526u);
    ASSERT_EQ(clouds.size(), 47526u);
    ASSERT_NE(surface, clouds);
    const uint8_t* first = sky::LoadPlanetTexture(earth, 1, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(first, surface.data(), surface.size()), 0);
    sky::UnlockPlanetTexture(earth);
    const uint8_t* again = sky::LoadPlanetTexture(earth, 1, 1);
    // Both variants have the same size at level 1, so the second overwrites the first in place;
    // the surface bytes had to be compared before this load.
    EXPECT_EQ(again, first);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::memcmp(again, clouds.data(), clouds.size()), 0);
    sky::UnlockPlanetTexture(earth);
    // Comes after the other Earth loads, since this failure drops the body's highest level to 0.
    EXPECT_EQ(sky::LoadPlanetTexture(earth, 1, 7), nullptr);  // no such file
    EXPECT_EQ(sky::PlanetMaxLevel(earth), 0);
    std::string ring(65536, '\0');
    EXPECT_EQ(sky::LoadRingTexture(ring.data(), 1), 1);
    EXPECT_EQ(sky::LoadRingTexture(ring.data(), 0), 1);
}

TEST_F(PlanetImages, AnIndexOfFortyFiveBodiesFailsTheStartUp) {
    std::ifstream in(std::string(KV3_APP_DIR) + "/PlanetBM/PLIBM", std::ios::binary);
    std::string index((std::istreambuf_iterator<char>(in)), {});
    // Walk 45 records: a 6-byte head, then the rings.
    size_t at = 0;
    for (int body = 0; body < 45; ++body) {
        // Unsigned casts keep a count above 127 from turning negative. With 3 rings a record takes
        // 6 + 30 = 36 bytes for kind 0, otherwise 6 + 6 = 12.
        uint8_t rings = static_cast<uint8_t>(index[at + 4]), kind = static_cast<uint8_t>(index[at + 5]);
        at += 6 + rings * (kind == 0 ? 10u : 2u);
    }
    testing_support::TempFolder folder;
    // The cut falls on a record boundary, so only the number of bodies is wrong.
    folder.Write("PlanetBM/PLIBM", index.substr(0, at));
    sky_host::TheHost().folders = {folder.path(), KV3_APP_DIR};
    EXPECT_EQ(Start(), 1);
    // The whole index in the same place must start, which pins the failure on the cut.
    folder.Write("PlanetBM/PLIBM", index);
    sky_host::Install();
    EXPECT_EQ(Start(), 0);
}

}  // namespace
