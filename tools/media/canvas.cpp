/*
 * Draws shapes, text and scaled pictures into one 32-bit memory bitmap and copies the result out
 * as an Image. GDI calls reach the pixels through the device context, while Paste and Take use the
 * same memory directly through bits_. Callers check Ok() after construction, before drawing or
 * taking the picture, because Paste and Take use bits_ without a test.
 */
#include "tools/media/canvas.h"

#include <vector>

#include "platform/win32/gdi.h"

namespace media {
namespace {

// COLORREF keeps red in its lowest byte, so the channels are swapped: 0x112233 becomes 0x332211.
win32::COLORREF Ref(uint32_t rgb) { return win32::RGB(static_cast<win32::BYTE>(rgb >> 16), static_cast<win32::BYTE>(rgb >> 8), static_cast<win32::BYTE>(rgb)); }

}  // namespace

Canvas::Canvas(int width, int height, uint32_t background) : width_(width), height_(height) {
    win32::BITMAPINFO info{};
    // The negative height puts the top row first in memory, and 32-bit rows need no padding, so
    // pixel (x, y) is at y * width_ + x.
    info.bmiHeader = {sizeof(win32::BITMAPINFOHEADER), width, -height, 1, 32, win32::BI_RGB, 0, 0, 0, 0, 0};
    win32::HDC dc = win32::CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    win32::HBITMAP bitmap = win32::CreateDIBSection(dc, &info, win32::DIB_RGB_COLORS, &bits, nullptr, 0);
    // The members stay null on failure, which makes Ok() false and the destructor return early.
    if (!dc || !bitmap || !bits) return;
    dc_ = dc;
    bitmap_ = bitmap;
    previous_ = win32::SelectObject(dc, bitmap);
    bits_ = static_cast<uint32_t*>(bits);
    Fill(0, 0, width, height, background);
}

Canvas::~Canvas() {
    auto dc = static_cast<win32::HDC>(dc_);
    if (!dc) return;
    // GDI does not delete a bitmap that is still selected, so the earlier one goes back first.
    win32::SelectObject(dc, static_cast<win32::HGDIOBJ>(previous_));
    win32::DeleteObject(static_cast<win32::HGDIOBJ>(bitmap_));
    win32::DeleteDC(dc);
}

void Canvas::Fill(int x, int y, int width, int height, uint32_t colour) {
    // The right and bottom edges are exclusive: x 2 with width 4 fills columns 2 to 5.
    win32::RECT r{x, y, x + width, y + height};
    win32::HBRUSH brush = win32::CreateSolidBrush(Ref(colour));
    win32::FillRect(static_cast<win32::HDC>(dc_), &r, brush);
    win32::DeleteObject(brush);
}

void Canvas::Frame(int x, int y, int width, int height, uint32_t colour) {
    win32::RECT r{x, y, x + width, y + height};
    win32::HBRUSH brush = win32::CreateSolidBrush(Ref(colour));
    win32::FrameRect(static_cast<win32::HDC>(dc_), &r, brush);
    win32::DeleteObject(brush);
}

void Canvas::Ellipse(int x, int y, int width, int height, uint32_t colour) {
    auto dc = static_cast<win32::HDC>(dc_);
    win32::HBRUSH brush = win32::CreateSolidBrush(Ref(colour));
    // The outline is drawn with the current pen, so a pen of the fill colour makes the shape one
    // solid colour.
    win32::HPEN pen = win32::CreatePen(win32::PS_SOLID, 1, Ref(colour));
    win32::HGDIOBJ oldBrush = win32::SelectObject(dc, brush), oldPen = win32::SelectObject(dc, pen);
    win32::Ellipse(dc, x, y, x + width, y + height);
    win32::SelectObject(dc, oldBrush);
    win32::SelectObject(dc, oldPen);
    win32::DeleteObject(brush);
    win32::DeleteObject(pen);
}

void Canvas::Line(int x0, int y0, int x1, int y1, uint32_t colour) {
    auto dc = static_cast<win32::HDC>(dc_);
    win32::HPEN pen = win32::CreatePen(win32::PS_SOLID, 1, Ref(colour));
    win32::HGDIOBJ old = win32::SelectObject(dc, pen);
    win32::MoveToEx(dc, x0, y0, nullptr);
    // LineTo leaves out the end point: from (0, 0) to (5, 0) it sets columns 0 to 4.
    win32::LineTo(dc, x1, y1);
    win32::SelectObject(dc, old);
    win32::DeleteObject(pen);
}

bool Canvas::Text(int x, int y, int size, bool bold, uint32_t colour, const std::string& text, Align align) {
    auto dc = static_cast<win32::HDC>(dc_);
    // A negative height asks for the character height without internal leading; a positive one
    // would mean the whole cell.
    win32::HFONT font = win32::CreateFont(-size, 0, 0, 0, bold ? win32::FW_BOLD : win32::FW_NORMAL, 0, 0, 0,
                                          win32::ANSI_CHARSET, win32::OUT_DEFAULT_PRECIS, win32::CLIP_DEFAULT_PRECIS,
                                          win32::PROOF_QUALITY, win32::VARIABLE_PITCH | win32::FF_SWISS, "Arial");
    if (!font) return false;
    win32::HGDIOBJ old = win32::SelectObject(dc, font);
    win32::SetBkMode(dc, win32::TRANSPARENT);
    win32::SetTextColor(dc, Ref(colour));
    win32::SetTextAlign(dc, (align == kCentre ? win32::TA_CENTER : win32::TA_LEFT) | win32::TA_TOP);
    win32::TextOut(dc, x, y, text.data(), static_cast<int>(text.size()));
    win32::SelectObject(dc, old);
    win32::DeleteObject(font);
    return true;
}

void Canvas::Paste(const Image& image, int x, int y, int width, int height, int shift) {
    for (int row = 0; row < height; ++row) {
        int ty = y + row;
        if (ty < 0 || ty >= height_) continue;
        int sy = row * image.height / height;
        for (int col = 0; col < width; ++col) {
            int tx = x + col;
            if (tx < 0 || tx >= width_) continue;
            // The column wraps after scaling, so `shift` counts source pixels: with a source 4
            // wide drawn 8 wide and shift 1, column 6 gives 3 + 1, which wraps to 0. The sum must
            // not be negative.
            bits_[size_t(ty) * width_ + tx] = image.pixels[size_t(sy) * image.width + (col * image.width / width + shift) % image.width];
        }
    }
}

Image Canvas::Take() const {
    Image out{width_, height_, {}};
    out.pixels.assign(bits_, bits_ + size_t(width_) * height_);
    // Clears the top byte, which holds no colour, to keep Image's 0x00RRGGBB form.
    for (uint32_t& p : out.pixels) p &= 0xFFFFFF;
    return out;
}

}  // namespace media
