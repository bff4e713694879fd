// Screen transitions.
#include "framework/transitions.h"

#include <algorithm>

#include "platform/win32/kernel.h"

namespace framework {

namespace {

constexpr uint32_t kDissolveMasks[33] = {
    0,          0x1,        0x3,        0x6,        0xC,        0x14,       0x30,       0x60,       0xB8,
    0x110,      0x240,      0x500,      0xCA0,      0x1B00,     0x3500,     0x6000,     0xB400,     0x12000,
    0x20400,    0x72000,    0x90000,    0x140000,   0x300000,   0x400000,   0xD80000,   0x1200000,  0x3880000,
    0x7200000,  0x9000000,  0x14000000, 0x32800000, 0x48000000, 0xA3000000,
};

// Lengths of the effects are 16-bit, as the effect geometry was computed.
int16_t Part(int32_t length, int32_t t, int32_t d) { return static_cast<int16_t>(length * t / d); }

win32::HRGN Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return win32::CreateRectRgn(l, t, r, b); }

// Merges part into to and then deletes part, so callers can pass a freshly made region without
// keeping its handle. The default mode unites; case 3 passes RGN_DIFF to cut a hole instead.
void Add(win32::HRGN to, win32::HRGN part, int mode = win32::RGN_OR) {
    win32::CombineRgn(to, to, part, mode);
    win32::DeleteObject(part);
}

}  // namespace

// The dissolve asks for the bits of its column count plus those of its row count: 80 x 60 blocks
// need 7 + 6 = 13 bits and so entry 13. A width outside 1 to 32 yields 0 instead of reading past
// the table.
uint32_t DissolveMask(int32_t n) { return n >= 1 && n <= 32 ? kDissolveMasks[n] : 0; }

// Builds the whole area shown at time t, not just the step since the last call; RunTransition
// takes the difference itself. The caller owns the returned region and must delete it.
win32::HRGN TransitionRegion(TransitionEffect effect, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t t, int32_t d) {
    const int32_t L = x, T = y, R = x + width, B = y + height, w = width, h = height;
    // A duration of zero or less counts as finished, which also keeps Part from dividing by zero.
    if (d <= 0) d = 1, t = 1;
    t = std::clamp(t, 0, d);
    if (effect < 1 || effect > 12) effect = 1;
    win32::HRGN shape = Rect(0, 0, 0, 0);
    switch (effect) {
        case 1:
        case 2: {
            // Ten bands of an eighth; the last reaches the far edge, so that no row or
            // column stays uncovered when the size is small or not a multiple of eight.
            bool rows = effect == 1;
            // For a height of 100 a band is 12 rows: bands 0 to 7 cover 96, band 8 is cut to the
            // last 4 and band 9 is skipped. For a height of 7 the band is 0 and band 9 alone
            // covers everything.
            int16_t band = static_cast<int16_t>((rows ? h : w) / 8);
            int16_t grow = Part(rows ? w : h, t, d);
            for (int i = 0; i < 10; ++i) {
                int32_t from = (rows ? T : L) + i * band;
                int32_t to = i == 9 ? std::max(from + band, rows ? B : R) : from + band;
                from = std::min(from, rows ? B : R);
                to = std::min(to, rows ? B : R);
                if (from >= to) continue;
                bool first = i % 2 == 0;
                if (rows)
                    Add(shape, first ? Rect(L, from, L + grow, to) : Rect(R - grow, from, R, to));
                else
                    Add(shape, first ? Rect(from, T, to, T + grow) : Rect(from, B - grow, to, B));
            }
            break;
        }
        case 3: {
            // The far side takes the odd pixel, so that the frame closes completely.
            int16_t gw = Part(w, t, d), gh = Part(h, t, d);
            int16_t left = static_cast<int16_t>(gw / 2), top = static_cast<int16_t>(gh / 2);
            Add(shape, Rect(L, T, R, B));
            // At t = d and a width of 101, left is 50 and the right side R - 51, which is the same
            // column, so the hole is empty and the full rectangle remains.
            Add(shape, Rect(L + left, T + top, R - (gw - left), B - (gh - top)), win32::RGN_DIFF);
            break;
        }
        case 4: {
            // Measured from the time left, so the hidden margin shrinks to nothing at t = d.
            int16_t gw = Part(w, d - t, d), gh = Part(h, d - t, d);
            int16_t left = static_cast<int16_t>(gw / 2), top = static_cast<int16_t>(gh / 2);
            Add(shape, Rect(L + left, T + top, R - (gw - left), B - (gh - top)));
            break;
        }
        case 5: Add(shape, Rect(L, B - Part(h, t, d), R, B)); break;
        case 6: Add(shape, Rect(L, B - Part(h, t, d), L + Part(w, t, d), B)); break;
        case 7: Add(shape, Rect(R - Part(w, t, d), B - Part(h, t, d), R, B)); break;
        case 8: Add(shape, Rect(L, T, L + Part(w, t, d), B)); break;
        case 9: Add(shape, Rect(R - Part(w, t, d), T, R, B)); break;
        case 10: Add(shape, Rect(L, T, R, T + Part(h, t, d))); break;
        case 11: Add(shape, Rect(L, T, L + Part(w, t, d), T + Part(h, t, d))); break;
        case 12: Add(shape, Rect(R - Part(w, t, d), T, R, T + Part(h, t, d))); break;
    }
    return shape;
}

void RunTransition(win32::HDC source, win32::HDC destination, int32_t x, int32_t y, int32_t width,
                   int32_t height, TransitionEffect effect, int32_t duration) {
    if (width <= 0 || height <= 0) return;
    if (effect == 0 || duration <= 0) {
        win32::BitBlt(destination, x, y, width, height, source, x, y, win32::SRCCOPY);
        return;
    }
    if (effect == 13) {
        // The dissolve runs as fast as the copies go and does not pace itself by duration. Block
        // counts round up, so a width of 20 gives 3 columns.
        ForEachDissolveBlock((width + 7) / 8, (height + 7) / 8, [&](int32_t column, int32_t row) {
            win32::BitBlt(destination, x + 8 * column, y + 8 * row, 8, 8, source, x + 8 * column, y + 8 * row,
                          win32::SRCCOPY);
            win32::GdiFlush();
        });
        return;
    }
    // Regions are made in logical coordinates; the clip wants device coordinates.
    win32::POINT origin{0, 0};
    win32::GetViewportOrgEx(destination, &origin);
    win32::HRGN saved = win32::CreateRectRgn(0, 0, 0, 0);
    bool hadClip = win32::GetClipRgn(destination, saved) == 1;
    win32::HRGN previous = win32::CreateRectRgn(0, 0, 0, 0);
    win32::HRGN fresh = win32::CreateRectRgn(0, 0, 0, 0);
    uint32_t start = win32::GetTickCount();
    for (;;) {
        // The unsigned subtraction stays right when the tick counter wraps.
        int32_t elapsed = static_cast<int32_t>(win32::GetTickCount() - start);
        int32_t t = std::min(std::max(elapsed, 0), duration);
        win32::HRGN shape = TransitionRegion(effect, x, y, width, height, t, duration);
        // Only what became visible since the previous pass is copied; a pass that uncovers nothing
        // draws nothing.
        if (win32::CombineRgn(fresh, shape, previous, win32::RGN_DIFF) != win32::NULLREGION) {
            win32::RECT box;
            // The box is taken before the offset, because BitBlt needs it in logical coordinates
            // while the clip region moves on to device coordinates.
            win32::GetRgnBox(fresh, &box);
            win32::OffsetRgn(fresh, origin.x, origin.y);
            if (hadClip) win32::CombineRgn(fresh, fresh, saved, win32::RGN_AND);
            win32::SelectClipRgn(destination, fresh);
            win32::BitBlt(destination, box.left, box.top, box.right - box.left, box.bottom - box.top, source,
                          box.left, box.top, win32::SRCCOPY);
        }
        win32::CombineRgn(previous, shape, nullptr, win32::RGN_COPY);
        win32::DeleteObject(shape);
        win32::GdiFlush();
        // Tested after drawing, so the last pass has t equal to duration and shows the complete
        // rectangle, however late it comes.
        if (elapsed >= duration) break;
    }
    win32::SelectClipRgn(destination, hadClip ? saved : nullptr);
    win32::DeleteObject(fresh);
    win32::DeleteObject(previous);
    win32::DeleteObject(saved);
}

}  // namespace framework
