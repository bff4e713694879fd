// The rotation matrices of a frame, and the view centre made consistent in both descriptions.
#pragma once

#include "sky/engine/projection.h"

namespace sky {

extern double CameraDirection[3];
void ComputeViewMatrices();

}  // namespace sky
