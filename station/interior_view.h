// The walk-through of the assembled station: the interior of one module at a time, from the
// scene and VR script its catalogue entry names, with doorways into the docked neighbours,
// pop-up pictures, movies and texts, screen changes, and a looping background sound.
#pragma once

#include <cstdint>

#include "framework/anim3d_media.h"
#include "framework/list_files.h"
#include "framework/wave_sound.h"
#include "station/catalogue.h"
#include "station/vr_view.h"

namespace station {

// Where the walk-through was left while no interior view exists: the module (cleared when the
// station frees it) and the view.
extern ModuleInstance* lastInteriorModule;
extern ViewRecord lastInteriorView;

class InteriorView : public VRView, public StationWatcher {
public:
    InteriorView(int32_t id, framework::Window* window, framework::CommandTarget* listener, int32_t x, int32_t y,
                 int32_t width, int32_t height, int32_t cursorId);
    ~InteriorView() override;

    bool Layout() override;
    void HotspotClicked(int32_t hotspotId) override;
    int32_t GetHotspotText(int32_t hotspotId, char* buffer, int32_t size) override;
    void ModuleFreeing(ModuleInstance* freed) override;

    bool LoadModule(ModuleInstance* next, ModuleInstance* origin);
    bool RestoreModule(ModuleInstance* remembered);
    // The module docked at a port numbered as the VR script numbers them (from 1, 0 taken as
    // the first); none for an empty port or a number outside the slots.
    ModuleInstance* NeighbourAt(int32_t portNumber);

    ModuleInstance* module = nullptr;
    framework::Anim3DMedia* scene = nullptr;
    framework::ListFile script;
    framework::WaveSound* sound = nullptr;

private:
    void DeleteSound();
    // Steps shared by a walk and a restore: the module's scene and script loaded, the sound
    // made, the doorways enabled; the stored view that leads back to `origin`, or 0.
    bool EnterModule(ModuleInstance* next, ModuleInstance* origin, int32_t& startView);
    // The pop-up run modally over the window, the background sound paused meanwhile.
    void RunPopup(framework::Pane* popup, int32_t x, int32_t y);
    void ShowPopup(int32_t line);
};

}  // namespace station
