// Memory blocks and the catalogue text helpers.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sky/engine/engine.h"

namespace {

using namespace sky;

TEST(MemoryBlocks, AllocateFreeAndCount) {
    uint32_t before = BytesInUse;
    MemBlock block{};
    EXPECT_EQ(AllocBlock(&block, 2, 0, 1), 0);
    EXPECT_EQ(block.Handle, nullptr);
    EXPECT_EQ(FreeBlock(&block), -1);
    EXPECT_EQ(BytesInUse, before);
    ASSERT_EQ(AllocBlock(&block, 2, 100, 0), 1);
    EXPECT_EQ(block.Locked, 0);
    EXPECT_EQ(BytesInUse, before + 100);
    for (int i = 0; i < 3; ++i) GlobalLock(block.Handle);
    EXPECT_EQ(LockBlock(&block, 0), 1);
    EXPECT_EQ(GlobalFlags(block.Handle) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(LockBlock(&block, 1), 1);
    EXPECT_EQ(block.Locked, 1);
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
    char text[] = "\x8E\xAD" "a";
    ConvertCatalogText(text, 3);
    EXPECT_EQ(static_cast<uint8_t>(text[0]), 0xE9);  // e acute
    EXPECT_EQ(static_cast<uint8_t>(text[1]), 0x23);  // not-equal sign has no counterpart
    EXPECT_EQ(text[2], 'a');
    EXPECT_EQ(CompareNames("\xC9psilon Eri-dani", "epsilon eridani", 1), 0);
    EXPECT_LT(CompareNames("Alpha", "Beta", 1), 0);
    EXPECT_GT(CompareNames("Alphax", "Alpha", 0), 0);
    EXPECT_NE(CompareNames("ABC", "abc", 0), 0);
    char padded[16] = "  Vega  ";
    TrimSpaces(padded);
    EXPECT_STREQ(padded, "Vega");
    PadToLength(padded, 6);
    EXPECT_STREQ(padded, "Vega  ");
}

}  // namespace
