#pragma once

#include "framework/settings.h"

namespace framework {

// The media-disc prompt as dialog 100 of the program's resources: 1 for OK, 0 for Abort.
int ShowMediaDiscDialog(const char* productName, char initialDrive, DriveEntryCheck accept);

}  // namespace framework
