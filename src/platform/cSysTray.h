#pragma once
#include <QIcon>
#include <QObject>
#include <QString>

namespace platform {

class TrayIcon;

// The window's tray icon, through the tray service.
class cSysTray : public QObject
{
    Q_OBJECT
public:
    explicit cSysTray(QObject *parent = nullptr);
    void ShowIcon(const QIcon &icon, const QString &toolTip);
    void RemoveIcon();
    bool IconShown() const;
    // whether the desktop has a tray that shows the icon
    static bool TrayAvailable();
    void SetToolTip(const QString &text);
    void ShowBalloon(const QString &title, const QString &text, int icon, int timeoutSeconds);
    TrayIcon *Icon() const { return m_icon; }

signals:
    void IconClick();
    void IconDblClick();
    void IconRightClick();
    void BalloonClick();

private:
    TrayIcon *m_icon;
};

} // namespace platform
