/*
 * Loads still pictures by name and draws parts of them into a port. The base medium keeps its file
 * open and draws from it; the other two open the file through the base's Load, take their own
 * copy, as a bitmap or as a picture in memory, and close it again. Drawing from a file or from
 * memory shares one clipping template, while the bitmap is copied, through a mask if one is given.
 * Each Load first drops what an earlier one left behind.
 */
#include "framework/pictures.h"

#include <vector>

#include "framework/report.h"
#include "framework/settings.h"
#include "platform/win32/kernel.h"

namespace framework {

namespace {

using namespace win32;

// `info` and `draw` are passed in, so that open files and pictures in memory share this code.
// `draw` fits the picture into its rectangle, so a part is shown by placing the full-size picture
// under a clip rather than by shrinking the rectangle.
template <class Picture, class Info, class Draw>
bool Clipped(HDC dc, Picture picture, Info info, Draw draw, int32_t x, int32_t y, int32_t width, int32_t height,
             int32_t sourceX, int32_t sourceY) {
    int16_t w, h;
    if (info(picture, w, h) != 0) return false;
    POINT origin{0, 0};
    GetViewportOrgEx(dc, &origin);
    // The clip goes with the saved state, so that the context's own clip comes back as it was.
    int saved = SaveDC(dc);
    // With the viewport at zero, the rectangles below are in device coordinates and carry the old
    // origin themselves.
    SetViewportOrgEx(dc, 0, 0, nullptr);
    int16_t result;
    // The whole picture at its own size needs no clip; the width and the height must both
    // match, or a pane of another shape would get the whole picture squeezed into it.
    if (sourceX == 0 && sourceY == 0 && width == w && height == h) {
        result = draw(dc, picture, RECT{origin.x + x, origin.y + y, origin.x + x + width, origin.y + y + height});
    } else {
        IntersectClipRect(dc, origin.x + x, origin.y + y, origin.x + x + width, origin.y + y + height);
        // With origin 100, x 10 and sourceX 30, the picture starts at 80 and the clip at 110, so
        // its column 30 is the first one seen.
        LONG left = origin.x - sourceX + x, top = origin.y - sourceY + y;
        result = draw(dc, picture, RECT{left, top, left + w, top + h});
    }
    RestoreDC(dc, saved);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    return result == 0;
}

// Resolves and opens the picture file; the messages of a failure shown.
bool OpenPicture(const char* name, PictureFileRef& file) {
    // The reference is null after either failure, so the caller has nothing to close.
    file = nullptr;
    char path[kPathSize];
    if (!CallMediaPathResolver(name, path)) {
        ShowErrorArg(1015, name);
        return false;
    }
    if (OpenPictureFile(path, file) != 0) {
        file = nullptr;
        ShowErrorArg(3006, name);
        return false;
    }
    return true;
}

}  // namespace

bool DrawClipped(HDC dc, PictureRef picture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                 int32_t sourceY) {
    return Clipped(dc, picture, GetPictureInfo, DrawPicture, x, y, width, height, sourceX, sourceY);
}

bool DrawPictureClipped(HDC dc, PictureFileRef file, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t sourceX, int32_t sourceY) {
    return Clipped(dc, file, GetPictureFileInfo, DrawPictureFile, x, y, width, height, sourceX, sourceY);
}

// ---- PictFileMedia ---------------------------------------------------------------------------

PictFileMedia::~PictFileMedia() { CloseFile(); }

void PictFileMedia::CloseFile() {
    ClosePictureFile(pictFile);
    // Draw tests the reference, so a closed file must not stay in it.
    pictFile = nullptr;
}

bool PictFileMedia::Load() {
    // The call is qualified because derived classes use this Load as a step: a virtual call would
    // run their own Unload instead.
    PictFileMedia::Unload();
    // Having no name counts as loaded, but there is then nothing to draw and Draw returns false.
    if (name[0] == '\0') return true;
    return OpenPicture(name, pictFile);
}

void PictFileMedia::Unload() { CloseFile(); }

bool PictFileMedia::Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                         int32_t sourceY, HGLOBAL) {
    if (!pictFile) return false;
    return DrawPictureClipped(port.dc, pictFile, x, y, width, height, sourceX, sourceY);
}

// ---- MaskedPicture ---------------------------------------------------------------------------

MaskedPicture::~MaskedPicture() { offscreen.Destroy(); }

bool MaskedPicture::Load() {
    MaskedPicture::Unload();
    if (name[0] == '\0') return true;
    if (!PictFileMedia::Load()) return false;
    int16_t width, height;
    // The size is needed before the bitmap can be created to match it.
    if (GetPictureFileInfo(pictFile, width, height) != 0) {
        CloseFile();
        return false;
    }
    if (!offscreen.Create(width, height)) {
        ShowErrorArg(1016, name);
        CloseFile();
        return false;
    }
    if (offscreen.BeginDraw()) {
        // Source at the origin and the full size select the unclipped path, so the picture is
        // rendered unscaled.
        DrawPictureClipped(offscreen.dc, pictFile, 0, 0, width, height, 0, 0);
        offscreen.EndDraw();
    }
    // From here on the pixels come from the bitmap, so the file need not stay open.
    CloseFile();
    return true;
}

void MaskedPicture::Unload() {
    PictFileMedia::Unload();
    offscreen.Destroy();
}

bool MaskedPicture::Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                         int32_t sourceY, HGLOBAL mask) {
    // Fails when no bitmap was created. The copies need this context open, and the nested
    // BeginDraw in CopyMasked just adds to its count.
    if (!offscreen.BeginDraw()) return false;
    if (mask)
        offscreen.CopyMasked(port, mask, x, y, width, height, sourceX, sourceY);
    else
        offscreen.CopyTo(port, x, y, width, height, sourceX, sourceY);
    offscreen.EndDraw();
    return true;
}

// Returns a new block that the caller must free, or null on failure. A 1 bit marks a pixel that
// differs from the key colour.
HGLOBAL MaskedPicture::MakeMask(int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                                const RGB16& keyColour) {
    if (width <= 0 || height <= 0) return nullptr;
    // If the port is already being drawn into, its context is used and left open.
    bool began = offscreen.nesting == 0;
    if (began && !offscreen.BeginDraw()) return nullptr;
    HGLOBAL result = nullptr;
    HDC memory = CreateCompatibleDC(offscreen.dc);
    HBITMAP bits = CreateBitmap(width, height, 1, 1, nullptr);
    if (memory && bits) {
        HGDIOBJ previous = SelectObject(memory, bits);
        // Pixels of the background colour become 1 in the monochrome copy.
        COLORREF background = SetBkColor(offscreen.dc, PlatformColour(keyColour));
        BitBlt(memory, 0, 0, width, height, offscreen.dc, sourceX, sourceY, SRCCOPY);
        SetBkColor(offscreen.dc, background);
        // GetDIBits requires that the bitmap is not selected into a context, so it is taken out
        // first.
        SelectObject(memory, previous);

        // Mask rows are padded to an even number of bytes: width 17 needs 3 and gets 4.
        int32_t bytesPerRow = ((width + 7) / 8 + 1) & ~1;
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[2];
        } info{};
        // The negative height asks for rows from the top down, which matches the 0 stored as
        // bottomUp in the mask header.
        info.header = {sizeof(BITMAPINFOHEADER), width, -height, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
        // These rows are padded to 4 bytes, unlike the mask's: width 40 gives 8 here and 6 there,
        // so the rows are copied one by one.
        int32_t dibRow = ((width + 31) / 32) * 4;
        std::vector<uint8_t> rows(static_cast<size_t>(dibRow) * height);
        HGLOBAL block = GlobalAlloc(GHND, sizeof(HitMaskHeader) + static_cast<SIZE_T>(bytesPerRow) * height);
        if (block && GetDIBits(memory, bits, 0, static_cast<UINT>(height), rows.data(),
                               reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) == height) {
            auto* header = static_cast<HitMaskHeader*>(GlobalLock(block));
            *header = {width, height, bytesPerRow, 0, sourceX, sourceY};
            auto* out = reinterpret_cast<uint8_t*>(header + 1);
            // The key colour becomes transparent, everything else is hit.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t i = 0; i < bytesPerRow; ++i)
                    out[static_cast<size_t>(y) * bytesPerRow + i] =
                        static_cast<uint8_t>(~(i < dibRow ? rows[static_cast<size_t>(y) * dibRow + i] : 0));
            GlobalUnlock(block);
            // The block now belongs to the caller; a failed GetDIBits frees it instead.
            result = block;
        } else if (block) {
            GlobalFree(block);
        }
    }
    if (bits) DeleteObject(bits);
    if (memory) DeleteDC(memory);
    if (began) offscreen.EndDraw();
    return result;
}

// ---- PictPicture -----------------------------------------------------------------------------

PictPicture::~PictPicture() { PictPicture::Unload(); }

bool PictPicture::Load() {
    PictPicture::Unload();
    if (name[0] == '\0') return true;
    if (!PictFileMedia::Load()) return false;
    // The picture is read into memory, so the file is closed whether or not that worked.
    picture = GetPictureFromFile(pictFile);
    if (!picture) ShowErrorArg(3007, name);
    CloseFile();
    return picture != nullptr;
}

void PictPicture::Unload() {
    PictFileMedia::Unload();
    DisposePicture(picture);
    // Draw takes null as nothing loaded.
    picture = nullptr;
}

bool PictPicture::Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                       int32_t sourceY, HGLOBAL) {
    if (!picture) return false;
    return DrawClipped(port.dc, picture, x, y, width, height, sourceX, sourceY);
}

}  // namespace framework
