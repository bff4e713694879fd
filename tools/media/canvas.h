// Drawing the media's pictures with the platform's GDI: a 32-bit memory bitmap, filled shapes
// and text in Liberation Sans (the layer's "Arial").
#pragma once

#include <string>

#include "tools/media/image.h"

namespace media {

class Canvas {
public:
    Canvas(int width, int height, uint32_t background);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool Ok() const { return bits_ != nullptr; }
    void Fill(int x, int y, int width, int height, uint32_t colour);
    void Frame(int x, int y, int width, int height, uint32_t colour);
    void Ellipse(int x, int y, int width, int height, uint32_t colour);
    void Line(int x0, int y0, int x1, int y1, uint32_t colour);
    enum Align { kLeft, kCentre };
    // `x` is the left edge or the centre, `y` the top of the text; false when the font is missing.
    bool Text(int x, int y, int size, bool bold, uint32_t colour, const std::string& text, Align align);
    // `image` scaled to the rectangle (nearest pixel), its columns turned left by `shift`.
    void Paste(const Image& image, int x, int y, int width, int height, int shift = 0);
    Image Take() const;

private:
    int width_, height_;
    void* dc_ = nullptr;
    void* bitmap_ = nullptr;
    void* previous_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// An RGB JPEG file; false when it cannot be read.
bool ReadJpeg(const std::string& path, Image& image);

}  // namespace media
