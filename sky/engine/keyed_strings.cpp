// The keyed string table: numbered texts built from a resource of {u16 key, text} entries.
#include <cstring>

#include "sky/engine/engine.h"

namespace sky {

// Loads numbered texts into two movable global blocks, one of {key, offset} pairs sorted by key
// and one of terminated texts, and finds a text by its key. StrTableLoadMemory builds both, and
// StrTableGet locks and searches them. Locking does not nest: repeated calls hold a single lock,
// and one unlock ends it for all users, including those still holding a text pointer.
constexpr uint32_t kTableBytes = 65534;
constexpr uint16_t kEndKey = 32767;

int StrTableFree(KeyedStringTable* table) {
    if (table->IndexHandle) {
        while (GlobalFlags(table->IndexHandle) & GMEM_LOCKCOUNT) GlobalUnlock(table->IndexHandle);
        GlobalFree(table->IndexHandle);
    }
    if (table->TextHandle) {
        while (GlobalFlags(table->TextHandle) & GMEM_LOCKCOUNT) GlobalUnlock(table->TextHandle);
        GlobalFree(table->TextHandle);
    }
    *table = {};
    return 1;
}

int StrTableLock(KeyedStringTable* table, int16_t lock) {
    if (!table || !table->IndexHandle || !table->TextHandle) return 1;
    if (lock) {
        if ((GlobalFlags(table->IndexHandle) & GMEM_LOCKCOUNT) == 0) {
            table->Index = static_cast<uint16_t*>(GlobalLock(table->IndexHandle));
            table->Text = static_cast<char*>(GlobalLock(table->TextHandle));
        }
    } else {
        while (GlobalFlags(table->IndexHandle) & GMEM_LOCKCOUNT) GlobalUnlock(table->IndexHandle);
        while (GlobalFlags(table->TextHandle) & GMEM_LOCKCOUNT) GlobalUnlock(table->TextHandle);
        table->Index = nullptr;
        table->Text = nullptr;
    }
    return 1;
}

// Clears the table without freeing it, so blocks from an earlier load must be released with
// StrTableFree first.
int StrTableLoadMemory(const void* data, uint32_t size, KeyedStringTable* table, int16_t keepLocked) {
    *table = {};
    if (!data || size > kTableBytes || size < 4) return 0;
    table->IndexHandle = SkyGlobalAlloc(GHND, kTableBytes);
    table->TextHandle = SkyGlobalAlloc(GHND, kTableBytes);
    if (!table->IndexHandle || !table->TextHandle) {
        StrTableFree(table);
        return 0;
    }
    StrTableLock(table, 1);
    const auto* in = static_cast<const uint8_t*>(data);
    char* text = table->Text;
    uint16_t* index = table->Index;
    uint32_t read = 0, written = 0, count = 0;
    // An entry needs its key and at least its terminator; the text ends at the data's end
    // when the terminator is missing, and nothing is read past the data.
    while (read + 2 <= size) {
        // Low byte first. The bytes 2, 0, 'A', 0, 1, 0, 'B', 0 give the pairs {2, 0} and {1, 2},
        // which the sort reorders to {1, 2} and {2, 0}; the texts themselves do not move.
        auto key = static_cast<uint16_t>(in[read] | in[read + 1] << 8);
        read += 2;
        index[2 * count] = key;
        index[2 * count + 1] = static_cast<uint16_t>(written);
        ++count;
        while (read < size && in[read] != 0) text[written++] = static_cast<char>(in[read++]);
        text[written++] = 0;
        if (read < size) ++read;  // the terminator
        if (key == kEndKey || written >= kTableBytes - 1 || count * 4 >= kTableBytes) break;
    }
    // Stable insertion sort by key.
    for (uint32_t i = 1; i < count; ++i) {
        uint16_t key = index[2 * i], offset = index[2 * i + 1];
        uint32_t j = i;
        while (j > 0 && index[2 * (j - 1)] > key) {
            index[2 * j] = index[2 * (j - 1)];
            index[2 * j + 1] = index[2 * (j - 1) + 1];
            --j;
        }
        index[2 * j] = key;
        index[2 * j + 1] = offset;
    }
    // Unlocked so that GlobalReAlloc may move the blocks, and locked again afterwards to fetch the
    // new addresses. If shrinking fails, the larger block stays in use.
    StrTableLock(table, 0);
    HGLOBAL smallerIndex = GlobalReAlloc(table->IndexHandle, count ? count * 4 : 4, GMEM_MOVEABLE);
    if (smallerIndex) table->IndexHandle = smallerIndex;
    HGLOBAL smallerText = GlobalReAlloc(table->TextHandle, written ? written : 1, GMEM_MOVEABLE);
    if (smallerText) table->TextHandle = smallerText;
    table->Count = static_cast<uint16_t>(count);
    StrTableLock(table, 1);
    if (!keepLocked) StrTableLock(table, 0);
    return 1;
}

const char* StrTableGet(KeyedStringTable* table, uint16_t key) {
    if (!table || !table->IndexHandle || table->Count == 0) return nullptr;
    // The table stays locked on return, so the text pointer holds until the table is unlocked or
    // freed.
    StrTableLock(table, 1);
    const uint16_t* index = table->Index;
    int count = table->Count;
    if (key < index[0] || key > index[2 * (count - 1)]) return nullptr;
    int p = count - 1, s = count - 1;
    for (int i = 0; i <= count; ++i) {
        // The step halves down to 1, then the walk goes entry by entry. With keys 10 to 80 in
        // tens, a search for 30 visits positions 7, 4, 3 and 2.
        s = s / 2 > 0 ? s / 2 : 1;
        uint16_t k = index[2 * p];
        if (key == k) break;
        p += key > k ? s : -s;
        if (p < 0) p = 0;
        if (p >= count) p = count - 1;
    }
    // For an absent key between two present ones the walk steps back and forth until the loop runs
    // out, so the match is tested again here.
    if (index[2 * p] != key) return nullptr;
    return table->Text + index[2 * p + 1];
}

}  // namespace sky
