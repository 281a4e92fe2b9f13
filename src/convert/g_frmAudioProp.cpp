#include "convert/g_frmAudioProp.h"

#include "app/mdlMain.h"
#include "app/mdlSupportedDestination.h"
#include "platform/cTabControl.h"

#include <QVBoxLayout>

using namespace mdlSupportedDestination;

g_frmAudioProp::g_frmAudioProp()
{
    auto *layout = new QVBoxLayout(this);
    cTabControl1 = new platform::cTabControl(this);
    layout->addWidget(cTabControl1);
    connect(cTabControl1, &platform::cTabControl::TabClick, this, &g_frmAudioProp::cTabControl1_TabClick);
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
