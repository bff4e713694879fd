// Symbols that cross a shared-library boundary.
#pragma once

#define KV_API __attribute__((visibility("default")))
