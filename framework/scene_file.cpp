/*
 * Opens a RIFF scene file, checks its structure and reads single chunks of the selected model on
 * request. Load keeps the stored views and the model index in memory and leaves the file open;
 * SelectModel picks a place in the index, and FindChunk searches from there and positions the file
 * for ReadChunk. The readers share one file position, so each seeks before it reads. Close
 * releases both blocks and the file and serves unloading, failure and destruction alike.
 */
#include "framework/scene_file.h"

#include <cstring>

#include "framework/report.h"
#include "framework/settings.h"
#include "platform/win32/kernel.h"

namespace framework {

namespace {

constexpr FOURCC kModel = win32::mmioFOURCC('m', 'o', 'd', 'l');

// One record of "midx". A "modl" entry opens a model, and the entries up to the next "modl" are
// that model's chunks.
struct IndexEntry {
    FOURCC id;
    uint32_t reserved;
    uint32_t offset;  // of the chunk's header, from the data offset of "mlst"
    uint32_t size;
};
// The records are read straight over the file's bytes, so padding would shift every field after
// it.
static_assert(sizeof(IndexEntry) == 16);

// Added in 64 bits, because offset and size are both 32-bit values from the file and their sum
// could wrap to a small number.
uint64_t End(const MMCKINFO& chunk) { return uint64_t{chunk.dwDataOffset} + chunk.cksize; }

// Reads `size` bytes at the file's position into a new block: 0, or the message of the
// failure (1005 memory, 1010 a short read), with no block left.
int32_t ReadBlock(HMMIO file, uint32_t size, HGLOBAL& block) {
    block = AllocHandle(size);
    char* bytes = block ? static_cast<char*>(LockHandle(block)) : nullptr;
    if (!bytes) {
        if (block) FreeHandle(block);
        block = nullptr;
        return 1005;
    }
    // An error return of -1 differs from the size just as a short count does, so both count as
    // failure.
    bool whole = win32::mmioRead(file, bytes, static_cast<win32::LONG>(size)) == static_cast<win32::LONG>(size);
    UnlockHandle(block);
    if (whole) return 0;
    FreeHandle(block);
    block = nullptr;
    return 1010;
}

}  // namespace

RiffFile::~RiffFile() { Close(); }

void RiffFile::Close() {
    if (entryBlock) FreeHandle(entryBlock);
    if (indexBlock) FreeHandle(indexBlock);
    entryBlock = indexBlock = nullptr;
    if (file) win32::mmioClose(file, 0);
    file = nullptr;
}

void RiffFile::Unload() { Close(); }

bool RiffFile::Load() {
    // Each load goes back to the first model.
    currentModel = currentModelEntry = 0;
    Close();
    // No name is a success without a file; ModelCount then gives 0 and GetModelIndex -1.
    if (!name[0]) return true;
    char path[kPathSize];
    if (!CallMediaPathResolver(name, path)) {
        ShowErrorArg(1015, name);
        return false;
    }
    file = win32::mmioOpen(path, nullptr, win32::MMIO_READ | win32::MMIO_ALLOCBUF);
    if (!file) {
        ShowErrorArg(1006, name);
        return false;
    }
    // Everything is released before the message appears. 1005 is shown without an argument, the
    // others with the file's name.
    auto fail = [&](int32_t message) {
        Close();
        if (message == 1005) ShowError(message);
        else ShowErrorArg(message, name);
        return false;
    };
    // Every size is checked against its parent and the file before anything is allocated.
    const win32::LONG fileSize = win32::mmioSeek(file, 0, win32::FILE_END);
    if (fileSize < 0 || win32::mmioSeek(file, 0, win32::FILE_BEGIN) != 0) return fail(1010);
    MMCKINFO form{};
    form.fccType = win32::mmioFOURCC('v', 'r', '_', '_');
    if (win32::mmioDescend(file, &form, nullptr, win32::MMIO_FINDRIFF) != 0 || End(form) > uint64_t(fileSize))
        return fail(1010);
    // The search runs forward from the current position, so "entr", "mlst" and "midx" must follow
    // in this order. A chunk that ends beyond the form is refused.
    auto findInForm = [&](MMCKINFO& chunk, win32::UINT flags) {
        return win32::mmioDescend(file, &chunk, &form, flags) == 0 && End(chunk) <= End(form);
    };

    entryChunk = {};
    entryChunk.ckid = win32::mmioFOURCC('e', 'n', 't', 'r');
    if (!findInForm(entryChunk, win32::MMIO_FINDCHUNK)) return fail(1010);
    if (entryChunk.cksize != 0) {
        if (int32_t failure = ReadBlock(file, entryChunk.cksize, entryBlock)) return fail(failure);
        // Moves past the chunk, with its pad byte if the size is odd, to where the next search
        // begins. An empty chunk needs no such step.
        if (win32::mmioAscend(file, &entryChunk, 0) != 0) return fail(1010);
    }

    listChunk = {};
    listChunk.fccType = win32::mmioFOURCC('m', 'l', 's', 't');
    if (!findInForm(listChunk, win32::MMIO_FINDLIST) || win32::mmioAscend(file, &listChunk, 0) != 0)
        return fail(1010);

    MMCKINFO indexChunk{};
    indexChunk.ckid = win32::mmioFOURCC('m', 'i', 'd', 'x');
    if (!findInForm(indexChunk, win32::MMIO_FINDCHUNK)) return fail(1010);
    if (int32_t failure = ReadBlock(file, indexChunk.cksize, indexBlock)) return fail(failure);

    // A partial record at the end is ignored: 40 bytes make 2 entries.
    indexEntryCount = static_cast<int32_t>(indexChunk.cksize / sizeof(IndexEntry));
    modelCount = 0;
    const auto* entries = static_cast<const IndexEntry*>(LockHandle(indexBlock));
    for (int32_t i = 0; i < indexEntryCount; ++i) modelCount += entries[i].id == kModel;
    if (currentModel < 0 || currentModel >= modelCount) currentModel = 0;
    UnlockHandle(indexBlock);
    // Named with its class, so that an override in a derived class is not run during loading. It
    // also refuses a file without models, which is then closed without a message.
    if (!RiffFile::SelectModel(currentModel)) {
        Close();
        return false;
    }
    return true;
}

// `n` counts from 0. With the index modl, poly, hots, modl, poly, model 1 has its entry at
// position 3. A refused number leaves the selection as it was.
bool RiffFile::SelectModel(int32_t n) {
    if (!file || n < 0 || n >= modelCount) return false;
    const auto* entries = static_cast<const IndexEntry*>(LockHandle(indexBlock));
    if (!entries) return false;
    for (int32_t i = 0, seen = 0; i < indexEntryCount; ++i) {
        if (entries[i].id != kModel) continue;
        if (seen++ == n) {
            currentModelEntry = i;
            currentModel = n;
            break;
        }
    }
    UnlockHandle(indexBlock);
    return true;
}

// Looks the id up in the current model's part of the index, checks the entry against the list and
// descends into the chunk. The list's data begins with its 4-byte type and a chunk has an 8-byte
// header, so an entry at offset 4 with size 100 needs a list of at least 112 bytes.
bool RiffFile::FindChunk(FOURCC id, MMCKINFO& found) {
    if (!file) return false;
    const auto* entries = static_cast<const IndexEntry*>(LockHandle(indexBlock));
    if (!entries) return false;
    // A copy, so that the index can be unlocked before the file is touched.
    IndexEntry entry{};
    bool present = false;
    // Stops at the next "modl", so a chunk this model lacks is not taken from the following one.
    for (int32_t i = currentModelEntry + 1; i < indexEntryCount && entries[i].id != kModel; ++i)
        if (entries[i].id == id) {
            entry = entries[i];
            present = true;
            break;
        }
    UnlockHandle(indexBlock);
    // The chunk must lie inside "mlst", after its list type.
    if (!present || entry.offset < 4 || uint64_t{entry.offset} + 8 + entry.size > listChunk.cksize) return false;
    if (win32::mmioSeek(file, static_cast<win32::LONG>(listChunk.dwDataOffset + entry.offset), win32::FILE_BEGIN) < 0)
        return false;
    found = {};
    // The header in the file must agree with the index in both id and size.
    return win32::mmioDescend(file, &found, &listChunk, 0) == 0 && found.ckid == id && found.cksize == entry.size;
}

HGLOBAL RiffFile::ReadChunk(FOURCC id) {
    MMCKINFO chunk;
    if (!FindChunk(id, chunk)) return nullptr;
    HGLOBAL block;
    // ReadBlock continues at the position FindChunk left, the first byte of the chunk's data.
    return ReadBlock(file, chunk.cksize, block) == 0 ? block : nullptr;
}

uint32_t RiffFile::ChunkDataOffset(FOURCC id) {
    MMCKINFO chunk;
    return FindChunk(id, chunk) ? chunk.dwDataOffset : 0;
}

HGLOBAL RiffFile::ReadModelBlock() { return ReadChunk(win32::mmioFOURCC('p', 'o', 'l', 'y')); }
HGLOBAL RiffFile::ReadHotspotMap() { return ReadChunk(win32::mmioFOURCC('h', 'o', 't', 's')); }
uint32_t RiffFile::GetTextureOffset() { return file ? ChunkDataOffset(win32::mmioFOURCC('_', 'i', 'm', 'g')) : 0; }

}  // namespace framework
