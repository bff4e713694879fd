// Big-endian records converted in place, one template per record kind.
#include <algorithm>

#include "sky/engine/engine.h"

namespace sky {

// A template starts with its number of groups; each group is then a pair of byte count and element
// width. kStarRecordTemplate, {3, 8, 4, 16, 2, 4, 1}, therefore covers 28 bytes: two 4-byte
// values, eight 2-byte values and 4 single bytes that keep their order.
const SwapTemplate kHeaderWordTemplate[] = {1, 2, 2};
const SwapTemplate kZoneSpan16Template[] = {1, 4, 2};
const SwapTemplate kZoneSpan32Template[] = {1, 8, 4};
const SwapTemplate kStarRecordTemplate[] = {3, 8, 4, 16, 2, 4, 1};
const SwapTemplate kDeepSkyRecordTemplate[] = {3, 8, 2, 4, 1, 2, 2};
const SwapTemplate kBoundaryPointTemplate[] = {1, 8, 2};
const SwapTemplate kFigureRecordTemplate[] = {1, 28, 2};
const SwapTemplate kBodyInfoTemplate[] = {7, 10, 1, 12, 4, 6, 2, 2, 1, 20, 4, 6, 2, 8, 4};
const SwapTemplate kStarNameIndexTemplate[] = {1, 6, 2};
const SwapTemplate kObjectDescriptionTemplate[] = {4, 16, 8, 52, 4, 10, 2, 66, 1};
const SwapTemplate kAsteroidDescTemplate[] = {9, 32, 4, 8, 8, 2, 2, 20, 4, 4, 1, 12, 4, 32, 1, 2, 2, 52, 1};
const SwapTemplate kCometDescTemplate[] = {6, 32, 4, 8, 8, 30, 1, 2, 2, 142, 1, 8, 4};
const SwapTemplate kUserObjectTemplate[] = {14, 80, 1, 4, 2, 26, 1, 20, 2, 72, 8, 4, 4, 8, 8,
                                            2, 2, 24, 8, 10, 2, 8, 8, 2, 2, 8, 8, 22, 2};
const SwapTemplate kConstellationInfoTemplate[] = {2, 64, 1, 8, 2};

// Reverses unconditionally, so a second pass over the same data puts it back in file order;
// callers run it once, straight after a read.
void SwapRecords(const SwapTemplate* tmpl, uint32_t total, void* data) {
    auto* bytes = static_cast<uint8_t*>(data);
    uint32_t position = 0;
    uint8_t groups = tmpl[0];
    uint32_t recordSize = 0;
    for (uint8_t g = 0; g < groups; ++g) recordSize += tmpl[1 + 2 * g];
    // Without this return, a template of empty groups would never advance position and the loop
    // below would not end.
    if (recordSize == 0) return;
    while (position < total) {
        for (uint8_t g = 0; g < groups && position < total; ++g) {
            uint32_t count = tmpl[1 + 2 * g];
            uint32_t width = tmpl[2 + 2 * g];
            // A group that would run past the buffer is not touched (a partial record).
            count = std::min(count, total - position);
            // Other widths are only stepped over. In a group clipped by the end of the data, whole
            // elements are still reversed: 6 bytes left at width 4 reverse the first 4.
            if (width == 2 || width == 4 || width == 8) {
                for (uint32_t i = 0; i + width <= count; i += width)
                    std::reverse(bytes + position + i, bytes + position + i + width);
            }
            position += count;
        }
    }
}

}  // namespace sky
