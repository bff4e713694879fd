// The program's colour tables and their palette.
#include <cstring>
#include <vector>

#include "framework/ports.h"
#include "platform/win32/resources.h"

namespace framework {

// SetupPalettes gives this table its colours, its cube and its palette.
ColorTable mainColorTable;
// SetupPalettes fills only the entries here, so NearestIndex on this table still reads the zeroed
// cube.
ColorTable secondColorTable;

// Starts with 255 black entries and white at 255. The zeroed cube makes NearestIndex answer 0
// until SetCube has run.
ColorTable::ColorTable() {
    std::memset(entries, 0, sizeof entries);
    entries[255] = {65535, 65535, 65535};
    std::memset(cube, 0, sizeof cube);
}

ColorTable::~ColorTable() {
    if (palette) win32::DeleteObject(palette);
}

// A range that does not fit is refused whole, not clipped: first 250 with count 6 is copied, with
// count 7 nothing changes. An existing palette keeps its old colours until CreatePalette runs
// again.
void ColorTable::SetEntries(int32_t count, int32_t first, const RGB16* colours) {
    if (!colours || first < 0 || first >= 256 || count < 0 || first + count > 256) return;
    std::memcpy(entries + first, colours, sizeof(RGB16) * count);
}

void ColorTable::GetEntries(int32_t count, int32_t first, RGB16* out) const {
    if (!out || first < 0 || first >= 256 || count < 0 || first + count > 256) return;
    std::memcpy(out, entries + first, sizeof(RGB16) * count);
}

void ColorTable::SetCube(const uint8_t cubeIndices[216]) {
    if (cubeIndices) std::memcpy(cube, cubeIndices, sizeof cube);
}

namespace {

// The cut-offs lie halfway between the six even levels 0, 51, 102, 153, 204 and 255, so a high
// byte of 25 gives 0 and 26 gives 1.
int Level(uint16_t component) {
    int high = component >> 8;
    if (high <= 25) return 0;
    if (high <= 76) return 1;
    if (high <= 127) return 2;
    if (high <= 178) return 3;
    if (high <= 229) return 4;
    return 5;
}

// The vector owns the zeroed bytes, so it must outlive any LOGPALETTE pointer into it. LOGPALETTE
// already holds one entry, which leaves one to spare.
std::vector<uint8_t> LogPalette(int count) {
    return std::vector<uint8_t>(sizeof(win32::LOGPALETTE) + sizeof(win32::PALETTEENTRY) * count);
}

}  // namespace

// Red varies fastest. Red 0xFFFF, green 0x8000 and blue 0 have the levels 5, 3 and 0, so the
// answer is cube[6 * 3 + 5], or cube[23].
uint8_t ColorTable::NearestIndex(const RGB16& colour) const {
    return cube[36 * Level(colour.blue) + 6 * Level(colour.green) + Level(colour.red)];
}

// Builds the palette from the entries as they are now. The old one is deleted first, so repeated
// calls do not leak, and a failure leaves palette null.
bool ColorTable::CreatePalette() {
    if (palette) win32::DeleteObject(palette);
    palette = nullptr;
    std::vector<uint8_t> block = LogPalette(256);
    auto* lp = reinterpret_cast<win32::LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    // The ten entries at each end are the system's static colours and may match existing slots;
    // PC_NOCOLLAPSE asks for unused slots for those between.
    for (int i = 0; i < 256; ++i)
        lp->palPalEntry[i] = {static_cast<uint8_t>(entries[i].red >> 8), static_cast<uint8_t>(entries[i].green >> 8),
                              static_cast<uint8_t>(entries[i].blue >> 8),
                              static_cast<uint8_t>(i >= 10 && i <= 245 ? win32::PC_NOCOLLAPSE : 0)};
    palette = win32::CreatePalette(lp);
    return palette != nullptr;
}

namespace {

// Raw data of a resource, with its size.
const uint8_t* RawResource(win32::HINSTANCE instance, int id, win32::DWORD& size) {
    // size is written only when the resource is found, so callers must test the pointer first. The
    // bytes belong to the module and are not freed.
    win32::HRSRC found = win32::FindResource(instance, win32::MAKEINTRESOURCE(id), win32::MAKEINTRESOURCE(win32::RT_RCDATA));
    if (!found) return nullptr;
    size = win32::SizeofResource(instance, found);
    return static_cast<const uint8_t*>(win32::LockResource(win32::LoadResource(instance, found)));
}

// Each colour takes six bytes: red, green, blue, low byte first, so 00 80 reads as 0x8000. Fewer
// than 1536 bytes are refused before out is touched.
bool ReadColours(const uint8_t* bytes, win32::DWORD size, RGB16 out[256]) {
    if (!bytes || size < 256 * 6) return false;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* p = bytes + 6 * i;
        out[i] = {static_cast<uint16_t>(p[0] | (p[1] << 8)), static_cast<uint16_t>(p[2] | (p[3] << 8)),
                  static_cast<uint16_t>(p[4] | (p[5] << 8))};
    }
    return true;
}

}  // namespace

// Needs resources 300, 301 and 302. A false result can still leave mainColorTable filled, as the
// tables are set one by one.
bool SetupPalettes(win32::HINSTANCE instance) {
    win32::HDC screen = win32::GetScreenDC();
    bool paletteDisplay = win32::GetDeviceCaps(screen, win32::BITSPIXEL) <= 8;
    bool ok = false;
    // Runs once; a break leaves ok false but still reaches the release of the screen DC.
    do {
        RGB16 colours[256];
        win32::DWORD size = 0;
        const uint8_t* main = RawResource(instance, 300, size);
        if (!ReadColours(main, size, colours)) break;
        if (paletteDisplay) {
            // The static colours are the ones the display really shows.
            win32::PALETTEENTRY system[256];
            // Multiplying by 257 spreads 8 bits over 16, so 255 becomes 65535. If fewer than 256
            // entries come back, the resource's colours stay.
            if (win32::GetSystemPaletteEntries(screen, 0, 256, system) == 256)
                for (int i = 0; i < 256; ++i)
                    if (i < 10 || i >= 246)
                        colours[i] = {static_cast<uint16_t>(system[i].peRed * 257), static_cast<uint16_t>(system[i].peGreen * 257),
                                      static_cast<uint16_t>(system[i].peBlue * 257)};
        }
        mainColorTable.SetEntries(256, 0, colours);
        const uint8_t* cube = RawResource(instance, 301, size);
        if (!cube || size < 216) break;
        mainColorTable.SetCube(cube);
        // Must follow SetEntries, because the palette is built from the stored entries.
        if (!mainColorTable.CreatePalette()) break;
        const uint8_t* second = RawResource(instance, 302, size);
        if (!ReadColours(second, size, colours)) break;
        secondColorTable.SetEntries(256, 0, colours);
        if (paletteDisplay) {
            // Flush the system palette so that the program's colours take fresh slots.
            std::vector<uint8_t> block = LogPalette(256);
            auto* lp = reinterpret_cast<win32::LOGPALETTE*>(block.data());
            lp->palVersion = 0x300;
            lp->palNumEntries = 256;
            for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = {0, 0, 0, win32::PC_NOCOLLAPSE};
            lp->palPalEntry[255] = {255, 255, 255, win32::PC_NOCOLLAPSE};
            win32::HPALETTE flush = win32::CreatePalette(lp);
            if (flush) {
                // The earlier palette is selected again before the deletion, since a palette must
                // not be deleted while a DC holds it.
                win32::HPALETTE previous = win32::SelectPalette(screen, flush, win32::FALSE);
                win32::RealizePalette(screen);
                win32::SelectPalette(screen, previous, win32::FALSE);
                win32::DeleteObject(flush);
            }
        }
        ok = true;
    } while (false);
    win32::DeleteDC(screen);
    return ok;
}

// PALETTERGB makes GDI use the nearest colour of the DC's logical palette on a palette display;
// elsewhere it acts as a plain RGB value.
win32::COLORREF PlatformColour(const RGB16& colour) {
    return win32::PALETTERGB(static_cast<uint8_t>(colour.red >> 8), static_cast<uint8_t>(colour.green >> 8),
                             static_cast<uint8_t>(colour.blue >> 8));
}

}  // namespace framework
