// Windows bitmap files of the media tree as packed blocks in memory, the pictures that draw
// them, and region maps: 8-bit bitmaps whose pixel values number the hot regions of a picture.
#pragma once

#include <cstdint>

#include "framework/files.h"
#include "framework/media.h"
#include "platform/win32/gdi.h"

namespace framework {

using win32::BITMAPINFOHEADER;

// A packed block: the 40-byte header, DibColourCount 4-byte colour entries, then the rows as
// the file stores them. The block always holds every row its header's dimensions need.
HGLOBAL LoadDib(const char* path);
// Header and colour table of the file at its current position (with or without the 14-byte
// file header); leaves the file at the pixels. None for a header it cannot use.
HGLOBAL ReadDibHeader(FileHandle file);
// The block's header with image size and colours used filled in when 0; false for none.
bool GetDibHeader(HGLOBAL block, BITMAPINFOHEADER& out);
uint16_t DibColourCount(const BITMAPINFOHEADER& header);
uint16_t DibPaletteBytes(const BITMAPINFOHEADER& header);
// Bytes of the rows the header's width, height and bit count describe; -1 when too many.
int64_t DibRowsBytes(const BITMAPINFOHEADER& header);
// The source point counts as the platform's stretching copy counts it (from the bottom row of
// a bottom-up bitmap). Without a block, a pattern fill of the destination.
int32_t DrawDib(win32::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, HGLOBAL block,
                int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, win32::DWORD rop);

// Runs of equal non-zero pixels of an 8-bit map; the bitmap itself is not kept.
class RegionMap : public TimedMedia {
public:
    RegionMap() = default;
    explicit RegionMap(int32_t id) : TimedMedia(id) {}
    ~RegionMap() override;

    bool Load() override;
    void Unload() override;

    // Row y counts from the top of the picture.
    int32_t RegionAt(int32_t x, int32_t y);
    // A HitMask of the region over its bounding box (right and bottom exclusive), or none.
    HGLOBAL BuildRegionMask(int32_t id, Rect& box);

    // Row starts (mapHeight + 1 of them), then three words a run: first x, last x, region.
    HGLOBAL runTable = nullptr;
    int32_t mapHeight = 0;
    int32_t mapWidth = 0;
};

class DibPicture : public TimedMedia {
public:
    DibPicture() = default;
    explicit DibPicture(int32_t id) : TimedMedia(id) {}
    ~DibPicture() override;

    bool Load() override;
    void Unload() override;
    // The mask is not used.
    bool Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
              int32_t sourceY, HGLOBAL mask) override;

    HGLOBAL dib = nullptr;
};

}  // namespace framework
