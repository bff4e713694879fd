// Screen transitions: a rectangle revealed from one context into another over a time.
#pragma once

#include <cstdint>

#include "platform/win32/gdi.h"

namespace framework {

// 0 plain copy; 1 horizontal bands; 2 vertical bands; 3 frame closing in; 4 rectangle
// opening from the centre; 5 wipe up; 6 from the bottom-left; 7 from the bottom-right;
// 8 wipe right; 9 wipe left; 10 wipe down; 11 from the top-left; 12 from the top-right;
// 13 block dissolve. Other values behave as 1.
using TransitionEffect = int32_t;

// Reveals (x, y, width, height) of the source at the same place of the destination (logical
// coordinates of both) and returns when all of it has been copied.
void RunTransition(win32::HDC source, win32::HDC destination, int32_t x, int32_t y, int32_t width,
                   int32_t height, TransitionEffect effect, int32_t duration);

// The part of (x, y, width, height) that a timed effect (1-12) shows at time t of d.
win32::HRGN TransitionRegion(TransitionEffect effect, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t t, int32_t d);

// The feedback mask of the maximal-length shift-register sequence over n bits (1-32).
uint32_t DissolveMask(int32_t n);

// Visits the blocks of the dissolve over columns x rows blocks in its order, each
// (column, row) once, (0, 0) last.
template <class Visit>
void ForEachDissolveBlock(int32_t columns, int32_t rows, Visit visit) {
    if (columns <= 0 || rows <= 0) return;
    auto bits = [](uint32_t v) {
        int n = 0;
        for (; v; v >>= 1) ++n;
        return n;
    };
    int bc = bits(static_cast<uint32_t>(columns)), br = bits(static_cast<uint32_t>(rows));
    uint32_t mask = DissolveMask(bc + br);
    uint32_t low = (uint32_t{1} << bc) - 1;
    uint32_t v = 1;
    do {
        uint32_t row = v >> bc, column = v & low;
        if (row < static_cast<uint32_t>(rows) && column < static_cast<uint32_t>(columns))
            visit(static_cast<int32_t>(column), static_cast<int32_t>(row));
        v = (v & 1) ? (v >> 1) ^ mask : v >> 1;
    } while (v != 1);
    visit(0, 0);
}

}  // namespace framework
