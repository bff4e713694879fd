// Regions of the utility layer, over the platform's regions.
#include "framework/utility.h"

namespace framework {

// One pixel large; CombineRgn needs an existing region as its destination, and this supplies one.
HRGN RgnNew() { return win32::CreateRectRgn(0, 0, 1, 1); }

HRGN RgnFromRect(const Rect& rect) { return win32::CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom); }

// With the ALTERNATE rule, parts that a self-crossing outline encloses twice lie outside the
// region.
HRGN RgnFromPolygon(const win32::POINT* points, int32_t count) {
    return win32::CreatePolygonRgn(points, count, win32::ALTERNATE);
}

HRGN RgnFromOval(const Rect& bounds) {
    return win32::CreateEllipticRgn(bounds.left, bounds.top, bounds.right, bounds.bottom);
}

int32_t RgnCombine(HRGN destination, HRGN a, HRGN b, int32_t mode) { return win32::CombineRgn(destination, a, b, mode); }

bool RgnContains(HRGN region, int32_t x, int32_t y) { return win32::PtInRegion(region, x, y) != 0; }

// Accepts null, so a region that could not be created needs no check.
void RgnFree(HRGN region) {
    if (region) win32::DeleteObject(region);
}

}  // namespace framework
