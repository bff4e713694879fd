// Alerts and the about box: one modal screen whose size, background and buttons come from a
// small script that the alert table names by alert number.
#pragma once

#include "framework/list_files.h"
#include "framework/pane_group.h"

namespace station {

class AlertScreen : public framework::ResourcePaneGroup {
public:
    AlertScreen() = default;
    ~AlertScreen() override = default;
    // The screen of the alert whose number the block holds; null when the table has no such
    // alert, a script does not read, has no "PICT" row, or no button to close it with.
    static framework::Pane* Create(framework::HGLOBAL argumentBlock);

    void Command(int32_t cmd, int32_t arg) override;
    void Notify(int32_t code, framework::Pane* sender) override;
    bool PrepareShow() override;
    bool Activate() override;
    void RestoreState(framework::HGLOBAL block) override;
    bool CreatePanes() override;
    bool CreateResources() override;

    int32_t alertNumber = 0;
    framework::ListFile script;
};

}  // namespace station
