// Global memory blocks, positioned reads, resources and the Latin-1 text helpers.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/win32/resources.h"
#include "sky/engine/engine.h"

namespace sky {

// Wraps Windows global memory, file reads and program resources in small block records, and holds
// the routines for single-byte text. A memory block is allocated, locked to get at its Data, and
// freed, which clears its record; BytesInUse follows the sizes held through allocating, resizing
// and freeing. New memory goes through SkyGlobalAlloc, where a failure can be forced. Of the text
// routines, CompareNames builds on accent folding and upper-casing, and AlignText on trimming and
// padding.
uint32_t BytesInUse = 0;
// The number of requests that still go through before one is made to fail. At 0 the next request
// fails and the counter drops to -1, after which allocation goes on as normal.
int AllocationsUntilFailure = -1;

HGLOBAL SkyGlobalAlloc(UINT flags, SIZE_T bytes) {
    if (AllocationsUntilFailure >= 0 && AllocationsUntilFailure-- == 0) return nullptr;
    return GlobalAlloc(flags, bytes);
}

static UINT KindFlags(uint16_t kind) {
    switch (kind) {
        case 2: return GMEM_MOVEABLE | GMEM_ZEROINIT;
        case 3: return GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_ZEROINIT;
        default: return GMEM_FIXED | GMEM_ZEROINIT;
    }
}

// Returns 0 for size 0 or a failed request, with the record cleared. For another size, a block
// already held is freed first. Kinds other than 2 and 3 are fixed memory and count as locked
// whatever lock says, since their address does not move.
int AllocBlock(MemBlock* block, uint16_t kind, uint32_t size, int32_t lock) {
    if (size == 0) {
        *block = {};
        return 0;
    }
    if (block->Size) FreeBlock(block);
    *block = {};
    HGLOBAL handle = SkyGlobalAlloc(KindFlags(kind), size);
    if (!handle) return 0;
    block->Handle = handle;
    block->Size = size;
    bool fixed = kind != 2 && kind != 3;
    if (lock == 1 || fixed) {
        block->Data = GlobalLock(handle);
        block->Locked = 1;
    }
    BytesInUse += size;
    return 1;
}

// Locks are not stacked: a block already locked keeps the lock it has, and unlocking takes off as
// many as GlobalFlags counts. Data keeps its old address after an unlock, so Locked must be looked
// at before using it.
int LockBlock(MemBlock* block, uint32_t lock) {
    if (!block->Handle || block->Size == 0) return 0;
    UINT count = GlobalFlags(block->Handle) & GMEM_LOCKCOUNT;
    if (lock == 1) {
        if (count != 0 && block->Locked == 1) return 1;
        void* data = GlobalLock(block->Handle);
        if (!data) return 0;
        block->Data = data;
        block->Locked = 1;
    } else {
        for (UINT i = 0; i < count; ++i) GlobalUnlock(block->Handle);
        block->Locked = 0;
    }
    return 1;
}

int FreeBlock(MemBlock* block) {
    if (!block->Handle) return -1;
    LockBlock(block, 0);
    GlobalFree(block->Handle);
    // The size must come off the total before the record is cleared, because clearing loses it.
    BytesInUse -= block->Size;
    *block = {};
    return 1;
}

int GrowBlock(MemBlock* block, int16_t flags, uint32_t size, int32_t lock) {
    if (block->Size && block->Handle) {
        HGLOBAL handle = GlobalReAlloc(block->Handle, size, static_cast<UINT>(flags));
        if (!handle) return 0;
        block->Handle = handle;
        uint32_t old = block->Size;
        // With GMEM_MODIFY the call changes the attributes and not the size, so the recorded size
        // stays.
        if (!(flags & GMEM_MODIFY)) block->Size = size;
        if (lock == 1) {
            block->Data = GlobalLock(handle);
            block->Locked = 1;
        } else {
            block->Locked = 0;
        }
        // Shrinking works through unsigned wrap-round: going from 100 to 60 bytes adds 2^32 - 40,
        // which lowers the total by 40.
        BytesInUse += block->Size - old;
        return 1;
    }
    if (flags & GMEM_MODIFY) return 0;
    AllocBlock(block, 1, size, lock);
    return 0;
}

int AllocSmallBlock(SmallBlock* block, uint16_t kind, uint32_t size, int32_t lock) {
    return AllocBlock(block, kind, size, lock);
}

// Unlike LockBlock, asking for the state the block is already in returns 0, and an unlock releases
// a single lock.
int LockSmallBlock(SmallBlock* block, uint32_t lock) {
    if (block->Size == 0) return 0;
    if (lock == 1) {
        if (block->Locked == 1) return 0;
        void* data = GlobalLock(block->Handle);
        if (!data) return 0;
        block->Data = data;
        block->Locked = 1;
    } else {
        if (block->Locked == 0) return 0;
        GlobalUnlock(block->Handle);
        block->Locked = 0;
    }
    return 1;
}

int FreeSmallBlock(SmallBlock* block) {
    if (block->Size == 0) return -1;
    LockSmallBlock(block, 0);
    GlobalFree(block->Handle);
    BytesInUse -= block->Size;
    *block = {};
    return 1;
}

// With lock 0 the resource is loaded but Data stays null until LockResourceBlock is called.
// Resources are not counted in BytesInUse.
int LoadResourceBlock(HMODULE module, ResourceBlock* block, uint16_t name, uint16_t type, uint32_t lock) {
    *block = {};
    HRSRC found = FindResource(module, MAKEINTRESOURCE(name), MAKEINTRESOURCE(type));
    if (!found) return 0;
    block->Size = SizeofResource(module, found);
    block->Handle = LoadResource(module, found);
    if (!block->Handle) {
        *block = {};
        return 0;
    }
    if (lock == 0) return 1;
    block->Data = LockResource(block->Handle);
    block->Locked = 1;
    if (!block->Data) {
        *block = {};
        return 0;
    }
    return 1;
}

int LockResourceBlock(ResourceBlock* block) {
    if (!block->Handle || block->Locked) return 1;
    block->Data = LockResource(block->Handle);
    if (!block->Data) return 0;
    block->Locked = 1;
    return 1;
}

int FreeResourceBlock(ResourceBlock* block) {
    if (!block->Handle) return 0;
    *block = {};  // compiled resources are never freed
    return 1;
}

// Seeks from the start of the file and succeeds only if exactly count bytes arrive, so a read that
// meets the end of the file fails though the buffer may be partly filled. Position holds where the
// read began, not where it ended.
bool ReadFileAt(DescriptionFile* file, void* buffer, int32_t offset, int32_t count) {
    if (file->File <= 0 || count < 0) return false;
    file->Position = _llseek(file->File, offset, 0);
    if (file->Position != offset) return false;
    return _hread(file->File, buffer, count) == count;
}

// Refuses with 0 if the block is smaller than count, so the read cannot run past its end;
// otherwise returns what _hread reports.
long HugeReadChecked(HFILE file, const MemBlock* block, uint32_t count) {
    if (block->Size < count || !block->Data) return 0;
    return _hread(file, block->Data, static_cast<LONG>(count));
}

const uint8_t CatalogueCodeTable[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    0x86, 0xB0, 0xA2, 0xA3, 0xA7, 0x95, 0xB6, 0xDF, 0xAE, 0xA9, 0x99, 0xB4, 0xA8, 0x23, 0xC6, 0xD8,
    0x80, 0xB1, 0x80, 0x80, 0xA5, 0xB5, 0xF0, 0x80, 0x80, 0x80, 0x80, 0x61, 0xBA, 0x80, 0xE6, 0xF8,
    0xBF, 0xA1, 0xAC, 0x80, 0x83, 0x7E, 0xD0, 0xAB, 0xBB, 0x85, 0xA0, 0xC0, 0xC3, 0xD5, 0x8C, 0x9C,
    0x96, 0x97, 0x93, 0x94, 0x91, 0x92, 0xF7, 0x80, 0xFF, 0x9F, 0x2F, 0xA4, 0x8B, 0x9B, 0x80, 0x80,
    0x87, 0xB7, 0x82, 0x84, 0x89, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,
    0x80, 0xD2, 0xDA, 0xDB, 0xD9, 0xB9, 0x88, 0x98, 0xAF, 0xAA, 0xB7, 0xBA, 0x82, 0x94, 0x80, 0x80,
};

// Codes below 128 stay, and the others are looked up at code minus 128. A converted byte can
// itself be above 127, so a text must be converted once and not again.
void ConvertCatalogText(char* buffer, int16_t length) {
    for (int i = 0; i < length; ++i) {
        auto c = static_cast<uint8_t>(buffer[i]);
        if (c > 127) buffer[i] = static_cast<char>(CatalogueCodeTable[c - 128]);
    }
}

// Gives one character for one, so a string keeps its length. Codes without a branch come back
// unchanged, 0xD7 and 0xF7 among them. The unsigned cast matters because char may be signed, and
// codes above 127 would then compare as negative.
char FoldAccent(char ch) {
    auto c = static_cast<uint8_t>(ch);
    auto in = [c](int a, int b) { return c >= a && c <= b; };
    char r = ch;
    if (c < 0x83) return ch;
    if (c == 0x83) r = 'f';
    else if (c == 0x8A) r = 'S';
    else if (c == 0x8C || in(0xD2, 0xD6) || c == 0xD8) r = 'O';
    else if (c == 0x9A) r = 's';
    else if (c == 0x9C || in(0xF2, 0xF6) || c == 0xF8) r = 'o';
    else if (c == 0x9F || c == 0xA5) r = 'Y';
    else if (c == 0xA2 || c == 0xA9 || c == 0xE7) r = 'c';
    else if (c == 0xAE) r = 'r';
    else if (c == 0xB5) r = 'm';
    else if (in(0xC0, 0xC5)) r = 'A';
    else if (c == 0xC6 || in(0xC8, 0xCB)) r = 'E';
    else if (c == 0xC7) r = 'C';
    else if (in(0xCC, 0xCF)) r = 'I';
    else if (c == 0xD0) r = 'D';
    else if (c == 0xD1) r = 'N';
    else if (in(0xD9, 0xDC)) r = 'U';
    else if (in(0xE0, 0xE5)) r = 'a';
    else if (c == 0xE6 || in(0xE8, 0xEB)) r = 'e';
    else if (in(0xEC, 0xEF)) r = 'i';
    else if (c == 0xF0) r = 'd';
    else if (c == 0xF1) r = 'n';
    else if (in(0xF9, 0xFC)) r = 'u';
    else if (c == 0xFD || c == 0xFF) r = 'y';
    return r;
}

// Pairs within the ranges lie 0x20 apart; the three tested first do not and are mapped one by one.
// 0xD7 lies between the ranges and is left alone.
char ToLowerLatin1(char ch) {
    auto c = static_cast<uint8_t>(ch);
    if (c == 0x8A) return static_cast<char>(0x9A);
    if (c == 0x8C) return static_cast<char>(0x9C);
    if (c == 0x9F) return static_cast<char>(0xFF);
    if ((c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) return static_cast<char>(c + 0x20);
    return c < 128 ? static_cast<char>(std::tolower(c)) : ch;
}

char ToUpperLatin1(char ch) {
    auto c = static_cast<uint8_t>(ch);
    if (c == 0x9A) return static_cast<char>(0x8A);
    if (c == 0x9C) return static_cast<char>(0x8C);
    if (c == 0xFF) return static_cast<char>(0x9F);
    if ((c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) return static_cast<char>(c - 0x20);
    return c < 128 ? static_cast<char>(std::toupper(c)) : ch;
}

static bool Ignored(char c) {
    static const char kIgnored[] = " \t'\".,;:<>-_%()[]{}+=|\\/\xA4!$\xA3~^@&";
    // strchr also finds the terminating zero, so without the test of c the skipping loops in
    // CompareNames would run past the end of a name.
    return c && std::strchr(kIgnored, c) != nullptr;
}

// Mode 1 skips the ignored characters and compares without accents or case, so "NGC 224" equals
// "ngc-224"; another mode compares the bytes as they are. A name that ends first sorts lower.
// Differing bytes are subtracted as signed values, so in the plain mode codes above 127 sort
// before ASCII.
int32_t CompareNames(const char* a, const char* b, int32_t mode) {
    char ca = 0, cb = 0;
    for (;;) {
        if (mode == 1) {
            while (Ignored(*a)) ++a;
            while (Ignored(*b)) ++b;
            ca = ToUpperLatin1(FoldAccent(*a));
            cb = ToUpperLatin1(FoldAccent(*b));
        } else {
            ca = *a;
            cb = *b;
        }
        if (!ca || !cb || ca != cb) break;
        ++a;
        ++b;
    }
    if (ca && cb) return static_cast<int8_t>(ca) - static_cast<int8_t>(cb);
    if (ca) return 1;
    if (!cb) return 0;
    return -1;
}

void TrimSpaces(char* text) {
    size_t n = std::strlen(text);
    // Texts of one character are left alone, even a lone space; a longer text of spaces becomes
    // empty.
    if (n < 2) return;
    size_t start = 0;
    while (text[start] == ' ') ++start;
    size_t end = n;
    while (end > start && text[end - 1] == ' ') --end;
    std::memmove(text, text + start, end - start);
    text[end - start] = 0;
}

// Needs room for length + 1 bytes. A text longer than length is cut there by the terminator.
void PadToLength(char* text, int32_t length) {
    auto n = static_cast<int32_t>(std::strlen(text));
    for (int32_t i = n; i < length; ++i) text[i] = ' ';
    text[length] = 0;
}

}  // namespace sky

namespace sky {

void FoldAccentString(char* buffer, int32_t length) {
    for (int32_t i = 0; i < length; ++i) buffer[i] = FoldAccent(buffer[i]);
}

char* ToUpperString(char* buffer, int32_t length) {
    for (int32_t i = 0; i < length; ++i) buffer[i] = ToUpperLatin1(buffer[i]);
    return buffer;
}

char* ToLowerString(char* buffer, int32_t length) {
    for (int32_t i = 0; i < length; ++i) buffer[i] = ToLowerLatin1(buffer[i]);
    return buffer;
}

// Mode 0 aligns left, -2 centres and other modes align right, within the text's own length. The
// text is trimmed and padded on the right first, so that after the move the space behind it is
// already blank.
void AlignText(char* text, int32_t mode) {
    auto length = static_cast<int32_t>(std::strlen(text));
    if (length == 0) return;
    if (mode == 0 && text[0] != ' ') return;
    if (mode == -1 && text[length - 1] != ' ') return;
    TrimSpaces(text);
    auto trimmed = static_cast<int32_t>(std::strlen(text));
    if (trimmed == length) return;
    PadToLength(text, length);
    if (mode == 0) return;
    // With length 10 and 4 characters left after trimming, centring gives end 2 + 5 = 7 and start
    // 3; right alignment gives end 10 and start 6.
    int32_t end = mode == -2 ? std::min(trimmed / 2 + length / 2, length) : length;
    int32_t start = end - trimmed;
    if (start <= 0) return;
    std::memmove(text + start, text, static_cast<size_t>(trimmed));
    std::memset(text, ' ', static_cast<size_t>(start));
}

// A start outside the source leaves the destination untouched. The count is cut to what is left,
// so start 4 and count 10 on a text of 7 copy 3 characters, and a negative count gives an empty
// string.
void Substring(const char* source, char* destination, int32_t start, int32_t count) {
    auto length = static_cast<int32_t>(std::strlen(source));
    if (start < 0 || start >= length) return;
    int32_t n = std::min(count, length - start);
    if (n < 0) n = 0;
    std::memcpy(destination, source + start, static_cast<size_t>(n));
    destination[n] = 0;
}

// A '-' in the mask replaces the character whatever it is, and an 'X' replaces only a space: "1 3"
// with mask "XX-" and fill '0' becomes "100".
void ApplyMask(char* text, const char* mask, uint8_t fill) {
    for (; *text && *mask; ++text, ++mask) {
        if (*mask == '-') *text = static_cast<char>(fill);
        else if (*mask == 'X' && *text == ' ') *text = static_cast<char>(fill);
    }
}

// Digits come out lowest first and are then reversed. The loop runs once even for 0, giving "0";
// the largest value needs 10 digits and the terminator.
void UIntToDecimal(uint32_t value, char* buffer) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
    buffer[n] = 0;
}

// Bits are numbered from 1. With apply 0 the word is spread into bytes; otherwise the bit is
// flipped and the bytes follow, so 5 with bit 2 becomes 7. A number outside 1 to 32 flips nothing,
// and the word is rebuilt from the caller's bytes.
void ToggleBit(uint32_t* bits, uint16_t bitNumber, uint8_t bytes[32], uint32_t apply) {
    auto copyOut = [&] {
        for (int i = 0; i < 32; ++i) bytes[i] = (*bits >> i) & 1;
    };
    if (!apply) {
        copyOut();
        return;
    }
    if (static_cast<int16_t>(bitNumber) >= 1 && bitNumber <= 32) {
        *bits ^= 1u << (bitNumber - 1);
        copyOut();
    }
    uint32_t rebuilt = 0;
    for (int i = 0; i < 32; ++i)
        if (bytes[i]) rebuilt |= 1u << i;
    *bits = rebuilt;
}

}  // namespace sky
