// Big-endian records converted in place by their templates.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sky/engine/engine.h"

namespace {

using namespace sky;

// Appends the low bytes of the value, most significant first, whatever the machine's own order:
// 0x01020304 in 4 bytes gives 01 02 03 04, and -7 as a 16-bit word gives FF F9.
void Put(std::string& out, uint64_t bits, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(bits >> (8 * i) & 0xFF));
}

TEST(ByteOrder, EachTemplateSpansItsRecord) {
    struct Row {
        const SwapTemplate* tmpl;
        int size;
        const char* record;
    };
    // Record sizes as the file formats give them.
    const Row rows[] = {
        {kHeaderWordTemplate, 2, "header word"},       {kZoneSpan16Template, 4, "16-bit zone span"},
        {kZoneSpan32Template, 8, "32-bit zone span"},  {kStarRecordTemplate, 28, "star"},
        {kDeepSkyRecordTemplate, 14, "deep sky"},      {kBoundaryPointTemplate, 8, "boundary point"},
        {kFigureRecordTemplate, 28, "figure"},         {kBodyInfoTemplate, 64, "body information"},
        {kStarNameIndexTemplate, 6, "star-name index"}, {kObjectDescriptionTemplate, 144, "description"},
        {kAsteroidDescTemplate, 164, "asteroid"},      {kCometDescTemplate, 222, "comet"},
        {kUserObjectTemplate, 290, "user object"},     {kConstellationInfoTemplate, 72, "constellation"},
    };
    for (const Row& row : rows) {
        int sum = 0;
        // A template starts with its number of groups, followed by two numbers for each group. The
        // first of the two is the bytes the group spans, so their sum must be the record length;
        // {1, 8, 8} below spans 8. A wrong sum would put the later records of a buffer out of
        // step.
        for (int g = 0; g < row.tmpl[0]; ++g) sum += row.tmpl[1 + 2 * g];
        EXPECT_EQ(sum, row.size) << row.record;
    }
}

TEST(ByteOrder, StarRecordsConvertFieldByField) {
    std::string bytes;
    // Each record takes 4 + 4 + 2 + 12 + 2 + 4 = 28 bytes. Only the description number differs
    // between the two, which tells them apart after the conversion.
    for (int n = 0; n < 2; ++n) {
        Put(bytes, 0x01020304u + n, 4);           // description number
        Put(bytes, 123456u, 4);                   // SAO number
        Put(bytes, static_cast<uint16_t>(-7), 2); // Yale number
        // Three direction components, then three of motion, with both signs at full scale to show
        // that the sign survives.
        for (int16_t v : {32767, -32767, 100, -1, 2, -3}) Put(bytes, static_cast<uint16_t>(v), 2);
        Put(bytes, static_cast<uint16_t>(-20), 2);
        // The explicit length takes exactly four single-byte fields. The conversion must leave
        // them in place; 0xFE is later read as a signed -2.
        bytes += std::string("\x46\xFE\x0B\x1D", 4);
    }
    // Conversion happens in place, so the second copy has to be taken before either buffer is
    // touched.
    std::vector<char> once(bytes.begin(), bytes.end()), twice = once;
    // The length is in bytes, not records: 56 covers two stars. Converting them together must
    // equal two separate calls, which shows that the template starts afresh at each record.
    SwapRecords(kStarRecordTemplate, 56, once.data());
    SwapRecords(kStarRecordTemplate, 28, twice.data());
    SwapRecords(kStarRecordTemplate, 28, twice.data() + 28);
    EXPECT_EQ(once, twice);
    StarRecord star[2];
    std::memcpy(star, once.data(), 56);
    // The unary plus hands the macro a value instead of the field itself; the macro takes
    // references, which a packed field could not be bound to. Checking the second star proves that
    // the pass went beyond the first.
    EXPECT_EQ(+(star[1].Description), 0x01020305u);
    EXPECT_EQ(+(star[0].Sao), 123456u);
    EXPECT_EQ(+(star[0].Yale), -7);
    EXPECT_EQ(+(star[0].Direction[0]), 32767);
    EXPECT_EQ(+(star[0].Direction[1]), -32767);
    EXPECT_EQ(+(star[0].Motion[2]), -3);
    EXPECT_EQ(+(star[0].Parallax), -20);
    EXPECT_EQ(+(star[0].MagnitudeCode), 0x46);
    EXPECT_EQ(+(star[0].Spectral), -2);
    EXPECT_EQ(+(star[0].Flags), 0x0B);
    EXPECT_EQ(+(star[0].SizeAndMarks), 0x1D);
}

TEST(ByteOrder, DoublesTextsAndEmptyBuffers) {
    // The double 1.0 most significant byte first; a body-information record's name stays.
    unsigned char one[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    const SwapTemplate eight[] = {1, 8, 8};
    SwapRecords(eight, 8, one);
    double value;
    std::memcpy(&value, one, 8);
    EXPECT_EQ(value, 1.0);

    // The length of 10 keeps the three zero bytes after the name, so the next field begins at
    // offset 10.
    std::string info("Mercury\0\0\0", 10);
    Put(info, 0x43AFD70Au, 4);  // f32 351.68
    info.resize(64, '\0');
    std::string before = info;
    SwapRecords(kBodyInfoTemplate, 64, info.data());
    EXPECT_EQ(info.substr(0, 10), before.substr(0, 10));
    float period;
    // Offset 10 is not a multiple of four, so the float is copied out rather than read through a
    // pointer.
    std::memcpy(&period, info.data() + 10, 4);
    EXPECT_FLOAT_EQ(period, 351.68f);

    // The saved copy is still in file order. With a length of 0 no record may be converted, though
    // the buffer behind the pointer holds one.
    std::string untouched = before;
    SwapRecords(kBodyInfoTemplate, 0, untouched.data());
    EXPECT_EQ(untouched, before);
}

TEST(ByteOrder, ReversesBytesLikeTheHelpers) {
    EXPECT_EQ(ReverseBytes32(0x12345678u), 0x78563412u);
    EXPECT_EQ(ReverseBytes32Direct(0x12345678u), 0x78563412u);
    EXPECT_EQ(ReverseBytes16(0x1234), 0x3412);
}

}  // namespace

namespace {

// Reads a field in the machine's own order, so it gives meaningful numbers only after SwapRecords.
// Copying allows offsets that are not aligned, such as the double at 130. The caller keeps offset
// plus size within the record.
template <typename T>
T At(const std::string& record, size_t offset) {
    T value;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

// Overwrites bytes instead of appending, so the record must already have its full length. The
// first byte takes the highest shift: 7 in 2 bytes is written as 00 07.
void PutAt(std::string& record, size_t offset, uint64_t bits, int bytes) {
    for (int i = 0; i < bytes; ++i) record[offset + i] = static_cast<char>(bits >> (8 * (bytes - 1 - i)) & 0xFF);
}

// The double's bit pattern as an integer, so that PutAt can write it high byte first; 1.0 gives
// 0x3FF0000000000000.
uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
}

TEST(ByteOrder, UserObjectRecordAtTheOffsetsTheHostFills) {
    // The host's station record: its fields by byte offset as the host writes them.
    std::string record(290, '\0');
    // Copies the 13 letters without a terminator; the zero-filled record supplies the one that the
    // string comparison needs.
    std::memcpy(record.data(), "Space station", 13);
    PutAt(record, 82, 1, 2);
    PutAt(record, 110, 1, 2);                   // object number
    PutAt(record, 112, 0, 2);
    PutAt(record, 114, 1, 2);
    PutAt(record, 128, 2, 2);
    PutAt(record, 130, Bits(2451545.0), 8);     // equinox
    PutAt(record, 138, Bits(2447892.5), 8);     // valid from
    PutAt(record, 146, Bits(2458850.0), 8);     // valid to
    PutAt(record, 202, 2460000, 4);             // epoch day
    PutAt(record, 206, Bits(0.25), 8);          // epoch fraction
    PutAt(record, 214, 0xFFFF, 2);
    PutAt(record, 232, Bits(1.0), 8);           // time-step factor
    PutAt(record, 242, 3, 2);
    PutAt(record, 250, Bits(-2.5), 8);
    PutAt(record, 258, 7, 2);
    PutAt(record, 260, Bits(6.5), 8);
    // Ends exactly at byte 290. It reads back as 11 only if the template's groups before it add up
    // to the right offset, so it checks the whole layout.
    PutAt(record, 288, 11, 2);                  // the last perturber switch
    SwapRecords(kUserObjectTemplate, 290, record.data());
    EXPECT_STREQ(record.c_str(), "Space station");
    EXPECT_EQ(At<int16_t>(record, 82), 1);
    EXPECT_EQ(At<int16_t>(record, 110), 1);
    EXPECT_EQ(At<int16_t>(record, 114), 1);
    EXPECT_EQ(At<int16_t>(record, 128), 2);
    EXPECT_EQ(At<double>(record, 130), 2451545.0);
    EXPECT_EQ(At<double>(record, 138), 2447892.5);
    EXPECT_EQ(At<double>(record, 146), 2458850.0);
    EXPECT_EQ(At<int32_t>(record, 202), 2460000);
    EXPECT_EQ(At<double>(record, 206), 0.25);
    EXPECT_EQ(At<int16_t>(record, 214), -1);
    EXPECT_EQ(At<double>(record, 232), 1.0);
    EXPECT_EQ(At<int16_t>(record, 242), 3);
    EXPECT_EQ(At<double>(record, 250), -2.5);
    EXPECT_EQ(At<int16_t>(record, 258), 7);
    EXPECT_EQ(At<double>(record, 260), 6.5);
    EXPECT_EQ(At<int16_t>(record, 288), 11);
}

TEST(ByteOrder, DeepSkyRecordFieldByField) {
    std::string record(14, '\0');
    PutAt(record, 0, 4242, 2);
    PutAt(record, 2, static_cast<uint16_t>(-32767), 2);
    PutAt(record, 6, 1234, 2);
    record[8] = 62;
    record[9] = 13;
    // Above 127 on purpose: the suffix must read back as 129, where a signed byte would give -127.
    record[10] = static_cast<char>(0x81);
    record[11] = 45;
    // The top bit marks the IC number, giving 0x87B8, which must stay positive when read back.
    PutAt(record, 12, 0x8000 | 1976, 2);  // IC 1976
    SwapRecords(kDeepSkyRecordTemplate, 14, record.data());
    DeepSkyRecord r;
    std::memcpy(&r, record.data(), 14);
    EXPECT_EQ(+r.Number, 4242);
    EXPECT_EQ(+r.Direction[0], -32767);
    EXPECT_EQ(+r.Direction[2], 1234);
    EXPECT_EQ(+r.MagnitudeCode, 62);
    EXPECT_EQ(+r.Type, 13);
    EXPECT_EQ(+r.Suffix, 0x81);
    EXPECT_EQ(+r.Messier, 45);
    EXPECT_EQ(+r.Ngc, 0x8000 | 1976);
}

}  // namespace
