// The sample media tree: made from the descriptions and texts under media/ into MEDIA/ and
// STATIONS/ of an output folder.
#pragma once

#include <string>

namespace media {

// Writes the whole tree into a new folder beside `output`'s MEDIA/ and STATIONS/ and renames it
// into place only when everything was made; false with "file:line: reason" in `error`
// otherwise, leaving any earlier tree as it was.
bool MakeTree(const std::string& sources, const std::string& output, std::string& error);

}  // namespace media
