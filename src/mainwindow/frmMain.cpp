#include "mainwindow/frmMain.h"

#include "app/RegistryRoutines.h"
#include "app/mdlMain.h"
#include "app/mdlModes.h"
#include "app/mdlMouseClick.h"
#include "app/mdlSetFormIcon32.h"
#include "platform/Twips.h"
#include "platform/Forms.h"
#include "platform/ProgramFolder.h"
#include "platform/cContextMenu.h"
#include "platform/cSysTray.h"

#include <QCoreApplication>
#include <QFile>

using platform::Forms;

frmMain::frmMain()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    m_cMenu = new platform::cContextMenu(this);
    cSysTray1 = new platform::cSysTray(this);
    connect(m_cMenu, &platform::cContextMenu::Click, this, &frmMain::m_cMenu_Click);
    connect(cSysTray1, &platform::cSysTray::IconClick, this, &frmMain::cSysTray1_IconClick);
    connect(cSysTray1, &platform::cSysTray::IconRightClick, this, &frmMain::cSysTray1_IconRightClick);
}

void frmMain::Form_Load()
{
    mdlSetFormIcon32::SetFormIcon(this, QStringLiteral("AAA"), true);
    SetCaption(g_sProductName + QLatin1Char(' ') + g_sVersion);
    resize(platform::TwipsToPixels(11400), platform::TwipsToPixels(7800));

    // the tray menu
    const int tray = m_cMenu->AddItem(QStringLiteral("Tray"), QStringLiteral("Tray"));
    m_cMenu->AddItem(QStringLiteral("Hide"), QStringLiteral("RC Open"), tray);

    const QString iconFile = platform::ProgramFolder() + QStringLiteral("SysIcon/systrayicon.ico");
    const QIcon icon = QFile::exists(iconFile) ? QIcon(iconFile) : mdlSetFormIcon32::LoadResourceIcon(QStringLiteral("AAA"));
    cSysTray1->ShowIcon(icon, g_sProductName + QLatin1Char(' ') + g_sVersion);
}

void frmMain::cSysTray1_IconClick()
{
    const int index = m_cMenu->IndexOfKey(QStringLiteral("RC Open"));
    if (isVisible() && WindowState() != platform::vbMinimized) {
        Hide();
        m_cMenu->SetCaption(index, QStringLiteral("Show"));
    } else {
        SetWindowState(platform::vbNormal);
        Show(platform::vbModeless);
        activateWindow();
        m_cMenu->SetCaption(index, QStringLiteral("Hide"));
    }
}

void frmMain::cSysTray1_IconRightClick()
{
    qint32 x = 0, y = 0;
    mdlMouseClick::GetCursorXY(x, y);
    m_cMenu->Popup(x, y, m_cMenu->IndexOfKey(QStringLiteral("RC Open")));
}

void frmMain::m_cMenu_Click(int index)
{
    const QString key = m_cMenu->ItemKey(index);
    if (key.isEmpty())
        return;
    if (key == QLatin1String("RC Open"))
        cSysTray1_IconClick();
}

void frmMain::Form_Unload(bool &cancel)
{
    mdlMain::g_bUnloading = true;
    for (platform::Form *form : Forms::all())
        if (form != this)
            form->Unload();
    RegistryRoutines reg;
    reg.hkey = HKEY_LOCAL_MACHINE;
    reg.KeyRoot = mdlModes::SettingsRoot();
    reg.Subkey = QStringLiteral("General");
    reg.SetRegistryValue(QStringLiteral("lHeight"), Height(), 1);
    reg.SetRegistryValue(QStringLiteral("lWidth"), Width(), 1);
    cSysTray1->RemoveIcon();
    QCoreApplication::quit();
}
