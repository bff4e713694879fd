/*
 * Keeps one global pointer, returned exactly as last set, without taking ownership.
 */
#include "station/station_services.h"

namespace station {

namespace {
StationServices* installedServices = nullptr;
}

StationServices* Services() { return installedServices; }
void SetServices(StationServices* services) { installedServices = services; }

}  // namespace station
