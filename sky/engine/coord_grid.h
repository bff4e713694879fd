// The coordinate grid of the orthographic views: meridians and parallels of the sky, dotted,
// with labels where they cross.
#pragma once

#include <cstdint>

namespace sky {

// Only the densities 1 to 3 set the grid's steps; any other draws no grid.
inline bool GridDensityValid(uint8_t density) {
    return density >= 1 && density <= 3;
}
// "2h", a line break, "60°N": the label of a grid crossing.
void GridLabelText(int hour, int latitude, char text[52]);
void DrawCoordGrid();

}  // namespace sky
