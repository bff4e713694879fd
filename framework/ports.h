// Drawing ports (a device context with a nesting count and the drawing primitives in RGB16
// colours), off-screen and device-independent ports, and the colour tables.
#pragma once

#include <cstdint>

#include "framework/utility.h"
#include "modelrender/kx3dr.h"
#include "platform/win32/gdi.h"

namespace framework {

// 2-5 "Arial", 6 "Symbol", anything else the system font.
using FontId = int32_t;
constexpr uint32_t kFontBold = 1;
constexpr uint32_t kFontItalic = 2;
constexpr uint32_t kFontUnderline = 4;

// The memory raster that the model renderer draws into is the renderer's own SurfaceDesc.
using ::SurfaceDesc;

// The header of a HitMask block; 1-bit rows follow, most significant bit first, padded to
// an even number of bytes. A set bit is drawn, a clear bit is transparent.
struct HitMaskHeader {
    int32_t width;
    int32_t height;
    int32_t bytesPerRow;
    int32_t bottomUp;  // 0: row 0 first in memory
    int32_t sourceX;
    int32_t sourceY;
};

struct FontMetrics {
    int32_t ascent;
    int32_t descent;
    int32_t internalLeading;
    int32_t averageWidth;
    int32_t maximumWidth;
};

class ColorTable {
public:
    ColorTable();  // entry 0 black, entry 255 white, the others black; no palette
    virtual ~ColorTable();
    ColorTable(const ColorTable&) = delete;
    ColorTable& operator=(const ColorTable&) = delete;

    // Nothing unless 0 <= first < 256, count >= 0 and first + count <= 256.
    void SetEntries(int32_t count, int32_t first, const RGB16* colours);
    void GetEntries(int32_t count, int32_t first, RGB16* out) const;
    RGB16* Entries() { return entries; }
    void SetCube(const uint8_t cubeIndices[216]);
    uint8_t NearestIndex(const RGB16& colour) const;
    // A 256-entry platform palette of the entries, 10-245 not to be collapsed.
    bool CreatePalette();

    RGB16 entries[256];
    uint8_t cube[216];
    win32::HPALETTE palette = nullptr;
};

// The two tables of the whole run: the main one (resources 300 and 301, with a palette)
// and the second (resource 302).
extern ColorTable mainColorTable;
extern ColorTable secondColorTable;
// Loads the colour tables from the module's resources 300-302; false when one is missing
// or the palette cannot be made.
bool SetupPalettes(win32::HINSTANCE instance);

// A palette-relative platform colour from the high bytes.
win32::COLORREF PlatformColour(const RGB16& colour);

class Port {
public:
    Port() = default;
    virtual ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    virtual bool BeginDraw();
    virtual void EndDraw();
    virtual void SetPalette(ColorTable* table);

    void SetOrigin(const Rect& rect);
    void ResetOrigin();
    void CopyTo(Port& destination, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                int32_t sourceY);
    void CopyWithTransition(Port& destination, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t sourceX, int32_t sourceY, int32_t effect, int32_t duration);

    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void Polyline(const win32::POINT* points, int32_t count);
    win32::POINT GetPenPosition();
    void SetPen(int32_t width, const RGB16& colour);
    void SetBrush(const RGB16& colour);
    void SetDrawMode(int32_t rop2);
    void SetClip(HRGN region);
    void FrameRectangle(const Rect& rect);
    void Polygon(const win32::POINT* points, int32_t count);
    void FrameRegionWithBrush(HRGN region);

    void FillRect(const Rect& rect, const RGB16& colour);
    void Erase(const Rect& rect);
    void FrameRect(const Rect& rect, const RGB16& colour);
    void FrameRegion(HRGN region, const RGB16& colour);
    void PolylineInColour(const win32::POINT* points, int32_t count, const RGB16& colour);
    void FillEllipse(const Rect& rect, const RGB16& colour);

    void SetFont(FontId id, uint32_t style, int32_t size);
    void GetFontMetrics(FontMetrics& out);
    void GetCharWidths(int32_t first, int32_t last, int32_t* out);
    int32_t TextWidth(const char* text);
    int32_t TextWidthN(const char* text, int32_t count);
    void TextExtent(const char* text, int32_t& width, int32_t& height);
    // The baseline starts at (x, y); transparent background.
    void DrawText(int32_t x, int32_t y, const char* text, int32_t count, const RGB16& colour);
    void DrawString(int32_t x, int32_t y, const char* text, const RGB16& colour);

    ColorTable* colorTable = nullptr;
    int32_t nesting = 0;
    win32::HDC dc = nullptr;
    win32::HPEN pen = nullptr;
    win32::HFONT font = nullptr;
    win32::HBRUSH brush = nullptr;
};

class OffscreenPort : public Port {
public:
    OffscreenPort() = default;
    ~OffscreenPort() override;

    bool Create(int32_t width, int32_t height);
    void Destroy();
    Rect GetRect() const { return {0, 0, width, height}; }
    bool BeginDraw() override;
    void EndDraw() override;
    void FillAll(const RGB16& colour);
    // Copies through a HitMask: the destination keeps its pixels where the mask is clear.
    void CopyMasked(Port& destination, HGLOBAL mask, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t sourceX, int32_t sourceY);

    int32_t width = 0, height = 0;
    win32::HBITMAP bitmap = nullptr;
    win32::HGDIOBJ previousBitmap = nullptr;
};

class DibPort : public Port {
public:
    explicit DibPort(int32_t depth = 0) : requestedDepth(depth) {}
    ~DibPort() override;

    bool Create(int32_t width, int32_t height);
    void Destroy();
    bool BeginDraw() override;
    void EndDraw() override;
    void SetPalette(ColorTable* table) override;
    bool CopyTo(Port& destination, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                int32_t sourceY);
    bool GetSurfaceDesc(SurfaceDesc& out);
    void Clear();

    int32_t requestedDepth;  // 0 automatic, 8, 15 or 16
    win32::HBITMAP section = nullptr;
    win32::HGDIOBJ previousBitmap = nullptr;
    void* bits = nullptr;
};

}  // namespace framework
