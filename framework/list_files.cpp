/*
 * Loads named files into global memory blocks: a list file is indexed so that single fields can be
 * fetched by line and column, a text file is kept whole with its length. Both loads drop the old
 * contents, resolve the name to a path, open it and pass it to one shared reader. The list load
 * then scans the text once and stores the byte offset of each data line. Field lookups start from
 * those offsets and keep both blocks locked only while they copy.
 */
#include "framework/list_files.h"

#include <cstring>

#include "framework/files.h"
#include "framework/report.h"
#include "framework/settings.h"
#include "platform/win32/kernel.h"

namespace framework {

namespace {

// With the 2 extra bytes that ListFile::Load asks for, a block is at most 65535 bytes. The rest of
// a longer list file is not read.
constexpr int32_t kListFileLimit = 65533;
constexpr int32_t kIndexGrowth = 10;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Reads at most `limit` bytes of an opened file into a new zeroed block `extra` bytes longer.
// Messages name the file by `name`; failure leaves `block` none.
bool ReadFileBlock(const char* name, FileHandle file, int32_t limit, int32_t extra, HGLOBAL& block,
                   int32_t& length) {
    // The file is closed on every way out, so the caller must not close it. Each failure has also
    // shown its message by then.
    block = nullptr;
    length = FileSize(file);
    if (length < 0) {
        FileClose(file);
        ShowErrorArg(1010, name);
        return false;
    }
    // A negative limit means the whole file, as TextFileResource asks for.
    if (limit >= 0 && length > limit) length = limit;
    block = AllocHandle(static_cast<uint32_t>(length + extra));
    void* bytes = block ? LockHandle(block) : nullptr;
    if (!bytes) {
        if (block) FreeHandle(block);
        block = nullptr;
        FileClose(file);
        ShowErrorArg(1011, name);
        return false;
    }
    // A short read counts as failure, so a block that is handed back holds all the bytes asked
    // for.
    bool whole = FileRead(file, length, bytes) == length;
    UnlockHandle(block);
    FileClose(file);
    if (!whole) {
        FreeHandle(block);
        block = nullptr;
        ShowErrorArg(1010, name);
        return false;
    }
    return true;
}

FileHandle OpenForReading(const char* path) {
    return FileOpen(path, win32::OF_READ | win32::OF_SHARE_DENY_WRITE);
}

}  // namespace

// ---- ListFile ----------------------------------------------------------------------------

ListFile::~ListFile() { ListFile::Unload(); }

void ListFile::Unload() {
    if (lineIndex) FreeHandle(lineIndex);
    if (text) FreeHandle(text);
    lineIndex = nullptr;
    text = nullptr;
    lineCount = 0;
}

bool ListFile::Fail(int32_t message) {
    Unload();
    if (message) ShowErrorArg(message, name);
    return false;
}

bool ListFile::Load() {
    Unload();
    // No name is a success without text, and LineCount then gives 0.
    if (!name[0]) return true;
    char path[kPathSize];
    if (!CallMediaPathResolver(name, path)) return Fail(1015);
    FileHandle file = OpenForReading(path);
    if (file == win32::HFILE_ERROR) return Fail(1006);
    int32_t length = 0;
    // The reader has already shown its message and left text null, so Fail would report the same
    // error twice.
    if (!ReadFileBlock(name, file, kListFileLimit, 2, text, length)) return false;

    auto* bytes = static_cast<char*>(LockHandle(text));
    bytes[length] = '\r';  // so that the last line needs no line end
    int32_t capacity = 0;
    int32_t* offsets = nullptr;
    int state = 0;  // 0 line start, 1 data line, 2 comment
    for (int32_t i = 0; i <= length; ++i) {
        char c = bytes[i];
        if (IsLineEnd(c)) {
            state = 0;
            continue;
        }
        // Before any data this keeps the line out of the index, even after leading spaces. Later
        // in a data line it changes nothing, because the offset is already stored.
        if (c == '#') {
            state = 2;
            continue;
        }
        // Leading spaces are skipped, so "  ab" is indexed at its a, offset 2, and a line of
        // spaces is not counted. A tab does begin a data line, one whose first field is empty.
        if (c == ' ' || state != 0) continue;
        state = 1;
        if (lineCount == capacity) {
            // The index stays locked between growths. It is unlocked before resizing because the
            // block may move, and the pointer is fetched again afterwards.
            if (offsets) UnlockHandle(lineIndex);
            capacity += kIndexGrowth;
            uint32_t size = static_cast<uint32_t>(capacity) * sizeof(int32_t);
            HGLOBAL grown = lineIndex ? ResizeHandle(lineIndex, size) : AllocHandle(size);
            offsets = grown ? static_cast<int32_t*>(LockHandle(grown)) : nullptr;
            if (!offsets) {
                UnlockHandle(text);
                return Fail(1011);
            }
            lineIndex = grown;
        }
        offsets[lineCount++] = i;
    }
    if (offsets) UnlockHandle(lineIndex);
    UnlockHandle(text);
    // A file with nothing but comments and blank lines is an error, unlike a missing name.
    if (lineCount == 0) return Fail(1009);
    return true;
}

int32_t ListFile::LineCount() const { return text ? lineCount : 0; }

void ListFile::GetField(int32_t line, int32_t column, char* buffer, int32_t size) {
    if (!buffer || size < 1) return;
    buffer[0] = '\0';
    if (!text || !lineIndex || line < 0 || line >= lineCount || column < 0) return;
    auto* offsets = static_cast<const int32_t*>(LockHandle(lineIndex));
    const char* p = static_cast<const char*>(LockHandle(text)) + offsets[line];
    int32_t tabs = 0;
    // Passes one tab for each column: in "a\tbc\td", column 1 stops at the b. The line end that
    // Load put after the text stops this loop and the copy below on the last line too.
    for (; tabs < column && !IsLineEnd(*p); ++p)
        if (*p == '\t') ++tabs;
    int32_t n = 0;
    // A line with too few tabs gives an empty field. Otherwise spaces on both sides are trimmed,
    // but inner ones stay.
    if (tabs == column) {
        while (*p == ' ') ++p;
        while (n < size - 1 && !IsLineEnd(p[n]) && p[n] != '\t') {
            buffer[n] = p[n];
            ++n;
        }
    }
    while (n > 0 && buffer[n - 1] == ' ') --n;
    buffer[n] = '\0';
    UnlockHandle(text);
    UnlockHandle(lineIndex);
}

int32_t ListFile::GetInt(int32_t line, int32_t column) {
    // Fields longer than 255 characters are cut before they are parsed.
    char field[256];
    GetField(line, column, field, sizeof field);
    return ParseInt(field);
}

// ---- TextFileResource --------------------------------------------------------------------

TextFileResource::~TextFileResource() { TextFileResource::Unload(); }

void TextFileResource::Unload() {
    if (text) FreeHandle(text);
    text = nullptr;
    length = 0;
}

bool TextFileResource::Load() {
    Unload();
    char path[kPathSize];
    if (!CallMediaPathResolver(name, path)) return false;
    FileHandle file = OpenForReading(path);
    if (file == win32::HFILE_ERROR) {
        ShowErrorArg(1006, name);
        return false;
    }
    int32_t size = 0;
    if (!ReadFileBlock(name, file, -1, 0, text, size)) return false;
    MacToAnsiChars(static_cast<char*>(LockHandle(text)), size);
    UnlockHandle(text);
    // Set only after success, since Unload left it at 0. The block has no terminator, so readers
    // need this length.
    length = size;
    return true;
}

}  // namespace framework
