#pragma once
#include "platform/Form.h"

namespace platform {
class cContextMenu;
class cSysTray;
} // namespace platform

// The main window.
class frmMain : public platform::Form
{
    Q_OBJECT
public:
    frmMain();
    void Form_Load() override;
    void Form_Unload(bool &cancel) override;

    void m_cMenu_Click(int index);
    void cSysTray1_IconClick();
    void cSysTray1_IconRightClick();

    platform::cContextMenu *m_cMenu;
    platform::cSysTray *cSysTray1;
};
