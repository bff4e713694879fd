// Memory blocks and the catalogue text helpers.
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "sky/engine/engine.h"

namespace {

using namespace sky;

TEST(MemoryBlocks, AllocateFreeAndCount) {
    uint32_t before = BytesInUse;
    MemBlock block{};
    // A size of zero is refused: no handle, no bytes counted, and freeing the still empty block
    // returns -1.
    EXPECT_EQ(AllocBlock(&block, 2, 0, 1), 0);
    EXPECT_EQ(block.Handle, nullptr);
    EXPECT_EQ(FreeBlock(&block), -1);
    EXPECT_EQ(BytesInUse, before);
    ASSERT_EQ(AllocBlock(&block, 2, 100, 0), 1);
    EXPECT_EQ(block.Locked, 0);
    EXPECT_EQ(BytesInUse, before + 100);
    // Three locks taken behind LockBlock's back. The unlock below must bring the system's lock
    // count to 0, where releasing a single lock would leave 2.
    for (int i = 0; i < 3; ++i) GlobalLock(block.Handle);
    EXPECT_EQ(LockBlock(&block, 0), 1);
    EXPECT_EQ(GlobalFlags(block.Handle) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(LockBlock(&block, 1), 1);
    EXPECT_EQ(block.Locked, 1);
    // Index 99 is the last byte of the 100 asked for.
    EXPECT_EQ(static_cast<uint8_t*>(block.Data)[99], 0);  // zero-filled
    EXPECT_EQ(FreeBlock(&block), 1);
    EXPECT_EQ(BytesInUse, before);
    // A fixed block is always locked.
    ASSERT_EQ(AllocBlock(&block, 1, 8, 0), 1);
    EXPECT_EQ(block.Locked, 1);
    EXPECT_NE(block.Data, nullptr);
    FreeBlock(&block);
}

TEST(MemoryBlocks, FailedAllocationKeepsNoMemory) {
    MemBlock block{};
    // Makes the next allocation fail. The counter is global, so it goes back to -1 straight after
    // the call; left at 0 it would reach into later tests.
    AllocationsUntilFailure = 0;
    EXPECT_EQ(AllocBlock(&block, 2, 64, 1), 0);
    AllocationsUntilFailure = -1;
    EXPECT_EQ(block.Handle, nullptr);
    EXPECT_EQ(block.Size, 0u);
}

TEST(MemoryBlocks, ReadFileAtRefusesWhatIsNotThere) {
    DescriptionFile file{};
    char buffer[16];
    EXPECT_FALSE(ReadFileAt(&file, buffer, 0, 16));  // not open
}

TEST(CatalogueText, MacintoshToLatin1AndNameComparison) {
    // The literal is split because a hexadecimal escape takes in as many hex digits as follow, and
    // the letter a is one of them.
    char text[] = "\x8E\xAD" "a";
    ConvertCatalogText(text, 3);
    EXPECT_EQ(static_cast<uint8_t>(text[0]), 0xE9);  // e acute
    EXPECT_EQ(static_cast<uint8_t>(text[1]), 0x23);  // not-equal sign has no counterpart
    EXPECT_EQ(text[2], 'a');
    // With the last argument 1, case, accents and the hyphen do not count. With 0, as below, case
    // does.
    EXPECT_EQ(CompareNames("\xC9psilon Eri-dani", "epsilon eridani", 1), 0);
    EXPECT_LT(CompareNames("Alpha", "Beta", 1), 0);
    EXPECT_GT(CompareNames("Alphax", "Alpha", 0), 0);
    EXPECT_NE(CompareNames("ABC", "abc", 0), 0);
    // The array is longer than its text, which leaves PadToLength room to write the added spaces.
    char padded[16] = "  Vega  ";
    TrimSpaces(padded);
    EXPECT_STREQ(padded, "Vega");
    PadToLength(padded, 6);
    EXPECT_STREQ(padded, "Vega  ");
}

}  // namespace

namespace {

TEST(CatalogueText, AlignmentSubstringsMasksAndDigits) {
    struct Row {
        const char* in;
        int mode;
        const char* out;
    };
    // Length kept: left for 0, right for any other mode, centred for -2.
    for (Row row : {Row{" ab  ", 0, "ab   "}, Row{"ab  ", 1, "  ab"}, Row{"ab  ", -1, "  ab"}, Row{" ab", -1, " ab"},
                    Row{"ab", 1, "ab"}, Row{" ab   ", -2, "  ab  "}}) {
        char text[16];
        std::strcpy(text, row.in);
        AlignText(text, row.mode);
        EXPECT_STREQ(text, row.out) << row.in << " " << row.mode;
    }
    char part[8] = "keep";
    // Positions count from 0: three characters from position 2 of Andromeda are "dro".
    Substring("Andromeda", part, 2, 3);
    EXPECT_STREQ(part, "dro");
    // Nine characters are asked for but two remain, so the copy stops at the end of the source. A
    // start beyond the end, as in the next call, leaves the destination as it was.
    Substring("Andromeda", part, 7, 9);
    EXPECT_STREQ(part, "da");
    Substring("Andromeda", part, 20, 2);
    EXPECT_STREQ(part, "da");  // untouched
    char masked[] = "a b c";
    ApplyMask(masked, "-XX", '*');
    EXPECT_STREQ(masked, "**b c");
    // Ten digits of the largest 32-bit value and the terminator need 11 bytes.
    char digits[12];
    for (auto [value, text] : {std::pair<uint32_t, const char*>{0, "0"}, {7, "7"}, {4294967295u, "4294967295"}}) {
        UIntToDecimal(value, digits);
        EXPECT_STREQ(digits, text);
    }
    uint32_t bits = 0x5;
    uint8_t bytes[32];
    // Flips bit 1: binary 101 becomes 111, and the bit's new state goes into bytes[1]. The later
    // call, with 0 as its second argument, changes no bit.
    ToggleBit(&bits, 2, bytes, 1);
    EXPECT_EQ(bits, 0x7u);
    EXPECT_EQ(bytes[1], 1);
    ToggleBit(&bits, 0, bytes, 0);
    EXPECT_EQ(bits, 0x7u);
    char upper[] = "\xE9toile";
    ToUpperString(upper, 6);
    EXPECT_STREQ(upper, "\xC9TOILE");
    // Works on the result of the call above, so the accented capital is what gets folded to a
    // plain E.
    FoldAccentString(upper, 6);
    EXPECT_STREQ(upper, "ETOILE");
}

}  // namespace
