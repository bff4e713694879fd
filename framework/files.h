// Plain file helpers over the platform's 16-bit-compatible file handles (-1 for none).
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace framework {

using FileHandle = win32::HFILE;

// Mode bits 0-1: 0 read, 1 write, 2 read and write; bits 4-5: 0x10 deny others writing,
// 0x20 deny others reading, otherwise compatibility mode.
FileHandle FileOpen(const char* path, int32_t mode);
void FileClose(FileHandle file);
int32_t FileRead(FileHandle file, int32_t count, void* buffer);  // bytes read or -1
int32_t FileWrite(FileHandle file, int32_t count, const void* buffer);
// Origin 1 from the current position, 2 from the end, anything else from the start.
int32_t FileSeek(FileHandle file, int32_t origin, int32_t offset);
int32_t FileTell(FileHandle file);
int32_t FileSize(FileHandle file);
int32_t FileDelete(const char* path);  // 0 or -1
// Any output may be null. Sizes: drive 3, folder 256, name 256, extension 256.
void SplitPath(const char* path, char* drive, char* folder, char* name, char* extension);
// For a media path in `buffer` (a leading ':' optional): converts ':' separators to '\',
// and when that file exists writes the result back after the first character.
bool MediaFileExists(char* buffer);

}  // namespace framework
