#pragma once
#include "platform/Form.h"

class QPushButton;
namespace platform {
class cTabControl;
}

// The output-format dialog: one tab per offered target format. It stays loaded, hidden, for the
// whole run.
class g_frmAudioProp : public platform::Form
{
    Q_OBJECT
public:
    g_frmAudioProp();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;
    void cTabControl1_TabClick(int index);
    // OK selects the open tab's format in the Options dialog's default-format box; Exit changes nothing.
    void cmdOk_Click();
    void cmdExit_Click();

    platform::cTabControl *cTabControl1;
    QPushButton *cmdOk;
    QPushButton *cmdExit;
};
