/*
 * Feeds the catalogue's display names to a list by row index. Both methods ask the station
 * services afresh, so rows follow the current catalogue and missing services give an empty list.
 */
#include "station/module_list_source.h"

#include <cstring>

#include "station/catalogue.h"
#include "station/station_services.h"

namespace station {

int32_t ModuleListSource::Count() {
    StationServices* services = Services();
    return services ? services->Model().moduleCount : 0;
}

char* ItemTextOf(const char* text, char* buffer, int32_t size);

char* ModuleListSource::ItemText(int32_t index, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return buffer;
    buffer[0] = '\0';
    StationServices* services = Services();
    ModuleInstance* prototype = services ? services->Model().Prototype(index) : nullptr;
    if (!prototype || !prototype->descriptor) return buffer;
    // Copies at most size - 1 bytes: with size 8, a longer name keeps its first 7 and the
    // terminator.
    std::strncpy(buffer, prototype->descriptor->displayName, static_cast<size_t>(size - 1));
    buffer[size - 1] = '\0';
    return buffer;
}

}  // namespace station
