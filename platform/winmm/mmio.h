// Buffered RIFF file access in the shape of the multimedia file services: reading only.
#pragma once

#include "platform/export.h"
#include "platform/win32/types.h"

namespace win32 {

struct MmioRecord;
using HMMIO = MmioRecord*;
using FOURCC = DWORD;
using MMRESULT = UINT;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<BYTE>(a)) |
           (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) |
           (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}

constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_WRITE = 0x00000001;
constexpr DWORD MMIO_READWRITE = 0x00000002;
constexpr DWORD MMIO_ALLOCBUF = 0x00010000;

constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMIOERR_FILENOTFOUND = 257;
constexpr MMRESULT MMIOERR_OUTOFMEMORY = 258;
constexpr MMRESULT MMIOERR_CANNOTOPEN = 259;
constexpr MMRESULT MMIOERR_CANNOTREAD = 261;
constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;
constexpr MMRESULT MMIOERR_UNBUFFERED = 266;

constexpr DWORD MMIO_DEFAULTBUFFER = 8192;

// Only the error code is read back; the other members of the system's record are not used.
struct MMIOINFO {
    DWORD dwFlags;
    UINT wErrorRet;
};

// The chunk-information record. dwDataOffset is the file offset of the chunk's data, which
// for "RIFF" and "LIST" chunks is the position of the form or list type.
struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};

// The path is in Windows form. Only reading is offered; with MMIO_ALLOCBUF reads go through
// an 8 KB buffer, otherwise straight to the file.
KV_API HMMIO mmioOpen(const char* path, MMIOINFO* info, DWORD flags);
KV_API MMRESULT mmioClose(HMMIO mmio, UINT flags);
// Bytes read (0 at the end of the file), -1 on failure.
KV_API LONG mmioRead(HMMIO mmio, char* buffer, LONG count);
// The new position from the start of the file, -1 on failure.
KV_API LONG mmioSeek(HMMIO mmio, LONG offset, int origin);
// Without a search flag reads the chunk header at the current position. With one, searches
// forward from the current position for a matching chunk, within the parent when given, else
// to the end of the file. On success the file stands at the chunk's data (after the type for
// "RIFF" and "LIST").
KV_API MMRESULT mmioDescend(HMMIO mmio, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Moves past the end of the chunk and its pad byte.
KV_API MMRESULT mmioAscend(HMMIO mmio, MMCKINFO* chunk, UINT flags);

}  // namespace win32
