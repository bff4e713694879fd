// The catalogue's display names as list rows.
#pragma once

#include "framework/list_controls.h"

namespace station {

class ModuleListSource : public framework::ListSource {
public:
    bool Open() override { return true; }
    void Close() override {}
    int32_t Count() override;
    // Empty when there is no catalogue or no such entry.
    char* ItemText(int32_t index, char* buffer, int32_t size) override;
};

}  // namespace station
