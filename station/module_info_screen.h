// The module information screen (32003): one item per module type of the catalogue.
#pragma once

#include "station/info_screen.h"

namespace station {

class ModuleInfoScreen : public InfoScreen {
public:
    ModuleInfoScreen();
    // The current item from the block's first 32-bit value, when there is a block.
    static framework::Pane* Create(win32::HGLOBAL argumentBlock);
    void Command(int32_t code, int32_t argument) override;

protected:
    framework::ListSource* NewSource() override;
    void AfterShowing() override;
};

}  // namespace station
