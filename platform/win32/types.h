// Basic types and handle kinds of the Win32-shaped layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win32 {

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using SIZE_T = size_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are opaque pointers to the layer's own records. One shared library owns
// every table, so a handle means the same in the program and in every library.
struct GlobalBlock;
struct ModuleRecord;
struct MenuRecord;
struct AccelRecord;
struct CursorRecord;
struct WindowRecord;
struct ResourceEntry;

using HGLOBAL = GlobalBlock*;
using HMODULE = ModuleRecord*;
using HINSTANCE = ModuleRecord*;
using HMENU = MenuRecord*;
using HACCEL = AccelRecord*;
using HCURSOR = CursorRecord*;
using HICON = CursorRecord*;
using HWND = WindowRecord*;
using HRSRC = const ResourceEntry*;

// File handles are the operating system's descriptors; -1 is the failure value.
using HFILE = int32_t;
constexpr HFILE HFILE_ERROR = -1;

// An integer resource id passed where a name is expected.
inline const char* MAKEINTRESOURCE(uintptr_t id) { return reinterpret_cast<const char*>(id); }
inline bool IS_INTRESOURCE(const char* name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

}  // namespace win32
