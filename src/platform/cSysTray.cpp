/*
 * Wraps one tray icon that the tray service creates with this object as its parent. The
 * constructor forwards the icon's click, double-click, right-click and balloon-click signals as
 * this object's own signals. Every other member passes straight through to that icon, except
 * TrayAvailable, which asks the service and needs no instance.
 */
#include "platform/cSysTray.h"

#include "platform/Services.h"

namespace platform {

cSysTray::cSysTray(QObject *parent) : QObject(parent), m_icon(Services::Tray().CreateTrayIcon(this))
{
    connect(m_icon, &TrayIcon::Clicked, this, &cSysTray::IconClick);
    connect(m_icon, &TrayIcon::DoubleClicked, this, &cSysTray::IconDblClick);
    connect(m_icon, &TrayIcon::RightClicked, this, &cSysTray::IconRightClick);
    connect(m_icon, &TrayIcon::BalloonClicked, this, &cSysTray::BalloonClick);
}

void cSysTray::ShowIcon(const QIcon &icon, const QString &toolTip)
{
    m_icon->SetIcon(icon);
    m_icon->SetToolTip(toolTip);
    m_icon->Show();
}

void cSysTray::RemoveIcon()
{
    m_icon->Remove();
}
bool cSysTray::IconShown() const
{
    return m_icon->IsShown();
}
bool cSysTray::TrayAvailable()
{
    return Services::Tray().IsAvailable();
}
void cSysTray::SetToolTip(const QString &text)
{
    m_icon->SetToolTip(text);
}

void cSysTray::ShowBalloon(const QString &title, const QString &text, int icon, int timeoutSeconds)
{
    m_icon->ShowBalloon(title, text, icon, timeoutSeconds);
}

} // namespace platform
