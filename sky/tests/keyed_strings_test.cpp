// The keyed string tables: built from the library's resources and from small fixtures.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/resources.h"
#include "sky/engine/engine.h"

namespace {

using namespace sky;

// Loads keyed string tables from the library's two resources and from byte strings joined out of
// Entry, then looks keys up with StrTableGet. An entry is a two-byte key, low byte first, then the
// text and a zero byte. ResourceEntries decodes the resources on its own, so the table is compared
// with a second reading of the same bytes. The fixtures cover order, equal keys, refused sizes and
// a missing terminator.
std::string Entry(uint16_t key, const std::string& text) {
    std::string out;
    out += static_cast<char>(key & 0xFF);
    out += static_cast<char>(key >> 8);
    return out + text + '\0';
}

// Frees the table at the end of the scope, even when an ASSERT returns early. It starts zeroed, as
// the free also runs after a refused load.
struct Table {
    KeyedStringTable t{};
    ~Table() { StrTableFree(&t); }
};

// The resource's entries, read here independently of the table code.
std::vector<std::pair<uint16_t, std::string>> ResourceEntries(uint16_t name) {
    HMODULE module = win32::GetModuleHandle("VESTRA32");
    HRSRC found = win32::FindResource(module, MAKEINTRESOURCE(name), MAKEINTRESOURCE(777));
    const auto* bytes = static_cast<const char*>(win32::LockResource(win32::LoadResource(module, found)));
    uint32_t size = win32::SizeofResource(module, found);
    std::vector<std::pair<uint16_t, std::string>> entries;
    // An entry takes its text plus three bytes, so Entry(5, "five") is 7 long. Fewer than three
    // bytes left cannot hold another.
    for (uint32_t i = 0; i + 2 < size;) {
        // Where char is signed, a byte from 0x80 up would extend its sign: the FF of 32767, stored
        // as FF 7F, would turn the key into 65535.
        auto key = static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        std::string text(bytes + i + 2);
        entries.push_back({key, text});
        i += 3 + static_cast<uint32_t>(text.size());
    }
    return entries;
}

TEST(KeyedStrings, EveryKeyOfBothResourcesAndTheEndMarker) {
    for (uint16_t name : {3070, 3071}) {
        auto entries = ResourceEntries(name);
        // A fixed count, so that a reader that stopped early cannot pass by checking fewer keys.
        ASSERT_EQ(entries.size(), name == 3070 ? 299u : 47u);
        ResourceBlock block{};
        ASSERT_EQ(LoadResourceBlock(win32::GetModuleHandle("VESTRA32"), &block, name, 777, 1), 1);
        Table table;
        ASSERT_EQ(StrTableLoadMemory(block.Data, block.Size, &table.t, 1), 1);
        for (auto& [key, text] : entries) {
            const char* got = StrTableGet(&table.t, key);
            ASSERT_NE(got, nullptr) << key;
            EXPECT_EQ(got, text) << key;
        }
        EXPECT_STREQ(StrTableGet(&table.t, 32767), "END OF STRING BUFFER");
        // Keys below the first entry and above the last give null, as does a gap between entries,
        // such as 8 further down.
        EXPECT_EQ(StrTableGet(&table.t, 0), nullptr);
        EXPECT_EQ(StrTableGet(&table.t, 40000), nullptr);
        if (name == 3070) {
            EXPECT_STREQ(StrTableGet(&table.t, 101), "Horizon View");
            EXPECT_STREQ(StrTableGet(&table.t, 2000), "CATALOGS\\ST_RAM.DAT");
            EXPECT_STREQ(StrTableGet(&table.t, 7003), " 0.0");
            EXPECT_STREQ(StrTableGet(&table.t, 100), "Quintara : ");
            EXPECT_EQ(StrTableGet(&table.t, 8), nullptr);
        } else {
            EXPECT_STREQ(StrTableGet(&table.t, 1041 + 12), "Dec");
            EXPECT_STREQ(StrTableGet(&table.t, 1041 + 1), "Jan");
        }
    }
}

TEST(KeyedStrings, ReverseOrderBuildsTheSameTable) {
    std::string sorted = Entry(5, "five") + Entry(7, "seven") + Entry(21, "hint") + Entry(32767, "END OF STRING BUFFER");
    std::string reversed = Entry(21, "hint") + Entry(7, "seven") + Entry(5, "five") + Entry(32767, "END OF STRING BUFFER");
    Table a, b;
    ASSERT_EQ(StrTableLoadMemory(sorted.data(), static_cast<uint32_t>(sorted.size()), &a.t, 1), 1);
    ASSERT_EQ(StrTableLoadMemory(reversed.data(), static_cast<uint32_t>(reversed.size()), &b.t, 1), 1);
    for (uint16_t key = 0; key < 40; ++key) {
        const char* x = StrTableGet(&a.t, key);
        const char* y = StrTableGet(&b.t, key);
        // Both tables must lack the same keys. The text is compared only where there is one, since
        // most keys below 40 are absent.
        ASSERT_EQ(x == nullptr, y == nullptr) << key;
        if (x) {
            EXPECT_STREQ(x, y);
        }
    }
    EXPECT_STREQ(StrTableGet(&b.t, 7), "seven");
    EXPECT_EQ(StrTableGet(&b.t, 8), nullptr);
}

// The sort is stable: entries of one key stay in the order the resource gives them, around
// keys that move past them.
TEST(KeyedStrings, EntriesOfOneKeyKeepTheirOrder) {
    std::string data = Entry(9, "first nine") + Entry(3, "three") + Entry(9, "second nine") + Entry(1, "one") +
                       Entry(9, "third nine") + Entry(32767, "END OF STRING BUFFER");
    Table t;
    ASSERT_EQ(StrTableLoadMemory(data.data(), static_cast<uint32_t>(data.size()), &t.t, 1), 1);
    ASSERT_EQ(t.t.Count, 6);
    const char* const expected[] = {"one", "three", "first nine", "second nine", "third nine",
                                    "END OF STRING BUFFER"};
    const uint16_t keys[] = {1, 3, 9, 9, 9, 32767};
    // Index holds pairs, a key and then the offset of its string from Text. It is read directly
    // because a lookup by key gives a single string and cannot show the order of the three nines.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t.t.Index[2 * i], keys[i]) << i;
        EXPECT_STREQ(t.t.Text + t.t.Index[2 * i + 1], expected[i]) << i;
    }
}

TEST(KeyedStrings, OneEntryAndRefusedSizes) {
    std::string end = Entry(32767, "END OF STRING BUFFER");
    Table one;
    ASSERT_EQ(StrTableLoadMemory(end.data(), static_cast<uint32_t>(end.size()), &one.t, 1), 1);
    EXPECT_STREQ(StrTableGet(&one.t, 32767), "END OF STRING BUFFER");
    EXPECT_EQ(StrTableGet(&one.t, 32766), nullptr);
    Table refused;
    EXPECT_EQ(StrTableLoadMemory(end.data(), 3, &refused.t, 1), 0);
    EXPECT_EQ(StrTableLoadMemory(nullptr, 100, &refused.t, 1), 0);
    // The buffer is really 23 bytes long, so this size has to be refused before the data is read.
    EXPECT_EQ(StrTableLoadMemory(end.data(), 65535, &refused.t, 1), 0);
}

TEST(KeyedStrings, DataWithoutTerminatorIsNotReadPastItsEnd) {
    // An exactly sized heap copy, so that a read past the end is caught by the sanitizer.
    std::string bytes = Entry(3, "three") + std::string("\x04\x00unterminated", 14);
    // The data is 8 + 14 = 22 bytes. The std::string itself would not do, because it keeps a zero
    // after its last character that would hide a read past the end.
    char* copy = static_cast<char*>(std::malloc(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    Table table;
    ASSERT_EQ(StrTableLoadMemory(copy, static_cast<uint32_t>(bytes.size()), &table.t, 1), 1);
    EXPECT_STREQ(StrTableGet(&table.t, 3), "three");
    // The comparison needs a terminated string, so the table has to supply the zero that the data
    // lacks.
    EXPECT_STREQ(StrTableGet(&table.t, 4), "unterminated");
    std::free(copy);
}

}  // namespace
