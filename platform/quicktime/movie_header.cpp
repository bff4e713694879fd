/*
 * Pulls the time scale and duration out of a movie by walking its length-prefixed atoms: the top
 * level for moov, then moov's contents for mvhd. Both public functions wrap their input in a
 * Source and share Read, so memory and files follow the same path. Atoms that don't match are
 * stepped over by length, their contents unread.
 */
#include "platform/quicktime/movie_header.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace qtim {

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint64_t Be64(const uint8_t* p) { return uint64_t{Be32(p)} << 32 | Be32(p + 4); }

// A source of bytes by offset: memory or a file.
struct Source {
    const uint8_t* data = nullptr;
    FILE* file = nullptr;
    uint64_t size = 0;
    bool Read(uint64_t at, void* out, size_t n) const {
        // Testing `at` first keeps size - at from wrapping; at + n could overflow with a 64-bit
        // length.
        if (at > size || n > size - at) return false;
        if (data) {
            std::memcpy(out, data + at, n);
            return true;
        }
        return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 && fread(out, 1, n, file) == n;
    }
};

// The atom `type` among those from `begin` to `end`: where its contents start and end.
bool FindAtom(const Source& s, uint64_t begin, uint64_t end, const char* type, uint64_t& from, uint64_t& to) {
    uint64_t at = begin;
    while (end - at >= 8) {
        uint8_t head[16];
        if (!s.Read(at, head, 8)) return false;
        uint64_t length = Be32(head), header = 8;
        if (length == 1) {
            if (end - at < 16 || !s.Read(at + 8, head + 8, 8)) return false;
            length = Be64(head + 8);
            header = 16;
        } else if (length == 0) {
            length = end - at;  // to the end of its parent
        }
        // A length of at least the header makes each step advance, and one within the parent keeps
        // `at` <= `end`, so end - at can't wrap.
        if (length < header || length > end - at) return false;
        if (std::memcmp(head + 4, type, 4) == 0) {
            from = at + header;
            to = at + length;
            return true;
        }
        at += length;
    }
    return false;
}

bool Read(const Source& s, MovieHeader& out) {
    out = {};
    uint64_t moovFrom, moovTo, from, to;
    if (!FindAtom(s, 0, s.size, "moov", moovFrom, moovTo) || !FindAtom(s, moovFrom, moovTo, "mvhd", from, to))
        return false;
    uint8_t b[32];
    if (to - from < 20 || !s.Read(from, b, 1)) return false;
    // Version 1 widens the two dates before the time scale to 8 bytes each, moving it from offset
    // 4 + 2 * 4 = 12 to 4 + 2 * 8 = 20.
    if (b[0] == 1) {
        if (to - from < 32 || !s.Read(from, b, 32)) return false;
        out.timeScale = Be32(b + 20);
        out.duration = Be64(b + 24);
    } else {
        if (!s.Read(from, b, 20)) return false;
        out.timeScale = Be32(b + 12);
        out.duration = Be32(b + 16);
    }
    return true;
}

}  // namespace

bool ReadMovieHeader(const uint8_t* data, size_t size, MovieHeader& out) {
    Source s;
    s.data = data;
    // Null data becomes an empty source, so the search ends before any read.
    s.size = data ? size : 0;
    return Read(s, out);
}

bool ReadMovieHeaderFile(const char* linuxPath, MovieHeader& out) {
    out = {};
    FILE* f = linuxPath ? std::fopen(linuxPath, "rb") : nullptr;
    if (!f) return false;
    Source s;
    s.file = f;
    bool ok = fseeko(f, 0, SEEK_END) == 0;
    off_t size = ok ? ftello(f) : -1;
    // Also catches a failed seek, which left size at -1.
    ok = size >= 0;
    s.size = ok ? static_cast<uint64_t>(size) : 0;
    ok = ok && Read(s, out);
    std::fclose(f);
    return ok;
}

}  // namespace qtim
