// The program's one application object: the hardware gate, the 3D engine and the sky at
// start-up, the screens' factories, the menu bar and the work area, the screen history with
// Back, help, and the commands that open and save station files.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/application.h"
#include "framework/containers.h"
#include "framework/quicktime.h"
#include "station/catalogue.h"
#include "station/station_services.h"

namespace station {

class MainScreen;
class MenuBar;

constexpr int32_t kHistoryCapacity = 50;

class StationApp : public framework::Application, public StationServices {
public:
    StationApp();
    ~StationApp() override;

    // Commands 3, 4, 5, 9, 10, 11, 3600 and 3601; the rest go to the framework. Command 5
    // carries the argument block as its key (CommandArgument), since a handle does not fit
    // a 32-bit argument here.
    void Command(int32_t cmd, int32_t arg) override;
    void ScreenShown(framework::Pane* screen) override;
    bool Open() override;
    void Close() override;
    bool Idle() override;
    void ScreenLeaving(framework::Pane* oldRootPane) override;
    virtual bool SetupMediaFinder();

    bool LoadModuleCatalogue();
    bool LoadStation(const char* path);
    bool SaveStation(const char* path);

    // StationServices
    StationModel& Model() override { return *model_; }
    int32_t ShowAlert(int32_t number) override;
    RenderView* WorkAreaView() override;
    int32_t DisplayDepth() override { return displayDepth; }

    framework::MovieRef dummyMovie = nullptr;
    framework::ControllerRef movieController = nullptr;
    framework::PictureRef dummyPicture = nullptr;
    int32_t displayDepth = 0;
    int32_t mmx = 0;
    MenuBar* menuBar = nullptr;
    MainScreen* workArea = nullptr;
    std::unique_ptr<framework::HistoryArray> history;
    bool goingBack = false;

private:
    void OpenStationCommand();
    void SaveStationCommand();
    void Help(int32_t context);
    void SetDevicePalette();
    void OpenQuickTimeObjects();
    void CloseQuickTimeObjects();

    std::unique_ptr<StationModel> model_;
};

// The media-path resolver that the media sub-folder (string 2005) brings in; the program's
// table has no such string, so the framework's resolver stays in use.
bool FindMediaFile(const char* mediaPath, char* out);
void SetMediaSubfolder(const char* text);
void GetMediaSubfolder(char* buffer, int32_t size);

}  // namespace station
