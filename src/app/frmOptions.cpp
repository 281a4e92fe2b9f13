#include "app/frmOptions.h"

#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "app/mdlSetFormIcon32.h"
#include "app/mdlSupportedDestination.h"

#include <QComboBox>
#include <QVBoxLayout>

frmOptions::frmOptions()
{
    auto *layout = new QVBoxLayout(this);
    cboTargetFormat = new QComboBox(this);
    cboTargetFormat->setObjectName(QStringLiteral("cboTargetFormat"));
    layout->addWidget(cboTargetFormat);
}

void frmOptions::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("gears"), true);
    SetCaption(QStringLiteral("Options"));
    mdlSupportedDestination::FillTargetFormats(cboTargetFormat);
}

void frmOptions::Form_Unload(bool &cancel)
{
    // stays loaded until the main window closes the program
    if (!mdlMain::g_bUnloading) {
        cancel = true;
        Hide();
    }
}
