/*
 * Serves list rows from a script's "ITEM" rows, which Open must load and count before the list
 * asks for text.
 */
#include "station/launch_info_source.h"

#include <cstring>

#include "platform/win32/kernel.h"
#include "station/item_scripts.h"

namespace station {

bool ItemRowSource::Open() {
    script.Unload();
    script.SetNameFromString(win32::GetModuleHandle(nullptr), scriptString_);
    count = 0;
    if (!script.name[0] || !script.Load()) return false;
    count = CountRows(script, "ITEM");
    return true;
}

// Rows are matched by their position number, not by their order in the file. An index without a
// row gives an empty string, and a long text is cut to fit both buffers.
char* ItemRowSource::ItemText(int32_t index, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return buffer;
    buffer[0] = '\0';
    char text[20] = "";
    for (int32_t line = 0; line < script.LineCount(); ++line) {
        int32_t position;
        if (IsRow(script, line, "ITEM") && ReadNumber(script, line, 2, position) && position == index) {
            script.GetField(line, 3, text, sizeof text);
            break;
        }
    }
    std::strncpy(buffer, text, static_cast<size_t>(size - 1));
    buffer[size - 1] = '\0';
    return buffer;
}

}  // namespace station
