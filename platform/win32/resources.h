// Resources compiled into a module by the resource compiler (tools/kvrc), and the loaders
// over them: strings, menus, accelerators, dialogs, raw data, cursors and icons.
#pragma once

#include <string>

#include "platform/export.h"
#include "platform/win32/types.h"

namespace win32 {

// Resource types, with the Windows numbers.
constexpr uint16_t RT_CURSOR = 1;
constexpr uint16_t RT_ICON = 3;
constexpr uint16_t RT_MENU = 4;
constexpr uint16_t RT_DIALOG = 5;
constexpr uint16_t RT_STRING = 6;
constexpr uint16_t RT_ACCELERATOR = 9;
constexpr uint16_t RT_RCDATA = 10;

// Menu templates are flat, as in Windows: a popup is followed by its items, and MF_END marks
// the last item of each level.
constexpr uint16_t MF_STRING = 0x0000;
constexpr uint16_t MF_GRAYED = 0x0001;
constexpr uint16_t MF_POPUP = 0x0010;
constexpr uint16_t MF_END = 0x0080;
constexpr uint16_t MF_SEPARATOR = 0x0800;

struct MenuItemTemplate {
    uint16_t flags;
    uint16_t id;
    const char* text;
};

constexpr uint8_t FVIRTKEY = 0x01;
constexpr uint8_t FSHIFT = 0x04;
constexpr uint8_t FCONTROL = 0x08;
constexpr uint8_t FALT = 0x10;

struct AccelTemplate {
    uint8_t fVirt;
    uint16_t key;
    uint16_t cmd;
};

enum DialogItemKind : uint16_t {
    DLG_DEFPUSHBUTTON,
    DLG_PUSHBUTTON,
    DLG_LTEXT,
    DLG_CTEXT,
    DLG_RTEXT,
    DLG_EDITTEXT,
};

// Positions and sizes in dialog units.
struct DialogItemTemplate {
    DialogItemKind kind;
    int16_t id;  // -1 for none
    const char* text;
    int16_t x, y, cx, cy;
};

struct DialogTemplate {
    const char* caption;
    const char* fontFace;
    int16_t pointSize;
    int16_t cx, cy;
    uint16_t itemCount;
    const DialogItemTemplate* items;
};

// Cursors and icons: straight 0xAARRGGBB pixels, top row first.
struct ImageTemplate {
    int16_t width, height;
    int16_t hotX, hotY;
    const uint32_t* argb;
};

struct ResourceEntry {
    uint16_t type;
    uint16_t id;
    const void* data;  // text, template or bytes
    uint32_t size;     // bytes of raw data, characters of a string, items of a template
};

struct ResourceTable {
    const char* module;  // "KV3", "VESTRA32"
    bool mainProgram;
    const ResourceEntry* entries;
    uint32_t count;
};

// Called by the compiled tables as the module loads.
KV_API void RegisterResourceTable(const ResourceTable* table);

KV_API HRSRC FindResource(HMODULE module, const char* name, const char* type);
KV_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
KV_API void* LockResource(HGLOBAL resource);
KV_API DWORD SizeofResource(HMODULE module, HRSRC resource);

// Characters copied, the terminator not counted; 0 when there is no such string.
KV_API int LoadString(HINSTANCE module, UINT id, char* out, int size);

KV_API HMENU LoadMenu(HINSTANCE module, const char* name);
KV_API BOOL DestroyMenu(HMENU menu);
KV_API int GetMenuItemCount(HMENU menu);
KV_API UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a popup
KV_API HMENU GetSubMenu(HMENU menu, int position);
KV_API int GetMenuString(HMENU menu, UINT position, char* out, int size, UINT byPosition);
KV_API UINT GetMenuState(HMENU menu, UINT position, UINT byPosition);
// MF_GRAYED or not, by command (or MF_BYPOSITION); the previous MF_GRAYED state, 0xFFFFFFFF
// without such an item.
KV_API UINT EnableMenuItem(HMENU menu, UINT position, UINT flags);
// The window layer's system menus: a Close entry (SC_CLOSE).
HMENU NewSystemMenu();
constexpr UINT MF_BYPOSITION = 0x0400;

KV_API HACCEL LoadAccelerators(HINSTANCE module, const char* name);
KV_API BOOL DestroyAcceleratorTable(HACCEL table);
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
KV_API int CopyAcceleratorTable(HACCEL table, ACCEL* out, int count);

// The template of a dialog resource, for the dialog machinery of the window layer.
KV_API const DialogTemplate* FindDialogTemplate(HINSTANCE module, const char* name);

// System cursors come from a null module.
inline const char* const IDC_ARROW = MAKEINTRESOURCE(32512);
inline const char* const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline const char* const IDC_WAIT = MAKEINTRESOURCE(32514);
inline const char* const IDC_CROSS = MAKEINTRESOURCE(32515);
inline const char* const IDI_APPLICATION = MAKEINTRESOURCE(32512);
KV_API HCURSOR LoadCursor(HINSTANCE module, const char* name);
KV_API HICON LoadIcon(HINSTANCE module, const char* name);
KV_API BOOL DestroyCursor(HCURSOR cursor);
inline BOOL DestroyIcon(HICON icon) { return DestroyCursor(icon); }
KV_API const ImageTemplate* CursorImage(HCURSOR cursor);

}  // namespace win32
