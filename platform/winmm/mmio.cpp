// Buffered RIFF reading over the layer's file functions.
#include "platform/winmm/mmio.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/kernel.h"

namespace win32 {

// Reads RIFF chunks through a logical position kept in the record, apart from the file's own
// pointer. Seeking, descending and ascending only move that position; ReadAt later turns it into a
// file seek, or serves it from the buffer if the bytes are there. mmioDescend reads headers until
// one matches and fills in an MMCKINFO, which then serves as the parent of a deeper search or
// tells mmioAscend where the chunk ends.
struct MmioRecord {
    HFILE file;
    std::vector<char> buffer;  // empty when unbuffered
    int64_t bufferStart;       // file offset of buffer[0]
    int64_t bufferLength;      // valid bytes in the buffer
    int64_t position;          // logical position
};

namespace {

// Relies on mmioOpen refusing handles of zero or less.
bool Valid(HMMIO mmio) { return mmio && mmio->file > 0; }

// Returns the bytes read, fewer at the end of the file. An error gives -1 only if nothing was
// copied before it; otherwise the partial count is returned.
LONG ReadAt(HMMIO mmio, char* out, LONG count) {
    if (count <= 0) return 0;
    if (mmio->buffer.empty()) {
        if (_llseek(mmio->file, static_cast<LONG>(mmio->position), FILE_BEGIN) == HFILE_ERROR)
            return -1;
        LONG n = _hread(mmio->file, out, count);
        if (n < 0) return -1;
        mmio->position += n;
        return n;
    }
    LONG done = 0;
    while (done < count) {
        // With bytes 100 to 199 buffered and the position at 150, this is 50 and up to 50 bytes
        // are copied before a refill. A position outside the buffer, as after a long seek, forces
        // a refill.
        int64_t within = mmio->position - mmio->bufferStart;
        if (within < 0 || within >= mmio->bufferLength) {
            // Refill from the current position.
            if (mmio->position > INT32_MAX ||
                _llseek(mmio->file, static_cast<LONG>(mmio->position), FILE_BEGIN) == HFILE_ERROR)
                return done ? done : -1;
            LONG n = _hread(mmio->file, mmio->buffer.data(), static_cast<LONG>(mmio->buffer.size()));
            if (n < 0) return done ? done : -1;
            mmio->bufferStart = mmio->position;
            mmio->bufferLength = n;
            if (n == 0) break;
            within = 0;
        }
        int64_t take = mmio->bufferLength - within;
        if (take > count - done) take = count - done;
        std::memcpy(out + done, mmio->buffer.data() + within, static_cast<size_t>(take));
        done += static_cast<LONG>(take);
        mmio->position += take;
    }
    return done;
}

// Puts the bytes together lowest first, as RIFF stores them, whatever the machine's byte order. A
// short read fails.
bool ReadDword(HMMIO mmio, DWORD& value) {
    unsigned char bytes[4];
    if (ReadAt(mmio, reinterpret_cast<char*>(bytes), 4) != 4) return false;
    value = static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
            (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    return true;
}

// Reads the header at the current position; for RIFF and LIST also the type.
bool ReadHeader(HMMIO mmio, MMCKINFO& chunk) {
    int64_t start = mmio->position;
    if (!ReadDword(mmio, chunk.ckid) || !ReadDword(mmio, chunk.cksize)) return false;
    chunk.fccType = 0;
    chunk.dwFlags = 0;
    // The data begins right after id and size, so the type of a RIFF or LIST counts as data. For
    // such a chunk at 0 the offset is 8, while reading goes on from 12.
    chunk.dwDataOffset = static_cast<DWORD>(start + 8);
    if (chunk.ckid == FOURCC_RIFF || chunk.ckid == FOURCC_LIST) {
        if (!ReadDword(mmio, chunk.fccType)) return false;
    }
    return true;
}

// Chunks are padded to an even length that the size leaves out: data at 20 with size 5 ends at 26.
// The 64-bit sum cannot wrap for a huge size.
int64_t ChunkEnd(const MMCKINFO& chunk) {
    return static_cast<int64_t>(chunk.dwDataOffset) + chunk.cksize + (chunk.cksize & 1);
}

}  // namespace

HMMIO mmioOpen(const char* path, MMIOINFO* info, DWORD flags) {
    if (info) info->wErrorRet = 0;
    if (!path || (flags & (MMIO_WRITE | MMIO_READWRITE))) {
        if (info) info->wErrorRet = MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR || file <= 0) {
        if (info) info->wErrorRet = MMIOERR_FILENOTFOUND;
        return nullptr;
    }
    auto* mmio = new MmioRecord{file, {}, 0, 0, 0};
    if (flags & MMIO_ALLOCBUF) mmio->buffer.resize(MMIO_DEFAULTBUFFER);
    return mmio;
}

MMRESULT mmioClose(HMMIO mmio, UINT) {
    if (!mmio) return MMIOERR_CANNOTOPEN;
    MMRESULT result = _lclose(mmio->file) == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTOPEN;
    // The record goes even if closing the file failed, so the handle must not be used again after
    // either result.
    delete mmio;
    return result;
}

LONG mmioRead(HMMIO mmio, char* buffer, LONG count) {
    if (!Valid(mmio) || count < 0 || (count > 0 && !buffer)) return -1;
    return ReadAt(mmio, buffer, count);
}

LONG mmioSeek(HMMIO mmio, LONG offset, int origin) {
    if (!Valid(mmio)) return -1;
    int64_t base;
    switch (origin) {
        case FILE_BEGIN: base = 0; break;
        case FILE_CURRENT: base = mmio->position; break;
        case FILE_END: {
            DWORD size = GetFileSize(mmio->file, nullptr);
            if (size == INVALID_FILE_SIZE) return -1;
            base = size;
            break;
        }
        default: return -1;
    }
    int64_t target = base + offset;
    // Only the 32-bit range is checked, not the file's size; a read from beyond the end returns 0
    // bytes.
    if (target < 0 || target > INT32_MAX) return -1;
    mmio->position = target;
    return static_cast<LONG>(target);
}

// Searches forward from the current position among the chunks of one level. After a match the
// position is just past the header, and past the type of a RIFF or LIST. A failed search leaves it
// where the search stopped, so the caller has to seek back before looking for something else.
MMRESULT mmioDescend(HMMIO mmio, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
    if (!Valid(mmio) || !chunk) return MMIOERR_CHUNKNOTFOUND;
    const UINT search = flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST);
    // The same structure carries the request in and the result out; it is overwritten only on a
    // match.
    const FOURCC wantId = chunk->ckid;
    const FOURCC wantType = chunk->fccType;
    // The parent's data begins with its type, which the search steps over.
    const int64_t limit = parent ? static_cast<int64_t>(parent->dwDataOffset) + parent->cksize
                                 : INT64_MAX;
    for (;;) {
        int64_t start = mmio->position;
        // A header needs 8 bytes, so the search ends when fewer remain in the parent.
        if (start + 8 > limit) return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO found;
        if (!ReadHeader(mmio, found)) {
            mmio->position = start;
            return MMIOERR_CHUNKNOTFOUND;
        }
        bool match;
        switch (search) {
            case MMIO_FINDCHUNK: match = found.ckid == wantId; break;
            case MMIO_FINDRIFF: match = found.ckid == FOURCC_RIFF && found.fccType == wantType; break;
            case MMIO_FINDLIST: match = found.ckid == FOURCC_LIST && found.fccType == wantType; break;
            // Without a search flag the next chunk is taken, whatever it is.
            default: match = true; break;
        }
        if (match) {
            *chunk = found;
            return MMSYSERR_NOERROR;
        }
        // Steps over the whole chunk, nested ones included, so a chunk inside a LIST is found only
        // after descending into that LIST. The end lies at least 8 bytes past the start, so the
        // loop always moves on.
        int64_t next = ChunkEnd(found);
        if (next > INT32_MAX) return MMIOERR_CHUNKNOTFOUND;
        mmio->position = next;
    }
}

// Uses only the offset and size stored by mmioDescend, so it works wherever reading stopped inside
// the chunk.
MMRESULT mmioAscend(HMMIO mmio, MMCKINFO* chunk, UINT) {
    if (!Valid(mmio) || !chunk) return MMIOERR_CANNOTSEEK;
    int64_t end = ChunkEnd(*chunk);
    if (end > INT32_MAX) return MMIOERR_CANNOTSEEK;
    mmio->position = end;
    return MMSYSERR_NOERROR;
}

}  // namespace win32
