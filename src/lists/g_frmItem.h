#pragma once
#include "platform/Form.h"

class QPushButton;
namespace platform {
class cGrid;
}

// The item properties window, as far as it is built: it shows the cells of the files grid's
// selected row.
class g_frmItem : public platform::Form
{
    Q_OBJECT
public:
    g_frmItem();
    void Form_Load() override;
    void cmdOk_Click();

    // the row shown, taken from the main window's files grid when the window loads
    qint32 m_lRow = 0;
    platform::cGrid *cGridProps;
    QPushButton *cmdOk;
};
