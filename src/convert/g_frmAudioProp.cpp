#include "convert/g_frmAudioProp.h"

#include "app/frmOptions.h"
#include "app/mdlMain.h"
#include "app/mdlSupportedDestination.h"
#include "platform/Forms.h"
#include "platform/cTabControl.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace mdlSupportedDestination;

g_frmAudioProp::g_frmAudioProp()
{
    auto *layout = new QVBoxLayout(this);
    cTabControl1 = new platform::cTabControl(this);
    layout->addWidget(cTabControl1);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setDefault(true);
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    cmdExit->setAutoDefault(false);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdExit);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(cTabControl1, &platform::cTabControl::TabClick, this, &g_frmAudioProp::cTabControl1_TabClick);
    connect(cmdOk, &QPushButton::clicked, this, &g_frmAudioProp::cmdOk_Click);
    connect(cmdExit, &QPushButton::clicked, this, &g_frmAudioProp::cmdExit_Click);
}

void g_frmAudioProp::Form_Load()
{
    const struct {
        qint32 flag;
        const char *key;
    } tabs[] = {{g_lDestWAV, "WAV"}, {g_lDestACM, "ACM"}, {g_lDestMP3, "MP3"},
                {g_lDestWMA, "WMA"}, {g_lDestOGG, "OGG"}, {g_lDestAPE, "APE"}};
    for (const auto &tab : tabs)
        if (tab.flag == 1)
            cTabControl1->AddTab(QLatin1String(tab.key), QLatin1String(tab.key));
}

void g_frmAudioProp::Form_Unload(bool &cancel)
{
    if (!mdlMain::g_bUnloading) {
        cancel = true;
        Hide();
    }
}

void g_frmAudioProp::cTabControl1_TabClick(int)
{
}

void g_frmAudioProp::cmdOk_Click()
{
    // the default reaches the settings only through the Options dialog's own OK
    if (frmOptions *options = platform::Forms::loaded<frmOptions>())
        options->cboTargetFormat->setCurrentIndex(cTabControl1->SelectedTab() - 1);
    Unload();
}

void g_frmAudioProp::cmdExit_Click()
{
    Unload();
}
