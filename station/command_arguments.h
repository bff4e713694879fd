// Commands carry a 32-bit argument; a few (a camera pose, the view that picked a clump) pass
// an object. On a 64-bit build the object travels as a key into a process-wide table.
#pragma once

#include <cstdint>

namespace station {

// The key of an object, made on first use; 0 for null (and when the table is full).
int32_t CommandArgument(const void* object);
// The object of a key; null for 0 or an unknown key.
void* CommandObject(int32_t key);
// The object's key is no longer valid (its owner is going away).
void ForgetCommandArgument(const void* object);

}  // namespace station
