// The tray icon of the main window: its first button hides the window to the tray and brings it
// back, its second opens the tray menu.
#include "mainwindow/frmMain.h"

#include "app/mdlMouseClick.h"
#include "platform/cContextMenu.h"
#include "platform/cSysTray.h"

void frmMain::cSysTray1_IconClick(qint32 Button)
{
    const int rcOpen = m_cMenu->IndexOfKey(QStringLiteral("RC Open"));
    if (Button == 1) {
        const int state = WindowState();
        if (state == platform::vbMinimized && m_bInTray) {
            // back from the tray, in the normal state whatever it was before
            SetWindowState(platform::vbNormal);
            Show(platform::vbModeless);
            activateWindow();
            m_cMenu->SetCaption(rcOpen, QStringLiteral("Hide"));
            m_bInTray = false;
        } else if (state == platform::vbNormal || state == platform::vbMinimized) {
            SetWindowState(platform::vbMinimized);
            Hide();
            m_cMenu->SetCaption(rcOpen, QStringLiteral("Show"));
            m_bInTray = true;
        }
        // a maximized window stays as it is
    } else if (Button == 2) {
        activateWindow();
        qint32 x = 0, y = 0;
        mdlMouseClick::GetCursorXY(x, y);
        m_cMenu->PopupAtCursor(x, y, rcOpen);
    }
}

void frmMain::GoSysTray()
{
    SetWindowState(platform::vbMinimized);
    // hidden without a tray icon to click, the window could never come back: it stays on the task bar
    if (!platform::cSysTray::TrayAvailable())
        return;
    Hide();
    m_cMenu->SetCaption(m_cMenu->IndexOfKey(QStringLiteral("RC Open")), QStringLiteral("Show"));
    m_bInTray = true;
}
