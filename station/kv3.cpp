// The program KV3: the one station application object, made before the entry point runs, and
// the framework's entry point over it.
#include "framework/application.h"
#include "platform/win32/kernel.h"
#include "station/station_app.h"

namespace {
station::StationApp application;
}  // namespace

int main() {
    framework::StartArgs args{win32::GetModuleHandle(nullptr), nullptr, "", 1};
    return framework::RunApplication(application, args);
}
