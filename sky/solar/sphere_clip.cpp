// The offsets of a disk's four mirrored quadrants that fall inside the raster, once per disk.
#include <algorithm>

#include "sky/solar/sphere_raster.h"

namespace sky {

namespace {

// The offsets of one axis: "after" runs from the centre's pixel on (x + c), "before" runs the
// other way (x - 1 - c). Positions are 32-bit and may lie far outside the raster.
void AxisRanges(int64_t centre, int64_t R, int64_t size, int32_t* afterFirst, int32_t* afterLast,
                int32_t* beforeFirst, int32_t* beforeLast) {
    auto put = [](int32_t* out, int64_t v) { *out = static_cast<int32_t>(std::clamp<int64_t>(v, -1, INT32_MAX)); };
    if (centre <= 0) {
        put(afterFirst, -centre);
        put(afterLast, std::min(size - 1 - centre, R));
        *beforeFirst = *beforeLast = -1;
    } else if (centre < size) {
        *afterFirst = *beforeFirst = 0;
        put(afterLast, std::min(size - 1 - centre, R));
        put(beforeLast, std::min(centre - 1, R));
    } else {
        *afterFirst = *afterLast = -1;
        put(beforeFirst, centre - size);
        put(beforeLast, std::min(centre - 1, R));
    }
}

}  // namespace

SphereRanges ClipSphereRanges(int32_t x, int32_t y, int32_t R, int32_t width, int32_t height) {
    SphereRanges r{};
    AxisRanges(x, R, width, &r.rightFirst, &r.rightLast, &r.leftFirst, &r.leftLast);
    // Rows counted from the bottom of the pixel block: the upper half climbs from the centre.
    const int64_t Yc = static_cast<int64_t>(height) - y - 1;
    AxisRanges(Yc, R, height, &r.upperFirst, &r.upperLast, &r.lowerFirst, &r.lowerLast);
    return r;
}

}  // namespace sky
