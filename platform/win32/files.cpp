// The 16-bit-compatible file functions over the operating system's descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/win32/kernel.h"

namespace win32 {

namespace {

// Descriptors 0 to 2 are never handed out: callers take a handle of 0 as a failure, and a
// process started with its standard streams closed would otherwise receive them.
HFILE Adopt(int fd) {
    if (fd < 0) return HFILE_ERROR;
    if (fd < 3) {
        // Duplicates to the lowest free descriptor from 3 up and gives the low one back. If that
        // fails, `fd` is -1 and the next check reports it.
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = moved;
    }
    // A handle has to fit a signed 16-bit value; a larger descriptor is closed so that it does not
    // leak.
    if (fd < 0 || fd > 0x7FFF) {
        if (fd >= 0) close(fd);
        return HFILE_ERROR;
    }
    return fd;
}

HFILE OpenLinux(const std::string& path, int flags, mode_t mode = 0644) {
    if (path.empty()) return HFILE_ERROR;
    int fd = open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) {
        struct stat info;
        // Linux opens a directory for reading without complaint, so directories have to be turned
        // away here.
        if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            close(fd);
            return HFILE_ERROR;
        }
    }
    return Adopt(fd);
}

// Looks at the two lowest bits only, which lets OpenFile pass its whole style with the other flags
// still set.
int AccessFlags(int mode) {
    switch (mode & 3) {
        case OF_WRITE: return O_WRONLY;
        case OF_READWRITE: return O_RDWR;
        default: return O_RDONLY;
    }
}

// Folds errno into the few codes stored in nErrCode; errors not listed become 31.
WORD ErrorCode(int error) {
    switch (error) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EACCES:
        case EPERM:
        case EISDIR: return 5;
        default: return 31;
    }
}

// One read() may deliver less than asked, so it repeats until the count is reached or the file
// ends. A short result therefore means end of file, and an error after some bytes gives
// HFILE_ERROR, not the partial count.
long ReadAll(HFILE file, void* buffer, long count) {
    if (file < 0 || count < 0) return HFILE_ERROR;
    auto* out = static_cast<unsigned char*>(buffer);
    long done = 0;
    while (done < count) {
        ssize_t n = read(file, out + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return HFILE_ERROR;
        if (n == 0) break;
        done += n;
    }
    return done;
}

long WriteAll(HFILE file, const void* buffer, long count) {
    if (file < 0 || count < 0) return HFILE_ERROR;
    auto* in = static_cast<const unsigned char*>(buffer);
    long done = 0;
    while (done < count) {
        ssize_t n = write(file, in + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, or the loop could go on forever.
        if (n <= 0) return HFILE_ERROR;
        done += n;
    }
    return done;
}

}  // namespace

HFILE _lopen(const char* path, int mode) { return OpenLinux(LinuxPath(path), AccessFlags(mode)); }

HFILE _lcreat(const char* path, int attribute) {
    // Bit 0 of the attribute creates the file read-only. The mode applies to later opens, so the
    // returned handle can still write.
    return OpenLinux(LinuxPath(path), O_RDWR | O_CREAT | O_TRUNC, (attribute & 1) ? 0444 : 0644);
}

UINT _lread(HFILE file, void* buffer, UINT count) {
    long n = ReadAll(file, buffer, static_cast<long>(count));
    // Failure comes back as HFILE_ERROR converted to unsigned, so callers must compare with the
    // same conversion.
    return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
    long n = WriteAll(file, buffer, static_cast<long>(count));
    return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

LONG _hread(HFILE file, void* buffer, LONG count) {
    return static_cast<LONG>(ReadAll(file, buffer, count));
}

LONG _hwrite(HFILE file, const void* buffer, LONG count) {
    return static_cast<LONG>(WriteAll(file, buffer, count));
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : SEEK_SET;
    // An origin outside 0 to 2 would otherwise count as SEEK_SET through the fallback above.
    if (file < 0 || origin < 0 || origin > 2) return HFILE_ERROR;
    off_t position = lseek(file, offset, whence);
    // A position above INT32_MAX does not fit the LONG result and is reported as an error.
    if (position < 0 || position > INT32_MAX) return HFILE_ERROR;
    return static_cast<LONG>(position);
}

HFILE _lclose(HFILE file) {
    // Adopt gives out nothing below 3, so such a handle cannot be ours, and closing it could shut
    // a standard stream.
    if (file < 3) return HFILE_ERROR;
    return close(file) == 0 ? 0 : HFILE_ERROR;
}

// OF_DELETE is looked at before OF_CREATE, and without either the file is opened. Deleting and
// OF_EXIST return 1 for success, which is no handle and must not be closed.
HFILE OpenFile(const char* path, OFSTRUCT* info, UINT style) {
    std::string linux = LinuxPath(path);
    if (info) {
        std::memset(info, 0, sizeof *info);
        info->cBytes = sizeof *info;
        std::snprintf(info->szPathName, sizeof info->szPathName, "%s",
                      WindowsPath(linux).c_str());
    }
    HFILE result;
    if (style & OF_DELETE) {
        result = !linux.empty() && unlink(linux.c_str()) == 0 ? 1 : HFILE_ERROR;
    } else if (style & OF_CREATE) {
        result = OpenLinux(linux, O_RDWR | O_CREAT | O_TRUNC);
    } else {
        result = OpenLinux(linux, AccessFlags(static_cast<int>(style)));
    }
    // Saved at once, before the close() below can change errno.
    int error = errno;
    if (result != HFILE_ERROR && (style & OF_EXIST) && !(style & OF_DELETE)) {
        close(result);
        result = 1;
    }
    if (info && result == HFILE_ERROR) info->nErrCode = ErrorCode(error);
    return result;
}

BOOL DeleteFile(const char* path) {
    std::string linux = LinuxPath(path);
    return !linux.empty() && unlink(linux.c_str()) == 0;
}

BOOL MoveFile(const char* from, const char* to) {
    std::string source = LinuxPath(from), target = LinuxPath(to);
    // rename() would silently replace an existing target, so that case is refused first.
    if (source.empty() || target.empty() || access(target.c_str(), F_OK) == 0) return FALSE;
    return rename(source.c_str(), target.c_str()) == 0;
}

DWORD GetFileSize(HFILE file, DWORD* high) {
    struct stat info;
    if (file < 0 || fstat(file, &info) != 0) return INVALID_FILE_SIZE;
    // The high half is stored only on success. A size of 5 GB (5368709120) gives high 1 and low
    // 1073741824.
    if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(info.st_size) >> 32);
    return static_cast<DWORD>(info.st_size);
}

BOOL CreateDirectory(const char* path) {
    std::string linux = LinuxPath(path);
    return !linux.empty() && mkdir(linux.c_str(), 0755) == 0;
}

DWORD GetFileAttributes(const char* path) {
    std::string linux = LinuxPath(path);
    struct stat info;
    if (linux.empty() || stat(linux.c_str(), &info) != 0) return INVALID_FILE_ATTRIBUTES;
    // Whatever is not a directory reports as normal, including files without write permission.
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace win32
