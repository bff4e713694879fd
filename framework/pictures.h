// Still pictures of the movie library: drawn straight from their open file, rendered once
// into an off-screen bitmap (with hit masks from a key colour), or read into memory; and the
// clipped drawing of pictures into a device context.
#pragma once

#include <cstdint>

#include "framework/media.h"
#include "framework/ports.h"
#include "framework/quicktime.h"

namespace framework {

// The part of the picture whose top-left corner is (sourceX, sourceY), width x height, at
// (x, y) of the context; the picture's own size at the origin draws unclipped.
bool DrawClipped(win32::HDC dc, PictureRef picture, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t sourceX, int32_t sourceY);
bool DrawPictureClipped(win32::HDC dc, PictureFileRef file, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t sourceX, int32_t sourceY);

class PictFileMedia : public TimedMedia {
public:
    PictFileMedia() = default;
    explicit PictFileMedia(int32_t id) : TimedMedia(id) {}
    ~PictFileMedia() override;

    bool Load() override;
    void Unload() override;
    bool Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
              HGLOBAL mask) override;

    PictureFileRef pictFile = nullptr;

protected:
    void CloseFile();
};

class MaskedPicture : public PictFileMedia {
public:
    MaskedPicture() = default;
    explicit MaskedPicture(int32_t id) : PictFileMedia(id) {}
    ~MaskedPicture() override;

    bool Load() override;
    void Unload() override;
    bool Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
              HGLOBAL mask) override;
    HGLOBAL MakeMask(int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                     const RGB16& keyColour) override;

    OffscreenPort offscreen;
};

class PictPicture : public PictFileMedia {
public:
    PictPicture() = default;
    explicit PictPicture(int32_t id) : PictFileMedia(id) {}
    ~PictPicture() override;

    bool Load() override;
    void Unload() override;
    bool Draw(Port& port, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
              HGLOBAL mask) override;

    PictureRef picture = nullptr;
};

}  // namespace framework
