#pragma once
#include "platform/Form.h"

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

    platform::cTabControl *cTabControl1;
};
