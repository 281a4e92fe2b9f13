#pragma once
// Recording fakes of the platform services. The test harness installs them before any test runs;
// a test scripts answers and reads what the program asked for.
#include "platform/Services.h"

#include <QList>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace fakes {

struct MessageBoxCall {
    QString text;
    int buttons;
    QString title;
};

class FakeMessageBox : public platform::IMessageBoxService
{
public:
    int Show(const QString &text, int buttons, const QString &title) override;
    QList<MessageBoxCall> calls;
    QQueue<int> answers;                         // next answers; when empty the default button is chosen
    std::function<void(const QString &)> onShow; // runs while the box is up, as a user's clicks would
};

class FakeCommonDialog : public platform::ICommonDialogService
{
public:
    QStringList OpenFiles(const platform::FileDialogRequest &request) override;
    QString SaveFile(const platform::FileDialogRequest &request) override;
    std::optional<QColor> PickColor(const QColor &initial, QList<QColor> &customColors, QWidget *owner) override;
    QString BrowseForFolder(const QString &title, const QString &startFolder, QWidget *owner) override;

    QList<platform::FileDialogRequest> openRequests, saveRequests;
    QList<QPair<QString, QString>> folderRequests; // title, start folder
    QQueue<QStringList> openAnswers;               // empty list = cancelled
    QQueue<QString> saveAnswers, folderAnswers;
    QQueue<std::optional<QColor>> colorAnswers;
    QList<QColor> lastCustomColors;
};

class FakeShell : public platform::IShellService
{
public:
    bool Open(const QString &target) override;
    QStringList opened;
    bool result = true;
};

struct LaunchCall {
    QString program;
    QStringList arguments;
    QString folder;
};

class FakeLauncher : public platform::IProgramLauncher
{
public:
    bool Start(const QString &program, const QStringList &arguments, const QString &folder) override;
    QList<LaunchCall> calls;
    bool result = true;
};

class FakeSound : public platform::ISoundService
{
public:
    bool Play(const QString &wavFile) override;
    void Stop() override { ++stops; }
    QStringList played;
    int stops = 0;
};

class FakeTrayIcon : public platform::TrayIcon
{
    Q_OBJECT
public:
    using platform::TrayIcon::TrayIcon;
    void SetIcon(const QIcon &icon) override { hasIcon = !icon.isNull(); }
    void SetToolTip(const QString &text) override { toolTip = text; }
    void Show() override { shown = true; }
    void Remove() override;
    bool IsShown() const override { return shown; }
    void ShowBalloon(const QString &title, const QString &text, int icon, int timeout) override;

    void click() { emit Clicked(); }
    void rightClick() { emit RightClicked(); }

    bool shown = false, hasIcon = false;
    int removals = 0;
    QString toolTip;
    struct Balloon {
        QString title, text;
        int icon, timeout;
    };
    QList<Balloon> balloons;
};

class FakeTray : public platform::ITrayService
{
public:
    platform::TrayIcon *CreateTrayIcon(QObject *parent) override;
    bool IsAvailable() const override { return available; }
    bool available = true;               // false: a desktop without a tray
    int removals = 0;                    // of every icon, also of one deleted since
    QList<QPointer<FakeTrayIcon>> icons; // every icon made, newest last (owned by their parents)
    FakeTrayIcon *last() const;
};

class FakePower : public platform::IPowerService
{
public:
    bool PowerOff() override
    {
        requests << QStringLiteral("PowerOff");
        return result;
    }
    bool Reboot() override
    {
        requests << QStringLiteral("Reboot");
        return result;
    }
    bool LogOff() override
    {
        requests << QStringLiteral("LogOff");
        return result;
    }
    QStringList requests;
    bool result = true;
};

// The installed fakes.
FakeMessageBox &MessageBox();
FakeCommonDialog &CommonDialog();
FakeShell &Shell();
FakeLauncher &Launcher();
FakeSound &Sound();
FakeTray &Tray();
FakePower &Power();

// Installs fresh fakes (the harness calls it before every test).
void InstallAll();

} // namespace fakes
