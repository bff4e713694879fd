// The raster every layer writes: the library's own DIB section or the host's pixels, its
// palette, the per-frame context, the clear and the copy to the window.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/win32/user.h"
#include "sky/engine/engine.h"
#include "sky/engine/selection.h"

namespace sky {

// Holds the one raster that the layers write into, together with the palette, bitmap header and
// context record describing it. LoadPalette should run first, since an 8-bit header copies its
// colours. After that, pixels come either from CreateSkyRaster, which makes a DIB section that
// SetupRasterContext attaches, or from WrapHostPixels, which points the context at memory the host
// owns. Both rebuild the shared RasterContext from RasterHeader, and clearing and copying to a
// window read only that record. BlitSkyRaster ends a frame by dropping the memory DC, and
// FreeRaster releases what the library allocated.
RasterContextRecord RasterContext;
HPALETTE SkyPalette = nullptr;
RGBQUAD* PaletteQuads = nullptr;
static HGLOBAL PaletteQuadsBlock = nullptr;
BITMAPINFO* RasterHeader = nullptr;
static HGLOBAL RasterHeaderBlock = nullptr;
HBITMAP RasterSection = nullptr;
void* SectionBits = nullptr;
int32_t RasterWidth = 0, RasterHeight = 0;
RECT FrameRect;
HWND SavedWindow = nullptr;
HDC SavedDC = nullptr;
uint8_t BackgroundIndex = 255;

// A 40-byte BITMAPINFOHEADER followed by 256 four-byte colours: 40 + 1024 = 1064. The 16-bit form
// needs only three masks after the header but uses the same block size, so one block serves either
// depth.
constexpr uint32_t kHeaderBytes = 1064;

// RGB565 of the palette's colours, by the palette's rule.
static constexpr uint16_t Rgb565Of(int i) {
    // Indices 0 to 214 count through a 6 x 6 x 6 cube with blue running fastest. Index 37 gives r
    // = L[1] = 210, g = L[0] = 255, b = L[1] = 210, which packs to 0xD7FA. The cube's last cell,
    // black, is left out at 215, where the ramps of red, green, blue and grey begin; black is
    // index 255, which no branch touches.
    constexpr uint8_t L[6] = {255, 210, 165, 120, 75, 0};
    constexpr uint8_t M[10] = {240, 225, 195, 180, 150, 135, 105, 90, 60, 45};
    int r = 0, g = 0, b = 0;
    if (i < 215) {
        r = L[i / 36];
        g = L[i / 6 % 6];
        b = L[i % 6];
    } else if (i < 225) {
        r = M[i - 215];
    } else if (i < 235) {
        g = M[i - 225];
    } else if (i < 245) {
        b = M[i - 235];
    } else if (i < 255) {
        r = g = b = M[i - 245];
    }
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

template <size_t... I>
static constexpr auto MakeRgb565(std::index_sequence<I...>) {
    return std::array<uint16_t, 256>{Rgb565Of(I)...};
}
static constexpr auto kRgb565 = MakeRgb565(std::make_index_sequence<256>{});
const uint16_t PaletteRgb565[256] = {
#define ROW(n) kRgb565[n], kRgb565[n + 1], kRgb565[n + 2], kRgb565[n + 3], kRgb565[n + 4], kRgb565[n + 5], \
               kRgb565[n + 6], kRgb565[n + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};
// Pins the two ends of the table, white at 0 and black at 255, which ChooseBackgroundIndex picks
// between.
static_assert(kRgb565[0] == 0xFFFF && kRgb565[255] == 0x0000);

// Returns 1 with both the GDI palette and its RGBQUAD copy in place, or 0 with SkyPalette null.
// The quads stay locked for as long as they are in use, because FillHeader reads them through
// PaletteQuads.
int LoadPalette() {
    SkyPalette = nullptr;
    ResourceBlock resource{};
    if (!LoadResourceBlock(ModuleHandle, &resource, 100, 300, 1)) return 0;
    // Four bytes of version and entry count precede the 256 entries, so a shorter resource would
    // make the loop below read past its end.
    if (resource.Size < 4 + 4 * 256) {
        FreeResourceBlock(&resource);
        return 0;
    }
    PaletteQuadsBlock = SkyGlobalAlloc(GHND, 1024);
    if (!PaletteQuadsBlock) {
        FreeResourceBlock(&resource);
        return 0;
    }
    PaletteQuads = static_cast<RGBQUAD*>(GlobalLock(PaletteQuadsBlock));
    const auto* logPalette = static_cast<const LOGPALETTE*>(resource.Data);
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = logPalette->palPalEntry[i];
        // A PALETTEENTRY stores red first and an RGBQUAD blue first, so the entries cannot be
        // copied as one block.
        PaletteQuads[i] = {e.peBlue, e.peGreen, e.peRed, 0};
    }
    SkyPalette = CreatePalette(logPalette);
    FreeResourceBlock(&resource);
    if (!SkyPalette) {
        GlobalUnlock(PaletteQuadsBlock);
        GlobalFree(PaletteQuadsBlock);
        PaletteQuadsBlock = nullptr;
        PaletteQuads = nullptr;
        return 0;
    }
    return 1;
}

static void FreeHeader() {
    if (RasterHeaderBlock) {
        GlobalUnlock(RasterHeaderBlock);
        GlobalFree(RasterHeaderBlock);
    }
    RasterHeaderBlock = nullptr;
    RasterHeader = nullptr;
}

static void DeleteSection() {
    if (RasterSection) DeleteObject(RasterSection);
    RasterSection = nullptr;
    SectionBits = nullptr;
}

// bitCount 8 or 16; the compression follows the depth it came from.
// Writes the header of a raster into RasterHeader, a zeroed block's worth from the start.
static void FillHeader(int32_t width, int32_t height, int bitCount, bool bitfields) {
    // The block may still hold the last frame's header; without the clearing, a change from 8 to
    // 16 bits would leave old colours behind the masks.
    std::memset(RasterHeader, 0, kHeaderBytes);
    BITMAPINFOHEADER& h = RasterHeader->bmiHeader;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = bitfields ? BI_BITFIELDS : BI_RGB;
    auto* colours = reinterpret_cast<uint8_t*>(RasterHeader) + 40;
    if (bitCount == 8) {
        if (PaletteQuads) std::memcpy(colours, PaletteQuads, 1024);
    } else {
        // The 5-6-5 layout that PaletteRgb565 is packed in. Windows reads 16-bit BI_RGB pixels as
        // 5-5-5, so the masks take effect only together with BI_BITFIELDS.
        const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(colours, masks, sizeof masks);
    }
}

// Overwrites RasterHeaderBlock without freeing it, so callers come here only when no block is
// held: CreateSkyRaster calls FreeHeader first, and WrapHostPixels checks RasterHeader. On failure
// RasterHeader is left null.
static bool MakeHeader(int32_t width, int32_t height, int bitCount, bool bitfields) {
    RasterHeaderBlock = SkyGlobalAlloc(GHND, kHeaderBytes);
    if (!RasterHeaderBlock) {
        ReportSkyError(1005, 0);
        return false;
    }
    RasterHeader = static_cast<BITMAPINFO*>(GlobalLock(RasterHeaderBlock));
    FillHeader(width, height, bitCount, bitfields);
    return true;
}

// Resets Bitmap to null but leaves Bits, FirstRow and MemoryDC alone, so callers set those
// afterwards. Without a header, width, height and centre all become 0.
static void FillContextFromHeader() {
    RasterContextRecord& c = RasterContext;
    c.Window = SavedWindow;
    c.RowDirection = 2;
    c.DeviceContext = SavedDC;
    c.Header = RasterHeader;
    c.Bitmap = nullptr;
    c.Palette = SkyPalette;
    LONG w = RasterHeader ? RasterHeader->bmiHeader.biWidth : 0;
    LONG h = RasterHeader ? RasterHeader->bmiHeader.biHeight : 0;
    c.Width = static_cast<uint16_t>(w);
    c.Height = static_cast<uint16_t>(h);
    c.CentreX = static_cast<int16_t>(w >> 1);
    c.CentreY = static_cast<int16_t>(h >> 1);
    for (int i = 0; i < 256; ++i) c.ColourMap[i] = static_cast<uint8_t>(i);
}

static void SetFirstRow() {
    RasterContextRecord& c = RasterContext;
    int bytes = RasterHeader && RasterHeader->bmiHeader.biBitCount == 16 ? 2 : 1;
    // A positive biHeight means the rows are stored bottom-up, so the top row of the picture is
    // the last one in memory. At 640 x 480 and 16 bits it starts 479 * 640 * 2 = 613120 bytes
    // after Bits. With no pixels or no height, FirstRow simply equals Bits.
    c.FirstRow = c.Bits && c.Height ? c.Bits + static_cast<size_t>(c.Height - 1) * c.Width * bytes : c.Bits;
}

// Zero refreshes the fields derived from the header and recomputes FirstRow from the Bits already
// there. Only a nonzero argument attaches the section's bitmap and bits, so that call must follow
// CreateSkyRaster before anything draws into a new section.
void SetupRasterContext(int32_t withMemoryDC) {
    FillContextFromHeader();
    RasterContextRecord& c = RasterContext;
    if (withMemoryDC) {
        if (c.MemoryDC) DeleteDC(c.MemoryDC);
        c.MemoryDC = CreateCompatibleDC(c.DeviceContext);
        c.Bitmap = RasterSection;
        c.Bits = static_cast<uint8_t*>(SectionBits);
        if (c.MemoryDC) {
            if (c.Bitmap) SelectObject(c.MemoryDC, c.Bitmap);
            if (SkyPalette) SelectPalette(c.MemoryDC, SkyPalette, FALSE);
        }
    }
    SetFirstRow();
}

// A width of -1 takes both sizes from the client area of SavedWindow and ignores the height
// passed. Returns 0 only when the size is unchanged and nothing was done; 1 does not promise that
// a section exists, so RasterSection has to be tested.
int16_t CreateSkyRaster(int32_t onlyIfChanged, int16_t width, int16_t height) {
    if (width == -1) {
        RECT client{};
        GetClientRect(SavedWindow, &client);
        width = static_cast<int16_t>(client.right);
        height = static_cast<int16_t>(client.bottom);
    }
    if (onlyIfChanged && RasterWidth == width && RasterHeight == height) return 0;
    // Rounded up to a multiple of 4, for example 641 to 644, so that an 8-bit row fills whole
    // DWORDs as a DIB requires and the row length equals the width times the bytes per pixel.
    RasterWidth = (width + 3) & ~3;
    RasterHeight = (height + 3) & ~3;
    FreeHeader();
    MakeHeader(RasterWidth, RasterHeight, DisplayDepth < 16 ? 8 : 16, DisplayDepth != 8);
    DeleteSection();
    if (SavedDC && RasterHeader && RasterWidth > 0 && RasterHeight > 0)
        RasterSection = CreateDIBSection(SavedDC, RasterHeader, DIB_RGB_COLORS, &SectionBits, nullptr, 0);
    if (!RasterSection) SectionBits = nullptr;
    SetupRasterContext(0);
    return 1;
}

void WrapHostPixels(const RasterDesc* desc) {
    auto width = static_cast<int16_t>(desc->width);
    auto height = static_cast<int16_t>(desc->height);
    RasterWidth = width;
    RasterHeight = height;
    FrameRect = {0, 0, width, height};
    // From here on the pixels belong to the host, so the library's own section is not kept beside
    // them. SectionBits becomes null too, which VestraGetRasterData then reports as 0.
    DeleteSection();
    RasterContextRecord& c = RasterContext;
    // The host hands its pixels every frame: the header block of the last frame is written
    // again rather than freed and allocated anew.
    const int bitCount = desc->depth >= 16 ? 16 : 8;
    const bool bitfields = desc->depth != 8;
    if (RasterHeader) {
        FillHeader(width, height, bitCount, bitfields);
    } else if (!MakeHeader(width, height, bitCount, bitfields)) {
        c.Bits = nullptr;
        c.FirstRow = nullptr;
        c.Header = nullptr;
        return;
    }
    FillContextFromHeader();
    c.MemoryDC = desc->dc;
    auto* pixels = static_cast<uint8_t*>(desc->pixels);
    // With a negative stride the host's pointer is at the top row and later rows lie at lower
    // addresses. Bits must be the lowest address: for 480 rows and a stride of -640 it is pixels -
    // 306560, the bottom row.
    if (pixels && desc->stride < 0 && height > 0)
        c.Bits = pixels + static_cast<ptrdiff_t>(height - 1) * desc->stride;
    else
        c.Bits = pixels;
    SetFirstRow();
}

// On screen the choice is black once FillContextFromHeader has set RowDirection to 2. With
// PrintColours set, bit 0 of PrintOptions decides: black if set, white if clear.
void ChooseBackgroundIndex() {
    if (!Sky || !Sky->Flags.PrintColours)
        BackgroundIndex = RasterContext.RowDirection ? 255 : 0;
    else
        BackgroundIndex = (PrintOptions & 1) ? 255 : 0;
}

// Takes width in pixels but rowLength in bytes. Any bytes between width * 2 and rowLength are left
// as they were.
void FillRaster16(uint8_t* p, uint32_t width, int32_t rows, uint16_t colour, uint32_t rowLength) {
    // The first row filled, the others copied from it: the library's copy stores the widest
    // registers the processor has, the compiler's fill only those of the baseline.
    if (rows <= 0) return;
    std::fill_n(reinterpret_cast<uint16_t*>(p), width, colour);
    for (int32_t r = 1; r < rows; ++r) std::memcpy(p + static_cast<size_t>(r) * rowLength, p, width * 2u);
}

void FillRasterIndex(uint8_t index) {
    RasterContextRecord& c = RasterContext;
    if (!c.Bits || !c.Header) return;
    // GDI may still hold batched drawing for the section; it has to finish before the pixels are
    // written directly, or it could land on top of the fill.
    GdiFlush();
    if (c.Header->bmiHeader.biBitCount == 16)
        FillRaster16(c.Bits, c.Width, static_cast<int32_t>(c.Height), PaletteRgb565[index], c.Width * 2);
    else
        std::memset(c.Bits, index, static_cast<size_t>(c.Width) * c.Height);
}

void ClearRaster() { FillRasterIndex(BackgroundIndex); }

void CopyRasterToDC(HDC dc, const RECT& r) {
    const RasterContextRecord& c = RasterContext;
    if (!c.Bits || !c.Header) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The source y is counted from the bottom of the bottom-up raster. With a height of 480 and a
    // rectangle from 100 to 150, the source starts at 480 - (100 + 50) = 330.
    StretchDIBits(dc, r.left, r.top, w, h, r.left, c.Header->bmiHeader.biHeight - (r.top + h), w, h, c.Bits, c.Header,
                  DIB_RGB_COLORS, SRCCOPY);
}

int BlitSkyRaster(const RECT* rect) {
    RasterContextRecord& c = RasterContext;
    if (!c.Bits) return 0;
    if (!c.Header) {
        ReportSkyError(1005, 0);
        return 0;
    }
    bool borrowed = false;
    HDC dc = c.DeviceContext;
    if (!dc) {
        dc = GetDC(c.Window);
        borrowed = true;
    }
    GdiFlush();
    if (dc) {
        CopyRasterToDC(dc, *rect);
        LastCopiedRect = *rect;
        // The marker is drawn on the target DC after the copy. MarkerDC is set only around the
        // call, since dc may be released below.
        if (SelectionState.Active && !Sky->Flags.HideSelection && SelectionState.Kind > 0) {
            MarkerDC = dc;
            DrawSelectionMarker(1);
            MarkerDC = nullptr;
        }
    }
    // The DC is deleted only if it is neither SavedDC nor covered by bit 0 of RasterInitFlags. The
    // pointer is cleared in every case, so the next frame must set up its own.
    if (c.MemoryDC && c.MemoryDC != SavedDC && !(RasterInitFlags & 1)) DeleteDC(c.MemoryDC);
    c.MemoryDC = nullptr;
    if (borrowed) {
        if (dc) ReleaseDC(c.Window, dc);
        c.DeviceContext = nullptr;
    }
    return 1;
}

void FreeRaster() {
    FreeHeader();
    if (PaletteQuadsBlock) {
        GlobalUnlock(PaletteQuadsBlock);
        GlobalFree(PaletteQuadsBlock);
    }
    PaletteQuadsBlock = nullptr;
    PaletteQuads = nullptr;
    if (SkyPalette) DeleteObject(SkyPalette);
    SkyPalette = nullptr;
    // The memory DC goes before the section, because GDI will not properly delete a bitmap that is
    // still selected into a DC.
    if (RasterContext.MemoryDC && !(RasterInitFlags & 1)) DeleteDC(RasterContext.MemoryDC);
    RasterContext.MemoryDC = nullptr;
    DeleteSection();
    RasterContext.Bits = nullptr;
    RasterContext.FirstRow = nullptr;
    RasterContext.Header = nullptr;
    RasterContext.Bitmap = nullptr;
    RasterWidth = RasterHeight = 0;
}

}  // namespace sky

extern "C" {

// Fills six values: width, height, the width again, bits per pixel, the constant 1 and the address
// of the section's pixels. Without a header the sizes and depth are 0.
VESTRA32_API void VestraGetRasterData(uint32_t out[6]) {
    using namespace sky;
    const BITMAPINFOHEADER* h = RasterHeader ? &RasterHeader->bmiHeader : nullptr;
    out[0] = h ? static_cast<uint32_t>(h->biWidth) : 0;
    out[1] = h ? static_cast<uint32_t>(h->biHeight) : 0;
    out[2] = out[0];
    out[3] = h ? h->biBitCount : 0;
    out[4] = 1;
    out[5] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(SectionBits));
}

VESTRA32_API void VestraLockRasterData(void) {}

VESTRA32_API win32::HBITMAP VestraGetDDBitmap(void) {
    using namespace sky;
    // Bitmap is set only by SetupRasterContext with a nonzero argument, so the result is null
    // while the host's pixels are wrapped.
    return RasterContext.Header && RasterContext.Bits ? RasterContext.Bitmap : nullptr;
}

}  // extern "C"
