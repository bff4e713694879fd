// The launch information screen (32007): one item per launch topic, and a button that opens
// the launch-site screen on the site of the topic.
#pragma once

#include "station/info_screen.h"

namespace station {

class LaunchInfoScreen : public InfoScreen {
public:
    LaunchInfoScreen();
    // The current item from the block's first 32-bit value, when there is a block.
    static framework::Pane* Create(win32::HGLOBAL argumentBlock);
    void Command(int32_t code, int32_t argument) override;
    // The launch site where topic `item` is shown.
    static int32_t SiteOfItem(int32_t item);

protected:
    framework::ListSource* NewSource() override;
    void AfterShowing() override;
};

}  // namespace station
