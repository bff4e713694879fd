// Binary file streams over the platform's files.
#include "platform/renderware/internal.h"
#include "platform/win32/kernel.h"

// Each open stream is a heap object pairing a file handle with the mode it was opened in. Reads
// and writes check that mode before touching the file, and closing frees the object.
struct RwStream {
    win32::HFILE file;
    int mode;
};

extern "C" {

RwStream* RwOpenStream(const char* path, RwInt32 mode) {
    if (!path || !*path) return nullptr;
    win32::HFILE file = -1;
    if (mode == rwSTREAMREAD)
        file = win32::_lopen(path, win32::OF_READ);
    else if (mode == rwSTREAMWRITE)
        file = win32::_lcreat(path, 0);
    else
        return nullptr;
    if (file <= 0) return nullptr;
    return new RwStream{file, mode};
}

RwBool RwReadStream(RwStream* stream, void* buffer, RwInt32 count) {
    if (!stream || stream->mode != rwSTREAMREAD || count < 0 || (!buffer && count > 0)) return 0;
    // A short read counts as failure, as a short write does below; a count of zero succeeds
    // without a file call.
    return count == 0 || win32::_hread(stream->file, buffer, count) == count;
}

RwBool RwWriteStream(RwStream* stream, const void* buffer, RwInt32 count) {
    if (!stream || stream->mode != rwSTREAMWRITE || count < 0 || (!buffer && count > 0)) return 0;
    return count == 0 || win32::_hwrite(stream->file, buffer, count) == count;
}

RwBool RwCloseStream(RwStream* stream) {
    if (!stream) return 0;
    bool ok = win32::_lclose(stream->file) == 0;
    // Freed even when the close fails, so the pointer is dead after either result.
    delete stream;
    return ok ? 1 : 0;
}

}  // extern "C"
