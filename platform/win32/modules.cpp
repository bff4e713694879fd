// Modules and their compiled resources.
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"

namespace win32 {

// Keeps the list of modules and turns their compiled resource tables into strings, menus, cursors
// and accelerator tables. RegisterResourceTable fills the list, and LoadLibrary then joins a
// registered table to its dlopen handle by name. The resource loaders look entries up through
// Find, where a null module means the main program. Records sit behind unique_ptr, so a module
// handle stays valid while the list grows. Menus and loaded cursors are heap copies tracked in
// live sets that the destroy functions consult, whereas raw resource data and dialog templates are
// handed out as pointers into the table.
struct ModuleRecord {
    std::string name;
    const ResourceTable* table;
    void* library = nullptr;  // from dlopen, for libraries loaded by name
    // Rises with each successful LoadLibrary and falls with FreeLibrary; it stays zero for a table
    // that registered without being loaded by name.
    int references = 0;
};

struct MenuItem {
    UINT flags;
    UINT id;
    std::string text;
    // Null for a plain command. Otherwise the item owns this submenu, and FreeMenu deletes it
    // along with the parent.
    MenuRecord* popup;
};

struct MenuRecord {
    std::vector<MenuItem> items;
};

struct AccelRecord {
    std::vector<ACCEL> entries;
};

struct CursorRecord {
    ImageTemplate image;
    // True for the static system cursors, which DestroyCursor must not delete.
    bool shared;
};

std::string ProgramLinuxPath();  // system.cpp

namespace {

std::vector<std::unique_ptr<ModuleRecord>>& Modules() {
    static std::vector<std::unique_ptr<ModuleRecord>> modules;
    return modules;
}

ModuleRecord* MainModule() {
    for (auto& module : Modules())
        if (module->table && module->table->mainProgram) return module.get();
    // Stands in when no registered table is marked as the main program, so callers never get null.
    // It is not in Modules() and has no table, so Find on it returns nothing.
    static ModuleRecord program{"", nullptr};
    return &program;
}

// Reduces "C:\LIB\QTIM32.DLL" to "QTIM32", the form in which module names are compared. Other
// extensions are kept, and a bare ".DLL" stays whole because something must precede the suffix.
std::string BaseName(const char* name) {
    std::string base = name;
    size_t slash = base.find_last_of("\\/");
    if (slash != std::string::npos) base.erase(0, slash + 1);
    if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".DLL") == 0)
        base.resize(base.size() - 4);
    return base;
}

const ResourceEntry* Find(HMODULE module, uint16_t type, const char* name) {
    if (!module) module = MainModule();
    // Only integer identifiers are supported: the id travels in the pointer value itself, so a
    // real string name finds nothing.
    if (!module->table || !IS_INTRESOURCE(name)) return nullptr;
    auto id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
    for (uint32_t i = 0; i < module->table->count; ++i) {
        const ResourceEntry& entry = module->table->entries[i];
        if (entry.type == type && entry.id == id) return &entry;
    }
    return nullptr;
}

// Builds one menu level from a flat template; `next` moves past what was used.
MenuRecord* BuildMenu(const MenuItemTemplate* items, uint32_t count, uint32_t& next) {
    auto* menu = new MenuRecord;
    while (next < count) {
        const MenuItemTemplate& item = items[next++];
        // MF_END only marks the last item of a level in the flat template, so it is dropped here
        // and GetMenuState never reports it.
        MenuItem built{static_cast<UINT>(item.flags & ~MF_END), item.id, item.text ? item.text : "",
                       nullptr};
        // A popup's children follow it directly in the template, and the shared `next` lets this
        // level resume after them. With File (popup), Open, Exit (end), Help (end), the outer call
        // takes entry 0, the inner one entries 1 and 2, and the outer one continues at 3.
        if (item.flags & MF_POPUP) built.popup = BuildMenu(items, count, next);
        menu->items.push_back(std::move(built));
        // Tests the template's flags, since `built` has lost the bit, and does so after the
        // recursion so that a popup ending its level still gets its children.
        if (item.flags & MF_END) break;
    }
    return menu;
}

std::unordered_set<MenuRecord*>& LiveMenus() {
    static std::unordered_set<MenuRecord*> menus;
    return menus;
}

// Frees submenus before their parent. It leaves LiveMenus alone, so the caller must already have
// removed the top-level menu; submenus are never entered there.
void FreeMenu(MenuRecord* menu) {
    for (auto& item : menu->items)
        if (item.popup) FreeMenu(item.popup);
    delete menu;
}

std::unordered_set<CursorRecord*>& LiveCursors() {
    static std::unordered_set<CursorRecord*> cursors;
    return cursors;
}

// System cursors, drawn here: 'X' black, '.' white, blank transparent.
ImageTemplate SystemImage(const char* const* rows, int16_t hotX, int16_t hotY) {
    int16_t height = 0, width = 0;
    while (rows[height]) {
        width = std::max<int16_t>(width, static_cast<int16_t>(std::strlen(rows[height])));
        ++height;
    }
    // The trailing () zeroes the buffer, which leaves the area to the right of short rows
    // transparent.
    auto* pixels = new uint32_t[static_cast<size_t>(width) * height]();
    for (int y = 0; y < height; ++y)
        for (int x = 0; rows[y][x]; ++x)
            pixels[y * width + x] =
                rows[y][x] == 'X' ? 0xFF000000u : rows[y][x] == '.' ? 0xFFFFFFFFu : 0u;
    // The pixel buffer passes to the returned image and is not freed; the callers keep it in
    // static cursors that last as long as the process.
    return {width, height, hotX, hotY, pixels};
}

const char* const kArrow[] = {
    "X", "XX", "X.X", "X..X", "X...X", "X....X", "X.....X", "X......X", "X.......X",
    "X........X", "X.....XXXXX", "X..X..X", "X.X X..X", "XX  X..X", "X    X..X", "     X..X",
    "      X..X", "      XX", nullptr};
const char* const kWait[] = {
    "XXXXXXXXXXX", "X.........X", " X.......X", " X.......X", "  X.....X", "   X...X",
    "    X.X", "    X.X", "   X...X", "  X.....X", " X.......X", " X.......X", "X.........X",
    "XXXXXXXXXXX", nullptr};
const char* const kBeam[] = {"XXX XXX", "   X", "   X", "   X", "   X", "   X", "   X",
                             "   X", "   X", "   X", "   X", "   X", "   X", "XXX XXX", nullptr};
const char* const kCross[] = {"     X", "     X", "     X", "     X", "     X", "XXXXXXXXXXX",
                              "     X", "     X", "     X", "     X", "     X", nullptr};

// The hot spots are tied to the drawings above: (0, 0) is the arrow's tip, (5, 5) the point where
// the cross's full row meets its column. Redrawing a shape means checking its pair.
HCURSOR SystemCursor(uintptr_t id) {
    static CursorRecord arrow{SystemImage(kArrow, 0, 0), true};
    static CursorRecord beam{SystemImage(kBeam, 3, 7), true};
    static CursorRecord wait{SystemImage(kWait, 5, 7), true};
    static CursorRecord cross{SystemImage(kCross, 5, 5), true};
    switch (id) {
        case 32512: return &arrow;
        case 32513: return &beam;
        case 32514: return &wait;
        case 32515: return &cross;
        default: return nullptr;
    }
}

HCURSOR LoadImageResource(HINSTANCE module, const char* name, uint16_t type) {
    // Here a null module selects the built-in images, not the main program as in Find. The type is
    // ignored, so LoadIcon and LoadCursor give the same image for the same id.
    if (!module && IS_INTRESOURCE(name)) return SystemCursor(reinterpret_cast<uintptr_t>(name));
    const ResourceEntry* entry = Find(module, type, name);
    if (!entry) return nullptr;
    // Copies the template record but not the pixels it points to, which stay in the module's
    // resources. Deleting the cursor therefore frees the record alone.
    auto* cursor = new CursorRecord{*static_cast<const ImageTemplate*>(entry->data), false};
    LiveCursors().insert(cursor);
    return cursor;
}

}  // namespace

std::string ModuleLinuxPath(HMODULE module) {
    if (module == MainModule() || !module->table) return ProgramLinuxPath();
    Dl_info info;
    // The table is static data inside its library, so asking which shared object contains its
    // address gives the library's file.
    if (dladdr(module->table, &info) && info.dli_fname) return info.dli_fname;
    return {};
}

// Keeps the pointer without copying the table, so the table must outlive the record. `library`
// stays null until LoadLibrary claims the record.
void RegisterResourceTable(const ResourceTable* table) {
    Modules().push_back(std::make_unique<ModuleRecord>(ModuleRecord{table->module, table}));
}

HMODULE LoadLibrary(const char* name) {
    if (!name || !*name) return nullptr;
    std::string given = name;
    size_t slash = given.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? "" : given.substr(0, slash + 1);
    std::string base = BaseName(name);
    std::string linuxFolder;
    if (folder.empty()) {
        std::string program = ProgramLinuxPath();
        // Keeps the final slash: "/opt/kv/app" gives "/opt/kv/".
        linuxFolder = program.substr(0, program.find_last_of('/') + 1);
    } else {
        linuxFolder = LinuxPath(folder.c_str());
        if (!linuxFolder.ends_with('/')) linuxFolder += '/';
    }
    for (auto& module : Modules()) {
        // A loaded library is recognised by base name alone, so asking for the same name in
        // another folder returns the module already open.
        if (module->library && strcasecmp(module->name.c_str(), base.c_str()) == 0) {
            ++module->references;
            return module.get();
        }
    }
    // The detour through the Windows form makes LinuxPath resolve the whole file name without
    // regard to case, so "qtim32" can still find libQTIM32.so.
    std::string file = LinuxPath((WindowsPath(linuxFolder) + "lib" + base + ".so").c_str());
    // Never unmapped: the decoders such libraries pull in keep process-wide state that would
    // be lost, not freed, if their code went away.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) return nullptr;
    // A library with resources registered its table while it loaded.
    for (auto& module : Modules()) {
        // Claiming that record, rather than adding a second one, gives the caller a single handle
        // that serves both resource lookups and GetProcAddress.
        if (!module->library && module->table && strcasecmp(module->name.c_str(), base.c_str()) == 0) {
            module->library = library;
            module->references = 1;
            return module.get();
        }
    }
    // Without a table the module offers exports only; Find returns null for it.
    auto record = std::make_unique<ModuleRecord>(ModuleRecord{base, nullptr, library, 1});
    Modules().push_back(std::move(record));
    return Modules().back().get();
}

BOOL FreeLibrary(HMODULE module) {
    auto& modules = Modules();
    for (auto it = modules.begin(); it != modules.end(); ++it) {
        // Modules that were not opened by name cannot be freed and end in FALSE.
        if (it->get() != module || !module->library) continue;
        if (--module->references > 0) return TRUE;
        // Saved first because erasing the list entry destroys the record that holds it.
        void* library = module->library;
        if (module->table) {
            module->library = nullptr;  // the table goes with the library's memory
            modules.erase(it);
        } else {
            modules.erase(it);
        }
        dlclose(library);
        return TRUE;
    }
    return FALSE;
}

FARPROC GetProcAddress(HMODULE module, const char* nameOrOrdinal) {
    if (!module || !module->library || !nameOrOrdinal) return nullptr;
    if (IS_INTRESOURCE(nameOrOrdinal)) {
        auto ordinal = reinterpret_cast<uintptr_t>(nameOrOrdinal);
        // Mirrors the exported layout, a count followed directly by that many pointers; the array
        // length of 1 is only nominal.
        struct Ordinals {
            uint32_t count;
            FARPROC entries[1];
        };
        auto* table = static_cast<const Ordinals*>(dlsym(module->library, "kv_ordinals"));
        // Entry 0 is included in the count, so a count of 4 admits ordinals 0 to 3.
        if (!table || ordinal >= table->count) return nullptr;
        return table->entries[ordinal];
    }
    return reinterpret_cast<FARPROC>(dlsym(module->library, nameOrOrdinal));
}

// Matches the base name without regard to case and takes no reference, so the result needs no
// FreeLibrary.
HMODULE GetModuleHandle(const char* name) {
    if (!name) return MainModule();
    std::string base = BaseName(name);
    for (auto& module : Modules())
        if (strcasecmp(module->name.c_str(), base.c_str()) == 0) return module.get();
    return nullptr;
}

HRSRC FindResource(HMODULE module, const char* name, const char* type) {
    if (!IS_INTRESOURCE(type)) return nullptr;
    return Find(module, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(type)), name);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    // Resource data is never moved: the "handle" is the entry itself, for LockResource.
    return reinterpret_cast<HGLOBAL>(const_cast<ResourceEntry*>(resource));
}

// Undoes the cast made by LoadResource. No lock is counted, and a handle from GlobalAlloc must not
// be passed here.
void* LockResource(HGLOBAL resource) {
    auto* entry = reinterpret_cast<const ResourceEntry*>(resource);
    return entry ? const_cast<void*>(entry->data) : nullptr;
}

// The unit depends on the type: bytes for strings, but number of items for menus and accelerators,
// as their loaders use it.
DWORD SizeofResource(HMODULE, HRSRC resource) { return resource ? resource->size : 0; }

int LoadString(HINSTANCE module, UINT id, char* out, int size) {
    if (!out || size <= 0) return 0;
    const ResourceEntry* entry = Find(module, RT_STRING, MAKEINTRESOURCE(id));
    if (!entry) {
        out[0] = '\0';
        return 0;
    }
    // Leaves room for the terminator: a 10-byte string read into a buffer of 5 yields 4 bytes and
    // the null, and returns 4.
    int n = static_cast<int>(entry->size) < size - 1 ? static_cast<int>(entry->size) : size - 1;
    std::memcpy(out, entry->data, static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

HMENU LoadMenu(HINSTANCE module, const char* name) {
    const ResourceEntry* entry = Find(module, RT_MENU, name);
    if (!entry) return nullptr;
    uint32_t next = 0;
    MenuRecord* menu = BuildMenu(static_cast<const MenuItemTemplate*>(entry->data), entry->size, next);
    LiveMenus().insert(menu);
    return menu;
}

BOOL DestroyMenu(HMENU menu) {
    // Erasing from the set doubles as the validity check and does not dereference the handle, so
    // null, a submenu or an already destroyed menu gives FALSE.
    if (!LiveMenus().erase(menu)) return FALSE;
    FreeMenu(menu);
    return TRUE;
}

int GetMenuItemCount(HMENU menu) { return menu ? static_cast<int>(menu->items.size()) : -1; }

UINT GetMenuItemID(HMENU menu, int position) {
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return 0xFFFFFFFF;
    const MenuItem& item = menu->items[position];
    // A popup has no command of its own, so it reports the same value as a bad position.
    return item.popup ? 0xFFFFFFFF : item.id;
}

// The submenu remains owned by its parent and goes away with it.
HMENU GetSubMenu(HMENU menu, int position) {
    if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return nullptr;
    return menu->items[position].popup;
}

namespace {
// By position, only this level is indexed. By command, the search runs depth first through the
// submenus and the first match wins; a popup's own id is never matched.
const MenuItem* MenuItemAt(HMENU menu, UINT position, UINT byPosition) {
    if (!menu) return nullptr;
    if (byPosition & MF_BYPOSITION)
        return position < menu->items.size() ? &menu->items[position] : nullptr;
    for (const auto& item : menu->items) {
        if (!item.popup && item.id == position) return &item;
        // Passing 0 keeps the nested search by command, whatever other bits the caller's flags
        // held.
        if (item.popup)
            if (const MenuItem* inner = MenuItemAt(item.popup, position, 0)) return inner;
    }
    return nullptr;
}
}  // namespace

int GetMenuString(HMENU menu, UINT position, char* out, int size, UINT byPosition) {
    const MenuItem* item = MenuItemAt(menu, position, byPosition);
    if (!item || !out || size <= 0) return 0;
    int n = static_cast<int>(item->text.size()) < size - 1 ? static_cast<int>(item->text.size())
                                                            : size - 1;
    std::memcpy(out, item->text.data(), static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

UINT GetMenuState(HMENU menu, UINT position, UINT byPosition) {
    const MenuItem* item = MenuItemAt(menu, position, byPosition);
    return item ? item->flags : 0xFFFFFFFF;
}

UINT EnableMenuItem(HMENU menu, UINT position, UINT flags) {
    auto* item = const_cast<MenuItem*>(MenuItemAt(menu, position, flags & MF_BYPOSITION));
    if (!item) return 0xFFFFFFFF;
    UINT previous = item->flags & MF_GRAYED;
    // Only the grayed bit is replaced; all other flags survive, and the earlier state of that bit
    // is returned.
    item->flags = (item->flags & ~UINT{MF_GRAYED}) | (flags & MF_GRAYED);
    return previous;
}

HMENU NewSystemMenu() {
    auto* menu = new MenuRecord;
    menu->items.push_back({MF_STRING, 0xF060, "Close", nullptr});  // SC_CLOSE
    // Registered like a loaded menu so that DestroyMenu accepts it.
    LiveMenus().insert(menu);
    return menu;
}

HACCEL LoadAccelerators(HINSTANCE module, const char* name) {
    const ResourceEntry* entry = Find(module, RT_ACCELERATOR, name);
    if (!entry) return nullptr;
    auto* table = new AccelRecord;
    auto* items = static_cast<const AccelTemplate*>(entry->data);
    // For this type the entry's size counts accelerators, not bytes.
    for (uint32_t i = 0; i < entry->size; ++i)
        table->entries.push_back({items[i].fVirt, items[i].key, items[i].cmd});
    return table;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    delete table;
    return table != nullptr;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* out, int count) {
    if (!table) return 0;
    int total = static_cast<int>(table->entries.size());
    // A null buffer asks for the total, so a caller can size its array before a second call. With
    // 5 entries and a count of 3, that second call copies 3.
    if (!out) return total;
    int n = count < total ? count : total;
    for (int i = 0; i < n; ++i) out[i] = table->entries[i];
    return n;
}

// Points into the module's table; the caller must not free it.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, const char* name) {
    const ResourceEntry* entry = Find(module, RT_DIALOG, name);
    return entry ? static_cast<const DialogTemplate*>(entry->data) : nullptr;
}

HCURSOR LoadCursor(HINSTANCE module, const char* name) {
    return LoadImageResource(module, name, RT_CURSOR);
}

HICON LoadIcon(HINSTANCE module, const char* name) {
    return LoadImageResource(module, name, RT_ICON);
}

BOOL DestroyCursor(HCURSOR cursor) {
    if (!cursor) return FALSE;
    // Reports success without freeing anything, because system cursors are statics shared by all
    // callers.
    if (cursor->shared) return TRUE;
    if (!LiveCursors().erase(cursor)) return FALSE;
    delete cursor;
    return TRUE;
}

// The pointer lies inside the cursor record and is valid only until DestroyCursor.
const ImageTemplate* CursorImage(HCURSOR cursor) { return cursor ? &cursor->image : nullptr; }

}  // namespace win32
