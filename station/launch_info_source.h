// List rows from the "ITEM" rows of a screen script: row i shows the text (column 3) of the
// first "ITEM" row whose list position (column 2) is i.
#pragma once

#include "framework/list_controls.h"
#include "framework/list_files.h"

namespace station {

class ItemRowSource : public framework::ListSource {
public:
    // The script's path is string `scriptString` of the program.
    explicit ItemRowSource(int32_t scriptString) : scriptString_(scriptString) {}

    // False when the script cannot be read.
    bool Open() override;
    void Close() override {}
    int32_t Count() override { return count; }
    char* ItemText(int32_t index, char* buffer, int32_t size) override;

    framework::ListFile script{0};
    int32_t count = 0;

private:
    int32_t scriptString_;
};

// The launch information topics.
class LaunchInfoSource : public ItemRowSource {
public:
    LaunchInfoSource() : ItemRowSource(2009) {}
};

}  // namespace station
