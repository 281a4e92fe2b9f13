#pragma once
#include "platform/Form.h"

class QComboBox;

// The Options dialog. It stays loaded, hidden, for the whole run, so that the option values and
// its boxes can be reached from any window.
class frmOptions : public platform::Form
{
    Q_OBJECT
public:
    frmOptions();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    QComboBox *cboTargetFormat;
};
