// Files that the layers load when they first need them: constellation figures and
// boundaries from the shipped catalogues, and the minor-body and description files, here
// small ones of the test's own or refused.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "sky/tests/sky_fixture.h"
#include "testing/temp_folder.h"

namespace {

using namespace sky_test;

// The factor 1.0 makes each product a double. In int, three squares near 32767 would add up to
// about 3.2e9 and overflow.
double Length(const int16_t* v) { return std::sqrt(1.0 * v[0] * v[0] + 1.0 * v[1] * v[1] + 1.0 * v[2] * v[2]); }

TEST_F(SkyLibrary, ConstellationFiguresAndBoundariesLoad) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(sky::LoadConstellationFigures(), 1);
    ASSERT_EQ(sky::LoadConstellationBoundaries(), 1);
    struct Row {
        sky::MemBlock* index;
        sky::MemBlock* data;
        uint32_t recordSize;
        int vectors;  // Q15 unit vectors per record, 4 values apart
    };
    for (Row row : {Row{&sky::FigureIndex, &sky::FigureData, 28, 2}, Row{&sky::BoundaryIndex, &sky::BoundaryData, 8, 1}}) {
        const auto* spans = static_cast<const sky::ZoneSpan16*>(row.index->Data);
        // The data block stays locked while its values are read, so the pointer is taken after
        // this call and not used past the unlock at the loop's end.
        ASSERT_EQ(sky::LockBlock(row.data, 1), 1);
        const auto* values = static_cast<const int16_t*>(row.data->Data);
        uint32_t records = row.data->Size / row.recordSize, total = 0;
        for (int c = 0; c < 88; ++c) {
            EXPECT_GT(spans[c].Count, 0) << c;
            total += spans[c].Count;
            ASSERT_LE(spans[c].First + spans[c].Count, records);
        }
        // With each span inside the data, equal totals mean that no record is left over unless two
        // spans overlap.
        EXPECT_EQ(total, records);
        // recordSize is in bytes and values are 16-bit, hence the half: a 28-byte figure record is
        // 14 values, with its vectors at values 0 and 7.
        for (uint32_t r = 0; r < records; ++r)
            for (int v = 0; v < row.vectors; ++v)
                ASSERT_NEAR(Length(values + r * row.recordSize / 2 + 7 * v), 32767.0, 4.0) << r;
        sky::LockBlock(row.data, 0);
    }
}

TEST_F(SkyLibrary, AConstellationIndexBeyondItsFileIsRefused) {
    std::ifstream in(std::string(KV3_APP_DIR) + "/CATALOGS/CS_BOUN.DAT", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // At 4 bytes an entry, entry 87 starts at byte 348 and its second field at byte 350.
    bytes[4 * 87 + 2] = '\x7F';  // the last constellation's count
    testing_support::TempFolder folder;
    folder.Write("CATALOGS/CS_BOUN.DAT", bytes);
    ASSERT_EQ(Start(), 0);
    // The temporary folder comes first, so its altered copy stands in for the shipped file.
    sky_host::TheHost().folders = {folder.path(), KV3_APP_DIR};
    EXPECT_EQ(sky::LoadConstellationBoundaries(), 0);
}

TEST_F(SkyLibrary, MinorBodyAndDescriptionFiles) {
    ASSERT_EQ(Start(), 0);
    GetSkyDataPtr()->View.CometLabels = 4;
    sky_host::TheHost().refused = {"CATALOGS/COM_NIDX.DAT"};
    EXPECT_EQ(sky::LoadMinorBodyIndexFile(1, &sky::CometCatalogue), 0);  // no file for mode 4
    EXPECT_EQ(sky::LoadObjectElements(1, 1), 1);                         // not a described kind
    EXPECT_EQ(sky::ReadObjectDescription(7, 0), 1);
    // A small asteroid description file: the elements come out in their order.
    testing_support::TempFolder folder;
    std::string record;
    // Appends the low bytes of the number, highest first, whatever the host's byte order: 2451545
    // in 4 bytes becomes 00 25 68 59.
    auto put = [&record](uint64_t bits, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) record.push_back(static_cast<char>(bits >> (8 * i) & 0xFF));
    };
    for (float f : {10.f, 11.f, 12.f, 13.f, 14.f, 15.f, 16.f}) {
        uint32_t bits;
        // Copies the float's bit pattern; a plain assignment would store 10 for 10.f.
        std::memcpy(&bits, &f, 4);
        put(bits, 4);
    }
    put(2451545, 4);
    double half = 0.5;
    uint64_t bits;
    std::memcpy(&bits, &half, 8);
    put(bits, 8);
    // The fields fill 28 + 4 + 8 = 40 bytes; zeros pad the record to 164.
    record.resize(164, '\0');
    folder.Write("CATALOGS/AST_DESC.DAT", record + record);
    sky_host::TheHost().folders = {folder.path(), KV3_APP_DIR};
    ASSERT_EQ(sky::LoadObjectElements(2, 2), 1);
    // Each value less 10 is its 0-based place in the file, so the elements are taken from places
    // 1, 3, 2, 5, 4, 6 and 0.
    const double expected[7] = {11, 13, 12, 15, 14, 16, 10};
    // The unary plus yields a plain value, so EXPECT_EQ binds no reference to the field itself.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(+(sky::CentreElements.values[i]), expected[i]) << i;
    EXPECT_EQ(+(sky::CentreElements.epochDay), 2451545);
    EXPECT_EQ(+(sky::CentreElements.epochFraction), 0.5);
    // The file holds two records and this call counts from 1, so 2 is the last and 3 is past the
    // end.
    EXPECT_EQ(sky::LoadObjectElements(2, 3), 0);     // beyond the file
    EXPECT_EQ(sky::ReadObjectDescription(2, 1), 1);  // 0-based
    EXPECT_EQ(sky::ReadObjectDescription(2, 2), 0);
    sky_host::TheHost().refused = {"CATALOGS/AST_SPH.DAT"};
    EXPECT_EQ(sky::LoadMinorBodySphereFile(0, &sky::AsteroidCatalogue), 0);  // missing
}

}  // namespace
